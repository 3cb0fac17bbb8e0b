// File conversion between the suite's image types, logo checks, text files
// turned into fax pages with a caller's font, and the joining of two page
// pictures into one taller page.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce_conv.h"
#include "ce_core.h"
#include "kovlib1.h"
#include "kovux.h"

using namespace kovconv;

namespace {

// A local temporary file, removed when the object goes.
struct ConvertTempFile {
  char name[MAX_PATH] = {};
  // Set only once GetTempFileName has succeeded. With a unique number of 0 that call also creates
  // the file on disk, so from then on there is something to delete.
  bool made = false;
  ULERROR make() {
    char dir[MAX_PATH] = {};
    if (!GetTempPath(sizeof dir, dir) || !GetTempFileName(dir, "KFI", 0, name)) return ULERR_SYSTEM;
    made = true;
    return 0;
  }
  ~ConvertTempFile() {
    if (made) DeleteFile(name);
  }
};

// The type of a source file: its compression code for a TIFF page file,
// else PCX.
SHORT sourceType(HULINFO ctx, const char* source) {
  SHORT kind = 0;
  if (UL_checkfile(ctx, source, &kind) == 0 && kind == 1) {
    TIFFINFO ti{};
    // The compression code is returned as if it were a CX type, so convert depends on the raw and
    // MH codes having the values of CX_TYPE_TIFF and CX_TYPE_FAX.
    if (UL_gettiff(ctx, source, &ti, 0) == 0 &&
        (ti.compression == TIFF_CODE_RAW || ti.compression == TIFF_CODE_MH))
      return ti.compression;
  }
  // Failures end here too: a source that cannot be read, or a TIFF with another compression, is
  // treated as PCX and no error is returned.
  return CX_TYPE_PCX;
}

ULERROR convert(HULINFO ctx, const char* source, const char* target, SHORT type) {
  if (type != CX_TYPE_TIFF && type != CX_TYPE_FAX && type != CX_TYPE_PCX && type != CX_TYPE_LOGO)
    return ULERR_OPTION;
  const SHORT from = sourceType(ctx, source);
  ConvertTempFile tmp;
  ULERROR rc = 0;
  if (type == CX_TYPE_LOGO) {
    // The logo is the whole page shown; a PCX source is made a page first.
    const char* page = source;
    if (from == CX_TYPE_PCX) {
      // tmp belongs to the whole function, so the page made here still exists while saveArea reads
      // it and is deleted on return.
      if ((rc = tmp.make()) != 0 || (rc = CE_pcxtotiff(ctx, source, tmp.name)) != 0) return rc;
      page = tmp.name;
    }
    rc = kovlib1::saveArea(ctx, page, kovlib1::AreaRect{}, CX_TYPE_LOGO, target);
    // A saved logo must still pass the resolution, height and width limits, so a page of the wrong
    // width returns a FIERR code although saveArea succeeded.
    return rc ? rc : FI_checklogo(ctx, target);
  }
  if (from == type) return UL_copyfile(ctx, target, source);
  // The target type is multiplied by ten and the source type added, giving each pair its own case.
  // Equal pairs were copied above.
  switch (type * 10 + from) {
    case CX_TYPE_TIFF * 10 + CX_TYPE_FAX:
      return CE_expandfile(ctx, source, target);
    case CX_TYPE_TIFF * 10 + CX_TYPE_PCX:
      // There is no direct step from PCX to raw TIFF: CE_pcxtotiff makes an MH page, which is then
      // expanded. The way back, further down, also passes through an MH file.
      if ((rc = tmp.make()) != 0 || (rc = CE_pcxtotiff(ctx, source, tmp.name)) != 0) return rc;
      return CE_expandfile(ctx, tmp.name, target);
    case CX_TYPE_FAX * 10 + CX_TYPE_TIFF:
      return CE_compressfile(ctx, source, target);
    case CX_TYPE_FAX * 10 + CX_TYPE_PCX:
      return CE_pcxtotiff(ctx, source, target);
    case CX_TYPE_PCX * 10 + CX_TYPE_TIFF:
      if ((rc = tmp.make()) != 0 || (rc = CE_compressfile(ctx, source, tmp.name)) != 0) return rc;
      return CE_tifftopcx(ctx, tmp.name, target);
    case CX_TYPE_PCX * 10 + CX_TYPE_FAX:
      return CE_tifftopcx(ctx, source, target);
  }
  return ULERR_OPTION;
}

// ---- text to fax pages ------------------------------------------------------

struct TextPages {
  HULINFO ctx;
  HWND wnd = 0;
  HDC screen = 0, mem = 0;
  HBITMAP bitmap = 0, oldbitmap = 0;
  HGDIOBJ oldfont = 0;
  ULREADLINE rl{};
  bool reading = false;
  TIFFFILE tf{};
  // True while a page file is begun but not finished. An early return then makes the destructor
  // close and delete that page; pages completed before it stay on disk.
  bool pageOpen = false;
  char pagename[UL_PATHSIZE] = {};

  ~TextPages() {
    if (pageOpen) {
      UL_closetiff(ctx, &tf);
      UL_unlink(pagename);
    }
    if (reading) UL_closereadline(ctx, &rl);
    // The old objects go back first, because GDI does not delete a bitmap that is still selected
    // into a DC. The font belongs to the caller, so it is deselected but not deleted.
    if (mem && oldbitmap) SelectObject(mem, oldbitmap);
    if (mem && oldfont) SelectObject(mem, oldfont);
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    if (screen) ReleaseDC(wnd, screen);
  }
};

// Draws one text line at a time into a bitmap one line high, reads the bits back and appends them
// to the page file row by row. Memory use therefore does not grow with the page length.
ULERROR textToFax(HULINFO ctx, const char* textfile, const char* firstpage, TIFFINFO* info,
                  SHORT columns, SHORT lines, SHORT* pages, HFONT font) {
  *pages = 0;
  const int width = info->width;
  const int bpl = width / 8;
  if (bpl <= 0 || bpl > kovce::kMaxLineBytes || columns <= 0 || lines <= 0) return ULERR_OPTION;
  TextPages tp{ctx};
  DWORD wnd = 0;
  UL_gethandle(ctx, &wnd, ULSLOT_DLGPARENT);
  tp.wnd = static_cast<HWND>(wnd);
  tp.screen = GetDC(tp.wnd);
  if (tp.screen) tp.mem = CreateCompatibleDC(tp.screen);
  if (!tp.mem) return ULERR_NOMEMORY;
  tp.oldfont = SelectObject(tp.mem, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(tp.mem, &tm);
  const int avg = std::max<LONG>(1, tm.tmAveCharWidth);
  // At least 50 dots of the width stay free of text. On a 1728-dot page with 80 columns, an
  // average width of 20 gives 1600 dots, 80 characters and a margin of 64; a width of 24 is cut to
  // 1678 dots, 69 characters and a margin of 25.
  const int textwidth = std::min(avg * columns, width - 50);
  const int rowheight = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
  const int perline = std::max(1, textwidth / avg);
  const int margin = std::max(0, (width - textwidth) / 2);
  // A provisional height for the header written when a page is opened. The rows really drawn
  // replace it when the page is finished.
  info->length = static_cast<SHORT>(std::min(0x7FFF, rowheight * lines));
  tp.bitmap = CreateBitmap(width, rowheight, 1, 1, nullptr);
  if (!tp.bitmap) return ULERR_NOMEMORY;
  tp.oldbitmap = SelectObject(tp.mem, tp.bitmap);
  // White text on black gives 1 bits for ink in a monochrome bitmap, so the rows can be encoded or
  // written without inverting them.
  SetTextColor(tp.mem, RGB(255, 255, 255));
  SetBkColor(tp.mem, RGB(0, 0, 0));
  SetBkMode(tp.mem, OPAQUE);
  const bool mh = info->compression != TIFF_CODE_RAW;
  // For a width of 1736, bpl is 217 and stride 218: rows are stepped through by stride, but only
  // bpl bytes of each are written.
  const int stride = (bpl + 1) / 2 * 2;  // bitmap rows are whole words
  std::vector<BYTE> bits(static_cast<size_t>(stride) * rowheight);
  std::vector<BYTE> coded(static_cast<size_t>(kovce::maxCodedBytes(width)) + 16);
  std::vector<char> text(static_cast<size_t>(perline) + 2);

  ULERROR rc = UL_openreadline(ctx, &tp.rl, textfile);
  if (rc) return rc;
  tp.reading = true;
  bool done = false;
  for (SHORT page = 1; !done; ++page) {
    long rows = 0, bytes = 0;
    for (int l = 0; l < lines; ++l) {
      SHORT status = UL_LINE, len = 0;
      if ((rc = UL_readlinenotab(ctx, &tp.rl, text.data(), static_cast<SHORT>(perline), &status, &len)) != 0)
        return rc;
      // The text ended without another line, so nothing is drawn. An empty file gets here on the
      // first read and yields zero pages with no error.
      if (status == UL_LINEEND && len == 0) {
        done = true;
        break;
      }
      // A page file is made when its first row is drawn, so text that ends
      // with a form feed leaves no empty page behind.
      if (!tp.pageOpen) {
        // Checked only when there is a line to draw, so a text that fills exactly FI_MAXTEXTPAGES
        // pages is still accepted.
        if (page > FI_MAXTEXTPAGES) return FIERR_TEXTLARGE;
        if (page == 1) setField(tp.pagename, sizeof tp.pagename, firstpage);
        else if ((rc = UL_getpageext(ctx, tp.pagename, firstpage, page)) != 0) return rc;
        if ((rc = UL_addnormalIFD(ctx, info, &tp.tf, tp.pagename)) != 0) return rc;
        tp.pageOpen = true;
      }
      PatBlt(tp.mem, 0, 0, width, rowheight, BLACKNESS);
      if (len > 0) TabbedTextOutA(tp.mem, margin, 0, text.data(), len, 0, nullptr, margin);
      GetBitmapBits(tp.bitmap, static_cast<LONG>(bits.size()), bits.data());
      for (int r = 0; r < rowheight && rc == 0; ++r) {
        const BYTE* row = bits.data() + static_cast<size_t>(r) * stride;
        if (mh) {
          SHORT n = 0;
          CE_compress(ctx, row, static_cast<SHORT>(width), coded.data(), &n);
          rc = UL_writetiffdata(ctx, &tp.tf, coded.data(), static_cast<DWORD>(n));
          bytes += n;
        } else {
          rc = UL_writetiffdata(ctx, &tp.tf, row, static_cast<DWORD>(bpl));
          bytes += bpl;
        }
      }
      if (rc) return rc;
      rows += rowheight;
      // The last line may hold text and the end status together, so it is drawn before the loop
      // stops.
      if (status == UL_LINEEND) done = true;
      // Any status other than UL_LINE ends the page early, and the page is only as high as its
      // drawn lines: 10 lines of 30 rows give a length of 300.
      if (status != UL_LINE) break;
    }
    if (!tp.pageOpen) break;
    if (mh) {
      // The end code counts towards stripbytes, and mergeTiff looks for it at the end of the
      // strip.
      if ((rc = UL_writetiffdata(ctx, &tp.tf, CE_rtc(), CE_RTCSIZE)) != 0) return rc;
      bytes += CE_RTCSIZE;
    }
    info->length = static_cast<SHORT>(std::min<long>(rows, 0x7FFF));
    info->stripbytes = static_cast<LONG>(bytes);
    if ((rc = UL_resettiffheader(ctx, info, &tp.tf)) != 0) return rc;
    UL_closetiff(ctx, &tp.tf);
    // Cleared only after the header is rewritten, so the destructor no longer deletes this page.
    tp.pageOpen = false;
    *pages = page;
  }
  return 0;
}

// ---- text to fax pages with progress ----------------------------------------

// Progress goes to the process's progress dialog (when one is open) and
// every report polls it for the user's Cancel.
struct Progress {
  HULINFO ctx;
  DWORD filesize;
  bool cancelled() { return UX_keyabort(ctx, KEYABORT_POLL) == ULERR_USERABORT; }
  bool report(long percent) {
    SHORT p = static_cast<SHORT>(std::clamp<long>(percent, 0, 100));
    UX_updatemessage(ctx, 3, &p, 0);
    return cancelled();
  }
};

// For kind 1 the percentage is the position within the file. Otherwise it is the row share times
// the file share: row 50 of 200 at byte 4000 of 8000 gives 12. Rows not divisible by 5 only poll
// for Cancel.
ULERROR onProgress(void* data, SHORT kind, SHORT row, SHORT rows, LONG position) {
  Progress* p = static_cast<Progress*>(data);
  // At least 1, so an empty file causes no division by zero. The long long type also keeps the
  // products below from overflowing a 32-bit long.
  const long long size = std::max<DWORD>(1, p->filesize);
  long percent = -1;
  if (kind == 1) percent = static_cast<long>(position * 100LL / size);
  else if (row % 5 == 0 && rows > 0) percent = static_cast<long>(row * 100LL * position / (rows * size));
  bool abort = percent >= 0 ? p->report(percent) : p->cancelled();
  return abort ? ULERR_USERABORT : 0;
}

// ---- joining pages ----------------------------------------------------------

// Bytes at the end of a page strip that end the page: the RTC (9 bytes), or
// the 12 bytes 00 80 x 6 of a recompressed page; 0 for anything else.
int trailerSize(HULINFO ctx, TIFFFILE* tf, LONG stripbytes) {
  static const BYTE kLong[12] = {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80};
  BYTE tail[12] = {};
  // The strip must be longer than the 12 bytes read, so a page consisting of nothing but an end
  // marker is not recognised.
  if (stripbytes >= 12 + 1 && UL_seektiffdata(ctx, tf, stripbytes - 12) == 0 &&
      UL_readtiffdata(ctx, tf, tail, 12) == 0) {
    // The RTC is 9 bytes long, so it is compared with the last 9 of the 12 bytes, from offset 3.
    if (std::memcmp(tail + 3, CE_rtc(), CE_RTCSIZE) == 0) return CE_RTCSIZE;
    if (std::memcmp(tail, kLong, 12) == 0) return 12;
  }
  return 0;
}

// Reads from the start of the source strip but writes at the target's current position, which the
// caller must set first. A count of 20000 is copied as 8192, 8192 and 3616 bytes.
ULERROR copyStrip(HULINFO ctx, TIFFFILE* from, LONG count, TIFFFILE* to) {
  std::vector<BYTE> buf(8192);
  ULERROR rc = UL_seektiffdata(ctx, from, 0);
  for (LONG left = count; rc == 0 && left > 0;) {
    DWORD n = static_cast<DWORD>(std::min<LONG>(left, 8192));
    if ((rc = UL_readtiffdata(ctx, from, buf.data(), n)) == 0) rc = UL_writetiffdata(ctx, to, buf.data(), n);
    left -= static_cast<LONG>(n);
  }
  return rc;
}

ULERROR mergeTiff(HULINFO ctx, const char* source, const char* target, SHORT mode) {
  TIFFFILE stf{}, ttf{};
  TIFFINFO sti{}, tti{};
  ULERROR rc = UL_readtiffIFD(ctx, &stf, &sti, source, static_cast<WORD>(mode & 0xFF00));
  if (rc) return rc;
  struct Closer {
    HULINFO c;
    TIFFFILE* a;
    TIFFFILE* b;
    ~Closer() {
      UL_closetiff(c, a);
      UL_closetiff(c, b);
    }
  } closer{ctx, &stf, &ttf};
  // The source must be an MH page that ends with the RTC.
  if (sti.compression != TIFF_CODE_MH || trailerSize(ctx, &stf, sti.stripbytes) == 0)
    return CEERR_IMAGEDATA;
  SHORT exists = 0;
  UL_checkfileexist(target, &exists);
  if (!exists) {
    // With no target yet, the source page becomes the target, end marker included, so a later call
    // can join another page to it.
    tti = sti;
    tti.reduced = 0;
    if ((rc = UL_addnormalIFD(ctx, &tti, &ttf, target)) != 0) return rc;
    if ((rc = copyStrip(ctx, &stf, sti.stripbytes, &ttf)) != 0) return rc;
    return UL_resettiffheader(ctx, &tti, &ttf);
  }
  rc = UL_readtiffIFD(ctx, &ttf, &tti, target, static_cast<WORD>(mode | 1));
  if (rc) return rc;
  // Both pictures MH of one width, the target's strip ending in a known page
  // end at the end of its file (nothing behind it to overwrite), and the
  // joined page within the line count a page holds.
  if (tti.compression != TIFF_CODE_MH || tti.width != sti.width) return CEERR_IMAGEDATA;
  const int trailer = trailerSize(ctx, &ttf, tti.stripbytes);
  const LONG filesize = UL_lseek(ttf.file, 0, 2);
  if (trailer == 0 || ttf.stripoffset + tti.stripbytes != filesize) return CEERR_IMAGEDATA;
  if (static_cast<long>(tti.length) + sti.length > 0x7FFF) return CEERR_IMAGEDATA;
  // Writing starts on top of the old end marker. With a 5000-byte strip ending in a 9-byte RTC and
  // a 3000-byte source, it starts at 4991 and the new strip has 7991 bytes. The source strip has
  // at least 13 bytes, so it covers the old marker completely.
  if ((rc = UL_seektiffdata(ctx, &ttf, tti.stripbytes - trailer)) != 0) return rc;
  if ((rc = copyStrip(ctx, &stf, sti.stripbytes, &ttf)) != 0) return rc;
  tti.length = static_cast<SHORT>(tti.length + sti.length);
  tti.stripbytes = tti.stripbytes - trailer + sti.stripbytes;
  // The header is updated last, once the joined data is in place, so a failed copy leaves the old
  // length and strip size in it.
  return UL_resettiffheader(ctx, &tti, &ttf);
}

}  // namespace

KOV_EXPORT ULERROR FI_convertfile(HULINFO ctx, const char* source, const char* target,
                                  SHORT type) {
  // convert returns from many places; wrapping it here keeps the hourglass calls paired on success
  // and failure alike.
  UL_showhourglass(ctx, -1);
  ULERROR rc = convert(ctx, source, target, type);
  UL_showhourglass(ctx, 1);
  return rc;
}

KOV_EXPORT ULERROR FI_texttofax(HULINFO ctx, const char* textfile, const char* firstpage,
                                TIFFINFO* info, SHORT columns, SHORT lines, SHORT* pages,
                                HFONT font) {
  SHORT dummy = 0;
  if (!pages) pages = &dummy;
  ULERROR rc = textToFax(ctx, textfile, firstpage, info, columns, lines, pages, font);
  // A failure reports zero pages even if some were completed before it.
  if (rc) *pages = 0;
  return rc;
}

KOV_EXPORT ULERROR FI_texttobitmap(HULINFO ctx, const char* textfile, const char* base,
                                   TIFFINFO* info, SHORT* pages, SHORT layout) {
  Progress p{ctx, 0};
  ULERROR rc = UL_getfilesize(ctx, textfile, &p.filesize);
  if (rc) return rc;
  if (p.report(0)) return ULERR_USERABORT;
  rc = CE_texttoimageprogress(ctx, textfile, base, info, pages, layout, onProgress, &p);
  // The final report polls as well, so a Cancel noticed at 100 percent still turns a finished
  // conversion into ULERR_USERABORT.
  if (rc == 0 && p.report(100)) rc = ULERR_USERABORT;
  return rc;
}

KOV_EXPORT ULERROR FI_mergetiff(HULINFO ctx, const char* source, const char* target, SHORT mode) {
  return mergeTiff(ctx, source, target, mode);
}

KOV_EXPORT ULERROR FI_checklogo(HULINFO ctx, const char* file) {
  TIFFINFO fine{}, reduced{};
  // A logo file must offer both a reduced and a normal picture. The reduced field is checked too,
  // so a successful read alone does not prove that the reduced one was found.
  if (UL_gettiff(ctx, file, &reduced, 256) != 0 || UL_gettiff(ctx, file, &fine, 0) != 0 ||
      reduced.reduced != 256)
    return FIERR_NOTLOGO;
  if (reduced.xres != 200 || reduced.yres != 100) return FIERR_LOGORES;
  // Both pictures may be up to 800 rows high, while resolution and width are checked on the
  // reduced one only.
  if (reduced.length >= 801 || fine.length >= 801) return FIERR_LOGOHIGH;
  if (reduced.width != CE_FAXWIDTH) return FIERR_LOGOWIDTH;
  return 0;
}

// Cover page merge: the template image is loaded into a line buffer, each
// field's text is drawn into bands of it with the template's font, and the
// result is written as a new fax page file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ce_conv.h"
#include "ce_core.h"
#include "ce_cover.h"
#include "ul_nothrow.h"

using namespace kovconv;

namespace {

// Gets a key word from the language DLL; a failed load or an empty message gives the fallback, so
// the result is empty only if the fallback is.
std::string langText(HULINFO ctx, UINT id, const char* fallback) {
  char buf[80] = {};
  if (UL_loadmessage(ctx, buf, "KOVLANG.DLL", id) == 0 && buf[0]) return buf;
  return fallback;
}

// Reads a template key split at commas: absent (false) or its values.
ULERROR readKey(HULINFO ctx, const char* section, const std::string& key, bool& present,
                std::vector<std::string>& values) {
  char value[UL_INIVALUESIZE] = {};
  values.clear();
  present = false;
  ULERROR rc = UL_globalgetiniparm(ctx, section, key.c_str(), value);
  // A missing key is not an error: the caller sees 0 with present still false.
  if (rc == ULERR_NOKEY) return 0;
  if (rc) return rc;
  present = true;
  std::string v = value;
  size_t start = 0;
  // Empty parts are kept, so "a,,b" gives three values and an empty value gives one empty string.
  // A present key therefore has at least one value.
  for (;;) {
    size_t comma = v.find(',', start);
    values.push_back(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return 0;
}

// Text without a leading number gives 0.
SHORT number(const std::string& s) { return static_cast<SHORT>(std::atoi(s.c_str())); }

// Stops at the zero or at the field's size, so a record field filled to its last byte needs no
// terminator.
std::string field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// The text of field i (A = 0) from the record.
std::string fieldText(const COVERMERGEINFO& m, int i) {
  // The case number is the letter's place in A to N, the same index CE_decodetemplate_body uses
  // for the POSITION keys. The two must stay in step.
  switch (i) {
    case 0: return field(m.recipient1, sizeof m.recipient1);
    case 1: return field(m.recipient4, sizeof m.recipient4);
    case 2: return field(m.recipient3, sizeof m.recipient3);
    case 3: return field(m.recipient2, sizeof m.recipient2);
    case 4:
    // E and F share one formatted time, split at its first blank: E takes the part before it, F
    // the rest. Without a blank, E takes everything and F is empty, so merge skips it.
    case 5: {
      char when[80] = {};
      UL_tmstructto24(when, &m.sent);
      std::string t = when;
      size_t blank = t.find(' ');
      if (blank == std::string::npos) return i == 4 ? t : std::string();
      return i == 4 ? t.substr(0, blank) : t.substr(blank + 1);
    }
    case 6: return std::to_string(m.pages);
    case 7: return field(m.text8, sizeof m.text8);
    case 8: return field(m.sender1, sizeof m.sender1);
    case 9: return field(m.sender3, sizeof m.sender3);
    case 10: return field(m.senderphone, sizeof m.senderphone);
    case 11: return field(m.senderaddress, sizeof m.senderaddress);
    case 12: return field(m.note, sizeof m.note);
    case 13: return field(m.text14, sizeof m.text14);
  }
  return {};
}

// Loads the template image into the line buffer.
ULERROR loadImage(HULINFO ctx, const char* image, BFINFO* bf, TIFFINFO* ti) {
  ULERROR rc = CE_initgetline(ctx, image, ti);
  if (rc) return rc;
  // Low-resolution templates are refused; the line reader is already open here and must be closed
  // first.
  if (ti->yres < 150) {
    CE_closegetline(ctx, 0);
    return CEERR_COVERRES;
  }
  const int bpl = ti->width / 8;
  std::vector<BYTE> line(1024);
  // Lines are appended in page order, which lets drawField and writePage address them by number
  // from 1. The first error ends the loop, and the reader is closed either way.
  for (int y = 0; rc == 0 && y < ti->length; ++y) {
    std::fill(line.begin(), line.end(), 0);
    rc = CE_softexpandscale(ctx, line.data(), 16, 16, 0);
    if (rc == 0) rc = BF_putline(ctx, bf, line.data(), static_cast<SHORT>(bpl));
  }
  CE_closegetline(ctx, 0);
  return rc;
}

// Owns the GDI objects of a merge. The device context lasts for all fields, while font and bitmap
// are replaced for each one through release().
struct Drawing {
  HULINFO ctx;
  HDC dc = 0;
  HFONT font = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ oldfont = 0, oldbitmap = 0;
  void release() {
    // The old objects go back into the context first, because GDI does not properly delete an
    // object that is still selected. Clearing the handles afterwards lets release() run again
    // without harm.
    if (dc && oldbitmap) SelectObject(dc, oldbitmap);
    if (dc && oldfont) SelectObject(dc, oldfont);
    oldbitmap = oldfont = 0;
    if (bitmap) DeleteObject(bitmap);
    if (font) DeleteObject(font);
    bitmap = font = 0;
  }
  ~Drawing() {
    release();
    if (dc) DeleteDC(dc);
  }
};

// Draws one field: each text line into the band of image lines at the
// field's current line, the band read from and written back to the buffer.
ULERROR drawField(Drawing& d, BFINFO* bf, const COVERFIELDS& cf, const COVERPOS& pos,
                  const std::string& text) {
  LOGFONTA lf{};
  // A negative height asks GDI for the character height without internal leading; a positive one
  // would mean the cell height.
  lf.lfHeight = -cf.height;
  lf.lfWeight = cf.weight;
  setField(lf.lfFaceName, sizeof lf.lfFaceName, cf.face);
  if (GetSystemMetrics(SM_DBCSENABLED)) {
    if (!cf.face[0]) GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    // Set after GetObjectA, which fills the whole structure including the character set.
    lf.lfCharSet = SHIFTJIS_CHARSET;
  }
  // Frees the previous field's font and bitmap. Whatever is created below is freed by the next
  // call or by the destructor, so the error returns need no cleanup.
  d.release();
  d.font = CreateFontIndirectA(&lf);
  if (!d.font) return ULERR_NOMEMORY;
  d.oldfont = SelectObject(d.dc, d.font);
  TEXTMETRICA tm{};
  GetTextMetricsA(d.dc, &tm);
  // The template's row height wins; otherwise a font of height 32 with external leading 1 gives
  // 33. The result is at least 1, as the bitmap needs a row.
  const int rowheight = pos.height > 0 ? pos.height : std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
  const int linebytes = bf->longest;
  // Bitmap bits are exchanged in rows padded to 16 bits: 217 bytes take 218, 216 stay 216.
  const int stride = (linebytes + 1) / 2 * 2;
  d.bitmap = CreateBitmap(linebytes * 8, rowheight, 1, 1, nullptr);
  if (!d.bitmap) return ULERR_NOMEMORY;
  d.oldbitmap = SelectObject(d.dc, d.bitmap);
  RECT r{pos.x, 0, linebytes * 8, rowheight};
  // The right edge is held to the bitmap: x 1500 with width 400 gives 1728, not 1900, on a line of
  // 216 bytes.
  if (pos.width > 0) r.right = std::min(pos.x + pos.width, linebytes * 8);
  std::vector<BYTE> bits(static_cast<size_t>(stride) * rowheight);
  int current = pos.line;
  size_t start = 0;
  // The test is <= so that the empty piece after a final line feed, where start equals the size,
  // is handled as a line as well.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Texts may be joined by CR LF; the split is at LF, so the CR is removed here.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.size() > 127) line.resize(127);
    std::fill(bits.begin(), bits.end(), 0);
    for (int k = 0; k < rowheight; ++k) {
      SHORT len = 0;
      // Any failure to read the band is reported as CEERR_SOFTWARE, whatever the code was.
      ULERROR rc = BF_getline(d.ctx, bf, static_cast<SHORT>(current + k), bits.data() + k * stride, &len);
      if (rc) return CEERR_SOFTWARE;
    }
    // The band is loaded into the bitmap, drawn over and read back, so the template's own pixels
    // survive around the letters. Words that wrap stay within this band; what falls below
    // rowheight is outside the bitmap and lost.
    SetBitmapBits(d.bitmap, static_cast<DWORD>(bits.size()), bits.data());
    DrawTextA(d.dc, line.c_str(), static_cast<int>(line.size()), &r,
              DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX);
    GetBitmapBits(d.bitmap, static_cast<LONG>(bits.size()), bits.data());
    for (int k = 0; k < rowheight; ++k) {
      ULERROR rc = BF_replaceline(d.ctx, bf, static_cast<SHORT>(current + k), bits.data() + k * stride);
      if (rc) return rc;
    }
    // Each line of the text takes a full band, even an empty one.
    current += rowheight;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return 0;
}

ULERROR writePage(HULINFO ctx, const char* outfile, BFINFO* bf, const TIFFINFO& image) {
  // Starts from the template's info, so the new page keeps its width, resolution and compression.
  TIFFINFO ti = image;
  TIFFFILE tf{};
  ULERROR rc = UL_addnormalIFD(ctx, &ti, &tf, outfile);
  if (rc) return rc;
  const bool mh = ti.compression == TIFF_CODE_MH;
  const int width = ti.width;
  std::vector<BYTE> line(1024), coded(static_cast<size_t>(kovce::maxCodedBytes(width)) + 16);
  long bytes = 0;
  // Buffer lines are numbered from 1, like COVERPOS.line.
  for (int y = 1; rc == 0 && y <= bf->count; ++y) {
    SHORT len = 0;
    std::fill(line.begin(), line.end(), 0);
    if ((rc = BF_getline(ctx, bf, static_cast<SHORT>(y), line.data(), &len)) != 0) break;
    if (mh) {
      SHORT n = 0;
      CE_compress(ctx, line.data(), static_cast<SHORT>(width), coded.data(), &n);
      rc = UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(n));
      bytes += n;
    } else {
      rc = UL_writetiffdata(ctx, &tf, line.data(), static_cast<DWORD>(width / 8));
      bytes += width / 8;
    }
  }
  // The RTC ends coded data only, and its bytes count towards the strip.
  if (rc == 0 && mh) {
    rc = UL_writetiffdata(ctx, &tf, CE_rtc(), CE_RTCSIZE);
    bytes += CE_RTCSIZE;
  }
  // The strip size is known only after the last write, so the header is rewritten at the end.
  if (rc == 0) {
    ti.stripbytes = static_cast<LONG>(bytes);
    rc = UL_resettiffheader(ctx, &ti, &tf);
  }
  UL_closetiff(ctx, &tf);
  return rc;
}

ULERROR merge(HULINFO ctx, const char* outfile, const COVERMERGEINFO* m, BFINFO* bf) {
  const std::string name = field(m->templatename, sizeof m->templatename);
  char data[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, data, ULPATH_DATA);
  if (rc) return rc;
  std::string image = std::string(data) + name;
  // Only the image name gets the extension: template "COVER" reads image COVER.001 but INI section
  // COVER.
  if (name.find('.') == std::string::npos) image += ".001";
  TIFFINFO ti{};
  // The image must be loaded before any drawing, since drawField takes its bitmap width and its
  // background from the buffer.
  if ((rc = loadImage(ctx, image.c_str(), bf, &ti)) != 0) return rc;
  COVERFIELDS cf;
  if ((rc = CE_decodetemplate(ctx, name.c_str(), &cf)) != 0) return rc;
  Drawing d{ctx};
  d.dc = CreateCompatibleDC(0);
  if (!d.dc) return ULERR_SYSTEM;
  // White text sets bits to 1 in the one-bit bitmap, which is black on a fax line. The transparent
  // mode keeps the letters' background from wiping out the template.
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  SetBkColor(d.dc, RGB(0, 0, 0));
  for (int i = 0; i < CE_COVERFIELDS; ++i) {
    // Fields without a position or without text leave the image untouched.
    if (cf.absent[i]) continue;
    std::string text = fieldText(*m, i);
    if (text.empty()) continue;
    if ((rc = drawField(d, bf, cf, cf.pos[i], text)) != 0) return rc;
  }
  return writePage(ctx, outfile, bf, ti);
}

}  // namespace

static ULERROR CE_decodetemplate_body(HULINFO ctx, const char* name, COVERFIELDS* fields) {
  // Without a font key, face stays empty and height and weight stay 0, which leaves the choice to
  // GDI's defaults.
  std::memset(fields, 0, sizeof *fields);
  bool present = false;
  std::vector<std::string> v;
  ULERROR rc = readKey(ctx, name, langText(ctx, 2801, "FONT") + "0", present, v);
  if (rc) return rc;
  if (present) {
    // Face, height and weight are all required; further values are ignored.
    if (v.size() < 3) return CEERR_COVERPARM;
    setField(fields->face, sizeof fields->face, v[0].c_str());
    fields->height = number(v[1]);
    fields->weight = number(v[2]);
  }
  const std::string position = langText(ctx, 2802, "POSITION");
  for (int i = 0; i < CE_COVERFIELDS; ++i) {
    // With the fallback word the keys run from POSITIONA to POSITIONN.
    rc = readKey(ctx, name, position + static_cast<char>('A' + i), present, v);
    if (rc) return rc;
    if (!present) {
      fields->absent[i] = 1;
      continue;
    }
    if (v.size() < 5) return CEERR_COVERPARM;
    COVERPOS& p = fields->pos[i];
    p.x = number(v[0]);
    p.line = number(v[1]);
    p.width = number(v[2]);
    p.height = number(v[3]);
    p.value = number(v[4]);
  }
  return 0;
}

KOV_EXPORT ULERROR CE_decodetemplate(HULINFO ctx, const char* name, COVERFIELDS* fields) {
  return kovul::no_throw(ctx, "CE_decodetemplate",
                         [&]() { return CE_decodetemplate_body(ctx, name, fields); });
}

// Owns the line buffer for the whole merge, so the early returns in merge need not close it.
static ULERROR CE_mergecover_body(HULINFO ctx, const char* outfile, const COVERMERGEINFO* info) {
  BFINFO bf{};
  ULERROR rc = BF_openbuffer(ctx, &bf);
  if (rc == 0) rc = merge(ctx, outfile, info, &bf);
  BF_closebuffer(ctx, &bf);
  return rc;
}

KOV_EXPORT ULERROR CE_mergecover(HULINFO ctx, const char* outfile, const COVERMERGEINFO* info) {
  return kovul::no_throw(ctx, "CE_mergecover",
                         [&]() { return CE_mergecover_body(ctx, outfile, info); });
}

// Memory files: a line store behind a 12-byte record, the area of a page
// taken into one, and the area written as a TIFF page, a PCX file or a logo.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ce_conv.h"
#include "ce_core.h"
#include "kovlib1.h"

namespace {

// Null comes back for a null record, for one not opened or already closed, and for a handle
// UL_getpointer cannot resolve. The block is moveable, so each operation asks for the pointer
// again and keeps none in the record.
BFINFO* storeOf(CXFILE* cx) {
  void* p = nullptr;
  if (!cx || !cx->store || UL_getpointer(cx->store, &p) != 0) return nullptr;
  return static_cast<BFINFO*>(p);
}

// A local temporary file, removed when the object goes.
struct TempFile {
  char name[MAX_PATH] = {};
  bool made = false;
  ULERROR make() {
    char dir[MAX_PATH] = {};
    // Given the number 0, GetTempFileName also creates the file, so from here on there is
    // something to delete even if the later save fails.
    if (!GetTempPath(sizeof dir, dir) || !GetTempFileName(dir, "KCX", 0, name)) return ULERR_SYSTEM;
    made = true;
    return 0;
  }
  ~TempFile() {
    if (made) DeleteFile(name);
  }
};

// The record starts zeroed, and CX_closemem ignores a zero store, so destruction is harmless
// whether extractArea never opened it or closed it after an error.
struct MemFile {
  HULINFO ctx;
  CXFILE cx{};
  ~MemFile() { CX_closemem(ctx, &cx); }
};

}  // namespace

KOV_EXPORT ULERROR CX_openmem(HULINFO ctx, CXFILE* cx) {
  // Whatever the record held is forgotten: one still open must be closed first, or its store
  // handle is lost.
  std::memset(cx, 0, sizeof *cx);
  void* p = nullptr;
  ULERROR rc = UL_mallocmove(&cx->store, sizeof(BFINFO), &p);
  if (rc) return rc;
  rc = kovlib1::store::open(static_cast<BFINFO*>(p));
  if (rc) {
    UL_free(cx->store);
    cx->store = 0;
  }
  return rc;
}

KOV_EXPORT ULERROR CX_closemem(HULINFO ctx, CXFILE* cx) {
  if (!cx || !cx->store) return 0;
  if (BFINFO* bf = storeOf(cx)) kovlib1::store::close(bf);
  UL_free(cx->store);
  cx->store = 0;
  return 0;
}

KOV_EXPORT ULERROR CX_seekmem(HULINFO ctx, CXFILE* cx, LONG line) {
  cx->curline = line + 1;
  return 0;
}

// count is in bytes and may span lines, which are joined without separators. With 10-byte lines
// and count 25, it copies 10, 10 and 5 bytes and moves curline on by three, so the next read
// starts at a fresh line. An empty line ends the read with 0, leaving the rest of buffer
// untouched.
KOV_EXPORT ULERROR CX_readmem(HULINFO ctx, CXFILE* cx, BYTE* buffer, LONG count) {
  BFINFO* bf = storeOf(cx);
  if (!bf) return CEERR_SOFTWARE;
  BYTE line[kovce::kMaxLineBytes + 8];
  LONG done = 0;
  while (done < count) {
    SHORT len = 0;
    ULERROR rc = kovlib1::store::get(bf, cx->curline, line, &len);
    if (rc) return rc;
    LONG n = std::min<LONG>(len, count - done);
    std::memcpy(buffer + done, line, static_cast<size_t>(n));
    done += n;
    cx->curline++;
    if (len == 0) break;
  }
  return 0;
}

// put receives no line number, so a preceding CX_seekmem does not choose where the lines go. After
// an error, the lines already put stay.
KOV_EXPORT ULERROR CX_writemem(HULINFO ctx, CXFILE* cx, const BYTE* data, SHORT lines,
                               SHORT length) {
  BFINFO* bf = storeOf(cx);
  if (!bf) return CEERR_SOFTWARE;
  if (length < 0 || length > kovce::kMaxLineBytes) return ULERR_OPTION;
  for (SHORT i = 0; i < lines; ++i) {
    ULERROR rc = kovlib1::store::put(bf, data + static_cast<ptrdiff_t>(i) * length, length);
    if (rc) return rc;
    cx->curline++;
  }
  return 0;
}

// The lines replaced are chosen by first, not by curline, which still advances with each. stride
// is just the distance between source lines.
KOV_EXPORT ULERROR CX_updatemem(HULINFO ctx, CXFILE* cx, const BYTE* data, LONG first,
                                SHORT lines, SHORT stride) {
  BFINFO* bf = storeOf(cx);
  if (!bf) return CEERR_SOFTWARE;
  for (SHORT i = 0; i < lines; ++i) {
    ULERROR rc = kovlib1::store::replace(bf, first + i, data + static_cast<ptrdiff_t>(i) * stride);
    if (rc) return rc;
    cx->curline++;
  }
  return 0;
}

KOV_EXPORT ULERROR CX_savetofile(HULINFO ctx, CXFILE* cx, const char* file, SHORT bytesperline,
                                 SHORT offset, TIFFINFO* info) {
  BFINFO* bf = storeOf(cx);
  if (!bf) return CEERR_SOFTWARE;
  const int bpl = info->width / 8;
  if (bpl <= 0 || bpl > kovce::kMaxLineBytes || offset < 0 || bytesperline < 0)
    return ULERR_OPTION;
  const bool reduced = info->reduced == 256;
  const bool mh = info->compression == TIFF_CODE_MH;
  TIFFFILE tf{};
  ULERROR rc = reduced ? UL_addreducedIFD(ctx, info, &tf, file) : UL_addnormalIFD(ctx, info, &tf, file);
  if (rc) return rc;
  // The stored bytes that fall inside the picture's line.
  const int keep = std::max(0, std::min<int>(bytesperline, bpl - offset));
  std::vector<BYTE> stored(kovce::kMaxLineBytes + 8), raw(static_cast<size_t>(bpl));
  std::vector<BYTE> coded(CE_MAXCODEDLINE + kovce::maxCodedBytes(bpl * 8));
  long bytes = 0, written = 0;
  for (int line = reduced ? 2 : 1; rc == 0 && line <= bf->count; line += reduced ? 2 : 1) {
    SHORT len = 0;
    if ((rc = kovlib1::store::get(bf, line, stored.data(), &len)) != 0) break;
    // Without this, a stored line shorter than the one before would keep that one's last bytes.
    std::fill(raw.begin(), raw.end(), 0);
    if (keep > 0) std::memcpy(raw.data() + offset, stored.data(), static_cast<size_t>(std::min<int>(keep, len)));
    if (mh) {
      SHORT n = 0;
      CE_compress(ctx, raw.data(), static_cast<SHORT>(bpl * 8), coded.data(), &n);
      rc = UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(n));
      bytes += n;
    } else {
      rc = UL_writetiffdata(ctx, &tf, raw.data(), static_cast<DWORD>(bpl));
      bytes += bpl;
    }
    ++written;
  }
  if (rc == 0 && mh) {
    rc = UL_writetiffdata(ctx, &tf, CE_rtc(), CE_RTCSIZE);
    bytes += CE_RTCSIZE;
  }
  if (rc) {
    UL_closetiff(ctx, &tf);
    return rc;
  }
  // The line and byte totals are known only now, so the header is rewritten before closing. The
  // caller's info changes too: the length passed in is replaced by the lines written.
  info->length = static_cast<SHORT>(written);
  info->stripbytes = static_cast<LONG>(bytes);
  rc = UL_resettiffheader(ctx, info, &tf);
  UL_closetiff(ctx, &tf);
  return rc;
}

namespace kovlib1 {

ULERROR extractArea(HULINFO ctx, const char* pagefile, const AreaRect& rect, CXFILE* cx,
                    Area* area) {
  TIFFINFO ti{};
  ULERROR rc = CE_initgetline(ctx, pagefile, &ti);
  if (rc) return rc;
  const int pagebytes = ti.width / 8;
  Area a;
  a.page = ti;
  a.doubled = ti.xres > ti.yres;
  int top = 0, lines = ti.length;
  if (rect.empty()) {
    a.left = 0;
    a.width = ti.width / 16 * 16;
  } else {
    // The left edge goes down to a byte boundary (13 becomes 8), then is held back so that at
    // least one byte of the page lies in the area.
    a.left = static_cast<int>(std::max<LONG>(0, rect.left) / 8 * 8);
    a.left = std::min(a.left, (pagebytes - 1) * 8);
    top = static_cast<int>(std::max<LONG>(0, rect.top));
    // Rounds to the nearest multiple of 16, at least 16: from left 8, a right edge of 100 spans 92
    // pixels and gives 96.
    a.width = std::max(16, static_cast<int>((rect.right - a.left + 8) / 16 * 16));
    lines = std::max(1, static_cast<int>(rect.bottom - top));
  }
  // The decoded line has 256 bytes beyond the page's width: an area may
  // reach that far past the right edge, no further.
  a.width = std::min(a.width, (pagebytes + 256 - a.left / 8) * 8 / 16 * 16);
  top = std::min(top, static_cast<int>(ti.length));
  // The height must fit a SHORT after doubling: at most 16383 page lines, stored as 32766.
  lines = std::min(lines, 0x7FFF / (a.doubled ? 2 : 1));
  rc = CX_openmem(ctx, cx);
  std::vector<BYTE> line(static_cast<size_t>(pagebytes) + 256);
  // The decoder is given no line number, so the lines above the area are gone through one by one.
  for (int y = 0; rc == 0 && y < top; ++y) rc = CE_softexpandscale(ctx, line.data(), 16, 16, 1);
  for (int y = 0; rc == 0 && y < lines; ++y) {
    // Bytes past the page's right edge can belong to the area and must be zero.
    std::fill(line.begin(), line.end(), 0);
    rc = CE_softexpandscale(ctx, line.data(), 16, 16, 0);
    if (rc == 0) {
      BYTE* src = line.data() + a.left / 8;
      rc = CX_writemem(ctx, cx, src, 1, static_cast<SHORT>(a.width / 8));
      if (rc == 0 && a.doubled) rc = CX_writemem(ctx, cx, src, 1, static_cast<SHORT>(a.width / 8));
    }
  }
  CE_closegetline(ctx, 0);
  a.height = lines * (a.doubled ? 2 : 1);
  if (rc) CX_closemem(ctx, cx);
  if (area) *area = a;
  return rc;
}

ULERROR saveArea(HULINFO ctx, const char* pagefile, const AreaRect& rect, SHORT type,
                 const char* target) {
  if (type != CX_TYPE_TIFF && type != CX_TYPE_FAX && type != CX_TYPE_PCX && type != CX_TYPE_LOGO)
    return ULERR_OPTION;
  MemFile mem{ctx};
  Area a;
  UL_showhourglass(ctx, -1);
  ULERROR rc = extractArea(ctx, pagefile, rect, &mem.cx, &a);
  // Areas of normal pages hold every page line twice: they are saved with
  // twice the page's vertical resolution, so the picture keeps its size.
  const SHORT yres = static_cast<SHORT>(a.doubled ? 2 * a.page.yres : a.page.yres);
  const SHORT bytes = static_cast<SHORT>(a.width / 8);
  if (rc == 0 && type == CX_TYPE_PCX) {
    // CE_tifftopcx reads from a file, so the area passes through an uncompressed TIFF, deleted
    // when this branch ends, even on failure.
    TempFile tmp;
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(a.width);
    ti.length = static_cast<SHORT>(a.height);
    ti.xres = a.page.xres;
    ti.yres = yres;
    ti.compression = TIFF_CODE_RAW;
    rc = tmp.make();
    if (rc == 0) rc = CX_savetofile(ctx, &mem.cx, tmp.name, bytes, 0, &ti);
    if (rc == 0) rc = CE_tifftopcx(ctx, tmp.name, target);
  } else if (rc == 0 && type == CX_TYPE_LOGO) {
    // The limit counts stored lines, so a doubled area may cover at most 400 page lines.
    if (a.height > CX_LOGOMAXLINES) {
      rc = CXERR_LOGOHIGH;
    } else {
      TIFFINFO ti;
      UL_deftiff(&ti);
      ti.width = CE_FAXWIDTH;
      ti.length = static_cast<SHORT>(a.height);
      // The logo keeps its place across the page but starts at least 6 bytes in: left 16 gives
      // offset 6, left 400 gives 50.
      const SHORT offset = static_cast<SHORT>(std::max(a.left / 8, 6));
      rc = CX_savetofile(ctx, &mem.cx, target, bytes, offset, &ti);
      if (rc == 0) {
        // The first save changed ti, so it is set up afresh. The order matters, as the reduced
        // picture is appended to the file just written.
        UL_deftiff(&ti);
        ti.width = CE_FAXWIDTH;
        ti.length = static_cast<SHORT>(a.height / 2);
        ti.yres = 100;
        ti.reduced = 256;
        rc = CX_savetofile(ctx, &mem.cx, target, bytes, offset, &ti);
      }
    }
  } else if (rc == 0) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    // The picture has the full page width, with the area at its left edge whatever a.left was.
    ti.width = a.page.width;
    ti.xres = a.page.xres;
    ti.yres = yres;
    ti.length = static_cast<SHORT>(a.height);
    ti.compression = type == CX_TYPE_FAX ? TIFF_CODE_MH : TIFF_CODE_RAW;
    rc = CX_savetofile(ctx, &mem.cx, target, bytes, 0, &ti);
  }
  UL_showhourglass(ctx, 1);
  return rc;
}

}  // namespace kovlib1

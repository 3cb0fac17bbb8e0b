// PCX and DCX files to fax pages and fax pages to PCX. PCX pixels are 1 for
// white, the opposite of a fax line, so every line is inverted both ways.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce_conv.h"
#include "ce_pcx.h"
#include "ul_nothrow.h"

using namespace kovconv;

namespace {

struct PcxHeader {
  int bits = 0, xmin = 0, ymin = 0, xmax = 0, ymax = 0, planes = 0, bpl = 0;
};

// Checks the header fields the importer relies on.
ULERROR checkHeader(const BYTE* h, PcxHeader& p) {
  p.bits = h[3];
  p.xmin = static_cast<int>(get16(h + 4));
  p.ymin = static_cast<int>(get16(h + 6));
  p.xmax = static_cast<int>(get16(h + 8));
  p.ymax = static_cast<int>(get16(h + 10));
  p.planes = h[65];
  p.bpl = static_cast<int>(get16(h + 66));
  if (p.bits != 1) return CEERR_PCXBITS;
  if (p.xmin >= p.xmax) return CEERR_PCXXSIZE;
  if (p.ymin >= p.ymax) return CEERR_PCXYSIZE;
  if (p.planes != 1) return CEERR_PCXPLANES;
  // A line must hold bytes, and a page holds at most 32767 lines.
  if (p.bpl == 0) return CEERR_PCXXSIZE;
  if (p.ymax - p.ymin + 1 > 0x7FFF) return CEERR_PCXYSIZE;
  return 0;
}

// Reads one run-length coded line: at least bpl bytes (a run may pass it;
// the buffer holds bpl + 63).
ULERROR readLine(ByteReader& in, std::vector<BYTE>& line, int bpl) {
  int held = 0;
  while (held < bpl) {
    BYTE b;
    if (!in.next(b)) return CEERR_PCXDATAEOF;
    if (b >= 0xC0) {
      int n = b & 0x3F;
      BYTE v;
      if (!in.next(v)) return CEERR_PCXEOF;
      std::memset(line.data() + held, v, static_cast<size_t>(n));
      held += n;
    } else {
      line[static_cast<size_t>(held++)] = b;
    }
  }
  return 0;
}

// Codes one PCX line as a fax line: the first 1728 pixels of the picture,
// inverted, with the pixels past the picture's width white.
void toFaxLine(const std::vector<BYTE>& pcx, int bpl, int width, BYTE* fax) {
  std::memset(fax, 0, kFaxBytes);
  int n = std::min(bpl, kFaxBytes);
  for (int i = 0; i < n; ++i) fax[i] = static_cast<BYTE>(~pcx[static_cast<size_t>(i)]);
  if (width < CE_FAXWIDTH) {
    int full = width / 8;
    if (width % 8) fax[full++] &= static_cast<BYTE>(0xFF << (8 - width % 8));
    std::memset(fax + full, 0, static_cast<size_t>(kFaxBytes - full));
  }
}

ULERROR convert(HULINFO ctx, HANDLE file, const char* tifffile, const char* source) {
  ByteReader in(file);
  BYTE h[CE_PCXHEADER];
  for (int i = 0; i < CE_PCXHEADER; ++i)
    if (!in.next(h[i])) return CEERR_NOTPCX;
  PcxHeader p;
  ULERROR rc = checkHeader(h, p);
  if (rc) return rc;
  const int lines = p.ymax - p.ymin + 1;
  const int width = p.xmax - p.xmin + 1;

  TIFFINFO ti;
  UL_deftiff(&ti);
  setField(ti.software, sizeof ti.software, source);
  ti.length = static_cast<SHORT>(lines);
  PageWriter out(ctx);
  rc = out.open(ti, tifffile);
  if (rc) return rc;
  std::vector<BYTE> line(static_cast<size_t>(p.bpl) + 64);
  BYTE fax[kFaxBytes];
  for (int y = 0; y < lines; ++y) {
    rc = readLine(in, line, p.bpl);
    if (rc) return rc;
    toFaxLine(line, p.bpl, width, fax);
    rc = out.line(fax);
    if (rc) return rc;
  }
  return out.finish(lines);
}

// Run-length codes one inverted fax line of 216 bytes the PCX way.
size_t codeLine(const BYTE* in, int n, BYTE* out) {
  size_t k = 0;
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && run < 63 && in[i + run] == in[i]) ++run;
    if (run > 1 || in[i] >= 0xC0) out[k++] = static_cast<BYTE>(0xC0 + run);
    out[k++] = in[i];
    i += run;
  }
  return k;
}

}  // namespace

static ULERROR CE_pcxfidtotiff_body(HULINFO ctx, HANDLE file, const char* tifffile, const char* source) {
  ULERROR rc = convert(ctx, file, tifffile, source);
  UL_closefile(ctx, file);
  return rc;
}

KOV_EXPORT ULERROR CE_pcxfidtotiff(HULINFO ctx, HANDLE file, const char* tifffile, const char* source) {
  return kovul::no_throw(ctx, "CE_pcxfidtotiff",
                         [&]() { return CE_pcxfidtotiff_body(ctx, file, tifffile, source); });
}

static ULERROR CE_pcxtotiff_body(HULINFO ctx, const char* pcxfile, const char* tifffile) {
  HANDLE file = 0;
  ULERROR rc = UL_openfile(ctx, pcxfile, UL_OPEN_SHARED | UL_OPEN_READONLY, &file);
  if (rc) return rc;
  return CE_pcxfidtotiff(ctx, file, tifffile, pcxfile);
}

KOV_EXPORT ULERROR CE_pcxtotiff(HULINFO ctx, const char* pcxfile, const char* tifffile) {
  return kovul::no_throw(ctx, "CE_pcxtotiff",
                         [&]() { return CE_pcxtotiff_body(ctx, pcxfile, tifffile); });
}

static ULERROR CE_dcxtotiff_body(HULINFO ctx, const char* dcxfile, SHORT page, const char* tifffile) {
  // The offset table holds at most 1023 pages after the identifier.
  if (page < 1 || page > 1023) return ULERR_OPTION;
  HANDLE file = 0;
  ULERROR rc = UL_openfile(ctx, dcxfile, UL_OPEN_SHARED | UL_OPEN_READONLY, &file);
  if (rc) return rc;
  LONG size = UL_lseek(file, 0, 2);
  BYTE id[4], entry[4];
  unsigned long offset = 0;
  bool ok = size > 0 && UL_lseek(file, 0, 0) == 0 && UL_read(file, id, 4) == 4 &&
            UL_lseek(file, 4L * page, 0) == 4L * page && UL_read(file, entry, 4) == 4;
  if (ok) offset = get32(entry);
  // The page's offset must lie behind the table entry and leave room for a
  // PCX header inside the file; 0 ends the table.
  if (!ok || offset < 8 || offset + CE_PCXHEADER > static_cast<unsigned long>(size) ||
      UL_lseek(file, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) {
    UL_closefile(ctx, file);
    return CEERR_NOTPCX;
  }
  return CE_pcxfidtotiff(ctx, file, tifffile, dcxfile);
}

KOV_EXPORT ULERROR CE_dcxtotiff(HULINFO ctx, const char* dcxfile, SHORT page, const char* tifffile) {
  return kovul::no_throw(ctx, "CE_dcxtotiff",
                         [&]() { return CE_dcxtotiff_body(ctx, dcxfile, page, tifffile); });
}

static ULERROR CE_tifftopcx_body(HULINFO ctx, const char* tifffile, const char* pcxfile) {
  TIFFINFO ti;
  ULERROR rc = CE_initgetline(ctx, tifffile, &ti);
  if (rc) return rc;
  HANDLE file = 0;
  rc = UL_createfile(ctx, pcxfile, UL_CREATE_NEW, &file);
  if (rc) {
    CE_closegetline(ctx, 0);
    return rc;
  }
  const bool doubled = ti.yres < 150;
  const long rows = doubled ? 2L * ti.length : ti.length;
  BYTE h[CE_PCXHEADER] = {};
  h[0] = 10;
  h[1] = 2;
  h[2] = 1;
  h[3] = 1;
  put16(h + 8, CE_FAXWIDTH - 1);
  put16(h + 10, static_cast<unsigned>(rows > 0 ? rows - 1 : 0));
  put16(h + 12, 640);
  put16(h + 14, 200);
  h[65] = 1;
  put16(h + 66, kFaxBytes);
  rc = UL_writedata(ctx, file, h, CE_PCXHEADER);
  // The decoded line holds the page's whole width; 216 bytes of it are kept.
  std::vector<BYTE> line(std::max(ti.width / 8, kFaxBytes) + 8);
  std::vector<BYTE> coded(2 * kFaxBytes + 8);
  for (int y = 0; rc == 0 && y < ti.length; ++y) {
    std::fill(line.begin(), line.end(), 0);
    rc = CE_softexpandscale(ctx, line.data(), 16, 16, 0);
    if (rc) break;
    invert(line.data(), kFaxBytes);
    WORD n = static_cast<WORD>(codeLine(line.data(), kFaxBytes, coded.data()));
    rc = UL_writedata(ctx, file, coded.data(), n);
    if (rc == 0 && doubled) rc = UL_writedata(ctx, file, coded.data(), n);
  }
  UL_closefile(ctx, file);
  CE_closegetline(ctx, 0);
  return rc;
}

KOV_EXPORT ULERROR CE_tifftopcx(HULINFO ctx, const char* tifffile, const char* pcxfile) {
  return kovul::no_throw(ctx, "CE_tifftopcx",
                         [&]() { return CE_tifftopcx_body(ctx, tifffile, pcxfile); });
}

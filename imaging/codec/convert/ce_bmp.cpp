// Monochrome BMP files to fax pages and fax pages to BMP. BMP rows are
// stored bottom row first (a negative height means top row first) and each
// row is padded to a multiple of 4 bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ce_conv.h"
#include "ce_pcx.h"
#include "ul_nothrow.h"

using namespace kovconv;

namespace {

// Bytes one stored row of a 1-bit picture takes.
long rowStride(long width) { return (width + 31) / 32 * 4; }

// Every field starts at zero, so a value that is not read stays 0. height keeps its sign, which
// bmpToTiff uses to tell the row order.
struct BmpHeader {
  unsigned type = 0;
  unsigned long size = 0, offset = 0, infosize = 0;
  long width = 0, height = 0;
  unsigned planes = 0, bits = 0;
  unsigned long comp = 0, sizeimage = 0;
  // Stored as blue, green, red, reserved; the first byte alone decides later whether the bits are
  // inverted.
  BYTE color0[4] = {};
};

void trace(HULINFO ctx, const BmpHeader& b) {
  UL_errdebug(ctx, "CE_bmptotiff");
  UL_errdebuglongx(ctx, "bm type=", b.type);
  UL_errdebuglong(ctx, "bm size=", static_cast<LONG>(b.size));
  UL_errdebuglong(ctx, "bm offset=", static_cast<LONG>(b.offset));
  UL_errdebuglongx(ctx, "bi color0=", static_cast<DWORD>(get32(b.color0)));
  UL_errdebuglong(ctx, "bi size=", static_cast<LONG>(b.infosize));
  UL_errdebuglong(ctx, "bi width=", static_cast<LONG>(b.width));
  UL_errdebuglong(ctx, "bi height=", static_cast<LONG>(b.height));
  UL_errdebuglong(ctx, "bi planes=", static_cast<LONG>(b.planes));
  UL_errdebuglong(ctx, "bi bitcount=", static_cast<LONG>(b.bits));
  UL_errdebuglong(ctx, "bi comp=", static_cast<LONG>(b.comp));
  UL_errdebuglong(ctx, "bi sizeimage=", static_cast<LONG>(b.sizeimage));
}

// Succeeds only when the seek lands exactly on pos and all count bytes arrive, so a short read at
// the end of the file counts as a failure.
bool readAt(HANDLE file, long pos, BYTE* out, WORD count) {
  return UL_lseek(file, static_cast<LONG>(pos), 0) == pos && UL_read(file, out, count) == count;
}

// Reads the file header, the info header and colour 0 (which follows the
// info header, whatever its size).
ULERROR readHeader(HULINFO ctx, HANDLE file, long fileSize, BmpHeader& b) {
  BYTE h[54];
  if (!readAt(file, 0, h, sizeof h)) return CEERR_BMPFORMAT;
  b.type = get16(h);
  b.size = get32(h + 2);
  b.offset = get32(h + 10);
  b.infosize = get32(h + 14);
  // Width and height go through the signed 32-bit LONG so that a top-down height keeps its sign:
  // 0xFFFFFF38 becomes -200.
  b.width = static_cast<LONG>(get32(h + 18));
  b.height = static_cast<LONG>(get32(h + 22));
  b.planes = get16(h + 26);
  b.bits = get16(h + 28);
  b.comp = get32(h + 30);
  b.sizeimage = get32(h + 34);
  // If the file ends before colour 0, color0 stays zero and bmpToTiff takes it as black.
  if (b.infosize >= 40 && 14 + b.infosize + 4 <= static_cast<unsigned long>(fileSize))
    readAt(file, 14 + static_cast<long>(b.infosize), b.color0, 4);
  // Traced ahead of the checks, so the fields of a rejected file are logged too.
  trace(ctx, b);
  if (b.planes != 1 || b.bits != 1 || b.height == 0) return CEERR_BMPFORMAT;
  // Sizes the reader can hold: an info header of at least 40 bytes, a
  // positive width and at most 32767 rows in the page.
  if (b.infosize < 40 || b.width <= 0 || b.width > 0x7FFF || std::labs(b.height) > 0x7FFF)
    return CEERR_BMPFORMAT;
  return 0;
}

// Writes the page from the top down, seeking to each BMP row by its offset, so both row orders go
// through the same loop. The picture is not scaled: a narrower one is filled with white on the
// right, a wider one is cut at 1728 pixels.
ULERROR bmpToTiff(HULINFO ctx, const char* bmpfile, const char* tifffile) {
  HANDLE file = 0;
  ULERROR rc = UL_openfile(ctx, bmpfile, UL_OPEN_SHARED | UL_OPEN_READONLY, &file);
  if (rc) return rc;
  // Closes the BMP on every return path below, including the early error returns.
  struct Closer {
    HULINFO c;
    HANDLE f;
    ~Closer() { UL_closefile(c, f); }
  } closer{ctx, file};
  // Seeking to the end gives the size. The position left behind does not matter, because readAt
  // seeks from the start each time.
  const long fileSize = UL_lseek(file, 0, 2);
  BmpHeader b;
  rc = readHeader(ctx, file, fileSize, b);
  if (rc) return rc;
  const bool bottomUp = b.height > 0;
  const long rows = std::labs(b.height);
  const long stride = rowStride(b.width);
  // Every row must lie inside the file.
  if (static_cast<long>(b.offset) + rows * stride > fileSize) return CEERR_BMPFORMAT;
  // A fax line has 1 for black. When colour 0 is black, the file's 0 bits are the black ones and
  // must be flipped; otherwise they already fit.
  const bool invertBits = b.color0[0] == 0;
  // Bytes taken from each row: a width of 100 gives 13, a width of 2000 gives 250, cut to 216.
  const int keep = static_cast<int>(std::min<long>((b.width + 7) / 8, kFaxBytes));

  TIFFINFO ti;
  UL_deftiff(&ti);
  setField(ti.software, sizeof ti.software, bmpfile);
  // Fits a SHORT because readHeader refuses more than 32767 rows.
  ti.length = static_cast<SHORT>(rows);
  PageWriter out(ctx);
  rc = out.open(ti, tifffile);
  if (rc) return rc;
  BYTE line[kFaxBytes];
  for (long i = 0; i < rows; ++i) {
    // With 3 rows stored bottom first, i = 0 reads stored row 2, the top of the picture.
    long row = bottomUp ? rows - i - 1 : i;
    std::memset(line, 0, sizeof line);
    if (!readAt(file, static_cast<long>(b.offset) + row * stride, line, static_cast<WORD>(keep)))
      return CEERR_BMPFORMAT;
    if (invertBits) invert(line, static_cast<size_t>(keep));
    // Must follow the inversion, which would turn zero padding bits black. For a width of 100,
    // full is 12 and the mask 0xF0 keeps 4 pixels of byte 12; bytes 13 to 215 are then cleared to
    // white.
    if (b.width < CE_FAXWIDTH) {
      int full = static_cast<int>(b.width / 8);
      if (b.width % 8) line[full++] &= static_cast<BYTE>(0xFF << (8 - b.width % 8));
      std::memset(line + full, 0, static_cast<size_t>(kFaxBytes - full));
    }
    rc = out.line(line);
    if (rc) return rc;
  }
  UL_errdebugdump(ctx, CE_rtc(), CE_RTCSIZE);
  // Appends the RTC and rewrites the header with the final sizes. On the error returns above, the
  // destructor of out closes the file instead.
  return out.finish(rows);
}

// Builds the whole BMP in memory and creates the output file only once every line has been
// decoded, so a decoding error leaves no new file.
ULERROR tiffToBmp(HULINFO ctx, const char* tifffile, const char* bmpfile) {
  TIFFINFO ti;
  ULERROR rc = CE_initgetline(ctx, tifffile, &ti);
  if (rc) return rc;
  // Pages below 150 dpi vertically get every line twice, to suit the equal horizontal and vertical
  // resolution written in the header.
  const bool doubled = ti.yres < 150;
  const long rows = doubled ? 2L * ti.length : ti.length;
  const long stride = rowStride(ti.width);
  const long image = stride * rows;
  UL_errdebugint(ctx, "tiff.xsize=", ti.width);
  UL_errdebugint(ctx, "tiff.ysize=", ti.length);
  UL_errdebugintx(ctx, "type(HEX)=", 0x4D42);
  UL_errdebugint(ctx, "bm len=", 14);
  UL_errdebugint(ctx, "infoheader len=", 40);

  // The vector starts zeroed, which supplies the header fields not set below, such as compression
  // 0, as well as black colour 0 and the row padding.
  std::vector<BYTE> data(static_cast<size_t>(CE_BMPHEADER + image));
  BYTE* h = data.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<unsigned long>(CE_BMPHEADER + image));
  // The pixels start at byte 62: 14 for the file header, 40 for the info header and 8 for two
  // colours.
  put32(h + 10, CE_BMPHEADER);
  put32(h + 14, 40);
  put32(h + 18, static_cast<unsigned long>(ti.width));
  put32(h + 22, static_cast<unsigned long>(rows));
  put16(h + 26, 1);
  put16(h + 28, 1);
  put32(h + 34, static_cast<unsigned long>(image));
  put32(h + 38, 7700);
  put32(h + 42, 7700);
  h[58] = h[59] = h[60] = 255;  // colour 1 white; colour 0 stays black
  const int bpl = ti.width / 8;
  std::vector<BYTE> line(static_cast<size_t>(bpl) + 8);
  for (long i = 0; i < ti.length; ++i) {
    std::fill(line.begin(), line.end(), 0);
    rc = CE_softexpandscale(ctx, line.data(), 16, 16, 0);
    if (rc) break;
    // Fax black is 1, but colour 0 is the black one here.
    invert(line.data(), static_cast<size_t>(bpl));
    long top = doubled ? 2 * i : i;  // row counted from the top
    for (long r = top; r < top + (doubled ? 2 : 1); ++r)
      std::memcpy(h + CE_BMPHEADER + (rows - 1 - r) * stride, line.data(), static_cast<size_t>(bpl));
  }
  // Comes before the test of rc so that the line reader is closed after a decoding error too.
  CE_closegetline(ctx, 0);
  if (rc) return rc;
  HANDLE file = 0;
  rc = UL_createfile(ctx, bmpfile, UL_CREATE_NEW, &file);
  if (rc) return rc;
  // Written in pieces of 32768 bytes because the count is a 16-bit WORD; the first failed write
  // ends the loop.
  for (size_t pos = 0; rc == 0 && pos < data.size(); pos += 0x8000) {
    WORD n = static_cast<WORD>(std::min<size_t>(0x8000, data.size() - pos));
    rc = UL_writedata(ctx, file, data.data() + pos, n);
  }
  UL_closefile(ctx, file);
  return rc;
}

}  // namespace

// Passes any error code on to UL_errmsg under the exported function's name, then returns it
// unchanged.
static ULERROR CE_bmptotiff_body(HULINFO ctx, const char* bmpfile, const char* tifffile) {
  ULERROR rc = bmpToTiff(ctx, bmpfile, tifffile);
  if (rc) UL_errmsg(ctx, "CE_bmptotiff", rc);
  return rc;
}

KOV_EXPORT ULERROR CE_bmptotiff(HULINFO ctx, const char* bmpfile, const char* tifffile) {
  return kovul::no_throw(ctx, "CE_bmptotiff",
                         [&]() { return CE_bmptotiff_body(ctx, bmpfile, tifffile); });
}

static ULERROR CE_tifftobmp_body(HULINFO ctx, const char* tifffile, const char* bmpfile) {
  ULERROR rc = tiffToBmp(ctx, tifffile, bmpfile);
  if (rc) UL_errmsg(ctx, "CE_tifftobmp", rc);
  return rc;
}

KOV_EXPORT ULERROR CE_tifftobmp(HULINFO ctx, const char* tifffile, const char* bmpfile) {
  return kovul::no_throw(ctx, "CE_tifftobmp",
                         [&]() { return CE_tifftobmp_body(ctx, tifffile, bmpfile); });
}

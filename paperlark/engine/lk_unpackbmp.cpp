// Building a monochrome bitmap of one page from the unpacker's lines: rows
// are collected, cut to the widest black content (whole even bytes) and
// scaled when asked.
#include "lk_unpack.h"

#include <algorithm>
#include <cstring>

namespace lark {
namespace {

// Gathers a page's lines into one block of rows and turns that into a monochrome bitmap or a block
// of global memory. UnpackPageToBitmap puts BitmapLine in place of the record's output procedure,
// UnpackPage feeds it the page start, the lines and the page end, and FinishBitmap packs the rows,
// scales them if needed and stores the result in the record. The Bm fields carry the data between
// these steps, so they must run in that order.
constexpr int kGrowRows = 1024;

int BitmapLine(UnpackerRec& rec, int flags, const std::uint8_t* data, int, int len) {
  const std::uint8_t white = rec.Invert ? 0xFF : 0x00;
  if (flags == upPageStart) {
    // 256 bytes hold 2048 pixels, 216 hold 1728.
    rec.BmStride = (rec.PageHeader.PageFlags & pfWide) ? 256 : 216;
    rec.BmLines = 0;
    rec.BmWidestBytes = 1;
    rec.BmRows.clear();
    try {
      rec.BmRows.reserve(static_cast<size_t>(rec.BmStride) * kGrowRows);
    } catch (const std::bad_alloc&) {
      return ecOutOfMemory;
    }
    return ecOK;
  }
  if (flags == upPageEnd) return ecOK;
  size_t at = static_cast<size_t>(rec.BmLines) * static_cast<size_t>(rec.BmStride);
  try {
    // The new row starts out white, so blank lines sent with length 0 and half-width lines need no
    // further filling.
    rec.BmRows.resize(at + static_cast<size_t>(rec.BmStride), white);
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  // A line wider than the page's row is cut, so the copy stays inside the row.
  int n = std::min(len, rec.BmStride);
  std::memcpy(rec.BmRows.data() + at, data, static_cast<size_t>(n));
  // Looks only at bytes right of the widest content so far. With 100 bytes known and the last
  // black in byte 149, the width becomes 150; it does not shrink within a page.
  for (int i = n - 1; i >= rec.BmWidestBytes; --i)
    if (data[i] != white) {
      rec.BmWidestBytes = i + 1;
      break;
    }
  rec.BmLines += 1;
  return ecOK;
}

// Rows packed to `stride` bytes (the widest used bytes made even).
std::vector<std::uint8_t> PackRows(const UnpackerRec& rec, int stride) {
  const std::uint8_t white = rec.Invert ? 0xFF : 0x00;
  std::vector<std::uint8_t> out(static_cast<size_t>(stride) * static_cast<size_t>(rec.BmLines), white);
  int keep = std::min(stride, rec.BmStride);
  for (int y = 0; y < rec.BmLines; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * stride, rec.BmRows.data() + static_cast<size_t>(y) * rec.BmStride,
                static_cast<size_t>(keep));
  return out;
}

HGLOBAL ToGlobal(const std::vector<std::uint8_t>& bits) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bits.size());
  if (!g) return 0;
  std::memcpy(GlobalLock(g), bits.data(), bits.size());
  GlobalUnlock(g);
  return g;
}

// Stretches a bitmap to the scale through two memory device contexts.
int ScaleBitmap(UnpackerRec& rec, HBITMAP& bmp, int& w, int& h) {
  // The product is formed in 64 bits so it cannot overflow before the division, which rounds down:
  // 1728 at 1/2 gives 864.
  int nw = static_cast<int>(static_cast<long long>(rec.HorizMult) * w / rec.HorizDiv);
  int nh = static_cast<int>(static_cast<long long>(rec.VertMult) * h / rec.VertDiv);
  // A size that rounds down to 0 makes no bitmap and ends as ecCantMakeBitmap below.
  HBITMAP scaled = nw > 0 && nh > 0 ? CreateBitmap(nw, nh, 1, 1, nullptr) : 0;
  HDC src = CreateCompatibleDC(0), dst = CreateCompatibleDC(0);
  bool ok = scaled && src && dst;
  if (ok) {
    HGDIOBJ os = SelectObject(src, bmp), od = SelectObject(dst, scaled);
    ok = StretchBlt(dst, 0, 0, nw, nh, src, 0, 0, w, h, SRCCOPY);
    // GDI does not delete a bitmap that is still selected, so both are taken out first.
    SelectObject(src, os);
    SelectObject(dst, od);
  }
  if (src) DeleteDC(src);
  if (dst) DeleteDC(dst);
  // The source is used up on success and on failure, so the caller has nothing to release when
  // this fails.
  DeleteObject(bmp);
  bmp = 0;
  if (!ok) {
    if (scaled) DeleteObject(scaled);
    return ecCantMakeBitmap;
  }
  bmp = scaled;
  w = nw;
  h = nh;
  return ecOK;
}

// With no lines this succeeds with size 0 and no handle. Otherwise the result goes to KeptBits or
// to Bitmap, not to both.
int FinishBitmap(UnpackerRec& rec) {
  rec.BitmapWidth = rec.BitmapHeight = 0;
  rec.Bitmap = 0;
  rec.KeptBits = 0;
  if (rec.BmLines == 0) return ecOK;
  // CreateBitmap expects rows in whole 16-bit words: 149 bytes become 150, and 150 stay 150.
  int stride = (rec.BmWidestBytes + 1) / 2 * 2;
  std::vector<std::uint8_t> bits = PackRows(rec, stride);
  rec.BmRows.clear();
  rec.BmRows.shrink_to_fit();
  int w = stride * 8, h = rec.BmLines;
  bool oneToOne = rec.HorizMult == rec.HorizDiv && rec.VertMult == rec.VertDiv;
  rec.KeptStride = stride;
  // Unscaled rows are already in the wanted form, so no bitmap is made.
  if (rec.KeepBits && oneToOne) {
    if (!(rec.KeptBits = ToGlobal(bits))) return ecOutOfMemory;
  } else {
    HBITMAP bmp = CreateBitmap(w, h, 1, 1, bits.data());
    if (!bmp) return ecCantMakeBitmap;
    int r = oneToOne ? ecOK : ScaleBitmap(rec, bmp, w, h);
    if (r < 0) return r;
    if (rec.KeepBits) {
      // Scaling can leave a width that is no multiple of 16: 1000 pixels take 126 bytes per row.
      std::vector<std::uint8_t> back(static_cast<size_t>((w + 15) / 16 * 2) * static_cast<size_t>(h));
      GetBitmapBits(bmp, static_cast<LONG>(back.size()), back.data());
      rec.KeptStride = (w + 15) / 16 * 2;
      DeleteObject(bmp);
      if (!(rec.KeptBits = ToGlobal(back))) return ecOutOfMemory;
    } else {
      rec.Bitmap = bmp;
    }
  }
  rec.BitmapWidth = w;
  rec.BitmapHeight = h;
  return ecOK;
}

}  // namespace

int UnpackPageToBitmap(UnpackerRec& rec, const std::string& fileName, int pageNum, bool invert, BitmapInfo& info) {
  info = BitmapInfo{};
  rec.PageNum = pageNum;
  rec.SavedOutputProc = rec.OutputProc;
  rec.OutputProc = BitmapLine;
  TLkfPageHeader ph;
  // Read ahead of UnpackPage to learn the page's length, the total for progress reports.
  int r = ReadLkfPageHeader(fileName, pageNum, ph);
  rec.BytesToUnpack = r >= 0 ? ph.PageDataLength : 0;
  rec.BytesUnpacked = 0;
  rec.Invert = invert;
  if (r >= 0) r = UnpackPage(rec, fileName, pageNum);
  if (r >= 0) r = FinishBitmap(rec);
  // Reached on success and failure alike, so the caller's procedure and normal polarity come back
  // either way.
  rec.OutputProc = rec.SavedOutputProc;
  rec.Invert = false;
  rec.BmRows.clear();
  if (r < 0) {
    if (rec.Bitmap) DeleteObject(rec.Bitmap);
    if (rec.KeptBits) GlobalFree(rec.KeptBits);
    rec.Bitmap = 0;
    rec.KeptBits = 0;
    return r;
  }
  info = BitmapInfo{rec.BitmapWidth, rec.BitmapHeight, rec.Bitmap};
  return r;
}

}  // namespace lark

// The BMP reader (1 bit per pixel; colour bitmaps are first dithered into a
// temporary 1-bit file) and the reader of an in-memory monochrome bitmap.
#include "lk_imageio.h"

#include <cstring>
#include <vector>

namespace lark {
namespace {

// Supplies the converter engine with one-bit scan lines, taken from a BMP file or from a bitmap
// held in memory. A colour BMP is first reduced to a one-bit temporary file by comparing pixels
// with a repeating threshold matrix, and the reader then opens that copy instead of the original.
// Both readers keep their state behind the record's ReaderData, are opened, read line by line and
// closed, and invert the source bits so that a set bit means black. The temporary file's name is
// shared state of the whole module, so one copy is tracked at a time and is deleted after its
// reader has closed it.
constexpr std::uint32_t kBM = 19778;

struct BmpHeaders {
  std::uint32_t bfType = 0, bfOffBits = 0;
  std::int32_t biWidth = 0, biHeight = 0;
  std::uint32_t biBitCount = 0, biCompression = 0, biClrUsed = 0, biSize = 0;
};

int ReadBmpHeaders(SourceFile& f, BmpHeaders& h) {
  std::uint8_t b[54];
  int r = f.Bytes(b, 54, ecBadGraphicsFormat);
  if (r < 0) return r;
  h.bfType = Le16(b);
  h.bfOffBits = Le32(b + 10);
  h.biSize = Le32(b + 14);
  h.biWidth = static_cast<std::int32_t>(Le32(b + 18));
  h.biHeight = static_cast<std::int32_t>(Le32(b + 22));
  h.biBitCount = Le16(b + 28);
  h.biCompression = Le32(b + 30);
  h.biClrUsed = Le32(b + 46);
  return 0;
}

// Bytes per row, padded to a multiple of four. Ten pixels at 24 bits are 240 bits; (240 + 31) / 32
// = 8, times 4 gives 32 bytes. The product is formed in 64 bits so that a large width cannot wrap
// before the division.
std::uint32_t Stride(std::uint32_t width, std::uint32_t bits) {
  return ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
}

// ---- dithering ---------------------------------------------------------------
struct DitherState {
  bool HaveTemp = false;
  std::string TempName;
} gDither;

struct TDitherMatrix {
  int M[16][16];
  TDitherMatrix() {
    for (int i0 = 0; i0 < 16; ++i0)
      for (int j0 = 0; j0 < 16; ++j0) {
        int f = 0, i = i0, j = j0;
        for (int k = 0; k < 4; ++k) {
          f = (f << 1) | (((i ^ j) & 1) << 1) | (j & 1);
          i >>= 1;
          j >>= 1;
        }
        M[i0][j0] = 4 * f;
      }
  }
};

// Brightness (R + G + B) / 3 of pixel x of a source row.
int Brightness(const BmpHeaders& h, const std::uint8_t* row, int x, const std::uint8_t* pal, int palCount) {
  std::uint32_t bits = h.biBitCount;
  int r, g, b;
  if (bits <= 8) {
    // Pixels are packed from the high end of a byte: at 4 bits, x = 0 is the upper nibble and x =
    // 1 the lower one.
    int idx = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
    if (idx >= palCount) return 0;
    b = pal[idx * 4], g = pal[idx * 4 + 1], r = pal[idx * 4 + 2];
  } else if (bits == 16) {
    std::uint32_t v = Le16(row + 2 * x);
    // Five-bit channels are stretched to 0..255: 31 becomes 255, and 16 becomes 16 * 255 / 31 =
    // 131.
    r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, b = (v & 31) * 255 / 31;
  } else {
    const std::uint8_t* p = row + x * static_cast<int>(bits / 8);
    b = p[0], g = p[1], r = p[2];
  }
  return (r + g + b) / 3;
}

bool WriteAll(HANDLE h, const void* p, std::uint32_t n) {
  DWORD done = 0;
  return WriteFile(h, p, n, &done, nullptr) && done == n;
}

// Writes the dithered 1-bit BMP (palette: 0 black, 1 white) row by row.
bool WriteDithered(SourceFile& src, const BmpHeaders& h, const std::uint8_t* pal, int palCount, HANDLE out) {
  const std::uint32_t w = static_cast<std::uint32_t>(h.biWidth);
  const std::uint32_t height = static_cast<std::uint32_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  const std::uint32_t inStride = Stride(w, h.biBitCount), outStride = Stride(w, 1);
  std::uint8_t hdr[62] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t v) { for (int i = 0; i < 4; ++i) hdr[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
  // The pixels start at 62: 14 bytes of file header, 40 of info header and two palette entries of
  // 4 bytes.
  put32(2, 62 + outStride * height);
  put32(10, 62);
  put32(14, 40);
  put32(18, w);
  put32(22, height);
  hdr[26] = 1;
  hdr[28] = 1;
  put32(34, outStride * height);
  put32(46, 2);
  hdr[58] = hdr[59] = hdr[60] = 0xFF;  // colour 1 white
  if (!WriteAll(out, hdr, sizeof hdr)) return false;
  static const TDitherMatrix matrix;
  std::vector<std::uint8_t> in(inStride), row(outStride);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Output rows go bottom-up; source rows are sought in their own order.
    std::uint32_t top = height - 1 - y;
    // top counts from the upper edge. With 100 rows, y = 0 writes the bottom row, so top is 99; a
    // top-down source holds it as row 99, a bottom-up source as row 0.
    std::uint32_t srcRow = h.biHeight < 0 ? top : height - 1 - top;
    if (src.Seek(h.bfOffBits + srcRow * inStride) < 0 || src.Bytes(in.data(), static_cast<int>(inStride), -1) < 0)
      return false;
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    // The thresholds repeat every 16 pixels in both directions. Pixels are only OR-ed in, which is
    // why the row is cleared first.
    for (std::uint32_t x = 0; x < w; ++x)
      if (Brightness(h, in.data(), static_cast<int>(x), pal, palCount) > matrix.M[top % 16][x % 16])
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    if (!WriteAll(out, row.data(), outStride)) return false;
  }
  return true;
}

bool Ditherable(const BmpHeaders& h, long long fileSize) {
  std::uint32_t bits = h.biBitCount;
  if (h.bfType != kBM || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536) return false;
  if (!(bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return false;
  if (h.biCompression != 0 && !(h.biCompression == 3 && (bits == 16 || bits == 32))) return false;
  std::uint64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  // The pixel rows must lie completely within the file. The sum is 64 bits wide because height
  // times stride can exceed 32 bits.
  return h.bfOffBits + rows * Stride(static_cast<std::uint32_t>(h.biWidth), bits) <= static_cast<std::uint64_t>(fileSize);
}

// A fresh installation may not have its temporary folder yet.
void MakeFolders(const std::string& path) {
  for (size_t p = path.find('\\', 3); p != std::string::npos; p = path.find('\\', p + 1))
    CreateDirectory(path.substr(0, p).c_str(), nullptr);
}

// The name of the file to read: a dithered temporary copy of a colour BMP
// (in the temporary folder), or the given name.
std::string DitherToTempFile(const std::string& name) {
  SourceFile src;
  BmpHeaders h;
  if (src.Open(name) < 0 || ReadBmpHeaders(src, h) < 0 || h.biBitCount == 1) return name;
  long long size = src.Size();
  if (!Ditherable(h, size)) return name;
  std::uint8_t pal[1024] = {};
  // A biClrUsed of 0 stands for the full palette: 16 entries at 4 bits, 256 at 8 bits.
  int palCount = h.biBitCount <= 8 ? static_cast<int>(h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  if (palCount > 256 || src.Seek(14 + h.biSize) < 0 || (palCount && src.Bytes(pal, palCount * 4, -1) < 0)) return name;
  char dir[MAX_PATH], tmp[MAX_PATH];
  if (!GetTempPath(sizeof dir, dir)) return name;
  // Given 0 as the unique number, GetTempFileName also creates the file, so later failures have to
  // delete it. It fails when the folder is missing, hence one retry after MakeFolders.
  if (!GetTempFileName(dir, "~DIT", 0, tmp)) {
    MakeFolders(dir);
    if (!GetTempFileName(dir, "~DIT", 0, tmp)) return name;
  }
  HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
  HANDLE out = CreateFile(tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  bool ok = out != INVALID_HANDLE_VALUE && WriteDithered(src, h, pal, palCount, out);
  // The handle is closed even after a failed write, and a failed close spoils the copy too. The
  // file is open without sharing, so until then it can be neither read by the reader nor deleted.
  if (out != INVALID_HANDLE_VALUE) ok = CloseHandle(out) && ok;
  SetCursor(old);
  if (!ok) {
    DeleteFile(tmp);
    return name;
  }
  gDither.HaveTemp = true;
  gDither.TempName = tmp;
  return tmp;
}

// ---- BMP reader ----------------------------------------------------------------
struct BmpReader {
  std::uint32_t RowBytes = 0, Stride = 0, Height = 0;
  bool TopDown = false;
  BmpHeaders Headers;
  SourceFile File;
};

BmpReader& LkBmpReader(ConverterRec& rec) { return *static_cast<BmpReader*>(rec.ReaderData); }

int OpenBmpPrim(ConverterRec& rec, BmpReader& b, const std::string& name) {
  int r = b.File.Open(name);
  if (r < 0) return r;
  if ((r = ReadBmpHeaders(b.File, b.Headers)) < 0) return r;
  const BmpHeaders& h = b.Headers;
  // A colour file that could not be dithered arrives here under its own name and is refused
  // because of its bit count.
  if (h.bfType != kBM || h.biBitCount != 1 || h.biWidth <= 0 || h.biWidth > rec.Width || h.biHeight == 0 ||
      h.biCompression != 0)
    return ecBadGraphicsFormat;
  ApplyImageFit(rec, h.biWidth);
  b.RowBytes = (static_cast<std::uint32_t>(h.biWidth) + 7) / 8;
  b.Stride = (b.RowBytes + 3) / 4 * 4;
  b.TopDown = h.biHeight < 0;
  b.Height = static_cast<std::uint32_t>(b.TopDown ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  std::uint64_t toRead = static_cast<std::uint64_t>(b.RowBytes) * b.Height;
  // The total counts RowBytes without row padding, as ReadBmpLine does, so progress ends at the
  // total. Values beyond 32 bits are capped.
  rec.BytesToRead = toRead > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(toRead);
  return 0;
}

int OpenBmpSource(ConverterRec& rec, const std::string& name) {
  // An earlier copy has to go first, because DitherToTempFile replaces the remembered name and the
  // old file would stay on disk.
  DeleteDitherTempFile();
  BmpReader& b = LkBmpReader(rec);
  int r = OpenBmpPrim(rec, b, DitherToTempFile(name));
  // RunConversion does not call the close routine after a failed open, but it does delete the
  // temporary copy, so the file must be closed here.
  if (r < 0) b.File.Close();
  return r;
}

void CloseBmpSource(ConverterRec& rec) { LkBmpReader(rec).File.Close(); }

int ReadBmpLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  BmpReader& b = LkBmpReader(rec);
  morePages = false;
  // CurrLine is one-based and already advanced by ReadSourceLine: line Height is still a row,
  // Height + 1 ends the page.
  endOfPage = static_cast<std::uint32_t>(rec.CurrLine) > b.Height;
  if (endOfPage) return 0;
  // Rows start at bfOffBits; bottom-up files hold the top row last.
  std::uint32_t index = static_cast<std::uint32_t>(rec.CurrLine - 1);
  std::uint64_t row = b.TopDown ? index : b.Height - 1 - index;
  std::uint64_t pos = b.Headers.bfOffBits + row * b.Stride;
  if (pos > 0xFFFFFFFFu) return ecReadPastEnd;
  int r = b.File.Seek(static_cast<std::uint32_t>(pos));
  if (r < 0 || (r = b.File.Bytes(data, static_cast<int>(b.RowBytes), ecReadPastEnd)) < 0) return r;
  rec.BytesRead += b.RowBytes;
  // Padding bits are set to 1 so that the inversion below makes them white. A width of 10 takes 2
  // bytes and leaves 6 spare bits, so the mask is 0x3F.
  int spare = static_cast<int>(8 * b.RowBytes - static_cast<std::uint32_t>(b.Headers.biWidth));
  data[b.RowBytes - 1] = static_cast<std::uint8_t>(data[b.RowBytes - 1] | ((1 << spare) - 1));
  for (std::uint32_t i = 0; i < b.RowBytes; ++i) data[i] = static_cast<std::uint8_t>(~data[i]);
  ApplyCenterOffset(rec, data, static_cast<int>(b.RowBytes));
  len = static_cast<int>(b.RowBytes);
  return 0;
}

// ---- in-memory bitmap -------------------------------------------------------------
struct BitmapReader {
  HBITMAP Bitmap = 0;
  int RowBytes = 0, Height = 0, Width = 0, NextRow = 0;
  std::vector<std::uint8_t> Bits;
};

BitmapReader& BReader(ConverterRec& rec) { return *static_cast<BitmapReader*>(rec.ReaderData); }

int OpenBitmapSource(ConverterRec& rec, const std::string&) {
  BitmapReader& b = BReader(rec);
  BITMAP bm{};
  if (!b.Bitmap || !GetObject(b.Bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 1) return ecBadArgument;
  b.Width = bm.bmWidth;
  b.Height = bm.bmHeight;
  b.RowBytes = bm.bmWidthBytes;
  b.NextRow = 0;
  rec.BytesToRead = static_cast<std::uint32_t>(b.RowBytes * b.Height);
  ApplyImageFit(rec, b.Width);
  try {
    b.Bits.assign(static_cast<size_t>(b.RowBytes) * static_cast<size_t>(b.Height), 0);
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  GetBitmapBits(b.Bitmap, static_cast<LONG>(b.Bits.size()), b.Bits.data());
  return 0;
}

int ReadBitmapLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  BitmapReader& b = BReader(rec);
  morePages = false;
  endOfPage = b.NextRow >= b.Height;
  if (endOfPage) return 0;
  // The row is shifted right by CenterOffset bytes, so it is cut where the line buffer would end.
  int n = std::min(b.RowBytes, kCvtBufferSize - rec.CenterOffset);
  const std::uint8_t* src = b.Bits.data() + static_cast<size_t>(b.NextRow) * static_cast<size_t>(b.RowBytes);
  for (int i = 0; i < n; ++i) data[rec.CenterOffset + i] = static_cast<std::uint8_t>(~src[i]);
  // Bits past the bitmap's width are white.
  int spare = 8 * b.RowBytes - b.Width;
  // Padding can be longer than a byte: a width of 20 in rows of 4 bytes leaves 12 spare bits, so
  // pixels 20 to 31 are cleared one at a time.
  for (int x = b.Width; x < b.Width + spare && x / 8 < n; ++x)
    data[rec.CenterOffset + x / 8] = static_cast<std::uint8_t>(data[rec.CenterOffset + x / 8] & ~(0x80 >> (x % 8)));
  rec.BytesRead += static_cast<std::uint32_t>(b.RowBytes);
  b.NextRow += 1;
  len = rec.Width / 8;
  return 0;
}

void CloseBitmapSource(ConverterRec& rec) { BReader(rec).Bits.clear(); }

}  // namespace

// Does nothing when there is no copy, so RunConversion can call it for sources of other kinds as
// well.
void DeleteDitherTempFile() {
  if (!gDither.HaveTemp) return;
  DeleteFile(gDither.TempName.c_str());
  gDither.HaveTemp = false;
  gDither.TempName.clear();
}

int CreateBmpConverter(ConverterRec*& rec) {
  return CreateImageConverter<BmpReader>(rec, ReadBmpLine, OpenBmpSource, CloseBmpSource, "BMP");
}
void FreeBmpConverter(ConverterRec*& rec) { FreeImageConverter<BmpReader>(rec); }

int CreateBitmapConverter(ConverterRec*& rec, HBITMAP bitmap) {
  int r = CreateImageConverter<BitmapReader>(rec, ReadBitmapLine, OpenBitmapSource, CloseBitmapSource, "");
  // The reader object exists only after a successful creation, so the handle cannot be stored
  // earlier. OpenBitmapSource refuses a null one.
  if (r >= 0) BReader(*rec).Bitmap = bitmap;
  return r;
}
void FreeBitmapConverter(ConverterRec*& rec) { FreeImageConverter<BitmapReader>(rec); }

}  // namespace lark

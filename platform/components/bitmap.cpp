// TBitmap: BMP files in and out.
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Converts BMP files to and from a GDI bitmap and manages that bitmap together with its memory
// device context. Loading runs through ReadWhole, Parse and PixelOf into a new bitmap, which
// SetHandle adopts at the end, so an earlier failure leaves the old one in place. Size and depth
// are asked of the handle each time, while wantMono_ decides the depth only when there is no
// bitmap. GDI lets a bitmap be selected into one device context at a time, so Unselect comes
// before deleting or copying it, and Canvas selects it again.
std::uint32_t U16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

bool ReadWhole(const std::string& name, std::vector<std::uint8_t>& out) {
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(h, nullptr), got = 0;
  // 0xFFFFFFFF is how GetFileSize reports failure; files of 256 MiB or more are refused before
  // memory is reserved.
  bool ok = size != 0xFFFFFFFFu && size < (256u << 20);
  if (ok) {
    out.resize(size);
    ok = ReadFile(h, out.data(), size, &got, nullptr) && got == size;
  }
  CloseHandle(h);
  return ok;
}

// palette points into the file buffer given to Parse, so that vector must outlive this struct and
// keep its size. h is positive after Parse; the sign of the stored height survives in topDown.
struct Decoded {
  int w = 0, h = 0, bits = 0;
  bool topDown = false;
  std::uint32_t offBits = 0, stride = 0;
  const std::uint8_t* palette = nullptr;
  int palCount = 0;
};

bool Parse(const std::vector<std::uint8_t>& f, Decoded& d) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header, which covers the fixed
  // fields read below.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return false;
  std::int32_t w = static_cast<std::int32_t>(U32(&f[18])), h = static_cast<std::int32_t>(U32(&f[22]));
  d.bits = static_cast<int>(U16(&f[28]));
  std::uint32_t comp = U32(&f[30]), hdr = U32(&f[14]);
  if (w <= 0 || h == 0 || w > 32768 || h > 32768 || h < -32768) return false;
  if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32) return false;
  if (comp != 0 && !(comp == 3 && (d.bits == 16 || d.bits == 32))) return false;
  d.w = w;
  d.topDown = h < 0;
  d.h = h < 0 ? -h : h;
  d.offBits = U32(&f[10]);
  // File rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 * 4 = 32
  // bytes for 30 bytes of pixels.
  d.stride = static_cast<std::uint32_t>((static_cast<std::uint64_t>(w) * d.bits + 31) / 32 * 4);
  if (d.bits <= 8) {
    std::uint32_t used = U32(&f[46]);
    // A count of zero, or one too large for the depth, means the full palette: 256 entries at 8
    // bits.
    d.palCount = static_cast<int>(used && used <= (1u << d.bits) ? used : 1u << d.bits);
    if (14 + static_cast<std::uint64_t>(hdr) + 4ull * d.palCount > f.size()) return false;
    d.palette = &f[14 + hdr];
  }
  // LoadFromFile indexes rows without further checks and relies on this test. The 64-bit sum keeps
  // a huge offset from wrapping round.
  return static_cast<std::uint64_t>(d.offBits) + static_cast<std::uint64_t>(d.stride) * d.h <= f.size();
}

COLORREF PixelOf(const Decoded& d, const std::uint8_t* row, int x) {
  if (d.bits <= 8) {
    // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 is the low half of row[2]; at
    // 1 bit, x = 10 is bit 5 of row[1].
    int idx = d.bits == 8 ? row[x] : d.bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
    if (idx >= d.palCount) return 0;
    const std::uint8_t* p = d.palette + 4 * idx;
    return RGB(p[2], p[1], p[0]);
  }
  if (d.bits == 16) {
    std::uint32_t v = U16(row + 2 * x);
    // Each 5-bit channel is stretched to 0..255: 31 gives 255 and 16 gives 131.
    return RGB(static_cast<BYTE>(((v >> 10) & 31) * 255 / 31), static_cast<BYTE>(((v >> 5) & 31) * 255 / 31),
               static_cast<BYTE>((v & 31) * 255 / 31));
  }
  const std::uint8_t* p = row + x * (d.bits / 8);
  return RGB(p[2], p[1], p[0]);
}

int Brightness(COLORREF c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3; }

}  // namespace

TBitmap::~TBitmap() {
  // The bitmap must leave the device context before it can be deleted, so the context goes last.
  SetHandle(0);
  if (dc_) DeleteDC(dc_);
}

void TBitmap::Unselect() {
  if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
  oldBitmap_ = 0;
}

void TBitmap::SetHandle(HBITMAP h) {
  Unselect();
  // Setting the handle already held must not delete it.
  if (handle_ && handle_ != h) DeleteObject(handle_);
  handle_ = h;
}

HDC TBitmap::Canvas() {
  // Width() and Height() are 0 without a bitmap, so an empty object gets a white 1 by 1 one. After
  // a resize or SetHandle the context no longer holds the bitmap until Canvas is called again.
  if (!handle_) Resize(std::max(Width(), 1), std::max(Height(), 1), wantMono_);
  if (!dc_) dc_ = CreateCompatibleDC(0);
  if (!oldBitmap_) oldBitmap_ = SelectObject(dc_, handle_);
  return dc_;
}

void TBitmap::Resize(int w, int h, bool mono) {
  if (w <= 0 || h <= 0) {
    SetHandle(0);
    return;
  }
  HBITMAP bmp = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
  if (!bmp) return;
  HDC to = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(to, bmp);
  // Painted white before the copy, so whatever the old bitmap does not cover stays white.
  PatBlt(to, 0, 0, w, h, WHITENESS);
  if (handle_) {
    Unselect();
    HDC from = CreateCompatibleDC(0);
    HGDIOBJ oldFrom = SelectObject(from, handle_);
    BitBlt(to, 0, 0, std::min(w, Width()), std::min(h, Height()), from, 0, 0, SRCCOPY);
    SelectObject(from, oldFrom);
    DeleteDC(from);
  }
  // The new bitmap is released from the temporary context here so that Canvas can select it later.
  SelectObject(to, old);
  DeleteDC(to);
  SetHandle(bmp);
}

void TBitmap::SetWidth(int w) {
  // With no bitmap yet the other side starts at 1: width 100 and then height 50 go through 100 by
  // 1 to 100 by 50. A size of zero or less drops the bitmap.
  if (w != Width()) Resize(w, handle_ ? Height() : 1, handle_ ? Monochrome() : wantMono_);
}

void TBitmap::SetHeight(int h) {
  if (h != Height()) Resize(handle_ ? Width() : 1, h, handle_ ? Monochrome() : wantMono_);
}

void TBitmap::SetMonochrome(bool mono) {
  wantMono_ = mono;
  if (handle_ && mono != Monochrome()) Resize(Width(), Height(), mono);
}

HBITMAP TBitmap::ReleaseHandle() {
  HBITMAP h = handle_;
  handle_ = 0;
  return h;
}

int TBitmap::Width() const {
  BITMAP bm{};
  return handle_ && GetObject(handle_, sizeof bm, &bm) ? bm.bmWidth : 0;
}

int TBitmap::Height() const {
  BITMAP bm{};
  return handle_ && GetObject(handle_, sizeof bm, &bm) ? bm.bmHeight : 0;
}

bool TBitmap::Monochrome() const {
  BITMAP bm{};
  return handle_ && GetObject(handle_, sizeof bm, &bm) && bm.bmBitsPixel == 1;
}

bool TBitmap::LoadFromFile(const std::string& name) {
  std::vector<std::uint8_t> f;
  Decoded d;
  if (!ReadWhole(name, f) || !Parse(f, d)) return false;
  bool mono = d.bits == 1;
  HBITMAP bmp = CreateBitmap(d.w, d.h, 1, mono ? 1 : 32, nullptr);
  if (!bmp) return false;
  // Rows passed to SetBitmapBits are padded to 2 bytes, not 4 as in the file: 10 mono pixels take
  // 2 bytes.
  int stride = mono ? (d.w + 15) / 16 * 2 : d.w * 4;
  std::vector<std::uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(d.h), 0);
  for (int y = 0; y < d.h; ++y) {
    // Unless topDown is set, the file stores the bottom row first: with h = 3, y = 0 reads stored
    // row 2.
    const std::uint8_t* row = &f[d.offBits + static_cast<size_t>(d.topDown ? y : d.h - 1 - y) * d.stride];
    std::uint8_t* out = &bits[static_cast<size_t>(y) * static_cast<size_t>(stride)];
    for (int x = 0; x < d.w; ++x) {
      COLORREF c = PixelOf(d, row, x);
      if (mono) {
        // The bit comes from the palette colour, not from the stored index, because a file may
        // list white as entry 0.
        if (Brightness(c) > 127) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
      } else {
        out[4 * x] = static_cast<std::uint8_t>(c >> 16), out[4 * x + 1] = static_cast<std::uint8_t>(c >> 8),
                out[4 * x + 2] = static_cast<std::uint8_t>(c);
      }
    }
  }
  SetBitmapBits(bmp, static_cast<DWORD>(bits.size()), bits.data());
  SetHandle(bmp);
  return true;
}

bool TBitmap::SaveToFile(const std::string& name) const {
  int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return false;
  std::uint32_t stride = static_cast<std::uint32_t>((w + 31) / 32 * 4);
  // The 62 bytes before the pixels are the two headers (14 + 40) and two palette entries of 4
  // bytes.
  std::vector<std::uint8_t> f(62 + static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1, f[28] = 1;
  put32(34, stride * static_cast<std::uint32_t>(h));
  put32(46, 2);
  // Entry 1 becomes white while entry 0 stays zero, which is black, so a set bit means white.
  f[58] = f[59] = f[60] = 0xFF;
  std::vector<std::uint8_t> mono;
  size_t monoStride = static_cast<size_t>((w + 15) / 16 * 2);
  if (Monochrome()) {
    mono.resize(monoStride * static_cast<size_t>(h));
    if (GetBitmapBits(handle_, static_cast<LONG>(mono.size()), mono.data()) != static_cast<LONG>(mono.size()))
      mono.clear();
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = &f[62 + static_cast<size_t>(h - 1 - y) * stride];
    if (!mono.empty()) {
      // A set bit is white in both layouts; only the row padding differs.
      std::memcpy(row, &mono[static_cast<size_t>(y) * monoStride], static_cast<size_t>((w + 7) / 8));
      // Clears the bits past the last pixel: for w = 10, 0xFF00 >> 2 has the low byte 0xC0, which
      // keeps two pixels.
      if (w % 8) row[w / 8] = static_cast<std::uint8_t>(row[w / 8] & (0xFF00 >> (w % 8)));
      continue;
    }
    for (int x = 0; x < w; ++x)
      if (Brightness(kovplat::bitmap_pixel(handle_, x, y)) > 127)
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
  }
  HANDLE out = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = WriteFile(out, f.data(), static_cast<DWORD>(f.size()), &done, nullptr) && done == f.size();
  // CloseHandle stands first so that it runs even after a failed write; a file that was not fully
  // written is then deleted.
  ok = CloseHandle(out) && ok;
  if (!ok) DeleteFile(name.c_str());
  return ok;
}

// KOVICON: the three loaders over the library's own bitmap and icon
// resources. The library's instance is recorded once, as the source of every
// load, so a caller's module never stands in for it.
#include "kovicon.h"

#include "kovul.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

HINSTANCE own_instance() {
  static const HINSTANCE inst = KOV_THIS_INSTANCE();
  return inst;
}

std::uint32_t rd32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A palette from the DIB's colour table: 2^bits entries (those past the
// table's end black), built in a block of the suite's memory.
HPALETTE palette_of(const unsigned char* dib, std::size_t size) {
  int bits = dib[14] | (dib[15] << 8);
  if (bits > 8) return 0;
  std::uint32_t hsize = rd32(dib), used = rd32(dib + 32);
  std::size_t entries = std::size_t{1} << bits, table = used ? used : entries;
  HANDLE block = 0;
  void* mem = nullptr;
  if (UL_malloc(&block, static_cast<DWORD>(8 + 4 * entries), &mem) != 0) return 0;
  auto* lp = static_cast<LOGPALETTE*>(mem);
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(entries);
  for (std::size_t i = 0; i < entries && i < table && hsize + i * 4 + 4 <= size; ++i) {
    const unsigned char* q = dib + hsize + i * 4;
    lp->palPalEntry[i] = PALETTEENTRY{q[2], q[1], q[0], 0};
  }
  HPALETTE pal = CreatePalette(lp);
  UL_freepointer(block);
  UL_free(block);
  return pal;
}

bool find_bitmap(LPCSTR name, const unsigned char** dib, std::size_t* size) {
  return kovplat::resource_data(own_instance(), RT_BITMAP, name, dib, size) && *size >= 40;
}

}  // namespace

HBITMAP IL_LoadBitmap(LPCSTR name) { return LoadBitmap(own_instance(), name); }

HICON IL_LoadIcon(LPCSTR name) { return LoadIcon(own_instance(), name); }

HBITMAP IL_LoadBitmapEx(LPCSTR name, HPALETTE* palette) {
  if (palette) *palette = 0;
  const unsigned char* dib = nullptr;
  std::size_t size = 0;
  if (!find_bitmap(name, &dib, &size)) return 0;
  HPALETTE pal = palette_of(dib, size);
  HDC screen = GetDC(0);
  HPALETTE old = pal ? SelectPalette(screen, pal, FALSE) : 0;
  if (pal) RealizePalette(screen);
  int bits = dib[14] | (dib[15] << 8);
  std::uint32_t hsize = rd32(dib), used = rd32(dib + 32);
  std::size_t colours = bits <= 8 ? (used ? used : (std::size_t{1} << bits)) : 0;
  // The header and colour table are copied out: resource bytes need not be
  // aligned for the header's fields.
  std::size_t head = hsize + colours * 4;
  if (head > size) head = size;
  std::vector<std::uint32_t> info((head + 3) / 4 + 1, 0);
  std::memcpy(info.data(), dib, head);
  HBITMAP bmp = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), CBM_INIT, dib + head,
                               reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  if (old) SelectPalette(screen, old, FALSE);
  ReleaseDC(0, screen);
  if (palette) *palette = pal;
  else if (pal) DeleteObject(pal);
  return bmp;
}

KOV_ORDINAL(2, IL_LoadBitmap);
KOV_ORDINAL(3, IL_LoadIcon);
KOV_ORDINAL(4, IL_LoadBitmapEx);

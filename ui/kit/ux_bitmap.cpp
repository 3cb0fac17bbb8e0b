// KOVUX bitmap painters: background, mask and image drawn or stretched into
// a target, client-sized renders kept as memory blocks and put back, named
// pictures of the icon library painted into rectangles, and .BMP files read
// into one block and drawn.
#include "ux_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Paints bitmaps through GDI from three sources: handles held by the caller, pictures loaded by
// name, and .BMP files. Handle pictures go through place, which chooses between stretching and
// centring, and then blit, which copies each bitmap through a short-lived memory DC.
// UX_paintmembmp saves a client-sized render as raw bits and UX_repaintbmp puts it back, so both
// must work with the same size and display format. UX_readDIB checks a file and packs it into one
// block, which UX_drawDIB can draw only with the header size returned beside it.
constexpr ULERROR kNoBitmap = 13072;

struct Place {
  bool stretch = false;
  int x = 0, y = 0, w = 0, h = 0;  // where the picture goes
};

// A null or unreadable handle counts as 0 by 0, so UX_drawbitmap can take the larger of image and
// mask when one is absent.
SIZE size_of(HBITMAP b) {
  BITMAP bm{};
  if (!b || !GetObjectA(b, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// The stretch rule: a target given by cx, cy (both nonzero); negative values
// centre the picture unstretched; otherwise it is stretched when it differs
// from the target by more than 1/32 of it in either direction.
Place place(int x, int y, int cx, int cy, int pw, int ph) {
  Place p{false, x, y, pw, ph};
  // Without a full target the picture keeps its own size, with x and y as its top left corner.
  if (cx == 0 || cy == 0) return p;
  bool centre_only = cx < 0 || cy < 0;
  int tw = std::abs(cx), th = std::abs(cy);
  // For a target 320 wide the tolerance is 320 / 32 = 10: a picture 330 wide is centred, one 331
  // wide is stretched. Below 32 pixels the division gives 0, so any difference stretches.
  if (!centre_only && (std::abs(pw - tw) > tw / 32 || std::abs(ph - th) > th / 32)) return Place{true, x, y, tw, th};
  // A picture larger than the target gets a negative offset and overlaps it evenly: 330 in 320
  // starts at x - 5.
  return Place{false, x + (tw - pw) / 2, y + (th - ph) / 2, pw, ph};
}

void blit(HDC dst, const Place& p, HBITMAP b, DWORD rop, HDC from) {
  // Background, image and mask are all optional; an absent one is skipped here, so callers need
  // not test.
  if (!b) return;
  SIZE s = size_of(b);
  HDC m = CreateCompatibleDC(from);
  HGDIOBJ old = SelectObject(m, b);
  if (p.stretch) StretchBlt(dst, p.x, p.y, p.w, p.h, m, 0, 0, s.cx, s.cy, rop);
  else BitBlt(dst, p.x, p.y, s.cx, s.cy, m, 0, 0, rop);
  // A bitmap can be selected into only one DC at a time, so it is released before the DC goes and
  // the caller can use it again.
  SelectObject(m, old);
  DeleteDC(m);
}

// The order makes the transparency: the mask's black pixels cut a hole by AND, its white ones keep
// the background, and the image is then ORed into the hole. The image has to be black outside its
// shape for this. Without a mask it is simply copied over.
void three_steps(HDC dst, const Place& p, HBITMAP bg, HBITMAP image, HBITMAP mask, HDC from) {
  blit(dst, p, bg, SRCCOPY, from);
  blit(dst, p, mask, SRCAND, from);
  blit(dst, p, image, mask ? SRCPAINT : SRCCOPY, from);
}

// The whole .BMP file, or false when it cannot be read.
bool read_file(const char* name, std::vector<BYTE>* data) {
  HANDLE f = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(f, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok) {
    data->resize(size);
    DWORD got = 0;
    // A short read counts as failure. An empty file succeeds with no data and is turned away later
    // by check_dib.
    ok = size == 0 || (ReadFile(f, data->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(f);
  return ok;
}

// The top byte is widened to DWORD first, because shifting it by 24 as an int could run into the
// sign bit.
DWORD le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// Checks a Windows bitmap file against its own size; the header and colour
// table size and the offset of the bits come back.
bool check_dib(const std::vector<BYTE>& d, DWORD* header, DWORD* bitsoff, DWORD* bitsize) {
  if (d.size() < 14 + 40 || d[0] != 'B' || d[1] != 'M') return false;
  BITMAPINFOHEADER h;
  // The header sits at offset 14, which is not aligned for its DWORD fields, so it is copied out
  // instead of read in place.
  std::memcpy(&h, d.data() + 14, sizeof h);
  if (h.biSize < 40 || h.biSize > d.size() - 14 || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A zero biClrUsed means a full table up to 8 bits per pixel, 256 entries at 8, and no table at
  // 24 or 32.
  unsigned long long colours = h.biClrUsed ? h.biClrUsed : (bpp <= 8 ? (1u << bpp) : 0);
  if (bpp <= 8 && colours > (1u << bpp)) return false;
  unsigned long long head = h.biSize + colours * 4;
  // Rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits or 30 bytes, and (240 + 31) / 32
  // * 4 gives 32. The sums run in 64 bits so that large header values do not wrap.
  unsigned long long stride = ((static_cast<unsigned long long>(h.biWidth) * bpp + 31) / 32) * 4;
  unsigned long long bits = stride * static_cast<unsigned long long>(std::llabs(h.biHeight));
  unsigned long long off = le32(d.data() + 10);
  // The offset is compared with the file size before the subtraction, which would otherwise wrap
  // below zero.
  if (14 + head > d.size() || off < 14 + head || off > d.size() || bits > d.size() - off) return false;
  *header = static_cast<DWORD>(head);
  *bitsoff = static_cast<DWORD>(off);
  *bitsize = static_cast<DWORD>(bits);
  return true;
}

// Returns 0 above 8 bits per pixel, where colours are stored directly. Otherwise the caller owns
// the palette and must select it out of its DC before deleting it.
HPALETTE palette_of(const BITMAPINFO* bmi) {
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biBitCount > 8) return 0;
  int n = h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  for (int i = 0; i < n; ++i) {
    const RGBQUAD& q = bmi->bmiColors[i];
    lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return CreatePalette(lp);
}

}  // namespace

KOV_EXPORT ULERROR UX_drawbitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP background, HBITMAP image,
                                 HBITMAP mask) {
  SIZE a = size_of(image), b = size_of(mask);
  Place p = place(x, y, cx, cy, std::max(a.cx, b.cx), std::max(a.cy, b.cy));
  if (!p.stretch) {
    three_steps(dc, p, background, image, mask, dc);
    return 0;
  }
  // Stretched, the three steps are composed apart and copied at once.
  HBITMAP work = CreateCompatibleBitmap(dc, p.w, p.h);
  if (!work) return kNoBitmap;
  HDC w = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(w, work);
  // The mask step needs something to AND with, so without a background the pixels now on the
  // target are fetched first.
  if (!background) BitBlt(w, 0, 0, p.w, p.h, dc, p.x, p.y, SRCCOPY);
  Place inner{true, 0, 0, p.w, p.h};
  three_steps(w, inner, background, image, mask, dc);
  BitBlt(dc, p.x, p.y, p.w, p.h, w, 0, 0, SRCCOPY);
  SelectObject(w, old);
  DeleteDC(w);
  DeleteObject(work);
  return 0;
}

// Returns a memory block that passes to the caller, or 0 after reporting the error. The bits are
// in the display's own format, without a header.
KOV_EXPORT HANDLE UX_paintmembmp(HULINFO ctx, HWND window, HDC dc, HBITMAP image, HBITMAP mask, HBRUSH brush,
                                 DWORD* size) {
  RECT c{0, 0, 0, 0};
  GetClientRect(window, &c);
  HBITMAP bmp = CreateCompatibleBitmap(dc, c.right, c.bottom);
  if (!bmp) {
    UL_errmsg(ctx, "UX_paintmembmp", kNoBitmap);
    return 0;
  }
  HDC m = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(m, bmp);
  if (brush) FillRect(m, &c, brush);
  ULERROR rc = UX_drawbitmap(m, 0, 0, c.right, c.bottom, 0, image, mask);
  SelectObject(m, old);
  DeleteDC(m);
  BITMAP bm{};
  GetObjectA(bmp, sizeof bm, &bm);
  // bmWidthBytes already includes row padding: 100 by 50 pixels at 32 bits give 400 * 50 = 20000
  // bytes.
  DWORD bytes = static_cast<DWORD>(bm.bmWidthBytes) * static_cast<DWORD>(bm.bmHeight) * bm.bmPlanes;
  HANDLE h = 0;
  void* p = nullptr;
  if (!rc && UL_malloc(&h, bytes, &p) != 0) rc = ULERR_SYSTEM;
  if (!rc) GetBitmapBits(bmp, static_cast<LONG>(bytes), p);
  DeleteObject(bmp);
  if (rc) {
    UL_errmsg(ctx, "UX_paintmembmp", rc);
    return 0;
  }
  if (size) *size = bytes;
  return h;
}

// The rectangle left to bottom must have the size of the saved render, since the bits carry no
// width of their own. The second rectangle is the part to restore, in the same coordinates.
KOV_EXPORT ULERROR UX_repaintbmp(HULINFO, HDC dc, int left, int top, int right, int bottom, int x, int y,
                                 int right2, int bottom2, HANDLE bits, DWORD size) {
  void* p = nullptr;
  if (UL_getpointer(bits, &p) != 0) return ULERR_OPTION;
  HBITMAP bmp = CreateCompatibleBitmap(dc, right - left, bottom - top);
  if (!bmp) return kNoBitmap;
  SetBitmapBits(bmp, size, p);
  HDC m = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(m, bmp);
  // With left 10 and x 30, copying starts at column 20 of the saved picture.
  BitBlt(dc, x, y, right2 - x, bottom2 - y, m, x - left, y - top, SRCCOPY);
  SelectObject(m, old);
  DeleteDC(m);
  DeleteObject(bmp);
  return 0;
}

KOV_EXPORT SHORT UX_paintbkgnd(HWND window, HDC dc, const char* name, int left, int top, int right, int bottom,
                               BOOL stretch) {
  HPALETTE pal = 0;
  HBITMAP bmp = ux::load_bitmap_ex(name, &pal);
  if (!bmp) {
    // A value up to 0xFFFF is a resource number and not a pointer, so it must not be read as a
    // string.
    UX_errdebug("IL_LoadBitmap failed", name && reinterpret_cast<uintptr_t>(name) > 0xFFFF ? name : "");
    return 0;
  }
  HDC m = CreateCompatibleDC(dc);
  // Both DCs get the palette before the copy, so that colour indexes mean the same on either side.
  HPALETTE oldpal = pal ? SelectPalette(dc, pal, FALSE) : 0, oldmpal = pal ? SelectPalette(m, pal, FALSE) : 0;
  if (pal) {
    RealizePalette(dc);
    RealizePalette(m);
  }
  HGDIOBJ old = SelectObject(m, bmp);
  SIZE s = size_of(bmp);
  int w = right - left, h = bottom - top;
  if (stretch) {
    int mode = SetStretchBltMode(dc, STRETCH_DELETESCANS);
    StretchBlt(dc, left, top, w, h, m, 0, 0, s.cx, s.cy, SRCCOPY);
    SetStretchBltMode(dc, mode);
  } else {
    int x = left, y = top;
    // The picture leaves part of the rectangle uncovered, so the window's background is painted
    // there first.
    if (s.cx < w || s.cy < h) {
      RECT r{left, top, right, bottom};
      UX_paintrectbkgnd(window, dc, 0, &r);
    }
    // Centred only when smaller both ways: 100 by 80 in 300 by 200 moves by 100 and 60. A picture
    // of 400 by 80 stays at the top left and is cut to 300.
    if (s.cx < w && s.cy < h) {
      x += (w - s.cx) / 2;
      y += (h - s.cy) / 2;
    }
    BitBlt(dc, x, y, std::min<int>(s.cx, w), std::min<int>(s.cy, h), m, 0, 0, SRCCOPY);
  }
  SelectObject(m, old);
  // A palette still selected into a DC must not be deleted, so the old ones go back first.
  if (pal) {
    SelectPalette(dc, oldpal, FALSE);
    SelectPalette(m, oldmpal, FALSE);
    DeleteObject(pal);
  }
  DeleteDC(m);
  DeleteObject(bmp);
  return 1;
}

// The result is the reverse of UX_paintbkgnd's: 0 when drawn, 1 on failure.
KOV_EXPORT SHORT UX_paintbmp(HWND window, const char* name, BOOL stretch) {
  RECT c{0, 0, 0, 0};
  GetClientRect(window, &c);
  HDC dc = GetDC(window);
  if (!dc) return 1;
  SHORT drawn = UX_paintbkgnd(window, dc, name, c.left, c.top, c.right, c.bottom, stretch);
  ReleaseDC(window, dc);
  return drawn ? 0 : 1;
}

KOV_EXPORT ULERROR UX_readDIB(HULINFO ctx, LONG, const char* file, HANDLE* dib, DWORD* headersize) {
  if (!ux::last_context()) ux::set_last_context(ctx);
  if (!ctx) ctx = ux::last_context();
  if (!file || !dib) return ULERR_OPTION;
  *dib = 0;
  std::vector<BYTE> d;
  if (!read_file(file, &d)) {
    UL_errmsg(ctx, "UX_readDIB", 13102);  // "Cannot open file"
    return 13102;
  }
  DWORD head = 0, off = 0, bits = 0;
  if (!check_dib(d, &head, &off, &bits)) return ULERR_SYSTEM;  // not a Windows bitmap, or it lies
  HANDLE h = 0;
  void* p = nullptr;
  // The block holds the info header, the colour table and then the bits. The 14-byte file header
  // and any gap before the bits are dropped, so the bits start at head, 40 + 256 * 4 = 1064 for a
  // full 8-bit table.
  if (UL_malloc(&h, head + bits, &p) != 0) return ULERR_SYSTEM;
  std::memcpy(p, d.data() + 14, head);
  std::memcpy(static_cast<BYTE*>(p) + head, d.data() + off, bits);
  *dib = h;
  if (headersize) *headersize = head;
  return 0;
}

KOV_EXPORT ULERROR UX_drawDIB(HWND window, HDC dc, HANDLE dib, DWORD headersize, int x, int y, int cx, int cy) {
  void* p = nullptr;
  if (UL_getpointer(dib, &p) != 0) return ULERR_OPTION;
  const auto* bmi = static_cast<const BITMAPINFO*>(p);
  const BYTE* bits = static_cast<const BYTE*>(p) + headersize;
  // A negative height marks rows stored top down; GDI reads that from the header, and only the
  // size is needed here.
  int pw = bmi->bmiHeader.biWidth, ph = std::abs(bmi->bmiHeader.biHeight);
  Place pl;
  if (cx == 0 || cy == 0) {
    RECT c{0, 0, 0, 0};
    GetClientRect(window, &c);
    // Without a target, the picture fills the client area only if that is over a tenth larger both
    // ways: for 100 by 100, a client of 110 by 110 keeps the size and 111 by 111 stretches.
    bool larger = c.right * 10 > pw * 11 && c.bottom * 10 > ph * 11;
    pl = larger ? Place{true, 0, 0, c.right, c.bottom} : Place{false, x, y, pw, ph};
  } else {
    pl = place(x, y, cx, cy, pw, ph);
  }
  HPALETTE pal = palette_of(bmi);
  HPALETTE old = pal ? SelectPalette(dc, pal, FALSE) : 0;
  if (pal) RealizePalette(dc);
  if (pl.stretch) StretchDIBits(dc, pl.x, pl.y, pl.w, pl.h, 0, 0, pw, ph, bits, bmi, DIB_RGB_COLORS, SRCCOPY);
  else SetDIBitsToDevice(dc, pl.x, pl.y, static_cast<DWORD>(pw), static_cast<DWORD>(ph), 0, 0, 0,
                         static_cast<UINT>(ph), bits, bmi, DIB_RGB_COLORS);
  if (pal) {
    SelectPalette(dc, old, FALSE);
    DeleteObject(pal);
  }
  return 0;
}

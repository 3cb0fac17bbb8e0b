// Inside the drawing layer: the pixel surface that bitmaps, windows and pages
// share, and the seam through which the window manager makes window DCs.
// A presenter (X11) puts the damaged part of a top-level window's surface out.
#pragma once

#include "gdi.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kovplat::gdi {

// One image. 1 bit per pixel: rows of whole 16-bit words, leftmost pixel in
// the most significant bit, 1 = white (as the device-dependent bitmaps of the
// Win32 surface). 32 bits per pixel: 0x00RRGGBB words, little-endian.
// The damage is the bounding box of the pixels written since the presenter
// last took it: set() marks each pixel, and code that writes data directly
// marks what it changed with damage(). A new or resized surface is damaged
// whole.
struct Surface {
  int w = 0, h = 0, bpp = 32, stride = 0;
  std::vector<std::uint8_t> data;

  Surface(int width, int height, int bits);
  void resize(int width, int height);  // keeps the pixels that still fit
  void damage(int x0, int y0, int x1, int y1) {
    dmg_x0_ = std::min(dmg_x0_, x0), dmg_y0_ = std::min(dmg_y0_, y0);
    dmg_x1_ = std::max(dmg_x1_, x1), dmg_y1_ = std::max(dmg_y1_, y1);
  }
  void damage_all() { damage(0, 0, w, h); }
  // The damage inside the surface (empty when none), cleared.
  RECT take_damage();
  std::uint32_t get(int x, int y) const {
    if (bpp == 1) return (data[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1u;
    const std::uint8_t* p = &data[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
  }
  void set(int x, int y, std::uint32_t v) {
    if (bpp == 1) {
      std::uint8_t& b = data[static_cast<size_t>(y) * stride + (x >> 3)];
      std::uint8_t m = static_cast<std::uint8_t>(0x80u >> (x & 7));
      b = (v & 1u) ? (b | m) : (b & ~m);
      damage(x, y, x + 1, y + 1);
      return;
    }
    std::uint8_t* p = &data[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = 0;
    damage(x, y, x + 1, y + 1);
  }
  std::uint32_t mask() const { return bpp == 1 ? 1u : 0xFFFFFFu; }

 private:
  int dmg_x0_ = INT_MAX, dmg_y0_ = INT_MAX, dmg_x1_ = INT_MIN, dmg_y1_ = INT_MIN;
};

// Device colour <-> COLORREF for a surface's format.
std::uint32_t to_device(const Surface& s, COLORREF c);
COLORREF from_device(const Surface& s, std::uint32_t v);

// A DC that draws on a window's surface: origin of the DC's (0,0) in the
// surface and the visible part of the window (surface coordinates).
HDC create_window_dc(HWND hwnd, std::shared_ptr<Surface> surface, POINT origin, RECT visible);
// Frees a DC made by create_window_dc; FALSE if it is not one.
bool release_window_dc(HDC hdc);
HWND dc_window(HDC hdc);
// The system colour of a COLOR_xxx index (0 for an unknown one). It lives
// here because the system-colour brushes are drawn by this area; the window
// area's GetSysColor reads it.
COLORREF system_color(int index);
// A value of the installation's platform.ini [Display] (PixelsPerInch,
// Width, Height of the screen), def when it is missing or not a positive
// number. Read again when the installation root changes.
int display_setting(const char* key, int def);
// Any DC over a caller's surface (pages of a printer, for instance).
HDC create_surface_dc(std::shared_ptr<Surface> surface);

// PNG writer: rows of 0x00RRGGBB pixels.
bool write_png(const std::string& path, int w, int h, const std::vector<std::uint32_t>& rgb);
bool write_surface_png(const Surface& s, const RECT& area, const std::string& path);

}  // namespace kovplat::gdi

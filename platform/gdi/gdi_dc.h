// GDI objects and device contexts as the drawing code sees them.
#pragma once

#include "gdi_internal.h"

#include <functional>
#include <variant>

namespace kovplat::gdi {

struct RealFont;      // a face at one size (gdi_text.cpp)
struct PrinterState;  // a printer DC's device and job (platform/spool/printdc.cpp)

struct BitmapObj {
  std::shared_ptr<Surface> surf;
  HDC selected_in = 0;
};
struct BrushObj {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Surface> pattern;  // BS_PATTERN: a copy of the bitmap
};
struct PenObj {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct FontObj {
  LOGFONTA lf{};
  std::shared_ptr<RealFont> real;  // resolved on first use
};
struct RegionObj {
  RECT r{0, 0, 0, 0};
};
struct PaletteObj {
  std::vector<PALETTEENTRY> entries;
};

struct DcState {
  HBITMAP bitmap = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HPALETTE palette = 0;
  COLORREF text = 0x000000, bk = 0xFFFFFF;
  int bkmode = OPAQUE, rop2 = R2_COPYPEN, stretch = BLACKONWHITE, polyfill = ALTERNATE, mapmode = MM_TEXT;
  UINT align = TA_LEFT | TA_TOP;
  int charextra = 0;
  POINT brushorg{0, 0}, vporg{0, 0}, winorg{0, 0}, cur{0, 0};
  bool has_clip = false;
  RECT clip{0, 0, 0, 0};  // device coordinates
};

struct DcObj {
  enum Kind { Memory, Window, Screen, Surface_, Printer } kind = Memory;
  HWND hwnd = 0;
  std::shared_ptr<Surface> surf;  // what is drawn on
  POINT origin{0, 0};             // device (0,0) in the surface
  RECT visible{0, 0, 0, 0};       // surface coordinates
  DcState st;
  std::vector<DcState> saved;
  std::shared_ptr<PrinterState> printer;  // Printer DCs only
};

using Obj = std::variant<BitmapObj, BrushObj, PenObj, FontObj, RegionObj, PaletteObj, DcObj>;

// The object table. Every access holds the table's lock; the drawing code
// takes it once per call.
std::recursive_mutex& table_lock();
Obj* lookup(HANDLE h);
template <class T>
T* get(HANDLE h) {
  Obj* o = lookup(h);
  return o ? std::get_if<T>(o) : nullptr;
}
HANDLE add(Obj&& o);

// Helpers shared by the drawing files.
RECT clip_rect(const DcObj& dc);  // surface coordinates, inside the surface
inline POINT to_surface(const DcObj& dc, int x, int y) {
  return POINT{x - dc.st.winorg.x + dc.st.vporg.x + dc.origin.x, y - dc.st.winorg.y + dc.st.vporg.y + dc.origin.y};
}
std::uint32_t rop3(std::uint32_t idx, std::uint32_t p, std::uint32_t s, std::uint32_t d);
std::uint32_t rop2_apply(int rop2, std::uint32_t pen, std::uint32_t d, std::uint32_t mask);
// Pen pixels clipped and combined with the DC's ROP2.
void plot(DcObj& dc, const RECT& clip, int sx, int sy, std::uint32_t devcolor);
// Fills a surface rectangle (already clipped) with the brush by a ternary ROP
// that does not use a source.
void pat_fill(DcObj& dc, RECT r, HBRUSH brush, std::uint32_t ropidx);
std::shared_ptr<RealFont> dc_font(DcObj& dc);

// Printer DCs are the spooler's (platform/spool/printdc.cpp), which installs
// their maker and their device capabilities when the library is loaded:
// CreateDC hands it every device but the display, GetDeviceCaps every DC
// with a printer.
struct PrinterDcs {
  HDC (*create)(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) = nullptr;
  int (*caps)(const DcObj& dc, int index) = nullptr;
};
void register_printer_dcs(const PrinterDcs& dcs);
// A capability of a printer DC (0 for any other DC).
int printer_caps(const DcObj& dc, int index);

}  // namespace kovplat::gdi

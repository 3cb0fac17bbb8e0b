// KOVUX module state: the plate brush and the platform code taken when the
// library is first used, the monochrome test, the last context for its trace
// lines, and the icon library reached by name so that a missing picture
// library leaves pictures empty instead of stopping the program.
#include "ux_internal.h"

#include <atomic>
#include <mutex>

namespace ux {

std::atomic<int> g_mono{-1};  // -1 not tested, 0 colour, 1 monochrome

namespace {

std::atomic<HULINFO> g_ctx{0};

struct Icons {
  HMODULE lib = 0;
  HBITMAP (*bitmap)(LPCSTR) = nullptr;
  HBITMAP (*bitmap_ex)(LPCSTR, HPALETTE*) = nullptr;
  HICON (*icon)(LPCSTR) = nullptr;
};

void* entry(HMODULE lib, const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); }

const Icons& icons() {
  static const Icons i = [] {
    Icons r;
    r.lib = LoadLibrary("KOVICON.DLL");
    if (r.lib) {
      r.bitmap = reinterpret_cast<HBITMAP (*)(LPCSTR)>(entry(r.lib, "IL_LoadBitmap"));
      r.bitmap_ex = reinterpret_cast<HBITMAP (*)(LPCSTR, HPALETTE*)>(entry(r.lib, "IL_LoadBitmapEx"));
      r.icon = reinterpret_cast<HICON (*)(LPCSTR)>(entry(r.lib, "IL_LoadIcon"));
    }
    return r;
  }();
  return i;
}

WORD query_platform() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) return 0;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return UX_PLATFORM_95;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) return UX_PLATFORM_NT;
  return UX_OLDLOOK;
}

}  // namespace

HULINFO last_context() { return g_ctx.load(); }
void set_last_context(HULINFO ctx) { g_ctx.store(ctx); }

HBRUSH plate_brush() {
  static const HBRUSH brush = [] {
    HBITMAP bmp = load_bitmap("PLATE");
    if (!bmp) return HBRUSH(0);
    HBRUSH b = CreatePatternBrush(bmp);
    DeleteObject(bmp);  // the brush keeps its own copy of the pattern
    return b;
  }();
  return brush;
}

WORD platform_code() {
  static const WORD code = query_platform();
  return code;
}

bool old_look() { return platform_code() <= UX_OLDLOOK; }

bool mono(HWND window) {
  if (g_mono.load() < 0 && window) UX_open(window);
  return g_mono.load() == 1;
}

HBITMAP load_bitmap(LPCSTR name) { return icons().bitmap ? icons().bitmap(name) : 0; }

HBITMAP load_bitmap_ex(LPCSTR name, HPALETTE* palette) {
  if (palette) *palette = 0;
  return icons().bitmap_ex ? icons().bitmap_ex(name, palette) : 0;
}

HICON load_icon(LPCSTR name) { return icons().icon ? icons().icon(name) : 0; }

ULERROR lang_string(HULINFO ctx, UINT id, char* out) {
  out[0] = '\0';
  return UL_loadmessage(ctx, out, "KOVLANG", id);
}

void ring(HDC dc, const RECT& r, HPEN tl, HPEN br) {
  HGDIOBJ old = SelectObject(dc, tl);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, br ? br : tl);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, old);
}

void rings(HDC dc, RECT r, int n, COLORREF tl, COLORREF br) {
  HPEN a = CreatePen(PS_SOLID, 1, tl), b = CreatePen(PS_SOLID, 1, br);
  for (int i = 0; i < n && r.right - r.left > 0 && r.bottom - r.top > 0; ++i) {
    ring(dc, r, a, b);
    InflateRect(&r, -1, -1);
  }
  DeleteObject(a);
  DeleteObject(b);
}

}  // namespace ux

KOV_EXPORT ULERROR UX_errdebug(const char* label, const char* text) {
  HULINFO ctx = ux::last_context();
  if (!ctx) return 0;
  return UL_errdebugstring(ctx, label ? label : "", text ? text : "");
}

// The display is tested once: monochrome when a DC of the window has one
// plane of one bit.
KOV_EXPORT ULERROR UX_open(HWND window) {
  if (ux::g_mono.load() >= 0) return 0;
  HDC dc = GetDC(window);
  if (!dc) return 0;
  bool one = GetDeviceCaps(dc, PLANES) == 1 && GetDeviceCaps(dc, BITSPIXEL) == 1;
  ReleaseDC(window, dc);
  ux::g_mono.store(one ? 1 : 0);
  return 0;
}

KOV_EXPORT ULERROR UX_close(void) {
  ux::g_mono.store(-1);
  return 0;
}

KOV_EXPORT WORD UX_getwindowversion(void) { return ux::platform_code(); }

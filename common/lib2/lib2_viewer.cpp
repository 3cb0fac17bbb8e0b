// KOVLIB2's folder viewer: one window per process that shows the working
// folder's current document. It holds a KOVLIB1 display (found by name, as
// KOVLIB1 lies above this library), lives from ordinal 40 to ordinal 10 and
// is kept in handle slot 102 of the context that opened it, where KOVFD and
// the other libraries find it. It is hidden until a document is shown
// through this library; Close only hides it again.
#include "lib2_viewer.h"
#include "ormmsg.h"

#include <cstring>

namespace lib2viewer {
namespace {

constexpr char kViewerClass[] = "KOVLIB2:VIEWER";
constexpr DWORD kViewerStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL;
constexpr WPARAM kMainNotice = ORM_CMDPASSON;  // WM_USER: the main program's window (0: it ends)

struct Display {
  ULERROR (*open)(HULINFO, HWND) = nullptr;
  ULERROR (*close)(HULINFO, HWND, SHORT) = nullptr;
  ULERROR (*disp)(HULINFO, const PAINTSTRUCT*, HWND) = nullptr;
  ULERROR (*sizemove)(HULINFO, HWND) = nullptr;
  ULERROR (*charinput)(HULINFO, HWND, UINT) = nullptr;
  ULERROR (*trackvertical)(HULINFO, HWND, SHORT) = nullptr;
  ULERROR (*trackhorizontal)(HULINFO, HWND, SHORT) = nullptr;
  ULERROR (*adjustparm)(HULINFO, SHORT, SHORT, HWND) = nullptr;
  bool whole() const { return open && close && disp && sizemove && charinput && trackvertical && trackhorizontal; }
};

const Display& display() {
  static const Display found = [] {
    Display d;
    HMODULE lib = LoadLibrary("KOVLIB1.DLL");
    if (!lib) return d;
    find_entry(lib, d.open, "DP_open");
    find_entry(lib, d.close, "DP_close");
    find_entry(lib, d.disp, "DP_disp");
    find_entry(lib, d.sizemove, "DP_sizemove");
    find_entry(lib, d.charinput, "DP_charinput");
    find_entry(lib, d.trackvertical, "DP_trackvertical");
    find_entry(lib, d.trackhorizontal, "DP_trackhorizontal");
    find_entry(lib, d.adjustparm, "DP_adjustparm");
    return d;
  }();
  return found;
}

struct Viewer {
  HWND window = 0;
  HULINFO ctx = 0;      // the context that opened it; its slot 102 names the window
  bool busy = false;    // a scroll or size change runs
  bool registered = false;
};
Viewer g_viewer;

// The main window's client area on the screen, or a plain place without one.
RECT place_over(HWND main) {
  RECT r{0, 0, 640, 480};
  if (!main || !IsWindow(main)) return r;
  RECT c;
  GetClientRect(main, &c);
  POINT p{0, 0};
  ClientToScreen(main, &p);
  if (c.right - c.left < 100 || c.bottom - c.top < 100) return RECT{p.x, p.y, p.x + 640, p.y + 480};
  return RECT{p.x, p.y, p.x + (c.right - c.left), p.y + (c.bottom - c.top)};
}

ULERROR scroll(HWND hwnd, UINT msg, WPARAM wp) {
  static const UINT keys[2][4] = {{VK_LEFT, VK_RIGHT, VK_END, VK_HOME}, {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT}};
  const Display& d = display();
  const bool vertical = msg == WM_VSCROLL;
  const UINT code = LOWORD(wp);
  if (d.adjustparm) d.adjustparm(g_viewer.ctx, 1, 0, hwnd);
  ULERROR rc = 0;
  if (code <= SB_PAGEDOWN) {
    rc = d.charinput(g_viewer.ctx, hwnd, keys[vertical ? 1 : 0][code]);
  } else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SHORT pos = static_cast<SHORT>(HIWORD(wp));
    rc = vertical ? d.trackvertical(g_viewer.ctx, hwnd, pos) : d.trackhorizontal(g_viewer.ctx, hwnd, pos);
  }
  if (d.adjustparm) d.adjustparm(g_viewer.ctx, 1, 1, hwnd);
  return rc;
}

void trace_error(const char* what, ULERROR rc) {
  if (rc && g_viewer.ctx) UL_errdebuglong(g_viewer.ctx, what, rc);
}

LRESULT CALLBACK viewer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const Display& d = display();
  if (hwnd != g_viewer.window || !g_viewer.ctx) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      trace_error("folder viewer paint: ", d.disp(g_viewer.ctx, &ps, hwnd));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      if (!g_viewer.busy && wp != SIZE_MINIMIZED) {
        g_viewer.busy = true;
        d.sizemove(g_viewer.ctx, hwnd);
        g_viewer.busy = false;
      }
      return 0;
    case WM_KEYUP: trace_error("folder viewer key: ", d.charinput(g_viewer.ctx, hwnd, static_cast<UINT>(wp))); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (!g_viewer.busy) {
        g_viewer.busy = true;
        trace_error("folder viewer scroll: ", scroll(hwnd, msg, wp));
        g_viewer.busy = false;
      }
      return 0;
    case WM_CLOSE: ShowWindow(hwnd, SW_HIDE); return 0;
    case WM_USER:
      if (wp == kMainNotice) {
        // The main program starts (its window) or ends (0): the viewer takes
        // the place of the main window's client area, or goes out of sight.
        HWND main = static_cast<HWND>(lp);
        if (!main) {
          ShowWindow(hwnd, SW_HIDE);
        } else {
          RECT r = place_over(main);
          SetWindowPos(hwnd, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

bool register_class() {
  if (g_viewer.registered) return true;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.cbWndExtra = 16;  // the display keeps its state at byte 4
  wc.hInstance = KOV_THIS_INSTANCE();
  wc.hCursor = LoadCursorA(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpfnWndProc = viewer_proc;
  wc.lpszClassName = kViewerClass;
  g_viewer.registered = RegisterClassA(&wc) != 0;
  return g_viewer.registered;
}

}  // namespace

ULERROR open(HULINFO ctx) {
  if (g_viewer.window && IsWindow(g_viewer.window)) return 0;
  g_viewer = Viewer{0, 0, false, g_viewer.registered};
  const Display& d = display();
  if (!d.whole()) {
    UL_errdebug(ctx, "folder viewer: KOVLIB1 not found");
    return ULERR_NOTBUILT;
  }
  if (!register_class()) return ULERR_SYSTEM;
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  HWND owner = main && IsWindow(static_cast<HWND>(main)) ? static_cast<HWND>(main) : 0;
  RECT r = place_over(owner);
  char title[UL_PATHSIZE] = "";
  UL_getpathname(ctx, title, ULPATH_TITLE);
  HWND w = CreateWindowExA(0, kViewerClass, title, kViewerStyle, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, owner, 0, KOV_THIS_INSTANCE(), nullptr);
  if (!w) return L2ERR_NOVIEWER;
  g_viewer.window = w;
  g_viewer.ctx = ctx;
  ULERROR rc = d.open(ctx, w);
  if (rc) {
    g_viewer.window = 0;
    g_viewer.ctx = 0;
    DestroyWindow(w);
    return rc;
  }
  UL_sethandle(ctx, w, ULSLOT_DLGPARENT);
  return 0;
}

void close() {
  HWND w = g_viewer.window;
  HULINFO ctx = g_viewer.ctx;
  if (!w) return;
  if (IsWindow(w)) {
    display().close(ctx, w, 1);
    g_viewer.ctx = 0;  // the window procedure does no more work
    DestroyWindow(w);
  }
  DWORD slot = 0;
  if (ctx && UL_gethandle(ctx, &slot, ULSLOT_DLGPARENT) == 0 && static_cast<HWND>(slot) == w)
    UL_sethandle(ctx, 0, ULSLOT_DLGPARENT);
  g_viewer.window = 0;
  g_viewer.ctx = 0;
}

HWND window() { return g_viewer.window && IsWindow(g_viewer.window) ? g_viewer.window : 0; }

void show() {
  if (HWND w = window()) {
    if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
  }
}

}  // namespace lib2viewer

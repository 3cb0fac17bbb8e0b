// KOVUX's common message hook UX_ncmsgproc, which every dialog and window
// procedure of the suite ends with: the plate background, control colours
// and system-menu trimming everywhere, and in the old (Windows 3.x) look the
// suite's own frame and caption with a pressed-caption flag.
#include "ux_internal.h"

#include <algorithm>
#include <atomic>

namespace {

// One flag for all windows. A button press on any non-client area sets it; the release, the next
// non-client mouse move or a WM_INITDIALOG clears it. WM_NCPAINT reads it to draw the minimize box
// pressed.
std::atomic<bool> g_pressed{false};  // mouse pressed on a caption (old look)

// All rectangles are in window coordinates. caption is filled in only when captioned is true;
// client is then the part of inner below the caption, otherwise all of inner.
struct Frame {
  RECT outer, inner, caption, client;
  int thickness;
  bool captioned;
};

// The frame geometry of a window in window coordinates.
Frame frame_of(HWND w) {
  Frame f{};
  RECT wr{0, 0, 0, 0};
  GetWindowRect(w, &wr);
  // The far edges are the last pixels, not one past them: a 200 by 100 window gives 199 and 99.
  // paint_frame adds the pixel back before it draws.
  f.outer = RECT{0, 0, wr.right - wr.left - 1, wr.bottom - wr.top - 1};
  LONG style = GetWindowLongA(w, GWL_STYLE);
  // WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window takes this branch even if it is
  // also resizable. With none of these styles the thickness stays 0.
  if ((style & WS_DLGFRAME) || (style & DS_MODALFRAME)) f.thickness = GetSystemMetrics(SM_CYDLGFRAME) + 2;
  else if (style & WS_THICKFRAME) f.thickness = GetSystemMetrics(SM_CYFRAME) + 2;
  f.inner = f.outer;
  InflateRect(&f.inner, -f.thickness, -f.thickness);
  // WS_CAPTION is two bits, so both must be compared; a plain nonzero test would also accept a
  // window with only a border.
  f.captioned = (style & WS_CAPTION) == WS_CAPTION;
  f.client = f.inner;
  if (f.captioned) {
    // With thickness 5, inner.top is 5 and top is 5 + 1 - 2 = 4, so the caption overlaps the frame
    // slightly. A caption metric of 19 then puts its bottom, and the client top, at 21.
    int top = f.inner.top + 1 - std::max(1, f.thickness / 2);
    f.caption = RECT{f.inner.left, top, f.inner.right, top + GetSystemMetrics(SM_CYCAPTION) - 2};
    f.client.top = f.caption.bottom;
  }
  return f;
}

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void paint_frame(HWND w, HDC dc, const Frame& f) {
  RECT r = f.outer;
  r.right += 1;
  r.bottom += 1;
  int t = f.thickness;
  if (!f.captioned) {
    COLORREF border = GetSysColor(GetActiveWindow() == w ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    ux::rings(dc, r, t, border, border);
    return;
  }
  if (t > 0) {
    ux::rings(dc, r, 1, ux::kLightGrey, ux::kBlack);
    InflateRect(&r, -1, -1);
    --t;
  }
  // t counts the rings still to draw. For thickness 6 it is 5 here: one white and grey ring, two
  // plain grey ones, then 2 left for the inner edge, which with the first ring makes 6.
  if (t > 3) {
    ux::rings(dc, r, 1, ux::kWhite, ux::kGrey);
    InflateRect(&r, -1, -1);
    ux::rings(dc, r, t - 3, ux::kLightGrey, ux::kLightGrey);
    InflateRect(&r, -(t - 3), -(t - 3));
    t = 2;
  }
  // Filled before the inner rings, which would otherwise be painted over.
  fill(dc, RECT{r.left, r.top, r.right, f.caption.bottom - 2}, ux::kLightGrey);
  if (t > 0) {
    ux::rings(dc, r, 1, ux::kGrey, ux::kWhite);
    InflateRect(&r, -1, -1);
    if (t >= 2) ux::rings(dc, r, 1, ux::kBlack, ux::kLightGrey);
  }
}

void paint_sysmenu_box(HDC dc, const RECT& box, bool menu_open) {
  fill(dc, box, ux::kLightGrey);
  // With a button size of 18 by 18, quarter is 4 and the bar is 10 wide and 4 high, centred in the
  // box.
  int quarter = GetSystemMetrics(SM_CYSIZE) / 4;
  int bw = GetSystemMetrics(SM_CXSIZE) - 2 * quarter, bh = quarter;
  int x = box.left + (box.right - box.left - bw) / 2, y = box.top + (box.bottom - box.top - bh) / 2;
  fill(dc, RECT{x, y, x + bw, y + bh}, ux::kGrey);  // the shadow
  // Shifted one pixel up and left, so the grey below shows along the right and bottom.
  RECT bar{x - 1, y - 1, x + bw - 1, y + bh - 1};
  fill(dc, bar, ux::kWhite);
  HBRUSH black = GetStockObject(BLACK_BRUSH);
  FrameRect(dc, &bar, black);
  if (menu_open) InvertRect(dc, &box);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  // This column lies just outside the box, so the fill and the inversion leave it alone;
  // paint_caption skips it with its extra pixel.
  MoveToEx(dc, box.right, box.top, nullptr);
  LineTo(dc, box.right, box.bottom);
  SelectObject(dc, old);
}

void paint_minimize_box(HWND w, HDC dc, const RECT& box, bool pressed) {
  // There is no real button control here; an owner-draw item is filled in by hand so that
  // UX_drawbutton can paint into the window DC.
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = pressed ? ODS_SELECTED : 0;
  di.hwndItem = w;
  di.hDC = dc;
  di.rcItem = box;
  UXBUTTON b{};
  b.item = &di;
  b.text = "";
  b.face = ux::kLightGrey;
  b.highlight = b.shadow = static_cast<COLORREF>(-1);
  b.icon = ux::load_icon("MINIMIZE");
  b.kind = 0;
  b.border = 1;
  UX_drawbutton(&b);
}

void paint_caption(HWND w, HDC dc, const Frame& f, bool menu_open, bool pressed) {
  LONG style = GetWindowLongA(w, GWL_STYLE);
  // title shrinks as each box takes its square from an end, so the boxes must come first: the
  // colour fill and centred text use only what is left.
  RECT title = f.caption;
  int ch = f.caption.bottom - f.caption.top;
  if (style & WS_SYSMENU) {
    paint_sysmenu_box(dc, RECT{title.left, title.top, title.left + ch, title.bottom}, menu_open);
    title.left += ch + 1;
  }
  if (style & WS_MINIMIZEBOX) {
    paint_minimize_box(w, dc, RECT{title.right - ch, title.top, title.right, title.bottom - 2}, pressed);
    title.right -= ch;
  }
  bool active = GetActiveWindow() == w;
  fill(dc, title, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  char text[81] = "";
  GetWindowTextA(w, text, sizeof text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawTextA(dc, text, -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT around = f.caption;
  InflateRect(&around, 1, 1);
  UX_drawborder(w, dc, &around, 1, 0);
}

void trim_system_menu(HWND w) {
  LONG style = GetWindowLongA(w, GWL_STYLE);
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU)) return;
  HMENU m = GetSystemMenu(w, FALSE);
  if (!m) return;
  // Position 7 goes before 5, as removing 5 first would move the later item up. Both must precede
  // the deletions by command, which shift positions too.
  DeleteMenu(m, 7, MF_BYPOSITION);
  DeleteMenu(m, 5, MF_BYPOSITION);
  for (UINT cmd : {SC_SIZE, SC_MAXIMIZE, SC_TASKLIST}) DeleteMenu(m, cmd, MF_BYCOMMAND);
  if (!(style & WS_MINIMIZEBOX))
    for (UINT cmd : {SC_MINIMIZE, SC_RESTORE}) DeleteMenu(m, cmd, MF_BYCOMMAND);
  DrawMenuBar(w);
}

void erase_old_look(HWND w) {
  Frame f = frame_of(w);
  HDC dc = GetWindowDC(w);
  RECT c = f.client;
  if (dc) {
    // A window DC: the pattern starts where the client area begins in it.
    RECT wr{0, 0, 0, 0};
    GetWindowRect(w, &wr);
    POINT org{0, 0};
    ClientToScreen(w, &org);
    // The origin is the client corner relative to the window: a client at (104,123) in a window at
    // (100,100) gives (4,23). This lines the pattern up with what is drawn through a client DC.
    ux::fill_pattern(dc, 0, c, POINT{org.x - wr.left, org.y - wr.top});
    ReleaseDC(w, dc);
  }
  RECT cr{0, 0, 0, 0};
  GetClientRect(w, &cr);
  // FALSE asks for a repaint without an erase; TRUE would bring another WM_ERASEBKGND and end up
  // here again.
  InvalidateRect(w, &cr, FALSE);
}

bool has_minimize(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_MINIMIZEBOX) != 0; }

LRESULT old_look(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: ux::paint_frame_and_caption(w, false, false); return 1;
    case WM_SETCURSOR:
      if (static_cast<HWND>(wp) != w) return 1;
      if (lp == 0) return 0;
      SetCursor(static_cast<HCURSOR>(GetClassLongPtrA(w, GCL_HCURSOR)));
      return 1;
    case WM_NCPAINT:
      if (!IsIconic(w)) ux::paint_frame_and_caption(w, false, g_pressed);
      return 1;
    case WM_NCACTIVATE:
      // Activation is posted so that the repaint comes after this message has been dealt with;
      // deactivation is painted at once.
      if (wp) PostMessageA(w, UXM_NCREPAINT, 0, 0);
      else ux::paint_frame_and_caption(w, false, HIWORD(lp) != 0);
      return 0;
    case WM_NCMOUSEMOVE:
      // exchange tests and clears in one step, so only the first move after a press repaints.
      if (g_pressed.exchange(false)) ux::paint_frame_and_caption(w, false, false);
      return 0;
    case WM_NCLBUTTONDOWN:
      g_pressed = true;
      // A press on the minimize box only sets the flag here; the minimize command is posted on
      // release over the same box.
      if (wp == HTMINBUTTON && has_minimize(w)) return 1;
      PostMessageA(w, UXM_NCREPAINT, 0, 0);
      return 0;
    case WM_NCLBUTTONUP:
      g_pressed = false;
      if (wp == HTMINBUTTON && has_minimize(w)) {
        PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, lp);
        return 1;
      }
      return 0;
    // The 1 in wp makes the repaint show the system-menu box inverted, as open.
    case WM_INITMENU: PostMessageA(w, UXM_NCREPAINT, 1, 0); return 0;
    case WM_MENUSELECT:
      // Flags of 0xFFFF with a null menu are how Windows reports that the menu was closed, so the
      // box is drawn normal again.
      if (HIWORD(wp) == 0xFFFF && lp == 0) PostMessageA(w, UXM_NCREPAINT, 0, 0);
      return 0;
    default: return 0;
  }
}

}  // namespace

namespace ux {

void paint_frame_and_caption(HWND window, bool menu_open, bool pressed) {
  if (IsIconic(window)) return;
  Frame f = frame_of(window);
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  // The frame goes first because its grey strip covers the caption area.
  paint_frame(window, dc, f);
  if (f.captioned) paint_caption(window, dc, f, menu_open, pressed);
  ReleaseDC(window, dc);
}

RECT old_inner_area(HWND window) {
  RECT r = frame_of(window).client;
  RECT wr{0, 0, 0, 0};
  GetWindowRect(window, &wr);
  POINT org{0, 0};
  ClientToScreen(window, &org);
  // Turns window coordinates into client ones by the reverse of the shift in erase_old_look: a y
  // of 23 becomes 0 when the client starts 23 pixels below the window top.
  OffsetRect(&r, wr.left - org.x, wr.top - org.y);
  return r;
}

}  // namespace ux

// Messages named in this switch are handled the same way for both looks unless the case tests old;
// the rest reach old_look only in the old look and otherwise return 0.
KOV_EXPORT LRESULT UX_ncmsgproc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  bool old = ux::old_look();
  switch (message) {
    case WM_NCCREATE:
      if (!old) {
        if (HWND parent = GetParent(window)) {
          ShowWindow(parent, SW_SHOWNORMAL);
          EnableWindow(parent, TRUE);
          BringWindowToTop(parent);
        }
      }
      return 0;
    case WM_ERASEBKGND:
      if (IsIconic(window)) return 0;
      // The old look paints through its own window DC, so the DC in wp serves only the other
      // branch.
      if (old) erase_old_look(window);
      else UX_drawbackgnd(window, static_cast<HDC>(wp), 0);
      return 1;
    case WM_INITDIALOG:
      trim_system_menu(window);
      g_pressed = false;
      return 1;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      // The message carries no context, so the last one stands in. The result is 0 on a monochrome
      // display and for edits, list boxes, scroll bars and message boxes.
      return static_cast<LRESULT>(UX_setdlgcolor(ux::last_context(), window, message, static_cast<HDC>(wp),
                                                 static_cast<HWND>(lp)));
    case UXM_NCREPAINT:
      // The posts in old_look pass 0 as lp, so their repaints draw the minimize box released.
      ux::paint_frame_and_caption(window, wp == 1, HIWORD(lp) != 0);
      return 1;
    default: return old ? old_look(window, message, wp, lp) : 0;
  }
}

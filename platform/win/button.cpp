// The BUTTON, STATIC and SCROLLBAR controls, and the scroll bars of windows
// (drawing and mouse), which share the scroll bar's parts.
#include "dlg_internal.h"

#include <algorithm>

namespace kovplat::win {
namespace {

// What a button keeps between messages. The font that WM_SETFONT stores sits in the same object,
// reached through the CtlState base.
struct ButtonState : CtlState {
  // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. BM_SETCHECK is the place that writes
  // it, and it brings the value into the range of the button's type first.
  WPARAM check = BST_UNCHECKED;
  // `tracking` lasts from the mouse press to its release, while `pushed` is what is drawn. They
  // differ when the mouse is dragged off the button: still tracking, no longer pushed.
  bool pushed = false, tracking = false;
};

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
// The type is a number in the low bits of the style and not a set of flags, so callers compare it
// for equality.
DWORD button_type(HWND h) { return style_of(h) & BS_TYPEMASK; }

std::string text_of(HWND h) {
  int n = GetWindowTextLengthA(h);
  // One byte more than the text, because GetWindowTextA also writes a terminating zero. The resize
  // below cuts it off again, and an empty text gives an empty string.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Unchecks the other radio buttons of the button's group.
void uncheck_group(HWND h) {
  HWND parent = GetParent(h);
  HWND c = h;
  // The walk normally ends on coming round to h. GetNextDlgGroupItem passes over hidden and
  // disabled controls, so an h in that state is never met again, and the counter ends the loop
  // instead.
  for (int guard = 0; guard < 4096; ++guard) {
    c = GetNextDlgGroupItem(parent, c, FALSE);
    if (!c || c == h) break;
    if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Carries out a completed click, whether it came from the mouse, the space key or BM_CLICK. The
// automatic types change their check first and the parent is told last, so a BN_CLICKED handler
// that asks for the check gets the new one.
void click(HWND h) {
  auto st = ctl_state<ButtonState>(h);
  switch (button_type(h)) {
    case BS_AUTOCHECKBOX: SendMessageA(h, BM_SETCHECK, st->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles through the three states: 0 to 1, 1 to 2, and 2 to (2 + 1) % 3 = 0.
    case BS_AUTO3STATE: SendMessageA(h, BM_SETCHECK, (st->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      // Sent as a message and not written into the state, so that BM_SETCHECK also repaints the
      // button and moves the group's tab stop to it.
      SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
      uncheck_group(h);
      break;
    // The types that are not automatic keep their check. The parent changes it, if it wants to,
    // when it gets BN_CLICKED.
    default: break;
  }
  notify_parent(h, BN_CLICKED);
}

// Lets the parent draw the button. The DRAWITEMSTRUCT lives on this stack frame and is valid only
// while the WM_DRAWITEM send lasts, so the parent must not keep the pointer.
void paint_owner_drawn(HWND h, HDC dc, const ButtonState& st) {
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  di.itemAction = ODA_DRAWENTIRE;
  // Several flags can be set together: a held button with the focus gives ODS_SELECTED |
  // ODS_FOCUS.
  di.itemState = (st.pushed ? ODS_SELECTED : 0) | (GetFocus() == h ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
  di.hwndItem = h;
  di.hDC = dc;
  GetClientRect(h, &di.rcItem);
  SendMessageA(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void draw_label(HWND h, HDC dc, RECT r, UINT align) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  std::string t = text_of(h);
  if (GetWindowLongA(h, GWL_STYLE) & BS_MULTILINE) {
    // Word-wrapped lines, the block centred in the height.
    RECT need = r;
    // DT_CALCRECT draws nothing and only adjusts `need` to the wrapped text, which is why it works
    // on a copy of the rectangle.
    DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &need, align | DT_WORDBREAK | DT_CALCRECT);
    RECT block = r;
    // A block 26 high in a space of 40 starts (40 - 26) / 2 = 7 lower. For text taller than the
    // space the maximum with 0 keeps the first line at the top, so the overflow is at the bottom.
    block.top += std::max<LONG>(0, ((r.bottom - r.top) - (need.bottom - need.top)) / 2);
    DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &block, align | DT_WORDBREAK);
  } else {
    DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &r, align | DT_SINGLELINE | DT_VCENTER);
  }
  if (GetFocus() == h) {
    RECT f = r;
    // One pixel inside the label's rectangle. Since that rectangle is already shifted for a pushed
    // button, the focus frame moves together with the text.
    InflateRect(&f, -1, -1);
    DrawFocusRect(dc, &f);
  }
}

void paint_push(HWND h, HDC dc, const ButtonState& st) {
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = r;
  // A default button gets one black frame here and a second one inside it from draw_raised, so its
  // outline is two pixels thick.
  if (button_type(h) == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&edge, -1, -1);
  }
  draw_raised(dc, edge, st.pushed);
  RECT text = edge;
  InflateRect(&text, -3, -2);
  // Moving the label one pixel right and down makes the face seem to sink, together with the
  // swapped edge colours of draw_raised.
  if (st.pushed) OffsetRect(&text, 1, 1);
  draw_label(h, dc, text, DT_CENTER);
}

// Draws check boxes and radio buttons: a 13 pixel box at the left, centred in the height, its
// mark, and the label beside it.
void paint_check(HWND h, HDC dc, const ButtonState& st, bool radio) {
  RECT r;
  GetClientRect(h, &r);
  // Fills the whole control with the parent's background, since WM_ERASEBKGND leaves that to the
  // painting.
  FillRect(dc, &r, parent_brush(h, dc, WM_CTLCOLORBTN));
  // In a control 20 high the box starts at (20 - 13) / 2 = 3 below the top.
  int box = 13, top = r.top + (r.bottom - r.top - box) / 2;
  RECT b{r.left, top, r.left + box, top + box};
  FillRect(dc, &b, GetSysColorBrush(st.pushed ? COLOR_BTNFACE : COLOR_WINDOW));
  if (radio) {
    // Ellipse fills its inside with the selected brush. The null brush keeps the fill made just
    // above and leaves only the outline to be drawn.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, b.left, b.top, b.right, b.bottom);
    if (st.check) {
      RECT dot{b.left + 4, b.top + 4, b.right - 4, b.bottom - 4};
      FillRect(dc, &dot, GetSysColorBrush(COLOR_BTNTEXT));
    }
  } else {
    FrameRect(dc, &b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (st.check == BST_CHECKED) {
      for (int i = 0; i < 7; ++i) {  // a tick of two strokes
        // Relative to the box, the points run (3,6), (4,7), then turn at (5,8) and climb to (9,4).
        // Each is one pixel wide and two high.
        int x = b.left + 3 + i, y = i < 2 ? b.top + 6 + i : b.top + 8 - (i - 2);
        RECT p{x, y, x + 1, y + 2};
        FillRect(dc, &p, GetSysColorBrush(COLOR_BTNTEXT));
      }
    } else if (st.check == BST_INDETERMINATE) {
      RECT in{b.left + 3, b.top + 3, b.right - 3, b.bottom - 3};
      FillRect(dc, &in, GetSysColorBrush(COLOR_BTNSHADOW));
    }
  }
  RECT text{b.right + 4, r.top, r.right, r.bottom};
  draw_label(h, dc, text, DT_LEFT);
}

// Draws just the frame and the caption. The inside is left alone, so buttons lying within the
// frame are not painted over.
void paint_group(HWND h, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  FontDC f(h, dc);
  int lh = f.line_height();
  // The top edge runs through the middle of the caption: with a line height of 16 the caption
  // takes rows 0 to 16 and the frame starts at 8.
  RECT frame{r.left, r.top + lh / 2, r.right, r.bottom};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
  // Measured without the ampersand marks, because DrawTextA does not show them either. The raw
  // text is still what gets drawn below, so the mnemonic is underlined.
  std::string t = strip_mnemonic(text_of(h), nullptr);
  if (t.empty()) return;
  RECT label{r.left + 8, r.top, r.left + 8 + f.text_width(t) + 4, r.top + lh};
  // Covers the piece of the frame behind the caption. It has to come after FrameRect, or the line
  // would cross the text.
  FillRect(dc, &label, parent_brush(h, dc, WM_CTLCOLORSTATIC));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  std::string raw = text_of(h);
  DrawTextA(dc, raw.c_str(), static_cast<int>(raw.size()), &label, DT_CENTER | DT_SINGLELINE);
}

void paint_button(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  auto st = ctl_state<ButtonState>(h);
  {
    // The inner block ends the life of this object before EndPaint, so its destructor puts the old
    // font back while the device context is still valid.
    FontDC f(h, dc);
    switch (button_type(h)) {
      case BS_OWNERDRAW: paint_owner_drawn(h, dc, *st); break;
      case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: paint_check(h, dc, *st, false); break;
      case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: paint_check(h, dc, *st, true); break;
      case BS_GROUPBOX: paint_group(h, dc); break;
      default: paint_push(h, dc, *st); break;
    }
  }
  EndPaint(h, &ps);
}

// Tells the dialog manager how to treat the button: Enter presses a focused push button, the arrow
// keys click radio buttons, and a group box counts as a static text, so its mnemonic goes on to a
// control after it.
LRESULT button_code(HWND h) {
  switch (button_type(h)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON: case BS_PUSHBOX: case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

void set_pushed(HWND h, bool on) {
  auto st = ctl_state<ButtonState>(h);
  // WM_MOUSEMOVE calls this for each move of a drag and WM_KEYDOWN for each repeat of the space
  // key. Without this test each of them would cause a repaint.
  if (st->pushed == on) return;
  st->pushed = on;
  InvalidateRect(h, nullptr, FALSE);
}

}  // namespace

// The window procedure of BUTTON. Mouse and keyboard both work in two steps, a press that sets
// `pushed` and a release that clears it and calls click(), so leaving the button or losing the
// focus in between can call the click off.
LRESULT button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_button(h); return 0;
    // Reports the background as erased to avoid flicker. The paint functions must therefore fill
    // whatever they need filled.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return button_code(h);
    // A group box lets the mouse through to the buttons it frames.
    case WM_NCHITTEST:
      if (button_type(h) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_SETFONT: ctl_state<ButtonState>(h)->font = static_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return static_cast<LRESULT>(ctl_state<ButtonState>(h)->font);
    case BM_GETCHECK: return static_cast<LRESULT>(ctl_state<ButtonState>(h)->check);
    case BM_SETCHECK: {
      auto st = ctl_state<ButtonState>(h);
      DWORD t = button_type(h);
      // The three-state types accept 0 to 2, so 5 becomes 2. For the other types any value but 0
      // means checked, so 2 becomes BST_CHECKED.
      WPARAM v = (t == BS_3STATE || t == BS_AUTO3STATE) ? std::min<WPARAM>(wp, 2) : (wp ? BST_CHECKED : BST_UNCHECKED);
      if (st->check != v) {
        st->check = v;
        InvalidateRect(h, nullptr, FALSE);
      }
      // A checked radio button is the one the group's Tab stops at.
      if (t == BS_AUTORADIOBUTTON || t == BS_RADIOBUTTON) {
        DWORD s = style_of(h);
        // Done even when the check did not change, so the tab stop always agrees with the check
        // after this message.
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(v ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP)));
      }
      return 0;
    }
    case BM_GETSTATE: {
      auto st = ctl_state<ButtonState>(h);
      // The check takes the low two bits and the other flags lie above it, so the parts combine
      // without touching: checked and pushed is 1 | 4 = 5.
      return static_cast<LRESULT>(st->check | (st->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0));
    }
    case BM_SETSTATE: set_pushed(h, wp != 0); return 0;
    case BM_SETSTYLE:
      // Only the low word, the button's own styles, is replaced. The WS_ bits above it, such as
      // visible and tab stop, stay.
      SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((style_of(h) & ~0xFFFFu) | (wp & 0xFFFF)));
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      if (!IsWindowEnabled(h)) return 0;
      set_pushed(h, true);
      // The button is back in its released state before click() runs, so the parent never finds it
      // pushed while handling BN_CLICKED.
      set_pushed(h, false);
      click(h);
      return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      if (button_type(h) == BS_GROUPBOX) return 0;
      // With the capture the release and the moves reach this button even when the mouse has left
      // it; otherwise `tracking` would stay set.
      SetCapture(h);
      ctl_state<ButtonState>(h)->tracking = true;
      set_pushed(h, true);
      if (GetFocus() != h) SetFocus(h);
      return 0;
    case WM_MOUSEMOVE:
      if (ctl_state<ButtonState>(h)->tracking) {
        RECT r;
        GetClientRect(h, &r);
        // The casts to SHORT keep the sign. A captured mouse can be left of or above the button,
        // where the word 0xFFFB means -5 and not 65531.
        POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
        set_pushed(h, PtInRect(&r, p) != 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      auto st = ctl_state<ButtonState>(h);
      // A release whose press was not on this button is ignored.
      if (!st->tracking) return 0;
      st->tracking = false;
      ReleaseCapture();
      RECT r;
      GetClientRect(h, &r);
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
      // Must be worked out before set_pushed clears `pushed`. Both conditions count: the pointer
      // is over the button, and the push was not ended by something else, such as the loss of the
      // focus.
      bool inside = st->pushed && PtInRect(&r, p);
      set_pushed(h, false);
      // Comes last because the parent's handler may destroy the button; nothing after it uses the
      // window.
      if (inside) click(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE) set_pushed(h, true);
      return 0;
    case WM_KEYUP:
      // A space whose press went elsewhere, or whose push ended with the loss of the focus, does
      // not click.
      if (wp == VK_SPACE && ctl_state<ButtonState>(h)->pushed) {
        set_pushed(h, false);
        click(h);
      }
      return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      if (msg == WM_KILLFOCUS) set_pushed(h, false);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the new text first; the repaint then reads it back through
      // text_of.
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

// ---- STATIC ---------------------------------------------------------------------
namespace {

// The images a static control shows. It never deletes them: a setter hands the previous handle
// back to the sender, who decides what becomes of it.
struct StaticState : CtlState {
  HICON icon = 0;
  HBITMAP bitmap = 0;
};

// A static area its dialog draws itself (style 0x0A).
constexpr DWORD kUserItem = 0xA;

void paint_static(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  auto st = ctl_state<StaticState>(h);
  DWORD s = style_of(h), type = s & SS_TYPEMASK;
  RECT r;
  GetClientRect(h, &r);
  FontDC f(h, dc);
  switch (type) {
    case SS_BLACKRECT: case SS_GRAYRECT: case SS_WHITERECT:
      FillRect(dc, &r, GetSysColorBrush(type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW));
      break;
    case SS_BLACKFRAME: case SS_GRAYFRAME: case SS_WHITEFRAME:
      FrameRect(dc, &r, GetSysColorBrush(type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW));
      break;
    case kUserItem:
      // An area its dialog draws itself (a picture): the control draws
      // nothing over it.
      break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di{};
      di.CtlType = ODT_STATIC;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
      di.itemAction = ODA_DRAWENTIRE;
      di.hwndItem = h;
      di.hDC = dc;
      di.rcItem = r;
      SendMessageA(GetParent(h), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      break;
    }
    case SS_ICON:
      FillRect(dc, &r, parent_brush(h, dc, WM_CTLCOLORSTATIC));
      if (st->icon) DrawIcon(dc, 0, 0, st->icon);
      break;
    case SS_BITMAP:
      if (st->bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, st->bitmap);
        // Copies pixel for pixel from the top left corner without stretching, so a bitmap larger
        // than the control is cut off.
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before that is deleted, since a bitmap can be
        // selected into only one context at a time.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      break;
    default: {
      // Asking the parent comes before the settings below, because its handler may set colours in
      // the device context. Its text colour is overruled only for a disabled control.
      HBRUSH b = parent_brush(h, dc, WM_CTLCOLORSTATIC);
      if (b) FillRect(dc, &r, b);
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt |= DT_SINGLELINE;
      else fmt |= DT_WORDBREAK | DT_EXPANDTABS;
      if (s & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      std::string t = text_of(h);
      DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &r, fmt);
      break;
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_static(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the mouse falls through to the window beneath, so a label does not swallow
    // clicks.
    case WM_NCHITTEST: return (style_of(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (style_of(h) & SS_NOTIFY) notify_parent(h, STN_CLICKED);
      return 0;
    case WM_SETFONT: ctl_state<StaticState>(h)->font = static_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return static_cast<LRESULT>(ctl_state<StaticState>(h)->font);
    case STM_SETICON: {
      auto st = ctl_state<StaticState>(h);
      HICON old = st->icon;
      st->icon = static_cast<HICON>(wp);
      // An icon static takes the system's icon size when it gets an icon, whatever size the
      // template gave it.
      if ((style_of(h) & SS_TYPEMASK) == SS_ICON && st->icon)
        SetWindowPos(h, 0, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), SWP_NOMOVE | SWP_NOZORDER);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case STM_GETICON: return static_cast<LRESULT>(ctl_state<StaticState>(h)->icon);
    case STM_SETIMAGE: {
      auto st = ctl_state<StaticState>(h);
      // Passed on to STM_SETICON so that both ways of setting an icon resize and repaint alike.
      if (wp == IMAGE_ICON) return SendMessageA(h, STM_SETICON, static_cast<WPARAM>(lp), 0);
      HBITMAP old = st->bitmap;
      st->bitmap = static_cast<HBITMAP>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: {
      auto st = ctl_state<StaticState>(h);
      return static_cast<LRESULT>(wp == IMAGE_ICON ? st->icon : st->bitmap);
    }
    case WM_SETTEXT: case WM_ENABLE: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return msg == WM_SETTEXT ? r : 0;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

// ---- scroll bars ---------------------------------------------------------------------
namespace {

// The parts of a bar: two arrow squares, the thumb between them.
struct BarParts {
  RECT r;
  bool vertical;
  // Pixel offsets along the bar, counted from its start and not from the window. The track and the
  // thumb each run from the first value up to, but not including, the second.
  int arrow, track0, track1, thumb0, thumb1;
};

// The one place where the geometry is worked out. Drawing, hit testing and dragging all go through
// it, so what is seen and what is clicked agree. With length 200, thickness 16, range 0 to 99 and
// page 10, the track runs from 16 to 184.
BarParts bar_parts(RECT r, bool vertical, const SCROLLINFO& si) {
  BarParts b{r, vertical, 0, 0, 0, 0, 0};
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // In a bar too short for two squares each arrow takes half, and the track is empty.
  b.arrow = std::min(thick, len / 2);
  b.track0 = b.arrow;
  b.track1 = len - b.arrow;
  int track = b.track1 - b.track0;
  int range = si.nMax - si.nMin + 1;
  // With a page size the thumb shows its share of the range: 168 * 10 / 100 rounds to 17, and 6 is
  // the least. Without one it is a square of the bar's thickness, limited to the track.
  int thumb = (si.nPage && range > 0) ? std::max(6, mul_div(track, static_cast<int>(si.nPage), range)) : std::min(thick, track);
  // The number of steps the thumb can make. The last page already shows the end, so 100 values
  // with a page of 10 leave 90. The minimum of 1 keeps the divisor from becoming 0.
  int span = std::max(1, range - static_cast<int>(si.nPage ? si.nPage : 1));
  int pos = std::clamp(si.nPos - si.nMin, 0, span);
  // At position 45 of the example the thumb starts at 16 + (168 - 17) * 45 / 90, which rounds to
  // 92, and ends at 109.
  b.thumb0 = b.track0 + (track > thumb ? mul_div(track - thumb, pos, span) : 0);
  b.thumb1 = b.thumb0 + std::min(thumb, track);
  return b;
}

RECT part_rect(const BarParts& b, int from, int to) {
  return b.vertical ? RECT{b.r.left, b.r.top + from, b.r.right, b.r.top + to} : RECT{b.r.left + from, b.r.top, b.r.left + to, b.r.bottom};
}

struct ScrollCtl : CtlState {};

}  // namespace

// The track is filled first over its whole length, and the thumb is then drawn on top of it.
void draw_scrollbar(HDC dc, RECT r, bool vertical, const SCROLLINFO& si) {
  BarParts b = bar_parts(r, vertical, si);
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  RECT track = part_rect(b, b.track0, b.track1);
  FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
  RECT a0 = part_rect(b, 0, b.arrow), a1 = part_rect(b, len - b.arrow, len), th = part_rect(b, b.thumb0, b.thumb1);
  for (RECT* p : {&a0, &a1, &th}) {
    FillRect(dc, p, GetSysColorBrush(COLOR_BTNFACE));
    draw_raised(dc, *p, false);
  }
}

// A click on a bar: the scroll code of the part under the point.
WPARAM scroll_code_at(RECT r, bool vertical, const SCROLLINFO& si, POINT p, bool* on_thumb) {
  BarParts b = bar_parts(r, vertical, si);
  int at = vertical ? p.y - r.top : p.x - r.left;
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  *on_thumb = at >= b.thumb0 && at < b.thumb1;
  if (at < b.arrow) return SB_LINEUP;
  if (at >= len - b.arrow) return SB_LINEDOWN;
  // A point on the thumb also comes out as SB_PAGEDOWN, so the caller has to look at on_thumb
  // before using the code.
  return at < b.thumb0 ? SB_PAGEUP : SB_PAGEDOWN;
}

int scroll_thumb_start(RECT r, bool vertical, const SCROLLINFO& si) { return bar_parts(r, vertical, si).thumb0; }

// The reverse of bar_parts: turns an offset of the thumb's start into a scroll position. In the
// example above, offset 92 gives 76 * 90 / 151, which rounds to 45 again.
int scroll_pos_for(RECT r, bool vertical, const SCROLLINFO& si, int offset) {
  BarParts b = bar_parts(r, vertical, si);
  int free = (b.track1 - b.track0) - (b.thumb1 - b.thumb0);
  int range = si.nMax - si.nMin + 1;
  int span = std::max(1, range - static_cast<int>(si.nPage ? si.nPage : 1));
  // A thumb that fills its track cannot move. Leaving here also keeps a zero out of the division
  // below.
  if (free <= 0) return si.nMin;
  return si.nMin + mul_div(std::clamp(offset - b.track0, 0, free), span, free);
}

LRESULT scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  bool vertical = (style_of(h) & SBS_VERT) != 0;
  UINT to_parent = vertical ? WM_VSCROLL : WM_HSCROLL;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (!dc) return 0;
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_CTL, &si);
      RECT r;
      GetClientRect(h, &r);
      draw_scrollbar(dc, r, vertical, si);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Makes the dialog manager leave the arrow keys alone, so that they arrive at WM_KEYDOWN here.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETPOS: {
      int old = SetScrollPos(h, SB_CTL, static_cast<int>(wp), static_cast<BOOL>(lp));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE: case SBM_SETRANGEREDRAW:
      SetScrollRange(h, SB_CTL, static_cast<int>(wp), static_cast<int>(lp), FALSE);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case SBM_GETRANGE: {
      int lo = 0, hi = 0;
      GetScrollRange(h, SB_CTL, &lo, &hi);
      // Either pointer may be null when the sender wants only one end of the range.
      if (wp) *reinterpret_cast<int*>(wp) = lo;
      if (lp) *reinterpret_cast<int*>(lp) = hi;
      return 0;
    }
    case SBM_SETSCROLLINFO: {
      int r = SetScrollInfo(h, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp), FALSE);
      InvalidateRect(h, nullptr, FALSE);
      return r;
    }
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
    case WM_LBUTTONDOWN: {
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_CTL, &si);
      RECT r;
      GetClientRect(h, &r);
      bool thumb = false;
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
      WPARAM code = scroll_code_at(r, vertical, si, p, &thumb);
      if (!thumb) {
        // The control only reports the request and leaves its own position as it is. The parent
        // scrolls and then sets the new position, which repaints the bar.
        SendMessageA(GetParent(h), to_parent, code, static_cast<LPARAM>(h));
        SendMessageA(GetParent(h), to_parent, SB_ENDSCROLL, static_cast<LPARAM>(h));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // The arrow keys work in either direction of the bar: left counts as up and right as down.
      // 0xFFFF marks a key that does not scroll.
      WPARAM code = wp == VK_UP || wp == VK_LEFT ? SB_LINEUP : wp == VK_DOWN || wp == VK_RIGHT ? SB_LINEDOWN
                    : wp == VK_PRIOR ? SB_PAGEUP : wp == VK_NEXT ? SB_PAGEDOWN : wp == VK_HOME ? SB_TOP
                    : wp == VK_END ? SB_BOTTOM : 0xFFFF;
      if (code != 0xFFFF) {
        SendMessageA(GetParent(h), to_parent, code, static_cast<LPARAM>(h));
        SendMessageA(GetParent(h), to_parent, SB_ENDSCROLL, static_cast<LPARAM>(h));
      }
      return 0;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace kovplat::win

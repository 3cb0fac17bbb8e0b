// ICONBUTTON: push buttons, check boxes and radio buttons drawn with icon
// faces from KOVICON by KOVUX's button painter; a superclass of BUTTON. A
// checked latching button ignores clicks and keys until the dialog clears it.
#include "kd_internal.h"
#include "kovicon.h"

#include <cstring>

namespace {

// Positions in the control's property block; kButtonFields is its size. Two orders matter:
// load_faces fills the four icon fields by counting up from Icon1, and button_set_colour writes a
// colour's Set flag at the field right after the colour.
enum ButtonField {
  Icon1, Icon2, Icon1Down, Icon2Down, Font, State, ParentInst, Hint, Track, FaceColour, FaceSet, CheckedColour,
  CheckedSet, ButtonColour2, ButtonColour2Set, ButtonColour3, ButtonColour3Set, ButtonTextColour, FaceL, FaceT, FaceR, FaceB, ButtonSnapSize,
  ButtonSnapHandle, SnapL, SnapT, SnapR, SnapB, ButtonText, kButtonFields
};
// The bits of State. They match the ODS_ values of an owner-draw item, so button_paint hands State
// to the painter as itemState unchanged.
constexpr DWORD kPressed = 1, kDisabled = 4, kChecked = 8, kFocus = 16;
constexpr DWORD kTextOnly = 0x0001, kSolidFace = 0x0002, kButtonTransparent = 0x0010, kLatching = 0x0100,
                kRadio = 0x0200, kCheckDialog = 0x0400, kPush = 0x0800, kCheckSelf = 0x1000, kCheckedState = 0x4000,
                kBorderless = 0x8000;
// kTrackDown marks a press that began on this button. While kTrackSuppress is set, click still
// changes and repaints the button but sends no BN_CLICKED.
constexpr DWORD kTrackDown = 8, kTrackSuppress = 4;

int button_slot() { return KD_superslot(); }
DWORD button_get(HWND h, int f) { return KD_get(h, button_slot(), f); }
void button_set(HWND h, int f, DWORD v) { KD_set(h, button_slot(), f, v); }
// The low word holds the class's own style bits; the WS_ bits above it are masked off.
DWORD button_style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0xFFFF; }

bool check_kind(DWORD st) { return (st & (kRadio | kCheckDialog | kCheckSelf)) != 0; }
// Wider than check_kind: latching and checked-state buttons keep a check too, though they are
// drawn as push buttons.
bool checkable(DWORD st) { return (st & (kRadio | kCheckDialog | kCheckSelf | kLatching | kCheckedState)) != 0; }
bool push_kind(DWORD st) { return !check_kind(st); }
bool latched(HWND h) { return (button_style_of(h) & kLatching) && (button_get(h, State) & kChecked); }

// Changes the bit without painting; the caller picks the hint and repaints.
void set_state(HWND h, DWORD bit, bool on) {
  DWORD s = button_get(h, State);
  button_set(h, State, on ? (s | bit) : (s & ~bit));
}

void load_faces(HWND h) {
  DWORD st = button_style_of(h);
  if (st & kTextOnly) return;
  const char* named[4] = {nullptr, nullptr, nullptr, nullptr};
  // The names follow the field order: on, off, on pressed, off pressed. state_face depends on this
  // order.
  if (st & (kCheckDialog | kCheckSelf)) named[0] = "CHECKON", named[1] = "CHECKOFF", named[2] = "CHECKONDN", named[3] = "CHECKOFFDN";
  else if (st & kRadio) named[0] = "BUTTONON", named[1] = "BUTTONOFF", named[2] = "BUTNONDN", named[3] = "BUTNOFFDN";
  if (named[0]) {
    for (int i = 0; i < 4; ++i) button_set(h, Icon1 + i, IL_LoadIcon(named[i]));
    return;
  }
  // Push kinds: icon N and its second face (disabled face, or checked face of
  // the latching and checked-state kinds).
  int id = GetDlgCtrlID(h);
  // Examples: a plain push button with id 12 takes icon 62 as its second face, a latching one with
  // id 12 takes 1012, and a plain one with id 120 takes 1120.
  int second = (id < 50 && !(st & (kLatching | kCheckedState))) ? id + 50 : id + 1000;
  button_set(h, Icon1, IL_LoadIcon(MAKEINTRESOURCE(static_cast<UINT>(id))));
  button_set(h, Icon2, IL_LoadIcon(MAKEINTRESOURCE(static_cast<UINT>(second))));
}

void release_faces(HWND h) {
  for (int f : {Icon1, Icon2, Icon1Down, Icon2Down}) {
    if (HICON i = static_cast<HICON>(button_get(h, f))) DestroyIcon(i);
    // Zeroing the field keeps a later release or replacement from destroying the same icon twice.
    button_set(h, f, 0);
  }
}

// Hint reaches the painter as itemAction: 1 draws the whole button, 2 the change of pressed state,
// 4 the change of focus. UpdateWindow paints at once, so the hint is used before another call can
// overwrite it.
void repaint(HWND h, DWORD hint, bool button_erase) {
  // A button not shown yet (focus given in WM_INITDIALOG) has never been
  // drawn: its first paint must draw it whole, not only the focus ring.
  button_set(h, Hint, IsWindowVisible(h) ? hint : 1);
  InvalidateRect(h, nullptr, button_erase ? TRUE : FALSE);
  UpdateWindow(h);
}

// The caller owns the brush. The bitmap can go at once because a pattern brush does not need it
// after creation.
HBRUSH lcd_brush(HWND h) {
  HBITMAP lcd = IL_LoadBitmap("LCD");
  if (!lcd) return 0;
  HBRUSH br = CreatePatternBrush(lcd);
  DeleteObject(lcd);
  return br;
}

// The face of a check or radio button for its state.
HICON state_face(HWND h) {
  DWORD s = button_get(h, State);
  bool on = (s & kChecked) != 0, down = (s & kPressed) != 0;
  return static_cast<HICON>(button_get(h, on ? (down ? Icon1Down : Icon1) : (down ? Icon2Down : Icon2)));
}

void button_paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!GetWindowLong(h, button_slot())) {
    EndPaint(h, &ps);
    return;
  }
  DWORD st = button_style_of(h), state = button_get(h, State);
  std::string text = KD_text(h, button_slot(), ButtonText);
  if (text.size() > 79) text.resize(79);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  // A Hint of 0, as set at creation, counts as 1, so the first paint is a whole one.
  item.itemAction = button_get(h, Hint) ? button_get(h, Hint) : 1;
  item.itemState = state;
  item.hwndItem = h;
  item.hDC = dc;
  GetClientRect(h, &item.rcItem);
  COLORREF tc = button_get(h, ButtonTextColour);
  UXBUTTON b{};
  b.item = &item;
  b.text = text.c_str();
  // The Set flag is needed because 0 is a valid colour (black) and cannot mean "not set".
  b.face = button_get(h, FaceSet) ? button_get(h, FaceColour) : 0xC0C0C0;
  b.highlight = button_get(h, ButtonColour2Set) ? button_get(h, ButtonColour2) : static_cast<COLORREF>(-1);
  b.shadow = button_get(h, ButtonColour3Set) ? button_get(h, ButtonColour3) : static_cast<COLORREF>(-1);
  b.font = static_cast<HFONT>(button_get(h, Font));
  HBRUSH own = 0;
  if (check_kind(st)) {
    b.icon = state_face(h);
    b.face = 0xC0C0C0;
    // Check and radio buttons have a fixed grey face, so text of that same grey is turned black to
    // stay readable.
    if (tc == 0xC0C0C0) tc = 0;
    b.border = 0;
    b.brush = (st & kSolidFace) ? 0 : static_cast<HBRUSH>(-1);
  } else {
    b.icon = static_cast<HICON>(button_get(h, Icon1));
    b.disabledicon = static_cast<HICON>(button_get(h, Icon2));
    b.border = (st & kBorderless) ? 0 : 1;
    b.brush = (st & kBorderless) ? ((st & kSolidFace) ? 0 : static_cast<HBRUSH>(-1)) : 0;
    bool checked_kind = (st & (kLatching | kCheckedState)) != 0;
    if (checked_kind && (state & kChecked)) {
      // A checked button of the checked-state kind, while held down, skips both the checked colour
      // and the LCD pattern.
      if ((st & kCheckedState) && !(st & kLatching) && (state & kPressed)) {
        b.brush = static_cast<HBRUSH>(-1);
      } else if (button_get(h, CheckedSet)) {
        b.face = button_get(h, CheckedColour);
      } else {
        own = lcd_brush(h);
        b.brush = own;
        // As a COLORREF this is cyan (blue and green full, red 0). Text of the same colour turns
        // black below.
        b.face = 0xFFFF00;
        b.kind = 2;
        if (tc == 0xFFFF00) tc = 0;
      }
    }
  }
  item.itemData = tc;
  UX_drawbutton(&b);
  if (own) DeleteObject(own);
  // The rectangle is read back after the painter has run; button_erase uses it as the clip for the
  // next erase.
  button_set(h, FaceL, static_cast<DWORD>(item.rcItem.left));
  button_set(h, FaceT, static_cast<DWORD>(item.rcItem.top));
  button_set(h, FaceR, static_cast<DWORD>(item.rcItem.right));
  button_set(h, FaceB, static_cast<DWORD>(item.rcItem.bottom));
  // For these kinds the focus bit lasts for one paint; the next WM_SETFOCUS sets it again.
  if (check_kind(st) && !(st & kSolidFace)) set_state(h, kFocus, false);
  // Paints that the system asks for later come without repaint, so they must find the whole-draw
  // hint.
  button_set(h, Hint, 1);
  EndPaint(h, &ps);
}

// The transparent erase: the parent's pixels under the largest area that a
// face and a 30-character text can take, copied back over the last face.
void button_erase(HWND h, HDC dc) {
  // The snapshot is taken at the first erase and kept until WM_DESTROY. If KD_snaptake stored
  // nothing, the next erase tries again.
  if (!button_get(h, ButtonSnapHandle)) {
    RECT rc;
    GetClientRect(h, &rc);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = h;
    item.hDC = dc;
    item.rcItem = rc;
    UXBUTTON b{};
    b.item = &item;
    b.text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    b.icon = static_cast<HICON>(button_get(h, Icon1));
    b.border = 1;
    RECT tr{};
    int ix = 0, iy = 0;
    UINT fmt = 0;
    BOOL onparent = FALSE;
    RECT area = rc;
    // When the layout call returns nonzero, the area stays the client rectangle.
    if (UX_setbuttondata(&b, FALSE, &tr, &ix, &iy, &fmt, &onparent) == 0) UnionRect(&area, &rc, &tr);
    button_set(h, SnapL, static_cast<DWORD>(area.left));
    button_set(h, SnapT, static_cast<DWORD>(area.top));
    button_set(h, SnapR, static_cast<DWORD>(area.right));
    button_set(h, SnapB, static_cast<DWORD>(area.bottom));
    KD_snaptake(h, button_slot(), ButtonSnapSize, ButtonSnapHandle, area);
  }
  RECT face{static_cast<LONG>(button_get(h, FaceL)), static_cast<LONG>(button_get(h, FaceT)), static_cast<LONG>(button_get(h, FaceR)),
            static_cast<LONG>(button_get(h, FaceB))};
  // Before the first paint the stored face is all zeros, so the whole client area is restored
  // instead.
  if (IsRectEmpty(&face)) GetClientRect(h, &face);
  KD_snaprestore(h, button_slot(), ButtonSnapSize, ButtonSnapHandle, dc,
                 POINT{static_cast<LONG>(button_get(h, SnapL)), static_cast<LONG>(button_get(h, SnapT))}, &face);
}

void click(HWND h) {
  // The self-checking kind toggles before the parent is told, so a BN_CLICKED handler that sends
  // BM_GETCHECK reads the new state. The other kinds leave the check to the dialog's BM_SETCHECK.
  // The callers do not touch the window after click returns.
  if (button_style_of(h) & kCheckSelf) set_state(h, kChecked, !(button_get(h, State) & kChecked));
  repaint(h, 1, true);
  if (!(button_get(h, Track) & kTrackSuppress)) KD_notify(h, BN_CLICKED);
}

bool inside(HWND h, LPARAM lp) {
  RECT rc;
  GetClientRect(h, &rc);
  // With the mouse captured, points can lie left of or above the client area. The cast to short
  // keeps their sign: 0xFFFB becomes -5, not 65531.
  POINT pt{static_cast<short>(LOWORD(static_cast<DWORD>(lp))), static_cast<short>(HIWORD(static_cast<DWORD>(lp)))};
  return PtInRect(&rc, pt) != FALSE;
}

// A check or radio button changes to another icon when pressed, so it is drawn whole; a push
// button needs just the pressed-state hint.
void press_look(HWND h) {
  if (push_kind(button_style_of(h))) repaint(h, 2, false);
  else repaint(h, 1, false);
}

void button_down(HWND h) {
  button_set(h, Track, button_get(h, Track) | kTrackDown);
  SetCapture(h);
  // SetFocus sends WM_SETFOCUS, which repaints at once with the focus hint, so this happens before
  // the pressed bit is set.
  SetFocus(h);
  set_state(h, kPressed, true);
  if (latched(h)) {  // a checked latching button stops here
    // With Track cleared, mouse_move ignores the rest of this press.
    button_set(h, Track, 0);
    return;
  }
  press_look(h);
}

void mouse_move(HWND h, WPARAM wp, LPARAM lp) {
  if (!(button_get(h, Track) & kTrackDown) || !(wp & MK_LBUTTON)) return;
  bool in = inside(h, lp), was = (button_get(h, State) & kPressed) != 0;
  // Repaints when the pointer crosses the edge, not on each move.
  if (in == was) return;
  set_state(h, kPressed, in);
  if (in && push_kind(button_style_of(h))) repaint(h, 2, false);
  else repaint(h, 1, in);
}

void button_up(HWND h, LPARAM lp) {
  button_set(h, Track, button_get(h, Track) & ~kTrackDown);
  ReleaseCapture();
  // Dragging off the button has already cleared kPressed in mouse_move, so a release out there
  // ends without a click.
  if (!(button_get(h, State) & kPressed)) return;
  if (latched(h)) return;
  set_state(h, kPressed, false);
  if (inside(h, lp)) click(h);
  else repaint(h, 1, false);
}

// Returns true when the key is used up here. A checked latching button swallows Enter and Space
// without any change.
bool key_down(HWND h, WPARAM vk) {
  if (vk != VK_RETURN && vk != VK_SPACE) return false;
  if (latched(h)) return true;
  set_state(h, kPressed, true);
  press_look(h);
  return true;
}

bool key_up(HWND h, WPARAM vk) {
  if (vk != VK_RETURN && vk != VK_SPACE) return false;
  // A key that went down while another control had the focus left no pressed bit here, so its
  // release does not click.
  if (!(button_get(h, State) & kPressed)) return true;
  set_state(h, kPressed, false);
  if (latched(h)) return true;
  click(h);
  return true;
}

LRESULT button_create(HWND h, WPARAM wp, LPARAM lp) {
  // The block must exist before any other field is written, since writes without one are ignored.
  // Returning -1 from WM_CREATE makes the window creation fail.
  if (!KD_propcreate(h, button_slot(), kButtonFields)) return -1;
  button_set(h, Hint, 0);
  button_set(h, ParentInst, static_cast<DWORD>(GetWindowLong(GetParent(h), GWL_HINSTANCE)));
  button_set(h, ButtonTextColour, GetSysColor(COLOR_BTNTEXT));
  load_faces(h);
  button_set(h, Font, KD_font(KdFont::Button));
  if (!IsWindowEnabled(h)) set_state(h, kDisabled, true);
  LRESULT r = CallWindowProc(KD_buttonproc(), h, WM_CREATE, wp, lp);
  auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
  // The creation name is sent as WM_SETTEXT so that the control keeps its own copy. An integer
  // resource id in its place is not a string pointer and is skipped.
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) SendMessage(h, WM_SETTEXT, 1, reinterpret_cast<LPARAM>(cs->lpszName));
  return r;
}

LRESULT set_check(HWND h, WPARAM wp) {
  bool was = (button_get(h, State) & kChecked) != 0, now = wp != 0;
  // Setting the same check again causes no repaint. No BN_CLICKED is sent either way.
  if (was == now) return 0;
  set_state(h, kChecked, now);
  repaint(h, 1, true);
  return 0;
}

// The control takes over the icon passed in: it is destroyed at the next replacement or at
// WM_DESTROY. Nothing is repainted here.
LRESULT replace_icon(HWND h, int field, WPARAM wp) {
  if (HICON old = static_cast<HICON>(button_get(h, field))) DestroyIcon(old);
  button_set(h, field, static_cast<DWORD>(wp));
  return 0;
}

LRESULT button_set_colour(HWND h, WPARAM which, LPARAM c) {
  // Any number other than 1, 2 or 3 selects the face colour.
  int f = which == 1 ? CheckedColour : which == 2 ? ButtonColour2 : which == 3 ? ButtonColour3 : FaceColour;
  button_set(h, f, static_cast<DWORD>(c));
  button_set(h, f + 1, 1);
  return 0;
}

}  // namespace

KOV_EXPORT LRESULT ICONBUTNWndFn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(h, button_slot(), msg, wp, &r)) return r;
  if (msg == WM_CREATE) return button_create(h, wp, lp);
  // Messages that come before WM_CREATE or after WM_DESTROY find no property block and go straight
  // to the system BUTTON procedure.
  if (!GetWindowLong(h, button_slot())) return CallWindowProc(KD_buttonproc(), h, msg, wp, lp);
  if (KD_textmessage(h, button_slot(), ButtonText, KD_buttonproc(), msg, wp, lp, &r)) return r;
  DWORD st = button_style_of(h);
  switch (msg) {
    case WM_DESTROY:
      // The text, snapshot and icon handles live in the property block, and KD_propdestroy frees
      // nothing they refer to, so they are released first.
      KD_textfree(h, button_slot(), ButtonText);
      KD_snapfree(h, button_slot(), ButtonSnapSize, ButtonSnapHandle);
      release_faces(h);
      KD_propdestroy(h, button_slot());
      break;
    case ICONBUTTON_SETICON: return replace_icon(h, Icon1, wp);
    case ICONBUTTON_SETDOWNICON: return replace_icon(h, Icon2, wp);
    case ICONBUTTON_SETTEXTCOLOR:
      button_set(h, ButtonTextColour, static_cast<DWORD>(lp));
      repaint(h, 1, true);
      return 0;
    case ICONBUTTON_SETCOLOR: return button_set_colour(h, wp, lp);
    case BM_GETCHECK:
      if (checkable(st)) return (button_get(h, State) & kChecked) ? 1 : 0;
      break;
    case BM_SETCHECK:
      if (checkable(st)) return set_check(h, wp);
      break;
    case BM_SETSTATE:
      // Sets the bit without a repaint; check, radio and checked-state kinds ignore the message.
      if (!(st & (kRadio | kCheckDialog | kCheckSelf | kCheckedState))) set_state(h, kPressed, wp != 0);
      return 0;
    // Not passed on: the system procedure would write its own button style over the low style bits
    // that this class reads.
    case BM_SETSTYLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_BUTTON | (check_kind(st) ? DLGC_RADIOBUTTON : 0);
    case WM_SETFONT:
      // A zero handle brings back the default font. The control does not delete the font it is
      // given.
      button_set(h, Font, wp ? static_cast<DWORD>(wp) : KD_font(KdFont::Button));
      if (lp) repaint(h, 1, true);
      return 1;
    case WM_GETFONT: return button_get(h, Font);
    case WM_LBUTTONDOWN: button_down(h); return 0;
    case WM_MOUSEMOVE: mouse_move(h, wp, lp); return 0;
    case WM_LBUTTONUP: button_up(h, lp); return 0;
    case WM_LBUTTONDBLCLK: return 0;
    case WM_KEYDOWN:
      if (key_down(h, wp)) return 0;
      break;
    case WM_KEYUP:
      if (key_up(h, wp)) return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      set_state(h, kFocus, msg == WM_SETFOCUS);
      repaint(h, 4, false);
      return 0;
    case WM_ENABLE:
      set_state(h, kDisabled, !wp);
      // The background is erased when the button becomes enabled, not when it is disabled.
      repaint(h, 1, wp != 0);
      return 0;
    case WM_MOUSEACTIVATE:
      SetCapture(h);
      SetFocus(h);
      return MA_ACTIVATE;
    case WM_ERASEBKGND:
      if (st & kButtonTransparent) button_erase(h, static_cast<HDC>(wp));
      else break;
      return 1;
    case WM_PAINT:
      button_paint(h);
      return 0;
    default:
      break;
  }
  return CallWindowProc(KD_buttonproc(), h, msg, wp, lp);
}
KOV_ORDINAL(7, ICONBUTNWndFn);

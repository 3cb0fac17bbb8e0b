// KOVVIEW: the page viewer control. It owns a utility context and a page
// display of the display library, shows a fax page file or a text file as a
// preview, and turns its scroll bars, keys and double clicks into the
// display's operations.
#include "kd_internal.h"
#include "kovlib1.h"

#include <cstdio>

namespace {

// Shows one file at a time by passing requests to the display library, and remembers for the
// window its context, flags, mode index, file kind and the atom of the file name. view_create
// opens the context, then the display on it; destroy closes them in reverse. dispfile checks a
// file, hands it over and sets kShowing, without which view_paint leaves the window empty. The
// mode is held twice, as kModeIndex here and as displaymode in the DPINFO, and set_mode writes
// both.
constexpr int kSlot = 20, kViewFields = 8;
// Fields of the property block.
constexpr int kAtom = 0, kContext = 1, kFlags = 2, kModeIndex = 3, kKind = 4;
// Flags.
constexpr DWORD kCaptured = 0x01, kReady = 0x10, kShowing = 0x20;
// Mode index 0-3 to the display's modes: fit window, fit width, half, full.
constexpr SHORT kModes[4] = {DP_FITWINDOW, DP_FITWIDTH, DP_HALFSIZE, DP_FULLSIZE};

HULINFO context(HWND h) { return static_cast<HULINFO>(KD_get(h, kSlot, kContext)); }
DWORD flags(HWND h) { return KD_get(h, kSlot, kFlags); }
void set_flags(HWND h, DWORD f) { KD_set(h, kSlot, kFlags, f); }

// The first match wins: bits 3 give index 2, half size, and 0 gives index 0, fit window.
int index_from_bits(DWORD bits) {
  if (bits & 0x0001) return 2;
  if (bits & 0x0002) return 3;
  if (bits & 0x0004) return 1;
  return 0;
}

void set_mode(HWND h, DWORD bits) {
  int index = index_from_bits(bits);
  KD_set(h, kSlot, kModeIndex, static_cast<DWORD>(index));
  DPINFO* dp = nullptr;
  // A successful DP_getdpinfo is paired with DP_unlockdpinfo. If it fails there is nothing to
  // unlock, and the index is still kept.
  if (DP_getdpinfo(h, &dp, nullptr) == 0) {
    dp->displaymode = kModes[index];
    DP_unlockdpinfo(h);
  }
}

LRESULT view_create(HWND h) {
  if (!KD_propcreate(h, kSlot, kViewFields)) return -1;
  HULINFO ctx = 0;
  if (UL_open(&ctx) != 0) return -1;
  UL_setenvpath(ctx);
  KD_set(h, kSlot, kContext, ctx);
  DP_open(ctx, h);
  for (SHORT slot : {ULSLOT_MAINWND, ULSLOT_DLGPARENT, ULSLOT_STATUSWND, ULSLOT_DEBUGWND})
    UL_sethandle(ctx, h, slot);
  // Comes after DP_open, since set_mode also writes to the display's own data for this window.
  set_mode(h, static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & 0xFFFF);
  set_flags(h, kReady);
  return 0;
}

void destroy(HWND h) {
  HULINFO ctx = context(h);
  if (ctx) {
    // The display goes before the context it was opened with, and the block last, because the
    // handles are read from it.
    DP_close(ctx, h, 1);
    UL_close(ctx);
  }
  if (ATOM a = static_cast<ATOM>(KD_get(h, kSlot, kAtom))) GlobalDeleteAtom(a);
  for (int f : {kAtom, kContext, kFlags, kModeIndex, kKind}) KD_set(h, kSlot, f, 0);
  KD_propdestroy(h, kSlot);
}

LRESULT dispfile(HWND h, WPARAM bits, const char* file) {
  HULINFO ctx = context(h);
  char name[UL_PATHSIZE];
  // A null name counts as empty, and a longer one is cut to UL_PATHSIZE - 1 characters.
  std::snprintf(name, sizeof name, "%s", file ? file : "");
  if (!name[0]) {
    KD_set(h, kSlot, kKind, 0);
    DP_clearwindow(ctx, h);
    set_flags(h, flags(h) & ~kShowing);
    return 1;
  }
  SHORT exists = 0, kind = 0;
  UL_checkfileexist(name, &exists);
  // These checks come before any field changes, so a refused file leaves the page on show, its
  // kind and its mode as they were.
  if (!exists || UL_checkfile(ctx, name, &kind) != 0 || (kind != 1 && kind != 2)) return 0;
  // Global atoms are not freed with the window, so the old name's atom is deleted before a new one
  // is stored.
  if (ATOM a = static_cast<ATOM>(KD_get(h, kSlot, kAtom))) GlobalDeleteAtom(a);
  KD_set(h, kSlot, kKind, static_cast<DWORD>(kind));
  KD_set(h, kSlot, kAtom, 0);
  // Set before DP_dispfile, so the new file comes up in this mode; 0 keeps the present one.
  if (bits) set_mode(h, static_cast<DWORD>(bits));
  KD_set(h, kSlot, kAtom, GlobalAddAtomA(name));
  DP_dispfile(ctx, name, "", h);
  set_flags(h, flags(h) | kShowing);
  return 1;
}

void view_paint(HWND h) {
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  // BeginPaint and EndPaint run even with nothing to show; otherwise the region would stay invalid
  // and WM_PAINT would keep coming.
  if ((flags(h) & (kReady | kShowing)) == (kReady | kShowing)) DP_disp(context(h), &ps, h);
  EndPaint(h, &ps);
  if ((flags(h) & (kReady | kShowing)) == (kReady | kShowing)) UX_drawwindowborder(h);
}

// A double click on a shown fax page steps through the four modes.
void double_click(HWND h) {
  if (KD_get(h, kSlot, kKind) != 1) return;
  DPINFO* dp = nullptr;
  if (DP_getdpinfo(h, &dp, nullptr) != 0) return;
  SHORT format = dp->format;
  DP_unlockdpinfo(h);
  if (format != 1 && format != 2) return;
  // After full size, index 3, the sum 4 wraps to 0, fit window.
  int index = (static_cast<int>(KD_get(h, kSlot, kModeIndex)) + 1) % 4;
  KD_set(h, kSlot, kModeIndex, static_cast<DWORD>(index));
  DP_changedisplay(context(h), kModes[index], 0, 0, h);
}

void scroll(HWND h, UINT msg, WPARAM wp) {
  // The columns follow the scroll codes 0 to 3, line up to page down, so the code is the index: a
  // vertical page down, 3, becomes VK_NEXT.
  static const UINT keys[2][4] = {{VK_LEFT, VK_RIGHT, VK_END, VK_HOME}, {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT}};
  const bool vertical = msg == WM_VSCROLL;
  const UINT code = LOWORD(wp);
  HULINFO ctx = context(h);
  if (code <= SB_PAGEDOWN) {
    DP_charinput(ctx, h, keys[vertical ? 1 : 0][code]);
  } else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    // The capture taken while the thumb moves is held until SB_ENDSCROLL arrives.
    SetCapture(h);
    set_flags(h, flags(h) | kCaptured);
    SHORT pos = static_cast<SHORT>(HIWORD(wp));
    if (vertical) DP_trackvertical(ctx, h, pos);
    else DP_trackhorizontal(ctx, h, pos);
  } else if (code == SB_ENDSCROLL) {
    ReleaseCapture();
    set_flags(h, flags(h) & ~kCaptured);
  }
}

}  // namespace

KOV_EXPORT LRESULT VIEWERWndFn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(h, kSlot, msg, wp, &r)) return r;
  switch (msg) {
    case WM_CREATE: return view_create(h);
    case WM_DESTROY: destroy(h); break;
    case KOVVIEW_DISPFILE: return dispfile(h, wp, reinterpret_cast<const char*>(lp));
    case KOVVIEW_SETMODE: set_mode(h, static_cast<DWORD>(wp)); return 1;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_PAINT: view_paint(h); return 0;
    case WM_LBUTTONDBLCLK: double_click(h); return 0;
    case WM_KEYUP: DP_charinput(context(h), h, static_cast<UINT>(wp)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: scroll(h, msg, wp); return 0;
    case WM_LBUTTONUP: SetFocus(h); return 0;
    default: break;
  }
  return DefWindowProc(h, msg, wp, lp);
}
KOV_ORDINAL(13, VIEWERWndFn);

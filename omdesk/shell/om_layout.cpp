// The main window's children placed whenever it changes size (work area,
// status area with its three texts), the counts texts, the views that come
// and go in the work area, the status line, and the always-open services.
#include "omshellhooks.h"
#include "omnotbuilt.h"
#include "ormbar.h"
#include "omabout.h"
#include "omviews.h"

#include "kovde.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>

namespace {

// In these two, right and bottom hold width and height, not edges, which is why move hands them to
// MoveWindow as they are. savedRect below holds real screen edges.
RECT workRect = {}, faxRect = {};
// The buttons are positions in the bar, -1 for none: viewButton belongs to the chosen view,
// pressedButton is the one held down. keepSize at 1 blocks both fitting and restoring.
SHORT viewButton = -1, pressedButton = -1, keepSize = 0, savePlacement = 1;
RECT savedRect = {};
HWND fittedView = 0;  // the view the window was fitted around since it opened
SHORT minTrackW = 0, minTrackH = 0;

void move(HWND w, const RECT& r) { MoveWindow(w, r.left, r.top, r.right, r.bottom, TRUE); }

}  // namespace

SHORT sendCount = 0, totalCount = 0;
SHORT faxHeight = 20;

// 61536 (the system menu's Close) shows and keeps 709 "Terminating program".
// Without the status-line control nothing is shown and 0 comes back.
SHORT ORM_setstatus(HULINFO ctx, SHORT id) {
  // 61536 does not fit a signed 16-bit SHORT and arrives as -4000, so the test is made against
  // that value.
  if (id == 61536 - 65536) id = ORM_STATUSTERMINATE;
  // A destroyed control ends the call with ORM.status unchanged. A handle of 0 goes on: the id is
  // recorded and the old one returned, just without display.
  if (ORM.hWndStatus && !IsWindow(ORM.hWndStatus)) return 0;
  SHORT before = ORM.status;
  ORM.status = id;
  char text[UL_INIVALUESIZE] = {};
  // A missing text shows an empty line.
  if (UL_loadmessage(ctx, text, "KOVLANG", static_cast<UINT>(id)) != 0) text[0] = 0;
  char line[80];
  std::snprintf(line, sizeof line, "%s%s", text, ORM.statusSuffix);
  if (ORM.hWndStatus) SetWindowText(ORM.hWndStatus, line);
  return before;
}

ULERROR ORM_layout(HULINFO ctx) {
  if (!ORM.hWndMain || IsIconic(ORM.hWndMain)) return 0;
  RECT c;
  GetClientRect(ORM.hWndMain, &c);
  ORM.mainClient = c;
  int w = c.right - c.left, h = c.bottom - c.top;
  faxRect = RECT{0, h - faxHeight, w, faxHeight};
  barW = static_cast<SHORT>(w);
  if (ORM.hWndAction) MoveWindow(ORM.hWndAction, barX, barY, barW, barH, TRUE);
  // With a 640 by 480 client area, a bar 40 high at the top and faxHeight 20, the work area starts
  // at 40 and is 420 high, ending at 460 where the status area begins.
  RECT work{c.left, barY + barH, w, h - faxHeight - barH};
  workRect = work;
  if (ORM.hWndWork) move(ORM.hWndWork, workRect);
  // Comes after the work window was moved, since its new client height is what the debug window
  // gets.
  if (OM_debugflag && !IsZoomed(ORM.hWndMain) && ORM.hWndDebug) {
    RECT wc;
    GetClientRect(ORM.hWndWork, &wc);
    ORM_placedebug(ctx, static_cast<SHORT>(wc.bottom - wc.top));
  }
  if (ORM.hWndFax) move(ORM.hWndFax, faxRect);
  return ORM_showfaxcounts(ctx);
}

ULERROR ORM_showfaxcounts(HULINFO ctx) {
  if (!ORM.hWndFax) return 0;
  RECT r;
  GetClientRect(ORM.hWndFax, &r);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  char out[UL_INIVALUESIZE] = " out of ", sent[UL_INIVALUESIZE] = " sent ";
  UL_loadmessage(ctx, out, "KOVLANG", 303);
  UL_loadmessage(ctx, sent, "KOVLANG", 304);
  char counts[200], recv[256] = {};
  std::snprintf(counts, sizeof counts, "%d%s%d%s", sendCount, out, totalCount, sent);
  ORM_getrecvstatus(ctx, recv);
  int m = r.left + (r.right - r.left) / 2;
  int textw = static_cast<int>(std::strlen(counts)) * 7;
  // The width is estimated at 7 pixels a character plus charWidth. In an area 640 wide, 16
  // characters and a charWidth of 8 give 320 + 8 + 112 = 440; the receive text takes the remaining
  // 200. The cap keeps its width from going negative.
  int end = m + charWidth + textw < r.right ? m + charWidth + textw : r.right;
  int hgt = r.bottom - r.top;
  MoveWindow(ORM.hWndStatus, r.left, r.top, m - r.left, hgt, TRUE);
  MoveWindow(ORM.hWndCount, m, r.top, end - m, hgt, TRUE);
  MoveWindow(ORM.hWndRecv, end, r.top, r.right - end, hgt, TRUE);
  SetWindowText(ORM.hWndCount, counts);
  SetWindowText(ORM.hWndRecv, recv);
  return 0;
}

ULERROR ORM_releasebutton(HULINFO) {
  if (ORM.hWndAction) SendMessage(ORM.hWndAction, WM_USER, static_cast<WPARAM>(pressedButton), 1);
  pressedButton = -1;
  return 0;
}

ULERROR ORM_fitmodeless(HULINFO, HWND view) {
  if (!keepSize && view && IsWindow(view) && ORM.hWndMain) {
    RECT wr{}, vr{}, mr{};
    GetWindowRect(ORM.hWndWork, &wr);
    GetWindowRect(view, &vr);
    GetWindowRect(ORM.hWndMain, &mr);
    // Keeps what the main window has around the work area. A view 400 wide, with a work area of
    // 600 in a window of 608, gives 408. The height also allows for two borders.
    const int nw = (vr.right - vr.left) - (wr.right - wr.left) + (mr.right - mr.left);
    const int nh =
        (vr.bottom - vr.top) + 2 * GetSystemMetrics(SM_CYBORDER) - (wr.bottom - wr.top) + (mr.bottom - mr.top);
    // A view already fitted (announced a second time, by its own open
    // notice) leaves the remembered placement as it is, and the window too
    // unless the work area was laid out to another size since: remembering
    // the fitted rectangle would keep the window at the view's size after
    // the view closes.
    if (nw != mr.right - mr.left || nh != mr.bottom - mr.top) {
      if (savePlacement && view != fittedView) savedRect = mr;
      MoveWindow(ORM.hWndMain, mr.left, mr.top, nw, nh, TRUE);
    }
    fittedView = view;
  }
  if (view) SetFocus(view);
  return 0;
}

ULERROR ORM_restoreplacement(HULINFO) {
  // The remembered rectangle is not cleared after use, so a later close can go back to it.
  if (!IsRectEmpty(&savedRect) && !keepSize && ORM.hWndMain)
    MoveWindow(ORM.hWndMain, savedRect.left, savedRect.top, savedRect.right - savedRect.left,
               savedRect.bottom - savedRect.top, TRUE);
  return 0;
}

ULERROR ORM_modelessstate(HULINFO ctx, SHORT mode, HWND view) {
  if (mode == 1) {
    if (viewButton >= 0) {
      // The old button comes up before the new one goes down, so pressedButton can stand for the
      // one that is held.
      if (pressedButton >= 0) ORM_releasebutton(ctx);
      if (ORM.hWndAction) SendMessage(ORM.hWndAction, WM_USER, static_cast<WPARAM>(viewButton), 0);
      pressedButton = viewButton;
    }
    return ORM_fitmodeless(ctx, view);
  }
  if (mode == 2) {
    if (viewButton >= 0) {
      // No pressed button means the view failed before mode 1 was reached, so the chosen button is
      // reset directly.
      if (pressedButton < 0) ORM_setbuttonstate(viewButton, 1);
      else ORM_releasebutton(ctx);
    }
    // Must run before keepSize is set below, which would block it. When ORM_precommand has set
    // keepSize for a change of views, the window keeps its size here.
    ORM_restoreplacement(ctx);
    // A later restore brings the window back at least at its smallest size.
    // Nothing remembered stays nothing: grown, an empty rectangle would be
    // taken for one and the next close would shrink the window to it.
    if (!IsRectEmpty(&savedRect)) {
      // With a smallest width of 500, a remembered span from 100 to 400 becomes 100 to 600; the
      // left edge stays.
      if (savedRect.right - savedRect.left < minTrackW) savedRect.right = savedRect.left + minTrackW;
      if (savedRect.bottom - savedRect.top < minTrackH) savedRect.bottom = savedRect.top + minTrackH;
    }
    ORM.hDlgModeless = 0;
    fittedView = 0;
    keepSize = 1;
    pressedButton = -1;
    viewButton = -1;
    return 0;
  }
  return 1;
}

void ORM_setmintrack(SHORT width, SHORT height) {
  minTrackW = width;
  minTrackH = height;
}

void ORM_viewstate(ORMVIEWSTATE* out) {
  out->viewButton = viewButton;
  out->pressedButton = pressedButton;
  out->keepSize = keepSize;
  out->savePlacement = savePlacement;
  out->savedRect = savedRect;
}

ULERROR ORM_placedebug(HULINFO, SHORT height) {
  if (height <= 0 || !ORM.hWndWork || !ORM.hWndDebug) return 0;
  RECT c{};
  GetClientRect(ORM.hWndWork, &c);
  MoveWindow(ORM.hWndDebug, c.left, c.bottom - height, c.right - c.left, height, TRUE);
  return 0;
}

ULERROR ORM_childplacement(HULINFO, HWND parent, SHORT kind, SHORT wnum, SHORT wden, SHORT hnum, SHORT hden,
                           SHORT* x, SHORT* y, SHORT* width, SHORT* height) {
  RECT c = ORM.mainClient;
  if (parent) GetClientRect(parent, &c);
  const int basew = (c.right - c.left) - 2 * ORM.borderX;
  const int baseh = (c.bottom - c.top) - 2 * ORM.borderY;
  auto size = [](int base, SHORT num, SHORT den) {
    // A part below 1 means the whole base, a denominator of 1 means pixels, and anything else a
    // fraction. On a base of 600, 0/0 gives 600, 120/1 gives 120 and 2/3 gives 400.
    if (num < 1 || den < 1) return base;
    if (den == 1) return static_cast<int>(num);
    return num * base / den;
  };
  int w = size(basew, wnum, wden), h = size(baseh, hnum, hden);
  int px = *x, py = *y;
  // Kinds 1 and 3 sit at the top left, 2 at the bottom left and 4 at the top right; any other kind
  // keeps the caller's x and y.
  if (kind == 1 || kind == 3) {
    px = 0;
    py = 0;
  } else if (kind == 2) {
    px = 0;
    py = c.bottom - h;
  } else if (kind == 4) {
    px = c.right - w;
    py = 0;
  }
  // A child too wide for its parent is cut to the base width: with a client width of 600 and
  // borders of 4, a kind 4 child of 700 would start at -100 and becomes 592 wide at 0.
  if (px < 0) {
    px = 0;
    w = basew;
  }
  if (w < 1) w = GetSystemMetrics(SM_CXFRAME);
  if (py < 0) {
    py = 0;
    h = baseh;
  }
  if (h < 1) h = GetSystemMetrics(SM_CYFRAME);
  *x = static_cast<SHORT>(px);
  *y = static_cast<SHORT>(py);
  *width = static_cast<SHORT>(w);
  *height = static_cast<SHORT>(h);
  return 0;
}

SHORT ORM_paintbackground(HULINFO, HWND window, HDC dc) {
  UX_drawbackgnd(window, dc, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  return 1;
}

ULERROR ORM_sizehook(HULINFO, HWND, UINT, WPARAM, LPARAM, SHORT* handled) {
  *handled = 0;
  return 0;
}

ULERROR ORM_keyhook(HULINFO, HWND, UINT, WPARAM, LPARAM, SHORT* handled) {
  *handled = 0;
  return 0;
}

LRESULT ORM_faxwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

LRESULT ORM_imagewndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

ULERROR ORM_precommand(HULINFO ctx, WORD id, LPARAM) {
  // Set when one view command follows another, so that closing the old view does not bounce the
  // window back to its remembered size before the new view is fitted.
  keepSize = (id == 1001 || id == 606 || id == 1022) && pressedButton >= 0 ? 1 : 0;
  return OM_viewhooks.wndcancel ? OM_viewhooks.wndcancel(ctx) : 0;
}

ULERROR ORM_setviewbutton(HULINFO, WORD id) {
  // Must match kButtons in order, since both give positions in the same bar. An id not listed
  // leaves viewButton at -1, and no button is pressed for it.
  static const SHORT buttons[20] = {1001, 606, 1022, 1052, 588, 1030, 1019, 1213, 661, 0};
  viewButton = -1;
  for (SHORT i = 0; i < 20 && buttons[i] >= 1; ++i) {
    if (buttons[i] == id) {
      viewButton = i;
      break;
    }
  }
  return 0;
}

void ORM_viewplacement(SHORT saveplacement, SHORT keepsize) {
  savePlacement = saveplacement;
  keepSize = keepsize;
}

void ORM_setkeepsize(SHORT keepsize) { keepSize = keepsize; }

ULERROR ORM_checkmenu(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ORM_HANDLEMAIN);
  HMENU menu = w ? GetMenu(static_cast<HWND>(w)) : 0;
  if (menu) ORM_setmenustates(ctx, menu);
  return 0;
}

ULERROR ORM_alwaysopen2(HULINFO ctx) {
  // DE_open is tried only once L2_start has succeeded.
  ULERROR rc = L2_start(ctx);
  if (!rc) rc = DE_open(ctx);
  if (rc) UL_errmsg(ctx, "ORM_alwaysopen2", rc);
  return rc;
}

ULERROR ORM_alwaysclose2(HULINFO ctx) {
  L2_shutdown();
  DE_close(ctx);
  ORM_libclosehook(ctx);
  return 0;
}

ULERROR ORM_resetsys(HULINFO ctx) {
  SHORT before = ORM_setstatus(ctx, 5666);
  // Does the same reset as cleanup_command, but without asking first and without posting the
  // refresh messages.
  ULERROR rc = PD_resetsys(ctx, 0);
  if (before) ORM_setstatus(ctx, before);
  return rc;
}

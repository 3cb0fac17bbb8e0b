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

#include <cstdio>
#include <cstring>

namespace {

RECT g_workRect = {}, g_faxRect = {};
SHORT g_viewButton = -1, g_pressedButton = -1, g_keepSize = 0, g_savePlacement = 1;
RECT g_savedRect = {};

void move(HWND w, const RECT& r) { MoveWindow(w, r.left, r.top, r.right, r.bottom, TRUE); }

}  // namespace

SHORT g_sendCount = 0, g_totalCount = 0;
SHORT ORM_faxHeight = 20;

// 61536 (the system menu's Close) shows and keeps 709 "Terminating program".
// Without the status-line control nothing is shown and 0 comes back.
SHORT ORM_setstatus(HULINFO ctx, SHORT id) {
  if (id == 61536 - 65536) id = ORM_STATUSTERMINATE;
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
  int w = c.right - c.left, h = c.bottom - c.top;
  g_faxRect = RECT{0, h - ORM_faxHeight, w, ORM_faxHeight};
  RECT work{c.left, ORM_barH, w, h - ORM_faxHeight - ORM_barH};
  g_workRect = work;
  if (ORM.hWndWork) move(ORM.hWndWork, g_workRect);
  if (OM_debugflag && !IsZoomed(ORM.hWndMain) && ORM.hWndDebug) {
    RECT wc;
    GetClientRect(ORM.hWndWork, &wc);
    MoveWindow(ORM.hWndDebug, wc.left, 0, wc.right - wc.left, wc.bottom - wc.top, TRUE);
  }
  if (ORM.hWndFax) move(ORM.hWndFax, g_faxRect);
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
  std::snprintf(counts, sizeof counts, "%d%s%d%s", g_sendCount, out, g_totalCount, sent);
  ORM_getrecvstatus(ctx, recv);
  int m = r.left + (r.right - r.left) / 2;
  int textw = static_cast<int>(std::strlen(counts)) * 7;
  int end = m + 8 + textw < r.right ? m + 8 + textw : r.right;
  int hgt = r.bottom - r.top;
  MoveWindow(ORM.hWndStatus, r.left, r.top, m - r.left, hgt, TRUE);
  MoveWindow(ORM.hWndCount, m, r.top, end - m, hgt, TRUE);
  MoveWindow(ORM.hWndRecv, end, r.top, r.right - end, hgt, TRUE);
  SetWindowText(ORM.hWndCount, counts);
  SetWindowText(ORM.hWndRecv, recv);
  return 0;
}

ULERROR ORM_modelessstate(HULINFO ctx, SHORT mode, HWND view) {
  if (mode == 1) {
    if (g_viewButton >= 0) g_pressedButton = g_viewButton;
    if (!g_keepSize && view && IsWindow(view)) {
      RECT wr, vr, mr;
      GetWindowRect(ORM.hWndWork, &wr);
      GetWindowRect(view, &vr);
      GetWindowRect(ORM.hWndMain, &mr);
      int nw = (vr.right - vr.left) - (wr.right - wr.left) + (mr.right - mr.left);
      int nh = (vr.bottom - vr.top) + 2 * GetSystemMetrics(SM_CYBORDER) - (wr.bottom - wr.top) + (mr.bottom - mr.top);
      if (g_savePlacement) g_savedRect = mr;
      MoveWindow(ORM.hWndMain, mr.left, mr.top, nw, nh, TRUE);
    }
    if (view) SetFocus(view);
    return 0;
  }
  if (mode == 2) {
    if (g_savedRect.right > g_savedRect.left && !g_keepSize)
      MoveWindow(ORM.hWndMain, g_savedRect.left, g_savedRect.top, g_savedRect.right - g_savedRect.left,
                 g_savedRect.bottom - g_savedRect.top, TRUE);
    ORM.hDlgModeless = 0;
    g_keepSize = 1;
    g_pressedButton = -1;
    g_viewButton = -1;
    return 0;
  }
  return 1;
}

ULERROR ORM_precommand(HULINFO ctx, WORD id, LPARAM) {
  g_keepSize = (id == 1001 || id == 606 || id == 1022) && g_pressedButton >= 0 ? 1 : 0;
  if (!OM_viewhooks.wndcancel) return OM_missing(ctx, "LV_wndcancel");
  return OM_viewhooks.wndcancel(ctx);
}

ULERROR ORM_setviewbutton(HULINFO, WORD id) {
  static const SHORT buttons[20] = {1001, 606, 1022, 1052, 588, 1030, 1019, 1213, 661, 0};
  g_viewButton = -1;
  for (SHORT i = 0; i < 20 && buttons[i] >= 1; ++i) {
    if (buttons[i] == id) {
      g_viewButton = i;
      break;
    }
  }
  return 0;
}

void ORM_viewplacement(SHORT saveplacement, SHORT keepsize) {
  g_savePlacement = saveplacement;
  g_keepSize = keepsize;
}

ULERROR ORM_checkmenu(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ORM_HANDLEMAIN);
  HMENU menu = w ? GetMenu(static_cast<HWND>(w)) : 0;
  if (menu) ORM_setmenustates(ctx, menu);
  return 0;
}

ULERROR ORM_alwaysopen2(HULINFO ctx) {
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
  ULERROR rc = PD_resetsys(ctx, 0);
  if (before) ORM_setstatus(ctx, before);
  return rc;
}

// The call status window: the modeless dialog of templates 5001-5004 (five
// text lines, the logo, Cancel or Handset and S.Phone), its placement, the
// repaint of the changed lines, the poll that reports a button press once,
// a text on the current line, the logo and the button change, and the
// progress of a data file transfer.
#include "omstatwin.h"

#include "cmport.h"
#include "kovux.h"
#include "omsupport.h"

#include <cstdio>
#include <cstring>
#include <string>

SHORT VP_userabort = 0;
SHORT VP_statflag = 0;
SHORT VP_statlogo = 1;
SHORT VP_statonebutton = 0;
SHORT VP_statupdatemode = 0;

namespace {

constexpr int kFirstLine = 101, kLogo = 106, kSecond = 202;

HWND g_window = 0;      // the window, 0 none
HWND g_focus = 0;       // had the focus before it was created
HULINFO g_ctx = 0;
SHORT g_mode = 0;
SHORT g_center = 0;     // mode below 2: centred on the screen, else at the corner
char g_shown[OM_STATUSLINES][80] = {};
HINSTANCE g_lang = 0;

HINSTANCE language() {
  if (OM_global.langinst) return OM_global.langinst;
  if (!g_lang) g_lang = LoadLibrary("KOVLANG.DLL");
  return g_lang;
}

// The templates' texts and buttons are the suite's controls (KOVDLG). The
// program loads KOVDLG at its start; a host that did not (the modem layer's
// tools and tests) has it loaded here, once, for the life of the process.
void load_controls() {
  static const HMODULE controls = LoadLibrary("KOVDLG.DLL");
  (void)controls;
}

UINT template_of(SHORT mode) {
  if (mode == 1) return 5001;
  if (mode == 2 || mode == 5) return 5002;
  if (mode == 3) return 5003;
  return 5004;
}

std::string logo_name() { return "VPSTATLOGO" + std::to_string(VP_statlogo); }

// The logo is drawn by its control (owner-drawn), so the dialog's own
// painting cannot cover it.
void paint_logo(HWND d) {
  if (HWND logo = GetDlgItem(d, kLogo)) InvalidateRect(logo, nullptr, TRUE);
}

void set_title(HULINFO ctx, HWND d) {
  char text[UL_INIVALUESIZE] = "";
  if (g_mode == 1) {
    std::snprintf(text, sizeof text, "Welcome to @@ ");
    UL_loadmessage(ctx, text, "KOVLANG", 4612);
    std::string t = text;
    const size_t at = t.find("@@");
    if (at != std::string::npos) {
      char title[UL_PATHSIZE] = "Ormentel Desk";
      UL_getpathname(ctx, title, ULPATH_TITLE);
      t.replace(at, 2, title);
    }
    SetWindowText(d, t.c_str());
  } else if (g_mode == 5) {
    std::snprintf(text, sizeof text, "Calling Pager");
    UL_loadmessage(ctx, text, "KOVLANG", 4709);
    SetWindowText(d, text);
  } else if (g_mode != 2) {
    std::snprintf(text, sizeof text, "Incoming Call Status");
    UL_loadmessage(ctx, text, "KOVLANG", 4627);
    SetWindowText(d, text);
  }
}

}  // namespace

HWND VP_statwindow(void) { return g_window; }

bool VP_statdialogmessage(MSG* msg) { return g_window && IsWindow(g_window) && IsDialogMessage(g_window, msg); }

INT_PTR WN_vpstat(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (g_center) VP_centerwindow(g_ctx, d);
      else VP_cornerwindow(g_ctx, d);
      VP_statflag = 0;
      std::memset(g_shown, 0, sizeof g_shown);
      VP_statrefresh(g_ctx, d);
      set_title(g_ctx, d);
      return TRUE;
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (!di || di->CtlID != kLogo) return FALSE;
      UX_paintbkgnd(di->hwndItem, di->hDC, logo_name().c_str(), di->rcItem.left, di->rcItem.top, di->rcItem.right,
                    di->rcItem.bottom, TRUE);
      return TRUE;
    }
    case WM_COMMAND:
      UL_errdebugint(g_ctx, "VP_stat button=", LOWORD(wp));
      if (LOWORD(wp) == IDCANCEL) VP_statpress(1);
      else if (LOWORD(wp) == kSecond) VP_statpress(2);
      else return FALSE;
      return TRUE;
    case WM_USER:
      if (wp == 0) {
        VP_statrefresh(g_ctx, d);
      } else {
        UL_errdebugstring(g_ctx, "VP_stat bmp file=", logo_name().c_str());
        paint_logo(d);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

ULERROR VP_statcreate(HULINFO ctx, SHORT mode) {
  if (g_window) return 0;
  g_focus = GetFocus();
  g_ctx = ctx;
  VP_statflag = 0;
  VP_userabort = 0;
  VP_statonebutton = 0;
  g_mode = mode;
  g_center = mode < 2 ? 1 : 0;
  std::memset(g_shown, 0, sizeof g_shown);
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  load_controls();
  const HWND w = CreateDialogParamA(language(), MAKEINTRESOURCEA(template_of(mode)), static_cast<HWND>(main),
                                    WN_vpstat, 0);
  if (!w) {
    UL_errmsg(ctx, "VP_statcreate", ULERR_NODIALOG);
    return ULERR_NODIALOG;
  }
  g_window = w;
  return 0;
}

ULERROR VP_statclose(HULINFO ctx) {
  if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = 0;
  VP_statflag = 0;
  if (g_focus && IsWindow(g_focus)) SetFocus(g_focus);
  g_focus = 0;
  UL_errdebugint(ctx, "VP_statclose VP_statflag=", VP_statflag);
  return 0;
}

ULERROR VP_statrefresh(HULINFO, HWND dialog) {
  if (!g_window || !dialog) return 0;
  for (int n = 0; n < OM_STATUSLINES; ++n) {
    if (std::strcmp(OM_statwin.lines[n], g_shown[n]) == 0) continue;
    SetDlgItemText(dialog, kFirstLine + n, OM_statwin.lines[n]);
    std::snprintf(g_shown[n], sizeof g_shown[n], "%s", OM_statwin.lines[n]);
  }
  return 0;
}

// The corner of the screen that windows may use: a task bar along the
// bottom would hide the window's buttons.
ULERROR VP_cornerwindow(HULINFO, HWND window) {
  RECT r{}, work{};
  GetWindowRect(window, &r);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = work.right - w - 1 - OM_global.STATWINDOWXOFF;
  const int y = work.bottom - h + 1 - OM_global.STATWINDOWYOFF;
  MoveWindow(window, x, y, w, h, TRUE);
  return 0;
}

ULERROR VP_checkabort(HULINFO ctx) {
  MSG msg;
  for (int i = 0; i < 256 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
    if (VP_statdialogmessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (OM_statwin.pressed) {
    VP_statflag = OM_statwin.pressed;
    OM_statwin.pressed = 0;
  }
  if (VP_statflag == 0 || VP_userabort == 1) return 0;
  VP_userabort = 1;
  SHORT button = VP_statflag;
  VP_statflag = 0;
  char text[UL_INIVALUESIZE] = "User Cancel";
  UL_loadmessage(ctx, text, "KOVLANG", OM_USERCANCEL);
  if (ULERROR rc = VP_statline(ctx, OM_global.caller.statline, text)) return rc;
  return button == 2 ? OMERR_SECONDBUTTON : ULERR_USERABORT;
}

ULERROR VP_statshow(HULINFO ctx, SHORT id, const char* text) {
  if (id != VP_SHOWPOLLONLY) {
    if (ULERROR rc = VP_statline(ctx, OM_global.caller.statline, text)) return rc;
  }
  return VP_checkabort(ctx);
}

ULERROR VP_statsetlogo(HULINFO ctx, SHORT n) {
  VP_statlogo = n;
  UL_errdebugint(ctx, "VP_stat bmp=", n);
  if (g_window) PostMessage(g_window, WM_USER, 1, 0);
  return 0;
}

ULERROR VP_statchangebutton(HULINFO ctx) {
  char text[UL_INIVALUESIZE] = "Cancel";
  UL_loadmessage(ctx, text, "KOVLANG", VP_STATCANCEL);
  UL_errdebugstring(ctx, "changebutton=", text);
  VP_statonebutton = 1;
  if (g_window) {
    SetDlgItemText(g_window, IDCANCEL, text);
    ShowWindow(GetDlgItem(g_window, kSecond), SW_HIDE);
  }
  return 0;
}

ULERROR VP_statsettimer(HULINFO, SHORT mode) {
  // This program keeps no progress window of its own: only the mode.
  VP_statupdatemode = mode;
  return 0;
}

ULERROR VP_statkilltimer(HULINFO) { return 0; }

ULERROR DC_keyafilename(HULINFO ctx, const char* name, LONG size, LONG done) {
  UL_errdebugstring(ctx, "DC_keyafilename=", name);
  OMGLOBAL& g = OM_global;
  const SHORT line = g.caller.statline;
  auto text = [&](UINT id, const char* preset) {
    char t[UL_INIVALUESIZE] = "";
    std::snprintf(t, sizeof t, "%s", preset);
    UL_loadmessage(ctx, t, "KOVLANG", id);
    return std::string(t);
  };
  if (std::strcmp(name, g.xferfile) != 0) {
    std::snprintf(g.xferfile, sizeof g.xferfile, "%s", name);
    char file[UL_PATHSIZE] = "";
    UL_getfilenamefrompathname(ctx, name, file);
    if (ULERROR rc = VP_statline(ctx, line, (text(4613, "Filename : ") + file).c_str())) return rc;
  }
  if (size != g.xfersize) {
    g.xfersize = size;
    std::string t = text(4614, "Bytes Sent : ") + (g.xfersend ? "0/" + std::to_string(size) : std::string("0"));
    t += text(4620, " bytes");
    if (ULERROR rc = VP_statline(ctx, static_cast<SHORT>(line + 1), t.c_str())) return rc;
  }
  if (done != g.xferdone) {
    const bool first = g.xferdone == -1;
    if (first) g.xferstart = static_cast<LONG>(GetTickCount());
    // The rate counts the bytes up to the last report; a send leaves out
    // what still waits in the modem's output queue.
    std::string t;
    LONG counted = g.xferdone, shown = done;
    if (!g.xfersend) {
      t = text(4615, "Bytes Received : ");
    } else {
      t = text(4614, "Bytes Sent : ");
      SHORT queued = 0;
      CM_devtxpending(ctx, &queued);
      UL_errdebugint(ctx, "numinq=", queued);
      counted -= queued;
      shown -= queued;
    }
    g.xferdone = done;
    t += std::to_string(shown < 0 ? 0 : shown);
    if (g.xfersend) t += "/" + std::to_string(g.xfersize);
    t += text(4620, " bytes");
    if (ULERROR rc = VP_statline(ctx, static_cast<SHORT>(line + 1), t.c_str())) return rc;
    LONG elapsed = 0, rate = 0;
    if (!first) {
      elapsed = static_cast<LONG>(GetTickCount()) - g.xferstart;
      if (elapsed != 0) rate = static_cast<LONG>(static_cast<long long>(counted) * 1000 / elapsed);
      if (rate < 0) rate = 0;
      elapsed /= 1000;
    }
    t = text(4617, "Elapsed Time : ") + std::to_string(elapsed) + text(4619, " seconds");
    if (ULERROR rc = VP_statline(ctx, static_cast<SHORT>(line + 2), t.c_str())) return rc;
    t = text(4616, "Transfer Rate : ") + std::to_string(rate) + text(4618, " cps");
    if (ULERROR rc = VP_statline(ctx, static_cast<SHORT>(line + 3), t.c_str())) return rc;
  }
  return VP_checkabort(ctx);
}

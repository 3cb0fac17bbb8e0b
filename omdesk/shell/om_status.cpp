// The settings record, the abort poll of the modem waits and the call status
// window, as far as the modem layer needs them.
#include "omshell.h"
#include "cmhooks.h"
#include "cmsession.h"
#include "vpcallhooks.h"
#include "omstatwin.h"

#include <atomic>
#include <cstdio>
#include <cstring>

OMSTATWIN OM_statwin = {};

namespace {
OMPOLLHOOK g_pollhook = nullptr;
std::atomic<bool> g_abortasked{false};
// Stays set once the abort was asked from outside (it ends the program).
std::atomic<bool> g_endasked{false};

// The user's cancel: the window shows it, the poll reports it once.
ULERROR user_cancel(HULINFO ctx) {
  CM_status.CM_nostatus = 1;
  char text[81] = "User Cancel";
  UL_loadmessage(ctx, text, "KOVLANG", OM_USERCANCEL);
  std::snprintf(OM_statwin.progress, sizeof OM_statwin.progress, "%s", text);
  UL_errmsg(ctx, "CM_keyabortcheck", ULERR_USERABORT);
  return ULERR_USERABORT;
}

// The modem layer's status lines go to the next free line of the window.
ULERROR statnext(HULINFO ctx, const char* text) {
  ULERROR rc = VP_statline(ctx, OM_global.caller.statline, text);
  ++OM_global.caller.statline;
  return rc;
}

// A field copied whole; both records give it the same size.
template <typename T>
void copy_field(T& dst, const T& src) {
  std::memcpy(&dst, &src, sizeof dst);
}

}  // namespace

void OM_commsettings(void) {
  CMSETTINGS& c = CM_settings;
  const OMGLOBAL& g = OM_global;
  c.DEBUG = g.DEBUG;
  c.FOREGROUND = g.FOREGROUND;
  c.COMPORT = g.COMPORT;
  c.TOUCHTONE = g.TOUCHTONE;
  c.SPEAKER = g.SPEAKER;
  c.VOLUME = g.VOLUME;
  c.AUTODETECTDATAFAX = g.AUTODETECTDATAFAX;
  c.MAXFAXSENDRATE = g.MAXFAXSENDRATE;
  c.MAXFAXRECVRATE = g.MAXFAXRECVRATE;
  copy_field(c.FAXNUMBER, g.FAXNUMBER);
  copy_field(c.USERNAME, g.USERNAME);
  copy_field(c.INITSTRING, g.INITSTRING);
  copy_field(c.PARM, g.COUNTRYPARM);
}

void OM_registershell(void) {
  VP_registerdevice();
  CM_hooks.abortcheck = CM_keyabortcheck;
  CM_hooks.statopen = VP_statopen;
  CM_hooks.statnext = statnext;
  CM_hooks.statdone = VP_statdone;
  OM_commsettings();
}

void VP_statpress(SHORT button) { OM_statwin.pressed = button; }

OMPOLLHOOK OM_setpollhook(OMPOLLHOOK hook) {
  OMPOLLHOOK old = g_pollhook;
  g_pollhook = hook;
  return old;
}

void OM_askabort(void) {
  g_endasked = true;
  g_abortasked = true;
}

SHORT OM_abortasked(void) { return g_endasked ? 1 : 0; }

ULERROR CM_keyabortcheck(HULINFO ctx, SHORT mode) {
  // Asked from outside: answered even where the window's buttons are not.
  if (g_abortasked.exchange(false)) return user_cancel(ctx);
  if (CM_status.CM_nokeyabort) return 0;
  // Keep the program's windows alive while the modem is waited for: every
  // pending message of the thread (bounded, in case a handler keeps posting).
  MSG msg;
  for (int i = 0; i < 256 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
    if (VP_statdialogmessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (CM_status.CM_nostatus) return 0;
  if (mode != 0 && !OM_statwin.loaded) {
    UL_errdebug(ctx, "errsys - CM_keyabortcheck");
    UL_errmsg(ctx, "CM_keyabortcheck", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  if (mode != 0 && mode > 0 && mode < OM_STATUSTEXTS) {
    SHORT traced = 0;
    char before[sizeof OM_statwin.progress];
    std::memcpy(before, OM_statwin.progress, sizeof before);
    CM_progressline(mode, OM_statwin.texts[mode], OM_statwin.progress, &traced);
    if (traced) UL_errdebugint(ctx, "update=", mode);
    // A changed progress text shows on the current line.
    if (std::strcmp(before, OM_statwin.progress) != 0 && VP_statwindow())
      if (ULERROR rc = VP_statline(ctx, OM_global.caller.statline, OM_statwin.progress)) return rc;
  } else if (mode != 0) {
    // A mode without a status text of its own.
    UL_errdebugint(ctx, "update=", mode);
  }
  if (g_pollhook) g_pollhook(mode);
  if (!OM_statwin.loaded || OM_statwin.pressed == 0) return 0;
  SHORT button = OM_statwin.pressed;
  OM_statwin.pressed = 0;
  if (button == 2) {
    UL_errmsg(ctx, "CM_keyabortcheck", OMERR_SECONDBUTTON);
    return OMERR_SECONDBUTTON;
  }
  return user_cancel(ctx);
}

ULERROR VP_statopen(HULINFO ctx, SHORT mode) {
  if (OM_statwin.loaded) return 0;
  for (int i = 0; i < OM_STATUSTEXTS; ++i) {
    char text[OM_STATUSTEXTLEN + 4] = "";
    ULERROR rc = UL_xloadmessage(ctx, text, "KOVLANG", OM_STATUSFIRST + i, sizeof text);
    if (rc) {
      UL_errmsg(ctx, "VP_statopen", rc);
      return rc;
    }
    std::snprintf(OM_statwin.texts[i], sizeof OM_statwin.texts[i], "%s", text);
  }
  // The start-up's Welcome (1), a fax or pager call (2, 5); a call is
  // answered in the window with Handset, and S.Phone where the modem has
  // a speaker phone.
  SHORT window = mode;
  if (mode != 1 && mode != 2 && mode != 5) {
    const SHORT v = OM_global.VENDOR;
    window = OM_global.SPEAKERPHONE >= 1 && (v == 3 || v == 8 || v == 13 || v == 31) ? 3 : 4;
  }
  if (ULERROR rc = VP_statcreate(ctx, window)) {
    std::memset(&OM_statwin, 0, sizeof OM_statwin);
    return rc;
  }
  OM_statwin.layout = (mode == 2 || mode == 5) ? mode : 0;
  std::memset(OM_statwin.lines, 0, sizeof OM_statwin.lines);
  OM_statwin.progress[0] = 0;
  OM_statwin.pressed = 0;
  OM_statwin.loaded = 1;
  OM_global.xferfile[0] = 0;
  OM_global.xferdone = -1;
  OM_global.xfersize = -1;
  OM_global.xferstart = 0;
  VP_statline(ctx, -1, "");
  OM_global.caller.statline = 0;
  // The window of an answered call names its caller from the start, a fax
  // or data call's as a voice call's.
  if (mode == 0) {
    if (ULERROR rc = VP_callhooks.showcallerid(ctx, 0)) {
      // Its poll found the user's cancel: the window goes as it came, and
      // the cancel goes to the caller, which counts the window as not open.
      VP_statdone(ctx);
      return rc;
    }
  }
  return 0;
}

ULERROR VP_statdone(HULINFO ctx) {
  VP_statclose(ctx);
  std::memset(&OM_statwin, 0, sizeof OM_statwin);
  return 0;
}

ULERROR VP_statline(HULINFO ctx, SHORT line, const char* text) {
  UL_errdebugstring(ctx, "statmsg=", text);
  if (!VP_statwindow()) return 0;
  if (line == -1) {
    std::memset(OM_statwin.lines, 0, sizeof OM_statwin.lines);
  } else if (line >= 0) {
    // A line past the last one is the last one.
    if (line >= OM_STATUSLINES) line = OM_STATUSLINES - 1;
    std::snprintf(OM_statwin.lines[line], sizeof OM_statwin.lines[line], "%s", text ? text : "");
    for (int i = line + 1; i < OM_STATUSLINES; ++i) OM_statwin.lines[i][0] = 0;
  }
  PostMessage(VP_statwindow(), WM_USER, 0, 0);
  return CM_keyabortcheck(ctx, 0);
}

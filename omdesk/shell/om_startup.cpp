// OMDESK's start-up, message loop and shutdown: the checks before the start
// (one program per line), the utility context, the settings, the window
// classes and the main window with its children, the libraries and the
// modem, the 2-second line timer, and the close in its fixed order.
#include "omsetup.h"
#include "omshellhooks.h"
#include "omnotbuilt.h"
#include "ormbar.h"
#include "omabout.h"
#include "omtrace.h"
#include "omviews.h"

#include "kovapp.h"
#include "kovbd.h"
#include "kovicon.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "kovut.h"
#include "cmmodem.h"
#include "cmsession.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

ORMSTATE ORM = {};
SHORT FX_busy = 0;
SHORT OM_busy = 0;

namespace {

// The thread of the message loop, and whether the loop has ended (read by
// the signal watcher's thread).
std::atomic<DWORD> g_uithread{0};
std::atomic<bool> g_loopended{false};
// A signal asked the close (it may come before the start has begun: the
// start keeps it pending).
std::atomic<bool> g_closeasked{false};

}  // namespace

namespace {

char g_progname[11] = "OMDESK";
char g_title[81] = "";

// How far the start got, for the failure path.
enum Stage { kNoContext, kContext, kWindow };

void box(const char* text, const char* caption) { MessageBox(0, text, caption, MB_OK); }

// What the start step under way looks for, named for the user when the step
// fails (host paths beside the program's own names).
std::string g_lookedfor;

void looking_for(std::string what) { g_lookedfor = std::move(what); }

// Words of the start's own for a failure KOVERR has no fitting text for
// (the line number of the command line); empty for KOVERR's text.
std::string g_failwords;

// The line's port setting as last read: its text, where it was read, and
// the port taken from it.
struct PortSetting {
  std::string value, where;
  SHORT port = 0;
};
PortSetting g_portsetting;

// What is wrong with the port setting's text, with the port taken in its
// place ("" for a port of 1 to 4, leading zeros and all).
std::string port_value_fault(const std::string& v, SHORT port) {
  const std::string taken = "; COM" + std::to_string(port) + " is taken";
  const size_t sign = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
  const bool number = v.size() > sign && v.find_first_not_of("0123456789", sign) == std::string::npos;
  if (!number) return (v.empty() ? ": empty, not a number" : ": not a number") + taken;
  const size_t first = v.find_first_not_of("0", sign);
  const bool usable = v[0] != '-' && first != std::string::npos && v.size() - first == 1 && v[first] >= '1' &&
                      v[first] <= '4';
  return usable ? "" : ": not a port this program can use, which is 1 to 4" + taken;
}

// The modem on a port: the setting it came from (a value that is no port
// of 1 to 4 said to be so) and where its device came from.
std::string port_named(SHORT port) {
  const std::string com = "COM" + std::to_string(port);
  std::string said = "the modem on " + com;
  if (g_portsetting.port == port && !g_portsetting.where.empty()) {
    said += " (COMPORT=" + g_portsetting.value + " in " + g_portsetting.where +
            port_value_fault(g_portsetting.value, port) + ")";
  }
  kovplat::CommMapping map = kovplat::comm_mapping(port);
  const std::string file = kovplat::comm_settings_file();
  said += ", device " + map.device;
  if (map.device_set) said += " (" + com + "= in section [COMM] of " + file + ")";
  else if (map.file_found) said += " (the default for " + com + ": section [COMM] of " + file + " has no " + com + "=)";
  else said += " (the default for " + com + ": there is no " + file + " to map it)";
  return said;
}

std::string host(const std::string& win) { return kovplat::to_host_path(win); }

// The text of an error number: from KOVERR through the context (with the
// detail the failing call saved), else from KOVERR itself.
std::string error_text(HULINFO ctx, ULERROR rc) {
  char text[256] = {};
  if (ctx && UL_xgeterrormessage(ctx, rc, text) == 0 && text[0]) return text;
  HINSTANCE err = LoadLibrary("KOVERR.DLL");
  if (err > 32) {
    int n = LoadString(err, rc, text, sizeof text);
    FreeLibrary(err);
    if (n > 0) return text;
  }
  return "(no text for this error)";
}

// The failure path of the start: what exists is closed, the number shown.
int start_failed(HULINFO ctx, Stage stage, ULERROR rc) {
  const std::string text = std::to_string(rc) + " " + (g_failwords.empty() ? error_text(ctx, rc) : g_failwords);
  // A start the modem's failure ended (its configuration dialog cancelled)
  // names that failure, not the cancel.
  if (rc == ULERR_USERABORT && ORM_modemfailure)
    std::fprintf(stderr, "omdesk: %d %s\n", ORM_modemfailure, error_text(ctx, ORM_modemfailure).c_str());
  else
    std::fprintf(stderr, "omdesk: %s\n", text.c_str());
  if (!g_lookedfor.empty()) std::fprintf(stderr, "omdesk: looked for %s\n", g_lookedfor.c_str());
  const char* number = text.c_str();
  if (stage == kNoContext) {
    box(number, "Error");
    if (ORM.hWndMain) DestroyWindow(ORM.hWndMain);
    return 1;
  }
  if (stage == kContext) {
    box(number, "Error");
  } else {
    if (rc != ULERR_USERABORT) UT_errdisplay(ctx, rc);
    if (ORM.hWndMain) DestroyWindow(ORM.hWndMain);
    if (ORM.hMenu) DestroyMenu(ORM.hMenu);
    ORM.hWndMain = 0;
    ORM.hMenu = 0;
  }
  ORM_cleanup(ctx);
  OM_globalclose(ctx);
  return 1;
}

// Another OMDESK serving this line: its main window is registered for the
// line and still exists. It is brought to the front.
bool line_taken(HULINFO ctx) {
  DWORD other = 0;
  if (BD_readcount(ctx, BD_LINEWINDOW, ORM.lineArg, &other) != 0 || other == 0) return false;
  HWND w = static_cast<HWND>(other);
  if (!IsWindow(w)) return false;
  HWND popup = GetLastActivePopup(w);
  BringWindowToTop(w);
  if (popup == w || popup == 0) {
    SetForegroundWindow(w);
  } else {
    BringWindowToTop(popup);
    SetForegroundWindow(popup);
  }
  ShowWindow(w, SW_SHOWNORMAL);
  std::fprintf(stderr, "omdesk: line %d is served by another OMDESK already\n", ORM.lineArg);
  return true;
}

// Steps 1-8 up to the line check: the context, the line, KOVDLG, paths,
// the settings.
ULERROR open_context(const char* cmdline, Stage* stage, bool* taken) {
  HWND old = FindWindow(ORM_OLDCLASS, nullptr);
  if (old != 0) {
    HWND popup = GetLastActivePopup(old);
    BringWindowToTop(old);
    SetForegroundWindow(popup ? popup : old);
    ShowWindow(old, SW_SHOWNORMAL);
    *taken = true;
    return 0;
  }
  looking_for("the installation under " + kovplat::install_root());
  ULERROR rc = UL_open(&ORM.ulinfo);
  if (rc) return rc;
  *stage = kContext;
  HULINFO ctx = ORM.ulinfo;
  bool lineGiven = cmdline && *cmdline;
  bool lineNumber = false;
  if (lineGiven) {
    char* end = nullptr;
    const long n = std::strtol(cmdline, &end, 10);
    lineNumber = *end == 0 && n >= 0 && n <= 32767;
    ORM.lineArg = static_cast<SHORT>(lineNumber ? n : 0);
    UL_setparm(ctx, ULPARM_LINE, &ORM.lineArg);
  }
  ORM.hKovdlg = LoadLibrary("KOVDLG.DLL");
  if (ORM.hKovdlg <= 32) {
    char text[64];
    std::snprintf(text, sizeof text, "Cannot Load KOVDLG.DLL rc=%ld", static_cast<long>(ORM.hKovdlg));
    box(text, g_progname);
    return OMERR_NOLANG;
  }
  looking_for("C:\\WINDOWS\\FAX.ini (" + host("C:\\WINDOWS\\FAX.ini") + ") of the installation under " +
              kovplat::install_root() + " (KOV_ROOT)");
  if ((rc = UL_setenvpath(ctx)) != 0) return rc;
  WORD lines = 0;
  BD_readitem(ctx, BD_LINECOUNT, 1, &lines);
  if (lines == 0) lines = 1;  // an installation that never counted its lines has one
  if (lineGiven) {
    looking_for("line " + std::string(cmdline) + " of the installation's " + std::to_string(lines) + " line(s)");
    const std::string range = "a line from 1 to " + std::to_string(lines);
    if (!lineNumber) {
      g_failwords = "\"" + std::string(cmdline) + "\" is not a line number: give " + range;
      return ORMERR_LINE;
    }
    if (ORM.lineArg < 1 || ORM.lineArg > static_cast<SHORT>(lines)) {
      g_failwords = "Line " + std::string(cmdline) + " is not a line of this installation: give " + range;
      return ORMERR_LINE;
    }
    ORM.lineIcon = ORM.lineArg;
  }
  if (line_taken(ctx)) {
    *taken = true;
    return 0;
  }
  char ini[UL_PATHSIZE] = {};
  UL_getpathname(ctx, ini, ULPATH_INI);
  looking_for("the line's settings " + std::string(ini) + " (" + host(ini) + ") and the language library KOVLANG");
  return OM_globalopen(ctx);
}

// The serial port of the line as the platform maps it.

ULERROR create_main(HULINFO ctx, int cmdshow) {
  looking_for("");
  ULERROR rc = ORM_registerclasses(ORM.hInstance);
  if (rc) return rc;
  ORM_sethelpname(ctx);
  UL_setpathname(ctx, g_progname, 11);
  SHORT level = OM_global.DEBUG, trace = OM_global.SAVEDEBUG;
  UL_setparm(ctx, ULPARM_DEBUGLEVEL, &level);
  UL_setparm(ctx, ULPARM_TRACEFLAG, &trace);
  char title[71] = {};
  APP_getdata(APP_TITLE, title, 70);
  DWORD style = OM_debugflag ? 0x02CE0000u : 0x02CA0000u;
  ORM.hWndMain = CreateWindowEx(0, KOVFAXMANAGER_CLASS, title, style, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                                ORM.hInstance, nullptr);
  if (!ORM.hWndMain) return ORMERR_NOWINDOW;
  DWORD main = ORM.hWndMain;
  BD_writecount(ctx, BD_LINEWINDOW, ORM.lineArg, &main);
  UL_sethandle(ctx, ORM.hWndMain, ORM_HANDLEMAIN);
  HINSTANCE lang = OM_global.langinst;
  ORM.hMenu = LoadMenu(lang, g_progname);
  if (!ORM.hMenu) return ORMERR_NODIALOG;
  SetMenu(ORM.hWndMain, ORM.hMenu);
  UL_errdebugint(ctx, "cmdShow=", cmdshow);
  return 0;
}

}  // namespace

// Steps 22-25: the work area, the trace window, the status area and its
// three texts.
ULERROR ORM_createchildren(HULINFO ctx) {
  char cls[32];
  std::snprintf(cls, sizeof cls, "%s:WORK", g_progname);
  ORM.hWndWork = CreateWindow(cls, "", 0x52000000u, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, ORM.hWndMain, 0,
                              ORM.hInstance, nullptr);
  if (!ORM.hWndWork) return 5112;
  char caption[UL_INIVALUESIZE] = "Debugging Information";
  UL_loadmessage(ctx, caption, "KOVLANG", 1394);
  std::snprintf(cls, sizeof cls, "%s:DEBUG", g_progname);
  ORM.hWndDebug = CreateWindow(cls, caption, 0x54800000u, 0, 0, 1, 1, ORM.hWndWork,
                               static_cast<HMENU>(996), ORM.hInstance, nullptr);
  if (!ORM.hWndDebug) return 5114;
  std::snprintf(cls, sizeof cls, "%s:FAX", g_progname);
  ORM.hWndFax = CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, CW_USEDEFAULT,
                             CW_USEDEFAULT, ORM.hWndMain, 0, ORM.hInstance, nullptr);
  if (!ORM.hWndFax) return 5116;
  // The suite's text controls (KOVDLG), framed like a window on light grey,
  // the text left aligned.
  HWND* texts[3] = {&ORM.hWndStatus, &ORM.hWndCount, &ORM.hWndRecv};
  const ULERROR fails[3] = {5115, 5117, 5118};
  for (int i = 0; i < 3; ++i) {
    *texts[i] = CreateWindow("KOVTEXT", "", WS_CHILD | WS_VISIBLE | ORM_STATUSTEXTSTYLE, 0, 0, CW_USEDEFAULT,
                             CW_USEDEFAULT, ORM.hWndFax, 0, ORM.hInstance, nullptr);
    if (!*texts[i]) return fails[i];
  }
  return 0;
}

namespace {

// Steps 26-33: fonts, status, the context's windows, caption and size.
void place_main(HULINFO ctx, int cmdshow) {
  ORM_setstatefont(ctx);
  ORM_setstatus(ctx, ORM_STATUSINIT);
  UL_sethandle(ctx, ORM.hWndDebug, ULSLOT_DEBUGWND);
  UL_sethandle(ctx, ORM.hWndStatus, ULSLOT_STATUSWND);
  UL_errdebuglongx(ctx, "pulinfo->hWnd1=", ORM.hWndMain);
  ORM_settitle(ctx);
  OMGLOBAL& g = OM_global;
  if (g.windowcx < ORM_getminwidth(ctx)) g.windowcx = ORM_getminwidth(ctx);
  if (g.windowcy < ORM_getminheight(ctx)) g.windowcy = ORM_getminheight(ctx);
  if (OM_debugflag) {
    g.windowcx = static_cast<SHORT>(GetSystemMetrics(SM_CXFULLSCREEN));
    g.windowcy = static_cast<SHORT>(GetSystemMetrics(SM_CYFULLSCREEN));
  }
  MoveWindow(ORM.hWndMain, g.WINDOWX, g.WINDOWY, g.windowcx, g.windowcy, TRUE);
  ORM_layout(ctx);
  HMENU sys = GetSystemMenu(ORM.hWndMain, FALSE);
  if (sys) DeleteMenu(sys, SC_MAXIMIZE, MF_BYCOMMAND);
  ORM.statusSuffix[0] = 0;
  ShowWindow(ORM.hWndMain, OM_iconflag && !OM_debugflag ? SW_SHOWMINNOACTIVE : cmdshow);
  ShowWindow(ORM.hWndDebug, OM_debugflag ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void pump_one() {
  MSG msg;
  if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The folded about box for two seconds while the program comes up. It
// needs the language library, so it follows the settings load; a program
// started minimised shows none (it would only cover other windows and hold
// every start two seconds).
void show_splash(HULINFO ctx, int cmdshow) {
  if (cmdshow == 0 || cmdshow == SW_SHOWMINIMIZED || cmdshow == SW_MINIMIZE || cmdshow == SW_SHOWMINNOACTIVE) return;
  ORM_aboutfold(1);
  if (ORM_about(ctx, ORM.hWndMain, 0) != 0) return;
  pump_one();
  if (!ORM.hDlgAbout) return;
  SetWindowPos(ORM.hDlgAbout, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 2000) {
    pump_one();
    Sleep(50);
  }
}

// Steps 18-43 once the main window exists.
ULERROR run_start(HULINFO ctx, int cmdshow) {
  if (cmdshow != 0) ORM.splashMode = 1;
  pump_one();
  ORM.inWork = 1;
  pump_one();
  ORM_setuser(ctx);
  pump_one();
  ULERROR rc = ORM_open(ctx);
  if (rc) return rc;
  pump_one();
  show_splash(ctx, cmdshow);
  ORM_setbusy(1);
  ORM.openState = 1;
  if ((rc = ORM_createchildren(ctx)) != 0) return rc;
  place_main(ctx, cmdshow);
  ORM_loadmenus(ctx, ORM.hWndMain);
  ORM_settitle(ctx);
  CM_sessionreset(CM_RESETRUN);
  // the communication start names each of its steps (the port once it is read)
  looking_for("the communication start-up");
  rc = ORM_startcomm(ctx, ORM.hWndMain);
  if (ORM.hDlgAbout && IsWindow(ORM.hDlgAbout)) SendMessage(ORM.hDlgAbout, WM_CLOSE, 0, 0);
  if (rc) return rc;
  ORM_setbusy(0);
  ORM.pollCount = static_cast<SHORT>(ORM.pollPeriod + 1);
  ORM.inWork = 0;
  bool minimised = cmdshow == SW_SHOWMINIMIZED || cmdshow == SW_MINIMIZE;
  if (!minimised) {
    if (OM_setuphooks.start) OM_setuphooks.start(ctx, ORM.hWndMain);
    else OM_missing(ctx, "OM_start");
  }
  looking_for("");
  if (!SetTimer(ORM.hWndMain, ORM_LINETIMER, ORM_TICKMS, nullptr)) {
    ORM.timerOn = 0;
    return ORMERR_NOTIMER;
  }
  ORM.timerOn = 1;
  SetClassLong(ORM.hWndMain, 0, ORM_CLASSID);
  BD_registerwindow(ctx, ORM_CLASSID, ORM.hWndMain);
  ORM_setstatus(ctx, ORM_STATUSREADY);
  ORM.running = 1;
  std::printf("omdesk: line %d ready\n", ORM.lineArg);
  std::fflush(stdout);
  if (!minimised) ORM_firstshow(ctx, 0);
  return 0;
}

// The message loop until WM_QUIT; returns its wParam.
int message_loop(HULINFO ctx) {
  UL_errdebug(ctx, "Start main loop...");
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.hwnd == 0) {
      if (msg.wParam == 900) {
        UL_errdebugint(ctx, "Thread Msg=", static_cast<int>(msg.message));
        msg.hwnd = ORM.hWndMain;
      } else {
        UL_errdebug(ctx, "Unknown Thread Msg Received");
      }
    }
    if (ORM.hDlgPhone && IsWindow(ORM.hDlgPhone) && IsDialogMessage(ORM.hDlgPhone, &msg)) continue;
    if (ORM.hDlgModeless && IsDialogMessage(ORM.hDlgModeless, &msg)) continue;
    if (ORM.hAccel && TranslateAccelerator(ORM.hWndMain, ORM.hAccel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

ULERROR register_one(WNDCLASS& wc, const char* suffix, UINT style, WNDPROC proc, int brush) {
  char name[32];
  if (suffix) std::snprintf(name, sizeof name, "%s:%s", g_progname, suffix);
  else std::snprintf(name, sizeof name, "%s", KOVFAXMANAGER_CLASS);
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
  wc.lpszClassName = name;
  return RegisterClass(&wc) ? 0 : ORMERR_NOREGISTER;
}

}  // namespace

ULERROR ORM_registerclasses(HINSTANCE inst) {
  WORD rc = APP_getdata(APP_PROGRAMNAME, g_progname, 10);
  if (!rc) rc = APP_getdata(APP_TITLE, g_title, 80);
  if (rc) return rc;
  // Without a line on the command line the suite's icon of the program;
  // a program serving line n shows its own icon KOVFAXn (none when missing).
  if (ORM.lineIcon == 0) {
    ORM.hIconClass = IL_LoadIcon(g_progname);
  } else {
    char name[16];
    std::snprintf(name, sizeof name, "KOVFAX%d", ORM.lineIcon);
    ORM.hIconClass = LoadIcon(inst, name);
  }
  ORM.hAccel = LoadAccelerators(OM_global.langinst, g_progname);
  WNDCLASS wc = {};
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 8;
  wc.hInstance = inst;
  wc.hIcon = ORM.hIconClass;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  constexpr UINT redraw = CS_HREDRAW | CS_VREDRAW;
  ULERROR r = register_one(wc, nullptr, redraw, ORM_wndprocmain, LTGRAY_BRUSH);
  if (!r) r = register_one(wc, "WORK", 0, ORM_wndprocmain, LTGRAY_BRUSH);
  if (!r) r = register_one(wc, "DEBUG", 0, ORM_wndprocmain, WHITE_BRUSH);
  if (!r) r = register_one(wc, "STATE", redraw, ORM_statewndproc, LTGRAY_BRUSH);
  if (!r) r = register_one(wc, "FAX", redraw, ORM_faxwndproc, LTGRAY_BRUSH);
  if (!r) r = register_one(wc, "ACTION", redraw, ORM_actionwndproc, LTGRAY_BRUSH);
  wc.hCursor = 0;
  if (!r) r = register_one(wc, "IMAGE", 0x23, ORM_imagewndproc, LTGRAY_BRUSH);
  return r;
}

ULERROR ORM_open(HULINFO ctx) {
  DWORD v = GetVersion();
  ORM.winVersion = static_cast<SHORT>((v & 0xFF) * 256 + ((v >> 8) & 0xFF));
  WORD present = 0;
  PARMBLOCK block;
  ULERROR rc = ORM_checkpref(ctx, &present);
  if (!rc) {
    ORM_defparm(ctx, &block);
    if (!present) {
      MoveWindow(ORM.hWndMain, ORM_prefs.placeX, ORM_prefs.placeY, ORM_prefs.placeWidth,
                 ORM_prefs.placeHeight, FALSE);
      ORM_setplacement(ctx, &block);
      rc = ORM_saveparm(ctx, &block);
    }
  }
  if (!rc && ORM_getparm(ctx, &block) != 0) {
    ORM_setplacement(ctx, &block);
    rc = ORM_saveparm(ctx, &block);
  }
  if (!rc) rc = ORM_alwaysopen2(ctx);
  if (!rc) rc = ORM_adjust(ctx);
  if (!rc) rc = PD_open(ctx);
  if (rc) {
    UL_errmsg(ctx, "ORM_open", rc);
    ORM_close(ctx);
  }
  return rc;
}

ULERROR ORM_close(HULINFO ctx) {
  if (ORM.settingsDirty) {
    PARMBLOCK block = {};
    if (ULERROR rc = ORM_saveparm(ctx, &block)) return rc;
    ORM.settingsDirty = 0;
  }
  ORM_epilog(ctx);
  DWORD main = 0;
  BD_writecount(ctx, BD_LINEWINDOW, ORM.lineArg, &main);
  HE_close(ctx, ORM.hWndMain);
  PD_close(ctx);
  UT_close(ctx);
  ORM_alwaysclose2(ctx);
  return 0;
}

void ORM_cleanup(HULINFO ctx) {
  FX_busy = 1;
  if (ORM.timerOn) {
    KillTimer(ORM.hWndMain, ORM_LINETIMER);
    ORM.timerOn = 0;
  }
  CM_tapiclose(ctx);
  if (ULERROR rc = OM_globalsave(ctx)) UL_errmsg(ctx, "OM_globalsave", rc);
  ORM_closehook(ctx);
  ORM_closecomm(ctx);
  VP_statdone(ctx);
  if (ORM.openState > 0) {
    ORM_close(ctx);
    ORM.openState = 0;
  }
  if (ORM.hFontStatus) DeleteObject(ORM.hFontStatus);
  ORM.hFontStatus = 0;
  if (ORM.hIconClass) DestroyIcon(ORM.hIconClass);
  ORM.hIconClass = 0;
  if (ORM.hKovdlg > 32) FreeLibrary(ORM.hKovdlg);
  ORM.hKovdlg = 0;
  UL_close(ctx);
  ORM.ulinfo = 0;
  if (OM_viewhooks.spexit) OM_viewhooks.spexit();
}

ULERROR ORM_firstshow(HULINFO, LPARAM lp) {
  if (ORM.firstShowStarted) return 0;
  ORM.firstShowStarted = 1;
  PostMessage(ORM.hWndMain, WM_COMMAND, 1030, lp);
  ORM.firstShowDone = 1;
  return 0;
}

ULERROR ORM_linetick(HULINFO ctx) {
  ULERROR rc = ORM_devicetick(ctx);
  if (OM_global.edition == 2 && OM_global.tracefunc != 0) {
    VP_tracemsg(ctx, static_cast<SHORT>(OM_global.tracefunc), OM_global.tracetext);
    OM_global.tracefunc = 0;
    OM_global.tracetext[0] = 0;
  }
  return rc;
}

void ORM_endcommand(HULINFO ctx) {
  if (ORM.hWndAction && IsWindowVisible(ORM.hWndAction))
    SendMessage(ORM.hWndAction, WM_COMMAND, ORM_ABRESET, ORM.refreshButtons);
  ORM.refreshButtons = 0;
  ORM.statusSuffix[0] = 0;
  ORM_setstatus(ctx, ORM_STATUSREADY);
  ORM_setbusy(0);
  ORM_settitle(ctx);
}

ULERROR ORM_beep(void) {
  if (!ORM_prefs.noAudioWarning) MessageBeep(0);
  return 0;
}

void ORM_signalclose(void) {
  OM_saveunasked();
  g_closeasked = true;
  // Past the message loop the window is gone; what may still wait is a box
  // of the end (the save question): WM_QUIT ends it, and every later one.
  if (g_loopended) PostThreadMessage(g_uithread, WM_QUIT, 0, 0);
  else ORM_requestclose();
}

int ORM_winmain(HINSTANCE inst, const char* cmdline, int cmdshow) {
  ORM = ORMSTATE{};
  // A signal that came before the start is the close the line timer asks
  // once the window is there.
  if (g_closeasked) ORM.closePending = 1;
  g_loopended = false;
  g_lookedfor.clear();
  g_failwords.clear();
  ORM.hInstance = inst;
  ORM.lineArg = 1;
  ORM.winVersion = 0x310;
  ORM.pollPeriod = 29;
  Stage stage = kNoContext;
  bool taken = false;
  ULERROR rc = open_context(cmdline, &stage, &taken);
  if (taken) {
    if (ORM.ulinfo) UL_close(ORM.ulinfo);
    return 0;
  }
  if (!rc) rc = create_main(ORM.ulinfo, cmdshow);
  if (rc) return start_failed(ORM.ulinfo, stage, rc);
  stage = kWindow;
  if ((rc = run_start(ORM.ulinfo, cmdshow)) != 0) return start_failed(ORM.ulinfo, stage, rc);
  g_uithread = GetWindowThreadProcessId(ORM.hWndMain, nullptr);
  int code = message_loop(ORM.ulinfo);
  g_loopended = true;
  if (ORM.hMenu) DestroyMenu(ORM.hMenu);
  ORM.hMenu = 0;
  HULINFO ctx = ORM.ulinfo;
  ORM_cleanup(ctx);
  OM_globalclose(ctx);
  return code;
}

void ORM_lookingfor(const char* what) { looking_for(what ? what : ""); }

void ORM_lookingforport(SHORT port) { looking_for(port_named(port)); }

void ORM_portsetting(const char* value, const char* where, SHORT port) {
  std::string v = value ? value : "";
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  const bool again = g_portsetting.value == v && g_portsetting.port == port;
  g_portsetting = PortSetting{v, where ? where : "", port};
  // A setting that is no port is used as the port it is taken for: the
  // user hears so once, whether or not that port then answers.
  const std::string fault = port_value_fault(v, port);
  if (!fault.empty() && !again)
    std::fprintf(stderr, "omdesk: line %d: COMPORT=%s in %s%s\n", ORM.lineArg, v.c_str(), g_portsetting.where.c_str(),
                 fault.c_str());
}

void ORM_tellmodem(HULINFO ctx, ULERROR rc) {
  if (rc == 0) {
    std::fprintf(stderr, "omdesk: line %d: the modem on COM%d is back\n", ORM.lineArg, CM_portnum);
    ORM_setstatus(ctx, ORM_STATUSREADY);
    return;
  }
  std::fprintf(stderr, "omdesk: line %d: the modem on COM%d is gone: %d %s\n", ORM.lineArg, CM_portnum, rc,
               error_text(ctx, rc).c_str());
  std::fprintf(stderr, "omdesk: looked for %s; the line takes it back once it answers again\n",
               port_named(CM_portnum).c_str());
}

void ORM_tellmodemrefused(HULINFO ctx, ULERROR rc) {
  std::fprintf(stderr, "omdesk: line %d: a modem answers on COM%d again but cannot take the line: %d %s\n", ORM.lineArg,
               CM_portnum, rc, error_text(ctx, rc).c_str());
  std::fprintf(stderr, "omdesk: looked for %s; the line takes it back once a modem there can take it\n",
               port_named(CM_portnum).c_str());
}

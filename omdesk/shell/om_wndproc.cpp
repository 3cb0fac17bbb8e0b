// The main window's procedure: window messages, menu commands, the WM_USER
// commands and the suite's private messages become shell work; the line
// timer ticks and polls here; busy work is refused or kept for later; every
// failure leaves through one error exit. Also the document hand-over.
#include "omshellhooks.h"
#include "omnotbuilt.h"
#include "ormbar.h"
#include "omabout.h"
#include "omtask.h"

#include "fxjobs.h"
#include "kovbd.h"
#include "kovde.h"
#include "kovlib2.h"
#include "kovut.h"
#include "kovsf.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kQueryOpen = 0x0013;
constexpr UINT kDdeFirst = 0x3E0, kDdeLast = 0x3E8;
constexpr WPARAM kNextWindow = 0xF040, kPrevWindow = 0xF050;

SHORT firstCreate = 1;     // the first WM_CREATE (the main window's) not handled yet
SHORT menuActive = 0;      // a menu is open: the poll waits
SHORT menuLoop = 0;        // between WM_ENTERMENULOOP and WM_EXITMENULOOP
SHORT lineIdleShown = -1;  // line 1 idle at the last check
// Hand-overs refused while busy, run when the manager is idle again.
struct Pending {
  SHORT used;
  SHORT pages;
  ATOM atom;
};
Pending g_pending[8];

HULINFO ctx() { return ORM.ulinfo; }

// The window that a dialog's opening or closing notice (689, 692) names: the
// kit sends the low word of its handle in lParam's high word.
HWND window_of_notice(LPARAM lp) { return ORM_windowofword(HIWORD(static_cast<DWORD>(lp))); }

// The error exit of every handler.
LRESULT fail(ULERROR rc) {
  ORM_setbusy(0);
  if (ORM.openState == 0) return 0;
  // 13000 is the user's own cancel; 13998 was told by its placeholder.
  if (rc == ULERR_USERABORT || rc == ULERR_NOTBUILT) {
    ORM.inWork = 0;
  } else {
    ORM.inWork = 1;
    if (rc == ORMERR_DISKFULL) {
      UT_errdisplay(ctx(), rc);
      SHORT answer = 2;
      if (UL_messagebox(ctx(), "KOVLANG", 5001, &answer) == 0 && answer == 0)
        PostMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
    } else {
      UT_errdisplaynowait(ctx(), rc);
    }
    ORM.inWork = 0;
  }
  ORM_endcommand(ctx());
  ORM.helpId = 0;
  FX_busy = 0;
  return 0;
}

// Hand-overs kept while busy run once the manager is idle.
void run_pending() {
  for (Pending& p : g_pending) {
    if (!p.used || ORM_isbusy()) continue;
    Pending todo = p;
    p.used = 0;
    ORM_setbusy(1);
    ULERROR rc = ORM_procdrvmsg(ctx(), todo.pages, todo.atom, 5);
    if (rc) fail(rc);
    else ORM_endcommand(ctx());
  }
}

LRESULT on_close(HWND hwnd) {
  UL_errdebuglongx(ctx(), "Got WM_CLOSE hDlgAbout=", ORM.hDlgAbout);
  UL_errdebugint(ctx(), "Got WM_CLOSE FX_busy=", FX_busy);
  UL_errdebugint(ctx(), "Got WM_CLOSE OM_busy=", OM_busy);
  if (FX_busy || OM_busy) {
    MessageBeep(0);
    return 0;
  }
  ORM.openState = 2;
  if (ORM.hDlgAbout && IsWindow(ORM.hDlgAbout)) SendMessage(ORM.hDlgAbout, WM_CLOSE, 0, 0);
  if (ORM.hDlgPhone && IsWindow(ORM.hDlgPhone)) SendMessage(ORM.hDlgPhone, WM_CLOSE, 0, 0);
  ORM.hDlgPhone = 0;
  if (ORM_isbusy()) {
    // Refused: the program stays open and takes commands again.
    ORM_beep();
    ORM.openState = 1;
    return 0;
  }
  ORM.statusSuffix[0] = 0;
  ORM_setstatus(ctx(), ORM_STATUSEND);
  if (L2_closequery(ctx()) == 0) DestroyWindow(hwnd);
  else L2_close(ctx());
  return 0;
}

LRESULT on_queryendsession() {
  if (ORM.hDlgAbout) PostMessage(ORM.hDlgAbout, WM_CLOSE, 0, 0);
  // Never while a call or a fax holds the line, minimised or not.
  if (FX_busy || OM_busy || ORM_isbusy() || ORM.inWork) {
    if (FX_busy || OM_busy) MessageBeep(0);
    else ORM_beep();
    return 0;
  }
  ORM.statusSuffix[0] = 0;
  ORM_setstatus(ctx(), ORM_STATUSEND);
  ORM.openState = 2;
  return 1;
}

// Steps 5-10 of the tick: the poll of the board, and a full poll every
// pollPeriod ticks.
void poll() {
  if (ORM.inWork || !ORM.running || menuActive) return;
  if (ORM_isbusy() || menuOpen) return;
  ORM.inWork = 1;
  ++ORM.pollCount;
  ORM_pollboard(ctx());
  ORM_tickhook(ctx());
  if (ORM.pollCount < ORM.pollPeriod) {
    WORD state = 0;
    BD_readitem(ctx(), BD_LINESTATE, ORM.lineArg, &state);
    SHORT idle = state == ORM_LINEIDLE ? 1 : 0;
    if (idle != lineIdleShown) lineIdleShown = idle;
  } else {
    ORM_setbusy(1);
    ORM_checksendstatus(ctx(), 1);
    ORM_pollhook(ctx());
    ORM_endtaskhook(ctx());
    ORM.pollCount = 0;
    ORM_setbusy(0);
  }
  ORM.inWork = 0;
}

LRESULT on_timer() {
  if (OM_global.AUTOPRINT && ORM.running) ORM_autoprint(ctx());
  if (FX_busy) return 0;
  if (ORM.hDlgPhone && !IsWindow(ORM.hDlgPhone)) ORM.hDlgPhone = 0;
  FX_busy = 1;
  // The modem layer works with the settings as they are now.
  OM_commsettings();
  ULERROR rc = ORM_linetick(ctx());
  if (rc) fail(rc);
  FX_busy = 0;
  ORM_modemstatus(ctx());
  // A close that a running call held off is asked again now, also after a
  // tick that failed (a modem gone for good fails every tick). It stays
  // pending until it is carried out: the poll below may hold the manager
  // busy when the close arrives, and a refused close is asked again at the
  // next tick.
  if (ORM.closePending && !OM_busy) PostMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
  if (rc) return 0;
  poll();
  run_pending();
  return 0;
}

LRESULT on_command(WPARAM wp, LPARAM lp) {
  UL_errdebuglongx(ctx(), "Got WM_COMMAND wParam=", static_cast<DWORD>(wp));
  if (OM_busy || (ORM.hDlgAbout && IsWindow(ORM.hDlgAbout))) return 0;
  menuOpen = 0;
  WORD id = LOWORD(wp);
  if (ORM_isbusy()) {
    ORM_savepending(WM_COMMAND, wp, lp);
    ORM_endcommand(ctx());
    ORM.helpId = 0;
    return 0;
  }
  ORM_setbusy(1);
  ORM.helpId = id;
  ORM.statusSuffix[0] = 0;
  ULERROR rc = ORM_precommand(ctx(), id, lp);
  SHORT handled = 0;
  if (!rc) rc = ORM_command(ctx(), id, lp, &handled);
  if (rc) return fail(rc);
  ORM.refreshButtons = 1;
  ORM_endcommand(ctx());
  ORM.helpId = 0;
  return 0;
}

LRESULT on_user(HWND hwnd, WPARAM wp, LPARAM lp) {
  if (ORM.openState > 1) return 1;
  ORM.inWork = 1;
  ORM.helpId = LOWORD(wp);
  ULERROR rc = ORM_usercommand(ctx(), hwnd, LOWORD(wp), lp);
  ORM.helpId = 0;
  ORM.inWork = 0;
  return rc ? fail(rc) : 0;
}

LRESULT on_private(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case ORM_REFRESH:
      ORM.pollCount = static_cast<SHORT>(ORM.pollPeriod + 1);
      if (ORM.hDlgModeless) PostMessage(ORM.hDlgModeless, ORM_REFRESH, wp, lp);
      PostMessage(ORM.hWndMain, WM_TIMER, 0, 0);
      return 0;
    case ORM_QUEUECHANGED:
    case ORM_BATCHDONE:
      UL_errdebugint(ctx(), "queue changed, message=", static_cast<int>(msg));
      FX_triggerqueue();
      ORM.pollCount = ORM.pollPeriod;
      if (ORM.hDlgModeless) PostMessage(ORM.hDlgModeless, ORM_QUEUECHANGED, wp, lp);
      PostMessage(ORM.hWndMain, WM_TIMER, 0, 0);
      return 0;
    case ORM_DOCHANDOVER: {
      if (ORM_isbusy()) {
        ORM_savepending(msg, wp, lp);
        return 0;
      }
      ORM_setbusy(1);
      ULERROR rc = ORM_procdrvmsg(ctx(), static_cast<SHORT>(wp), static_cast<ATOM>(lp), 5);
      if (rc) return fail(rc);
      ORM.refreshButtons = 1;
      ORM_endcommand(ctx());
      return 0;
    }
    default: {  // ORM_SPOOLDOC
      if (ORM_isbusy() || handoverActive) {
        MessageBeep(0);
        return 0;
      }
      ORM_setbusy(1);
      UL_errdebug(ctx(), "Calling ORM_procdrvmsg");
      ULERROR rc = ORM_procdrvmsg(ctx(), static_cast<SHORT>(wp), static_cast<ATOM>(lp), 1);
      if (rc) return fail(rc);
      ORM.refreshButtons = 1;
      ORM_endcommand(ctx());
      return 0;
    }
  }
}

void on_create(HWND hwnd) {
  if (!firstCreate) return;
  ORM.borderX = static_cast<SHORT>(GetSystemMetrics(SM_CXBORDER));
  ORM.borderY = static_cast<SHORT>(GetSystemMetrics(SM_CYBORDER));
  HDC dc = GetDC(hwnd);
  ORM.colorDisplay = GetDeviceCaps(dc, PLANES) > 1 || GetDeviceCaps(dc, BITSPIXEL) > 1 ? 1 : 0;
  TEXTMETRIC tm = {};
  GetTextMetrics(dc, &tm);
  ReleaseDC(hwnd, dc);
  if (!ORM.hFontStatus) ORM_createfont(ctx(), static_cast<SHORT>(tm.tmHeight * 3 / 4), 0, &ORM.hFontStatus);
  firstCreate = 0;
  charWidth = static_cast<SHORT>(tm.tmAveCharWidth);
}

LRESULT on_size(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd != ORM.hWndMain || !ORM.running) return DefWindowProc(hwnd, msg, wp, lp);
  if (wp == SIZE_MINIMIZED) return 0;
  if (wp != SIZE_RESTORED && wp != SIZE_MAXIMIZED) return DefWindowProc(hwnd, msg, wp, lp);
  ORM_settitle(ctx());
  ORM_setbusy(1);
  ORM.statusSuffix[0] = 0;
  SHORT before = ORM_setstatus(ctx(), ORM_STATUSSIZE);
  ORM_layout(ctx());
  SHORT handled = 0;
  ORM_sizehook(ctx(), hwnd, msg, wp, lp, &handled);
  if (OM_debugflag > 0 && ORM.hWndWork) {
    // The work area taller than the main window: the trace window takes
    // the difference at its bottom.
    RECT work{}, outer{};
    GetClientRect(ORM.hWndWork, &work);
    GetWindowRect(hwnd, &outer);
    const int over = (work.bottom - work.top) - (outer.bottom - outer.top);
    if (over > 0) ORM_placedebug(ctx(), static_cast<SHORT>(over));
  }
  ORM.statusSuffix[0] = 0;
  ORM_setstatus(ctx(), before);
  ORM_setbusy(0);
  ORM_modelessstate(ctx(), static_cast<SHORT>(wp), ORM.hDlgModeless);
  return 0;
}

// The user restores the iconic main window. While another program that
// asked for the main window (hDlgCaller) is open, that program comes up;
// with DEBUG or during a hand-over the main window opens too and gives the
// focus back to it when it is activated. With no such program the main
// window opens, and the windows it owns (the phone panel, a list) come back
// with it: the user can always have the program back.
LRESULT on_queryopen() {
  if (!ORM.firstShowDone) {
    ORM_firstshow(ctx(), 0);
    return 0;
  }
  if (!ORM.hDlgCaller || !IsWindow(ORM.hDlgCaller)) return 1;
  ShowWindow(ORM.hDlgCaller, SW_SHOWNORMAL);
  EnableWindow(ORM.hDlgCaller, TRUE);
  if (OM_global.DEBUG == 0 && !handoverActive) return 0;
  activateFocus = 1;
  return 1;
}

LRESULT on_activate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (LOWORD(wp) != WA_INACTIVE && lp == 0 && activateFocus) {
    UL_errdebuglongx(ctx(), "Got WM_ACTIVATE hdlg=", ORM.hDlgCaller);
    if (ORM.hDlgCaller && IsWindow(ORM.hDlgCaller)) {
      UL_errdebuglongx(ctx(), "Setting focus to hdlg=", ORM.hDlgCaller);
      SetFocus(GetLastActivePopup(ORM.hDlgCaller));
      ORM.hDlgCaller = 0;
      activateFocus = 0;
      return 0;
    }
    ORM.hDlgCaller = 0;
    ORM_firstshow(ctx(), 0);
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT on_minmax(LPARAM lp) {
  MINMAXINFO* mm = reinterpret_cast<MINMAXINFO*>(lp);
  if (mm == nullptr) return 0;
  int w = ORM_getminwidth(ctx()), h = ORM_getminheight(ctx());
  mm->ptMinTrackSize = POINT{w, h};
  ORM_setmintrack(static_cast<SHORT>(w), static_cast<SHORT>(h));
  mm->ptMaxTrackSize = OM_debugflag ? POINT{GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)}
                                    : POINT{w, h};
  if (OM_debugflag) mm->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  mm->ptMaxSize = mm->ptMaxTrackSize;
  mm->ptMaxPosition = POINT{0, 0};
  return 0;
}

}  // namespace

LONG handoverActive = 0;
LONG activateFocus = 0;
SHORT charWidth = 8;
SHORT faxNew = 0, faxAux = 0;
SHORT sendFolderActive = 0;
SHORT mciDone = 0, waveOutDone = 0, waveInData = 0;

void ORM_savepending(UINT msg, WPARAM wp, LPARAM lp) {
  // A menu command refused while busy is dropped; a document handed over
  // is kept (the document would be lost), and runs at the next idle tick.
  if (msg != ORM_DOCHANDOVER) return;
  for (Pending& p : g_pending) {
    if (p.used) continue;
    p = Pending{1, static_cast<SHORT>(wp), static_cast<ATOM>(lp)};
    UL_errdebugint(ctx(), "hand-over kept for later, pages=", static_cast<int>(p.pages));
    return;
  }
  UL_errdebug(ctx(), "hand-over dropped: too many kept");
}

void ORM_setbusy(SHORT on) {
  L2_setbusy(ORM.ulinfo, 6, on);
  // The print server reads the window word and hands over nothing while
  // it is non-zero: it follows the flag.
  if (ORM.hWndMain) SetWindowLong(ORM.hWndMain, 4, on);
}

SHORT ORM_isbusy(void) {
  SHORT busy = 0;
  L2_busytest(ORM.ulinfo, 6, &busy);
  return busy;
}

void ORM_requestclose(void) {
  ORM.closePending = 1;
  if (ORM.hWndMain) PostMessage(ORM.hWndMain, WM_CLOSE, 0, 0);
}

LRESULT ORM_wndprocmain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  bool main = hwnd == ORM.hWndMain && hwnd != 0;
  switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY:
      if (main) PostQuitMessage(0);
      return 0;
    case WM_MOVE:
      if (main && !IsIconic(hwnd)) {
        RECT r;
        GetWindowRect(hwnd, &r);
        ORM_prefs.placeX = static_cast<SHORT>(r.left);
        ORM_prefs.placeY = static_cast<SHORT>(r.top);
        ORM.settingsDirty = 1;
      }
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_SIZE: return on_size(hwnd, msg, wp, lp);
    case WM_CLOSE:
      if (!main) return DefWindowProc(hwnd, msg, wp, lp);
      {
        LRESULT r = on_close(hwnd);
        // A signal's close stays pending while the line is busy.
        if (ORM.openState == 2) ORM.closePending = 0;
        return r;
      }
    case WM_QUERYENDSESSION: return main ? on_queryendsession() : 1;
    case kQueryOpen: return main ? on_queryopen() : 0;
    case WM_ACTIVATE: return main ? on_activate(hwnd, msg, wp, lp) : 0;
    case WM_SHOWWINDOW:
      if (!main) return 0;
      if (!wp && OM_debugflag > 0) {
        ShowWindow(hwnd, SW_SHOW);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_KEYUP:
    case WM_HSCROLL:
    case WM_VSCROLL: {
      SHORT handled = 0;
      ORM_keyhook(ctx(), hwnd, msg, wp, lp, &handled);
      return DefWindowProc(hwnd, msg, wp, lp);
    }
    case WM_GETMINMAXINFO: return main ? on_minmax(lp) : DefWindowProc(hwnd, msg, wp, lp);
    case WM_COMMAND: return main ? on_command(wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    case WM_SYSCOMMAND:
      if (!ORM.running) return 0;
      if ((wp & 0xFFF0) == kNextWindow && !ORM.hDlgModeless) return 1;
      if ((wp & 0xFFF0) == kNextWindow) SetFocus(ORM.hDlgModeless);
      if ((wp & 0xFFF0) == kPrevWindow) SetFocus(GetLastActivePopup(hwnd));
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_TIMER: return main ? on_timer() : 0;
    // A command key checks its menu item with WM_INITMENU too, yet opens no
    // menu and no close follows: only a menu the user opened holds the poll.
    case WM_ENTERMENULOOP: menuLoop = 1; return DefWindowProc(hwnd, msg, wp, lp);
    case WM_INITMENU:
      if (menuLoop) menuActive = 1;
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_EXITMENULOOP:
      menuLoop = menuActive = 0;
      return DefWindowProc(hwnd, msg, wp, lp);
    case WM_INITMENUPOPUP:
      if (!main) return DefWindowProc(hwnd, msg, wp, lp);
      if (ORM_isbusy()) return 0;
      menuOpen = 1;
      if (HIWORD(lp) == 0) ORM_checkmenu(ctx());
      menuOpen = 0;
      return 0;
    case WM_MENUSELECT:
      if (ORM_isbusy()) return 0;
      ORM_menuselect(ctx(), wp, static_cast<HMENU>(lp));
      if (HIWORD(wp) == 0xFFFF && lp == 0) menuActive = 0;
      return 0;
    case WM_USER: return main ? on_user(hwnd, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    case ORM_REFRESH:
    case ORM_QUEUECHANGED:
    case ORM_BATCHDONE:
    case ORM_DOCHANDOVER:
    case ORM_SPOOLDOC: return main ? on_private(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    case MM_MCINOTIFY: mciDone = 1; return 0;
    case MM_WOM_DONE: waveOutDone = 1; return 0;
    case MM_WIM_DATA: waveInData = 1; return 0;
    default:
      if (msg >= kDdeFirst && msg <= kDdeLast && main) {
        SHORT before = ORM_setstatus(ctx(), ORM_STATUSDDE);
        DE_ddecommand(ctx(), msg, wp, lp);
        ORM.refreshButtons = 1;
        ORM_endcommand(ctx());
        ORM_setstatus(ctx(), before);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

ULERROR ORM_usercommand(HULINFO c, HWND hwnd, WORD id, LPARAM lp) {
  ULERROR rc = 0;
  SHORT end = 1;
  switch (id) {
    case 10: ORM_setstatus(c, ORM_STATUSREADY); break;
    case 11: break;  // the button bar is not created in this edition
    case 12: rc = ORM_showfaxcounts(c); break;
    case 607: rc = PD_checkfaxlog(c, &faxNew, &faxAux); break;
    case ORM_CMDCLEARFOLDER:
    case 28667: {
      SHORT before = ORM_setstatus(c, 5631);
      rc = L2_emptyfolder(c);
      ORM_setstatus(c, before);
      break;
    }
    case ORM_CMDFOLDERVIEWER: break;
    case 665: rc = ORM_about(c, hwnd, 1); break;
    case 666: rc = ORM_resetsys(c); break;
    case 668: rc = ORM_userhook(c); break;
    case 688: ShowWindow(hwnd, SW_SHOWNORMAL); break;
    case 689:
      ORM.hDlgModeless = window_of_notice(lp);
      UL_errdebugint(c, " IsWindow(hDlgModeless)=", IsWindow(ORM.hDlgModeless));
      ShowWindow(hwnd, SW_SHOWNORMAL);
      rc = ORM_modelessstate(c, 1, ORM.hDlgModeless);
      break;
    case ORM_CMDNOTHING: break;
    case 692: {
      HWND w = window_of_notice(lp);
      if (ORM.hDlgModeless == w) ORM.hDlgModeless = 0;
      if (ORM.hDlgPhone == w) ORM.hDlgPhone = 0;
      if (ORM.hDlgCaller == w) ORM.hDlgCaller = 0;
      rc = ORM_modelessstate(c, 2, w);
      break;
    }
    case ORM_CMDPASSON:
      if (ORM.hDlgModeless && IsWindow(ORM.hDlgModeless)) PostMessage(ORM.hDlgModeless, WM_COMMAND, ORM_CMDPASSON, 0);
      break;
    case 699: UT_errdisplay(c, HIWORD(lp)); break;
    case 28666: {
      SHORT before = ORM_setstatus(c, 5632);
      rc = L2_maincommand(c);
      ORM_setstatus(c, before);
      break;
    }
    default: {
      SHORT handled = 0;
      rc = ORM_command(c, id, lp, &handled);
      end = handled;
      if (handled) ORM.refreshButtons = 1;
      break;
    }
  }
  if (rc) return rc;
  if (end) ORM_endcommand(c);
  return 0;
}

ULERROR ORM_procdrvmsg(HULINFO c, SHORT pages, ATOM atom, SHORT kind) {
  handoverActive = 1;
  ULERROR rc = 0;
  if (pages <= 0) {
    SHORT answer = 0;
    UT_messagebox(c, 2223, "KOVLANG", MB_ICONHAND, &answer);
    handoverActive = 0;
    return 0;
  }
  // The first page file: the atom's text and ".001".
  char PAGEFILENAME[84] = {};
  if (atom == 0) rc = ORMERR_NOATOM;
  else if (GlobalGetAtomName(atom, PAGEFILENAME, 80) == 0) rc = ORMERR_BADATOM;
  if (!rc) {
    std::strncat(PAGEFILENAME, ".001", sizeof PAGEFILENAME - std::strlen(PAGEFILENAME) - 1);
    UL_errdebugstring(c, "hand-over of ", PAGEFILENAME);
    rc = L2_addfile(c, PAGEFILENAME, pages, 0x21);
  }
  // In batch mode (FAX_SETPARM by DDE) the document only joins the folder.
  if (!rc && !EX_isbatch(c)) {
    sendFolderActive = 1;
    ULERROR r = PD_sendfolder(c, 0x100);
    sendFolderActive = 0;
    if (r && r != ULERR_USERABORT) rc = r;
  }
  handoverActive = 0;
  if (rc) {
    UL_errmsg(c, "ORM_procdrvmsg", rc);
    if (kind == 1) L2_maincommand(c);
  }
  return rc;
}

// The program's top-level window whose handle has this low word (0 for
// none): notices and other windows of the program name a window so.
HWND ORM_windowofword(WORD word) {
  if (!word || !ORM.hWndMain) return 0;
  for (HWND h = GetWindow(ORM.hWndMain, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
    if ((h & 0xFFFF) == word) return h;
  return 0;
}

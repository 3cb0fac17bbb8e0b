// Companion programs: started from OMDESK's own folder through WinExec, found
// by program id, readied through KOVBD item 5207 and paused, resumed or
// closed by message; the user's data program runs with the line released.
// Waits keep the message loop running and, but for the user's own program,
// are bounded.
#include "omshellhooks.h"
#include "omtask.h"

#include "cmmodem.h"
#include "kovbd.h"
#include "kovlib2.h"
#include "omnotbuilt.h"
#include "omshell.h"
#include "vpcallhooks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Task {
  const char* file;
  LONG programId;
};
const Task kTasks[] = {{"KOVFAX.EXE", 1011}, {"QVIEWER.EXE", 1021}};
UINT g_instance[2] = {0, 0};
constexpr int kWindowTries = 61;  // seconds the viewer and the fax program are awaited
constexpr DWORD kStepMs = 1000;

ULERROR missing_dialog(HULINFO ctx, HWND, char*, SHORT* cancelled) {
  *cancelled = 1;
  return OM_missing(ctx, "LV_wndsetdataparm");
}
ORM_COMMDIALOG g_commDialog = missing_dialog;

std::string program_folder(HULINFO ctx) {
  char path[UL_PATHSIZE] = "";
  GetModuleFileNameA(0, path, 80);
  if (OM_global.DEBUG > 2) UL_errdebugstring(ctx, "module filename=", path);
  std::string p = path;
  size_t cut = p.find_last_of('\\');
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Handles what is queued so the window stays alive while a task is awaited.
void pump_messages() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Sleeps a step with the messages handled, in short slices.
void pumped_sleep(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    pump_messages();
    Sleep(50);
  } while (GetTickCount() - start < ms);
}

HWND task_window(HULINFO ctx, SHORT task) {
  HWND w = 0;
  if (UL_programcheck(ctx, kTasks[task].programId, &w) != 0) return 0;
  return w;
}

// The status line while a task command runs: the text with the program's
// file after it; undone by status_end.
SHORT status_begin(HULINFO ctx, SHORT task, SHORT text) {
  std::snprintf(ORM.statusSuffix, sizeof ORM.statusSuffix, "%s", kTasks[task].file);
  return ORM_setstatus(ctx, text);
}
void status_end(HULINFO ctx, SHORT before) {
  ORM.statusSuffix[0] = 0;
  ORM_setstatus(ctx, before);
}

// Steps 4-8 of a start: find the program, start it, keep its instance and
// wait for it when asked. 0 with *already set: the fax program runs already.
ULERROR launch(HULINFO ctx, SHORT task, SHORT show, SHORT wait) {
  std::string winPath = program_folder(ctx) + kTasks[task].file;
  SHORT exists = 0;
  if (UL_checkfileexist(winPath.c_str(), &exists) != 0 || !exists) {
    UL_errdebugstring(ctx, "ORM_starttask missing ", winPath.c_str());
    UL_errsavemsg(ctx, ORMERR_NOPROGRAM, winPath.c_str());
    return ORMERR_NOPROGRAM;
  }
  if (task == 0) {
    WORD state = 0;
    if (BD_readitem(ctx, 5207, 1, &state) == 0 && state != 0) return 0;
    if (ULERROR rc = ORM_idlehook(ctx)) return rc;
  }
  UL_errdebugstring(ctx, "loading program=", winPath.c_str());
  char word[UL_PATHSIZE + 3] = "";
  UINT rc = UL_commandword(word, sizeof word, winPath.c_str()) == 0 ? WinExec(word, static_cast<UINT>(show)) : 2;
  if (rc < 32) {
    UL_errdebuglongx(ctx, "Return code=", rc);
    UL_errsavemsg(ctx, ORMERR_EXECBASE + rc, winPath.c_str());
    return ORMERR_EXECBASE + rc;
  }
  g_instance[task] = rc;
  return wait ? ORM_waittaskready(ctx, kTasks[task].programId - 1010) : 0;
}

}  // namespace

SHORT menuOpen = 0;

void ORM_setcommdialog(ORM_COMMDIALOG dialog) { g_commDialog = dialog ? dialog : missing_dialog; }

ULERROR ORM_idlehook(HULINFO) { return 0; }
ULERROR ORM_endtaskhook(HULINFO) { return 0; }
ULERROR ORM_commhook(HULINFO) { return 0; }

BOOL ORM_checklineidle(HULINFO ctx, LONG line) {
  WORD state = 0;
  return BD_readitem(ctx, 5207, line, &state) == 0 && state == ORM_LINEIDLE;
}

BOOL ORM_checktaskidle(HULINFO ctx) { return ORM_checklineidle(ctx, 1); }

ULERROR ORM_focusmain(HULINFO) {
  HWND main = ORM.hWndMain;
  if (!main) return 0;
  SetFocus(IsIconic(main) ? GetLastActivePopup(main) : main);
  return 0;
}

// The poll-hold flag stays set after a successful wait: the end of the
// companion task or the next menu command clears it.
ULERROR ORM_waittaskready(HULINFO ctx, LONG key) {
  menuOpen = 1;
  DWORD start = GetTickCount();
  while (!ORM_checklineidle(ctx, key)) {
    if (GetTickCount() - start > ORM_READYMS) return ORMERR_NOTREADY;
    pump_messages();
  }
  return 0;
}

// The fax program's window, awaited a second at a time. A program that
// never shows one is given up after a minute (5890), so the shell is never
// held for good.
ULERROR ORM_waittaskwindow(HULINFO ctx, LONG programId, HWND* window) {
  menuOpen = 1;
  ULERROR rc = ORMERR_NOTREADY;
  for (int i = 0; i < kWindowTries; ++i) {
    WORD state = 0;
    if (BD_readitem(ctx, 5207, 1, &state) == 0 && state == ORM_TASKFAILED) {
      WORD code = 0;
      BD_readitem(ctx, 5206, 1, &code);
      rc = code ? code : 13002;
      break;
    }
    pumped_sleep(kStepMs);
    UL_keyabort(ctx);
    HWND w = 0;
    if ((rc = UL_programcheck(ctx, programId, &w)) != 0) break;
    if (w) {
      if (window) *window = w;
      break;
    }
    rc = ORMERR_NOTREADY;
  }
  menuOpen = 0;
  return rc;
}

ULERROR ORM_starttask(HULINFO ctx, SHORT task, SHORT show, SHORT wait) {
  if (task < 0 || task > 1) return ORMERR_UNKNOWNCMD;
  if (g_instance[task] > 32) return 0;
  SHORT before = status_begin(ctx, task, 5710);
  UL_showhourglass(ctx, -1);
  ULERROR rc = launch(ctx, task, show, wait);
  UL_showhourglass(ctx, 1);
  if (rc) {
    UL_errmsg(ctx, "ORM_starttask", rc);
    ORM_focusmain(ctx);
  }
  status_end(ctx, before);
  return rc;
}

ULERROR ORM_endtask(HULINFO ctx, SHORT task) {
  if (task < 0 || task > 1) {
    UL_errmsg(ctx, "ORM_endtask", ORMERR_UNKNOWNCMD);
    menuOpen = 0;
    return ORMERR_UNKNOWNCMD;
  }
  SHORT before = status_begin(ctx, task, 5720);
  if (g_instance[task] > 31) {
    HWND w = task_window(ctx, task);
    if (w && IsWindow(w)) PostMessage(w, WM_CLOSE, 0, 0);
  }
  if (task == 0) ORM_endtaskhook(ctx);
  status_end(ctx, before);
  menuOpen = 0;
  return 0;
}

ULERROR ORM_endlasttask(HULINFO ctx) {
  constexpr SHORT last = static_cast<SHORT>(sizeof kTasks / sizeof kTasks[0] - 1);
  return g_instance[last] > 31 ? ORM_endtask(ctx, last) : 0;
}

ULERROR ORM_suspendtask(HULINFO ctx, SHORT task) {
  if (task < 0 || task > 1) return ORMERR_UNKNOWNCMD;
  if (HWND w = task_window(ctx, task)) PostMessage(w, ORM_TASKSTOP, 0, 0);
  return 0;
}

ULERROR ORM_resumetask(HULINFO ctx, SHORT task) {
  if (task < 0 || task > 1) return ORMERR_UNKNOWNCMD;
  if (HWND w = task_window(ctx, task)) PostMessage(w, ORM_TASKSTART, 0, 0);
  return 0;
}

// A running viewer is only shown; otherwise it is started afresh (minimised
// when no show value is given).
ULERROR ORM_startviewer(HULINFO ctx, SHORT show) {
  HWND w = task_window(ctx, 1);
  if (w) {
    if (show) ShowWindow(w, show);
    return 0;
  }
  g_instance[1] = 0;
  ULERROR rc = ORM_starttask(ctx, 1, show ? show : SW_SHOWMINIMIZED, 0);
  if (rc) UL_errdebuglongx(ctx, "ORM_startviewer ", rc);
  return rc;
}

HWND ORM_waitforviewer(HULINFO ctx) {
  for (int i = 0; i < kWindowTries; ++i) {
    pumped_sleep(kStepMs);
    if (OM_global.DEBUG > 2) UL_errdebuglongx(ctx, "ORM_waitforviewer @", GetTickCount());
    if (HWND w = task_window(ctx, 1)) return w;
  }
  pumped_sleep(kStepMs);
  return 0;
}

namespace {

// Starts the user's program in its own folder and waits, handling messages,
// until it ends; the main window is minimised meanwhile. The wait has no
// limit: the program holds the line until the user ends it.
ULERROR run_program(HULINFO ctx, char* path) {
  std::string folder = path;
  size_t cut = folder.find_last_of('\\');
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  if (!folder.empty()) UL_errdebugstring(ctx, "directory=", folder.c_str());
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  PROCESS_INFORMATION pi{};
  // The program's whole name is the command line's first word, blanks and all.
  char word[UL_PATHSIZE + 3] = "";
  UL_commandword(word, sizeof word, path);
  if (!CreateProcessA(nullptr, word, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    DWORD err = GetLastError();
    UL_errdebugstring(ctx, "ORM_runcommprogram cannot start ", path);
    // A file that cannot be run is said as WinExec's answer for it (11).
    const ULERROR rc = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ORMERR_NOPROGRAM
                       : err == ERROR_BAD_EXE_FORMAT                               ? ORMERR_EXECBASE + 11
                                                                                   : ORMERR_EXECBASE + static_cast<ULERROR>(err & 31);
    UL_errsavemsg(ctx, rc, path);
    return rc;
  }
  if (ORM.hWndMain) ShowWindow(ORM.hWndMain, SW_MINIMIZE);
  while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) pump_messages();
  CloseHandle(pi.hProcess);
  if (ORM.hWndMain) ShowWindow(ORM.hWndMain, SW_SHOWNORMAL);
  return 0;
}

}  // namespace

// Command 1019. The line is given back on every way out once it was
// released. A program that cannot be started is reported (5830 or 5860 +
// the system's code) instead of passing unnoticed.
ULERROR ORM_runcommprogram(HULINFO ctx) {
  OM_busy = 1;
  char path[UL_PATHSIZE] = "";
  SHORT cancelled = 1;
  ULERROR rc = g_commDialog(ctx, ORM.hWndMain, path, &cancelled);
  if (rc || cancelled) {
    OM_busy = 0;
    return rc;
  }
  path[80] = 0;
  rc = OM_global.TAPI == 0 ? VP_callhooks.stop(ctx) : CM_tapireleaseline(ctx);
  if (rc) {
    OM_busy = 0;
    return rc;
  }
  rc = run_program(ctx, path);
  SHORT reclaimed = 0;
  ULERROR back = OM_global.TAPI == 0 ? VP_callhooks.startagain(ctx) : CM_tapireclaimline(ctx, &reclaimed);
  OM_busy = 0;
  return rc ? rc : back;
}

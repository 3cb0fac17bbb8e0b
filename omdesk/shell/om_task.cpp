// Companion programs: started from OMDESK's own folder through WinExec, found
// by program id, readied through KOVBD item 5207 and paused, resumed or
// closed by message. Waits are bounded and keep the message loop running.
#include "omtask.h"

#include "kovbd.h"
#include "kovlib2.h"

#include <cstring>
#include <string>

namespace {

struct Task {
  const char* file;
  LONG programId;
};
const Task kTasks[] = {{"KOVFAX.EXE", 1011}, {"QVIEWER.EXE", 1021}};
UINT g_instance[2] = {0, 0};

std::string program_folder() {
  char path[UL_PATHSIZE] = "";
  GetModuleFileName(0, path, 80);
  std::string p = path;
  size_t cut = p.find_last_of("\\/");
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

HWND task_window(HULINFO ctx, SHORT task) {
  HWND w = 0;
  if (UL_programcheck(ctx, kTasks[task].programId, &w) != 0) return 0;
  return w;
}

}  // namespace

BOOL ORM_checklineidle(HULINFO ctx, LONG line) {
  WORD state = 0;
  return BD_readitem(ctx, 5207, line, &state) == 0 && state == ORM_LINEIDLE;
}

ULERROR ORM_waittaskready(HULINFO ctx, LONG key) {
  DWORD start = GetTickCount();
  while (!ORM_checklineidle(ctx, key)) {
    if (GetTickCount() - start > ORM_READYMS) return ORMERR_NOTREADY;
    pump_messages();
  }
  return 0;
}

ULERROR ORM_starttask(HULINFO ctx, SHORT task, SHORT show, SHORT wait) {
  if (task < 0 || task > 1) return ORMERR_UNKNOWNCMD;
  if (g_instance[task] > 32) return 0;
  std::string path = program_folder() + kTasks[task].file;
  SHORT exists = 0;
  if (UL_checkfileexist(path.c_str(), &exists) != 0 || !exists) {
    UL_errdebugstring(ctx, "ORM_starttask missing ", path.c_str());
    return ORMERR_NOPROGRAM;
  }
  WORD state = 0;
  if (task == 0 && BD_readitem(ctx, 5207, 1, &state) == 0 && state != 0) return 0;
  UL_errdebugstring(ctx, "loading program=", path.c_str());
  UINT rc = WinExec(path.c_str(), static_cast<UINT>(show));
  if (rc < 32) {
    UL_errdebuglongx(ctx, "Return code=", rc);
    return ORMERR_EXECBASE + rc;
  }
  g_instance[task] = rc;
  return wait ? ORM_waittaskready(ctx, kTasks[task].programId - 1010) : 0;
}

ULERROR ORM_endtask(HULINFO ctx, SHORT task) {
  if (task < 0 || task > 1) return ORMERR_UNKNOWNCMD;
  if (g_instance[task] > 31) {
    HWND w = task_window(ctx, task);
    if (w) PostMessage(w, WM_CLOSE, 0, 0);
  }
  return 0;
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

// The service shell of KOVPMON: start-up steps and status reports, the
// control handler (stop, pause, continue, interrogate, shutdown), the
// [KOVPMON] settings and the programs started with the service, and the
// stopping of the monitor and spooler threads.
#include "pmon.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Service {
  HULINFO ctx = 0;
  std::atomic<DWORD> state{SERVICE_STOPPED};
  std::atomic<int> running{0}, paused{0};
  HANDLE terminate = 0, stop_event = 0, monitor = 0;
  HMODULE lang = 0, dlg = 0;
  SERVICE_STATUS_HANDLE status = 0;  // set when the dispatcher hosts the service
  std::mutex stop_mu;  // one stop at a time (the handler and a failing monitor)
  std::mutex step_mu;
  std::string failed_step;  // what the start was doing when it failed
};
Service s;

constexpr long kTraceLimit = 4L * 1024 * 1024;

// The status of the service goes to the service manager (when hosted) and
// into the trace. A report the manager refuses stops the service.
BOOL DAE_ReportStatus(DWORD state, DWORD exit_code, DWORD checkpoint, DWORD wait_hint) {
  BOOL ok = TRUE;
  if (s.status) {
    SERVICE_STATUS st{SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, state,
                      state == SERVICE_START_PENDING ? 0u
                                                : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN,
                      exit_code, 0, checkpoint, wait_hint};
    ok = SetServiceStatus(s.status, &st);
  }
  if (s.ctx) {
    char line[96];
    std::snprintf(line, sizeof line, "status %lu exit %lu checkpoint %lu wait %lu", static_cast<unsigned long>(state),
                  static_cast<unsigned long>(exit_code), static_cast<unsigned long>(checkpoint),
                  static_cast<unsigned long>(wait_hint));
    UL_errdebug(s.ctx, line);
    if (!ok) UL_errdebuglong(s.ctx, "status report failed ", static_cast<LONG>(GetLastError()));
  }
  return ok;
}

// Why the service stops: the text of its error and the step that failed,
// for the service manager's tools (kovsvc query).
void tell_failure(HULINFO ctx, ULERROR rc) {
  char text[256] = "";
  if (!ctx || UL_xgeterrormessage(ctx, rc, text) != 0 || !text[0]) std::snprintf(text, sizeof text, "error %u", rc);
  std::string note = text;
  {
    std::lock_guard<std::mutex> g(s.step_mu);
    if (!s.failed_step.empty()) note += " in " + s.failed_step;
  }
  if (ctx) UL_errdebugstring(ctx, "stopped: ", note.c_str());
  kovplat::svc::set_status_note(note);
}

// A refused report of a running service stops it.
BOOL report_or_stop(DWORD state, DWORD exit_code, DWORD checkpoint, DWORD wait_hint) {
  BOOL ok = DAE_ReportStatus(state, exit_code, checkpoint, wait_hint);
  if (!ok && state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING) DAE_StopService(s.ctx);
  return ok;
}

// KOVPMON.DEB grows with every trace line: past 4 MB it becomes KOVPMON.OLD.
void roll_trace(HULINFO ctx) {
  char path[UL_PATHSIZE] = "";
  if (UL_getpathname(ctx, path, ULPATH_DEBUGFILE) || !path[0]) return;
  std::string deb = path, old = deb.substr(0, deb.size() - 4) + ".OLD";
  HANDLE h = CreateFile(deb.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  if (size != INVALID_FILE_SIZE && size > kTraceLimit) MoveFileEx(deb.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A start program is a plain name inside PROGRAM\: no folder, drive or "..".
bool plain_name(const std::string& n) {
  return !n.empty() && n.find_first_of("\\/:") == std::string::npos && n.find("..") == std::string::npos;
}

void DAE_StopThreads(HULINFO ctx) {
  pm_state().stopping = 1;
  if (s.stop_event) SetEvent(s.stop_event);
  // A paused monitor is parked: it goes on to see the stop.
  if (s.paused.exchange(0) && s.monitor) ResumeThread(s.monitor);
  if (s.monitor) DAE_StopThread(ctx, &s.monitor, 10000, pm_state().monitor_stop);
}

}  // namespace

PmSettings& pm_settings() {
  static PmSettings settings;
  return settings;
}

DWORD pm_current_state() { return s.state.load(); }

ULERROR DAE_startprog(HULINFO ctx) {
  char ini[UL_PATHSIZE] = "", prog[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (!rc) rc = UL_getpathname(ctx, prog, ULPATH_BASEDIR);
  if (rc) return rc;
  PmSettings& st = pm_settings();
  st.start_manager = static_cast<int>(GetPrivateProfileInt("KOVPMON", "Start Manager on Startup", 0, ini));
  st.stop_manager = static_cast<int>(GetPrivateProfileInt("KOVPMON", "Stop Manager on Exit", 0, ini));
  char list[80] = "";
  GetPrivateProfileString("KOVPMON", "Start Program", "", list, sizeof list, ini);
  st.start_program = list;
  std::string dir = std::string(prog) + "PROGRAM\\";
  std::string all = list;
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    std::string name = all.substr(at, end - at);
    at = end + 1;
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) continue;
    if (!plain_name(name)) {
      UL_errdebugstring(ctx, "Start Program refused: ", name.c_str());
      continue;
    }
    std::string path = dir + name;
    if (path.find(".EXE") == std::string::npos) path += ".EXE";
    // Each goes on after the monitor has ended: none keeps its streams.
    char word[UL_PATHSIZE + 3] = "";
    UINT code = UL_commandword(word, sizeof word, path.c_str()) == 0 ? kovplat::start_outliving_program(word) : 2;
    if (code < 32) {
      int mapped = code == 0 ? ULERR_NOMEMORY : code == 2 ? PMERR_NOFILE : (code == 3 || code == 11) ? PMERR_NOSTART
                                                                                                    : static_cast<int>(code);
      char line[UL_PATHSIZE + 64];
      std::snprintf(line, sizeof line, "Cannot start %s error code=%d", path.c_str(), mapped);
      UL_errdebug(ctx, line);
    }
  }
  st.start_program.clear();
  return 0;
}

ULERROR DAE_StartService(HULINFO ctx) {
  PmState& st = pm_state();
  st.monitor_stop = 0;
  st.stopping = 0;
  s.paused = 0;
  s.stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!s.stop_event) return static_cast<ULERROR>(GetLastError());
  pm_set_stop_event(s.stop_event);
  s.monitor = CreateThread(nullptr, 0, DAE_monitor, reinterpret_cast<void*>(static_cast<UINT_PTR>(ctx)), 0, nullptr);
  if (!s.monitor) return static_cast<ULERROR>(GetLastError());
  while (!st.monitor_ready.load() && !st.monitor_stop.load()) WaitForSingleObject(s.monitor, 1);
  if (st.monitor_stop.load()) {
    // The monitor failed before it was ready and still reports that through
    // this context: it ends before the service main closes the context.
    WaitForSingleObject(s.monitor, INFINITE);
    CloseHandle(s.monitor);
    s.monitor = 0;
    return ULERR_SYSTEM;
  }
  s.running = 1;
  return 0;
}

void DAE_StopService(HULINFO ctx) {
  std::lock_guard<std::mutex> lock(s.stop_mu);
  if (!s.running.exchange(0)) return;
  DAE_StopThreads(ctx);
  if (s.stop_event) CloseHandle(s.stop_event);
  s.stop_event = 0;
  if (s.terminate) SetEvent(s.terminate);
}

void pm_failed_step(const std::string& what) {
  std::lock_guard<std::mutex> g(s.step_mu);
  if (s.failed_step.empty()) s.failed_step = what;
}

void pm_service_failed(HULINFO ctx, ULERROR rc) {
  // The monitor itself is ending: only the service main is released.
  s.running = 0;
  tell_failure(ctx, rc);
  DAE_ReportStatus(SERVICE_STOPPED, rc, 0, 0);
  if (s.terminate) SetEvent(s.terminate);
}

void DAE_ServiceCtrlHandler(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:  // a shutdown stops the threads as a stop does
      s.state = SERVICE_STOP_PENDING;
      if (DAE_ReportStatus(SERVICE_STOP_PENDING, 0, 1, 0)) DAE_StopService(s.ctx);
      s.state = SERVICE_STOPPED;
      return;
    case SERVICE_CONTROL_PAUSE:
      if (s.running.load() && !s.paused.load()) {
        report_or_stop(SERVICE_PAUSE_PENDING, 0, 1, 1000);
        SuspendThread(s.monitor);
        s.paused = 1;
        s.state = SERVICE_PAUSED;
      }
      break;
    case SERVICE_CONTROL_CONTINUE:
      if (s.running.load() && s.paused.load()) {
        report_or_stop(SERVICE_CONTINUE_PENDING, 0, 1, 1000);
        ResumeThread(s.monitor);
        s.paused = 0;
        s.state = SERVICE_RUNNING;
      }
      break;
    case SERVICE_CONTROL_INTERROGATE:
      if (s.ctx) UL_errdebuglong(s.ctx, "state ", static_cast<LONG>(s.state.load()));
      break;
    default: break;
  }
  report_or_stop(s.state.load(), 0, 0, 0);
}

DWORD DAE_ServiceMain() {
  ULERROR rc = 0;
  s.state = SERVICE_START_PENDING;
  {
    std::lock_guard<std::mutex> g(s.step_mu);
    s.failed_step.clear();
  }
  auto step = [](DWORD checkpoint, DWORD wait) -> ULERROR {
    return DAE_ReportStatus(SERVICE_START_PENDING, 0, checkpoint, wait) ? 0 : static_cast<ULERROR>(GetLastError());
  };
  rc = step(1, 1000);
  if (!rc) s.terminate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!rc && !s.terminate) rc = static_cast<ULERROR>(GetLastError());
  if (!rc) rc = step(2, 2000);
  if (!rc) {
    rc = UL_open(&s.ctx);
    if (!rc && !s.ctx) rc = 1;
    if (!rc) rc = UL_setenvpath(s.ctx);
  }
  if (!rc) rc = step(3, 2000);
  if (!rc) {
    char prog[UL_PATHSIZE] = "";
    UL_getpathname(s.ctx, prog, ULPATH_BASEDIR);
    std::string dir = std::string(prog) + "PROGRAM\\";
    s.lang = LoadLibrary((dir + "KOVLANG.DLL").c_str());
    if (!s.lang) rc = PMERR_NOLANG;
    DWORD inst = s.lang;
    if (!rc) UL_setparm(s.ctx, ULPARM_LANGINST, &inst);
    if (!rc && !(s.dlg = LoadLibrary((dir + "KOVDLG.DLL").c_str()))) rc = PMERR_NODLG;
    if (rc) pm_failed_step("loading " + dir + (rc == PMERR_NOLANG ? "KOVLANG.DLL" : "KOVDLG.DLL"));
  }
  if (!rc) rc = step(4, 1000);
  if (!rc) {
    UL_setpathname(s.ctx, "KOVPMON", 11);
    roll_trace(s.ctx);
    SHORT level = 2, on = 1;
    UL_setparm(s.ctx, ULPARM_DEBUGLEVEL, &level);
    UL_setparm(s.ctx, ULPARM_TRACEFLAG, &on);
    DAE_startprog(s.ctx);
    rc = step(5, 30000);
    if (!rc) rc = DAE_StartService(s.ctx);
  }
  if (!rc) {
    s.state = SERVICE_RUNNING;
    report_or_stop(SERVICE_RUNNING, 0, 0, 0);
    WaitForSingleObject(s.terminate, INFINITE);
    UL_errdebuglong(s.ctx, "running ", s.running.load());
    UL_errdebuglong(s.ctx, "paused ", s.paused.load());
    // The monitor that failed by itself has ended its threads; its error is the result.
    DWORD code = 0;
    if (s.monitor && GetExitCodeThread(s.monitor, &code) && code != STILL_ACTIVE && code) rc = code;
    if (s.monitor && code != STILL_ACTIVE) {
      CloseHandle(s.monitor);
      s.monitor = 0;
    }
  }
  if (rc && s.ctx) UL_errmsg(s.ctx, "DAE_ServiceMain", rc);
  if (rc) tell_failure(s.ctx, rc);
  if (s.terminate) CloseHandle(s.terminate);
  s.terminate = 0;
  s.state = SERVICE_STOPPED;
  DAE_ReportStatus(SERVICE_STOPPED, rc, 0, 0);
  if (s.dlg) FreeLibrary(s.dlg);
  if (s.lang) FreeLibrary(s.lang);
  s.dlg = s.lang = 0;
  if (s.ctx) UL_close(s.ctx);
  s.ctx = 0;
  return rc;
}

void DAE_ServiceMainHosted(DWORD, LPSTR*) {
  s.status = RegisterServiceCtrlHandler(PM_SERVICENAME, DAE_ServiceCtrlHandler);
  if (!s.status) return;  // the dispatcher records the abnormal end
  DAE_ServiceMain();
  s.status = 0;
}

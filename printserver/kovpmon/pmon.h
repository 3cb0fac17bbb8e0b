// KOVPMON, the fax print service: the service shell, the printer-port monitor
// and spooler, and the conversion of the fax printer's print stream into fax
// page files. Internal to the program and its tests.
#pragma once

#include "kovce.h"
#include "kovul.h"
#include "kovux.h"
#include "ormmsg.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Error numbers of the service.
#define PMERR_NOLANG 900          // KOVLANG.DLL cannot be loaded
#define PMERR_NODLG 901           // KOVDLG.DLL cannot be loaded
#define PMERR_BADSTREAM 1001      // the spool file is not a fax printer stream
#define PMERR_NOPRINTERS 101      // the print spooler lists no printers
#define PMERR_READ 13920          // "Error in reading file"
#define PMERR_WRITE 13921         // "Error in Writing File"
#define PMERR_NOSTART 16091       // the manager program cannot be started
#define PMERR_NOFILE 16092
#define PMERR_NONAME 16100        // FAX.ini without NAME
#define PMERR_NOPATH 16101        // FAX.ini without PATH
#define PMERR_BUSY 16200          // the manager did not take the document

// The hand-over ORM_SPOOLDOC to the window of class KOVFAXMANAGER_CLASS and
// class value ORM_CLASSID: ormmsg.h.

// The printer driver whose ports the monitor watches, and the service's name.
#define PM_DRIVERNAME "KOV NT Fax Printer"
#define PM_SERVICENAME "Quorvane Comm. Fax Server"
// The note beside the port files (in the system folder) while a document the
// service took has not reached the manager: one line, why, for the fax
// printer's CUPS backend, whose job waits until the note is gone.
#define PM_WAITNOTE "KOVPMON.WAIT"
// Beside the port files too: the backend's mark of the job whose document it
// gave last (its key: printer, job, user, title and UUID, a line each), and
// a cancelled job's request to withdraw its document (KOVCANCEL.<job>,
// holding the same key). The monitor keeps the key of each document it
// spools in SPOOL\<name>.JOB.
#define PM_JOBMARK ".kovfax.job"
#define PM_CANCELPREFIX "KOVCANCEL."

// Shared state of the service's threads.
struct PmState {
  std::atomic<int> monitor_stop{0};
  std::atomic<int> spooler_stop{0};
  std::atomic<int> monitor_ready{0};
  std::atomic<int> spooler_ready{0};
  std::atomic<int> stopping{0};   // the service is stopping: conversions end
};
PmState& pm_state();
// The service or the spooler is stopping: work in hand ends and is kept.
inline bool pm_stopping() { return pm_state().stopping.load() || pm_state().spooler_stop.load(); }

// Converts one spool file into page files <base>.001, <base>.002 ... (or from
// the number of base's extension). count receives the pages written; on
// failure 0, and no page of this call remains.
ULERROR DAE_Convert(HULINFO ctx, const char* spoolfile, const char* basename, SHORT* count);

// The [KOVPMON] settings of the program INI file.
struct PmSettings {
  int start_manager = 0;     // "Start Manager on Startup"
  int stop_manager = 0;      // "Stop Manager on Exit"
  std::string start_program; // "Start Program"
};
PmSettings& pm_settings();

// The printer-port monitor and the spooler (threads; the parameter is the
// utility context).
DWORD DAE_monitor(void* ctx);
DWORD DAE_Spooler(void* ctx);
// While a document waits for a manager that did not take it, the spooler
// looks this often (ms) whether a manager window has come, and hands the
// waiting documents to it.
inline constexpr DWORD kPmLookForManagerMs = 2000;
void pm_set_stop_event(HANDLE ev);
ULERROR DAE_ProcessSpoolFiles(HULINFO ctx);
ULERROR DAE_WritePortToSpool(HULINFO ctx);
ULERROR DAE_GetPrinterPorts(HULINFO ctx, const char* driver, std::vector<std::string>* ports);
ULERROR DAE_ReadFaxIni(HULINFO ctx, std::string* workdir, std::string* program);
ULERROR DAE_NewPageName(HULINFO ctx, const std::string& workdir, std::string* base);
// `withdrawn`, when given, is asked while the manager is busy and once more
// just before the message goes: true ends the hand-over unsent.
ULERROR DAE_SendToManager(HULINFO ctx, UINT msg, WPARAM wp, LPARAM lp, const std::function<bool()>& withdrawn = {});
HWND DAE_FindManager(HULINFO ctx);
ULERROR DAE_starttask(HULINFO ctx, HWND* out);
ULERROR DAE_stoptask(HULINFO ctx, HWND w);
ULERROR DAE_StopThread(HULINFO ctx, HANDLE* thread, DWORD wait, std::atomic<int>& flag);
// The monitor's settings as read at its start (for the tests).
void pm_monitor_setup(const std::vector<std::string>& ports, const std::string& sysdir, const std::string& workdir,
                      const std::string& program);

// The service shell.
ULERROR DAE_startprog(HULINFO ctx);
ULERROR DAE_StartService(HULINFO ctx);
void DAE_StopService(HULINFO ctx);
void DAE_ServiceCtrlHandler(DWORD control);
// The service's state (SERVICE_STOPPED ... SERVICE_PAUSED).
DWORD pm_current_state();
// The step of the start that failed, in words (the service's note beside
// its exit code); the first one named counts until the next start.
void pm_failed_step(const std::string& what);
// The monitor failed: the service stops with the error as its exit code.
void pm_service_failed(HULINFO ctx, ULERROR rc);
// Runs the whole service in this process until it is stopped; returns its exit code.
DWORD DAE_ServiceMain();
// The service main under the dispatcher: registers the control handler and
// reports to the service manager, then runs DAE_ServiceMain.
void DAE_ServiceMainHosted(DWORD argc, LPSTR* argv);

// Services: programs that run on their own, started, paused and stopped from
// outside. A service is a record in the installation root (<root>/.kovsvc/);
// a started service is a detached process of the user (no other account),
// which takes its controls through a Unix socket in <root>/.kovrun. A
// service that ended without saying so reads stopped, its exit code 1067.
// The process hands itself to the dispatcher; started by hand (not by
// StartService or `kovsvc run`), the dispatcher fails with 1063.
#pragma once

#include "../base/base.h"

#include <string>
#include <vector>

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
using SERVICE_STATUS_HANDLE = UINT_PTR;

typedef struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

typedef void (*LPSERVICE_MAIN_FUNCTIONA)(DWORD argc, LPSTR* argv);
typedef void (*LPHANDLER_FUNCTION)(DWORD control);

typedef struct SERVICE_TABLE_ENTRYA {
  LPSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONA lpServiceProc;
} SERVICE_TABLE_ENTRYA;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10, SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr DWORD SERVICE_STOPPED = 1, SERVICE_START_PENDING = 2, SERVICE_STOP_PENDING = 3, SERVICE_RUNNING = 4,
                SERVICE_CONTINUE_PENDING = 5, SERVICE_PAUSE_PENDING = 6, SERVICE_PAUSED = 7;
constexpr DWORD SERVICE_ACCEPT_STOP = 1, SERVICE_ACCEPT_PAUSE_CONTINUE = 2, SERVICE_ACCEPT_SHUTDOWN = 4;
constexpr DWORD SERVICE_CONTROL_STOP = 1, SERVICE_CONTROL_PAUSE = 2, SERVICE_CONTROL_CONTINUE = 3,
                SERVICE_CONTROL_INTERROGATE = 4, SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_AUTO_START = 2, SERVICE_DEMAND_START = 3, SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F, SERVICE_ALL_ACCESS = 0xF01FF;

constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052, ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
                ERROR_SERVICE_ALREADY_RUNNING = 1056, ERROR_SERVICE_DOES_NOT_EXIST = 1060,
                ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061, ERROR_SERVICE_NOT_ACTIVE = 1062,
                ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063, ERROR_SERVICE_SPECIFIC_ERROR = 1066,
                ERROR_PROCESS_ABORTED = 1067, ERROR_SERVICE_MARKED_FOR_DELETE = 1072,
                ERROR_SERVICE_EXISTS = 1073;

// The service manager of this installation root (machine and database must be null).
KOV_EXPORT SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);
// Records a service; the binary path is the program (Windows path under the
// root, Linux path or a bare name found as WinExec finds it) and its arguments.
// Load order group, tag, dependencies, account and password are not used and
// must be null.
KOV_EXPORT SC_HANDLE CreateServiceA(SC_HANDLE scm, LPCSTR name, LPCSTR display, DWORD access, DWORD type,
                                    DWORD start, DWORD error_control, LPCSTR binary, LPCSTR group, LPDWORD tag,
                                    LPCSTR dependencies, LPCSTR account, LPCSTR password);
KOV_EXPORT SC_HANDLE OpenServiceA(SC_HANDLE scm, LPCSTR name, DWORD access);
// Removes the record now, or once a running service has stopped.
KOV_EXPORT BOOL DeleteService(SC_HANDLE service);
// Starts the program and returns once its dispatcher took over (at most 30 s).
KOV_EXPORT BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv);
// Sends a control and returns when the service's handler has run (at most 30 s).
KOV_EXPORT BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
KOV_EXPORT BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
KOV_EXPORT BOOL CloseServiceHandle(SC_HANDLE handle);

// In the service's process: runs the service main of the table's first entry
// on a thread of its own and the controls (and SIGTERM, as a stop) on this
// one; returns when the service main has ended.
KOV_EXPORT BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table);
KOV_EXPORT SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR name, LPHANDLER_FUNCTION handler);
KOV_EXPORT BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

#define OpenSCManager OpenSCManagerA
#define CreateService CreateServiceA
#define OpenService OpenServiceA
#define StartService StartServiceA
#define StartServiceCtrlDispatcher StartServiceCtrlDispatcherA
#define RegisterServiceCtrlHandler RegisterServiceCtrlHandlerA
#define SERVICE_TABLE_ENTRY SERVICE_TABLE_ENTRYA

namespace kovplat::svc {

// A service's record as the tools see it.
struct Record {
  std::string name, display, binary;
  DWORD start = SERVICE_DEMAND_START;
  bool deleted = false;
  std::string note;  // the service's words on its last status (why it stopped), or empty
};
// False when there is no such service.
bool find_record(const std::string& name, Record* out);
// Every service not marked for deletion, in the order of their names.
std::vector<Record> list_records();
// In the service's process: words the tools show beside the status (why
// it stops: the text of its exit code and the step that failed); cleared
// when the service starts again. False when this process hosts no service.
bool set_status_note(const std::string& text);
// The environment variable naming the service a process hosts.
inline constexpr const char* kServiceEnv = "KOVSVC_NAME";
// Replaces this process with the service's program, hosted in the
// foreground (as `kovsvc run` does). Returns only on failure, with the error.
DWORD exec_in_foreground(const std::string& name);

// The installation's start (bootunit.cpp): where the user has a systemd
// instance, a user unit runs `kovsvc boot` while a service starts
// automatically or a move waits for the next start; without either it is
// removed. With the unit the user's lingering is asked for (loginctl
// enable-linger, or the program KOV_LOGINCTL names), so that the unit starts
// with the machine; the last unit gone gives back a lingering asked for
// here. Called after every change of those; false when there is no systemd
// instance or the unit could not be written.
bool boot_unit_refresh();
// Removes the unit of a root (and the lingering with the last unit); false
// when there was none.
bool boot_unit_remove(const std::string& root);
// How the automatic start comes, as the last refresh found it, and in
// *note, for the user, why it does not come with the machine (empty when it
// does or none is needed).
enum class BootStart { not_needed, with_machine, with_session, by_hand };
BootStart boot_start(std::string* note);
// The unit's file name for an installation root, and its text.
std::string boot_unit_name(const std::string& root);
std::string boot_unit_text(const std::string& root, const std::string& tool);
// The installation root as an absolute path (a unit runs in the home
// folder), one for each folder however it is spelled: its real path, or
// for a root that is gone the spelling without "//", "." and "..".
std::string absolute_root();

// Writing systemd units. Why a text cannot stand in a unit, in words ("has
// a control character (a line end)", "is not UTF-8 text"), or empty when it
// can: a carriage return ends a line for systemd as a line feed does, and
// an assignment that is not UTF-8 is ignored.
std::string unit_text_fault(const std::string& s);
// A value taken as it is (Description=): the specifier sign doubled.
std::string unit_value(const std::string& s);
// An Environment= assignment, quoted with systemd's escapes.
std::string unit_environment(const std::string& name, const std::string& value);
// An ExecStart= command line: the program (an absolute path) and its
// arguments, quoted (a program whose name systemd does not take is started
// by /bin/sh, as its $0).
std::string unit_command(const std::string& program, const std::vector<std::string>& args);

}  // namespace kovplat::svc

// kovsvc: the services of the installation root ($KOV_ROOT) by hand.
//
//   kovsvc install NAME PROGRAM [DISPLAY]   record a service (started on demand)
//   kovsvc delete NAME                      remove it (once it has stopped)
//   kovsvc start|stop|pause|continue NAME   start it detached / send a control
//   kovsvc query NAME                       its state and exit code
//   kovsvc run NAME                         host it in the foreground (SIGTERM stops it)
//   kovsvc unit NAME                        print a systemd user unit that runs it
//   kovsvc boot                             the root's start: the moves and deletions
//                                           kept for it, WININIT.INI [Rename], then
//                                           the services that start automatically
//
// stop waits until the service has stopped (at most 60 s).
#include "svc.h"

#include "../fs/fs.h"
#include "../profile/registry.h"

#include <fstream>
#include <sstream>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* state_word(DWORD s) {
  switch (s) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
  }
}

const char* error_words(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return "the service's program was not found";
    case ERROR_PATH_NOT_FOUND: return "the folder of the service's program was not found";
    case ERROR_ACCESS_DENIED: return "the service records cannot be written";
    case ERROR_INVALID_NAME: return "the name is not valid";
    case ERROR_NOT_SUPPORTED: return "the request is not supported";
    case ERROR_INVALID_SERVICE_CONTROL: return "the service does not take this control";
    case ERROR_SERVICE_REQUEST_TIMEOUT: return "the service did not answer in time";
    case ERROR_SERVICE_ALREADY_RUNNING: return "the service is already running";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "there is no such service";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "the service cannot take controls now";
    case ERROR_SERVICE_NOT_ACTIVE: return "the service is not running";
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT: return "the program is not a service";
    case ERROR_PROCESS_ABORTED: return "the service's program ended unexpectedly";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "the service is marked for deletion";
    case ERROR_SERVICE_EXISTS: return "a service of this name exists";
    default: return "the request failed";
  }
}

int failed(const char* what, const std::string& name, DWORD e) {
  std::fprintf(stderr, "kovsvc: cannot %s \"%s\": %s (error %lu)\n", what, name.c_str(), error_words(e),
               static_cast<unsigned long>(e));
  return 1;
}

// The state, and an exit code with its words: what the service said about
// it (its text and the step that failed), else the words of a system code.
void print_status(const std::string& name, const SERVICE_STATUS& st) {
  std::printf("%s: %s", name.c_str(), state_word(st.dwCurrentState));
  if (st.dwWin32ExitCode) std::printf(" (exit code %lu", static_cast<unsigned long>(st.dwWin32ExitCode));
  if (st.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
    std::printf(", service code %lu", static_cast<unsigned long>(st.dwServiceSpecificExitCode));
  if (st.dwWin32ExitCode) {
    kovplat::svc::Record r;
    std::string words;
    if (kovplat::svc::find_record(name, &r)) words = r.note;
    if (words.empty() && std::strcmp(error_words(st.dwWin32ExitCode), "the request failed") != 0)
      words = error_words(st.dwWin32ExitCode);
    if (words.empty()) words = "the service gave no words for it; its trace or .kovrun/svc-*.log may";
    std::printf(": %s", words.c_str());
  }
  std::printf("%s\n", st.dwWin32ExitCode ? ")" : "");
}

std::string self_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// A systemd user unit: the service in the foreground, SIGTERM as its stop.
int print_unit(const std::string& name) {
  using namespace kovplat::svc;
  Record r;
  if (!find_record(name, &r)) return failed("write a unit for", name, ERROR_SERVICE_DOES_NOT_EXIST);
  const std::string root = absolute_root(), tool = self_path();
  if (tool.empty()) {
    std::fprintf(stderr, "kovsvc: cannot write a unit for \"%s\": the path of kovsvc itself cannot be read "
                         "(/proc/self/exe)\n", name.c_str());
    return 1;
  }
  for (const auto& [what, text] : {std::pair<const char*, std::string>{"the installation's folder", root},
                                   {"the folder of kovsvc", tool},
                                   {"the service's display name", r.display}})
    if (const std::string fault = unit_text_fault(text); !fault.empty()) {
      std::fprintf(stderr, "kovsvc: cannot write a unit for \"%s\": %s %s, which a systemd unit cannot hold\n",
                   name.c_str(), what, fault.c_str());
      return 1;
    }
  std::printf("[Unit]\nDescription=%s\n\n[Service]\nType=simple\nEnvironment=%s\nExecStart=%s\n"
              "KillSignal=SIGTERM\nTimeoutStopSec=60\n\n[Install]\nWantedBy=default.target\n",
              unit_value(r.display).c_str(), unit_environment("KOV_ROOT", root).c_str(),
              unit_command(tool, {"run", r.name}).c_str());
  return 0;
}

// One move or deletion (empty target) of the root's start.
bool carry_out(const std::string& from, const std::string& to) {
  BOOL ok = to.empty() ? (DeleteFile(from.c_str()) || RemoveDirectory(from.c_str()))
                       : MoveFileEx(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
  if (!ok) std::fprintf(stderr, "kovsvc: boot: %s %s failed (%lu)\n", to.empty() ? "delete" : "move", from.c_str(),
                        static_cast<unsigned long>(GetLastError()));
  return ok != FALSE;
}

// The start of the installation root, as a system start would do it.
int boot() {
  int failures = 0;
  for (const auto& [from, to] : kovplat::pending_renames_take())
    if (!carry_out(from, to)) ++failures;
  // WININIT.INI [Rename]: "target=source" lines (NUL deletes the source);
  // the file goes once it has been carried out.
  char win[MAX_PATH] = {};
  GetWindowsDirectory(win, sizeof win);
  std::string ini = std::string(win) + (std::strlen(win) && win[std::strlen(win) - 1] == '\\' ? "" : "\\") + "WININIT.INI";
  std::ifstream f(kovplat::to_host_path(ini), std::ios::binary);
  if (f) {
    bool in_rename = false;
    for (std::string line; std::getline(f, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && line[0] == '[') {
        std::string sec = line;
        for (auto& c : sec) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        in_rename = sec == "[rename]";
        continue;
      }
      size_t eq = line.find('=');
      if (!in_rename || eq == std::string::npos) continue;
      std::string to = line.substr(0, eq), from = line.substr(eq + 1);
      std::string upper = to;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!carry_out(from, upper == "NUL" ? std::string() : to)) ++failures;
    }
    f.close();
    DeleteFile(ini.c_str());
  }
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return failed("open the services of", kovplat::install_root(), GetLastError());
  for (const auto& r : kovplat::svc::list_records()) {
    if (r.start != SERVICE_AUTO_START) continue;
    SC_HANDLE h = OpenServiceA(scm, r.name.c_str(), SERVICE_ALL_ACCESS);
    if (!h || !StartServiceA(h, 0, nullptr)) {
      DWORD e = GetLastError();
      if (e != ERROR_SERVICE_ALREADY_RUNNING) {
        failed("start", r.name, e);
        ++failures;
      }
    }
    if (h) CloseServiceHandle(h);
  }
  CloseServiceHandle(scm);
  // The start unit stays only while something wants it (a service deleted
  // where systemd was not seen left it).
  kovplat::svc::boot_unit_refresh();
  return failures ? 1 : 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: kovsvc install NAME PROGRAM [DISPLAY] | delete NAME |\n"
               "       kovsvc start|stop|pause|continue|query|run|unit NAME | boot\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "boot") {
    // A unit left of a removed installation does nothing (the root is not
    // made again) and goes.
    const std::string root = kovplat::svc::absolute_root();
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      const bool removed = kovplat::svc::boot_unit_remove(root);
      std::fprintf(stderr, "kovsvc: boot: the installation %s no longer exists: nothing done%s\n", root.c_str(),
                   removed ? "; its start unit is removed" : "");
      return 0;
    }
    // The root's start runs with the machine's rights.
    kovplat::registry_set_machine_writable(true);
    return boot();
  }
  if (argc < 3) return usage();
  const std::string cmd = argv[1], name = argv[2];
  if (cmd == "unit") return print_unit(name);
  if (cmd == "run") {
    DWORD e = kovplat::svc::exec_in_foreground(name);
    return failed("run", name, e);
  }
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return failed("open the services of", kovplat::install_root(), GetLastError());
  int rc = 0;
  if (cmd == "install") {
    if (argc < 4 || argc > 5) return usage();
    SC_HANDLE h = CreateServiceA(scm, name.c_str(), argc == 5 ? argv[4] : name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, argv[3], nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!h) rc = failed("install", name, GetLastError());
    else CloseServiceHandle(h);
    CloseServiceHandle(scm);
    return rc;
  }
  if (argc != 3) return usage();
  SC_HANDLE h = OpenServiceA(scm, name.c_str(), SERVICE_ALL_ACCESS);
  if (!h) {
    rc = failed("open", name, GetLastError());
    CloseServiceHandle(scm);
    return rc;
  }
  SERVICE_STATUS st{};
  if (cmd == "delete") {
    if (!DeleteService(h)) rc = failed("delete", name, GetLastError());
  } else if (cmd == "start") {
    if (!StartServiceA(h, 0, nullptr)) rc = failed("start", name, GetLastError());
    else if (QueryServiceStatus(h, &st)) print_status(name, st);
  } else if (cmd == "query") {
    if (!QueryServiceStatus(h, &st)) rc = failed("query", name, GetLastError());
    else print_status(name, st);
  } else if (cmd == "stop" || cmd == "pause" || cmd == "continue") {
    DWORD control = cmd == "stop" ? SERVICE_CONTROL_STOP : cmd == "pause" ? SERVICE_CONTROL_PAUSE : SERVICE_CONTROL_CONTINUE;
    if (!ControlService(h, control, &st)) {
      rc = failed(cmd.c_str(), name, GetLastError());
    } else {
      // A stop is done when the service reports stopped.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (control == SERVICE_CONTROL_STOP && QueryServiceStatus(h, &st) && st.dwCurrentState != SERVICE_STOPPED &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      print_status(name, st);
      if (control == SERVICE_CONTROL_STOP && st.dwCurrentState != SERVICE_STOPPED)
        rc = failed("stop", name, ERROR_SERVICE_REQUEST_TIMEOUT);
    }
  } else {
    rc = usage();
  }
  CloseServiceHandle(h);
  CloseServiceHandle(scm);
  return rc;
}

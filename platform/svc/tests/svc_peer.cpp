// A service for the service tests. Its first argument says how it behaves:
//   normal    runs until stopped; takes stop, pause and continue
//   stoponly  takes stop only
//   die       ends the process without a word once it runs
//   specific  stops with a service-specific exit code of 77 and words on why
//   display   stops with a service-specific exit code of 78 at once when it
//             would show its windows on a display (not headless)
//   linger F  runs as normal, and once it has reported stopped its process
//             stays until the file F exists (at most 30 s)
//   records F runs as normal, once it runs writing two records to the file
//             F with a warning on standard error between them
// Started by hand, it prints the dispatcher's error and exits with 1.
#include "win32.h"
#include "svc/svc.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string mode = "normal", gate;
SERVICE_STATUS_HANDLE handle = 0;
SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
std::mutex mu;
std::condition_variable cv;
bool stop = false;

void report(DWORD state) {
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_START_PENDING ? 0
                              : mode == "stoponly"           ? SERVICE_ACCEPT_STOP
                                                             : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  SetServiceStatus(handle, &status);
}

void handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING);
    std::lock_guard<std::mutex> g(mu);
    stop = true;
    cv.notify_all();
    return;
  }
  if (control == SERVICE_CONTROL_PAUSE) report(SERVICE_PAUSED);
  else if (control == SERVICE_CONTROL_CONTINUE) report(SERVICE_RUNNING);
  else report(status.dwCurrentState);
}

void service_main(DWORD, LPSTR*) {
  handle = RegisterServiceCtrlHandlerA("peer", handler);
  if (!handle) return;
  report(SERVICE_START_PENDING);
  if (mode == "display") {
    const char* headless = std::getenv("KOV_HEADLESS");
    if (!headless || std::strcmp(headless, "1") != 0) {
      status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
      status.dwServiceSpecificExitCode = 78;
      report(SERVICE_STOPPED);
      return;
    }
  }
  report(SERVICE_RUNNING);
  if (mode == "die") _exit(5);
  if (mode == "records") {
    const int f = open(gate.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (f >= 0) {
      ssize_t ignored = write(f, "RECORD 1\n", 9);
      std::fputs("svc_peer: a warning\n", stderr);
      std::fflush(stderr);
      ignored = write(f, "RECORD 2\n", 9);
      (void)ignored;
      close(f);
    }
  }
  std::unique_lock<std::mutex> g(mu);
  cv.wait(g, [] { return stop; });
  if (mode == "specific") {
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = 77;
    kovplat::svc::set_status_note("the peer's own words\non why");
  }
  report(SERVICE_STOPPED);
  for (int i = 0; mode == "linger" && i < 3000 && access(gate.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) mode = argv[1];
  if (argc > 2) gate = argv[2];
  char name[] = "peer";
  SERVICE_TABLE_ENTRYA table[] = {{name, service_main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherA(table)) {
    std::printf("dispatcher error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  return 0;
}

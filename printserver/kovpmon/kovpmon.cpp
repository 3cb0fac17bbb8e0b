// kovpmon: the fax print service. Runs the service in this process until it
// is stopped: SIGTERM or SIGINT stop it, SIGUSR1 pauses and SIGUSR2
// continues it. The exit status is the service's exit code (0 after a stop).
#include "pmon.h"

#include <csignal>
#include <ctime>

namespace {
DWORD service_thread(void*) { return DAE_ServiceMain(); }
}  // namespace

int main() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  HANDLE service = CreateThread(nullptr, 0, service_thread, nullptr, 0, nullptr);
  if (!service) return 1;
  for (;;) {
    if (WaitForSingleObject(service, 0) == WAIT_OBJECT_0) break;
    timespec slice{0, 200 * 1000 * 1000};
    int sig = sigtimedwait(&set, nullptr, &slice);
    if (sig == SIGTERM || sig == SIGINT) DAE_ServiceCtrlHandler(PM_CTRL_STOP);
    else if (sig == SIGUSR1) DAE_ServiceCtrlHandler(PM_CTRL_PAUSE);
    else if (sig == SIGUSR2) DAE_ServiceCtrlHandler(PM_CTRL_CONTINUE);
  }
  DWORD code = 0;
  GetExitCodeThread(service, &code);
  return code ? (code > 255 ? 1 : static_cast<int>(code)) : 0;
}

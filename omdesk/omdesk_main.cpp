// The omdesk program: serves one line (the line number is the first
// argument, as on OMDESK's command line) until it is closed from its menu,
// by another program, or by SIGTERM or SIGINT, which close it as WM_CLOSE
// does once a running call or fax has ended. A second signal while that
// close waits is the user's abort of the call or fax.
#include "lbsetup.h"
#include "lvmedia.h"
#include "omshell.h"
#include "ormshell.h"
#include "vpcall.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void usage(FILE* to = stderr) {
  std::fprintf(to, "usage: omdesk [LINE] [--show N]\n"
                   "  LINE     the line to serve (1 when not given)\n"
                   "  --show N the show command of the main window: 2 minimised (the default), 1 shown\n"
                   "           (on the X display $DISPLAY; without one the program runs headless)\n");
}

}  // namespace

// The program's entry as the shell starts it: the instance, the previous
// instance (never read), the command line (the line number) and the show
// command; it returns the wParam of WM_QUIT.
int WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int cmdshow) {
  return ORM_winmain(instance, cmdline, cmdshow);
}

namespace {

// The signals that close the program.
sigset_t closing_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// They are held from the program's first instruction, before the libraries'
// own start-up code runs (and before any thread they start): one that comes
// while the program starts waits for the watcher below and ends the start
// as a close does, instead of killing the program half made.
void hold_closing_signals(int, char**, char**) {
  const sigset_t set = closing_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*const g_hold)(int, char**, char**) = hold_closing_signals;

}  // namespace

int main(int argc, char** argv) {
  // The signals are taken by one thread, which asks the window to close.
  sigset_t set = closing_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::string line;
  int show = SW_SHOWMINIMIZED;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show") {
      char* end = nullptr;
      long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (i + 1 >= argc || *argv[i + 1] == 0 || *end != 0 || n < 0 || n > 11) {
        std::fprintf(stderr, "omdesk: --show wants a show command from 0 to 11\n");
        usage();
        return 2;
      }
      show = static_cast<int>(n);
      ++i;
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "omdesk: unknown option %s\n", a.c_str());
      usage();
      return 2;
    } else if (line.empty()) {
      line = a;
    } else {
      usage();
      return 2;
    }
  }
  std::atomic<bool> done{false};
  // It sleeps until a signal comes; at the end the program sends it one of
  // its own (done already set) so that it ends.
  std::thread watcher([&] {
    int signals = 0;
    for (;;) {
      if (sigwaitinfo(&set, nullptr) <= 0) continue;
      if (done) break;
      if (++signals > 1) OM_askabort();
      ORM_signalclose();
    }
  });
  // Every layer registers what the layers below it call upwards.
  VP_registercall();
  LB_registerhooks();
  LV_registerhooks();
  int rc = WinMain(GetModuleHandle(nullptr), 0, line.data(), show);
  done = true;
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  std::printf("omdesk: ended (%d)\n", rc);
  return rc;
}

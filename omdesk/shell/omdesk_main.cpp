// The omdesk program: serves one line (the line number is the first
// argument, as on OMDESK's command line) until it is closed from its menu,
// by another program, or by SIGTERM or SIGINT, which close it as WM_CLOSE
// does once a running call or fax has ended.
#include "lvmedia.h"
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

void usage() {
  std::fprintf(stderr, "usage: omdesk [LINE] [--show N]\n"
                       "  LINE     the line to serve (1 when not given)\n"
                       "  --show N the show command of the main window (default 2, minimised)\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  int show = SW_SHOWMINIMIZED;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show" && i + 1 < argc) {
      show = std::atoi(argv[++i]);
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (line.empty()) {
      line = a;
    } else {
      usage();
      return 2;
    }
  }
  // The signals are taken by one thread, which asks the window to close.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      timespec wait{0, 200 * 1000 * 1000};
      if (sigtimedwait(&set, nullptr, &wait) > 0) ORM_requestclose();
    }
  });
  // Every layer registers what the layers below it call upwards.
  VP_registercall();
  LV_registerhooks();
  int rc = ORM_winmain(GetModuleHandle(nullptr), line.c_str(), show);
  done = true;
  watcher.join();
  std::printf("omdesk: ended (%d)\n", rc);
  return rc;
}

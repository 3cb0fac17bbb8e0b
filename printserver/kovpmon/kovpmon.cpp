// kovpmon: the fax print service. The process hands itself to the service
// dispatcher, which runs the service main on a thread of its own and the
// controls on this one (start it with `kovsvc start` or host it with
// `kovsvc run`). Started by hand, it says why it cannot run and how it is
// started, and exits 1.
#include "pmon.h"

#include <cstdio>

int main() {
  char name[] = PM_SERVICENAME;
  SERVICE_TABLE_ENTRY table[] = {{name, DAE_ServiceMainHosted}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcher(table)) return 0;
  const unsigned long error = GetLastError();
  char text[64];
  std::snprintf(text, sizeof text, "Cannot start service error=%lu", error);
  std::fprintf(stderr, "%s\n", text);
  if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
    std::fprintf(stderr,
                 "kovpmon: this is the fax print service \"%s\": it runs under the service manager, not by hand.\n"
                 "kovpmon: install it with: kovsvc install \"%s\" <path of kovpmon>\n"
                 "kovpmon: then start it with: kovsvc start \"%s\" (or keep it in the foreground: kovsvc run \"%s\")\n",
                 PM_SERVICENAME, PM_SERVICENAME, PM_SERVICENAME, PM_SERVICENAME);
  else
    std::fprintf(stderr, "kovpmon: the service dispatcher failed with system error %lu\n", error);
  MessageBox(0, text, PM_SERVICENAME, MB_OK);
  return 1;
}

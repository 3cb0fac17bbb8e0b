// kovpmon: the fax print service. The process hands itself to the service
// dispatcher, which runs the service main on a thread of its own and the
// controls on this one (start it with `kovsvc start` or host it with
// `kovsvc run`). Started by hand, it says why it cannot run.
#include "pmon.h"

#include <cstdio>

int main() {
  char name[] = PM_SERVICENAME;
  SERVICE_TABLE_ENTRY table[] = {{name, DAE_ServiceMainHosted}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcher(table)) {
    char text[64];
    std::snprintf(text, sizeof text, "Cannot start service error=%lu", static_cast<unsigned long>(GetLastError()));
    std::fprintf(stderr, "%s\n", text);
    MessageBox(0, text, PM_SERVICENAME, MB_OK);
  }
  return 0;
}

// The uninstaller OMUNINST: removes the installation FAX.ini names. Any
// argument switches the debug trace on.
#include "uninstall_ui.h"

#include <string>

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  // An installer runs with the machine's rights (the service, the moves
  // kept for the next start).
  kovplat::registry_set_machine_writable(true);
  return inst::UN_winmain(GetModuleHandle(nullptr), line.c_str());
}

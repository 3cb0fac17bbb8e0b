// The setup program: installs the suite from the folder it lies in (the
// package folder). One switch: -X reads INSTALL.INI from drive X, -D writes
// the debug trace.
#include "setup_ui.h"

#include <string>

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  char self[MAX_PATH] = {};
  GetModuleFileName(0, self, sizeof self);
  // An installer runs with the machine's rights (the service, the moves
  // kept for the next start).
  kovplat::registry_set_machine_writable(true);
  return inst::INS_winmain(GetModuleHandle(nullptr), line.c_str(), self);
}

// paperlark: keeps sent and received faxes and the phone book, receives
// faxes. Runs until its main window closes; a second copy brings the first
// forward and ends.
#include "application.h"
#include "plk_instance.h"
#include "plk_mainscreen.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // It takes no arguments: its settings come from PLK.INI.
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fprintf(help ? stdout : stderr,
                 "usage: paperlark\n"
                 "  the fax program: its window on the X display ($DISPLAY); no options\n");
    return help ? 0 : 2;
  }
  TPreviousInstance previous(ProgramFileName());
  Application().SetTitle("Paperlark");
  if (JustOne(previous)) return 0;
  Application().CreateForm<TMainScreen>();
  Application().CreateForm<TInputQueryForm>();
  Application().Run();
  Application().DestroyForms();
  return 0;
}

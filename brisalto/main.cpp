// brisalto: the speaker phone program. Runs until its phone window closes.
#include "brisalto.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // It takes no arguments: its settings come from its INI file.
  if (argc > 1) {
    bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fprintf(help ? stdout : stderr,
                 "usage: brisalto\n"
                 "  the speaker phone: its window on the X display ($DISPLAY); no options\n");
    return help ? 0 : 2;
  }
  brisalto::Program program;
  program.Start();
  MSG m;
  while (program.phone.IsLoaded() && GetMessageA(&m, 0, 0, 0)) {
    if (forms::Form::PreviewKey(m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}

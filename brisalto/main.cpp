// brisalto: the speaker phone program. Runs until its phone window closes.
#include "brisalto.h"

int main() {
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

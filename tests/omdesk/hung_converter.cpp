// A wave converter stuck in its work, as KOVWAVE is when its input never
// ends: it shows its window of the converter's class, looks for its first
// message, and then its only thread never comes back (a WM_CLOSE is never
// read). Only ending the process ends it.
#include "win32.h"

#include <unistd.h>

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "KOVWAVECONVERTER_CLASS";
  RegisterClassA(&wc);
  if (!CreateWindowA("KOVWAVECONVERTER_CLASS", "KOVWAVE", 0, 0, 0, 10, 10, 0, 0, 0, nullptr)) return 1;
  MSG m;
  PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
  for (;;) pause();
}

// paperlark: keeps sent and received faxes and the phone book, receives
// faxes. Runs until its main window closes; a second copy brings the first
// forward and ends.
#include "application.h"
#include "plk_instance.h"
#include "plk_mainscreen.h"

int main() {
  TPreviousInstance previous(ProgramFileName());
  Application().SetTitle("Paperlark");
  if (JustOne(previous)) return 0;
  Application().CreateForm<TMainScreen>();
  Application().CreateForm<TInputQueryForm>();
  Application().Run();
  Application().DestroyForms();
  return 0;
}

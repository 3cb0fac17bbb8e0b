// The program's forms and its start: the splash window, then the phone window.
#include "brisalto.h"

namespace brisalto {

void SetAppVersion() {
  forms::AppInfo& app = forms::App();
  app.Major = 1;
  app.Minor = 0;
  app.Revision = 0;
  app.Title = "Brisalto";
  app.ExeName = "brisalto";
}

Program::Program() : phone(*this), setup(*this), about(*this), splash(*this) { SetAppVersion(); }

void Program::Start() {
  splash.Show();
  forms::DoEvents();
  // The phone window shows itself at the end of its load, unless the first
  // run's setup window is open (which shows it when it closes).
  phone.Load();
}

}  // namespace brisalto

// The program-wide objects of the kit: TApplication (title, the hidden
// window a second copy finds, the main form and its message loop, hints,
// help, minimise and restore), TScreen (size, pixels per inch, the cursor)
// and the common dialogs TOpenDialog and TFontDialog.
#pragma once

#include "controls.h"

#include <functional>
#include <string>
#include <vector>

class TApplication {
 public:
  // The hidden top-level window captioned with the title (made at once).
  HWND Handle();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& t);

  // The first form made through CreateForm (or set) is the main form: the
  // loop ends when it closes.
  TForm* MainForm = nullptr;
  template <class F, class... A>
  F* CreateForm(A&&... args) {
    F* f = new F(std::forward<A>(args)...);
    forms_.push_back(f);
    if (!MainForm) MainForm = f;
    return f;
  }
  // Shows the main form and runs messages until it closes or Terminate.
  void Run();
  // Lets every waiting message run.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Deletes the forms CreateForm made (last first).
  void DestroyForms();

  // The hint of the control under the mouse (or of a menu item); OnHint
  // runs on each change.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h);
  TNotifyEvent OnHint;

  // Help through WinHelp on HelpFile.
  std::string HelpFile;
  bool HelpContext(int context);
  bool HelpCommand(UINT command, ULONG_PTR data);

  // Minimise hides the main form and leaves the application's window
  // minimised; Restore (also a restore or activation of that window from
  // another process) shows the main form again.
  void Minimize();
  void Restore();

 private:
  static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  HWND wnd_ = 0;
  std::string title_;
  std::string hint_;
  bool terminated_ = false;
  bool iconic_ = false;
  std::vector<TForm*> forms_;
};
TApplication& Application();

// Cursors of TScreen.
constexpr int crDefault = 0, crHourGlass = -11;

class TScreen {
 public:
  int Width() const;
  int Height() const;
  int PixelsPerInch() const;
  int Cursor() const { return cursor_; }
  void SetCursor(int c);
  // Font families of the display: those the platform's text drawing knows.
  std::vector<std::string> Fonts() const;

 private:
  int cursor_ = crDefault;
};
TScreen& Screen();

// Shows the hourglass while it lives (the cursor before it comes back).
class THourGlass {
 public:
  THourGlass() : before_(Screen().Cursor()) { Screen().SetCursor(crHourGlass); }
  ~THourGlass() { Screen().SetCursor(before_); }

 private:
  int before_;
};

class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  std::string Filter;  // "WAVE files|*.wav"
  std::string InitialDir;
  std::string FileName;
  std::string Title;
  // True when the user chose a file (FileName holds it).
  bool Execute();
};

class TFontDialog : public TComponent {
 public:
  using TComponent::TComponent;
  std::string FontName = "Arial";
  int FontSize = 10;
  bool Bold = false, Italic = false, Underline = false;
  // Shows the platform's font dialog preset with the font above; true when
  // the user chose one (the fields above hold it).
  bool Execute();
};

// The forms runtime's program-wide pieces: the App object (version numbers,
// title), DoEvents, the message loop, MsgBox through the platform's
// MessageBox, runtime errors, the mouse pointer, and the twips conversion.
#pragma once

#include "win32.h"

#include <stdexcept>
#include <string>

namespace forms {

// A runtime error of a control: its number and description.
struct Error : std::runtime_error {
  Error(int number, const std::string& description) : std::runtime_error(description), Number(number) {}
  int Number;
  std::string Description() const { return what(); }
};

struct AppInfo {
  int Major = 1, Minor = 0, Revision = 0;
  std::string Title;
  std::string ExeName;
};
AppInfo& App();

// Lets every waiting window message run (the message of a quit stays queued).
int DoEvents();
// The program's message loop: runs until the last form is unloaded or quit is posted.
int RunMessageLoop();

// Message box constants and answers are those of MessageBox.
int MsgBox(const std::string& prompt, UINT buttons = MB_OK, const std::string& title = "");

// Screen.MousePointer: 0 default, 11 hourglass.
constexpr int vbDefault = 0, vbHourglass = 11;
void SetMousePointer(int pointer);
int MousePointer();

// Forms and their sizes are measured in twips: 15 to a pixel on a 96-dpi screen.
constexpr int kTwipsPerPixel = 15;
constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int px) { return px * kTwipsPerPixel; }

}  // namespace forms

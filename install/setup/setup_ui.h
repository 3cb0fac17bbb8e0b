// Setup's program: the start-up, the main window with its background and
// title, the install driver and its dialogs from KOVINS, and the final steps.
// The program `setup` is a thin main over these; the tests drive them in
// process (the dialogs answered through the platform's answer hook).
#pragma once

#include "setup.h"

#include <string>

namespace inst {

// Message that runs the install driver.
constexpr UINT WM_INSTALL = 1124;

// The program: command line (one switch), the setup program's own path
// (a Windows name; its folder is the source directory). Returns the exit
// code of the message loop, or the start-up error.
int INS_winmain(HINSTANCE instance, const char* cmdline, const std::string& self);

// The install driver's sixteen steps; 0 or the first error (shown by the
// failure path unless it is 2100).
WORD INS_install(SetupState* s);
// The steps after the disk set: uninstaller, settings again, program group,
// service, printer, final dialog.
WORD INS_alldone(SetupState* s);
WORD INS_addprogramgroup(SetupState* s);
WORD INS_add95printer(SetupState* s);

// The main window's painting.
void INS_paintbackground(HWND window, HDC dc);
void INS_paintmaintext(SetupState* s, HWND window, HDC dc);
WORD INS_createfont(SetupState* s, const char* face, int height, int width, int weight, int style, HFONT* out);
LRESULT CALLBACK TST_wndprocmain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace inst

// The uninstaller's program: start-up, the hidden main window, the question
// and closing boxes, and the progress box 851 of KOVUNINS. The program
// `omuninst` is a thin main over these; the tests drive them in process.
#pragma once

#include "uninstall.h"

namespace inst {

// Runs the uninstaller: command line (any text switches the debug trace on
// and shows the main window). Returns 0, or the error that was shown.
int UN_winmain(HINSTANCE instance, const char* cmdline);

WORD INS_openabortbox(UninstallState* u, const char* title, const char* msg1, const char* msg2);
void INS_closeabortbox(UninstallState* u);
INT_PTR CALLBACK WN_unkeyabort(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace inst

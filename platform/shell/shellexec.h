// FindExecutableA and ShellExecuteA ("open"): the program associated with a
// document. An association is a line of WIN.INI [extensions] (txt=<program>
// ^.txt; the first word is the program, named as WinExec takes it); without
// one, on a display, the desktop's own opener (xdg-open) when xdg-mime names
// an application for the file's type. The program is started as WinExec
// starts it, with the document as its one argument: its Windows name for a
// program of this platform, its host path for any other.
#pragma once

#include "../base/base.h"

// Codes at or below 32 are failures, as the system's.
#define SE_ERR_FNF 2          // the document is not there
#define SE_ERR_PNF 3          // its folder is not there
#define SE_ERR_NOASSOC 31     // no program is associated with its type

// result (MAX_PATH bytes) receives the program. Above 32: found.
KOV_EXPORT HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result);
// Only the verb "open" (or none) is known; parameters are not passed on.
// Above 32: the program was started; nothing waits for it to end.
KOV_EXPORT HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                   INT show);

// WinExec: starts a program by its command line. The first word (or a quoted
// name) is the program, a Windows path mapped through the installation root or
// a Linux path; the rest are its arguments, split at blanks. No command shell
// sees the line, so nothing in it is run but the named program.
#pragma once

#include "../base/base.h"

KOV_EXPORT UINT WinExec(LPCSTR cmdline, UINT show);

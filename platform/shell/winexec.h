// WinExec: starts a program by its command line. The first word (or a quoted
// name) is the program, a Windows path mapped through the installation root or
// a Linux path; the rest are its arguments, split at blanks. No command shell
// sees the line, so nothing in it is run but the named program.
#pragma once

#include "../base/base.h"

KOV_EXPORT UINT WinExec(LPCSTR cmdline, UINT show);

#include <string>

namespace kovplat {

// WinExec for a program that outlives its starter: one that serves others
// (the Program Manager started on demand), or that the user goes on with
// once the starter has ended (the program setup starts when it is done, the
// fax manager and the programs the print monitor starts). It begins with
// /dev/null as its input and its own log, <log_name> in the root's run
// folder (.kovrun, appended to; /dev/null when it cannot be opened; without
// a name, the program's own in lower case: OMDESK.EXE writes omdesk.log), as its
// output and error, holding none of its starter's streams: a pipe its
// starter's output went to (`setup | tee`, `$(...)`) would stay open as long
// as it runs, and its later lines would go to that starter's stream. Its
// answer is WinExec's.
UINT start_outliving_program(const std::string& cmdline, const std::string& log_name = {});

}  // namespace kovplat

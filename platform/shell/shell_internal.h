// What WinExec, CreateProcessA and ShellExecuteA share: the split of a
// command line, the search for a program, and the start of a child.
#pragma once

#include <string>
#include <vector>

namespace kovplat {

// Words at blanks; a word in double quotes keeps its blanks.
std::vector<std::string> split_command(const std::string& line);

// The host path of a program named as the first word of a command line: a
// bare name is looked for in platform.ini [programs], the running program's
// folder and $KOV_BIN_DIR; another name is a Windows path under the root or
// a Linux path. Empty when there is none, with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND in error.
std::string program_host_path(const std::string& word, unsigned int* error);

// Whether a program file is a program of this platform (linked with its
// library): only the few bytes of its header and dynamic section that tell
// are read, of a regular file only, opened without waiting. A folder, a FIFO,
// a device or a file that is no program of the platform is not one.
bool is_platform_program(const std::string& path);

// A program file cut short: an ELF program of this machine's kind that
// loads a segment lying past the file's end (it would start and die at
// once). Only a regular file is looked at, opened without waiting, and only
// its headers are read.
bool program_cut_short(const std::string& path);

// Desktop entries (the root's Program Manager). One word of an Exec line in
// the entry's quoting: in double quotes when it holds anything but letters,
// digits and "/._-=+,:", with a backslash before '"', '`', '$' and '\' in
// them ('%' is left as it is).
std::string desktop_exec_quote(const std::string& word);
// A desktop entry's string value: backslashes, line feeds, carriage returns
// and tabs escaped.
std::string desktop_entry_value(const std::string& value);
// The value of the Exec key (escaped as an entry's value) of an entry that
// starts argv[0] with the arguments after it in the installation root
// ($KOV_ROOT): each path is read as itself by the launcher and by what the
// line runs, whatever it holds.
std::string desktop_entry_exec(const std::string& root, const std::vector<std::string>& argv);

// In a child between fork and exec: the program starts as one started from a
// shell does, with no signal blocked and every signal at its default (the
// starter may block or ignore some for a thread of its own, and a mask and
// ignored signals outlive exec). Async-signal-safe.
void reset_signals_for_exec();

// In a child between fork and exec: every descriptor above standard error is
// closed on exec, whoever opened it (a library's file, a stream of the C++
// library, a descriptor another thread opened while this one forked), so the
// program inherits only what the starter then puts in place for it.
// Async-signal-safe.
void close_other_descriptors_on_exec();

// The log a started program writes its output and error to (appended to,
// made when missing; close-on-exec), or -1: only a regular file is taken,
// opened without waiting (a FIFO no one reads would hold the start for
// ever, and a folder or a device is no log).
int open_log(const std::string& path);

// What set_standard_descriptors puts on a standard descriptor instead of a
// descriptor: /dev/null, opened in the child.
constexpr int kNullDescriptor = -2;

// In a child between fork and exec: its standard input, output and error
// become in, out and err, each open across exec whatever number it has (a
// log or pipe opened while the starter had 0-2 closed lands on one of them,
// and would otherwise be replaced by another's copy, or stay close-on-exec
// on its own number and be closed at exec). kNullDescriptor is /dev/null;
// -1 keeps the starter's own, and gives /dev/null where the starter has
// none of its own there (closed, or a file of its own that closes on exec),
// so the program's first file never becomes its standard error. The
// sources are left open as they were. Async-signal-safe.
void set_standard_descriptors(int in, int out, int err);

// A descriptor the starter keeps for itself while it starts a child (the
// pipe that reports the start): when it landed on 0-2 (the starter had one
// closed) it is moved above standard error, so that the child's standard
// three never take it. Close-on-exec; -1 stays -1.
int off_standard(int fd);

// The wait for a child that has ended (the status in *status when wanted),
// taken again when a signal cuts it short; false when there is no such child.
bool wait_for_child(int pid, int* status);
// What a failed exec of path reports (e its errno): a program file that is
// there and still "not found" lacks the interpreter its "#!" line or its
// header names, so it cannot be run (ENOEXEC). Async-signal-safe.
int exec_failure(const char* path, int e);
// read(2) of a pipe or socket, taken again when a signal cuts it short.
long read_retrying(int fd, void* buf, unsigned long n);

}  // namespace kovplat

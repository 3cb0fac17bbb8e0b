// CreateProcessA and the waits on a process it started; OpenProcess and
// TerminateProcess for a process known by its id (the owner of a window). The command line is
// split as WinExec splits it (no command shell); the program runs as a child
// of the caller, so the caller can wait for its end.
#pragma once

#include "../base/base.h"
#include "../base/sync.h"

#define CREATE_NEW_CONSOLE 0x00000010

typedef struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved, lpDesktop, lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
} STARTUPINFOA;
// dwFlags: wShowWindow holds the show command to start with.
constexpr DWORD STARTF_USESHOWWINDOW = 0x1;

typedef struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION;

// Starts the program of cmdline (app, when given, names the program instead
// of the line's first word) in curdir (null: the caller's). Security
// attributes, handle inheritance and environment are not used here and must
// be null/FALSE. A new console means nothing without consoles. On failure
// GetLastError tells why (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND ...).
KOV_EXPORT BOOL CreateProcessA(LPCSTR app, LPSTR cmdline, void* procAttr, void* threadAttr, BOOL inherit,
                               DWORD flags, void* env, LPCSTR curdir, STARTUPINFOA* si,
                               PROCESS_INFORMATION* pi);
KOV_EXPORT void GetStartupInfoA(STARTUPINFOA* si);
// A process handle is signalled once the process has ended (WaitForSingleObject).
KOV_EXPORT BOOL GetExitCodeProcess(HANDLE h, DWORD* code);

// Access rights of OpenProcess.
#define PROCESS_TERMINATE 0x0001
#define SYNCHRONIZE 0x00100000L
// A handle of the running process pid (0 with the last error set when it has
// ended or cannot be reached). The handle names that very process: a later
// process given the same id is never the one ended or waited for. It is
// signalled once the process has ended.
KOV_EXPORT HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
KOV_EXPORT DWORD GetCurrentProcessId();
// Ends the process at once (it gets no say); code is not passed on.
KOV_EXPORT BOOL TerminateProcess(HANDLE h, UINT code);

#include <string>
#include <vector>

namespace kovplat {

// A running program that holds a file of a folder: its process, its program
// file and the file (the program file itself when it is the one that lies in
// the folder); host paths.
struct FileHolder {
  DWORD pid;
  std::string program;
  std::string file;
};
// The running programs of this user that hold something under a host folder:
// each whose program file lies there, and each with a file there open (a
// folder held open is not counted), in
// the order of their process ids. Programs whose records this user cannot
// read are not seen.
std::vector<FileHolder> programs_holding(const std::string& host_folder);

}  // namespace kovplat

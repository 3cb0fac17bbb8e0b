// CreateProcessA and the waits on a process it started. The command line is
// split as WinExec splits it (no command shell); the program runs as a child
// of the caller, so the caller can wait for its end.
#pragma once

#include "../base/base.h"

#define CREATE_NEW_CONSOLE 0x00000010
#define WAIT_OBJECT_0 0x00000000
#define WAIT_TIMEOUT 0x00000102
#define WAIT_FAILED 0xFFFFFFFF
#define STILL_ACTIVE 259
#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif

typedef struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved, lpDesktop, lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
} STARTUPINFOA;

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
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT, or WAIT_FAILED for
// a handle that is not a process. INFINITE waits without limit.
KOV_EXPORT DWORD WaitForSingleObject(HANDLE h, DWORD ms);
KOV_EXPORT BOOL GetExitCodeProcess(HANDLE h, DWORD* code);

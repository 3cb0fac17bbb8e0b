// Errors, the clock and waits: the base every other platform area stands on.
#pragma once

#include "wintypes.h"

// Win32 error numbers the suite tests for.
constexpr DWORD ERROR_SUCCESS = 0;
// These are the numbers Windows itself uses, in ascending order, so a value that is logged or
// compared means the same as there.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
// Shares the number range of the errors, although it is also what a wait returns when its time
// runs out.
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_TIMEOUT = 1460;

// Kept per thread. The time calls that succeed don't reset it, so it tells something only right
// after a call has reported failure.
KOV_EXPORT DWORD GetLastError();
KOV_EXPORT void SetLastError(DWORD err);

// The clock. Every time reading and every wait of the suite goes through it.
KOV_EXPORT DWORD GetTickCount();
// GetTickCount is the low 32 bits of this value and wraps after about 49.7 days, so compare its
// readings by unsigned difference.
KOV_EXPORT ULONGLONG GetTickCount64();
// Under the virtual clock this moves the time forward by ms and returns without waiting.
KOV_EXPORT void Sleep(DWORD ms);
KOV_EXPORT void GetLocalTime(SYSTEMTIME* st);
KOV_EXPORT void GetSystemTime(SYSTEMTIME* st);
// Returns FALSE with ERROR_INVALID_PARAMETER for a null pointer or a field out of range; years run
// from 1601 to 30827. wDayOfWeek is not looked at.
KOV_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
KOV_EXPORT BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
// Both local conversions use the process's one current offset, whatever the date in ft.
KOV_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local);
KOV_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft);
KOV_EXPORT LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Handle tables and CloseHandle; memory blocks.
#include "handles.h"
#include "memory.h"

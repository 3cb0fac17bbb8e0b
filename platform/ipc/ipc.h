// Between the processes of one installation root: global atoms and named file
// mappings (shared memory). Windows of other processes are reached through the
// window functions of win.h (EnumWindows, FindWindow, PostMessage ...).
#pragma once

#include "../base/base.h"
#include "../fs/fs.h"  // SECURITY_ATTRIBUTES
#include "dde.h"

// Global atoms: one table for every process of the installation root.
KOV_EXPORT ATOM GlobalAddAtomA(LPCSTR name);
KOV_EXPORT ATOM GlobalFindAtomA(LPCSTR name);
KOV_EXPORT ATOM GlobalDeleteAtom(ATOM atom);
KOV_EXPORT UINT GlobalGetAtomNameA(ATOM atom, LPSTR buf, int size);
// Local atoms: this process only.
KOV_EXPORT ATOM AddAtomA(LPCSTR name);
KOV_EXPORT ATOM FindAtomA(LPCSTR name);
KOV_EXPORT ATOM DeleteAtom(ATOM atom);
KOV_EXPORT UINT GetAtomNameA(ATOM atom, LPSTR buf, int size);

// Named file mappings. Only mappings backed by the paging file
// (INVALID_HANDLE_VALUE) are offered. A mapping lives while one process holds
// a handle to it; its memory can be opened by the user's own processes only
// (whatever security attributes are passed).
// PAGE_READONLY and PAGE_READWRITE come with the memory calls of the base layer.
constexpr DWORD PAGE_WRITECOPY = 0x08, SEC_COMMIT = 0x08000000;
constexpr DWORD FILE_MAP_COPY = 0x0001, FILE_MAP_WRITE = 0x0002, FILE_MAP_READ = 0x0004,
                FILE_MAP_ALL_ACCESS = 0x000F001F;

KOV_EXPORT HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD size_high,
                                     DWORD size_low, LPCSTR name);
KOV_EXPORT HANDLE OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
KOV_EXPORT LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD off_high, DWORD off_low, SIZE_T bytes);
KOV_EXPORT BOOL UnmapViewOfFile(LPCVOID view);
// A mapping handle is closed with CloseHandle.

// Named mutexes: one name for every process of the installation root (names
// compared without regard to case). A name lives while a process holds a
// handle to it and is freed when the holder closes it or ends; creating one
// that exists gives a handle with GetLastError() == ERROR_ALREADY_EXISTS.
// Ownership is kept for ReleaseMutex; a mutex cannot be waited on.
constexpr DWORD ERROR_NOT_OWNER = 288;
KOV_EXPORT HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initial_owner, LPCSTR name);
KOV_EXPORT BOOL ReleaseMutex(HANDLE mutex);

#define GlobalAddAtom GlobalAddAtomA
#define CreateMutex CreateMutexA
#define GlobalFindAtom GlobalFindAtomA
#define GlobalGetAtomName GlobalGetAtomNameA
#define AddAtom AddAtomA
#define FindAtom FindAtomA
#define GetAtomName GetAtomNameA
#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA

#include <string>

namespace kovplat {
// The folder of the installation root where atoms, mappings and the window
// registry live (<root>/.kovrun, created on first use, open to the user only).
std::string ipc_runtime_dir();
}  // namespace kovplat

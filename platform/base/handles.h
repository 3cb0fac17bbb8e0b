// Handle tables: every Win32 handle of the platform is a 32-bit number from
// this one table, never a pointer. Each handle carries a kind, so CloseHandle,
// ReadFile and WriteFile can hand it to the area that owns that kind (files
// here, serial ports, events and mappings in their own areas).
#pragma once

#include "wintypes.h"

#include <memory>

struct OVERLAPPED;

namespace kovplat {

// Kinds of handle. Areas use the ones listed; a new area may take a fresh
// number from handle_kind_new() instead of editing this list.
enum HandleKind : int {
  kHandleNone = 0,
  kHandleFile = 1,
  kHandleFind = 2,
  kHandleGlobal = 3,
  kHandleModule = 4,
  kHandleResource = 5,
  kHandleComm = 6,
  kHandleEvent = 7,
  kHandleMutex = 8,
  kHandleSemaphore = 9,
  kHandleThread = 10,
  kHandleProcess = 11,
  kHandleMapping = 12,
  kHandleChangeNotify = 13,
  kHandlePipe = 14,
  kHandleFirstFree = 64,
};

int handle_kind_new();

// Insert an object; returns its handle (never 0 or INVALID_HANDLE_VALUE).
HANDLE handle_insert(int kind, std::shared_ptr<void> obj);
// The object of a handle if it is of that kind, else null.
std::shared_ptr<void> handle_lookup(HANDLE h, int kind);
template <class T>
std::shared_ptr<T> handle_get(HANDLE h, int kind) {
  return std::static_pointer_cast<T>(handle_lookup(h, kind));
}
// Remove a handle of that kind from the table; returns its object (null when
// the handle was not of that kind). The object lives on while others hold it.
std::shared_ptr<void> handle_erase(HANDLE h, int kind);
// The kind of a live handle, kHandleNone for an unknown one.
int handle_kind(HANDLE h);

// CloseHandle hands a handle of this kind to fn (which removes it from the
// table). A kind without a closer is simply removed from the table.
using HandleCloseFn = BOOL (*)(HANDLE h);
void handle_register_closer(int kind, HandleCloseFn fn);

// ReadFile/WriteFile on a handle that is not a file go to the hooks of its kind.
struct HandleIo {
  BOOL (*read)(HANDLE h, void* buf, DWORD n, DWORD* done, OVERLAPPED* ov);
  BOOL (*write)(HANDLE h, const void* buf, DWORD n, DWORD* done, OVERLAPPED* ov);
};
void handle_register_io(int kind, HandleIo io);
const HandleIo* handle_io(int kind);

}  // namespace kovplat

KOV_EXPORT BOOL CloseHandle(HANDLE h);

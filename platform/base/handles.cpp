// The process-wide handle table and the per-kind close and I/O hooks.
#include "base.h"
#include "handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace kovplat {
namespace {

// Hands out handle numbers for shared objects of any type, and finds, checks and removes them
// again by number and kind. One mutex guards the live entries and the closers and I/O hooks
// registered per kind. An area inserts an object, looks it up under the same kind and ends it with
// handle_erase. CloseHandle reads the kind first, then leaves the removal to that kind's closer
// or, without one, erases the entry itself.
struct Entry {
  int kind;
  std::shared_ptr<void> obj;
};

struct Table {
  std::mutex mu;
  std::unordered_map<HANDLE, Entry> entries;
  std::unordered_map<int, HandleCloseFn> closers;
  std::unordered_map<int, HandleIo> io;
  HANDLE next = 0x100;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

std::atomic<int> g_next_kind{kHandleFirstFree};

}  // namespace

int handle_kind_new() { return g_next_kind.fetch_add(1); }

HANDLE handle_insert(int kind, std::shared_ptr<void> obj) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Values step by 4 like the system's, skip 0 and INVALID_HANDLE_VALUE, and
  // are not reused until the counter wraps.
  for (;;) {
    // The first handles are 0x100, 0x104 and 0x108; after a wrap, the count test steps past
    // numbers still live.
    HANDLE h = t.next;
    t.next += 4;
    if (t.next < 0x100 || t.next >= 0xFFFFFF00u) t.next = 0x100;
    if (h != 0 && h != INVALID_HANDLE_VALUE && !t.entries.count(h)) {
      t.entries.emplace(h, Entry{kind, std::move(obj)});
      return h;
    }
  }
}

std::shared_ptr<void> handle_lookup(HANDLE h, int kind) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(h);
  if (it == t.entries.end() || it->second.kind != kind) return nullptr;
  return it->second.obj;
}

std::shared_ptr<void> handle_erase(HANDLE h, int kind) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(h);
  if (it == t.entries.end() || it->second.kind != kind) return nullptr;
  // Moved out before the erase, so the object's destructor cannot run here with the table locked.
  auto obj = std::move(it->second.obj);
  t.entries.erase(it);
  return obj;
}

int handle_kind(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(h);
  return it == t.entries.end() ? kHandleNone : it->second.kind;
}

void handle_register_closer(int kind, HandleCloseFn fn) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.closers[kind] = fn;
}

void handle_register_io(int kind, HandleIo io) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.io[kind] = io;
}

const HandleIo* handle_io(int kind) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.io.find(kind);
  // The pointer stays valid after the unlock: a rehash does not move map elements, and no function
  // here removes one.
  return it == t.io.end() ? nullptr : &it->second;
}

}  // namespace kovplat

KOV_EXPORT BOOL CloseHandle(HANDLE h) {
  using namespace kovplat;
  int kind = handle_kind(h);
  if (kind == kHandleNone) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HandleCloseFn fn = nullptr;
  {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.closers.find(kind);
    if (it != t.closers.end()) fn = it->second;
  }
  // The mutex is released by now, because a closer takes it again through handle_erase and it is
  // not recursive.
  if (fn) return fn(h);
  handle_erase(h, kind);
  return TRUE;
}

// Atoms. Global atoms live in one file of the runtime folder, shared by every
// process of the installation root and changed under a file lock; local atoms
// live in the process.
#include "ipc.h"

#include "../base/base.h"
#include "../base/waits.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// String atoms run from 0xC000 to 0xFFFF. Smaller values are integer atoms that stand for
// themselves, so comparing with this bound is enough to tell the two kinds apart.
constexpr ATOM kFirstString = 0xC000;
constexpr size_t kMaxName = 255;

// refs counts the adds not yet matched by a delete; the entry leaves its table when it reaches 0.
// name keeps the spelling of the first add.
struct Entry {
  ATOM atom;
  unsigned refs;
  std::string name;
};

using Table = std::vector<Entry>;

// "#123" and MAKEINTATOM(123) name integer atoms, which need no table.
bool integer_atom(LPCSTR name, ATOM* out) {
  // This test has to precede any read through name: MAKEINTATOM(123) is the bare number 123, not
  // an address. Null also passes, as atom 0, so callers handle null first.
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(name);
  if ((v >> 16) == 0) {
    *out = static_cast<ATOM>(v);
    return true;
  }
  if (name[0] != '#') return false;
  char* end;
  unsigned long n = std::strtoul(name + 1, &end, 10);
  // Digits must reach the end of the string. "#12x" stops at the x and "#" converts nothing, so
  // both count as ordinary string names.
  if (*end || end == name + 1) return false;
  *out = static_cast<ATOM>(n);
  return true;
}

// A newline ends a record in the global file, so a name holding one would break its record in two.
bool valid_name(LPCSTR name) {
  size_t n = std::strlen(name);
  return n > 0 && n <= kMaxName && !std::strchr(name, '\n');
}

// Case is ignored, so "Foo" and "FOO" share one atom. The pointer goes stale once the table grows
// or shrinks.
Entry* by_name(Table& t, LPCSTR name) {
  for (auto& e : t)
    if (strcasecmp(e.name.c_str(), name) == 0) return &e;
  return nullptr;
}

Entry* by_atom(Table& t, ATOM a) {
  for (auto& e : t)
    if (e.atom == a) return &e;
  return nullptr;
}

// A known name only gains a reference. A new one takes the lowest free value: with C000 and C002
// in use it gets C001.
ATOM add(Table& t, LPCSTR name) {
  if (Entry* e = by_name(t, name)) {
    ++e->refs;
    return e->atom;
  }
  ATOM a = kFirstString;
  while (by_atom(t, a)) {
    // Stop before the increment, since a 16-bit ATOM would wrap to 0, the failure value.
    if (a == 0xFFFF) return 0;
    ++a;
  }
  t.push_back(Entry{a, 1, name});
  return a;
}

// ---- the global table file ---------------------------------------------------
std::string table_path() { return kovplat::ipc_runtime_dir() + "/atoms"; }

Table atoms_load(int fd) {
  Table t;
  std::string data;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    // A last record without its newline is incomplete and is dropped.
    if (nl == std::string::npos) break;
    std::string line = data.substr(pos, nl - pos);
    pos = nl + 1;
    unsigned atom = 0, refs = 0;
    int used = 0;
    // %n does not count towards the result, hence 2 for a good line. For "C001 2 Foo" used becomes
    // 7, where the name starts.
    if (std::sscanf(line.c_str(), "%x %u %n", &atom, &refs, &used) < 2 || used <= 0) continue;
    if (atom < kFirstString || atom > 0xFFFF) continue;
    t.push_back(Entry{static_cast<ATOM>(atom), refs, line.substr(static_cast<size_t>(used))});
  }
  return t;
}

void atoms_save(int fd, const Table& t) {
  std::string data;
  char head[32];
  for (auto& e : t) {
    std::snprintf(head, sizeof head, "%04X %u ", e.atom, e.refs);
    data += head;
    data += e.name;
    data += '\n';
  }
  // Emptying the file first keeps the tail of a longer old table from surviving behind a shorter
  // new one.
  if (::ftruncate(fd, 0) != 0) return;
  if (::pwrite(fd, data.data(), data.size(), 0) < 0) return;
}

// Runs fn on the global table under the file lock; write back when it says so.
// Without the table file nothing is done and `failed` comes back.
template <class Fn, class R>
R with_global(Fn fn, R failed) {
  int fd = ::open(table_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return failed;
  }
  // The lock spans load, change and save, so two processes cannot pick the same free value or
  // overwrite each other's change. Each call opens the file anew, so threads of one process
  // exclude each other too.
  kovplat::flock_waiting(fd, LOCK_EX);
  Table t = atoms_load(fd);
  bool dirty = false;
  R r = fn(t, dirty);
  if (dirty) atoms_save(fd, t);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return r;
}

// Guards g_local, and the Entry pointers into it, which must not be used after unlocking.
std::mutex g_local_mu;
Table g_local;

UINT copy_name(const std::string& name, LPSTR buf, int size) {
  if (!buf || size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Cuts a long name to fit, and the return value counts what was stored: "Hello" with size 4
  // gives "Hel" and 3.
  std::snprintf(buf, static_cast<size_t>(size), "%s", name.c_str());
  return static_cast<UINT>(std::strlen(buf));
}

}  // namespace

KOV_EXPORT ATOM GlobalAddAtomA(LPCSTR name) {
  ATOM ia;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (integer_atom(name, &ia)) {
    if (ia == 0 || ia >= kFirstString) SetLastError(ERROR_INVALID_PARAMETER);
    return ia < kFirstString ? ia : 0;
  }
  if (!valid_name(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return with_global([&](Table& t, bool& dirty) {
    ATOM a = add(t, name);
    // An existing name needs saving too, as its count went up.
    dirty = a != 0;
    if (!a) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return a;
  }, ATOM{0});
}

KOV_EXPORT ATOM GlobalFindAtomA(LPCSTR name) {
  ATOM ia;
  if (!name) return 0;
  if (integer_atom(name, &ia)) return ia < kFirstString ? ia : 0;
  return with_global([&](Table& t, bool&) -> ATOM {
    Entry* e = by_name(t, name);
    if (!e) SetLastError(ERROR_FILE_NOT_FOUND);
    return e ? e->atom : 0;
  }, ATOM{0});
}

KOV_EXPORT ATOM GlobalDeleteAtom(ATOM atom) {
  // Integer atoms have no count to lower; 0 means success here.
  if (atom < kFirstString) return 0;
  return with_global([&](Table& t, bool& dirty) -> ATOM {
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i].atom != atom) continue;
      if (--t[i].refs == 0) t.erase(t.begin() + static_cast<long>(i));
      dirty = true;
      return 0;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }, atom);
}

KOV_EXPORT UINT GlobalGetAtomNameA(ATOM atom, LPSTR buf, int size) {
  if (atom == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (atom < kFirstString) return copy_name("#" + std::to_string(atom), buf, size);
  // The table is gone when with_global returns, so the name is copied out instead of keeping the
  // Entry pointer.
  std::string name;
  bool found = with_global([&](Table& t, bool&) {
    Entry* e = by_atom(t, atom);
    if (e) name = e->name;
    return e != nullptr;
  }, false);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  return copy_name(name, buf, size);
}

KOV_EXPORT ATOM AddAtomA(LPCSTR name) {
  ATOM ia;
  if (!name) return 0;
  if (integer_atom(name, &ia)) return ia < kFirstString ? ia : 0;
  if (!valid_name(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(g_local_mu);
  return add(g_local, name);
}

KOV_EXPORT ATOM FindAtomA(LPCSTR name) {
  ATOM ia;
  if (!name) return 0;
  if (integer_atom(name, &ia)) return ia < kFirstString ? ia : 0;
  std::lock_guard<std::mutex> g(g_local_mu);
  Entry* e = by_name(g_local, name);
  return e ? e->atom : 0;
}

KOV_EXPORT ATOM DeleteAtom(ATOM atom) {
  std::lock_guard<std::mutex> g(g_local_mu);
  for (size_t i = 0; i < g_local.size(); ++i) {
    if (g_local[i].atom != atom) continue;
    if (--g_local[i].refs == 0) g_local.erase(g_local.begin() + static_cast<long>(i));
    return 0;
  }
  return atom;
}

KOV_EXPORT UINT GetAtomNameA(ATOM atom, LPSTR buf, int size) {
  if (atom && atom < kFirstString) return copy_name("#" + std::to_string(atom), buf, size);
  // Held until copy_name is done, because e points into g_local.
  std::lock_guard<std::mutex> g(g_local_mu);
  Entry* e = by_atom(g_local, atom);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return copy_name(e->name, buf, size);
}

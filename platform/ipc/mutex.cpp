// Named mutexes between the processes of one installation root. A name
// exists while some process holds a handle to it: each holder keeps a shared
// lock on a file under <root>/.kovrun/mutex, so the name is freed when its
// last holder closes it or dies. Whether the name existed is decided under
// an exclusive lock of a second file, so two processes starting at once
// cannot both be first. Unnamed mutexes are this process's own.
#include "ipc.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../base/handles.h"
#include "../base/waits.h"

namespace {

struct Mutex {
  int fd = -1;  // the shared lock that keeps a name alive
  bool owned = false;
  ~Mutex() {
    if (fd >= 0) ::close(fd);
  }
};

BOOL close_mutex(HANDLE h) {
  if (!kovplat::handle_erase(h, kovplat::kHandleMutex)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::string lock_path(const char* name) {
  std::string s = kovplat::ipc_runtime_dir() + "/mutex";
  ::mkdir(s.c_str(), 0700);
  s += '/';
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      s += static_cast<char>(std::toupper(c));  // names are compared without regard to case
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      s += hex;
    }
  }
  return s;
}

int open_lock(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

}  // namespace

KOV_EXPORT HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  kovplat::handle_register_closer(kovplat::kHandleMutex, close_mutex);
  auto m = std::make_shared<Mutex>();
  bool existed = false;
  if (name && *name) {
    const std::string path = lock_path(name);
    const int guard = open_lock(path + ".guard");
    if (guard < 0 || kovplat::flock_waiting(guard, LOCK_EX) != 0) {
      if (guard >= 0) ::close(guard);
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    m->fd = open_lock(path);
    if (m->fd < 0) {
      ::close(guard);
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // Free for an exclusive lock: no other process holds the name.
    existed = ::flock(m->fd, LOCK_EX | LOCK_NB) != 0;
    kovplat::flock_waiting(m->fd, LOCK_SH);
    ::close(guard);
  }
  m->owned = initial_owner && !existed;
  HANDLE h = kovplat::handle_insert(kovplat::kHandleMutex, m);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

KOV_EXPORT BOOL ReleaseMutex(HANDLE h) {
  auto m = kovplat::handle_get<Mutex>(h, kovplat::kHandleMutex);
  if (!m || !m->owned) {
    SetLastError(m ? ERROR_NOT_OWNER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  m->owned = false;
  return TRUE;
}

// Named file mappings backed by files of the runtime folder (mode 0600 in a
// 0700 folder: the user's own processes only). Every holder of a mapping keeps
// a shared lock on its file; the last one to let go removes the file, so a
// name lives exactly as long as some process holds the mapping, as on Windows.
#include "ipc.h"

#include "../base/base.h"
#include "../base/waits.h"

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapping {
  int fd = -1;
  std::string path;  // empty for an unnamed mapping
  std::uint64_t size = 0;
  bool writable = true;
  ~Mapping() {
    if (fd < 0) return;
    ::close(fd);  // drops our shared lock
    if (path.empty()) return;
    // Nobody else holding it: the name goes.
    int f = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (f >= 0) {
      if (::flock(f, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
      ::close(f);
    }
  }
};

struct View {
  std::shared_ptr<Mapping> m;
  size_t len;
};

std::mutex g_mapping_mu;
std::map<const void*, View> g_views;

std::string map_path(LPCSTR name) {
  // Any character but letters, digits, '.', '-' and '_' is written in hex.
  std::string s = kovplat::ipc_runtime_dir() + "/maps";
  ::mkdir(s.c_str(), 0700);
  s += '/';
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      s += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      s += hex;
    }
  }
  return s;
}

BOOL close_mapping(HANDLE h) {
  auto obj = kovplat::handle_erase(h, kovplat::kHandleMapping);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void register_closer() {
  static std::once_flag once;
  std::call_once(once, [] { kovplat::handle_register_closer(kovplat::kHandleMapping, close_mapping); });
}

// Opens an existing named file; false when there is none or it is left over
// from processes that are gone (then it is removed).
int open_live(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  kovplat::flock_waiting(fd, LOCK_SH);  // waits while the creator still sizes it
  return fd;
}

HANDLE insert(std::shared_ptr<Mapping> m) {
  register_closer();
  return kovplat::handle_insert(kovplat::kHandleMapping, std::move(m));
}

}  // namespace

KOV_EXPORT HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD size_high, DWORD size_low,
                                     LPCSTR name) {
  std::uint64_t size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only paging-file mappings are offered
    return 0;
  }
  if (size == 0 || size > (1ull << 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto m = std::make_shared<Mapping>();
  m->writable = (protect & 0xFF) == PAGE_READWRITE || (protect & 0xFF) == PAGE_WRITECOPY;
  if (!name || !*name) {
    m->fd = ::memfd_create("kov-mapping", MFD_CLOEXEC);
    if (m->fd < 0 || ::ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    m->size = size;
    SetLastError(ERROR_SUCCESS);
    return insert(m);
  }
  std::string path = map_path(name);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      kovplat::flock_waiting(fd, LOCK_EX);
      ::fchmod(fd, 0600);
      if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::unlink(path.c_str());
        ::close(fd);
        SetLastError(ERROR_DISK_FULL);
        return 0;
      }
      kovplat::flock_waiting(fd, LOCK_SH);  // conversion: openers may now go on
      m->fd = fd;
      m->path = path;
      m->size = size;
      SetLastError(ERROR_SUCCESS);
      return insert(m);
    }
    if (errno != EEXIST) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    fd = open_live(path);
    if (fd < 0) continue;  // a left-over name: create it anew
    struct stat st {};
    ::fstat(fd, &st);
    m->fd = fd;
    m->path = path;
    m->size = static_cast<std::uint64_t>(st.st_size);
    HANDLE h = insert(m);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

KOV_EXPORT HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = map_path(name);
  int fd = open_live(path);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  auto m = std::make_shared<Mapping>();
  struct stat st {};
  ::fstat(fd, &st);
  m->fd = fd;
  m->path = path;
  m->size = static_cast<std::uint64_t>(st.st_size);
  m->writable = (access & FILE_MAP_WRITE) != 0 || access == FILE_MAP_ALL_ACCESS;
  return insert(m);
}

KOV_EXPORT LPVOID MapViewOfFile(HANDLE h, DWORD access, DWORD off_high, DWORD off_low, SIZE_T bytes) {
  auto m = kovplat::handle_get<Mapping>(h, kovplat::kHandleMapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::uint64_t off = (static_cast<std::uint64_t>(off_high) << 32) | off_low;
  bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
  if (write && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (off % static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) != 0) {
    SetLastError(1132);  // ERROR_MAPPED_ALIGNMENT
    return nullptr;
  }
  if (off >= m->size || (bytes && off + bytes > m->size)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t len = bytes ? bytes : static_cast<size_t>(m->size - off);
  // FILE_MAP_ALL_ACCESS carries the copy bit among its rights; only a view
  // asked for as a copy is private.
  bool copy = (access & FILE_MAP_COPY) && access != FILE_MAP_ALL_ACCESS;
  void* p = ::mmap(nullptr, len, PROT_READ | (write || copy ? PROT_WRITE : 0), copy ? MAP_PRIVATE : MAP_SHARED,
                   m->fd, static_cast<off_t>(off));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(g_mapping_mu);
  g_views[p] = View{m, len};
  return p;
}

KOV_EXPORT BOOL UnmapViewOfFile(LPCVOID view) {
  View v;
  {
    std::lock_guard<std::mutex> g(g_mapping_mu);
    auto it = g_views.find(view);
    if (it == g_views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    v = it->second;
    g_views.erase(it);
  }
  ::munmap(const_cast<void*>(view), v.len);
  return TRUE;
}

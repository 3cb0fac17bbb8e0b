// Change notifications on inotify. The waits poll the handle: reading the
// inotify queue without blocking, any event of the filter signals it; a
// folder made inside a watched subtree is watched from then on.
#include "fs.h"

#include "../base/handles.h"
#include "../base/sync.h"

#include <cerrno>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Held by shared_ptr. The destructor closes the descriptor, and the inotify watches go with it, so
// a failed open can simply return.
struct Notify {
  int fd = -1;
  bool subtree = false;
  std::uint32_t mask = 0;  // inotify events that signal
  // Sticky: an event of the filter sets it, and it stays set over later polls until
  // FindNextChangeNotification clears it.
  bool signaled = false;
  std::map<int, std::string> dirs;  // watch -> host folder
  std::mutex mu;
  ~Notify() {
    if (fd >= 0) close(fd);
  }
};

// The bits add up: size plus attributes gives IN_MODIFY, IN_MOVED_TO and IN_ATTRIB. A filter with
// none of the bits tested here gives 0, which the caller refuses.
std::uint32_t mask_of(DWORD filter) {
  std::uint32_t m = 0;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    m |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & FILE_NOTIFY_CHANGE_SIZE) m |= IN_MODIFY | IN_MOVED_TO;
  if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE) m |= IN_MODIFY | IN_CLOSE_WRITE;
  if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) m |= IN_ATTRIB;
  if (filter & FILE_NOTIFY_CHANGE_CREATION) m |= IN_CREATE | IN_MOVED_TO;
  return m;
}

// Watches dir (and, for a subtree, every folder below it).
bool watch(Notify& n, const std::string& dir, bool top) {
  // A subtree needs create and move-in events to find new folders even if the filter does not ask
  // for them. notify_signaled tests against n.mask, so these extras alone do not signal.
  const std::uint32_t want = n.mask | (n.subtree ? IN_CREATE | IN_MOVED_TO : 0) | IN_ONLYDIR;
  // The watch is set before the folder is listed, so a folder made in between still turns up, in
  // the listing or as an event.
  int wd = inotify_add_watch(n.fd, dir.c_str(), want);
  // Only the top folder must be watchable; one below it may have vanished or be closed to us and
  // is passed over.
  if (wd < 0) return !top;
  n.dirs[wd] = dir;
  if (!n.subtree) return true;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Some file systems do not report the type. Such an entry is tried too, and IN_ONLYDIR turns
      // away what is not a folder.
      if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) watch(n, dir + "/" + name, false);
    }
    closedir(d);
  }
  return true;
}

bool notify_signaled(HANDLE h) {
  auto n = kovplat::handle_get<Notify>(h, kovplat::kHandleChangeNotify);
  if (!n) return false;
  std::lock_guard<std::mutex> lock(n->mu);
  alignas(inotify_event) char buf[8192];
  for (;;) {
    ssize_t got = read(n->fd, buf, sizeof buf);
    // The descriptor does not block, so an empty queue ends the loop with an error return.
    if (got <= 0) break;
    for (char* p = buf; p < buf + got;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      // Records vary in length: the name follows the header and len counts its padding.
      p += sizeof(inotify_event) + ev->len;
      // A name change of a folder is a folder-name change, of a file a file-name change.
      const bool dir = ev->mask & IN_ISDIR;
      std::uint32_t hit = ev->mask & n->mask;
      if (dir && (ev->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) && n->subtree && ev->len &&
          (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
        auto it = n->dirs.find(ev->wd);
        if (it != n->dirs.end()) watch(*n, it->second + "/" + ev->name, false);
      }
      if (hit) n->signaled = true;
    }
  }
  return n->signaled;
}

BOOL close_notify(HANDLE h) { return kovplat::handle_erase(h, kovplat::kHandleChangeNotify) ? TRUE : FALSE; }

}  // namespace

KOV_EXPORT HANDLE FindFirstChangeNotification(LPCSTR path, BOOL subtree, DWORD filter) {
  static std::once_flag once;
  std::call_once(once, [] {
    kovplat::handle_register_closer(kovplat::kHandleChangeNotify, close_notify);
    kovplat::wait_register_kind(kovplat::kHandleChangeNotify, kovplat::WaitKind{notify_signaled, nullptr, true});
  });
  std::string host = path ? kovplat::to_host_path(path) : std::string();
  DWORD attr = path ? GetFileAttributes(path) : INVALID_FILE_ATTRIBUTES;
  if (host.empty() || attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::uint32_t mask = mask_of(filter);
  if (!mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto n = std::make_shared<Notify>();
  n->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  n->subtree = subtree != FALSE;
  n->mask = mask;
  // The top watch must succeed. On failure n is the sole owner, so returning closes the
  // descriptor.
  if (n->fd < 0 || !watch(*n, host, true)) {
    SetLastError(n->fd < 0 ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return kovplat::handle_insert(kovplat::kHandleChangeNotify, n);
}

KOV_EXPORT BOOL FindNextChangeNotification(HANDLE h) {
  auto n = kovplat::handle_get<Notify>(h, kovplat::kHandleChangeNotify);
  if (!n) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(n->mu);
  // Clears the flag alone. Events still in the queue signal at the next poll.
  n->signaled = false;
  return TRUE;
}

KOV_EXPORT BOOL FindCloseChangeNotification(HANDLE h) {
  if (kovplat::handle_kind(h) != kovplat::kHandleChangeNotify) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return close_notify(h);
}

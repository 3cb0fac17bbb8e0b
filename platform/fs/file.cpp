// CreateFile and the calls on open files.
#include "share_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kovplat {
namespace fsi {

// Win32 file handles are laid over POSIX descriptors here. CreateFile sends device names to
// registered openers and opens other names under a share guard, then stores a FileObj in the
// handle table. The later calls fetch that object by handle, check the access bits where they
// transfer or change data, and work on its descriptor. The calls that use or move the file
// position hold the object's mutex, because a descriptor has just one position. ReadFile and
// WriteFile pass handles of other kinds to the functions registered for that kind.
struct FileObj {
  int fd = -1;
  DWORD access = 0;  // kShare* bits
  bool append_only = false;
  bool delete_on_close = false;
  // Host path as resolved at open time; the delete on close and file_is_current both go back to
  // it.
  std::string host;
  std::mutex mu;  // one transfer at a time moves the shared position
  // Runs when the last shared_ptr goes, so a transfer still using the object on another thread
  // keeps the descriptor open after the handle is closed.
  ~FileObj() {
    if (fd >= 0) close(fd);
  }
};

namespace {

std::mutex g_dev_mu;
// Guarded by g_dev_mu. The vector is built on first use and never destroyed, so registration works
// during static initialisation, whatever order the source files are initialised in.
std::vector<DeviceOpenFn>& openers() {
  static auto* v = new std::vector<DeviceOpenFn>;
  return *v;
}

// Taking the object out of the handle table comes first, so a second close of the same handle
// finds nothing and fails with ERROR_INVALID_HANDLE.
BOOL close_file(HANDLE h) {
  auto obj = std::static_pointer_cast<FileObj>(handle_erase(h, kHandleFile));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (obj->delete_on_close) unlink(obj->host.c_str());
  return TRUE;
}

// Called at the top of CreateFile, so the closer is in place before the first file handle exists;
// call_once makes repeated and concurrent calls harmless.
void register_kind() {
  static std::once_flag once;
  std::call_once(once, [] { handle_register_closer(kHandleFile, close_file); });
}

// "COM1", "COM1:", "\\.\COM1", "LPT1", "NUL" ...: the device name, else "".
std::string device_name(const char* name) {
  std::string_view n = name;
  // The prefix is stripped first, as it holds backslashes itself. Any other name with a separator
  // is a path, so "C:\COM1" is not taken for a device.
  if (n.size() > 4 && n.substr(0, 4) == "\\\\.\\") n = n.substr(4);
  else if (n.find_first_of("\\/") != std::string_view::npos) return {};
  if (!n.empty() && n.back() == ':') n.remove_suffix(1);
  std::string up;
  for (char c : n) up += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
  // Accepts numbers 1 to 99 without a leading zero: "COM1" and "COM12" pass, while "COM0", "COM01"
  // and "COM100" do not.
  auto numbered = [&](const char* p) {
    return up.size() >= 4 && up.size() <= 5 && up.compare(0, 3, p) == 0 && up[3] >= '1' && up[3] <= '9' &&
           (up.size() == 4 || (up[4] >= '0' && up[4] <= '9'));
  };
  if (numbered("COM") || numbered("LPT") || up == "NUL" || up == "CON" || up == "PRN" || up == "AUX") return up;
  return {};
}

std::shared_ptr<FileObj> file(HANDLE h) {
  auto f = handle_get<FileObj>(h, kHandleFile);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// The file behind h for a read or write that needs the access bit need;
// null with the last error set when h is no file, lacks that access, or buf
// is missing for a count above 0.
std::shared_ptr<FileObj> file_for_io(HANDLE h, DWORD need, const void* buf, DWORD n) {
  auto f = file(h);
  if (!f) return nullptr;
  if (!(f->access & need)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A null buffer is accepted when the count is 0, since nothing is then copied.
  if (!buf && n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f;
}

// Moves fd to the offset an OVERLAPPED gives; false with the last error set.
bool seek_overlapped(int fd, const OVERLAPPED* ov) {
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
  // OffsetHigh 1 with Offset 0x10 gives 0x100000010.
  off_t off = static_cast<off_t>((static_cast<ULONGLONG>(ov->OffsetHigh) << 32) | ov->Offset);
  if (lseek(fd, off, SEEK_SET) < 0) {
    set_errno_error(errno);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace fsi

void fs_register_device_opener(DeviceOpenFn fn) {
  std::lock_guard<std::mutex> lock(fsi::g_dev_mu);
  fsi::openers().push_back(fn);
}

}  // namespace kovplat

using namespace kovplat;
using namespace kovplat::fsi;

KOV_EXPORT HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                             DWORD flags, HANDLE) {
  register_kind();
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string dev = device_name(name);
  if (!dev.empty()) {
    std::vector<DeviceOpenFn> list;
    {
      std::lock_guard<std::mutex> lock(g_dev_mu);
      // Copying the list lets the openers run without the lock, so an opener may itself register
      // another or open a device without deadlock.
      list = openers();
    }
    for (auto fn : list) {
      HANDLE h = fn(dev.c_str(), access, share, flags);
      // 0 passes the name on to the next opener; INVALID_HANDLE_VALUE is a refusal and ends the
      // search, leaving the opener's error in place.
      if (h != 0) return h;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host = resolve(name);
  if (host.empty()) return INVALID_HANDLE_VALUE;

  DWORD acc = access_bits(access);
  // Deleting on close counts as delete access, so the share check weighs it against the other
  // opens.
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) acc |= kShareDelete;
  bool want_write = acc & kShareWrite;
  if (disposition == TRUNCATE_EXISTING && !want_write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  // Held until the function returns, so no other open under the guard can come between the
  // conflict check and the recording of this open's share mode.
  ShareGuard guard;
  struct stat st;
  bool exists = false, truncate = false, needs_write = false, created = false;
  int fd = -1;
  // A file that another program makes between the look and the create is
  // opened as it then stands when the disposition opens an existing file
  // too (two lines of one installation making the same log at once).
  for (int tries = 0;; ++tries) {
    exists = stat(host.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
      set_errno_error(errno, true);
      return INVALID_HANDLE_VALUE;
    }
    if (exists && S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (exists && disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
      // Tell a missing file from a missing folder.
      auto slash = host.find_last_of('/');
      struct stat ds;
      // For a file directly under "/" the part before the slash is empty, hence the special case
      // for the root.
      bool dir_ok = slash != std::string::npos && stat(slash == 0 ? "/" : host.substr(0, slash).c_str(), &ds) == 0 &&
                    S_ISDIR(ds.st_mode);
      SetLastError(dir_ok ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // CREATE_ALWAYS on an existing file needs a writable descriptor for ftruncate even if the
    // caller asked only to read. The access stored in the object stays as asked, so WriteFile
    // still refuses such a handle.
    needs_write = want_write || (exists && truncate);
    // The owner's write bit is tested explicitly because a privileged process could open a
    // read-only file for writing regardless.
    if (exists && needs_write && !(st.st_mode & S_IWUSR)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }

    // Read-write descriptors can carry the shared marker locks; a write-only
    // open still asks for read so that it can. The open never waits while the
    // installation's guard is held: a FIFO without a writer would hold up
    // every open of every program of the installation until one came.
    // Reads and writes wait as usual once the guard is let go.
    int oflags = O_CLOEXEC | O_NONBLOCK | (needs_write ? O_RDWR : O_RDONLY);
    if (!exists) {
      // The mode governs later opens only: the handle that creates a read-only file can still
      // write to it.
      mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
      // A program file made here can be run by whoever may read it (the
      // umask takes what it takes from both).
      if (host.size() > 4 && strcasecmp(host.c_str() + host.size() - 4, ".exe") == 0) mode |= S_IXUSR | S_IXGRP | S_IXOTH;
      fd = open(host.c_str(), oflags | O_CREAT | O_EXCL, mode);
      // One retry is allowed. The next pass sees the other program's file and takes the
      // existing-file branch; a second collision ends in ERROR_FILE_EXISTS.
      if (fd < 0 && errno == EEXIST && tries == 0 && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS))
        continue;
      if (fd < 0) {
        if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else set_errno_error(errno, true);
        return INVALID_HANDLE_VALUE;
      }
      created = true;
    } else {
      fd = open(host.c_str(), oflags);
      // Covers a file that may be written but not read, where O_RDWR is refused.
      if (fd < 0 && needs_write && errno == EACCES) fd = open(host.c_str(), O_CLOEXEC | O_NONBLOCK | O_WRONLY);
      if (fd < 0) {
        set_errno_error(errno);
        return INVALID_HANDLE_VALUE;
      }
    }
    break;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A file just made with O_EXCL has no earlier open to conflict with.
  if (!created && conflicts(fd, acc, share)) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  take_share(fd, acc, share);
  // Emptying waits until the share check has passed, so a refused open leaves the contents
  // untouched; this is why O_TRUNC is not among the open flags.
  if (exists && truncate && ftruncate(fd, 0) != 0) {
    set_errno_error(errno);
    // No FileObj owns the descriptor yet, so it is closed by hand.
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FileObj>();
  obj->fd = fd;
  obj->access = acc;
  // Append-only means FILE_APPEND_DATA without any broader write right; together with
  // GENERIC_WRITE the handle writes at its position as usual.
  obj->append_only = (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
  obj->delete_on_close = flags & FILE_FLAG_DELETE_ON_CLOSE;
  obj->host = host;
  HANDLE h = handle_insert(kHandleFile, obj);
  // The last error is set on success too: callers learn from ERROR_ALREADY_EXISTS, alongside a
  // valid handle, that the file was there before.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return h;
}

KOV_EXPORT BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  int kind = handle_kind(h);
  if (kind != kHandleFile) {
    if (auto* io = handle_io(kind); io && io->read) return io->read(h, buf, n, done, ov);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto f = file_for_io(h, kShareRead, buf, n);
  if (!f) return FALSE;
  // Held across the seek and the whole loop, so another thread cannot move the position between
  // two partial reads.
  std::lock_guard<std::mutex> lock(f->mu);
  if (ov) {
    if (!seek_overlapped(f->fd, ov)) return FALSE;
  }
  DWORD total = 0;
  auto* p = static_cast<char*>(buf);
  while (total < n) {
    ssize_t r = read(f->fd, p + total, n - total);
    if (r < 0) {
      if (errno == EINTR) continue;
      set_errno_error(errno);
      if (done) *done = total;
      return FALSE;
    }
    // End of file is a success with a short count: asking for 100 bytes with 30 left returns TRUE
    // and 30, and at the very end TRUE and 0.
    if (r == 0) break;
    total += static_cast<DWORD>(r);
  }
  if (done) *done = total;
  if (ov) ov->InternalHigh = total;
  return TRUE;
}

KOV_EXPORT BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  int kind = handle_kind(h);
  if (kind != kHandleFile) {
    if (auto* io = handle_io(kind); io && io->write) return io->write(h, buf, n, done, ov);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto f = file_for_io(h, kShareWrite, buf, n);
  if (!f) return FALSE;
  std::lock_guard<std::mutex> lock(f->mu);
  // Appending takes precedence over an OVERLAPPED offset, which is then ignored.
  if (f->append_only) {
    if (lseek(f->fd, 0, SEEK_END) < 0) return set_errno_error(errno), FALSE;
  } else if (ov) {
    if (!seek_overlapped(f->fd, ov)) return FALSE;
  }
  DWORD total = 0;
  auto* p = static_cast<const char*>(buf);
  while (total < n) {
    ssize_t r = write(f->fd, p + total, n - total);
    if (r < 0) {
      if (errno == EINTR) continue;
      set_errno_error(errno);
      // Bytes written before the error stay in the file, so the partial count is reported with the
      // failure.
      if (done) *done = total;
      return FALSE;
    }
    total += static_cast<DWORD>(r);
  }
  if (done) *done = total;
  if (ov) ov->InternalHigh = total;
  return TRUE;
}

KOV_EXPORT DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distance_high, DWORD method) {
  auto f = file(h);
  if (!f) return INVALID_SET_FILE_POINTER;
  // The low half is made unsigned before joining, else its sign would overwrite the high half.
  // High -1 with low -10 gives -10; without a high part the distance is simply sign-extended.
  long long dist = distance_high ? ((static_cast<long long>(*distance_high) << 32) | static_cast<DWORD>(distance))
                                 : static_cast<long long>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  std::lock_guard<std::mutex> lock(f->mu);
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(f->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return set_errno_error(errno), INVALID_SET_FILE_POINTER;
    base = st.st_size;
  }
  // The target is worked out before any move, so a rejected one leaves the position alone. From
  // the end of a 100-byte file, -30 gives 70.
  long long target = base + dist;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the position must stay within 2 GB.
  if (!distance_high && target > 0x7FFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return set_errno_error(errno), INVALID_SET_FILE_POINTER;
  if (distance_high) *distance_high = static_cast<LONG>(target >> 32);
  // A low half of 0xFFFFFFFF can be a real position, equal to INVALID_SET_FILE_POINTER; the
  // cleared error lets callers tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target & 0xFFFFFFFFu);
}

KOV_EXPORT BOOL SetEndOfFile(HANDLE h) {
  auto f = file(h);
  if (!f) return FALSE;
  if (!(f->access & kShareWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(f->mu);
  // The current position becomes the new size, so callers usually seek first. A position past the
  // end extends the file with zero bytes.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return set_errno_error(errno), FALSE;
  return TRUE;
}

KOV_EXPORT BOOL FlushFileBuffers(HANDLE h) {
  auto f = file(h);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0) return set_errno_error(errno), FALSE;
  return TRUE;
}

KOV_EXPORT DWORD GetFileSize(HANDLE h, LPDWORD size_high) {
  auto f = file(h);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return set_errno_error(errno), INVALID_FILE_SIZE;
  auto sz = static_cast<ULONGLONG>(st.st_size);
  // A size of 5 GB (0x140000000) comes back as high 1 and low 0x40000000.
  if (size_high) *size_high = static_cast<DWORD>(sz >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(sz & 0xFFFFFFFFu);
}

KOV_EXPORT BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write) {
  auto f = file(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return set_errno_error(errno), FALSE;
  // Linux keeps no creation time in stat; the last write stands in for it.
  if (creation) *creation = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (access) *access = to_filetime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (write) *write = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return TRUE;
}

KOV_EXPORT BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  auto f = file(h);
  if (!f) return FALSE;
  if (!(f->access & kShareWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct timespec ts[2];
  // UTIME_OMIT leaves a time as it is, so a null pointer changes nothing. The creation time
  // argument is ignored.
  ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
  ts[0].tv_sec = ts[1].tv_sec = 0;
  if (access) {
    long s, ns;
    from_filetime(*access, s, ns);
    ts[0].tv_sec = s;
    ts[0].tv_nsec = ns;
  }
  if (write) {
    long s, ns;
    from_filetime(*write, s, ns);
    ts[1].tv_sec = s;
    ts[1].tv_nsec = ns;
  }
  if (futimens(f->fd, ts) != 0) return set_errno_error(errno), FALSE;
  return TRUE;
}

namespace kovplat {

bool restrict_to_owner(HANDLE h) {
  auto f = fsi::file(h);
  // Works on the descriptor, so the right file is changed even if its name has since moved to
  // another.
  return f && fchmod(f->fd, S_IRUSR | S_IWUSR) == 0;
}

bool file_is_current(HANDLE h) {
  auto f = fsi::file(h);
  if (!f || f->host.empty()) return false;
  struct stat open_st, named_st;
  if (fstat(f->fd, &open_st) != 0 || stat(f->host.c_str(), &named_st) != 0) return false;
  // An inode number is unique only within one device, so both must match.
  return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

}  // namespace kovplat

// File access of KOVVQ: shared opens through KOVUL, positioned whole-record
// reads and writes, byte-range record locks that every process of the
// installation honours, appends that survive an interrupted writer, and the
// all-or-nothing compaction shared by the queue and the logs.
#include "vq_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vq {

bool file_exists(const char* name) {
  SHORT exists = 0;
  UL_checkfileexist(name, &exists);
  return exists != 0;
}

ULERROR open_update(HULINFO ctx, const char* name, HANDLE* file, bool create) {
  *file = 0;
  if (create && !file_exists(name)) {
    ULERROR rc = UL_createfileifnotexist(ctx, name);
    if (rc) return rc;
  }
  return UL_openfile(ctx, name, UL_OPEN_SHARED, file);
}

ULERROR open_read(HULINFO ctx, const char* name, HANDLE* file) {
  *file = 0;
  return UL_openreadfile(ctx, name, UL_OPEN_SHARED, file);
}

void close_file(HULINFO ctx, HANDLE& file) {
  if (file != 0 && file != INVALID_HANDLE_VALUE) UL_closefile(ctx, file);
  file = 0;
}

LONG file_size(HANDLE file) {
  LONG here = UL_lseek(file, 0, 1);
  LONG end = UL_lseek(file, 0, 2);
  if (here >= 0) UL_lseek(file, here, 0);
  return end < 0 ? 0 : end;
}

ULERROR read_at(HULINFO ctx, HANDLE file, LONG offset, BYTE* buf, int n) {
  if (UL_lseek(file, offset, 0) != offset) return ULERR_READ;
  WORD got = UL_read(file, buf, static_cast<WORD>(n));
  return got == n ? 0 : ULERR_READ;
}

ULERROR write_at(HULINFO ctx, HANDLE file, LONG offset, const BYTE* buf, int n) {
  LONG pos = 0;
  ULERROR rc = UL_changefilepos(ctx, file, offset, 1, &pos);
  if (rc) return rc;
  return UL_writedata(ctx, file, buf, static_cast<WORD>(n));
}

bool iequal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// ---------------------------------------------------------------------------
// Record locks. The lock is taken on a descriptor of our own for the same
// file; open-file-description locks conflict between descriptors of one
// process as well as between processes, so two lines in one test process
// exclude each other just as two programs do.

namespace {

// Does the descriptor still stand for the file the host path names? A
// compaction renames a new file over the old one; a lock on the old one
// guards nothing.
bool fd_is_current(int fd, const std::string& host) {
  struct stat open_st, named_st;
  if (::fstat(fd, &open_st) != 0 || ::stat(host.c_str(), &named_st) != 0) return false;
  return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

}  // namespace

ULERROR RecordLock::lock(HULINFO ctx, const char* name, long long offset, long long length) {
  unlock();
  std::string host = kovplat::to_host_path(name);
  if (host.empty()) return VQERR_RECLOCK;
  // Record updates are short; another holder is waited for up to 20 seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (take(host, offset, length, until)) {
      if (fd_is_current(fd_, host)) return 0;
      // The file was replaced while we waited: lock the one named now.
      unlock();
      continue;
    }
    break;
  }
  UL_errdebugstring(ctx, "record lock busy = ", name);
  return VQERR_RECLOCK;
}

bool RecordLock::take(const std::string& host, long long offset, long long length,
                      std::chrono::steady_clock::time_point until) {
  fd_ = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  for (;;) {
    int r = ::fcntl(fd_, F_OFD_SETLK, &fl);
    if (r == 0) {
      locked_ = true;
      return true;
    }
    if (errno == EBADF && fl.l_type == F_WRLCK) {
      // A descriptor opened for reading only can hold a read lock at most.
      fl.l_type = F_RDLCK;
      continue;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  unlock();
  return false;
}

ULERROR reopen_if_replaced(HULINFO ctx, const char* name, HANDLE& file) {
  if (kovplat::file_is_current(file)) return 0;
  close_file(ctx, file);
  return open_update(ctx, name, &file, false);
}

void RecordLock::unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases its locks
  fd_ = -1;
  locked_ = false;
}

// ---------------------------------------------------------------------------

ULERROR append_record(HULINFO ctx, const char* name, int recsize, BYTE* image,
                      void (*set_number)(BYTE*, LONG, void*), void* arg, LONG* number) {
  FileGuard f(ctx);
  ULERROR rc = open_update(ctx, name, &f.file, true);
  if (rc) return rc;
  RecordLock guard;
  rc = guard.lock(ctx, name, kAppendGuard, 1);
  if (!rc) rc = reopen_if_replaced(ctx, name, f.file);
  if (rc) return rc;
  LONG size = file_size(f.file);
  LONG num = size / recsize;
  if (size % recsize != 0) {
    // A writer stopped half-way through a record: the partial record was
    // never readable, so it is dropped and the new record takes its place.
    rc = UL_chsize(ctx, f.file, num * recsize);
    if (rc) return rc;
  }
  if (set_number) set_number(image, num, arg);
  rc = write_at(ctx, f.file, num * recsize, image, recsize);
  if (rc) return rc;
  if (number) *number = num;
  return 0;
}

namespace {

bool write_all(int fd, const BYTE* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Makes a rename in the folder of host durable.
void sync_folder(const std::string& host) {
  std::string::size_type slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the kept records of file into the side file out (read index i,
// write index j); false when the side file could not be written.
bool copy_kept(HULINFO ctx, HANDLE file, int out, int recsize, KeepFn keep, void* arg, LONG* kept) {
  std::vector<BYTE> buf(static_cast<size_t>(recsize));
  LONG j = 0;
  for (LONG i = 0;; ++i) {
    if (read_at(ctx, file, i * recsize, buf.data(), recsize) != 0) break;
    bool whole_rec = rec_frame_ok(buf.data(), recsize);
    if (!keep(ctx, buf.data(), whole_rec, j, arg)) continue;
    if (!write_all(out, buf.data(), buf.size())) return false;
    ++j;
  }
  *kept = j;
  return true;
}

}  // namespace

ULERROR compact(HULINFO ctx, const char* name, int recsize, KeepFn keep, void* arg, LONG* kept) {
  FileGuard f(ctx);
  ULERROR rc = open_update(ctx, name, &f.file, false);
  if (rc) return rc;
  // Every record and the append guard belong to the compaction. (The lock
  // stops short of the marker bytes far beyond that the platform keeps its
  // share modes in.)
  RecordLock whole;
  rc = whole.lock(ctx, name, 0, kAppendGuard + 1);
  if (!rc) rc = reopen_if_replaced(ctx, name, f.file);
  if (rc) return rc;
  // The kept records go to a new file beside the old one, which is renamed
  // over it only once complete and on disk: a compaction cut short leaves
  // the old file as it was, and a reader sees either file whole. Writers
  // that waited for the lock find the file replaced and lock the new one.
  std::string host = kovplat::to_host_path(name);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return ULERR_WRITE;
  std::string side = host + ".compact";
  int out = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) return ULERR_WRITE;
  LONG j = 0;
  bool ok = copy_kept(ctx, f.file, out, recsize, keep, arg, &j);
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (!ok || ::rename(side.c_str(), host.c_str()) != 0) {
    ::unlink(side.c_str());
    return ULERR_WRITE;
  }
  sync_folder(host);
  if (kept) *kept = j;
  return 0;
}

}  // namespace vq

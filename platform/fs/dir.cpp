// Whole-file and folder calls: attributes, searches, delete, move, copy,
// folders, free space and temporary names.
#include "share_internal.h"
#include "folder_names.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace kovplat;
using namespace kovplat::fsi;

namespace {

// Parent folder of a host path ("/" for a top-level name).
std::string parent_of(const std::string& host) {
  // "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
  auto slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// The error for a missing name: the file, or a folder on its way.
void set_missing(const std::string& host) {
  // For "/r/a/b.txt" the answer is file not found when "/r/a" is a folder, and path not found when
  // it is not.
  SetLastError(is_dir(parent_of(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

// The result is never 0, as an entry is either a directory or an archive file. Read-only follows
// the owner's write bit alone, not what this process may do.
DWORD attributes_of(const struct stat& st, const std::string& name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  else a |= FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  (void)name;
  return a;
}

// The full result of a search, taken when it starts; next is the index FindNextFile hands out.
// Files made or deleted later do not change a running search.
struct FindObj {
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

// Serves both FindClose and the closer registered for find handles, so the two ways of closing do
// the same.
BOOL close_find(HANDLE h) {
  if (!handle_erase(h, kHandleFind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void fill(WIN32_FIND_DATA& d, const std::string& name, const struct stat& st) {
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = attributes_of(st, name);
  // struct stat has no birth time, so the modification time is given as the creation time as well.
  d.ftCreationTime = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  d.ftLastAccessTime = to_filetime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  d.ftLastWriteTime = d.ftCreationTime;
  // A folder keeps the size 0 from the memset. A file's size is split in two halves: 5 GB,
  // 0x140000000, gives high 1 and low 0x40000000.
  if (!S_ISDIR(st.st_mode)) {
    auto sz = static_cast<ULONGLONG>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(sz >> 32);
    d.nFileSizeLow = static_cast<DWORD>(sz & 0xFFFFFFFFu);
  }
  // A name longer than the field is cut to fit and still ends with a null.
  std::snprintf(d.cFileName, sizeof d.cFileName, "%s", name.c_str());
}

// Orders names without regard to ASCII case; other bytes are compared as they are. Names that
// differ only in case count as equal.
bool lower_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
    auto ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    return lx < ly;
  });
}

// The host path of a name the caller gave; empty, with the last error set,
// when there is no name or it cannot be mapped.
std::string host_of(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  return resolve(name);
}

}  // namespace

KOV_EXPORT DWORD GetFileAttributes(LPCSTR name) {
  std::string host = host_of(name);
  if (host.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    // ENOTDIR means that a part of the path is no folder, so it is handled like a missing name.
    if (errno == ENOENT || errno == ENOTDIR) set_missing(host);
    else set_errno_error(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes_of(st, host);
}

KOV_EXPORT BOOL SetFileAttributes(LPCSTR name, DWORD attributes) {
  std::string host = host_of(name);
  if (host.empty()) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    set_missing(host);
    return FALSE;
  }
  // Only the read-only bit has a home on Linux; the others are accepted.
  mode_t mode = st.st_mode & 07777;
  if (!S_ISDIR(st.st_mode)) {
    // Setting read-only clears the write bits of owner, group and others; removing it gives back
    // the owner's alone. So 0664 becomes 0444 and then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (chmod(host.c_str(), mode) != 0) return set_errno_error(errno), FALSE;
  }
  return TRUE;
}

KOV_EXPORT HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data) {
  static std::once_flag once;
  // The closer is registered before the first find handle can be made, and once even when several
  // threads start a search.
  std::call_once(once, [] { handle_register_closer(kHandleFind, close_find); });
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  WinPath p;
  if (!parse(pattern, p, true)) return INVALID_HANDLE_VALUE;
  std::string leaf;
  std::string dir;
  if (p.host) {
    auto slash = p.host_path.find_last_of('/');
    leaf = p.host_path.substr(slash + 1);
    dir = slash == 0 ? "/" : p.host_path.substr(0, slash);
  } else {
    // A pattern that names just a root has no last part to search for.
    if (p.parts.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    leaf = p.parts.back();
    p.parts.pop_back();
    dir = host_string(p);
  }
  // The root of a drive lists no "." and "..", as on Windows, while other folders may. This is
  // taken after pop_back, when parts holds the folder alone.
  bool at_root = !p.host && p.parts.empty();
  DIR* d = opendir(dir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  bool wild = leaf.find_first_of("*?") != std::string::npos;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (at_root && (n == "." || n == "..")) continue;
    // A plain name is compared without case too, so "A.txt" and "a.txt" in one Linux folder can
    // both be found.
    if (wild ? wild_match(leaf, n) : iequal(leaf, n)) names.push_back(n);
  }
  // readdir gives names in no useful order; sorting makes the listing steady for the caller.
  std::sort(names.begin(), names.end(), lower_less);
  auto obj = std::make_shared<FindObj>();
  obj->entries.reserve(names.size());
  // Each name is looked up in the open folder, not along the whole path.
  const int at = dirfd(d);
  for (const auto& n : names) {
    // A link is told apart; otherwise it is listed as what it points to (a
    // link whose target is gone as the link itself), so that a walk that
    // removes a tree can remove it without going into it.
    struct stat st;
    // A name deleted since the folder was read is left out instead of failing the search.
    if (fstatat(at, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
      struct stat target;
      if (fstatat(at, n.c_str(), &target, 0) == 0) st = target;
    }
    WIN32_FIND_DATA fd;
    fill(fd, n, st);
    // The other attributes come from the target, so a link to a folder carries both the directory
    // and the reparse-point flag.
    if (link) fd.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    obj->entries.push_back(fd);
  }
  closedir(d);
  // Checked after the lookups, because names that matched may all have gone by then.
  if (obj->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = obj->entries[0];
  // Entry 0 has been handed out above, so FindNextFile goes on with entry 1.
  obj->next = 1;
  SetLastError(ERROR_SUCCESS);
  return handle_insert(kHandleFind, obj);
}

KOV_EXPORT BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data) {
  auto f = handle_get<FindObj>(h, kHandleFind);
  if (!f || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

KOV_EXPORT BOOL FindClose(HANDLE h) { return close_find(h); }

KOV_EXPORT BOOL DeleteFile(LPCSTR name) {
  std::string host = host_of(name);
  if (host.empty()) return FALSE;
  // Held until the function returns, so it spans both the share check and the unlink.
  ShareGuard guard;
  struct stat st;
  // lstat looks at a link itself, and unlink removes that link, leaving its target alone.
  if (lstat(host.c_str(), &st) != 0) {
    set_missing(host);
    return FALSE;
  }
  // Linux lets a read-only file be unlinked when the folder is writable, so the refusal Windows
  // gives has to be made here. A link's own mode says nothing, so the test is for regular files.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (S_ISREG(st.st_mode) && probe(host, kShareDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) return set_errno_error(errno), FALSE;
  return TRUE;
}

namespace {

// Declared ahead because MoveFileEx falls back on it for moves between file systems.
bool copy_contents(const std::string& from, const std::string& to, bool fail_if_exists, bool check_share);

// The host name a moved or copied file gets: the existing file of that name
// (any case), else the given name.
std::string target_host(LPCSTR to, std::string& given_leaf) {
  WinPath p;
  if (!parse(to, p)) return {};
  if (p.host) {
    given_leaf = p.host_path.substr(p.host_path.find_last_of('/') + 1);
  } else if (!p.parts.empty()) {
    given_leaf = p.parts.back();
  }
  return host_string(p);
}

// Host paths of a move's or copy's source and target (leaf: the target's
// last name as given); false with the last error set when either is unusable.
bool source_and_target(LPCSTR from, LPCSTR to, std::string& src, std::string& dst,
                       std::string& leaf) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  src = resolve(from);
  if (src.empty()) return false;
  dst = target_host(to, leaf);
  return !dst.empty();
}

// Null until a handler is registered; a delayed move then fails with ERROR_NOT_SUPPORTED. It is
// atomic, so registering may overlap with a move on another thread.
std::atomic<kovplat::PendingRenameFn> g_pending_rename{nullptr};

}  // namespace

void kovplat::fs_register_pending_rename(PendingRenameFn fn) { g_pending_rename.store(fn); }

KOV_EXPORT BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  // A move at the next start of the system is kept in the machine hive
  // until `kovsvc boot` (the root's start) carries it out.
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (!from || !*from) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const kovplat::PendingRenameFn keep = g_pending_rename.load();
    // A null target is passed on as an empty string, so the handler need not deal with null.
    DWORD e = keep ? keep(from, to ? to : "") : DWORD(ERROR_NOT_SUPPORTED);
    SetLastError(e);
    return e == ERROR_SUCCESS;
  }
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string src, dst, leaf;
  if (!source_and_target(from, to, src, dst, leaf)) return FALSE;
  ShareGuard guard;
  struct stat ss, ds;
  // A link is moved as the link, so its own data is wanted here and not its target's.
  if (lstat(src.c_str(), &ss) != 0) {
    set_missing(src);
    return FALSE;
  }
  if (S_ISREG(ss.st_mode) && probe(src, kShareDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (lstat(dst.c_str(), &ds) == 0) {
    // target_host finds an existing file in any case, so moving "readme" to "README" leads back to
    // the source. Without this branch the move would be refused as already existing.
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      // Same file under another case: a rename to the case given.
      dst = parent_of(dst) + "/" + leaf;
    } else {
      // A folder is not replaced even when MOVEFILE_REPLACE_EXISTING is given.
      if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(ds.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      // rename would replace a read-only file without complaint, so it is refused here.
      if (!(ds.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      if (probe(dst, kShareDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
      }
    }
  } else if (!is_dir(parent_of(dst))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Without MOVEFILE_REPLACE_EXISTING the target is never replaced, also when
  // another program makes it between the look above and the move.
  const bool keep = !(flags & MOVEFILE_REPLACE_EXISTING);
  int moved = keep ? renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE)
                   : rename(src.c_str(), dst.c_str());
  if (moved != 0 && keep && errno == EINVAL) moved = rename(src.c_str(), dst.c_str());  // no such flag there
  if (moved != 0) {
    // The target was not there at the lstat above but appeared before the rename.
    if (keep && errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // rename cannot cross file systems. A regular file is copied and its source removed if the
    // caller allows it; folders and links end in ERROR_NOT_SAME_DEVICE.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(ss.st_mode)) {
      if (!copy_contents(src, dst, keep, false)) return FALSE;
      unlink(src.c_str());
      return TRUE;
    }
    if (errno == EXDEV) SetLastError(ERROR_NOT_SAME_DEVICE);
    else set_errno_error(errno, true);
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // A rename changes the folder's entries, so it is the folder that is synced to disk. If it
    // cannot be opened, the move still counts as done.
    int fd = open(parent_of(dst).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  return TRUE;
}

// No replace flag is passed, so an existing target makes the move fail.
KOV_EXPORT BOOL MoveFile(LPCSTR from, LPCSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

namespace {

bool copy_contents(const std::string& from, const std::string& to, bool fail_if_exists, bool) {
  // Others may read the source during the copy, but the share mode does not let them write to it.
  HANDLE in = CreateFile(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (in == INVALID_HANDLE_VALUE) return false;
  struct stat st;
  stat(from.c_str(), &st);
  // The target is opened without sharing, so nobody can open it half written. A read-only source
  // gives a read-only copy, which can still be filled through this handle.
  HANDLE out = CreateFile(to.c_str(), GENERIC_WRITE, 0, nullptr, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS,
                          (st.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY, 0);
  if (out == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    CloseHandle(in);
    SetLastError(e == ERROR_FILE_EXISTS ? ERROR_FILE_EXISTS : e);
    return false;
  }
  std::vector<char> buf(65536);
  bool ok = true;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // Fewer bytes written than read, as on a full disk, count as a failure.
    if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
      ok = false;
      break;
    }
  }
  // Saved now, because the closing and the unlink below may change the last error.
  DWORD e = GetLastError();
  if (ok) {
    // The copy keeps the source's last write time; it is set after the last write, which would
    // otherwise renew it.
    FILETIME wt;
    GetFileTime(in, nullptr, nullptr, &wt);
    SetFileTime(out, nullptr, nullptr, &wt);
  }
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    // An incomplete copy is removed, so a failure leaves no partial file under the target's name.
    unlink(to.c_str());
    SetLastError(e);
  }
  return ok;
}

}  // namespace

KOV_EXPORT BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  std::string src, dst, leaf;
  if (!source_and_target(from, to, src, dst, leaf)) return FALSE;
  struct stat ss, ds;
  if (stat(src.c_str(), &ss) != 0) {
    set_missing(src);
    return FALSE;
  }
  if (S_ISDIR(ss.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (stat(dst.c_str(), &ds) == 0) {
    if (fail_if_exists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    // Opening the target with CREATE_ALWAYS would empty the source before it was read. stat
    // follows links, so a target that is a link to the source is caught too.
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  return copy_contents(src, dst, fail_if_exists, true) ? TRUE : FALSE;
}

KOV_EXPORT BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  std::string host = host_of(name);
  if (host.empty()) return FALSE;
  // 0777 is the upper limit; the process's umask takes its bits away.
  if (mkdir(host.c_str(), 0777) != 0) {
    if (errno == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
    else set_errno_error(errno, true);
    return FALSE;
  }
  return TRUE;
}

KOV_EXPORT BOOL RemoveDirectory(LPCSTR name) {
  std::string host = host_of(name);
  if (host.empty()) return FALSE;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    set_missing(host);
    return FALSE;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes as the link, as the system removes a
    // directory link; nothing it points to is touched.
    struct stat target;
    // A link to a file, or one whose target is gone, is no folder and is refused.
    if (stat(host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    if (unlink(host.c_str()) != 0) return set_errno_error(errno, true), FALSE;
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (rmdir(host.c_str()) != 0) {
    // POSIX allows either error for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST) SetLastError(ERROR_DIR_NOT_EMPTY);
    else set_errno_error(errno, true);
    return FALSE;
  }
  return TRUE;
}

namespace {

// statvfs of the nearest existing folder of a Windows name (null: current folder).
bool volume_of(LPCSTR dir, struct statvfs& vs) {
  std::string host;
  if (dir && *dir) {
    host = resolve(dir);
    if (host.empty()) return false;
  } else {
    char cwd[MAX_PATH];
    GetCurrentDirectory(sizeof cwd, cwd);
    host = resolve(cwd);
  }
  // A drive whose folder is missing does not exist.
  std::string root = install_root();
  if (host.compare(0, root.size(), root) == 0) {
    // The two extra characters are the slash and the drive letter: with root "/r", "/r/c/data"
    // gives "/r/c".
    std::string drive = host.substr(0, std::min(host.size(), root.size() + 2));
    if (!is_dir(drive)) {
      SetLastError(ERROR_INVALID_DRIVE);
      return false;
    }
  }
  while (!host.empty() && !is_dir(host)) host = parent_of(host);
  // host has been cut back to an existing folder, so a folder yet to be made is answered with the
  // space of the volume that would hold it.
  if (statvfs(host.c_str(), &vs) != 0) return set_errno_error(errno, true), false;
  return true;
}

}  // namespace

KOV_EXPORT BOOL GetDiskFreeSpace(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                                 LPDWORD free_clusters, LPDWORD total_clusters) {
  struct statvfs vs;
  if (!volume_of(root, vs)) return FALSE;
  constexpr ULONGLONG kSector = 512, kPerCluster = 8, kCluster = kSector * kPerCluster;
  // Clusters are 4096 bytes, so the cap is 524287. A disk with 10 GB free has 2621440 clusters but
  // reports 524287, which keeps the byte count a caller multiplies out within a signed 32-bit
  // number.
  constexpr ULONGLONG kCap = 0x7FFFFFFFULL / kCluster;  // clusters in 2 GB
  // f_bavail leaves out the blocks reserved for the superuser; block counts are in units of
  // f_frsize.
  ULONGLONG free_b = static_cast<ULONGLONG>(vs.f_bavail) * vs.f_frsize;
  ULONGLONG total_b = static_cast<ULONGLONG>(vs.f_blocks) * vs.f_frsize;
  if (sectors_per_cluster) *sectors_per_cluster = kPerCluster;
  if (bytes_per_sector) *bytes_per_sector = kSector;
  if (free_clusters) *free_clusters = static_cast<DWORD>(std::min(free_b / kCluster, kCap));
  if (total_clusters) *total_clusters = static_cast<DWORD>(std::min(total_b / kCluster, kCap));
  return TRUE;
}

KOV_EXPORT BOOL GetDiskFreeSpaceEx(LPCSTR dir, ULONGLONG* free_to_caller, ULONGLONG* total, ULONGLONG* free_total) {
  struct statvfs vs;
  if (!volume_of(dir, vs)) return FALSE;
  if (free_to_caller) *free_to_caller = static_cast<ULONGLONG>(vs.f_bavail) * vs.f_frsize;
  if (total) *total = static_cast<ULONGLONG>(vs.f_blocks) * vs.f_frsize;
  // f_bfree includes the reserved blocks, so this can be larger than what the caller may use.
  if (free_total) *free_total = static_cast<ULONGLONG>(vs.f_bfree) * vs.f_frsize;
  return TRUE;
}

KOV_EXPORT UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An empty path means the current folder; it also keeps dir non-empty for the back() call below.
  std::string dir(*path ? std::string_view(path) : std::string_view("."));
  std::string host = resolve(dir);
  if (host.empty()) return 0;
  if (!is_dir(host)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  auto name_for = [&](UINT n) {
    char num[8];
    // The low 16 bits give at most four hex digits: prefix "tmp" with 0x12AB makes "tmp12AB.TMP".
    std::snprintf(num, sizeof num, "%X", n & 0xFFFF);
    return dir + pre + num + ".TMP";
  };
  // With a number given, the name is just put together; no file is made and none is looked for.
  if (unique) {
    std::string n = name_for(unique);
    // The caller's buffer is taken to hold MAX_PATH characters, and the terminating null needs one
    // of them.
    if (n.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    std::memcpy(out, n.c_str(), n.size() + 1);
    return unique & 0xFFFF;
  }
  // Mixing the clock with the process id makes programs running together start at different
  // numbers.
  UINT start = (GetTickCount() ^ static_cast<UINT>(getpid())) & 0xFFFF;
  // 0 is the return value for failure, so it cannot be used as a number.
  if (!start) start = 1;
  UINT n = start;
  do {
    std::string cand = name_for(n);
    if (cand.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // CREATE_NEW tests and creates in one step, so two callers cannot get the same name. The empty
    // file stays behind to hold the name for the caller.
    HANDLE h = CreateFile(cand.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(out, cand.c_str(), cand.size() + 1);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    // Any other error, such as a folder without write access, would come back for each number, so
    // the search ends here.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    // Wraps past 0: 0xFFFE goes to 0xFFFF, and 0xFFFF goes to 1. The loop ends when it is back at
    // the start, after 65535 names.
    n = (n % 0xFFFF) + 1;
  } while (n != start);
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

namespace kovplat {

// Returns names of files and folders alike, unsorted and in the case stored on disk. A folder that
// cannot be mapped or opened gives an empty list, the same as an empty folder.
std::vector<std::string> folder_names(std::string_view dir) {
  std::vector<std::string> names;
  std::string host = to_host_path(dir);
  if (host.empty()) return names;
  DIR* d = opendir(host.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

}  // namespace kovplat

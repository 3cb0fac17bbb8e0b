// KOVUL files: opening with share modes and the sharing-violation retry,
// reading, writing and positioning, whole files and directories, disk space,
// file times and the DOS-style search.
#include <algorithm>
#include <atomic>
#include <string>

#include "ul_internal.h"

namespace {

// A file another program holds is tried again once a second, 60 times in all.
constexpr int kFileShareTries = 60;
constexpr DWORD kFileShareWaitMs = 1000;
// Called after each wait with the number of tries made so far, 1 to 59; null means no call.
kovul::ShareWaitHook g_share_wait_hook = nullptr;

// Delete sharing is left out, so while a file is open through here other programs can read and
// write it but not delete or rename it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A missing folder counts like a missing file.
bool missing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// CreateFile, tried again while the system reports a sharing violation.
HANDLE open_retry(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD* err) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 1;; ++attempt) {
    h = CreateFile(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, 0);
    *err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    // The test comes before the sleep, so the 60th failure returns at once: 60 tries with 59
    // waits, and the caller may be blocked for about a minute. Errors other than a sharing
    // violation end the loop on the first try.
    if (h != INVALID_HANDLE_VALUE || *err != ERROR_SHARING_VIOLATION || attempt >= kFileShareTries) break;
    Sleep(kFileShareWaitMs);
    if (g_share_wait_hook) g_share_wait_hook(attempt);
  }
  return h;
}

// Shared by UL_openfile and UL_openreadfile. *file is 0 after a failure, not INVALID_HANDLE_VALUE,
// and after success the caller owns the handle and must close it.
ULERROR open_common(HULINFO ctx, const char* fn, const char* name, WORD mode, HANDLE* file, bool readonly_fn) {
  if (file) *file = 0;
  // The low byte picks sharing and error numbers, and higher bits are flags: 0x1001 is mode 1 with
  // UL_OPEN_READONLY. A low byte of 0 is refused.
  const int low = mode & 0xFF;
  if (file == nullptr || name == nullptr || (low != 1 && low != 2 && low != 3))
    return kovul::file_failure(ctx, fn, ULERR_OPTION, name);
  const bool three = low == 3;
  // Mode 2 shares nothing. If another program already has the file open, this too is a sharing
  // violation and is waited for in open_retry.
  const DWORD share = low == 2 ? 0 : kShareAll;
  const DWORD access = (readonly_fn || (mode & UL_OPEN_READONLY)) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD err = 0;
  HANDLE h = open_retry(name, access, share, OPEN_EXISTING, &err);
  if (h != INVALID_HANDLE_VALUE) {
    *file = h;
    return 0;
  }
  ULERROR code;
  // UL_openreadfile reports one number whatever the cause, while UL_openfile tells a missing file
  // from one that cannot be opened, even with UL_OPEN_READONLY. Mode 3 only swaps in the other set
  // of numbers.
  if (readonly_fn) {
    code = three ? ULERR_OPENREAD3 : ULERR_OPENREAD;
  } else if (missing(err)) {
    code = three ? ULERR_OPENMISSING3 : ULERR_OPENMISSING;
  } else {
    code = three ? ULERR_OPENFAIL3 : ULERR_OPENFAIL;
  }
  // The system's number is traced for unexpected causes; a file still held after all the tries
  // leaves only the entries made by file_failure.
  if (err != ERROR_SHARING_VIOLATION) UL_errdebuglong(ctx, "OpenFile", static_cast<LONG>(err));
  return kovul::file_failure(ctx, fn, code, name);
}

}  // namespace

namespace kovul {

void set_share_wait_hook(ShareWaitHook hook) { g_share_wait_hook = hook; }

// Traces the failure and saves the file name as detail, so that a later UL_errdisplay of the same
// code can show which file it was. Handing the code back lets callers return this call directly.
ULERROR file_failure(HULINFO ctx, const char* function, ULERROR code, const char* name) {
  UL_errmsg(ctx, function, code);
  UL_errdebugstring(ctx, "filename = ", name ? name : "");
  UL_errsavemsg(ctx, code, name ? name : "");
  return code;
}

}  // namespace kovul

KOV_EXPORT ULERROR UL_openfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file) {
  return open_common(ctx, "UL_openfile", name, mode, file, false);
}

KOV_EXPORT ULERROR UL_openreadfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file) {
  return open_common(ctx, "UL_openreadfile", name, mode, file, true);
}

KOV_EXPORT ULERROR UL_createfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file) {
  if (file) *file = 0;
  const bool three = (mode & 0xFF) == 3;
  const ULERROR code = three ? ULERR_CREATE3 : ULERR_CREATE;
  if (file == nullptr || name == nullptr) return kovul::file_failure(ctx, "UL_createfile", code, name);
  // 1 empties an existing file, while 257 keeps its content. The low byte of 257 is 1, so both
  // report ULERR_CREATE.
  const DWORD disposition = mode >= 256 ? OPEN_ALWAYS : CREATE_ALWAYS;
  // While the handle is open others may read the file but not write it. Unlike open_retry this
  // makes a single attempt, so a file in use fails at once.
  HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) {
    UL_errdebuglong(ctx, "createfile err", static_cast<LONG>(GetLastError()));
    return kovul::file_failure(ctx, "UL_createfile", code, name);
  }
  *file = h;
  return 0;
}

// Accepts 0 and INVALID_HANDLE_VALUE, the failure values of the two families of open functions, so
// a caller can close without checking first.
KOV_EXPORT ULERROR UL_closefile(HULINFO, HANDLE file) {
  if (file != 0 && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}

KOV_EXPORT ULERROR UL_createfileifnotexist(HULINFO ctx, const char* name) {
  SHORT exists = 0;
  UL_checkfileexist(name, &exists);
  if (exists) return 0;
  HANDLE h = 0;
  // UL_CREATE_KEEP matters here: if the file appears after the check, it is opened as it is and
  // not emptied.
  ULERROR rc = UL_createfile(ctx, name, UL_CREATE_KEEP, &h);
  if (rc == 0) {
    CloseHandle(h);
    return 0;
  }
  // Another program on the same folders (a second line starting at the same
  // moment) may have made the file between the check and the create and
  // hold it open, which refuses this create: the file is there, which is
  // all that was asked.
  UL_checkfileexist(name, &exists);
  return exists ? 0 : rc;
}

// All count bytes must arrive. Asking for 128 with 100 left in the file is ULERR_READ, although
// the buffer has been partly filled; UL_read is the one to use where a short read is normal.
KOV_EXPORT ULERROR UL_readdata(HULINFO ctx, HANDLE file, void* buffer, WORD count) {
  DWORD got = 0;
  if (buffer == nullptr || !ReadFile(file, buffer, count, &got, nullptr) || got != count) {
    UL_errmsg(ctx, "UL_readdata", ULERR_READ);
    return ULERR_READ;
  }
  return 0;
}

KOV_EXPORT ULERROR UL_writedata(HULINFO ctx, HANDLE file, const void* data, WORD count) {
  DWORD put = 0;
  if (data == nullptr || !WriteFile(file, data, count, &put, nullptr) || put != count) {
    // A full disc is passing trouble, told apart from a file that cannot be
    // written: what waits for room (a queued job) is tried again.
    const DWORD why = GetLastError();
    // The system error is taken before UL_errmsg runs, because tracing may write a file itself and
    // replace it.
    const ULERROR rc = why == ERROR_DISK_FULL || why == ERROR_HANDLE_DISK_FULL ? ULERR_DISKSPACE : ULERR_WRITE;
    UL_errmsg(ctx, "UL_writedata", rc);
    return rc;
  }
  return 0;
}

// 0 stands for the end of the file as well as for a failure; the caller cannot tell them apart.
KOV_EXPORT WORD UL_read(HANDLE file, void* buffer, WORD count) {
  DWORD got = 0;
  if (buffer == nullptr || !ReadFile(file, buffer, count, &got, nullptr)) return 0;
  return static_cast<WORD>(got);
}

// A short write is returned as its count and not as -1, so callers compare the result with count.
KOV_EXPORT int UL_write(HANDLE file, const void* data, WORD count) {
  DWORD put = 0;
  if (data == nullptr || !WriteFile(file, data, count, &put, nullptr)) return -1;
  return static_cast<int>(put);
}

KOV_EXPORT ULERROR UL_writeline(HULINFO ctx, HANDLE file, const char* text) {
  std::string line(kovul::sv(text));
  line += "\r\n";
  // UL_writedata takes a 16-bit count. A text of 65533 characters makes 65535 with CR LF and still
  // fits; one of 65534 would wrap to 0 in the cast and is refused here.
  if (line.size() > 0xFFFF) {
    UL_errmsg(ctx, "UL_writeline", ULERR_WRITE);
    return ULERR_WRITE;
  }
  return UL_writedata(ctx, file, line.data(), static_cast<WORD>(line.size()));
}

// Reads one byte at a time, so the file position ends up right behind the line feed and other
// reads can follow on from there. The buffer is closed with a null on each path that has read from
// the file.
KOV_EXPORT ULERROR UL_getline(HULINFO ctx, char* buffer, SHORT size, HANDLE file) {
  if (buffer == nullptr || size <= 0) return ULERR_SYSTEM;
  int stored = 0;
  bool any = false;
  for (;;) {
    unsigned char c = 0;
    DWORD got = 0;
    if (!ReadFile(file, &c, 1, &got, nullptr) || got == 0) {
      // The end of the file ends the last line; with nothing read it is an error.
      buffer[stored] = '\0';
      return any ? 0 : ULERR_SYSTEM;
    }
    // 0x1A is the DOS end-of-file mark. It ends the reading with an error even if characters came
    // before it; those are left in the buffer.
    if (c == 0x1A) {
      buffer[stored] = '\0';
      return ULERR_SYSTEM;
    }
    // Set before the filter below, so a last line holding only dropped characters still counts as
    // a line, an empty one.
    any = true;
    if (c == '\n') break;
    // Drops the CR of CR LF and other control characters, but keeps tabs and bytes from 0x80 up,
    // which are letters in the Windows code pages.
    const bool keep = c == '\t' || (c >= 0x20 && c != 0x7F);
    // Characters beyond the buffer are read and dropped, so the next call starts on a new line:
    // with size 5, "ABCDEFG" is stored as "ABCD".
    if (keep && stored < size - 1) buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return 0;
}

KOV_EXPORT ULERROR UL_changefilepos(HULINFO ctx, HANDLE file, LONG offset, SHORT origin, LONG* position) {
  DWORD method;
  switch (origin) {
    case 1: method = FILE_BEGIN; break;
    case 2: method = FILE_CURRENT; break;
    case 3: method = FILE_END; break;
    default: return ULERR_OPTION;
  }
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position. Only a last error that
  // is no longer 0 marks a failure, so it has to be cleared first.
  SetLastError(0);
  DWORD pos = SetFilePointer(file, offset, nullptr, method);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
    UL_errmsg(ctx, "UL_changefilepos", ULERR_SEEK);
    return ULERR_SEEK;
  }
  if (position) *position = static_cast<LONG>(pos);
  return 0;
}

KOV_EXPORT LONG UL_lseek(HANDLE file, LONG offset, int origin) {
  // Here the origins 0 to 2 equal the Windows values and pass straight through, while
  // UL_changefilepos counts from 1 and translates.
  if (origin < 0 || origin > 2) return -1;
  SetLastError(0);
  DWORD pos = SetFilePointer(file, offset, nullptr, static_cast<DWORD>(origin));
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
  return static_cast<LONG>(pos);
}

// Windows cuts or extends a file at its current position, so the position is saved, moved to size,
// and put back afterwards.
KOV_EXPORT ULERROR UL_chsize(HULINFO ctx, HANDLE file, LONG size) {
  SetLastError(0);
  DWORD here = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  bool ok = !(here == INVALID_SET_FILE_POINTER && GetLastError() != 0);
  // The order counts: SetEndOfFile runs only once the move has succeeded, otherwise the file would
  // be cut at the old position. A negative size is refused before anything moves.
  ok = ok && size >= 0 && SetFilePointer(file, size, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
       SetEndOfFile(file);
  if (ok) SetFilePointer(file, static_cast<LONG>(here), nullptr, FILE_BEGIN);
  if (!ok) {
    UL_errmsg(ctx, "UL_chsize", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  return 0;
}

// Record locks of the utility library do nothing by design; the queue library
// holds the real record locks.
KOV_EXPORT ULERROR UL_lockfile(HULINFO, HANDLE, LONG, LONG) { return 0; }
KOV_EXPORT ULERROR UL_unlockfile(HULINFO, HANDLE, LONG, LONG) { return 0; }

// Turns the 0 that UL_openfile leaves on failure into the -1 handle that callers of this style
// test for.
KOV_EXPORT HANDLE UL_cOpenFile(const char* name, WORD mode) {
  HANDLE h = 0;
  return UL_openfile(0, name, mode, &h) == 0 ? h : INVALID_HANDLE_VALUE;
}

KOV_EXPORT HANDLE UL_cCreateFile(const char* name, WORD mode) {
  HANDLE h = 0;
  return UL_createfile(0, name, mode, &h) == 0 ? h : INVALID_HANDLE_VALUE;
}

KOV_EXPORT int UL_cCloseFile(HANDLE file) { return CloseHandle(file) ? 0 : -1; }

KOV_EXPORT ULERROR UL_checkfileexist(const char* name, SHORT* exists) {
  if (exists == nullptr) return 0;
  *exists = 0;
  std::string_view n = kovul::sv(name);
  // A pattern is no file name and a folder is no file: both leave *exists at 0, and the result is
  // 0 in either case.
  if (n.empty() || n.find_first_of("*?") != std::string_view::npos) return 0;
  DWORD a = GetFileAttributes(name);
  *exists = (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) ? 1 : 0;
  return 0;
}

KOV_EXPORT ULERROR UL_copyfile(HULINFO ctx, const char* destination, const char* source) {
  HANDLE in = 0, out = 0;
  // The source is opened first, so a missing source leaves an existing destination untouched; the
  // create below empties it.
  ULERROR rc = UL_openreadfile(ctx, source, 1, &in);
  if (rc != 0) return rc;
  rc = UL_createfile(ctx, destination, 1, &out);
  if (rc != 0) {
    CloseHandle(in);
    return rc;
  }
  constexpr WORD kPiece = 16384;
  std::string buf(kPiece, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buf.data(), kPiece, &got, nullptr)) {
      rc = ULERR_READ;
      break;
    }
    if (got > 0) {
      rc = UL_writedata(ctx, out, buf.data(), static_cast<WORD>(got));
      if (rc != 0) break;
    }
    // A short piece means the end: 40000 bytes are copied as 16384, 16384 and 7232. A file of
    // exactly 32768 bytes needs a third read that brings 0, and the test above then skips the
    // write.
    if (got < kPiece) break;
  }
  CloseHandle(in);
  CloseHandle(out);
  if (rc != 0) UL_errmsg(ctx, "UL_copyfile", rc);
  return rc;
}

KOV_EXPORT ULERROR UL_rename(const char* oldname, const char* newname) {
  // The target is replaced in one step, so a move that fails leaves both
  // files where they were, and the caller learns of it.
  if (oldname && newname && MoveFileEx(oldname, newname, MOVEFILE_REPLACE_EXISTING)) return 0;
  HULINFO ctx = kovul::current();
  UL_errdebuglong(ctx, "UL_rename error=", static_cast<LONG>(GetLastError()));
  UL_errdebugstring(ctx, "filename = ", oldname ? oldname : "");
  return ULERR_SYSTEM;
}

KOV_EXPORT ULERROR UL_movenew(const char* oldname, const char* newname) {
  // Never over another file: a name that is taken (or taken meanwhile by
  // another program) refuses the move, and both files stay as they were.
  if (oldname && newname && MoveFileEx(oldname, newname, 0)) return 0;
  HULINFO ctx = kovul::current();
  UL_errdebuglong(ctx, "UL_movenew error=", static_cast<LONG>(GetLastError()));
  UL_errdebugstring(ctx, "filename = ", oldname ? oldname : "");
  return ULERR_SYSTEM;
}

KOV_EXPORT ULERROR UL_remove(const char* name) {
  if (name && DeleteFile(name)) return 0;
  // Callers expect 0 whatever happens; the trace keeps the failure visible.
  HULINFO ctx = kovul::current();
  UL_errdebuglong(ctx, "UL_remove error=", static_cast<LONG>(GetLastError()));
  UL_errdebugstring(ctx, "filename = ", name ? name : "");
  return 0;
}

// Unlike UL_remove this tells the caller of a failure, and it leaves no trace.
KOV_EXPORT int UL_unlink(const char* name) { return (name && DeleteFile(name)) ? 0 : -1; }

namespace {

// A folder name without its trailing backslash (a drive root keeps it).
std::string folder_name(std::string_view path) {
  std::string p(path);
  // "C:\FAX\" becomes "C:\FAX", but "C:\" stays whole, because "C:" alone means the current folder
  // of that drive. A lone backslash stays too.
  if (p.size() > 1 && p.back() == '\\' && p[p.size() - 2] != ':') p.pop_back();
  return p;
}

}  // namespace

KOV_EXPORT ULERROR UL_checkdirectory(HULINFO ctx, const char* path, SHORT* isdir) {
  if (isdir) *isdir = 0;
  std::string_view p = kovul::sv(path);
  if (isdir == nullptr || p.empty() || p.size() > 79) return ULERR_OPTION;
  std::string name = folder_name(p);
  DWORD a = GetFileAttributes(name.c_str());
  // A path that does not exist is an answer and not an error: the result is 0 with *isdir 0, and
  // the cause goes to the trace.
  if (a == INVALID_FILE_ATTRIBUTES) {
    UL_errdebuglong(ctx, "GetFileAttrib error=", static_cast<LONG>(GetLastError()));
    return 0;
  }
  *isdir = (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  return 0;
}

// 1 also when the folder is already there, so callers that only need it to exist must check
// separately.
KOV_EXPORT int UL_mkdir(const char* path) { return (path && CreateDirectory(path, nullptr)) ? 0 : 1; }

KOV_EXPORT int UL_rmdir(const char* path) {
  std::string name = folder_name(kovul::sv(path));
  if (RemoveDirectory(name.c_str())) return 0;
  // Kept at once, since the tracing below may change the last error before its text is looked up
  // for the box.
  DWORD err = GetLastError();
  HULINFO ctx = kovul::current();
  UL_errdebuglong(ctx, "UL_rmdir error=", static_cast<LONG>(err));
  UL_errdebugstring(ctx, "filename = ", name.c_str());
  std::string text = kovul::system_error_text(err);
  kovul::show_box(0, text.c_str(), "rmdir", 0x10 /* error icon */);
  return 0;
}

KOV_EXPORT ULERROR UL_checkdiskspace(HULINFO ctx, const char* path, DWORD bytes) {
  std::string_view p = kovul::sv(path);
  // Only paths with a drive letter are checked. Relative and network paths return 0, as if there
  // were room.
  if (p.size() < 2 || p[1] != ':') return 0;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  std::string root = std::string(1, letter) + ":\\";
  ULERROR rc = 0;
  if (letter < 'A' || letter > 'Z') {
    rc = ULERR_SYSTEM;
  } else {
    // Free bytes are counted in 64 bits: a large disk is never taken for full.
    ULONGLONG avail = 0, total = 0, free_total = 0;
    // avail is what the calling user may still use, which disk quotas can make less than
    // free_total. Exactly bytes free is enough.
    if (!GetDiskFreeSpaceEx(root.c_str(), &avail, &total, &free_total))
      rc = ULERR_SYSTEM;
    else if (avail < bytes)
      rc = ULERR_DISKSPACE;
  }
  if (rc != 0) {
    UL_errmsg(ctx, "UL_checkdiskspace", rc);
    UL_errdebugstring(ctx, "syserr filename=", root.c_str());
  }
  return rc;
}

namespace {

// Copies the fields without changing the time zone, so the caller decides:
// UL_GetFileAttribByHandle converts to local time first, UL_checkfilechange passes UTC.
// Milliseconds are dropped.
void to_tm(const FILETIME& ft, TMSTRUCT* tm) {
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  tm->year = static_cast<SHORT>(st.wYear);
  tm->month = static_cast<SHORT>(st.wMonth);
  tm->day = static_cast<SHORT>(st.wDay);
  tm->hour = static_cast<SHORT>(st.wHour);
  tm->minute = static_cast<SHORT>(st.wMinute);
  tm->second = static_cast<SHORT>(st.wSecond);
}

}  // namespace

KOV_EXPORT ULERROR UL_GetFileAttrib(HULINFO ctx, const char* name, TMSTRUCT* lastwrite, DWORD* size) {
  UL_errdebugstring(ctx, "filename=", name ? name : "");
  HANDLE h = 0;
  ULERROR rc = UL_openreadfile(ctx, name, 1, &h);
  if (rc != 0) return rc;
  rc = UL_GetFileAttribByHandle(ctx, h, lastwrite, size);
  CloseHandle(h);
  return rc;
}

KOV_EXPORT ULERROR UL_GetFileAttribByHandle(HULINFO ctx, HANDLE file, TMSTRUCT* lastwrite, DWORD* size) {
  FILETIME write{}, local{};
  if (!GetFileTime(file, nullptr, nullptr, &write)) {
    UL_errmsg(ctx, "GetFileTime in UL_Getfileattrib", static_cast<ULERROR>(GetLastError()));
    return ULERR_SYSTEM;
  }
  // As with positions, INVALID_FILE_SIZE may be a real low half of a size, so the last error is
  // cleared and then decides.
  SetLastError(0);
  DWORD n = GetFileSize(file, nullptr);
  if (n == INVALID_FILE_SIZE && GetLastError() != 0) {
    UL_errmsg(ctx, "GetFileSize in UL_getfileattrib", static_cast<ULERROR>(GetLastError()));
    return ULERR_SYSTEM;
  }
  FileTimeToLocalFileTime(&write, &local);
  if (lastwrite) to_tm(local, lastwrite);
  if (size) *size = n;
  return 0;
}

KOV_EXPORT ULERROR UL_checkfilechange(HULINFO ctx, const char* name, TMSTRUCT* seen, SHORT* changed) {
  std::string_view n = kovul::sv(name);
  WIN32_FIND_DATA fd{};
  // A wildcard would make FindFirstFile report whichever file matches first, so such names are
  // refused. The search reads the folder entry without opening the file, which works even while
  // another program holds it exclusively.
  HANDLE f = (n.empty() || n.find_first_of("*?") != std::string_view::npos) ? INVALID_HANDLE_VALUE
                                                                            : FindFirstFile(name, &fd);
  if (f == INVALID_HANDLE_VALUE) {
    UL_errmsg(ctx, "UL_checkfilechange", ULERR_NOFILEINFO);
    return ULERR_NOFILEINFO;
  }
  FindClose(f);
  TMSTRUCT now{};
  to_tm(fd.ftLastWriteTime, &now);
  // Bytes can be compared because TMSTRUCT is six SHORTs with no padding between them.
  bool same = seen && std::memcmp(seen, &now, sizeof now) == 0;
  if (changed) *changed = same ? 0 : 1;
  // The new time is stored, so the next call reports only later changes. A record filled with
  // zeros matches no file time and makes the first call report a change; a null seen reports one
  // on each call.
  if (!same && seen) *seen = now;
  return 0;
}

namespace {

// Takes the entry in fd if have is set, and steps on past folders until a file turns up. The
// search handle stays open in find while files are found; when the entries run out it is closed
// and set to 0, which makes a further UL_dos_findnext return 1 without touching it.
int find_fill(DOSFIND* find, HANDLE h, WIN32_FIND_DATA& fd, bool have) {
  while (have) {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      find->size = fd.nFileSizeLow;
      kovul::copy(find->name, fd.cFileName);
      find->search = h;
      return 0;
    }
    have = FindNextFile(h, &fd) != 0;
  }
  FindClose(h);
  find->search = 0;
  return 1;
}

}  // namespace

KOV_EXPORT int UL_dos_findfirst(const char* pattern, WORD, DOSFIND* find) {
  if (find == nullptr || pattern == nullptr) return 1;
  // Clears search as well, so UL_dos_findnext is harmless after a first search that found nothing.
  std::memset(find, 0, sizeof *find);
  WIN32_FIND_DATA fd{};
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return 1;
  return find_fill(find, h, fd, true);
}

KOV_EXPORT int UL_dos_findnext(DOSFIND* find) {
  if (find == nullptr || find->search == 0) return 1;
  WIN32_FIND_DATA fd{};
  bool have = FindNextFile(find->search, &fd) != 0;
  return find_fill(find, find->search, fd, have);
}

KOV_EXPORT DWORD UL_GetTextExtent(HDC dc, const char* text, int length) {
  using Fn = decltype(&GetTextExtentPointA);
  // Looked up until found, then kept: lists measure every cell.
  static std::atomic<Fn> found{nullptr};
  // Several threads may do the lookup at once; they store the same address, so no lock is needed.
  // A failed lookup is not kept and is tried again on the next call.
  Fn fn = found.load(std::memory_order_acquire);
  if (fn == nullptr) {
    // Both functions take the same parameters, so one pointer type serves for either; the older
    // one is only the fallback.
    fn = reinterpret_cast<Fn>(kovul::window_function("GetTextExtentPoint32A"));
    if (fn == nullptr) fn = reinterpret_cast<Fn>(kovul::window_function("GetTextExtentPointA"));
    if (fn != nullptr) found.store(fn, std::memory_order_release);
  }
  SIZE sz{0, 0};
  if (fn == nullptr || text == nullptr || !fn(dc, text, length, &sz)) return 0;
  // A text 120 wide and 16 high gives 0x00100078. 0 stands for failure as well as for an empty
  // extent.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(sz.cx), static_cast<WORD>(sz.cy)));
}

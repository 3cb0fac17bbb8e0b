// Files on the installation root: Windows paths (C:\X\Y lives in <root>/c/X/Y,
// names matched case-insensitively, new names keep their case), CreateFile
// with share modes enforced between processes and threads, and the file,
// directory and search calls of the suite.
#pragma once

#include "../base/base.h"

#include <string>
#include <string_view>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
// A symbolic link, as a search reports it; a link to a folder is also a
// directory. A walk that removes, moves or empties a tree removes such an
// entry itself (RemoveDirectory for a link to a folder, DeleteFile for any
// other) and never goes into it.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_BAD_NETPATH = 53;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// For the serial and pipe areas; on a file it only gives the offset of the
// (synchronous) transfer.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using WIN32_FIND_DATAA = WIN32_FIND_DATA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

KOV_EXPORT HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                             DWORD flags, HANDLE template_file);
KOV_EXPORT BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov);
KOV_EXPORT BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov);
KOV_EXPORT DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distance_high, DWORD method);
KOV_EXPORT BOOL SetEndOfFile(HANDLE h);
KOV_EXPORT BOOL FlushFileBuffers(HANDLE h);
KOV_EXPORT DWORD GetFileSize(HANDLE h, LPDWORD size_high);
KOV_EXPORT BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write);
KOV_EXPORT BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access, const FILETIME* write);
KOV_EXPORT DWORD GetFileAttributes(LPCSTR name);
KOV_EXPORT BOOL SetFileAttributes(LPCSTR name, DWORD attributes);

// A symbolic link is listed with FILE_ATTRIBUTE_REPARSE_POINT and, for the
// rest, as what it points to (a link whose target is gone: as a file).
KOV_EXPORT HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
KOV_EXPORT BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data);
KOV_EXPORT BOOL FindClose(HANDLE h);

// Change notifications (inotify): the handle is signalled for the waits once
// something of the filter changed in the folder (and its subfolders when
// asked); it stays signalled until FindNextChangeNotification. A file renamed
// into the folder counts as a size change as well as a name change.
constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
KOV_EXPORT HANDLE FindFirstChangeNotification(LPCSTR path, BOOL subtree, DWORD filter);
KOV_EXPORT BOOL FindNextChangeNotification(HANDLE h);
KOV_EXPORT BOOL FindCloseChangeNotification(HANDLE h);

KOV_EXPORT BOOL DeleteFile(LPCSTR name);
KOV_EXPORT BOOL MoveFile(LPCSTR from, LPCSTR to);
KOV_EXPORT BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags);
KOV_EXPORT BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL fail_if_exists);
KOV_EXPORT BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES sa);
// A symbolic link to a folder is removed as the link; what it points to stays.
KOV_EXPORT BOOL RemoveDirectory(LPCSTR name);

// Free space: the 32-bit call reports at most 2 GB free and total (cluster
// count capped), as the systems of the time did; the Ex call is exact.
KOV_EXPORT BOOL GetDiskFreeSpace(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                                 LPDWORD free_clusters, LPDWORD total_clusters);
KOV_EXPORT BOOL GetDiskFreeSpaceEx(LPCSTR dir, ULONGLONG* free_to_caller, ULONGLONG* total, ULONGLONG* free_total);

KOV_EXPORT UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out);
KOV_EXPORT DWORD GetTempPath(DWORD size, LPSTR out);
KOV_EXPORT DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR out, LPSTR* file_part);
KOV_EXPORT UINT GetWindowsDirectory(LPSTR out, UINT size);
KOV_EXPORT UINT GetSystemDirectory(LPSTR out, UINT size);
KOV_EXPORT DWORD GetCurrentDirectory(DWORD size, LPSTR out);
KOV_EXPORT BOOL SetCurrentDirectory(LPCSTR name);

namespace kovplat {

// The installation root: $KOV_ROOT, else $XDG_DATA_HOME/ormentel, else
// ~/.local/share/ormentel. Read on every call, so a test may change it.
std::string install_root();
// The run folder of an installation (<root>/.kovrun), where its programs'
// windows, services and share guard meet. Not created here.
std::string run_folder(const std::string& root);

// The host path of a Windows path (C:\X\Y -> <root>/c/X/Y, each existing
// component found without regard to case; `..` stops at the drive root;
// absolute Linux paths unchanged). Empty on a bad name, with the Win32 error
// set (ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_PATHNAME).
std::string to_host_path(std::string_view win_path);
// The Windows form of a host path under the root (<root>/c/X -> C:\X); other
// paths come back unchanged.
std::string to_win_path(std::string_view host_path);

// True when another open of the host file keeps the given access from being
// granted (as CreateFile would refuse it with ERROR_SHARING_VIOLATION).
bool share_conflict(const std::string& host_path, DWORD access, DWORD share);

// Makes the open file h readable and writable by its owner only (files that
// may hold secrets: traces, mailbox passwords, settings). False when h is no
// open file or the mode could not be changed.
bool restrict_to_owner(HANDLE h);

// True while the open file h is still the file its name leads to: false once
// another file was renamed over that name (a record file rewritten whole) or
// the name was removed, or when h is no open file.
bool file_is_current(HANDLE h);

// Runs fn while holding the per-user lock that serialises share-mode checks
// across processes; other areas use it for short read-modify-write cycles.
void with_share_guard(void (*fn)(void* arg), void* arg);

// Devices (COM1, \\.\COM1, LPT1 ...): an area that provides them registers an
// opener; CreateFile offers such names to each opener in turn. An opener
// returns 0 when the name is not its own, INVALID_HANDLE_VALUE (with the error
// set) when it refused, or the handle.
using DeviceOpenFn = HANDLE (*)(const char* device, DWORD access, DWORD share, DWORD flags);
void fs_register_device_opener(DeviceOpenFn fn);

// Moves and deletions (an empty target) for the next start of the system
// (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT) are kept by the registry
// stand-in (platform/profile), which installs its keeper when the library is
// loaded. The keeper returns ERROR_SUCCESS or the error of the refused write.
using PendingRenameFn = DWORD (*)(const std::string& from, const std::string& to);
void fs_register_pending_rename(PendingRenameFn fn);

}  // namespace kovplat

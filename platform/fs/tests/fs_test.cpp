/*
 * Runs the Win32 file, path and memory calls against real files and checks results together with
 * GetLastError. The file tests first make a TempRoot, whose c and d folders stand for the drives,
 * so a test can act through a Windows name and look at the host file, or the other way round. They
 * count on C:\WINDOWS and its TEMP folder being there. The error value is shared by the calls of a
 * thread, so it has to be read right after the call it belongs to. Steps inside a test build on
 * each other and cannot be reordered freely.
 */
#include "win32.h"
#include "kovtestfix.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kovtest::TempRoot;

namespace {

// Shares reading and writing, so two of these opens can live side by side. By default a missing
// file is a failure.
HANDLE open_rw(const char* name, DWORD disp = OPEN_EXISTING) {
  return CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disp, 0, 0);
}

// Makes or empties the file, and reports success only if the whole text was written.
bool put(const char* name, std::string_view text) {
  HANDLE h = open_rw(name, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
  return ok && n == text.size();
}

// Returns the names in the order the search gives them, which the tests compare as well. An empty
// list means that the search did not start.
std::vector<std::string> find_all(const char* pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATA d;
  HANDLE h = FindFirstFile(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(d.cFileName);
  while (FindNextFile(h, &d));
  // Checked before FindClose, which could change the error. It tells the plain end of the list
  // from a search that broke off.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
  return out;
}

}  // namespace

// None of the drive names has to exist: the mapping works on the text, and missing components keep
// the case they were given.
TEST(Paths, MapOntoTheRootWithDrivesDotsAndPassThrough) {
  TempRoot root;
  const std::string r = root.path();
  struct Case {
    const char* win;
    std::string host;
  } cases[] = {
      {"C:\\ORMENTEL\\DATA\\PARM.DAT", r + "/c/ORMENTEL/DATA/PARM.DAT"},
      {"c:/Ormentel/x", r + "/c/Ormentel/x"},
      {"D:\\A\\..\\B", r + "/d/B"},
      {"C:\\..\\..\\WINDOWS\\WIN.INI", r + "/c/WINDOWS/WIN.INI"},  // `..` stops at the drive root
      {"C:\\A\\.\\B\\\\C", r + "/c/A/B/C"},
      {"C:\\NAME. ", r + "/c/NAME"},  // trailing dots and blanks dropped
      {"/etc/hostname", "/etc/hostname"},
  };
  for (const auto& c : cases) EXPECT_EQ(kovplat::to_host_path(c.win), c.host) << c.win;
  EXPECT_EQ(kovplat::to_win_path(r + "/c/ORMENTEL/PROGRAM"), "C:\\ORMENTEL\\PROGRAM");
  EXPECT_EQ(kovplat::to_win_path("/usr/bin"), "/usr/bin");
}

TEST(Paths, ADriveOnAFolderOfItsOwnBothWays) {
  TempRoot root;
  const std::string r = root.path();
  std::string pkg = root.make_sub("pkg");  // a host folder outside the drives
  // The slash at the end of the D line has to be dropped, or the names below would hold a double
  // one. The E line is ignored because its folder is not a full name.
  root.write("platform.ini", "[COMM]\nCOM1=/dev/null\n[DRIVES]\nD=" + pkg + "/\nE=relative/folder\n");
  EXPECT_EQ(kovplat::to_host_path("D:\\SETUP.EXE"), pkg + "/SETUP.EXE");
  EXPECT_EQ(kovplat::to_host_path("d:\\A\\..\\..\\B"), pkg + "/B");  // `..` stops at the drive root
  EXPECT_EQ(kovplat::to_host_path("E:\\X"), r + "/e/X");             // only full host names
  // Writing through the drive shows that opening a file uses the same mapping as to_host_path.
  ASSERT_TRUE(put("D:\\INSTALL.INI", "[GENERAL]\r\n"));
  EXPECT_TRUE(std::filesystem::exists(pkg + "/INSTALL.INI"));
  EXPECT_EQ(kovplat::to_win_path(pkg + "/DATACHIP/FILESIZE.ROC"), "D:\\DATACHIP\\FILESIZE.ROC");
  EXPECT_EQ(kovplat::to_win_path(pkg), "D:\\");
  EXPECT_EQ(kovplat::to_win_path(pkg + "x/Y"), pkg + "x/Y");  // a longer name is not the folder
  // A change of the file is seen at once.
  root.write("platform.ini", "[DRIVES]\n");
  // The new file is shorter, so its size alone shows the change even if both writes fall on the
  // same time stamp.
  EXPECT_EQ(kovplat::to_host_path("D:\\SETUP.EXE"), r + "/d/SETUP.EXE");
}

// As a program installed by copying: whoever may read it may run it, as far
// as the umask lets them.
TEST(Files, AProgramFileMadeHereCanBeRunByWhoeverMayReadIt) {
  TempRoot root;
  struct Row {
    const char* name;
    mode_t mode;
  } rows[] = {{"C:\\A.EXE", 0755}, {"C:\\b.exe", 0755}, {"C:\\C.TXT", 0644}, {"C:\\EXE", 0644}};
  // The modes below depend on the umask, so it is fixed here: 0777 without 022 is 0755, and 0666
  // without it is 0644.
  const mode_t old = umask(022);
  // The extension counts in either case, while a file merely named EXE has none and stays at 0644.
  for (const auto& row : rows) {
    ASSERT_TRUE(put(row.name, "x")) << row.name;
    struct stat st {};
    ASSERT_EQ(stat(kovplat::to_host_path(row.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, row.mode) << row.name;
  }
  // A strict umask takes the rights of group and others away: 0777 without 077 is 0700.
  umask(077);
  ASSERT_TRUE(put("C:\\D.EXE", "x"));
  struct stat st {};
  ASSERT_EQ(stat(kovplat::to_host_path("C:\\D.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, mode_t(0700));
  // The umask belongs to the process, so later tests would feel it.
  umask(old);
}

// Two rows test different length limits. "C:\" with 256 letters is 259 long, within MAX_PATH, but
// one component is over 255. The row with 40 and 240 letters has good components but is 284 long
// in all.
TEST(Paths, BadNamesGetTheWin32Error) {
  TempRoot root;
  struct Case {
    std::string name;
    DWORD err;
  } cases[] = {
      {"C:\\A\\B<C", ERROR_INVALID_NAME},
      {"C:\\A\\B*", ERROR_INVALID_NAME},
      {"C:\\A\\B|C", ERROR_INVALID_NAME},
      {"C:\\" + std::string(256, 'x'), ERROR_FILENAME_EXCED_RANGE},
      {"C:\\" + std::string(40, 'a') + "\\" + std::string(240, 'b'), ERROR_FILENAME_EXCED_RANGE},
      {"\\\\server\\share\\x", ERROR_BAD_NETPATH},
  };
  for (const auto& c : cases) {
    // Cleared so that the error of the row before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(CreateFile(c.name.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.err) << c.name;
    // The mapping alone refuses the name too, with an empty result; "*" is a bad character outside
    // a search.
    EXPECT_EQ(kovplat::to_host_path(c.name), "");
  }
}

TEST(Paths, CaseInsensitiveLookupAndCaseKeepingCreation) {
  TempRoot root;
  root.write("c/Ormentel/Data/Fax.ini", "x");
  // Neither the folders nor the file match in exact case, so each step of the lookup has to go
  // through the listing.
  EXPECT_EQ(kovplat::to_host_path("C:\\ORMENTEL\\DATA\\FAX.INI"), root.host("c/Ormentel/Data/Fax.ini"));
  EXPECT_NE(GetFileAttributes("c:\\ormentel\\data\\fax.ini"), INVALID_FILE_ATTRIBUTES);

  // A new name keeps its case inside the existing folders of another case.
  ASSERT_TRUE(put("C:\\ORMENTEL\\DATA\\NewFile.TXT", "hello"));
  EXPECT_TRUE(root.exists("c/Ormentel/Data/NewFile.TXT"));
  ASSERT_TRUE(CreateDirectory("C:\\ormentel\\SEND", nullptr));
  EXPECT_TRUE(root.exists("c/Ormentel/SEND"));
  // Opening under another case reaches the same file, and overwriting keeps
  // the first spelling.
  ASSERT_TRUE(put("c:\\ORMENTEL\\data\\newfile.txt", "again"));
  EXPECT_EQ(root.read("c/Ormentel/Data/NewFile.TXT"), "again");
  EXPECT_FALSE(root.exists("c/Ormentel/Data/newfile.txt"));
  // A rename that changes only the case takes the new case.
  ASSERT_TRUE(MoveFile("C:\\ORMENTEL\\DATA\\NEWFILE.TXT", "C:\\ORMENTEL\\DATA\\newfile.txt"));
  // The search shows the new spelling and just one entry, so the rename neither left the old name
  // nor made a second file.
  EXPECT_EQ(find_all("C:\\Ormentel\\Data\\new*"), std::vector<std::string>{"newfile.txt"});
}

TEST(Files, CreateDispositionsAndErrors) {
  TempRoot root;
  SetLastError(0);
  HANDLE h = CreateFile("C:\\A.TXT", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  // A missing file in a folder that exists is told apart from a missing folder, tested next.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFile("C:\\NODIR\\A.TXT", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  h = CreateFile("C:\\A.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Success has to clear the error, since the calls before left ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
  EXPECT_FALSE(ReadFile(h, &n, 1, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  // The first close ended the handle, so the second must fail and not reach some other object.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // The small-letter name must find A.TXT; otherwise CREATE_NEW would make a second file.
  EXPECT_EQ(CreateFile("C:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  h = CreateFile("C:\\a.txt", GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, 0);
  // OPEN_ALWAYS succeeds here, and the error value is how a caller learns that the file was there
  // before.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  char buf[16] = {};
  // Asks for 16 bytes and gets the 6 that are there; a short read is a success.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 6u);
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: success, nothing read
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
  // A folder cannot be opened as a file in this way, and the error is not that of a missing file.
  EXPECT_EQ(CreateFile("C:\\WINDOWS", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Files, PointerSizeTruncateAndTimes) {
  TempRoot root;
  ASSERT_TRUE(put("C:\\F.BIN", "0123456789"));
  HANDLE h = open_rw("C:\\F.BIN");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // Three before the end of 10 bytes is 7, so the read that follows gets "789" and leaves the
  // pointer at 10.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  char c[4] = {};
  DWORD n;
  ASSERT_TRUE(ReadFile(h, c, 3, &n, nullptr));
  EXPECT_STREQ(c, "789");
  // 10 less 20 would lie before the start of the file.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // Cuts at the pointer, not at a size passed in, hence the seek to 4 before it.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  // Past the end, a write extends the file with zeros.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(WriteFile(h, "Z", 1, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 7u);

  SYSTEMTIME st{1998, 3, 0, 7, 13, 5, 9, 0};
  FILETIME ft, back;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &back));
  // The time has no fraction of a second, so it should come back exactly from the file system.
  EXPECT_EQ(CompareFileTime(&ft, &back), 0);
  CloseHandle(h);
  // The length is given because the text holds zero bytes; without it the string would end after
  // "0123".
  EXPECT_EQ(std::string(root.read("c/F.BIN")), std::string("0123\0\0Z", 7));
}

TEST(Files, AttributesDeleteMoveCopyAndFolders) {
  TempRoot root;
  ASSERT_TRUE(put("C:\\X.DAT", "data"));
  EXPECT_EQ(GetFileAttributes("C:\\X.DAT") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributes("C:\\WINDOWS") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributes("C:\\NONE"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributes("C:\\NODIR\\NONE"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Read-only has to stop both opening for writing and deleting. It is taken off again below, as
  // the steps after it move the file.
  ASSERT_TRUE(SetFileAttributes("C:\\X.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(GetFileAttributes("C:\\X.DAT") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(open_rw("C:\\X.DAT"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFile("C:\\X.DAT"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributes("C:\\X.DAT", FILE_ATTRIBUTE_NORMAL));

  // TRUE means fail if the target exists. The second copy names it in small letters and must still
  // find it.
  ASSERT_TRUE(CopyFile("C:\\X.DAT", "C:\\Y.DAT", TRUE));
  EXPECT_FALSE(CopyFile("C:\\X.DAT", "C:\\y.dat", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(root.read("c/Y.DAT"), "data");
  EXPECT_FALSE(MoveFile("C:\\X.DAT", "C:\\Y.DAT"));
  // An existing target gives ERROR_ALREADY_EXISTS for a move but ERROR_FILE_EXISTS for a copy.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileEx("C:\\X.DAT", "C:\\Y.DAT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(root.exists("c/X.DAT"));
  EXPECT_FALSE(DeleteFile("C:\\X.DAT"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(CreateDirectory("C:\\D", nullptr));
  // Folder names are also compared without case, so "d" is already taken by "D".
  EXPECT_FALSE(CreateDirectory("C:\\d", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectory("C:\\E\\F", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Puts a file into the folder, so that removing the folder fails until the file is deleted.
  ASSERT_TRUE(MoveFile("C:\\Y.DAT", "C:\\D\\Y.DAT"));
  EXPECT_FALSE(RemoveDirectory("C:\\D"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFile("C:\\D"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(DeleteFile("C:\\d\\y.dat"));
  // A separator at the end of the name is accepted.
  ASSERT_TRUE(RemoveDirectory("C:\\d\\"));
}

TEST(Files, FindWithWildcards) {
  TempRoot root;
  // Mixed case and several dots are there on purpose: the order expected below ignores case, with
  // "." and ".." first, so a.b.c comes before FAX0001.001.
  for (const char* n : {"c/S/FAX0001.001", "c/S/FAX0001.002", "c/S/fax0002.001", "c/S/README", "c/S/a.b.c"})
    root.write(n, "1234");
  std::filesystem::create_directories(root.host("c/S/SUB"));
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\S\\FAX0001.*", {"FAX0001.001", "FAX0001.002"}},
      {"C:\\S\\fax*.001", {"FAX0001.001", "fax0002.001"}},
      {"C:\\S\\FAX000?.00?", {"FAX0001.001", "FAX0001.002", "fax0002.001"}},
      {"C:\\S\\*.", {".", "..", "README", "SUB"}},
      {"C:\\S\\*.*", {".", "..", "a.b.c", "FAX0001.001", "FAX0001.002", "fax0002.001", "README", "SUB"}},
      {"C:\\S\\readme", {"README"}},
      {"C:\\S\\README.*", {"README"}},
      {"C:\\S\\*.c", {"a.b.c"}},
  };
  // "*.c" finds a.b.c though the first dot is followed by "b": the match goes back and lets "*"
  // take "a.b". README.* finds README, which has no extension.
  for (const auto& c : cases) EXPECT_EQ(find_all(c.pattern), c.names) << c.pattern;
  WIN32_FIND_DATA d;
  // The folder is there but nothing fits, which is a missing file; in the next search the folder
  // itself is missing.
  EXPECT_EQ(FindFirstFile("C:\\S\\NOTHING*", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFile("C:\\NODIR\\*.*", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  HANDLE h = FindFirstFile("C:\\S\\README", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 4u);
  FindClose(h);
}

// Symbolic links: a search tells a link from what it points to (a link to a
// folder is a directory too, as the system lists a directory link), and a
// walk can remove a linked folder as the link while what it points to stays.
// A link whose target is gone is still listed, so that it can be removed.
TEST(Files, LinksAreListedAsLinksAndRemovedAsLinks) {
  TempRoot root;
  // Lies beside the drive folders, so the links made below lead out of drive C.
  root.write("outside/KEEP.TXT", "keep");
  root.write("c/T/PLAIN.TXT", "1234");
  std::filesystem::create_directories(root.host("c/T/SUB"));
  std::filesystem::create_directory_symlink(root.host("outside"), root.host("c/T/LINKDIR"));
  std::filesystem::create_symlink(root.host("outside/KEEP.TXT"), root.host("c/T/LINKFILE"));
  std::filesystem::create_symlink(root.host("gone"), root.host("c/T/DANGLING"));
  // DANGLING is listed as a plain link: with its target gone there is nothing to make it a
  // directory.
  struct Case {
    const char* name;
    bool directory, link;
  } cases[] = {
      {"PLAIN.TXT", false, false}, {"SUB", true, false},       {"LINKDIR", true, true},
      {"LINKFILE", false, true},   {"DANGLING", false, true},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile((std::string("C:\\T\\") + c.name).c_str(), &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    FindClose(h);
    EXPECT_EQ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.directory) << c.name;
    EXPECT_EQ((d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, c.link) << c.name;
  }
  // A linked folder and file are used as before.
  EXPECT_EQ(find_all("C:\\T\\LINKDIR\\*.TXT"), std::vector<std::string>{"KEEP.TXT"});
  EXPECT_EQ(GetFileAttributes("C:\\T\\LINKDIR") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  // Removed as links; nothing they point to goes.
  EXPECT_TRUE(RemoveDirectory("C:\\T\\LINKDIR"));
  // A link to a file is no directory, so RemoveDirectory refuses it and DeleteFile has to be used.
  EXPECT_FALSE(RemoveDirectory("C:\\T\\LINKFILE"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFile("C:\\T\\LINKFILE"));
  EXPECT_TRUE(DeleteFile("C:\\T\\DANGLING"));
  EXPECT_EQ(root.read("outside/KEEP.TXT"), "keep");
  EXPECT_EQ(find_all("C:\\T\\*"), (std::vector<std::string>{".", "..", "PLAIN.TXT", "SUB"}));
}

TEST(Files, TempNamesFullPathsAndDirectories) {
  TempRoot root;
  char name[MAX_PATH];
  // A number of 0 asks for a free name and creates the file. Just the first three letters of the
  // prefix are used, so KOVX gives KOV.
  UINT u = GetTempFileName("C:\\WINDOWS\\TEMP", "KOVX", 0, name);
  ASSERT_NE(u, 0u);
  EXPECT_EQ(std::string(name).rfind("C:\\WINDOWS\\TEMP\\KOV", 0), 0u) << name;
  EXPECT_NE(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES);  // created empty
  char name2[MAX_PATH];
  ASSERT_NE(GetTempFileName("C:\\WINDOWS\\TEMP", "KOV", 0, name2), 0u);
  // The first file still exists, so its name cannot be given out twice.
  EXPECT_STRNE(name, name2);
  EXPECT_EQ(GetTempFileName("C:\\NONE", "KOV", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  char full[MAX_PATH];
  LPSTR part = nullptr;
  // The result has 13 characters: 3 for "C:\", 2 for "B\" and 8 for the file name. The second ".."
  // has no effect at the drive root.
  EXPECT_EQ(GetFullPathName("C:\\A\\..\\..\\B\\File.Txt", MAX_PATH, full, &part), 13u);
  EXPECT_STREQ(full, "C:\\B\\File.Txt");
  EXPECT_STREQ(part, "File.Txt");
  EXPECT_EQ(GetFullPathName("C:\\A\\B", 3, full, nullptr), 7u);  // too small: the size needed
  ASSERT_TRUE(SetCurrentDirectory("c:\\windows"));
  // "C:\windows" has 10 characters, the separator 1 and "x.ini" 5. The folder keeps the spelling
  // it was set with, while the host path below shows the one on disk.
  EXPECT_EQ(GetFullPathName("x.ini", MAX_PATH, full, nullptr), 16u);
  EXPECT_STREQ(full, "C:\\windows\\x.ini");
  EXPECT_EQ(kovplat::to_host_path("TEMP"), root.host("c/WINDOWS/TEMP"));
  EXPECT_FALSE(SetCurrentDirectory("C:\\NONE"));

  char win[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectory(win, sizeof win), 10u);
  EXPECT_STREQ(win, "C:\\WINDOWS");

  DWORD spc, bps, fc, tc;
  ASSERT_TRUE(GetDiskFreeSpace("C:\\", &spc, &bps, &fc, &tc));
  // The product of the three has to fit a signed 32-bit number, however large the real disk is.
  EXPECT_LE(static_cast<ULONGLONG>(spc) * bps * fc, 0x7FFFFFFFULL);
  ULONGLONG fr = 0, tot = 0;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\WINDOWS", &fr, &tot, nullptr));
  EXPECT_GT(tot, 0u);
  // Q has no folder in the root, so it counts as no drive.
  EXPECT_FALSE(GetDiskFreeSpace("Q:\\", &spc, &bps, &fc, &tc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DRIVE);
}

TEST(Memory, GlobalBlocksMoveOnlyWhenUnlocked) {
  // GHND asks for a movable block filled with zeros, which the loop below checks.
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, 0u);
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "0123456789abcdef", 16);
  EXPECT_EQ(GlobalHandle(p), h);
  // Locked: growing it in place is not allowed without GMEM_MOVEABLE.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), 0u);
  // FALSE with ERROR_SUCCESS means that the last lock is gone, not that the call failed.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, 0), h);
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  // Locked anew, since growing may have moved the block; the handle stays the same but the old
  // pointer must not be used.
  p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  EXPECT_EQ(p[(1 << 20) - 1], 0);  // growth zero-filled
  GlobalUnlock(h);
  // GlobalFree returns 0 on success and the handle itself on failure, as the second call on the
  // freed handle shows.
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(h), h);

  auto* v = static_cast<BYTE*>(VirtualAlloc(nullptr, 10000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(v, nullptr);
  // Looks at bytes spread over the whole block instead of all 10000. The write after it reaches
  // the last byte asked for.
  for (int i = 0; i < 10000; i += 997) EXPECT_EQ(v[i], 0);
  v[9999] = 1;
  EXPECT_FALSE(VirtualFree(v, 10000, MEM_RELEASE));  // release takes size 0
  EXPECT_TRUE(VirtualFree(v, 0, MEM_RELEASE));
}

TEST(Files, MoveAcrossFileSystemsCopies) {
  TempRoot root;
  struct stat a, b;
  // The test needs two devices; where /dev/shm shares one with the root, a plain rename would work
  // and prove nothing.
  if (stat("/dev/shm", &a) != 0 || stat(root.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  // The process number keeps runs side by side from using the same file. The name starts with "/",
  // so the calls below take it as a host path.
  std::string src = "/dev/shm/kovfs-move-" + std::to_string(getpid());
  {
    std::FILE* f = std::fopen(src.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("moved", f);
    std::fclose(f);
  }
  // Without leave to copy, the move must fail and keep the source, which the next move still
  // needs.
  EXPECT_FALSE(MoveFileEx(src.c_str(), "C:\\MOVED.TXT", 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  ASSERT_TRUE(MoveFile(src.c_str(), "C:\\MOVED.TXT"));
  EXPECT_EQ(root.read("c/MOVED.TXT"), "moved");
  // The copy must be followed by removing the source; this also leaves nothing behind in /dev/shm.
  EXPECT_NE(access(src.c_str(), F_OK), 0);
}

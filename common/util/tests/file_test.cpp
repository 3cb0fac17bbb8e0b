// Files: opening with share modes and the one-second sharing retry, reading
// and writing, copy, rename, remove, directories, disk space, file times,
// the DOS-style search and the deferred-delete list.
#include <sys/wait.h>
#include <map>
#include <unistd.h>

#include "ul_fixture.h"
#include "ul_internal.h"

namespace {

using Files = ultest::Root;

// Runs the UL_ file functions on real files, naming each one in two ways: by its DOS path in the
// calls and by its host path when a test prepares or checks the contents. This constant and
// c/ORMENTEL/TEMP/A.DAT are the same file. Waiting for a shared file is measured on a virtual
// clock, and a forked child plays the program that holds it. The wait hook and the message box
// hook get no pointer to test data, so they work through globals that a test must reset before
// installing them.
constexpr const char* kFile = "C:\\ORMENTEL\\TEMP\\A.DAT";

TEST_F(Files, OpenModesAndTheirErrors) {
  Setenv();
  HANDLE h = 0;
  // Missing files: at once, without waiting.
  kovplat::clock_use_virtual(2000, 1, 1, 0, 0, 0);
  DWORD t0 = GetTickCount();
  EXPECT_EQ(UL_openfile(ctx_, kFile, 1, &h), ULERR_OPENMISSING);
  EXPECT_EQ(UL_openfile(ctx_, kFile, 3, &h), ULERR_OPENMISSING3);
  EXPECT_EQ(UL_openreadfile(ctx_, kFile, 1, &h), ULERR_OPENREAD);
  EXPECT_EQ(UL_openreadfile(ctx_, kFile, 3, &h), ULERR_OPENREAD3);
  // No tick has passed, so a missing file is not retried; only a sharing conflict is worth waiting
  // for.
  EXPECT_EQ(GetTickCount(), t0);
  EXPECT_EQ(UL_openfile(ctx_, kFile, 4, &h), ULERR_OPTION);
  EXPECT_EQ(UL_openreadfile(ctx_, kFile, 0, &h), ULERR_OPTION);
  // The failure is saved with the file name as detail.
  EXPECT_EQ(Info()->lasterror, ULERR_OPTION);
  EXPECT_EQ(std::string(Info()->lastdetail), std::string(" - ") + kFile);

  ASSERT_EQ(UL_createfile(ctx_, kFile, 1, &h), 0);
  ASSERT_EQ(UL_writedata(ctx_, h, "hello", 5), 0);
  UL_closefile(ctx_, h);
  // Shared opens live side by side; an exclusive one does not.
  HANDLE a = 0, b = 0;
  ASSERT_EQ(UL_openfile(ctx_, kFile, 1, &a), 0);
  ASSERT_EQ(UL_openreadfile(ctx_, kFile, 1, &b), 0);
  UL_closefile(ctx_, b);
  // Read-only bit: writes fail.
  ASSERT_EQ(UL_openfile(ctx_, kFile, 1 | UL_OPEN_READONLY, &b), 0);
  EXPECT_EQ(UL_write(b, "x", 1), -1);
  char buf[8] = {};
  // UL_read returns the number of bytes it got, so fewer than asked for is no error here.
  // UL_readdata, in contrast, fails when it cannot deliver the full length.
  EXPECT_EQ(UL_read(b, buf, 8), 5);
  UL_closefile(ctx_, b);
  t0 = GetTickCount();
  EXPECT_EQ(UL_openfile(ctx_, kFile, 2, &b), ULERR_OPENFAIL);  // after 60 tries
  // Handle a is still open, so all 60 tries fail. There are 59 one-second waits between them,
  // which makes 59000 ms.
  EXPECT_EQ(GetTickCount() - t0, 59000u);
  UL_closefile(ctx_, a);

  // Create: below 256 truncates, 257 keeps.
  ASSERT_EQ(UL_createfile(ctx_, kFile, 257, &h), 0);
  LONG pos = 0;
  ASSERT_EQ(UL_changefilepos(ctx_, h, 0, 3, &pos), 0);
  // Origin 3 is the end of the file, so the position is its length: the five bytes of "hello"
  // survived the create with 257.
  EXPECT_EQ(pos, 5);
  UL_closefile(ctx_, h);
  ASSERT_EQ(UL_createfile(ctx_, kFile, 1, &h), 0);
  UL_closefile(ctx_, h);
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/A.DAT"), "");
  EXPECT_EQ(UL_createfile(ctx_, "C:\\NOFOLDER\\X\\A.DAT", 3, &h), ULERR_CREATE3);
  EXPECT_EQ(UL_createfile(ctx_, "C:\\NOFOLDER\\X\\A.DAT", 1, &h), ULERR_CREATE);
  // These variants take no context and return the handle itself, so a failure can show only as
  // INVALID_HANDLE_VALUE, without an error number.
  EXPECT_EQ(UL_cCreateFile("C:\\NOFOLDER\\X\\A.DAT", 1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(UL_cOpenFile("C:\\NOFOLDER\\X\\A.DAT", 1), INVALID_HANDLE_VALUE);
  // Names longer than any path: an error, never an overrun.
  std::string huge = "C:\\ORMENTEL\\" + std::string(400, 'N');
  EXPECT_NE(UL_openfile(ctx_, huge.c_str(), 1, &h), 0);
  EXPECT_NE(UL_createfile(ctx_, huge.c_str(), 1, &h), 0);
  // Starts at 1 to show that the call clears it. The return value 0 says only that the check was
  // made; the answer is in the flag.
  SHORT flag = 1;
  EXPECT_EQ(UL_checkfileexist(huge.c_str(), &flag), 0);
  EXPECT_EQ(flag, 0);
  h = UL_cOpenFile(kFile, 1);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(UL_cCloseFile(h), 0);
}

// The other program: a child process that holds the file exclusively until
// its pipe is closed.
struct Holder {
  // -1 means that no child is running or that it has already been collected.
  pid_t pid = -1;
  // The parent's write end of the release pipe. Closing it is the signal for the child to end.
  int release = -1;
};

// Returns only after the child has reported that it has the file open, so the caller can count on
// the conflict. The caller then owns both the pipe end and the child, and must close the one and
// wait for the other.
Holder HoldExclusively(const char* name) {
  int ready[2], release[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // The child has to close its own copy of the write end, or its read below would never see the
    // end of the pipe and it would hold the file for ever.
    close(release[1]);
    // A share mode of 0 keeps out every other open, even a shared one.
    HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) < 0) _exit(3);  // returns at EOF
    // _exit leaves out the exit handlers and buffered output copied from the test process. Ending
    // the process also closes the file and so frees it.
    _exit(0);
  }
  // With this copy closed, the read below returns 0 if the child dies before reporting, instead of
  // blocking.
  close(ready[1]);
  close(release[0]);
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  close(ready[0]);
  return {pid, release[1]};
}

Holder g_holder;
DWORD g_start = 0;
int g_waits = 0;

// After each one-second wait: the other program lets go once 3 s have passed.
void ReleaseAfterThreeSeconds(int attempt) {
  ++g_waits;
  // The pid test lets the release happen once; later waits are still counted but do nothing more.
  if (g_holder.pid > 0 && GetTickCount() - g_start >= 3000) {
    close(g_holder.release);
    int status = 0;
    // Waiting for the child to end makes sure the file is free before the next attempt. Closing
    // the pipe alone would leave a race between the two processes.
    waitpid(g_holder.pid, &status, 0);
    g_holder.pid = -1;
  }
}

TEST_F(Files, FileHeldByAnotherProgramOpensOnALaterTry) {
  Setenv();
  Write("c/ORMENTEL/TEMP/A.DAT", "data");
  // Both open functions must follow the same retry rule, so each gets a fresh clock, a new child
  // and a cleared count.
  for (bool readonly_fn : {false, true}) {
    kovplat::clock_use_virtual(2000, 1, 1, 0, 0, 0);
    g_holder = HoldExclusively(kFile);
    g_start = GetTickCount();
    g_waits = 0;
    kovul::set_share_wait_hook(ReleaseAfterThreeSeconds);
    HANDLE h = 0;
    ULERROR rc = readonly_fn ? UL_openreadfile(ctx_, kFile, 1, &h) : UL_openfile(ctx_, kFile, 1, &h);
    // The hook is global and is taken out at once, so that later opens do not run it.
    kovul::set_share_wait_hook(nullptr);
    EXPECT_EQ(rc, 0);
    // The attempts at 0, 1 and 2 seconds fail. The hook frees the file after the third wait, and
    // the attempt at 3 seconds succeeds.
    EXPECT_EQ(g_waits, 3);  // the fourth attempt opened it
    EXPECT_EQ(GetTickCount() - g_start, 3000u);
    UL_closefile(ctx_, h);
    // Still set if the hook never released the child, which would otherwise be left running with
    // the file held.
    if (g_holder.pid > 0) {
      close(g_holder.release);
      waitpid(g_holder.pid, nullptr, 0);
    }
  }
}

TEST_F(Files, ReadWriteLinesAndPositions) {
  Setenv();
  HANDLE h = 0;
  ASSERT_EQ(UL_createfile(ctx_, kFile, 1, &h), 0);
  // UL_writeline adds CR and LF, so this takes 7 bytes. With the 13 written next, the file has the
  // 20 bytes that the positions below rely on.
  ASSERT_EQ(UL_writeline(ctx_, h, "first"), 0);
  ASSERT_EQ(UL_writedata(ctx_, h, "a\tb\x01\x7f c\r\nlast", 13), 0);
  LONG pos = -1;
  ASSERT_EQ(UL_changefilepos(ctx_, h, 0, 1, &pos), 0);
  EXPECT_EQ(pos, 0);
  char line[64];
  ASSERT_EQ(UL_getline(ctx_, line, sizeof line, h), 0);
  EXPECT_STREQ(line, "first");
  ASSERT_EQ(UL_getline(ctx_, line, sizeof line, h), 0);
  // Control characters such as 01 and 7F are dropped from a line, while the tab is kept.
  EXPECT_STREQ(line, "a\tb c");
  // The length includes the closing null, so 3 leaves room for two characters.
  ASSERT_EQ(UL_getline(ctx_, line, 3, h), 0);
  EXPECT_STREQ(line, "la");  // the rest of a long line is dropped
  EXPECT_EQ(UL_getline(ctx_, line, sizeof line, h), ULERR_SYSTEM);  // nothing left

  // UL_lseek counts its origins from 0 (start, current, end) as C does, while UL_changefilepos
  // counts from 1. Origin 3 is therefore the end for one and an error for the other.
  EXPECT_EQ(UL_lseek(h, 2, 0), 2);
  EXPECT_EQ(UL_lseek(h, 3, 1), 5);
  EXPECT_EQ(UL_lseek(h, 0, 2), 20);
  EXPECT_EQ(UL_lseek(h, 0, 3), -1);
  EXPECT_EQ(UL_changefilepos(ctx_, h, 0, 0, &pos), ULERR_OPTION);
  EXPECT_EQ(UL_changefilepos(ctx_, h, -100, 1, &pos), ULERR_SEEK);
  ASSERT_EQ(UL_changefilepos(ctx_, h, -4, 3, &pos), 0);
  // Four bytes back from the end at 20.
  EXPECT_EQ(pos, 16);
  char four[4];
  ASSERT_EQ(UL_readdata(ctx_, h, four, 4), 0);
  EXPECT_EQ(std::string(four, 4), "last");
  EXPECT_EQ(UL_readdata(ctx_, h, four, 1), ULERR_READ);
  ASSERT_EQ(UL_chsize(ctx_, h, 5), 0);
  UL_closefile(ctx_, h);
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/A.DAT"), "first");

  // A Ctrl-Z ends the text.
  Write("c/ORMENTEL/TEMP/Z.TXT", "ab\x1a" "cd\n");
  // The contents above are written as two literals because c and d are hex digits and would
  // otherwise be read as part of the \x1a escape.
  ASSERT_EQ(UL_openreadfile(ctx_, "C:\\ORMENTEL\\TEMP\\Z.TXT", 1, &h), 0);
  EXPECT_EQ(UL_getline(ctx_, line, sizeof line, h), ULERR_SYSTEM);
  UL_closefile(ctx_, h);
}

// The sizes include an empty file and the two sides of 16384. The target is the first argument and
// the source the second, and each copy replaces the target of the row before.
TEST_F(Files, CopyInPieces) {
  Setenv();
  struct Case {
    std::size_t size;
  } cases[] = {{0}, {1}, {16384}, {16385}, {50000}};
  for (const Case& c : cases) {
    std::string data(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) data[i] = static_cast<char>(i * 7);
    Write("c/ORMENTEL/TEMP/SRC", data);
    ASSERT_EQ(UL_copyfile(ctx_, "C:\\ORMENTEL\\TEMP\\DST", "C:\\ORMENTEL\\TEMP\\SRC"), 0) << c.size;
    EXPECT_EQ(Read("c/ORMENTEL/TEMP/DST"), data) << c.size;
  }
  EXPECT_EQ(UL_copyfile(ctx_, "C:\\ORMENTEL\\TEMP\\DST", "C:\\ORMENTEL\\TEMP\\NONE"), ULERR_OPENREAD);
  EXPECT_EQ(UL_copyfile(ctx_, "C:\\NO\\DIR\\DST", "C:\\ORMENTEL\\TEMP\\SRC"), ULERR_CREATE);
}

TEST_F(Files, RenameNeverLosesAFileAndReportsFailure) {
  Setenv();
  Write("c/ORMENTEL/TEMP/OLD", "old");
  Write("c/ORMENTEL/TEMP/NEW", "new");
  ASSERT_EQ(UL_rename("C:\\ORMENTEL\\TEMP\\OLD", "C:\\ORMENTEL\\TEMP\\NEW"), 0);
  EXPECT_FALSE(Exists("c/ORMENTEL/TEMP/OLD"));
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/NEW"), "old");
  // A move that cannot be made: the target stays, and the caller is told.
  std::string deb = TraceOn();
  // NEW is there and would be replaced by a successful move. It must not be deleted before the
  // move is known to work, or a missing source would cost the caller the target as well.
  EXPECT_EQ(UL_rename("C:\\ORMENTEL\\TEMP\\MISSING", "C:\\ORMENTEL\\TEMP\\NEW"), ULERR_SYSTEM);
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/NEW"), "old");
  Write("c/ORMENTEL/TEMP/OLD", "old2");
  EXPECT_EQ(UL_rename("C:\\ORMENTEL\\TEMP\\OLD", "C:\\NO\\DIR\\NEW"), ULERR_SYSTEM);
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/OLD"), "old2");
  EXPECT_NE(Read(deb).find("UL_rename error="), std::string::npos);

  // Remove: always 0, a failure is traced.
  EXPECT_EQ(UL_remove("C:\\ORMENTEL\\TEMP\\OLD"), 0);
  EXPECT_FALSE(Exists("c/ORMENTEL/TEMP/OLD"));
  EXPECT_EQ(UL_remove("C:\\ORMENTEL\\TEMP\\OLD"), 0);
  // 2 is the Windows error number for a file that was not found. The trace is the only sign of it,
  // as UL_remove itself returned 0; UL_unlink below reports the same failure as -1.
  EXPECT_NE(Read(deb).find("UL_remove error=2\r\nfilename = C:\\ORMENTEL\\TEMP\\OLD"), std::string::npos);
  EXPECT_EQ(UL_unlink("C:\\ORMENTEL\\TEMP\\OLD"), -1);
  EXPECT_EQ(UL_unlink("C:\\ORMENTEL\\TEMP\\NEW"), 0);
}

// The check is for one exact file: a pattern gives 0 even though F.TXT would match it, and so does
// a folder. Letter case does not matter, and the directory functions accept a final backslash.
TEST_F(Files, ExistenceAndDirectories) {
  Setenv();
  Write("c/ORMENTEL/TEMP/F.TXT", "x");
  SHORT flag = 9;
  struct Case {
    const char* name;
    SHORT exists;
  } files[] = {{"C:\\ORMENTEL\\TEMP\\F.TXT", 1}, {"c:\\ormentel\\temp\\f.txt", 1},
               {"C:\\ORMENTEL\\TEMP\\*.TXT", 0}, {"C:\\ORMENTEL\\TEMP\\F.TX?", 0},
               {"C:\\ORMENTEL\\TEMP", 0},        {"C:\\ORMENTEL\\TEMP\\G.TXT", 0}};
  for (const Case& c : files) {
    ASSERT_EQ(UL_checkfileexist(c.name, &flag), 0);
    EXPECT_EQ(flag, c.exists) << c.name;
  }
  struct Dir {
    const char* path;
    SHORT isdir;
  } dirs[] = {{"C:\\ORMENTEL", 1}, {"C:\\ORMENTEL\\", 1}, {"C:\\ORMENTEL\\TEMP\\F.TXT", 0}, {"C:\\NONE", 0}};
  for (const Dir& d : dirs) {
    ASSERT_EQ(UL_checkdirectory(ctx_, d.path, &flag), 0);
    EXPECT_EQ(flag, d.isdir) << d.path;
  }
  std::string over(90, 'D');
  EXPECT_EQ(UL_checkdirectory(ctx_, over.c_str(), &flag), ULERR_OPTION);
  EXPECT_EQ(flag, 0);

  EXPECT_EQ(UL_mkdir("C:\\ORMENTEL\\NEWDIR"), 0);
  EXPECT_TRUE(fs::is_directory(Host("c/ORMENTEL/NEWDIR")));
  EXPECT_EQ(UL_mkdir("C:\\NO\\SUCH\\DIR"), 1);
  EXPECT_EQ(UL_rmdir("C:\\ORMENTEL\\NEWDIR\\"), 0);
  EXPECT_FALSE(fs::exists(Host("c/ORMENTEL/NEWDIR")));
}

int g_boxes = 0;
std::string g_caption;
// Takes the place of the message box: it counts the calls, keeps the caption and answers 1, which
// stands for OK.
int CountBox(int, HWND, const char* caption, const char*, UINT, char*, int) {
  ++g_boxes;
  g_caption = caption ? caption : "";
  return 1;
}

TEST_F(Files, RmdirFailureShowsTheSystemText) {
  Setenv();
  UL_setuihook(CountBox);
  g_boxes = 0;
  // The return value is 0 even though the folder does not exist, so the box is what tells the user
  // of the failure.
  EXPECT_EQ(UL_rmdir("C:\\ORMENTEL\\TEMP\\NOTHERE"), 0);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(g_caption, "rmdir");
}

TEST_F(Files, DiskSpace) {
  Setenv();
  EXPECT_EQ(UL_checkdiskspace(ctx_, "C:\\ORMENTEL", 1000), 0);
  EXPECT_EQ(UL_checkdiskspace(ctx_, "relative\\path", 0xFFFFFFFF), 0);  // not tested
  EXPECT_EQ(UL_checkdiskspace(ctx_, "1:\\X", 10), ULERR_SYSTEM);
  // 64-bit sums: up to 4 GB asked is decided by the true free space.
  fs::space_info si = fs::space(root_);
  ULERROR rc = UL_checkdiskspace(ctx_, "c:\\", 0xFFFFFFF0u);
  // The free space of the host cannot be fixed by the test, so the expected result is worked out
  // from it. A total cut to 32 bits would wrongly refuse the request on a large disk.
  EXPECT_EQ(rc, si.available >= 0xFFFFFFF0ull ? 0 : ULERR_DISKSPACE);
}

TEST_F(Files, FileTimesAndChanges) {
  Setenv();
  Write("c/ORMENTEL/TEMP/T.DAT", "12345");
  TMSTRUCT tm{};
  DWORD size = 0;
  ASSERT_EQ(UL_GetFileAttrib(ctx_, "C:\\ORMENTEL\\TEMP\\T.DAT", &tm, &size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_GE(tm.year, 2000);
  EXPECT_EQ(UL_GetFileAttrib(ctx_, "C:\\ORMENTEL\\TEMP\\NONE", &tm, &size), ULERR_OPENREAD);

  TMSTRUCT seen{};
  SHORT changed = 0;
  // The empty time in seen differs from that of the file, so the first call reports a change. It
  // also stores the file's time there, which is why the second call reports none.
  ASSERT_EQ(UL_checkfilechange(ctx_, "C:\\ORMENTEL\\TEMP\\T.DAT", &seen, &changed), 0);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(UL_checkfilechange(ctx_, "C:\\ORMENTEL\\TEMP\\T.DAT", &seen, &changed), 0);
  EXPECT_EQ(changed, 0);
  // The time is moved back, not forward: any difference counts as a change, not only a newer file.
  fs::last_write_time(Host("c/ORMENTEL/TEMP/T.DAT"), fs::last_write_time(Host("c/ORMENTEL/TEMP/T.DAT")) - std::chrono::hours(30));
  ASSERT_EQ(UL_checkfilechange(ctx_, "C:\\ORMENTEL\\TEMP\\T.DAT", &seen, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(UL_checkfilechange(ctx_, "C:\\ORMENTEL\\TEMP\\NONE", &seen, &changed), ULERR_NOFILEINFO);
}

TEST_F(Files, DosFindSkipsDirectories) {
  Setenv();
  Write("c/ORMENTEL/SEND/A.001", "a");
  Write("c/ORMENTEL/SEND/B.001", "bb");
  fs::create_directories(Host("c/ORMENTEL/SEND/C.001"));
  DOSFIND f{};
  // The map sorts by name, so the test does not depend on the order in which the search finds the
  // files.
  std::map<std::string, DWORD> found;
  for (int rc = UL_dos_findfirst("C:\\ORMENTEL\\SEND\\*.001", 0x27, &f); rc == 0; rc = UL_dos_findnext(&f))
    found[f.name] = f.size;
  EXPECT_EQ(found, (std::map<std::string, DWORD>{{"A.001", 1}, {"B.001", 2}}));
  EXPECT_EQ(f.search, 0u);  // closed
  EXPECT_EQ(UL_dos_findfirst("C:\\ORMENTEL\\SEND\\*.XYZ", 0x27, &f), 1);
}

// Builds one list record of 128 bytes: the count in two bytes, low byte first, then the name from
// byte 2 on, padded with zeros.
std::string Record(SHORT count, const std::string& name) {
  std::string r(128, '\0');
  r[0] = static_cast<char>(count & 0xFF);
  r[1] = static_cast<char>((count >> 8) & 0xFF);
  r.replace(2, name.size(), name);
  return r;
}

TEST_F(Files, DeferredDeleteList) {
  Setenv();
  const char* list = "C:\\ORMENTEL\\TEMP\\KOVFILE.LST";
  Write("c/ORMENTEL/TEMP/DOC.001", "page");
  ASSERT_EQ(UL_deletefilelistadd(ctx_, list, "  C:\\ORMENTEL\\TEMP\\DOC.001 ", 1), 0);
  // The same name is not merged into the first record but gets one of its own, with its own count.
  // The blanks around the name in the call above are not stored.
  ASSERT_EQ(UL_deletefilelistadd(ctx_, list, "C:\\ORMENTEL\\TEMP\\DOC.001", 2), 0);
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/KOVFILE.LST"),
            Record(1, "C:\\ORMENTEL\\TEMP\\DOC.001") + Record(2, "C:\\ORMENTEL\\TEMP\\DOC.001"));
  // The first record reaches 0: the file goes.
  ASSERT_EQ(UL_deletefilelistremove(ctx_, list, "c:\\ormentel\\temp\\doc.001"), 0);
  // The name matched in lower case, and only the first matching record was counted down, from 1 to
  // 0. That alone deletes the file, although the second record still stands at 2.
  EXPECT_FALSE(Exists("c/ORMENTEL/TEMP/DOC.001"));
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/KOVFILE.LST"),
            Record(0, "C:\\ORMENTEL\\TEMP\\DOC.001") + Record(2, "C:\\ORMENTEL\\TEMP\\DOC.001"));
  // A free record is taken again.
  ASSERT_EQ(UL_deletefilelistadd(ctx_, list, "C:\\X", 3), 0);
  // The whole record is written anew, so nothing of the longer old name is left behind the short
  // one.
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/KOVFILE.LST").substr(0, 128), Record(3, "C:\\X"));
  // Counts above one only go down; an unknown name is left alone.
  Write("c/ORMENTEL/TEMP/KEEP", "k");
  ASSERT_EQ(UL_deletefilelistadd(ctx_, list, "C:\\ORMENTEL\\TEMP\\KEEP", 2), 0);
  ASSERT_EQ(UL_deletefilelistremove(ctx_, list, "C:\\ORMENTEL\\TEMP\\KEEP"), 0);
  EXPECT_TRUE(Exists("c/ORMENTEL/TEMP/KEEP"));
  ASSERT_EQ(UL_deletefilelistremove(ctx_, list, "C:\\UNKNOWN"), 0);
  // The second removal takes the count from 1 to 0, and only now is the file deleted.
  ASSERT_EQ(UL_deletefilelistremove(ctx_, list, "C:\\ORMENTEL\\TEMP\\KEEP"), 0);
  EXPECT_FALSE(Exists("c/ORMENTEL/TEMP/KEEP"));
  // A name too long for a record is refused rather than cut.
  EXPECT_EQ(UL_deletefilelistadd(ctx_, list, std::string(90, 'N').c_str(), 1), ULERR_OPTION);
}

}  // namespace

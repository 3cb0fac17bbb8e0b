#include "uninstall.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace inst;

// An installation in C:\ORMENTEL\ with FAX.ini, the uninstaller's own files
// in C:\WINDOWS\, and decoys beside it that must stay.
struct Fixture {
  kovtest::TempRoot root;
  UninstallState u;
  std::vector<std::string> asked, told;
  std::vector<std::string> group;
  Fixture(int platform = 1) {
    root.write("platform.ini", "[Version]\nMajor=4\nPlatform=" + std::to_string(platform) + "\n");
    root.write("c/WINDOWS/FAX.ini", "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTEL\\\nTITLE=Ormentel Fax\n");
    root.write("c/WINDOWS/OMUNINST.EXE", "x");
    root.write("c/WINDOWS/KOVUNINS.DLL", "x");
    root.write("c/WINDOWS/WIN.INI", "[windows]\n");
    root.write("c/ORMENTEL/PROGRAM/OMDESK.EXE", "x");
    root.write("c/ORMENTEL/DATA/OMDESK.INI", "x");
    root.write("c/ORMENTEL/MBOX000/DSEND/A.TIF", "x");
    root.write("c/ORMENTELX/KEEP.TXT", "decoy");
    EXPECT_EQ(INS_open(&u.ctx), 0);
    u.ask = [this](const std::string& t) {
      asked.push_back(t);
      return true;
    };
    u.tell = [this](const std::string& t) { told.push_back(t); };
    u.deletegroup = [this](const std::string& c) {
      group.push_back(c);
      return WORD(0);
    };
  }
  ~Fixture() { INS_close(u.ctx); }
};

TEST(Uninstall, YesRemovesTheInstallationAndSchedulesItsOwnFiles) {
  Fixture f;
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(f.u.title, "Ormentel Fax");
  EXPECT_EQ(f.u.edition, 0);
  ASSERT_EQ(UN_uninstall(&f.u), 0);
  EXPECT_EQ(f.asked, std::vector<std::string>{"Remove Ormentel Fax and all its files?"});
  // The last box also says where the uninstaller's own files go, and when.
  EXPECT_EQ(f.told, std::vector<std::string>{"Ormentel Fax has been removed.\n\nC:\\WINDOWS\\OMUNINST.EXE and "
                                             "C:\\WINDOWS\\KOVUNINS.DLL, the uninstaller's own files, are removed at "
                                             "the installation's next start (kovsvc boot)."});
  EXPECT_EQ(f.group, std::vector<std::string>{"[DeleteGroup(Ormentel Fax)]"});
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_EQ(f.root.read("c/ORMENTELX/KEEP.TXT"), "decoy");
  EXPECT_TRUE(f.root.exists("c/WINDOWS/WIN.INI"));
  // Two NUL= lines under [Rename], one for each file.
  std::string w = f.root.read("c/WINDOWS/WININIT.INI");
  EXPECT_EQ(w, "[Rename]\r\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\nNUL=C:\\WINDOWS\\KOVUNINS.DLL\r\n");
  char buf[100];
  GetPrivateProfileString("Rename", "NUL", "", buf, sizeof buf, "C:\\WINDOWS\\WININIT.INI");
  EXPECT_STRNE(buf, "");
}

TEST(Uninstall, NoChangesNothing) {
  Fixture f;
  f.u.ask = [](const std::string&) { return false; };
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  ASSERT_EQ(UN_uninstall(&f.u), 0);
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  EXPECT_TRUE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/WININIT.INI"));
  EXPECT_TRUE(f.told.empty());
  EXPECT_TRUE(f.group.empty());
}

TEST(Uninstall, AnExistingRenameSectionKeepsItsLines) {
  Fixture f;
  f.root.write("c/WINDOWS/WININIT.INI", "[Other]\nA=1\n[rename]\nNUL=C:\\OLD.TMP\n");
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  f.u.winversion = 1;
  ASSERT_EQ(UN_scheduleselfremoval(&f.u), 0);
  EXPECT_EQ(f.root.read("c/WINDOWS/WININIT.INI"),
            "[Other]\nA=1\n[rename]\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\nNUL=C:\\WINDOWS\\KOVUNINS.DLL\r\nNUL=C:\\OLD.TMP\n");
}

// A drive too full for WININIT.INI written anew (here the process may
// write no file beyond 1 KB): the lines it held stay whole, and the
// uninstaller says it could not queue its files.
TEST(Uninstall, AFullDriveLeavesWininitWhole) {
  Fixture f;
  std::string other = "[Other]\r\n";
  for (int i = 0; i < 100; ++i) other += "K" + std::to_string(i) + "=a setting of another program\r\n";
  other += "[Rename]\r\nC:\\APP\\NEW.DLL=C:\\APP\\OLD.DLL\r\n";
  f.root.write("c/WINDOWS/WININIT.INI", other);
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  f.u.winversion = 1;
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const WORD err = UN_scheduleselfremoval(&f.u);
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(err, 0);
  EXPECT_EQ(f.root.read("c/WINDOWS/WININIT.INI"), other);
  for (const auto& e : std::filesystem::directory_iterator(f.root.host("c/WINDOWS")))
    EXPECT_TRUE(e.path().filename() == "WININIT.INI" || e.path().filename().string().rfind("WININIT", 0) != 0) << e.path();
}

TEST(Uninstall, FaxIniMustNameAnInstallation) {
  // What the start-up then says it looked for: the key or the installation
  // (the names followed by their host files).
  const std::string key = " in section [FAX] of C:\\WINDOWS\\FAX.ini (";
  struct Row {
    const char* what;
    std::string ini;
    std::string lookedfor;  // its beginning
  } rows[] = {
      {"no NAME", "[FAX]\nPATH=C:\\ORMENTEL\\\nTITLE=T\n", "NAME=" + key},
      {"no PATH", "[FAX]\nNAME=OMDESK\nTITLE=T\n", "PATH=" + key},
      {"no TITLE", "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTEL\\\n", "TITLE=" + key},
      {"PATH missing", "[FAX]\nNAME=OMDESK\nPATH=C:\\GONE\\\nTITLE=T\n", "the installation C:\\GONE\\ ("},
      {"a drive's root", "[FAX]\nNAME=OMDESK\nPATH=C:\\\nTITLE=T\n", "the installation C:\\ ("},
      {"the Windows directory", "[FAX]\nNAME=OMDESK\nPATH=C:\\WINDOWS\\\nTITLE=T\n", "the installation C:\\WINDOWS\\ ("},
      {"no installation", "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTELX\\\nTITLE=T\n",
       "the installation C:\\ORMENTELX\\ ("},
      // A removal begun is finished only where it was begun, and never in a
      // drive's root or the Windows directory.
      {"a removal begun elsewhere", "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTELX\\\nTITLE=T\nREMOVING=C:\\ORMENTEL\\\n",
       "the installation C:\\ORMENTELX\\ ("},
      {"a removal begun in a drive's root", "[FAX]\nNAME=OMDESK\nPATH=C:\\\nTITLE=T\nREMOVING=C:\\\n",
       "the installation C:\\ ("},
      {"a removal begun in the Windows directory",
       "[FAX]\nNAME=OMDESK\nPATH=C:\\WINDOWS\\\nTITLE=T\nREMOVING=C:\\WINDOWS\\\n", "the installation C:\\WINDOWS\\ ("},
      // Nor where the name leads to one of them, or to a folder holding one.
      {"a removal begun in a drive's root by another name",
       "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTEL\\..\\\nTITLE=T\nREMOVING=C:\\ORMENTEL\\..\\\n",
       "the installation C:\\ORMENTEL\\..\\ ("},
      {"a removal begun in the Windows directory by another name",
       "[FAX]\nNAME=OMDESK\nPATH=C:\\WINDOWS\\.\\\nTITLE=T\nREMOVING=C:\\WINDOWS\\.\\\n",
       "the installation C:\\WINDOWS\\.\\ ("},
      {"a removal begun in a link to the drive's root",
       "[FAX]\nNAME=OMDESK\nPATH=C:\\LINKED\\\nTITLE=T\nREMOVING=C:\\LINKED\\\n", "the installation C:\\LINKED\\ ("},
      {"a removal begun in a folder on no drive", "[FAX]\nNAME=OMDESK\nPATH=@HOST\nTITLE=T\nREMOVING=@HOST\n",
       "the installation @HOST\\ "},
      {"an installation in a drive's root by another name",
       "[FAX]\nNAME=OMDESK\nPATH=C:\\ORMENTELX\\..\\\nTITLE=T\n", "the installation C:\\ORMENTELX\\..\\ ("},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fixture f;
    f.root.write("c/WINDOWS/PROGRAM/X.EXE", "x");
    f.root.write("c/WINDOWS/DATA/X.DAT", "x");
    f.root.write("c/PROGRAM/X.EXE", "x");
    f.root.write("c/DATA/X.DAT", "x");
    std::filesystem::create_directory_symlink(f.root.host("c"), f.root.host("c/LINKED"));
    // A host folder by its own name (the whole root, and the home folder within).
    auto at_host = [&](std::string text) {
      for (size_t at; (at = text.find("@HOST")) != std::string::npos;) text.replace(at, 5, f.root.path());
      return text;
    };
    f.root.write("c/WINDOWS/FAX.ini", at_host(r.ini));
    EXPECT_EQ(UN_readfaxini(&f.u), UNERR_FAXINI);
    const std::string lookedfor = at_host(r.lookedfor);
    EXPECT_EQ(f.u.lookedfor.substr(0, lookedfor.size()), lookedfor);
    EXPECT_NE(f.u.lookedfor.find(f.root.host("c/WINDOWS/FAX.ini")), std::string::npos) << f.u.lookedfor;
    // Nothing was deleted.
    EXPECT_TRUE(f.root.exists("c/WINDOWS/PROGRAM/X.EXE"));
    EXPECT_TRUE(f.root.exists("c/ORMENTELX/KEEP.TXT"));
  }
  Fixture g;
  g.root.write("c/WINDOWS/FAX.ini", "");
  std::remove(g.root.host("c/WINDOWS/FAX.ini").c_str());
  EXPECT_EQ(UN_readfaxini(&g.u), UNERR_FAXINI);
  EXPECT_EQ(g.u.lookedfor, "C:\\WINDOWS\\FAX.ini (" + g.root.host("c/WINDOWS/FAX.ini") + ")");
}

// A folder of the installation that is a link to a folder outside it (and
// links to a file outside, and to nothing): the links go as links, nothing
// they point to is touched, and the removal completes.
TEST(Uninstall, LinksGoAsLinksAndNothingOutsideIsTouched) {
  Fixture f;
  namespace fs = std::filesystem;
  f.root.write("c/MYDOCS/LETTER.DOC", "letter");
  f.root.write("c/MYDOCS/SUB/NOTE.TXT", "note");
  f.root.write("c/OUTSIDE.TXT", "outside");
  fs::create_directory_symlink(f.root.host("c/MYDOCS"), f.root.host("c/ORMENTEL/MYDOCS"));
  fs::create_symlink(f.root.host("c/OUTSIDE.TXT"), f.root.host("c/ORMENTEL/DATA/OUTSIDE.TXT"));
  fs::create_symlink(f.root.host("c/GONE"), f.root.host("c/ORMENTEL/DATA/GONE"));
  fs::create_symlink("LOOPB", f.root.host("c/ORMENTEL/DATA/LOOPA"));
  fs::create_symlink("LOOPA", f.root.host("c/ORMENTEL/DATA/LOOPB"));
  fs::create_directory_symlink(f.root.host("c"), f.root.host("c/ORMENTEL/PROGRAM/UP"));
  ASSERT_EQ(::mkfifo(f.root.host("c/ORMENTEL/DATA/PIPE").c_str(), 0600), 0);
  // Read-only, so that a removal that followed the link would change it.
  fs::permissions(f.root.host("c/OUTSIDE.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  ASSERT_EQ(UN_uninstall(&f.u), 0) << f.u.why;
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_EQ(f.root.read("c/MYDOCS/LETTER.DOC"), "letter");
  EXPECT_EQ(f.root.read("c/MYDOCS/SUB/NOTE.TXT"), "note");
  EXPECT_EQ(f.root.read("c/OUTSIDE.TXT"), "outside");
  EXPECT_EQ(fs::status(f.root.host("c/OUTSIDE.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A removal that stopped part way (a file that could not be removed then):
// FAX.ini still names the installation, and the next run finishes it,
// although PROGRAM\ or DATA\ may be gone by then.
TEST(Uninstall, ARemovalThatStoppedPartWayIsFinishedByTheNextRun) {
  Fixture f;
  HANDLE held = INVALID_HANDLE_VALUE;
  // Held once the removal has begun (after the look for running programs).
  f.u.openbox = [&] {
    held = CreateFile("C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, 0);
    return WORD(0);
  };
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(UN_uninstall(&f.u), UNERR_EMPTYDIR);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(f.u.why.find("C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE ("), std::string::npos) << f.u.why;
  EXPECT_NE(f.u.why.find("run the uninstaller again"), std::string::npos) << f.u.why;
  EXPECT_FALSE(f.root.exists("c/ORMENTEL/DATA"));
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  EXPECT_TRUE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_TRUE(f.told.empty());
  CloseHandle(held);

  // The next run: the same question, and the rest goes.
  UninstallState again;
  again.ctx = f.u.ctx;
  again.ask = [](const std::string&) { return true; };
  std::vector<std::string> group;
  again.deletegroup = [&](const std::string& c) {
    group.push_back(c);
    return WORD(0);
  };
  ASSERT_EQ(UN_readfaxini(&again), 0) << again.lookedfor;
  EXPECT_EQ(again.path, "C:\\ORMENTEL\\");
  ASSERT_EQ(UN_uninstall(&again), 0) << again.why;
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_EQ(group, std::vector<std::string>{"[DeleteGroup(Ormentel Fax)]"});
  EXPECT_EQ(f.root.read("c/ORMENTELX/KEEP.TXT"), "decoy");
}

// FAX.ini's mark goes last: an uninstaller that stops (is killed) after the
// tree has gone but before the group is deleted or its own files are queued
// leaves FAX.ini naming the removal, and the next run finishes it.
TEST(Uninstall, FaxIniGoesOnlyOnceTheGroupAndTheSelfRemovalAreDone) {
  Fixture f(2);
  std::vector<bool> marked;  // FAX.ini still names the removal when the group goes
  f.u.deletegroup = [&](const std::string& c) {
    f.group.push_back(c);
    char buf[80] = {};
    GetPrivateProfileString("FAX", "REMOVING", "", buf, sizeof buf, "C:\\WINDOWS\\FAX.ini");
    marked.push_back(std::string(buf) == "C:\\ORMENTEL\\");
    return WORD(0);
  };
  // The uninstaller's own files cannot be queued (no machine rights): it
  // stops there, as a killed one would.
  struct Rights {
    ~Rights() { kovplat::registry_set_machine_writable(false); }
  } rights;
  kovplat::registry_set_machine_writable(false);
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(UN_uninstall(&f.u), UNERR_WINDIR);
  EXPECT_EQ(marked, std::vector<bool>{true});
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  EXPECT_TRUE(f.root.exists("c/WINDOWS/FAX.ini"));
  // The next run finds the removal begun and finishes it.
  kovplat::registry_set_machine_writable(true);
  UninstallState again;
  again.ctx = f.u.ctx;
  again.ask = [](const std::string&) { return true; };
  again.deletegroup = f.u.deletegroup;
  ASSERT_EQ(UN_readfaxini(&again), 0) << again.lookedfor;
  EXPECT_EQ(UN_uninstall(&again), 0) << again.why;
  EXPECT_EQ(kovplat::pending_renames_count(), 2u);
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));
  EXPECT_EQ(f.group.size(), 2u);
  kovplat::pending_renames_take();
}

// Through a link to a folder that holds more than the installation (the
// user's other files on that disk), only the installation's folders go; the
// rest stays where it is, with the folder, and the closing words say so.
TEST(Uninstall, ThroughALinkOnlyTheInstallationGoes) {
  namespace fs = std::filesystem;
  Fixture f;
  fs::create_directories(f.root.host("disk2"));
  fs::rename(f.root.host("c/ORMENTEL"), f.root.host("disk2/SHARED"));
  f.root.write("disk2/SHARED/LETTERS/MAY.DOC", "letter");
  f.root.write("disk2/SHARED/NOTES.TXT", "notes");
  f.root.write("disk2/SHARED/SPOOL/S0000001.SPL", "x");
  f.root.write("disk2/SHARED/SCRIPT2/HELLO.VOX", "x");
  f.root.write("disk2/SHARED/0/KOVFAX.LOG", "x");
  fs::create_directory_symlink(f.root.host("disk2/SHARED"), f.root.host("c/ORMENTEL"));
  ASSERT_EQ(UN_readfaxini(&f.u), 0) << f.u.lookedfor;
  ASSERT_EQ(UN_uninstall(&f.u), 0) << f.u.why;
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.root.host("c/ORMENTEL"))));
  EXPECT_EQ(f.root.read("disk2/SHARED/LETTERS/MAY.DOC"), "letter");
  EXPECT_EQ(f.root.read("disk2/SHARED/NOTES.TXT"), "notes");
  for (const char* gone : {"PROGRAM", "DATA", "MBOX000", "SPOOL", "SCRIPT2", "0"})
    EXPECT_FALSE(fs::exists(f.root.host(std::string("disk2/SHARED/") + gone))) << gone;
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));
  ASSERT_EQ(f.told.size(), 1u);
  EXPECT_NE(f.told[0].find(fs::canonical(f.root.host("disk2/SHARED")).string() +
                           ", where C:\\ORMENTEL\\ led, keeps what it held besides the installation: LETTERS, NOTES.TXT"),
            std::string::npos)
      << f.told[0];
}

// FAX.ini that cannot take the mark of a removal begun (its drive is full:
// here its new copy cannot be made) stops the uninstaller before anything
// goes, saying why; a removal already marked is finished all the same.
TEST(Uninstall, WithoutTheMarkInFaxIniNothingIsRemoved) {
  Fixture f;
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  const std::string faxini = f.root.read("c/WINDOWS/FAX.ini");
  const std::string blocker = f.root.host("c/WINDOWS/FAX.ini.~" + std::to_string(getpid()) + ".tmp");
  std::filesystem::create_directory(blocker);
  EXPECT_EQ(UN_uninstall(&f.u), UNERR_EMPTYDIR);
  EXPECT_EQ(f.u.why, "C:\\WINDOWS\\FAX.ini (" + f.root.host("c/WINDOWS/FAX.ini") +
                         ") cannot be written (is its drive full?): it keeps the mark that lets a removal stopped part "
                         "way be finished; nothing has been removed");
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  EXPECT_EQ(f.root.read("c/WINDOWS/FAX.ini"), faxini);
  EXPECT_TRUE(f.group.empty());
  EXPECT_TRUE(f.told.empty());
  // Marked before (a run that stopped part way): the next run finishes it.
  std::filesystem::remove(blocker);
  f.root.write("c/WINDOWS/FAX.ini", faxini + "REMOVING=C:\\ORMENTEL\\\n");
  std::filesystem::create_directory(blocker);
  f.u.why.clear();
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(UN_uninstall(&f.u), 0) << f.u.why;
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  std::filesystem::remove(blocker);
  kovplat::pending_renames_take();
}

// An installation whose folder is itself a link (kept on another disk):
// removed through the link, never following a link inside it; the link and
// the folder it led to go. A link to a folder that holds the drive is
// refused in words that say so.
TEST(Uninstall, AnInstallationWhoseFolderIsALinkIsRemovedThroughIt) {
  namespace fs = std::filesystem;
  Fixture f;
  fs::create_directories(f.root.host("disk2"));
  fs::rename(f.root.host("c/ORMENTEL"), f.root.host("disk2/ORM"));
  fs::create_directory_symlink(f.root.host("disk2/ORM"), f.root.host("c/ORMENTEL"));
  fs::create_directory_symlink(f.root.host("c/ORMENTELX"), f.root.host("disk2/ORM/DATA/KEPT"));
  ASSERT_EQ(UN_readfaxini(&f.u), 0) << f.u.lookedfor;
  ASSERT_EQ(UN_uninstall(&f.u), 0) << f.u.why;
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.root.host("c/ORMENTEL"))));
  EXPECT_FALSE(fs::exists(f.root.host("disk2/ORM")));
  EXPECT_EQ(f.root.read("c/ORMENTELX/KEEP.TXT"), "decoy");
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.ini"));

  Fixture g;
  fs::remove_all(g.root.host("c/ORMENTEL"));
  fs::create_directory_symlink(g.root.path(), g.root.host("c/ORMENTEL"));
  EXPECT_EQ(UN_readfaxini(&g.u), UNERR_FAXINI);
  EXPECT_EQ(g.u.why, "C:\\ORMENTEL\\ is a link to " + fs::canonical(g.root.path()).string() +
                         ", which holds the folder of drive C:: the uninstaller removes no such folder");
}

// A program that only holds a folder of the installation open (a file
// manager's, a shell's working folder) does not stop the removal.
TEST(Uninstall, AFolderHeldOpenIsNoHindrance) {
  Fixture f;
  const int dir = ::open(f.root.host("c/ORMENTEL/MBOX000/DSEND").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(UN_findinuse(&f.u), 0) << f.u.why;
  EXPECT_EQ(UN_uninstall(&f.u), 0) << f.u.why;
  ::close(dir);
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
}

TEST(Uninstall, ServiceIsStoppedAndDeletedOnNt) {
  Fixture f(2);
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(scm);
  SC_HANDLE svc = CreateServiceA(scm, "Quorvane Comm. Fax Server", "Quorvane Comm. Fax Server", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                 "C:\\ORMENTEL\\PROGRAM\\KOVPMON.EXE", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(svc);
  CloseServiceHandle(svc);
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  // On NT the platform cannot mark files for deletion at the next start yet:
  // the uninstaller says so (920) after it removed everything else.
  EXPECT_EQ(UN_uninstall(&f.u), UNERR_WINDIR);
  EXPECT_FALSE(OpenServiceA(scm, "Quorvane Comm. Fax Server", SERVICE_ALL_ACCESS));
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  EXPECT_TRUE(f.told.empty());
  CloseServiceHandle(scm);
}

// Setup's service starts with the machine through a unit that runs the
// installation's own kovsvc. Once the installation is gone no unit is left
// to run that program at every start (here another service of the root
// still starts automatically, and the uninstaller sees no systemd instance,
// so the unit is not made again with another kovsvc).
TEST(Uninstall, NoStartUnitIsLeftToRunTheRemovedServiceTool) {
  Fixture f(2);
  namespace fs = std::filesystem;
  const char* bin = std::getenv("KOV_BIN_DIR");
  ASSERT_TRUE(bin);
  const std::string build = bin;
  f.root.write("c/ORMENTEL/PROGRAM/kovsvc", kovtest::slurp(build + "/kovsvc"));
  fs::permissions(f.root.host("c/ORMENTEL/PROGRAM/kovsvc"), fs::perms::owner_exec, fs::perm_options::add);
  f.root.write("run/systemd/private", "");
  const char* run_was = std::getenv("XDG_RUNTIME_DIR");
  const char* config_was = std::getenv("XDG_CONFIG_HOME");
  const std::string old_run = run_was ? run_was : "", old_config = config_was ? config_was : "";
  setenv("XDG_RUNTIME_DIR", f.root.host("run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", f.root.host("config").c_str(), 1);
  // As setup makes the service: the tool beside the programs.
  setenv("KOV_BIN_DIR", f.root.host("c/ORMENTEL/PROGRAM").c_str(), 1);
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(scm);
  for (const char* name : {"Quorvane Comm. Fax Server", "Another"}) {
    SC_HANDLE svc = CreateServiceA(scm, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                   SERVICE_ERROR_NORMAL, "C:\\OTHER\\OTHER.EXE", nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    ASSERT_TRUE(svc);
    CloseServiceHandle(svc);
  }
  setenv("KOV_BIN_DIR", build.c_str(), 1);
  const std::string unit = f.root.host("config/systemd/user/") + kovplat::svc::boot_unit_name(kovplat::svc::absolute_root());
  const std::string tool = fs::canonical(f.root.host("c/ORMENTEL/PROGRAM")).string() + "/kovsvc";
  ASSERT_NE(kovtest::slurp(unit).find(tool), std::string::npos);
  // The uninstaller, where no systemd instance is seen.
  std::remove(f.root.host("run/systemd/private").c_str());
  ASSERT_EQ(UN_readfaxini(&f.u), 0);
  EXPECT_EQ(UN_uninstall(&f.u), UNERR_WINDIR);
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(unit, ec) || kovtest::slurp(unit).find(tool) == std::string::npos) << kovtest::slurp(unit);
  if (SC_HANDLE other = OpenServiceA(scm, "Another", SERVICE_ALL_ACCESS)) {
    DeleteService(other);
    CloseServiceHandle(other);
  }
  CloseServiceHandle(scm);
  run_was ? setenv("XDG_RUNTIME_DIR", old_run.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  config_was ? setenv("XDG_CONFIG_HOME", old_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

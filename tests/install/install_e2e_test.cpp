// Setup and the uninstaller as processes: a fresh root, a package folder as
// drive D: ([DRIVES]), a simulated modem on COM2, the dialogs answered by
// KOV_UI_ANSWERS; the root's own Program Manager started by the platform; the
// uninstaller and the root's next start leave the root as it was.
#include "install_support.h"

#include "kovtestfix.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using insttest::run;
using insttest::tree;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    xdg_ = root_.host("xdg");
    fs::create_directories(xdg_ + "/applications/other");
    root_.write("xdg/applications/other/decoy.desktop", "[Desktop Entry]\nType=Application\nName=Decoy\nExec=true\n");
    setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    ASSERT_TRUE(sim_.ctl().connected()) << sim_.log();
    // The package folder, drive D: on a folder of its own.
    pkgdir_ = root_.make_sub("package");
    root_.write("platform.ini", "[COMM]\nCOM1=" + root_.host("no-tty1") + "\nCOM2=" + sim_.link() +
                                    "\nCOM3=" + root_.host("no-tty3") + "\nCOM4=" + root_.host("no-tty4") +
                                    "\n[DRIVES]\nD=" + pkgdir_ + "\n");
    root_.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
    root_.write("c/WINDOWS/DECOY.DLL", "decoy");
    std::string bin = e2e::bin_dir();
    fs::copy_file(bin + "/setup", pkgdir_ + "/SETUP.EXE");
    pkg("KOVINS.DLL", kovtest::slurp(bin + "/libkovins.so"), false);
    pkg("KOVUNINS.DLL", kovtest::slurp(bin + "/libkovunins.so"));
    pkg("OMUNINST.EXE", kovtest::slurp(bin + "/omuninst"));
    pkg("INSTALL.INI", "[GENERAL]\r\nWHICHPROGRAM=5\r\nVERSION=7.1\r\n", false);
    pkg("FAX.LST", "    1 Find my modem\r\n    2 Any other modem\r\n", false);
    pkg("FAX.INI", "[FAX]\r\nNAME=OMDESK\r\nTITLE=OMDESK\r\n");
    pkg("ICONS.LST", "#OMDESK.EXE\r\n1\r\nOMDESK\r\n#OMDESK.EXE\r\n", false);
    // The settings and size of every chipset family 3 may be taken for (the
    // simulator's #VSR=? lists 8000, which detection reads as vendor 31).
    for (const char* code : {"ROC", "PB", "ACF", "AC1", "MB", "HAY", "MBP", "USR"}) {
      pkg(std::string("DATACHIP/FILESIZE.") + code, "5000\r\n", false);
      pkg(std::string("DATACHIP/OMDESK.") + code, std::string("[GENERAL]\r\nCHIP=") + code + "\r\n");
    }
    pkg("PROGCHIP/OMDESK.EXE", "program");
    for (const char* family : {"ROC", "PCT", "ACF"}) pkg(std::string("PROGCHIP/KOVSB95.") + family, kovtest::slurp(bin + "/libkovsb95_adpcm.so"));
    pkg("PROGCHIP/KOVSB95.USR", kovtest::slurp(bin + "/libkovsb95_gsm.so"));
    pkg("PROGRAM/KOVPMON.EXE", "service");
    pkg("DATA/README.TXT", "read me");
    pkg("lastdisk.txt", "");
  }
  void TearDown() override {
    // The Program Manager the platform started goes with the test.
    if (HWND pm = FindWindowA("Progman", nullptr)) {
      PostMessageA(pm, WM_CLOSE, 0, 0);
      e2e::wait_until([] { return FindWindowA("Progman", nullptr) == 0; }, 5000, 20);
    }
  }
  void pkg(const std::string& rel, const std::string& data, bool pack = true) {
    root_.write(fs::relative(pkgdir_, root_.path()).string() + "/" + rel, pack ? kovplat::lz_pack(data) : data);
  }
  std::string ini(const std::string& rel, const char* section, const char* key) {
    std::string out;
    run({"/usr/bin/crudini", "--get", root_.host(rel), section, key}, {}, 10000, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  int service_query(std::string* out) {
    return run({e2e::bin_dir() + "/kovsvc", "query", "Quorvane Comm. Fax Server"}, {}, 10000, out);
  }

  kovtest::TempRoot root_;
  std::string xdg_, pkgdir_;
  e2e::SimLine sim_{4, "family3"};
};

TEST_F(Install, FromThePackageAndBackToTheRootAsItWas) {
  auto before = tree(root_.path());
  std::string out;
  // Proceed, user information (COM2 found, the modem detected), all done.
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()}, 60000, &out), 0) << out;
  EXPECT_EQ(ini("c/WINDOWS/FAX.INI", "FAX", "PATH"), "C:\\ORMENTEL\\");
  EXPECT_EQ(ini("c/ORMENTEL/DATA/OMDESK.INI", "KOVFAX1", "COMPORT"), "2");
  EXPECT_FALSE(ini("c/ORMENTEL/DATA/OMDESK.INI", "GENERAL", "CHIP").empty());
  EXPECT_EQ(root_.read("c/ORMENTEL/PROGRAM/OMDESK.EXE"), "program");
  EXPECT_TRUE(root_.exists("c/ORMENTEL/PROGRAM/KOVSB95.DLL"));
  std::string q;
  EXPECT_EQ(service_query(&q), 0) << q;
  // The group: a folder of desktop entries the validator accepts.
  std::string group = xdg_ + "/applications/kov-OMDESK";
  ASSERT_TRUE(fs::is_directory(group)) << out;
  int entries = 0;
  for (const auto& e : fs::directory_iterator(group)) {
    ++entries;
    std::string v;
    EXPECT_EQ(run({"/usr/bin/desktop-file-validate", e.path().string()}, {}, 10000, &v), 0) << e.path() << "\n" << v;
    EXPECT_NE(kovtest::slurp(e.path().string()).find("/c/ORMENTEL/PROGRAM/OMDESK.EXE"), std::string::npos);
  }
  EXPECT_EQ(entries, 1);

  // A folder of the installation that the user made a link to a folder of
  // his own: the link goes, and nothing of his.
  root_.write("mine/LETTER.DOC", "letter");
  root_.write("mine/SUB/NOTE.TXT", "note");
  fs::create_directory_symlink(root_.host("mine"), root_.host("c/ORMENTEL/MYDOCS"));

  // OMUNINST: Yes, then the closing box; then the root's next start.
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  EXPECT_EQ(root_.read("mine/LETTER.DOC"), "letter");
  EXPECT_EQ(root_.read("mine/SUB/NOTE.TXT"), "note");
  EXPECT_FALSE(fs::exists(group));
  EXPECT_TRUE(root_.exists("xdg/applications/other/decoy.desktop"));
  ASSERT_EQ(run({e2e::bin_dir() + "/kovsvc", "boot"}, {}, 30000, &out), 0) << out;
  EXPECT_NE(service_query(&q), 0) << q;
  EXPECT_EQ(tree(root_.path()), before);
  EXPECT_EQ(root_.read("c/WINDOWS/DECOY.DLL"), "decoy");
}

// An uninstall, setup again at once, then the root's start: the deletion
// the uninstaller queued for its own files does not take the new ones.
TEST_F(Install, AReinstallAtOnceKeepsItsUninstaller) {
  const std::vector<std::string> env = {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()};
  std::string out;
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, env, 60000, &out), 0) << out;
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, env, 60000, &out), 0) << out;
  // The start (whose start of the package's stand-in service fails).
  run({e2e::bin_dir() + "/kovsvc", "boot"}, {}, 30000, &out);
  EXPECT_TRUE(root_.exists("c/WINDOWS/OMUNINST.EXE"));
  EXPECT_TRUE(root_.read("c/WINDOWS/OMUNINST.EXE") == kovtest::slurp(e2e::bin_dir() + "/omuninst"));
  EXPECT_TRUE(root_.exists("c/WINDOWS/KOVUNINS.DLL"));
  // And it removes that installation.
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  EXPECT_FALSE(root_.exists("c/ORMENTEL"));
}

TEST_F(Install, TheUninstallersNoChangesNothing) {
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()}, 60000), 0);
  auto before = tree(root_.path());
  std::string out;
  EXPECT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=7"}, 30000, &out), 0) << out;
  EXPECT_EQ(tree(root_.path()), before);
}

// Two installations of one user side by side (another root, the same
// desktop folder): each has its own entries in the group, which start its
// own programs, and each uninstaller takes only its own.
TEST_F(Install, TwoRootsKeepTheirOwnGroups) {
  const std::string second = root_.make_sub("second");
  auto write = [](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(file).parent_path());
    kovtest::write_file(file, text);
  };
  write(second + "/c/WINDOWS/WIN.INI", "[windows]\r\n");
  write(second + "/platform.ini", kovtest::slurp(root_.host("platform.ini")));
  const std::vector<std::string> in_a = {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()};
  std::vector<std::string> in_b = in_a;
  in_b.push_back("KOV_ROOT=" + second);
  std::string out;
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, in_a, 60000, &out), 0) << out;
  // The first setup of a root finds no group of its own to delete, and the
  // Program Manager says so in its own log (it outlives setup, and keeps
  // nothing of setup's output).
  const std::string progman_log = kovtest::slurp(root_.host(".kovrun/progman.log"));
  EXPECT_NE(progman_log.find("kovprogman: [DeleteGroup(OMDESK)] not done: this installation has no group OMDESK "
                             "(nothing to delete)\n"),
            std::string::npos)
      << progman_log << out;
  EXPECT_EQ(out.find("kovprogman:"), std::string::npos) << out;
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, in_b, 60000, &out), 0) << out;
  // One entry of each root, each starting its own root's program.
  const std::string group = xdg_ + "/applications/kov-OMDESK";
  std::map<std::string, std::string> starts;  // entry -> the root it starts in
  for (const auto& e : fs::directory_iterator(group)) {
    const std::string text = kovtest::slurp(e.path().string());
    std::string v;
    EXPECT_EQ(run({"/usr/bin/desktop-file-validate", e.path().string()}, {}, 10000, &v), 0) << e.path() << "\n" << v;
    for (const std::string& r : {root_.path(), second})
      if (text.find("Exec=env KOV_ROOT=" + r + " ") != std::string::npos &&
          text.find(" " + r + "/c/ORMENTEL/PROGRAM/OMDESK.EXE") != std::string::npos)
        starts[e.path().filename().string()] = r;
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NE(starts.begin()->second, std::next(starts.begin())->second);

  // The first root's uninstaller takes its entry; the second's stays.
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(group)) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(starts[left[0]], second);
  EXPECT_TRUE(fs::exists(second + "/c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  // The second's takes the rest, and the folder with it.
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1", "KOV_ROOT=" + second}, 60000, &out), 0) << out;
  EXPECT_FALSE(fs::exists(group));
  EXPECT_FALSE(fs::exists(second + "/c/ORMENTEL"));
  EXPECT_TRUE(root_.exists("xdg/applications/other/decoy.desktop"));
}

// A program of the installation that holds one of its files open: the
// uninstaller removes nothing (not the service, nor the group, nor any file)
// and says which file, which program, and what to do; once the program has
// ended, it removes the installation. Installed programs can be run by all
// who may read them.
TEST_F(Install, AProgramHoldingAFileKeepsTheInstallationWhole) {
  std::string out;
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()}, 60000, &out), 0)
      << out;
  struct stat st {};
  ASSERT_EQ(stat(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE").c_str(), &st), 0);
  EXPECT_EQ((st.st_mode & 0111) << 2, st.st_mode & 0444) << std::oct << st.st_mode;
  // A program named OMDESK (outside the tree) with its trace file open.
  const std::string program = root_.host("bin/OMDESK"), deb = root_.host("c/ORMENTEL/DATA/OMDESK.DEB");
  fs::create_directories(root_.host("bin"));
  fs::copy_file("/bin/sleep", program);
  insttest::Process holder({"/bin/sh", "-c", "exec 3>>'" + deb + "'; exec '" + program + "' 60"}, {});
  ASSERT_TRUE(e2e::wait_until([&] { return insttest::running(program).size() == 1; }, 20000, 20));
  const pid_t pid = insttest::running(program)[0];
  const auto before = tree(root_.path());
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 940 & 0xFF) << out;
  EXPECT_EQ(out, "omuninst: 940 The installation cannot be removed.\n"
                 "omuninst: C:\\ORMENTEL\\DATA\\OMDESK.DEB (" + deb + ") is held by OMDESK (process " +
                     std::to_string(pid) + "): end OMDESK and the other programs of the suite, then run the "
                     "uninstaller again; nothing has been removed\n");
  EXPECT_EQ(tree(root_.path()), before);
  std::string q;
  EXPECT_EQ(service_query(&q), 0) << q;
  // Once it has ended.
  kill(pid, SIGTERM);
  holder.wait(10000);
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  EXPECT_FALSE(root_.exists("c/ORMENTEL"));
  EXPECT_NE(service_query(&q), 0) << q;
}

// Without a screen a start-up error's box is seen by no one: both programs
// say it on standard error, with what they looked for, and end with the
// number's low eight bits. Setup runs from no drive; the uninstaller lies in
// the Windows folder without its KOVUNINS (nor any other to take the texts from).
TEST(InstallStartUp, ErrorsAreSaidInWordsWithoutAScreen) {
  kovtest::TempRoot root;
  const std::string bin = e2e::bin_dir();
  fs::copy_file(bin + "/omuninst", root.host("c/WINDOWS/OMUNINST.EXE"));
  struct Row {
    std::string program;
    int rc;
    std::string said;
  } rows[] = {
      {bin + "/setup", 2236 & 0xFF,
       "setup: 2236 Setup must be run from a drive.\n"
       "setup: looked for setup's own folder (the installation disk) on a drive of " + root.path() +
           "; setup lies at " + bin + "/setup\n"},
      {root.host("c/WINDOWS/OMUNINST.EXE"), 904 & 0xFF,
       "omuninst: 904 Unknown Error (KOVUNINS, which holds the texts, was not found)\n"
       "omuninst: looked for C:\\WINDOWS\\KOVUNINS.DLL (" + root.host("c/WINDOWS/KOVUNINS.DLL") + ")\n"},
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_EQ(run({row.program}, {"KOV_HEADLESS=1", "KOV_BIN_DIR="}, 30000, &out), row.rc) << out;
    EXPECT_EQ(out, row.said);
  }
}

}  // namespace

// Setup and the uninstaller as processes: a fresh root, a package folder as
// drive D: ([DRIVES]), a simulated modem on COM2, the dialogs answered by
// KOV_UI_ANSWERS; the root's own Program Manager started by the platform; the
// uninstaller and the root's next start leave the root as it was.
#include "install_support.h"

#include "kovtestfix.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

  // OMUNINST: Yes, then the closing box; then the root's next start.
  ASSERT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=6,1"}, 60000, &out), 0) << out;
  EXPECT_FALSE(fs::exists(group));
  EXPECT_TRUE(root_.exists("xdg/applications/other/decoy.desktop"));
  ASSERT_EQ(run({e2e::bin_dir() + "/kovsvc", "boot"}, {}, 30000, &out), 0) << out;
  EXPECT_NE(service_query(&q), 0) << q;
  EXPECT_EQ(tree(root_.path()), before);
  EXPECT_EQ(root_.read("c/WINDOWS/DECOY.DLL"), "decoy");
}

TEST_F(Install, TheUninstallersNoChangesNothing) {
  ASSERT_EQ(run({pkgdir_ + "/SETUP.EXE"}, {"KOV_UI_ANSWERS=1,1,1", "LD_LIBRARY_PATH=" + e2e::bin_dir()}, 60000), 0);
  auto before = tree(root_.path());
  std::string out;
  EXPECT_EQ(run({e2e::bin_dir() + "/omuninst"}, {"KOV_UI_ANSWERS=7"}, 30000, &out), 0) << out;
  EXPECT_EQ(tree(root_.path()), before);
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

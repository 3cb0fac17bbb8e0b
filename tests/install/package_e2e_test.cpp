// From the package folder kovpackage makes of this build to a running OMDESK:
// a fresh root, the package as drive D:, a simulated family-3 modem (a
// PhoneBlaster, model 3) on COM2, setup as a process with the dialogs answered
// by KOV_UI_ANSWERS and nothing of the build on its library or program path
// (the root's platform names its Program Manager);
// the final dialog's Start runs the installed OMDESK, which reaches the idle
// line; the installation converts WAVE files, and its uninstaller runs from
// the Windows folder. A package of two disks: Cancel at the prompt for disk 2
// ends quietly.
#include "install_support.h"

#include "kovtestfix.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using insttest::Process;
using insttest::run;

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", root_.host("xdg").c_str(), 1);
    fs::create_directories(root_.host("xdg/applications"));
    root_.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
  }
  void TearDown() override {
    // What Start ran, and the Program Manager the platform started.
    for (pid_t pid : insttest::running(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE"))) kill(pid, SIGTERM);
    e2e::wait_until([&] { return insttest::running(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE")).empty(); }, 20000, 50);
    for (pid_t pid : insttest::running(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE"))) kill(pid, SIGKILL);
    if (HWND pm = FindWindowA("Progman", nullptr)) {
      PostMessageA(pm, WM_CLOSE, 0, 0);
      e2e::wait_until([] { return FindWindowA("Progman", nullptr) == 0; }, 5000, 20);
    }
  }
  // The package of this build in the root's "package" folder. With `few`
  // only two of the named prompts (and those read by a bare name) are in
  // it: the wave converter runs once per prompt, a few keep the test short.
  std::string make_package(int disks, bool few = false) {
    const std::string dir = root_.host("package");
    std::string source = std::getenv("KOV_SOURCE_DIR");
    if (few) {
      std::string table;
      std::istringstream all(kovtest::slurp(source + "/tools/kovprompts/prompts.txt"));
      for (std::string line; std::getline(all, line);)
        if (line.rfind("GREETING|", 0) == 0 || line.rfind("NOANSWER|", 0) == 0 || line.find("|bare") != std::string::npos)
          table += line + "\n";
      root_.write("source/tools/kovprompts/prompts.txt", table);
      for (const char* f : {"faxdesk/report/REPORT.INI", "install/package/OMDESK.INI.in"})
        root_.write(std::string("source/") + f, kovtest::slurp(source + "/" + f));
      source = root_.host("source");
    }
    std::vector<std::string> argv = {e2e::bin_dir() + "/kovpackage", e2e::bin_dir(), source, KOV_PROMPTS_WAVE, dir};
    if (disks == 2) argv.insert(argv.end(), {"--disks", "2"});
    std::string out;
    EXPECT_EQ(run(argv, {}, 120000, &out), 0) << out;
    return dir;
  }
  // The root's ports and the package as drive D:; the Program Manager comes
  // from the package.
  void platform(const std::string& link, const std::string& drive_d) {
    root_.write("platform.ini", "[COMM]\nCOM1=" + root_.host("no-tty1") + "\nCOM2=" + link + "\nCOM3=" +
                                    root_.host("no-tty3") + "\nCOM4=" + root_.host("no-tty4") + "\n[DRIVES]\nD=" +
                                    drive_d + "\n");
  }
  std::string ini(const std::string& rel, const char* section, const char* key) {
    std::string out;
    run({"/usr/bin/crudini", "--get", root_.host(rel), section, key}, {}, 10000, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  std::string head(const std::string& rel, size_t n) { return kovtest::slurp(root_.host(rel)).substr(0, n); }

  kovtest::TempRoot root_;
  // Nothing of the build: the package carries what setup and OMDESK load.
  const std::vector<std::string> alone_ = {"KOV_BIN_DIR=", "LD_LIBRARY_PATH="};
};

TEST_F(Package, SetupInstallsAndStartRunsOmdeskToTheIdleLine) {
  const std::string pkg = make_package(1, true);
  ASSERT_TRUE(fs::exists(pkg + "/SETUP.EXE"));
  std::set<std::string> prompts;
  for (const auto& e : fs::directory_iterator(pkg + "/SCRIPT1")) prompts.insert(e.path().filename().string());
  ASSERT_EQ(prompts, (std::set<std::string>{"GREETING.WAV", "NOANSWER.WAV", "PHONE.WAV", "RINGING.WAV"}));
  e2e::SimLine sim(4, "family3", 3);
  ASSERT_TRUE(sim.ctl().connected()) << sim.log();
  platform(sim.link(), pkg);
  const auto before = insttest::tree(root_.path());

  // Proceed, user information (COM2, the modem found), the final dialog's
  // Start; OMDESK's own first dialog (Start Up) takes the next OK. With the
  // trace (-D), which tells where the progress meter ended.
  std::vector<std::string> env = alone_;
  env.push_back("KOV_UI_ANSWERS=1,1,112,1");
  // OMDESK goes on after setup has ended: it writes to its own log in the
  // root's runtime folder, never to setup's streams.
  Process setup({pkg + "/SETUP.EXE", "-D"}, env);
  const std::string omdesk_log = root_.host(".kovrun/omdesk.log");
  auto omdesk_said = [&] { return fs::exists(omdesk_log) ? kovtest::slurp(omdesk_log) : std::string(); };
  ASSERT_TRUE(e2e::wait_until([&] { return omdesk_said().find("omdesk: line 1 ready") != std::string::npos ||
                                           (setup.ended() && setup.code() != 0); },
                              150000, 100))
      << setup.output() << omdesk_said();
  ASSERT_EQ(setup.wait(30000), 0) << setup.output();
  EXPECT_EQ(setup.output().find("omdesk:"), std::string::npos) << setup.output();

  // Detection found the PhoneBlaster: its settings and builds.
  EXPECT_EQ(ini("c/ORMENTEL/DATA/OMDESK.INI", "HARDWARE", "VENDOR"), "3");
  // The meter ended full: the package's install size of the chipset is what
  // setup counted (every byte expanded, each prompt converted once more).
  // The space the package asks for is in bytes, the largest chipset's.
  const std::string trace = kovtest::slurp(root_.host("c/WINDOWS/SETUP.deb"));
  auto traced = [&](const std::string& key) {
    const size_t at = trace.rfind("\n" + key);
    return at == std::string::npos ? -1ll : std::atoll(trace.c_str() + at + 1 + key.size());
  };
  EXPECT_GT(traced("install size="), 0) << trace;
  EXPECT_EQ(traced("progress="), traced("install size=")) << trace;
  EXPECT_GE(std::atoll(ini("package/INSTALL.INI", "GENERAL", "DISKSPACE").c_str()), traced("install size="));
  fs::remove(root_.host("c/WINDOWS/SETUP.deb"));
  // Programs copied in can be run by all who may read them.
  struct stat st {};
  ASSERT_EQ(stat(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE").c_str(), &st), 0);
  EXPECT_EQ((st.st_mode & 0111) << 2, st.st_mode & 0444) << std::oct << st.st_mode;
  EXPECT_EQ(ini("c/ORMENTEL/DATA/OMDESK.INI", "KOVFAX1", "COMPORT"), "2");
  EXPECT_EQ(ini("c/WINDOWS/FAX.INI", "FAX", "PATH"), "C:\\ORMENTEL\\");
  EXPECT_TRUE(root_.exists("c/ORMENTEL/PROGRAM/KOVSB95.DLL"));
  EXPECT_TRUE(root_.exists("c/ORMENTEL/PROGRAM/libkovul.so"));
  EXPECT_EQ(ini("platform.ini", "Modules", "KOVSB95"), "kovsb95_adpcm");
  // The prompts: coded by the wave converter during setup, the bare ones
  // at package time; their texts out of txt.pck; only the ring sounds stay WAVE.
  EXPECT_EQ(head("c/ORMENTEL/SCRIPT1/GREETING.VOX", 5), "ROCK ");
  EXPECT_EQ(head("c/ORMENTEL/SCRIPT1/SDTMF1", 5), "ROCK ");
  EXPECT_NE(kovtest::slurp(root_.host("c/ORMENTEL/SCRIPT1/GREETING.TXT")).find("answering service"), std::string::npos);
  int waves = 0;
  for (const auto& e : fs::directory_iterator(root_.host("c/ORMENTEL/SCRIPT1")))
    if (e.path().extension() == ".WAV") ++waves;
  EXPECT_EQ(waves, 2);
  std::string q;
  EXPECT_EQ(run({e2e::bin_dir() + "/kovsvc", "query", "Quorvane Comm. Fax Server"}, {}, 10000, &q), 0) << q;
  // The service tool, which starts the print service with the machine, is
  // installed beside the programs and runs there with nothing of the build.
  ASSERT_EQ(stat(root_.host("c/ORMENTEL/PROGRAM/kovsvc").c_str(), &st), 0);
  EXPECT_EQ((st.st_mode & 0111) << 2, st.st_mode & 0444) << std::oct << st.st_mode;
  EXPECT_EQ(run({root_.host("c/ORMENTEL/PROGRAM/kovsvc"), "query", "Quorvane Comm. Fax Server"}, alone_, 10000, &q), 0)
      << q;
  const auto omdesk = insttest::running(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  ASSERT_EQ(omdesk.size(), 1u);

  // WAVE export and import of the default family: the installation's own
  // converter (which OMDESK starts) and the build's, which finds the coder the
  // installation names; sox reads what they write.
  std::string out;
  const std::string wave = root_.host("work/greeting.wav");
  fs::create_directories(root_.host("work"));
  ASSERT_EQ(run({root_.host("c/ORMENTEL/PROGRAM/KOVWAVE.EXE"), "28674", "C:\\ORMENTEL\\SCRIPT1\\GREETING.VOX", wave},
                alone_, 30000, &out),
            0)
      << out;
  ASSERT_EQ(run({"/usr/bin/soxi", "-D", wave}, {}, 10000, &out), 0) << out;
  EXPECT_GT(std::stod(out), 0.5) << out;
  ASSERT_EQ(run({root_.host("c/ORMENTEL/PROGRAM/KOVWAVE.EXE"), "28673", wave, "C:\\ORMENTEL\\SCRIPT1\\MINE.VOX", "4"},
                alone_, 30000, &out),
            0)
      << out;
  EXPECT_EQ(head("c/ORMENTEL/SCRIPT1/MINE.VOX", 5), "ROCK ");
  ASSERT_EQ(run({e2e::bin_dir() + "/kovwave", "28674", "C:\\ORMENTEL\\SCRIPT1\\MINE.VOX", wave}, alone_, 30000, &out), 0)
      << out;
  ASSERT_EQ(run({"/usr/bin/soxi", "-D", wave}, {}, 10000, &out), 0) << out;
  EXPECT_GT(std::stod(out), 0.5) << out;

  // While OMDESK runs, the uninstaller removes nothing and says why.
  std::vector<std::string> uninstall = alone_;
  uninstall.push_back("KOV_UI_ANSWERS=6,1");
  {
    const auto kept = insttest::tree(root_.path());
    ASSERT_EQ(run({root_.host("c/WINDOWS/OMUNINST.EXE")}, uninstall, 60000, &out), 940 & 0xFF) << out;
    EXPECT_EQ(out, "omuninst: 940 The installation cannot be removed.\n"
                   "omuninst: C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE (" + root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE") +
                       ") is running (process " + std::to_string(omdesk[0]) + "): end OMDESK and the other programs of "
                       "the suite, then run the uninstaller again; nothing has been removed\n");
    EXPECT_EQ(insttest::tree(root_.path()), kept);
    EXPECT_EQ(run({e2e::bin_dir() + "/kovsvc", "query", "Quorvane Comm. Fax Server"}, {}, 10000, &q), 0) << q;
  }

  // OMDESK ends; the uninstaller setup left in the Windows folder (with the
  // platform in itself, nothing of the build) and the root's next start take
  // away what setup put there; the Program Manager the platform started for
  // setup ends with it.
  kill(omdesk[0], SIGTERM);
  ASSERT_TRUE(e2e::wait_until([&] { return insttest::running(root_.host("c/ORMENTEL/PROGRAM/OMDESK.EXE")).empty(); },
                              20000, 50));
  ASSERT_EQ(insttest::running(pkg + "/kovprogman").size(), 1u);
  ASSERT_EQ(run({"/bin/sh", "-c", "ldd " + root_.host("c/WINDOWS/OMUNINST.EXE") + " | grep 'not found\\|kovplatform'"},
                {}, 10000, &out),
            1)
      << out;
  ASSERT_EQ(run({root_.host("c/WINDOWS/OMUNINST.EXE")}, uninstall, 60000, &out), 0) << out;
  EXPECT_TRUE(e2e::wait_until([&] { return insttest::running(pkg + "/kovprogman").empty(); }, 10000, 50));
  ASSERT_EQ(run({e2e::bin_dir() + "/kovsvc", "boot"}, {}, 30000, &out), 0) << out;
  EXPECT_NE(run({e2e::bin_dir() + "/kovsvc", "query", "Quorvane Comm. Fax Server"}, {}, 10000, &q), 0) << q;
  EXPECT_FALSE(root_.exists("c/ORMENTEL"));
  EXPECT_FALSE(fs::exists(root_.host("xdg/applications/kov-OMDESK")));
  EXPECT_EQ(insttest::tree(root_.path()), before) << out;
}

TEST_F(Package, CancelAtTheSecondDiskEndsQuietly) {
  const std::string pkg = make_package(2);
  ASSERT_TRUE(fs::exists(pkg + "/DISK2/2.txt"));
  ASSERT_TRUE(fs::exists(pkg + "/DISK2/lastdisk.txt"));
  ASSERT_FALSE(fs::exists(pkg + "/DISK1/lastdisk.txt"));
  // A fax modem on COM2; Cancel at the prompt for disk 2.
  e2e::SimLine sim(4, "fax", 98);
  ASSERT_TRUE(sim.ctl().connected()) << sim.log();
  platform(sim.link(), pkg + "/DISK1");
  std::vector<std::string> env = alone_;
  env.push_back("KOV_UI_ANSWERS=1,1,2");
  std::string out;
  EXPECT_EQ(run({pkg + "/DISK1/SETUP.EXE"}, env, 60000, &out), 2100 % 256) << out;  // the exit code's low byte
  // Disk 1 was expanded, nothing of disk 2; no failure was shown.
  EXPECT_TRUE(root_.exists("c/ORMENTEL/PROGRAM/OMDESK.EXE"));
  EXPECT_FALSE(root_.exists("c/ORMENTEL/SCRIPT1/GREETING.VOX"));
  EXPECT_EQ(out.find("2100"), std::string::npos) << out;
}

// The package maker writes into no folder in use, and a part it cannot read
// fails the package with its name.
TEST_F(Package, TheMakerRefusesAFolderInUseAndAMissingPart) {
  const std::string kov = e2e::bin_dir() + "/kovpackage";
  root_.write("used/keep.txt", "mine");
  std::string out;
  EXPECT_EQ(run({kov, e2e::bin_dir(), std::getenv("KOV_SOURCE_DIR"), KOV_PROMPTS_WAVE, root_.host("used")}, {}, 60000,
                &out),
            1);
  EXPECT_NE(out.find("is not empty"), std::string::npos) << out;
  EXPECT_EQ(root_.read("used/keep.txt"), "mine");
  EXPECT_EQ(run({kov, e2e::bin_dir(), std::getenv("KOV_SOURCE_DIR"), root_.host("no-prompts"), root_.host("pkg")}, {},
                60000, &out),
            1);
  EXPECT_NE(out.find("cannot read " + root_.host("no-prompts")), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(root_.host("pkg")));
  EXPECT_EQ(run({kov, "--disks"}, {}, 10000, &out), 2);
}

}  // namespace

// The companion programs across processes. The shell's task code finds its
// programs in the folder of its own module, so the test copies itself into
// a temporary installation beside the companion stand-in (as KOVFAX.EXE and
// QVIEWER.EXE) and runs the copy: there the shell side starts, stops,
// resumes and closes the companions, waits for their windows, and runs a
// data program with the line released. The outer test checks that the copy
// passed and that no companion outlived it.
#include "e2e_support.h"
#include "kovtestfix.h"

#include "cmport.h"
#include "kovbd.h"
#include "kovul.h"
#include "omshell.h"
#include "omsupport.h"
#include "omtask.h"
#include "ormshell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildFlag = "KOV_TASK_CHILD";

WORD State(HULINFO ctx, LONG key) {
  WORD v = 99;
  BD_readitem(ctx, 5207, key, &v);
  return v;
}

// Waits (handling messages) until the companion reports the state.
bool StateBecomes(HULINFO ctx, LONG key, WORD want, int ms = 20000) {
  return kovtest::pump_until([&] { return State(ctx, key) == want; }, ms, 20);
}

// Processes whose command line names the folder (companions left behind).
int ProcessesUnder(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream f(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (cmd.find(folder) != std::string::npos) ++n;
  }
  return n;
}

fs::path g_program;  // C:\ORMENTEL seen from Linux, in the copy

ULERROR ChooseDataProgram(HULINFO, HWND, char* path, SHORT* cancelled) {
  std::snprintf(path, 81, "C:\\ORMENTEL\\DATAPROG");
  *cancelled = 0;
  return 0;
}
ULERROR CancelDataProgram(HULINFO, HWND, char* path, SHORT* cancelled) {
  path[0] = 0;
  *cancelled = 1;
  return 0;
}

// The shell's side, run in the copy.
void RunShellSide() {
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  ORM.ulinfo = ctx;
  WORD zero = 0;
  BD_writeitem(ctx, 5207, 1, &zero);
  BD_writeitem(ctx, 5207, 11, &zero);

  // The fax program: started, awaited until it reports running.
  ASSERT_EQ(ORM_starttask(ctx, 0, SW_SHOWMINIMIZED, 1), 0);
  EXPECT_EQ(State(ctx, 1), 1);
  HWND fax = 0;
  UL_programcheck(ctx, 1011, &fax);
  ASSERT_NE(fax, 0u);
  EXPECT_EQ(ORM_starttask(ctx, 0, SW_SHOWMINIMIZED, 1), 0);  // started already: nothing more
  HWND seen = 0;
  EXPECT_EQ(ORM_waittaskwindow(ctx, 1011, &seen), 0);
  EXPECT_EQ(seen, fax);

  // House cleaning's pause and resume.
  EXPECT_TRUE(ORM_checktaskidle(ctx));
  ASSERT_EQ(ORM_suspendtask(ctx, 0), 0);
  EXPECT_TRUE(StateBecomes(ctx, 1, 3));
  EXPECT_FALSE(ORM_checktaskidle(ctx));
  ASSERT_EQ(ORM_resumetask(ctx, 0), 0);
  EXPECT_TRUE(StateBecomes(ctx, 1, 1));

  // The local voice code's stop and start by class message.
  ASSERT_EQ(LV_stopfax(ctx), 0);
  EXPECT_EQ(State(ctx, 1), 3);
  ASSERT_EQ(LV_startfax(ctx), 0);
  EXPECT_EQ(State(ctx, 1), 1);

  // The viewer: started minimised and found by its window; asked again
  // while it runs, only shown.
  ASSERT_EQ(ORM_startviewer(ctx, 0), 0);
  HWND viewer = ORM_waitforviewer(ctx);
  ASSERT_NE(viewer, 0u);
  EXPECT_TRUE(StateBecomes(ctx, 11, 1));
  EXPECT_EQ(ORM_startviewer(ctx, SW_SHOWNORMAL), 0);

  // Command 720 (another program's word) ends the fax program.
  SHORT handled = 0;
  EXPECT_EQ(ORM_command(ctx, 720, 0, &handled), 0);
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(StateBecomes(ctx, 1, 0));
  // A fax program running as command 710 asked for it is ended by the
  // close's epilogue, with the viewer (the last task).
  ASSERT_GT(WinExec("C:\\ORMENTEL\\KOVFAX.EXE", SW_SHOWMINIMIZED), 31u);
  ASSERT_TRUE(StateBecomes(ctx, 1, 1));
  EXPECT_EQ(ORM_taskcommand(ctx, 710, 0, &handled), 0);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(taskStarted, 1);
  EXPECT_EQ(ORM_epilog(ctx), 0);
  EXPECT_EQ(taskStarted, 0);
  EXPECT_TRUE(StateBecomes(ctx, 1, 0));
  EXPECT_TRUE(StateBecomes(ctx, 11, 0));

  // Closing both again: nothing runs, nothing to do.
  EXPECT_EQ(ORM_endtask(ctx, 0), 0);
  EXPECT_EQ(ORM_endtask(ctx, 1), 0);
  EXPECT_EQ(ORM_endtask(ctx, 2), ORMERR_UNKNOWNCMD);

  // A fax program that reports a failed start: its code, or 13002 without one.
  WORD failed = ORM_TASKFAILED, code = 4711;
  BD_writeitem(ctx, 5207, 1, &failed);
  BD_writeitem(ctx, 5206, 1, &code);
  EXPECT_EQ(ORM_waittaskwindow(ctx, 1011, &seen), 4711);
  BD_writeitem(ctx, 5206, 1, &zero);
  EXPECT_EQ(ORM_waittaskwindow(ctx, 1011, &seen), 13002);
  BD_writeitem(ctx, 5207, 1, &zero);

  // The data program: cancelled, nothing happens; chosen, it runs in its
  // own folder with the line released and the line comes back after it.
  e2e::SimLine sim(8, "family3");
  ASSERT_TRUE(sim.ctl().connected());
  std::ofstream(fs::path(std::getenv("KOV_ROOT")) / "platform.ini") << "[COMM]\nCOM1=" << sim.link() << "\n";
  OM_global.COMPORT = 1;
  OM_global.TAPI = 0;
  CM_portnum = 1;
  ASSERT_EQ(CM_devopen(ctx), 0);
  ORM_setcommdialog(CancelDataProgram);
  EXPECT_EQ(ORM_runcommprogram(ctx), 0);
  EXPECT_EQ(OM_busy, 0);
  EXPECT_FALSE(fs::exists(g_program / "ran.txt"));
  ORM_setcommdialog(ChooseDataProgram);
  EXPECT_EQ(ORM_runcommprogram(ctx), 0);
  EXPECT_EQ(OM_busy, 0);
  std::ifstream ran(g_program / "ran.txt");
  std::string where;
  std::getline(ran, where);
  EXPECT_EQ(fs::path(where), fs::canonical(g_program));
  // The line is back: the modem answers through the reopened port.
  EXPECT_EQ(CM_devclose(ctx), 0);
  // A program that is not there is reported, and the line still comes back.
  fs::remove(g_program / "DATAPROG");
  ASSERT_EQ(CM_devopen(ctx), 0);
  EXPECT_EQ(ORM_runcommprogram(ctx), ORMERR_NOPROGRAM);
  char text[256] = "";
  UL_xgeterrormessage(ctx, ORMERR_NOPROGRAM, text);
  EXPECT_NE(std::string(text).find("Cannot find the program file - "), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("DATAPROG"), std::string::npos) << text;
  EXPECT_EQ(OM_busy, 0);
  EXPECT_EQ(CM_devclose(ctx), 0);
  // A program file that cannot be run (its interpreter is not there) is
  // reported in words, as WinExec's answer for it is (it was reported as
  // missing, and then by a number without a text).
  std::ofstream(g_program / "DATAPROG") << "#!" << (g_program / "no-such-shell").string() << "\n";
  fs::permissions(g_program / "DATAPROG", fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(CM_devopen(ctx), 0);
  EXPECT_EQ(ORM_runcommprogram(ctx), ORMERR_EXECBASE + 11);
  text[0] = 0;
  UL_xgeterrormessage(ctx, ORMERR_EXECBASE + 11, text);
  EXPECT_NE(std::string(text).find("not a valid program file"), std::string::npos) << text;
  EXPECT_EQ(OM_busy, 0);
  EXPECT_EQ(CM_devclose(ctx), 0);
  ORM_setcommdialog(nullptr);
  UL_close(ctx);
}

TEST(Companions, StartPauseResumeAndCloseAcrossProcesses) {
  if (std::getenv(kChildFlag)) {
    g_program = fs::path(std::getenv("KOV_ROOT")) / "c/ORMENTEL";
    RunShellSide();
    return;
  }
  kovtest::TempDir tmp("omtask");  // removed also when the test fails
  fs::path root = tmp.path();
  fs::path folder = root / "c/ORMENTEL";
  for (const char* d : {"DATA", "PROGRAM", "SEND", "RECEIVE", "TEMP"}) fs::create_directories(folder / d);
  fs::create_directories(root / "c/WINDOWS");
  std::ofstream(root / "c/WINDOWS/FAX.ini") << "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n";
  ASSERT_NE(std::getenv("KOV_BIN_DIR"), nullptr) << "run me through ctest";
  std::string bin = std::getenv("KOV_BIN_DIR");
  fs::copy_file(fs::read_symlink("/proc/self/exe"), folder / "taskshell");
  fs::copy_file(bin + "/kovcompanion", folder / "KOVFAX.EXE");
  fs::copy_file(bin + "/kovcompanion", folder / "QVIEWER.EXE");
  std::ofstream(folder / "DATAPROG") << "#!/bin/sh\npwd > ran.txt\n";
  fs::permissions(folder / "DATAPROG", fs::perms::owner_all, fs::perm_options::add);

  pid_t child = fork();
  if (child == 0) {
    setenv(kChildFlag, "1", 1);
    setenv("KOV_ROOT", root.c_str(), 1);
    // The copies find the suite's libraries where the build put them.
    const char* old = std::getenv("LD_LIBRARY_PATH");
    setenv("LD_LIBRARY_PATH", (bin + (old ? std::string(":") + old : std::string())).c_str(), 1);
    std::string exe = (folder / "taskshell").string();
    execl(exe.c_str(), exe.c_str(), "--gtest_filter=Companions.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  if (!kovtest::wait_until([&] { return waitpid(child, &status, WNOHANG) != 0; }, 180000, 100)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the shell side failed (its output is above)";
  EXPECT_EQ(ProcessesUnder(folder.string()), 0);
}

}  // namespace

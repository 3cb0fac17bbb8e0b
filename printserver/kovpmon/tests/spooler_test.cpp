// The spooler and the service in one process on the virtual clock, with a
// stand-in manager window of this test: hand-over, a busy or missing
// manager, page names, FAX.ini, ports, spooling of port files, and the
// service's states under its controls.
#include "pm_fixture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pmtest::Stream;

namespace {

struct Manager {
  HWND hwnd = 0;
  int docs = 0;
  WPARAM pages = 0;
  std::string name;
};
Manager* g_mgr = nullptr;

LRESULT manager_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == ORM_SPOOLDOC && g_mgr) {
    char name[100] = "";
    GlobalGetAtomName(static_cast<ATOM>(lp), name, sizeof name);
    g_mgr->name = name;
    g_mgr->pages = wp;
    ++g_mgr->docs;
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

}  // namespace

class Spooler : public pmtest::Pmon {
 protected:
  Manager mgr;
  void SetUp() override {
    Pmon::SetUp();
    g_mgr = &mgr;
    root.write("c/WINDOWS/SYSTEM/x", "");
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = manager_proc;
      wc.cbClsExtra = 4;
      wc.cbWndExtra = 8;
      wc.lpszClassName = KOVFAXMANAGER_CLASS;
      ASSERT_TRUE(RegisterClass(&wc));
      registered = true;
    }
    pm_monitor_setup({"FAX"}, "C:\\WINDOWS\\SYSTEM\\", "C:\\ORMENTEL\\TEMP\\", "C:\\ORMENTEL\\PROGRAM\\NONE.EXE");
    pm_state().spooler_stop = 0;
  }
  void TearDown() override {
    if (mgr.hwnd) DestroyWindow(mgr.hwnd);
    g_mgr = nullptr;
    Pmon::TearDown();
  }
  void open_manager(bool marked = true) {
    mgr.hwnd = CreateWindowEx(0, KOVFAXMANAGER_CLASS, "Ormentel Desk", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(mgr.hwnd, 0u);
    if (marked) SetClassLong(mgr.hwnd, 0, ORM_CLASSID);
  }
  void spool(const std::string& name, const std::string& stream) { root.write("c/ORMENTEL/SPOOL/" + name, stream); }
  bool spooled(const std::string& name) const { return root.exists("c/ORMENTEL/SPOOL/" + name); }
  static std::string two_pages() { return Stream::job().page().lines(3).ff().page().ff().end().s; }
};

TEST_F(Spooler, HandsDocumentsToTheManager) {
  open_manager();
  spool("S0000001.SPL", two_pages());
  spool("S0000002.SPL", Stream::job().end().s);  // no pages: not passed on
  spool("S0000003.SPL", "not a print stream");
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
  EXPECT_EQ(mgr.docs, 1);
  EXPECT_EQ(mgr.pages, 2u);
  EXPECT_EQ(mgr.name, "C:\\ORMENTEL\\TEMP\\W0000001");
  // The atom goes once the manager has taken the document.
  EXPECT_EQ(GlobalFindAtom("C:\\ORMENTEL\\TEMP\\W0000001"), 0);
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/W0000001.001"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/W0000001.002"));
  EXPECT_FALSE(spooled("S0000001.SPL"));
  EXPECT_FALSE(spooled("S0000002.SPL"));
  // A job that cannot be converted is kept aside, not lost.
  EXPECT_FALSE(spooled("S0000003.SPL"));
  EXPECT_TRUE(spooled("FAILED/S0000003.SPL"));
}

TEST_F(Spooler, StopKeepsTheJob) {
  open_manager();
  spool("S0000001.SPL", two_pages());
  pm_state().stopping = 1;
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);  // nothing taken while stopping
  EXPECT_EQ(mgr.docs, 0);
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000001.SPL"), two_pages());
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/W0000001.001"));
}

TEST_F(Spooler, BusyOrMissingManagerKeepsTheJob) {
  kovtest::VirtualClock clock;
  open_manager();
  SetWindowLong(mgr.hwnd, 4, 1);  // busy
  spool("S0000001.SPL", two_pages());
  DWORD t0 = GetTickCount();
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), PMERR_BUSY);
  EXPECT_GE(GetTickCount() - t0, 60000u);
  EXPECT_EQ(mgr.docs, 0);
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/W0000001.001"));
  EXPECT_TRUE(spooled("S0000001.SPL"));
  // Ready again: the kept job goes through under the next page name.
  SetWindowLong(mgr.hwnd, 4, 0);
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
  EXPECT_EQ(mgr.name, "C:\\ORMENTEL\\TEMP\\W0000002");
  // A program that starts but shows no manager window in 30 s.
  DestroyWindow(mgr.hwnd);
  mgr.hwnd = 0;
  pm_monitor_setup({"FAX"}, "C:\\WINDOWS\\SYSTEM\\", "C:\\ORMENTEL\\TEMP\\", "/bin/true");
  spool("S0000004.SPL", two_pages());
  t0 = GetTickCount();
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), ULERR_USERABORT);
  EXPECT_GE(GetTickCount() - t0, 30000u);
  EXPECT_TRUE(spooled("S0000004.SPL"));
  // A program that cannot be started at all.
  pm_monitor_setup({"FAX"}, "C:\\WINDOWS\\SYSTEM\\", "C:\\ORMENTEL\\TEMP\\", "C:\\ORMENTEL\\PROGRAM\\NONE.EXE");
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 2);
  EXPECT_TRUE(spooled("S0000004.SPL"));
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/W0000004.001"));
}

// An installation in a folder with a blank (C:\My Fax\): the service starts
// OMDESK, and the programs of "Start Program", by their whole names.
TEST_F(Spooler, ProgramsInAFolderWithABlankAreStartedWhole) {
  kovtest::VirtualClock clock;
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\My Fax\r\n");
  root.write("c/My Fax/DATA/x", "");
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  UL_setpathname(ctx, "KOVPMON", 11);
  const std::string started = root.host("started");
  for (const char* name : {"OMDESK.EXE", "TOOL.EXE"}) {
    const std::string file = std::string("c/My Fax/PROGRAM/") + name;
    root.write(file, "#!/bin/sh\necho \"$0\" >> '" + started + "'\n");
    std::filesystem::permissions(root.host(file), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  }
  char ini[UL_PATHSIZE] = "";
  ASSERT_EQ(UL_getpathname(ctx, ini, ULPATH_INI), 0);
  ASSERT_TRUE(WritePrivateProfileString("KOVPMON", "Start Program", "TOOL", ini));
  EXPECT_EQ(DAE_startprog(ctx), 0);
  std::string workdir, program;
  ASSERT_EQ(DAE_ReadFaxIni(ctx, &workdir, &program), 0);
  EXPECT_EQ(program, "C:\\My Fax\\PROGRAM\\OMDESK.EXE");
  pm_monitor_setup({"FAX"}, "C:\\WINDOWS\\SYSTEM\\", workdir, program);
  HWND w = 0;
  // Started (it shows no manager window: the wait's end).
  EXPECT_EQ(DAE_starttask(ctx, &w), ULERR_USERABORT);
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(root.read("started"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_TRUE(kovtest::wait_until([&] { return lines().size() >= 2; }, 20000, 5));
  EXPECT_EQ(lines(), (std::vector<std::string>{root.host("c/My Fax/PROGRAM/OMDESK.EXE"),
                                                root.host("c/My Fax/PROGRAM/TOOL.EXE")}));
}

// A document the manager did not take (it could not be started) waits in
// SPOOL\ with its reason in the note beside the port files, and goes to the
// first manager window that comes, with no new print to wake the spooler;
// the note goes with it. From the port file on, the note says where the
// document is, for the fax printer's backend.
TEST_F(Spooler, AWaitingDocumentGoesToTheManagerThatComes) {
  root.write("c/WINDOWS/SYSTEM/FAX", two_pages());
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  const std::string note = "c/WINDOWS/SYSTEM/" PM_WAITNOTE;
  EXPECT_FALSE(root.exists("c/WINDOWS/SYSTEM/FAX"));
  EXPECT_EQ(root.read(note), "the fax print service has taken the fax and hands it to OMDESK\n");
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  pm_set_stop_event(stop);
  HANDLE spooler = CreateThread(nullptr, 0, DAE_Spooler, reinterpret_cast<void*>(static_cast<UINT_PTR>(ctx)), 0, nullptr);
  ASSERT_NE(spooler, 0u);
  const std::string why = "the fax waits in the fax print service for OMDESK, which did not take it (OMDESK cannot be "
                          "started: there is no program C:\\ORMENTEL\\PROGRAM\\NONE.EXE (" +
                          root.host("c/ORMENTEL/PROGRAM/NONE.EXE") + ")); it goes to OMDESK as soon as OMDESK runs\n";
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read(note) == why; }, 20000, 5)) << root.read(note);
  EXPECT_TRUE(spooled("S0000000.SPL"));
  EXPECT_EQ(mgr.docs, 0);
  open_manager();
  EXPECT_TRUE(kovtest::pump_until([&] { return mgr.docs == 1; }, 30000)) << "the manager that came got nothing";
  EXPECT_EQ(mgr.pages, 2u);
  // Once the manager has it, the spool file and then the note go.
  EXPECT_TRUE(kovtest::wait_until([&] { return !spooled("S0000000.SPL") && !root.exists(note); }, 20000, 5))
      << root.read(note);
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(spooler, 20000), WAIT_OBJECT_0);
  CloseHandle(spooler);
  pm_set_stop_event(0);
  CloseHandle(stop);
}

// A job cancelled in CUPS leaves a request beside the port files with the
// job's key (the backend's mark names whose port file is there): a port file
// not yet taken is withdrawn by the monitor, a spooled document (its key
// kept beside it) by the spooler before the hand-over, also while it waits
// for a manager; the request goes with what it withdrew. Another job's
// request touches nothing.
TEST_F(Spooler, ACancelledJobNeverReachesTheManager) {
  const std::string sys = "c/WINDOWS/SYSTEM/", key = "Fax\n4\nuser\nbars.pdf\nurn:uuid:4\n";
  const std::string note = sys + PM_WAITNOTE;
  open_manager();
  // Cancelled before the monitor took the port file.
  root.write(sys + PM_JOBMARK, key);
  root.write(sys + "FAX", two_pages());
  root.write(sys + PM_CANCELPREFIX "4", key);
  root.write(sys + PM_CANCELPREFIX "9", "Fax\n9\nuser\nother\nurn:uuid:9\n");
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  EXPECT_FALSE(root.exists(sys + "FAX"));
  int documents = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.host("c/ORMENTEL/SPOOL")))
    documents += e.path().extension() == ".SPL";
  EXPECT_EQ(documents, 0);
  EXPECT_FALSE(root.exists(sys + PM_CANCELPREFIX "4"));
  EXPECT_FALSE(root.exists(sys + PM_JOBMARK)) << "the cancelled job's mark stayed";
  EXPECT_TRUE(root.exists(sys + PM_CANCELPREFIX "9"));
  // Taken, then cancelled: the document keeps its job's key and goes
  // before the hand-over; the note goes with the last document.
  root.write(sys + PM_JOBMARK, key);
  root.write(sys + "FAX", two_pages());
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  ASSERT_TRUE(spooled("S0000000.SPL"));
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000000.JOB"), key);
  root.write(sys + PM_CANCELPREFIX "4", key);
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
  EXPECT_EQ(mgr.docs, 0);
  EXPECT_FALSE(spooled("S0000000.SPL"));
  EXPECT_FALSE(spooled("S0000000.JOB"));
  EXPECT_FALSE(root.exists(sys + PM_CANCELPREFIX "4"));
  EXPECT_FALSE(root.exists(note));
  // A document whose job goes on is handed over, its key with it.
  root.write(sys + PM_JOBMARK, "Fax\n5\nuser\nbars.pdf\nurn:uuid:5\n");
  root.write(sys + "FAX", two_pages());
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
  EXPECT_EQ(mgr.docs, 1);
  EXPECT_FALSE(spooled("S0000001.SPL"));
  EXPECT_FALSE(spooled("S0000001.JOB"));
  EXPECT_TRUE(root.exists(sys + PM_CANCELPREFIX "9"));

  // Waiting for a manager that cannot be started, then cancelled: the
  // spooler withdraws it at its next look, and the note goes.
  DestroyWindow(mgr.hwnd);
  mgr.hwnd = 0;
  root.write(sys + PM_JOBMARK, key);
  root.write(sys + "FAX", two_pages());
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  pm_set_stop_event(stop);
  HANDLE spooler = CreateThread(nullptr, 0, DAE_Spooler, reinterpret_cast<void*>(static_cast<UINT_PTR>(ctx)), 0, nullptr);
  ASSERT_NE(spooler, 0u);
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read(note).find("did not take it") != std::string::npos; }, 20000, 5))
      << root.read(note);
  root.write(sys + PM_CANCELPREFIX "4", key);
  EXPECT_TRUE(kovtest::wait_until([&] { return !spooled("S0000002.SPL") && !root.exists(note); }, 20000, 5))
      << root.read(note);
  EXPECT_FALSE(root.exists(sys + PM_CANCELPREFIX "4"));
  open_manager();
  EXPECT_FALSE(kovtest::pump_until([&] { return mgr.docs == 2; }, 1000)) << "the cancelled document was handed over";
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(spooler, 20000), WAIT_OBJECT_0);
  CloseHandle(spooler);
  pm_set_stop_event(0);
  CloseHandle(stop);
}

// A job cancelled while the manager is busy (or while it starts) is
// withdrawn before the hand-over once the manager is free: the document was
// never the manager's.
TEST_F(Spooler, AJobCancelledWhileTheManagerIsBusyIsNotHandedOver) {
  const std::string sys = "c/WINDOWS/SYSTEM/", key = "Fax\n4\nuser\nbars.pdf\nurn:uuid:4\n";
  open_manager();
  SetWindowLong(mgr.hwnd, 4, 1);  // busy
  root.write(sys + PM_JOBMARK, key);
  root.write(sys + "FAX", two_pages());
  ASSERT_EQ(DAE_WritePortToSpool(ctx), 0);
  ASSERT_TRUE(spooled("S0000000.SPL"));
  std::atomic<bool> done{false};
  std::thread spooler([&] {
    EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
    done = true;
  });
  // Converted: the spooler waits for the busy manager.
  EXPECT_TRUE(kovtest::pump_until([&] { return root.exists("c/ORMENTEL/TEMP/W0000001.002"); }, 20000));
  root.write(sys + PM_CANCELPREFIX "4", key);
  SetWindowLong(mgr.hwnd, 4, 0);
  EXPECT_TRUE(kovtest::pump_until([&] { return done.load(); }, 20000));
  spooler.join();
  EXPECT_EQ(mgr.docs, 0) << "the cancelled job was handed over";
  EXPECT_FALSE(spooled("S0000000.SPL"));
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/W0000001.001"));
  EXPECT_FALSE(root.exists(sys + PM_CANCELPREFIX "4"));
}

// Only a request the backend wrote is carried out: a plain file named for a
// job, of the folder's owner. What another local user may put beside the
// port files withdraws nothing and never holds the monitor: a link to the
// job's mark, a folder, a FIFO whose writer stays, a name whose backslashes
// lead out of the folder (to a file holding the key, which stays), a
// request of another user.
TEST_F(Spooler, ARequestTheBackendDidNotWriteWithdrawsNothing) {
  const std::string sys = "c/WINDOWS/SYSTEM/", key = "Fax\n4\nuser\nbars.pdf\nurn:uuid:4\n";
  root.write(sys + PM_JOBMARK, key);
  root.write(sys + "FAX", two_pages());
  std::filesystem::create_symlink(PM_JOBMARK, root.host(sys + PM_CANCELPREFIX "4"));
  std::filesystem::create_directory(root.host(sys + PM_CANCELPREFIX "5"));
  root.write("c/KEYFILE", key);
  root.write(sys + PM_CANCELPREFIX "\\..\\..\\KEYFILE", "");
  const std::string fifo = root.host(sys + PM_CANCELPREFIX "6");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // a writer that never writes
  ASSERT_GE(writer, 0);
  root.write(sys + PM_CANCELPREFIX "7", key);
  const bool other_user = chown(root.host(sys + PM_CANCELPREFIX "7").c_str(), 65534, 65534) == 0;
  if (!other_user) std::filesystem::remove(root.host(sys + PM_CANCELPREFIX "7"));
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    EXPECT_EQ(DAE_WritePortToSpool(ctx), 0);
    done = true;
  });
  const bool returned = kovtest::wait_until([&] { return done.load(); }, 10000, 5);
  close(writer);  // lets a read that hangs go on
  monitor.join();
  EXPECT_TRUE(returned) << "the monitor hung on a FIFO";
  EXPECT_TRUE(spooled("S0000000.SPL")) << "the job's document was withdrawn";
  EXPECT_TRUE(root.exists("c/KEYFILE")) << "a file outside the folder was removed";
  EXPECT_TRUE(root.exists(sys + PM_JOBMARK));
  // The spooled document is not withdrawn by them either.
  open_manager();
  EXPECT_EQ(DAE_ProcessSpoolFiles(ctx), 0);
  EXPECT_EQ(mgr.docs, 1);
}

TEST_F(Spooler, PageNamesAndFaxIni) {
  std::string base;
  root.write("c/ORMENTEL/TEMP/kovdrv.unq", std::string("\x7F\x96\x98\x00", 4));  // 9999999
  ASSERT_EQ(DAE_NewPageName(ctx, "C:\\ORMENTEL\\TEMP\\", &base), 0);
  EXPECT_EQ(base, "C:\\ORMENTEL\\TEMP\\W0000000");
  ASSERT_EQ(DAE_NewPageName(ctx, "C:\\ORMENTEL\\TEMP\\", &base), 0);
  EXPECT_EQ(base, "C:\\ORMENTEL\\TEMP\\W0000001");
  EXPECT_EQ(root.read("c/ORMENTEL/TEMP/kovdrv.unq"), std::string("\x01\x00\x00\x00", 4));

  std::string work, program;
  struct Case {
    const char* ini;
    ULERROR rc;
    const char* work;
    const char* program;
  } cases[] = {
      {"NAME=OMDESK\r\nPATH=C:\\ORMENTEL", 0, "C:\\ORMENTEL\\TEMP\\", "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE"},
      {"NAME=OMDESK\r\nWORKPATH=C:\\WORK\r\nPROGRAM=C:\\X\\M.EXE", 0, "C:\\WORK\\", "C:\\X\\M.EXE"},
      {"NAME=OMDESK\r\nWORKPATH=C:\\RO\r\nPATH=C:\\ORMENTEL\\", 0, "C:\\ORMENTEL\\TEMP\\", "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE"},
      {"NAME=OMDESK\r\nWORKPATH=C:\\NOWHERE\r\nPATH=C:\\NONE", 0, "C:\\WINDOWS\\TEMP\\", "C:\\NONE\\PROGRAM\\OMDESK.EXE"},
      {"PATH=C:\\ORMENTEL", PMERR_NONAME, "", ""},
      {"NAME=OMDESK", PMERR_NOPATH, "", ""},
  };
  root.write("c/WORK/x", "");
  root.write("c/RO/x", "");
  ASSERT_EQ(chmod(root.host("c/RO").c_str(), 0555), 0);
  const bool root_user = geteuid() == 0;  // root writes anywhere
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    if (root_user && std::string(c.ini).find("RO") != std::string::npos) continue;
    root.write("c/WINDOWS/FAX.ini", std::string("[FAX]\r\n") + c.ini + "\r\n");
    EXPECT_EQ(DAE_ReadFaxIni(ctx, &work, &program), c.rc);
    EXPECT_EQ(work, c.work);
    EXPECT_EQ(program, c.program);
  }
  chmod(root.host("c/RO").c_str(), 0755);
  EXPECT_FALSE(root.exists("c/WORK/kovdrv.tst"));
}

TEST_F(Spooler, PortsAndPortFiles) {
  root.write("platform.ini", "[PRINTERPORTS]\r\nFax=KOV NT Fax Printer,FAX\r\nFax copy=kov nt fax printer,fax\r\n"
                             "Office=KOV NT Fax Printer,FAX2\r\nOther=Some Driver,LPT1\r\n");
  std::vector<std::string> ports;
  ASSERT_EQ(DAE_GetPrinterPorts(ctx, PM_DRIVERNAME, &ports), 0);
  EXPECT_EQ(ports, (std::vector<std::string>{"FAX", "FAX2"}));
  pm_monitor_setup(ports, "C:\\WINDOWS\\SYSTEM\\", "C:\\ORMENTEL\\TEMP\\", "");
  root.write("c/WINDOWS/SYSTEM/FAX", "first job");
  root.write("c/WINDOWS/SYSTEM/FAX2", "second job");
  FILETIME seen{};
  HANDLE h = CreateFile("C:\\WINDOWS\\SYSTEM\\FAX2", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  GetFileTime(h, nullptr, nullptr, &seen);
  CloseHandle(h);
  EXPECT_EQ(DAE_WritePortToSpool(ctx), 0);
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000000.SPL"), "first job");
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000001.SPL"), "second job");
  EXPECT_FALSE(root.exists("c/WINDOWS/SYSTEM/FAX"));
  EXPECT_FALSE(root.exists("c/ORMENTEL/SPOOL/S0000001.TMP"));
  // A port file with the time last seen is not spooled again; a new one is.
  root.write("c/WINDOWS/SYSTEM/FAX2", "same time");
  h = CreateFile("C:\\WINDOWS\\SYSTEM\\FAX2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  SetFileTime(h, nullptr, nullptr, &seen);
  CloseHandle(h);
  root.write("c/WINDOWS/SYSTEM/FAX", "again");
  EXPECT_EQ(DAE_WritePortToSpool(ctx), 0);
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000002.SPL"), "again");
  EXPECT_FALSE(root.exists("c/ORMENTEL/SPOOL/S0000003.SPL"));
  EXPECT_TRUE(root.exists("c/WINDOWS/SYSTEM/FAX2"));
}

// The whole service on its threads: start, a job through the port, pause,
// continue, stop.
TEST_F(Spooler, ServiceStatesUnderControls) {
  root.write("platform.ini", "[PRINTERPORTS]\r\nFax=KOV NT Fax Printer,FAX\r\n");
  open_manager();
  HANDLE svc = CreateThread(nullptr, 0, [](void*) -> DWORD { return DAE_ServiceMain(); }, nullptr, 0, nullptr);
  auto pump_until = [&](const std::function<bool()>& done, int ms = 20000) {
    return kovtest::wait_until([&] {
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      return done();
    }, ms);
  };
  ASSERT_TRUE(pump_until([] { return pm_current_state() == SERVICE_RUNNING; }));
  // The watched port is ready in the spooler while the service runs.
  DWORD status = 9, severity = 9;
  EXPECT_FALSE(kovplat::spool::port_status("FAX", &status, &severity, nullptr));
  root.write("c/WINDOWS/SYSTEM/FAX", two_pages());
  ASSERT_TRUE(pump_until([&] { return mgr.docs == 1; }));
  EXPECT_EQ(mgr.pages, 2u);
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_PAUSE);
  EXPECT_EQ(pm_current_state(), SERVICE_PAUSED);
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_PAUSE);  // no change
  EXPECT_EQ(pm_current_state(), SERVICE_PAUSED);
  // While paused a port file stays where it is.
  root.write("c/WINDOWS/SYSTEM/FAX", two_pages());
  EXPECT_FALSE(pump_until([&] { return mgr.docs == 2; }, 300));
  EXPECT_TRUE(root.exists("c/WINDOWS/SYSTEM/FAX"));
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_CONTINUE);
  EXPECT_EQ(pm_current_state(), SERVICE_RUNNING);
  ASSERT_TRUE(pump_until([&] { return mgr.docs == 2; }));
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_INTERROGATE);
  EXPECT_EQ(pm_current_state(), SERVICE_RUNNING);
  // A stop while paused ends the parked monitor too.
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_PAUSE);
  DAE_ServiceCtrlHandler(SERVICE_CONTROL_STOP);
  EXPECT_EQ(pm_current_state(), SERVICE_STOPPED);
  EXPECT_EQ(WaitForSingleObject(svc, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(svc, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(svc);
  EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/KOVPMON.DEB"));
  // Stopped, the port is offline with an error.
  ASSERT_TRUE(kovplat::spool::port_status("FAX", &status, &severity, nullptr));
  EXPECT_EQ(status, PORT_STATUS_OFFLINE);
  EXPECT_EQ(severity, PORT_STATUS_TYPE_ERROR);
}

// "Start Manager on Startup" with a manager that cannot be started: the
// service runs all the same, and a printed document waits saying why until
// a manager comes, which takes it.
TEST_F(Spooler, AManagerThatCannotStartLeavesTheServiceRunning) {
  root.write("platform.ini", "[PRINTERPORTS]\r\nFax=KOV NT Fax Printer,FAX\r\n");
  root.write("c/ORMENTEL/DATA/OMDESK.INI", "[KOVPMON]\r\nStart Manager on Startup=1\r\n");
  HANDLE svc = CreateThread(nullptr, 0, [](void*) -> DWORD { return DAE_ServiceMain(); }, nullptr, 0, nullptr);
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return pm_current_state() == SERVICE_RUNNING || WaitForSingleObject(svc, 0) == WAIT_OBJECT_0; }, 20000))
      << root.read("c/ORMENTEL/DATA/KOVPMON.DEB");
  EXPECT_EQ(pm_current_state(), SERVICE_RUNNING) << root.read("c/ORMENTEL/DATA/KOVPMON.DEB");
  if (pm_current_state() == SERVICE_RUNNING) {
    root.write("c/WINDOWS/SYSTEM/FAX", two_pages());
    const std::string note = "c/WINDOWS/SYSTEM/" PM_WAITNOTE;
    EXPECT_TRUE(kovtest::wait_until(
        [&] { return root.read(note).find("OMDESK cannot be started: there is no program") != std::string::npos; },
        20000, 5))
        << root.read(note);
    EXPECT_EQ(pm_current_state(), SERVICE_RUNNING);
    open_manager();
    EXPECT_TRUE(kovtest::pump_until([&] { return mgr.docs == 1; }, 30000)) << "the manager that came got nothing";
    DAE_ServiceCtrlHandler(SERVICE_CONTROL_STOP);
  }
  EXPECT_EQ(WaitForSingleObject(svc, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(svc, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(svc);
}

TEST_F(Spooler, ServiceWithoutFaxPrinterStops) {
  HANDLE svc = CreateThread(nullptr, 0, [](void*) -> DWORD { return DAE_ServiceMain(); }, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(svc, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(svc, &code);
  EXPECT_NE(code, 0u);
  EXPECT_EQ(pm_current_state(), SERVICE_STOPPED);
  CloseHandle(svc);
}

// Without the folder of the port files the service stops at once with the
// step that failed: the spooler thread that was already watching its own
// folder is woken to end, rather than left waiting until the process is
// ended without a word.
TEST_F(Spooler, ServiceWithoutPortFolderSaysWhy) {
  root.write("platform.ini", "[PRINTERPORTS]\r\nFax=KOV NT Fax Printer,FAX\r\n");
  std::filesystem::remove_all(root.path() + "/c/WINDOWS/SYSTEM");
  HANDLE svc = CreateThread(nullptr, 0, [](void*) -> DWORD { return DAE_ServiceMain(); }, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(svc, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(svc, &code);
  CloseHandle(svc);
  EXPECT_NE(code, 0u);
  EXPECT_EQ(pm_current_state(), SERVICE_STOPPED);
  const std::string trace = root.read("c/ORMENTEL/DATA/KOVPMON.DEB");
  EXPECT_NE(trace.find("in the port monitor watching the fold"), std::string::npos) << trace;
}

// The manager and the programs the monitor starts go on after it has ended:
// each begins with /dev/null as its input and its own log in the root's run
// folder as its output and error, none with the monitor's streams (they
// kept them: a monitor run by hand with its output piped held the pipe open
// as long as any of them ran). Each stand-in lists what it was given.
TEST_F(Spooler, TheProgramsTheMonitorStartsKeepNoneOfItsStreams) {
  kovtest::VirtualClock clock;
  const char* programs[] = {"MANAGER", "LISTA"};
  for (const std::string name : programs) {
    const std::string listed = root.host(name + ".std");
    root.write("c/ORMENTEL/PROGRAM/" + name + ".EXE",
               "#!/bin/sh\nfor fd in 0 1 2; do l=$(readlink /proc/$$/fd/$fd) || l=closed; printf '%s\\n' \"$l\" >> \"" +
                   listed + ".part\"; done\nmv \"" + listed + ".part\" \"" + listed + "\"\n");
    std::filesystem::permissions(root.host("c/ORMENTEL/PROGRAM/" + name + ".EXE"),
                                 std::filesystem::perms::owner_all);
  }
  root.write("c/ORMENTEL/DATA/OMDESK.INI", "[KOVPMON]\r\nStart Program=LISTA\r\n");
  pm_monitor_setup({"FAX"}, "C:\\WINDOWS\\SYSTEM\\", "C:\\ORMENTEL\\TEMP\\", "C:\\ORMENTEL\\PROGRAM\\MANAGER.EXE");
  HWND w = 0;
  EXPECT_EQ(DAE_starttask(ctx, &w), ULERR_USERABORT);  // the stand-in shows no window
  EXPECT_EQ(DAE_startprog(ctx), 0);
  const std::string run = (std::filesystem::canonical(root.path()) / ".kovrun").string();
  for (const std::string name : programs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(kovtest::wait_until([&] { return root.exists(name + ".std"); }, 20000, 10));
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(root.read(name + ".std"), "/dev/null\n" + run + "/" + lower + ".log\n" + run + "/" + lower + ".log\n");
  }
}

// The setup and uninstaller programs driven in process: a package folder
// made here, the KOVINS/KOVUNINS dialogs answered through the answer hook, a
// Program Manager window in this process.
#include "setup_ui.h"
#include "uninstall_ui.h"

#include "base/clock.h"
#include "kovins_ids.h"
#include "kovtestfix.h"
#include "progman_stub.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace inst;
namespace fs = std::filesystem;

// What the dialogs answer, by template id; a hook may also fill fields.
struct Answers {
  std::map<UINT, std::vector<int>> byid;  // answers taken in turn
  std::vector<UINT> seen;                 // dialogs and boxes in the order shown
  std::string target = "C:\\ORMENTEL";
  std::string username = "Ada Tester";
  int selection = 1;
  std::vector<int> boxes;  // message box answers taken in turn
  std::vector<std::string> texts;  // the message boxes' texts, in turn
  std::string startnote;   // the final dialog's word on the services' start
  std::string failure;     // the failure dialog's text
  std::string space;       // the proceed dialog's needed space
  int waitbox = -1;        // the waiting box under the user dialog: 1 enabled, 0 disabled
  bool waitmeter = false;  // a meter is drawn in it
  // The final dialog's "start the program" is pressed, with a stand-in
  // program in the installation that lists its 0-2 to this file.
  std::string start_listing;
};

struct Fixture {
  kovtest::TempRoot root;
  Answers a;
  HWND pm = 0;
  std::string bin = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  std::string old_run;

  Fixture() {
    kovplat::registry_set_machine_writable(true);
    // The user's runtime folder, without a systemd instance.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) old_run = run;
    setenv("XDG_RUNTIME_DIR", root.host("run").c_str(), 1);
    pm = progman_stub::create();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) { return answer(p); });
    // The package folder: one disk, no modem detection (the second entry of
    // the selection list), vendor 8's chipset files.
    pkg("KOVINS.DLL", kovtest::slurp(bin + "/libkovins.so"), false);
    pkg("KOVUNINS.DLL", kovtest::slurp(bin + "/libkovunins.so"));
    pkg("OMUNINST.EXE", "uninstaller");
    pkg("INSTALL.INI", "[GENERAL]\r\nWHICHPROGRAM=5\r\nVERSION=7.1\r\nDISKSPACE=2048000\r\n", false);
    pkg("FAX.LST", "    1 Find my modem\r\n    2 Any other modem\r\n", false);
    pkg("FAX.INI", "[FAX]\r\nNAME=OMDESK\r\nTITLE=OMDESK\r\n");
    pkg("COUNTRY/COUNTRY.LST", "1,United States\r\n44,United Kingdom\r\n", false);
    pkg("COUNTRY/COUNTRY.44", "[COUNTRY]\r\nCODE=44\r\n");
    pkg("ICONS.LST", "#OMDESK.EXE\r\n1\r\nOMDESK\r\n#OMDESK.EXE\r\nNOTEPAD.EXE\r\n*README.TXT\r\nRead Me\r\n\r\n", false);
    pkg("DATACHIP/FILESIZE.MB", "5000\r\n", false);
    pkg("DATACHIP/OMDESK.MB", "[GENERAL]\r\nVENDOR=8\r\n");
    pkg("PROGCHIP/OMDESK.EXE", "program");
    pkg("PROGCHIP/KOVSB95.PCT", kovtest::slurp(bin + "/libkovsb95_adpcm.so"));
    pkg("PROGCHIP/KOVSB95.ROC", kovtest::slurp(bin + "/libkovsb95_adpcm.so"));
    pkg("PROGRAM/KOVPMON.EXE", "service");
    pkg("DATA/README.TXT", "read me");
    pkg("MBDAT/MODEM.INI", "[MODEM]\r\n");
    pkg("lastdisk.txt", "");
    root.write("c/WINDOWS/WIN.INI", "[windows]\r\n");
    // No modem on any port (and no host serial port touched).
    std::string ports = "[COMM]\n";
    for (int i = 1; i <= 4; ++i) ports += "COM" + std::to_string(i) + "=" + root.host("no-tty" + std::to_string(i)) + "\n";
    root.write("platform.ini", ports);
  }
  ~Fixture() {
    if (old_run.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", old_run.c_str(), 1);
    kovplat::ui_set_answer_hook(nullptr);
    if (pm) DestroyWindow(pm);
  }
  void pkg(const std::string& rel, const std::string& data, bool pack = true) {
    root.write("c/pkg/" + rel, pack ? kovplat::lz_pack(data) : data);
  }

  int answer(const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) {
      a.seen.push_back(0);
      a.texts.push_back(p.text);
      if (a.boxes.empty()) return kovplat::kUiNoAnswer;
      int r = a.boxes.front();
      a.boxes.erase(a.boxes.begin());
      return r;
    }
    a.seen.push_back(p.type);
    switch (p.type) {
      case 988:
        SendDlgItemMessageA(p.dialog, IDC_INS_COUNTRY, LB_SETCURSEL, 1, 0);
        break;
      case 992: {
        SetDlgItemTextA(p.dialog, IDC_INS_TARGET, a.target.c_str());
        char space[80] = "";
        GetDlgItemTextA(p.dialog, IDC_INS_SPACE, space, sizeof space);
        a.space = space;
        break;
      }
      case 997:
        if (HWND box = FindWindowA(nullptr, "Installation"); box && box != p.dialog) {
          a.waitbox = IsWindowEnabled(box) ? 1 : 0;
          // Its meter's place, painted afresh: no progress is drawn there.
          InvalidateRect(box, nullptr, TRUE);
          UpdateWindow(box);
          RECT r;
          GetWindowRect(GetDlgItem(box, IDC_INS_METER), &r);
          MapWindowPoints(0, box, reinterpret_cast<POINT*>(&r), 2);
          HDC dc = GetDC(box);
          a.waitmeter = (GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFF) == RGB(0, 0, 255);
          ReleaseDC(box, dc);
        }
        SetDlgItemTextA(p.dialog, IDC_INS_USERNAME, a.username.c_str());
        SendDlgItemMessageA(p.dialog, IDC_INS_SELECTION, LB_SETCURSEL, WPARAM(a.selection), 0);
        break;
      case 990: {
        char text[1024] = "";
        GetDlgItemTextA(p.dialog, IDC_INS_ERRTEXT, text, sizeof text);
        a.failure = text;
        break;
      }
      case 991: {
        char note[512] = "";
        GetDlgItemTextA(p.dialog, IDC_INS_STARTNOTE, note, sizeof note);
        a.startnote = note;
        if (!a.start_listing.empty()) {
          const std::string program = root.host("c/ORMENTEL/PROGRAM/OMDESK.EXE"), to = a.start_listing;
          root.write("c/ORMENTEL/PROGRAM/OMDESK.EXE",
                     "#!/bin/sh\nfor fd in 0 1 2; do l=$(readlink /proc/$$/fd/$fd) || l=closed; printf '%s\\n' \"$l\" >> \"" +
                         to + ".part\"; done\nmv \"" + to + ".part\" \"" + to + "\"\n");
          fs::permissions(program, fs::perms::owner_all);
          SendMessageA(p.dialog, WM_COMMAND, IDC_INS_START, 0);
        }
        break;
      }
    }
    auto& q = a.byid[p.type];
    if (q.empty()) return IDOK;
    int r = q.front();
    q.erase(q.begin());
    return r;
  }

  int setup() { return INS_winmain(GetModuleHandle(nullptr), "", "C:\\PKG\\SETUP.EXE"); }

  std::set<std::string> tree() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root.path()))
      names.insert(fs::relative(e.path(), root.path()).string());
    return names;
  }
};

std::string ini(const kovtest::TempRoot& root, const std::string& rel, const char* section, const char* key) {
  char buf[200] = {};
  GetPrivateProfileString(section, key, "", buf, sizeof buf, (root.host(rel)).c_str());
  return buf;
}

// Whether the installation's service is still known to the service manager.
bool ServiceInstalled() {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return svc != nullptr;
}

TEST(SetupProgram, InstallsFromThePackageAndTheUninstallerRemovesIt) {
  Fixture f;
  auto before = f.tree();
  ASSERT_EQ(f.setup(), 0);
  // The dialogs in their order: country, proceed, the port error (no modem
  // on any port), user information, final.
  EXPECT_EQ(f.a.seen, (std::vector<UINT>{988, 992, 0, 997, 991}));
  // DISKSPACE counts bytes, as the space check takes them; the dialog says KB.
  EXPECT_EQ(f.a.space, "Space needed: 2000 KB");
  // The box that says to wait stays behind the user dialog and takes no input
  // (nor a window manager's activation, which would raise it over the dialog).
  EXPECT_EQ(f.a.waitbox, 0);
  EXPECT_FALSE(f.a.waitmeter);
  // No systemd instance of the user here: the final dialog says how the
  // print service starts instead.
  EXPECT_NE(f.a.startnote.find("started only by hand (kovsvc boot in the installation)"), std::string::npos)
      << f.a.startnote;
  const kovtest::TempRoot& r = f.root;
  EXPECT_EQ(ini(r, "c/ORMENTEL/DATA/OMDESK.INI", "GENERAL", "USERNAME"), "Ada Tester");
  EXPECT_EQ(ini(r, "c/ORMENTEL/DATA/OMDESK.INI", "GENERAL", "VENDOR"), "8");
  EXPECT_EQ(ini(r, "c/ORMENTEL/DATA/OMDESK.INI", "KOVFAX1", "MAXRATE"), "3");
  EXPECT_EQ(ini(r, "c/WINDOWS/FAX.INI", "FAX", "PATH"), "C:\\ORMENTEL\\");
  EXPECT_EQ(ini(r, "c/ORMENTEL/DATA/COUNTRY.INI", "COUNTRY", "CODE"), "44");
  EXPECT_EQ(r.read("c/ORMENTEL/PROGRAM/OMDESK.EXE"), "program");
  EXPECT_EQ(r.read("c/ORMENTEL/DATA/README.TXT"), "read me");
  EXPECT_TRUE(r.exists("c/ORMENTEL/DATA/MODEM.INI"));
  EXPECT_TRUE(r.exists("c/ORMENTEL/PROGRAM/KOVSB95.DLL"));
  EXPECT_TRUE(r.exists("c/ORMENTEL/SCRIPT9"));
  EXPECT_TRUE(r.exists("c/WINDOWS/OMUNINST.EXE"));
  EXPECT_TRUE(r.exists("c/WINDOWS/KOVUNINS.DLL"));
  EXPECT_FALSE(r.exists("c/WINDOWS/KOVINS.DLL"));
  EXPECT_FALSE(r.exists("c/WINDOWS/KOVSB95.DLL"));
  EXPECT_EQ(progman_stub::commands(), (std::vector<std::string>{"[DeleteGroup(OMDESK)]", "[CreateGroup(OMDESK)]",
                                                     "[AddItem(C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE 1,OMDESK,C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE)]",
                                                     "[AddItem(NOTEPAD.EXE C:\\ORMENTEL\\DATA\\README.TXT,Read Me,)]"}));
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  EXPECT_TRUE(svc != nullptr);
  if (svc) CloseServiceHandle(svc);

  // The uninstaller: Yes removes the tree, FAX.ini, the group and the
  // service; its own two files are left for the next start.
  progman_stub::commands().clear();
  f.a.seen.clear();
  f.a.texts.clear();
  f.a.boxes = {IDYES, IDOK};
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  // The last box says where the uninstaller's own files go.
  ASSERT_EQ(f.a.texts.size(), 2u);
  EXPECT_EQ(f.a.texts[1], "OMDESK has been removed.\n\nC:\\WINDOWS\\OMUNINST.EXE and C:\\WINDOWS\\KOVUNINS.DLL, the "
                          "uninstaller's own files, are removed at the installation's next start (kovsvc boot).");
  EXPECT_FALSE(r.exists("c/ORMENTEL"));
  EXPECT_FALSE(r.exists("c/WINDOWS/FAX.INI"));
  EXPECT_EQ(progman_stub::commands(), (std::vector<std::string>{"[DeleteGroup(OMDESK)]"}));
  svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  EXPECT_TRUE(svc == nullptr);
  CloseServiceHandle(scm);
  // The root's next start takes the uninstaller's own files.
  EXPECT_TRUE(r.exists("c/WINDOWS/OMUNINST.EXE"));
  std::string boot = "'" + f.bin + "/kovsvc' boot";
  EXPECT_EQ(std::system(boot.c_str()), 0);
  EXPECT_FALSE(r.exists("c/WINDOWS/OMUNINST.EXE"));
  EXPECT_FALSE(r.exists("c/WINDOWS/KOVUNINS.DLL"));
  auto after = f.tree();
  std::set<std::string> added;
  for (const auto& n : after)
    if (!before.count(n)) added.insert(n);
  // Nothing is left in the drives; only the platform's own records (the
  // services', the machine hive) outside them.
  for (const auto& n : added) EXPECT_TRUE(n.rfind("c/", 0) != 0 && n.rfind("d/", 0) != 0) << n;
}

// The program setup starts when it is done goes on after setup has ended:
// it begins with /dev/null as its input and its own log in the root's run
// folder as its output and error, never with setup's streams (it kept
// them, and a `setup | tee log` waited for it to end).
TEST(SetupProgram, TheProgramStartedWhenDoneKeepsNoneOfSetupsStreams) {
  Fixture f;
  f.a.start_listing = f.root.host("given");
  ASSERT_EQ(f.setup(), 0);
  ASSERT_TRUE(kovtest::wait_until([&] { return f.root.exists("given"); }, 20000, 10));
  const std::string log = (fs::canonical(f.root.path()) / ".kovrun" / "omdesk.log").string();
  EXPECT_EQ(f.root.read("given"), "/dev/null\n" + log + "\n" + log + "\n");
}

// A new installation root has no C: drive folder yet: setup makes the
// Windows folder before it copies its library there.
TEST(SetupProgram, InstallsIntoANewRootWithoutAWindowsFolder) {
  Fixture f;
  // The package on a drive of its own, and no C: drive at all.
  fs::rename(f.root.host("c/pkg"), f.root.host("d"));
  fs::remove_all(f.root.host("c"));
  ASSERT_EQ(INS_winmain(GetModuleHandle(nullptr), "", "D:\\SETUP.EXE"), 0);
  EXPECT_EQ(ini(f.root, "c/WINDOWS/FAX.INI", "FAX", "PATH"), "C:\\ORMENTEL\\");
  EXPECT_EQ(f.root.read("c/ORMENTEL/PROGRAM/OMDESK.EXE"), "program");
}

TEST(SetupProgram, BackReturnsToTheTargetAndCancelEndsQuietly) {
  struct Row {
    const char* what;
    std::map<UINT, std::vector<int>> answers;
    std::vector<UINT> seen;
  } rows[] = {
      {"cancel at the country", {{988, {IDCANCEL}}}, {988}},
      {"back from the user dialog, then cancel", {{997, {IDC_INS_BACK}}, {992, {IDOK, IDCANCEL}}}, {988, 992, 0, 997, 992}},
  };
  for (const auto& row : rows) {
    Fixture f;
    f.a.byid = row.answers;
    EXPECT_EQ(f.setup(), INSERR_CANCEL) << row.what;
    EXPECT_EQ(f.a.seen, row.seen) << row.what;
    // Nothing was installed; the target made on the way is gone again.
    EXPECT_FALSE(f.root.exists("c/ORMENTEL/DATA")) << row.what;
    EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.INI")) << row.what;
    EXPECT_FALSE(f.root.exists("c/WINDOWS/KOVINS.DLL")) << row.what;
  }
}

TEST(SetupProgram, ErrorsAreShownWithTheirTextAndTheFileName) {
  // A chipset file missing from the package: the failure dialog names it.
  Fixture f;
  fs::remove(f.root.host("c/pkg/PROGCHIP/OMDESK.EXE"));
  std::string shown;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::Dialog && p.type == 990) {
      char buf[200] = {};
      GetDlgItemTextA(p.dialog, IDC_INS_ERRTEXT, buf, sizeof buf);
      shown = std::string(buf);
      GetDlgItemTextA(p.dialog, IDC_INS_ERRNUMBER, buf, sizeof buf);
      shown = std::string(buf) + " " + shown;
      return IDOK;
    }
    return f.answer(p);
  });
  EXPECT_EQ(f.setup(), 905);
  EXPECT_EQ(shown, "905 A file of the installation disk cannot be opened: C:\\PKG\\PROGCHIP\\OMDESK.EXE");
  EXPECT_FALSE(f.root.exists("c/WINDOWS/KOVSB95.DLL"));

  // No Program Manager answers (none runs, and the platform starts none):
  // the dialog says so once the 10 s wait (on the virtual clock) is over.
  {
    Fixture g;
    for (Fixture* x : {&f, &g}) {
      DestroyWindow(x->pm);
      x->pm = 0;
    }
    g.root.write("platform.ini", kovtest::slurp(g.root.host("platform.ini")) + "[Shell]\nProgMan=0\n");
    shown.clear();
    kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::Dialog && p.type == 990) {
        char buf[200] = {};
        GetDlgItemTextA(p.dialog, IDC_INS_ERRTEXT, buf, sizeof buf);
        shown = buf;
        return IDOK;
      }
      return g.answer(p);
    });
    kovplat::clock_use_virtual(2026, 12, 17, 20, 0, 0);
    EXPECT_EQ(g.setup(), 2102);
    kovplat::clock_use_real();
    EXPECT_EQ(shown, "General failure. No Program Manager (PROGMAN) answered.");
  }

  // Start-up errors: a bad switch, no FAX.LST, no KOVINS, setup on no drive,
  // a Windows folder that takes no file. The box may be seen by no one:
  // standard error says them in words too, with what was looked for
  // ({root}: the root's host folder); the box has the same words (KOVINS is
  // found by its name before it is loaded) under the installation's title.
  struct Row {
    const char* cmd;
    const char* remove;
    int rc;
    std::string text;
    const char* self;
    std::string said;
  } rows[] = {
      {"-1", nullptr, 13002,
       "13002 - Setup cannot start: a setting or the command line is wrong.\n\n"
       "Looked for one switch, -<drive letter> or -D, on the command line \"-1\".",
       "C:\\PKG\\SETUP.EXE",
       "setup: 13002 Setup cannot start: a setting or the command line is wrong.\n"
       "setup: looked for one switch, -<drive letter> or -D, on the command line \"-1\"\n"},
      {"", "c/pkg/FAX.LST", 2111,
       "2111 - FAX.LST is missing from the installation disk.\n\n"
       "Looked for C:\\PKG\\FAX.LST ({root}/c/pkg/FAX.LST).",
       "C:\\PKG\\SETUP.EXE",
       "setup: 2111 FAX.LST is missing from the installation disk.\n"
       "setup: looked for C:\\PKG\\FAX.LST ({root}/c/pkg/FAX.LST)\n"},
      {"", "c/pkg/KOVINS.DLL", 13077,
       "13077 - KOVINS cannot be loaded.\n\n"
       "Looked for C:\\PKG\\KOVINS.DLL ({root}/c/pkg/KOVINS.DLL), copied to C:\\WINDOWS\\KOVINS.DLL "
       "({root}/c/WINDOWS/KOVINS.DLL).",
       "C:\\PKG\\SETUP.EXE",
       "setup: 13077 KOVINS cannot be loaded.\n"
       "setup: looked for C:\\PKG\\KOVINS.DLL ({root}/c/pkg/KOVINS.DLL), copied to C:\\WINDOWS\\KOVINS.DLL "
       "({root}/c/WINDOWS/KOVINS.DLL)\n"},
      {"", nullptr, 2236,
       "2236 - Setup must be run from a drive.\n\n"
       "Looked for setup's own folder (the installation disk) on a drive of {root}; setup lies at /srv/setup.",
       "/srv/setup",
       "setup: 2236 Setup must be run from a drive.\n"
       "setup: looked for setup's own folder (the installation disk) on a drive of {root}; setup lies at /srv/setup\n"},
      {"", "c/WINDOWS", 906,
       "906 - A file cannot be created: C:\\WINDOWS\\KOVINS.DLL\n\n"
       "C:\\WINDOWS\\ ({root}/c/WINDOWS), the Windows folder, cannot be written: it is a file, not a folder; setup "
       "copies KOVINS.DLL there.",
       "C:\\PKG\\SETUP.EXE",
       "setup: 906 A file cannot be created: C:\\WINDOWS\\KOVINS.DLL\n"
       "setup: C:\\WINDOWS\\ ({root}/c/WINDOWS), the Windows folder, cannot be written: it is a file, not a folder; "
       "setup copies KOVINS.DLL there\n"},
  };
  for (auto& row : rows) {
    Fixture g;
    for (std::string* t : {&row.said, &row.text})
      for (size_t at; (at = t->find("{root}")) != std::string::npos;) t->replace(at, 6, g.root.path());
    if (row.remove) fs::remove_all(g.root.host(row.remove));
    // The Windows folder: a file in its place.
    if (row.remove && std::string(row.remove) == "c/WINDOWS") g.root.write("c/WINDOWS", "not a folder");
    std::string text, caption;
    kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::MessageBox) text = p.text, caption = p.caption;
      return kovplat::kUiNoAnswer;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(INS_winmain(GetModuleHandle(nullptr), row.cmd, row.self), row.rc) << row.cmd;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said) << row.cmd;
    EXPECT_EQ(text, row.text) << row.cmd;
    EXPECT_EQ(caption, "Installation Error") << row.cmd;
  }
}

// The uninstaller's start-up errors: standard error and the box in words,
// with what was looked for (tests/install: a missing KOVUNINS).
TEST(SetupProgram, TheUninstallersStartUpErrorsAreSaidInWords) {
  struct Row {
    const char* what;
    const char* faxini;  // null: none
    std::string said;    // {root}: the root's host folder
  } rows[] = {
      {"no FAX.ini", nullptr,
       "omuninst: 900 The installation named in FAX.ini cannot be found.\n"
       "omuninst: looked for C:\\WINDOWS\\FAX.ini ({root}/c/WINDOWS/FAX.ini)\n"},
      {"no NAME", "[FAX]\r\nPATH=C:\\ORMENTEL\\\r\nTITLE=OMDESK\r\n",
       "omuninst: 900 The installation named in FAX.ini cannot be found.\n"
       "omuninst: looked for NAME= in section [FAX] of C:\\WINDOWS\\FAX.ini ({root}/c/WINDOWS/FAX.ini)\n"},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    Fixture f;
    for (size_t at; (at = row.said.find("{root}")) != std::string::npos;) row.said.replace(at, 6, f.root.path());
    f.root.write("c/WINDOWS/KOVUNINS.DLL", kovtest::slurp(f.bin + "/libkovunins.so"));
    if (row.faxini) f.root.write("c/WINDOWS/FAX.ini", row.faxini);
    std::string text;
    kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::MessageBox) text = p.text;
      return kovplat::kUiNoAnswer;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 900);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said);
    // The box has the same words.
    const size_t at = row.said.find("looked for ") + 11;
    EXPECT_EQ(text, "900 - The installation named in FAX.ini cannot be found.\n\nLooked for " +
                        row.said.substr(at, row.said.size() - at - 1) + ".");
  }
}

// A file of the installation that a running program holds open cannot be
// deleted: before it removes anything, the uninstaller finds it and stops,
// naming the file, the program and what to do; nothing is removed then.
TEST(SetupProgram, TheUninstallerRemovesNothingWhileAProgramHoldsAFile) {
  Fixture f;
  ASSERT_EQ(f.setup(), 0);
  HANDLE held = CreateFile("C:\\ORMENTEL\\DATA\\OMDESK.INI", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto before = f.tree();
  progman_stub::commands().clear();
  f.a.texts.clear();
  f.a.boxes = {IDYES, IDOK};
  testing::internal::CaptureStderr();
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 940);
  const std::string said = testing::internal::GetCapturedStderr();
  // This test's program holds it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string me = fs::path(self).filename().string();
  const std::string why = "C:\\ORMENTEL\\DATA\\OMDESK.INI (" + f.root.path() + "/c/ORMENTEL/DATA/OMDESK.INI) is held by " + me +
                          " (process " + std::to_string(getpid()) + "): end " + me +
                          " and the other programs of the suite, then run the uninstaller again; nothing has been removed";
  EXPECT_EQ(said, "omuninst: 940 The installation cannot be removed.\nomuninst: " + why + "\n");
  ASSERT_EQ(f.a.texts.size(), 2u);
  EXPECT_EQ(f.a.texts[1], "940 - The installation cannot be removed.\n\n" + std::string(1, char(std::toupper(why[0]))) +
                              why.substr(1) + ".");
  EXPECT_EQ(f.tree(), before);
  EXPECT_TRUE(progman_stub::commands().empty());
  EXPECT_TRUE(ServiceInstalled());
  // Once it lets go, the uninstaller removes the installation.
  CloseHandle(held);
  f.a.boxes = {IDYES, IDOK};
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
}

// Setup over an installation whose programs run: before it changes
// anything (the print service, the settings, the programs), it names what
// runs and what to do, and changes nothing.
TEST(SetupProgram, SetupChangesNothingWhileProgramsOfTheInstallationRun) {
  Fixture f;
  ASSERT_EQ(f.setup(), 0);
  HANDLE held = CreateFile("C:\\ORMENTEL\\DATA\\OMDESK.INI", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto before = f.tree();
  const std::string settings = f.root.read("c/ORMENTEL/DATA/OMDESK.INI");
  progman_stub::commands().clear();
  f.a.seen.clear();
  f.a.username = "Someone Else";
  f.a.boxes = {IDYES, IDOK};  // install into the existing folder; the port error
  std::string shown;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::Dialog && p.type == 990) {
      char buf[1024] = {};
      GetDlgItemTextA(p.dialog, IDC_INS_ERRTEXT, buf, sizeof buf);
      shown = buf;
      return IDOK;
    }
    return f.answer(p);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.setup(), SETERR_RUNNING);
  const std::string said = testing::internal::GetCapturedStderr();
  CloseHandle(held);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string me = fs::path(self).filename().string();
  const std::string why = "C:\\ORMENTEL\\DATA\\OMDESK.INI (" + f.root.path() + "/c/ORMENTEL/DATA/OMDESK.INI) is held by " +
                          me + " (process " + std::to_string(getpid()) + "): end " + me +
                          " and the other programs of the suite, then run setup again; nothing has been changed";
  EXPECT_EQ(said, "setup: 2256 Programs of the installation are running.\nsetup: " + why + "\n");
  EXPECT_EQ(shown, "Programs of the installation are running.\n\n" + std::string(1, char(std::toupper(why[0]))) +
                       why.substr(1) + ".");
  // Said as soon as the folder is known: the user dialog, which probes the
  // ports the running programs hold, is never shown.
  EXPECT_EQ(f.a.seen, (std::vector<UINT>{988, 992, 0})) << f.a.seen.size();
  EXPECT_EQ(f.tree(), before);
  EXPECT_EQ(f.root.read("c/ORMENTEL/DATA/OMDESK.INI"), settings);
  EXPECT_TRUE(progman_stub::commands().empty());
  EXPECT_TRUE(ServiceInstalled());
}

// Setup writes through a folder of the installation that is a link (the
// user keeps the settings elsewhere): a program holding a file there stops
// it as well, before anything is changed.
TEST(SetupProgram, SetupChangesNothingWhileAProgramHoldsAFileBehindALinkedFolder) {
  Fixture f;
  ASSERT_EQ(f.setup(), 0);
  fs::rename(f.root.host("c/ORMENTEL/DATA"), f.root.host("c/KEPT"));
  fs::create_directory_symlink(f.root.host("c/KEPT"), f.root.host("c/ORMENTEL/DATA"));
  HANDLE held = CreateFile("C:\\ORMENTEL\\DATA\\OMDESK.INI", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto before = f.tree();
  const std::string settings = f.root.read("c/KEPT/OMDESK.INI");
  progman_stub::commands().clear();
  f.a.boxes = {IDYES, IDOK};
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.setup(), SETERR_RUNNING);
  const std::string said = testing::internal::GetCapturedStderr();
  CloseHandle(held);
  EXPECT_NE(said.find("setup: C:\\ORMENTEL\\DATA\\OMDESK.INI ("), std::string::npos) << said;
  EXPECT_EQ(f.tree(), before);
  EXPECT_EQ(f.root.read("c/KEPT/OMDESK.INI"), settings);
  EXPECT_TRUE(progman_stub::commands().empty());
  EXPECT_TRUE(ServiceInstalled());
}

// The directory box takes 80 characters: a folder whose paths would not fit
// the settings that hold them is refused before anything is installed.
TEST(SetupProgram, AFolderTooLongForTheSettingsIsRefusedBeforeInstalling) {
  Fixture f;
  f.a.target = "C:\\" + std::string(77, 'A');
  ASSERT_EQ(f.a.target.size(), 80u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.setup(), SETERR_LONGPATH);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("setup: 2255 The target directory's name is too long.\nsetup: the folder " + f.a.target +
                           "\\ (81 characters with its backslash)",
                       0),
            0u)
      << said;
  EXPECT_NE(said.find("choose a folder of at most 60 characters; nothing has been installed\n"), std::string::npos)
      << said;
  EXPECT_FALSE(f.root.exists("c/" + std::string(77, 'A')));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.INI"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/OMUNINST.EXE"));
}

// A reinstall at once after an uninstall: the uninstaller's own files,
// queued for deletion at the next start, are written again by setup, which
// takes that deletion back; the next start leaves the new ones.
TEST(SetupProgram, AReinstallAfterAnUninstallKeepsItsUninstaller) {
  Fixture f;
  ASSERT_EQ(f.setup(), 0);
  f.a.boxes = {IDYES, IDOK};
  ASSERT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  EXPECT_EQ(kovplat::pending_renames_count(), 2u);
  // A deletion of a file setup does not write stays queued.
  f.root.write("c/WINDOWS/OLD.TMP", "old");
  ASSERT_TRUE(MoveFileEx("C:\\WINDOWS\\OLD.TMP", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // A Program Manager as a new start of setup finds one.
  DestroyWindow(f.pm);
  f.pm = progman_stub::create();
  f.a.seen.clear();
  ASSERT_EQ(f.setup(), 0);
  EXPECT_EQ(kovplat::pending_renames_count(), 1u);
  // The start (whose start of the service fails here: the fixture's service
  // is no program) carries out what is queued.
  std::string boot = "'" + f.bin + "/kovsvc' boot 2>/dev/null";
  EXPECT_NE(std::system(boot.c_str()), -1);
  EXPECT_EQ(kovplat::pending_renames_count(), 0u);
  EXPECT_EQ(f.root.read("c/WINDOWS/OMUNINST.EXE"), "uninstaller");
  EXPECT_TRUE(f.root.exists("c/WINDOWS/KOVUNINS.DLL"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/OLD.TMP"));
  // And that installation can be removed.
  f.a.boxes = {IDYES, IDOK};
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  EXPECT_FALSE(f.root.exists("c/ORMENTEL"));
}

// Where the next start's deletions are WININIT.INI's NUL= lines (the
// uninstaller's way outside Windows NT), setup takes back those of its own
// files too; other lines stay.
TEST(SetupProgram, SetupTakesBackWininitDeletionsOfTheFilesItWrites) {
  Fixture f;
  f.root.write("platform.ini", kovtest::slurp(f.root.host("platform.ini")) + "[Version]\nMajor=4\nPlatform=1\n");
  f.root.write("c/WINDOWS/WININIT.INI", "[Other]\r\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\n[Rename]\r\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\n"
                                        "NUL=c:\\windows\\kovunins.dll\r\nNUL=C:\\OLD.TMP\r\nNUL=C:\\ORMENTEL\\DATA\\OMDESK.INI\r\n");
  ASSERT_EQ(f.setup(), 0);
  EXPECT_EQ(f.root.read("c/WINDOWS/WININIT.INI"),
            "[Other]\r\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\n[Rename]\r\nNUL=C:\\OLD.TMP\r\n");
}

// The uninstaller's copy fails as any other copy does: setup reports the
// error with the file, never success without an uninstaller.
TEST(SetupProgram, SetupFailsWhenTheUninstallerCannotBeCopied) {
  Fixture f;
  fs::remove(f.root.host("c/pkg/OMUNINST.EXE"));
  EXPECT_EQ(f.setup(), 905);
  EXPECT_EQ(f.a.failure, "A file of the installation disk cannot be opened: C:\\PKG\\OMUNINST.EXE");
  EXPECT_FALSE(f.root.exists("c/WINDOWS/OMUNINST.EXE"));
}

// A folder with blanks: every path handed to a program is one word (the
// wave converter's, the service's, the group's); a prompt that cannot be
// converted keeps its wave while the others are converted and the
// installation is finished, and setup names it.
TEST(SetupProgram, AFolderWithBlanksInstallsAndAFailedPromptIsNamed) {
  Fixture f;
  f.a.target = "C:\\My Fax";
  auto u16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  auto u32 = [&](int v) { return u16(v) + u16(v >> 16); };
  std::string data;
  for (int i = 0; i < 7200; ++i) data += u16(int((i % 40) * 400 - 8000));
  const std::string wave = "RIFF" + u32(36 + int(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(7200) +
                           u32(14400) + u16(2) + u16(16) + "data" + u32(int(data.size())) + data;
  f.pkg("SCRIPT1/HELLO.WAV", wave);
  f.pkg("SCRIPT1/BAD.WAV", "not a wave");
  testing::internal::CaptureStderr();
  ASSERT_EQ(f.setup(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  const kovtest::TempRoot& r = f.root;
  EXPECT_EQ(r.read("c/My Fax/SCRIPT1/HELLO.VOX").substr(0, 5), "ROCK ");
  EXPECT_FALSE(r.exists("c/My Fax/SCRIPT1/HELLO.WAV"));
  EXPECT_EQ(r.read("c/My Fax/SCRIPT1/BAD.WAV"), "not a wave");
  EXPECT_NE(said.find("setup: the installation is complete, but these voice prompts were not converted (they are kept "
                      "as WAVE files): C:\\My Fax\\SCRIPT1\\BAD.WAV ("),
            std::string::npos)
      << said;
  EXPECT_NE(f.a.startnote.find("Not converted (kept as WAVE files): C:\\My Fax\\SCRIPT1\\BAD.WAV ("), std::string::npos)
      << f.a.startnote;
  // Whole: the uninstaller, the group with its program as one word, the
  // service (started in the test below).
  EXPECT_TRUE(r.exists("c/WINDOWS/OMUNINST.EXE"));
  EXPECT_EQ(progman_stub::commands()[2],
            "[AddItem(\"C:\\My Fax\\PROGRAM\\OMDESK.EXE\" 1,OMDESK,C:\\My Fax\\PROGRAM\\OMDESK.EXE)]");
  EXPECT_TRUE(ServiceInstalled());
}

// The print service's state (0 when it is not installed), and its start by
// hand, waited for until it runs.
DWORD print_service_state() {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  SERVICE_STATUS st{};
  const DWORD at = svc && QueryServiceStatus(svc, &st) ? st.dwCurrentState : 0;
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return at;
}
void start_print_service() {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  ASSERT_TRUE(svc != nullptr);
  EXPECT_TRUE(StartServiceA(svc, 0, nullptr)) << GetLastError();
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  ASSERT_TRUE(kovtest::wait_until([] { return print_service_state() == SERVICE_RUNNING; }, 20000, 5));
}

// The fax print service that runs when setup begins runs after it (setup
// stops it to replace its files); one that was stopped stays stopped. The
// service's program in a folder with blanks starts too.
TEST(SetupProgram, ARunningPrintServiceRunsAgainAfterSetup) {
  // The service's program finds the platform's library of the build.
  const char* libs = std::getenv("LD_LIBRARY_PATH");
  const std::string old_libs = libs ? libs : "";
  for (const char* target : {"C:\\ORMENTEL", "C:\\My Fax"}) {
    SCOPED_TRACE(target);
    Fixture f;
    setenv("LD_LIBRARY_PATH", f.bin.c_str(), 1);
    f.a.target = target;
    // A service that runs until it is stopped.
    f.pkg("PROGRAM/KOVPMON.EXE", kovtest::slurp(f.bin + "/kov_svc_peer"));
    ASSERT_EQ(f.setup(), 0);
    EXPECT_EQ(print_service_state(), DWORD(SERVICE_STOPPED));
    ASSERT_NO_FATAL_FAILURE(start_print_service());
    f.a.boxes = {IDYES, IDOK};
    ASSERT_EQ(f.setup(), 0);
    EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == SERVICE_RUNNING; }, 20000, 5)) << print_service_state();
    if (target == std::string("C:\\ORMENTEL")) {
      // A setup that fails (here at the uninstaller's copy, after every other
      // file) leaves the service as it found it: running.
      fs::rename(f.root.host("c/pkg/OMUNINST.EXE"), f.root.host("c/pkg/OMUNINST.OLD"));
      f.a.boxes = {IDYES, IDOK};
      EXPECT_EQ(f.setup(), 905);
      EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == SERVICE_RUNNING; }, 20000, 5)) << print_service_state();
      fs::rename(f.root.host("c/pkg/OMUNINST.OLD"), f.root.host("c/pkg/OMUNINST.EXE"));
    }
    // The uninstaller stops and removes it.
    f.a.boxes = {IDYES, IDOK};
    EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
    EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == 0; }, 20000, 5)) << print_service_state();
  }
  libs ? setenv("LD_LIBRARY_PATH", old_libs.c_str(), 1) : unsetenv("LD_LIBRARY_PATH");
}

// A setup killed while it holds the running service stopped (here blocked
// reading a file of the disk set): the next setup starts it again.
TEST(SetupProgram, AServiceASetupKilledHeldStoppedRunsAfterTheNextSetup) {
  const char* libs = std::getenv("LD_LIBRARY_PATH");
  const std::string old_libs = libs ? libs : "";
  Fixture f;
  setenv("LD_LIBRARY_PATH", f.bin.c_str(), 1);
  f.pkg("PROGRAM/KOVPMON.EXE", kovtest::slurp(f.bin + "/kov_svc_peer"));
  ASSERT_EQ(f.setup(), 0);
  ASSERT_NO_FATAL_FAILURE(start_print_service());
  const std::string readme = f.root.host("c/pkg/DATA/README.TXT"), kept = kovtest::slurp(readme);
  fs::remove(readme);
  ASSERT_EQ(mkfifo(readme.c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    f.a.boxes = {IDYES, IDOK};
    f.setup();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == SERVICE_STOPPED; }, 20000, 5)) << print_service_state();
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove(readme);
  f.root.write("c/pkg/DATA/README.TXT", kept);
  // The stopped service's program has ended (it said STOPPED just before).
  const std::string program = f.root.host("c/ORMENTEL/PROGRAM/KOVPMON.EXE");
  EXPECT_TRUE(kovtest::wait_until([&] {
    const int fd = open(program.c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }, 20000, 5));
  f.a.boxes = {IDYES, IDOK};
  ASSERT_EQ(f.setup(), 0);
  EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == SERVICE_RUNNING; }, 20000, 5)) << print_service_state();
  f.a.boxes = {IDYES, IDOK};
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  EXPECT_TRUE(kovtest::wait_until([&] { return print_service_state() == 0; }, 20000, 5)) << print_service_state();
  libs ? setenv("LD_LIBRARY_PATH", old_libs.c_str(), 1) : unsetenv("LD_LIBRARY_PATH");
}

// A name beyond plain ASCII (typed in the ANSI code page) is refused before
// anything is made: the host's names are UTF-8.
TEST(SetupProgram, AFolderNameBeyondAsciiIsRefusedBeforeAnythingIsMade) {
  Fixture f;
  f.a.target = "C:\\F\xe4x\xe9";
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.setup(), SETERR_PATHCHARS);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("setup: 2258 The target directory's name has characters setup cannot use.\nsetup: the folder "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("nothing has been installed"), std::string::npos) << said;
  for (const auto& n : f.tree()) EXPECT_TRUE(n.rfind("c/F", 0) != 0) << n;
  EXPECT_FALSE(f.root.exists("c/WINDOWS/FAX.INI"));
}

TEST(SetupProgram, AnsweringNoToTheUninstallerChangesNothing) {
  Fixture f;
  ASSERT_EQ(f.setup(), 0);
  auto before = f.tree();
  f.a.boxes = {IDNO};
  EXPECT_EQ(UN_winmain(GetModuleHandle(nullptr), ""), 0);
  EXPECT_EQ(f.tree(), before);
}

}  // namespace

namespace {

TEST(NextStart, KeptMovesAndWininitLinesAreCarriedOutOnce) {
  kovtest::TempRoot root;
  std::string bin = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  root.write("c/WINDOWS/OMUNINST.EXE", "x");
  root.write("c/WINDOWS/KOVUNINS.DLL", "x");
  root.write("c/WINDOWS/DECOY.DLL", "x");
  root.write("c/A/OLD.TXT", "moved");
  // Without the machine's rights nothing is kept.
  kovplat::registry_set_machine_writable(false);
  EXPECT_FALSE(MoveFileEx("C:\\A\\OLD.TXT", "C:\\A\\NEW.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  kovplat::registry_set_machine_writable(true);
  ASSERT_TRUE(MoveFileEx("C:\\A\\OLD.TXT", "C:\\A\\NEW.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));
  // The other way: two NUL= lines in WININIT.INI.
  UninstallState u;
  u.windir = "C:\\WINDOWS\\";
  u.winversion = 1;
  ASSERT_EQ(INS_open(&u.ctx), 0);
  ASSERT_EQ(UN_scheduleselfremoval(&u), 0);
  INS_close(u.ctx);
  EXPECT_EQ(root.read("c/WINDOWS/WININIT.INI"),
            "[Rename]\r\nNUL=C:\\WINDOWS\\OMUNINST.EXE\r\nNUL=C:\\WINDOWS\\KOVUNINS.DLL\r\n");
  EXPECT_TRUE(root.exists("c/A/OLD.TXT"));
  std::string boot = "'" + bin + "/kovsvc' boot";
  EXPECT_EQ(std::system(boot.c_str()), 0);
  EXPECT_EQ(root.read("c/A/NEW.TXT"), "moved");
  EXPECT_FALSE(root.exists("c/A/OLD.TXT"));
  EXPECT_FALSE(root.exists("c/WINDOWS/OMUNINST.EXE"));
  EXPECT_FALSE(root.exists("c/WINDOWS/KOVUNINS.DLL"));
  EXPECT_FALSE(root.exists("c/WINDOWS/WININIT.INI"));
  EXPECT_TRUE(root.exists("c/WINDOWS/DECOY.DLL"));
  // A second start has nothing left to do.
  root.write("c/A/OLD.TXT", "again");
  EXPECT_EQ(std::system(boot.c_str()), 0);
  EXPECT_EQ(root.read("c/A/OLD.TXT"), "again");
}

}  // namespace

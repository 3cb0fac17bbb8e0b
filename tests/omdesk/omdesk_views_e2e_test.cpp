// The message views of the running program: a data file logged through
// KOVVQ is opened by the program WIN.INI's [extensions] names for its
// extension (a test script that copies the document it is given); a
// received script is refused and nothing runs. A received fax opens in the
// page viewer and is saved as X.001 (the name typed into the Save dialog):
// every page byte-equal, its pixels the same through libtiff and netpbm.
// A WAVE file imported from a FIFO nobody writes fails at once; the wait
// for a converter that never ends ends by the wait box's Cancel or by a
// signal, the converter ended by its process id each time.
#include "omdesk_process.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>


namespace {

using namespace omtest;

class OmdeskViews : public OmdeskProcess {
 protected:
  // The one window of another process shown since `before` without a
  // caption: the viewer (its template has none; its window text is its
  // title, for a task bar), 0 while there is none.
  static HWND NewViewer(const std::vector<HWND>& before) {
    HWND found = 0;
    int count = 0;
    for (HWND w : Shown())
      if (std::find(before.begin(), before.end(), w) == before.end() &&
          (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) {
        found = w;
        ++count;
      }
    return count == 1 ? found : 0;
  }
  HWND OpenDataViewer(HWND main) { return OpenViewer(main, 1022); }
  // A received fax of two pages in mailbox 0's receive folder (folder),
  // logged as the line logs one.
  void LogReceivedFax(char* folder) {
    ASSERT_EQ(FQ_open(ctx), 0);
    ASSERT_EQ(FQ_getrecvdir(ctx, 0, 0, folder), 0);
    fs::create_directories(kovplat::to_host_path(folder));
    for (int page = 1; page <= 2; ++page)
      ASSERT_EQ(demo::write_page(ctx, (std::string(folder) + "F0000001.00" + std::to_string(page)).c_str(),
                                 300 + 100 * page, page),
                0);
    RLOGREC r{};
    FQ_defrlog(ctx, &r);
    r.status = 'R';
    r.mailbox = 0;
    r.pages = 2;
    std::snprintf(r.filename, sizeof r.filename, "F0000001");
    std::snprintf(r.remoteid, sizeof r.remoteid, "5551234");
    ASSERT_EQ(FQ_saverlog(ctx, 0, &r, 0), 0);
    DWORD one = 1;
    ASSERT_EQ(BD_writecount(ctx, BD_NEWFAXDELTA, 0, &one), 0);
    FQ_close(ctx);
  }
  // The window shown since before (the page viewer), 0 while none is.
  static HWND NewWindow(const std::vector<HWND>& before) {
    for (HWND w : Shown())
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return 0;
  }
  // Every shown window of the other processes.
  static std::vector<HWND> Shown() {
    std::vector<HWND> all;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          if (IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  HWND OpenViewer(HWND main, WPARAM command) {
    const std::vector<HWND> before = Shown();
    EXPECT_TRUE(PostMessage(main, WM_COMMAND, command, 0));
    HWND viewer = 0;
    kovtest::wait_until([&] { return (viewer = NewViewer(before)) != 0; }, 15000, 50);
    return viewer;
  }
  // A data file in mailbox 0's receive folder, logged as a caller's.
  void Logged(const std::string& name, const std::string& body) {
    char folder[UL_PATHSIZE] = {};
    ASSERT_EQ(FQ_getrecvdir(ctx, 0, 0, folder), 0);
    const std::string host = kovplat::to_host_path(folder);
    fs::create_directories(host);
    write_file(host + "/" + name, body);
    DLOGREC r{};
    DQ_defrlog(ctx, &r);
    r.status = 'R';
    std::snprintf(r.filename, sizeof r.filename, "%s", name.c_str());
    std::snprintf(r.remoteid, sizeof r.remoteid, "BBS");
    ASSERT_EQ(DQ_saverlog(ctx, 0, &r, 0), 0);
    // One more for the mailbox's count, as a data call adds it: the
    // viewer reloads its table when the count moves.
    DWORD one = 1;
    ASSERT_EQ(BD_writecount(ctx, BD_NEWDATADELTA, 0, &one), 0);
  }
};

TEST_F(OmdeskViews, DataFileOpenedByItsExtensionsProgramAndScriptRefused) {
  const fs::path seen = root / "seen";
  const fs::path viewer = root / "viewer";
  write_file(viewer, "#!/bin/sh\ncp \"$1\" \"" + seen.string() + "\"\n");
  fs::permissions(viewer, fs::perms::owner_all);
  write_file(root / "c/WINDOWS/WIN.INI", "[extensions]\r\ntxt=" + viewer.string() + " ^.txt\r\n");
  ASSERT_EQ(VQ_open(ctx), 0);
  ASSERT_NO_FATAL_FAILURE(Logged("RUN.TXT", "#!/bin/sh\ntouch " + (root / "ran").string() + "\n"));

  demo::Program program("");
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  // The received script is the only record: View refuses it (headless,
  // the error box ends by itself).
  HWND view = OpenDataViewer(main);
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 228, 0));
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "error msg=This file is a program or names a folder")) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 5, 0));  // Done
  ASSERT_TRUE(kovtest::wait_until([&] { return !IsWindow(view); }, 10000, 50));

  // A document logged since: the newest, the one chosen when the viewer
  // opens again; View hands it to the [extensions] program.
  ASSERT_NO_FATAL_FAILURE(Logged("NOTE.TXT", "Please call back.\r\n"));
  view = OpenDataViewer(main);
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 228, 0));
  ASSERT_TRUE(kovtest::wait_until([&] { return slurp(seen) == "Please call back.\r\n"; }, 15000, 50))
      << slurp(Data("OMDESK.DEB"));
  EXPECT_FALSE(fs::exists(root / "ran"));
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 5, 0));
  VQ_close(ctx);
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(LineState(1), 0);
}

// What a page file shows, through libtiff's and netpbm's converters.
std::string Pixels(const fs::path& page) {
  std::string out;
  FILE* p = popen(("tifftopnm '" + page.string() + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? out : std::string();
}

TEST_F(OmdeskViews, ReceivedFaxViewedAndSavedPageForPage) {
  if (std::system("command -v tifftopnm >/dev/null") != 0) GTEST_SKIP() << "netpbm missing";
  char folder[UL_PATHSIZE] = {};
  LogReceivedFax(folder);

  demo::Program program("", {}, {{"KOV_UI_PATHS", "C:\\ORMENTEL\\DATA\\X.001"}});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  HWND view = OpenViewer(main, 606);
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  // View: the page viewer shows the first page in a window of its own.
  const std::vector<HWND> before = Shown();
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 228, 0));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "view file=C:\\ORMENTEL\\MBOX000\\DRECV\\F0000001.001"))
      << slurp(Data("OMDESK.DEB"));
  HWND pages = 0;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        for (HWND w : Shown())
          if (std::find(before.begin(), before.end(), w) == before.end()) pages = w;
        return pages != 0;
      },
      10000, 50));
  // Save: the name typed, every page copied.
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 134, 0));
  const fs::path data = root / "c/ORMENTEL/DATA";
  const fs::path received = kovplat::to_host_path(folder);
  ASSERT_TRUE(kovtest::wait_until([&] { return fs::exists(data / "X.002"); }, 15000, 50)) << slurp(Data("OMDESK.DEB"));
  for (const char* ext : {".001", ".002"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(kovtest::wait_until(
        [&] { return slurp(data / (std::string("X") + ext)) == slurp(received / (std::string("F0000001") + ext)); }, 10000,
        50));
    const std::string pixels = Pixels(data / (std::string("X") + ext));
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, Pixels(received / (std::string("F0000001") + ext)));
  }
  EXPECT_FALSE(fs::exists(data / "X.003"));
  ASSERT_TRUE(PostMessage(pages, WM_CLOSE, 0, 0));
  EXPECT_TRUE(kovtest::wait_until([&] { return !IsWindow(pages); }, 10000, 50));
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output() << slurp(Data("OMDESK.DEB"));
}

// Fax > Auto Print while Incoming Fax Messages and a page of a fax show:
// the command closes the open views first, as every menu command does; the
// page viewer, which goes with the list it was opened from, ends its own
// loop and no other: OMDESK goes on and the list opens again. The list
// opened from the phone panel and closed that way tells the panel, whose
// FaxMsg opens it again.
TEST_F(OmdeskViews, AutoPrintWithTheFaxViewsOpenKeepsTheProgram) {
  char folder[UL_PATHSIZE] = {};
  LogReceivedFax(folder);
  demo::Program program("", {});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  auto running = [&] { return waitpid(program.pid(), nullptr, WNOHANG) == 0 && IsWindow(main); };
  HWND view = OpenViewer(main, 606);
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  const std::vector<HWND> before = Shown();
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 228, 0));  // View
  HWND pages = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return (pages = NewWindow(before)) != 0; }, 10000, 50));
  ASSERT_TRUE(PostMessage(main, WM_COMMAND, 667, 0));  // Auto Print
  EXPECT_TRUE(kovtest::wait_until([&] { return !IsWindow(view) && !IsWindow(pages); }, 10000, 50));
  kovtest::wait_until([] { return false; }, 1500, 50);
  ASSERT_TRUE(running()) << "OMDESK ended with the page viewer\n" << program.output() << slurp(Data("OMDESK.DEB"));
  view = OpenViewer(main, 606);
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(view, WM_COMMAND, 5, 0));  // Done
  ASSERT_TRUE(kovtest::wait_until([&] { return !IsWindow(view); }, 10000, 50));

  // The list opened from the phone panel.
  ASSERT_TRUE(PostMessage(main, WM_COMMAND, 1030, 0));
  HWND phone = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return (phone = FindWindowA(nullptr, "Ormentel Desk Phone")) != 0; }, 10000, 50))
      << slurp(Data("OMDESK.DEB"));
  auto from_panel = [&] {
    const std::vector<HWND> shown = Shown();
    EXPECT_TRUE(PostMessage(phone, WM_COMMAND, 23001, 0));  // FaxMsg
    HWND list = 0;
    kovtest::wait_until([&] { return (list = NewViewer(shown)) != 0; }, 10000, 50);
    return list;
  };
  view = from_panel();
  ASSERT_NE(view, 0u) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(main, WM_COMMAND, 667, 0));  // Auto Print off
  EXPECT_TRUE(kovtest::wait_until([&] { return !IsWindow(view); }, 10000, 50));
  view = from_panel();
  EXPECT_NE(view, 0u) << "the panel stayed busy\n" << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(running()) << program.output();
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output() << slurp(Data("OMDESK.DEB"));
}

// Voice > Import WAV File... of a FIFO that no program writes: the
// converter finds its input empty at once and the import fails in words
// (nothing waits for a writer, and no other open of the installation waits
// behind it). Then a converter that never ends (one stuck in its work, the
// installation's own): the line answers a ring meanwhile, the wait box's
// Cancel ends the wait and the converter, and OMDESK goes on; in the next import SIGTERM ends the
// converter and the program at once, not after the wait's 30 seconds.
TEST_F(OmdeskViews, ANeverEndingConverterIsEndedByCancelAndBySignal) {
  const fs::path fifo = root / "c/ORMENTEL/TEMP/STREAM.WAV";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = "C:\\ORMENTEL\\TEMP\\OUT.VOX";
  std::string paths;
  for (int i = 0; i < 3; ++i) paths += fifo.string() + "|" + out + "|";
  // OK or Done for every dialog and box (the file dialogs, the bits, the
  // failure's box).
  std::string answers = "1";
  for (int i = 0; i < 15; ++i) answers += ",1";
  demo::Program program("", {}, {{"KOV_UI_PATHS", paths}, {"KOV_UI_ANSWERS", answers}});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(PostMessage(main, WM_COMMAND, 1013, 0));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "Error in LVWAVE_wavetomodem", 20000)) << slurp(Data("OMDESK.DEB"));
  EXPECT_TRUE(kovtest::wait_until([] { return FindWindowA("KOVWAVECONVERTER_CLASS", nullptr) == 0; }, 10000, 50));

  // The converter that never ends.
  // (A link: the program finds its libraries beside the file it names.)
  fs::create_symlink(KOV_HUNG_CONVERTER, root / "c/ORMENTEL/PROGRAM/KOVWAVE.EXE");
  // Imports; the converter's pid once it and the wait box show.
  auto import = [&](HWND* box) {
    EXPECT_TRUE(PostMessage(main, WM_COMMAND, 1013, 0));
    DWORD pid = 0;
    EXPECT_TRUE(kovtest::wait_until(
        [&] {
          HWND converter = FindWindowA("KOVWAVECONVERTER_CLASS", nullptr);
          *box = FindWindowA(nullptr, "Wave Converter");
          return converter != 0 && *box != 0 && GetWindowThreadProcessId(converter, &pid) != 0 && pid != 0;
        },
        30000, 50))
        << slurp(Data("OMDESK.DEB"));
    return static_cast<pid_t>(pid);
  };
  // Ended (gone, or a zombie its parent has not reaped yet).
  auto gone = [](pid_t pid) {
    return kovtest::wait_until(
        [&] {
          const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
          const size_t close = stat.rfind(')');
          return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
        },
        20000, 50);
  };
  HWND box = 0;
  const pid_t first = import(&box);
  ASSERT_GT(first, 0);
  // The line goes on meanwhile: a caller's ring is answered.
  ASSERT_TRUE(sim1->ctl().ok("RING 5550111 VOICE CALLER"));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "Got ring", 30000)) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(PostMessage(box, WM_COMMAND, IDCANCEL, 0));
  EXPECT_TRUE(gone(first)) << slurp(Data("OMDESK.DEB"));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "Wave converter cancelled")) << slurp(Data("OMDESK.DEB"));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "Ending wave converter, pid=" + std::to_string(first)))
      << slurp(Data("OMDESK.DEB"));
  EXPECT_TRUE(kovtest::wait_until([] { return FindWindowA(nullptr, "Wave Converter") == 0; }, 10000, 50));
  EXPECT_FALSE(fs::exists(root / "c/ORMENTEL/TEMP/OUT.VOX"));
  EXPECT_EQ(waitpid(program.pid(), nullptr, WNOHANG), 0) << "OMDESK ended with the cancel";

  const pid_t second = import(&box);
  ASSERT_GT(second, 0);
  const auto start = std::chrono::steady_clock::now();
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(25000), 0) << program.output() << slurp(Data("OMDESK.DEB"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  EXPECT_TRUE(gone(second)) << slurp(Data("OMDESK.DEB"));
  EXPECT_FALSE(fs::exists(root / "c/ORMENTEL/TEMP/OUT.VOX"));
}

}  // namespace

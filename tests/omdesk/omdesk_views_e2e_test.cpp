// The message views of the running program: a data file logged through
// KOVVQ is opened by the program WIN.INI's [extensions] names for its
// extension (a test script that copies the document it is given); a
// received script is refused and nothing runs.
#include "omdesk_process.h"


namespace {

using namespace omtest;

class OmdeskViews : public OmdeskProcess {
 protected:
  // The one shown window of another process without a title: the viewer
  // (its template has no caption), 0 while there is none.
  static HWND Untitled() {
    struct Found {
      HWND hwnd = 0;
      int count = 0;
    } found;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          char title[80] = "";
          if (IsWindowVisible(w) && GetWindowTextA(w, title, sizeof title) == 0) {
            auto* f = reinterpret_cast<Found*>(lp);
            f->hwnd = w;
            ++f->count;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.count == 1 ? found.hwnd : 0;
  }
  HWND OpenDataViewer(HWND main) {
    EXPECT_TRUE(PostMessage(main, WM_COMMAND, 1022, 0));
    HWND viewer = 0;
    kovtest::wait_until([&] { return (viewer = Untitled()) != 0; }, 15000, 50);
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
  ASSERT_TRUE(program.WaitFor("line 1 ready", 30000)) << program.output();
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
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
  EXPECT_EQ(LineState(1), 0);
}

}  // namespace

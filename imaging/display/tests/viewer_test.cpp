// The viewer windows headless: DISP_Files over a document (system menu,
// greying, page navigation, captions), DISP_File falling back from
// DISP_Files, and bad pages reported with an empty or no viewer. Each call
// runs its own loop; a timer inside it drives the viewer and closes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "kovlib1.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "win32.h"

namespace {

std::function<void(HWND)> g_steps;
HWND g_viewer = 0;

void CALLBACK run_steps(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  if (g_viewer && g_steps) g_steps(g_viewer);
  if (g_viewer && IsWindow(g_viewer)) PostMessageA(g_viewer, WM_CLOSE, 0, 0);
}

using dptest::state;

std::string menu_text(HMENU m, UINT id) {
  char buf[80] = {};
  GetMenuStringA(m, id, buf, sizeof buf, MF_BYCOMMAND);
  return buf;
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx_), 0);
    dptest::set_paths(ctx_, root_);
    for (int p = 3; p <= 6; ++p) {
      std::string name = root_.host("doc.00" + std::to_string(p));
      ASSERT_EQ(dptest::write_page(ctx_, name, dptest::tagged_ruler(p - 2), p % 2 == 1), 0);
    }
    // Error boxes are answered at once.
    kovplat::ui_set_answer_hook([](const kovplat::UiPrompt&) { return IDOK; });
    kovplat::ui_clear_prompts();
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook({});
    g_steps = nullptr;
    UL_close(ctx_);
  }
  ULERROR files(const std::string& first, SHORT pages, std::function<void(HWND)> steps, HWND parent = 0) {
    g_steps = std::move(steps);
    g_viewer = 0;
    UINT_PTR timer = SetTimer(0, 0, 20, run_steps);
    ULERROR rc = DISP_Files(ctx_, parent, first.c_str(), pages, "", 0, 0, 500, 400, &g_viewer);
    KillTimer(0, timer);  // a viewer that was never made ran no loop
    return rc;
  }
  void command(HWND v, UINT id) { SendMessageA(v, WM_SYSCOMMAND, id, 0); }
  bool greyed(HWND v, UINT id) {
    HMENU m = GetSystemMenu(v, FALSE);
    SendMessageA(v, WM_INITMENUPOPUP, static_cast<WPARAM>(m), MAKELONG(0, 1));
    return (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
};

// The page the viewer's Print hands to printing (the print part itself is
// tested on its own).
std::string g_printed;
ULERROR record_print(HULINFO, const char* file, SHORT, HWND) {
  g_printed = file ? file : "";
  return 4711;
}

TEST_F(Viewer, DocumentPagesAndSystemMenu) {
  std::vector<std::string> seen;
  DP_PRINTHOOK before = DP_setprinthook(record_print);
  ULERROR rc = files(root_.host("doc.003"), 4, [&](HWND v) {
    kovtest::pump_until([&] { return state(v).shown != 0; }, 5000);
    char cls[40] = {};
    GetClassNameA(v, cls, sizeof cls);
    EXPECT_STREQ(cls, "ImageClass2");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(v, GWL_STYLE)) & 0x90CC0000u, 0x90CC0000u);
    HMENU m = GetSystemMenu(v, FALSE);
    EXPECT_EQ(menu_text(m, DP_CMD_NEXT), "View Next Page");
    EXPECT_EQ(menu_text(m, DP_CMD_PRINT2), "Print");
    EXPECT_EQ(GetMenuState(m, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));  // removed
    EXPECT_TRUE(greyed(v, DP_CMD_FIRST));
    EXPECT_TRUE(greyed(v, DP_CMD_PREV));
    EXPECT_FALSE(greyed(v, DP_CMD_NEXT));
    seen.push_back(state(v).filename);
    command(v, DP_CMD_LAST);
    seen.push_back(state(v).filename);
    EXPECT_TRUE(greyed(v, DP_CMD_NEXT));
    EXPECT_TRUE(greyed(v, DP_CMD_LAST));
    command(v, DP_CMD_NEXT);  // on the last page: nothing
    seen.push_back(state(v).filename);
    command(v, DP_CMD_PREV);
    seen.push_back(state(v).filename);
    command(v, DP_CMD_FIRST);
    seen.push_back(state(v).filename);
    // The caption: TITLE, " - ", the page title (the document is untitled).
    char caption[200] = {};
    GetWindowTextA(v, caption, sizeof caption);
    EXPECT_STREQ(caption, " -  Untitled ");
    // Print hands the shown page to printing and reports its result.
    command(v, DP_CMD_PRINT2);
  });
  DP_setprinthook(before);
  EXPECT_EQ(rc, 4711);
  EXPECT_FALSE(g_printed.empty());
  std::vector<std::string> want = {root_.host("doc.003"), root_.host("doc.006"), root_.host("doc.006"),
                                   root_.host("doc.005"), root_.host("doc.003")};
  EXPECT_EQ(seen, want);
}

// Page Down and Page Up scroll the page while there is more of it to show
// that way and turn the page at its end: the keys reach every page, and
// stop at the document's first and last.
TEST_F(Viewer, PageKeysScrollThenTurnThePage) {
  struct Step {
    const char* what;
    UINT key;
    bool to_end;       // Page Down until the page shows its end first
    const char* file;  // the page shown after the key
    bool at_top;       // the new page shows from its top
  } steps[] = {
      {"Page Up on the first page's top", VK_PRIOR, false, "doc.003", true},
      {"Page Down scrolls the first page", VK_NEXT, false, "doc.003", false},
      {"Page Down at the page's end turns to page 4", VK_NEXT, true, "doc.004", true},
      {"Page Up at page 4's top turns back", VK_PRIOR, false, "doc.003", true},
      {"Page Down at the end reaches page 4", VK_NEXT, true, "doc.004", true},
      {"... page 5", VK_NEXT, true, "doc.005", true},
      {"... page 6", VK_NEXT, true, "doc.006", true},
      {"Page Down at the last page's end stays", VK_NEXT, true, "doc.006", false},
  };
  std::vector<std::string> seen, want;
  ULERROR rc = files(root_.host("doc.003"), 4, [&](HWND v) {
    kovtest::pump_until([&] { return state(v).shown != 0; }, 5000);
    int lo = 0, hi = 0;
    GetScrollRange(v, SB_VERT, &lo, &hi);
    ASSERT_GT(hi, 0) << "the page is to be taller than the window";
    for (const Step& s : steps) {
      if (s.to_end)
        for (int i = 0; i < 100 && state(v).ypos < hi; ++i) SendMessageA(v, WM_KEYUP, VK_NEXT, 0);
      SendMessageA(v, WM_KEYUP, s.key, 0);
      seen.push_back(std::string(s.what) + ": " + std::filesystem::path(state(v).filename).filename().string() +
                     (state(v).ypos == 0 ? " top" : " below"));
      want.push_back(std::string(s.what) + ": " + s.file + (s.at_top ? " top" : " below"));
      GetScrollRange(v, SB_VERT, &lo, &hi);
    }
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seen, want);
}

TEST_F(Viewer, OnePageOrNoNumberIsASingleFileViewer) {
  std::filesystem::copy_file(root_.host("doc.004"), root_.host("plain.tif"));
  struct Case {
    std::string file;
    SHORT pages;
  };
  for (const Case& c : {Case{root_.host("doc.004"), 1}, Case{root_.host("plain.tif"), 3}}) {
    ULERROR rc = files(c.file, c.pages, [&](HWND v) {
      kovtest::pump_until([&] { return state(v).shown != 0; }, 5000);
      char cls[40] = {};
      GetClassNameA(v, cls, sizeof cls);
      EXPECT_STREQ(cls, "imagelib1");
      EXPECT_EQ(state(v).method, DP_HALFSIZE);
      EXPECT_EQ(menu_text(GetSystemMenu(v, FALSE), DP_CMD_PRINT1), "Print");
    });
    EXPECT_EQ(rc, 0);
  }
  std::string text = root_.host("notes.txt");
  root_.write("notes.txt", "first line\r\nsecond\r\n");
  ULERROR rc = files(text, 3, [&](HWND v) {
    kovtest::pump_until([&] { return state(v).format != 0; }, 5000);
    EXPECT_EQ(state(v).format, DP_FORMAT_TEXT);
    EXPECT_EQ(state(v).linecount, 2);
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(Viewer, BadPagesAreReported) {
  // A missing page of a document: the viewer is not made.
  std::filesystem::remove(root_.host("doc.005"));
  ULERROR rc = files(root_.host("doc.003"), 4, [](HWND) { ADD_FAILURE() << "no viewer expected"; });
  EXPECT_NE(rc, 0);
  EXPECT_FALSE(IsWindow(g_viewer));
  // A damaged single page: its error after the close, the viewer empty.
  std::string damaged = root_.host("bad.001");
  std::filesystem::copy_file(root_.host("doc.003"), damaged);
  std::filesystem::resize_file(damaged, 300);
  bool empty = false;
  rc = files(damaged, 1, [&](HWND v) {
    kovtest::pump_until([] { return false; }, 200);
    empty = state(v).filename[0] == 0 && state(v).format == 0;
  });
  EXPECT_NE(rc, 0);
  EXPECT_TRUE(empty);
}

// A program's main window: its going ends the program's loop.
LRESULT CALLBACK program_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(w, msg, wp, lp);
}

// What the program's own loop meets once the viewer's loop has returned:
// true when it ends on a quit within two seconds.
bool program_loop_ends() {
  const DWORD start = GetTickCount();
  MSG m;
  while (GetTickCount() - start < 2000) {
    if (!PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      Sleep(5);
      continue;
    }
    if (m.message == WM_QUIT) return true;
    DispatchMessageA(&m);
  }
  return false;
}

// The quit is one flag of the thread: the viewer's loop, which ends on the
// quit its viewer posts, must leave the program's own quit for the program
// when the program closes while a viewer is open, and take its own whatever
// became of the window it was opened from.
TEST_F(Viewer, ProgramClosingWhileTheViewerIsOpenStillEnds) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = program_proc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = "ViewerTestProgram";
  RegisterClassA(&wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ViewerTestView";
  RegisterClassA(&wc);
  struct Case {
    const char* what;
    // The viewer opened from a view (a list of the program, owned by its
    // main window) instead of from the main window itself.
    bool from_view;
    std::function<void(HWND viewer, HWND program, HWND view)> close;
    bool program_ends;
  };
  const Case cases[] = {
      {"viewer closed alone", false, [](HWND v, HWND, HWND) { PostMessageA(v, WM_CLOSE, 0, 0); }, false},
      // Both closes wait in the queue; the program's must run in its own loop.
      {"viewer closed, then the program", false,
       [](HWND v, HWND p, HWND) {
         PostMessageA(v, WM_CLOSE, 0, 0);
         PostMessageA(p, WM_CLOSE, 0, 0);
       },
       true},
      {"program closed, the viewer with it", false, [](HWND, HWND p, HWND) { DestroyWindow(p); }, true},
      {"program quits, the viewer still open", false, [](HWND, HWND, HWND) { PostQuitMessage(0); }, true},
      // A menu command of the program closes its open views first: the
      // viewer goes with the view it was opened from, the program runs on.
      {"view closed, the viewer with it", true, [](HWND, HWND, HWND w) { DestroyWindow(w); }, false},
      {"view closed from the queue, the viewer with it", true,
       [](HWND, HWND, HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }, false},
      {"viewer of a view closed alone", true, [](HWND v, HWND, HWND) { PostMessageA(v, WM_CLOSE, 0, 0); }, false},
      {"program closed, the view and the viewer with it", true, [](HWND, HWND p, HWND) { DestroyWindow(p); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND program = CreateWindowExA(0, "ViewerTestProgram", "program", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0,
                                   GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(program, 0u);
    HWND view = 0;
    if (c.from_view) {
      view = CreateWindowExA(0, "ViewerTestView", "view", WS_POPUP | WS_CAPTION, 0, 0, 200, 100, program, 0,
                             GetModuleHandle(nullptr), nullptr);
      ASSERT_NE(view, 0u);
    }
    EXPECT_EQ(files(
                  root_.host("doc.003"), 4,
                  [&](HWND v) {
                    kovtest::pump_until([&] { return state(v).shown != 0; }, 5000);
                    c.close(v, program, view);
                  },
                  view ? view : program),
              0);
    EXPECT_EQ(program_loop_ends(), c.program_ends);
    if (view && IsWindow(view)) DestroyWindow(view);
    if (IsWindow(program)) {
      DestroyWindow(program);
      EXPECT_TRUE(program_loop_ends());
    }
    if (g_viewer && IsWindow(g_viewer)) DestroyWindow(g_viewer);
  }
}

}  // namespace

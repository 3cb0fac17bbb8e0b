// KOVLIB2 over KOVFD's folder: adding, the walk and the folder record, the
// busy state, and the ordinals the suite links.
#include "kovlib1.h"
#include "kovlib2.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Lib2 : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("c/DOCS/A.TXT", "a\r\n");
    root.write("c/DOCS/B.TXT", "b\r\n");
    root.write("c/DOCS/C.TXT", "c\r\n");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(L2_start(ctx), 0);
    ASSERT_EQ(L2_emptyfolder(ctx), 0);
  }
  void TearDown() override {
    L2_emptyfolder(ctx);
    L2_shutdown();
    UL_close(ctx);
  }
  std::vector<std::string> walk() {
    std::vector<std::string> out;
    char name[80];
    for (ULERROR rc = L2_firstdoc(ctx, name); rc == 0; rc = L2_nextdoc(ctx, name)) out.emplace_back(name);
    return out;
  }
  kovtest::TempRoot root;
  HULINFO ctx = 0;
};

TEST_F(Lib2, AddWalkAndTheFolderRecord) {
  EXPECT_EQ(L2_addfile(ctx, "C:\\DOCS\\MISSING.TXT", 0, 0), ULERR_OPENREAD);
  for (const char* f : {"C:\\DOCS\\A.TXT", "C:\\DOCS\\B.TXT", "C:\\DOCS\\C.TXT"}) ASSERT_EQ(L2_addfile(ctx, f, 1, 0), 0);
  SHORT count = 0, pos = 0, kind = 0;
  ASSERT_EQ(L2_getvalue(ctx, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(walk(), (std::vector<std::string>{"C:\\DOCS\\A.TXT", "C:\\DOCS\\B.TXT", "C:\\DOCS\\C.TXT"}));
  char name[80];
  EXPECT_EQ(L2_nextdoc(ctx, name), 1);  // after the last
  ASSERT_EQ(L2_gotodoc(ctx, 2), 0);
  EXPECT_EQ(L2_gotodoc(ctx, 4), ULERR_OPTION);
  ASSERT_EQ(L2_currentname(ctx, name), 0);
  EXPECT_STREQ(name, "C:\\DOCS\\B.TXT");
  EXPECT_EQ(L2_queryfolder(ctx, 1, &count), 0);
  EXPECT_EQ(L2_queryfolder(ctx, 3, &pos), 0);
  EXPECT_EQ(L2_queryfolder(ctx, 6, &kind), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(kind, 2);  // a text
  EXPECT_EQ(L2_queryfolder(ctx, 4, &kind), ULERR_OPTION);
  EXPECT_EQ(L2_currentdocument(ctx, name), 1);
  L2_showlast(ctx);
  EXPECT_EQ(L2_currentdocument(ctx, name), 2);
  L2_shownext(ctx);
  EXPECT_EQ(L2_currentdocument(ctx, name), 2);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  EXPECT_EQ(L2_documentcount(ctx), 0);
  EXPECT_TRUE(walk().empty());
}

TEST_F(Lib2, BusyStateAndItems) {
  SHORT busy = 1;
  EXPECT_EQ(L2_busytest(ctx, 6, &busy), 0);
  EXPECT_EQ(busy, 0);
  // Flags by number: the phone panel's flag 0 leaves the manager's 6 alone.
  struct Step {
    SHORT which, on, test, expect;
  };
  const Step steps[] = {{6, 1, 6, 1}, {6, 1, 2, 0}, {0, 1, 0, 1}, {0, 0, 6, 1}, {0, 0, 0, 0}, {6, 0, 6, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "set " << s.which << "=" << s.on << " test " << s.test);
    ASSERT_EQ(L2_setbusy(ctx, s.which, s.on), 0);
    ASSERT_EQ(L2_busytest(ctx, s.test, &busy), 0);
    EXPECT_EQ(busy, s.expect);
  }
  EXPECT_EQ(L2_setbusy(ctx, 16, 1), ULERR_OPTION);
  EXPECT_EQ(L2_busytest(ctx, -1, &busy), ULERR_OPTION);
  SHORT v = 0;
  EXPECT_EQ(L2_queryitem(ctx, 1000, &v), 0);
  EXPECT_EQ(v, 1);
  v = 7;
  EXPECT_EQ(L2_queryitem(ctx, 5, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(L2_printfax(ctx, "", 1, 0), ULERR_OPTION);
}

// Ordinal 7: the Open dialog's file is added and becomes current; a
// cancelled dialog adds nothing.
TEST_F(Lib2, OpenDialogThenAdd) {
  kovplat::ui_clear_answers();
  EXPECT_EQ(L2_openandadd(ctx), ULERR_USERABORT);
  EXPECT_EQ(L2_documentcount(ctx), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\A.TXT", 1, 0), 0);
  kovplat::ui_push_path("C:\\DOCS\\C.TXT");
  ASSERT_EQ(L2_openandadd(ctx), 0);
  EXPECT_EQ(walk(), (std::vector<std::string>{"C:\\DOCS\\A.TXT", "C:\\DOCS\\C.TXT"}));
  char name[80];
  EXPECT_EQ(L2_currentdocument(ctx, name), 1);
  EXPECT_STREQ(name, "C:\\DOCS\\C.TXT");
}

// The Open dialog belongs to the window it was asked from (the send-fax
// form's Attachment button), held disabled under it, and to the main window
// when no window of the program is active.
TEST_F(Lib2, OpenDialogBelongsToTheWindowItWasAskedFrom) {
  HWND main = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
  HWND form = CreateWindowExA(0, "STATIC", "Send Fax", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 200, 100, main, 0, 0,
                              nullptr);
  ASSERT_TRUE(main && form);
  UL_sethandle(ctx, static_cast<DWORD>(main), ULSLOT_MAINWND);
  struct Seen {
    HWND owner = 0;
    bool form_enabled = true, main_enabled = true;
  } seen;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& q) {
    if (q.kind != kovplat::UiPrompt::FileDialog) return kovplat::kUiNoAnswer;
    seen = Seen{q.owner, IsWindowEnabled(form) != 0, IsWindowEnabled(main) != 0};
    return kovplat::kUiNoAnswer;  // cancelled
  });
  const struct {
    const char* what;
    HWND active;
    HWND owner;
  } cases[] = {{"from the form", form, form}, {"nothing active", 0, main}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetActiveWindow(c.active);
    seen = Seen{};
    EXPECT_EQ(L2_openandadd(ctx), ULERR_USERABORT);
    EXPECT_EQ(seen.owner, c.owner);
    EXPECT_EQ(seen.form_enabled, c.owner != form);
    EXPECT_TRUE(IsWindowEnabled(form));
  }
  kovplat::ui_set_answer_hook(nullptr);
  UL_sethandle(ctx, 0, ULSLOT_MAINWND);
  DestroyWindow(form);
  DestroyWindow(main);
}

// The Fax menu's Attachment opens the folder window over the folder's
// documents; its Cancel is the user's (13000) and leaves the folder as it
// was, its OK keeps what it shows.
TEST_F(Lib2, AttachmentOpensTheFolderWindow) {
  // The window's template and its controls' classes, as OMDESK has them.
  HMODULE controls = LoadLibrary("KOVDLG.DLL"), lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(controls, 0u);
  ASSERT_NE(lang, 0u);
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\A.TXT", 0, 0), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\B.TXT", 0, 0), 0);
  std::vector<std::string> captions;
  LRESULT listed = -1;
  INT_PTR answer = IDCANCEL;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    char caption[64] = "";
    GetWindowTextA(p.dialog, caption, sizeof caption);
    captions.emplace_back(caption);
    listed = SendDlgItemMessageA(p.dialog, 112, LB_GETCOUNT, 0, 0);
    return static_cast<int>(answer);
  });
  EXPECT_EQ(L2_attachments(ctx), ULERR_USERABORT);
  EXPECT_EQ(captions, (std::vector<std::string>{"Attachments"}));
  EXPECT_EQ(listed, 2);
  answer = IDOK;
  EXPECT_EQ(L2_attachments(ctx), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(walk(), (std::vector<std::string>{"C:\\DOCS\\A.TXT", "C:\\DOCS\\B.TXT"}));
  FreeLibrary(lang);
  FreeLibrary(controls);
}

// The file the folder viewer shows ("" when it shows none).
std::string shown(HWND viewer) {
  DPINFO* dp = nullptr;
  if (DP_getdpinfo(viewer, &dp, nullptr) != 0 || !dp) return "?";
  std::string file = dp->filename;
  DP_unlockdpinfo(viewer);
  return file;
}

// The viewer is made at start and kept in slot 102, hidden until a document
// is shown through the library; moving shows each document in turn; Close
// and the main program's last notice only hide it; ordinal 10 destroys it.
TEST_F(Lib2, FolderViewerShowsTheDocumentsInTurn) {
  HWND v = L2_viewerwindow(ctx);
  ASSERT_TRUE(v != 0 && IsWindow(v));
  DWORD slot = 0;
  UL_gethandle(ctx, &slot, ULSLOT_DLGPARENT);
  EXPECT_EQ(static_cast<HWND>(slot), v);
  EXPECT_FALSE(IsWindowVisible(v));
  for (const char* f : {"C:\\DOCS\\A.TXT", "C:\\DOCS\\B.TXT", "C:\\DOCS\\C.TXT"}) ASSERT_EQ(L2_addfile(ctx, f, 1, 0), 0);
  EXPECT_FALSE(IsWindowVisible(v));  // adding alone shows nothing
  struct Step {
    ULERROR (*move)(HULINFO);
    ULERROR rc;
    const char* file;
    SHORT current;
  };
  const Step steps[] = {
      {L2_showfirst, 0, "C:\\DOCS\\A.TXT", 0},   {L2_showprevious, ULERR_SYSTEM, "C:\\DOCS\\A.TXT", 0},
      {L2_shownext, 0, "C:\\DOCS\\B.TXT", 1},    {L2_showlast, 0, "C:\\DOCS\\C.TXT", 2},
      {L2_shownext, ULERR_SYSTEM, "C:\\DOCS\\C.TXT", 2}, {L2_showprevious, 0, "C:\\DOCS\\B.TXT", 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.move(ctx), s.rc) << s.file;
    EXPECT_EQ(shown(v), s.file);
    EXPECT_EQ(L2_currentdocument(ctx, nullptr), s.current) << s.file;
  }
  EXPECT_TRUE(IsWindowVisible(v));
  SendMessage(v, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(v));
  EXPECT_FALSE(IsWindowVisible(v));
  ASSERT_EQ(L2_afteradd(ctx), 0);  // the current document again, in sight
  EXPECT_TRUE(IsWindowVisible(v));
  SendMessage(v, WM_USER, 694, 0);
  EXPECT_FALSE(IsWindowVisible(v));
  // Emptying the folder clears the display.
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  EXPECT_EQ(shown(v), "");
  L2_shutdown();
  EXPECT_FALSE(IsWindow(v));
  EXPECT_EQ(L2_viewerwindow(ctx), 0u);
  UL_gethandle(ctx, &slot, ULSLOT_DLGPARENT);
  EXPECT_EQ(slot, 0u);
  ASSERT_EQ(L2_start(ctx), 0);  // for TearDown, and a second start makes a new viewer
  EXPECT_NE(L2_viewerwindow(ctx), 0u);
}

// A document added to the folder fills the viewer; the viewer scrolls by
// keys as the display does.
TEST_F(Lib2, FolderViewerShowsAFaxAndScrolls) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  root.write("c/DOCS/LONG.TXT", text);
  HWND v = L2_viewerwindow(ctx);
  ASSERT_NE(v, 0u);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\LONG.TXT", 1, 0), 0);
  ASSERT_EQ(L2_afteradd(ctx), 0);
  EXPECT_EQ(L2_documentcount(ctx), 1);
  EXPECT_EQ(shown(v), "C:\\DOCS\\LONG.TXT");
  EXPECT_TRUE(IsWindowVisible(v));
  EXPECT_EQ(GetScrollPos(v, SB_VERT), 0);
  UpdateWindow(v);
  if (const char* keep = std::getenv("KOV_VIEWER_SHOT")) {
    EXPECT_TRUE(kovplat::dump_window_png(v, keep));
  }
  SendMessage(v, WM_KEYUP, VK_NEXT, 0);
  EXPECT_GT(GetScrollPos(v, SB_VERT), 0);
  SendMessage(v, WM_KEYUP, VK_HOME, 0);
  SendMessage(v, WM_VSCROLL, SB_TOP, 0);
}

TEST_F(Lib2, FoundByOrdinal) {
  HMODULE lib = LoadLibrary("KOVLIB2.DLL");
  ASSERT_NE(lib, 0u);
  auto at = [&](int n) { return reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCE(n))); };
  const std::pair<int, void*> table[] = {
      {3, reinterpret_cast<void*>(&L2_emptyfolder)}, {49, reinterpret_cast<void*>(&L2_emptyfolder)},
      {10, reinterpret_cast<void*>(&L2_shutdown)},   {19, reinterpret_cast<void*>(&L2_queryitem)},
      {23, reinterpret_cast<void*>(&L2_getvalue)},   {24, reinterpret_cast<void*>(&L2_currentname)},
      {29, reinterpret_cast<void*>(&L2_gotodoc)},    {30, reinterpret_cast<void*>(&L2_firstdoc)},
      {31, reinterpret_cast<void*>(&L2_nextdoc)},    {40, reinterpret_cast<void*>(&L2_start)},
      {43, reinterpret_cast<void*>(&L2_printtext)},  {44, reinterpret_cast<void*>(&L2_printfax)},
      {47, reinterpret_cast<void*>(&L2_queryfolder)}, {50, reinterpret_cast<void*>(&L2_resetsys)},
      {60, reinterpret_cast<void*>(&L2_addfile)},    {78, reinterpret_cast<void*>(&L2_viewerwindow)},
      {83, reinterpret_cast<void*>(&L2_savefiles)},  {7, reinterpret_cast<void*>(&L2_openandadd)},
      {6, reinterpret_cast<void*>(&L2_showfirst)},   {16, reinterpret_cast<void*>(&L2_showlast)},
      {38, reinterpret_cast<void*>(&L2_shownext)},   {41, reinterpret_cast<void*>(&L2_showprevious)},
      {12, reinterpret_cast<void*>(&L2_showfax)},    {14, reinterpret_cast<void*>(&L2_afteradd)},
      {15, reinterpret_cast<void*>(&L2_attachments)},
  };
  for (const auto& [n, f] : table) EXPECT_EQ(at(n), f) << n;
  FreeLibrary(lib);
}

}  // namespace

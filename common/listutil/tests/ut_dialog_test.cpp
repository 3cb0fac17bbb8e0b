// KOVUT's dialogs: help, the file dialogs with their filter and folder rules,
// boxes with the installation's title, the overwrite question, the error
// dialog (shown, suppressed, timed out) and the input dialog, and the tests
// of documents and page files.
#include "kovut.h"
#include "kovtestfix.h"
#include "ux_standins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class UtDialog : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0;
  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* f : {"c/ORMENTEL/DATA/A.TIF", "c/ORMENTEL/DATA/NOTE.TXT", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x"})
      root.write(f, "text\r\n");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    kovplat::ui_set_answer_hook(nullptr);
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    UL_close(ctx);
    if (lang) FreeLibrary(lang);
  }
  // The dialogs come from the language library, built of the suite's controls.
  void use_language() {
    uxtest::controls();
    if (!lang) lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  }
};

TEST_F(UtDialog, Help) {
  EXPECT_EQ(HE_setcontextid(ctx, 606), 0u);
  EXPECT_EQ(HE_setcontextid(ctx, 0), 606u);
  char file[UL_PATHSIZE];
  ASSERT_EQ(HE_gethelpfile(ctx, file), 0);
  size_t before = kovplat::help_calls().size();
  EXPECT_EQ(HE_helpcontext(ctx, 0, 632), 0);
  EXPECT_EQ(HE_close(ctx, 0), 0);
  ASSERT_EQ(kovplat::help_calls().size(), before + 2);
  EXPECT_EQ(kovplat::help_calls()[before].file, file);
  EXPECT_EQ(kovplat::help_calls()[before].data, 632u);
  EXPECT_EQ(kovplat::help_calls()[before + 1].command, static_cast<UINT>(HELP_QUIT));
}

TEST_F(UtDialog, FileDialogs) {
  // A filter of a description, a bar, a pattern and a closing bar is one pair.
  LRESULT types = -1;
  std::string folder;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    types = SendDlgItemMessageA(p.dialog, cmb1, CB_GETCOUNT, 0, 0);
    folder = p.text;
    return IDCANCEL;
  });
  char file[260] = "OLD.TIF";
  SHORT format = 0;
  EXPECT_EQ(UT_ofngetfile(ctx, "Fax pages|*.TIF|", "Open page", 0, file, "C:\\ORMENTEL\\DATA\\", &format), 13000);
  EXPECT_EQ(types, 1);
  EXPECT_EQ(folder, "C:\\ORMENTEL\\DATA");  // the trailing backslash goes
  EXPECT_STREQ(file, "OLD.TIF");            // cancelling keeps the name
  kovplat::ui_set_answer_hook(nullptr);
  // A scripted name; the second filter was chosen and is given back from 0.
  format = 1;
  kovplat::ui_push_path("NOTE.TXT");
  ASSERT_EQ(UT_ofngetfile(ctx, "Fax pages;*.TIF;Text;*.TXT;", "Open", 1 | 0x10, file, "C:\\ORMENTEL\\DATA", &format), 0);
  EXPECT_STREQ(file, "C:\\ORMENTEL\\DATA\\NOTE.TXT");
  EXPECT_EQ(format, 1);
  // With the preview pane of the language library (template 1536): its
  // items are there and the hook centred the dialog on the screen.
  use_language();
  bool pane = false;
  RECT placed{0, 0, 0, 0};
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    HWND child = 0;
    for (HWND c = GetWindow(p.dialog, GW_CHILD); c && !child; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgItem(c, 112)) child = c;
    pane = child && GetDlgItem(child, 228) && GetDlgItem(child, 111);
    GetWindowRect(p.dialog, &placed);
    return IDCANCEL;
  });
  EXPECT_EQ(UT_ofngetfile(ctx, "Fax pages|*.TIF|", "Open", 1, file, "C:\\ORMENTEL\\DATA", &format), 13000);
  EXPECT_TRUE(pane);
  int w = placed.right - placed.left, h = placed.bottom - placed.top;
  EXPECT_EQ(placed.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
  EXPECT_EQ(placed.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
  kovplat::ui_set_answer_hook(nullptr);
  // UT_getdosfile: mode 0 saves; "." starts in the DATA folder.
  std::strcpy(file, ".");
  std::string caption;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    caption = p.caption;
    folder = p.text;
    SetDlgItemTextA(p.dialog, edt1, "NEW.TIF");
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  ASSERT_EQ(UT_getdosfile(ctx, file, "Fax|*.TIF|", 0, &format), 0);
  EXPECT_STREQ(file, "C:\\ORMENTEL\\DATA\\NEW.TIF");
  EXPECT_EQ(caption, "Save As");
  EXPECT_EQ(folder, "C:\\ORMENTEL\\DATA");
}

TEST_F(UtDialog, BoxesAndTheOverwriteQuestion) {
  kovplat::ui_push_answer(IDNO);
  SHORT answer = 0;
  ASSERT_EQ(UT_messagebox(ctx, 0, "Delete the page?", MB_YESNO, &answer), 0);
  EXPECT_EQ(answer, IDNO);
  ASSERT_EQ(kovplat::ui_prompts().size(), 1u);
  EXPECT_EQ(kovplat::ui_prompts()[0].caption, "Ormentel Desk");
  EXPECT_EQ(kovplat::ui_prompts()[0].text, "Delete the page?");
  use_language();
  struct Case {
    int button;
    SHORT answer;
  } cases[] = {{IDYES, 0}, {IDNO, 7}, {IDCANCEL, 2}};
  for (const auto& c : cases) {
    kovplat::ui_push_answer(c.button);
    ASSERT_EQ(UT_overwrite(ctx, "PAGE.TIF", &answer), 0);
    EXPECT_EQ(answer, c.answer);
  }
  EXPECT_EQ(kovplat::ui_prompts().back().text, "PAGE.TIF -  already exists, Replace ? ");
  EXPECT_EQ(kovplat::ui_prompts().back().type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
}

TEST_F(UtDialog, ErrorDialog) {
  // 13000 shows nothing; without a warnings flag the no-wait form shows nothing.
  SHORT zero = 0;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_WARNINGS, &zero), 0);
  EXPECT_EQ(UT_errdisplay(ctx, 13000), 0);
  EXPECT_EQ(UT_errdisplaynowait(ctx, 13872), 0);
  EXPECT_TRUE(kovplat::ui_prompts().empty());
  // The error dialog of the language library: the error text in 202, on top.
  use_language();
  kovtest::VirtualClock clock;
  SHORT thirty = 30;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_WARNINGS, &thirty), 0);
  std::string shown;
  bool topmost = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    char buf[256];
    GetDlgItemTextA(p.dialog, 202, buf, sizeof buf);
    shown = buf;
    topmost = (GetWindowLongA(p.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return kovplat::kUiRunLoop;
  });
  // The warnings flag is the time-out: 30 closes after 30 seconds of the
  // platform clock; 15 closes when the 10-second count passes it, at 20.
  struct Timeout {
    SHORT seconds;
    DWORD closes;
  } timeouts[] = {{30, 30000}, {15, 20000}, {10, 10000}};
  for (const auto& t : timeouts) {
    ASSERT_EQ(UL_setparm(ctx, ULPARM_WARNINGS, &t.seconds), 0);
    DWORD start = GetTickCount();
    EXPECT_EQ(UT_errdisplaynowait(ctx, 13071), 0);
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, t.closes) << t.seconds;
    EXPECT_LT(waited, t.closes + 10000) << t.seconds;
  }
  EXPECT_NE(shown.find("Cannot create dialog box"), std::string::npos) << shown;
  EXPECT_TRUE(topmost);
  // Help leaves the top-most layer and asks for topic 13 of a 13xxx error.
  size_t calls = kovplat::help_calls().size();
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.caption == "Error") {
      SendMessageA(p.dialog, WM_COMMAND, 4, 0);
      topmost = (GetWindowLongA(p.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      return IDOK;
    }
    return IDOK;  // the box saying help is not available
  });
  EXPECT_EQ(UT_errdisplay(ctx, 13872), 0);
  EXPECT_FALSE(topmost);
  ASSERT_GT(kovplat::help_calls().size(), calls);
  EXPECT_EQ(kovplat::help_calls()[calls].data, 13u);
}

// The error picture of the icon library is the dialog's background.
TEST_F(UtDialog, ErrorDialogOnTheErrorPicture) {
  use_language();
  HMODULE icons = LoadLibrary("KOVICON.DLL");
  ASSERT_NE(icons, 0u);
  auto load = reinterpret_cast<HBITMAP (*)(LPCSTR)>(reinterpret_cast<void*>(GetProcAddress(icons, "IL_LoadBitmap")));
  ASSERT_NE(load, nullptr);
  HBITMAP picture = load("KOVERROR");
  ASSERT_NE(picture, 0u);
  int same = 0, tried = 0;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    UpdateWindow(p.dialog);
    if (const char* keep = std::getenv("KOV_ERROR_DIALOG_PNG")) kovplat::dump_window_png(p.dialog, keep);
    HDC dc = GetDC(p.dialog);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture);
    // Points left of the text and below the buttons' row, where nothing covers the picture.
    for (POINT pt : {POINT{10, 10}, POINT{60, 120}, POINT{120, 170}, POINT{30, 60}}) {
      ++tried;
      same += GetPixel(dc, pt.x, pt.y) == GetPixel(mem, pt.x, pt.y);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(p.dialog, dc);
    return IDOK;
  });
  EXPECT_EQ(UT_errdisplay(ctx, 13872), 0);
  EXPECT_EQ(tried, 4);
  EXPECT_EQ(same, 4);
  DeleteObject(picture);
  FreeLibrary(icons);
}

TEST_F(UtDialog, InputDialog) {
  char text[79] = "old";
  SHORT cancelled = 9;
  use_language();
  std::string caption;
  bool note_shown = true;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    char buf[80];
    GetWindowTextA(p.dialog, buf, sizeof buf);
    caption = buf;
    note_shown = IsWindowVisible(GetDlgItem(p.dialog, 103));
    if (const char* keep = std::getenv("KOV_INPUT_DIALOG_PNG")) {
      UpdateWindow(p.dialog);
      kovplat::dump_window_png(p.dialog, keep);
    }
    SetDlgItemTextA(p.dialog, 102, "Bob");
    return IDOK;
  });
  ASSERT_EQ(UT_getbuffer(ctx, 0, "Name", "", text, &cancelled), 0);
  EXPECT_EQ(caption, "Enter Name");
  EXPECT_FALSE(note_shown);
  EXPECT_EQ(cancelled, 0);
  EXPECT_STREQ(text, "Bob");
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_EQ(UT_getbuffer(ctx, 0, "Name", "a note", text, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_STREQ(text, "Bob");
}

TEST_F(UtDialog, FilesAndPages) {
  struct Ext {
    const char* name;
    SHORT numeric;
    const char* cut;
  } exts[] = {{"FAX0001.001", 1, "FAX0001"}, {"LETTER.TXT", 0, "LETTER.TXT"}, {"A.B.2", 1, "A.B"}, {"NAME.", 0, "NAME."},
              {"NAME", 0, "NAME"}};
  for (const auto& e : exts) {
    char out[32];
    EXPECT_EQ(UT_extension(e.name, out), e.numeric) << e.name;
    EXPECT_STREQ(out, e.cut) << e.name;
  }
  for (const char* p : {"001", "002", "003", "005"}) root.write(std::string("c/ORMENTEL/DATA/DOC.") + p, "page\r\n");
  struct Count {
    const char* name;
    SHORT count, missing;
  } counts[] = {{"C:\\ORMENTEL\\DATA\\DOC.001", 3, 0}, {"C:\\ORMENTEL\\DATA\\DOC.002", 2, 0},
                {"C:\\ORMENTEL\\DATA\\DOC.004", 0, 1}, {"C:\\ORMENTEL\\DATA\\NOTE.TXT", 1, 0},
                {"C:\\ORMENTEL\\DATA\\GONE.TXT", 0, 1}};
  for (const auto& c : counts) {
    SHORT count = -1, kind = -1, missing = -1;
    ASSERT_EQ(UT_getpagecount(ctx, c.name, &count, &kind, &missing), 0);
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(missing, c.missing) << c.name;
    if (!c.missing) {
      EXPECT_EQ(kind, 2) << c.name;
    }
  }
  TIFFINFO info;
  SHORT kind = 0;
  ASSERT_EQ(UT_getfilestat(ctx, &info, "C:\\ORMENTEL\\DATA\\NOTE.TXT", &kind), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(info.filesize, 6);
  EXPECT_GT(std::strlen(info.filetime), 10u);
  root.write("c/ORMENTEL/DATA/BIN.DAT", std::string("ab\x01" "cd", 5));
  EXPECT_EQ(UT_getfilestat(ctx, &info, "C:\\ORMENTEL\\DATA\\BIN.DAT", &kind), 23119);
  EXPECT_EQ(UT_getfilestat(ctx, &info, "C:\\ORMENTEL\\DATA\\GONE.TXT", &kind), 13102);
  char folder[UL_PATHSIZE], name[UL_PATHSIZE];
  ASSERT_EQ(UT_separatefile(folder, name, "C:\\ORMENTEL\\DATA\\NOTE.TXT"), 0);
  EXPECT_STREQ(folder, "C:\\ORMENTEL\\DATA\\");
  EXPECT_STREQ(name, "NOTE.TXT");
  HFONT font = 0;
  EXPECT_EQ(UT_createfont(ctx, "Arial", 10, 0, 400, 0, &font), 0);
  ASSERT_NE(font, 0u);
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  DeleteObject(font);
}

}  // namespace

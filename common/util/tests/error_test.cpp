// Trace lines and their sinks, the error-trace file, saved error details,
// composed error texts, and how errors and warnings are displayed.
#include <vector>

#include "ul_fixture.h"
#include "ul_internal.h"

namespace {

using Trace = ultest::Root;

TEST_F(Trace, DebugFileKeepsWholeLinesAndIsDeletedWhenSwitchedOff) {
  Setenv();
  ASSERT_FALSE(Exists("c/ORMENTEL/DATA/KOVIPS.DEB"));
  std::string deb = TraceOn();
  EXPECT_EQ(deb, "c/ORMENTEL/DATA/KOVIPS.DEB");
  ASSERT_TRUE(Exists(deb));
  EXPECT_EQ(Read(deb), "");

  std::string long_text(200, 'x');
  ASSERT_EQ(UL_errdebug(ctx_, long_text.c_str()), 0);
  ASSERT_EQ(UL_errmsg(ctx_, "CM_keyabortcheck", 65535), 0);
  ASSERT_EQ(UL_errdebugint(ctx_, "value = ", 65535), 0);
  ASSERT_EQ(UL_errdebugintx(ctx_, "hex = ", 0x8001), 0);
  ASSERT_EQ(UL_errdebugintx(ctx_, "hex = ", 0x7f), 0);
  ASSERT_EQ(UL_errdebuglong(ctx_, "long = ", -70000), 0);
  ASSERT_EQ(UL_errdebuglongx(ctx_, "longx = ", 0xDEADBEEF), 0);
  ASSERT_EQ(UL_errdebugstring(ctx_, "a label longer than twenty", std::string(100, 'y').c_str()), 0);
  EXPECT_EQ(Read(deb), long_text + "\r\n" +
                           "Error in CM_keyabortcheck = 65535\r\n"
                           "value = -1\r\n"
                           "hex = ffff8001\r\n"
                           "hex = 7f\r\n"
                           "long = -70000\r\n"
                           "longx = deadbeef\r\n"
                           "a label longer than " + std::string(59, 'y') + "\r\n");

  // Off: closed and deleted; on again: a new, empty file.
  SHORT off = 0;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &off), 0);
  EXPECT_FALSE(Exists(deb));
  ASSERT_EQ(UL_errdebug(ctx_, "not written anywhere"), 0);
  TraceOn();
  EXPECT_EQ(Read(deb), "");
  UL_errdebug(ctx_, "again");
  EXPECT_EQ(Read(deb), "again\r\n");
}

// A program that ends without switching tracing off (killed, above all)
// leaves its trace; the next run starts a new one and keeps that as .OLD,
// one run back.
TEST_F(Trace, TheTraceOfThePreviousRunIsKept) {
  Setenv();
  std::string deb = TraceOn();
  UL_errdebug(ctx_, "first run");
  UL_close(ctx_);  // no switching off: as a killed program leaves it
  ASSERT_EQ(UL_open(&ctx_), 0);
  Setenv();
  TraceOn();
  EXPECT_EQ(Read(deb), "");
  EXPECT_EQ(Read("c/ORMENTEL/DATA/KOVIPS.OLD"), "first run\r\n");
  UL_errdebug(ctx_, "second run");
  UL_close(ctx_);
  ASSERT_EQ(UL_open(&ctx_), 0);
  Setenv();
  TraceOn();
  EXPECT_EQ(Read("c/ORMENTEL/DATA/KOVIPS.OLD"), "second run\r\n");
  // A run that traced nothing leaves nothing to keep.
  UL_close(ctx_);
  ASSERT_EQ(UL_open(&ctx_), 0);
  Setenv();
  TraceOn();
  EXPECT_EQ(Read("c/ORMENTEL/DATA/KOVIPS.OLD"), "second run\r\n");
}

TEST_F(Trace, DumpWritesSixteenBytesALine) {
  Setenv();
  std::string deb = TraceOn();
  std::vector<unsigned char> bytes(18);
  for (int i = 0; i < 18; ++i) bytes[i] = static_cast<unsigned char>(i * 15);
  ASSERT_EQ(UL_errdebugdump(ctx_, bytes.data(), 18), 0);
  ASSERT_EQ(UL_errdebugdump(ctx_, bytes.data(), 0), 0);
  ASSERT_EQ(UL_errdebugdump(ctx_, bytes.data(), -5), 0);
  EXPECT_EQ(Read(deb),
            "MSG = 00 0f 1e 2d 3c 4b 5a 69 78 87 96 a5 b4 c3 d2 e1 \r\n"
            "MSG = f0 ff \r\n"
            "MSG = \r\n"
            "MSG = \r\n");
}

TEST_F(Trace, LineNumberedDebugFile) {
  Setenv();
  SHORT line = 2;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_LINE, &line), 0);
  ASSERT_EQ(UL_setpathname(ctx_, "OMDESK", 11), 0);
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &on), 0);
  EXPECT_TRUE(Exists("c/ORMENTEL/DATA/OMDESK2.DEB"));
  // The debug file cannot be created: the error of a mode-3 create.
  fs::remove_all(Host("c/ORMENTEL/DATA"));
  SHORT off = 0;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &off), 0);
  EXPECT_EQ(UL_setparm(ctx_, ULPARM_TRACEFLAG, &on), ULERR_CREATE3);
  SHORT flag = 9;
  UL_getparm(ctx_, ULPARM_TRACEFLAG, &flag);
  EXPECT_EQ(flag, 0);
}

TEST(TraceWindow, LinePositionMovesDownThenScrolls) {
  bool scroll = true;
  // Client area 0..200: lines move down 20 pixels while below height - 50.
  EXPECT_EQ(kovul::debug_line_step(0, 0, 200, &scroll), 20);
  EXPECT_FALSE(scroll);
  EXPECT_EQ(kovul::debug_line_step(140, 0, 200, &scroll), 160);
  EXPECT_FALSE(scroll);
  EXPECT_EQ(kovul::debug_line_step(150, 0, 200, &scroll), 150);
  EXPECT_TRUE(scroll);
  // Outside the client area: back to the top.
  EXPECT_EQ(kovul::debug_line_step(500, 0, 200, &scroll), 20);
  EXPECT_FALSE(scroll);
  EXPECT_EQ(kovul::debug_line_step(-3, 0, 200, &scroll), 20);
}

TEST_F(Trace, SavedErrorDetailJoinsTheErrorText) {
  Setenv();
  std::string deb = TraceOn();
  ASSERT_EQ(UL_errsavemsg(ctx_, 13102, std::string(100, 'f').c_str()), 0);
  EXPECT_EQ(Info()->lasterror, 13102);
  EXPECT_EQ(std::string(Info()->lastdetail), " - " + std::string(76, 'f'));
  EXPECT_NE(Read(deb).find("save error = 13102\r\nerror msg =  - fff"), std::string::npos);

  char text[255];
  ASSERT_EQ(UL_geterrormessage(ctx_, 0, text), 0);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(UL_xgeterrormessage(ctx_, 13102, text), 0);
  std::string t = text;
  EXPECT_NE(t.find(" - ffff"), std::string::npos) << t;
  EXPECT_LE(t.size(), 254u);
  char short_text[79];
  ASSERT_EQ(UL_geterrormessage(ctx_, 13102, short_text), 0);
  EXPECT_EQ(std::strlen(short_text), 78u);  // cut to the caller's room
  // Another number does not get the detail.
  ASSERT_EQ(UL_geterrormessage(ctx_, 13103, short_text), 0);
  EXPECT_EQ(std::string(short_text).find(" - f"), std::string::npos);
}

TEST_F(Trace, TextOfANumberWithoutString) {
  Setenv();
  char text[79];
  ASSERT_EQ(UL_geterrormessage(ctx_, 50939, text), 0);
  // "Undocumented error" from KOVERR, or the built-in text when KOVERR is absent.
  std::string t = text;
  EXPECT_TRUE(t == "Undocumented error50939" || t == "Undocumented Error=50939") << t;
}

struct Shown {
  int kind;
  HWND owner;
  std::string caption, text;
  UINT style;
};
std::vector<Shown> g_shown;
int g_answer = 1;

int Answer(int kind, HWND owner, const char* caption, const char* text, UINT style, char* inout, int size) {
  g_shown.push_back({kind, owner, caption ? caption : "", text ? text : "", style});
  if (kind == ULUI_ASK && g_answer == 1 && inout) kovul::copy(inout, size, "typed by the user, and more than seventy-eight characters are typed here .....");
  return g_answer;
}

TEST_F(Trace, DisplayErrorsAndWarnings) {
  Setenv();
  UL_setuihook(Answer);
  ASSERT_EQ(UL_sethandle(ctx_, 4242, ULSLOT_MAINWND), 0);
  struct Case {
    ULERROR code;
    SHORT warnings;
    int answer;
    ULERROR result;
    bool shown;
    UINT icon;
  } cases[] = {
      {13872, 0, 1, 13872, true, 0x10},  // errors always show
      {13872, 1, 1, 13872, true, 0x10},
      {13831, 0, 1, 0, false, 0},        // warnings only while switched on
      {13831, 1, 1, 0, true, 0x30},
      {13831, 1, 2, ULERR_USERABORT, true, 0x30},  // box not answered with OK
      {13869, 1, 0, ULERR_USERABORT, true, 0x30},  // box failed
  };
  for (const Case& c : cases) {
    g_shown.clear();
    g_answer = c.answer;
    ASSERT_EQ(UL_setparm(ctx_, ULPARM_WARNINGS, &c.warnings), 0);
    EXPECT_EQ(UL_errdisplay(ctx_, c.code), c.result) << c.code;
    ASSERT_EQ(g_shown.size(), c.shown ? 1u : 0u) << c.code;
    if (c.shown) {
      EXPECT_EQ(g_shown[0].kind, ULUI_MESSAGEBOX);
      EXPECT_EQ(g_shown[0].owner, 4242u);
      EXPECT_EQ(g_shown[0].caption, "Ormentel Desk Error=" + std::to_string(c.code));
      EXPECT_EQ(g_shown[0].style & 0xF0, c.icon);
      EXPECT_TRUE(g_shown[0].style & 0x2000);  // task-modal
    }
  }
}

TEST_F(Trace, DisplayedErrorsGoToTheErrorTraceFile) {
  Setenv();
  kovplat::clock_use_virtual(1998, 3, 7, 13, 5, 9);
  UL_setuihook(Answer);
  g_answer = 1;
  std::string deb = TraceOn();
  // Off: nothing written.
  ASSERT_EQ(UL_errtrace(ctx_, "ignored"), 0);
  EXPECT_FALSE(Exists("c/ORMENTEL/DATA/KOVIPS.TRC"));
  SHORT on = 1;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_ERRTRACE, &on), 0);
  ASSERT_EQ(UL_errtrace(ctx_, "first"), 0);
  ASSERT_EQ(UL_errdisplay(ctx_, 13872), 13872);
  std::string trc = Read("c/ORMENTEL/DATA/KOVIPS.TRC");
  std::string stamp = "03/07/1998 01:05:09 PM\r\n";
  EXPECT_EQ(trc.substr(0, stamp.size() + 7), stamp + "first\r\n");
  EXPECT_EQ(trc.find(stamp + "Ormentel Desk Error=13872 ", stamp.size()), stamp.size() + 7) << trc;
  // The same line went to the debug file.
  EXPECT_NE(Read(deb).find("Ormentel Desk Error=13872 "), std::string::npos);
}

TEST_F(Trace, InputDialogAndQuestionBox) {
  Setenv();
  UL_setuihook(Answer);
  ASSERT_EQ(UL_sethandle(ctx_, 77, ULSLOT_MAINWND), 0);
  char text[79] = "old";
  SHORT cancelled = 9;
  g_shown.clear();
  g_answer = 1;
  ASSERT_EQ(UL_ask(ctx_, "Enter name", text, &cancelled), 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(std::strlen(text), 78u);
  EXPECT_EQ(std::string(text).substr(0, 17), "typed by the user");
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].kind, ULUI_ASK);
  EXPECT_EQ(g_shown[0].owner, 77u);
  EXPECT_EQ(g_shown[0].text, "Enter name");

  std::strcpy(text, "kept");
  g_answer = 2;
  ASSERT_EQ(UL_ask(ctx_, "Enter name", text, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_STREQ(text, "kept");

  g_answer = -1;
  std::string deb = TraceOn();
  EXPECT_EQ(UL_ask(ctx_, "Enter name", text, &cancelled), ULERR_NODIALOG);
  EXPECT_NE(Read(deb).find("Error in UL_ask = 13071"), std::string::npos);

  // Without a string library the question box is not shown.
  SHORT answer = 0;
  EXPECT_NE(UL_messagebox(ctx_, "NOSUCH.DLL", 100, &answer), 0);
  EXPECT_EQ(answer, 2);
}

TEST_F(Trace, ErrPromptShowsAPlainBox) {
  UL_setuihook(Answer);
  g_shown.clear();
  EXPECT_EQ(UL_errprompt("Caption", "Text"), 0);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].owner, 0u);
  EXPECT_EQ(g_shown[0].caption, "Caption");
  EXPECT_EQ(g_shown[0].text, "Text");
}

}  // namespace

namespace {

using Strings = ultest::Root;

TEST_F(Strings, LoadingWithTheTitlePlaceholder) {
  Setenv();
  char out[255];
  // The program's own strings: only the first "@@" becomes the title.
  ASSERT_EQ(UL_xloadmessage(ctx_, out, "", 100, sizeof out), 0);
  EXPECT_STREQ(out, "Welcome to Ormentel Desk, and @@ again");
  // The text is read to length - 3 characters; the title may not overrun.
  char small[20];
  ASSERT_EQ(UL_xloadmessage(ctx_, small, "", 101, sizeof small), 0);
  EXPECT_STREQ(small, "Ormentel Desk 01234");
  ASSERT_EQ(UL_loadmessage(ctx_, out, "", 101), 0);
  EXPECT_EQ(std::strlen(out), 79u);

  std::string deb = TraceOn();
  EXPECT_EQ(UL_loadmessage(ctx_, out, "", 9999), 13796);
  EXPECT_EQ(UL_loadmessage(ctx_, out, "NOSUCHLIB.DLL", 100), 13797);
  EXPECT_NE(Read(deb).find("libname=NOSUCHLIB.DLL\r\nfunc = 100\r\n"), std::string::npos);

  // Key names of KOVUL's own table, loaded by library name.
  ASSERT_EQ(UL_loadmessage(ctx_, out, "KOVUL", 4100), 0);
  EXPECT_STREQ(out, "TRACESAVE");
  ASSERT_EQ(UL_loadmessage(ctx_, out, "KOVUL", 5259), 0);
  EXPECT_STREQ(out, "LOCALBITSPERSAMPLE");
}

TEST_F(Strings, ErrorTextsComeFromKoverr) {
  Setenv();
  char text[255];
  ASSERT_EQ(UL_geterrormessage(ctx_, 13793, text), 0);
  EXPECT_STREQ(text, "Program directory does not exist");
  ASSERT_EQ(UL_geterrormessage(ctx_, 50939, text), 0);
  EXPECT_STREQ(text, "Undocumented error50939");
  // The saved detail joins the text of the same number.
  WriteFaxIni("[FAX]\nNAME=N\nTITLE=T\nPATH=C:\\NOWHERE\n");
  ASSERT_EQ(UL_setenvpath(ctx_), 13793);
  ASSERT_EQ(UL_geterrormessage(ctx_, 13793, text), 0);
  EXPECT_STREQ(text, "Program directory does not exist - C:\\NOWHERE\\");
}

}  // namespace

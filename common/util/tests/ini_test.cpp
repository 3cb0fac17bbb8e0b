// The line reader, text pages, INI keys by number and parameter files.
#include <vector>

#include "ul_fixture.h"

#include <sys/stat.h>

namespace {

using Reader = ultest::Root;

// One display line as the reader returned it, paired with the status from the same call, so a test
// can check where a line was broken and why in one comparison.
struct Line {
  std::string text;
  // In the tables below 0 means more text follows on the same page, 1 that a page break follows
  // this line, and 2 that the text ends with it. "one\n\fX\ntwo\n" gives 1, 0, 2.
  SHORT status;
};

// Opens the file, collects display lines until the reader reports UL_LINEEND, then closes it. The
// cap of 1000 calls keeps a reader that never reports the end from hanging the test; a text of
// more than 1000 display lines would be cut off here without a message.
std::vector<Line> ReadAll(HULINFO ctx, const char* name, SHORT width, bool tabs = true) {
  ULREADLINE rl;
  std::vector<Line> out;
  EXPECT_EQ(UL_openreadline(ctx, &rl, name), 0);
  for (int guard = 0; guard < 1000; ++guard) {
    // The extra byte is for the terminator: a full line of width characters still needs one. The
    // buffer is new and zeroed for each call, so no text from the line before can show through.
    std::string buf(static_cast<std::size_t>(width) + 1, '\0');
    SHORT status = 0, len = 0;
    auto fn = tabs ? UL_readline : UL_readlinenotab;
    EXPECT_EQ(fn(ctx, &rl, buf.data(), width, &status, &len), 0);
    // The reported length has to agree with the terminated text, which also rules out a zero byte
    // inside a line.
    EXPECT_EQ(static_cast<std::size_t>(len), std::strlen(buf.c_str()));
    // Going through c_str() copies up to the terminator only; copying buf itself would keep the
    // zero padding and spoil the comparisons.
    out.push_back({buf.c_str(), status});
    // Tested after the line is stored, because the end status arrives together with the last line
    // and not in a call of its own. An empty file therefore still gives one empty line.
    if (status == UL_LINEEND) break;
  }
  UL_closereadline(ctx, &rl);
  return out;
}

// Each case pins one breaking rule. 100 letters at width 80 give 80 and 20. In "A\tB" the tab runs
// to column 8, so seven blanks follow the A. A line feed followed by a form feed makes one page
// break, not an extra empty line. Byte 1 becomes a blank, a lone carriage return is dropped, and
// byte 0x1A ends the text even with more behind it.
TEST_F(Reader, DisplayLines) {
  Setenv();
  struct Case {
    std::string text;
    // Columns per display line; the small widths 4 and 8 make the line exactly full when its line
    // end, form feed or tab arrives.
    SHORT width;
    std::vector<Line> lines;
  } cases[] = {
      {std::string(100, 'a') + "\r\n", 80, {{std::string(80, 'a'), 0}, {std::string(20, 'a'), 2}}},
      {"A\tB\n", 80, {{"A       B", 2}}},
      {"last line", 80, {{"last line", 2}}},
      {"one\n\fX\ntwo\n", 80, {{"one", 1}, {"X", 0}, {"two", 2}}},
      {"one\ftwo", 80, {{"one", 1}, {"two", 2}}},
      {"a\x01" "b\rc\x1a" "ignored", 80, {{"a bc", 2}}},
      {"\n\n", 80, {{"", 0}, {"", 2}}},
      {"", 80, {{"", 2}}},
      // A full line followed by its line end: no empty line after it.
      {"abcd\r\nef\n", 4, {{"abcd", 0}, {"ef", 2}}},
      {"abcd\fef", 4, {{"abcd", 1}, {"ef", 2}}},
      {"abcd\n\fef", 4, {{"abcd", 1}, {"ef", 2}}},
      // A tab that fills the line ends it as a line feed would.
      {"abcdef\tX\n", 8, {{"abcdef  ", 0}, {"X", 2}}},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same file, which works because ReadAll opens and closes it each
    // time. Write takes the path in the host tree, the reader the DOS form of the same path.
    Write("c/ORMENTEL/TEMP/T.TXT", c.text);
    std::vector<Line> got = ReadAll(ctx_, "C:\\ORMENTEL\\TEMP\\T.TXT", c.width);
    // This has to stop the test on a mismatch, since the loop below indexes c.lines with the size
    // of got.
    ASSERT_EQ(got.size(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text) << c.text << " line " << i;
      EXPECT_EQ(got[i].status, c.lines[i].status) << c.text << " line " << i;
    }
  }
  // A line far longer than the reader's buffer comes out in display lines.
  Write("c/ORMENTEL/TEMP/T.TXT", std::string(10000, 'w') + "\r\nend");
  std::vector<Line> wide = ReadAll(ctx_, "C:\\ORMENTEL\\TEMP\\T.TXT", 80);
  // 10000 / 80 gives 125 full lines, indexes 0 to 124, and "end" is the 126th. The line end after
  // the last full line adds no empty one.
  ASSERT_EQ(wide.size(), 126u);
  EXPECT_EQ(wide[124].text, std::string(80, 'w'));
  EXPECT_EQ(wide[124].status, UL_LINE);
  EXPECT_EQ(wide[125].text, "end");

  Write("c/ORMENTEL/TEMP/T.TXT", "A\tB\n");
  // Without tab expansion the tab stays a single character in the line.
  std::vector<Line> notab = ReadAll(ctx_, "C:\\ORMENTEL\\TEMP\\T.TXT", 80, false);
  EXPECT_EQ(notab[0].text, "A\tB");
}

// Reads one text of 9890 bytes first as lines and then byte by byte, so a character lost or
// doubled where the reader refills its buffer shows up in one of the two passes.
TEST_F(Reader, LinesAcrossTheBufferAndReadChar) {
  Setenv();
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Write("c/ORMENTEL/TEMP/BIG.TXT", text);
  std::vector<Line> got = ReadAll(ctx_, "C:\\ORMENTEL\\TEMP\\BIG.TXT", 80);
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got[999].text, "line 999");
  EXPECT_EQ(got[999].status, UL_LINEEND);
  EXPECT_EQ(got[500].text, "line 500");

  ULREADLINE rl;
  ASSERT_EQ(UL_openreadline(ctx_, &rl, "C:\\ORMENTEL\\TEMP\\BIG.TXT"), 0);
  std::size_t n = 0;
  char c = 0;
  SHORT end = 0;
  for (;;) {
    // Delivers the bytes unchanged, carriage returns and line feeds included, unlike the line
    // calls above.
    ASSERT_EQ(UL_readchar(ctx_, &rl, &c, &end), 0);
    // The end is reported by a call of its own after the last byte, so c is not compared then.
    // Were it reported with the last byte, n would finish one short of the text size.
    if (end) break;
    ASSERT_EQ(c, text[n]) << n;
    ++n;
  }
  EXPECT_EQ(n, text.size());
  UL_closereadline(ctx_, &rl);
  EXPECT_EQ(rl.buffer, nullptr);

  // A failed open must leave the record looking closed, with no buffer and file 0, even though rl
  // was used before.
  EXPECT_EQ(UL_openreadline(ctx_, &rl, "C:\\ORMENTEL\\TEMP\\NONE.TXT"), ULERR_OPENREAD);
  EXPECT_EQ(rl.buffer, nullptr);
  EXPECT_EQ(rl.file, 0u);
}

// A page is a block of fixed rows padded with blanks. "cdef" is wider than 3 and takes two rows,
// so the first page fills all five: "ab ", "cde", "f  ", an empty row and "xyz".
TEST_F(Reader, TextPages) {
  Setenv();
  Write("c/ORMENTEL/TEMP/P.TXT", "ab\ncdef\n\nxyz\fpage two\n");
  ULREADLINE rl;
  ASSERT_EQ(UL_openreadline(ctx_, &rl, "C:\\ORMENTEL\\TEMP\\P.TXT"), 0);
  // Rows follow each other without terminators, which is why the checks build strings with an
  // explicit length of 15.
  char block[5 * 3];
  SHORT count = 0, status = 0;
  ASSERT_EQ(UL_loadtextpage(ctx_, &rl, 3, 5, block, &count, &status), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(status, UL_LINEPAGE);
  EXPECT_EQ(std::string(block, 15), std::string("ab ") + "cde" + "f  " + "   " + "xyz");
  // Continues behind the form feed with the same reader. "page two" needs three rows; the
  // remaining two must come back blank, not with rows left from the first page.
  ASSERT_EQ(UL_loadtextpage(ctx_, &rl, 3, 5, block, &count, &status), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(status, UL_LINEEND);
  EXPECT_EQ(std::string(block, 15), std::string("pag") + "e t" + "wo " + "   " + "   ");
  UL_closereadline(ctx_, &rl);

  // Turned by a quarter: line i is column lines - 1 - i, read downwards.
  Write("c/ORMENTEL/TEMP/R.TXT", "abc\nde\nf");
  ASSERT_EQ(UL_openreadline(ctx_, &rl, "C:\\ORMENTEL\\TEMP\\R.TXT"), 0);
  char turned[3 * 4];  // width 3 rows of 4 lines
  // Width and line count are passed as for an upright page, but the block is filled as 3 rows of 4
  // characters. "abc" goes to column 3, "de" to column 2 and "f" to column 1, so the first row
  // reads " fda".
  ASSERT_EQ(UL_loadrotatetextpage(ctx_, &rl, 3, 4, turned, &count, &status), 0);
  EXPECT_EQ(count, 2);  // the line that ended the text is stored, not counted
  EXPECT_EQ(status, UL_LINEEND);
  EXPECT_EQ(std::string(turned, 12), std::string(" fda") + "  eb" + "   c");
  UL_closereadline(ctx_, &rl);
}

}  // namespace

namespace {

using Ini = ultest::Root;

// The steps build on one INI file, so their order matters: later lookups rely on values saved
// earlier, and the removal near the end relies on DEBUG being there.
TEST_F(Ini, ValuesRoundTripByKeyNumber) {
  Setenv();
  char value[UL_INIVALUESIZE];
  // A missing key: the marker stays, 13914 is saved with the key name.
  EXPECT_EQ(UL_getiniparm(ctx_, "KOVFAX", 4102, value), ULERR_NOKEY);
  EXPECT_STREQ(value, "YYYY");
  EXPECT_EQ(Info()->lasterror, ULERR_NOKEY);
  EXPECT_STREQ(Info()->lastdetail, " - DEBUG");

  // The section name KOVFAX is stored as KOVFAX1, so both spellings have to reach the same entry
  // in the two lookups below.
  ASSERT_EQ(UL_saveiniparm(ctx_, "KOVFAX", 4102, "3"), 0);  // DEBUG in KOVFAX1
  ASSERT_EQ(UL_saveiniparm(ctx_, "GENERAL", 5209, "12"), 0);  // MAILBOXNUM
  std::string ini = Read("c/ORMENTEL/DATA/OMDESK.INI");
  EXPECT_NE(ini.find("[KOVFAX1]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("DEBUG=3"), std::string::npos) << ini;
  ASSERT_EQ(UL_getiniparm(ctx_, "KOVFAX1", 4102, value), 0);
  EXPECT_STREQ(value, "3");
  ASSERT_EQ(UL_getiniparm(ctx_, "KOVFAX", 4102, value), 0);
  EXPECT_STREQ(value, "3");
  // Saved under "GENERAL" and asked for as "general": section names match without regard to case.
  ASSERT_EQ(UL_getiniparm(ctx_, "general", 5209, value), 0);
  EXPECT_STREQ(value, "12");
  // A name under two numbers is one key.
  ASSERT_EQ(UL_saveiniparm(ctx_, "PAGER", 4130, "*"), 0);
  ASSERT_EQ(UL_getiniparm(ctx_, "PAGER", 4329, value), 0);
  EXPECT_STREQ(value, "*");

  // Numbered keys: name + number; missing gives an empty value and 0.
  ASSERT_EQ(UL_getiniparmwhich(ctx_, "PAGER", 4326, 2, value), 0);
  EXPECT_STREQ(value, "");
  ASSERT_EQ(UL_saveiniparmwhich(ctx_, "PAGER", 4326, 2, "5551234"), 0);
  EXPECT_NE(Read("c/ORMENTEL/DATA/OMDESK.INI").find("PAGERNUMBER2=5551234"), std::string::npos);
  ASSERT_EQ(UL_getiniparmwhich(ctx_, "PAGER", 4326, 2, value), 0);
  EXPECT_STREQ(value, "5551234");

  // Keys by name.
  EXPECT_EQ(UL_globalgetiniparm(ctx_, "MB1", "NAME", value), ULERR_NOKEY);
  // Lookups by name leave a different marker from the "YYYY" of lookups by number.
  EXPECT_STREQ(value, "ZYZY");
  ASSERT_EQ(UL_globalsaveiniparm(ctx_, "MB1", "NAME", "Sales"), 0);
  ASSERT_EQ(UL_globalgetiniparm(ctx_, "MB1", "NAME", value), 0);
  EXPECT_STREQ(value, "Sales");

  // Key id 0 removes the whole section.
  ASSERT_EQ(UL_saveiniparm(ctx_, "KOVFAX", 0, nullptr), 0);
  EXPECT_EQ(UL_getiniparm(ctx_, "KOVFAX1", 4102, value), ULERR_NOKEY);
  // Only the named section may go; GENERAL has to survive its removal.
  ASSERT_EQ(UL_getiniparm(ctx_, "GENERAL", 5209, value), 0);

  // Line 2 has its own INI file.
  SHORT line = 2;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_LINE, &line), 0);
  ASSERT_EQ(UL_saveiniparm(ctx_, "KOVFAX2", 4116, "2"), 0);
  EXPECT_TRUE(Exists("c/ORMENTEL/DATA/OMDESK2.INI"));
}

// Numbers with no entry in the key table are refused by both the plain read and the numbered save.
// Zero is among them: it removes a section only through UL_saveiniparm.
TEST_F(Ini, KeyNumbersOutsideTheTable) {
  Setenv();
  char value[UL_INIVALUESIZE] = "unchanged";
  for (INIKEYID key : {4099, 4124, 4397, 5200, 5260, 9999, 0}) {
    EXPECT_EQ(UL_getiniparm(ctx_, "KOVFAX1", key, value), 13796) << key;
    EXPECT_EQ(UL_saveiniparmwhich(ctx_, "KOVFAX1", key, 1, "x"), 13796) << key;
  }
  // A refused save must return before it touches the disk, so not even an empty INI file appears.
  EXPECT_FALSE(Exists("c/ORMENTEL/DATA/OMDESK.INI"));
}

TEST_F(Ini, DamagedIniReadsAsMissing) {
  Setenv();
  std::string junk = "\x00\xff[KOVFAX1\n=DEBUG\n[[]]\nDEBUG\n";
  junk[0] = '\0';
  junk += std::string(5000, 'z');
  Write("c/ORMENTEL/DATA/OMDESK.INI", junk);
  char value[UL_INIVALUESIZE];
  EXPECT_EQ(UL_getiniparm(ctx_, "KOVFAX1", 4102, value), ULERR_NOKEY);
  // A value longer than the room is cut.
  Write("c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\nINITSTRING=" + std::string(200, 'A') + "\n");
  // Cutting is not reported: 200 letters come back as the first UL_INIVALUESIZE - 1 with return
  // code 0.
  ASSERT_EQ(UL_getiniparm(ctx_, "KOVFAX1", 4118, value), 0);
  EXPECT_EQ(std::strlen(value), static_cast<std::size_t>(UL_INIVALUESIZE - 1));
}

// Saves and reads both passwords and an ordinary number with tracing on, then searches the trace.
// The callers must still get the real values; only the trace text is masked.
TEST_F(Ini, TraceShowsLookupsButNoPasswords) {
  Setenv();
  std::string deb = TraceOn();
  SHORT level = 2;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_DEBUGLEVEL, &level), 0);
  ASSERT_EQ(UL_saveiniparm(ctx_, "VOICE", 4322, "4711"), 0);     // VFWDPASSWORD
  ASSERT_EQ(UL_saveiniparm(ctx_, "MB1", 5219, "2468"), 0);       // FAXBACKPASSWORD
  ASSERT_EQ(UL_saveiniparm(ctx_, "VOICE", 4321, "5550100"), 0);  // VFWDNUMBER
  char value[UL_INIVALUESIZE];
  ASSERT_EQ(UL_getiniparm(ctx_, "VOICE", 4322, value), 0);
  EXPECT_STREQ(value, "4711");
  ASSERT_EQ(UL_getiniparm(ctx_, "MB1", 5219, value), 0);
  ASSERT_EQ(UL_getiniparm(ctx_, "VOICE", 4321, value), 0);
  // The key name is in small letters here, so the masking cannot depend on capitals.
  ASSERT_EQ(UL_globalsaveiniparm(ctx_, "BBS", "bbspassword", "secret"), 0);
  ASSERT_EQ(UL_globalgetiniparm(ctx_, "BBS", "bbspassword", value), 0);
  std::string trace = Read(deb);
  // The whole block is matched as one string, so order and line ends of the trace count too. The
  // mask has eight asterisks although the value has four characters.
  EXPECT_NE(trace.find("appname = VOICE\r\nkeyname = VFWDPASSWORD\r\ndefvalue = YYYY\r\n"
                       "filename = C:\\ORMENTEL\\DATA\\OMDESK.INI\r\nrc = 4\r\nparm value = ********\r\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("4711"), std::string::npos);
  EXPECT_EQ(trace.find("2468"), std::string::npos);
  EXPECT_EQ(trace.find("secret"), std::string::npos);
  // The number that is not a password must be readable. Without this check an empty trace would
  // pass the three searches above.
  EXPECT_NE(trace.find("parm value = 5550100"), std::string::npos);
}

// Every key whose name contains PASSWORD is masked, numbered or not; the
// trace file and the INI file written are private to their owner.
TEST_F(Ini, EveryPasswordKeyIsMaskedAndTheFilesArePrivate) {
  Setenv();
  std::string deb = TraceOn();
  SHORT level = 3;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_DEBUGLEVEL, &level), 0);
  ASSERT_EQ(UL_saveiniparmwhich(ctx_, "BBS", 4334, 2, "numbered77"), 0);  // BBSPASSWORD2
  // The word stands at the start of this name and in the middle of the next one, in small letters
  // there, so a test for the end of the name would miss both.
  ASSERT_EQ(UL_globalsaveiniparm(ctx_, "BBS", "PASSWORD_OLD", "oldone88"), 0);
  ASSERT_EQ(UL_globalsaveiniparm(ctx_, "BBS", "mypasswordhint", "hint99"), 0);
  char value[UL_INIVALUESIZE];
  ASSERT_EQ(UL_getiniparmwhich(ctx_, "BBS", 4334, 2, value), 0);
  EXPECT_STREQ(value, "numbered77");
  ASSERT_EQ(UL_globalgetiniparm(ctx_, "BBS", "PASSWORD_OLD", value), 0);
  EXPECT_STREQ(value, "oldone88");
  ASSERT_EQ(UL_globalgetiniparm(ctx_, "BBS", "mypasswordhint", value), 0);
  std::string trace = Read(deb);
  // The trace shows the key with its number appended, which proves that the numbered lookup was
  // traced at all before its value is searched for.
  EXPECT_NE(trace.find("keyname = BBSPASSWORD2"), std::string::npos) << trace;
  for (const char* secret : {"numbered77", "oldone88", "hint99"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  struct stat st;
  ASSERT_EQ(stat(Host(deb).c_str(), &st), 0);
  // The mask 0777 drops the file type bits and leaves the permissions; 0600 is read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "trace file";
  ASSERT_EQ(stat(Host("c/ORMENTEL/DATA/OMDESK.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "INI file";
}

using Parm = ultest::Root;

constexpr const char* kParmFile = "C:\\ORMENTEL\\DATA\\MODEM.PRM";

TEST_F(Parm, ReadWriteAndSaveASection) {
  Setenv();
  // The section under test lies between two others, and DEBUG also occurs in [Other] with the
  // value 9, so a lookup that left its section would be noticed.
  Write("c/ORMENTEL/DATA/MODEM.PRM",
        "; modem parameters\r\n[Other]\r\nDEBUG=9\r\n\r\n[Modem]\r\nDEBUG = 3\r\nTOUCHTONE=1\r\nSPEAKER\r\n"
        "\r\n[Tail]\r\nY=2\r\n");
  PARMFILE pf;
  ASSERT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), 0);
  // DEBUG, TOUCHTONE and SPEAKER; the header and the blank line that closes the section are not
  // counted.
  EXPECT_EQ(pf.count, 3);
  char value[80];
  ASSERT_EQ(UL_parmread(ctx_, &pf, 4102, value), 0);  // DEBUG
  // The text after "=" comes back as it stands, blank included. UL_parmreadint below copes with
  // that blank and gives 3.
  EXPECT_STREQ(value, " 3");
  LONG n = 0;
  ASSERT_EQ(UL_parmreadint(ctx_, &pf, 4102, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(UL_parmread(ctx_, &pf, 4108, value), ULERR_PARMNOEQUAL);  // SPEAKER without "="
  EXPECT_STREQ(Info()->lastdetail, " - SPEAKER");
  EXPECT_EQ(UL_parmread(ctx_, &pf, 4111, value), ULERR_PARMNOKEY);  // VOLUME
  // Writing replaces the value of a key already in the section; it does not add one.
  EXPECT_EQ(UL_parmwrite(ctx_, &pf, 4111, "5"), ULERR_PARMWRITEKEY);
  ASSERT_EQ(UL_parmwrite(ctx_, &pf, 4105, "0"), 0);  // TOUCHTONE
  ASSERT_EQ(UL_parmsave(ctx_, &pf), 0);
  // Only the changed line is written in the form "KEY = value". DEBUG keeps its own spacing, and
  // the text around the section is preserved byte for byte.
  EXPECT_EQ(Read("c/ORMENTEL/DATA/MODEM.PRM"),
            "; modem parameters\r\n[Other]\r\nDEBUG=9\r\n\r\n[Modem]\r\nDEBUG = 3\r\nTOUCHTONE = 0\r\nSPEAKER\r\n"
            "\r\n[Tail]\r\nY=2\r\n");
  ASSERT_EQ(UL_parmclose(ctx_, &pf), 0);
  // The temporary file is gone.
  int temps = 0;
  for (auto& e : fs::directory_iterator(Host("c/ORMENTEL/TEMP"))) temps += e.is_regular_file();
  EXPECT_EQ(temps, 0);
}

// Each open meets a different file: none at all, one without the section, and one where [Next]
// follows without the blank line that has to close the section.
TEST_F(Parm, BadFilesAndSections) {
  Setenv();
  PARMFILE pf;
  EXPECT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), ULERR_PARMNOFILE);
  Write("c/ORMENTEL/DATA/MODEM.PRM", "[Other]\r\nA=1\r\n");
  EXPECT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), ULERR_PARMNOSECTION);
  Write("c/ORMENTEL/DATA/MODEM.PRM", "[Modem]\r\nDEBUG=1\r\n[Next]\r\nA=1\r\n");
  EXPECT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), ULERR_PARMBADSECTION);
  // After a failed open no lines are held, so there is nothing to close.
  EXPECT_EQ(pf.lines, nullptr);
  // More than 50 lines: 50 are held; lines longer than 79 are split, not overrun.
  std::string many = "[Modem]\r\n";
  // Each line has at least 103 characters, over the 79 that one held line takes, and there are 60
  // of them, so both limits are exceeded.
  for (int i = 0; i < 60; ++i) many += "K" + std::to_string(i) + "=" + std::string(100, 'v') + "\r\n";
  Write("c/ORMENTEL/DATA/MODEM.PRM", many);
  // The section runs to the end of the file without a closing blank line, and that is accepted.
  ASSERT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), 0);
  EXPECT_EQ(pf.count, 50);
  UL_parmclose(ctx_, &pf);
  // The section vanished before saving.
  Write("c/ORMENTEL/DATA/MODEM.PRM", "[Modem]\r\nDEBUG=1\r\n");
  ASSERT_EQ(UL_parmopen(ctx_, &pf, kParmFile, "MODEM", "KOVUL"), 0);
  Write("c/ORMENTEL/DATA/MODEM.PRM", "[Other]\r\n");
  EXPECT_EQ(UL_parmsave(ctx_, &pf), ULERR_PARMSAVE);
  // A failed save leaves the file as it was found. The record still holds its lines and is closed
  // afterwards.
  EXPECT_EQ(Read("c/ORMENTEL/DATA/MODEM.PRM"), "[Other]\r\n");
  UL_parmclose(ctx_, &pf);
}

}  // namespace

// Text and path helpers and the comma splitter.
#include "ul_fixture.h"

namespace {

using Text = ultest::Root;

// These helpers work without the fixture; where one takes a context, 0 is passed.
TEST(TextPlain, TrimCompareAndPaths) {
  char out[80];
  ASSERT_EQ(UL_stripstring(out, "   abc def  "), 0);
  EXPECT_STREQ(out, "abc def");
  // The function is given no buffer size and keeps to a limit of its own: 79 characters and the
  // terminator. A caller's buffer must therefore have 80 bytes.
  EXPECT_EQ(UL_stripstring(out, std::string(80, 'x').c_str()), ULERR_SYSTEM);
  ASSERT_EQ(UL_stripstring(out, std::string(79, 'x').c_str()), 0);

  // Outer blanks and case are ignored, so a text of blanks equals an empty one.
  EXPECT_EQ(UL_strcmp(0, " Hello ", "hELLO"), 0);
  EXPECT_EQ(UL_strcmp(0, "Hello", "Hell"), 1);
  EXPECT_EQ(UL_strcmp(0, "", "  "), 0);

  struct Case {
    // The three helpers share this signature and edit the path in place, so each input is copied
    // into a writable buffer first. UL_strippath drops trailing blanks and backslashes, UL_addpath
    // makes sure of exactly one backslash, and UL_stripextension cuts at the last dot only.
    void (*fn)(char*);
    const char* in;
    const char* out;
  } cases[] = {
      {UL_strippath, "C:\\A\\B\\\\  ", "C:\\A\\B"},
      {UL_strippath, "C:\\A", "C:\\A"},
      {UL_addpath, "  C:\\A  ", "C:\\A\\"},
      {UL_addpath, "C:\\A\\", "C:\\A\\"},
      {UL_stripextension, "C:\\A\\NAME.EXT", "C:\\A\\NAME"},
      {UL_stripextension, "NAME.TAR.GZ", "NAME.TAR"},
      {UL_stripextension, "NAME", "NAME"},
  };
  for (const Case& c : cases) {
    char buf[UL_PATHSIZE];
    std::strcpy(buf, c.in);
    c.fn(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  // One word of a command line: quoted only when a blank would split it.
  struct Word {
    const char* in;
    const char* out;
  } words[] = {{"C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE", "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE"},
               {"C:\\My Fax\\PROGRAM\\OMDESK.EXE", "\"C:\\My Fax\\PROGRAM\\OMDESK.EXE\""},
               {"\"C:\\My Fax\\A.EXE\"", "\"C:\\My Fax\\A.EXE\""},
               {"", ""}};
  for (const Word& w : words) {
    // Three bytes more than a path: two quotes and the terminator.
    char buf[UL_PATHSIZE + 3];
    ASSERT_EQ(UL_commandword(buf, sizeof buf, w.in), 0) << w.in;
    EXPECT_STREQ(buf, w.out) << w.in;
  }
  char small[8];
  EXPECT_EQ(UL_commandword(small, sizeof small, "C:\\A B"), ULERR_SYSTEM);  // 9 bytes with its quotes
  // Seven characters without a blank need no quotes and fill the 8 bytes exactly with the
  // terminator.
  EXPECT_EQ(UL_commandword(small, sizeof small, "C:\\AB.C"), 0);
  // The path is cut behind its last backslash. Without a backslash the text stays whole, so
  // "B.TXT" comes back as if it were the folder.
  struct Sep {
    const char* in;
    const char* out;
  } seps[] = {{"C:\\A\\B.TXT", "C:\\A\\"}, {"\\B.TXT", "\\"}, {"B.TXT", "B.TXT"}};
  for (const Sep& s : seps) {
    char buf[UL_PATHSIZE];
    std::strcpy(buf, s.in);
    UL_separatepath(0, buf);
    EXPECT_STREQ(buf, s.out) << s.in;
  }
  EXPECT_EQ(UL_isrelative("C:\\A"), 0);
  EXPECT_EQ(UL_isrelative("\\\\SERVER\\SHARE"), 0);
  // A leading backslash without a drive counts as relative; a drive or a double backslash makes a
  // path absolute.
  EXPECT_EQ(UL_isrelative("\\A"), 1);
  EXPECT_EQ(UL_isrelative("A\\B"), 1);
  EXPECT_EQ(UL_isrelative(""), 1);
}

// Here the colon ends the folder part too, so "C:B.TXT" splits into "C:" and "B.TXT". A bare name
// gives an empty folder, unlike UL_separatepath.
TEST(TextPlain, SeparateFileAndName) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"C:\\A\\B.TXT", "B.TXT", "C:\\A\\"},
      {"C:B.TXT", "B.TXT", "C:"},
      {"B.TXT", "B.TXT", ""},
      {"C:\\A\\", "", "C:\\A\\"},
  };
  for (const Case& c : cases) {
    char whole[UL_PATHSIZE], name[UL_PATHSIZE], folder[UL_PATHSIZE];
    // Starts at a value the call must replace, so the 0 checked below was really written.
    SHORT flag = 5;
    ASSERT_EQ(UL_separatefile(0, whole, name, folder, c.path, &flag), 0);
    EXPECT_STREQ(whole, c.path);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_EQ(flag, 0);
  }
  char out[UL_PATHSIZE];
  ASSERT_EQ(UL_getfilenamefrompathname(0, "C:\\A\\B\\FAX.001", out), 0);
  EXPECT_STREQ(out, "FAX.001");
  ASSERT_EQ(UL_getfilenamefrompathname(0, "FAX.001", out), 0);
  EXPECT_STREQ(out, "FAX.001");
}

TEST(TextPlain, CommaSeparatedFields) {
  char f[4][UL_FIELDSIZE];
  // The splitter takes an array of pointers, not a two-dimensional array; each must point to
  // UL_FIELDSIZE bytes.
  char* fields[4] = {f[0], f[1], f[2], f[3]};
  SHORT count = 0;
  // A comma inside quotes does not split, and a doubled quote stands for one, even in a field that
  // is not quoted.
  ASSERT_EQ(UL_commaseparate(0, "one,\"two, too\",say \"\"hi\"\"", 4, fields, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(f[0], "one");
  EXPECT_STREQ(f[1], "two, too");
  EXPECT_STREQ(f[2], "say \"hi\"");
  // Fields past the maximum are ignored; an empty text is one empty field.
  ASSERT_EQ(UL_commaseparate(0, "a,b,c,d,e,f", 2, fields, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(f[1], "b");
  ASSERT_EQ(UL_commaseparate(0, "", 4, fields, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(f[0], "");
  // Each comma opens a new field, so two trailing commas give two empty fields after "a".
  ASSERT_EQ(UL_commaseparate(0, "a,,", 4, fields, &count), 0);
  EXPECT_EQ(count, 3);
  // Quoted texts as record files hold them: empty, and with a quote inside.
  ASSERT_EQ(UL_commaseparate(0, "\"\",\"a\"\"b\",\"\"", 4, fields, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(f[0], "");
  EXPECT_STREQ(f[1], "a\"b");
  EXPECT_STREQ(f[2], "");
  // A field longer than its buffer is cut, never written past it.
  std::string longf(300, 'L');
  ASSERT_EQ(UL_commaseparate(0, (longf + ",x").c_str(), 4, fields, &count), 0);
  EXPECT_EQ(std::strlen(f[0]), static_cast<std::size_t>(UL_FIELDSIZE - 1));
  // The rest of the overlong field is skipped up to its comma, and the next field is unaffected.
  EXPECT_STREQ(f[1], "x");
}

// The installation folder is C:\ORMENTEL. A leading backslash is taken from that folder, not from
// the root of the drive; a path with a drive stays as it is.
TEST_F(Text, AbsoluteAndRelativeToTheInstallation) {
  Setenv();
  struct Case {
    const char* in;
    const char* absolute;
  } cases[] = {
      {"SEND\\A.QUE", "C:\\ORMENTEL\\SEND\\A.QUE"},
      {"\\SEND\\A.QUE", "C:\\ORMENTEL\\SEND\\A.QUE"},
      {"D:\\X\\A.QUE", "D:\\X\\A.QUE"},
  };
  for (const Case& c : cases) {
    char buf[UL_PATHSIZE];
    std::strcpy(buf, c.in);
    ASSERT_EQ(UL_makeabsolute(ctx_, buf), 0);
    EXPECT_STREQ(buf, c.absolute);
  }
  char buf[UL_PATHSIZE] = "C:\\ORMENTEL\\SEND\\A.QUE";
  ASSERT_EQ(UL_makerelative(ctx_, buf), 0);
  EXPECT_STREQ(buf, "SEND\\A.QUE");
  std::strcpy(buf, "C:\\X");
  ASSERT_EQ(UL_makerelative(ctx_, buf), 0);
  // A path outside the installation becomes an empty text with return code 0, so a caller has to
  // look at the text.
  EXPECT_STREQ(buf, "");
  // The folder adds 12 characters, which takes the result to UL_PATHSIZE + 7. The call must refuse
  // it and leave the buffer unchanged.
  std::string too_long(UL_PATHSIZE - 5, 'R');
  std::strcpy(buf, too_long.c_str());
  EXPECT_EQ(UL_makeabsolute(ctx_, buf), ULERR_OPTION);
  EXPECT_EQ(std::string(buf), too_long);
}

}  // namespace

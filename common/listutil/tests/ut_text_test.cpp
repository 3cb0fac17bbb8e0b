// KOVUT text lines and tokens: line ends, tabs, over-long lines, Ctrl-Z and
// the end of the file, with the file position behind each line; quoting
// and empty tokens.
#include "kovut.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests put known bytes in a file under a temporary root and read them back by the line
// calls, then check token splitting on plain strings. The open helper writes T.TXT and leaves its
// handle in file_, which a test must close before it opens again. The lines helper reads until
// UT_getline fails and adds the error number as a last entry, so one vector holds both text and
// ending. TearDown closes the last handle and the context.
class UtText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UL_open(&ctx_), 0); }
  void TearDown() override {
    if (file_ != 0) CloseHandle(file_);
    UL_close(ctx_);
  }
  void open(const std::string& content) {
    root_.write("c/T.TXT", content);
    file_ = CreateFile("C:\\T.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  // Lines by UT_getline until it fails; the last entry is the error number.
  std::vector<std::string> lines(SHORT size) {
    std::vector<std::string> out;
    std::vector<char> buf(size);
    // The guard ends the loop after 100 lines if a faulty UT_getline never reports the end of the
    // file.
    for (int guard = 0; guard < 100; guard++) {
      ULERROR rc = UT_getline(ctx_, buf.data(), size, file_);
      if (rc) {
        // The end shows up as "#13002" in the expected lists; the mark keeps it apart from text
        // that was read.
        out.push_back("#" + std::to_string(rc));
        break;
      }
      out.emplace_back(buf.data());
    }
    return out;
  }

  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
  HANDLE file_ = 0;
};

TEST_F(UtText, GetlineCases) {
  struct Case { const char* name; std::string text; SHORT size; std::vector<std::string> want; };
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const Case cases[] = {
      {"crlf lines", "one\r\ntwo\r\n", 80, {"one", "two", "#13002"}},
      {"last line without lf", "one\ntwo", 80, {"one", "two", "#13002"}},
      {"tabs to 8 columns", "a\tb\tc\n\tx\n", 80, {"a       b       c", "        x", "#13002"}},
      {"control bytes dropped", std::string("a\x01\x02z\x7f\xe9\n", 7), 80, {"az\x7f\xe9", "#13002"}},
      // Size 10: nine characters; the tenth found the line full and is
      // passed over; the next line starts with the eleventh.
      {"long line", twenty + "\n", 10, {"ABCDEFGHI", "KLMNOPQRS", "", "#13002"}},
      {"ctrl-z ends the text", std::string("one\n\x1Atwo\n"), 80, {"one", "#13002"}},
      {"text before ctrl-z", std::string("one\ntw\x1A"), 80, {"one", "tw", "#13002"}},
      {"empty file", "", 80, {"#13002"}},
      {"line longer than a piece", std::string(100, 'x') + "\ny\n", 200, {std::string(100, 'x'), "y", "#13002"}},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same T.TXT, so the handle of the case before is closed first; the
    // last one is left to TearDown.
    if (file_) CloseHandle(file_);
    open(c.text);
    EXPECT_EQ(lines(c.size), c.want) << c.name;
  }
}

TEST_F(UtText, PositionIsLeftBehindTheLine) {
  open("first\nsecond\nthird\n");
  char buf[80];
  ASSERT_EQ(UT_getline(ctx_, buf, 80, file_), 0);
  // "first" and its line feed are 6 bytes, so the position must be 6 however far the call read
  // ahead.
  EXPECT_EQ(SetFilePointer(file_, 0, nullptr, FILE_CURRENT), 6u);
  char raw[6] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(file_, raw, 6, &n, nullptr));  // the caller may read on by itself
  // ReadFile adds no terminator, so the string is made from exactly 6 bytes.
  EXPECT_EQ(std::string(raw, 6), "second");
  ASSERT_EQ(UT_getline(ctx_, buf, 80, file_), 0);
  EXPECT_STREQ(buf, "");  // the rest of "second": its line feed
  ASSERT_EQ(UT_getline(ctx_, buf, 80, file_), 0);
  EXPECT_STREQ(buf, "third");
}

TEST_F(UtText, TabbedLineKeepsTabsDropsReturns) {
  open(std::string("a\tb\r\nc\n\x1A"));
  char buf[80];
  EXPECT_EQ(UT_gettabbedline(ctx_, buf, 80, file_), 0);
  EXPECT_STREQ(buf, "a\tb");
  EXPECT_EQ(UT_gettabbedline(ctx_, buf, 80, file_), 0);
  EXPECT_STREQ(buf, "c");
  // The result tells how reading ended: 0 for a line, 1 for Ctrl-Z and, below, 2 for the plain end
  // of the file.
  EXPECT_EQ(UT_gettabbedline(ctx_, buf, 80, file_), 1);
  CloseHandle(file_);
  open("x\n");
  EXPECT_EQ(UT_gettabbedline(ctx_, buf, 80, file_), 0);
  EXPECT_EQ(UT_gettabbedline(ctx_, buf, 80, file_), 2);
}

TEST(UtTokens, Cases) {
  struct Case { std::string text; const char* seps; SHORT max; ULERROR rc; std::vector<std::string> want; };
  const Case cases[] = {
      {"a,,b", ",", 10, 0, {"a", "", "b"}},
      {"one two", " ", 10, 0, {"one", "two"}},
      {"\"x, y\",z", ",", 10, 0, {"x, y", "z"}},
      {"\"say \"\"hi\"\"\",next", ",", 10, 0, {"say \"hi\"", "next"}},
      {"\"open,quote", ",", 10, 0, {"open,quote"}},
      {"a,", ",", 10, 0, {"a", ""}},
      {"", ",", 10, 0, {}},
      {"a;b,c", ",;", 10, 0, {"a", "b", "c"}},
      {"a,b,c", ",", 2, UTERR_TOOMANY, {"a", "b"}},
  };
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  for (const Case& c : cases) {
    // The call takes writable text, so each case works on a copy that lives until its tokens are
    // compared.
    std::string text = c.text;
    // The slots start as the non-null value 1, so the nulls expected behind the last token prove
    // that the call cleared them.
    std::vector<char*> tokens(c.max + 1, reinterpret_cast<char*>(1));
    SHORT count = -1;
    EXPECT_EQ(UT_tokenarray(ctx, text.data(), c.seps, c.max, tokens.data(), &count), c.rc) << c.text;
    std::vector<std::string> got;
    // Bounded by max as well as count: "a,b,c" with room for 2 returns UTERR_TOOMANY, and just the
    // two stored tokens may be read.
    for (int i = 0; i < count && i < c.max; i++) got.emplace_back(tokens[i]);
    EXPECT_EQ(got, c.want) << c.text;
    for (int i = count; i < c.max; i++) EXPECT_EQ(tokens[i], nullptr) << c.text;  // cleared
  }
  SHORT flag = -1;
  EXPECT_EQ(UT_hardexist(ctx, 3, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(UT_hardexist(ctx, 15, &flag), 0);
  UL_close(ctx);
}

}  // namespace

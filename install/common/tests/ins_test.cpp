#include "ins.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

namespace {

using namespace inst;

// Declared after the TempRoot in each test that has one, so the context is closed while the root
// still exists.
struct Ctx {
  HINSINFO h = 0;
  Ctx() { EXPECT_EQ(INS_open(&h), 0); }
  ~Ctx() { EXPECT_EQ(INS_close(h), 0); }
};

TEST(InsCommon, TraceGoesWholeToTheFileAndCutToTheWindowLine) {
  kovtest::TempRoot root;
  Ctx c;
  HANDLE f;
  ASSERT_EQ(UL_createfile(c.h, "C:\\WINDOWS\\SETUP.deb", 1, &f), 0);
  {
    // The locked view is only for setting fields; it is released before the trace call, which gets
    // the handle.
    InsInfo* p = INS_lock(c.h);
    p->traceflag = 1;
    p->debuglevel = 1;
    p->debugfile = f;
    INS_freepointer(c.h);
  }
  // The distinct last character shows that the file line keeps all 100 characters.
  std::string text(100, 'x');
  text[99] = 'E';
  EXPECT_EQ(INS_errdebug(c.h, text.c_str()), 0);
  // INS_close closes the debug file.
  EXPECT_EQ(root.read("c/WINDOWS/SETUP.deb"), text + "\r\n");
}

// Each call moves down 20: the eighth gives 160. The ninth would give 180 in an area ending at
// 200, so it asks for a scroll and stays at 160.
TEST(InsCommon, TraceLinesMoveDownThenScroll) {
  SHORT next = 0;
  std::vector<int> ys;
  bool scrolled[10];
  for (int i = 0; i < 10; ++i) ys.push_back(INS_traceline_y(&next, 0, 200, &scrolled[i]));
  EXPECT_EQ(ys[0], 20);
  EXPECT_EQ(ys[7], 160);
  EXPECT_FALSE(scrolled[7]);
  EXPECT_EQ(ys[8], 160);
  EXPECT_TRUE(scrolled[8]);
  EXPECT_EQ(ys[9], 160);
  // A position outside the area starts again at its top.
  next = 500;
  bool s;
  EXPECT_EQ(INS_traceline_y(&next, 0, 200, &s), 20);
}

// First row: x is (600 - 400) / 2 = 100, but 300 is higher than the parent's 200, so y comes from
// the screen. Third row: y would be 600 + (300 - 200) / 2 = 650, ending at 850, so it moves up to
// 768 - 200 = 568.
TEST(InsCommon, Centring) {
  struct Row {
    const char* what;
    LONG w, h;
    bool parent;
    RECT pr;
    POINT want;
  } rows[] = {
      {"over a visible parent across, on the screen down", 400, 300, true, {0, 0, 600, 200}, {100, (768 - 300) / 2}},
      {"no parent", 400, 300, false, {}, {312, 234}},
      {"parent low on the screen: kept on the screen", 200, 200, true, {100, 600, 500, 900}, {200, 568}},
      {"larger than the screen", 1200, 100, false, {}, {-176, 334}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // For the 1200 wide window, centring gives -88 and a right edge of 1112; pulling that edge
    // back to 1024 gives -176, and x is not raised to 0 afterwards.
    POINT p = INS_centerpoint(r.w, r.h, r.parent ? &r.pr : nullptr, 1024, 768);
    EXPECT_EQ(p.x, r.want.x);
    EXPECT_EQ(p.y, r.want.y);
  }
}

TEST(InsCommon, HiliteLines) {
  // n 2 on a rectangle one pixel high: the rows top, bottom, top+1, bottom-1.
  auto l = INS_hilitelines(RECT{10, 5, 50, 6}, 2, true);
  // The height of 1 is less than n, so only horizontal lines come, two for each of the two steps.
  ASSERT_EQ(l.size(), 4u);
  for (const auto& x : l) EXPECT_EQ(x.y1, x.y2);
  EXPECT_EQ(l[0].y1, 5);
  EXPECT_EQ(l[1].y1, 6);
  EXPECT_TRUE(l[1].second);
  EXPECT_EQ(l[2].y1, 6);
  EXPECT_EQ(l[3].y1, 5);
  // A frame: four lines per step, the inner ones one pixel in.
  l = INS_hilitelines(RECT{0, 0, 40, 30}, 2, false);
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0].x1, 39);
  // End points are excluded, so a line must run to -1 to cover row 0.
  EXPECT_EQ(l[3].y2, -1);
  EXPECT_EQ(l[4].x1, 38);
  EXPECT_EQ(l[4].y1, 1);
  EXPECT_FALSE(l[2].second);
  // Narrower than n: vertical lines only.
  l = INS_hilitelines(RECT{0, 0, 2, 30}, 3, true);
  // A width of 2 is below n = 3: two vertical lines in each of three steps.
  ASSERT_EQ(l.size(), 6u);
  for (const auto& x : l) EXPECT_EQ(x.x1, x.x2);
}

TEST(InsCommon, StripString) {
  std::string out = "unchanged";
  EXPECT_EQ(INS_stripstring(&out, "  a b  "), 0);
  EXPECT_EQ(out, "a b");
  EXPECT_EQ(INS_stripstring(&out, "    "), 0);
  EXPECT_EQ(out, "");
  out = "unchanged";
  // 79 characters are the most accepted; on a refusal the output keeps its old value.
  EXPECT_EQ(INS_stripstring(&out, std::string(80, 'x')), INSERR_MEMORY);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(INS_stripstring(&out, std::string(79, 'x')), 0);
}

TEST(InsCommon, FileRoutinesSaveTheirErrorWithTheName) {
  kovtest::TempRoot root;
  Ctx c;
  root.write("c/KEEP.TXT", "kept");
  HANDLE f;
  // Mode 257 opens an existing file without truncating it...
  ASSERT_EQ(UL_createfile(c.h, "C:\\KEEP.TXT", 257, &f), 0);
  CloseHandle(f);
  EXPECT_EQ(root.read("c/KEEP.TXT"), "kept");
  // ... and creates a missing one.
  ASSERT_EQ(UL_createfile(c.h, "C:\\NEW.TXT", 257, &f), 0);
  CloseHandle(f);
  EXPECT_TRUE(root.exists("c/NEW.TXT"));
  // Mode 1 truncates.
  ASSERT_EQ(UL_createfile(c.h, "C:\\KEEP.TXT", 1, &f), 0);
  CloseHandle(f);
  EXPECT_EQ(root.read("c/KEEP.TXT"), "");

  // 7 is neither a sharing mode (1 to 3) nor 256 or above.
  EXPECT_EQ(UL_createfile(c.h, "C:\\X.TXT", 7, &f), INSERR_MODE);
  EXPECT_EQ(UL_openreadfile(c.h, "C:\\MISSING.TXT", 1, &f), INSERR_OPEN);
  EXPECT_EQ(UL_createfile(c.h, "C:\\NOFOLDER\\X.TXT", 1, &f), INSERR_CREATE);
  InsInfo* p = INS_lock(c.h);
  // The failed create came last and has replaced the error saved by the failed open, which is why
  // only INSERR_CREATE gets the file name below.
  EXPECT_EQ(p->lasterror, INSERR_CREATE);
  EXPECT_STREQ(p->lasterrordetail, "C:\\NOFOLDER\\X.TXT");
  INS_freepointer(c.h);
  // The failure text names the file when it is the last saved error.
  EXPECT_EQ(INS_errortext(c.h, INSERR_CREATE), "Unknown ErrorC:\\NOFOLDER\\X.TXT");
  EXPECT_EQ(INS_errortext(c.h, INSERR_OPEN), "Unknown Error");
}

TEST(InsCommon, LineReaderDropsLineEndsAndCutsLongLines) {
  kovtest::TempRoot root;
  Ctx c;
  // Longer than the 79 asked for and than the reader's 4096-byte buffer: the line starts at byte
  // 9, so 4087 characters fit the first fill and 913 are left. The count of four lines shows that
  // the dropped rest does not come back as a line.
  std::string big(5000, 'y');
  root.write("c/L.TXT", "one\r\ntwo\n" + big + "\r\nlast");
  LineReader r;
  ASSERT_EQ(r.open(c.h, "C:\\L.TXT"), 0);
  std::vector<std::string> lines;
  std::string line;
  bool got = false, end = false;
  while (!end) {
    r.next(&line, 79, &got, &end);
    // Tested apart from `end`, so a last line without a line end is kept even if both flags come
    // together.
    if (got) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[2], std::string(79, 'y'));
  EXPECT_EQ(lines[3], "last");
}

}  // namespace

// KOVLIB2 over KOVFD's folder: adding, the walk and the folder record, the
// busy state, and the ordinals the suite links.
#include "kovlib2.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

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
  };
  for (const auto& [n, f] : table) EXPECT_EQ(at(n), f) << n;
  FreeLibrary(lib);
}

}  // namespace

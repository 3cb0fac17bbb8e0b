// The document folder: adding, moving between documents, the busy state
// and the attachment list.
#include "kovlib2.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentFolder, AddShowListAndBusy) {
  kovtest::TempRoot root;
  root.write("c/DOCS/A.001", "a");
  root.write("c/DOCS/B.001", "b");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  EXPECT_EQ(L2_addfile(ctx, "C:\\DOCS\\MISSING", 0, 0), ULERR_OPENREAD);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\A.001", 0, 0), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\DOCS\\B.001", 1, 0), 0);
  SHORT count = 0;
  EXPECT_EQ(L2_getvalue(ctx, &count), 0);
  EXPECT_EQ(count, 2);  // the document count, which the main program reads
  char file[81];
  EXPECT_EQ(L2_currentdocument(ctx, file), 1);
  EXPECT_STREQ(file, "C:\\DOCS\\B.001");
  L2_showfirst(ctx);
  EXPECT_EQ(L2_currentdocument(ctx, file), 0);
  L2_showprevious(ctx);
  EXPECT_EQ(L2_currentdocument(ctx, file), 0);
  L2_shownext(ctx);
  L2_shownext(ctx);
  EXPECT_EQ(L2_currentdocument(ctx, file), 1);

  SHORT more = 0;
  ASSERT_EQ(L2_listbegin(ctx), 0);
  EXPECT_EQ(L2_listdocument(ctx, 1, 0, file, &more), 0);
  EXPECT_EQ(more, 1);
  EXPECT_STREQ(file, "C:\\DOCS\\A.001");
  EXPECT_EQ(L2_listdocument(ctx, 1, 2, file, &more), 0);
  EXPECT_EQ(more, 0);
  L2_listend(ctx);

  SHORT busy = 1;
  EXPECT_EQ(L2_busytest(ctx, 6, &busy), 0);
  EXPECT_EQ(busy, 0);
  L2_setbusy(ctx, 6, 1);
  L2_busytest(ctx, 2, &busy);
  EXPECT_EQ(busy, 1);
  L2_setbusy(ctx, 0, 0);
  L2_busytest(ctx, 6, &busy);
  EXPECT_EQ(busy, 0);

  L2_emptyfolder(ctx);
  EXPECT_EQ(L2_documentcount(ctx), 0);
  EXPECT_EQ(L2_currentdocument(ctx, file), -1);
  UL_close(ctx);
}

TEST(DocumentFolder, FoundByOrdinal) {
  HMODULE lib = LoadLibrary("KOVLIB2.DLL");
  ASSERT_NE(lib, 0u);
  using State = ULERROR (*)(HULINFO, SHORT*);
  auto state = reinterpret_cast<State>(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCE(2))));
  ASSERT_NE(state, nullptr);
  SHORT v = 0;
  EXPECT_EQ(state(0, &v), 0);
  EXPECT_EQ(v, 1);
  FreeLibrary(lib);
}

}  // namespace

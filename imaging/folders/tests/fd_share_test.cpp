// The folder between two programs: the first to load KOVFD starts with an
// empty folder and adds doc.003 of doc.001-doc.005; a second process reads
// the count and the current name from the shared block (by its own mapping),
// cannot walk the first one's list, and leaves it intact. This test's own
// process never maps the block, so each child maps it by name.
#include "fd_testbed.h"

using namespace fdtest;

namespace {

int run_first(kovtest::Gate& added, kovtest::Gate& read) {
  HULINFO ctx = 0;
  if (UL_open(&ctx) || UL_setenvpath(ctx)) return 2;
  SHORT count = -1;
  if (FD_open(ctx) || FD_getdoccount(ctx, &count) || count != 0) return 3;  // a new block is empty
  if (FD_fillfolder(ctx, doc(3).c_str(), 0, 0) != 0) return 4;
  added.signal();
  if (!read.wait(20000)) return 5;
  // The other process changed nothing of ours.
  if (FD_getdoccount(ctx, &count) || count != 3 || fd::entries(ctx).size() != 3) return 6;
  return 0;
}

int run_second(kovtest::Gate& added, kovtest::Gate& read) {
  if (!added.wait(20000)) return 10;
  HULINFO ctx = 0;
  if (UL_open(&ctx) || UL_setenvpath(ctx) || FD_open(ctx)) return 11;
  int rc = 0;
  SHORT count = 0, pos = 0;
  char name[80] = "";
  if (FD_getdoccount(ctx, &count) || count != 3) rc = 12;
  if (!rc && (FD_getname(ctx, name) || doc(5) != name)) rc = 13;
  if (!rc && (FD_queryfolder(ctx, 3, &pos) || pos != 3)) rc = 14;
  // The raw block as any program maps it.
  HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, "FDmemfilemap");
  const BYTE* b = m ? static_cast<const BYTE*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, FD_SHARESIZE)) : nullptr;
  if (!rc && !b) rc = 15;
  if (!rc && (b[0] != 3 || b[122] != 3 || b[124] != FD_KIND_FAX || b[126] != 3)) rc = 16;
  if (b) UnmapViewOfFile(b);
  if (m) CloseHandle(m);
  // The list's items belong to the first process: not walked here.
  if (!rc && FD_fillfolder(ctx, doc(1).c_str(), 1, 0) != ULERR_SYSTEM) rc = 17;
  if (!rc && (FD_lowgoto(ctx, 1) != ULERR_SYSTEM || FD_getdoccount(ctx, &count) || count != 3)) rc = 18;
  read.signal();
  return rc;
}

TEST(FdShare, TwoProgramsShareOneFolder) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  root.write("c/ORMENTEL/TEMP/x", "x");
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  root.write("c/ORMENTEL/DATA/x", "x");
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  for (int i = 1; i <= 5; ++i) fax_page(ctx, doc(i));
  UL_close(ctx);
  kovtest::Gate added, read;
  kovtest::Child first([&] { return run_first(added, read); });
  kovtest::Child second([&] { return run_second(added, read); });
  EXPECT_EQ(second.wait(30000), 0);
  EXPECT_EQ(first.wait(30000), 0);
}

}  // namespace

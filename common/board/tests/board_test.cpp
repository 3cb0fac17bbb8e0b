// Line items seen by every program of the installation.
#include "kovbd.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

namespace {

// Each TEST_F runs on a Board of its own, and the tests count on starting from zero: several write
// the same items and expect exact totals.
class Board : public ::testing::Test {
 protected:
  // Reads mailbox 4 only. The 99 is none of the counts asked for, so a read that leaves c alone
  // fails.
  void c_expect(WORD item, DWORD want) {
    DWORD c = 99;
    EXPECT_EQ(BD_readcount(ctx, item, 4, &c), 0);
    EXPECT_EQ(c, want) << item;
  }
  // The files must exist before UL_open. A failed ASSERT here skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=T\r\nPATH=C:\\ORM\r\n");
    root.write("c/ORM/DATA/.keep", "");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
  }
  void TearDown() override { UL_close(ctx); }
  // Destroyed only after TearDown, so the context is closed while the files are still there.
  kovtest::TempRoot root;
  HULINFO ctx = 0;
};

// A +1 / -1 written to a change item moves the mailbox's count of that
// kind; key 0 reads the sum, and the count never goes below 0.
TEST_F(Board, NewVoiceChangeMovesTheCount) {
  struct Step {
    LONG mailbox;
    DWORD change;
    DWORD mine;
    DWORD all;
  };
  // The steps build on each other, so their order matters: mailbox 5 goes 1, 2, then 1, and
  // mailbox 3 goes 1, 0. The last -1 meets an empty mailbox, so its count stays 0 and the sum
  // stays 1.
  const Step steps[] = {
      {5, 1, 1, 1}, {5, 1, 2, 2}, {3, 1, 1, 3}, {5, 0xFFFFFFFFu, 1, 2}, {3, 0xFFFFFFFFu, 0, 1}, {3, 0xFFFFFFFFu, 0, 1},
  };
  for (const Step& s : steps) {
    // A copy, because the reads below put their results into the same variable.
    DWORD c = s.change;
    ASSERT_EQ(BD_writecount(ctx, BD_NEWVOICEDELTA, s.mailbox, &c), 0);
    EXPECT_EQ(BD_readcount(ctx, BD_NEWVOICE, s.mailbox, &c), 0);
    EXPECT_EQ(c, s.mine) << s.mailbox;
    EXPECT_EQ(BD_readcount(ctx, BD_NEWVOICE, 0, &c), 0);
    EXPECT_EQ(c, s.all);
  }
}

// The voice programs' per-key read: the mailbox's count (key 0 the sum) as
// a 16-bit value; a count beyond it reads 0xFFFF.
TEST_F(Board, KeyParmReadsTheCountIn16Bits) {
  DWORD c = 7;
  ASSERT_EQ(BD_writecount(ctx, BD_NEWFAX, 2, &c), 0);
  // 74565, too large for a WORD; plain truncation would read 0x2345 instead of 0xFFFF.
  c = 0x12345;
  ASSERT_EQ(BD_writecount(ctx, BD_NEWFAX, 3, &c), 0);
  WORD v = 1;
  EXPECT_EQ(BD_getkeyparm(ctx, BD_NEWFAX, 2, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(BD_getkeyparm(ctx, BD_NEWFAX, 3, &v), 0);
  EXPECT_EQ(v, 0xFFFF);
  // The sum, 7 + 74565 = 74572, is capped in the same way.
  EXPECT_EQ(BD_getkeyparm(ctx, BD_NEWFAX, 0, &v), 0);
  EXPECT_EQ(v, 0xFFFF);
  EXPECT_EQ(BD_getkeyparm(ctx, BD_NEWDATA, 2, &v), 0);
  EXPECT_EQ(v, 0);
}

// Fax and data have their own pair; a change of one kind leaves the others.
TEST_F(Board, FaxAndDataChangesMoveTheirOwnCounts) {
  struct Pair {
    WORD change, total;
  };
  const Pair pairs[] = {{BD_NEWVOICEDELTA, BD_NEWVOICE}, {BD_NEWFAXDELTA, BD_NEWFAX}, {BD_NEWDATADELTA, BD_NEWDATA}};
  for (size_t k = 0; k < 3; ++k) {
    DWORD c = 1;
    // Kind k is raised k + 1 times, giving 1, 2 and 3, so a change that reaches the wrong kind
    // shows up as a wrong total.
    for (int i = 0; i <= static_cast<int>(k); ++i) ASSERT_EQ(BD_writecount(ctx, pairs[k].change, 4, &c), 0);
  }
  c_expect(pairs[0].total, 1);
  c_expect(pairs[1].total, 2);
  c_expect(pairs[2].total, 3);
  DWORD minus = 0xFFFFFFFFu;
  ASSERT_EQ(BD_writecount(ctx, BD_NEWFAXDELTA, 4, &minus), 0);
  c_expect(BD_NEWVOICE, 1);
  c_expect(BD_NEWFAX, 1);
  c_expect(BD_NEWDATA, 3);
  // The change items themselves hold nothing.
  DWORD c = 9;
  EXPECT_EQ(BD_readcount(ctx, BD_NEWFAXDELTA, 4, &c), 0);
  EXPECT_EQ(c, 0u);
}

TEST_F(Board, ItemsCountsAndWindows) {
  WORD v = 9;
  EXPECT_EQ(BD_readitem(ctx, BD_LINESTATE, 1, &v), 0);
  EXPECT_EQ(v, 0);  // never written
  v = 2;
  EXPECT_EQ(BD_writeitem(ctx, BD_LINESTATE, 1, &v), 0);
  v = 3;
  EXPECT_EQ(BD_writeitem(ctx, BD_LINESTATE, 2, &v), 0);
  EXPECT_EQ(BD_readitem(ctx, BD_LINESTATE, 1, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(BD_readitem(ctx, BD_LINESTATE, 2, &v), 0);
  EXPECT_EQ(v, 3);

  DWORD c = 5;
  EXPECT_EQ(BD_writecount(ctx, 5216, 1, &c), 0);
  // With the 5 of mailbox 1 the sum is 65540, which only a 32-bit total can hold; 16 bits would
  // wrap to 4.
  c = 65535;
  EXPECT_EQ(BD_writecount(ctx, 5216, 7, &c), 0);
  EXPECT_EQ(BD_readcount(ctx, 5216, 1, &c), 0);
  EXPECT_EQ(c, 5u);
  EXPECT_EQ(BD_readcount(ctx, 5216, 0, &c), 0);
  EXPECT_EQ(c, 65540u);

  EXPECT_EQ(BD_findwindow(ctx, 1021), 0u);
  EXPECT_EQ(BD_registerwindow(ctx, 1021, 77), 0);
  EXPECT_EQ(BD_findwindow(ctx, 1021), 77u);
  EXPECT_EQ(BD_registerwindow(ctx, 1021, 0), 0);
  EXPECT_EQ(BD_findwindow(ctx, 1021), 0u);
}

TEST_F(Board, AnotherProgramSeesTheChangeAtOnce) {
  kovtest::Gate written, checked;
  // The return value tells which step failed: 3 the wait, 1 the read, 2 the write. checked is
  // signalled only after both succeed.
  kovtest::Child other([&]() {
    if (!written.wait()) return 3;
    WORD v = 0;
    if (BD_readitem(ctx, BD_PENDINGJOB, 2, &v) != 0 || v != 1) return 1;
    v = 0;  // the line timer takes the job and writes 0 back
    if (BD_writeitem(ctx, BD_PENDINGJOB, 2, &v) != 0) return 2;
    checked.signal();
    return 0;
  });
  WORD v = 1;
  ASSERT_EQ(BD_writeitem(ctx, BD_PENDINGJOB, 2, &v), 0);
  written.signal();
  ASSERT_TRUE(checked.wait());
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(BD_readitem(ctx, BD_PENDINGJOB, 2, &v), 0);
  EXPECT_EQ(v, 0);
}

TEST_F(Board, FoundByOrdinal) {
  HMODULE lib = LoadLibrary("KOVBD.DLL");
  ASSERT_NE(lib, 0u);
  using Read = ULERROR (*)(HULINFO, WORD, LONG, WORD*);
  // The ordinal takes the place of a name. The cast is unchecked, so Read must match BD_readitem's
  // signature.
  auto read = reinterpret_cast<Read>(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCE(2))));
  ASSERT_NE(read, nullptr);
  WORD v = 4;
  // Written through the linked function and read through the looked-up one, so both must reach the
  // same values.
  ASSERT_EQ(BD_writeitem(ctx, BD_LINECOUNT, 1, &v), 0);
  v = 0;
  EXPECT_EQ(read(ctx, BD_LINECOUNT, 1, &v), 0);
  EXPECT_EQ(v, 4);
  FreeLibrary(lib);
}

}  // namespace

// The received-fax counts and the automatic printing's flag changes.
#include "pd_desk_fixture.h"

#include <cstring>

namespace {

using pdtest::Desk;

class FaxLog : public Desk {
 protected:
  void add(SHORT view, SHORT print, SHORT pages, const char* file, SHORT status = 'R') {
    RLOGREC r;
    FQ_defrlog(ctx, &r);
    r.status = status;
    r.flag[0] = view;
    r.flag[1] = print;
    r.pages = pages;
    std::snprintf(r.filename, sizeof r.filename, "%s", file);
    ASSERT_EQ(FQ_saverlog(ctx, 0, &r, 0), 0);
  }
  std::vector<RLOGREC> log() {
    std::vector<RLOGREC> out;
    LOGFIND f{};
    if (FQ_rlogfindopen(ctx, 0, &f) != 0) return out;
    RLOGREC r;
    SHORT found = 0;
    while (FQ_rlogfindnext(ctx, &f, &r, &found) == 0 && found) out.push_back(r);
    FQ_rlogfindclose(ctx, &f);
    return out;
  }
};

TEST_F(FaxLog, CountsNewPrintedDeletedAndEmpty) {
  add('R', 'R', 2, "F0000001.001");
  add('X', 'X', 1, "F0000002.001");
  add('D', 'R', 1, "F0000003.001");
  add('R', 'R', 0, "F0000004.001");
  add('R', 'E', 1, "F0000005.001", 'E');
  SHORT total = 0, fresh = 0, print = 0;
  HANDLE a = 0, b = 0, c = 0;
  ASSERT_EQ(PD_scanrlog(ctx, &total, &fresh, &print, &a, &b, &c), 0);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(print, 2);
  void* p = nullptr;
  ASSERT_EQ(UL_getpointer(c, &p), 0);
  EXPECT_EQ(static_cast<LONG*>(p)[0], log()[0].recordnum);
  EXPECT_EQ(static_cast<LONG*>(p)[1], log()[4].recordnum);
  UL_freepointer(c);
  for (HANDLE h : {a, b, c}) UL_free(h);
  // Without the auto-print flag nothing is printed.
  SHORT n = 0, t = 0;
  ASSERT_EQ(PD_checkfaxlog(ctx, &n, &t), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(t, 3);
  EXPECT_EQ(log()[0].flag[1], 'R');
}

// The log is scanned under the wait cursor; the arrow comes back after.
TEST_F(FaxLog, TheScanShowsTheWaitCursor) {
  add('R', 'R', 1, "F0000001.001");
  add('R', 'R', 1, "F0000002.001");
  SetCursor(0);
  {
    pdtest::CursorWatch watch;
    SHORT total = 0, fresh = 0, print = 0;
    ASSERT_EQ(PD_scanrlog(ctx, &total, &fresh, &print, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(watch.seen(), (std::vector<HCURSOR>{watch.wait(), watch.wait()}));
  }
  EXPECT_EQ(GetCursor(), pdtest::CursorWatch::arrow());
}

// Faxes whose pages are gone are marked printed (the trace names them);
// with DELETE AFTER AUTOPRINT their status becomes D.
TEST_F(FaxLog, AutoPrintMarksFaxesWithoutPages) {
  add('R', 'R', 2, "F0000011.001");
  add('R', 'X', 1, "F0000012.001");
  add('R', 'R', 1, "F0000013.001");
  PD_state().deleteautoprint = 1;
  SHORT one = 1;
  PD_adjustparm(ctx, 5, &one);
  SHORT n = 0, t = 0;
  ASSERT_EQ(PD_checkfaxlog(ctx, &n, &t), 0);
  auto l = log();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].flag[1], 'X');
  EXPECT_EQ(l[0].status, 'D');
  EXPECT_EQ(l[1].status, 'R');
  EXPECT_EQ(l[2].flag[1], 'X');
  EXPECT_EQ(l[2].status, 'D');
}

// A print that fails gives the fax back for the next run.
TEST_F(FaxLog, AFailedPrintReleasesTheFax) {
  write("MBOX000/DRECV/F0000021.001", "not a page");
  add('R', 'R', 1, "F0000021.001");
  ULERROR rc = PD_autoprint(ctx);
  auto l = log();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(l[0].flag[1], 'R');
}

}  // namespace

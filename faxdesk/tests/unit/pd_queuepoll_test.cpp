// The queue poll that recounts only a changed queue file, and the printed
// queue listing.
#include "pd_desk_fixture.h"

#include <filesystem>

namespace {

using pdtest::Desk;

class QueuePoll : public Desk {
 protected:
  void SetUp() override {
    Desk::SetUp();
    ASSERT_EQ(PD_open(ctx), 0);
    write("DOCS/NOTE.TXT", "note\r\n");
  }
  // A queued job to number; the new record.
  QUEUEREC job(const char* number, const char* to, SHORT status) {
    PDFILEENTRY e{};
    e.type = 2;
    std::snprintf(e.name, sizeof e.name, "C:\\ORMENTEL\\DOCS\\NOTE.TXT");
    PDSENDPARM parm{};
    std::snprintf(parm.recipient, sizeof parm.recipient, "%s", to);
    std::snprintf(parm.sender, sizeof parm.sender, "Ann");
    std::snprintf(parm.remark, sizeof parm.remark, "Subject %s", to);
    EXPECT_EQ(PD_sendfax(ctx, &e, 1, number, &parm), 0);
    QUEUEREC r = queue().back();
    if (status != r.status) {
      r.status = status;
      EXPECT_EQ(PD_updatequeuerec(ctx, &r), 0);
    }
    return r;
  }
  // The queue file looks changed to the next poll (its time moved on by a
  // minute more each time).
  void touch_queue() {
    auto q = std::filesystem::path(host("SEND/KOVFAX.QUE"));
    std::filesystem::last_write_time(q, std::filesystem::file_time_type::clock::now() + std::chrono::minutes(++moved));
  }
  size_t temp_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(host("TEMP"))) ++n;
    return n;
  }
  int moved = 0;
};

// Without a queue file every poll gives -1; the first poll of a changed
// queue counts, the next one without a change gives -1 and leaves the other
// counts alone; removed and deleted records are not counted.
TEST_F(QueuePoll, CountsOnlyWhenTheQueueChanged) {
  SHORT total = 9, sent = 9, failed = 9, held = 9;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(PD_checkqueue(ctx, 1, &total, &sent, &failed, &held), 0);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(sent + failed + held, 27);
  }
  job("5550101", "Ann", 'Q');
  job("5550102", "Bob", 'S');
  job("5550103", "Cy", 'S');
  job("5550104", "Dee", 'E');
  job("5550105", "Eve", 'A');
  job("5550106", "Fay", 'U');
  job("5550107", "Gus", 'D');
  job("5550108", "Hal", 'a');
  touch_queue();
  ASSERT_EQ(PD_checkqueue(ctx, 1, &total, &sent, &failed, &held), 0);
  EXPECT_EQ(total, 6);
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(held, 1);
  sent = failed = held = 7;
  ASSERT_EQ(PD_checkqueue(ctx, 1, &total, &sent, &failed, &held), 0);
  EXPECT_EQ(total, -1);
  EXPECT_EQ(sent + failed + held, 21);
  // A record held again is counted at the next change.
  QUEUEREC r = queue().front();
  r.status = 'U';
  ASSERT_EQ(PD_updatequeuerec(ctx, &r), 0);
  touch_queue();
  ASSERT_EQ(PD_checkqueue(ctx, 0, &total, &sent, &failed, &held), 0);
  EXPECT_EQ(total, 6);
  EXPECT_EQ(held, 2);
}

// The queue is counted under the wait cursor (the viewer library's nested
// one, which needs the main window); the arrow comes back after.
TEST_F(QueuePoll, CountingShowsTheWaitCursor) {
  job("5550101", "Ann", 'Q');
  job("5550102", "Bob", 'S');
  touch_queue();
  HWND main = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(main, 0u);
  ASSERT_EQ(UL_sethandle(ctx, main, ULSLOT_MAINWND), 0);
  SetCursor(0);
  SHORT total = 0, sent = 0, failed = 0, held = 0;
  {
    pdtest::CursorWatch watch;
    ASSERT_EQ(PD_checkqueue(ctx, 1, &total, &sent, &failed, &held), 0);
    EXPECT_EQ(watch.seen(), (std::vector<HCURSOR>{watch.wait(), watch.wait()}));
  }
  EXPECT_EQ(total, 2);
  EXPECT_EQ(GetCursor(), pdtest::CursorWatch::arrow());
  UL_sethandle(ctx, 0, ULSLOT_MAINWND);
  DestroyWindow(main);
}

// The listing through the definition "FAX QUEUE": one line per record that
// is not deleted (removed records a and e are listed), the number without
// prefix, suffix or calling card.
TEST_F(QueuePoll, PrintedListing) {
  use_language();
  write("DATA/REPORT.INI",
        "[FAX QUEUE]\r\nPAGE WIDTH=80\r\nPRINT LINES=1\r\nNO FORM FEED=1\r\nNO BLANK FILL=1\r\n"
        "FILE=C:\\ORMENTEL\\DATA\\QUEUE.TXT\r\n(BODY)\r\n<2        >|<4    >|<5>|<6 >|<7>|<9  >|<10>|<11       >\r\n");
  PDSETTINGS& s = *PD_settings();
  s.cardon = 1;
  std::strcpy(s.accesscode, "1800");
  s.accessbefore = 1;
  std::strcpy(s.account, "4321");
  job("5550101", "Ann", 'Q');
  job("5550102", "Gus", 'D');
  job("5550103", "Hal", 'a');
  const size_t before = temp_count();
  ASSERT_EQ(PD_printqueue(ctx), 0);
  char queued[24] = "", removed[24] = "";
  FQ_queuegetstatusdesc(ctx, 'Q', queued);
  FQ_queuegetstatusdesc(ctx, 'a', removed);
  auto pad = [](std::string t, size_t n) { return t.substr(0, n) + std::string(n - std::min(n, t.size()), ' '); };
  const std::vector<std::string> want = {
      "5550101    |" + pad(queued, 7) + "|1  |Ann |0  |Ann  |0   |Subject Ann",
      "5550103    |" + pad(removed, 7) + "|1  |Ann |0  |Hal  |0   |Subject Hal"};
  EXPECT_EQ(lines("DATA/QUEUE.TXT"), want);
  EXPECT_EQ(temp_count(), before) << "the report's temporary file is removed";
}

}  // namespace

// Time records: adding spans, the due test, locale texts both ways.
#include "ul_fixture.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using Time = ultest::Root;

// Builds a time record, or a span, from plain numbers. The casts are needed because braces do not
// allow narrowing an int to a SHORT.
TMSTRUCT T(int y, int mo, int d, int h, int mi, int s) {
  return TMSTRUCT{static_cast<SHORT>(y), static_cast<SHORT>(mo), static_cast<SHORT>(d),
                  static_cast<SHORT>(h), static_cast<SHORT>(mi), static_cast<SHORT>(s)};
}

// Compares the records byte by byte, so every field counts, including the ones a test did not mean
// to change.
bool Same(const TMSTRUCT& a, const TMSTRUCT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const TMSTRUCT& t) {
  char b[64];
  std::snprintf(b, sizeof b, "%d-%d-%d %d:%d:%d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return b;
}

// A span uses the same record as a time, with counts in its fields. 23:58 plus 5 minutes is minute
// 63, which becomes 00:03 and carries through day and month into 1999. January 31 plus 31 days is
// day 62; less 31 for January and 28 for February it is March 3. The year 2000 has a February 29,
// 1900 has none.
TEST(TimeAdd, SpansCarryIntoTheNextField) {
  struct Case {
    TMSTRUCT start, span, result;
  } cases[] = {
      {T(1998, 12, 31, 23, 58, 0), T(0, 0, 0, 0, 5, 0), T(1999, 1, 1, 0, 3, 0)},
      {T(1998, 5, 5, 10, 59, 30), T(0, 0, 0, 0, 0, 45), T(1998, 5, 5, 11, 0, 15)},
      {T(2000, 2, 28, 12, 0, 0), T(0, 0, 1, 0, 0, 0), T(2000, 2, 29, 12, 0, 0)},
      {T(1900, 2, 28, 12, 0, 0), T(0, 0, 1, 0, 0, 0), T(1900, 3, 1, 12, 0, 0)},
      {T(2004, 2, 28, 12, 0, 0), T(0, 0, 1, 0, 0, 0), T(2004, 2, 29, 12, 0, 0)},
      {T(1998, 1, 31, 0, 0, 0), T(0, 0, 31, 0, 0, 0), T(1998, 3, 3, 0, 0, 0)},
      {T(1998, 11, 15, 0, 0, 0), T(0, 3, 0, 0, 0, 0), T(1999, 2, 15, 0, 0, 0)},
      {T(1998, 6, 1, 0, 0, 0), T(0, 0, 0, 0, 1440, 0), T(1998, 6, 2, 0, 0, 0)},  // retry delay in minutes
      {T(1998, 6, 1, 0, 0, 0), T(0, 0, 0, 0, 0, 0), T(1998, 6, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // The sum replaces the start time, so the addition works on a copy and the table entry stays
    // intact for the message.
    TMSTRUCT t = c.start;
    ASSERT_EQ(UL_tmaddtm(&t, &c.span), 0);
    EXPECT_TRUE(Same(t, c.result)) << Show(c.start) << " -> " << Show(t);
  }
}

TEST_F(Time, DueTimeReachedAtTheSameSecond) {
  // The clock is set to a fixed second; with the real one the case of equality could not be tested
  // reliably.
  kovplat::clock_use_virtual(1998, 3, 7, 13, 5, 9);
  struct Case {
    TMSTRUCT due;
    SHORT up;
  } cases[] = {
      {T(1998, 3, 7, 13, 5, 9), 1},  {T(1998, 3, 7, 13, 5, 10), 0}, {T(1998, 3, 7, 13, 5, 8), 1},
      {T(1997, 12, 31, 23, 59, 59), 1}, {T(1998, 4, 1, 0, 0, 0), 0}, {T(1999, 1, 1, 0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    // Neither of the two valid answers, so a call that leaves it alone fails every case.
    SHORT up = 7;
    // A due time equal to the present counts as reached, and one second later does not. The 1997
    // case has a later month, day and hour than now, so the year has to be compared first.
    ASSERT_EQ(UL_tmtimeup(ctx_, &up, &c.due), 0);
    EXPECT_EQ(up, c.up) << Show(c.due);
  }
  TMSTRUCT now{};
  ASSERT_EQ(UL_tmgetstruct(&now), 0);
  EXPECT_TRUE(Same(now, T(1998, 3, 7, 13, 5, 9)));
}

TEST_F(Time, FormatsFollowTheLocale) {
  const TMSTRUCT t = T(1998, 3, 7, 13, 5, 9);
  char date[40], time[20];
  SHORT pm = 0;
  // No WIN.INI: month-day-year, 12-hour clock, "/" and ":".
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 0, &t), 0);
  EXPECT_STREQ(date, "03/07/1998 01:05:09 PM");
  EXPECT_STREQ(time, "01:05:09 PM");
  EXPECT_EQ(pm, 1);
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 1, &t), 0);
  EXPECT_STREQ(date, "03/07/1998");
  EXPECT_STREQ(time, "01:05:09 PM");
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 2, &t), 0);
  EXPECT_STREQ(time, "01:05:09");
  // The two edges of the 12-hour clock: hour 0 is written as 12 AM and hour 12 as 12 PM.
  const TMSTRUCT midnight = T(1998, 3, 7, 0, 30, 0), noon = T(1998, 3, 7, 12, 0, 0);
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 1, &midnight), 0);
  EXPECT_STREQ(time, "12:30:00 AM");
  EXPECT_EQ(pm, 0);
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 1, &noon), 0);
  EXPECT_STREQ(time, "12:00:00 PM");
  EXPECT_EQ(pm, 1);
  char out[40];
  ASSERT_EQ(UL_tmstructto24(out, &t), 0);
  EXPECT_STREQ(out, "03/07/1998 13:05:09");
  // The simple form drops the year and the seconds, and its hour runs to 23 whatever the locale
  // says.
  ASSERT_EQ(UL_tmstructto24simple(date, time, &t), 0);
  EXPECT_STREQ(date, "03/07");
  EXPECT_STREQ(time, "13:05");

  // Day-month-year, 24 hours, other separators and texts.
  Write("c/WINDOWS/WIN.INI", "[intl]\r\niDate=1\r\niTime=1\r\nsDate=.\r\nsTime=-\r\ns1159=vm\r\ns2359=nm\r\n");
  SHORT order = 0, h24 = 0;
  char ds[10], ts[10], am[10], pmtext[10];
  ASSERT_EQ(UL_tmgetintl(&order, &h24, ds, ts, am, pmtext), 0);
  EXPECT_EQ(order, 1);
  EXPECT_EQ(h24, 1);
  EXPECT_STREQ(ds, ".");
  EXPECT_STREQ(ts, "-");
  EXPECT_STREQ(am, "vm");
  EXPECT_STREQ(pmtext, "nm");
  ASSERT_EQ(UL_tmstructtoa(date, time, &pm, 0, &t), 0);
  EXPECT_STREQ(date, "07.03.1998 13-05-09");
  // With a 24-hour locale the flag stays 0 even at 13 hours, since no afternoon text is written.
  EXPECT_EQ(pm, 0);
  ASSERT_EQ(UL_tmstructto24simple(date, time, &t), 0);
  EXPECT_STREQ(date, "07.03");
  // Replaces the whole file, so the separators set before fall back to "/" and ":" while the order
  // becomes year, month, day.
  Write("c/WINDOWS/WIN.INI", "[intl]\r\niDate=2\r\n");
  ASSERT_EQ(UL_tmstructto24(out, &t), 0);
  EXPECT_STREQ(out, "1998/03/07 13:05:09");
}

// The locale is kept between calls while WIN.INI stays the same settled
// file; every kind of change is still seen: a rewrite in place of the same
// size and file time, a replaced file, a removed one, and a file too new to
// trust its time.
TEST_F(Time, KeptLocaleFollowsEveryChangeOfWinIni) {
  const TMSTRUCT t = T(2026, 12, 15, 9, 7, 0);
  const std::string ini = "c/WINDOWS/WIN.INI";
  // Moves the file time back by some seconds, so the file counts as settled without any waiting.
  // It also sets the time to a whole second, which the later rewrite with the same time relies on.
  auto age = [&](int seconds) {
    struct stat st;
    ASSERT_EQ(stat(Host(ini).c_str(), &st), 0);
    struct timeval tv[2] = {{st.st_mtim.tv_sec - seconds, 0}, {st.st_mtim.tv_sec - seconds, 0}};
    ASSERT_EQ(utimes(Host(ini).c_str(), tv), 0);
  };
  // Returns a string, so the check inside has to be an EXPECT; an ASSERT may only be used where
  // nothing is returned.
  auto simple = [&] {
    char date[20], time[20];
    EXPECT_EQ(UL_tmstructto24simple(date, time, &t), 0);
    return std::string(date) + " " + time;
  };
  // The steps are cumulative: each change works on the file the previous one left, so they cannot
  // be reordered or run singly.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* expect;
  };
  struct timeval kept[2] = {};
  const Step steps[] = {
      {"no file", [] {}, "12/15 09:07"},
      {"new file, too new to keep", [&] { Write(ini, "[intl]\r\niDate=1\r\nsDate=.\r\n"); }, "15.12 09:07"},
      {"settled", [&] { age(10); }, "15.12 09:07"},
      {"asked again", [] {}, "15.12 09:07"},
      {"same size and time, rewritten in place",
       [&] {
         struct stat st;
         ASSERT_EQ(stat(Host(ini).c_str(), &st), 0);
         kept[0] = kept[1] = {st.st_mtim.tv_sec, 0};
         // Opening with the in flag as well keeps the file from being truncated or replaced. The
         // new text has the same length, and the old time is put back afterwards, so size, file
         // time and inode all match the kept state.
         std::ofstream(Host(ini), std::ios::binary | std::ios::in) << "[intl]\r\niDate=0\r\nsDate=-\r\n";
         ASSERT_EQ(utimes(Host(ini).c_str(), kept), 0);
       },
       "12-15 09:07"},
      {"written through the profile", [&] { WriteProfileString("intl", "sTime", "h"); }, "12-15 09h07"},
      {"settled again", [&] { age(10); }, "12-15 09h07"},
      {"removed", [&] { std::filesystem::remove(Host(ini)); }, "12/15 09:07"},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(simple(), s.expect) << s.what;
    // Asked a second time without a change, so an answer from the kept locale has to equal the
    // fresh one.
    EXPECT_EQ(simple(), s.expect) << s.what << " (kept)";
  }
}

// The afternoon argument is 0 for morning, 1 for afternoon and 2 for a 24-hour entry. So 1:05:09
// with 1 gives 13:05:09, 12:30:00 with 0 gives 0:30, and 0:30:00 with 1 is refused. A day is
// accepted up to 31 without regard to the month, as February 30 shows.
TEST_F(Time, ParsingTypedDatesAndTimes) {
  struct Case {
    const char* date;
    const char* time;
    SHORT afternoon;
    ULERROR rc;
    TMSTRUCT result;
  } cases[] = {
      {"3/7/1998", "1:05:09", 1, 0, T(1998, 3, 7, 13, 5, 9)},
      {"03//07///98", "", 0, 0, T(98, 3, 7, 9, 9, 9)},  // runs of separators; no century added
      {"2/30/1998", "12:30:00", 0, 0, T(1998, 2, 30, 0, 30, 0)},
      {"", "12:30:00", 1, 0, T(9, 9, 9, 12, 30, 0)},
      {"", "23:10:00", 2, 0, T(9, 9, 9, 23, 10, 0)},
      {"", "0:30:00", 1, ULERR_BADTIME, T(9, 9, 9, 9, 9, 9)},
      {"", "12:30", 0, ULERR_BADTIME, T(9, 9, 9, 9, 9, 9)},
      {"", "12:3x:00", 0, ULERR_NOTDIGITS, T(9, 9, 9, 9, 9, 9)},
      {"", "24:00:00", 2, ULERR_BADTIME, T(9, 9, 9, 9, 9, 9)},
      {"", "10:60:00", 2, ULERR_BADTIME, T(9, 9, 9, 9, 9, 9)},
      {"3/7", "", 0, ULERR_BADDATE, T(9, 9, 9, 9, 9, 9)},
      {"3/x/1998", "", 0, ULERR_NOTDIGITS, T(9, 9, 9, 9, 9, 9)},
      {"13/7/1998", "", 0, ULERR_BADDATE, T(9, 9, 9, 9, 9, 9)},
      {"3/32/1998", "", 0, ULERR_BADDATE, T(9, 9, 9, 9, 9, 9)},
      {"3/7/99999999999", "", 0, ULERR_BADDATE, T(9, 9, 9, 9, 9, 9)},
  };
  for (const Case& c : cases) {
    // The nines mark fields the call did not touch: an empty date or an empty time must leave its
    // three fields alone.
    TMSTRUCT t = T(9, 9, 9, 9, 9, 9);
    EXPECT_EQ(UL_tmatot(c.date, c.time, c.afternoon, &t), c.rc) << c.date << " " << c.time;
    // The record is compared only after success; for an error the return code alone is checked.
    if (c.rc == 0) {
      EXPECT_TRUE(Same(t, c.result)) << c.date << " " << c.time << " -> " << Show(t);
    }
  }
  // No date separator: exactly six digits.
  Write("c/WINDOWS/WIN.INI", "[intl]\r\niDate=2\r\nsDate=\"\"\r\n");
  TMSTRUCT t = T(9, 9, 9, 9, 9, 9);
  // With an empty separator the digits are taken in pairs in the locale's order, here year, month,
  // day: 98, 03, 07. Five digits cannot be paired and are refused.
  ASSERT_EQ(UL_tmatot("980307", "", 0, &t), 0);
  EXPECT_TRUE(Same(t, T(98, 3, 7, 9, 9, 9))) << Show(t);
  EXPECT_EQ(UL_tmatot("98037", "", 0, &t), ULERR_BADDATE);
}

TEST_F(Time, SleepsRunOnThePlatformClock) {
  kovplat::clock_use_virtual(2000, 1, 1, 0, 0, 0);
  DWORD t0 = GetTickCount();
  UL_delay(ctx_, 1500);
  UL_sleep(ctx_, 500);
  // Both waits advance the same virtual clock, so 1500 and 500 add up to exactly 2000 ticks. The
  // unsigned difference would hold even if the counter wrapped.
  EXPECT_EQ(GetTickCount() - t0, 2000u);
}

}  // namespace

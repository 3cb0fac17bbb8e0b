#include "win32.h"
#include "base/clock.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>

TEST(Clock, VirtualClockRunsASixtySecondWaitInNoRealTime) {
  kovplat::clock_use_virtual(2026, 12, 14, 9, 30, 0);
  auto real_start = std::chrono::steady_clock::now();
  DWORD t0 = GetTickCount();
  for (int i = 0; i < 60; ++i) Sleep(1000);
  EXPECT_EQ(GetTickCount() - t0, 60000u);
  SYSTEMTIME st{};
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 14);
  EXPECT_EQ(st.wHour, 9);
  EXPECT_EQ(st.wMinute, 31);
  EXPECT_EQ(st.wSecond, 0);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(2));
  kovplat::clock_use_real();
}

TEST(Clock, SystemTimeAndFileTimeRoundTrip) {
  const SYSTEMTIME cases[] = {
      {1601, 1, 1, 1, 0, 0, 0, 0}, {1980, 1, 2, 1, 0, 0, 0, 0}, {2000, 2, 1, 29, 23, 59, 59, 999}, {2026, 12, 1, 14, 8, 12, 55, 5}};
  for (const auto& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.wYear);
    EXPECT_EQ(back.wMonth, c.wMonth);
    EXPECT_EQ(back.wDay, c.wDay);
    EXPECT_EQ(back.wHour, c.wHour);
    EXPECT_EQ(back.wMinute, c.wMinute);
    EXPECT_EQ(back.wSecond, c.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.wMilliseconds);
  }
  SYSTEMTIME bad{2026, 13, 0, 1, 0, 0, 0, 0};
  FILETIME ft{};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The tick count taken from another clock follows it, stands still with it,
// and goes on from where it stood at each switch, there and back.
namespace {
std::int64_t g_source_ms = 0, g_other_ms = 0;
std::int64_t source_now() { return g_source_ms; }
std::int64_t other_now() { return g_other_ms; }
}  // namespace

TEST(Clock, TickCountFromASourceFollowsItAndNeverGoesBack) {
  kovplat::clock_use_real();
  g_source_ms = 500000;  // far ahead of the real ticks
  const ULONGLONG before = GetTickCount64();
  kovplat::clock_use_tick_source(source_now);
  const ULONGLONG at = GetTickCount64();
  EXPECT_GE(at, before);
  EXPECT_LT(at - before, 100000u);  // not the source's own count
  g_source_ms += 6000;
  EXPECT_EQ(GetTickCount64(), at + 6000);
  Sleep(20);  // the source stands still: so do the ticks
  EXPECT_EQ(GetTickCount64(), at + 6000);
  kovplat::clock_use_tick_source(other_now);  // another source, from its start
  EXPECT_EQ(GetTickCount64(), at + 6000);
  g_other_ms = 40;
  EXPECT_EQ(GetTickCount64(), at + 6040);
  kovplat::clock_use_tick_source(nullptr);
  const ULONGLONG back = GetTickCount64();
  EXPECT_GE(back, at + 6040);
  EXPECT_LT(back, at + 106040);  // nor the real count from its start
  Sleep(20);
  EXPECT_GE(GetTickCount64(), back + 20);
}

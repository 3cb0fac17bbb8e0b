#include "win32.h"
#include "base/clock.h"

#include <chrono>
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

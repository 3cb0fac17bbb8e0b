// One clock for the process: real, or virtual for tests (see clock.h).
#include "base.h"
#include "clock.h"
#include "sync.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace kovplat {
namespace {

// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochMs = 11644473600000LL;

// Decides for time readings, sleeps and ticks alike which clock is used.
std::atomic<bool> g_virtual{false};
// Milliseconds since 1601 in UTC, like the value of clock_now_ms.
std::atomic<std::int64_t> g_virtual_now{0};
// Minutes to add to UTC for local time, so zones east of Greenwich are positive.
std::atomic<int> g_offset_min{0};
std::once_flag g_offset_once;
// Set before init_offset runs, this keeps the host's time zone from being read at all.
std::atomic<bool> g_offset_set{false};
const auto g_start = std::chrono::steady_clock::now();
std::atomic<std::int64_t (*)()> g_tick_source{nullptr};
std::atomic<std::int64_t> g_tick_base{0};  // added to the real ticks or to the source's

// The added second makes the first reading 1000 or more, never 0.
std::int64_t real_ticks() {
  auto el = std::chrono::steady_clock::now() - g_start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(el).count() + 1000;
}

// Days since 1601-01-01 for a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, so that the leap day falls at the end of a year: January and
  // February belong to the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Taking off 399 first makes the division round down for
  // negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
  // 719468 is day 0 of 1970.
  const std::int64_t days1970 = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  return days1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

// Reads the host's offset at most once, so a change to or from summer time while the process runs
// is not followed.
void init_offset() {
  std::call_once(g_offset_once, [] {
    if (g_offset_set.load()) return;
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    g_offset_min.store(static_cast<int>(lt.tm_gmtoff / 60));
  });
}

}  // namespace

std::int64_t clock_now_ms() {
  if (g_virtual.load()) return g_virtual_now.load();
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + kUnixEpochMs;
}

void clock_sleep_ms(std::int64_t ms) {
  if (ms < 0) ms = 0;
  if (g_virtual.load()) {
    // Sleeps of several threads add up: two threads that sleep 100 ms each move the clock by 200.
    g_virtual_now.fetch_add(ms);
    // Give other threads a chance to run, as a real sleep would: at most
    // once per millisecond of real time in a thread. On a core shared with
    // busy processes each yield costs a time slice of theirs, so a yield per
    // virtual millisecond made a wait of ten virtual seconds take a minute.
    thread_local std::chrono::steady_clock::time_point last_yield{};
    const auto real_now = std::chrono::steady_clock::now();
    if (real_now - last_yield >= std::chrono::milliseconds(1)) {
      std::this_thread::yield();
      // Read again, since the yield itself may have taken long.
      last_yield = std::chrono::steady_clock::now();
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The arguments are local time. With an offset of 60 minutes, 12:00 is stored as 11:00 UTC.
void clock_use_virtual(int year, int month, int day, int hour, int minute, int second) {
  std::int64_t ms = (days_from_civil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second) * 1000LL;
  // If the offset has not been read or set yet, it stays 0 and local time equals UTC, which makes
  // tests independent of the host's zone.
  g_offset_set.store(true);
  init_offset();
  g_virtual_now.store(ms - static_cast<std::int64_t>(g_offset_min.load()) * 60000LL);
  // Switched on last, so no thread sees the virtual clock before its time is set.
  g_virtual.store(true);
}

void clock_advance_ms(std::int64_t ms) {
  // Does nothing under the real clock, and can't turn the virtual one back.
  if (g_virtual.load() && ms > 0) g_virtual_now.fetch_add(ms);
}

// Changes the source without a jump in the ticks; null goes back to the real ones. If the ticks
// stand at 5000 and the new source says 200, the base becomes 4800 and the next reading is 5000
// again.
void clock_use_tick_source(std::int64_t (*now_ms)()) {
  auto* before = g_tick_source.load();
  const std::int64_t at = (before ? before() : real_ticks()) + g_tick_base.load();
  g_tick_source.store(nullptr);
  g_tick_base.store(at - (now_ms ? now_ms() : real_ticks()));
  g_tick_source.store(now_ms);
}

// Only the switch goes back; the local offset keeps its last value.
void clock_use_real() { g_virtual.store(false); }
bool clock_is_virtual() { return g_virtual.load(); }

void clock_set_local_offset_minutes(int minutes) {
  // The order matters: init_offset must find the flag set and use up its single run, or a later
  // call could put the host's offset over minutes.
  g_offset_set.store(true);
  init_offset();
  g_offset_min.store(minutes);
}

int clock_local_offset_minutes() {
  init_offset();
  return g_offset_min.load();
}

}  // namespace kovplat

using namespace kovplat;

namespace {

// The inverse of days_from_civil. ms must not be negative, since the remainder for the time of day
// would turn negative with it.
void ms_to_systemtime(std::int64_t ms, SYSTEMTIME* st) {
  std::int64_t days = ms / 86400000LL;
  std::int64_t rem = ms % 86400000LL;
  // civil_from_days, counted from 1970
  std::int64_t z = days - 134774 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year; hence the correction of y below.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  // Sunday is 0. Day 134774, 1970-01-01, gives 134775 % 7 = 4, a Thursday.
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(rem / 3600000);
  st->wMinute = static_cast<WORD>((rem / 60000) % 60);
  st->wSecond = static_cast<WORD>((rem / 1000) % 60);
  st->wMilliseconds = static_cast<WORD>(rem % 1000);
}

std::int64_t ft_to_ms(const FILETIME* ft) {
  std::uint64_t v = (static_cast<std::uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  // A FILETIME counts 100 ns steps, 10000 to the millisecond; anything finer is dropped.
  return static_cast<std::int64_t>(v / 10000ULL);
}

void ms_to_ft(std::int64_t ms, FILETIME* ft) {
  std::uint64_t v = static_cast<std::uint64_t>(ms) * 10000ULL;
  ft->dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

thread_local DWORD t_last_error = 0;

}  // namespace

KOV_EXPORT DWORD GetLastError() { return t_last_error; }
KOV_EXPORT void SetLastError(DWORD err) { t_last_error = err; }

KOV_EXPORT ULONGLONG GetTickCount64() {
  // Virtual ticks are the milliseconds since 1601; the tick source and its base play no part.
  if (clock_is_virtual()) return static_cast<ULONGLONG>(clock_now_ms());
  auto* source = g_tick_source.load();
  return static_cast<ULONGLONG>((source ? source() : real_ticks()) + g_tick_base.load());
}

KOV_EXPORT DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

KOV_EXPORT void Sleep(DWORD ms) {
  kovplat::thread_park_point();
  clock_sleep_ms(ms);
}

KOV_EXPORT void GetSystemTime(SYSTEMTIME* st) { ms_to_systemtime(clock_now_ms(), st); }

KOV_EXPORT void GetLocalTime(SYSTEMTIME* st) {
  ms_to_systemtime(clock_now_ms() + static_cast<std::int64_t>(clock_local_offset_minutes()) * 60000LL, st);
}

KOV_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  // The month has to be in range before days_from_civil uses it in its formula.
  if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601 || st->wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay);
  ms_to_ft(((days * 86400LL + st->wHour * 3600LL + st->wMinute * 60LL + st->wSecond) * 1000LL) + st->wMilliseconds, ft);
  return TRUE;
}

KOV_EXPORT BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ms_to_systemtime(ft_to_ms(ft), st);
  return TRUE;
}

KOV_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
  ms_to_ft(ft_to_ms(ft) + static_cast<std::int64_t>(clock_local_offset_minutes()) * 60000LL, local);
  return TRUE;
}

KOV_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft) {
  ms_to_ft(ft_to_ms(local) - static_cast<std::int64_t>(clock_local_offset_minutes()) * 60000LL, ft);
  return TRUE;
}

KOV_EXPORT LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Joined to 64 bits first, so that the low half counts only when the high halves are equal.
  std::uint64_t va = (static_cast<std::uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
  std::uint64_t vb = (static_cast<std::uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

// KOVUL time records: the clock as TMSTRUCT, texts in the user's locale
// (WIN.INI [intl]) both ways, adding a span, the due test and the sleeps.
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "profile/profile_stamp.h"
#include "ul_internal.h"

namespace {

// Turns clock times into text in the order and separators of the user's [intl] settings, and
// parses such text back. The locale-dependent functions take one copy of the settings from intl()
// at the start, so a single call never mixes old and new ones. Formatting builds its fields with
// two() and date_text(); parsing cuts the text with split(), then checks digits and ranges before
// it stores a field. The settings kept inside intl() are the only state that lives between calls.
struct Intl {
  // 1 puts the day first and 2 the year first; any other value is handled as month first.
  SHORT order = 0;
  // Only the value 1 selects the 24-hour clock.
  SHORT hour24 = 0;
  char datesep[10] = "/";
  char timesep[10] = ":";
  char am[10] = "AM";
  char pm[10] = "PM";
};

Intl read_intl() {
  Intl r;
  char buf[10];
  GetProfileString("intl", "iDate", "0", buf, sizeof buf);
  r.order = static_cast<SHORT>(std::atoi(buf));
  GetProfileString("intl", "iTime", "0", buf, sizeof buf);
  r.hour24 = static_cast<SHORT>(std::atoi(buf));
  GetProfileString("intl", "sDate", "/", r.datesep, sizeof r.datesep);
  GetProfileString("intl", "sTime", ":", r.timesep, sizeof r.timesep);
  GetProfileString("intl", "s1159", "AM", r.am, sizeof r.am);
  GetProfileString("intl", "s2359", "PM", r.pm, sizeof r.pm);
  return r;
}

// [intl] as last read, kept while WIN.INI stays the same settled file: the
// lists format a time per line, and reading the profile each time cost far
// more than the list itself.
Intl intl() {
  // Guards the three statics below. It is not held while the profile is read, so two threads may
  // both read it, and the later one to finish sets the kept copy.
  static std::mutex mu;
  static Intl kept;
  static kovplat::ProfileStamp kept_stamp;
  static bool have = false;
  kovplat::ProfileStamp now;
  bool settled = false;
  const bool known = kovplat::profile_stamp("WIN.INI", &now, &settled);
  {
    std::lock_guard<std::mutex> lock(mu);
    if (have && known && settled && now == kept_stamp) return kept;
  }
  Intl r = read_intl();
  std::lock_guard<std::mutex> lock(mu);
  // Read after the stamp: a change in between gives a new stamp next time.
  have = known && settled;
  // With an unknown or unsettled stamp, have has just become false, which drops any earlier copy
  // and makes the next call read the profile again.
  if (have) {
    kept = r;
    kept_stamp = now;
  }
  return r;
}

std::string two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The year is not padded, while month and day get two digits: 5 March 2024 with order 2 and "-"
// gives 2024-03-05.
std::string date_text(const Intl& in, const TMSTRUCT* tm) {
  const std::string y = std::to_string(tm->year), m = two(tm->month), d = two(tm->day);
  const std::string s = in.datesep;
  switch (in.order) {
    case 1: return d + s + m + s + y;
    case 2: return y + s + m + s + d;
    default: return m + s + d + s + y;
  }
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int y, int m) {
  // February holds its common-year length here; the leap case is answered before the lookup, and a
  // month outside 1 to 12 gives 31 instead of indexing past the table.
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && leap(y)) return 29;
  return (m >= 1 && m <= 12) ? kDays[m - 1] : 31;
}

// Signs and blanks fail as well, so field_value() never receives a negative number from the
// parser.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Split at any character of seps; runs of separators count as one.
std::vector<std::string> split(std::string_view text, std::string_view seps) {
  std::vector<std::string> out;
  std::string cur;
  bool in = false;
  for (char c : text) {
    if (seps.find(c) != std::string_view::npos) {
      if (in) out.push_back(cur);
      cur.clear();
      in = false;
    } else {
      cur += c;
      in = true;
    }
  }
  // The last field has no separator after it and is added here. Since only started fields are
  // added, "/3//5/" gives just "3" and "5".
  if (in) out.push_back(cur);
  return out;
}

// Fields longer than 4 digits cannot be valid and would overflow the value.
int field_value(const std::string& s) { return s.size() > 5 ? 99999 : std::atoi(s.c_str()); }

}  // namespace

KOV_EXPORT ULERROR UL_tmgetstruct(TMSTRUCT* out) {
  if (out == nullptr) return ULERR_OPTION;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  out->year = static_cast<SHORT>(st.wYear);
  out->month = static_cast<SHORT>(st.wMonth);
  out->day = static_cast<SHORT>(st.wDay);
  out->hour = static_cast<SHORT>(st.wHour);
  out->minute = static_cast<SHORT>(st.wMinute);
  out->second = static_cast<SHORT>(st.wSecond);
  return 0;
}

// Any output pointer may be null. Each text is copied with a limit of 10, the size of the Intl
// arrays, so callers must provide buffers that large.
KOV_EXPORT ULERROR UL_tmgetintl(SHORT* dateorder, SHORT* hour24, char* datesep, char* timesep, char* am,
                                char* pm) {
  Intl in = intl();
  if (dateorder) *dateorder = in.order;
  if (hour24) *hour24 = in.hour24;
  if (datesep) kovul::copy(datesep, 10, in.datesep);
  if (timesep) kovul::copy(timesep, 10, in.timesep);
  if (am) kovul::copy(am, 10, in.am);
  if (pm) kovul::copy(pm, 10, in.pm);
  return 0;
}

// Mode 0 appends the time to the date text, and mode 2 leaves off the AM/PM text, so the caller
// has to rely on the afternoon flag. On a 24-hour clock that flag is 0 even at 13:00.
KOV_EXPORT ULERROR UL_tmstructtoa(char* date, char* time, SHORT* afternoon, SHORT mode, const TMSTRUCT* tm) {
  if (tm == nullptr) return ULERR_OPTION;
  Intl in = intl();
  std::string d = date_text(in, tm);
  int hour = tm->hour;
  bool after = false;
  if (in.hour24 != 1) {
    // Decided before the hour is folded: 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    after = hour >= 12;
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour -= 12;
  }
  std::string t = two(hour) + in.timesep + two(tm->minute) + in.timesep + two(tm->second);
  if (mode != 2 && in.hour24 != 1) t += std::string(" ") + (after ? in.pm : in.am);
  if (mode == 0) d += " " + t;
  if (date) kovul::copy(date, 40, d);
  if (time) kovul::copy(time, 20, t);
  if (afternoon) *afternoon = after ? 1 : 0;
  return 0;
}

KOV_EXPORT ULERROR UL_tmttoa(char* date, char* time, SHORT* afternoon, SHORT mode) {
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  return UL_tmstructtoa(date, time, afternoon, mode, &now);
}

KOV_EXPORT ULERROR UL_tmstructto24(char* out, const TMSTRUCT* tm) {
  if (tm == nullptr || out == nullptr) return ULERR_OPTION;
  Intl in = intl();
  std::string s = date_text(in, tm) + " " + two(tm->hour) + in.timesep + two(tm->minute) + in.timesep +
                  two(tm->second);
  kovul::copy(out, 40, s);
  return 0;
}

// Without the year, orders 0 and 2 both come out as month then day, so only order 1 needs its own
// case.
KOV_EXPORT ULERROR UL_tmstructto24simple(char* date, char* time, const TMSTRUCT* tm) {
  if (tm == nullptr) return ULERR_OPTION;
  Intl in = intl();
  std::string d = in.order == 1 ? two(tm->day) + in.datesep + two(tm->month)
                                : two(tm->month) + in.datesep + two(tm->day);
  std::string t = two(tm->hour) + in.timesep + two(tm->minute);
  if (date) kovul::copy(date, 20, d);
  if (time) kovul::copy(time, 20, t);
  return 0;
}

// An empty date or time leaves its fields in out untouched, so either half can be parsed alone.
// The date is stored before the time is looked at and stays stored if the time is rejected.
KOV_EXPORT ULERROR UL_tmatot(const char* date, const char* time, SHORT afternoon, TMSTRUCT* out) {
  if (out == nullptr) return ULERR_OPTION;
  Intl in = intl();
  std::string_view d = kovul::sv(date);
  if (!d.empty()) {
    std::vector<std::string> f;
    if (in.datesep[0] != '\0') {
      f = split(d, in.datesep);
      if (f.size() < 3) return ULERR_BADDATE;
    } else {
      // With no separator set, the text must be three two-digit fields: "050324" in order 1 is day
      // 5, month 3, year 24.
      if (d.size() != 6) return ULERR_BADDATE;
      f = {std::string(d.substr(0, 2)), std::string(d.substr(2, 2)), std::string(d.substr(4, 2))};
    }
    for (int i = 0; i < 3; ++i)
      if (!all_digits(f[i])) return ULERR_NOTDIGITS;
    int a = field_value(f[0]), b = field_value(f[1]), c = field_value(f[2]);
    int y, m, dd;
    switch (in.order) {
      case 1: dd = a; m = b; y = c; break;
      case 2: y = a; m = b; dd = c; break;
      default: m = a; dd = b; y = c; break;
    }
    if (y < 0 || y > 9999 || m < 1 || m > 12 || dd < 1 || dd > 31) return ULERR_BADDATE;
    out->year = static_cast<SHORT>(y);
    out->month = static_cast<SHORT>(m);
    out->day = static_cast<SHORT>(dd);
  }
  std::string_view t = kovul::sv(time);
  if (t.empty()) return 0;
  std::vector<std::string> f = split(t, in.timesep[0] ? std::string_view(in.timesep) : std::string_view(":"));
  if (f.size() < 3) return ULERR_BADTIME;
  // A trailing AM or PM text would make the third field fail here; callers pass that half of the
  // day in afternoon instead.
  for (int i = 0; i < 3; ++i)
    if (!all_digits(f[i])) return ULERR_NOTDIGITS;
  int h = field_value(f[0]), mi = field_value(f[1]), s = field_value(f[2]);
  // With 1, hours 1 to 11 gain 12 and 12 stays noon; with 0, 12 becomes midnight. Any other value
  // takes the hour as already on the 24-hour clock.
  if (afternoon == 1) {
    if (h == 0) return ULERR_BADTIME;
    if (h >= 1 && h <= 11) h += 12;
  } else if (afternoon == 0) {
    if (h == 12) h = 0;
  }
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return ULERR_BADTIME;
  out->hour = static_cast<SHORT>(h);
  out->minute = static_cast<SHORT>(mi);
  out->second = static_cast<SHORT>(s);
  return 0;
}

KOV_EXPORT ULERROR UL_tmaddtm(TMSTRUCT* tm, const TMSTRUCT* span) {
  if (tm == nullptr || span == nullptr) return ULERR_OPTION;
  // Work in int so that large spans cannot overflow the 16-bit fields midway.
  int y = tm->year + span->year, mo = tm->month + span->month, d = tm->day + span->day;
  int h = tm->hour + span->hour, mi = tm->minute + span->minute, s = tm->second + span->second;
  if (s >= 60) { mi += s / 60; s %= 60; }
  if (mi >= 60) { h += mi / 60; mi %= 60; }
  if (h >= 24) { d += h / 24; h %= 24; }
  // Months are folded before days because a month's length depends on the final month and year.
  // Subtracting 1 first keeps December: 24 gives one more year and month 12, not 0.
  if (mo > 12) { y += (mo - 1) / 12; mo = (mo - 1) % 12 + 1; }
  // Takes off one month's length per pass. 31 January 2024 plus one month arrives as 31 February,
  // loses 29 days and ends as 2 March.
  while (mo >= 1 && mo <= 12 && d > month_days(y, mo)) {
    d -= month_days(y, mo);
    if (++mo > 12) { mo = 1; ++y; }
  }
  tm->year = static_cast<SHORT>(y);
  tm->month = static_cast<SHORT>(mo);
  tm->day = static_cast<SHORT>(d);
  tm->hour = static_cast<SHORT>(h);
  tm->minute = static_cast<SHORT>(mi);
  tm->second = static_cast<SHORT>(s);
  return 0;
}

KOV_EXPORT ULERROR UL_tmtimeup(HULINFO ctx, SHORT* up, const TMSTRUCT* due) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (up == nullptr || due == nullptr) return ULERR_OPTION;
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  const SHORT a[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  const SHORT b[6] = {due->year, due->month, due->day, due->hour, due->minute, due->second};
  *up = 1;
  // Compares from year down to second, and the first difference decides. If all six are equal, up
  // keeps its 1, so a time is due in its own second.
  for (int i = 0; i < 6; ++i) {
    if (a[i] != b[i]) {
      *up = a[i] > b[i] ? 1 : 0;
      break;
    }
  }
  return 0;
}

KOV_EXPORT ULERROR UL_delay(HULINFO, DWORD ms) {
  Sleep(ms);
  return 0;
}

KOV_EXPORT ULERROR UL_sleep(HULINFO, DWORD ms) {
  Sleep(ms);
  return 0;
}

/*
 * Converts between calendar fields and a day count with a fraction, and formats that count by a
 * pattern. The whole part goes through a calendar whose years begin in March, the fraction through
 * milliseconds of the day. FormatDateTime decodes both parts once, then walks the pattern in runs
 * of equal letters. Now and Date share one settable clock value.
 */
#include "datetime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

TDateTime g_now = 0;

// Days from 0001-01-01 (proleptic Gregorian) to the date.
long days_from_civil(long y, long m, long d) {
  // January and February count with the year before, so a leap day falls at the end of a year. For
  // 2000-03-01, era is 5 and doe is 0, giving 5 * 146097 - 719468 = 11017 days since 1970.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

constexpr long kEpochOffset = 25569;  // 1899-12-30 .. 1970-01-01

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Only s is lowered, so what must be in lower case. i must not exceed the size of s, or the
// unsigned subtraction wraps.
bool starts(std::string_view s, std::size_t i, std::string_view what) {
  if (s.size() - i < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != what[k]) return false;
  return true;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<TDateTime>(days_from_civil(year, month, day) + kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  // Flooring keeps the time counting forward before day zero too: -0.25 is day -1, and DecodeTime
  // reads it as 18:00.
  long z = static_cast<long>(std::floor(t)) - kEpochOffset + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The divisions take the leap days out. On an era's last day, 146096, they give (146096 - 100 +
  // 4 - 1) / 365 = 399; without the last term it would be 400, one year too far.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec) {
  // Rounded, not cut off, because most times have no exact binary fraction and could lose a
  // millisecond.
  long ms = std::lround((t - std::floor(t)) * 86400000.0);
  // Rounding can reach a full day just before midnight; hour 24 would not fit the date already
  // decoded.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  if (g_now != 0) return g_now;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

TDateTime Date() { return std::floor(Now()); }

void SetNowForTests(TDateTime t) { g_now = t; }

std::string FormatDateTime(std::string_view p, TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(t, y, mo, d);
  DecodeTime(t, h, mi, s, ms);
  // A 12-hour clock when the pattern has am/pm anywhere.
  bool twelve = false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (starts(p, i, "am/pm") || starts(p, i, "ampm")) twelve = true;
  std::string out;
  char buf[16];
  bool after_hour = false;
  auto num = [&](int v, bool two) {
    std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", v);
    out += buf;
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
    std::size_t run = 1;
    while (i + run < p.size() && std::tolower(static_cast<unsigned char>(p[i + run])) == c) ++run;
    if (c == '"' || c == '\'') {
      std::size_t end = p.find(p[i], i + 1);
      if (end == std::string_view::npos) end = p.size();
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // Tested before the switch, which would take the m as a month. The case comes from the
    // pattern's first letter.
    if (starts(p, i, "am/pm")) {
      out += h < 12 ? (p[i] == 'A' ? "AM" : "am") : (p[i] == 'A' ? "PM" : "pm");
      i += 5;
      continue;
    }
    if (starts(p, i, "ampm")) {
      out += h < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    switch (c) {
      case 'd':
        // Day 0 was a Saturday: (0 + 6) % 7 is 6, and day 1 gives 0, Sunday.
        if (run >= 4) out += kDays[static_cast<int>(std::floor(t) + 6) % 7];
        else if (run == 3) out += std::string(kDays[static_cast<int>(std::floor(t) + 6) % 7]).substr(0, 3);
        else num(d, run == 2);
        break;
      case 'm':
        // In "hh:mm" the colon is no letter, so after_hour survives it and mm means minutes.
        // Another letter run in between, as in "hh:nn mm", clears it and mm is the month.
        if (after_hour && run <= 2) num(mi, run == 2);
        else if (run >= 4) out += kMonths[mo - 1];
        else if (run == 3) out += std::string(kMonths[mo - 1]).substr(0, 3);
        else num(mo, run == 2);
        break;
      case 'y':
        if (run >= 3) num(y, false);
        else num(y % 100, true);
        break;
      case 'h': {
        int hh = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
        num(hh, run >= 2);
        break;
      }
      case 'n': num(mi, run >= 2); break;
      case 's': num(s, run >= 2); break;
      default: out.append(p.substr(i, run)); break;
    }
    if (c == 'h') after_hour = true;
    else if (std::isalpha(static_cast<unsigned char>(c))) after_hour = false;
    i += run;
  }
  return out;
}

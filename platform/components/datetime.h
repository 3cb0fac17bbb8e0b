// Dates and times as the kit keeps them: TDateTime counts days since
// 30 December 1899, the time of day as the fraction.
#pragma once

#include <string>
#include <string_view>

using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);
// The local date and time now; tests may set the clock (0 returns to the
// system clock).
TDateTime Now();
TDateTime Date();
void SetNowForTests(TDateTime t);

// Formats by pattern: d dd ddd dddd, m mm mmm mmmm (minutes when it follows
// h or hh), yy yyyy, h hh, n nn, s ss, am/pm and ampm (12-hour clock), text
// in double or single quotes as it stands; other characters as they stand.
std::string FormatDateTime(std::string_view pattern, TDateTime t);

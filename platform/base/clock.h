// The clock seam. Programs run on the real clock. A test installs the virtual
// clock: it stands still until the program sleeps or waits, and then jumps
// ahead by the whole wait at once, so a 60-second modem time-out costs no real
// time. Local time is UTC plus a fixed offset that a test may set.
#pragma once

#include <cstdint>

namespace kovplat {

// Milliseconds since the clock's epoch (1601-01-01 UTC, the FILETIME epoch).
std::int64_t clock_now_ms();

// Wait for ms milliseconds on the current clock (real sleep, or a jump).
void clock_sleep_ms(std::int64_t ms);

// Switch to the virtual clock, starting at the given local date and time.
void clock_use_virtual(int year, int month, int day, int hour, int minute, int second);
// Move the virtual clock forward (no effect on the real clock).
void clock_advance_ms(std::int64_t ms);
// Back to the real clock.
void clock_use_real();
bool clock_is_virtual();

// The system's tick count (GetTickCount) read from a clock that another
// program keeps, in ms (a test's simulated line, whose time stands still
// while a program is behind it); nullptr: the real ticks again. The count
// goes on from where it stood at each switch, never back. Dates, times and
// sleeps stay on the clock above.
void clock_use_tick_source(std::int64_t (*now_ms)());

// Offset of local time from UTC in minutes (real clock: taken from the system
// at first use; virtual clock: 0 unless set).
void clock_set_local_offset_minutes(int minutes);
int clock_local_offset_minutes();

}  // namespace kovplat

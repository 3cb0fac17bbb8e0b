// Helpers shared by the files of the modem layer.
#pragma once

#include "omcomm.h"
#include "cmhooks.h"

#include <cstddef>

namespace cm {

// The debug level of the settings record.
inline SHORT debug() { return CM_settings.DEBUG; }

// Milliseconds since start on the platform clock.
inline DWORD since(DWORD start) { return GetTickCount() - start; }

// What a wait has left until since(start) passes limit (0 once it has): a
// port wait for this long ends just where a look every millisecond would
// have found the limit passed.
inline LONG left_past(DWORD start, DWORD limit) {
  const DWORD s = since(start);
  return s > limit ? 0 : static_cast<LONG>(limit - s + 1);
}
// Lets the thread's windows run while the port is waited for.
void run_messages(HULINFO ctx);
// The mark `every` ms after `mark` has passed: the mark moves on to now.
inline bool passed(DWORD* mark, DWORD every) {
  if (since(*mark) < every) return false;
  *mark = GetTickCount();
  return true;
}
inline DWORD seconds_ms(SHORT seconds) { return static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000u; }

// True while the port is open (its receive buffer exists).
bool port_open();

// A zero-terminated copy of the receive buffer from offset on (at most
// size - 1 bytes, never past CM_where): the buffer itself has no terminator
// when it is full.
void buffer_text(char* out, size_t size, int offset = 0);

// A trace line of a label and a text (the label is not cut to 20
// characters as UL_errdebugstring would cut it).
void trace(HULINFO ctx, const char* label, const char* text);

// The receive buffer holds text (bounded by CM_where).
bool buffer_has(const char* text);

// Decimal number from the leading digits of a text (after blanks and one
// sign); 0 when there are none. Saturates instead of overflowing.
long leading_number(const char* text);

// Whether the abort poll may run: only while the program is in the
// foreground.
inline void refresh() { CM_status.CM_nokeyabort = CM_settings.FOREGROUND; }

// The status line "<text of id><value>" on the status window's next free
// line (e.g. "Rate : 9600").
void status_line(HULINFO ctx, UINT id, const char* value);

// Cuts off page data in progress: drops what was received, purges the
// output, sends DLE ETX DLE ETX and waits up to 6 s for the modem's OK
// (traced). The status line is left alone from here on.
void abort_data(HULINFO ctx);

// The modem says the call is gone (the far end hung up, the line dropped):
// NO CARRIER, ERROR to page bytes it now takes for commands, or a Class 2
// hang-up report (+FHNG, +FHS) is in the receive buffer. No OK will come.
bool call_lost(HULINFO ctx);

}  // namespace cm

// Helpers shared by the files of the AT# families: formatted commands,
// port speed changes, the wake bytes of a voice stream, duration traces and
// the program's line.
#pragma once

#include "cmatcmd.h"
#include "cmsession.h"
#include "cmhooks.h"
#include "omglobal.h"
#include "vpdevice.h"
#include "vpcallhooks.h"
#include "vpdispatch.h"
#include "vpfax.h"
#include "vpvoicefile.h"

#include <functional>

#define VPERR_RESETMODEM 47800     // "Cannot reset modem"
#define VPERR_BADRESPONSE 8143     // "Invalid response from modem"
#define VPERR_DRING 47810          // "Distinctive ring option not supported"
#define VPERR_CALLERID 47811       // "Caller ID option not supported"
#define VPERR_MODEMRESPONSE 47814  // "Invalid modem response"
#define VPERR_SWITCH 47900         // the voice-path switch was refused
#define VPERR_LOCALRESET 48153     // "Error in communicating with modem"
#define VPERR_LOCALBITS 48651      // family 8's local bits-per-sample command refused
#define VPERR_LOCALRATE 48652      // family 8's local bit-rate command refused
#define VPERR_DIALOK 905           // a number dialled from the telephone got no OK

namespace vp {

// The command made from a printf format, sent with a 5-second wait for OK.
ULERROR command(HULINFO ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with a wait of the given seconds.
ULERROR longcommand(HULINFO ctx, SHORT seconds, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The port to a speed with a flow-control mode.
inline ULERROR port(HULINFO ctx, DWORD speed, SHORT flow) {
  return CM_devsetcommparm(ctx, static_cast<LONG>(speed), flow);
}

// DLE ETX, twice when both: the end of a voice stream that a modem left in
// voice mode waits for.
ULERROR send_wake(HULINFO ctx, bool both);

// A family's calls for the wait for touch-tones after a play: its key reader
// (65535 once the input is complete), its play cancel, what follows the
// modem's OK (may be null) and its error when no OK comes within 30 s.
// A family whose modem ends a play with another reply than "OK" gives its
// test and name, and may stop after it (`enough`, e.g. a complete input)
// instead of waiting the time-out's seconds; the trace texts of a complete
// input before and after the end are the family's.
struct TouchToneCalls {
  ULERROR (*gettouchtone)(HULINFO, SHORT*);
  ULERROR (*cancel)(HULINFO);
  ULERROR (*afterok)(HULINFO);
  ULERROR timeout;
  bool (*ended)() = nullptr;            // null: "OK" in the receive buffer
  const char* (*endname)() = nullptr;   // null: "OK"
  bool (*enough)() = nullptr;           // null: wait the seconds
  const char* fullbefore = "tt-got dtmffull send cancel";
  const char* fullafter = "got key, send cancel";
  const char* later = "all finish";     // null: no trace
};
// Keys until the play's end reply, then (wait flag and time-out above 0)
// for the time-out's seconds; a complete input cancels the play.
ULERROR wait_touchtones(HULINFO ctx, const TouchToneCalls& calls, SHORT wait, SHORT seconds);

// The wait for the modem's "OK" after a play cancel: at most 10 s; `timeout` traced and returned when none came.
ULERROR wait_cancel_ok(HULINFO ctx, const char* timeouttrace, ULERROR timeout);

// Touch-tones one digit at a time (a comma pauses a second, a space is
// passed over) through the family's `send`, after the digits passed
// VP_checkdialstring (else its error, logged as "VP_devbeepdtmf").
ULERROR each_digit(HULINFO ctx, const char* digits, const std::function<ULERROR(char)>& send);

// A trace line of a label and the milliseconds since start.
void trace_since(HULINFO ctx, const char* label, DWORD start);

// The end of a step: rc reported under `failure` when it failed, else the
// trace line `done`; rc returned.
ULERROR traced(HULINFO ctx, ULERROR rc, const char* failure, const char* done);

// The program's line number (1 when none is set).
SHORT line(HULINFO ctx);

// A line state or reload flag of a line in KOVBD.
ULERROR read_item(HULINFO ctx, BDPARM item, SHORT line, WORD* value);
ULERROR write_item(HULINFO ctx, BDPARM item, SHORT line, WORD value);

// The hardware reset: "ATV1" at the command speed, else the wake bytes at
// streamspeed (0: at the current speed) and "ATV1" again, else once more.
// Only port errors fail it.
ULERROR hardware_reset(HULINFO ctx, DWORD streamspeed);
// "ATH0" up to seven times (DLE ETX after each refusal, and a pause of
// 100 ms when pause), then startagain; 47800 when "ATH0" was never taken.
// Logged as "VP_resetvoiceafterfail".
ULERROR reset_after_fail(HULINFO ctx, bool pause, ULERROR (*startagain)(HULINFO));
// The port at the command speed without flow control, then "ATA" (trace
// after it): an answered call handed to the fax or data session.
ULERROR answer(HULINFO ctx, const char* trace);
// ATA in adaptive answer and the modem's verdict within 30 s: kind 0 fax,
// 1 data; 8143 when no known reply came.
ULERROR adaptive_answer(HULINFO ctx, bool class1, const char* trace, WORD* kind);

// The DLE codes a pick-up scan tells apart, by family.
struct PickupCodes {
  const char* pickup;  // the called party took the call (state 2)
  const char* star;    // the star key (3)
  const char* busy;    // busy or another refusal (4)
};
// The pick-up check of a transfer: from VP_pickuppos on, the received bytes
// until a DLE code of codes; *state 1 nothing yet, else 2-4. A DLE whose code
// has not come is read again next time; reset only starts again at the
// buffer's start. A read failure is logged under name.
ULERROR pickup_scan(HULINFO ctx, SHORT reset, WORD* state, const PickupCodes& codes, const char* name);

}  // namespace vp

// What the fax jobs need of the voice device layer: the call timer's state
// and the switches of the modem on a call between voice and fax.
#pragma once

#include "kovul.h"

// The call timer (one tick every 2 s of the main window's timer): it does
// nothing while the counter is negative and examines the outgoing fax queue
// when the counter reaches the interval.
typedef struct TIMERSTATE {
  SHORT tick;       // 999 at program start
  SHORT interval;   // 30 at program start
} TIMERSTATE;

extern TIMERSTATE VP_timer;

// The modem on the current call to fax for sending, to fax for receiving
// (answering with ATA without waiting), and back to its idle voice state.
// A device type without a family does nothing and gives 0.
ULERROR VP_devsetsendfax(HULINFO ctx);
ULERROR VP_devsetrecvfax(HULINFO ctx);
ULERROR VP_devresetvoice(HULINFO ctx);

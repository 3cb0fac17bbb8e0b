// The line timer's state, shared by every family's timer, call processing
// and the fax layer (TIMERSTATE), and the line state kept in KOVBD
// (LINESTATE), with the dispatch of the device operations.
#pragma once

#include "kovul.h"
#include "vpdispatch.h"

// Program-wide words of the line timer (values at program start in brackets).
typedef struct TIMERSTATE {
  SHORT VP_disable;        // nonzero while another part or program owns the line [0]
  SHORT tickcount;         // ticks since the last look into the queue; < 0 stops the timer [999]
  SHORT queueperiod;       // ticks between two looks into the queue [30]
  SHORT dringindex;        // distinctive-ring pattern of the call being answered, 0-4 [0]
  SHORT aftercallpending;  // run the after-call step once after the call [0]
  SHORT faxreceived;       // a received fax was logged: run the after-fax step [0]
} TIMERSTATE;

extern TIMERSTATE VP_timer;

// The timer state as the program starts.
#define VP_TIMERSTART TIMERSTATE{0, 999, 30, 0, 0, 0}

// A numbered line item of KOVBD; the timers' items are the line state and
// the reload request.
typedef WORD BDPARM;
#define VP_ITEMLINESTATE 5207
#define VP_ITEMRELOAD 5223

// Values of the line state.
#define VP_LINEIDLE 1
#define VP_LINECALL 2
#define VP_LINERELEASED 3
#define VP_LINEMAINTENANCE 12

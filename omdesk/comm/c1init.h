// Class 1 start-up: the modulations the modem offers (asked once per run),
// the rate limits they give, and the port and class before a session. The
// Class 1 framing and sessions build on this.
#pragma once

#include "cmatcmd.h"

// The Class 1 modulations: index (the program's own numbering), the number
// sent after AT+FTM=/AT+FRM=, the rate step 0-5 and the V.17 flag.
typedef struct C1MODULATION {
  const char* text;
  SHORT step;
  SHORT v17;
} C1MODULATION;

#define C1_MODULATIONS 13
extern const C1MODULATION C1_modtable[C1_MODULATIONS];

ULERROR C1_init(HULINFO ctx);
// Asks the modem once per run (C1_init): C1_recvindex and C1_sendindex.
ULERROR C1_getmodulations(HULINFO ctx);
ULERROR CM_setfaxclass(HULINFO ctx, SHORT flow);

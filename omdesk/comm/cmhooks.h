// What the modem layer takes from the layers above it: the few settings it
// reads (a record the shell fills from its settings record) and the services
// it calls (the shell's abort poll and call status window, the device
// family's reset and command speed), which the layers above register at
// start-up. The modem layer includes nothing of them.
#pragma once

#include "kovul.h"

#define CM_COUNTRYPARMS 40

// The settings of the modem layer. The shell copies the fields of the same
// names from its settings record (OM_global) after loading it and at every
// line-timer tick; the last two are the modem layer's own.
typedef struct CMSETTINGS {
  SHORT DEBUG;                    // debug level: more traces at 1 and at 2 and above
  SHORT FOREGROUND;               // copied into CM_noabortcheck by the fax code
  SHORT COMPORT;                  // 1-4
  SHORT TOUCHTONE;                // 0 dials "ATDP", else "ATDT"
  SHORT SPEAKER;                  // one digit
  SHORT VOLUME;                   // one digit
  SHORT AUTODETECTDATAFAX;
  SHORT MAXFAXSENDRATE;           // 1-6 once loaded (0 in a record never loaded: no limit)
  SHORT MAXFAXRECVRATE;
  char FAXNUMBER[30];             // local fax number; its first 20 characters are the station id
  char USERNAME[40];
  char INITSTRING[80];            // at most 79 characters
  SHORT PARM[CM_COUNTRYPARMS];    // the country parameters PARM0-PARM39
  // Kept by the modem layer itself: the flow control of the fax class when
  // the INI has none, and the modem's S7 (the wait for carrier) as
  // CM_initmodem stored it.
  SHORT XONXOFF;
  SHORT S7;
} CMSETTINGS;

extern CMSETTINGS CM_settings;

// What the abort poll answers when the status window's second button was
// pressed.
#define OMERR_SECONDBUTTON 47108

// The services of the layers above. A service nobody registered does
// nothing and answers 0 (the command speed: 19200).
typedef struct CMHOOKS {
  ULERROR (*abortcheck)(HULINFO ctx, SHORT mode);               // the abort poll of every wait
  ULERROR (*statopen)(HULINFO ctx, SHORT mode);                 // the call status window opened
  ULERROR (*statnext)(HULINFO ctx, const char* text);           // a line on its next free line
  ULERROR (*statdone)(HULINFO ctx);                             // and closed
  ULERROR (*hardwarereset)(HULINFO ctx);                        // the device family's modem reset
  DWORD (*cmdspeed)(void);                                      // port speed for commands and fax
} CMHOOKS;

extern CMHOOKS CM_hooks;

// The calls through the hooks.
ULERROR CM_abortpoll(HULINFO ctx, SHORT mode);
ULERROR CM_statopen(HULINFO ctx, SHORT mode);
ULERROR CM_statnext(HULINFO ctx, const char* text);
ULERROR CM_statdone(HULINFO ctx);
ULERROR CM_familyreset(HULINFO ctx);
DWORD CM_cmdspeed(void);

// What the modem layer takes from the layers above it: the few settings it
// reads (a record the shell fills from its settings record) and the services
// it calls (the shell's abort poll and call status window, the device
// family's reset and command speed), which the layers above register at
// start-up. The modem layer includes nothing of them.
#pragma once

#include "kovul.h"

#define CM_COUNTRYPARMS 40

// The country parameters (PARM0-PARM39 of DATA\COUNTRY.INI, in CMSETTINGS and
// OM_global) by index; each adjusts one built-in value of the part that uses
// it, 0 keeps the built-in value (in brackets).
enum CMCOUNTRYPARM {
  CM_PARMSENDPAUSE = 0,     // Class 1: ms before the modem is told to transmit [50]
  CM_PARMRECVTRIES = 5,     // Class 1 receive: repeats of the opening phase [7]
  CM_PARMNOBEEP = 8,        // families 3 and 9: no beep before recording
  CM_PARMPROMPTLONG = 9,    // menu prompts at least this many seconds get the country prompt [10]
  CM_PARMVOICEWAIT = 10,    // families 3 and 9: ms between the voice connect and the hand-over
  CM_PARMRINGSMIN = 12,     // communication dialog: the smallest ring count [1]
  CM_PARMRINGSMAX = 13,     // and the largest [99]
  CM_PARMTELVBT = 14,       // family 3 telephone off hook: "AT#VBT=0" in place of "AT#VBT=1"
  CM_PARMDISWIDTH = 15,     // Class 1 receive: the recording width field of the DIS [0]
  CM_PARMFREESPACE = 17,    // the next queued job: free disk in units of 102,400 bytes [2]
  CM_PARMGOODLINES = 18,    // a good received page: lines per resolution step [0]
  CM_PARMGOODSHARE = 19,    // and its percent of good lines [90]
  CM_PARMTRAINLENGTH = 34,  // Class 1 receive training check: length percent [50]
  CM_PARMTRAINZEROS = 35,   // and zero percent [50]
  CM_PARMPROMPTSHORT = 36,  // menu prompts at most this many seconds get the country prompt
  CM_PARMGAINLOW = 37,      // families 3 and 9: the low end of the record gain
  CM_PARMGAINHIGH = 38,     // and the high end
  CM_PARMRECORDLIMIT = 39,  // families 3 and 9: a second record time limit in seconds
  // The test cases of the Class 1 sessions (each traces "TESTCASE #...").
  CM_PARMTEST16 = 16,
  CM_PARMTEST20 = 20,
  CM_PARMTEST22 = 22,
  CM_PARMTEST23 = 23,
  CM_PARMTEST24 = 24,
  CM_PARMTEST25 = 25,
  CM_PARMTEST29 = 29,
  CM_PARMTEST30 = 30,
  CM_PARMTEST31 = 31,
  CM_PARMTEST33 = 33,
  // The same indexes under the names of their COUNTRY.INI keys.
  PARM0 = CM_PARMSENDPAUSE, PARM5 = CM_PARMRECVTRIES, PARM15 = CM_PARMDISWIDTH, PARM16 = CM_PARMTEST16,
  PARM20 = CM_PARMTEST20, PARM22 = CM_PARMTEST22, PARM23 = CM_PARMTEST23, PARM24 = CM_PARMTEST24,
  PARM25 = CM_PARMTEST25, PARM29 = CM_PARMTEST29, PARM30 = CM_PARMTEST30, PARM31 = CM_PARMTEST31,
  PARM33 = CM_PARMTEST33, PARM34 = CM_PARMTRAINLENGTH, PARM35 = CM_PARMTRAINZEROS,
};

// The settings of the modem layer. The shell copies the fields of the same
// names from its settings record (OM_global) after loading it and at every
// line-timer tick; the last two are the modem layer's own.
typedef struct CMSETTINGS {
  SHORT DEBUG;                    // debug level: more traces at 1 and at 2 and above
  SHORT FOREGROUND;               // copied into CM_nokeyabort by the fax code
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
  SHORT PARM[CM_COUNTRYPARMS];    // a copy of the country words COUNTRYPARM (PARM0-PARM39)
  // Kept by the modem layer itself: the flow control of the fax class when
  // the INI has none, and the modem's wait for carrier in seconds (its S7
  // register as CM_initmodem read it back, at least 30).
  SHORT XONXOFF;
  SHORT waitcarrier;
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
  // The far end confirmed the last page of the fax being sent, before the
  // call is ended: the job's owner records it at once. Its result does not
  // change the call.
  ULERROR (*sendconfirmed)(HULINFO ctx);
} CMHOOKS;

extern CMHOOKS CM_hooks;

// The calls through the hooks.
ULERROR CM_abortpoll(HULINFO ctx, SHORT mode);
ULERROR CM_statopen(HULINFO ctx, SHORT mode);
ULERROR CM_statnext(HULINFO ctx, const char* text);
ULERROR CM_statdone(HULINFO ctx);
ULERROR CM_familyreset(HULINFO ctx);
DWORD CM_cmdspeed(void);
void CM_sendconfirmed(HULINFO ctx);

// The transaction log DATA\OMTWR.TRC: one 78-character line per caller event
// (time, function, caller number and name, message), appended while the
// TRACESAVE setting is on, and read back by the transaction-log viewer.
#pragma once

#include "omsettings.h"

#define OM_TRCRECLEN 78
#define OM_TRCMAXFUNC 8999

// One record of the log: the 78 columns (0-13 date and time YYYYMMDDhhmmss,
// 15-17 function, 20-34 caller number, 35-49 caller name, 50-74 message) and
// a NUL; the file holds them with CR LF.
typedef char TRCREC[OM_TRCRECLEN + 1];

typedef struct TRCINFO {
  TMSTRUCT time;
  SHORT function;       // 0-999 as the record stores it
  char number[20];      // blank-trimmed
  char name[20];
  char message[26];     // as stored, trailing blanks kept
} TRCINFO;

// Appends one record when TRACESAVE is on (0 and nothing written when off).
// A function number outside 0..8999 does not fit the record: 13001.
ULERROR VP_tracemsg(HULINFO ctx, SHORT function, const char* text);
ULERROR VP_tracebuildrec(HULINFO ctx, TRCREC record, SHORT function, const char* text);
ULERROR VP_traceparserec(HULINFO ctx, const TRCREC record, TRCINFO* info);

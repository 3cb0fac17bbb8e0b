// Loading and saving OMDESK's settings record: the record with its presets,
// the language library, the program INI file and DATA\COUNTRY.INI at
// start-up, and the changed saved keys written back once at the end.
#pragma once

#include "omshell.h"

#define OMERR_MISSINGPARM 52914  // a required key is missing
#define OMERR_NOLANG 13077       // the language library cannot be loaded
#define OM_EDITION 1             // the edition level of this program

// The two shell flags the load keeps outside the record: the copy of DEBUG
// and the start-minimised flag (key ICON).
extern SHORT OM_debugflag;
extern SHORT OM_iconflag;

// Creates the record with its presets, loads KOVLANG, reads the settings and
// keeps a snapshot of the record for the save.
ULERROR OM_globalopen(HULINFO ctx);
// Reads the program INI file and COUNTRY.INI into the existing record.
ULERROR OM_globalread(HULINFO ctx);
ULERROR OM_readcountry(HULINFO ctx);
// Writes back every saved key whose field differs from the snapshot, after
// the user agreed once. Returns the first write failure (the other keys are
// still written), 0 when all went or nothing was to be written.
ULERROR OM_globalsave(HULINFO ctx);
// 1 Yes, 0 No; asked once per run. A question that cannot be shown is
// taken as No for that key and asked again for the next one.
ULERROR OM_asksave(HULINFO ctx);
// From now on the save question is answered Yes without being shown (a
// close asked by a signal saves the changed settings); safe from any thread.
void OM_saveunasked(void);
ULERROR OM_globalclose(HULINFO ctx);
ULERROR OM_globalexists(HULINFO ctx, WORD* flag);

// The answer of the save question: -1 not asked yet, 1 Yes, 0 No (tests
// reset it between runs).
extern SHORT OM_saveanswer;

// Text to number as a decimal conversion reads it: leading blanks, a sign,
// digits up to the first other character (none gives 0), kept to 32 bits.
LONG OM_tonumber(const char* text);

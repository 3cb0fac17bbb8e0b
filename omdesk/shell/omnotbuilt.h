// The entry points of the subsystems OMDESK calls that are not built yet
// (fax desk dialogs and views, message views, setup
// dialogs ...): one table. An open, close or poll step among them traces
// and returns 0; a command that needs one tells the user "not available in
// this version" and returns 13998. Building a subsystem replaces its calls.
#pragma once

#include "kovul.h"

enum { OMNB_STEP = 0, OMNB_COMMAND = 1 };

typedef struct OMNOTBUILT {
  const char* name;   // the entry point
  SHORT kind;         // OMNB_STEP or OMNB_COMMAND
} OMNOTBUILT;

extern const OMNOTBUILT OM_notbuilt[];
extern const int OM_notbuiltcount;

// Runs the placeholder of the named entry point (a name not in the table is
// a command): 0 for a step, 13998 for a command after the notice.
ULERROR OM_missing(HULINFO ctx, const char* name);

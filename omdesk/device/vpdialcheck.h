// The check a dialling routine makes before a number or touch-tone string
// goes into its AT command, with the error said in the routine's name.
#pragma once

#include "kovul.h"

// VP_checkdialstring's verdict on `digits` for `room` characters; a refusal
// is also written to the error log under `who`.
ULERROR VP_checkdialfor(HULINFO ctx, const char* digits, SHORT room, const char* who);

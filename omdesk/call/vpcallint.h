// Small steps that the files of the call's script share.
#pragma once

#include "kovul.h"

// Key texts of the device's play operations are kept in buffers this large.
#define VP_KEYSLEN 80

// A table prompt: its text on the status line, its path (with the country
// rule when country is set), played with the wait seconds and flag and at
// most one key, which comes back in keys.
ULERROR VP_showplay(HULINFO ctx, SHORT id, bool country, SHORT seconds, SHORT wait, char* keys);
// The length of a prompt file in tenths of a second.
ULERROR VP_prompttenths(HULINFO ctx, const char* path, LONG* tenths);
// The line state (KOVBD item 5207) of this line.
ULERROR VP_setlinestate(HULINFO ctx, WORD state);
// The first line of a KOVLANG text on the current status line.
ULERROR VP_showlang(HULINFO ctx, UINT id);

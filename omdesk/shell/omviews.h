// The voice-file media of the PC (omdesk/views) sit above the shell. The
// program fills these entries at its start; an empty entry is a step or a
// command that is not built.
#pragma once

#include "kovul.h"

typedef struct OMVIEWHOOKS {
  ULERROR (*checkwavesupport)(HULINFO ctx, SHORT* present);  // is there a sound card
  ULERROR (*amplify)(HULINFO ctx);                           // command 990, the amplification test
} OMVIEWHOOKS;

extern OMVIEWHOOKS OM_viewhooks;

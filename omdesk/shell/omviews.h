// The voice-file media of the PC (omdesk/views) sit above the shell. The
// program fills these entries at its start; an empty entry is a step or a
// command that is not built.
#pragma once

#include "kovul.h"

typedef struct OMVIEWHOOKS {
  ULERROR (*checkwavesupport)(HULINFO ctx, SHORT* present);  // is there a sound card
  ULERROR (*amplify)(HULINFO ctx);                           // command 990, the amplification test
  ULERROR (*playfile)(HULINFO ctx, HWND owner, const char* name);    // 1003; "" asks for files
  ULERROR (*recordfile)(HULINFO ctx, HWND owner, const char* name);  // 1004; "" asks for files
  ULERROR (*importwave)(HULINFO ctx, HWND owner);                    // 1013
  ULERROR (*exportwave)(HULINFO ctx, HWND owner);                    // 1014
  ULERROR (*convertwave)(HULINFO ctx);  // WAVE twins of new voice messages
  ULERROR (*openvoicefile)(HULINFO ctx, char* file, const char* ext, const char* title, SHORT* index);
  ULERROR (*openfile)(HULINFO ctx, HWND owner, char* file, const char* ext, const char* filter,
                      const char* title, SHORT* index);
} OMVIEWHOOKS;

extern OMVIEWHOOKS OM_viewhooks;

// The setup dialogs (omdesk/setup) sit above the shell and call processing.
// The program fills these entries at its start; an empty entry is a dialog
// that is not built, and the shell's stand-in answers for it.
#pragma once

#include "kovul.h"

typedef struct OMSETUPHOOKS {
  ULERROR (*wndsetup)(HULINFO ctx);                                 // 1213, the Setup dialog
  ULERROR (*configure)(HULINFO ctx, HWND owner, SHORT* result);     // 672 and the start's port loop
  ULERROR (*aboutmodem)(HULINFO ctx, HWND owner);                   // 673
  ULERROR (*wndmanual)(HULINFO ctx, HWND owner);                    // 1052, Manual Receive
  ULERROR (*wnddiag)(HULINFO ctx, HWND owner);                      // 1206, Diagnostics
  ULERROR (*showtutorial)(HULINFO ctx, HWND owner);                 // 671, Tutorial
  ULERROR (*start)(HULINFO ctx, HWND owner);                        // the Start Up dialog at start
} OMSETUPHOOKS;

extern OMSETUPHOOKS OM_setuphooks;

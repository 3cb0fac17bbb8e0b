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
  // The message viewers (1001 voice, 606 fax, 1022 data): open one over the
  // owner, not shown yet; next is the view code (0).
  ULERROR (*viewvoice)(HULINFO ctx, HWND owner, SHORT* filter, SHORT* next, HWND* view);
  ULERROR (*viewfax)(HULINFO ctx, HWND owner, SHORT* filter, SHORT* next, HWND* view);
  ULERROR (*viewdata)(HULINFO ctx, HWND owner, SHORT* filter, SHORT* next, HWND* view);
  ULERROR (*wndcancel)(HULINFO ctx);         // closes the open viewer before the line is needed
  ULERROR (*freeviewbuffers)(HULINFO ctx);   // at the end
  ULERROR (*setlogonmailbox)(HULINFO ctx, SHORT mailbox, const char* name);
  ULERROR (*wndmailbox)(HULINFO ctx, HWND owner, SHORT* mailbox, char* name, SHORT* cancelled);  // 1031
  ULERROR (*viewlog)(HULINFO ctx, HWND owner);  // 1204
  ULERROR (*remotedisable)(HULINFO ctx);        // a ring ends the local voice hold
  ULERROR (*bbssend)(HULINFO ctx, HWND owner);  // 1023, the BBS files
  ULERROR (*speakerphone)(HULINFO ctx, HWND owner, HWND* panel);  // 1030, 1055: the phone panel
  ULERROR (*spexit)(void);                      // at the end
  ULERROR (*memo)(HULINFO ctx, HWND owner);     // 1201, the memo recorder
  // A voice file's text side file: title (80 bytes) and text (1024 bytes).
  ULERROR (*readtextfile)(HULINFO ctx, const char* voice, char* title, char* text, SHORT unused);
  // The file dialog of fax page files (.001); index the chosen filter.
  ULERROR (*openimagefile)(HULINFO ctx, HWND owner, char* file, const char* title, SHORT* index);
} OMVIEWHOOKS;

extern OMVIEWHOOKS OM_viewhooks;

// Call processing's entry points that the line timers and the shell run.
// Call processing registers them at start-up (VP_registercall); until then
// each does nothing and answers 0.
#pragma once

#include "kovul.h"

typedef struct VPCALLHOOKS {
  ULERROR (*phoneringing)(HULINFO ctx, WORD* answer);  // the ring handler (answer 1: now)
  ULERROR (*showcallerid)(HULINFO ctx, SHORT detail);  // the caller line(s) in the status window
  ULERROR (*processboardqueue)(HULINFO ctx);           // one look into the dial-out queue
  ULERROR (*processvoice)(HULINFO ctx);                // an answered call to voice,
  ULERROR (*processfax)(HULINFO ctx);                  // fax
  ULERROR (*processdata)(HULINFO ctx);                 // or data
  ULERROR (*sessionhook)(HULINFO ctx, SHORT mode);     // the data session of a data call
  ULERROR (*showdatatext)(HULINFO ctx);
  ULERROR (*aftercall)(HULINFO ctx);
  ULERROR (*afterrecvfax)(HULINFO ctx);
  ULERROR (*openvoice)(HULINFO ctx);                   // voice processing opened
  ULERROR (*closevoice)(HULINFO ctx);                  // and closed
  ULERROR (*stop)(HULINFO ctx);                        // the line lent to another program
  ULERROR (*startagain)(HULINFO ctx);                  // and taken back
  ULERROR (*manualrecv)(HULINFO ctx, SHORT showstatus, SHORT mailbox);  // the fax of an answered call
  ULERROR (*manualsendfax)(HULINFO ctx, const char* filename, SHORT pages);  // pages sent on the line now
} VPCALLHOOKS;

extern VPCALLHOOKS VP_callhooks;

// Every entry point doing nothing (what is in place before registration).
extern const VPCALLHOOKS VP_CALLHOOKSNONE;

// The phone panel of the message views (above): the families' speaker-phone
// routines open it and reach its controls. Filled by the views at start;
// until then opening it reports 13998 (not built) and no panel is open.
typedef struct VPPANELHOOKS {
  ULERROR (*wndspeakerphone)(HULINFO ctx, HWND parent, HWND* panel);  // opens it once; 0 when open
  HWND (*panelwindow)(void);                // the open panel, 0 while it is closed
  ULERROR (*remotedisable)(HULINFO ctx);    // ends the local voice hold of a viewer's play
} VPPANELHOOKS;

extern VPPANELHOOKS VP_panelhooks;
extern const VPPANELHOOKS VP_PANELHOOKSNONE;

// Registers the device layer's services with the modem layer (the family's
// modem reset, the command speed of the device data).
void VP_registerdevice(void);

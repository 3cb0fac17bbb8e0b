// Family 6 (Sierra chips, model codes 21-23): the start-up and reset routines
// that bring the modem to its idle state (voice parameters programmed, line
// released, out of voice mode at 115200 bit/s) and the speaker phone's
// training, which stores the modem's 256-byte image in DATA\TRAIN.DAT. The
// family is not in the dispatch table yet (voice start-up refuses type 6);
// the training reaches these routines through VP_devtrainspeakerphone.
#pragma once

#include "kovul.h"

// Error numbers of the family (texts in KOVERR).
#define SVPERR_SWITCH 47601     // the line switch got neither OK nor VCON
#define SVPERR_NOREPLY 48151    // the speaker-phone image exchange was not answered
#define SVPERR_TRAIN 900        // the training command got neither NO DIALTONE nor OK

// 14.115: finds the modem at 115200, 38400, 19200 or 57600 bit/s (wake bytes
// between the tries) and leaves the port at 115200; 8120 when none answers.
ULERROR SVP_devhardwarereset(HULINFO ctx);
// Hang up (three speeds, DTR dropped between), modem initialisation, voice
// parameters, caller ID and distinctive ring as set, line released, AT#VS0.
ULERROR SVP_devresetvoice(HULINFO ctx);
// The same from a hardware reset, with the parameters of a modem that failed.
ULERROR SVP_devresetvoiceafterfail(HULINFO ctx);
// Model code 22's own initialisation in place of CM_initmodem.
ULERROR SVP_initmodem(HULINFO ctx);
// The line: 0 answer, 5 release (after a hang-up), others AT#VH=<n>.
ULERROR SVP_devswitch(HULINFO ctx, SHORT selector);
ULERROR SVP_devenablecallerid(HULINFO ctx, SHORT value);
ULERROR SVP_devenabledring(HULINFO ctx, SHORT value);
ULERROR SVP_setdring(HULINFO ctx, SHORT value, SHORT switchmode);

// The training call on the number dial (trained: 1 it ran, 0 no dial tone).
ULERROR SVP_devsptrain(HULINFO ctx, const char* dial, SHORT* trained);
// The modem's new image into DATA\NEWTRAIN.DAT, which then replaces TRAIN.DAT.
ULERROR SLV_devsavetraining(HULINFO ctx);
// The image kept for the next upload (DLE doubled) and its length (0: none yet).
const char* SLV_trainimage(SHORT* length);

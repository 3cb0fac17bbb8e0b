// What a caller waiting for the operator hears through the computer's audio:
// the script's ringing sound on the sound card, a CD track, and the choice
// by the operator option.
#pragma once

#include "kovul.h"

#define VP_ERR_NOSOUND 48159   // "Cannot play sound through sound card"

// <PATH>Script<n>\RINGING.WAV on the sound card, without waiting; 48159
// when there is no sound device or no such wave file.
ULERROR LV_playringing(HULINFO ctx);
ULERROR LV_stopsound(HULINFO ctx);
// CD audio has no device in this system: the not-built error, device 0.
ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device);
ULERROR LV_cdstop(HULINFO ctx, WORD device);

// Starts (on 1) or stops (on 0) the sound of operator option 1 (ringing)
// or 3 (CD track SBCDTRACKNUM); other options have none. A sound that
// cannot play does not stop the wait: its error is traced and 0 returned.
ULERROR VP_holdsound(HULINFO ctx, SHORT option, SHORT on);

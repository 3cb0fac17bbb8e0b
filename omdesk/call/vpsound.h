// What a caller waiting for the operator hears through the computer's audio:
// the script's ringing sound on the sound card, a CD track, and the choice
// by the operator option.
#pragma once

#include "kovul.h"

#define VP_ERR_NOSOUND 48159   // "Cannot play sound through sound card"
#define VP_ERR_NOCD 48100      // the CD device cannot be opened

// <PATH>Script1\RINGING.WAV looping on the sound card until LV_stopsound;
// 48159 when there is no sound device or no such wave file.
ULERROR LV_playringing(HULINFO ctx);
ULERROR LV_stopsound(HULINFO ctx);
// CD audio: the microphone inputs (auxiliary product 403) are muted while
// the music plays and get their volumes back on LV_cdstop. No machine here
// has a CD device: 48100, device 0, the microphones restored at once.
ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device);
ULERROR LV_cdstop(HULINFO ctx, WORD device);
ULERROR LV_cdnumtracks(HULINFO ctx, SHORT* count);
ULERROR LV_mutemicrophone(HULINFO ctx);
ULERROR LV_restoremicrophone(HULINFO ctx);

// Starts (on 1) or stops (on 0) the sound of operator option 1 (ringing)
// or 3 (CD track SBCDTRACKNUM); other options have none. A sound that
// cannot play does not stop the wait: its error is traced and 0 returned.
ULERROR VP_holdsound(HULINFO ctx, SHORT option, SHORT on);

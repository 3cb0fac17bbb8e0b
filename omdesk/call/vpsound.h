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
// CD audio (the MCI "cdaudio" device: the drive or CD image of platform.ini
// [MM] CDAUDIO=, else the system's drive): LV_cdplay plays from the start of
// the track to the end of the disc, its end told to the main window (handle
// slot 101), which sets mciDone; with wait it dispatches messages until then
// and closes the device, else the device id is the caller's to LV_cdstop.
// The microphone inputs (auxiliary product 403) are muted while the music
// plays and get their volumes back on LV_cdstop. Errors: 48100 no CD device
// or disc, 48101 the time format, 48102 the track count, 48103 the play (a
// bad track); on any of them device is 0 and the microphones are restored
// at once. LV_cdnumtracks: the tracks of the disc's table of contents.
ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device);
ULERROR LV_cdstop(HULINFO ctx, WORD device);
ULERROR LV_cdnumtracks(HULINFO ctx, SHORT* count);
ULERROR LV_mutemicrophone(HULINFO ctx);
ULERROR LV_restoremicrophone(HULINFO ctx);

// Starts (on 1) or stops (on 0) the sound of operator option 1 (ringing)
// or 3 (CD track SBCDTRACKNUM); other options have none. A sound that
// cannot play does not stop the wait: its error is traced and 0 returned.
ULERROR VP_holdsound(HULINFO ctx, SHORT option, SHORT on);

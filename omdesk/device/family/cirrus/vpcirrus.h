// The Cirrus voice family (device type 4, CVP_): models 11 (8-bit unsigned
// linear samples at 4800 Hz) and 12 (4-bit "AD4" ADPCM at 8000 Hz). The
// chips' AT# command set: #VCL voice class, #VLN line, #VPY play, #VRD
// record, #VBP beep, #VPH telephone emulation, #VDR and #VCID (model 12).
#pragma once

#include "kovul.h"
#include "vpdispatch.h"
#include "vpvoice.h"

// Result codes of the family beyond those of the voice layer.
#define CVPERR_EMUNOREAD 901       // no CONNECT after "AT#VRD" entering emulation
#define CVPERR_EMUNOPHONE 902      // no CONNECT after "AT#VPH"
#define CVPERR_EMUNOEXIT 903       // no OK after DLE ETX leaving emulation
#define CVPERR_SWITCH 47801        // "Invalid modem response": the line switch got no OK
#define CVPERR_PLAYNOOK 47901      // no OK within 30 s after the end of a play
#define CVPERR_CANCELNOOK 47902    // no OK after a play cancel
#define CVPERR_RECNOCONNECT 47701  // no CONNECT after "AT#VRD"
#define CVPERR_RECNOOK 47703       // no OK after a recording
#define CVPERR_HUNGUP 47103        // the user stopped a recording: line hung up
#define CVPERR_LOCAL 48151         // "No response from modem" (local voice)

// Nonzero while the modem is in telephone emulation.
extern SHORT CVP_emulation;

// ---- start-up and mode switching ----
ULERROR CVP_devsetvoicemode(HULINFO ctx);
// "AT#VLN=" by selector: 0 the line (17 with call screening), 1 and 3 the
// handset (the line timer stays away), 5 hang up and release, any other
// value as it is.
ULERROR CVP_devswitch(HULINFO ctx, SHORT selector);
ULERROR CVP_setvoiceformat(HULINFO ctx);
ULERROR CVP_deventeremulation(HULINFO ctx, SHORT speaker);
ULERROR CVP_devexitemulation(HULINFO ctx);
ULERROR CVP_devsetrecvdatafax(HULINFO ctx, WORD* kind);
ULERROR CVP_devsetfaxmode(HULINFO ctx);

// ---- line timer (a row of vp_timer.cpp) and line features ----
ULERROR CVP_devphonepickup(HULINFO ctx, SHORT unused);
// The pick-up scan of families 4 and 5 (state 1 nothing, 2 't', 3 '*' or
// the chip's star, 4 'b' or the chip's busy); failures are logged under name.
ULERROR CVP_pickupscan(HULINFO ctx, SHORT reset, WORD* state, char star, char busy, const char* name);
// A voice file's size, and its bits per sample from the header's code when
// that is one of codes (ended by 0), else BITSPERSAMPLE (also family 5's).
ULERROR CVP_filebits(HULINFO ctx, const char* file, const BYTE* codes, DWORD* size, SHORT* bits);

// ---- playing and touch-tones ----
VP_CHIP_ENTRIES(CVP)
ULERROR CVP_devspeak2files(HULINFO ctx, const char* file, const char* second, SHORT timeout, SHORT wait,
                           SHORT maxdigits, char* digits);
ULERROR CVP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits);
ULERROR CVP_waitforcancelok(HULINFO ctx);
ULERROR CVP_checkusercancel(HULINFO ctx);
// "AT#VPL=" from PLAYVOLUME (0-100 gives 121-131).
ULERROR CVP_setplayvolume(HULINFO ctx);
// The modem's OK within 10 s, the keys read meanwhile (nothing calls it).
ULERROR CVP_waitforvcon(HULINFO ctx);
ULERROR CVP_devcheckfaxcall(HULINFO ctx, WORD* isfax);

// ---- recording ----
// CVP_checkrecordcancel, the status window's buttons during a recording:
// stopped, hung up, 47103.
ULERROR CVP_stoprecord(HULINFO ctx);
ULERROR CVP_setrecordvolume(HULINFO ctx, SHORT unused);

// ---- dialling, transfer and tones ----
ULERROR CVP_devcallprogress(HULINFO ctx, SHORT seconds, WORD* status);
// The dial's reply within 60 s: 0 or 8111-8119.
ULERROR CVP_devdialresult(HULINFO ctx);
// One silence report of the transfer's watch at tick now: 0 or the status.
typedef struct CVPWATCH {
  DWORD last;
  SHORT phase;       // 0 no report yet, 1 after the first, 2 after a gap above 400 ms
  LONG shortgaps;    // the short gaps added up (ms)
  SHORT count;
  LONG gaps[PBX_LOGSIZE];
} CVPWATCH;
SHORT CVP_watchreport(CVPWATCH* w, DWORD now);
// The watch over a running voice receive until the modem's DLE ETX: the
// called party's keys (the chip's codes for '*' and '#'), busy ('b' or the
// chip's code busy), dial tone or the handset, the silence reports and the
// time-out set *verdict; the first verdict stops the receive once (stop),
// later ones may change it.
ULERROR CVP_watchstream(HULINFO ctx, SHORT seconds, char refused, char accepted, char busy,
                        ULERROR (*stop)(HULINFO), CVPWATCH* w, SHORT* verdict);

// ---- local voice and sample conversion ----
// The local play's and recording's line ("AT#VLN=" from the settings), the
// dialog's command or the handset's keys (*keys: the number so far, or
// 65535 once complete) and the play's end (OK within 20 s).
ULERROR CVP_lvsetoutput(HULINFO ctx);
ULERROR CVP_lvsetinput(HULINFO ctx);
ULERROR CVP_lvcheck(HULINFO ctx, SHORT* keys, SHORT* command);
ULERROR CVP_lvwaitforvcon(HULINFO ctx);
// The sample conversion (CVP_devmodemtowave...): model 11's 8-bit samples
// are converted here; 2 and 4 bits go through KOVSB95's ADPCM build.

// Family 4's 2- and 4-bit conversions through KOVSB95 (vp_convert.cpp).
ULERROR CVP_sbinit(HULINFO ctx, bool decoding, SHORT bits, WORD* rate, WORD* blocklen);
ULERROR CVP_sbdecode(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* bytes);
ULERROR CVP_sbencode(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* bytes);

// The Zyxel voice family (device type 5, ZVP_ and ZLV_): models 51 and 52,
// 2-, 3- or 4-bit ADPCM at 9600 Hz through the AT+V command set (+FCLASS=8,
// +VLS line selection, +VSM compression, +VTX/+VRX streams) and register
// S40 for caller ID and distinctive ring. Model 52 ends its streams with OK
// (51 with VCON), stops recordings with DLE '!' and has its own line values.
#pragma once

#include "kovul.h"
#include "vpcirrus.h"
#include "vpdispatch.h"
#include "vpvoice.h"

#define ZVPERR_SWITCH 47801        // "Invalid modem response": the line switch got no reply
#define ZVPERR_TIMEOUT 47602       // "Modem time out": no room, or no end reply
#define ZVPERR_CANCELLED 47103     // the user stopped the play or recording
#define ZVPERR_HANDSET 47104       // the handset was lifted or replaced during a play or recording
#define ZVPERR_LOCAL 48150         // "Invalid response from modem" (local voice)
#define ZVPERR_NOPBXOK 900         // no OK after the hook flash back to the caller

// ---- start-up and mode switching ----
// Position 0 takes the line ("AT+VLS=2", VCON or NO CARRIER), 5 hangs up and
// releases it ("AT+VLS=0").
ULERROR ZVP_devswitch(HULINFO ctx, SHORT position);
// S40 from what is on: 4 caller ID, 120 distinctive ring, 124 both, 0 none.
ULERROR ZVP_devenabledring(HULINFO ctx, SHORT on);
ULERROR ZVP_setvoiceport(HULINFO ctx);
// Routines nothing calls: the command-mode start-up ("ATV1E0S0=0", "ATS39=1",
// "AT+FCLASS=8"); "AT+VSM=" with the port at the voice speed (900 without
// OK); the bits code of a header (4, else 2; *four 1 for 4 bits).
ULERROR ZVP_initvoicemode(HULINFO ctx);
ULERROR ZVP_setcompression(HULINFO ctx, SHORT bits, SHORT flow);
ULERROR ZVP_setfileformat(HULINFO ctx, SHORT bits, DWORD unused, BYTE* header, WORD* four);

// ---- line timer (a row of vp_timer.cpp) and line features ----
// The Cirrus family's answer serves unchanged: no fax call is known at the
// answer.
inline ULERROR ZVP_devcheckfaxcall(HULINFO ctx, WORD* isfax) { return CVP_devcheckfaxcall(ctx, isfax); }

// ---- playing and touch-tones ----
VP_CHIP_ENTRIES(ZVP)
ULERROR ZVP_devspeak2files(HULINFO ctx, const char* file, const char* second, SHORT timeout, SHORT wait,
                           SHORT maxdigits, char* digits);
ULERROR ZVP_sendcancel(HULINFO ctx);
ULERROR ZVP_waitvcon(HULINFO ctx);
// The end of a play whose input is complete: VCON (OK on model 52) or NO
// CARRIER within 10 s, the keys read meanwhile (47602).
ULERROR ZVP_waitplayend(HULINFO ctx);
// The status window's buttons during a play: the cancel sent, 47103.
ULERROR ZVP_checkplayabort(HULINFO ctx);
// The voice port with XON/XOFF, then the compression and the play volume.
ULERROR ZVP_setplaymode(HULINFO ctx, SHORT bits);

// ---- recording, dialling, transfer and tones ----
// ZVP_checkrecordcancel, the status window's buttons during a recording:
// stopped, the end waited for, 47103.
ULERROR ZVP_setrecordmode(HULINFO ctx, SHORT bits);
ULERROR ZVP_stoprecord(HULINFO ctx);
ULERROR ZVP_devcheckpbx(HULINFO ctx);
ULERROR ZVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds);
// Answering with ATA (VCON in 5 s, else 47601), and after touch-tones
// (47701); nothing calls them.
ULERROR ZVP_answervoice(HULINFO ctx);
ULERROR ZVP_dtmfanswer(HULINFO ctx, const char* digits);

// ---- local voice and sample conversion ----
// "ATV1E0", "AT+FCLASS=8", "AT+VSM=2", the port at 38400 with XON/XOFF
// (nothing calls it).
ULERROR ZLV_initport(HULINFO ctx);
// The sample conversion (ZVP_devmodemtowave...): 2 and 4 bits through
// KOVSB95; 3 bits has no coder (13001).

// ---- telephone operations ----
// Without a dispatch slot; they do nothing.
ULERROR ZVP_devprivateonoff(HULINFO ctx);
ULERROR ZVP_devspeakerphoneon(HULINFO ctx);

// Family 5's conversions through KOVSB95 (vp_convert.cpp).
ULERROR ZVP_sbinit(HULINFO ctx, bool decoding, SHORT bits, WORD* rate, WORD* blocklen);

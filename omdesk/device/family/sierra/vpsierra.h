// Family 6 (Sierra chips, model codes 21-23): AT#VS1/AT#VS0 voice mode, the
// streams AT#VSV (play) and AT#VD1 (record) of 8-bit codes at 8000 Hz with
// every DLE doubled, events as DLE and one character or DLE and a "#V" code,
// a DTR drop ending a stream, and a speaker phone that needs the 256-byte
// training image (DATA\TRAIN.DAT) uploaded before every call.
#pragma once

#include "kovul.h"
#include "vpdispatch.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

// Error numbers of the family (texts in KOVERR).
#define SVPERR_SWITCH 47601     // the line switch got neither OK nor VCON
#define SVPERR_NOREPLY 48151    // the speaker-phone image exchange was not answered
#define SVPERR_TRAIN 900        // the training command got neither NO DIALTONE nor OK
#define SVPERR_VCON 900         // the speaker phone's ATA got no "#VCON"
#define SVPERR_PLAYNOOK 47901   // no OK within 30 s after the end of a play
#define SVPERR_CANCELNOOK 47902 // no OK after a play cancel
#define SVPERR_NOOK 47903       // no OK after a play, even after its cancel
#define SVPERR_VOICEMODE 47651  // "AT#VS1" not answered after a local record
#define SVPERR_LOCALOK 48150    // no OK at the end of a local play
#define SVPERR_HANGUP 47102     // handset or loop event; a blank message deleted
#define SVPERR_CANCELLED 47103  // the user pressed a button of the status window
#define SVPERR_NODIALTONE 8116  // the telephone dial met no dial tone
#define SVPERR_DIAL 8111        // the telephone dial got no VCON
#define SVPERR_NOVCON 47701     // touch-tones then "ATA" got no VCON

// The phone panel of the views, reached through this record: by default it
// goes to the views' hook record (VP_panelhooks), which the views fill when
// they start; until then opening the panel fails (13998) and no panel is
// open. The telephone flags are call processing's (the line in use, the
// speaker phone on, the call on hold); while nobody points them elsewhere
// they are the record's own.
typedef struct SVPPANEL {
  ULERROR (*open)(HULINFO ctx);           // opens the panel (and shows it)
  HWND (*window)(void);                   // the panel while it is open, else 0
  ULERROR (*remotedisable)(HULINFO ctx);  // stops the viewer's remote refresh
  SHORT* lineinuse;
  SHORT* speakeron;
  SHORT* hold;
} SVPPANEL;
extern SVPPANEL SVP_panel;
// The record as the program starts (no views, the record's own flags).
SVPPANEL SVP_panelnone(void);

// Finds the modem at 115200, 38400, 19200 or 57600 bit/s (wake bytes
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
ULERROR SVP_setdring(HULINFO ctx, SHORT value, SHORT switchmode);

// "#V" + second + third as one event character: D D data tone 'e', D G fax
// tone 'c', D T dial tone 'd', D x the key x, I L 'l', I R 'r', I S 'S',
// T H 'H', T O 'O', anything else '#'.
char SVP_vcode(char second, char third);

// ---- start-up and mode switching ----
ULERROR SVP_devsetrecvdatafax(HULINFO ctx, WORD* kind);
ULERROR SVP_devsetfaxmode(HULINFO ctx);
ULERROR SVP_enterdatamode(HULINFO ctx);
ULERROR SVP_probespeed(HULINFO ctx);
// "ATV1E0S0=0" (the receive buffer dumped when it fails); nothing calls it.
ULERROR SVP_sendinit(HULINFO ctx);

// ---- line timer (a row of vp_timer.cpp) and line features ----
// State 1 nothing, 2 handset, 3 '*', 4 quiet, busy, dial tone or ring-back.
ULERROR SVP_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state);
ULERROR SVP_setfileformat(HULINFO ctx, SHORT bits, SHORT unused, BYTE* header, WORD* known);

// ---- playing and touch-tones ----
VP_CHIP_ENTRIES(SVP)
ULERROR SVP_dev2files(HULINFO ctx, const char* file, const char* second, SHORT timeout, SHORT wait,
                      SHORT maxdigits, char* digits);
// The cancel's end: the modem's OK within 10 s, else 47902.
ULERROR SVP_waitforcancelok(HULINFO ctx);
// The status window's button: the play cancelled and 47103 (or the
// cancel's failure); 0 when no button was pressed.
ULERROR SVP_checkplayabort(HULINFO ctx);
ULERROR SVP_waitforok(HULINFO ctx);
// The end of a play: step runs each pass until it clears *more; the modem's
// OK ends the wait, DTR is dropped once the output queue is empty (the chip
// ends its play then) and raised again; timeout after ms.
ULERROR SVP_waitplayend(HULINFO ctx, DWORD ms, ULERROR timeout, ULERROR (*step)(HULINFO, void*, bool*), void* arg);
ULERROR SVP_devcheckfaxcall(HULINFO ctx, WORD* isfax);
// The play set-up: voice mode, "AT#VSS=2", "AT#VT1", the play gain.
ULERROR SVP_devsetupspeak(HULINFO ctx);
// A play's file opened (*open) and its first block (up to `block` bytes,
// *got) read into buffer, its DLEs doubled behind it (*len bytes at
// buffer + block) to go out once the modem has said CONNECT.
ULERROR SVP_firstblock(HULINFO ctx, const char* file, VOICEFILE* vf, bool* open, BYTE* buffer, WORD block, WORD* got,
                       SHORT* len);

// ---- recording ----
ULERROR SVP_devsetuprecord(HULINFO ctx, SHORT bits);
ULERROR SVP_dropdtr(HULINFO ctx);

// ---- dialling, transfer and tones ----
ULERROR SVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds);
// The watch's silence reports: a gap above 2500 ms answers (11); short gaps
// (at most 1500 ms) adding up to more than 5000 ms after one gap of
// 1500-2500 ms are a voice (12); else 0. The first gap counts from the start.
typedef struct SVPWATCH {
  DWORD last;
  LONG sum;
  SHORT first;  // set until a gap of 1500-2500 ms
  SHORT count;
  LONG gaps[PBX_LOGSIZE];
} SVPWATCH;
SHORT SVP_watchreport(SVPWATCH* w, DWORD now);
ULERROR SVP_devwaitdialresult(HULINFO ctx);
// Nothing calls these two: "ATA" answered by "VCON" within 5 s (else
// 47601); the digits as touch-tones, then "ATA" and "VCON" within 5 s
// (else 47701).
ULERROR SVP_answervoice(HULINFO ctx);
ULERROR SVP_dtmfanswer(HULINFO ctx, const char* digits);

// ---- local voice and sample conversion ----
// A sample's size (32-8191) shifted left until its bit 12 is set; the
// number of shifts (0 from 4096, 7 for 32-63).
SHORT SVP_normalizesample(WORD* size);
// The sample conversion (SVP_devmodemtowave...), the family's code: bit 7
// the sign, bits 6-4 the segment, 3-0 the step; value (2 step + 33) <<
// segment (the inverted bits of a mu-law byte).

ULERROR SLV_sendcancel(HULINFO ctx);
// Local voice's set-ups, its stop (DLE ETX twice and a DTR drop), its poll
// of the dialog's command (the modem's events are only traced; *event 0)
// and its wait for the end of a play (a command cancels the play once).
ULERROR SLV_setupspeak(HULINFO ctx);
ULERROR SLV_setuprecord(HULINFO ctx);
ULERROR SLV_endrecord(HULINFO ctx);
ULERROR SLV_checkstatus(HULINFO ctx, SHORT* event, SHORT* command);
ULERROR SLV_waitforvcon(HULINFO ctx, SHORT* command);
ULERROR SVP_setvoicemode(HULINFO ctx);
// Local voice's routines that nothing calls. The pick-up check reads the DLE
// events at the read position (state 1 none, 2 off hook, 3 '*', 4 silence,
// busy, dial tone or ring-back) and stops at the first voice byte; a half
// "#V" code waits for the next check.
ULERROR SLV_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state);
// "AT#VS0" (OK or ERROR), "AT#VS1", the voice port speed with RTS/CTS.
ULERROR SLV_resetvoicemode(HULINFO ctx);
// The sample rate x bits / 8.
ULERROR SLV_bytespersecond(HULINFO ctx, SHORT unused, SHORT bits, SHORT* bytes);
// A voice file's bits and rate by its header, and its length in tenths of a
// second (the whole file at bits x rate / 8 bytes a second).
ULERROR SLV_fileduration(HULINFO ctx, const char* file, SHORT* bits, DWORD* rate, LONG* tenths);
// "ATV1E0S0=0", traced; the receive buffer dumped when it fails.
ULERROR SLV_sendinit(HULINFO ctx);
// Takes one value and does nothing with it.
ULERROR SLV_nothing(HULINFO ctx, SHORT unused);

// ---- speaker phone ----
// The ringing call on the speaker phone: the panel shown, the speaker-phone
// command posted to the main window, the line taken.
ULERROR SVP_devspeakerphoneon(HULINFO ctx, SHORT on);
// The line off hook on the speaker phone: image uploaded, ATA until "#VCON",
// volumes set.
ULERROR SVP_devspoffhook(HULINFO ctx, SHORT train);
// The image uploaded ("AT#SPU=2"), from memory or TRAIN.DAT.
ULERROR SLV_devloadtraining(HULINFO ctx);
ULERROR SVP_devprivateonoff(HULINFO ctx, SHORT on);
ULERROR SVP_devspeakerphonekey(HULINFO ctx);

// The training call on the number dial (trained: 1 it ran, 0 no dial tone).
ULERROR SVP_devsptrain(HULINFO ctx, const char* dial, SHORT* trained);
// The modem's new image into DATA\NEWTRAIN.DAT, which then replaces TRAIN.DAT.
ULERROR SLV_devsavetraining(HULINFO ctx);
// The image kept for the next upload (DLE doubled) and its length (0: none yet).
const char* SLV_trainimage(SHORT* length);
// The kept image replaced by raw (count bytes, stuffed here); 0 forgets it.
void SLV_settrainimage(const char* raw, SHORT count);

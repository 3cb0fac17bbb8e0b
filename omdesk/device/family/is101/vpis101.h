// The IS-101 voice families: 7 (AVP_), 10 (XP_) and 11 (XA_). They share
// one body of code; a record per family (VPIS101) holds what differs, and
// the routines named per family are thin doors into that code. Family 11
// carries a call's audio through the sound card's wave devices; the modem
// line, its touch-tones and caller ID go through the serial port as in the
// other two.
#pragma once

#include "kovul.h"

#include <cstddef>
#include "vpdispatch.h"

// Result codes of the IS-101 families beyond those of the voice layer.
#define VPERR_ABORTREPLY 47605   // no VCON or OK after a cancel or abort
#define VPERR_KEYWAIT 47930      // no key within 30 s
#define VPERR_BLANKSHORT 47102   // a blank message (family 7) was deleted
#define VPERR_BLANKCUT 47103     // a blank message (family 10) was deleted
#define VPERR_CANCELLED 47103    // the user cancelled in the status window
#define VPERR_WAVEFORM 13013     // a WAVE file the family cannot play
#define VPERR_DIALSTRING 13001   // a number or tones with characters a dial may not hold
#define VPERR_NOWAVEOUT 901      // no wave-out device at all
#define VPERR_NOWAVEDEVICE 902   // no wave-out device named "Modem Wave Driver #1"
#define VPERR_MCI 900            // the media control interface refused a command
#define VPERR_WAVEWRITE 13012    // the wave device refused a format or a block, or it stopped
#define VPERR_OPENFILE 13102     // the file to play cannot be opened
#define VPERR_SOUNDREC 48160     // the wave-in device refused a format, a buffer or the start
#define VPERR_WAVECREATE 48600   // the file to record cannot be created

// What tells the three families apart.
typedef struct VPIS101 {
  SHORT family;               // 7, 10 or 11
  const char* prefix;         // "AVP", "XP", "XA": the traces' routine names
  const char* vsm;            // the voice set-up command
  bool flo;                   // sends "AT+FLO="
  bool wavefiles;             // messages and prompts are WAVE files
} VPIS101;

extern const VPIS101 VP_is101family7;
extern const VPIS101 VP_is101family10;
extern const VPIS101 VP_is101family11;

// Declares a routine of each of the three families: AVP_, XP_ and XA_.
#define VP_IS101_EACH(name, params) \
  ULERROR AVP_##name params;        \
  ULERROR XP_##name params;         \
  ULERROR XA_##name params
// The same for their local-voice routines: ALV_, XLV_ and XALV_.
#define VP_IS101_LV_EACH(name, params) \
  ULERROR ALV_##name params;           \
  ULERROR XLV_##name params;           \
  ULERROR XALV_##name params

// ---- device data and modem start --------------------------------------
VP_IS101_EACH(devsetvsm, (HULINFO ctx));
ULERROR XP_devsetflo(HULINFO ctx);
ULERROR XA_devsetflo(HULINFO ctx);
// The port to the voice speed before a local play: selector 8 only (else
// 13001), then 400 ms.
VP_IS101_EACH(setbpsrate, (HULINFO ctx, SHORT selector));
// The port back to 19200 bit/s after a local play (family 7: nothing).
VP_IS101_EACH(resetbpsrate, (HULINFO ctx));
VP_IS101_EACH(devsetfileformat, (HULINFO ctx, SHORT bits, SHORT unused, BYTE* header, WORD* known));

// ---- mode switching ----------------------------------------------------
VP_IS101_EACH(devsetrecvdatafax, (HULINFO ctx, WORD* kind));

// ---- line timer ----------------------------------------------------------
VP_IS101_EACH(devtimer, (HULINFO ctx));
// Routines nothing calls: a call handed to the data session (status window,
// "AT+FCLASS=0", "AT+FAA=0") or to fax reception; family 7's port speed
// changed between two 2-second pauses, then "AT" (its answer not judged).
VP_IS101_EACH(devdatacall, (HULINFO ctx));
VP_IS101_EACH(devfaxcall, (HULINFO ctx));
ULERROR AVP_devchangespeed(HULINFO ctx, LONG speed);

// ---- sample conversion -----------------------------------------------------
// Family 7: the companded 8-bit code; family 10: 8-bit unsigned linear;
// family 11: 16-bit samples copied as they are.
VP_IS101_EACH(devmodemtowaveinit, (HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen));
VP_IS101_EACH(devmodemtowave, (HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes));
VP_IS101_EACH(devwavetomodeminit, (HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen));
VP_IS101_EACH(devwavetomodem, (HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes));
// One sample of family 7's code each way.
SHORT AVP_decodesample(BYTE code);
BYTE AVP_encodesample(SHORT sample, bool* over);

// ---- telephone operations ------------------------------------------------
ULERROR XP_devspeakerphone(HULINFO ctx, SHORT on);
ULERROR XA_devspeakerphone(HULINFO ctx, SHORT on);
// The speaker-phone button pressed while the telephone rings (family 10).
ULERROR XP_devspeakerphoneon(HULINFO ctx, SHORT flag);

// ---- line operations -------------------------------------------------------
// Devices: 0 the telephone line, 1 handset, 2 speaker, 3 microphone, 4, 5
// release; devices 0-3 set the line timer's busy word.
VP_IS101_EACH(devswitch, (HULINFO ctx, SHORT device));
VP_IS101_EACH(setvoicespeed, (HULINFO ctx, SHORT flow));
VP_IS101_EACH(setcommandspeed, (HULINFO ctx));

// ---- play engine and touch-tones ----------------------------------------
VP_IS101_EACH(devspeakfile, (HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits));
ULERROR AVP_devspeak2files(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                           SHORT maxdigits, char* digits);
ULERROR XP_devspeak2files(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                          SHORT maxdigits, char* digits);
VP_IS101_EACH(devspeakfiles, (HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait,
              SHORT maxdigits, SHORT timeout, char* digits));
// The key reader: report 65535 when the collection is complete, else the
// number of keys held.
VP_IS101_EACH(devgettouchtone, (HULINFO ctx, SHORT* report));
VP_IS101_EACH(devwaitfortouchtone, (HULINFO ctx, SHORT wait, SHORT seconds));
VP_IS101_EACH(devcheckfaxcall, (HULINFO ctx, WORD* isfax));
VP_IS101_EACH(devsetupspeak, (HULINFO ctx, SHORT bits));
ULERROR AVP_devsendabort(HULINFO ctx);
ULERROR XP_devsendabort(HULINFO ctx);
VP_IS101_EACH(devsendcancel, (HULINFO ctx));
VP_IS101_EACH(devgetkey, (HULINFO ctx, char* key));
// The key reader's user-cancel check: 47103 when the user cancelled in the
// status window (the modem told as the family tells it), else 0.
VP_IS101_EACH(devcheckcancel, (HULINFO ctx));
// Family 10's action on the first key of a read: a trace only.
ULERROR XP_devsendstop(HULINFO ctx);
// VCON or OK in the receive buffer within 10 s (family 10: 5 s); else 47605.
VP_IS101_EACH(devwaitvcon, (HULINFO ctx));
// OK within 10 s while the key reader runs (after a full key buffer); else 47605.
VP_IS101_EACH(devwaitok, (HULINFO ctx));
// Routines nothing calls: the current item's name; the first file ended by
// any key, else the second with the caller's arguments; the wait for one
// key among two or more held (47930 after 30 s); family 11's engine on the
// serial line.
VP_IS101_EACH(devsetname, (HULINFO ctx, const char* text));
ULERROR AVP_devspeakpair(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                         SHORT maxdigits, char* digits);
ULERROR XP_devspeakpair(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                        SHORT maxdigits, char* digits);
VP_IS101_EACH(devwaitforkey, (HULINFO ctx, char key));
ULERROR XA_devspeak2files(HULINFO ctx, const char* first, const char* second, SHORT timeout, SHORT wait,
                          SHORT maxdigits, char* digits);

// ---- message recording -----------------------------------------------------
VP_IS101_EACH(devrecordfile, (HULINFO ctx, const char* file, char* stop));
VP_IS101_EACH(devsetuprecord, (HULINFO ctx, SHORT bits));
// DLE ! DLE ! after the output queue was emptied.
VP_IS101_EACH(devrecordstop, (HULINFO ctx));
// The stop sequence, waited for until it left the port (at most 500 ms).
void VP_is101stopanddrain(HULINFO ctx);
VP_IS101_EACH(devcheckrecordcancel, (HULINFO ctx));

// "AT+VLS=" with the value, the verbose OK awaited (47900 without); a
// release ends in class 0 (not family 11); the port purged.
ULERROR VP_is101selectline(HULINFO ctx, const VPIS101& f, SHORT value, bool release);
// The name with its extension (from the last '.' of its last part) made
// ".WAV"; 13001 when it does not fit.
ULERROR VP_is101wavename(const char* file, char* out, size_t size);

// ---- family 11's wave devices -------------------------------------------
// The wave-out device named "Modem Wave Driver #1": 901 without any, 902
// without that one.
ULERROR XA_findwavedevice(HULINFO ctx, UINT* device);
// A 16-bit mono WAVE file played there while the key reader watches the
// modem; a complete entry (the key buffer full, '#' or a stop key) stops
// the sound.
ULERROR XA_localplaywave(HULINFO ctx, const char* file, SHORT unused);
// The same; with command, a local play that the dialog's user command
// (written there) stops too; complete (may be null) tells whether the
// entry was complete.
ULERROR VP_is101playwave(HULINFO ctx, const char* file, SHORT* command, bool* complete = nullptr);
// A 16-bit mono WAVE file at the sound card's rate recorded from the default
// wave-in device until the key check's status is not 0 (1 user cancel,
// 2 '#', 3 silence, 4 a stop key), or the time limit (47710, kept).
ULERROR LV_devrecordwave(HULINFO ctx, const char* file, WORD* status);
ULERROR XA_devcheckrecordkeys(HULINFO ctx, WORD* status);
// Without a caller: the media control interface's "waveaudio" play of a
// WAVE file on the wave output with the key reader watching the modem (a
// key stops it; 900 when MCI refuses the file or the play), and the wave
// devices with the formats they take written to the trace.
ULERROR XA_mciplaywave(HULINFO ctx, const char* file);
ULERROR XA_listwavedevices(HULINFO ctx);
ULERROR XA_probewaveformat(HULINFO ctx, UINT device, WORD tag);

// ---- local voice -----------------------------------------------------------
// The beep, the switch of the local devices (0 line, 1 handset, 2 speaker,
// 3 microphone, 5 release) and the reset after local use.
// The local play's set-up: handset or speaker, gain, the family's format.
VP_IS101_EACH(lvsetupspeak, (HULINFO ctx));
VP_IS101_EACH(devlocalbeep, (HULINFO ctx));
VP_IS101_LV_EACH(devswitch, (HULINFO ctx, SHORT device));
VP_IS101_EACH(devlocalresetvoice, (HULINFO ctx));
// A voice file played on the handset or speaker, or recorded from the
// handset or microphone; command: 0 when it ended by itself, else the
// dialog's command that ended it. Family 11 records a 16-bit mono WAVE
// file at 11025 samples per second named .WAV, which its plays take.
VP_IS101_EACH(devlocalspeakfile, (HULINFO ctx, const char* file, SHORT unused, WORD* command));
VP_IS101_EACH(devlocalrecfile, (HULINFO ctx, const char* file, WORD* command));

// Local voice's routines that nothing calls. Command mode: "ATV1E0S0=0"
// (traced), the port back to the command speed with its configured flow
// control; the receive buffer dumped when it fails.
VP_IS101_LV_EACH(sendinit, (HULINFO ctx));
// Bytes a second of local audio, whatever the bits: 8000 (family 7), 4000
// (families 10 and 11).
VP_IS101_LV_EACH(bytespersecond, (HULINFO ctx, SHORT bits, LONG* bytes));
// A voice file's bits, rate and length in tenths of a second from its
// 16-byte header (13104 for another family's); length 0 for a format of
// no bytes a second.
VP_IS101_LV_EACH(fileinfo, (HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths));
// Two of each family that do nothing and return 0.
VP_IS101_EACH(lvnothing, (HULINFO ctx, SHORT unused));
VP_IS101_EACH(lvidle, (HULINFO ctx));
// 900 while a dialog's command waits (LV_getusercommand), else 0.
ULERROR AVP_checkabort(HULINFO ctx);
ULERROR XP_checkabort(HULINFO ctx);
// The high and low four bits of each of the first length bytes exchanged.
void XP_swapnibbles(BYTE* buffer, LONG length);

// ---- PBX transfer, voice dialling and touch-tones ----------------------
// The time-out argument of the transfer is not used by these families.
VP_IS101_EACH(devcallpbx, (HULINFO ctx, const char* extension, SHORT seconds, WORD* status));
VP_IS101_EACH(devwaitforpickuppbx, (HULINFO ctx, WORD* status));
// The number as touch-tones after the line is taken; 0 whatever answered.
VP_IS101_EACH(devdial, (HULINFO ctx, SHORT method, const char* number));
VP_IS101_EACH(devbeepdtmf, (HULINFO ctx, const char* tones));
VP_IS101_EACH(devsetsilencedetect, (HULINFO ctx, SHORT on));
// Routines nothing calls: the dial's reply wait (OK, else the reply's error
// after "ATH", "AT#CLS=8" and the line released); "ATA" with VCON within 5 s
// (else 47601); touch-tones, "AT#CLS=8", "ATA" and VCON within 5 s (else 47701).
VP_IS101_EACH(devwaitfordialresult, (HULINFO ctx, SHORT unused));
VP_IS101_EACH(devanswervoice, (HULINFO ctx));
VP_IS101_EACH(devdtmfanswer, (HULINFO ctx, const char* tones));

// The judgement of the pickup wait over the modem's silence reports and
// events: status 10 undecided, 11 answered (a gap over 2500 ms), 12 a
// voice (after one gap of 1500-2500 ms, short gaps adding up past 5000 ms),
// 17 refused (a key, the handset, busy or dial tone), 1 after 30 s.
#define VP_PICKUPLOG 100
typedef struct VPPICKUP {
  DWORD start;
  DWORD last;       // the last silence report
  SHORT status;
  LONG sum;         // short gaps since the last long one
  bool armed;       // no gap of 1500-2500 ms yet
  SHORT count;
  LONG intervals[VP_PICKUPLOG];
} VPPICKUP;
void VP_pickupstart(VPPICKUP* p, DWORD now);
// One event code after DLE at tick now: true once decided.
bool VP_pickupevent(VPPICKUP* p, char code, DWORD now);
bool VP_pickuptime(VPPICKUP* p, DWORD now);

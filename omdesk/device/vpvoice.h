// The voice routines of the AT# families (3 RVP_, 8 UP_, 9 PP_) beside their
// dispatch slots: playing with touch-tone collection, file lists, recording,
// dialling and touch-tones, PBX transfer, conversion through KOVSB95, the
// telephone operations, hold and the sound-card volumes.
#pragma once

#include "kovul.h"
#include "vpdevice.h"
#include "vpdispatch.h"
#include "cmhooks.h"
#include "omglobal.h"
#include "vpcallhooks.h"

// Result codes of play, record and collection.
#define VPERR_USERABORT 13000
#define VPERR_BADINPUT 13001
#define VPERR_SYSTEM 13002
#define VPERR_DATATONE 47105
#define VPERR_FAXTONE 47106
#define VPERR_NOCONNECT 47601
#define VPERR_TXTIMEOUT 47602
#define VPERR_NOVCONPLAY 47603
#define VPERR_NOVCONCANCEL 47605
#define VPERR_RECNOCONNECT 47701
#define VPERR_RECNOVCON 47703
#define VPERR_RECTOOLONG 47710
#define VPERR_PBXNOVCON 900
#define VPERR_TELNOREPLY 905
#define VPERR_LOCALREPLY 48150
#define VPERR_LOCALDRAIN 8143

// The PBX timings of a transfer: the [PBX] keys of the program INI, or
// defaults for those absent, once while the settings record has none.
void VP_pbxdefaults(HULINFO ctx);

// The user command word of the local play and record dialogs: 0 none, 102
// stop, 105 play, 106 record, 107 cancel; any other than 0 ends local voice.
extern SHORT LV_usercommand;
// Dispatches at most one pending window message (so that the dialog that
// runs a play or record loop sees its Stop button) and gives the word.
// Always 0.
ULERROR LV_getusercommand(HULINFO ctx, SHORT* command);
// The wait between two looks at the user command while a wave device plays
// or records: until the device's event is set (a block is done), a window
// message comes, `ms` pass or, with `keys`, bytes come from the modem; at
// once when a message waits already.
ULERROR LV_waitusercommand(HULINFO ctx, HANDLE event, SHORT keys, LONG ms);

namespace vp {
// An auto-reset event that a wave device sets at each notice (CALLBACK_EVENT:
// a block is done), closed with the object; made before the device, so it
// outlives the device's last notice at its close.
struct WaveEvent {
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WaveEvent() = default;
  WaveEvent(const WaveEvent&) = delete;
  WaveEvent& operator=(const WaveEvent&) = delete;
  ~WaveEvent() {
    if (h) CloseHandle(h);
  }
  DWORD_PTR callback() const { return static_cast<DWORD_PTR>(h); }
};
}  // namespace vp

// The families' local-voice steps: begin and end hooks (the phone panel's
// playing step, which has no effect here), the set-ups of a local play and
// recording, the handset (asking the user to hang up and pick up again), the
// user poll, the waits for the modem's reply that cancel a play on a user
// command, and the stops.
ULERROR RVP_lvbegin(HULINFO ctx, SHORT bits);
ULERROR RVP_lvend(HULINFO ctx);
ULERROR UP_lvbegin(HULINFO ctx, SHORT bits);
ULERROR UP_lvend(HULINFO ctx);
ULERROR PP_lvbegin(HULINFO ctx, SHORT bits);
ULERROR PP_lvend(HULINFO ctx);
// A beep on the PC's own speaker.
ULERROR RVP_lvpcbeep(HULINFO ctx);
// "AT#VBS=" with the bits, OK required (else 48157); family 8's sends nothing.
ULERROR RVP_lvsetbits(HULINFO ctx, SHORT bits);
ULERROR UP_lvsetbits(HULINFO ctx, SHORT bits);
VP_AT_EACH(lvhandset, (HULINFO ctx));
ULERROR UP_lvswitchhandset(HULINFO ctx);
ULERROR PP_lvswitchhandset(HULINFO ctx);
VP_AT_EACH(lvsetupspeak, (HULINFO ctx));
VP_AT_EACH(lvsetuprecord, (HULINFO ctx));
VP_AT_EACH(lvcheck, (HULINFO ctx, WORD* command));
// 00h 10h 18h; family 3's also marks the play cancelled (localbusy 3).
VP_AT_EACH(lvsendcancel, (HULINFO ctx));
// *found 1 when the pattern came within the seconds, else 0 (result 0).
VP_AT_EACH(lvwaitpattern, (HULINFO ctx, const char* pattern, SHORT seconds, SHORT* found));
// "VCON" within 30 seconds, else 48150.
VP_AT_EACH(lvwaitvcon, (HULINFO ctx));
// Family 8's stop of a local recording: DLE CAN.
ULERROR UP_lvrecstop(HULINFO ctx);

// After "AT#VRX": CONNECT within 5 seconds (else missing), reading set
// just behind it.
ULERROR VP_receiveconnect(HULINFO ctx, ULERROR missing);

// Dial strings: the characters a number or a touch-tone string may hold
// (digits, * # A-D, the dial modifiers , ! W @ P T and blanks); 13001 for
// anything else (a carriage return or ';' would end or extend the AT
// command) or a string that does not fit the command.
ULERROR VP_checkdialstring(const char* number, SHORT room);
// A voice dial's command "ATDT<number>;" ("ATDP" for pulse) sent after the
// number's check; the reply is the caller's to read.
ULERROR VP_sendvoicedial(HULINFO ctx, SHORT tone, const char* number);

// ---- Play engine and touch-tone events ----
// Nonzero while a password, PIN or access code is being asked for: the keys
// collected then are shown as '*' in every trace.
extern SHORT VP_dtmfsecret;

struct VPFAMILY;

// The families' steps that the play, list and record engines reach through
// the family table: before "AT#VTX" (family 8 sets its play volume), the
// cancel check of every scan, the cancel of a running play, the wait for
// "VCON" after a complete collection, and the user's cancel while recording.
VP_AT_EACH(beforeplay, (HULINFO ctx, SHORT bits));
VP_AT_EACH(checkcancel, (HULINFO ctx));
VP_AT_EACH(sendcancel, (HULINFO ctx));
VP_AT_EACH(waitforvcon, (HULINFO ctx));
VP_AT_EACH(reccancelcheck, (HULINFO ctx));

ULERROR VP_scantouchtone(HULINFO ctx, const VPFAMILY* fam, SHORT* count);
ULERROR VP_playengine(HULINFO ctx, const VPFAMILY* fam, const char* file, SHORT timeout, SHORT wait,
                      SHORT maxdigits, char* digits);

ULERROR RVP_devspeak2files(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits);
ULERROR RVP_devsetname(HULINFO ctx, const char* name);
ULERROR RVP_speakpair(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits);
ULERROR RVP_speakprompts(HULINFO ctx, const char* file1, const char* file2, SHORT timeout, SHORT wait,
                         SHORT maxdigits, char* digits);
ULERROR PP_getonekey(HULINFO ctx, char* key);
ULERROR PP_waitforkey(HULINFO ctx, char wanted);

// ---- File lists ----
typedef struct PLAYCTL {
  WORD flags;
  WORD maxdigits;
  WORD timeout;
  BYTE keys[4];
  const char (*files)[VP_LISTNAMELEN];
  WORD nfiles;
} PLAYCTL;

ULERROR RVP_devspeakcollectfiles(HULINFO ctx, PLAYCTL* control, char* digits);
ULERROR UP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits);
ULERROR PP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits);
ULERROR UP_devspeakcollect(HULINFO ctx, char* digits);
ULERROR PP_devspeakcollect(HULINFO ctx, char* digits);

// ---- Record engine ----
VP_AT_EACH(recstop, (HULINFO ctx));

// ---- Conversion through KOVSB95 ----
ULERROR RVP_devsetfileformat(HULINFO ctx, SHORT bits, SHORT unused, BYTE* header, WORD* flag);
ULERROR PP_devsetfileformat(HULINFO ctx, SHORT bits, SHORT unused, BYTE* header, WORD* flag);
ULERROR RVP_lvprepare(HULINFO ctx);
ULERROR PP_lvprepare(HULINFO ctx);

// ---- Dialling and touch-tones ----
VP_AT_EACH(devdialresult, (HULINFO ctx));
// The dial's reply: up to 60 s for the first of the table's replies (entry
// 0 is first); 0 for it, else the reply's error (8111 for none).
ULERROR VP_dialreply(HULINFO ctx, const char* first);
// The answer in voice mode: "ATA" and VCON within 5 s (else 47601); the
// trace line label "ATA" after it.
ULERROR VP_answervoice(HULINFO ctx, const char* label);
// The same after touch-tones sent by beep and "AT#CLS=8" (no VCON: 47701).
ULERROR VP_tonesanswer(HULINFO ctx, const char* tones, ULERROR (*beep)(HULINFO, const char*), const char* label);
VP_AT_EACH(devanswervoice, (HULINFO ctx));
VP_AT_EACH(devbeepanswer, (HULINFO ctx, const char* digits));

// ---- PBX transfer ----
// The verdict of a transfer (PBX_*); 11, 12 and 14 complete it.
typedef SHORT PBXSTATUS;
#define PBX_ANSWERED 11
#define PBX_SILENT 12
#define PBX_REFUSED 13
#define PBX_ACCEPTED 14
#define PBX_TIMEOUT 15
#define PBX_NODIALTONE 16
#define PBX_BUSY 17
#define PBX_LOGSIZE 100

// One detection's call-progress state. Families 3 and 9 judge alike; family
// 8 starts without a verdict, counts silence before any ring-back and keeps
// its ring count across silences.
typedef struct PBXPROGRESS {
  SHORT family;
  PBXSTATUS verdict;
  SHORT stopping;
  DWORD start;
  DWORD lastreport;
  SHORT confirmed;
  DWORD confirmtime;
  SHORT rings;
  SHORT hellos;
  LONG silence;
  SHORT count;
  LONG intervals[PBX_LOGSIZE];
  SHORT classes[PBX_LOGSIZE];
} PBXPROGRESS;

void VP_pbxstart(PBXPROGRESS* p, SHORT family, DWORD now);
// One silence report ('q' or 's') at tick now: 0 or the verdict reached.
SHORT VP_pbxreport(HULINFO ctx, PBXPROGRESS* p, char report, DWORD now);
// One event code after DLE (not 'q' or 's'): 0 or the verdict.
SHORT VP_pbxevent(PBXPROGRESS* p, char code);
// The time checks: 0 or the verdict.
SHORT VP_pbxtimecheck(HULINFO ctx, PBXPROGRESS* p, SHORT seconds, DWORD now);

// Family 8's detection: the record started, one silence report classified.
ULERROR UP_devpbxparms(HULINFO ctx, PBXPROGRESS* p);
ULERROR UP_devpbxtiming(HULINFO ctx, PBXPROGRESS* p, char report, WORD* status);

VP_AT_EACH(devwaitforpickuppbx, (HULINFO ctx, WORD* status, SHORT seconds));
ULERROR RVP_devshorthello(HULINFO ctx, BYTE sample, WORD* hello);
// Empties the voice-burst detector for a new detection.
void RVP_pbxclearbursts();
// Family 3: a transfer that never takes the caller back (no dispatch slot
// reaches it), and the manual transfer test (asks for the extension).
ULERROR RVP_devcallpbxblind(HULINFO ctx, const char* number, SHORT seconds, WORD* status);
ULERROR RVP_devtestcallpbx(HULINFO ctx);

// ---- Telephone operations ----
ULERROR RVP_devhastelephone(HULINFO ctx, WORD* yes);
ULERROR RRVP_devteldial(HULINFO ctx, char digit);
ULERROR RRVP_devteldialnumber(HULINFO ctx, const char* number);
ULERROR RRVP_devteloffhook(HULINFO ctx);
ULERROR RRVP_devtelhangup(HULINFO ctx);
ULERROR RRVP_devcheckoffhook(HULINFO ctx, WORD* state);
ULERROR RRVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which);
ULERROR RRVP_devhookflash(HULINFO ctx);
ULERROR RRVP_devmute(HULINFO ctx, SHORT on);
ULERROR NVP_devteldialdigit(HULINFO ctx, char digit);
ULERROR NVP_devteldialnumber(HULINFO ctx, const char* number);
ULERROR NVP_devteloffhook(HULINFO ctx);
ULERROR NVP_devtelhangup(HULINFO ctx);
ULERROR NVP_devcheckoffhook(HULINFO ctx, WORD* state);
ULERROR NVP_devhookflash(HULINFO ctx);
ULERROR RRVP_devtelreserved(HULINFO ctx);
ULERROR NVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which);
ULERROR NVP_devmute(HULINFO ctx, SHORT on);
ULERROR NVP_devtelreserved(HULINFO ctx);

// ---- Hold, sound-card volumes, speaker phone ----
typedef struct AUXVOLUME {
  SHORT index;   // device number, -1 when none is remembered
  DWORD saved;   // its volume when it was found
} AUXVOLUME;
extern AUXVOLUME VP_auxmic, VP_auxlinein, VP_auxspeaker;

ULERROR RVP_devfindmic(HULINFO ctx);
ULERROR RVP_devfindlinein(HULINFO ctx);
ULERROR RVP_devfindspeaker(HULINFO ctx);

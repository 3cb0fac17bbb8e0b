// The one door from the rest of OMDESK into the voice modem: a generic entry
// point per device operation, which runs the routine of the current device
// family (chosen by VP_devtype) from a table of slots, and the routines of
// the data/fax type 2 (FAX_) and the AT# families 3 (RVP_), 8 (UP_, ULV_)
// and 9 (PP_). A family routine takes the generic operation's arguments in
// the same order and its result comes back unchanged. The other families'
// routines are in their headers (vpcirrus.h, vpzyxel.h, vpsierra.h,
// vpis101.h); those every family has are declared once in vpentries.h.
#pragma once

#include "kovul.h"
#include "vpentries.h"

// Results the dispatch itself gives.
#define VPERR_NOTSUPPORTED 13023   // "This voice feature is not supported by your modem"
#define VPERR_EXTRA 13002          // the telephone and speaker-phone extras on a data/fax modem
// A family routine that this version does not have.
#define VPERR_NOTBUILT ULERR_NOTBUILT

// Features of VP_devcheckfeature.
#define VP_FEATURESPEAKERPHONE 1
#define VP_FEATUREDATAFAX 2
#define VP_FEATUREDRING 4

// Files of VP_devspeakfiles are entries of this many bytes.
#define VP_LISTNAMELEN 80

// Words shared by the families: the pickup scan's position in the receive
// buffer (VP_devcheckpickup), the touch-tone scan's position of the play
// engines (set to 0 by the resets), and the telephone's off-hook state.
extern SHORT VP_pickuppos;
extern SHORT VP_dtmfcurrentpos;
extern SHORT VP_phoneoffhook;

// The line timer's tick around the family's (FX_timer): a tick in which the
// port's modem went away (CM_devlost) answers CMERR_NORESPONSE, whatever the
// family's tick made of it; from then on the line waits for its modem: each
// tick tries the port again after a pause that doubles from one tick up to
// 30 s (program time) and runs nothing else; once it opens, the line is set
// up by VP_startagain (call processing's hook) and ticks as before.
// VP_modemaway is 1 while the line waits; VP_modemawayreset forgets it.
ULERROR VP_linetick(HULINFO ctx, ULERROR (*tick)(HULINFO));
SHORT VP_modemaway(void);
void VP_modemawayreset(void);

// ---------------------------------------------------------------------------
// Generic operations, in their declaration order. Each takes the utility
// context first and returns 0 or an error; types 0 and 1, types outside
// 0-11 and a family without a routine for the slot give 0 and touch no
// output (VP_devcheckcallerid, VP_devcheckdring and VP_devcheckfeature clear
// theirs first).
ULERROR FX_timer(HULINFO ctx);
ULERROR VP_devcheckfeature(HULINFO ctx, SHORT feature, WORD* answer);
ULERROR VP_devbeep(HULINFO ctx);
ULERROR VP_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state);
ULERROR VP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command);
ULERROR VP_devrecordfile(HULINFO ctx, const char* file, char* stop);
ULERROR VP_devsetrecvdatafax(HULINFO ctx, WORD* kind);
ULERROR VP_devresetvoiceafterfail(HULINFO ctx);
ULERROR VP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits);
ULERROR VP_devgettouchtone(HULINFO ctx, SHORT* count);
ULERROR VP_devresetvoice(HULINFO ctx);
ULERROR VP_devsetdatamode(HULINFO ctx);
ULERROR VP_devsetsendfax(HULINFO ctx);
ULERROR VP_devsetrecvfax(HULINFO ctx);
ULERROR VP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds);
ULERROR VP_devenabledring(HULINFO ctx, SHORT on);
ULERROR VP_devenablecallerid(HULINFO ctx, SHORT on);
ULERROR VP_devfileduration(HULINFO ctx, const char* file, LONG* seconds);
ULERROR VP_devrecordaswave(HULINFO ctx, WORD* yes);
ULERROR VP_devonhook(HULINFO ctx);
ULERROR VP_devinitvoice(HULINFO ctx);
ULERROR VP_devhardwarereset(HULINFO ctx);
ULERROR VP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status);
ULERROR VP_devsetsilencedetect(HULINFO ctx, SHORT on);
ULERROR VP_devdial(HULINFO ctx, SHORT tone, const char* number);
ULERROR VP_devbeepdtmf(HULINFO ctx, const char* digits);
ULERROR VP_devcheckfaxcall(HULINFO ctx, WORD* isfax);
ULERROR VP_devstartagain(HULINFO ctx);
ULERROR VP_devsetbeforesendfax(HULINFO ctx);
ULERROR VP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits,
                         SHORT timeout, char* digits);
ULERROR VP_devcheckoffhook(HULINFO ctx, WORD* state);
ULERROR LV_devbeep(HULINFO ctx);
ULERROR VP_devcheckcallerid(HULINFO ctx, WORD* available);
ULERROR VP_devcheckdring(HULINFO ctx, WORD* available);
ULERROR LV_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen);
ULERROR LV_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes);
ULERROR LV_devswitch(HULINFO ctx, SHORT device);
ULERROR VP_devhookflash(HULINFO ctx);
ULERROR VP_devmute(HULINFO ctx, SHORT on);
ULERROR VP_devtelreserved(HULINFO ctx);
ULERROR VP_devteloffhook(HULINFO ctx);
ULERROR VP_devteldialnumber(HULINFO ctx, const char* number);
ULERROR VP_devteldialdigit(HULINFO ctx, char digit);
ULERROR VP_devtelhangup(HULINFO ctx);
ULERROR VP_devsetvolume(HULINFO ctx, SHORT level, SHORT which);
ULERROR LV_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen);
ULERROR LV_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes);
ULERROR VP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT option, WORD* command);
ULERROR VP_devgetfileformat(HULINFO ctx, const BYTE* header, WORD* bits, DWORD* rate, WORD* flag);
ULERROR LV_devresetvoice(HULINFO ctx);
ULERROR VP_devspeakcollect(HULINFO ctx, char* digits);
ULERROR VP_devtelprepare(HULINFO ctx);
ULERROR VP_devhold(HULINFO ctx, SHORT on, SHORT mode, SHORT sound, SHORT line);
ULERROR VP_devsetauxvolume(HULINFO ctx, SHORT sound, SHORT line);
ULERROR VP_devspeakerphone(HULINFO ctx, SHORT on);
ULERROR VP_devprivateonoff(HULINFO ctx, SHORT on);
ULERROR LV_devswitchhandset(HULINFO ctx);
ULERROR VP_devspeakerphonekey(HULINFO ctx);
// Not a type switch: which 1 trains the speaker phone of family 6 (on a
// modem of that family only, else 13023); any other which gives 0.
ULERROR VP_devtrainspeakerphone(HULINFO ctx, SHORT which, const char* file);

// A scripted device in place of the family for the operations a call is
// made of (play, play a list, record, beep, file duration, wave form), for
// the tests of call processing; a null entry leaves the family's routine.
// Returns the previous script; null removes it.
typedef struct VPDEVSCRIPT {
  ULERROR (*speakfile)(HULINFO, const char*, SHORT, SHORT, SHORT, char*);
  ULERROR (*speakfiles)(HULINFO, const char (*)[VP_LISTNAMELEN], SHORT, SHORT, SHORT, SHORT, char*);
  ULERROR (*recordfile)(HULINFO, const char*, char*);
  ULERROR (*beep)(HULINFO);
  ULERROR (*fileduration)(HULINFO, const char*, LONG*);
  ULERROR (*recordaswave)(HULINFO, WORD*);
} VPDEVSCRIPT;
const VPDEVSCRIPT* VP_setdevscript(const VPDEVSCRIPT* script);

// Voice start-up refuses a device type whose family this version does not
// have (4-7, 10, 11: the not-built error) or that is out of range (13001):
// their slots would all answer 0, as if every operation had worked.
ULERROR VP_devcheckfamily(HULINFO ctx);

// Family 6's speaker-phone training (vp_sierratrain.cpp): the modem calls
// the number file (dial characters only, else 13001) and trains; 0 the image
// is saved in DATA\TRAIN.DAT, 1 there was no dial tone, else the error.
ULERROR SLV_maketrainfile(HULINFO ctx, const char* file);

// ---------------------------------------------------------------------------
// Family 2 (data/fax only).
ULERROR FAX_devtimer(HULINFO ctx);
ULERROR FAX_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state);
ULERROR FAX_devsetrecvdatafax(HULINFO ctx, WORD* kind);
ULERROR FAX_devresetvoiceafterfail(HULINFO ctx);
ULERROR FAX_devresetvoice(HULINFO ctx);
ULERROR FAX_devsetdatamode(HULINFO ctx);
ULERROR FAX_devsetsendfax(HULINFO ctx);
ULERROR FAX_devsetrecvfax(HULINFO ctx);
ULERROR FAX_devonhook(HULINFO ctx);
ULERROR FAX_devinitvoice(HULINFO ctx);
ULERROR FAX_devhardwarereset(HULINFO ctx);
ULERROR FAX_devstartagain(HULINFO ctx);
ULERROR FAX_devsetbeforesendfax(HULINFO ctx);
ULERROR FAX_devcheckoffhook(HULINFO ctx, WORD* state);
ULERROR FAX_devtelreserved(HULINFO ctx);
ULERROR FAX_devteloffhook(HULINFO ctx);
ULERROR FAX_devteldialnumber(HULINFO ctx, const char* number);
ULERROR FAX_devteldialdigit(HULINFO ctx, char digit);
ULERROR FAX_devtelhangup(HULINFO ctx);
ULERROR FAX_devresetfax(HULINFO ctx);

// ---------------------------------------------------------------------------
// The routines of the AT# families, one block per operation: family 3
// (RVP_), 8 (UP_) and 9 (PP_) side by side. Those that every family has
// (start-up, mode switches, line and telephone) are in vpentries.h.

// Declares a routine of each of the three AT# families: RVP_, UP_ and PP_.
#define VP_AT_EACH(name, params) \
  ULERROR RVP_##name params;     \
  ULERROR UP_##name params;      \
  ULERROR PP_##name params

// Line timers.
VP_AT_EACH(devtimer, (HULINFO ctx));

// Adaptive answer.
VP_AT_EACH(devsetrecvdatafax, (HULINFO ctx, WORD* kind));
// Family 8's voice set-up, its return to the idle line and its voice mode
// before an answer; the answer steps of the timers.
ULERROR UP_devvoicesetup(HULINFO ctx);
ULERROR UP_devidle(HULINFO ctx);
ULERROR UP_setvoicemode(HULINFO ctx);
ULERROR RVP_answerdata(HULINFO ctx);
ULERROR RVP_answerfax(HULINFO ctx);
ULERROR UP_answerdata(HULINFO ctx);
ULERROR UP_answerdatafax(HULINFO ctx);

// Line operations: local beeps and voice path, file information, bit
// rates, local reset.
VP_AT_EACH(devlocalbeep, (HULINFO ctx));
VP_AT_EACH(devlocalswitch, (HULINFO ctx, SHORT device));
VP_AT_EACH(devfileinfo, (HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths));
VP_AT_EACH(devdatarate, (HULINFO ctx, SHORT bits, WORD* rate));
VP_AT_EACH(devstopaction, (HULINFO ctx));
VP_AT_EACH(devsetbpsrate, (HULINFO ctx, SHORT bits, SHORT flow));
VP_AT_EACH(devvoicemodeinit, (HULINFO ctx));
VP_AT_EACH(devcheck8bit, (HULINFO ctx, WORD* yes));
ULERROR RVP_devplaynotify(HULINFO ctx);
ULERROR UP_devplaynotify(HULINFO ctx);
ULERROR RVP_devstopplay(HULINFO ctx, SHORT code);
ULERROR UP_devstopplay(HULINFO ctx, SHORT code);
ULERROR RVP_devlocalresetvoice(HULINFO ctx);
ULERROR ULV_devresetvoice(HULINFO ctx);
ULERROR PP_devlocalresetvoice(HULINFO ctx);
ULERROR ULV_devstopaction(HULINFO ctx);
ULERROR ULV_devsetbpsrate(HULINFO ctx, SHORT bits);
ULERROR UP_devportreset(HULINFO ctx);

// Play engine and touch-tones.
VP_AT_EACH(devspeakfile, (HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits));
VP_AT_EACH(devgettouchtone, (HULINFO ctx, SHORT* count));
VP_AT_EACH(devwaitfortouchtone, (HULINFO ctx, SHORT wait, SHORT seconds));
VP_AT_EACH(devcheckfaxcall, (HULINFO ctx, WORD* isfax));

// Speaking file lists.
VP_AT_EACH(devspeakfiles, (HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits,
           SHORT timeout, char* digits));
ULERROR RVP_devspeakcollect(HULINFO ctx, char* digits);

// Record engine.
VP_AT_EACH(devrecfile, (HULINFO ctx, const char* file, char* stop));

// Voice-data conversion and the file format.
VP_AT_EACH(devmodemtowaveinit, (HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen));
VP_AT_EACH(devmodemtowave, (HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes));
VP_AT_EACH(devwavetomodeminit, (HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen));
VP_AT_EACH(devwavetomodem, (HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes));

// Local voice through the modem.
VP_AT_EACH(devlocalspeakfile, (HULINFO ctx, const char* file, SHORT option, WORD* command));
VP_AT_EACH(devlocalrecfile, (HULINFO ctx, const char* file, WORD* command));
ULERROR RVP_devswitchhandset(HULINFO ctx);

// PBX transfer.
VP_AT_EACH(devcallpbx, (HULINFO ctx, const char* number, SHORT seconds, WORD* status));

// Voice dialling and touch-tone sending.
VP_AT_EACH(devsetsilencedetect, (HULINFO ctx, SHORT on));
VP_AT_EACH(devdial, (HULINFO ctx, SHORT tone, const char* number));
VP_AT_EACH(devbeepdtmf, (HULINFO ctx, const char* digits));

// Telephone operations of family 3 (and 8's speaker phone).
ULERROR RVP_devtelprepare(HULINFO ctx);
ULERROR RVP_devspeakerphonekey(HULINFO ctx);
ULERROR RVP_devspeakerphoneon(HULINFO ctx, SHORT on);
ULERROR UP_devspeakerphoneon(HULINFO ctx, SHORT on);

// Hold, auxiliary volumes and speaker phone.
ULERROR RVP_devhold(HULINFO ctx, SHORT on, SHORT mode, SHORT sound, SHORT line);
ULERROR RVP_devsetauxvolume(HULINFO ctx, SHORT sound, SHORT line);
ULERROR RVP_devspeakerphone(HULINFO ctx, SHORT on);

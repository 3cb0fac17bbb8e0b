// The dispatch of device operations: one generic entry point per operation,
// a table of slots per device type, and the fixed answers of the data/fax
// type for the operations its modem cannot do. The dispatch keeps no state
// and writes no trace: a failing family routine logs its own error.
#include "vpdispatch.h"
#include "vpdevice.h"
#include "vpfamily.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "cmsession.h"
#include "omglobal.h"

// Routes each device operation to the routine that the current modem type supplies for it. An
// entry point names a slot, family finds the type's table from VP_devtype, and the arguments pass
// through unchanged; dispatch answers 0 when there is no table or the slot is empty. Six
// operations first offer the call to a script installed with VP_setdevscript. VP_devtype is read
// afresh on each call, so a change of type takes effect with the next operation. The feature,
// training and family checks at the end decide from the type itself.
SHORT VP_pickuppos = 0;
// Goes back to 0 together with VP_devdata.dtmfcount when the data/fax family resets or
// initialises; the two have to be cleared as a pair.
SHORT VP_dtmfcurrentpos = 0;
SHORT VP_phoneoffhook = 0;

namespace {

using vp::fixed;

// Refusals are written out because dispatch answers 0 for an empty slot, which a caller would read
// as success. Most refusals are VPERR_NOTSUPPORTED, a later group gives VPERR_EXTRA, and the
// caller ID and distinctive ring questions return 0, so that ask can report a plain no. Designated
// initialisers must keep the order in which VPFAMILY declares its members.
const VPFAMILY kDataFax = {
    .timer = FAX_devtimer,
    .beep = fixed<VPERR_NOTSUPPORTED>,
    .checkpickup = FAX_devcheckpickup,
    .localrecfile = fixed<VPERR_NOTSUPPORTED, const char*, WORD*>,
    .recordfile = fixed<VPERR_NOTSUPPORTED, const char*, char*>,
    .setrecvdatafax = FAX_devsetrecvdatafax,
    .resetvoiceafterfail = FAX_devresetvoiceafterfail,
    .speakfile = fixed<VPERR_NOTSUPPORTED, const char*, SHORT, SHORT, SHORT, char*>,
    .gettouchtone = fixed<VPERR_NOTSUPPORTED, SHORT*>,
    .resetvoice = FAX_devresetvoice,
    .setdatamode = FAX_devsetdatamode,
    .setsendfax = FAX_devsetsendfax,
    .setrecvfax = FAX_devsetrecvfax,
    .waitfortouchtone = fixed<VPERR_NOTSUPPORTED, SHORT, SHORT>,
    .enabledring = fixed<VPERR_NOTSUPPORTED, SHORT>,
    .enablecallerid = fixed<VPERR_NOTSUPPORTED, SHORT>,
    .fileduration = fixed<VPERR_NOTSUPPORTED, const char*, LONG*>,
    .recordaswave = fixed<VPERR_NOTSUPPORTED, WORD*>,
    .onhook = FAX_devonhook,
    .initvoice = FAX_devinitvoice,
    .hardwarereset = FAX_devhardwarereset,
    .callpbx = fixed<VPERR_NOTSUPPORTED, const char*, SHORT, WORD*>,
    .setsilencedetect = fixed<VPERR_NOTSUPPORTED, SHORT>,
    .dial = fixed<VPERR_NOTSUPPORTED, SHORT, const char*>,
    .beepdtmf = fixed<VPERR_NOTSUPPORTED, const char*>,
    .checkfaxcall = fixed<VPERR_NOTSUPPORTED, WORD*>,
    .startagain = FAX_devstartagain,
    .setbeforesendfax = FAX_devsetbeforesendfax,
    .speakfiles = fixed<VPERR_NOTSUPPORTED, const char (*)[VP_LISTNAMELEN], SHORT, SHORT, SHORT, SHORT, char*>,
    .checkoffhook = FAX_devcheckoffhook,
    .localbeep = fixed<VPERR_NOTSUPPORTED>,
    .checkcallerid = fixed<0, WORD*>,
    .checkdring = fixed<0, WORD*>,
    .modemtowaveinit = fixed<VPERR_NOTSUPPORTED, SHORT, WORD*, WORD*>,
    .modemtowave = fixed<VPERR_NOTSUPPORTED, const BYTE*, SHORT, BYTE*, WORD*>,
    .localswitch = fixed<VPERR_NOTSUPPORTED, SHORT>,
    .hookflash = fixed<VPERR_NOTSUPPORTED>,
    .mute = fixed<VPERR_NOTSUPPORTED, SHORT>,
    .telreserved = FAX_devtelreserved,
    .teloffhook = FAX_devteloffhook,
    .teldialnumber = FAX_devteldialnumber,
    .teldialdigit = FAX_devteldialdigit,
    .telhangup = FAX_devtelhangup,
    .setvolume = fixed<VPERR_NOTSUPPORTED, SHORT, SHORT>,
    .wavetomodeminit = fixed<VPERR_NOTSUPPORTED, SHORT, WORD*, WORD*>,
    .wavetomodem = fixed<VPERR_NOTSUPPORTED, const BYTE*, SHORT, BYTE*, WORD*>,
    .localspeakfile = fixed<VPERR_NOTSUPPORTED, const char*, SHORT, WORD*>,
    .getfileformat = fixed<VPERR_NOTSUPPORTED, const BYTE*, WORD*, DWORD*, WORD*>,
    .localresetvoice = fixed<VPERR_EXTRA>,
    .speakcollect = fixed<VPERR_EXTRA, char*>,
    .telprepare = fixed<VPERR_EXTRA>,
    .hold = fixed<VPERR_EXTRA, SHORT, SHORT, SHORT, SHORT>,
    .setauxvolume = fixed<VPERR_EXTRA, SHORT, SHORT>,
    .speakerphone = fixed<VPERR_EXTRA, SHORT>,
    .privateonoff = fixed<VPERR_EXTRA, SHORT>,
    .switchhandset = fixed<VPERR_EXTRA>,
    .speakerphonekey = fixed<VPERR_EXTRA>,
};

}  // namespace

namespace {

// By device type; types 0 and 1 have no family.
const VPFAMILY* const kFamilies[VP_DEVLAST + 1] = {
    nullptr, nullptr, &kDataFax,   &VP_family3, &VP_family4,  &VP_family5,
    &VP_family6, &VP_family7, &VP_family8, &VP_family9, &VP_family10, &VP_family11};

// The type is compared as an unsigned number, so a negative one is out of
// range like one above 11.
bool in_range() { return static_cast<WORD>(VP_devtype) <= VP_DEVLAST; }

// The range test has to come before the index. Types 0 and 1 are in range but hold null, while 12
// or -1 never reach the array; all of them end as a null family.
const VPFAMILY* family() { return in_range() ? kFamilies[static_cast<WORD>(VP_devtype)] : nullptr; }

// Null means that no operation is taken over. Only the pointer is kept, so the script must stay
// alive for as long as it is installed.
const VPDEVSCRIPT* g_script = nullptr;

// Calls slot S of the current type's family: no family, or an empty slot,
// answers 0.
template <auto S, typename... A>
ULERROR dispatch(HULINFO ctx, A... args) {
  // With type 0 the lookup gives null and the result is 0; with type 2 the beep slot is set and
  // its fixed refusal comes back. A result of 0 therefore does not prove that a modem did
  // anything.
  const VPFAMILY* f = family();
  return f && f->*S ? (f->*S)(ctx, args...) : 0;
}

// The same, unless the voice script set for the tests (P) takes the
// operation over.
template <auto P, auto S, typename... A>
ULERROR scripted(HULINFO ctx, A... args) {
  // The script is asked before the type is looked at, so it also works when no family is selected.
  // A member left null in the script falls through to the family.
  if (g_script && g_script->*P) return (g_script->*P)(ctx, args...);
  return dispatch<S>(ctx, args...);
}

// A question every family answers (its slot is always set): the answer is
// no until the family says otherwise; with no family it is left alone.
template <auto S>
ULERROR ask(HULINFO ctx, WORD* answer) {
  // The early return comes before the answer is cleared, so a caller without a family keeps the
  // value it put there. Set the variable before asking.
  const VPFAMILY* f = family();
  if (!f) return 0;
  *answer = 0;
  // The slot is called without a null test, unlike in dispatch, so a new family table must fill
  // both slots used with ask.
  return (f->*S)(ctx, answer);
}

}  // namespace

// Gives back the script that was in force, so that a caller can put it back afterwards; passing
// null turns the takeover off.
const VPDEVSCRIPT* VP_setdevscript(const VPDEVSCRIPT* script) {
  const VPDEVSCRIPT* old = g_script;
  g_script = script;
  return old;
}

// The dispatching function itself is handed to VP_linetick and not called here, so the family is
// looked up only when the line tick calls it.
ULERROR FX_timer(HULINFO ctx) { return VP_linetick(ctx, dispatch<&VPFAMILY::timer>); }

// One of the operations a script can replace; recording, speaking one file or a list, file
// duration and the wave question are the others.
ULERROR VP_devbeep(HULINFO ctx) { return scripted<&VPDEVSCRIPT::beep, &VPFAMILY::beep>(ctx); }

// Goes through dispatch and not ask, so with no family the state is left as the caller set it.
// Type 2 always reports 1.
ULERROR VP_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state) {
  return dispatch<&VPFAMILY::checkpickup>(ctx, mode, state);
}

ULERROR VP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return dispatch<&VPFAMILY::localrecfile>(ctx, file, command);
}

ULERROR VP_devrecordfile(HULINFO ctx, const char* file, char* stop) {
  return scripted<&VPDEVSCRIPT::recordfile, &VPFAMILY::recordfile>(ctx, file, stop);
}

ULERROR VP_devsetrecvdatafax(HULINFO ctx, WORD* kind) { return dispatch<&VPFAMILY::setrecvdatafax>(ctx, kind); }

// A modem gone from under the open port is not reset: the reset answers at
// once as the port does, and the line timer takes the port back.
ULERROR VP_devresetvoiceafterfail(HULINFO ctx) {
  return CM_devlost() ? CMERR_CLOSED : dispatch<&VPFAMILY::resetvoiceafterfail>(ctx);
}

// The order here is timeout, wait, maxdigits, which differs from VP_devspeakfiles.
ULERROR VP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return scripted<&VPDEVSCRIPT::speakfile, &VPFAMILY::speakfile>(ctx, file, timeout, wait, maxdigits, digits);
}

ULERROR VP_devgettouchtone(HULINFO ctx, SHORT* count) { return dispatch<&VPFAMILY::gettouchtone>(ctx, count); }

// The lost port is tested before the family lookup, so CMERR_CLOSED comes back whatever the type
// is, and no command goes to a modem that is gone.
ULERROR VP_devresetvoice(HULINFO ctx) { return CM_devlost() ? CMERR_CLOSED : dispatch<&VPFAMILY::resetvoice>(ctx); }

ULERROR VP_devsetdatamode(HULINFO ctx) { return dispatch<&VPFAMILY::setdatamode>(ctx); }

ULERROR VP_devsetsendfax(HULINFO ctx) { return dispatch<&VPFAMILY::setsendfax>(ctx); }

ULERROR VP_devsetrecvfax(HULINFO ctx) { return dispatch<&VPFAMILY::setrecvfax>(ctx); }

ULERROR VP_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds) {
  return dispatch<&VPFAMILY::waitfortouchtone>(ctx, wait, seconds);
}

ULERROR VP_devenabledring(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::enabledring>(ctx, on); }

ULERROR VP_devenablecallerid(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::enablecallerid>(ctx, on); }

ULERROR VP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  return scripted<&VPDEVSCRIPT::fileduration, &VPFAMILY::fileduration>(ctx, file, seconds);
}

ULERROR VP_devrecordaswave(HULINFO ctx, WORD* yes) {
  return scripted<&VPDEVSCRIPT::recordaswave, &VPFAMILY::recordaswave>(ctx, yes);
}

ULERROR VP_devonhook(HULINFO ctx) { return dispatch<&VPFAMILY::onhook>(ctx); }

ULERROR VP_devinitvoice(HULINFO ctx) { return dispatch<&VPFAMILY::initvoice>(ctx); }

ULERROR VP_devhardwarereset(HULINFO ctx) { return dispatch<&VPFAMILY::hardwarereset>(ctx); }

ULERROR VP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  return dispatch<&VPFAMILY::callpbx>(ctx, number, seconds, status);
}

ULERROR VP_devsetsilencedetect(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::setsilencedetect>(ctx, on); }

// The data/fax type refuses this operation; it places its calls through VP_devteldialnumber and
// VP_devteldialdigit instead.
ULERROR VP_devdial(HULINFO ctx, SHORT tone, const char* number) { return dispatch<&VPFAMILY::dial>(ctx, tone, number); }

ULERROR VP_devbeepdtmf(HULINFO ctx, const char* digits) { return dispatch<&VPFAMILY::beepdtmf>(ctx, digits); }

ULERROR VP_devcheckfaxcall(HULINFO ctx, WORD* isfax) { return dispatch<&VPFAMILY::checkfaxcall>(ctx, isfax); }

ULERROR VP_devstartagain(HULINFO ctx) { return dispatch<&VPFAMILY::startagain>(ctx); }

ULERROR VP_devsetbeforesendfax(HULINFO ctx) { return dispatch<&VPFAMILY::setbeforesendfax>(ctx); }

// The order here is wait, maxdigits, timeout, while VP_devspeakfile takes timeout first. All three
// are SHORT, so the compiler accepts swapped arguments without a word.
ULERROR VP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits,
                         SHORT timeout, char* digits) {
  return scripted<&VPDEVSCRIPT::speakfiles, &VPFAMILY::speakfiles>(ctx, names, count, wait, maxdigits, timeout,
                                                                   digits);
}

// Type 2 always reports 0. As with the pickup check, the state is not cleared first, so with no
// family it keeps its old value.
ULERROR VP_devcheckoffhook(HULINFO ctx, WORD* state) { return dispatch<&VPFAMILY::checkoffhook>(ctx, state); }

// Uses the localbeep slot, not beep, and a script cannot take it over.
ULERROR LV_devbeep(HULINFO ctx) { return dispatch<&VPFAMILY::localbeep>(ctx); }

ULERROR VP_devcheckcallerid(HULINFO ctx, WORD* available) { return ask<&VPFAMILY::checkcallerid>(ctx, available); }

ULERROR VP_devcheckdring(HULINFO ctx, WORD* available) { return ask<&VPFAMILY::checkdring>(ctx, available); }

// The rate and block length are filled in by the family; with no family the result is 0 and both
// stay as they were, so give them values beforehand.
ULERROR LV_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  return dispatch<&VPFAMILY::modemtowaveinit>(ctx, bits, rate, blocklen);
}

ULERROR LV_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  return dispatch<&VPFAMILY::modemtowave>(ctx, modem, count, samples, samplebytes);
}

ULERROR LV_devswitch(HULINFO ctx, SHORT device) { return dispatch<&VPFAMILY::localswitch>(ctx, device); }

ULERROR VP_devhookflash(HULINFO ctx) { return dispatch<&VPFAMILY::hookflash>(ctx); }

ULERROR VP_devmute(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::mute>(ctx, on); }

ULERROR VP_devtelreserved(HULINFO ctx) { return dispatch<&VPFAMILY::telreserved>(ctx); }

ULERROR VP_devteloffhook(HULINFO ctx) { return dispatch<&VPFAMILY::teloffhook>(ctx); }

ULERROR VP_devteldialnumber(HULINFO ctx, const char* number) { return dispatch<&VPFAMILY::teldialnumber>(ctx, number); }

ULERROR VP_devteldialdigit(HULINFO ctx, char digit) { return dispatch<&VPFAMILY::teldialdigit>(ctx, digit); }

ULERROR VP_devtelhangup(HULINFO ctx) { return dispatch<&VPFAMILY::telhangup>(ctx); }

ULERROR VP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  return dispatch<&VPFAMILY::setvolume>(ctx, level, which);
}

ULERROR LV_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  return dispatch<&VPFAMILY::wavetomodeminit>(ctx, bits, rate, blocklen);
}

ULERROR LV_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  return dispatch<&VPFAMILY::wavetomodem>(ctx, samples, count, modem, modembytes);
}

ULERROR VP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT option, WORD* command) {
  return dispatch<&VPFAMILY::localspeakfile>(ctx, file, option, command);
}

ULERROR VP_devgetfileformat(HULINFO ctx, const BYTE* header, WORD* bits, DWORD* rate, WORD* flag) {
  return dispatch<&VPFAMILY::getfileformat>(ctx, header, bits, rate, flag);
}

// Uses its own localresetvoice slot and does not test for a lost port as VP_devresetvoice does.
ULERROR LV_devresetvoice(HULINFO ctx) { return dispatch<&VPFAMILY::localresetvoice>(ctx); }

ULERROR VP_devspeakcollect(HULINFO ctx, char* digits) { return dispatch<&VPFAMILY::speakcollect>(ctx, digits); }

ULERROR VP_devtelprepare(HULINFO ctx) { return dispatch<&VPFAMILY::telprepare>(ctx); }

ULERROR VP_devhold(HULINFO ctx, SHORT on, SHORT mode, SHORT sound, SHORT line) {
  return dispatch<&VPFAMILY::hold>(ctx, on, mode, sound, line);
}

ULERROR VP_devsetauxvolume(HULINFO ctx, SHORT sound, SHORT line) {
  return dispatch<&VPFAMILY::setauxvolume>(ctx, sound, line);
}

ULERROR VP_devspeakerphone(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::speakerphone>(ctx, on); }

ULERROR VP_devprivateonoff(HULINFO ctx, SHORT on) { return dispatch<&VPFAMILY::privateonoff>(ctx, on); }

ULERROR LV_devswitchhandset(HULINFO ctx) { return dispatch<&VPFAMILY::switchhandset>(ctx); }

ULERROR VP_devspeakerphonekey(HULINFO ctx) {
  // Types up to VP_DEVDATA get VPERR_EXTRA, even those without a table, where dispatch would
  // answer 0. The range test comes first because a negative type would also pass the comparison;
  // it goes on to dispatch and gets 0.
  if (in_range() && VP_devtype <= VP_DEVDATA) return VPERR_EXTRA;
  return dispatch<&VPFAMILY::speakerphonekey>(ctx);
}

ULERROR VP_devcheckfeature(HULINFO ctx, SHORT feature, WORD* answer) {
  *answer = 0;
  // Guards the array index further down as well as the switch; a type out of range answers no
  // without an error.
  if (!in_range()) return 0;
  SHORT ok = 0;
  ULERROR rc = 0;
  switch (VP_devtype) {
    case 2:
      // Only the data/fax question is put to the modem for this type; any other feature is a no,
      // and no command is sent.
      if (feature != VP_FEATUREDATAFAX) return 0;
      // The class in use decides which adaptive answer command is probed, FAE for class 1 and FAA
      // otherwise. A refused probe leaves the answer at 0, and a failed one returns its error as
      // well.
      rc = CM_testcommand(ctx, CM_session.CM_class == 1 ? "AT+FAE=?" : "AT+FAA=?", &ok);
      if (!rc) *answer = ok ? 1 : 0;
      return rc;
    case 3:
      if (feature == VP_FEATURESPEAKERPHONE) {
        // All three must be taken; the probes stop at the first refused.
        for (const char* probe : {"AT#CLS=8", "AT#VLS=6", "AT#VLS=0"}) {
          // A refusal returns rc, which is 0 at that point, with the answer still 0: the feature
          // is missing, but nothing went wrong.
          rc = CM_testcommand(ctx, probe, &ok);
          if (rc || !ok) return rc;
        }
        *answer = 1;
      } else if (feature == VP_FEATUREDATAFAX || feature == VP_FEATUREDRING) {
        *answer = 1;
      }
      return 0;
    default: break;
  }
  // The other types answer from what their family is known to offer.
  static const WORD kAnswers[VP_DEVLAST + 1][3] = {
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0},
      {1, 0, 2}, {1, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 2}, {0, 0, 0}};
  // The columns are speaker phone, data/fax and distinctive ring. Type 10 has the row 1, 1, 2, so
  // it answers 2 for distinctive ring, where type 8 answers 1. The rows for types 2 and 3 are not
  // read, because their cases return earlier.
  const WORD* row = kAnswers[VP_devtype];
  if (feature == VP_FEATURESPEAKERPHONE) *answer = row[0];
  else if (feature == VP_FEATUREDATAFAX) *answer = row[1];
  else if (feature == VP_FEATUREDRING) *answer = VP_devtype == 4 ? (OM_global.VENDOR == VPMODEL_CIRRUS8K ? 2 : 0) : row[2];
  return 0;
}

ULERROR VP_devtrainspeakerphone(HULINFO ctx, SHORT which, const char* file) {
  // This test precedes the one on the type, so any other value of which succeeds without doing
  // anything, even on a type that cannot be trained.
  if (which != 1) return 0;
  // Only family 6 has a speaker phone to train; its errors (no dial tone,
  // a user abort) are the caller's to see.
  if (VP_devtype != 6) return VPERR_NOTSUPPORTED;
  return SLV_maketrainfile(ctx, file);
}

ULERROR VP_devcheckfamily(HULINFO ctx) {
  // Tells two failures apart: a type outside the table gives ULERR_OPTION, and one inside it
  // without a family gives VPERR_NOTBUILT.
  if (!in_range()) {
    UL_errdebugint(ctx, "device type out of range = ", VP_devtype);
    return ULERR_OPTION;
  }
  // Types up to VP_DEVDATA pass without a table lookup, so types 0 and 1 are accepted although
  // they have no family.
  if (VP_devtype <= VP_DEVDATA || family() != nullptr) return 0;
  UL_errdebugint(ctx, "no device family in this version for type ", VP_devtype);
  return VPERR_NOTBUILT;
}

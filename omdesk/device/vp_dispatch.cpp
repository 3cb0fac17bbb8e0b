// The dispatch of device operations: one generic entry point per operation,
// a table of slots per device type, and the fixed answers of the data/fax
// type for the operations its modem cannot do. The dispatch keeps no state
// and writes no trace: a failing family routine logs its own error.
#include "vpdispatch.h"
#include "vpdevice.h"
#include "vpfamily.h"
#include "vpvoice.h"
#include "cmatcmd.h"
#include "cmsession.h"
#include "omglobal.h"
#include "vpis101.h"
#include "vpcirrus.h"
#include "vpzyxel.h"
#include "vpsierra.h"

SHORT VP_pickuppos = 0;
SHORT VP_dtmfcurrentpos = 0;
SHORT VP_phoneoffhook = 0;

namespace {

// A slot that answers the same code whatever it is asked.
template <ULERROR R, typename... A>
ULERROR fixed(HULINFO, A...) {
  return R;
}

// Families 8 and 9 route local voice to the handset with their local switch.
ULERROR UP_switchhandset(HULINFO ctx) { return UP_devlocalswitch(ctx, 1); }
ULERROR PP_switchhandset(HULINFO ctx) { return PP_devlocalswitch(ctx, 1); }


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

const VPFAMILY VP_family3 = {
    .timer = RVP_devtimer,
    .beep = RVP_devbeep,
    .checkpickup = RVP_devcheckpickup,
    .localrecfile = RVP_devlocalrecfile,
    .recordfile = RVP_devrecfile,
    .setrecvdatafax = RVP_devsetrecvdatafax,
    .resetvoiceafterfail = RVP_devresetvoiceafterfail,
    .speakfile = RVP_devspeakfile,
    .gettouchtone = RVP_devgettouchtone,
    .resetvoice = RVP_devresetvoice,
    .setdatamode = RVP_devsetdatamode,
    .setsendfax = RVP_devsetsendfax,
    .setrecvfax = RVP_devsetrecvfax,
    .waitfortouchtone = RVP_devwaitfortouchtone,
    .enabledring = RVP_devenabledring,
    .enablecallerid = RVP_devenablecallerid,
    .fileduration = RVP_devfileduration,
    .recordaswave = RVP_devrecordaswave,
    .onhook = RVP_devonhook,
    .initvoice = RVP_devinitvoice,
    .hardwarereset = RVP_devhardwarereset,
    .callpbx = RVP_devcallpbx,
    .setsilencedetect = RVP_devsetsilencedetect,
    .dial = RVP_devdial,
    .beepdtmf = RVP_devbeepdtmf,
    .checkfaxcall = RVP_devcheckfaxcall,
    .startagain = RVP_devstartagain,
    .setbeforesendfax = RVP_devsetbeforesendfax,
    .speakfiles = RVP_devspeakfiles,
    .checkoffhook = RVP_devcheckoffhook,
    .localbeep = RVP_devlocalbeep,
    .checkcallerid = RVP_devcheckcallerid,
    .checkdring = RVP_devcheckdring,
    .modemtowaveinit = RVP_devmodemtowaveinit,
    .modemtowave = RVP_devmodemtowave,
    .localswitch = RVP_devlocalswitch,
    .hookflash = RVP_devhookflash,
    .mute = RVP_devmute,
    .telreserved = RVP_devtelreserved,
    .teloffhook = RVP_devteloffhook,
    .teldialnumber = RVP_devteldialnumber,
    .teldialdigit = RVP_devteldialdigit,
    .telhangup = RVP_devtelhangup,
    .setvolume = RVP_devsetvolume,
    .wavetomodeminit = RVP_devwavetomodeminit,
    .wavetomodem = RVP_devwavetomodem,
    .localspeakfile = RVP_devlocalspeakfile,
    .getfileformat = RVP_devgetfileformat,
    .localresetvoice = RVP_devlocalresetvoice,
    .speakcollect = RVP_devspeakcollect,
    .telprepare = RVP_devtelprepare,
    .hold = RVP_devhold,
    .setauxvolume = RVP_devsetauxvolume,
    .speakerphone = RVP_devspeakerphone,
    .switchhandset = RVP_devswitchhandset,
    .speakerphonekey = RVP_devspeakerphonekey,
    .family = 3,
    .setbpsrate = RVP_devsetbpsrate,
    .stopaction = RVP_devstopaction,
    .beforeplay = RVP_beforeplay,
    .checkcancel = RVP_checkcancel,
    .sendcancel = RVP_sendcancel,
    .waitforvcon = RVP_waitforvcon,
    .recstop = RVP_recstop,
    .reccancelcheck = RVP_reccancelcheck,
    .lvbegin = RVP_lvbegin,
    .lvend = RVP_lvend,
    .flow = 0,
    .connect = "CONNECT",
    .connectpause = 0,
    .aftertrace = "after ",
    .endbytes = "\x00\x10\x03",
    .endcount = 3,
    .wavefiles = true,
    .logslist = true,
    .chsize = "RVP_devrecfile-cannot chsize",
};

const VPFAMILY VP_family8 = {
    .timer = UP_devtimer,
    .beep = UP_devbeep,
    .checkpickup = UP_devcheckpickup,
    .localrecfile = UP_devlocalrecfile,
    .recordfile = UP_devrecfile,
    .setrecvdatafax = UP_devsetrecvdatafax,
    .resetvoiceafterfail = UP_devresetvoiceafterfail,
    .speakfile = UP_devspeakfile,
    .gettouchtone = UP_devgettouchtone,
    .resetvoice = UP_devresetvoice,
    .setdatamode = UP_devsetdatamode,
    .setsendfax = UP_devsetsendfax,
    .setrecvfax = UP_devsetrecvfax,
    .waitfortouchtone = UP_devwaitfortouchtone,
    .enabledring = UP_devenabledring,
    .enablecallerid = UP_devenablecallerid,
    .fileduration = UP_devfileduration,
    .recordaswave = UP_devrecordaswave,
    .onhook = UP_devonhook,
    .initvoice = UP_devinitvoice,
    .hardwarereset = UP_devhardwarereset,
    .callpbx = UP_devcallpbx,
    .setsilencedetect = UP_devsetsilencedetect,
    .dial = UP_devdial,
    .beepdtmf = UP_devbeepdtmf,
    .checkfaxcall = UP_devcheckfaxcall,
    .startagain = UP_devstartagain,
    .setbeforesendfax = UP_devsetbeforesendfax,
    .speakfiles = UP_devspeakfiles,
    .checkoffhook = UP_devcheckoffhook,
    .localbeep = UP_devlocalbeep,
    .checkcallerid = UP_devcheckcallerid,
    .checkdring = UP_devcheckdring,
    .modemtowaveinit = UP_devmodemtowaveinit,
    .modemtowave = UP_devmodemtowave,
    .localswitch = UP_devlocalswitch,
    .hookflash = UP_devhookflash,
    .mute = UP_devmute,
    .telreserved = UP_devtelreserved,
    .teloffhook = UP_devteloffhook,
    .teldialnumber = UP_devteldialnumber,
    .teldialdigit = UP_devteldialdigit,
    .telhangup = UP_devtelhangup,
    .setvolume = UP_devsetvolume,
    .wavetomodeminit = UP_devwavetomodeminit,
    .wavetomodem = UP_devwavetomodem,
    .localspeakfile = UP_devlocalspeakfile,
    .getfileformat = UP_devgetfileformat,
    .localresetvoice = ULV_devresetvoice,
    .switchhandset = UP_switchhandset,
    .family = 8,
    .setbpsrate = UP_devsetbpsrate,
    .stopaction = UP_devstopaction,
    .beforeplay = UP_beforeplay,
    .checkcancel = UP_checkcancel,
    .sendcancel = UP_sendcancel,
    .waitforvcon = UP_waitforvcon,
    .recstop = UP_recstop,
    .reccancelcheck = UP_reccancelcheck,
    .lvbegin = UP_lvbegin,
    .lvend = UP_lvend,
    .flow = CM_FLOWRTSCTS,
    .connect = "CONNECT\r\n",
    .connectpause = 100,
    .aftertrace = "done ",
    .endbytes = "\x10\x03",
    .endcount = 2,
    .wavefiles = false,
    .logslist = false,
    .chsize = "UP_devrecfile-cannot chsize",
};

const VPFAMILY VP_family9 = {
    .timer = PP_devtimer,
    .beep = PP_devbeep,
    .checkpickup = PP_devcheckpickup,
    .localrecfile = PP_devlocalrecfile,
    .recordfile = PP_devrecfile,
    .setrecvdatafax = PP_devsetrecvdatafax,
    .resetvoiceafterfail = PP_devresetvoiceafterfail,
    .speakfile = PP_devspeakfile,
    .gettouchtone = PP_devgettouchtone,
    .resetvoice = PP_devresetvoice,
    .setdatamode = PP_devsetdatamode,
    .setsendfax = PP_devsetsendfax,
    .setrecvfax = PP_devsetrecvfax,
    .waitfortouchtone = PP_devwaitfortouchtone,
    .enabledring = PP_devenabledring,
    .enablecallerid = PP_devenablecallerid,
    .fileduration = PP_devfileduration,
    .recordaswave = PP_devrecordaswave,
    .onhook = PP_devonhook,
    .initvoice = PP_devinitvoice,
    .hardwarereset = PP_devhardwarereset,
    .callpbx = PP_devcallpbx,
    .setsilencedetect = PP_devsetsilencedetect,
    .dial = PP_devdial,
    .beepdtmf = PP_devbeepdtmf,
    .checkfaxcall = PP_devcheckfaxcall,
    .startagain = PP_devstartagain,
    .setbeforesendfax = PP_devsetbeforesendfax,
    .speakfiles = PP_devspeakfiles,
    .checkoffhook = PP_devcheckoffhook,
    .localbeep = PP_devlocalbeep,
    .checkcallerid = PP_devcheckcallerid,
    .checkdring = PP_devcheckdring,
    .modemtowaveinit = PP_devmodemtowaveinit,
    .modemtowave = PP_devmodemtowave,
    .localswitch = PP_devlocalswitch,
    .hookflash = PP_devhookflash,
    .mute = PP_devmute,
    .telreserved = PP_devtelreserved,
    .teloffhook = PP_devteloffhook,
    .teldialnumber = PP_devteldialnumber,
    .teldialdigit = PP_devteldialdigit,
    .telhangup = PP_devtelhangup,
    .setvolume = PP_devsetvolume,
    .wavetomodeminit = PP_devwavetomodeminit,
    .wavetomodem = PP_devwavetomodem,
    .localspeakfile = PP_devlocalspeakfile,
    .getfileformat = PP_devgetfileformat,
    .localresetvoice = PP_devlocalresetvoice,
    .switchhandset = PP_switchhandset,
    .family = 9,
    .setbpsrate = PP_devsetbpsrate,
    .stopaction = PP_devstopaction,
    .beforeplay = PP_beforeplay,
    .checkcancel = PP_checkcancel,
    .sendcancel = PP_sendcancel,
    .waitforvcon = PP_waitforvcon,
    .recstop = PP_recstop,
    .reccancelcheck = PP_reccancelcheck,
    .lvbegin = PP_lvbegin,
    .lvend = PP_lvend,
    .flow = 0,
    .connect = "CONNECT",
    .connectpause = 0,
    .aftertrace = "done ",
    .endbytes = "\x10\x03",
    .endcount = 2,
    .wavefiles = false,
    .logslist = true,
    .chsize = "PP_devrecfile-cannot chsize",
};

namespace {

// The IS-101 families 7, 10 and 11 (kFamily7, kFamily10, kFamily11).
#include "vp_is101rows.inc"
// The Cirrus family 4 (kFamily4) and the Zyxel family 5 (kFamily5).
#include "cvp_rows.inc"
// The Sierra family 6 (kFamily6).
#include "svp_rows.inc"

// By device type; types 0 and 1 have no family.
const VPFAMILY* const kFamilies[VP_DEVLAST + 1] = {
    nullptr, nullptr, &kDataFax, &VP_family3, &kFamily4, &kFamily5, &kFamily6, &kFamily7, &VP_family8, &VP_family9, &kFamily10, &kFamily11};

// The type is compared as an unsigned number, so a negative one is out of
// range like one above 11.
bool in_range() { return static_cast<WORD>(VP_devtype) <= VP_DEVLAST; }

const VPFAMILY* family() { return in_range() ? kFamilies[static_cast<WORD>(VP_devtype)] : nullptr; }

const VPDEVSCRIPT* g_script = nullptr;

// Calls slot S of the current type's family: no family, or an empty slot,
// answers 0.
template <auto S, typename... A>
ULERROR dispatch(HULINFO ctx, A... args) {
  const VPFAMILY* f = family();
  return f && f->*S ? (f->*S)(ctx, args...) : 0;
}

// The same, unless the voice script set for the tests (P) takes the
// operation over.
template <auto P, auto S, typename... A>
ULERROR scripted(HULINFO ctx, A... args) {
  if (g_script && g_script->*P) return (g_script->*P)(ctx, args...);
  return dispatch<S>(ctx, args...);
}

// A question every family answers (its slot is always set): the answer is
// no until the family says otherwise; with no family it is left alone.
template <auto S>
ULERROR ask(HULINFO ctx, WORD* answer) {
  const VPFAMILY* f = family();
  if (!f) return 0;
  *answer = 0;
  return (f->*S)(ctx, answer);
}

}  // namespace

const VPDEVSCRIPT* VP_setdevscript(const VPDEVSCRIPT* script) {
  const VPDEVSCRIPT* old = g_script;
  g_script = script;
  return old;
}

ULERROR FX_timer(HULINFO ctx) { return dispatch<&VPFAMILY::timer>(ctx); }

ULERROR VP_devbeep(HULINFO ctx) { return scripted<&VPDEVSCRIPT::beep, &VPFAMILY::beep>(ctx); }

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

ULERROR VP_devresetvoiceafterfail(HULINFO ctx) { return dispatch<&VPFAMILY::resetvoiceafterfail>(ctx); }

ULERROR VP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return scripted<&VPDEVSCRIPT::speakfile, &VPFAMILY::speakfile>(ctx, file, timeout, wait, maxdigits, digits);
}

ULERROR VP_devgettouchtone(HULINFO ctx, SHORT* count) { return dispatch<&VPFAMILY::gettouchtone>(ctx, count); }

ULERROR VP_devresetvoice(HULINFO ctx) { return dispatch<&VPFAMILY::resetvoice>(ctx); }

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

ULERROR VP_devdial(HULINFO ctx, SHORT tone, const char* number) { return dispatch<&VPFAMILY::dial>(ctx, tone, number); }

ULERROR VP_devbeepdtmf(HULINFO ctx, const char* digits) { return dispatch<&VPFAMILY::beepdtmf>(ctx, digits); }

ULERROR VP_devcheckfaxcall(HULINFO ctx, WORD* isfax) { return dispatch<&VPFAMILY::checkfaxcall>(ctx, isfax); }

ULERROR VP_devstartagain(HULINFO ctx) { return dispatch<&VPFAMILY::startagain>(ctx); }

ULERROR VP_devsetbeforesendfax(HULINFO ctx) { return dispatch<&VPFAMILY::setbeforesendfax>(ctx); }

ULERROR VP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits,
                         SHORT timeout, char* digits) {
  return scripted<&VPDEVSCRIPT::speakfiles, &VPFAMILY::speakfiles>(ctx, names, count, wait, maxdigits, timeout,
                                                                   digits);
}

ULERROR VP_devcheckoffhook(HULINFO ctx, WORD* state) { return dispatch<&VPFAMILY::checkoffhook>(ctx, state); }

ULERROR LV_devbeep(HULINFO ctx) { return dispatch<&VPFAMILY::localbeep>(ctx); }

ULERROR VP_devcheckcallerid(HULINFO ctx, WORD* available) { return ask<&VPFAMILY::checkcallerid>(ctx, available); }

ULERROR VP_devcheckdring(HULINFO ctx, WORD* available) { return ask<&VPFAMILY::checkdring>(ctx, available); }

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
  if (in_range() && VP_devtype <= VP_DEVDATA) return VPERR_EXTRA;
  return dispatch<&VPFAMILY::speakerphonekey>(ctx);
}

ULERROR VP_devcheckfeature(HULINFO ctx, SHORT feature, WORD* answer) {
  *answer = 0;
  if (!in_range()) return 0;
  SHORT ok = 0;
  ULERROR rc = 0;
  switch (VP_devtype) {
    case 2:
      if (feature != VP_FEATUREDATAFAX) return 0;
      rc = CM_testcommand(ctx, CM_session.CM_class == 1 ? "AT+FAE=?" : "AT+FAA=?", &ok);
      if (!rc) *answer = ok ? 1 : 0;
      return rc;
    case 3:
      if (feature == VP_FEATURESPEAKERPHONE) {
        // All three must be taken; the probes stop at the first refused.
        for (const char* probe : {"AT#CLS=8", "AT#VLS=6", "AT#VLS=0"}) {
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
  const WORD* row = kAnswers[VP_devtype];
  if (feature == VP_FEATURESPEAKERPHONE) *answer = row[0];
  else if (feature == VP_FEATUREDATAFAX) *answer = row[1];
  else if (feature == VP_FEATUREDRING) *answer = VP_devtype == 4 ? (OM_global.VENDOR == VPMODEL_CIRRUS8K ? 2 : 0) : row[2];
  return 0;
}

ULERROR VP_devtrainspeakerphone(HULINFO ctx, SHORT which, const char* file) {
  if (which != 1) return 0;
  // Only family 6 has a speaker phone to train; its errors (no dial tone,
  // a user abort) are the caller's to see.
  if (VP_devtype != 6) return VPERR_NOTSUPPORTED;
  return SLV_maketrainfile(ctx, file);
}

ULERROR VP_devcheckfamily(HULINFO ctx) {
  if (!in_range()) {
    UL_errdebugint(ctx, "device type out of range = ", VP_devtype);
    return ULERR_OPTION;
  }
  if (VP_devtype <= VP_DEVDATA || family() != nullptr) return 0;
  UL_errdebugint(ctx, "no device family in this version for type ", VP_devtype);
  return VPERR_NOTBUILT;
}

// The device family table's record: one per device type, with a slot per
// dispatched operation (an empty slot answers 0), and, for the AT# families,
// the steps and the few differences that their shared play, scan and record
// engines look up.
#pragma once

#include "kovul.h"
#include "vpdispatch.h"

struct VPFAMILY {
  ULERROR (*timer)(HULINFO);
  ULERROR (*beep)(HULINFO);
  ULERROR (*checkpickup)(HULINFO, SHORT, WORD*);
  ULERROR (*localrecfile)(HULINFO, const char*, WORD*);
  ULERROR (*recordfile)(HULINFO, const char*, char*);
  ULERROR (*setrecvdatafax)(HULINFO, WORD*);
  ULERROR (*resetvoiceafterfail)(HULINFO);
  ULERROR (*speakfile)(HULINFO, const char*, SHORT, SHORT, SHORT, char*);
  ULERROR (*gettouchtone)(HULINFO, SHORT*);
  ULERROR (*resetvoice)(HULINFO);
  ULERROR (*setdatamode)(HULINFO);
  ULERROR (*setsendfax)(HULINFO);
  ULERROR (*setrecvfax)(HULINFO);
  ULERROR (*waitfortouchtone)(HULINFO, SHORT, SHORT);
  ULERROR (*enabledring)(HULINFO, SHORT);
  ULERROR (*enablecallerid)(HULINFO, SHORT);
  ULERROR (*fileduration)(HULINFO, const char*, LONG*);
  ULERROR (*recordaswave)(HULINFO, WORD*);
  ULERROR (*onhook)(HULINFO);
  ULERROR (*initvoice)(HULINFO);
  ULERROR (*hardwarereset)(HULINFO);
  ULERROR (*callpbx)(HULINFO, const char*, SHORT, WORD*);
  ULERROR (*setsilencedetect)(HULINFO, SHORT);
  ULERROR (*dial)(HULINFO, SHORT, const char*);
  ULERROR (*beepdtmf)(HULINFO, const char*);
  ULERROR (*checkfaxcall)(HULINFO, WORD*);
  ULERROR (*startagain)(HULINFO);
  ULERROR (*setbeforesendfax)(HULINFO);
  ULERROR (*speakfiles)(HULINFO, const char (*)[VP_LISTNAMELEN], SHORT, SHORT, SHORT, SHORT, char*);
  ULERROR (*checkoffhook)(HULINFO, WORD*);
  ULERROR (*localbeep)(HULINFO);
  ULERROR (*checkcallerid)(HULINFO, WORD*);
  ULERROR (*checkdring)(HULINFO, WORD*);
  ULERROR (*modemtowaveinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*modemtowave)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  ULERROR (*localswitch)(HULINFO, SHORT);
  ULERROR (*hookflash)(HULINFO);
  ULERROR (*mute)(HULINFO, SHORT);
  ULERROR (*telreserved)(HULINFO);
  ULERROR (*teloffhook)(HULINFO);
  ULERROR (*teldialnumber)(HULINFO, const char*);
  ULERROR (*teldialdigit)(HULINFO, char);
  ULERROR (*telhangup)(HULINFO);
  ULERROR (*setvolume)(HULINFO, SHORT, SHORT);
  ULERROR (*wavetomodeminit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*wavetomodem)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  ULERROR (*localspeakfile)(HULINFO, const char*, SHORT, WORD*);
  ULERROR (*getfileformat)(HULINFO, const BYTE*, WORD*, DWORD*, WORD*);
  ULERROR (*localresetvoice)(HULINFO);
  ULERROR (*speakcollect)(HULINFO, char*);
  ULERROR (*telprepare)(HULINFO);
  ULERROR (*hold)(HULINFO, SHORT, SHORT, SHORT, SHORT);
  ULERROR (*setauxvolume)(HULINFO, SHORT, SHORT);
  ULERROR (*speakerphone)(HULINFO, SHORT);
  ULERROR (*privateonoff)(HULINFO, SHORT);
  ULERROR (*switchhandset)(HULINFO);
  ULERROR (*speakerphonekey)(HULINFO);

  // ---- The AT# engines (empty in other families) ----
  SHORT family;                                     // 3, 8 or 9
  ULERROR (*setbpsrate)(HULINFO, SHORT bits, SHORT flow);
  ULERROR (*stopaction)(HULINFO);
  ULERROR (*beforeplay)(HULINFO, SHORT bits);       // just before "AT#VTX"
  ULERROR (*checkcancel)(HULINFO);                  // at the start of every scan
  ULERROR (*sendcancel)(HULINFO);                   // stops a running play
  ULERROR (*waitforvcon)(HULINFO);                  // after a complete collection
  ULERROR (*recstop)(HULINFO);                      // stops voice receive
  ULERROR (*reccancelcheck)(HULINFO);               // the user's cancel while recording
  ULERROR (*lvbegin)(HULINFO, SHORT bits);          // the record engine's begin and end hooks
  ULERROR (*lvend)(HULINFO);
  SHORT flow;                                       // 0: the port's flow control
  const char* connect;                              // the reply to "AT#VTX"
  DWORD connectpause;                               // ms after it
  const char* aftertrace;                           // trace after the reply
  const char* endbytes;                             // after the last block
  SHORT endcount;
  bool wavefiles;                                   // WAVESUPPORT plays wave files
  bool logslist;                                    // the list engine logs its failures
  const char* chsize;                               // trace when a recording's tail cannot be cut
};

// The families' rows of the table, each defined in its family's folder:
// 3, 8 and 9 the AT# families (atvoice), 4 Cirrus, 5 Zyxel, 6 Sierra, 7, 10
// and 11 the IS-101 families.
extern const VPFAMILY VP_family3;
extern const VPFAMILY VP_family4;
extern const VPFAMILY VP_family5;
extern const VPFAMILY VP_family6;
extern const VPFAMILY VP_family7;
extern const VPFAMILY VP_family8;
extern const VPFAMILY VP_family9;
extern const VPFAMILY VP_family10;
extern const VPFAMILY VP_family11;

namespace vp {

// A slot that answers the same code whatever it is asked: a family's
// "cannot" is fixed<VPERR_NOTSUPPORTED, the slot's arguments...>.
template <ULERROR R, typename... A>
ULERROR fixed(HULINFO, A...) {
  return R;
}

}  // namespace vp

// The slots a family fills with its own P_dev<operation> routine (its
// recording and local switch named apart), in the order of the record: the
// first of its row.
#define VP_FAMILY_SLOTS(P, recordfn, localswitchfn)                        \
  .timer = P##_devtimer,                                                  \
  .beep = P##_devbeep,                                                    \
  .checkpickup = P##_devcheckpickup,                                      \
  .localrecfile = P##_devlocalrecfile,                                    \
  .recordfile = recordfn,                                                 \
  .setrecvdatafax = P##_devsetrecvdatafax,                                \
  .resetvoiceafterfail = P##_devresetvoiceafterfail,                      \
  .speakfile = P##_devspeakfile,                                          \
  .gettouchtone = P##_devgettouchtone,                                    \
  .resetvoice = P##_devresetvoice,                                        \
  .setdatamode = P##_devsetdatamode,                                      \
  .setsendfax = P##_devsetsendfax,                                        \
  .setrecvfax = P##_devsetrecvfax,                                        \
  .waitfortouchtone = P##_devwaitfortouchtone,                            \
  .enabledring = P##_devenabledring,                                      \
  .enablecallerid = P##_devenablecallerid,                                \
  .fileduration = P##_devfileduration,                                    \
  .recordaswave = P##_devrecordaswave,                                    \
  .onhook = P##_devonhook,                                                \
  .initvoice = P##_devinitvoice,                                          \
  .hardwarereset = P##_devhardwarereset,                                  \
  .callpbx = P##_devcallpbx,                                              \
  .setsilencedetect = P##_devsetsilencedetect,                            \
  .dial = P##_devdial,                                                    \
  .beepdtmf = P##_devbeepdtmf,                                            \
  .checkfaxcall = P##_devcheckfaxcall,                                    \
  .startagain = P##_devstartagain,                                        \
  .setbeforesendfax = P##_devsetbeforesendfax,                            \
  .speakfiles = P##_devspeakfiles,                                        \
  .checkoffhook = P##_devcheckoffhook,                                    \
  .localbeep = P##_devlocalbeep,                                          \
  .checkcallerid = P##_devcheckcallerid,                                  \
  .checkdring = P##_devcheckdring,                                        \
  .modemtowaveinit = P##_devmodemtowaveinit,                              \
  .modemtowave = P##_devmodemtowave,                                      \
  .localswitch = localswitchfn,                                           \
  .hookflash = P##_devhookflash,                                          \
  .mute = P##_devmute,                                                    \
  .telreserved = P##_devtelreserved,                                      \
  .teloffhook = P##_devteloffhook,                                        \
  .teldialnumber = P##_devteldialnumber,                                  \
  .teldialdigit = P##_devteldialdigit,                                    \
  .telhangup = P##_devtelhangup,                                          \
  .setvolume = P##_devsetvolume,                                          \
  .wavetomodeminit = P##_devwavetomodeminit,                              \
  .wavetomodem = P##_devwavetomodem,                                      \
  .localspeakfile = P##_devlocalspeakfile,                                \
  .getfileformat = P##_devgetfileformat,

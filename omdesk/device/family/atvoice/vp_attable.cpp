// The slots of the AT# families 3 (RVP_), 8 (UP_) and 9 (PP_): their rows of
// the dispatch table of vp_dispatch.cpp, with the steps and the differences
// that their shared play, scan and record engines look up. The slots they
// leave empty answer 0.
#include "vpfamily.h"
#include "vpvoice.h"
#include "cmport.h"

namespace {

// Families 8 and 9 route local voice to the handset with their local switch.
ULERROR UP_switchhandset(HULINFO ctx) { return UP_devlocalswitch(ctx, 1); }
ULERROR PP_switchhandset(HULINFO ctx) { return PP_devlocalswitch(ctx, 1); }

}  // namespace

// The slots every AT# family fills with its own P_dev<operation> routine.
#define VP_AT_SLOTS(P) \
    .timer = P##_devtimer,                              \
    .beep = P##_devbeep,                                \
    .checkpickup = P##_devcheckpickup,                  \
    .localrecfile = P##_devlocalrecfile,                \
    .recordfile = P##_devrecfile,                       \
    .setrecvdatafax = P##_devsetrecvdatafax,            \
    .resetvoiceafterfail = P##_devresetvoiceafterfail,  \
    .speakfile = P##_devspeakfile,                      \
    .gettouchtone = P##_devgettouchtone,                \
    .resetvoice = P##_devresetvoice,                    \
    .setdatamode = P##_devsetdatamode,                  \
    .setsendfax = P##_devsetsendfax,                    \
    .setrecvfax = P##_devsetrecvfax,                    \
    .waitfortouchtone = P##_devwaitfortouchtone,        \
    .enabledring = P##_devenabledring,                  \
    .enablecallerid = P##_devenablecallerid,            \
    .fileduration = P##_devfileduration,                \
    .recordaswave = P##_devrecordaswave,                \
    .onhook = P##_devonhook,                            \
    .initvoice = P##_devinitvoice,                      \
    .hardwarereset = P##_devhardwarereset,              \
    .callpbx = P##_devcallpbx,                          \
    .setsilencedetect = P##_devsetsilencedetect,        \
    .dial = P##_devdial,                                \
    .beepdtmf = P##_devbeepdtmf,                        \
    .checkfaxcall = P##_devcheckfaxcall,                \
    .startagain = P##_devstartagain,                    \
    .setbeforesendfax = P##_devsetbeforesendfax,        \
    .speakfiles = P##_devspeakfiles,                    \
    .checkoffhook = P##_devcheckoffhook,                \
    .localbeep = P##_devlocalbeep,                      \
    .checkcallerid = P##_devcheckcallerid,              \
    .checkdring = P##_devcheckdring,                    \
    .modemtowaveinit = P##_devmodemtowaveinit,          \
    .modemtowave = P##_devmodemtowave,                  \
    .localswitch = P##_devlocalswitch,                  \
    .hookflash = P##_devhookflash,                      \
    .mute = P##_devmute,                                \
    .telreserved = P##_devtelreserved,                  \
    .teloffhook = P##_devteloffhook,                    \
    .teldialnumber = P##_devteldialnumber,              \
    .teldialdigit = P##_devteldialdigit,                \
    .telhangup = P##_devtelhangup,                      \
    .setvolume = P##_devsetvolume,                      \
    .wavetomodeminit = P##_devwavetomodeminit,          \
    .wavetomodem = P##_devwavetomodem,                  \
    .localspeakfile = P##_devlocalspeakfile,            \
    .getfileformat = P##_devgetfileformat,

// The AT# engines' steps, each family's own P_<step>.
#define VP_AT_ENGINE_SLOTS(P) \
    .setbpsrate = P##_devsetbpsrate,                    \
    .stopaction = P##_devstopaction,                    \
    .beforeplay = P##_beforeplay,                       \
    .checkcancel = P##_checkcancel,                     \
    .sendcancel = P##_sendcancel,                       \
    .waitforvcon = P##_waitforvcon,                     \
    .recstop = P##_recstop,                             \
    .reccancelcheck = P##_reccancelcheck,               \
    .lvbegin = P##_lvbegin,                             \
    .lvend = P##_lvend,

const VPFAMILY VP_family3 = {
    VP_AT_SLOTS(RVP)
    .localresetvoice = RVP_devlocalresetvoice,
    .speakcollect = RVP_devspeakcollect,
    .telprepare = RVP_devtelprepare,
    .hold = RVP_devhold,
    .setauxvolume = RVP_devsetauxvolume,
    .speakerphone = RVP_devspeakerphone,
    .switchhandset = RVP_devswitchhandset,
    .speakerphonekey = RVP_devspeakerphonekey,
    .family = 3,
    VP_AT_ENGINE_SLOTS(RVP)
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
    VP_AT_SLOTS(UP)
    .localresetvoice = ULV_devresetvoice,
    .switchhandset = UP_switchhandset,
    .family = 8,
    VP_AT_ENGINE_SLOTS(UP)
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
    VP_AT_SLOTS(PP)
    .localresetvoice = PP_devlocalresetvoice,
    .switchhandset = PP_switchhandset,
    .family = 9,
    VP_AT_ENGINE_SLOTS(PP)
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

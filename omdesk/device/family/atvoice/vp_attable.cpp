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
    VP_FAMILY_SLOTS(RVP, RVP_devrecfile, RVP_devlocalswitch)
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
    VP_FAMILY_SLOTS(UP, UP_devrecfile, UP_devlocalswitch)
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
    VP_FAMILY_SLOTS(PP, PP_devrecfile, PP_devlocalswitch)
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

// The slots of the Sierra family 6 (vpsierra.h): its row of the dispatch
// table of vp_dispatch.cpp. Private mode is this family's alone; its
// speaker-phone key routine has no slot (the line timer switches the speaker
// phone on). The slots it leaves empty answer 0.
#include "vpfamily.h"
#include "vpsierra.h"

const VPFAMILY VP_family6 = {
    VP_FAMILY_SLOTS(SVP, SVP_devrecordfile, SVP_devlocalswitch)
    .localresetvoice = SVP_devlocalresetvoice,
    .privateonoff = SVP_devprivateonoff,
    .switchhandset = SVP_devlocalswitchhandset,
};

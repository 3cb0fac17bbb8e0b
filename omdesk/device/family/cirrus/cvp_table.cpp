// The slots of the Cirrus family 4 (vpcirrus.h): its row of the dispatch
// table of vp_dispatch.cpp. The slots it leaves empty answer 0.
#include "vpcirrus.h"
#include "vpfamily.h"

const VPFAMILY VP_family4 = {
    VP_FAMILY_SLOTS(CVP, CVP_devrecordfile, CVP_devlocalswitch)
    .localresetvoice = CVP_devlocalresetvoice,
    .switchhandset = CVP_devlocalswitchhandset,
};

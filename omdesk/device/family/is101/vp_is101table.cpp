// The slots of the IS-101 families 7, 10 and 11 (vpis101.h): their rows of
// the dispatch table of vp_dispatch.cpp. The slots they leave empty answer 0.
#include "vpfamily.h"
#include "vpis101.h"

const VPFAMILY VP_family7 = {
    VP_FAMILY_SLOTS(AVP, AVP_devrecordfile, ALV_devswitch)
    .localresetvoice = AVP_devlocalresetvoice,
};

const VPFAMILY VP_family10 = {
    VP_FAMILY_SLOTS(XP, XP_devrecordfile, XLV_devswitch)
    .localresetvoice = XP_devlocalresetvoice,
    .speakerphone = XP_devspeakerphone,
};

const VPFAMILY VP_family11 = {
    VP_FAMILY_SLOTS(XA, XA_devrecordfile, XALV_devswitch)
    .localresetvoice = XA_devlocalresetvoice,
    .speakerphone = XA_devspeakerphone,
};

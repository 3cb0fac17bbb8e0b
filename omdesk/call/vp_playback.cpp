// The owner's message playback menu and the unheard-message queries of the voice log.
#include "vpmail.h"

ULERROR VP_playmessages(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_sendvoice(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_vlogfindtotal(HULINFO, SHORT, SHORT, LONG*, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_vlognewexist(HULINFO, SHORT, SHORT*) { return ULERR_NOTBUILT; }


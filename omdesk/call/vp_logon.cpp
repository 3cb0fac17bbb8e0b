// The logon of a call to a mailbox, and the mailbox and fax-back passwords.
#include "vpmail.h"

ULERROR VP_loadlogonparm(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_logon(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_askpassword(HULINFO, SHORT, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_askfaxbackpassword(HULINFO) { return ULERR_NOTBUILT; }


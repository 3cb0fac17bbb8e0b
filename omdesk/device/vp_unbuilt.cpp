// The family routines this version does not have yet. Each answers the
// not-built error (never 0), so a caller never takes the missing work for
// done; a routine leaves this file when it is built.
#include "vpdispatch.h"

// Local voice through the modem.
ULERROR RVP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devswitchhandset(HULINFO) { return VPERR_NOTBUILT; }

// Family 6's speaker-phone training: the family is not in this version.
ULERROR SLV_maketrainfile(HULINFO, const char*) { return VPERR_NOTBUILT; }

// The family routines this version does not have yet. Each answers the
// not-built error (never 0), so a caller never takes the missing work for
// done; a routine leaves this file when it is built.
#include "vpdispatch.h"

// Family 6's speaker-phone training: the family is not in this version.
ULERROR SLV_maketrainfile(HULINFO, const char*) { return VPERR_NOTBUILT; }

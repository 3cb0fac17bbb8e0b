// Class 2 fax receive on an answered call: the negotiation reports, each
// page after AT+FDR into its own page file, the post-page report (+FET) to
// the next page, the next document or the end.
#pragma once

#include "c2send.h"
#include "cmpagerecv.h"

ULERROR C2_recvfax(HULINFO ctx, const char* name, SHORT* pages);
ULERROR C2_getdcs(HULINFO ctx, char fields[][C2_FIELDLEN]);
ULERROR CM_recvdata(HULINFO ctx, const char* name, SHORT* quality);
ULERROR C2_checkrecvterm(HULINFO ctx);

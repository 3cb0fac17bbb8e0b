// Class 2 session set-up: the capability query at initialisation, receive
// readiness (receive on, local id, receive capabilities), the port before a
// session, and the resets that bring the modem back to a clean Class 2 idle
// state after a send or a receive.
#pragma once

#include "cmatcmd.h"

#define C2_GROUPS 8        // +FDCC subparameters VR, BR, WD, LN, DF, EC, BF, ST
#define C2_GROUPLEN 10     // one group text with its zero

typedef struct C2RANGES {
  SHORT min[C2_GROUPS];
  SHORT max[C2_GROUPS];
} C2RANGES;

ULERROR C2_init(HULINFO ctx);
ULERROR C2_getmaxrates(HULINFO ctx, C2RANGES* ranges);
ULERROR C2_splitranges(HULINFO ctx, char groups[C2_GROUPS][C2_GROUPLEN]);
ULERROR C2_get30(HULINFO ctx, const char* group, SHORT* minimum, SHORT* maximum);
ULERROR C2_checkranges(HULINFO ctx, C2RANGES* ranges);
ULERROR C2_selectclass(HULINFO ctx);
ULERROR C2_setreceive(HULINFO ctx);
ULERROR C2_setcapabilities(HULINFO ctx, SHORT vr);
ULERROR C2_setresolution(HULINFO ctx, SHORT vr);
ULERROR C2_setup(HULINFO ctx, SHORT flow);
ULERROR C2_initpartmodem(HULINFO ctx);
ULERROR C2_resetmodem(HULINFO ctx);
ULERROR C2_resetaftersendok(HULINFO ctx);
ULERROR C2_resetaftersendfail(HULINFO ctx);
ULERROR C2_resetafterrecvok(HULINFO ctx);
ULERROR C2_resetafterrecvfail(HULINFO ctx);

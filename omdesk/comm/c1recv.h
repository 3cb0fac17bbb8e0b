// Class 1 fax receive: the program's own T.30 procedure as the answering
// station (CSI/DIS, DCS, TCF check, CFR/FTT, pages with MCF/RTN, MPS, EOM
// and the procedure interrupts, DCN).
#pragma once

#include "c1hdlc.h"
#include "cmpagerecv.h"

ULERROR C1_recvfax(HULINFO ctx, const char* name, SHORT* pages);
ULERROR C1_setframe(HULINFO ctx);
ULERROR C1_sendDIS(HULINFO ctx);
ULERROR C1_getDCS(HULINFO ctx, SHORT* nodcs);
ULERROR C1_gettraining(HULINFO ctx, SHORT* fail);
ULERROR C1_sendCFR(HULINFO ctx, SHORT ok);
ULERROR C1_recvdata(HULINFO ctx, const char* name, SHORT* quality);
ULERROR C1_getEOP(HULINFO ctx, SHORT* fcf);
ULERROR C1_sendMCF(HULINFO ctx, SHORT good);
ULERROR C1_waitDCN(HULINFO ctx);
ULERROR C1_sendDCN2(HULINFO ctx);
ULERROR C1_recvend(HULINFO ctx);
ULERROR C1_hangup(HULINFO ctx);
// The TCF verdict: good when bytes came, bytes x 100 / expected reaches
// the length percentage and zeros x 100 / bytes the zero percentage.
SHORT C1_judgetraining(LONG bytes, LONG zeros, LONG expected, SHORT lengthpercent, SHORT zeropercent);

// Class 1 fax send: the program's own T.30 procedure as the calling station
// (DIS wait, TSI/DCS/TCF training with step-down, pages, post-page
// exchange, DCN). C1_sendfax, C1_sendEOP and C1_getMCF are declared with the
// page sender (cmpagesend.h).
#pragma once

#include "cmpagesend.h"

// Status of C1_finddis: 1 a DIS (frame and length out), -1 .. -5 none.
SHORT C1_finddis(HULINFO ctx, BYTE* frame, SHORT* length);
ULERROR C1_sendTSI(HULINFO ctx);
ULERROR C1_sendDCS(HULINFO ctx);
ULERROR C1_sendtraining(HULINFO ctx);
// answer: 1 CFR, 2 FTT, 3 another final frame, 4 none.
ULERROR C1_getCFR(HULINFO ctx, SHORT* answer);
ULERROR C1_sendDCN(HULINFO ctx);

// KOVLANG texts of the status lines.
#define CM_TEXTRATE 4623     // "Rate : "
#define CM_TEXTREMOTE 4624   // "Remote : "

// Class 2 fax send: the modem runs T.30; the program dials, reads the
// remote's reports (+FCSI, +FDCS), sends each page after AT+FDT with its
// header line, ends it with AT+FET= and follows the post-page report. The
// +F report reader is shared with the receive side.
#pragma once

#include "cmpagesend.h"

#define C2_FIELDS 8
#define C2_FIELDLEN 40

ULERROR C2_sendfax(HULINFO ctx, BATCHINFO* job, SHORT dial);
ULERROR C2_checktermination(HULINFO ctx);
ULERROR C2_setminline(void);
ULERROR C2_parseresponse(HULINFO ctx, const char* name, SHORT maximum, char fields[][C2_FIELDLEN], SHORT* count);

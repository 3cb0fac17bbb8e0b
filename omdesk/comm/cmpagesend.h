// Page data transmission in both fax classes: the page header line, the
// coded lines of a page file padded to the minimum line length, DLE doubled
// and converted between normal and fine resolution, the end of page; and the
// small Class 1 steps around a page (post-page retries, resets after a send).
#pragma once

#include "c1hdlc.h"
#include "convert/ce_text.h"
#include "kovce.h"
#include "kovvq.h"

#define CM_HEADERTEXT 384
#define CM_HEADERCODED 28672

// The header block of a send session: the header text, then the coded
// header lines (CM_headerlength bytes), later reused for each coded line.
typedef struct CMSENDHEADER {
  char text[CM_HEADERTEXT];
  BYTE coded[CM_HEADERCODED];
} CMSENDHEADER;

extern CMSENDHEADER* CM_sendheader;  // the block of the running send session
extern SHORT CM_headerlength;
extern LONG CM_pagetotal;
extern LONG CM_pageextra;
extern LONG CM_pagesent;
extern SHORT CM_linelength;
extern SHORT CM_pagessent;           // pages sent by the last send session

// Allocates and frees a session's header block (CM_sendheader).
ULERROR CM_sendheaderalloc(HULINFO ctx);
ULERROR CM_sendheaderfree(HULINFO ctx);

// Renders the header text into the coded header (CM_headerlength). This is
// the one seam between the senders and the text renderer: a page goes out
// without its header line when the renderer fails (traced "no header = ").
ULERROR CM_renderheader(HULINFO ctx, TEXTEXP* te, SHORT fine);

ULERROR CM_senddata(HULINFO ctx, const char* name, SHORT fine);
ULERROR C1_senddata(HULINFO ctx, TEXTEXP* te, const char* name, const char* date, SHORT page, SHORT last,
                    SHORT fine);
ULERROR C2_connect(HULINFO ctx);
ULERROR CM_readline(HULINFO ctx, CLINEINFO* ci, BYTE* line, SHORT* length, SHORT* end);
ULERROR CM_makeheader(HULINFO ctx, char* text, const char* date, SHORT page);
ULERROR CM_sessionreport(HULINFO ctx);
ULERROR C1_endpage(HULINFO ctx, SHORT last, SHORT* retrain);
ULERROR C1_manualsend(HULINFO ctx, BATCHINFO* job);
ULERROR C1_resetaftersendok(HULINFO ctx);
// rc: the failure; a lost call (8123) leaves the modem in command mode, so
// no data phase is ended.
ULERROR C1_resetaftersendfail(HULINFO ctx, ULERROR rc = 0);

// The Class 1 post-page steps (with the send session).
ULERROR C1_sendEOP(HULINFO ctx, SHORT last);
ULERROR C1_getMCF(HULINFO ctx, SHORT* retrain);
ULERROR C1_sendfax(HULINFO ctx, BATCHINFO* job, SHORT dial);

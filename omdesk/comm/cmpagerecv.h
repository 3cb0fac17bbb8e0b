// Received page data: the byte stream of a page from the modem (DLE escaped,
// ended by DLE ETX) unstuffed, brought into the program's bit order, cut into
// coded lines at the EOLs, each line checked, written to the page file in
// 2048-byte pieces, counted and judged. Both fax classes use it.
#pragma once

#include "cmatcmd.h"

#define CM_RECVBUF 2048

// Quality of a received page.
#define CM_QUALITYBAD 0
#define CM_QUALITYGOOD 1
#define CM_QUALITYSHORT 2   // fewer than 10 lines

// The received-page work block of a receive session.
typedef struct CMRECVWORK {
  BYTE data[CM_RECVBUF];    // page data waiting to be written
  BYTE line[CM_RECVBUF];    // the current coded line
  TIFFINFO info;            // description of the page being received
  TIFFFILE file;            // the open page file
} CMRECVWORK;

extern CMRECVWORK* CM_recvwork;  // null outside a receive session
extern SHORT CM_savefill;        // bytes in the page data buffer
extern LONG CM_ctotal;           // page data bytes written to the page file
extern SHORT CM_linefill;        // bytes in the line buffer
extern SHORT CM_linestart;       // bit offset where the current line's codes start
extern SHORT CM_firsteol;        // 1 until the first EOL
extern SHORT CM_linecount;       // lines of the page
extern SHORT CM_badlines;        // bad lines of the page

ULERROR CM_recvalloc(HULINFO ctx);
ULERROR CM_recvfree(HULINFO ctx);
ULERROR CM_recvinit(HULINFO ctx);
ULERROR CM_recvprocess(HULINFO ctx, SHORT* quality);
ULERROR CM_recvgetbyte(HULINFO ctx, BYTE* byte, SHORT* end);
ULERROR CM_decodeline(HULINFO ctx, const BYTE* line, SHORT count, SHORT startbit, SHORT* bad);
ULERROR CM_savebytes(HULINFO ctx, const BYTE* bytes, SHORT count);
ULERROR CM_savewhere(HULINFO ctx);
ULERROR CM_isrtc(const BYTE* bytes, SHORT bitoffset, SHORT* flag);
// The verdict on a page of `lines` lines of which `bad` are bad, with the
// country parameters 18 and 19 and the final resolution.
SHORT CM_judgepage(SHORT lines, SHORT bad, SHORT minparm, SHORT percentparm, SHORT resolution);

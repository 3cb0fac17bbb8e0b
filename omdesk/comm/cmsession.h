// The state a fax call shares between its parts (FXSESSION: class, rates,
// resolution, scan-line times, remote id, the Class 1 negotiation) and the
// progress of the transfer that the status window shows (CMSTATUS).
#pragma once

#include "kovul.h"

// FXSESSION: one record for the program (values at program start in
// brackets). The negotiated fields keep the previous call's values until a
// call rewrites them.
typedef struct FXSESSION {
  SHORT CM_class;            // fax class in use, 1 or 2 [1]
  SHORT CM_reversebits;      // 1: received page bytes are bit-reversed [0]
  SHORT CM_finemode;         // Class 2 vertical resolution: 0 normal, 1 fine [0]
  SHORT CM_faxrate;          // bit/s, 2400 x (BR + 1) [2400]
  SHORT CM_bitrate;          // Class 2 BR code 0-5 [3]
  SHORT CM_remotefill;       // remote minimum scan-line time code 0-7
  SHORT CM_finalfill;        // scan-line time code used in the call
  SHORT CM_finalresolution;  // 0 normal, 1 fine
  SHORT CM_minlinebytes;     // minimum bytes of one coded line [24]
  SHORT CM_maxfaxrecvrate;   // highest receive rate, BR code 0-5 [3]
  SHORT CM_maxfaxsendrate;   // highest send rate, BR code 0-5 [3]
  SHORT C1_recvindex;        // Class 1: highest AT+FRM=? modulation index [0: not asked]
  SHORT C1_sendindex;        // Class 1: the same for AT+FTM=? [0]
  char CM_remoteid[32];      // remote station id, blanks stripped
  SHORT C1_finalrate;        // Class 1 modulation in use, index 1-12
  SHORT C1_v17send;
  SHORT C1_v17recv;
  SHORT C1_v17remote;
  SHORT C1_lowrate;
  SHORT C1_highrate;
  SHORT C1_remoteresolution;
  SHORT C1_appresolution;
  SHORT C1_finallength;
  SHORT C1_finalwidth;
  SHORT C1_twodim;
} FXSESSION;

// CMSTATUS: the progress of the current transfer (one record).
typedef struct CMSTATUS {
  LONG CM_totalfilesize;     // page data size of the job being sent
  LONG CM_bytesdone;         // bytes transferred in this call
  SHORT CM_pagenum;          // current page, from 1
  SHORT CM_numpages;         // pages of the job being sent
  char CM_stationid[60];     // station named in the status window
  SHORT CM_nostatus;         // 1: the abort poll shows nothing and reports no abort
  union {
    SHORT CM_nokeyabort;     // nonzero: the abort poll does nothing at all
    SHORT CM_noabortcheck;   // its older name, kept while code still uses it
  };
  SHORT CM_percent;          // share of the current page sent, 0-100
  LONG CM_elapsed;           // seconds of the transfer, 0 when no page was sent
} CMSTATUS;

extern FXSESSION CM_session;
extern CMSTATUS CM_status;

// What CM_sessionreset puts back.
#define CM_RESETRUN 0   // both records as at program start (start-up, tests)
#define CM_RESETSEND 1  // the start of a send: remote id, page 1, bytes and percent 0
#define CM_RESETRECV 2  // the start of a receive: remote id, page 1, bytes 0, 2400 bit/s, normal resolution

// The one reset of the fax session and the transfer progress.
void CM_sessionreset(SHORT scope);

// Progress modes of the abort poll (status text n is KOVLANG 810 + n).
#define CM_MODENONE 0
#define CM_MODESENDING 1
#define CM_MODERECEIVING 2
#define CM_MODESENDHANDSHAKE 3
#define CM_MODESENDCONFIRM 4
#define CM_MODEDIALING 5
#define CM_MODESENDDONE 8
#define CM_MODEINIT 13
#define CM_MODERECVHANDSHAKE 15
#define CM_MODERECVCONFIRM 16
#define CM_MODERECVDONE 17

#define CM_PAGELABEL 892  // KOVLANG "Fax received at %s Page %d"

// The progress line of a mode, built from its status text and CMSTATUS into
// out (80 bytes); sets *traced to 1 for a mode whose update the poll traces.
void CM_progressline(SHORT mode, const char* statustext, char* out, SHORT* traced);

// The page description of the page being received; the receive code points
// it at the description in its work block while a receive runs.
extern TIFFINFO* CM_recvpageinfo;

// Labels the page being received: document name "Fax received at <date>
// Page <n>", software name the remote id.
ULERROR CM_recvpagelabel(HULINFO ctx);

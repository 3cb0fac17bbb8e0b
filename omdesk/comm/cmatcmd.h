// The AT command engine: commands sent a character at a time, replies
// collected in the port's receive buffer and waited for with a limit in whole
// seconds, polling the user's abort.
#pragma once

#include "cmport.h"

#define CM_MAXCOMMAND 78     // characters of a command without its carriage return
#define CM_REPLYLEN 20       // one entry of a reply set, with its zero
#define CM_NOREPLY ((SHORT)-1)  // index of a wait that saw none of its replies (65535)
#define CM_LINELEN 80        // characters of one answer line of CM_getcommandreply

// CMREPLYSET, a reply set built by the caller: N entries CMREPLY of
// CM_REPLYLEN characters, each a zero-terminated reply text matched anywhere
// in the receive buffer. The waits take it with its count.
typedef char CMREPLY[CM_REPLYLEN];
typedef const CMREPLY* CMREPLYSET;

// The delay-loop constant: empty-loop iterations per millisecond, 0 until
// CM_timecounter has measured it (the value and the call that measures it
// share one name elsewhere; here the value is CM_timecount).
extern LONG CM_timecount;

ULERROR CM_sendcommand(HULINFO ctx, const char* command);
ULERROR CM_sendcommandok(HULINFO ctx, const char* command);
ULERROR CM_sendlongcommand(HULINFO ctx, const char* command, SHORT seconds);
ULERROR CM_testcommand(HULINFO ctx, const char* command, SHORT* supported);
ULERROR CM_sendexpect(HULINFO ctx, const char* command, const char* reply, SHORT seconds, SHORT* found);
ULERROR CM_match(HULINFO ctx, const char* reply, SHORT seconds, SHORT* found);
ULERROR CM_waitforreply(HULINFO ctx, CMREPLYSET set, SHORT n, SHORT seconds, SHORT* index);
ULERROR CM_sendwaitforreply(HULINFO ctx, const char* command, CMREPLYSET set, SHORT n, SHORT seconds,
                            SHORT* index);
ULERROR CM_findstring(HULINFO ctx, const char* buffer, const char* text, SHORT length, SHORT* position);
// out holds CM_LINELEN + 1 bytes.
ULERROR CM_getcommandreply(HULINFO ctx, const char* command, char* out);
ULERROR CM_dumpbuffer(HULINFO ctx);
ULERROR CM_waitquiet(HULINFO ctx, SHORT total, SHORT quiet);
ULERROR CM_drainread(HULINFO ctx, SHORT* count);
ULERROR CM_sendbytes(HULINFO ctx, const char* bytes, SHORT count);
// out holds 2 x count bytes.
ULERROR CM_stuffdle(HULINFO ctx, const char* in, char* out, SHORT count, SHORT* length);
ULERROR CM_sleep(HULINFO ctx, DWORD ms);
ULERROR CM_timecounter(HULINFO ctx);  // measures CM_timecount once

// Kept in the engine though nothing calls them.
ULERROR CM_sendnodelay(HULINFO ctx, const char* command);
ULERROR CM_sendnodelayok(HULINFO ctx, const char* command);
ULERROR CM_sendnodelaylong(HULINFO ctx, const char* command, SHORT seconds);
ULERROR CM_sendslow(HULINFO ctx, const char* command);
ULERROR CM_sendslowok(HULINFO ctx, const char* command);
ULERROR CM_sendwaitline(HULINFO ctx, const char* command, SHORT seconds);
ULERROR CM_waitforpattern(HULINFO ctx, const char* text1, SHORT length1, const char* text2, SHORT length2,
                          SHORT seconds, SHORT* which);
ULERROR CM_sendexpectquiet(HULINFO ctx, const char* command, const char* reply, SHORT seconds);

// The pager call and its job: the modem-dial method, where number and
// message go out in one dial string, the voice method, and the queue
// job that places one call and ends its record.
#include "vpjob.h"

#include <cstdio>

#include "cmatcmd.h"
#include "cmmodem.h"
#include "omshell.h"
#include "vpcallint.h"
#include "vpdispatch.h"
#include "vpvoice.h"

namespace {

constexpr SHORT kWaitSeconds = 60;

struct Outcome {
  const char* reply;
  ULERROR rc;
};
// In the order the replies are looked for.
constexpr Outcome kReplies[] = {
    {"VCON", 0},          {"OK", 0},           {"RING\r\n", 8113},    {"NO CARRIER\r\n", 8114},
    {"ERROR\r\n", 8119},  {"1200\r\n", 8115},  {"DIALTONE\r\n", 8116}, {"BUSY\r\n", 8117},
    {"NOANSWER\r\n", 8118}, {"2400\r\n", 8115}, {"4800\r\n", 8115},    {"9600\r\n", 8115},
    {"19200\r\n", 8115},
};
constexpr SHORT kReplyCount = sizeof kReplies / sizeof kReplies[0];
constexpr ULERROR kNoReply = 8111;
constexpr UINT kTxtCallingPager = 4709;  // "Calling Pager"

}  // namespace

ULERROR VP_dialpager(HULINFO ctx, SHORT tone, const char* number, const char* text) {
  // A job file is outside input: anything but dialling characters (a ';'
  // above all) would let it steer the modem.
  if (VP_checkdialstring(number, CM_MAXCOMMAND) || VP_checkdialstring(text, CM_MAXCOMMAND))
    return ULERR_OPTION;
  char command[CM_MAXCOMMAND + 2];
  const int n = std::snprintf(command, sizeof command, "%s%s%s;", tone ? "ATDT" : "ATDP", number, text);
  if (n > CM_MAXCOMMAND) return ULERR_OPTION;
  UL_errdebugstring(ctx, "DIAL = ", command);
  CMREPLY set[kReplyCount];
  for (SHORT i = 0; i < kReplyCount; ++i) std::snprintf(set[i], sizeof set[i], "%s", kReplies[i].reply);
  CM_devpurge(ctx);
  ULERROR rc = CM_sendcommand(ctx, command);
  SHORT index = CM_NOREPLY;
  if (!rc) rc = CM_waitforreply(ctx, set, kReplyCount, kWaitSeconds, &index);
  if (!rc) rc = index >= 0 && index < kReplyCount ? kReplies[index].rc : kNoReply;
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

namespace {

// Method 0: a voice call, then the message as touch tones.
ULERROR voice_page(HULINFO ctx, const char* number, const char* text, bool* detection) {
  ULERROR rc = VP_devsetsilencedetect(ctx, 1);
  if (rc) return rc;
  *detection = true;
  rc = VP_devdial(ctx, OM_global.TOUCHTONE, number);
  if (!rc) rc = VP_devbeepdtmf(ctx, text);
  return rc;
}

}  // namespace

ULERROR VP_callpager(HULINFO ctx, const char* number, const char* text) {
  UL_errdebugstring(ctx, "call pager message = ", text);
  bool detection = false;
  ULERROR rc = VP_showlang(ctx, kTxtCallingPager);
  if (!rc) rc = VP_devresetvoice(ctx);
  if (!rc) rc = OM_global.PAGERMETHOD == 0 ? voice_page(ctx, number, text, &detection)
                                           : VP_dialpager(ctx, OM_global.TOUCHTONE, number, text);
  if (rc) UL_errmsg(ctx, "VP_callpager", rc);
  // A failed page must not leave the line off hook either.
  const ULERROR hung = CM_hangup(ctx);
  const ULERROR reset = VP_devresetvoice(ctx);
  if (detection) VP_devsetsilencedetect(ctx, 0);
  if (!rc) rc = hung ? hung : reset;
  return rc;
}

ULERROR VP_processpager(HULINFO ctx, QUEUEREC* rec) {
  char number[VP_JOBTEXT] = {}, text[VP_JOBTEXT] = {};
  ULERROR rc = VP_readpagerjob(ctx, rec->jobfile, number, text);
  if (!rc) {
    std::snprintf(rec->faxnumber, sizeof rec->faxnumber, "%.50s", number);
    rec->totalpages = 1;
    rc = VP_callpager(ctx, number, text);
  }
  if (rc) UL_errmsg(ctx, "VP_processpager", rc);
  const ULERROR ended = VP_endpagerjob(ctx, rec, rc);
  return rc ? rc : ended;
}

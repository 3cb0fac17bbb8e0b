// The modem-dial method of a pager call: number and message go out in one
// dial string and the modem's reply decides the outcome.
#include "vpjob.h"

#include <cstdio>

#include "cmatcmd.h"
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

// Class 1 start-up: the modulations the modem lists for AT+FRM=? and
// AT+FTM=? (asked once per run), the rate limits they give with the user's
// maximum rates, and the port and fax class set before a session.
#include "cminternal.h"

#include <cstdio>

const C1MODULATION C1_modtable[C1_MODULATIONS] = {
    {"3", 0, 0},  {"24", 0, 0},  {"48", 1, 0},  {"72", 2, 0},   {"73", 2, 1},   {"74", 2, 1},  {"96", 3, 0},
    {"97", 3, 1}, {"98", 3, 1},  {"121", 4, 1}, {"122", 4, 1},  {"145", 5, 1},  {"146", 5, 1}};

namespace {

// The highest modulation (index 12 down to 2) whose number the answer to
// the query lists; 1 when none is listed.
ULERROR ask_modulations(HULINFO ctx, const char* command, SHORT* index) {
  ULERROR rc = CM_sendlongcommand(ctx, command, 5);
  if (rc) return rc;
  *index = 1;
  for (SHORT i = 12; i >= 2; --i) {
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, C1_modtable[i].text, CM_where, &pos);
    if (pos >= 0) {
      *index = i;
      break;
    }
  }
  return 0;
}

// The rate step of a modulation, limited by a maximum rate setting (0: no
// limit, n: at most step n - 1), never below 0.
SHORT limited_step(SHORT index, SHORT setting) {
  SHORT step = C1_modtable[index < 0 ? 0 : index > 12 ? 12 : index].step;
  if (setting != 0 && step > setting - 1) step = static_cast<SHORT>(setting - 1);
  return step < 0 ? 0 : step;
}

}  // namespace

// The highest receive (AT+FRM=?) and send (AT+FTM=?) modulations.
ULERROR C1_getmodulations(HULINFO ctx) {
  ULERROR rc = ask_modulations(ctx, "AT+FRM=?", &CM_session.C1_recvindex);
  return rc ? rc : ask_modulations(ctx, "AT+FTM=?", &CM_session.C1_sendindex);
}

ULERROR C1_init(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=1");
  if (rc == 0 && CM_session.C1_recvindex < 1) rc = C1_getmodulations(ctx);
  if (rc) {
    UL_errmsg(ctx, "C1_init", rc);
    return rc;
  }
  CM_session.CM_maxfaxrecvrate = limited_step(CM_session.C1_recvindex, CM_settings.MAXFAXRECVRATE);
  CM_session.C1_v17recv = CM_session.CM_maxfaxrecvrate == 4 || CM_session.CM_maxfaxrecvrate == 5 ? 1 : 0;
  UL_errdebugint(ctx, "CM_maxfaxrecvrate (0-5)= ", CM_session.CM_maxfaxrecvrate);
  UL_errdebugint(ctx, "C1_v17recv = ", CM_session.C1_v17recv);
  CM_session.CM_maxfaxsendrate = limited_step(CM_session.C1_sendindex, CM_settings.MAXFAXSENDRATE);
  CM_session.C1_v17send = CM_session.CM_maxfaxsendrate == 4 || CM_session.CM_maxfaxsendrate == 5 ? 1 : 0;
  UL_errdebugint(ctx, "CM_maxfaxsendrate = ", CM_session.CM_maxfaxsendrate);
  UL_errdebugint(ctx, "C1_v17send = ", CM_session.C1_v17send);
  return 0;
}

ULERROR CM_setfaxclass(HULINFO ctx, SHORT flow) {
  SHORT mode = flow && CM_flowmode == CM_FLOWRTSCTS ? CM_FLOWRTSCTS : CM_FLOWNONE;
  ULERROR rc = CM_devsetcommparm(ctx, static_cast<LONG>(CM_cmdspeed()), mode);
  if (rc) return rc;
  char command[20];
  std::snprintf(command, sizeof command, "AT+FCLASS=%d", CM_session.CM_class);
  rc = CM_sendcommandok(ctx, command);
  if (rc) return rc;
  cm::trace(ctx, "after ", command);
  CM_sleep(ctx, 20);
  rc = CM_devclearerror(ctx);
  if (rc) return rc;
  return CM_devpurge(ctx);
}

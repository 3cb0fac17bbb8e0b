// Voice dialling and touch-tone sending of the AT# families: a dial in
// voice mode with its reply table, the silence-detection setting, touch-tone
// strings, and answering in voice mode. The three families share the code.
#include "vpvoice.h"
#include "vpinternal.h"
#include "cmatcmd.h"
#include "cmport.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds AT command lines for voice dialling and touch-tones, sends them and turns the modem's
// replies into result codes. Text from the caller passes VP_checkdialstring before any of it is
// sent. A dial then goes through VP_dialreply, which waits on the whole reply table at once, while
// the answering routines look for VCON alone. The routines in the unnamed namespaces hold the
// shared steps, and the macro near the end gives them their names for each family.
constexpr SHORT kReplies = 13;

// The dial replies in table order; the first present one wins.
const char* const kDialReplies[kReplies] = {"VCON",       "CONNECT\r\n",  "RING\r\n",    "NO CARRIER\r\n", "ERROR\r\n",
                                            "1200\r\n",   "DIALTONE\r\n", "BUSY\r\n",    "NOANSWER\r\n",   "2400\r\n",
                                            "4800\r\n",   "9600\r\n",     "19200\r\n"};
// Runs parallel to kDialReplies, so a reply added or moved there needs the same change here. BUSY
// is entry 7 and gives 8117; all the bare speed replies share 8115.
const ULERROR kDialCodes[kReplies] = {0,    8112, 8113, 8114, 8119, 8115, 8116,
                                      8117, 8118, 8115, 8115, 8115, 8115};

}  // namespace

// Waits up to 60 seconds for a dial reply; entry 0 is first (VCON or OK).
ULERROR VP_dialreply(HULINFO ctx, const char* first) {
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, sizeof(CMREPLY) * kReplies, &p) || !p) return VPERR_SYSTEM;
  CMREPLY* set = static_cast<CMREPLY*>(p);
  std::memset(set, 0, sizeof(CMREPLY) * kReplies);
  // Entry 0 comes from the caller, because a voice dial succeeds with VCON and a plain result with
  // OK; the other twelve stay the same.
  for (SHORT i = 0; i < kReplies; ++i) std::snprintf(set[i], CM_REPLYLEN, "%s", i == 0 ? first : kDialReplies[i]);
  SHORT which = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, set, kReplies, 60, &which);
  UL_errdebugint(ctx, "which = ", which);
  // The table is released before any result is looked at, so none of the returns below has to free
  // it.
  UL_free(mem);
  if (rc) return rc;
  if (which == 0) {
    if (OM_global.DEBUG > 1) UL_errdebugstring(ctx, "buf = ", CM_buffer);
    return 0;
  }
  CM_dumpbuffer(ctx);
  // A wait that ends without a match has no table index, so it gets its own code before kDialCodes
  // is read.
  return which == CM_NOREPLY ? static_cast<ULERROR>(CMERR_DIAL) : kDialCodes[which];
}

namespace {

ULERROR dial(HULINFO ctx, SHORT tone, const char* number) {
  // Only dialling characters reach the command: a CR or ';' would end it
  // early or keep the modem in command mode.
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 4));
  if (rc) return rc;
  char command[CM_MAXCOMMAND + 1];
  // Four letters of prefix plus at most CM_MAXCOMMAND - 4 characters of number fill the buffer
  // exactly, with one byte left for the ending zero.
  std::snprintf(command, sizeof command, "%s%s", tone ? "ATDT" : "ATDP", number);
  UL_errdebugstring(ctx, "DIAL = ", command);
  // Old input is purged before the dial, so that a reply left from an earlier command is not taken
  // for the result of this one.
  rc = CM_devpurge(ctx);
  if (!rc) rc = CM_sendcommand(ctx, command);
  if (!rc) rc = VP_dialreply(ctx, "VCON");
  return rc;
}

ULERROR dial_result(HULINFO ctx, ULERROR (*lineselect)(HULINFO, SHORT)) {
  ULERROR rc = VP_dialreply(ctx, "OK\r\n");
  if (rc) {
    CM_sendcommandok(ctx, "ATH");
    CM_sendcommandok(ctx, "AT#CLS=8");
    lineselect(ctx, 0);
  }
  return rc;
}

ULERROR silence_detect(HULINFO ctx, SHORT on) { return CM_sendcommandok(ctx, on ? "AT#VRA=50" : "AT#VRA=70"); }

// Sends each tone as a command of its own and stops at the first failure. For "1,2" it sends
// AT#VTS={1,1}, sleeps a second, then sends AT#VTS={2,1}.
ULERROR beep_dtmf(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_checkdialstring(digits, CM_MAXCOMMAND);
  if (rc) return rc;
  for (const char* p = digits; *p; ++p) {
    if (*p == ',') {
      Sleep(1000);
      continue;
    }
    char command[24];
    std::snprintf(command, sizeof command, "AT#VTS={%c,1}", *p);
    rc = CM_sendlongcommand(ctx, command, 10);
    if (rc) return rc;
  }
  return 0;
}

ULERROR answer_voice(HULINFO ctx) { return VP_answervoice(ctx, "done "); }

ULERROR beep_answer(HULINFO ctx, const char* digits) { return VP_tonesanswer(ctx, digits, beep_dtmf, "done "); }

}  // namespace

ULERROR VP_answervoice(HULINFO ctx, const char* label) {
  static const CMREPLY vcon[1] = {"VCON"};
  SHORT index = CM_NOREPLY;
  ULERROR rc = CM_sendwaitforreply(ctx, "ATA", vcon, 1, 5, &index);
  if (rc) return rc;
  // The wait can succeed without VCON having come; index then still holds something other than 0,
  // and that counts as no connection.
  if (index != 0) return VPERR_NOCONNECT;
  UL_errdebugstring(ctx, label, "ATA");
  return 0;
}

// The tones go out first, through the family's own routine, and only then is voice mode set and
// the call answered. A missing VCON gives VPERR_RECNOCONNECT here, not the VPERR_NOCONNECT of
// VP_answervoice.
ULERROR VP_tonesanswer(HULINFO ctx, const char* tones, ULERROR (*beep)(HULINFO, const char*), const char* label) {
  ULERROR rc = beep(ctx, tones);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (rc) return rc;
  UL_errdebugstring(ctx, label, "ATA");
  SHORT found = 0;
  rc = CM_match(ctx, "VCON", 5, &found);
  if (!rc && !found) rc = VPERR_RECNOCONNECT;
  return rc;
}

// The dialling entries of the AT# families: one step serves all three.
#define VP_AT_DIAL_ENTRIES(P)                                                                          \
  ULERROR P##_devdial(HULINFO ctx, SHORT tone, const char* number) { return dial(ctx, tone, number); } \
  ULERROR P##_devdialresult(HULINFO ctx) { return dial_result(ctx, P##_devswitch); }                   \
  ULERROR P##_devsetsilencedetect(HULINFO ctx, SHORT on) { return silence_detect(ctx, on); }           \
  ULERROR P##_devbeepdtmf(HULINFO ctx, const char* digits) { return beep_dtmf(ctx, digits); }          \
  ULERROR P##_devanswervoice(HULINFO ctx) { return answer_voice(ctx); }                                \
  ULERROR P##_devbeepanswer(HULINFO ctx, const char* digits) { return beep_answer(ctx, digits); }

// Each use defines six functions and needs the prefix's _devswitch declared, since the dial result
// passes it on to reselect the line.
VP_AT_DIAL_ENTRIES(RVP)
VP_AT_DIAL_ENTRIES(UP)
VP_AT_DIAL_ENTRIES(PP)

ULERROR VP_sendvoicedial(HULINFO ctx, SHORT tone, const char* number) {
  // Five characters are kept back, four for the prefix and one for the semicolon that holds the
  // modem in command mode after dialling.
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 5);
  if (rc) {
    UL_errmsg(ctx, "VP_devdial", rc);
    return rc;
  }
  char text[CM_MAXCOMMAND + 2];
  std::snprintf(text, sizeof text, "%s%s;", tone ? "ATDT" : "ATDP", number);
  if ((rc = CM_sendlongcommand(ctx, text, 15)) != 0) return rc;
  UL_errdebugstring(ctx, "DIAL = ", text);
  return 0;
}

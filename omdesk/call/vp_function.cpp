// The menu functions: the table from function code to what runs
// (VP_processfunction, and VP_processbusiness for the higher codes), the
// system operator, and the small steps the script's files share.
#include "vpscript.h"

#include "fxmanual.h"
#include "kovbd.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcall.h"
#include "vpcallint.h"
#include "vpdispatch.h"
#include "vpfaxsvc.h"
#include "vpjob.h"
#include "vpmail.h"
#include "vpsdk.h"
#include "vpvoicesvc.h"

namespace {

#define VP_TXTDATA 4707  // "Data Communication.."
#define VP_LINEFAXIN 7   // line state: fax reception
#define VP_LINEDATA 8    // line state: data call

// The text of a table prompt on the current status line.
ULERROR function_show_prompt_text(HULINFO ctx, SHORT id) {
  char text[VP_PROMPTTEXTLEN] = {};
  ULERROR rc = VP_getvoicetext(ctx, id, text);
  // A failed text lookup returns before the status line is touched, so the previous text stays on
  // it.
  return rc ? rc : VP_statshow(ctx, 4705, text);
}

// Function 25: a fax sent into the call.
ULERROR fax_reception(HULINFO ctx) {
  ULERROR rc = VP_setlinestate(ctx, VP_LINEFAXIN);
  if (!rc) rc = VP_statchangebutton(ctx);
  if (!rc) rc = function_show_prompt_text(ctx, VP_PPRESSFAX);
  return rc ? rc : VP_recvfax(ctx);
}

// Function 30: the modem tells a data call from a fax.
ULERROR data_or_fax(HULINFO ctx) {
  // The call counts as fax reception until the modem has answered; a data call overwrites this
  // state below.
  ULERROR rc = VP_setlinestate(ctx, VP_LINEFAXIN);
  if (!rc) rc = VP_statchangebutton(ctx);
  WORD kind = 0;
  if (!rc) rc = VP_devsetrecvdatafax(ctx, &kind);
  if (rc) return rc;
  UL_errdebugint(ctx, "datadetected=", static_cast<SHORT>(kind));
  // Only 0 means fax; every other value takes the data path.
  if (kind == 0) {
    UL_errdebug(ctx, "process fax");
    rc = function_show_prompt_text(ctx, VP_PPRESSFAX);
    return rc ? rc : FX_manualrecv(ctx, 1, OM_global.faxmailbox);
  }
  // For a data call only the line state and the status text change here; no data is transferred in
  // this step.
  rc = VP_setlinestate(ctx, VP_LINEDATA);
  return rc ? rc : VP_showlang(ctx, VP_TXTDATA);
}

// Runs one menu code and returns its result untraced, leaving that to VP_processfunction. What the
// steps store in a and b is dropped, so only the return code reaches the caller.
ULERROR run(HULINFO ctx, SHORT function) {
  SHORT a = 0, b = 0;
  ULERROR rc = 0;
  switch (function) {
    case 0:
    case 4: return 0;
    case 1: return VP_playgreeting(ctx, VP_call.mailbox);
    case 7: return VP_mailboxoperator(ctx, 0);
    case 8: return VP_systemoperator(ctx, &a);
    case 11: return VP_fb1call(ctx, 0, &a);
    case 9:
      rc = VP_playgreeting(ctx, VP_call.mailbox);
      return rc ? rc : VP_leavemessage(ctx);
    case 10: return VP_mailboxfax(ctx);
    case 13: return VP_announce(ctx, &a);
    case 14: return VP_askmailbox(ctx, &a, &b);
    case 15: return VP_entersystem(ctx);
    case 16: return VP_changegreeting(ctx);
    // No work is done here: the caller gets VPR_DATA as the result and has to act on it.
    case 19: return VPR_DATA;
    case 25: return fax_reception(ctx);
    case 26:
      // Set before the prompt, so the call is already on mailbox 0 when the recording starts.
      VP_call.mailbox = 0;
      rc = function_show_prompt_text(ctx, VP_PLVMSG);
      return rc ? rc : VP_recordmessage(ctx, 0);
    case 30: return data_or_fax(ctx);
    default:
      // The last digits pick the mailbox: 100 gives mailbox 0, 103 gives 3, 109 gives 9. Without
      // this test these codes would end in VP_processbusiness as invalid.
      if (function >= 100 && function <= 109) {
        VP_call.mailbox = static_cast<SHORT>(function - 100);
        return VP_mailboxprocess(ctx, VP_call.mailbox);
      }
      return VP_processbusiness(ctx, function);
  }
}

}  // namespace

ULERROR VP_processfunction(HULINFO ctx, SHORT function) {
  UL_errdebugint(ctx, "menu function = ", function);
  const ULERROR rc = run(ctx, function);
  // Results such as VPR_DATA are nonzero too, so a line logged here does not always mean a
  // failure.
  if (rc) UL_errmsg(ctx, "VP_processfunction", rc);
  return rc;
}

ULERROR VP_processbusiness(HULINFO ctx, SHORT function) {
  UL_errdebugint(ctx, "VP_processbusiness func = ", function);
  ULERROR rc = 0;
  switch (function) {
    case 17: rc = VP_extensiontransfer(ctx); break;
    case 18: rc = VP_mailboxoperator(ctx, 1); break;
    case 20: rc = VP_pagerrequest(ctx); break;
    case 21: rc = VP_fod(ctx); break;
    case 99: rc = VP_processsdk(ctx); break;
    // Accepted without doing anything; without this case the caller would hear the invalid prompt.
    case 33: rc = 0; break;
    case 98: rc = VP_speakclock(ctx); break;
    default:
      rc = VP_playinvalid(ctx);
      UL_errdebugint(ctx, "ofr VP_processbusiness func=", function);
      // An unknown code yields VPR_LASTOP only if the prompt played through; otherwise the
      // prompt's own result is kept.
      if (!rc) rc = VPR_LASTOP;
  }
  if (rc) UL_errmsg(ctx, "VP_processbusiness", rc);
  return rc;
}

// Plays the operator prompt, then tries the operator unless a key or an error ended the step. '*'
// becomes VPR_MAINMENU and 'b' becomes VPR_HUNGUP.
ULERROR VP_systemoperator(HULINFO ctx, SHORT* stopped) {
  *stopped = 1;
  char keys[VP_KEYSLEN] = {};
  ULERROR rc = VP_showplay(ctx, VP_POPERATOR, false, 0, 0, keys);
  if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
  if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
  // The inner assignment keeps the operator's result in rc; the no-answer prompt plays only when
  // that result is 0 and stopped was cleared.
  if (!rc && !(rc = VP_operator(ctx, stopped)) && *stopped == 0) {
    rc = VP_showplay(ctx, VP_PNOANSWER, false, 0, 0, keys);
    if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
    if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
  }
  if (rc) UL_errmsg(ctx, "VP_systemoperator", rc);
  return rc;
}

ULERROR VP_prompttenths(HULINFO ctx, const char* path, LONG* tenths) {
  // Starting at -1 turns a success that set no duration into ULERR_SYSTEM. On failure the caller's
  // value stays 0; 12 seconds give 120.
  LONG seconds = -1;
  *tenths = 0;
  ULERROR rc = VP_devfileduration(ctx, path, &seconds);
  if (!rc && seconds < 0) rc = ULERR_SYSTEM;
  if (!rc) *tenths = seconds * 10;
  return rc;
}

ULERROR VP_setlinestate(HULINFO ctx, WORD state) {
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  return BD_writeitem(ctx, BD_LINESTATE, line, &state);
}

ULERROR VP_showlang(HULINFO ctx, UINT id) {
  char text[80] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  return rc ? rc : VP_statshow(ctx, 4705, text);
}

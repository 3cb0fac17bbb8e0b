// Family 3's transfers outside call processing's road: the blind transfer,
// which never takes the caller back, and the manual transfer test that asks
// for an extension and hands an answered call to it.
#include "vpvoice.h"
#include "cmatcmd.h"
#include "cmport.h"

#include <cstdio>

ULERROR RVP_devcallpbxblind(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  // the number goes into the dial command: dialling characters only
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 8));
  if (!rc) rc = CM_sendcommandok(ctx, "ATX0");
  if (!rc) rc = CM_sendcommandok(ctx, "ATS29=100");
  if (rc) return rc;
  // A burst detector left locked on "hello" by an earlier transfer would
  // report every blind transfer answered at its first byte: start it empty.
  RVP_pbxclearbursts();
  char command[CM_MAXCOMMAND + 1];
  std::snprintf(command, sizeof command, "ATDT!,%s;", number);
  UL_errdebugstring(ctx, "DIAL = ", command);
  rc = CM_devpurge(ctx);
  if (!rc) rc = CM_sendlongcommand(ctx, command, 10);
  WORD verdict = 0;
  if (!rc) rc = RVP_devwaitforpickuppbx(ctx, &verdict, seconds);
  if (rc) return rc;
  *status = verdict;
  // whatever the extension did, the modem leaves the line
  rc = CM_sendcommandok(ctx, "ATH");
  return rc ? rc : CM_sendcommandok(ctx, "AT#CLS=8");
}

ULERROR RVP_devtestcallpbx(HULINFO ctx) {
  char number[80] = "26";  // the dialog takes up to 79 characters
  SHORT cancelled = 0;
  ULERROR rc = UL_ask(ctx, "Phone Num:", number, &cancelled);
  if (!rc && cancelled) return 0;
  WORD status = 0;
  if (!rc) rc = RVP_devanswervoice(ctx);
  if (!rc) rc = VP_devcallpbx(ctx, number, 30, &status);
  VP_devresetvoiceafterfail(ctx);
  if (rc) return rc;
  UL_errdebugint(ctx, "status=", status);
  return 0;
}

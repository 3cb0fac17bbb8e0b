// One answered voice call from start to end: the call's state reset, logon
// and script, and what the script's result asks for (goodbye, data, fax or
// the speaker phone); the voice log's start, and the manual-receive entry.
#include "vpscript.h"

#include <cstdlib>

#include "cmsession.h"
#include "fxmanual.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcall.h"
#include "vpcallint.h"
#include "vpdispatch.h"
#include "vpfaxsvc.h"
#include "vpmail.h"

VPCALL VP_call = {};

namespace {

#define VP_MAINWINDOW 101       // handle slot of the main window

void release_pages() {
  std::free(VP_call.faxbackpages);
  VP_call.faxbackpages = nullptr;
  VP_call.faxbackcount = 0;
}

// What the script's result asks for; done set when the call goes on to
// the status window's close.
ULERROR act(HULINFO ctx, ULERROR result) {
  switch (result) {
    case 0:
    case VPR_USERCANCEL:
    case VPR_HUNGUP:
    case VPR_LASTOP:
    case VPR_MAINMENU:
      return 0;
    case VPR_TOOMANY:
    case VPR_NOINPUT:
      VP_goodbye(ctx);  // the caller may be gone: its status does not matter
      return 0;
    case VPR_DATA: return VP_processdata(ctx);
    case VPR_FAX: return VP_processfax(ctx);
    case VPR_SPEAKERPHONE: {
      ULERROR rc = VP_processspeakerphone(ctx);
      return rc ? rc : VPR_SPEAKERPHONE;
    }
    default: return result;
  }
}

}  // namespace

ULERROR VP_process(HULINFO ctx) {
  VP_call.faxbackkind = 0;
  VP_call.mailbox = 0;
  OM_global.curscript = 1;
  // The last owner's maintenance mailbox must not reach this caller.
  VP_resetsystemmailbox();
  ULERROR rc = VP_statopen(ctx, 0);
  bool open = rc == 0;
  if (!rc) {
    OM_global.caller.statline = 0;
    rc = VP_showcallerid(ctx, 0);
  }
  if (!rc) rc = VP_logon(ctx);
  if (!rc) {
    const ULERROR result = VP_runscript(ctx);
    UL_errdebuglong(ctx, "VP_process err = ", static_cast<LONG>(result));
    rc = act(ctx, result);
  }
  if (!rc) {
    open = false;
    rc = VP_statdone(ctx);
  }
  if (!rc) {
    UL_errdebugint(ctx, "VP_faxback2call = ", VP_call.faxbackkind);
    if (VP_call.faxbackkind != 0) rc = VP_submitpendingfax(ctx);
  }
  if (!rc) return 0;
  UL_errmsg(ctx, "VP_domenu", rc);
  release_pages();
  if (open) VP_statdone(ctx);
  return rc;
}

ULERROR VP_processspeakerphone(HULINFO ctx) {
  if (OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8 || OM_global.VENDOR == VPMODEL_TI) VP_devteloffhook(ctx);
  DWORD main = 0;
  ULERROR rc = UL_gethandle(ctx, &main, VP_MAINWINDOW);
  if (!rc) PostMessage(static_cast<HWND>(main), WM_USER, ORM_CMDSPEAKERPHONE, 0);
  return rc;
}

ULERROR VP_initvoicelog(HULINFO ctx) {
  LONG count = 0;
  ULERROR rc = VP_loadfaxbackdocs(ctx);
  return rc ? rc : VQ_vloginit(ctx, 0, &count);
}

ULERROR fx_processrecv(HULINFO ctx, SHORT whichmode) {
  CM_session.CM_remoteid[0] = 0;
  ULERROR rc = VP_statopen(ctx, 4);
  if (!rc) rc = CM_keyabortcheck(ctx, 19);
  UL_errdebugint(ctx, "fx_processrecv whichmode=", whichmode);
  if (!rc && whichmode == 0) {
    WORD kind = 0;
    rc = CM_keyabortcheck(ctx, 22);
    if (!rc) rc = VP_devsetrecvdatafax(ctx, &kind);
    UL_errdebugint(ctx, "datadetected=", static_cast<SHORT>(kind));
    if (!rc) rc = VP_statchangebutton(ctx);
    if (!rc && kind == 0) {
      UL_errdebug(ctx, "process fax");
      rc = CM_keyabortcheck(ctx, 20);
      if (!rc) rc = FX_manualrecv(ctx, 0, 0);
    } else if (!rc) {
      rc = CM_keyabortcheck(ctx, 21);
    }
  } else if (!rc && whichmode == 1) {
    rc = VP_statchangebutton(ctx);
    if (!rc) rc = CM_keyabortcheck(ctx, 21);
    if (!rc) rc = VP_devsetdatamode(ctx);
  } else if (!rc && whichmode == 2) {
    rc = VP_processfax(ctx);
  }
  VP_devresetvoice(ctx);
  VP_statdone(ctx);
  return rc == VPR_USERCANCEL || rc == VPR_SPEAKERPHONE ? 0 : rc;
}

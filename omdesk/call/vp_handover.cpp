// Voice processing opened and closed around the device layer's life, and
// the hand-over of an answered call: to fax reception, to the voice script
// and to a data connection. Tests may put their own voice or data step in
// place of the script and of the data hand-over.
#include "omshellhooks.h"
#include "vpcall.h"

#include <cstdlib>
#include <cstring>

#include "cmmodem.h"
#include "fxmanual.h"
#include "omshell.h"
#include "vpdevice.h"
#include "vpfax.h"
#include "vpmail.h"
#include "vpscript.h"
#include "omstatwin.h"

namespace {

#define VP_TXTDATA 4707  // "Data Communication.."
#define VP_TXTFAX 4714   // "Receiving Fax.."

VPCALLSTEP g_voice = nullptr;
VPCALLSTEP g_data = nullptr;

// A setting of section VOICE: the number, or none when the key is missing.
SHORT voice_number(HULINFO ctx, const char* key) {
  char value[UL_PATHSIZE] = {};
  if (UL_globalgetiniparm(ctx, "VOICE", key, value) != 0) return -1;
  return static_cast<SHORT>(std::atoi(value));
}

void voice_text(HULINFO ctx, const char* key, char* out, size_t size) {
  char value[UL_PATHSIZE] = {};
  out[0] = 0;
  if (UL_globalgetiniparm(ctx, "VOICE", key, value) != 0) return;
  // At most size - 1 characters are kept; a longer mask is cut.
  const size_t n = strnlen(value, size - 1);
  std::memcpy(out, value, n);
  out[n] = 0;
}

// The status-window line of a KOVLANG text at the current status line.
ULERROR show(HULINFO ctx, UINT id) {
  char text[80] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  return rc ? rc : VP_statline(ctx, OM_global.caller.statline, text);
}

}  // namespace

VPCALLSTEP VP_setvoicestep(VPCALLSTEP step) {
  VPCALLSTEP old = g_voice;
  g_voice = step;
  return old;
}

VPCALLSTEP VP_setdatastep(VPCALLSTEP step) {
  VPCALLSTEP old = g_data;
  g_data = step;
  return old;
}

ULERROR VP_openvoice(HULINFO ctx) {
  // A type whose family this version lacks would answer 0 to everything.
  // What each step needs is named should the start fail: the modem, or the
  // voice files.
  ORM_lookingforport(OM_global.COMPORT);
  ULERROR rc = VP_devcheckfamily(ctx);
  if (!rc) ORM_lookingfor("the mailboxes (DATA\\PARM.DAT), the voice log (DATA\\VOICE.LOG) and the voice settings");
  if (!rc) rc = VQ_open(ctx);
  if (!rc) rc = VP_startengine(ctx);
  if (rc) return rc;
  if (OM_global.voiceflag == 0) {
    ORM_lookingforport(OM_global.COMPORT);
    return VP_devinitvoice(ctx);
  }
  // Settings older installations lack read as 0.
  VP_voiceparm.FAXFWDCOVERSHEET = voice_number(ctx, "FAXFWDCOVERSHEET");
  if (VP_voiceparm.FAXFWDCOVERSHEET < 0) VP_voiceparm.FAXFWDCOVERSHEET = 0;
  char password[UL_PATHSIZE] = {};
  OM_global.FAXBACKPASSWORD =
      UL_globalgetiniparm(ctx, "VOICE", "FAXBACKPASSWORD", password) == 0 ? std::atol(password) : 0;
  VP_voiceparm.SILENCELEVEL = voice_number(ctx, "SILENCELEVEL");
  VP_voiceparm.SILENCEDURATION = voice_number(ctx, "SILENCEDURATION");
  voice_text(ctx, "DETECTPLAYMASK", VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK);
  voice_text(ctx, "DETECTRECORDMASK", VP_voiceparm.DETECTRECORDMASK, sizeof VP_voiceparm.DETECTRECORDMASK);
  rc = VP_initvoicelog(ctx);
  if (!rc) rc = VP_loadlogonparm(ctx);
  if (!rc) ORM_lookingforport(OM_global.COMPORT);
  if (!rc) rc = VP_devinitvoice(ctx);
  if (!rc && OM_global.CALLERIDENABLE > 0) rc = VP_devenablecallerid(ctx, OM_global.CALLERIDENABLE);
  if (!rc && OM_global.DRINGENABLE > 0) rc = VP_devenabledring(ctx, 1);
  if (!rc && OM_global.SBOPERATOROPTION == 2) VP_devsetauxvolume(ctx, -1, 0);
  // What a killed program left (a take, a message without its record) is
  // logged; messages kept in TEMP\ while their mailbox refused them go in
  // now if it takes them (a mailbox that still refuses keeps them waiting).
  if (!rc) VP_placeleft(ctx, nullptr);
  if (!rc) VP_placekept(ctx, nullptr);
  return rc;
}

ULERROR VP_closevoice(HULINFO ctx) {
  if (OM_global.SBOPERATOROPTION == 2) VP_devsetauxvolume(ctx, -1, 1);
  VQ_close(ctx);
  return 0;
}

ULERROR VP_processvoice(HULINFO ctx) {
  UL_errdebug(ctx, "process voice");
  if (g_voice) return g_voice(ctx);
  WORD isfax = 0;
  ULERROR rc = VP_devcheckfaxcall(ctx, &isfax);
  if (rc) return rc;
  return isfax == 99 ? VP_processfax(ctx) : VP_process(ctx);
}

ULERROR VP_processdata(HULINFO ctx) {
  if (g_data) return g_data(ctx);
  // The connection is only switched to data; the line timer resets the
  // modem when the caller is gone.
  ULERROR rc = VP_statchangebutton(ctx);
  if (!rc) rc = VP_devsetdatamode(ctx);
  return rc ? rc : VP_showdatatext(ctx);
}

ULERROR VP_sessionhook(HULINFO ctx, SHORT mode) {
  UL_errdebugint(ctx, "VP_sessionhook mode = ", mode);
  if (g_data) return g_data(ctx);
  // The modem connected as a data modem already: only the text is shown.
  return VP_showdatatext(ctx);
}

ULERROR VP_processfax(HULINFO ctx) {
  UL_errdebug(ctx, "process fax");
  ULERROR rc = VP_statchangebutton(ctx);
  if (!rc) rc = show(ctx, VP_TXTFAX);
  if (!rc) rc = VP_devsetrecvfax(ctx);
  if (!rc) rc = FX_manualrecv(ctx, 1, OM_global.faxmailbox);
  return rc;
}

ULERROR VP_showdatatext(HULINFO ctx) { return show(ctx, VP_TXTDATA); }

ULERROR VP_aftercall(HULINFO) { return 0; }

ULERROR VP_afterrecvfax(HULINFO) { return 0; }

// Family 3's hold, sound-card auxiliary volumes and speaker-phone mode: the
// microphone, line-in and speaker lines of the card are muted and restored
// around a hold and the speaker phone, on the models that route the modem's
// sound through the card (3 and 8).
#include "vpvoice.h"
#include "cmatcmd.h"
#include "omglobal.h"
#include "mm/mm.h"

#include <cstdio>

AUXVOLUME VP_auxmic = {-1, 0};
AUXVOLUME VP_auxlinein = {-1, 0};
AUXVOLUME VP_auxspeaker = {-1, 0};

namespace {

// Remembers the last device whose product id matches, with its volume, unless
// one is remembered already (so a second mute keeps the first volume).
void find_aux(HULINFO ctx, AUXVOLUME* entry, WORD pid, const char* word) {
  if (entry->index != -1) return;
  UINT n = auxGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    AUXCAPSA caps{};
    auxGetDevCapsA(i, &caps, sizeof caps);
    UL_errdebugint(ctx, "product id=", caps.wPid);
    UL_errdebugint(ctx, "tech id=", caps.wTechnology);
    UL_errdebuglong(ctx, "support id=", static_cast<LONG>(caps.dwSupport));
    UL_errdebugstring(ctx, "name=", caps.szPname);
    if (caps.wPid != pid) continue;
    auxGetVolume(i, &entry->saved);
    entry->index = static_cast<SHORT>(i);
    UL_errdebuglongx(ctx, word, entry->saved);
  }
}

void restore_aux(AUXVOLUME* entry) {
  if (entry->index == -1) return;
  auxSetVolume(static_cast<UINT>(entry->index), entry->saved);
  entry->index = -1;
}

bool hold_model() { return OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8; }

}  // namespace

ULERROR RVP_devfindmic(HULINFO ctx) {
  find_aux(ctx, &VP_auxmic, 403, "defaultmicvolume=");
  return 0;
}

ULERROR RVP_devfindlinein(HULINFO ctx) {
  find_aux(ctx, &VP_auxlinein, 402, "vol-linein=");
  return 0;
}

ULERROR RVP_devfindspeaker(HULINFO ctx) {
  find_aux(ctx, &VP_auxspeaker, 405, "vol-spkr=");
  return 0;
}

ULERROR RVP_devsetauxvolume(HULINFO ctx, SHORT sound, SHORT line) {
  if (sound == 0) {
    RVP_devfindmic(ctx);
    if (VP_auxmic.index != -1) auxSetVolume(static_cast<UINT>(VP_auxmic.index), 0);
    RVP_devfindspeaker(ctx);
    if (VP_auxspeaker.index != -1) auxSetVolume(static_cast<UINT>(VP_auxspeaker.index), 0xFFFFFFFFu);
  } else if (sound == 1) {
    RVP_devfindmic(ctx);
    restore_aux(&VP_auxmic);
    RVP_devfindspeaker(ctx);
    restore_aux(&VP_auxspeaker);
  }
  if (line == 0) {
    RVP_devfindlinein(ctx);
    if (VP_auxlinein.index != -1) auxSetVolume(static_cast<UINT>(VP_auxlinein.index), 0);
  } else if (line == 1) {
    RVP_devfindlinein(ctx);
    if (VP_auxlinein.index != -1) UL_errdebuglongx(ctx, "set lineine vol=", VP_auxlinein.saved);
    restore_aux(&VP_auxlinein);
  }
  return 0;
}

ULERROR RVP_devhold(HULINFO ctx, SHORT on, SHORT mode, SHORT sound, SHORT line) {
  if (!hold_model()) return 0;
  if (on) {
    if (mode == 0) RRVP_devmute(ctx, on);
    RVP_devsetauxvolume(ctx, sound, line);
    return CM_sendcommandok(ctx, "AT#VLS=7");
  }
  ULERROR rc = 0;
  if (mode == 0) {
    rc = CM_sendcommandok(ctx, "AT#VLS=6");
    if (rc) return rc;
    RRVP_devmute(ctx, 0);
  } else {
    rc = RVP_devswitch(ctx, 0);
    if (rc) return rc;
  }
  RVP_devsetauxvolume(ctx, sound, line);
  return 0;
}

ULERROR RVP_devspeakerphone(HULINFO ctx, SHORT on) {
  if (OM_global.VENDOR != VPMODEL_ATPHONE) return 0;
  if (on)
    RVP_devsetauxvolume(ctx, 0, 0);
  else
    RVP_devsetauxvolume(ctx, 1, OM_global.SBOPERATOROPTION == 2 ? 0 : 1);
  return 0;
}

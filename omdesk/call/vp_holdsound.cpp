// The sounds of the operator wait: the script's ringing sound on the sound
// card and the CD track. Without a sound device the wait goes on silently;
// the failure is only traced.
#include "vpsound.h"

#include <cstdio>

#include "kovvq.h"
#include "mm/mm.h"
#include "omshell.h"

namespace {

constexpr SHORT kOptionRinging = 1;
constexpr SHORT kOptionCd = 3;

WORD g_cddevice = 0;

}  // namespace

ULERROR LV_playringing(HULINFO ctx) {
  char base[UL_PATHSIZE] = {}, script[UL_PATHSIZE] = {}, path[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (!rc) rc = VQ_getscriptname(ctx, script, OM_global.curscript);
  if (rc) return rc;
  std::snprintf(path, sizeof path, "%s%s\\RINGING.WAV", base, script);
  if (!sndPlaySoundA(path, SND_ASYNC | SND_NODEFAULT)) return VP_ERR_NOSOUND;
  return 0;
}

ULERROR LV_stopsound(HULINFO ctx) {
  sndPlaySoundA(nullptr, 0);
  return 0;
}

ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device) {
  if (device) *device = 0;
  UL_errdebugint(ctx, "cd track = ", track);
  return ULERR_NOTBUILT;
}

ULERROR LV_cdstop(HULINFO ctx, WORD device) { return 0; }

ULERROR VP_holdsound(HULINFO ctx, SHORT option, SHORT on) {
  ULERROR rc = 0;
  if (option == kOptionRinging) {
    rc = on ? LV_playringing(ctx) : LV_stopsound(ctx);
  } else if (option == kOptionCd) {
    if (on) {
      rc = LV_cdplay(ctx, OM_global.SBCDTRACKNUM, 0, &g_cddevice);
    } else {
      rc = LV_cdstop(ctx, g_cddevice);
      g_cddevice = 0;
    }
  }
  if (rc) UL_errmsg(ctx, "VP_holdsound", rc);
  return 0;
}

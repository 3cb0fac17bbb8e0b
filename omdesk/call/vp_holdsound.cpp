// The sounds of the operator wait: Script1's ringing sound looping on the
// sound card, and the CD track (with the microphone inputs muted while the
// music plays). Without a sound device or a CD the wait goes on silently;
// the failure is only traced.
#include "vpsound.h"

#include <cstdio>
#include <vector>

#include "kovvq.h"
#include "mm/mm.h"
#include "omshell.h"

namespace {

constexpr SHORT kOptionRinging = 1;
constexpr SHORT kOptionCd = 3;

constexpr WORD kMicProduct = 403;

WORD g_cddevice = 0;

// Every microphone input muted for the CD, with its volume before.
struct Muted {
  UINT device;
  DWORD volume;
};
std::vector<Muted> g_muted;

}  // namespace

ULERROR LV_mutemicrophone(HULINFO ctx) {
  const UINT n = auxGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    AUXCAPSA caps{};
    if (auxGetDevCapsA(i, &caps, sizeof caps) || caps.wPid != kMicProduct) continue;
    UL_errdebugstring(ctx, "name=", caps.szPname);
    DWORD volume = 0;
    if (auxGetVolume(i, &volume)) continue;
    UL_errdebuglongx(ctx, "defaultmicvolume=", volume);
    auxSetVolume(i, 0);
    g_muted.push_back({i, volume});
  }
  return 0;
}

ULERROR LV_restoremicrophone(HULINFO ctx) {
  for (const Muted& m : g_muted) {
    UL_errdebugint(ctx, "micdevid=", static_cast<int>(m.device));
    UL_errdebuglongx(ctx, "micvolume=", m.volume);
    auxSetVolume(m.device, m.volume);
  }
  g_muted.clear();
  return 0;
}

ULERROR LV_playringing(HULINFO ctx) {
  char base[UL_PATHSIZE] = {}, script[UL_PATHSIZE] = {}, path[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (!rc) rc = VQ_getscriptname(ctx, script, 1);  // Script1's, whatever script is current
  if (rc) return rc;
  std::snprintf(path, sizeof path, "%s%s\\RINGING.WAV", base, script);
  if (!sndPlaySound(path, SND_ASYNC | SND_LOOP | SND_NODEFAULT)) return VP_ERR_NOSOUND;
  return 0;
}

ULERROR LV_stopsound(HULINFO ctx) {
  sndPlaySound(nullptr, 0);
  return 0;
}

namespace {

// Opens the CD device; 0 when there is none (every machine here).
ULERROR open_cd(HULINFO ctx, MCIDEVICEID* id) {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  const MCIERROR err = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open));
  if (err) {
    UL_errdebuglongx(ctx, "open cd =", err);
    return VP_ERR_NOCD;
  }
  *id = open.wDeviceID;
  return 0;
}

}  // namespace

ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device) {
  if (device) *device = 0;
  LV_mutemicrophone(ctx);
  UL_errdebugint(ctx, "playtrack=", track);
  MCIDEVICEID id = 0;
  if (ULERROR rc = open_cd(ctx, &id)) {
    LV_restoremicrophone(ctx);  // no music: the microphones at once get their volume back
    return rc;
  }
  // A CD device would be set to tracks, played from the track and waited
  // on here; none exists on this platform.
  if (device) *device = static_cast<WORD>(id);
  return 0;
}

ULERROR LV_cdnumtracks(HULINFO ctx, SHORT* count) {
  *count = 0;
  MCIDEVICEID id = 0;
  return open_cd(ctx, &id);
}

ULERROR LV_cdstop(HULINFO ctx, WORD device) {
  LV_restoremicrophone(ctx);
  UL_errdebug(ctx, "LV_cdstop");
  mciSendCommandA(device, MCI_STOP, 0, 0);
  mciSendCommandA(device, MCI_CLOSE, 0, 0);
  return 0;
}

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

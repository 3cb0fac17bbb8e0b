// The sounds of the operator wait: Script1's ringing sound looping on the
// sound card, and a CD track played to the end of the disc through the
// sound card (with the microphone inputs muted while the music plays).
// Without a sound device or a CD the wait goes on silently; the failure is
// only traced.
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

constexpr ULERROR kCdTimeFormat = 48101;  // the time format cannot be set
constexpr ULERROR kCdTracks = 48102;      // the number of tracks cannot be read
constexpr ULERROR kCdPlay = 48103;        // the play cannot be started

// Opens the CD device: the drive or image that platform.ini names, else the
// system's drive; 48100 when there is none or it holds no disc.
ULERROR open_cd(HULINFO ctx, MCIDEVICEID* id) {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  const MCIERROR err = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open));
  if (err) {
    UL_errdebuglongx(ctx, "open cd =", err);
    // In words, with what was looked for (a CD image that a CUE sheet names).
    char words[512] = "";
    if (mciGetErrorStringA(err, words, sizeof words)) UL_errdebugstring(ctx, "open cd: ", words);
    return VP_ERR_NOCD;
  }
  *id = open.wDeviceID;
  return 0;
}

ULERROR set_format(MCIDEVICEID id, DWORD format) {
  MCI_SET_PARMS set{0, format, 0};
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)) ? kCdTimeFormat : 0;
}

}  // namespace

ULERROR LV_cdplay(HULINFO ctx, SHORT track, SHORT wait, WORD* device) {
  if (device) *device = 0;
  LV_mutemicrophone(ctx);
  UL_errdebugint(ctx, "playtrack=", track);
  MCIDEVICEID id = 0;
  ULERROR rc = open_cd(ctx, &id);
  if (!rc) rc = set_format(id, MCI_FORMAT_TMSF);
  DWORD main = 0;
  if (!rc) {
    // From the start of the track to the end of the disc; the main window
    // hears of the end and sets CD done.
    UL_gethandle(ctx, &main, 101);
    MCI_PLAY_PARMS play{main, MCI_MAKE_TMSF(static_cast<BYTE>(track), 0, 0, 0), 0};
    mciDone = 0;
    if (mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play))) rc = kCdPlay;
  }
  if (rc) {
    if (id) mciSendCommandA(id, MCI_CLOSE, 0, 0);
    LV_restoremicrophone(ctx);  // no music: the microphones at once get their volume back
    return rc;
  }
  if (device) *device = static_cast<WORD>(id);
  // The wait needs the main window, to which the end is told.
  if (wait && main) {
    while (!mciDone) UL_keyabortsleep(ctx);
    mciSendCommandA(id, MCI_CLOSE, 0, 0);
  }
  return 0;
}

ULERROR LV_cdnumtracks(HULINFO ctx, SHORT* count) {
  *count = 0;
  MCIDEVICEID id = 0;
  ULERROR rc = open_cd(ctx, &id);
  if (rc) return rc;
  rc = set_format(id, MCI_FORMAT_MSF);
  MCI_STATUS_PARMS status{0, 0, MCI_STATUS_NUMBER_OF_TRACKS, 0};
  if (!rc && mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status))) rc = kCdTracks;
  if (!rc) *count = static_cast<SHORT>(status.dwReturn);
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
  return rc;
}

ULERROR LV_cdstop(HULINFO ctx, WORD device) {
  LV_restoremicrophone(ctx);
  UL_errdebug(ctx, "LV_cdstop");
  mciSendCommandA(device, MCI_STOP, 0, 0);
  mciSendCommandA(device, MCI_CLOSE, 0, 0);
  mciDone = 0;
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

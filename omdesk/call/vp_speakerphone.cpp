// The speaker phone's operations for a phone panel with a number field, a
// keypad and command buttons: reset, dialling, touch tones, hook flash,
// clear, the speaker itself and music on hold.
#include "vpvoicesvc.h"

#include <cstdio>
#include <cstring>

#include "cmmodem.h"
#include "cmport.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpsound.h"

// Drives the phone panel: keypad buttons enter through LV_spdigit and command buttons through
// LV_spcommand, and both work on the shared LV_spstate before calling the voice device. Typed keys
// collect in LV_spstate.number, which command 502 dials as a whole and command 503 sends as touch
// tones. While VP_phoneoffhook is set, each key is also dialled at once and added to g_dialled. A
// cddevice of -1 means that no CD is playing.
LVSPSTATE LV_spstate = {0, 0, 0, "", 0, -1};
SHORT LV_telinuse = 0;

namespace {

constexpr int kNumberField = 506;
constexpr int kMusicBox = 552;
constexpr SHORT kFirstKey = 3900;

// The digits dialled in telephone mode (text and count).
char g_dialled[LV_SPNUMBERLEN + 1] = {};
SHORT g_dialledcount = 0;

// The count comes from the stored copy, so a number cut to LV_SPNUMBERLEN characters still leaves
// it in range for LV_spdialdigit.
void set_dialled(const char* digits) {
  std::snprintf(g_dialled, sizeof g_dialled, "%s", digits);
  g_dialledcount = static_cast<SHORT>(std::strlen(g_dialled));
}

void store_number(const char* text) { std::snprintf(LV_spstate.number, sizeof LV_spstate.number, "%s", text); }

// Buttons 3900 to 3909 give '0' to '9', so 3905 is '5'; 3910 gives '*' and any other value '#', so
// callers must pass keypad buttons only.
char key_char(SHORT button) {
  if (button >= kFirstKey && button <= kFirstKey + 9) return static_cast<char>('0' + button - kFirstKey);
  return button == kFirstKey + 10 ? '*' : '#';
}

bool sound_card_model() { return OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8 || OM_global.VENDOR == VPMODEL_TI; }

ULERROR volumes(HULINFO ctx) {
  ULERROR rc = VP_devsetvolume(ctx, OM_global.SPKVOLUME, 0);
  return rc ? rc : VP_devsetvolume(ctx, OM_global.MICVOLUME, 1);
}

// Sound card models go off hook before the volumes are set; the others set the volumes and prepare
// the line first. Only mode 1 goes off hook. The state flags are set even when a device step
// fails.
ULERROR speaker_on(HULINFO ctx, SHORT mode) {
  ULERROR rc = VP_devspeakerphone(ctx, 1);
  LV_spstate.active = LV_telinuse = 1;
  if (!rc && sound_card_model()) {
    if (mode == 1) rc = VP_devteloffhook(ctx);
    if (!rc) rc = volumes(ctx);
  } else if (!rc) {
    rc = volumes(ctx);
    if (!rc) rc = VP_devtelprepare(ctx);
    if (!rc && mode == 1) rc = VP_devteloffhook(ctx);
  }
  LV_spstate.speaker = 1;
  return rc;
}

// Music on hold of VENDOR 3 by SBSPEAKERPHONEOPTION.
ULERROR music_on(HULINFO ctx, SHORT option) {
  ULERROR rc = VP_devhold(ctx, 1, 0, -1, option == 2 ? 1 : -1);
  if (rc) return rc;
  if (option == 1) {
    rc = LV_playringing(ctx);
    LV_spstate.waveplaying = rc == 0;
  } else if (option == 3) {
    WORD device = 0;
    const ULERROR cd = LV_cdplay(ctx, OM_global.SBCDTRACKNUM, 0, &device);
    // A CD that does not start is only traced: rc stays 0, the call remains on hold, and cddevice
    // is left unset so that music_off has nothing to stop.
    if (cd) UL_errmsg(ctx, "LV_spmusiconhold", cd);
    else LV_spstate.cddevice = device;
  }
  return rc;
}

// Stops what LV_spstate records as playing, not what option names, so a setting changed during the
// hold does not leave the sound running.
ULERROR music_off(HULINFO ctx, SHORT option) {
  if (LV_spstate.waveplaying) LV_stopsound(ctx);
  LV_spstate.waveplaying = 0;
  if (LV_spstate.cddevice != -1) LV_cdstop(ctx, static_cast<WORD>(LV_spstate.cddevice));
  LV_spstate.cddevice = -1;
  return VP_devhold(ctx, 0, 0, -1, option == 2 ? 0 : -1);
}

}  // namespace

// A COMPORT outside 1 to 4 is refused before any state changes. With the port open, the purge runs
// even if the hang-up fails, and the hang-up's error is the one returned.
ULERROR LV_spreset(HULINFO ctx) {
  if (OM_global.COMPORT < 1 || OM_global.COMPORT > 4) {
    UL_errdebugint(ctx, "ofr comport = ", OM_global.COMPORT);
    return ULERR_OPTION;
  }
  LV_spstate.speaker = LV_spstate.music = LV_spstate.active = 0;
  LV_spstate.number[0] = 0;
  if (CM_buffer == nullptr) return 0;  // the port is closed
  ULERROR rc = VP_devtelhangup(ctx);
  const ULERROR purged = CM_devpurge(ctx);
  return rc ? rc : purged;
}

ULERROR LV_dialnumber(HULINFO ctx, const char* number) {
  ULERROR rc = VP_devteldialnumber(ctx, number);
  if (rc) {
    // From command 502, number points at LV_spstate.number, which this reset can empty, so number
    // must not be used afterwards.
    LV_spreset(ctx);
    CM_devpurge(ctx);
    return rc;
  }
  CM_devpurge(ctx);
  set_dialled(number);
  return 0;
}

ULERROR LV_spdialdigit(HULINFO ctx, char digit) {
  VP_devteldialdigit(ctx, digit);
  // Once the record is full, further digits are still dialled but no longer recorded.
  if (g_dialledcount < LV_SPNUMBERLEN) {
    g_dialled[g_dialledcount++] = digit;
    g_dialled[g_dialledcount] = 0;
  }
  return 0;
}

ULERROR LV_spdigit(HULINFO ctx, HWND panel, SHORT button) {
  char text[LV_SPNUMBERLEN + 2] = {};
  GetDlgItemTextA(panel, kNumberField, text, LV_SPNUMBERLEN + 1);
  const char c = key_char(button);
  size_t n = std::strlen(text);
  text[n++] = c;
  // The buffer has room for a full field, one more key and the ending zero. With 30 characters in
  // the field, the new key makes 31 and the oldest is dropped.
  text[n] = 0;
  // The field keeps the last 30 characters typed.
  const char* kept = n > LV_SPNUMBERLEN ? text + 1 : text;
  SetDlgItemTextA(panel, kNumberField, kept);
  SendDlgItemMessageA(panel, kNumberField, EM_SETSEL, std::strlen(kept), std::strlen(kept));
  store_number(kept);
  if (VP_phoneoffhook) LV_spdialdigit(ctx, c);
  return 0;
}

ULERROR LV_spclear(HULINFO, HWND panel) {
  LV_spstate.number[0] = 0;
  char text[LV_SPNUMBERLEN + 1] = {};
  GetDlgItemTextA(panel, kNumberField, text, sizeof text);
  if (text[0]) SetDlgItemTextA(panel, kNumberField, "");
  set_dialled("");
  return 0;
}

ULERROR LV_spspeaker(HULINFO ctx, HWND, SHORT mode) {
  ULERROR rc = 0;
  if (mode == 0) {
    LV_spstate.speaker = LV_spstate.active = LV_telinuse = 0;
    VP_devtelprepare(ctx);
    VP_devtelhangup(ctx);
    // Only this result is returned; those of the two calls before it are ignored.
    rc = VP_devspeakerphone(ctx, 0);
  } else {
    rc = speaker_on(ctx, mode);
  }
  CM_devpurge(ctx);
  return rc;
}

ULERROR LV_spmusiconhold(HULINFO ctx, SHORT on) {
  if (OM_global.VENDOR != VPMODEL_ATPHONE) {
    // Uses LV_spstate.music, not on, so the state must be updated before the call, as LV_spcommand
    // does.
    VP_devmute(ctx, LV_spstate.music);
    return 0;
  }
  const SHORT option = OM_global.SBSPEAKERPHONEOPTION;
  const ULERROR rc = on ? music_on(ctx, option) : music_off(ctx, option);
  if (rc) UL_errmsg(ctx, "LV_spmusiconhold", rc);
  return rc;
}

ULERROR LV_spcommand(HULINFO ctx, HWND panel, SHORT command) {
  switch (command) {
    case 502: return LV_dialnumber(ctx, LV_spstate.number);
    case 503:
      if (!LV_spstate.number[0]) return LV_ERR_NONUMBER;
      // The tones need the speaker on, so mode 1 also takes the line off hook first.
      if (!LV_spstate.speaker) LV_spspeaker(ctx, panel, 1);
      VP_devbeepdtmf(ctx, LV_spstate.number);
      return 0;
    case 504: return VP_devhookflash(ctx);
    case 507: return LV_spclear(ctx, panel);
    case kMusicBox:
      LV_spstate.music = LV_spstate.music ? 0 : 1;
      CheckDlgButton(panel, kMusicBox, static_cast<UINT>(LV_spstate.music));
      return LV_spmusiconhold(ctx, LV_spstate.music);
    default: return 0;
  }
}

// The optional telephone features: the speaker phone or dialer panel at
// start, caller ID (switched on the modem at once), distinctive ring and
// the answer mode per ring pattern, and the sound card's use.
#include "lbdialog.h"

#include "kovdlg.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "vpdevice.h"
#include "vpdispatch.h"
#include "vpsound.h"

#include <cstdio>

namespace {

// Runs the dialogs that put the telephone and sound choices into OM_global. LV_wndmodem opens a
// menu dialog whose rows start the four feature dialogs through LB_runrow. Caller ID and
// distinctive ring first ask the modem through offered and open no dialog when the answer is 0.
// The window procedures get no context as an argument, so each entry function stores it in
// g_features_ctx before its dialog runs; g_method, g_tracks and g_soundtemplate hand over values
// the same way. OK writes the controls to OM_global, and a cancelled dialog leaves or puts back
// the old settings.
HULINFO g_features_ctx = 0;
SHORT g_method = 0;  // the caller-ID method of the last check
constexpr int kFeaturesDisplay = 103, kCallerId = 101, kDring = 102, kPattern1 = 105;
constexpr UINT kNotAvailable = 4850;

// Answer modes of the distinctive-ring lists, in list order.
const SHORT kDringModes[4] = {0, 19, 25, -1};
const UINT kDringTexts[4] = {4441, 4442, 4443, 4444};

int dring_line(SHORT mode) {
  for (int i = 0; i < 3; ++i)
    if (kDringModes[i] == mode) return i;
  return 3;
}

// Flips the box in code and returns the new state. The templates therefore need plain check boxes:
// an automatic one flips itself on a click and would be flipped straight back.
bool toggle(HWND d, int id) {
  const bool on = IsDlgButtonChecked(d, id) == 0;
  CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED);
  return on;
}

// Sound card: the values of the lists' lines, and the CD's track count.
const SHORT kHoldValues[4] = {0, 1, 2, 3};
const UINT kHoldTexts[4] = {4490, 4491, 4492, 4493};
const SHORT kOperatorValues[5] = {4, 0, 1, 2, 3};
const UINT kOperatorTexts[5] = {4494, 4490, 4491, 4492, 4493};
// Set before the sound dialog opens, because WM_INITDIALOG already needs it for the spin's range.
SHORT g_tracks = 0;
// Kept so that OK knows whether to read the play-wave box or the two lists.
UINT g_soundtemplate = 0;
constexpr int kConvert = 110, kPlayWave = 111, kRate = 113, kHold = 120, kFeaturesOperator = 121, kTrack = 130, kSpin = 131;

int line_of(const SHORT* values, int n, SHORT value, int otherwise) {
  for (int i = 0; i < n; ++i)
    if (values[i] == value && value != 3) return i;
  return otherwise;
}

// Whether the modem offers the feature; when it does not, the notice is the
// answer (and *answer stays 0).
ULERROR offered(HULINFO ctx, SHORT feature, const char* name, const char* label, SHORT* answer) {
  // Set before the check, so the callers' dialog procedures find the context without setting it
  // themselves.
  g_features_ctx = ctx;
  *answer = 0;
  if (ULERROR rc = LV_checkfeature(ctx, feature, answer)) {
    UL_errmsg(ctx, name, rc);
    return rc;
  }
  UL_errdebugint(ctx, label, *answer);
  // A return of 0 can also mean that the notice was shown, so callers must test both the result
  // and *answer before they open a dialog.
  return *answer == 0 ? UL_displaymessage(ctx, "KOVLANG", kNotAvailable) : 0;
}

}  // namespace

// The setting changes on OK alone; until then the choice lives in the check box. The dialog ends
// with 0 for OK and 1 for cancel, which LV_wndsetspeakerphone tells apart.
INT_PTR WN_lvsetspeakerphone(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return TRUE;
    case WM_INITDIALOG:
      CheckDlgButton(d, kFeaturesDisplay, OM_global.DISPLAYMSG ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kFeaturesDisplay: toggle(d, kFeaturesDisplay); return TRUE;
        case 1:
          OM_global.DISPLAYMSG = IsDlgButtonChecked(d, kFeaturesDisplay) ? 1 : 0;
          EndDialog(d, 0);
          return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4:
        case 9: UL_winhelp(g_features_ctx, d, 1021); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Asks the modem nothing: whether SPEAKERPHONE is nonzero just picks the template.
ULERROR LV_wndsetspeakerphone(HULINFO ctx, HWND owner) {
  g_features_ctx = ctx;
  const SHORT kept = OM_global.DISPLAYMSG;
  const UINT id = OM_global.SPEAKERPHONE ? 4857 : 4876;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(id), owner, WN_lvsetspeakerphone, 0);
  // DialogBoxParamA answers -1 when the dialog cannot be created, which must not pass for OK or
  // cancel.
  if (r == -1) return LBERR_NODIALOG;
  if (r == 1) OM_global.DISPLAYMSG = kept;
  return 0;
}

// LB_common sees each message first, and the cases below get what it did not handle.
INT_PTR WN_lvsetcallerid(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_features_ctx, d, msg, wp, 1021)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      CheckDlgButton(d, kCallerId, OM_global.CALLERIDENABLE ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kCallerId: toggle(d, kCallerId); return TRUE;
        case 1:
          // The setting holds the method number, not a plain yes: if the check answered 2, a
          // checked box stores 2 and a cleared one 0.
          OM_global.CALLERIDENABLE = IsDlgButtonChecked(d, kCallerId) ? g_method : 0;
          EndDialog(d, 0);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndsetcallerid(HULINFO ctx, HWND owner) {
  SHORT answer = 0;
  ULERROR rc = offered(ctx, LV_FEATURECALLERID, "LV_wndsetcallerid", "checkcallerid=", &answer);
  if (rc || answer == 0) return rc;
  // Must be set before the dialog runs, since the OK branch of WN_lvsetcallerid stores it.
  g_method = answer;
  const SHORT kept = OM_global.CALLERIDENABLE;
  INT_PTR r = 0;
  if ((rc = LB_rundialog(ctx, owner, 4856, WN_lvsetcallerid, "LV_wndsetcallerid", &r)) != 0) return rc;
  if (r != 0) {
    OM_global.CALLERIDENABLE = kept;
    return 0;
  }
  // Reached after OK alone. The value is the method, or 0 when the box was cleared, so this call
  // also switches caller ID off.
  rc = VP_devenablecallerid(ctx, OM_global.CALLERIDENABLE);
  if (rc) UL_errmsg(ctx, "LV_wndsetcallerid", rc);
  return rc;
}

INT_PTR WN_lvsetdring(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_features_ctx, d, msg, wp, 1021)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG: {
      const OMGLOBAL& g = OM_global;
      CheckDlgButton(d, kDring, g.DRINGENABLE >= 1 ? BST_CHECKED : BST_UNCHECKED);
      const SHORT modes[3] = {g.DRING1, g.DRING2, g.DRING3};
      for (int p = 0; p < 3; ++p) {
        if (ULERROR rc = LB_filllist(g_features_ctx, d, kPattern1 + p, kDringTexts, 4, dring_line(modes[p]))) {
          UT_errdisplay(g_features_ctx, rc);
          return TRUE;
        }
        // The pattern lists can be used just while the ring box is checked; the kDring command
        // below keeps them in step after each click.
        EnableWindow(GetDlgItem(d, kPattern1 + p), g.DRINGENABLE >= 1);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kDring: {
          const bool on = toggle(d, kDring);
          for (int p = 0; p < 3; ++p) EnableWindow(GetDlgItem(d, kPattern1 + p), on);
          return TRUE;
        }
        // The lists are read even when the box is cleared, so the modes chosen for the patterns
        // outlast switching the feature off.
        case 1: {
          OMGLOBAL& g = OM_global;
          g.DRINGENABLE = IsDlgButtonChecked(d, kDring) ? 1 : 0;
          SHORT* modes[3] = {&g.DRING1, &g.DRING2, &g.DRING3};
          for (int p = 0; p < 3; ++p) {
            const int at = LB_chosen(d, kPattern1 + p);
            UL_errdebugint(g_features_ctx, "port windex = ", at);
            if (at < 0) break;
            *modes[p] = kDringModes[at];
          }
          EndDialog(d, 0);
          return TRUE;
        }
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// No copy of the settings is needed, because WN_lvsetdring writes them on OK alone. A negative
// DRINGENABLE makes LV_checkfeature answer 0, so the dialog stays shut and cannot overwrite it
// with 0 or 1.
ULERROR LV_wndsetdring(HULINFO ctx, HWND owner) {
  SHORT answer = 0;
  ULERROR rc = offered(ctx, LV_FEATUREDRING, "LV_wndsetdring", "checkdring=", &answer);
  if (rc || answer == 0) return rc;
  INT_PTR r = 0;
  return LB_rundialog(ctx, owner, 4822, WN_lvsetdring, "LV_wndsetdring", &r);
}

// Serves two templates. Controls that one of them may lack are looked up with GetDlgItem before
// they are filled.
INT_PTR WN_lvsetsound(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return TRUE;
    case WM_INITDIALOG: {
      const OMGLOBAL& g = OM_global;
      LV_centerdialog(g_features_ctx, d);
      SendDlgItemMessage(d, kRate, EM_LIMITTEXT, 5, 0);
      // A stored rate of 0 means the device's own rate. With a device rate of 8000, a stored 0 is
      // shown as 8000, and OK turns an unchanged 8000 back into 0.
      SetDlgItemInt(d, kRate, g.WAVESAMPLINGRATE ? static_cast<UINT>(g.WAVESAMPLINGRATE) : VP_devdata.samplerate, FALSE);
      CheckDlgButton(d, kConvert, g.CONVERTTOWAVE ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(d, kPlayWave, g.SBOPERATOROPTION == 1 ? BST_CHECKED : BST_UNCHECKED);
      if (GetDlgItem(d, kSpin)) {
        // Without a CD the stored track is shown as it is.
        const SHORT track = g_tracks > 0 ? static_cast<SHORT>(g.SBCDTRACKNUM > g_tracks ? g_tracks : (g.SBCDTRACKNUM < 1 ? 1 : g.SBCDTRACKNUM))
                                         : g.SBCDTRACKNUM;
        // The low word is the minimum and the high word the maximum. With 12 tracks the range is 1
        // to 12, a stored 15 is shown as 12 and a stored 0 as 1.
        SendDlgItemMessage(d, kSpin, KOVSPIN_SETRANGE, 0, MAKELONG(1, g_tracks > 0 ? g_tracks : 1));
        SendDlgItemMessage(d, kSpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(track), 0);
        SetDlgItemInt(d, kTrack, static_cast<UINT>(track), FALSE);
      }
      ULERROR rc = 0;
      if (GetDlgItem(d, kHold)) {
        rc = LB_filllist(g_features_ctx, d, kHold, kHoldTexts, 4, line_of(kHoldValues, 4, g.SBSPEAKERPHONEOPTION, 3));
        if (!rc) rc = LB_filllist(g_features_ctx, d, kFeaturesOperator, kOperatorTexts, 5, line_of(kOperatorValues, 5, g.SBOPERATOROPTION, 4));
      }
      if (rc) {
        UL_errdebugint(g_features_ctx, "error = ", rc);
        UT_errdisplay(g_features_ctx, rc);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        // Copies the spin's value into the track field, because OK reads the track from that field
        // and not from the spin.
        case kSpin:
          if (HIWORD(wp) == 1) {
            const LRESULT v = SendDlgItemMessage(d, kSpin, KOVSPIN_GETVALUE, 0, 0);
            UL_errdebugint(g_features_ctx, "spin value=", static_cast<int>(v));
            SetDlgItemInt(d, kTrack, static_cast<UINT>(v), FALSE);
            InvalidateRect(GetDlgItem(d, kTrack), nullptr, TRUE);
          }
          return TRUE;
        case kConvert:
        case kPlayWave:
        case 112: toggle(d, LOWORD(wp)); return TRUE;
        case 1: {
          OMGLOBAL& g = OM_global;
          LONG rate = 0;
          // A rate that cannot be read counts as 0, the device's own rate, and does not stop the
          // save.
          if (LB_readnumber(d, kRate, &rate) != 0) rate = 0;
          g.WAVESAMPLINGRATE = static_cast<DWORD>(rate) == VP_devdata.samplerate ? 0 : rate;
          g.CONVERTTOWAVE = IsDlgButtonChecked(d, kConvert) ? 1 : 0;
          if (g_soundtemplate == 4834) {
            g.SBOPERATOROPTION = IsDlgButtonChecked(d, kPlayWave) ? 1 : 0;
          } else {
            const int hold = LB_chosen(d, kHold), op = LB_chosen(d, kFeaturesOperator);
            // With no line chosen in either list the dialog stays open. The rate and the
            // conversion flag are already written by now; LV_wndsetsound puts them back if the
            // user then cancels.
            if (hold < 0 || op < 0) return TRUE;
            g.SBSPEAKERPHONEOPTION = kHoldValues[hold];
            g.SBOPERATOROPTION = kOperatorValues[op];
            LONG track = 0;
            if (LB_readnumber(d, kTrack, &track) == 0) g.SBCDTRACKNUM = static_cast<SHORT>(track);
          }
          EndDialog(d, 0);
          return TRUE;
        }
        case 2: EndDialog(d, 1); return TRUE;
        case 4:
          if (ULERROR rc = UL_winhelp(g_features_ctx, d, 1026)) {
            UL_errdebugint(g_features_ctx, "error = ", rc);
            UT_errdisplay(g_features_ctx, rc);
          }
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndsetsound(HULINFO ctx, HWND owner) {
  g_features_ctx = ctx;
  // A full copy is taken, but a cancel restores just the five fields this dialog can write, so the
  // rest of the record is left alone.
  const OMGLOBAL kept = OM_global;
  g_tracks = 0;
  g_soundtemplate = OM_global.VENDOR == 3 ? 4833 : 4834;
  // The disc in the CD drive (or the image platform.ini names) gives the
  // spin's range; without one there are no tracks.
  if (g_soundtemplate == 4833) {
    // A drive error is logged and the dialog still opens, with the track count at 0.
    if (ULERROR rc = LV_cdnumtracks(ctx, &g_tracks)) {
      UL_errdebugint(ctx, "cderr=", rc);
      g_tracks = 0;
    }
  }
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, g_soundtemplate, WN_lvsetsound, "LV_wndsetsound", &r)) return rc;
  if (r == 1) {
    OMGLOBAL& g = OM_global;
    g.CONVERTTOWAVE = kept.CONVERTTOWAVE;
    g.WAVESAMPLINGRATE = kept.WAVESAMPLINGRATE;
    g.SBSPEAKERPHONEOPTION = kept.SBSPEAKERPHONEOPTION;
    g.SBOPERATOROPTION = kept.SBOPERATOROPTION;
    g.SBCDTRACKNUM = kept.SBCDTRACKNUM;
  }
  return 0;
}

// OK and cancel here change no settings: each row's dialog has already saved or dropped its own
// choices.
INT_PTR WN_lvmodem(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_features_ctx, d);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1:
        case 2:
          EnableWindow(d, TRUE);
          EndDialog(d, LOWORD(wp) == 1 ? 0 : 1);
          return TRUE;
        case 4:
        case 9: UL_winhelp(g_features_ctx, d, 1216); return TRUE;
        case 221: LB_runrow(g_features_ctx, d, LV_wndsetcallerid); return TRUE;
        case 222: LB_runrow(g_features_ctx, d, LV_wndsetdring); return TRUE;
        case 223: LB_runrow(g_features_ctx, d, LV_wndsetspeakerphone); return TRUE;
        case 224: LB_runrow(g_features_ctx, d, LV_wndsetsound); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Calls LV_checkfeature directly instead of offered, so a modem without caller ID brings up a
// different template and no notice.
ULERROR LV_wndmodem(HULINFO ctx, HWND owner) {
  g_features_ctx = ctx;
  SHORT callerid = 0;
  if (ULERROR rc = LV_checkfeature(ctx, LV_FEATURECALLERID, &callerid)) {
    UL_errmsg(ctx, "LV_wndmodem", rc);
    return rc;
  }
  const bool phone = OM_global.SPEAKERPHONE != 0;
  // Caller ID and phone give 4871, caller ID alone 4874, phone alone 4855, neither 4875.
  const UINT id = callerid ? (phone ? 4871 : 4874) : (phone ? 4855 : 4875);
  INT_PTR r = 0;
  return LB_rundialog(ctx, owner, id, WN_lvmodem, "LV_wndmodem", &r);
}

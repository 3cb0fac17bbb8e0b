// The play panel (template 4801, "Playing File"): the file's rate and
// duration, a progress meter, the output device and the play volume; Replay
// plays the file through LV_playfile, Stop and Cancel stop it.
#include "lvmedia.h"
#include "lvdialog.h"

#include "kovdlg.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Plays one file at a time inside the Replay command: LV_playstart disables the other controls and
// calls LV_playfile, which pumps messages until the play ends, and LV_playstop then restores the
// panel. Meanwhile the timer moves the meter, and Stop and Cancel only set LV_usercommand. The
// file name, the output and the volume live in globals that outlast the dialog.
constexpr UINT_PTR kPlayTimer = 1005;
constexpr WORD kName = 104, kPlayMeter = 105, kPlayPlayValue = 112, kLvPlaySpin = 113, kDuration = 115, kPlayOutput = 116,
               kRate = 117, kReplay = 236, kPlayStop = 237, kCancel = 2, kPlayHelp = 4;

HULINFO g_play_ctx = 0;
LONG g_play_duration = 0;  // tenths of a second
SHORT g_skip = 0;
SHORT g_closing = 0;  // Cancel came during a play
SHORT g_play_outputs[4] = {};

ULERROR init_panel(HULINFO ctx, HWND d) {
  LV_mediawindow = d;
  LV_usercommand = 0;
  LV_enableitem(d, kPlayStop, false);
  LV_greenonblack(d, kPlayPlayValue);
  SendDlgItemMessage(d, kLvPlaySpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  SendDlgItemMessage(d, kLvPlaySpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.PLAYVOLUME), 0);
  SendDlgItemMessage(d, kPlayMeter, KOVMETER_SETRANGE, 100, 0);
  SendDlgItemMessage(d, kPlayMeter, KOVMETER_SETPOS, 0, 0);
  UL_errdebugstring(ctx, "LV_wndplayfile ", LV_filename);
  // Upper case lets the test for ".WAV" below match any spelling; the name is shown and played in
  // that form too. The cast is needed because toupper is undefined for negative char values.
  for (char* c = LV_filename; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  SHORT bits = 0;
  LONG rate = 0;
  ULERROR rc = 0;
  if (OM_global.WAVESUPPORT == 0) {
    VOICEFILE vf{};
    rc = LV_getvoicefileinfo(ctx, LV_filename, &vf);
    bits = vf.bits;
    rate = static_cast<LONG>(VP_devdata.samplerate);
  } else {
    WAVEFILE wf{};
    rc = UL_wfreadheader(ctx, LV_filename, &wf);
    bits = wf.bitspersample;
    rate = wf.samplespersec;
  }
  g_play_duration = 0;
  if (!rc) {
    DWORD size = 0;
    UL_getfilesize(ctx, LV_filename, &size);
    const LONG bytes = static_cast<LONG>(bits) * rate / 8;
    // No bits or no rate: no duration rather than a division by zero.
    if (bytes > 0) g_play_duration = static_cast<LONG>(static_cast<long long>(size) * 10 / bytes);
    UL_errdebuglong(ctx, "duration = ", g_play_duration);
  }
  // Changes the global output from 0 to 1, the sound card's line in the table below, and must come
  // before LV_filldevices so that the list is given the new choice.
  if (std::strstr(LV_filename, ".WAV") && OM_global.wavecard && OM_global.LOCALOUTPUT == 0) OM_global.LOCALOUTPUT = 1;
  SetDlgItemText(d, kName, LV_filename);
  SetDlgItemInt(d, kRate, static_cast<UINT>(rate), TRUE);
  SetDlgItemInt(d, kDuration, static_cast<UINT>(g_play_duration / 10), TRUE);
  const LVDEVICELINE lines[] = {{IDS_HANDSET, 0, OM_global.HANDSETSUPPORT != 0},
                                {IDS_SOUNDCARDOUT, 1, OM_global.wavecard != 0},
                                {IDS_MODEMSPEAKER, 2, OM_global.MODEMEXTSPEAKER != 0}};
  LV_filldevices(ctx, d, kPlayOutput, lines, 3, OM_global.LOCALOUTPUT, g_play_outputs);
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  if (!OM_global.PLAYVOLUMESUPPORT) LV_enableitem(d, kLvPlaySpin, false);
  // A file header that cannot be read is reported only now, so the panel is complete, with the
  // duration at 0, when the error box comes up.
  return rc;
}

void progress(HWND d) {
  if (!VP_devdata.localbusy) return;
  const LONG duration = g_play_duration < 1 ? 1000 : g_play_duration;
  LONG pos = 0;
  // Milliseconds divided by tenths of a second are already percent: 2500 ms into a file of 50
  // tenths gives 50. An unknown duration is taken as 1000 tenths, and until localstart is set the
  // meter stays at 0.
  if (VP_devdata.localstart) pos = static_cast<LONG>(GetTickCount() - VP_devdata.localstart) / duration;
  if (pos < 0) pos = 0;
  if (pos > 100) pos = 100;
  SendDlgItemMessage(d, kPlayMeter, KOVMETER_SETPOS, static_cast<WPARAM>(pos), 0);
}

// Cancel stops a running play and closes the panel. Pressed during a play it
// runs inside the play's own message loop, which cannot end before it
// returns: the panel then closes when the play has stopped.
void cancel(HULINFO ctx, HWND d) {
  if (VP_devdata.localbusy) {
    UL_errdebug(ctx, "stop and close");
    LV_usercommand = 1;
    g_closing = 1;
    return;
  }
  KillTimer(d, kPlayTimer);
  EndDialog(d, 1);
}

}  // namespace

// Brings the panel back to rest after a play, after a failed start and after a failed setup. The
// Replay button is enabled before it gets the focus, since a disabled control cannot take it.
ULERROR LV_playstop(HULINFO, HWND dialog) {
  KillTimer(dialog, kPlayTimer);
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  LV_enableitem(dialog, kPlayStop, false);
  for (int id : {kCancel, kPlayHelp, kReplay, kPlayOutput}) LV_enableitem(dialog, id, true);
  if (OM_global.PLAYVOLUMESUPPORT) LV_enableitem(dialog, kLvPlaySpin, true);
  SendDlgItemMessage(dialog, kPlayMeter, KOVMETER_SETPOS, 0, 0);
  SetFocus(GetDlgItem(dialog, kReplay));
  FX_busy = 0;
  return 0;
}

// Returns only when the play is over. It cleans up nothing itself: on every return, a missing
// timer included, the caller must run LV_playstop, which also clears FX_busy.
ULERROR LV_playstart(HULINFO ctx, HWND dialog) {
  FX_busy = 1;
  if (!SetTimer(dialog, kPlayTimer, 500, nullptr)) return LVERR_NOTIMER;
  // Clears the stop command of the previous play, which would otherwise still be set when the new
  // one begins.
  LV_usercommand = 0;
  for (int id : {kCancel, kPlayHelp, kReplay, kPlayOutput, kLvPlaySpin}) LV_enableitem(dialog, id, false);
  LV_enableitem(dialog, kPlayStop, true);
  SetFocus(GetDlgItem(dialog, kPlayStop));
  UL_errdebugint(ctx, "output = ", OM_global.LOCALOUTPUT);
  SHORT notplayed = 0;
  return LV_playfile(ctx, dialog, LV_filename, OM_global.LOCALOUTPUT, &notplayed);
}

namespace {

BOOL play_command(HULINFO ctx, HWND d, WORD id, WORD code) {
  switch (id) {
    case kCancel:
      cancel(ctx, d);
      return TRUE;
    case kPlayHelp:
      UL_winhelp(ctx, d, 1003);
      return TRUE;
    case kLvPlaySpin:
      if (code == 1) LV_volumechanged(d, kLvPlaySpin, kPlayPlayValue, &g_skip, &OM_global.PLAYVOLUME);
      return TRUE;
    case kPlayOutput:
      if (code == CBN_SELCHANGE) LV_pickdevice(d, kPlayOutput, g_play_outputs, &OM_global.LOCALOUTPUT);
      return TRUE;
    case kReplay: {
      UL_errdebug(ctx, "start play");
      // Reset before each play, since only a Cancel during this one may close the panel when it
      // ends.
      g_closing = 0;
      const ULERROR rc = LV_playstart(ctx, d);
      LV_playstop(ctx, d);
      // The close that cancel put off happens here, after the timer is gone; an error of the
      // cancelled play is then not shown.
      if (g_closing) {
        EndDialog(d, 1);
      } else if (rc) {
        UT_errdisplay(ctx, rc);
      } else {
        UL_errdebug(ctx, "after play");
      }
      return TRUE;
    }
    case kPlayStop:
      UL_errdebug(ctx, "stop");
      // Only a request: the play ends in LV_playfile, and the Replay command still on the stack
      // restores the controls.
      LV_usercommand = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR WN_lvplayfile(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_play_ctx;
  switch (msg) {
    case WM_INITDIALOG:
      if (ULERROR rc = init_panel(ctx, d)) {
        // The setup failed, but the panel stays open and LV_playstop puts its controls in the
        // resting state before the box appears.
        LV_playstop(ctx, d);
        UT_errdisplay(ctx, rc);
      }
      return TRUE;
    case WM_TIMER:
      if (wp == kPlayTimer) progress(d);
      return TRUE;
    case WM_COMMAND:
      if (play_command(ctx, d, LOWORD(wp), HIWORD(wp))) return TRUE;
      break;
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndplayfile(HULINFO ctx, HWND parent, const char* name) {
  g_play_ctx = ctx;
  char title[UL_PATHSIZE] = "Play File";
  LV_loadstring(ctx, title, IDS_PLAYFILE);
  UL_errdebugint(ctx, "WAVESUPPORT = ", OM_global.WAVESUPPORT);
  const bool ask = !name || !*name;
  char folder[UL_PATHSIZE] = "";
  ULERROR rc = 0;
  if (ask) rc = LV_scriptfolder(ctx, folder);
  // Without a name the file box and the panel alternate until LV_openfile returns a code other
  // than 0, which becomes the result; with a name there is a single pass.
  while (!rc) {
    if (ask) {
      // The folder is copied in afresh each round, because LV_filename still holds the last file,
      // in upper case.
      std::snprintf(LV_filename, VP_FILENAMELEN, "%s", folder);
      char filter[UL_PATHSIZE] = "";
      if ((rc = LV_loadstring(ctx, filter, OM_global.WAVESUPPORT ? IDS_WAVFILTER : IDS_VOXFILTER)) != 0) break;
      SHORT index = 0;
      if ((rc = LV_openfile(ctx, parent, LV_filename, "", filter, title, &index)) != 0) break;
    } else {
      std::snprintf(LV_filename, VP_FILENAMELEN, "%s", name);
    }
    g_skip = 1;
    const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_PLAYFILE), parent, WN_lvplayfile, 0);
    if (r == -1) rc = LVERR_NODIALOG;
    if (!ask) break;
  }
  // Reached on every way out of the loop, so the window handle and the local voice state are reset
  // after errors too.
  LV_mediawindow = 0;
  LV_resetlocalvoice(ctx);
  return rc;
}

// The memo recorder (template 1031, "Memo"): the owner records a short
// memo at the PC through the handset, the sound card or the modem's
// microphone, listens to it, and files it into a chosen mailbox as if a
// caller had left it there.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovdlg.h"
#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "vpscript.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <string>

// Runs a modal dialog that records one memo to a temporary file, plays it back and files it into a
// mailbox. LB_wndmemo prepares the shared state and opens the dialog, WN_lbmemo receives its
// messages, and memo_command routes the buttons to recording, playing or saving. Recording and
// playing run inside the button's own handler, so Stop merely raises LV_usercommand meanwhile, and
// LB_memoidle puts flags and controls back afterwards. Recording, playing and saving each ask
// LB_memofile for the path instead of handing it on.
SHORT LB_memorecorded = 0;

namespace {

constexpr UINT_PTR kMemoTimer = 1007;
constexpr WORD kMemoElapsed = 104, kMemoRec = 105, kMemoPlayValue = 112, kMemoPlaySpin = 113, kMemoRecValue = 114, kMemoRecSpin = 115,
               kMemoInput = 120, kMemoOutput = 121, kMemoBits = 126, kMemoSave = 218, kMemoPlay = 236, kMemoStop = 237, kMemoDone = 5, kMemoHelp = 4;

HULINFO g_memo_ctx = 0;
SHORT g_memo_skipplay = 0, g_memo_skiprec = 0;
SHORT g_memo_inputs[4] = {}, g_memo_outputs[4] = {};

// Serves as the upper limit for LOCALBITSPERSAMPLE: the last entry of bitschoice, so index 2 when
// nbits is 3, or defbits when the list is empty and there is no entry to index.
SHORT last_bits() {
  return VP_devdata.nbits > 0 ? VP_devdata.bitschoice[VP_devdata.nbits - 1] : VP_devdata.defbits;
}

ULERROR init_memo(HULINFO ctx, HWND d) {
  LV_mediawindow = d;
  LV_centerdialog(ctx, d);
  for (int id : {kMemoPlayValue, kMemoRecValue, kMemoElapsed}) LV_greenonblack(d, id);
  SendDlgItemMessage(d, kMemoPlaySpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  SendDlgItemMessage(d, kMemoRecSpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  LB_memofillbits(ctx, d, OM_global.LOCALINPUT, 0);
  SendDlgItemMessage(d, kMemoRecSpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.RECORDVOLUME), 0);
  SendDlgItemMessage(d, kMemoPlaySpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.PLAYVOLUME), 0);
  LB_memoenable(ctx, d, 1);
  SetDlgItemText(d, kMemoElapsed, "0");
  const bool card = OM_global.wavecard != 0;
  const LVDEVICELINE inputs[] = {{IDS_HANDSET, 0, OM_global.HANDSETSUPPORT != 0}, {IDS_SOUNDCARDIN, 1, card},
                                 {IDS_MICROPHONE, 2, OM_global.MODEMEXTMIC != 0}};
  LV_filldevices(ctx, d, kMemoInput, inputs, 3, OM_global.LOCALINPUT, g_memo_inputs);
  const LVDEVICELINE outputs[] = {{IDS_HANDSET, 0, true}, {IDS_SOUNDCARDOUT, 1, card}, {IDS_MODEMSPEAKER, 2, OM_global.MODEMEXTSPEAKER != 0}};
  LV_filldevices(ctx, d, kMemoOutput, outputs, 3, OM_global.LOCALOUTPUT, g_memo_outputs);
  // With both fields at zero the timer handler leaves the elapsed display at "0" until a recording
  // has started.
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  if (!SetTimer(d, kMemoTimer, 1000, nullptr)) return LVERR_NOTIMER;
  return 0;
}

// LB_memoenable does not touch the record button, so it is disabled here. The focus moves to Stop
// because the button just pressed is now disabled and could no longer take keys.
void busy(HWND d) {
  LB_memoenable(g_memo_ctx, d, 0);
  LV_enableitem(d, kMemoRec, false);
  LV_enableitem(d, kMemoPlay, false);
  SetFocus(GetDlgItem(d, kMemoStop));
}

ULERROR memo_record(HULINFO ctx, HWND d) {
  VP_devdata.localbusy = 1;
  VP_devdata.localstart = 0;
  busy(d);
  const std::string file = LB_memofile(ctx);
  ULERROR rc = LV_recordfile(ctx, file.c_str(), OM_global.LOCALINPUT);
  // Must be set before LB_memoidle, which goes through LB_memoenable and enables Save only when
  // this flag is set. A failed recording leaves the flag as it was.
  if (!rc) LB_memorecorded = 1;
  LB_memoidle(ctx, d);
  return rc;
}

ULERROR memo_play(HULINFO ctx, HWND d) {
  busy(d);
  LV_usercommand = 0;
  VP_devdata.localstart = 0;
  const std::string file = LB_memofile(ctx);
  SHORT notplayed = 0;
  ULERROR rc = LV_playfile(ctx, d, file.c_str(), OM_global.LOCALOUTPUT, &notplayed);
  LB_memoidle(ctx, d);
  return rc;
}

// Files the memo into the chosen mailbox: a sound-card recording becomes
// the modem's voice file first unless the program keeps WAVE messages.
ULERROR save(HULINFO ctx, HWND d) {
  // Cancelled starts at 1, so the memo is filed only if LB_getmemobox clears it. Backing out of
  // the choice returns 0 and shows no error.
  SHORT mailbox = 0, cancelled = 1;
  if (ULERROR rc = LB_getmemobox(ctx, d, &mailbox, &cancelled)) return rc;
  if (cancelled) return 0;
  std::string file = LB_memofile(ctx);
  // LB_memofile names a .WAV for input 1 even when WAVESUPPORT is 0. With those values
  // TEMP\MEMO.WAV is converted and VP_memo gets the path ending in LV_voiceext; in the other cases
  // the recorded file is passed on unchanged.
  if (OM_global.LOCALINPUT == 1 && OM_global.WAVESUPPORT == 0) {
    SHORT notdone = 0;
    if (ULERROR rc = LV_wavetovoicefile(ctx, d, file.c_str(), &notdone)) return rc;
    file = LV_withext(file.c_str(), LV_voiceext);
  }
  return VP_memo(ctx, mailbox, file.c_str());
}

// Success and cancellation pass silently. After a real error LB_memoidle runs, so the dialog does
// not stay in its busy state.
void memo_show_error(HULINFO ctx, HWND d, ULERROR rc) {
  if (!rc || rc == LVERR_CANCELLED) return;
  UT_errdisplay(ctx, rc);
  LB_memoidle(ctx, d);
}

BOOL memo_command(HWND d, WORD id, WORD code) {
  HULINFO ctx = g_memo_ctx;
  switch (id) {
    case kMemoRec:
      memo_show_error(ctx, d, memo_record(ctx, d));
      return TRUE;
    case kMemoPlay:
      memo_show_error(ctx, d, memo_play(ctx, d));
      return TRUE;
    case kMemoStop:
      // LB_memoenable enables Stop only while the dialog is busy, so this arrives while
      // memo_record or memo_play is still waiting for its call to return. Raising the flag is all
      // that happens here; the waiting function does the tidying up.
      LV_usercommand = 1;
      return TRUE;
    case kMemoSave:
      memo_show_error(ctx, d, save(ctx, d));
      return TRUE;
    case kMemoInput:
      if (code != CBN_SELCHANGE) return TRUE;
      LV_pickdevice(d, kMemoInput, g_memo_inputs, &OM_global.LOCALINPUT);
      // Input 1 keeps its setting. For the other inputs the value is capped: with 16 stored and a
      // last choice of 4, it becomes 4. This comes before the refill, so that the list is built
      // from the capped value.
      if (OM_global.LOCALINPUT != 1 && OM_global.LOCALBITSPERSAMPLE > last_bits())
        OM_global.LOCALBITSPERSAMPLE = last_bits();
      LB_memofillbits(ctx, d, OM_global.LOCALINPUT, 0);
      return TRUE;
    case kMemoOutput:
      if (code == CBN_SELCHANGE) LV_pickdevice(d, kMemoOutput, g_memo_outputs, &OM_global.LOCALOUTPUT);
      return TRUE;
    case kMemoBits:
      // The sound card's list shows "16" alone: a choice there stores nothing.
      if (code == CBN_SELCHANGE && OM_global.LOCALINPUT != 1) LV_pickbits(d, kMemoBits);
      return TRUE;
    case kMemoPlaySpin:
      if (code == 1) LV_volumechanged(d, kMemoPlaySpin, kMemoPlayValue, &g_memo_skipplay, &OM_global.PLAYVOLUME);
      return TRUE;
    case kMemoRecSpin:
      if (code == 1) LV_volumechanged(d, kMemoRecSpin, kMemoRecValue, &g_memo_skiprec, &OM_global.RECORDVOLUME);
      return TRUE;
    case kMemoDone:
    // LB_memoenable disables kMemoDone during a recording but not IDCANCEL, so this branch can
    // also be reached while one is running.
    case IDCANCEL:
      LV_doneorstop(d, kMemoTimer);
      return TRUE;
    case kMemoHelp:
      UL_winhelp(ctx, d, 1201);
      return TRUE;
    default:
      return TRUE;
  }
}

}  // namespace

// The extension follows the current settings: input 1 gives .WAV, any other input gives .WAV only
// when WAVESUPPORT is nonzero, and otherwise LV_voiceext is used.
std::string LB_memofile(HULINFO ctx) {
  char base[UL_PATHSIZE] = "";
  UL_getpathname(ctx, base, ULPATH_BASE);
  const bool wave = OM_global.LOCALINPUT == 1 || OM_global.WAVESUPPORT != 0;
  return std::string(base) + "TEMP\\MEMO" + (wave ? ".WAV" : LV_voiceext);
}

ULERROR LB_memofillbits(HULINFO ctx, HWND dialog, SHORT input, SHORT option) {
  return LV_fillbitslist(ctx, dialog, input, option);
}

// Stop is enabled exactly when the other controls here are not. Save and Play also need a recorded
// memo. The record button is left to busy and LB_memoidle.
ULERROR LB_memoenable(HULINFO, HWND dialog, SHORT idle) {
  const bool on = idle != 0;
  LV_enableitem(dialog, kMemoStop, !on);
  for (int id : {kMemoInput, kMemoOutput, kMemoBits, kMemoPlaySpin, kMemoRecSpin, kMemoHelp, kMemoDone}) LV_enableitem(dialog, id, on);
  LV_enableitem(dialog, kMemoSave, on && LB_memorecorded);
  LV_enableitem(dialog, kMemoPlay, on && LB_memorecorded);
  return 0;
}

ULERROR LB_memoidle(HULINFO ctx, HWND dialog) {
  VP_devdata.localbusy = 0;
  LB_memoenable(ctx, dialog, 1);
  SetDlgItemText(dialog, kMemoElapsed, "0");
  // memo_record does not clear this flag itself, so a Stop left over from the previous run has to
  // be wiped here.
  LV_usercommand = 0;
  LV_enableitem(dialog, kMemoRec, true);
  LV_enableitem(dialog, kMemoPlay, true);
  SetFocus(GetDlgItem(dialog, kMemoPlay));
  return 0;
}

INT_PTR WN_lbmemo(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (ULERROR rc = init_memo(g_memo_ctx, d)) memo_show_error(g_memo_ctx, d, rc);
      return TRUE;
    case WM_TIMER:
      // A zero localstart means that nothing has started yet, which is why memo_record clears it
      // first. A start at tick 5000 read at tick 8700 gives 3700 / 1000, shown as 3.
      if (wp == kMemoTimer && VP_devdata.localbusy && VP_devdata.localstart) {
        const DWORD secs = (GetTickCount() - VP_devdata.localstart) / 1000;
        SetDlgItemInt(d, kMemoElapsed, secs, FALSE);
      }
      return TRUE;
    case WM_COMMAND:
      return memo_command(d, LOWORD(wp), HIWORD(wp));
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

ULERROR LB_wndmemo(HULINFO ctx, HWND parent) {
  // WM_INITDIALOG is handled inside the DialogBoxParamA call, so the context and the flags must be
  // in place before it.
  g_memo_ctx = ctx;
  LV_usesoundcard = 0;
  LV_usercommand = 0;
  g_memo_skipplay = 1;
  g_memo_skiprec = 1;
  if (OM_global.LOCALBITSPERSAMPLE > last_bits()) OM_global.LOCALBITSPERSAMPLE = last_bits();
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_MEMO), parent, WN_lbmemo, 0);
  // Runs before the result is tested, so the reset also happens when the dialog could not be
  // created.
  LV_resetlocalvoice(ctx);
  if (r == -1) {
    UL_errmsg(ctx, "LB_wndmemo", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  return 0;
}

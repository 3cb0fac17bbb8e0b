// The record dialog (templates 4804 with the bits list, 4867 without): the
// owner records and re-records a voice file through the handset, the sound
// card or the modem's microphone, listens to it, and keeps its title and
// message text in the side file. Also the pick-up notice (4868) shown before
// the handset plays or records.
#include "lvmedia.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovdlg.h"
#include "omsupport.h"
#include "vpmail.h"
#include "kovlang_ids.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The record dialog and the pick-up notice each own one timer; the window procedures compare the
// id in wp, so the two numbers must stay apart.
constexpr UINT_PTR kTimer = 1014;
constexpr UINT_PTR kPickupTimer = 1015;
// These ids must match the controls in the dialog templates. The ids 1 and 2, which Windows sends
// for Enter and Esc, are handled as plain numbers in record_command.
constexpr WORD kTitle = 101, kText = 102, kElapsed = 104, kRec = 105, kPlayValue = 112, kPlaySpin = 113,
               kRecValue = 114, kRecSpin = 115, kInput = 120, kOutput = 121, kBits = 126, kSaveText = 160,
               kRecordPlay = 236, kRecordStop = 237, kRecordDone = 5, kRecordHelp = 4;

// DialogBoxParamA is called with a zero parameter, so both window procedures take their context
// from here. It must be set before either dialog opens.
HULINFO g_record_ctx = 0;
// Non-zero while the edits hold text not yet in the side file. EN_UPDATE sets it, save_text clears
// it, and LV_recordenable reads it to decide whether Save comes back.
SHORT g_changed = 0;
SHORT g_skipplay = 0, g_skiprec = 0;
// LV_filldevices gets these tables when the lists are built and LV_pickdevice gets the same ones
// at each new selection, so a list and its table must stay paired.
SHORT g_inputs[4] = {}, g_outputs[4] = {};
int g_pickupticks = 0;

// The choices are expected in ascending order, as the last one is taken for the highest. With
// three choices, entry 2 is returned; with none, defbits is used and the index -1 is avoided.
SHORT highest_bits() {
  return VP_devdata.nbits > 0 ? VP_devdata.bitschoice[VP_devdata.nbits - 1] : VP_devdata.defbits;
}

// Runs in WM_INITDIALOG, before the user can act. The order matters in places: the file name
// decides the bits, the bits decide the list selection, and the change flag is cleared only after
// the edits are filled.
ULERROR init_dialog(HULINFO ctx, HWND d) {
  LV_mediawindow = d;
  g_changed = 0;
  LV_centerdialog(ctx, d);
  SetDlgItemText(d, kText, LV_messagetext);
  char title[UL_PATHSIZE] = "Record File";
  LV_loadstring(ctx, title, IDS_RECORDFILE);
  const std::string caption = std::string(title) + " - " + LV_filename;
  SetWindowText(d, caption.c_str());
  for (int id : {kElapsed, kPlayValue, kRecValue}) LV_greenonblack(d, id);
  SendDlgItemMessage(d, kPlaySpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  SendDlgItemMessage(d, kRecSpin, KOVSPIN_SETRANGE, 0, MAKELONG(0, 100));
  // The search for ".WAV" below is case-sensitive, so the name is raised to capitals in place
  // first. The cast to unsigned char is needed because toupper is undefined for negative char
  // values.
  for (char* c = LV_filename; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  // A WAVE file below 9 bits is taken as 8: a setting of 4 becomes 8, while 16 stays. This has to
  // precede LV_fillbitslist, which selects the row equal to this value.
  if (std::strstr(LV_filename, ".WAV") && OM_global.LOCALBITSPERSAMPLE < 9) OM_global.LOCALBITSPERSAMPLE = 8;
  LV_fillbitslist(ctx, d, OM_global.LOCALINPUT, 0);
  SendDlgItemMessage(d, kRecSpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.RECORDVOLUME), 0);
  SendDlgItemMessage(d, kPlaySpin, KOVSPIN_SETVALUE, static_cast<WPARAM>(OM_global.PLAYVOLUME), 0);
  LV_enableitem(d, kRecordPlay, LV_exists(LV_filename));
  LV_enableitem(d, kRecordStop, false);
  SetDlgItemText(d, kElapsed, "0");
  SetDlgItemText(d, kTitle, LV_header);
  const bool card = OM_global.wavecard != 0;
  const LVDEVICELINE inputs[] = {{IDS_HANDSET, 0, OM_global.HANDSETSUPPORT != 0}, {IDS_SOUNDCARDIN, 1, card},
                               {IDS_MICROPHONE, 2, OM_global.MODEMEXTMIC != 0}};
  LV_filldevices(ctx, d, kInput, inputs, 3, OM_global.LOCALINPUT, g_inputs);
  const LVDEVICELINE outputs[] = {{IDS_HANDSET, 0, OM_global.HANDSETSUPPORT != 0}, {IDS_SOUNDCARDOUT, 1, card},
                                {IDS_MODEMSPEAKER, 2, OM_global.MODEMEXTSPEAKER != 0}};
  LV_filldevices(ctx, d, kOutput, outputs, 3, OM_global.LOCALOUTPUT, g_outputs);
  // The sound card offers a single row, so there is nothing to choose.
  if (OM_global.LOCALINPUT == 1) LV_enableitem(d, kBits, false);
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  // The timer ticks once a second for the elapsed field. Failure here is returned to
  // WM_INITDIALOG, which shows the error but still leaves the dialog open.
  if (!SetTimer(d, kTimer, 1000, nullptr)) return LVERR_NOTIMER;
  // Filling the edits above notified changes: the text is as read.
  g_changed = 0;
  LV_enableitem(d, kSaveText, false);
  if (!OM_global.PLAYVOLUMESUPPORT) LV_enableitem(d, kPlaySpin, false);
  if (!OM_global.RECORDVOLUMESUPPORT) LV_enableitem(d, kRecSpin, false);
  return 0;
}

// Title and text from the edits into the side file.
ULERROR save_text(HULINFO ctx, HWND d) {
  // Both edits are copied to the shared buffers that LV_writetextfile is then left to store; text
  // beyond the given lengths is cut.
  GetDlgItemText(d, kTitle, LV_header, LV_TITLELEN);
  GetDlgItemText(d, kText, LV_messagetext, LV_TEXTLEN);
  ULERROR rc = LV_writetextfile(ctx);
  // On failure the flag stays set and Save stays enabled, so the user can try again and the next
  // recording tries again by itself.
  if (!rc) {
    g_changed = 0;
    LV_enableitem(d, kSaveText, false);
  }
  return rc;
}

// The sequence is save the text, ask for the handset, lock the controls, record, unlock.
// LV_recordfile holds this call until the recording has ended, and LV_recordidle then runs for
// success and failure alike.
ULERROR record(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start recording");
  // A text that cannot be saved stops the recording before the voice file is touched.
  if (g_changed)
    if (ULERROR rc = save_text(ctx, d)) return rc;
  // Input 0 is the handset, the one input that needs the pick-up notice. A cancel returns 0, so no
  // error is shown, and the controls have not been changed yet.
  if (OM_global.LOCALINPUT == 0) {
    SHORT cancelled = 0;
    if (ULERROR rc = LV_askhandset(ctx, d, &cancelled)) return rc;
    if (cancelled) return 0;
  }
  // From here the WM_TIMER branch updates the elapsed seconds; it shows 0 until localstart is
  // given a tick count.
  VP_devdata.localbusy = 1;
  LV_recordenable(ctx, d, 0);
  LV_enableitem(d, kRec, false);
  LV_enableitem(d, kRecordPlay, false);
  // The button just pressed is now disabled, and a disabled control cannot take keys; moving the
  // focus lets the keyboard reach Stop.
  SetFocus(GetDlgItem(d, kRecordStop));
  ULERROR rc = LV_recordfile(ctx, LV_filename, OM_global.LOCALINPUT);
  LV_recordidle(ctx, d);
  return rc;
}

ULERROR record_play(HULINFO ctx, HWND d) {
  UL_errdebug(ctx, "start play");
  LV_recordenable(ctx, d, 0);
  // A start time left from an earlier run would make the elapsed field begin at a wrong count.
  VP_devdata.localstart = 0;
  // A Stop left over from before would otherwise still be set when the play begins.
  LV_usercommand = 0;
  LV_enableitem(d, kRec, false);
  LV_enableitem(d, kRecordPlay, false);
  SetFocus(GetDlgItem(d, kRecordStop));
  SHORT notplayed = 0;
  ULERROR rc = LV_playfile(ctx, d, LV_filename, OM_global.LOCALOUTPUT, &notplayed);
  LV_recordidle(ctx, d);
  return rc;
}

// Another input: the target's form follows it (WAVE for the sound card).
void input_changed(HULINFO ctx, HWND d) {
  // The choice is stored in LOCALINPUT first, since the extension, the bits limit and the list
  // below are all derived from it.
  LV_pickdevice(d, kInput, g_inputs, &OM_global.LOCALINPUT);
  const char* ext = OM_global.LOCALINPUT == 1 ? ".WAV" : LV_voiceext;
  std::snprintf(LV_filename, VP_FILENAMELEN, "%s", LV_withext(LV_filename, ext).c_str());
  if (OM_global.LOCALINPUT != 1) {
    // The sound card may leave a value the modem does not offer: 16 with choices up to 4 becomes
    // 4. The list is filled afterwards, so that it selects the reduced value.
    if (OM_global.LOCALBITSPERSAMPLE > highest_bits()) OM_global.LOCALBITSPERSAMPLE = highest_bits();
  }
  LV_fillbitslist(ctx, d, OM_global.LOCALINPUT, 0);
  LV_enableitem(d, kBits, OM_global.LOCALINPUT != 1);
}

// Zero is no error and leaves the dialog as it is. Otherwise the dialog is put back to idle, so a
// failed step cannot leave its controls locked.
void show_error(HULINFO ctx, HWND d, ULERROR rc) {
  if (!rc) return;
  UT_errdisplay(ctx, rc);
  LV_recordidle(ctx, d);
}

// Returns TRUE for each id it knows, even when the notification code is ignored; FALSE lets
// WN_lvrecordfile pass the message on to UX_ncmsgproc.
BOOL record_command(HWND d, WORD id, WORD code) {
  HULINFO ctx = g_record_ctx;
  switch (id) {
    // Enter arrives as id 1. Instead of closing the dialog it puts a line break into the message
    // text, replacing any selection there; TRUE keeps the change undoable.
    case 1: {
      HWND edit = GetDlgItem(d, kText);
      SetFocus(edit);
      SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\n"));
      return TRUE;
    }
    // Esc arrives as id 2 and takes the same way as Done.
    case 2:
    case kRecordDone:
      LV_doneorstop(d, kTimer);
      return TRUE;
    case kRecordHelp:
      UL_winhelp(ctx, d, 1004);
      return TRUE;
    case kTitle:
    case kText:
      // Windows sends EN_UPDATE for text set by the program too, which is why init_dialog clears
      // the flag after its own filling.
      if (code == EN_UPDATE) {
        g_changed = 1;
        LV_enableitem(d, kSaveText, true);
      }
      return TRUE;
    case kSaveText: {
      ULERROR rc = save_text(ctx, d);
      if (!rc) SetFocus(GetDlgItem(d, kText));
      show_error(ctx, d, rc);
      return TRUE;
    }
    case kRecSpin:
      if (code == 1) LV_volumechanged(d, kRecSpin, kRecValue, &g_skiprec, &OM_global.RECORDVOLUME);
      return TRUE;
    case kPlaySpin:
      if (code == 1) LV_volumechanged(d, kPlaySpin, kPlayValue, &g_skipplay, &OM_global.PLAYVOLUME);
      return TRUE;
    case kInput:
      if (code == CBN_SELCHANGE) input_changed(ctx, d);
      return TRUE;
    case kOutput:
      if (code == CBN_SELCHANGE) LV_pickdevice(d, kOutput, g_outputs, &OM_global.LOCALOUTPUT);
      return TRUE;
    case kBits:
      if (code == CBN_SELCHANGE) LV_pickbits(d, kBits);
      return TRUE;
    case kRec:
      show_error(ctx, d, record(ctx, d));
      return TRUE;
    case kRecordPlay:
      show_error(ctx, d, record_play(ctx, d));
      return TRUE;
    case kRecordStop:
      UL_errdebug(ctx, "stop");
      // Only the request is stored here. The record or play call that is still running has to
      // notice it and return, and its caller then restores the controls.
      LV_usercommand = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// The list is emptied first, so it can be refilled at each change of input. LOCALBITSPERSAMPLE is
// only read here; the two unnamed parameters have no effect.
ULERROR LV_fillbitslist(HULINFO, HWND dialog, SHORT input, SHORT) {
  SendDlgItemMessage(dialog, kBits, CB_RESETCONTENT, 0, 0);
  if (input == 1) {
    SendDlgItemMessage(dialog, kBits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("16"));
    SendDlgItemMessage(dialog, kBits, CB_SETCURSEL, 0, 0);
    return 0;
  }
  // If no choice equals the current setting, the first row is selected. With choices 2, 3, 4 and a
  // setting of 3, row 1 is selected.
  int select = 0;
  for (int i = 0; i < VP_devdata.nbits && i < 4; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", VP_devdata.bitschoice[i]);
    SendDlgItemMessage(dialog, kBits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (VP_devdata.bitschoice[i] == OM_global.LOCALBITSPERSAMPLE) select = i;
  }
  SendDlgItemMessage(dialog, kBits, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
  return 0;
}

// With on zero, Stop is the one control enabled here and the others are locked. Record and Play
// are not touched; the callers switch those themselves.
ULERROR LV_recordenable(HULINFO, HWND dialog, SHORT on) {
  const bool e = on != 0;
  LV_enableitem(dialog, kRecordStop, !e);
  for (int id : {kBits, kInput, kOutput, kRecordHelp, kRecordDone}) LV_enableitem(dialog, id, e);
  LV_enableitem(dialog, kSaveText, e && g_changed);
  // A volume control the device does not support was disabled at the start and must not be enabled
  // again here.
  if (OM_global.PLAYVOLUMESUPPORT) LV_enableitem(dialog, kPlaySpin, e);
  if (OM_global.RECORDVOLUMESUPPORT) LV_enableitem(dialog, kRecSpin, e);
  return 0;
}

// Safe to repeat: after a failure it runs once in record or record_play and again in show_error.
// Clearing localbusy keeps later timer ticks from writing over the "0".
ULERROR LV_recordidle(HULINFO ctx, HWND dialog) {
  VP_devdata.localbusy = 0;
  VP_devdata.localstart = 0;
  LV_recordenable(ctx, dialog, 1);
  // LV_recordenable has just enabled the bits list, so the sound card's lock has to be set again
  // after it.
  if (OM_global.LOCALINPUT == 1) LV_enableitem(dialog, kBits, false);
  SetDlgItemText(dialog, kElapsed, "0");
  LV_usercommand = 0;
  LV_enableitem(dialog, kRec, true);
  LV_enableitem(dialog, kRecordPlay, true);
  SetFocus(GetDlgItem(dialog, kRecordPlay));
  return 0;
}

INT_PTR WN_lvrecordfile(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (ULERROR rc = init_dialog(g_record_ctx, d)) {
        UT_errdisplay(g_record_ctx, rc);
        LV_recordidle(g_record_ctx, d);
      }
      return TRUE;
    case WM_TIMER:
      if (wp == kTimer && VP_devdata.localbusy) {
        const DWORD start = VP_devdata.localstart;
        // A zero start means that no sound has begun yet. Unsigned subtraction stays right when
        // the tick count wraps; 3500 ms show as 3.
        const DWORD secs = start ? (GetTickCount() - start) / 1000 : 0;
        SetDlgItemInt(d, kElapsed, secs, FALSE);
      }
      return TRUE;
    case WM_COMMAND:
      if (record_command(d, LOWORD(wp), HIWORD(wp))) return TRUE;
      break;
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// With a name the dialog runs once. Without one, file choice and dialog repeat until a step
// returns an error code, normally from LV_savefile. All ways out of the loop meet at the end,
// where the local voice is reset and FX_busy cleared.
ULERROR LV_wndrecordfile(HULINFO ctx, HWND parent, const char* name, SHORT) {
  // FX_busy guards the shared globals used here, such as LV_filename and g_record_ctx. A second
  // call returns 0 without opening anything.
  if (FX_busy) return 0;
  g_record_ctx = ctx;
  LV_usesoundcard = 0;
  FX_busy = 1;
  const bool ask = !name || !*name;
  ULERROR rc = 0;
  for (;;) {
    g_skipplay = 1;
    g_skiprec = 1;
    if (ask) {
      char folder[UL_PATHSIZE] = "";
      if ((rc = LV_scriptfolder(ctx, folder)) != 0) break;
      // The folder with its backslash is the starting value for the file dialog, which gets the
      // same buffer.
      std::snprintf(LV_filename, VP_FILENAMELEN, "%s\\", folder);
      SHORT index = 0;
      const bool wave = OM_global.WAVESUPPORT != 0;
      char title[UL_PATHSIZE] = "Record File";
      LV_loadstring(ctx, title, IDS_RECORDFILE);
      if ((rc = LV_savefile(ctx, parent, LV_filename, wave ? ".WAV" : LV_voiceext, title, wave ? IDS_WAVFILTER : IDS_VOXWAVFILTER,
                            &index)) != 0)
        break;
    } else {
      std::snprintf(LV_filename, VP_FILENAMELEN, "%s", name);
    }
    // An existing file sets the bits shown in the dialog. If its header cannot be read, the
    // previous setting stays.
    if (LV_exists(LV_filename)) {
      if (OM_global.WAVESUPPORT || std::strstr(LV_filename, ".WAV")) {
        WAVEFILE wf{};
        if (UL_wfreadheader(ctx, LV_filename, &wf) == 0) OM_global.LOCALBITSPERSAMPLE = wf.bitspersample;
      } else {
        VOICEFILE vf{};
        if (LV_getvoicefileinfo(ctx, LV_filename, &vf) == 0) OM_global.LOCALBITSPERSAMPLE = vf.bits;
      }
    }
    if ((rc = LV_readtextfile(ctx, LV_filename, LV_header, LV_messagetext, 0)) != 0) break;
    LV_usercommand = 0;
    // The bits list is worth showing only when there is more than one choice.
    const WORD tmpl = VP_devdata.nbits > 1 ? IDD_RECORDBITS : IDD_RECORD;
    const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(tmpl), parent, WN_lvrecordfile, 0);
    if (r == -1) {
      rc = LVERR_NODIALOG;
      break;
    }
    // Set again so that the conversions below run under the guard, whatever happened to it while
    // the dialog was open.
    FX_busy = 1;
    if (OM_global.WAVESUPPORT && VP_devdata.samplerate == 7200) {
      UL_wfimport(ctx, LV_filename, LV_filename, 7200, 8);
    } else if (!OM_global.WAVESUPPORT && LV_usesoundcard) {
      SHORT flag = 0;
      rc = LV_wavetovoicefile(ctx, parent, LV_filename, &flag);
      // Cleared before the result is tested, so that neither the next pass of the loop nor a later
      // exit sees the old request.
      LV_usesoundcard = 0;
      if (rc) break;
    }
    if (!ask) break;
  }
  if (rc) UL_errmsg(ctx, "LV_wndrecordfile", rc);
  LV_resetlocalvoice(ctx);
  FX_busy = 0;
  return rc;
}

// The last argument has no effect, as LV_wndrecordfile leaves that parameter unnamed.
ULERROR LV_recordvoicefile(HULINFO ctx, HWND parent, const char* name) {
  return LV_wndrecordfile(ctx, parent, name, 1);
}

ULERROR LV_changevoicefile(HULINFO ctx, HWND parent, SHORT prompt) {
  UL_errdebug(ctx, "change voice file");
  char path[UL_PATHSIZE] = "";
  // If the call succeeds but leaves the path empty, LV_wndrecordfile asks for a file instead.
  if (ULERROR rc = VP_getvoicename(ctx, path, prompt, VP_KPROMPT)) return rc;
  return LV_recordvoicefile(ctx, parent, path);
}

// The pick-up notice counts the seconds of ASKPICKUPTIME and goes on by
// itself; Enter goes on at once, Esc cancels.
INT_PTR WN_lvaskhandset(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      g_pickupticks = 0;
      LV_centerdialog(g_record_ctx, d);
      SetTimer(d, kPickupTimer, 1000, nullptr);
      return TRUE;
    case WM_TIMER:
      // The tick is counted before the comparison: an ASKPICKUPTIME of 5 closes the notice at the
      // fifth tick, after about five seconds. Result 0 means go on.
      if (wp == kPickupTimer && ++g_pickupticks >= OM_global.ASKPICKUPTIME) {
        KillTimer(d, kPickupTimer);
        EndDialog(d, 0);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == 1 || LOWORD(wp) == 2) {
        KillTimer(d, kPickupTimer);
        EndDialog(d, LOWORD(wp) == 1 ? 0 : 1);
        return TRUE;
      }
      break;
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_askhandset(HULINFO ctx, HWND parent, SHORT* cancelled) {
  *cancelled = 0;
  // Zero or a negative time turns the notice off, and the caller goes on as if it had been
  // confirmed.
  if (OM_global.ASKPICKUPTIME <= 0) return 0;
  // The notice reads its context from the same global as the record dialog beneath it, so the
  // earlier value is put back afterwards. If there was none, the new one stays.
  HULINFO saved = g_record_ctx;
  g_record_ctx = ctx;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_ASKHANDSET), parent, WN_lvaskhandset, 0);
  g_record_ctx = saved ? saved : ctx;
  // -1 means the dialog could not be created; it is kept apart from 1, the user's cancel.
  if (r == -1) {
    UL_errmsg(ctx, "LV_askhandset", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  *cancelled = r == 1 ? 1 : 0;
  return 0;
}

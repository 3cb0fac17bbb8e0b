// The main window's "Import WAV" and "Export WAV" commands: a PC WAVE file
// becomes a modem voice file and back (or, for a modem that plays WAVE files
// itself, its 8-bit 7200 Hz form becomes the PC's 11025 Hz form and back),
// with the bits-per-sample question (template 4844). Also the WAVE twins of
// newly received voice messages.
#include "lvmedia.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr WORD kTwo = 101, kFour = 102;
constexpr int kLongText = 256;

HULINFO g_import_ctx = 0;
SHORT g_bits = 4;

// A Yes/No question of KOVLANG (its texts may be long); yes is true for Yes.
ULERROR question(HULINFO ctx, UINT id, UINT style, bool* yes) {
  char text[kLongText] = "";
  if (ULERROR rc = UL_xloadmessage(ctx, text, "KOVLANG", id, kLongText)) return rc;
  SHORT button = 0;
  if (ULERROR rc = LV_msgbox(ctx, 0, text, style, &button)) return rc;
  *yes = button == IDYES;
  return 0;
}

// The input and output of a command: Open for the input, Save (proposing
// the input under the other extension) for the output, then 4808 for an
// output that exists and that the Save dialog did not ask about. go is
// false when the user said No.
ULERROR choose(HULINFO ctx, HWND owner, UINT intitle, UINT infilter, UINT outtitle, UINT outfilter,
               const char* outext, char* input, char* output, bool* go) {
  *go = false;
  char title[UL_PATHSIZE] = "", filter[UL_PATHSIZE] = "";
  if (ULERROR rc = LV_loadstring(ctx, title, intitle)) return rc;
  if (ULERROR rc = LV_loadstring(ctx, filter, infilter)) return rc;
  input[0] = 0;
  SHORT index = 0;
  if (ULERROR rc = LV_openfile(ctx, owner, input, "", filter, title, &index)) return rc;
  std::snprintf(output, VP_FILENAMELEN, "%s", LV_withext(input, outext).c_str());
  if (ULERROR rc = LV_loadstring(ctx, title, outtitle)) return rc;
  index = 0;
  bool asked = false;
  if (ULERROR rc = LV_savefileasked(ctx, owner, output, outext, title, outfilter, &index, &asked)) return rc;
  // An output that exists is asked about once: by the Save dialog when it
  // returned that very name, else here.
  if (!asked && LV_exists(output)) {
    bool yes = false;
    if (ULERROR rc = question(ctx, IDS_OVERWRITE, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, &yes)) return rc;
    if (!yes) return 0;
  }
  *go = true;
  return 0;
}

// A voice file imported over another keeps the side file of the recording
// it replaced, whose words the call status window and the record dialog
// would go on showing for the new sound: the side file is emptied (not
// removed: the prompt lists find their prompts by it).
ULERROR forget_old_text(HULINFO ctx, const char* voice) {
  char name[VP_FILENAMELEN] = "";
  LV_textfilename(voice, name);
  if (!LV_exists(name)) return 0;
  UL_errdebugstring(ctx, "text emptied=", name);
  return LV_savetextfile(ctx, voice, "", "");
}

// With WAVESUPPORT only a 7200 Hz modem has anything to convert.
ULERROR direct(HULINFO ctx, HWND owner, UINT ask, bool import) {
  if (VP_devdata.samplerate != 7200) {
    bool yes = false;
    return question(ctx, IDS_WAVENOTNEEDED, MB_OK | MB_ICONINFORMATION, &yes);
  }
  bool yes = false;
  if (ULERROR rc = question(ctx, ask, MB_YESNO | MB_ICONQUESTION, &yes)) return rc;
  if (!yes) return 0;
  char input[VP_FILENAMELEN] = "", output[VP_FILENAMELEN] = "";
  bool go = false;
  if (ULERROR rc = choose(ctx, owner, IDS_INPUTWAVE, IDS_WAVFILTER, IDS_OUTPUTWAVE, IDS_WAVFILTER, ".WAV", input, output, &go)) return rc;
  if (!go) return 0;
  ULERROR rc = LV_waitcursor(ctx, owner, [&] {
    return LV_convertinto(ctx, output, [&](const char* into) {
      return import ? UL_wfimport(ctx, input, into, 7200, 8) : UL_wfexport(ctx, input, into, 7200, 8);
    });
  });
  return rc || !import ? rc : forget_old_text(ctx, output);
}

}  // namespace

INT_PTR WN_lvaskbps(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_import_ctx, d);
      CheckRadioButton(d, kTwo, kFour, kFour);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wp);
      if (id == 1) {
        g_bits = IsDlgButtonChecked(d, kTwo) ? 2 : 4;
        EndDialog(d, 0);
      } else if (id == 2) {
        EndDialog(d, 1);
      } else if (id == 4) {
        UL_winhelp(g_import_ctx, d, 1051);
      } else if (id == kTwo || id == kFour) {
        CheckRadioButton(d, kTwo, kFour, id);
      } else {
        break;
      }
      return TRUE;
    }
    default:
      if (LV_mediamessage(d, msg, wp)) return TRUE;
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndaskbps(HULINFO ctx, HWND owner, SHORT* bits, SHORT* cancelled) {
  *cancelled = 0;
  if (VP_devdata.nbits < 2) {
    *bits = VP_devdata.nbits > 0 ? VP_devdata.bitschoice[0] : VP_devdata.defbits;
    return 0;
  }
  g_import_ctx = ctx;
  g_bits = 4;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_ASKBITS), owner, WN_lvaskbps, 0);
  if (r == -1) {
    UL_errmsg(ctx, "LV_wndaskbps", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  *cancelled = r == 0 ? 0 : 1;
  *bits = g_bits;
  return 0;
}

ULERROR LV_importwavedirect(HULINFO ctx, HWND owner) { return direct(ctx, owner, IDS_IMPORTWAVE8, true); }

ULERROR LV_exportwavedirect(HULINFO ctx, HWND owner) { return direct(ctx, owner, IDS_EXPORTWAVE8, false); }

ULERROR LV_importwave(HULINFO ctx, HWND owner) {
  if (OM_global.WAVESUPPORT) return LV_importwavedirect(ctx, owner);
  char input[VP_FILENAMELEN] = "", output[VP_FILENAMELEN] = "";
  bool go = false;
  if (ULERROR rc = choose(ctx, owner, IDS_INPUTWAVE, IDS_WAVFILTER, IDS_OUTPUTVOX, IDS_VOXFILTER, LV_voiceext, input, output, &go)) return rc;
  if (!go) return 0;
  SHORT bits = 4, cancelled = 0;
  if (ULERROR rc = LV_wndaskbps(ctx, owner, &bits, &cancelled)) return rc;
  if (cancelled) return 0;
  ULERROR rc = LV_waitcursor(ctx, owner, [&] { return LV_scaleratio(ctx, input, output, bits); });
  return rc ? rc : forget_old_text(ctx, output);
}

ULERROR LV_exportwave(HULINFO ctx, HWND owner) {
  if (OM_global.WAVESUPPORT) return LV_exportwavedirect(ctx, owner);
  char input[VP_FILENAMELEN] = "", output[VP_FILENAMELEN] = "";
  bool go = false;
  if (ULERROR rc = choose(ctx, owner, IDS_INPUTVOX, IDS_VOXFILTER, IDS_OUTPUTWAVE, IDS_WAVFILTER, ".WAV", input, output, &go)) return rc;
  if (!go) return 0;
  return LV_waitcursor(ctx, owner, [&] { return LV_modemtowave(ctx, input, output); });
}

ULERROR LV_convertwave(HULINFO ctx) {
  SHORT network = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &network);
  LOGFIND find;
  std::memset(&find, 0, sizeof find);
  find.direction = 1;  // newest first, every mailbox and flag
  VLOGREC rec;
  SHORT found = 0;
  ULERROR rc = VQ_vlogfindfirst(ctx, network, &find, &rec, &found);
  while (!rc && found) {
    char folder[UL_PATHSIZE] = "";
    if ((rc = FQ_getrecvdir(ctx, network, rec.mailbox, folder)) != 0) break;
    std::string voice = std::string(folder);
    if (!voice.empty() && voice.back() != '\\') voice += '\\';
    voice += std::string(rec.voicefile, strnlen(rec.voicefile, sizeof rec.voicefile));
    const std::string wave = LV_withext(voice.c_str(), ".WAV");
    if (LV_exists(wave.c_str())) break;  // older messages have their twins already
    UL_errdebugstring(ctx, "file name =", voice.c_str());
    if ((rc = LV_modemtowave(ctx, voice.c_str(), wave.c_str())) != 0) break;
    rc = VQ_vlogfindnext(ctx, network, &find, &rec, &found);
  }
  if (rc) UL_errmsg(ctx, "LV_convertwave", rc);
  return rc;
}

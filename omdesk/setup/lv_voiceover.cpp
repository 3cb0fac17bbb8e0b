// Voice Over File: the prompts of the current script, each with the first
// line of its text, recorded again or played in the record dialog.
#include "lbdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "omviews.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lists the prompts of a script folder and opens the record dialog for the chosen one. The list is
// built from the *.TXT files, while recording works on the .VOX file of the same name. A list
// entry is the prompt name, a tab and a description, and the name is read back out of that text
// when an item is opened. LV_readdescline and LV_voiceoverentry take their own context, so they do
// not depend on the dialog's global.
HULINFO g_voiceover_ctx = 0;
constexpr int kVoiceoverList = 101, kRecordPlay = 209;
constexpr size_t kEntry = 79;  // characters of a list entry

// Empties and refills the list. The first entry that fails ends the fill, and those added before
// it stay in the list.
ULERROR voiceover_fill(HWND d) {
  SendDlgItemMessage(d, kVoiceoverList, LB_RESETCONTENT, 0, 0);
  int stop = 48;
  // With one tab stop the descriptions line up in a column. The position is in dialog units, not
  // pixels.
  SendDlgItemMessage(d, kVoiceoverList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  char folder[UL_PATHSIZE] = "";
  if (ULERROR rc = LB_scriptfolder(g_voiceover_ctx, folder)) return rc;
  const std::string pattern = std::string(folder) + "*.TXT";
  UL_errdebugstring(g_voiceover_ctx, "searching ", pattern.c_str());
  for (const std::string& file : LB_findfiles(pattern.c_str(), 1000)) {
    const size_t dot = file.rfind('.');
    // Drops the extension: "GREET.TXT" becomes "GREET", to which LV_voiceoverentry adds ".VOX".
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    if (ULERROR rc = LV_voiceoverentry(g_voiceover_ctx, d, name.c_str())) return rc;
  }
  return 0;
}

// The prompt name of the chosen entry, the text before its tab; false
// without a tab.
bool chosen_name(HWND d, int at, std::string* name) {
  char entry[UL_PATHSIZE * 2] = "";
  // LB_GETTEXT takes no buffer size; it is the cut to kEntry characters in LV_voiceoverentry that
  // bounds what arrives here.
  SendDlgItemMessage(d, kVoiceoverList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry));
  const char* tab = std::strchr(entry, '\t');
  if (!tab) return false;
  // For an entry "GREET", tab, "Welcome" the tab is at offset 5, so the name gets the first five
  // characters.
  name->assign(entry, static_cast<size_t>(tab - entry));
  return true;
}

ULERROR record_play(HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kVoiceoverList, LB_GETCURSEL, 0, 0);
  if (at < 0) return 48400;  // "No item has been selected"
  std::string name;
  // An entry without a tab has no usable name and is passed over without an error.
  if (!chosen_name(d, static_cast<int>(at), &name)) return 0;
  char folder[UL_PATHSIZE] = "";
  if (ULERROR rc = LB_scriptfolder(g_voiceover_ctx, folder)) return rc;
  const std::string path = std::string(folder) + name + ".VOX";
  UL_errdebugstring(g_voiceover_ctx, "filename = ", path.c_str());
  return LB_recordfile(g_voiceover_ctx, d, path.c_str());
}

}  // namespace

// Gives the first line of the prompt's text, at most 79 characters. text must have room for 80
// bytes; it is emptied first, so it is a valid string on failure too.
ULERROR LV_readdescline(HULINFO ctx, const char* voice, char* text) {
  text[0] = 0;
  if (!OM_viewhooks.readtextfile) return ULERR_NOTBUILT;
  char title[80] = "";
  std::vector<char> work(1024, 0);
  const ULERROR rc = OM_viewhooks.readtextfile(ctx, voice, title, work.data(), 0);
  if (!rc) {
    // strcspn stops at the first line break or at the end of the text, so a text of a single
    // unbroken line works as well.
    const size_t line = std::strcspn(work.data(), "\r\n");
    std::snprintf(text, 80, "%.*s", static_cast<int>(line < kEntry ? line : kEntry), work.data());
  }
  return rc;
}

ULERROR LV_voiceoverentry(HULINFO ctx, HWND d, const char* name) {
  char folder[UL_PATHSIZE] = "", desc[80] = "";
  if (ULERROR rc = LB_scriptfolder(ctx, folder)) return rc;
  if (ULERROR rc = LV_readdescline(ctx, (std::string(folder) + name + ".VOX").c_str(), desc)) return rc;
  std::string entry = std::string(name) + "\t" + desc;
  // The limit covers name, tab and description together: an eight-character name leaves 70
  // characters for the description.
  if (entry.size() > kEntry) entry.resize(kEntry);
  UL_errdebugstring(ctx, "s=", entry.c_str());
  SendDlgItemMessage(d, kVoiceoverList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  return 0;
}

INT_PTR WN_lvvoiceover(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_voiceover_ctx, d);
      if (ULERROR rc = voiceover_fill(d)) UT_errdisplay(g_voiceover_ctx, rc);
      // Selects the first entry even when the fill stopped early, so that button 209 has something
      // to act on if the list is not empty.
      SendDlgItemMessage(d, kVoiceoverList, LB_SETCURSEL, 0, 0);
      SetFocus(GetDlgItem(d, 1));
      return FALSE;
    case WM_HELP:
      UL_winhelp(g_voiceover_ctx, d, 1038);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kVoiceoverList:
          // Other notifications of the list go on to UX_ncmsgproc; a double click falls through
          // and acts like the button.
          if (HIWORD(wp) != LBN_DBLCLK) break;
          [[fallthrough]];
        case kRecordPlay:
          if (ULERROR rc = record_play(d)) UT_errdisplay(g_voiceover_ctx, rc);
          return TRUE;
        case 1:
          EndDialog(d, 0);
          return TRUE;
        case 2:
          EnableWindow(d, TRUE);
          EndDialog(d, 1);
          return TRUE;
        case 4:
          UL_winhelp(g_voiceover_ctx, d, 1038);
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// The dialog's result is not passed on, so callers see no difference between closing with 1 and
// with 2.
ULERROR LV_wndvoiceoveer(HULINFO ctx, HWND owner) {
  g_voiceover_ctx = ctx;
  INT_PTR result = 0;
  return LB_rundialog(ctx, owner, 4826, WN_lvvoiceover, "LV_wndvoiceoveer", &result);
}

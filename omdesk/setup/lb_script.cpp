// How a line answers a call: Select Script and its receiving option, the
// older selection by kind (MULTIBLOCK), the single-block script's function,
// the advanced script's function per touch-tone key, and a test run of the
// current script on the handset.
#include "lbdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "vpdevice.h"
#include "vpdispatch.h"
#include "vpscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr INIKEYID kKeyFunctionArray = 5204, kKeyMultiblock = 5235, kKeySblockFunction = 5237,
                   kKeySblockNoGreet = 5238;
constexpr SHORT kPromptGreeting = 58, kPromptA1 = 11, kPromptMenu = 14;
constexpr ULERROR kOutOfRange = 13001, kDuplicateOperation = 48401;
constexpr int kKeys = 11;  // touch-tone keys 0-9 and "No Input"

HULINFO g_script_ctx = 0;
// Shared between the two dialogs: WN_lbselectscript sets it when the current code is 19, 25 or 30,
// LB_wndrecvoption changes it when its dialog ends with OK, and LB_selectsript hands it out when
// radio 104 is chosen without set-up.
SHORT g_recvoption = 25;  // the remembered receiving option: 25 fax, 19 data, 30 both

// ---- answer modes ------------------------------------------------------------

int checked_radio(HWND d, std::initializer_list<int> order) {
  // Returns the first checked id in the order given, or 0 when none is checked. Callers treat 0 in
  // their own way: LB_selectsript reports kOutOfRange, write_multiblock stores nothing.
  for (int id : order)
    if (IsDlgButtonChecked(d, id) == BST_CHECKED) return id;
  return 0;
}

ULERROR custom_setup(HULINFO) { return 0; }  // a custom script has no set-up here

// Reads a numeric parameter kept as text. A negative index reads the plain parameter, 0 and up
// reads one element of an array parameter. The value is set even when rc is non-zero, and text
// without a leading number gives 0, so a caller must look at rc to tell a stored 0 from a failure.
ULERROR voice_int(HULINFO ctx, INIKEYID key, SHORT index, SHORT* value) {
  char text[UL_INIVALUESIZE] = "";
  const ULERROR rc = index < 0 ? VQ_getparmstring(ctx, 1, key, text) : VQ_getparmstringwhich(ctx, 1, key, index, text);
  *value = static_cast<SHORT>(std::atoi(text));
  return rc;
}

// Counterpart of voice_int with the same index rule: -1 writes the plain parameter, while index 3
// with value 14 writes "14" to element 3.
ULERROR write_int(HULINFO ctx, INIKEYID key, SHORT index, SHORT value) {
  const std::string text = std::to_string(value);
  return index < 0 ? VQ_writeparmstring(ctx, 1, key, text.c_str())
                   : VQ_writeparmstringwhich(ctx, 1, key, index, text.c_str());
}

// ---- the advanced script's menu ------------------------------------------------

struct Choice {
  std::string name;
  // For a mailbox this is 100 plus its number, so it cannot clash with the function codes 0 to 21
  // that build_choices adds.
  SHORT code;
};
// A position in this vector is also the entry's position in each key's combo box. fill_menu adds
// in this order and menu_done indexes back with the selection, so the combo boxes must not sort
// their entries.
std::vector<Choice> g_choices;
// Function code per key, with index 10 for "No Input". LV_wndchangemenu loads 12 elements, but the
// dialog shows and writes back the first kKeys, 11.
SHORT g_functions[12] = {};

// Builds the list offered for each key: the named mailboxes among 0 to 9 first, then the fixed
// functions. On an error the list may be left half filled; LV_wndchangemenu then returns before
// opening the dialog.
ULERROR build_choices(HULINFO ctx) {
  g_choices.clear();
  char mailboxfor[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(ctx, mailboxfor, "KOVLANG", 4951)) return rc;
  for (SHORT n = 0; n <= 9; ++n) {
    char name[VQ_MBOXRECSIZE] = "", extra[VQ_MBOXRECSIZE] = "";
    LONG password = 0;
    if (ULERROR rc = VQ_getuseridinfo(ctx, n, name, &password, extra)) return rc;
    // A mailbox with an empty name is left out, so list positions do not follow mailbox numbers.
    // If only mailboxes 0 and 4 have names, they take positions 0 and 1 with codes 100 and 104.
    if (name[0]) g_choices.push_back({std::string(mailboxfor) + name, static_cast<SHORT>(100 + n)});
  }
  // The order here is the order on screen. Each text is message 4851 plus the code, so code 13
  // loads 4864 and code 0 loads 4851; a new code needs its message at the matching number.
  for (SHORT code : {13, 16, 19, 21, 9, 14, 10, 0, 7}) {
    char name[UL_PATHSIZE] = "";
    if (ULERROR rc = UL_loadmessage(ctx, name, "KOVLANG", static_cast<UINT>(4851 + code))) return rc;
    UL_errdebugstring(ctx, "func=", name);
    g_choices.push_back({name, code});
  }
  if (g_choices.size() > 30) g_choices.resize(30);
  return 0;
}

// Needs g_choices and g_functions filled beforehand. Key k uses combo box 120 + k and label 140 +
// k, so "No Input" (k = 10) uses 130 and 150.
void fill_menu(HWND d) {
  char noinput[UL_PATHSIZE] = "";
  UL_loadmessage(g_script_ctx, noinput, "KOVLANG", 4819);
  for (int k = 0; k < kKeys; ++k) {
    const int list = 120 + k;
    SendDlgItemMessage(d, list, CB_RESETCONTENT, 0, 0);
    // A key whose stored code matches no entry, for instance a mailbox that no longer has a name,
    // shows the second entry. OK then stores that entry for the key.
    int select = 1;
    for (size_t i = 0; i < g_choices.size(); ++i) {
      SendDlgItemMessage(d, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_choices[i].name.substr(0, 79).c_str()));
      if (g_choices[i].code == g_functions[k]) select = static_cast<int>(i);
    }
    UL_errdebugint(g_script_ctx, "defaultselect=", static_cast<LONG>(select));
    SendDlgItemMessage(d, list, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    // The string made by to_string lives until the end of this statement, long enough for the call
    // that reads its text.
    SetDlgItemText(d, 140 + k, k == 10 ? noinput : std::to_string(k).c_str());
  }
  SetFocus(GetDlgItem(d, 120));
}

// Works in two passes: the first takes over and checks the selections, the second writes them. A
// refused duplicate therefore returns before anything is written; g_functions may hold some new
// codes by then, but LV_wndchangemenu reloads it at the next opening.
void menu_done(HWND d) {
  for (int k = 0; k < kKeys; ++k) {
    const int at = LB_chosen(d, 120 + k);
    UL_errdebugint(g_script_ctx, "port windex = ", at);
    if (at < 0 || at >= static_cast<int>(g_choices.size())) break;
    const SHORT code = g_choices[static_cast<size_t>(at)].code;
    SHORT repeat = 1;
    LV_singleusefunction(code, &repeat);
    // Comparing with the lower keys is enough, because they already hold this pass's selections
    // while higher keys still hold earlier codes. With code 13 on keys 2 and 5, the clash shows at
    // k = 5 and control 125 is named in the refusal.
    if (!repeat)
      for (int lower = 0; lower < k; ++lower)
        if (g_functions[lower] == code) {
          LB_refuseerror(g_script_ctx, d, kDuplicateOperation, 120 + k);
          return;
        }
    g_functions[k] = code;
  }
  // Stops at the first failed write and leaves the dialog open. Keys written before the failure
  // keep their new values, and pressing OK again writes from key 0.
  for (SHORT k = 0; k < kKeys; ++k)
    if (ULERROR rc = write_int(g_script_ctx, kKeyFunctionArray, k, g_functions[k])) {
      UT_errdisplay(g_script_ctx, rc);
      return;
    }
  EndDialog(d, 0);
}

// ---- the single-block script -------------------------------------------------------

constexpr SHORT kSingleFunctions[] = {9, 14, 7, 10, 11, 13};

// A read error is shown but the dialog still fills. A function code that is not in
// kSingleFunctions selects the first entry, code 9.
void fill_single(HWND d) {
  SHORT function = 0, nogreet = 0;
  ULERROR rc = voice_int(g_script_ctx, kKeySblockFunction, -1, &function);
  if (!rc) rc = voice_int(g_script_ctx, kKeySblockNoGreet, -1, &nogreet);
  if (rc) UT_errdisplay(g_script_ctx, rc);
  UL_errdebugint(g_script_ctx, "sbfunction = ", function);
  SendDlgItemMessage(d, 101, LB_RESETCONTENT, 0, 0);
  int select = 0;
  // List positions match kSingleFunctions, which single_ok relies on to turn the selection back
  // into a code, so list box 101 must not sort. Position 2, for example, is code 7.
  for (size_t i = 0; i < std::size(kSingleFunctions); ++i) {
    char name[UL_PATHSIZE] = "";
    UL_loadmessage(g_script_ctx, name, "KOVLANG", static_cast<UINT>(4851 + kSingleFunctions[i]));
    SendDlgItemMessage(d, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (kSingleFunctions[i] == function) select = static_cast<int>(i);
  }
  SendDlgItemMessage(d, 101, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
  CheckDlgButton(d, 103, nogreet ? BST_CHECKED : BST_UNCHECKED);
}

void single_ok(HWND d) {
  const LRESULT at = SendDlgItemMessage(d, 101, LB_GETCURSEL, 0, 0);
  // With nothing selected LB_GETCURSEL gives a negative value; the dialog then stays open and
  // nothing is written.
  if (at < 0 || at >= static_cast<LRESULT>(std::size(kSingleFunctions))) return;
  const SHORT code = kSingleFunctions[at];
  UL_errdebugint(g_script_ctx, "windex = ", static_cast<LONG>(at));
  UL_errdebugint(g_script_ctx, "menu function = ", code);
  ULERROR rc = write_int(g_script_ctx, kKeySblockFunction, -1, code);
  // Written after the function and only if that write succeeded. An error in either keeps the
  // dialog open.
  if (!rc) rc = write_int(g_script_ctx, kKeySblockNoGreet, -1, IsDlgButtonChecked(d, 103) == BST_CHECKED ? 1 : 0);
  if (rc) {
    UT_errdisplay(g_script_ctx, rc);
    return;
  }
  EndDialog(d, 0);
}

// ---- the older selection by kind -----------------------------------------------------

ULERROR write_multiblock(HWND d) {
  // Radios 101 to 107 are stored as kinds 0 to 6, so 105 is written as 4. With no radio checked
  // this returns 0 and leaves the stored kind alone.
  const int radio = checked_radio(d, {101, 102, 103, 104, 105, 106, 107});
  if (!radio) return 0;
  return write_int(g_script_ctx, kKeyMultiblock, -1, static_cast<SHORT>(radio - 101));
}

// Runs the set-up belonging to the checked radio and then stores that kind as well. A failed
// set-up returns early and leaves the stored kind as it was.
ULERROR multiblock_setup(HWND d) {
  SHORT result = 0;
  ULERROR rc = 0;
  switch (checked_radio(d, {101, 102, 103, 104, 105, 106, 107})) {
    case 101: rc = LB_changeprompt(g_script_ctx, d, kPromptGreeting); break;
    case 102: rc = LV_mailboxscriptsetup(g_script_ctx, d); break;
    case 103: rc = LV_wndchangemenu(g_script_ctx, d, &result); break;
    case 104: rc = LV_wndsetscript(g_script_ctx, d, &result); break;
    case 105: rc = UL_displaymessage(g_script_ctx, "KOVLANG", 4423); break;
    case 106: rc = UL_displaymessage(g_script_ctx, "KOVLANG", 4424); break;
    case 107: rc = UL_displaymessage(g_script_ctx, "KOVLANG", 4425); break;
    default: break;
  }
  if (rc) return rc;
  return write_multiblock(d);
}

// The single-block and the advanced script's dialogs: filled on opening
// (centred or not), OK, and a button that records a prompt again.
struct PromptDialog {
  DWORD help;
  bool centred;
  void (*fill)(HWND);
  void (*ok)(HWND);
  int button;
  SHORT prompt;
};

INT_PTR prompt_dialog(const PromptDialog& p, HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // LB_common sees each message first, and whatever it reports as handled does not reach the code
  // below.
  if (LB_common(g_script_ctx, d, msg, wp, p.help)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      if (p.centred) LV_centerdialog(g_script_ctx, d);
      p.fill(d);
      // For WM_INITDIALOG, TRUE lets Windows focus the first control, while FALSE keeps the focus
      // fill_menu has set on combo box 120.
      return p.centred ? TRUE : FALSE;  // the menu puts the focus itself
    case WM_COMMAND:
      if (LOWORD(wp) == 1) {
        p.ok(d);
        return TRUE;
      }
      if (LOWORD(wp) == p.button) {
        if (ULERROR rc = LB_changeprompt(g_script_ctx, d, p.prompt)) UT_errdisplay(g_script_ctx, rc);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// After a chosen script the Sierra family starts its voice anew.
ULERROR after_select(HULINFO ctx, const char* name) {
  // For any other version the function returns 0 without touching the voice device.
  if (OM_global.VERSION != 9) return 0;
  const ULERROR rc = VP_devresetvoice(ctx);
  if (rc) UL_errmsg(ctx, name, rc);
  return rc;
}

}  // namespace

// Reports through the pointer: 0 for codes 11 and 13, 1 for the rest. menu_done uses it to decide
// whether a code must be compared with the lower keys.
ULERROR LV_singleusefunction(SHORT code, SHORT* repeat) {
  // Fax back and the announcement may stand on one key only.
  *repeat = (code == 11 || code == 13) ? 0 : 1;
  return 0;
}

ULERROR LV_mailboxscriptsetup(HULINFO ctx, HWND owner) { return LV_wndsetmailbox(ctx, owner); }

// Turns the checked radio into an answer code. With setup non-zero it first runs that script's
// set-up dialog, and an error there returns before code is set. With setup 0 it just reads the
// radio, which is how a click and OK use it.
ULERROR LB_selectsript(HULINFO ctx, HWND d, SHORT setup, SHORT* code) {
  ULERROR rc = 0;
  SHORT result = 0;
  switch (checked_radio(d, {101, 104, 107, 105, 106})) {
    case 101:
      if (setup && (rc = LB_changeprompt(ctx, d, kPromptGreeting)) != 0) return rc;
      *code = 26;
      return 0;
    case 104:
      if (setup) {
        // Starts the option dialog from the current answer mode. If the user cancels,
        // LB_wndrecvoption returns 0 and leaves option unchanged, so the mode stays the same.
        SHORT option = OM_global.SCRIPTFUNCTION;
        if ((rc = LB_wndrecvoption(ctx, d, &option)) != 0) return rc;
        *code = option;
        return 0;
      }
      UL_errdebugint(ctx, "LV_tempshort=", g_recvoption);
      *code = g_recvoption;
      return 0;
    case 107:
      if (setup && (rc = custom_setup(ctx)) != 0) return rc;
      *code = 31;
      return 0;
    case 105:
      if (setup) {
        // The set-up runs with setupmailbox at 0. The former value goes back before rc is tested,
        // so a failure restores it too.
        const WORD before = OM_global.setupmailbox;
        OM_global.setupmailbox = 0;
        rc = LB_wndsetupfod(ctx, d);
        OM_global.setupmailbox = before;
        if (rc) return rc;
      }
      *code = 21;
      return 0;
    case 106:
      if (setup && (rc = LV_wndchangemenu(ctx, d, &result)) != 0) return rc;
      *code = 32;
      return 0;
    default:
      UL_errdebug(ctx, "LB_selectsript ofr");
      return kOutOfRange;
  }
}

INT_PTR WN_lbselectscript(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      LV_centerdialog(g_script_ctx, d);
      const SHORT code = OM_global.SCRIPTFUNCTION;
      int radio = 101;
      // These three codes share radio 104 and differ only in the receiving option, which is
      // remembered here so that a later click on 104 gives the same code back. Codes not listed in
      // this chain, 26 among them, show radio 101.
      if (code == 19 || code == 25 || code == 30) {
        radio = 104;
        g_recvoption = code;
      } else if (code == 21) {
        radio = 105;
      } else if (code == 31) {
        radio = 107;
      } else if (code == 32) {
        radio = 106;
      }
      CheckRadioButton(d, 101, 107, radio);
      return TRUE;
    }
    case WM_HELP:
      UL_winhelp(g_script_ctx, d, 1203);
      return TRUE;
    case WM_COMMAND: {
      // While FX_busy is set, commands are swallowed, OK and Cancel included.
      if (FX_busy) return TRUE;
      const int id = LOWORD(wp);
      SHORT code = 0;
      ULERROR rc = 0;
      switch (id) {
        case 101: case 104: case 105: case 106: case 107:
          CheckRadioButton(d, 101, 107, id);
          // The choice takes effect on the click, before OK. LB_wndselectscript keeps the former
          // code and puts it back if the dialog ends with anything but 0.
          if ((rc = LB_selectsript(g_script_ctx, d, 0, &code)) == 0) OM_global.SCRIPTFUNCTION = code;
          break;
        case 102: case 103: return TRUE;
        case 701:
          if ((rc = LB_selectsript(g_script_ctx, d, 1, &code)) == 0) OM_global.SCRIPTFUNCTION = code;
          break;
        case 1:
          if ((rc = LB_selectsript(g_script_ctx, d, 0, &code)) == 0) {
            OM_global.SCRIPTFUNCTION = code;
            EndDialog(d, 0);
          }
          break;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_script_ctx, d, 1203); return TRUE;
        case 219: rc = LB_testscript(g_script_ctx); break;
        default: return UX_ncmsgproc(d, msg, wp, lp);
      }
      if (rc) UT_errdisplay(g_script_ctx, rc);
      return TRUE;
    }
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LB_wndselectscript(HULINFO ctx, HWND owner) {
  g_script_ctx = ctx;
  const SHORT before = OM_global.SCRIPTFUNCTION;
  INT_PTR result = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 4842, WN_lbselectscript, "LB_wndselectscript", &result)) return rc;
  // Result 0 means OK, so the code already stored in SCRIPTFUNCTION stays. Any other result falls
  // through to the restore and skips the voice reset.
  if (result == 0) return after_select(ctx, "LB_wndselectscript");
  OM_global.SCRIPTFUNCTION = before;
  return 0;
}

INT_PTR WN_lbrecvoption(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_script_ctx, d, msg, wp, 1056)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_script_ctx, d);
      // Option 19 checks 102, 30 checks 103, and anything else checks 101, the radio that OK turns
      // into 25.
      CheckRadioButton(d, 101, 103, g_recvoption == 19 ? 102 : g_recvoption == 30 ? 103 : 101);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 101: case 102:
          CheckRadioButton(d, 101, 103, LOWORD(wp));
          return TRUE;
        // Option 30 is checked only after LV_checkfeature reports it as offered. If the query
        // itself fails, the error is shown and the focus moves to Cancel.
        case 103: {
          SHORT offered = 0;
          if (ULERROR rc = LV_checkfeature(g_script_ctx, LV_FEATUREDATAFAX, &offered)) {
            UT_errdisplay(g_script_ctx, rc);
            SetFocus(GetDlgItem(d, 2));
          } else if (!offered) {
            UL_displaymessage(g_script_ctx, "KOVLANG", 4426);
            // The click checked nothing the modem cannot do.
            CheckRadioButton(d, 101, 103, g_recvoption == 19 ? 102 : 101);
          } else {
            CheckRadioButton(d, 101, 103, 103);
          }
          return TRUE;
        }
        case 1: {
          const int radio = checked_radio(d, {101, 102, 103});
          g_recvoption = radio == 102 ? 19 : radio == 103 ? 30 : 25;
          EndDialog(d, 0);
          return TRUE;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LB_wndrecvoption(HULINFO ctx, HWND owner, SHORT* code) {
  g_script_ctx = ctx;
  const SHORT before = g_recvoption;
  // The dialog takes its starting option from g_recvoption, so the caller's value is loaded there
  // first and the old one kept for a cancel or an error.
  g_recvoption = *code;
  UL_errdebugint(ctx, "tempshort=", g_recvoption);
  INT_PTR result = 0;
  const ULERROR rc = LB_rundialog(ctx, owner, 4859, WN_lbrecvoption, "LB_wndrecvoption", &result);
  if (!rc && result == 0) {
    *code = g_recvoption;
  } else {
    // Cancelled: the receiving option stays what it was, not the answer
    // mode the dialog started from.
    g_recvoption = before;
  }
  return rc;
}

SHORT LB_receivingoption() { return g_recvoption; }

// Runs the script with a temporary detection mask and the speakerphone off. There is no return
// between changing these settings and putting them back, so a failed handset switch or run
// restores them too.
ULERROR LB_testscript(HULINFO ctx) {
  char mask[sizeof VP_voiceparm.DETECTPLAYMASK];
  std::memcpy(mask, VP_voiceparm.DETECTPLAYMASK, sizeof mask);
  std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", "ect");
  const SHORT speakerphone = OM_global.SPEAKERPHONE;
  OM_global.SPEAKERPHONE = 0;
  ULERROR rc = LV_devswitchhandset(ctx);
  if (!rc) rc = VP_process(ctx);
  OM_global.SPEAKERPHONE = speakerphone;
  std::memcpy(VP_voiceparm.DETECTPLAYMASK, mask, sizeof mask);
  // The outcome of this reset is returned only when the run succeeded; after a failed run the
  // caller gets the run's own error.
  const ULERROR reset = VP_devresetvoice(ctx);
  if (rc) {
    // The same restoring after a failure: the reset is tried once more.
    VP_devresetvoice(ctx);
    UL_errmsg(ctx, "LB_testscript", rc);
    return rc;
  }
  return reset;
}

INT_PTR LV_multiblock(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      LV_centerdialog(g_script_ctx, d);
      SHORT kind = 0;
      if (ULERROR rc = voice_int(g_script_ctx, kKeyMultiblock, -1, &kind)) UT_errdisplay(g_script_ctx, rc);
      // Kinds above 5 share radio 107 and kinds below 1 share 101, so a stored 9 shows as 6 and a
      // stored -2 as 0.
      if (kind > 5) kind = 6;
      if (kind < 1) kind = 0;
      // Kind 3 shows an error and checks no radio. OK then stores nothing unless the user has
      // picked a radio, because write_multiblock skips an empty choice.
      if (kind == 3) {
        UL_errdebugint(g_script_ctx, "LV_multiblock=", kind);
        UT_errdisplay(g_script_ctx, kOutOfRange);
      } else {
        CheckRadioButton(d, 101, 107, 101 + kind);
      }
      return TRUE;
    }
    case WM_HELP:
      UL_winhelp(g_script_ctx, d, 1017);
      return TRUE;
    case WM_COMMAND: {
      if (FX_busy) return TRUE;
      const int id = LOWORD(wp);
      ULERROR rc = 0;
      switch (id) {
        case 101: case 102: case 103: case 104: case 105: case 106: case 107:
          CheckRadioButton(d, 101, 107, id);
          return TRUE;
        case 1:
          // The dialog closes only after the kind has been written; on an error it stays open and
          // the error is shown below.
          if ((rc = write_multiblock(d)) == 0) EndDialog(d, 0);
          break;
        case 210: rc = multiblock_setup(d); break;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_script_ctx, d, 1017); return TRUE;
        default: return UX_ncmsgproc(d, msg, wp, lp);
      }
      if (rc) UT_errdisplay(g_script_ctx, rc);
      return TRUE;
    }
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndselectscript(HULINFO ctx, HWND owner) {
  g_script_ctx = ctx;
  INT_PTR result = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 4842, LV_multiblock, "LV_wndselectscript", &result)) return rc;
  return result == 0 ? after_select(ctx, "LV_wndselectscript") : 0;
}

INT_PTR WN_lvsetscript(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  return prompt_dialog({1018, true, fill_single, single_ok, 102, kPromptA1}, d, msg, wp, lp);
}

ULERROR LV_wndsetscript(HULINFO ctx, HWND owner, SHORT* result) {
  g_script_ctx = ctx;
  // The single-block script's template is the program's own.
  const INT_PTR r = DialogBoxParamA(ORM.hInstance, MAKEINTRESOURCEA(4820), owner, WN_lvsetscript, 0);
  // DialogBoxParamA gives -1 when the dialog could not be created. It is turned into an error
  // here, and result is left untouched.
  if (r == -1) {
    UL_errmsg(ctx, "LV_wndsetscript", LBERR_NODIALOG);
    return LBERR_NODIALOG;
  }
  *result = static_cast<SHORT>(r);
  return 0;
}

INT_PTR WN_lvchangemenu(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  return prompt_dialog({1016, false, fill_menu, menu_done, 162, kPromptMenu}, d, msg, wp, lp);
}

ULERROR LV_wndchangemenu(HULINFO ctx, HWND owner, SHORT* result) {
  g_script_ctx = ctx;
  *result = 1;
  // The functions and the choices must be loaded before the dialog opens, since fill_menu reads
  // both. Result was set to 1 beforehand, so an early return does not look like OK to a caller
  // that reads it.
  for (SHORT k = 0; k < 12; ++k) {
    if (ULERROR rc = voice_int(ctx, kKeyFunctionArray, k, &g_functions[k])) return rc;
    UL_errdebugint(ctx, "functionarray = ", g_functions[k]);
  }
  if (ULERROR rc = build_choices(ctx)) return rc;
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 4814, WN_lvchangemenu, "LV_wndchangemenu", &r)) return rc;
  *result = static_cast<SHORT>(r);
  return 0;
}

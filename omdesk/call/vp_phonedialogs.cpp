// The speaker phone's training dialog and the speed dialer's dialog.
#include "vpvoicesvc.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "vpdispatch.h"

#include <cstdio>
#include <cstring>

namespace {

// Dialog procedures receive no context argument, so the LV_wnd functions store it here before
// opening a dialog; WM_INITDIALOG already needs it.
HULINFO g_ctx = 0;
constexpr ULERROR kNoDialog = 13071;
constexpr int kPrefix = 101, kTrain = 219;
constexpr INIKEYID kKeyDialPrefix = 4160;  // [GENERAL] DIALPREFIX

// Working copy shared with the dialog procedure: filled before the dialog opens, overwritten from
// the fields on OK, and saved after it closes.
SPEEDDIALENTRY g_list[LV_SPEEDDIALCOUNT];
int g_pair = 0;  // the current pair (0-4)
constexpr int kNames = 701, kNumbers = 711, kClear = 575, kPairs = 5;

// The limit of 11 counts the terminator, so ten characters at most reach the training call.
// Success alone closes the dialog; after a failure it stays open for another try.
void train(HWND d) {
  char prefix[16] = "";
  GetDlgItemText(d, kPrefix, prefix, 11);
  UL_showhourglass(g_ctx, -1);
  const ULERROR rc = VP_devtrainspeakerphone(g_ctx, 1, prefix);
  UL_showhourglass(g_ctx, 1);
  if (rc == 0) {
    UL_displaymessage(g_ctx, "KOVLANG", 4633);
    EndDialog(d, 0);
  } else {
    UL_displaymessage(g_ctx, "KOVLANG", rc == 1 ? 4634 : 4635);
  }
}

}  // namespace

INT_PTR WN_lvtrainspeakerphone(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      LV_centerdialog(g_ctx, d);
      char prefix[UL_INIVALUESIZE] = "";
      FQ_getiniparm(g_ctx, "GENERAL", kKeyDialPrefix, prefix);
      // EM_LIMITTEXT restrains typing but not SetDlgItemText, so a longer stored prefix has to be
      // cut here.
      prefix[10] = 0;
      SendDlgItemMessage(d, kPrefix, EM_LIMITTEXT, 10, 0);
      SetDlgItemText(d, kPrefix, prefix);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kTrain: train(d); return TRUE;
        case 1: EndDialog(d, 0); return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_ctx, d, 675); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndtrainspeakerphone(HULINFO ctx, HWND parent) {
  g_ctx = ctx;
  const INT_PTR r =
      DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4869), parent, WN_lvtrainspeakerphone, 0);
  // Both ways of closing the dialog, 0 and 1, return 0 here; -1 means that it could not be
  // created.
  return r == -1 ? kNoDialog : 0;
}

INT_PTR WN_lvspeeddial(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      UX_centerwindow(g_ctx, d);
      for (int i = 0; i < kPairs; ++i) {
        SendDlgItemMessage(d, kNames + i, EM_LIMITTEXT, 15, 0);
        SendDlgItemMessage(d, kNumbers + i, EM_LIMITTEXT, 30, 0);
        SetDlgItemText(d, kNames + i, g_list[i].name);
        SetDlgItemText(d, kNumbers + i, g_list[i].number);
      }
      SetFocus(GetDlgItem(d, kNames));
      // Filling the fields raises EN_CHANGE, which moves g_pair along, so it is put back to the
      // first pair afterwards. FALSE keeps the focus set above.
      g_pair = 0;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if ((id >= kNames && id < kNames + kPairs) || (id >= kNumbers && id < kNumbers + kPairs)) {
        // Name and number fields map to the same index: 703 and 713 both give 2. Losing focus is
        // ignored, so the pair is still known when the clear button is pressed.
        if (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == EN_CHANGE) g_pair = id >= kNumbers ? id - kNumbers : id - kNames;
        return TRUE;
      }
      switch (id) {
        case kClear:
          // Empties the fields on screen only; g_list keeps the old entry until OK, so cancelling
          // loses nothing.
          SetDlgItemText(d, kNames + g_pair, "");
          SetDlgItemText(d, kNumbers + g_pair, "");
          return TRUE;
        case 1:
          for (int i = 0; i < kPairs; ++i) {
            char text[64] = "", stripped[64] = "";
            GetDlgItemText(d, kNames + i, text, sizeof text);
            UX_stripstring(stripped, text);
            std::snprintf(g_list[i].name, sizeof g_list[i].name, "%s", stripped);
            GetDlgItemText(d, kNumbers + i, text, sizeof text);
            UX_stripstring(stripped, text);
            std::snprintf(g_list[i].number, sizeof g_list[i].number, "%s", stripped);
          }
          EndDialog(d, 0);
          return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_ctx, d, 1029); return TRUE;
        default: break;
      }
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndspeeddial(HULINFO ctx, HWND parent) {
  g_ctx = ctx;
  // A failed load opens the dialog with blank entries instead of returning an error, and discards
  // anything partly read.
  if (LV_loadspeeddial(ctx, g_list) != 0)
    for (SPEEDDIALENTRY& e : g_list) e = SPEEDDIALENTRY{};
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4852), parent, WN_lvspeeddial, 0);
  // Tested before the general nonzero check, which would otherwise report a creation failure as a
  // user abort.
  if (r == -1) return kNoDialog;
  if (r != 0) return ULERR_USERABORT;
  return LV_savespeeddial(ctx, g_list);
}

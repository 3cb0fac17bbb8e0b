// Fax-back documents: the nine places of the documents a caller can have
// sent back (VOICE FAXBACK1-9, each the first page file of a fax document
// or empty), a place's document assigned, cleared or shown, and the
// fax-back greeting recorded again.
#include "lbdialog.h"

#include "kovbd.h"
#include "kovlib2.h"
#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kFaxbackList = 130, kAssign = 102, kClear = 103, kFaxbackView = 228, kFaxbackGreeting = 145;
constexpr INIKEYID kKeyFaxBack = 5211;   // FAXBACK<n>
constexpr WORD kItemReopen = 5223;       // the line reopens voice processing
constexpr SHORT kPromptFaxBack = 18;     // FAXBACKG
constexpr ULERROR kNoFile = 48201, kNotImage = 48202, kFaxbackBadExtension = 48205;
constexpr int kPlaces = 9;

// Set by LV_wndchangefaxback before the dialog runs, because the procedure's parameters carry no
// context.
HULINFO g_faxback_ctx = 0;
int g_place = 0;                // the chosen place, 0-8
// Above 0 means the place holds a readable fax document. The buttons, the list lines and
// faxback_view all go by this number, so a change to a place must be followed by faxback_refresh.
SHORT g_pages[kPlaces] = {};    // page counts of the last refresh
// Outlives the dialog, so the next choice starts from this file; while it is empty the data folder
// is used.
char g_last[UL_PATHSIZE] = "";  // the file chosen last

// Places count from 0 here but from 1 in the parameters: place 0 is read from FAXBACK1, place 8
// from FAXBACK9. The caller must look at *rc first, as an empty name also stands for an unused
// place.
std::string stored(int place, ULERROR* rc) {
  char value[UL_INIVALUESIZE] = "";
  *rc = VQ_getparmstringwhich(g_faxback_ctx, 1, kKeyFaxBack, static_cast<SHORT>(place + 1), value);
  return value;
}

// The page count of a stored document; 0 when it is no fax page file.
SHORT faxback_pages_of(const std::string& name) {
  char first[UL_PATHSIZE] = "";
  SHORT kind = 0, pages = 0;
  // The stored name is first turned into the name of page 1. A failure here is only logged and
  // counts as no pages, so one bad document does not stop the list of the others.
  if (UL_getpageext(g_faxback_ctx, first, name.c_str(), 1) != 0 || UL_checkfile(g_faxback_ctx, first, &kind) != 0) {
    UL_errdebugstring(g_faxback_ctx, "wrong file = ", first);
    return 0;
  }
  if (kind != 1) return 0;
  if (UL_getfilepages(g_faxback_ctx, first, &pages) != 0) {
    UL_errdebugstring(g_faxback_ctx, "wrong file = ", first);
    return 0;
  }
  UL_errdebugint(g_faxback_ctx, "pages=", pages);
  return pages;
}

void place_buttons(HWND d) {
  const bool has = g_place >= 0 && g_place < kPlaces && g_pages[g_place] > 0;
  EnableWindow(GetDlgItem(d, kFaxbackView), has);
  EnableWindow(GetDlgItem(d, kClear), has);
}

// Reads all nine places anew and rebuilds the list in their order. Line n must stay place n,
// because faxback_chosen takes the selected line as the place. An error on the way leaves the list
// partly filled.
ULERROR faxback_refresh(HWND d) {
  int stops[2] = {34, 54};
  SendDlgItemMessage(d, kFaxbackList, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  SendDlgItemMessage(d, kFaxbackList, LB_RESETCONTENT, 0, 0);
  char none[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(g_faxback_ctx, none, "KOVLANG", 4818)) return rc;
  for (int place = 0; place < kPlaces; ++place) {
    ULERROR rc = 0;
    const std::string name = stored(place, &rc);
    if (rc) return rc;
    UL_errdebugstring(g_faxback_ctx, "filename=", name.c_str());
    g_pages[place] = name.empty() ? 0 : faxback_pages_of(name);
    // Room for a path with the number, page count and tabs before it; snprintf cuts anything
    // longer, which affects the display only.
    char line[UL_PATHSIZE + 32];
    if (g_pages[place] > 0)
      std::snprintf(line, sizeof line, "%5d\t%d\t%s", place + 1, g_pages[place], name.c_str());
    else
      std::snprintf(line, sizeof line, "%5d\t\t%s", place + 1, none);
    SendDlgItemMessage(d, kFaxbackList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  SendDlgItemMessage(d, kFaxbackList, LB_SETCURSEL, static_cast<WPARAM>(g_place), 0);
  // Needs the page counts of the loop above, so it cannot move ahead of it.
  place_buttons(d);
  // Takes the focus off a button that place_buttons may just have disabled, where the keyboard
  // would have no effect.
  SetFocus(GetDlgItem(d, 2));
  return 0;
}

bool faxback_chosen(HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kFaxbackList, LB_GETCURSEL, 0, 0);
  // Without a selection the list box answers -1; g_place then keeps its former value.
  if (at < 0 || at >= kPlaces) return false;
  g_place = static_cast<int>(at);
  return true;
}

ULERROR assign(HWND d) {
  if (!faxback_chosen(d)) return kNoFile;
  // The file dialog is reached through a hook that may not be filled.
  if (!OM_viewhooks.openimagefile) return ULERR_NOTBUILT;
  char title[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(g_faxback_ctx, title, "KOVLANG", 4840)) return rc;
  char file[UL_PATHSIZE] = "";
  if (g_last[0]) {
    std::snprintf(file, sizeof file, "%s", g_last);
  } else if (ULERROR rc = UL_getpathname(g_faxback_ctx, file, ULPATH_DATA)) {
    return rc;
  }
  SHORT index = 1;
  if (ULERROR rc = OM_viewhooks.openimagefile(g_faxback_ctx, d, file, title, &index)) return rc;
  // Any index other than 1 ends quietly, with the place unchanged.
  if (index != 1) return 0;
  // Remembered before the checks, so after a refused file the next try starts from it.
  std::snprintf(g_last, sizeof g_last, "%s", file);
  // A document is stored by its first page, so a file such as DOC.002 is refused.
  if (!std::strstr(file, ".001")) return kFaxbackBadExtension;
  SHORT kind = 0;
  if (UL_checkfile(g_faxback_ctx, file, &kind) != 0 || kind != 1) return kNotImage;
  // Written only once the file has passed both checks; a refusal leaves the place's earlier
  // document in force.
  if (ULERROR rc = VQ_writeparmstringwhich(g_faxback_ctx, 1, kKeyFaxBack, static_cast<SHORT>(g_place + 1), file)) return rc;
  return faxback_refresh(d);
}

ULERROR clear(HWND d) {
  if (!faxback_chosen(d)) return kNoFile;
  // An empty value marks the place as unused. The document's files stay on disk.
  if (ULERROR rc = VQ_writeparmstringwhich(g_faxback_ctx, 1, kKeyFaxBack, static_cast<SHORT>(g_place + 1), "")) return rc;
  return faxback_refresh(d);
}

ULERROR faxback_view() {
  if (g_place < 0 || g_place >= kPlaces) return kNoFile;
  // A place without pages is no error: a double click on its line simply shows nothing.
  if (g_pages[g_place] == 0) return 0;
  ULERROR rc = 0;
  const std::string name = stored(g_place, &rc);
  if (rc) return rc;
  UL_errdebugstring(g_faxback_ctx, "filename=", name.c_str());
  char first[UL_PATHSIZE] = "";
  if ((rc = UL_getpageext(g_faxback_ctx, first, name.c_str(), 1)) != 0) return rc;
  UL_errdebugstring(g_faxback_ctx, "s=", first);
  SHORT pages = 0;
  // Counted afresh from the file, as the number kept by the last refresh may be out of date.
  if ((rc = UL_getfilepages(g_faxback_ctx, first, &pages)) != 0) return rc;
  return L2_showfax(g_faxback_ctx, name.c_str(), pages);
}

}  // namespace

INT_PTR WN_lvchangefaxback(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_faxback_ctx, d);
      g_place = 0;
      if (ULERROR rc = faxback_refresh(d)) UT_errdisplay(g_faxback_ctx, rc);
      // FALSE makes Windows leave the focus where faxback_refresh put it.
      return FALSE;
    case WM_HELP:
      UL_winhelp(g_faxback_ctx, d, 1007);
      return TRUE;
    case WM_COMMAND: {
      ULERROR rc = 0;
      switch (LOWORD(wp)) {
        case kFaxbackList:
          if (HIWORD(wp) == LBN_SELCHANGE) {
            if (faxback_chosen(d)) place_buttons(d);
            return TRUE;
          }
          // Other notifications of the list need no work and must not reach the error display
          // below.
          if (HIWORD(wp) != LBN_DBLCLK) return TRUE;
          rc = faxback_chosen(d) ? faxback_view() : kNoFile;
          break;
        case kAssign: rc = assign(d); break;
        case kClear: rc = clear(d); break;
        case kFaxbackView: rc = faxback_chosen(d) ? faxback_view() : kNoFile; break;
        case kFaxbackGreeting: rc = LB_changeprompt(g_faxback_ctx, d, kPromptFaxBack); break;
        case 1: EndDialog(d, 0); return TRUE;
        // Assigning and clearing are stored at once, so this button closes the dialog without
        // taking them back.
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_faxback_ctx, d, 1007); return TRUE;
        default: return UX_ncmsgproc(d, msg, wp, lp);
      }
      // The actions above only return their error; it is shown here, once, with the focus back on
      // the list.
      if (rc) LB_refuseerror(g_faxback_ctx, d, rc, kFaxbackList);
      return TRUE;
    }
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndchangefaxback(HULINFO ctx, HWND parent) {
  g_faxback_ctx = ctx;
  INT_PTR result = 0;
  // When the dialog cannot run, this returns before the item is written, so the line is left
  // alone.
  if (ULERROR rc = LB_rundialog(ctx, parent, 4813, WN_lvchangefaxback, "LV_wndchangefaxback", &result)) return rc;
  UL_errdebug(ctx, "reset board");
  const WORD one = 1;
  // Written however the dialog ended, because documents may have changed in either case.
  return BD_writeitem(ctx, kItemReopen, 1, &one);
}

// The mailbox list dialogs: the logon (template 4808, "Logon"), the named
// mailboxes with the one logged on selected, OK making the chosen mailbox
// the current user; and the memo's "Select mail box number" (1033), the
// first line selected, OK giving the chosen mailbox.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The logon and the memo form run through one dialog procedure and this one list id; g_select
// tells which of the two is open. A caller sets g_logon_ctx and the form's state first, then the
// modal dialog fills the list, and OK writes the number into g_logon or g_chosen before it ends
// with 0. Cancel ends with 1, and the callers hand out a mailbox only after 0.
constexpr WORD kLogonList = 101;
HULINFO g_logon_ctx = 0;
SHORT g_logon = 0;
SHORT g_chosen = 0;     // the memo's mailbox
bool g_select = false;  // the "Select mail box number" form is open

// Fills the list; the line of the logon mailbox is selected (the first when
// it is not listed).
void fill(HULINFO ctx, HWND d) {
  INT tab = 34;
  SendDlgItemMessage(d, kLogonList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  SendDlgItemMessage(d, kLogonList, LB_RESETCONTENT, 0, 0);
  LRESULT pick = 0, at = 0;
  // Numbers without a mailbox give no line, so a line's index is not its mailbox number: with
  // mailboxes 0, 2 and 5 present, mailbox 5 is at index 2, and pick must be counted in at.
  for (SHORT m = 0; m < 1000; ++m) {
    SHORT exists = 0;
    char name[24] = {};
    ULERROR rc = VQ_passmailboxcheck(ctx, m, &exists);
    if (!rc && !exists) continue;
    if (!rc) rc = LV_mailboxname(ctx, m, name);
    if (rc) {
      UT_errdisplay(ctx, rc);
      // The lines added so far stay and none is selected, so OK then ends in the LVERR_NONAME
      // branch of confirm.
      return;
    }
    const std::string line = LV_mailboxline(m, name);
    SendDlgItemMessage(d, kLogonList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (m == g_logon && !g_select) pick = at;
    ++at;
  }
  SendDlgItemMessage(d, kLogonList, LB_SETCURSEL, static_cast<WPARAM>(pick), 0);
  SetFocus(GetDlgItem(d, 1));
}

void confirm(HULINFO ctx, HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kLogonList, LB_GETCURSEL, 0, 0);
  if (at < 0) {
    UT_errdisplay(ctx, LVERR_NONAME);
    return;
  }
  char line[64] = {};
  SendDlgItemMessage(d, kLogonList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  // The number fills the first five columns, as LV_mailboxline writes it: "   12", a tab and the
  // name is cut to "   12", and atoi skips the blanks and gives 12. A change of that width must be
  // made here too.
  line[5] = 0;
  (g_select ? g_chosen : g_logon) = static_cast<SHORT>(std::atoi(line));
  EndDialog(d, 0);
}

}  // namespace

std::string LV_mailboxline(SHORT mailbox, const char* name) {
  char line[40];
  // The text is cut at 39 characters, which keeps it within the 64 bytes confirm hands to
  // LB_GETTEXT, a message that takes no buffer length.
  std::snprintf(line, sizeof line, "%5d\t%s", mailbox, name);
  return line;
}

INT_PTR WN_lvlogon(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_logon_ctx;
  switch (msg) {
    case WM_INITDIALOG:
      fill(ctx, d);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1:
          confirm(ctx, d);
          break;
        case kLogonList:
          if (HIWORD(wp) == LBN_DBLCLK) confirm(ctx, d);
          break;
        case 2:
          EndDialog(d, 1);
          break;
        case 4:
          UL_winhelp(ctx, d, g_select ? 1202 : 1031);
          break;
        default:
          break;
      }
      return TRUE;
    case WM_ERASEBKGND:
      if (!g_select) return UX_ncmsgproc(d, msg, wp, lp);
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

INT_PTR WN_lbgetmbox(HWND d, UINT msg, WPARAM wp, LPARAM lp) { return WN_lvlogon(d, msg, wp, lp); }

ULERROR LB_getmemobox(HULINFO ctx, HWND owner, SHORT* mailbox, SHORT* cancelled) {
  *cancelled = 1;
  g_logon_ctx = ctx;
  g_chosen = 0;
  g_select = true;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_MAILBOXNUMBER), owner, WN_lbgetmbox, 0);
  // Cleared before the result is looked at, so that on the failure path too the next logon dialog
  // writes g_logon and not g_chosen.
  g_select = false;
  if (r == -1) {
    UL_errmsg(ctx, "LB_getmemobox", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  if (r == 0) {
    *mailbox = g_chosen;
    *cancelled = 0;
  }
  return 0;
}

ULERROR LV_setlogonmailbox(HULINFO, SHORT mailbox, const char*) {
  g_logon = mailbox;
  return 0;
}

ULERROR LV_wndmailbox(HULINFO ctx, HWND parent, SHORT* mailbox, char* name, SHORT* cancelled) {
  *cancelled = 1;
  g_logon_ctx = ctx;
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  g_logon = static_cast<SHORT>(user);
  INT_PTR r = 1;
  if (!rc) {
    r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_LOGON), parent, WN_lvlogon, 0);
    if (r == -1) rc = LVERR_NODIALOG;
  }
  if (!rc && r == 0) {
    // The name is fetched before the user is stored, so a mailbox whose name cannot be read does
    // not become the current user.
    rc = LV_mailboxname(ctx, g_logon, name);
    LONG chosen = g_logon;
    if (!rc) rc = UL_setparm(ctx, ULPARM_USER, &chosen);
    if (!rc) {
      *mailbox = g_logon;
      *cancelled = 0;
    }
  }
  if (rc) UL_errmsg(ctx, "LV_wndmailbox", rc);
  return rc;
}

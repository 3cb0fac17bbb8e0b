// The mailbox logon (template 4808, "Logon"): the named mailboxes, the one
// logged on selected; OK makes the chosen mailbox the current user.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr WORD kList = 101;
HULINFO g_ctx = 0;
SHORT g_logon = 0;

// Fills the list; the line of the logon mailbox is selected (the first when
// it is not listed).
void fill(HULINFO ctx, HWND d) {
  INT tab = 34;
  SendDlgItemMessage(d, kList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  SendDlgItemMessage(d, kList, LB_RESETCONTENT, 0, 0);
  LRESULT pick = 0, at = 0;
  for (SHORT m = 0; m < 1000; ++m) {
    SHORT exists = 0;
    char name[24] = {};
    ULERROR rc = VQ_passmailboxcheck(ctx, m, &exists);
    if (!rc && !exists) continue;
    if (!rc) rc = LV_mailboxname(ctx, m, name);
    if (rc) {
      UT_errdisplay(ctx, rc);
      return;
    }
    const std::string line = LV_mailboxline(m, name);
    SendDlgItemMessage(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (m == g_logon) pick = at;
    ++at;
  }
  SendDlgItemMessage(d, kList, LB_SETCURSEL, static_cast<WPARAM>(pick), 0);
  SetFocus(GetDlgItem(d, 1));
}

void confirm(HULINFO ctx, HWND d) {
  const LRESULT at = SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0);
  if (at < 0) {
    UT_errdisplay(ctx, LVERR_NONAME);
    return;
  }
  char line[64] = {};
  SendDlgItemMessage(d, kList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  line[5] = 0;
  g_logon = static_cast<SHORT>(std::atoi(line));
  EndDialog(d, 0);
}

}  // namespace

std::string LV_mailboxline(SHORT mailbox, const char* name) {
  char line[40];
  std::snprintf(line, sizeof line, "%5d\t%s", mailbox, name);
  return line;
}

INT_PTR WN_lvlogon(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_ctx;
  switch (msg) {
    case WM_INITDIALOG:
      fill(ctx, d);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1:
          confirm(ctx, d);
          break;
        case kList:
          if (HIWORD(wp) == LBN_DBLCLK) confirm(ctx, d);
          break;
        case 2:
          EndDialog(d, 1);
          break;
        case 4:
          UL_winhelp(ctx, d, 1031);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

ULERROR LV_setlogonmailbox(HULINFO, SHORT mailbox, const char*) {
  g_logon = mailbox;
  return 0;
}

ULERROR LV_wndmailbox(HULINFO ctx, HWND parent, SHORT* mailbox, char* name, SHORT* cancelled) {
  *cancelled = 1;
  g_ctx = ctx;
  LONG user = 0;
  ULERROR rc = UL_getparm(ctx, ULPARM_USER, &user);
  g_logon = static_cast<SHORT>(user);
  INT_PTR r = 1;
  if (!rc) {
    r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4808), parent, WN_lvlogon, 0);
    if (r == -1) rc = LVERR_NODIALOG;
  }
  if (!rc && r == 0) {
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

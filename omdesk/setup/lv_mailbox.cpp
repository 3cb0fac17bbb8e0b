// The owner's mailbox: the remote-retrieval password dialog and the
// answering machine's greeting.
#include "lbsetup.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

HULINFO g_ctx = 0;
constexpr int kPasswordField = 112;

// The record of the mailbox being edited.
struct MailboxEdit {
  char name[VQ_MBOXRECSIZE] = {};
  LONG password = 0;
  char extra[VQ_MBOXRECSIZE] = {};
} g_edit;

void show_password(HWND d) {
  char text[8] = "";
  if (g_edit.password != 0) std::snprintf(text, sizeof text, "%04ld", static_cast<long>((g_edit.password + 10000) % 10000));
  SetDlgItemText(d, kPasswordField, text);
}

ULERROR load(HWND d) {
  OM_global.setupmailbox = 0;
  g_edit = MailboxEdit{};
  if (ULERROR rc = VQ_getuseridinfo(g_ctx, 0, g_edit.name, &g_edit.password, g_edit.extra)) return rc;
  show_password(d);
  return 0;
}

// Done: a refused password keeps the dialog open at the field; else the
// question, and on Yes the record is rewritten.
void done(HWND d) {
  char text[16] = "";
  GetDlgItemText(d, kPasswordField, text, sizeof text);
  LONG value = 0;
  if (UINT refused = LV_checkpassword(text, &value)) {
    UL_displaymessage(g_ctx, "KOVLANG", refused);
    SetFocus(GetDlgItem(d, kPasswordField));
    return;
  }
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(g_ctx, "KOVLANG", 4449, &answer)) {
    UT_errdisplay(g_ctx, rc);
    return;
  }
  if (answer == 0) {
    if (ULERROR rc = VQ_updatepassword(g_ctx, static_cast<SHORT>(OM_global.setupmailbox), g_edit.name, text,
                                       g_edit.extra)) {
      UT_errdisplay(g_ctx, rc);
      return;
    }
    g_edit.password = value;
  }
  EndDialog(d, 0);
}

ULERROR open(HULINFO ctx, HWND owner, const char* name) {
  g_ctx = ctx;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4837), owner, WN_lvsetupmailbox, 0);
  if (r == -1) {
    UL_errmsg(ctx, name, LBERR_NODIALOG);
    return LBERR_NODIALOG;
  }
  return 0;
}

}  // namespace

UINT LV_checkpassword(const char* text, LONG* value) {
  *value = 0;
  const size_t n = std::strlen(text);
  if (n == 0) return 0;
  if (n != 4) return 4439;
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 4439;
  // Stored as a number, 0000 would read back as no password at all.
  if (std::strcmp(text, "0000") == 0) return 4440;
  *value = std::atol(text);
  return 0;
}

INT_PTR WN_lvsetupmailbox(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      UX_drawbackgnd(d, static_cast<HDC>(wp), 0);
      return TRUE;
    case WM_INITDIALOG:
      LV_centerdialog(g_ctx, d);
      SendDlgItemMessage(d, kPasswordField, EM_LIMITTEXT, 4, 0);
      if (ULERROR rc = load(d)) UT_errdisplay(g_ctx, rc);
      return TRUE;
    case WM_HELP:
      UL_winhelp(g_ctx, d, 1036);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1: done(d); return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_ctx, d, 1036); return TRUE;
        default: break;
      }
      break;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LB_wndsetmailbox(HULINFO ctx, HWND owner) { return open(ctx, owner, "LB_wndsetmailbox"); }
ULERROR LV_wndsetmailbox(HULINFO ctx, HWND owner) { return open(ctx, owner, "LV_wndsetmailbox"); }

ULERROR LV_recordgreeting(HULINFO ctx, HWND owner) {
  char base[UL_PATHSIZE] = "", script[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  if (ULERROR rc = VQ_getscriptname(ctx, script, OM_global.SCRIPT)) return rc;
  const std::string path = std::string(base) + script + "\\GREETSA" + LV_voiceext;
  if (!OM_viewhooks.recordfile) return ULERR_NOTBUILT;
  return OM_viewhooks.recordfile(ctx, owner, path.c_str());
}

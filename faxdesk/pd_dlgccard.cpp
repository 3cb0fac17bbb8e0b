// The calling-card setup: the access code and account number dialled with a
// fax number, each before or after it. The dialog edits the settings record
// in place; the library writes it when it closes.
#include "pd_desk.h"
#include "pd_dialog.h"
#include "kovux.h"

#include <cstring>

namespace {

constexpr WORD kTemplate = 2076, kNoCardNumber = 2030, kSendFaxCaption = 2126;
constexpr DWORD kHelpTopic = 609;
// Each before/after pair has neighbouring numbers, which CheckRadioButton needs, as it clears the
// whole range from first to last.
constexpr int kAccess = 101, kAccessBefore = 102, kAccessAfter = 103, kAccount = 104, kAccountBefore = 105,
              kAccountAfter = 106, kHelp = 4, kCodeLen = 25;
constexpr SHORT kFrameFirst = 20, kFrameLast = 21;

// The dialog procedure is given no context, so PD_setupccard leaves it here before the dialog
// opens.
HULINFO g_ctx = 0;
// What the dialog opened with: Cancel gives the texts back, also after an
// OK that was refused for an empty account number.
char g_openaccess[26] = "", g_openaccount[26] = "";

// The output needs 26 bytes: up to 25 characters and the terminator. strnlen keeps the read inside
// a source without an end.
void copy_field(char* out, const char* in) {
  std::size_t n = strnlen(in, kCodeLen);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

bool checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }

// An access code after the number never pairs with an account number before it.
void access_chosen(HWND dlg, int id) {
  // Three of the four combinations are allowed. Choosing After here moves the account to After as
  // well and disables its Before button; choosing Before enables that button again.
  CheckRadioButton(dlg, kAccessBefore, kAccessAfter, id);
  if (id == kAccessAfter) CheckRadioButton(dlg, kAccountBefore, kAccountAfter, kAccountAfter);
  PD_enable(dlg, kAccountBefore, id != kAccessAfter);
}

void account_chosen(HWND dlg, int id) {
  // The same rule from the other side: an account number before the fax number pulls the access
  // code there too and disables its After button.
  CheckRadioButton(dlg, kAccountBefore, kAccountAfter, id);
  if (id == kAccountBefore) CheckRadioButton(dlg, kAccessBefore, kAccessAfter, kAccessBefore);
  PD_enable(dlg, kAccessAfter, id != kAccountBefore);
}

void init(HWND dlg) {
  const PDSETTINGS* s = PD_settings();
  UX_centerwindow(g_ctx, dlg);
  copy_field(g_openaccess, s->accesscode);
  copy_field(g_openaccount, s->account);
  SetDlgItemTextA(dlg, kAccess, g_openaccess);
  SetDlgItemTextA(dlg, kAccount, g_openaccount);
  PD_send(dlg, kAccess, EM_LIMITTEXT, kCodeLen);
  PD_send(dlg, kAccount, EM_LIMITTEXT, kCodeLen);
  CheckRadioButton(dlg, kAccessBefore, kAccessAfter, s->accessbefore ? kAccessBefore : kAccessAfter);
  // Stored settings may hold the forbidden pair. With accessbefore 0 and accountbefore 1 the
  // account is shown as After.
  if (s->accessbefore) {
    PD_enable(dlg, kAccountBefore, true);
    CheckRadioButton(dlg, kAccountBefore, kAccountAfter, s->accountbefore ? kAccountBefore : kAccountAfter);
  } else {
    CheckRadioButton(dlg, kAccountBefore, kAccountAfter, kAccountAfter);
    PD_enable(dlg, kAccountBefore, false);
  }
  // Reads the button set just above, so this step has to come second.
  if (checked(dlg, kAccountBefore)) {
    CheckRadioButton(dlg, kAccessBefore, kAccessAfter, kAccessBefore);
    PD_enable(dlg, kAccessAfter, false);
  } else {
    PD_enable(dlg, kAccessAfter, true);
  }
}

void ok(HWND dlg) {
  PDSETTINGS* s = PD_settings();
  char text[256] = "";
  GetDlgItemTextA(dlg, kAccess, text, sizeof text);
  copy_field(s->accesscode, text);
  text[0] = '\0';
  GetDlgItemTextA(dlg, kAccount, text, sizeof text);
  // The account is cut to 25 characters first, so leading blanks count towards the limit.
  text[kCodeLen] = '\0';
  PD_stripcopy(s->account, text, kCodeLen);
  if (s->account[0] == '\0') {
    PD_showmessage(g_ctx, dlg, kNoCardNumber, kSendFaxCaption);
    return;
  }
  // The positions are stored after the account number has passed, so a refused OK leaves them
  // alone and Cancel has just the two texts to give back.
  s->accessbefore = checked(dlg, kAccessBefore) ? 1 : 0;
  s->accountbefore = checked(dlg, kAccountBefore) ? 1 : 0;
  EndDialog(dlg, 0);
}

void cancel(HWND dlg) {
  PDSETTINGS* s = PD_settings();
  copy_field(s->accesscode, g_openaccess);
  copy_field(s->account, g_openaccount);
  EndDialog(dlg, 1);
}

}  // namespace

KOV_EXPORT INT_PTR WN_pdsetupccard(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: init(dlg); return TRUE;
    case WM_PAINT:
      UX_PaintRect(g_ctx, dlg, kFrameFirst, kFrameLast);
      break;  // the dialog paints the rest
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kAccessBefore:
        case kAccessAfter: access_chosen(dlg, LOWORD(wp)); return TRUE;
        case kAccountBefore:
        case kAccountAfter: account_chosen(dlg, LOWORD(wp)); return TRUE;
        case IDOK: ok(dlg); return TRUE;
        case IDCANCEL: cancel(dlg); return TRUE;
        case kHelp: HE_helpcontext(g_ctx, dlg, kHelpTopic); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

KOV_EXPORT ULERROR PD_setupccard(HULINFO ctx, HWND parent) {
  g_ctx = ctx;
  INT_PTR r = PD_dialogbox(ctx, kTemplate, parent, WN_pdsetupccard, 0);
  if (r == -1) return PDERR_NODIALOG;
  // The dialog ends with 0 for OK and 1 for Cancel; -1, handled above, means that it could not be
  // opened.
  return r == 0 ? 0 : PDERR_USERABORT;
}

KOV_ORDINAL(66, PD_setupccard);
KOV_ORDINAL(67, WN_pdsetupccard);

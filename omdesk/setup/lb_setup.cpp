// The Setup dialog: five action buttons, each opening one settings dialog,
// with its description beside it.
#include "lbdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "omsetup.h"
#include "omtask.h"
#include "omsupport.h"

namespace {

HULINFO g_ctx = 0;

constexpr int kComm = 214, kUser = 212, kPassword = 205, kVoice = 215, kGreeting = 185, kVoiceOver = 209;

ULERROR record_greeting(HULINFO ctx, HWND owner) {
  // The mailbox number is set to 0 before the recording starts and is not put back afterwards.
  OM_global.setupmailbox = 0;
  return LV_recordgreeting(ctx, owner);
}

struct Row {
  int id;
  const char* before;  // trace line before the sub-dialog, or null
  // Returns 0 on success, which run_row needs before it writes the after line and moves the focus.
  ULERROR (*open)(HULINFO ctx, HWND owner);
  const char* after;   // trace line after it succeeded, or null
};
// WN_lbsetup searches this table by button id, so a new settings button needs a row here and a
// control with that id in the template.
const Row kRows[] = {
    {kComm, "fax", FQ_wndsetparm, nullptr},
    {kUser, "system", LV_setgenparm, nullptr},
    {kPassword, "mailbox", LB_wndsetmailbox, nullptr},
    {kVoice, nullptr, LV_wndsetparm, "After LV_wndsetparm"},
    {kGreeting, nullptr, record_greeting, nullptr},
    {kVoiceOver, "voiceover", LV_wndvoiceoveer, nullptr},
};

// A button and its description (the control after it in the template).
void enable_row(HWND d, int id, bool on) {
  // A button absent from the template is skipped. The description is found by window order, so in
  // the template it must directly follow its button.
  HWND button = GetDlgItem(d, id);
  if (!button) return;
  EnableWindow(button, on);
  if (HWND text = GetWindow(button, GW_HWNDNEXT)) EnableWindow(text, on);
}

void run_row(HWND d, const Row& row) {
  if (row.before) UL_errdebug(g_ctx, row.before);
  // On failure the focus stays where it is and the closing trace is skipped; on success the focus
  // returns to the kComm button.
  if (LB_runrow(g_ctx, d, row.open) != 0) return;
  if (row.after) UL_errdebug(g_ctx, row.after);
  SetFocus(GetDlgItem(d, kComm));
}

}  // namespace

INT_PTR WN_lbsetup(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_ctx, d);
      // Calls answered for fax reception only: no voice rows.
      if (OM_global.SCRIPTFUNCTION == 25)
        for (int id : {kPassword, kVoice, kGreeting}) enable_row(d, id, false);
      SetFocus(GetDlgItem(d, kComm));
      // FALSE keeps the focus just set on kComm; TRUE would let Windows choose the control.
      return FALSE;
    case WM_HELP:
      UL_winhelp(g_ctx, d, 1213);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == 1 || id == 2) {
        EnableWindow(d, TRUE);
              EndDialog(d, id == 1 ? 0 : 1);
        return TRUE;
      }
      if (id == 4) {
        UL_winhelp(g_ctx, d, 1213);
        return TRUE;
      }
      for (const Row& row : kRows)
        if (row.id == id) {
          run_row(d, row);
          return TRUE;
        }
      break;
    }
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LB_wndsetup(HULINFO ctx) {
  g_ctx = ctx;
  HWND owner = 0;
  // The handle is also checked with IsWindow because it can be non-zero after its window has gone.
  // Without a phone window the main window becomes the owner.
  if (ORM.hDlgPhone && IsWindow(ORM.hDlgPhone)) {
    owner = ORM.hDlgPhone;
  } else {
    DWORD main = 0;
    if (ULERROR rc = UL_gethandle(ctx, &main, ORM_HANDLEMAIN)) {
      UL_errmsg(ctx, "LB_wndsetup", rc);
      UL_showhourglass(ctx, 1);
      FX_busy = 0;
      return rc;
    }
    owner = static_cast<HWND>(main);
  }
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4841), owner, WN_lbsetup, 0);
  // FX_busy is cleared on each way out, here and in the handle error above; left set, it would
  // make the script dialogs swallow their commands.
  FX_busy = 0;
  // Only -1, a dialog that could not be created, is an error. OK (0) and Cancel (1) both return 0
  // to the caller.
  if (r == -1) {
    UL_errmsg(ctx, "LB_wndsetup", LBERR_NODIALOG);
    UL_showhourglass(ctx, 1);
    return LBERR_NODIALOG;
  }
  return 0;
}

// Fills the hook table through which other code reaches these dialogs, so it must run before a
// hook is called.
void LB_registerhooks() {
  OM_setuphooks.wndsetup = LB_wndsetup;
  OM_setuphooks.configure = OM_configure;
  OM_setuphooks.aboutmodem = OM_aboutmodem;
  OM_setuphooks.wndmanual = LV_wndmanual;
  OM_setuphooks.wnddiag = OM_wnddiag;
  OM_setuphooks.showtutorial = LV_showtutorial;
  OM_setuphooks.start = OM_start;
  ORM_setcommdialog(LV_wndsetdataparm);
}

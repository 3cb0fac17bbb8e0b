// The operator and the PBX transfer: a caller who asks for a person is
// transferred to the mailbox's extension or waits, on hold, while the local
// telephone rings; nobody there, the caller hears the greeting and may
// leave a message.
#include "vpvoicesvc.h"

#include <cstdio>
#include <cstdlib>

#include "cmmodem.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "vpdispatch.h"
#include "vpmail.h"
#include "vpsound.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

namespace {

constexpr INIKEYID kKeyPbxTimeout = 4332;
constexpr INIKEYID kKeyPbxExtension = 4333;
constexpr DWORD kBeepMs = 200;
constexpr DWORD kPollMs = 20;
constexpr SHORT kOptionBeep = 4;
constexpr SHORT kPromptAskExt = 60;  // ASKEXT

// VP_devhold's speaker switch, CD/wave and line-in arguments of the waiting
// options 1-3, on and off.
constexpr SHORT kHoldOn[3][3] = {{1, 0, 0}, {1, 0, 1}, {1, 0, 0}};
constexpr SHORT kHoldOff[3][3] = {{1, 1, 1}, {1, 1, 0}, {1, 1, 1}};

bool holds(SHORT option) { return option >= 1 && option <= 3; }

ULERROR key_result(const char* keys) {
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return VPR_HUNGUP;
  return 0;
}

ULERROR show_prompt_text(HULINFO ctx, SHORT id) {
  char text[VP_PROMPTTEXTLEN] = {};
  ULERROR rc = VP_getvoicetext(ctx, id, text);
  return rc ? rc : VP_statshow(ctx, 4705, text);
}

// Hold and its sound by the waiting option; held tells whether the hold
// must be released.
ULERROR start_wait(HULINFO ctx, SHORT option, bool* held) {
  *held = false;
  if (!holds(option)) return 0;
  const SHORT* a = kHoldOn[option - 1];
  ULERROR rc = VP_devhold(ctx, 1, a[0], a[1], a[2]);
  if (rc) return rc;
  *held = true;
  return VP_holdsound(ctx, option, 1);
}

void end_wait(HULINFO ctx, SHORT option, bool held) {
  VP_holdsound(ctx, option, 0);
  if (!held) return;
  const SHORT* a = kHoldOff[option - 1];
  const ULERROR rc = VP_devhold(ctx, 0, a[0], a[1], a[2]);
  if (rc) UL_errmsg(ctx, "VP_operator", rc);
}

// The handset scan until OPERATORTIMEOUT: stopped 0 when the time passed.
ULERROR wait_for_operator(HULINFO ctx, SHORT option, SHORT* stopped) {
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(OM_global.OPERATORTIMEOUT > 0 ? OM_global.OPERATORTIMEOUT : 0) * 1000;
  DWORD lastbeep = start;
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - start >= limit) {
      *stopped = 0;
      return 0;
    }
    WORD state = 1;
    ULERROR rc = VP_devcheckpickup(ctx, 0, &state);
    if (rc) return rc;
    switch (state) {
      case 1:
        rc = VP_statshow(ctx, VP_SHOWPOLLONLY, "");
        if (rc) return rc;
        if (option == kOptionBeep && now - lastbeep >= kBeepMs) {
          MessageBeep(0);
          lastbeep = now;
        }
        Sleep(kPollMs);
        break;
      case 2:  // the operator took the call at the telephone
      case 4:  // the caller left
        VP_devonhook(ctx);
        return VPR_LASTOP;
      case 3:
        return 0;
      default:
        return ULERR_OPTION;
    }
  }
}

// PBXTIMEOUT of the mailbox, OPERATORTIMEOUT when it is empty.
SHORT pbx_seconds(HULINFO ctx, SHORT mailbox) {
  char value[UL_INIVALUESIZE] = {};
  if (VQ_mbgetparmstring(ctx, mailbox, kKeyPbxTimeout, value) == 0 && value[0])
    return static_cast<SHORT>(std::atoi(value));
  return OM_global.OPERATORTIMEOUT;
}

// The operator or the extension; noanswer when nobody took the caller.
ULERROR reach_person(HULINFO ctx, SHORT usepbx, bool* noanswer) {
  *noanswer = false;
  char extension[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_mbgetparmstring(ctx, VP_call.mailbox, kKeyPbxExtension, extension);
  if (rc) return rc;
  if (usepbx == 0 || !extension[0]) {
    SHORT stopped = 1;
    rc = VP_operator(ctx, &stopped);
    *noanswer = !rc && stopped == 0;
    return rc;
  }
  WORD status = 0;
  rc = VP_devcallpbx(ctx, extension, pbx_seconds(ctx, VP_call.mailbox), &status);
  UL_errdebugint(ctx, "PBX status = ", static_cast<SHORT>(status));
  if (rc) return rc;
  if (status == PBX_ANSWERED || status == PBX_SILENT || status == PBX_ACCEPTED) return VPR_LASTOP;
  *noanswer = true;
  return 0;
}

// Nobody answered: the mailbox greeting (or NOANSWER) and a message.
ULERROR no_answer(HULINFO ctx) {
  ULERROR rc = show_prompt_text(ctx, VP_PNOANSWER);
  char path[VP_FILENAMELEN] = {};
  if (!rc) rc = VP_greetingfile(ctx, VP_call.mailbox, path);
  SHORT exists = 0;
  if (!rc && (UL_checkfileexist(path, &exists) != 0 || !exists)) rc = VP_getvoicename(ctx, path, VP_PNOANSWER, VP_KPROMPT);
  char keys[VP_KEYSLEN] = {};
  if (!rc) rc = VP_devspeakfile(ctx, path, 0, 0, 1, keys);
  if (!rc) rc = key_result(keys);
  if (!rc) rc = VP_leavemessage(ctx);
  return rc ? rc : VPR_LASTOP;
}

}  // namespace

ULERROR VP_operator(HULINFO ctx, SHORT* stopped) {
  *stopped = 1;
  const SHORT option = OM_global.SBOPERATOROPTION;
  bool held = false;
  ULERROR rc = start_wait(ctx, option, &held);
  if (!rc) rc = show_prompt_text(ctx, VP_POPERATOR);
  WORD state = 1;
  if (!rc) rc = VP_devcheckpickup(ctx, 1, &state);
  if (!rc) rc = wait_for_operator(ctx, option, stopped);
  // Whatever ended the wait, the sound stops and the caller comes back.
  end_wait(ctx, option, held);
  if (rc) UL_errmsg(ctx, "VP_operator", rc);
  return rc;
}

ULERROR VP_mailboxoperator(HULINFO ctx, SHORT usepbx) {
  char keys[VP_KEYSLEN] = {};
  ULERROR rc = VP_showplay(ctx, VP_POPERATOR, false, 0, 0, keys);
  if (!rc) rc = key_result(keys);
  bool noanswer = false;
  if (!rc) rc = reach_person(ctx, usepbx, &noanswer);
  if (!rc && noanswer) rc = no_answer(ctx);
  if (rc) UL_errmsg(ctx, "VP_mailboxoperator", rc);
  return rc;
}

ULERROR VP_askextension(HULINFO ctx, SHORT* mailbox, SHORT* notfound) {
  SHORT failed = 0;
  for (;;) {
    *notfound = 1;
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_askentry(ctx, kPromptAskExt, 4, keys);
    if (rc) return rc;
    for (const char* k = keys; *k; ++k)
      if (*k == '*') return 0;
    const SHORT n = VP_keymailbox(keys);
    SHORT exists = 0;
    if (n >= 0 && VQ_passmailboxcheck(ctx, n, &exists) == 0 && exists) {
      *mailbox = VP_call.mailbox = n;
      *notfound = 0;
      return 0;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR VP_extensiontransfer(HULINFO ctx) {
  SHORT mailbox = 0, notfound = 1;
  ULERROR rc = VP_askextension(ctx, &mailbox, &notfound);
  if (!rc && !notfound) rc = VP_mailboxoperator(ctx, 1);
  return rc;
}

ULERROR VP_callpbx(HULINFO ctx, SHORT mailbox, WORD* status) {
  char extension[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_mbgetparmstring(ctx, mailbox, kKeyPbxExtension, extension);
  if (!rc) rc = VP_devcallpbx(ctx, extension, pbx_seconds(ctx, mailbox), status);
  if (rc) {
    CM_hangup(ctx);
    UL_errmsg(ctx, "VP_callpbx", rc);
  }
  return rc;
}

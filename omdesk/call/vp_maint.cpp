// Remote maintenance by phone: the owner's logon with the mailbox password,
// the announcement of new messages, the maintenance menu (messages, fax
// back, greeting) and the script greeting change. The line shows state 12
// while it runs. A new greeting replaces the old one in one step; when that
// fails the old greeting stays and the failure is reported.
#include "vpmail.h"

#include <cstring>

#include "kovbd.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpfax.h"
#include "vpfaxsvc.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

namespace {

constexpr WORD kLineMaintenance = 12;
constexpr WORD kLineCall = 2;
constexpr SHORT kScriptSingle = 26;
constexpr SHORT kScriptEmpty = 31;
constexpr SHORT kScriptMenu = 32;

void line_state(HULINFO ctx, WORD state) {
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  BD_writeitem(ctx, VP_ITEMLINESTATE, line > 0 ? line : 1, &state);
}

// The logon and the menu, between the two line states.
ULERROR maintain(HULINFO ctx) {
  SHORT mailbox = 0, notfound = 0, failed = 1, state = 0;
  ULERROR rc = 0;
  if (OM_global.SCRIPTFUNCTION != kScriptSingle) {
    rc = VP_asksystemmailbox(ctx, &mailbox, &notfound);
    if (rc || notfound) return rc;
  }
  if ((rc = VP_askpassword(ctx, mailbox, &failed)) != 0 || failed) return rc;
  VP_systemmailbox = mailbox;
  char text[VP_USERTEXTLEN];
  if ((rc = VP_showmailboxuser(ctx, mailbox, text)) != 0) return rc;
  if ((rc = VP_announcemessages(ctx, mailbox, &state)) != 0) return rc;
  while ((rc = VP_system(ctx, mailbox)) == 0) {
  }
  return rc;
}

// The file the maintenance menu's greeting key replaces.
ULERROR greeting_target(HULINFO ctx, SHORT mailbox, char* target) {
  if (OM_global.SCRIPTFUNCTION == kScriptSingle) return VP_getvoicename(ctx, target, VP_PGREETSA, VP_KPROMPT);
  return VP_greetingfile(ctx, mailbox, target);
}

// Key 3 of the menu: CGREET, then the recording unless a key came.
ULERROR change_mailbox_greeting(HULINFO ctx, SHORT mailbox, SHORT* failed) {
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askprompt(ctx, VP_PCGREET, 0, 0, 1, keys);
  if (rc) return rc;
  if (keys[0] == '*') {
    *failed = 0;
    return 0;
  }
  if (keys[0]) return VP_failedtry(ctx, failed);
  char target[VP_FILENAMELEN];
  SHORT hungup = 0;
  if ((rc = greeting_target(ctx, mailbox, target)) != 0 || (rc = VP_recordgreeting(ctx, target, &hungup)) != 0) return rc;
  return hungup ? VPR_HUNGUP : 0;
}

// One choice of the maintenance menu.
ULERROR system_choice(HULINFO ctx, SHORT mailbox, char key, SHORT* failed) {
  switch (key) {
    case '1': return VP_playmessages(ctx, mailbox);
    case '2': return VP_faxback(ctx, mailbox);
    case '3': return change_mailbox_greeting(ctx, mailbox, failed);
    case '4': return 0;  // the empty operation of function 33
    case 'b': return VPR_HUNGUP;
    case 0: return VPR_NOINPUT;
    default: return VP_failedtry(ctx, failed);
  }
}

// The new recording takes the target's place in one step (the old greeting
// stays when the move fails).
ULERROR install(const char* temp, const char* target) {
  ULERROR rc = UL_rename(temp, target);
  if (rc) UL_remove(temp);
  return rc;
}

// The owner's answer after a greeting was recorded: install 1, record again
// 2, or a result that keeps the old greeting.
ULERROR greeting_question(HULINFO ctx, const char* temp, SHORT* choice) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, VP_PRECORDCG, OM_global.TIMEOUT, 1, 1, keys);
    if (rc) return rc;
    switch (keys[0]) {
      case '1':
        if ((rc = VP_devspeakfile(ctx, temp, 0, 0, 1, keys)) != 0) return rc;
        failed = 0;
        continue;
      case '2': *choice = 2; return 0;
      case '3': *choice = 1; return 0;
      case 0: return VPR_NOINPUT;
      case '*': return VPR_MAINMENU;
      case 'b': return VPR_HUNGUP;
      default:
        if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
    }
  }
}

}  // namespace

SHORT VP_systemmailbox = 0;

void VP_resetsystemmailbox(void) { VP_systemmailbox = 0; }

ULERROR VP_entersystem(HULINFO ctx) {
  line_state(ctx, kLineMaintenance);
  ULERROR rc = maintain(ctx);
  line_state(ctx, kLineCall);
  UL_errmsg(ctx, "VP_entersystem", rc);
  return rc;
}

ULERROR VP_asksystemmailbox(HULINFO ctx, SHORT* mailbox, SHORT* notfound) {
  SHORT failed = 0;
  for (;;) {
    *notfound = 1;
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askentry(ctx, VP_PASKMAIL, 4, keys);
    if (rc) return rc;
    if (std::strchr(keys, '*')) return 0;
    const SHORT n = VP_keymailbox(keys);
    SHORT exists = 0;
    if (n >= 0 && (rc = VQ_passmailboxcheck(ctx, n, &exists)) != 0) return rc;
    if (n >= 0 && exists) {
      *mailbox = n;
      VP_call.mailbox = n;
      *notfound = 0;
      return 0;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR VP_announcemessages(HULINFO ctx, SHORT mailbox, SHORT* state) {
  *state = 1;
  SHORT fax = 0;
  DWORD voice = 0;
  ULERROR rc = VP_faxmsgexist(ctx, mailbox, &fax);
  if (!rc) rc = BD_readcount(ctx, BD_NEWVOICE, mailbox, &voice);
  if (rc) return rc;
  const SHORT id = static_cast<SHORT>(VP_PNUMBER0 + (fax ? 1 : 0) + (voice > 0 ? 2 : 0));
  char keys[VP_PROMPTTEXTLEN];
  if ((rc = VP_askprompt(ctx, id, 0, 0, 1, keys)) != 0) return rc;
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return VPR_HUNGUP;
  *state = 0;
  return 0;
}

ULERROR VP_system(HULINFO ctx, SHORT mailbox) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, VP_PSYSTEM, OM_global.TIMEOUT, 1, 1, keys);
    if (!rc && keys[0] == '*') return VPR_MAINMENU;  // the owner leaves maintenance
    if (!rc) rc = system_choice(ctx, mailbox, keys[0], &failed);
    if (rc == 0) {
      failed = 0;
      continue;
    }
    if (rc == VPR_MAINMENU) continue;
    UL_errmsg(ctx, "VP_system", rc);
    return rc;
  }
}

ULERROR VP_changegreeting(HULINFO ctx) {
  SHORT failed = 1;
  ULERROR rc = VP_askpassword(ctx, 0, &failed);
  if (rc || failed) return rc;
  char keys[VP_PROMPTTEXTLEN];
  if ((rc = VP_askprompt(ctx, VP_PCGREET, 0, 0, 1, keys)) != 0) return rc;
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return VPR_HUNGUP;
  const SHORT id = OM_global.SCRIPTFUNCTION == kScriptEmpty  ? VP_PA1
                   : OM_global.SCRIPTFUNCTION == kScriptMenu ? VP_PMAINMENU
                                                             : VP_PGREETSA;
  char target[VP_PROMPTPATHLEN];
  SHORT hungup = 0;
  if ((rc = VP_getvoicename(ctx, target, id, VP_KPROMPT)) != 0 || (rc = VP_recordgreeting(ctx, target, &hungup)) != 0)
    return rc;
  return hungup ? VPR_HUNGUP : 0;
}

ULERROR VP_recordgreeting(HULINFO ctx, const char* target, SHORT* hungup) {
  *hungup = 0;
  char temp[VP_FILENAMELEN];
  ULERROR rc = VP_temprecording(ctx, temp);
  if (rc) return rc;
  for (;;) {
    char stop[VP_PROMPTTEXTLEN] = {};
    rc = VP_devrecordfile(ctx, temp, stop);
    if (rc == VPERR_RECTOOLONG) rc = VP_playprompt(ctx, VP_PTIMEOUT);
    if (rc) break;
    if (stop[0] == 'b') {
      // The owner hung up: the recording is the new greeting.
      if ((rc = install(temp, target)) == 0) *hungup = 1;
      return rc;
    }
    SHORT choice = 0;
    if ((rc = greeting_question(ctx, temp, &choice)) != 0) break;
    if (choice == 1) return install(temp, target);
  }
  // Not installed: the old greeting stays, the recording goes.
  UL_remove(temp);
  return rc;
}

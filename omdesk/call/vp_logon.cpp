// The logon of a call to a mailbox, and the mailbox and fax-back passwords.
// The keys of a password are asked as a secret: the device layer traces
// them as '*', and they reach no status line, trace or transaction record.
#include "vpmail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kovvq.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

namespace {

constexpr INIKEYID kAskMailbox = 5239;
constexpr INIKEYID kDidNumStart = 5240;
constexpr ULERROR kDidOutOfRange = 901;

SHORT g_askmailbox = 0;
LONG g_didnumstart = 0;

// The decimal value of the leading digits of keys (at most four).
LONG leading_value(const char* keys) {
  LONG n = 0;
  for (int i = 0; i < 4 && keys[i] >= '0' && keys[i] <= '9'; ++i) n = n * 10 + (keys[i] - '0');
  return n;
}

// A password entry of up to four keys; the keys are wiped by the caller.
ULERROR ask_secret(HULINFO ctx, char* keys) {
  const SHORT was = VP_dtmfsecret;
  VP_dtmfsecret = 1;
  ULERROR rc = VP_askprompt(ctx, VP_PPASSWORD, OM_global.TIMEOUT, 1, 4, keys);
  VP_dtmfsecret = was;
  return rc;
}

ULERROR read_number(HULINFO ctx, INIKEYID key, LONG* value) {
  char text[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_getparmstring(ctx, 1, key, text);
  if (!rc) *value = std::atol(text);
  return rc;
}

// Mailbox n for the call: its user text and its greeting, when it has one.
ULERROR enter_mailbox(HULINFO ctx, SHORT n) {
  VP_call.mailbox = n;
  char text[VP_USERTEXTLEN];
  char path[VP_FILENAMELEN];
  char keys[VP_PROMPTTEXTLEN];
  SHORT exists = 0;
  ULERROR rc = VP_showmailboxuser(ctx, n, text);
  if (!rc) rc = VP_greetingfile(ctx, n, path);
  if (!rc && UL_checkfileexist(path, &exists) == 0 && exists) rc = VP_devspeakfile(ctx, path, 0, 0, 1, keys);
  return rc;
}

ULERROR ask_logon_mailbox(HULINFO ctx) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, VP_PMAILBOX, OM_global.TIMEOUT, 1, 4, keys);
    if (rc) return rc;
    if (!keys[0]) return VPR_NOINPUT;
    if (keys[0] == 'b') return VPR_HUNGUP;
    if (std::strchr(keys, '*')) return VPR_MAINMENU;
    const LONG n = leading_value(keys);
    SHORT exists = 0;
    if (n <= 999) {
      if ((rc = VQ_passmailboxcheck(ctx, static_cast<SHORT>(n), &exists)) != 0) return rc;
      if (exists) return enter_mailbox(ctx, static_cast<SHORT>(n));
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

}  // namespace

ULERROR VP_loadlogonparm(HULINFO ctx) {
  LONG ask = 0, start = 0;
  ULERROR rc = read_number(ctx, kAskMailbox, &ask);
  if (!rc) rc = read_number(ctx, kDidNumStart, &start);
  if (rc) return rc;
  g_askmailbox = static_cast<SHORT>(ask);
  g_didnumstart = start;
  return 0;
}

ULERROR VP_logon(HULINFO ctx) {
  if (g_askmailbox == 0) return 0;
  if (g_askmailbox == 1) return ask_logon_mailbox(ctx);
  char digits[VP_PROMPTTEXTLEN] = {};
  ULERROR rc = VP_getdidnumber(ctx, OM_global.TIMEOUT, 1, 4, digits);
  if (rc) return rc;
  const LONG n = std::atol(digits) - g_didnumstart;
  if (n < 0 || n > 999) return kDidOutOfRange;
  VP_call.mailbox = static_cast<SHORT>(n);
  return 0;
}

ULERROR VP_askpassword(HULINFO ctx, SHORT mailbox, SHORT* failed) {
  *failed = 1;
  SHORT need = 0;
  ULERROR rc = VQ_passwordneed(ctx, mailbox, &need);
  if (rc) return rc;
  if (!need) {
    *failed = 0;
    return 0;
  }
  SHORT tries = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN] = {};
    rc = ask_secret(ctx, keys);
    if (!rc && !keys[0]) rc = VPR_NOINPUT;
    if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
    bool done = rc || keys[0] == '*';
    if (!done && std::strlen(keys) >= 4 && std::strspn(keys, "0123456789") >= 4) {
      char digits[5] = {};
      std::memcpy(digits, keys, 4);
      SHORT wrong = 1;
      rc = VQ_passwordcheck(ctx, mailbox, digits, &wrong);
      std::memset(digits, 0, sizeof digits);
      if (!rc && !wrong) *failed = 0;
      done = rc || !wrong;
    }
    std::memset(keys, 0, sizeof keys);
    if (done) return rc;
    if ((rc = VP_failedtry(ctx, &tries)) != 0) return rc;
  }
}

ULERROR VP_askfaxbackpassword(HULINFO ctx) {
  if (OM_global.FAXBACKPASSWORD == 0) return 0;
  SHORT tries = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN] = {};
    ULERROR rc = ask_secret(ctx, keys);
    if (!rc && !keys[0]) rc = VPR_NOINPUT;
    if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
    if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
    const bool match = !rc && keys[0] >= '0' && keys[0] <= '9' && leading_value(keys) == OM_global.FAXBACKPASSWORD;
    std::memset(keys, 0, sizeof keys);
    if (rc || match) return rc;
    if ((rc = VP_failedtry(ctx, &tries)) != 0) return rc;
  }
}

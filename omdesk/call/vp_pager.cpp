// The pager as the mailboxes ask for it: the page queued after a stored
// message (the mailbox's pager settings and message counters), and the
// menu function with which a caller types a numeric page.
#include "vpjob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kovbd.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "vpdispatch.h"
#include "vpmail.h"
#include "vpscript.h"

namespace {

constexpr INIKEYID kKeyFunction = 4325;   // PAGERFUNCTION
constexpr INIKEYID kKeyNumber = 4326;     // PAGERNUMBER
constexpr INIKEYID kKeyPrefix = 4327;     // PAGERPREFIX
constexpr INIKEYID kKeySuffix = 4328;     // PAGERSUFFIX
constexpr INIKEYID kKeySeparator = 4329;  // PAGERSEPARATOR
constexpr INIKEYID kKeyEnable = 4331;     // PAGERENABLE

constexpr WORD kItemVoice = 5217;
constexpr WORD kItemFax = 5216;
constexpr WORD kItemData = 5224;

constexpr SHORT kPromptMessage = 105;  // PAGERMSG: asks for the digits
constexpr SHORT kPromptSay = 106;      // PAGERSAY: the read-back
constexpr SHORT kPromptConfirm = 107;  // PAGERC: 1 yes, 2 no
constexpr SHORT kPromptDone = 108;     // PAGEREX: closing words

constexpr SHORT kShowText = 4705;  // VP_statshow: the text on the current line
constexpr SHORT kMaxDigits = 20;
constexpr SHORT kDigitSeconds = 30;

// A counter of the outside store (the mailbox's own).
ULERROR counter(HULINFO ctx, WORD item, SHORT mailbox, LONG* value) {
  WORD n = 0;
  const ULERROR rc = BD_getkeyparm(ctx, item, mailbox, &n);
  *value = static_cast<LONG>(n);
  return rc;
}

// Whether the mailbox wants a page for this kind of message; its number
// into number when so.
ULERROR wants_page(HULINFO ctx, SHORT mailbox, SHORT kind, char* number, bool* wanted) {
  *wanted = false;
  char value[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_mbgetparmstring(ctx, mailbox, kKeyEnable, value);
  if (rc || std::atoi(value) == 0) return rc;
  rc = VQ_mbgetparmstring(ctx, mailbox, kKeyNumber, number);
  if (rc || !number[0]) return rc;
  rc = VQ_mbgetparmstring(ctx, mailbox, kKeyFunction, value);
  if (rc) return rc;
  if (!value[0]) std::strcpy(value, "111");
  // The first flag is for voice messages (kind 1), the next for faxes.
  const int at = kind - 1;
  *wanted = at >= 0 && static_cast<size_t>(at) < std::strlen(value) && value[at] == '1';
  return 0;
}

// The pager number of a mailbox; empty when it has none.
ULERROR pager_number(HULINFO ctx, SHORT mailbox, char* number) {
  number[0] = 0;
  return VQ_mbgetparmstring(ctx, mailbox, kKeyNumber, number);
}

}  // namespace

ULERROR VP_pagermessage(HULINFO ctx, SHORT mailbox, SHORT kind) {
  char number[UL_INIVALUESIZE] = {};
  bool wanted = false;
  ULERROR rc = wants_page(ctx, mailbox, kind, number, &wanted);
  if (rc || !wanted) return rc;
  char separator[UL_INIVALUESIZE] = {}, prefix[UL_INIVALUESIZE] = {}, suffix[UL_INIVALUESIZE] = {};
  rc = VQ_mbgetparmstring(ctx, mailbox, kKeySeparator, separator);
  if (!rc) rc = VQ_mbgetparmstring(ctx, mailbox, kKeyPrefix, prefix);
  if (!rc) rc = VQ_mbgetparmstring(ctx, mailbox, kKeySuffix, suffix);
  LONG data = 0, fax = 0, voice = 0;
  if (!rc) rc = counter(ctx, kItemData, mailbox, &data);
  if (!rc) rc = counter(ctx, kItemFax, mailbox, &fax);
  if (!rc) rc = counter(ctx, kItemVoice, mailbox, &voice);
  if (rc) return rc;
  char text[VP_JOBTEXT] = {};
  VP_pagertext(prefix, separator, suffix, mailbox, voice, fax, data, text);
  UL_errdebugint(ctx, "mbox=", mailbox);
  UL_errdebugstring(ctx, "pager msg=", text);
  return VP_submitpager(ctx, number, text);
}

ULERROR VP_askpagermessage(HULINFO ctx, char* out) {
  for (;;) {
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_askprompt(ctx, kPromptMessage, kDigitSeconds, 1, kMaxDigits, keys);
    if (rc) return rc;
    if (!keys[0]) return VPR_NOINPUT;
    if (keys[0] == '*') return VPR_MAINMENU;
    if (keys[0] == 'b') return VPR_HUNGUP;
    if (char* hash = std::strchr(keys, '#')) *hash = 0;
    char text[VP_PROMPTTEXTLEN] = {}, path[VP_PROMPTPATHLEN] = {};
    rc = VP_getvoicetext(ctx, kPromptSay, text);
    if (!rc) rc = VP_statshow(ctx, kShowText, text);
    if (!rc) rc = VP_getvoicename(ctx, path, kPromptSay, VP_KPROMPT);
    if (!rc) rc = VP_speakdigits(ctx, keys, path);
    SHORT yes = 0;
    if (!rc) rc = VP_askyesno(ctx, kPromptConfirm, &yes);
    if (rc) return rc;
    if (yes) {
      std::snprintf(out, kMaxDigits + 1, "%s", keys);
      return 0;
    }
  }
}

ULERROR VP_pagerrequest(HULINFO ctx) {
  char number[UL_INIVALUESIZE] = {};
  ULERROR rc = pager_number(ctx, VP_systemmailbox, number);
  UL_errdebugstring(ctx, "pagenumber=", number);
  if (!rc && !number[0]) {
    rc = pager_number(ctx, 0, number);
    UL_errdebugstring(ctx, "pager number=", number);
    if (!rc && !number[0]) rc = VP_ERR_NOPAGER;
  }
  char digits[kMaxDigits + 1] = {};
  if (!rc) rc = VP_askpagermessage(ctx, digits);
  if (!rc) rc = VP_submitpager(ctx, number, digits);
  if (!rc) rc = VP_playprompt(ctx, kPromptDone);
  if (rc) UL_errmsg(ctx, "VP_pagerrequest", rc);
  return rc;
}

// What the caller hears read back: a number, digits after a prompt, a date
// and time, the yes/no question, and the digit entries for the transaction
// log.
#include "vpmail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kovvq.h"
#include "omshell.h"
#include "omstatwin.h"
#include "omtrace.h"
#include "vpdispatch.h"

namespace {

#define VP_SHOWTEXT 4705

constexpr SHORT kSayMax = 40;    // digits VP_saynumber reads back
constexpr SHORT kDigitsMax = 20;  // digits VP_speakdigits reads back
constexpr SHORT kTimeMax = 10;    // prompts of one date and time
constexpr SHORT kEntryKeep = 20;  // keys of one logged digit entry
constexpr INIKEYID kSpeakMaxDigits = 4362;
constexpr INIKEYID kMinDigits = 4363;

using PathList = char[VP_LISTNAMELEN];

// '*' and a hang-up after a play end the dialogue.
ULERROR speak_key_result(const char* keys) {
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return VPR_HUNGUP;
  return 0;
}

// The DIGIT<d> prompts of the digits of text, at most max; other characters
// are skipped.
ULERROR digit_list(HULINFO ctx, const char* text, PathList* list, SHORT max, SHORT* count) {
  *count = 0;
  for (const char* p = text; *p && *count < max; ++p) {
    if (*p < '0' || *p > '9') continue;
    ULERROR rc = VP_getvoicename(ctx, list[*count], static_cast<SHORT>(*p - '0'), VP_KDIGIT);
    if (rc) return rc;
    ++*count;
  }
  return 0;
}

// Appends one prompt of kind and number to the list.
ULERROR add(HULINFO ctx, PathList* list, SHORT* count, SHORT n, SHORT kind) {
  if (*count >= kTimeMax) return ULERR_OPTION;
  ULERROR rc = VP_getvoicename(ctx, list[*count], n, kind);
  if (!rc) ++*count;
  return rc;
}

ULERROR time_list(HULINFO ctx, const TMSTRUCT* t, PathList* list, SHORT* count) {
  *count = 0;
  if (t->month < 1 || t->month > 12 || t->hour < 0 || t->hour > 23) return ULERR_OPTION;
  ULERROR rc = add(ctx, list, count, static_cast<SHORT>(VP_PMONTH0 + t->month), VP_KPROMPT);
  if (!rc) rc = add(ctx, list, count, t->day, VP_KDAY);
  if (!rc) rc = add(ctx, list, count, VP_PTIMESIL, VP_KPROMPT);
  SHORT hour = t->hour % 12;
  if (hour == 0) hour = 12;
  if (!rc) rc = add(ctx, list, count, hour, VP_KTIME);
  if (!rc && t->minute != 0) {
    if (t->minute < 10) rc = add(ctx, list, count, VP_PTIMEOH, VP_KPROMPT);
    if (!rc) rc = add(ctx, list, count, t->minute, VP_KTIME);
  }
  if (!rc) rc = add(ctx, list, count, t->hour < 12 ? VP_PTIMEAM : VP_PTIMEPM, VP_KPROMPT);
  return rc;
}

// One SAVEDTMF entry: its largest and smallest key count; max below 0 ends
// the list.
void entry_limits(HULINFO ctx, SHORT i, SHORT* maxkeys, SHORT* minkeys) {
  char value[UL_INIVALUESIZE] = {};
  *maxkeys = FQ_lowgetparmstringwhich(ctx, "SAVEDTMF", kSpeakMaxDigits, i, value) ? 0 : static_cast<SHORT>(std::atoi(value));
  value[0] = 0;
  *minkeys = FQ_lowgetparmstringwhich(ctx, "SAVEDTMF", kMinDigits, i, value) ? 0 : static_cast<SHORT>(std::atoi(value));
}

// Asks entry i until the caller confirms it; '*' gives VPR_MAINMENU.
ULERROR ask_entry(HULINFO ctx, SHORT i, SHORT maxkeys, SHORT minkeys, char* keys) {
  char base[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  char prompt[UL_PATHSIZE], confirm[UL_PATHSIZE];
  std::snprintf(prompt, sizeof prompt, "%sSCRIPT1\\SDTMF%d", base, i);
  std::snprintf(confirm, sizeof confirm, "%sSCRIPT1\\SDTMFC%d", base, i);
  for (;;) {
    char got[VP_PROMPTTEXTLEN] = {};
    if ((rc = VP_devspeakfile(ctx, prompt, OM_global.TIMEOUT, minkeys, maxkeys, got)) != 0) return rc;
    if (std::strchr(got, '*')) return VPR_MAINMENU;
    if (got[0] == 'b') return VPR_HUNGUP;
    std::snprintf(keys, kEntryKeep + 1, "%s", got);
    char text[VP_PROMPTTEXTLEN] = {};
    if ((rc = VP_getvoicetext(ctx, VP_PFBYOUR, text)) != 0 || (rc = VP_statshow(ctx, VP_SHOWTEXT, text)) != 0) return rc;
    rc = VP_speakdigits(ctx, keys, confirm);
    if (rc && rc != 900) return rc;
    SHORT yes = 0;
    if ((rc = VP_askyesno(ctx, VP_PFBNUMC, &yes)) != 0) return rc;
    if (yes) return 0;
  }
}

}  // namespace

ULERROR VP_saynumber(HULINFO ctx, const char* digits) {
  UL_errdebugstring(ctx, "pdigits=", digits);
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askprompt(ctx, VP_PYOURNUM, 0, 0, 0, keys);
  if (!rc) rc = speak_key_result(keys);
  if (!rc) rc = VP_statshow(ctx, VP_SHOWTEXT, digits);
  if (rc) return rc;
  PathList list[kSayMax];
  SHORT count = 0;
  if ((rc = digit_list(ctx, digits, list, kSayMax, &count)) != 0) return rc;
  UL_errdebugint(ctx, "numfiles=", count);
  keys[0] = 0;
  if ((rc = VP_devspeakfiles(ctx, list, count, 0, 0, 0, keys)) != 0) return rc;
  return speak_key_result(keys);
}

ULERROR VP_speakdigits(HULINFO ctx, const char* digits, const char* prompt) {
  char keys[VP_PROMPTTEXTLEN] = {};
  ULERROR rc = VP_devspeakfile(ctx, prompt, 0, 0, 1, keys);
  if (!rc) rc = speak_key_result(keys);
  if (!rc) rc = VP_statshow(ctx, VP_SHOWTEXT, digits);
  if (rc) return rc;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') {
      UL_errdebugstring(ctx, "digits = ", digits);
      return ULERR_SYSTEM;
    }
  }
  PathList list[kDigitsMax];
  SHORT count = 0;
  if ((rc = digit_list(ctx, digits, list, kDigitsMax, &count)) != 0) return rc;
  if (count == 0) return 900;
  const DWORD start = GetTickCount();
  keys[0] = 0;
  rc = VP_devspeakfiles(ctx, list, count, 0, 0, 0, keys);
  UL_errdebuglong(ctx, "duration=", static_cast<LONG>(GetTickCount() - start));
  UL_errdebugstring(ctx, "for digits=", digits);
  return rc;
}

ULERROR VP_askyesno(HULINFO ctx, SHORT id, SHORT* yes) {
  SHORT failed = 0;
  for (;;) {
    *yes = 1;
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, id, OM_global.TIMEOUT, 1, 1, keys);
    if (!rc) rc = speak_key_result(keys);
    if (rc) return rc;
    UL_errdebugstring(ctx, "yesno=", keys);
    if (!keys[0]) return VPR_NOINPUT;
    if (keys[0] == '1' || keys[0] == '2') {
      *yes = keys[0] == '1';
      return 0;
    }
    if (++failed > OM_global.MAXERRORLOOP) return VPR_TOOMANY;
    if ((rc = VP_playinvalid(ctx)) != 0) return rc;
  }
}

ULERROR VP_speaktime(HULINFO ctx, const TMSTRUCT* time, SHORT, char* keys) {
  keys[0] = 0;
  PathList list[kTimeMax];
  SHORT count = 0;
  ULERROR rc = time_list(ctx, time, list, &count);
  if (!rc) rc = VP_devspeakfiles(ctx, list, count, 0, 1, 0, keys);
  if (rc) UL_errmsg(ctx, "VP_speaktime", rc);
  return rc;
}

ULERROR VP_speakfixedtime(HULINFO ctx) {
  // The caller asked for the time: the clock's, not a fixed date, and a
  // hang-up or an error while it is said ends the menu like any other.
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_speaktime(ctx, &now, 0, keys);
  return rc ? rc : speak_key_result(keys);
}

ULERROR VP_speakclock(HULINFO ctx) { return VP_speakfixedtime(ctx); }

ULERROR VP_savedtmf(HULINFO ctx) {
  struct Entry {
    SHORT maxkeys, minkeys;
    char keys[kEntryKeep + 1];
  } entries[9] = {};
  SHORT count = 0;
  for (SHORT i = 1; i <= 9; ++i) {
    entry_limits(ctx, i, &entries[count].maxkeys, &entries[count].minkeys);
    if (entries[count].maxkeys < 0) break;
    ++count;
  }
  if (count == 0) return 900;
  ULERROR rc = 0;
  for (SHORT i = 0; i < count && !rc; ++i)
    rc = ask_entry(ctx, static_cast<SHORT>(i + 1), entries[i].maxkeys, entries[i].minkeys, entries[i].keys);
  if (rc == VPR_MAINMENU) rc = VPR_LASTOP;  // '*': nothing is logged
  else if (!rc) {
    for (SHORT i = 0; i < count && !rc; ++i) rc = VP_tracemsg(ctx, 29, entries[i].keys);
    if (!rc) rc = VPR_LASTOP;
  }
  UL_errmsg(ctx, "VP_savedtmf", rc);
  return rc;
}

ULERROR VP_getdidnumber(HULINFO, SHORT, SHORT, SHORT, char* digits) {
  // No exchange in this system sends inward-dial digits.
  digits[0] = 0;
  return 0;
}

ULERROR VP_speakdigitlist(HULINFO ctx) {
  char base[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  PathList list[10];
  for (int d = 0; d < 10; ++d) std::snprintf(list[d], VP_LISTNAMELEN, "%.60sSCRIPT1\\DIGIT%d.VOX", base, d);
  char keys[VP_PROMPTTEXTLEN] = {};
  return VP_devspeakfiles(ctx, list, 10, 0, 1, 0, keys);
}

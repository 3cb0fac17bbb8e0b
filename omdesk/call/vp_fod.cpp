// Fax on demand: a mailbox's numbered documents in MBOX<nnn>\FOD\, the
// caller's choice of them, and their pages sent on the call or kept as the
// call's pending fax job; with the small file operations the setup dialogs
// use (digit count, most documents, description side files).
#include "vpfaxsvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "omshell.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "omtrace.h"
#include "vpdispatch.h"
#include "vpmail.h"

namespace {

constexpr SHORT kFuncFod = 21;
constexpr SHORT kMostSetting = 8;
constexpr SHORT kVendorNoBeep = VPMODEL_TI;

SHORT clamp_setting(long v) { return static_cast<SHORT>(v >= kMostSetting ? kMostSetting : (v <= 1 ? 1 : v)); }

// FODDIGIT.TXT or FODMDOC.TXT of the mailbox, read (clamped) or written.
ULERROR fod_setting(HULINFO ctx, const char* file, SHORT* value, SHORT mailbox, SHORT read) {
  char path[UL_PATHSIZE] = {};
  ULERROR rc = VP_getfoddir(ctx, mailbox, path);
  if (rc) return rc;
  std::strncat(path, file, sizeof path - std::strlen(path) - 1);
  if (read) {
    // The one line of the file, read as a description is; a missing or
    // empty file reads as 1.
    char text[VP_PROMPTTEXTLEN] = {};
    if ((rc = VP_readdescfile(ctx, path, text)) != 0) return rc;
    *value = clamp_setting(std::atol(text));
    return 0;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", clamp_setting(*value));
  return VP_savedescfile(ctx, path, text);
}

// The key text up to the first '#': 1 when it is digits only.
bool document_keys(const char* keys, std::string* digits) {
  digits->assign(keys, strcspn(keys, "#"));
  if (digits->empty()) return false;
  for (char c : *digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// One choice checked against the list: 0 taken, or the prompt to play
// (INVALID2 for a repeat, INVALID for a document without pages).
SHORT check_choice(HULINFO ctx, SHORT digits, LONG number, const LONG* choices) {
  for (int i = 0; i < VP_FODCHOICES && choices[i] != -1; ++i)
    if (choices[i] == number) return VP_PINVALID2;
  char path[UL_PATHSIZE] = {};
  SHORT exists = 0;
  if (VP_fodfilename(ctx, digits, number, path) == 0) UL_checkfileexist(path, &exists);
  return exists ? 0 : VP_PINVALID;
}

// The announcement of the mailbox and the caller's document number.
ULERROR ask_document(HULINFO ctx, SHORT digits, const char* desc, char* keys) {
  char path[VP_PROMPTPATHLEN];
  ULERROR rc = VP_statshow(ctx, 4705, desc);
  if (!rc) rc = VP_getvoicename(ctx, path, VP_call.mailbox, VP_KFOD);
  if (!rc) rc = VP_devspeakfile(ctx, path, OM_global.TIMEOUT, digits, digits, keys);
  if (rc) return rc;
  if (!keys[0]) return VPR_NOINPUT;
  if (keys[0] == '*') return VPR_MAINMENU;
  return keys[0] == 'b' ? VPR_HUNGUP : 0;
}

// The document's pages appended to the list (at most VP_FODMAXPAGES).
ULERROR add_pages(HULINFO ctx, const char* first, std::vector<FAXPAGEREF>& list) {
  SHORT pages = 0;
  ULERROR rc = UL_getfilepages(ctx, first, &pages);
  return rc ? rc : VP_appendpages(ctx, first, pages, list);
}

// Step 7 and 8 of the dialogue: the pages now, or the number for later;
// the documents are logged once delivered.
ULERROR deliver(HULINFO ctx, const std::vector<FAXPAGEREF>& list, const LONG* choices) {
  SHORT delivered = 0, later = 0;
  ULERROR rc = VP_deliverdocs(ctx, list.data(), static_cast<SHORT>(list.size()), OM_global.VENDOR != kVendorNoBeep,
                              &delivered, &later);
  if (rc || !delivered) return rc;
  if ((rc = VP_fodlog(ctx, choices)) != 0) return rc;
  if (later && (rc = VP_playprompt(ctx, VP_PFAXFWDEX)) != 0) return rc;
  return VPR_LASTOP;
}

}  // namespace

ULERROR VP_fod(HULINFO ctx) {
  const ULERROR rc = VP_lowfod(ctx);
  return rc == VPR_MAINMENU ? 0 : rc;
}

ULERROR VP_lowfod(HULINFO ctx) {
  UL_errdebug(ctx, "VP_lowfod");
  LONG choices[VP_FODCHOICES];
  SHORT digits = 0, most = 0;
  ULERROR rc = VP_foddigits(ctx, &digits, VP_call.mailbox, 1);
  if (!rc && digits < 1) {
    UL_errdebugint(ctx, "ofr VP_fbnum 1=", digits);
    rc = ULERR_OPTION;
  }
  if (!rc) rc = VP_fodmaxdoc(ctx, &most, VP_call.mailbox, 1);
  if (!rc && most < 1) {
    UL_errdebugint(ctx, "ofr VP_fbnum 2=", most);
    rc = ULERR_OPTION;
  }
  if (!rc) rc = VP_fodselect(ctx, digits, most, choices);
  std::vector<FAXPAGEREF> list;
  for (int i = 0; !rc && i < VP_FODCHOICES && choices[i] != -1 && list.size() < VP_FODMAXPAGES; ++i) {
    char first[UL_PATHSIZE] = {};
    rc = VP_fodfilename(ctx, digits, choices[i], first);
    if (!rc) rc = add_pages(ctx, first, list);
  }
  if (!rc && list.empty()) {
    UL_errdebug(ctx, "VP_fbnum syserr");
    rc = ULERR_SYSTEM;
  }
  if (!rc) rc = deliver(ctx, list, choices);
  if (rc) UL_errmsg(ctx, "VP_lowfod", rc);
  return rc;
}

ULERROR VP_fodselect(HULINFO ctx, SHORT digits, SHORT most, LONG* choices) {
  for (int i = 0; i < VP_FODCHOICES; ++i) choices[i] = -1;
  SHORT chosen = 0, failed = 0;
  char desc[VP_PROMPTTEXTLEN] = {};
  char side[VP_PROMPTPATHLEN];
  ULERROR rc = VP_getvoicename(ctx, side, VP_call.mailbox, VP_KFODTEXT);
  if (!rc) rc = VP_readdescfile(ctx, side, desc);
  if (rc) return rc;
  if (most > VP_FODCHOICES) most = VP_FODCHOICES;
  for (;;) {
    char keys[VP_KEYSLEN] = {};
    if ((rc = ask_document(ctx, digits, desc, keys)) != 0) return rc;
    char fbyour[VP_PROMPTPATHLEN];
    std::string number;
    const bool digitsonly = document_keys(keys, &number);
    if ((rc = VP_getvoicename(ctx, fbyour, VP_PFBYOUR, VP_KPROMPT)) != 0) return rc;
    if (digitsonly && (rc = VP_speakdigits(ctx, number.c_str(), fbyour)) != 0) return rc;
    SHORT yes = 1;
    if (digitsonly && (rc = VP_askyesno(ctx, VP_PFBNUMC, &yes)) != 0) return rc;
    if (digitsonly && !yes) continue;
    if (chosen >= most) {
      if ((rc = VP_playprompt(ctx, VP_PINVALID3)) != 0) return rc;
    } else {
      const LONG value = digitsonly ? std::atol(number.c_str()) : -1;
      const SHORT refusal = digitsonly ? check_choice(ctx, digits, value, choices) : VP_PINVALID;
      if (refusal == 0) {
        choices[chosen++] = value;
      } else {
        // A repeated or unknown document is a failed try: a caller cannot
        // loop for ever on numbers that do not exist.
        if (++failed > OM_global.MAXERRORLOOP) return VPR_TOOMANY;
        if ((rc = VP_playprompt(ctx, refusal)) != 0) return rc;
      }
    }
    if (chosen == 0) continue;
    if ((rc = VP_askyesno(ctx, VP_PFBNUMNOW, &yes)) != 0) return rc;
    if (yes) return 0;
  }
}

ULERROR VP_fodfilename(HULINFO ctx, SHORT digits, LONG number, char* path) {
  ULERROR rc = VP_getfoddir(ctx, VP_call.mailbox, path);
  if (rc) return rc;
  char text[16] = {};
  VP_fodnumtostring(ctx, digits, number, text);
  std::strncat(path, text, UL_PATHSIZE - std::strlen(path) - 1);
  std::strncat(path, ".001", UL_PATHSIZE - std::strlen(path) - 1);
  UL_errdebugstring(ctx, "fod filename=", path);
  return 0;
}

ULERROR VP_fodlog(HULINFO ctx, const LONG* choices) {
  ULERROR rc = 0;
  for (int i = 0; !rc && i < VP_FODCHOICES && choices[i] != -1; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(choices[i]));
    rc = VP_tracemsg(ctx, kFuncFod, text);
  }
  // The call's record is written here; no ring record follows it.
  OM_global.tracefunc = 0;
  OM_global.tracetext[0] = 0;
  return rc;
}

ULERROR VP_getfoddir(HULINFO ctx, SHORT mailbox, char* path) {
  char base[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  const int box = mailbox < 0 ? 0 : (mailbox > 999 ? 999 : mailbox);
  std::snprintf(path, UL_PATHSIZE, "%.200sMBOX%03d\\FOD\\", base, box);
  return 0;
}

ULERROR VP_foddigits(HULINFO ctx, SHORT* value, SHORT mailbox, SHORT read) {
  return fod_setting(ctx, "FODDIGIT.TXT", value, mailbox, read);
}

ULERROR VP_fodmaxdoc(HULINFO ctx, SHORT* value, SHORT mailbox, SHORT read) {
  return fod_setting(ctx, "FODMDOC.TXT", value, mailbox, read);
}

ULERROR VP_fodnumtostring(HULINFO, SHORT digits, LONG number, char* text) {
  char all[24];
  std::snprintf(all, sizeof all, "%ld", static_cast<long>(number) + 100000000L);
  const size_t len = std::strlen(all);
  const size_t n = digits < 0 ? 0 : (static_cast<size_t>(digits) > len ? len : static_cast<size_t>(digits));
  std::memcpy(text, all + len - n, n);
  text[n] = 0;
  return 0;
}

ULERROR VP_readdescfile(HULINFO ctx, const char* path, char* text) {
  text[0] = 0;
  std::string side(path);
  const size_t dot = side.rfind('.');
  side = (dot == std::string::npos ? side : side.substr(0, dot)) + ".TXT";
  UL_errdebugstring(ctx, "try to find desc file=", side.c_str());
  SHORT exists = 0;
  ULERROR rc = UL_checkfileexist(side.c_str(), &exists);
  if (rc || !exists) return rc;
  HANDLE file = 0;
  if ((rc = UL_openreadfile(ctx, side.c_str(), UL_OPEN_SHARED, &file)) != 0) return rc;
  char buf[VP_PROMPTTEXTLEN + 1] = {};
  const WORD got = UL_read(file, buf, VP_PROMPTTEXTLEN);
  buf[got < VP_PROMPTTEXTLEN ? got : VP_PROMPTTEXTLEN - 1] = 0;
  buf[std::strcspn(buf, "\r\n")] = 0;
  std::snprintf(text, VP_PROMPTTEXTLEN, "%s", buf);
  UL_errdebugstring(ctx, "pdesc=", text);
  UL_closefile(ctx, file);
  return 0;
}

ULERROR VP_savedescfile(HULINFO ctx, const char* path, const char* text) {
  UL_errdebugstring(ctx, "save desc file name=", path);
  HANDLE file = 0;
  ULERROR rc = UL_createfile(ctx, path, UL_CREATE_NEW, &file);
  if (rc) return rc;
  rc = UL_writeline(ctx, file, text);
  const ULERROR closed = UL_closefile(ctx, file);
  return rc ? rc : closed;
}

ULERROR VP_fodaskkey(HULINFO ctx, SHORT* flag) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askentry(ctx, VP_PFAXBACKC, 1, keys);
    if (rc) return rc;
    if (keys[0] == '*') return VPR_MAINMENU;
    if (keys[0] == '#' || keys[0] == '1') {
      *flag = keys[0] == '#';
      return 0;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

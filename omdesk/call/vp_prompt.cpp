// Prompts by name and kind in the current script's folder, their text side
// files, and the plain plays every menu uses (a prompt, INVALID, EXIT, the
// announcement, a mailbox greeting).
#include "vpmail.h"

#include <cstdio>
#include <cstring>

#include "kovvq.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpdispatch.h"
#include "vpvoicefile.h"

namespace {

// Turns a prompt id and kind into a path in the current script's folder and plays it while its
// text stands in the status window. VP_getvoicename builds the path from the bare name that
// file_name chooses. VP_askprompt joins text, status line and playing, and the plain plays and
// VP_askentry go through it. A missing text file does not stop a prompt, but other errors end the
// chain at once. VP_failedtry works on a counter its caller owns.
#define VP_SHOWTEXT 4705  // VP_statshow: the text on the current line

// Table prompts 0-61; "?" marks an id without a prompt file.
const char* const kPrompts[] = {
    "NOANSWER", "GREETING", "OPERATOR", "INVALID2", "NOMORE",   "PRESSFAX", "LASTMSG",  "CHKMSG",
    "LVMSG",    "PASSWORD", "NEXTMSG",  "A1",       "CGREET",   "SYSTEM",   "MAINMENU", "INVALID",
    "ASKPHONE", "?",        "FAXBACKG", "RECORDCG", "MAILBOX",  "ANNOUNCE", "MAILMENU", "NUMBER0",
    "YFAXNVOC", "NFAXYVOC", "YFAXYVOC", "EXIT",     "ASKMAIL",  "FAXBACKC", "MONTH1",   "MONTH2",
    "MONTH3",   "MONTH4",   "MONTH5",   "MONTH6",   "MONTH7",   "MONTH8",   "MONTH9",   "MONTH10",
    "MONTH11",  "MONTH12",  "TIMEAM",   "TIMEPM",   "TIMEOH",   "TIMESIL",  "ASKSCRIP", "?",
    "?",        "?",        "?",        "?",        "YOURNUM",  "ASKFAX",   "FAXFWDC",  "FAXFWDEX",
    "TIMEOUT",  "RECORDC",  "GREETSA",  "GREETMA",  "ASKEXT",   ""};
// Table prompts 100-110.
const char* const kPrompts100[] = {"FBYOUR",   "INVALID3", "FBNUMNOW", "FBNUMC",  "NEXTVOC", "PAGERMSG",
                                   "PAGERSAY", "PAGERC",   "PAGEREX",  "VOICEREP", "MULTIPLE"};
constexpr SHORT kPromptCount = sizeof kPrompts / sizeof kPrompts[0];
constexpr SHORT kPrompt100Count = sizeof kPrompts100 / sizeof kPrompts100[0];

// Reports under VP_getvoicename's name and returns the error, so a range check can trace, report
// and leave in one statement.
ULERROR out_of_range(HULINFO ctx, const char* label, SHORT n) {
  UL_errdebugint(ctx, label, n);
  UL_errmsg(ctx, "VP_getvoicename", ULERR_OPTION);
  return ULERR_OPTION;
}

// The file name after the script folder, "" for an id or number out of range
// (the trace is written there).
ULERROR file_name(HULINFO ctx, SHORT n, SHORT kind, char* name, size_t size) {
  // Odd kinds are voice files, and the even kind after each is its text. Both 3 and 4 give 3, so
  // one case serves the pair.
  const SHORT base = static_cast<SHORT>(kind - 1 + (kind & 1));  // the voice kind of the pair
  switch (base) {
    case VP_KPROMPT: {
      UL_errdebugint(ctx, "whichfile = ", n);
      // Ids 62-99 and above 110 lie in neither table: out of range too.
      if (n >= 0 && n < kPromptCount) return std::snprintf(name, size, "%s", kPrompts[n]), 0;
      // The second table starts at id 100, so 110 reads entry 10, MULTIPLE.
      if (n >= 100 && n < 100 + kPrompt100Count) return std::snprintf(name, size, "%s", kPrompts100[n - 100]), 0;
      return out_of_range(ctx, "VP_getvoicename  5 ofr which=", n);
    }
    case VP_KNUMBER:
      if (n < 0) return out_of_range(ctx, "VP_getvoicename ofr which=", n);
      // Numbers above 10 share one file: 10 gives NUMBER10, 25 gives NUMBER11.
      std::snprintf(name, size, "NUMBER%d", n > 10 ? 11 : n);
      return 0;
    case VP_KGREET:
    case VP_KFOD:
      if (n < 0) return out_of_range(ctx, "VP_getvoicename 4 ofr which=", n);
      // Numbers above 999 share the file of 999, so mailbox 1200 gets GREET999.
      std::snprintf(name, size, "%s%d", base == VP_KGREET ? "GREET" : "FOD", n > 999 ? 999 : n);
      return 0;
    case VP_KDIGIT:
      if (n < 0 || n > 59) return out_of_range(ctx, "VP_getvoicename 2 ofr which=", n);
      std::snprintf(name, size, "DIGIT%d", n);
      return 0;
    case VP_KDAY:
      // Days start at 1, while digits and times accept 0 to 59.
      if (n < 1 || n > 31) return out_of_range(ctx, "VP_getvoicename 3 ofr which=", n);
      std::snprintf(name, size, "DAY%d", n);
      return 0;
    case VP_KTIME:
      if (n < 0 || n > 59) return out_of_range(ctx, "VP_getvoicename 3 ofr which=", n);
      std::snprintf(name, size, "TIME%d", n);
      return 0;
    default:
      return out_of_range(ctx, "VP_getvoicename ofr whichtype=", kind);
  }
}

// The first line of a text side file (at most 80 characters); missing:
// the open error, which the callers weigh differently.
ULERROR first_line(HULINFO ctx, const char* path, char* text, bool* opened) {
  ULREADLINE rl{};
  *opened = false;
  // A failed open leaves opened false, which lets a caller tell a missing file from one that could
  // not be read.
  ULERROR rc = UL_openreadline(ctx, &rl, path);
  if (rc) return rc;
  *opened = true;
  char line[VP_PROMPTTEXTLEN + 1] = {};
  SHORT status = 0, length = 0;
  rc = UL_readline(ctx, &rl, line, VP_PROMPTTEXTLEN, &status, &length);
  // An empty line leaves text as it was, so the caller must have set it beforehand.
  if (!rc && line[0]) std::snprintf(text, VP_PROMPTTEXTLEN, "%s", line);
  // Closed after a failed read too, so the open file is not left behind.
  UL_closereadline(ctx, &rl);
  return rc;
}

}  // namespace

ULERROR VP_getvoicename(HULINFO ctx, char* path, SHORT n, SHORT kind) {
  // Emptied first, so after any error the caller holds an empty path and not an old one.
  path[0] = 0;
  char name[32] = {};
  ULERROR rc = file_name(ctx, n, kind, name, sizeof name);
  if (rc) return rc;
  char base[UL_PATHSIZE] = {};
  char script[UL_PATHSIZE] = {};
  if ((rc = UL_getpathname(ctx, base, ULPATH_BASE)) != 0 ||
      (rc = VQ_getscriptname(ctx, script, static_cast<SHORT>(OM_global.curscript))) != 0) {
    // Reported here because these calls do not pass through out_of_range, which reports for
    // file_name.
    UL_errmsg(ctx, "VP_getvoicename", rc);
    return rc;
  }
  // The odd or even kind decides again: id 110 with an even kind ends in MULTIPLE.TXT, while an
  // odd one takes the wave or vox extension by WAVESUPPORT.
  const char* ext = (kind & 1) ? (OM_global.WAVESUPPORT ? VP_WAVEXT : VP_VOXEXT) : ".TXT";
  const int len = std::snprintf(path, VP_PROMPTPATHLEN, "%s%s\\%s%s", base, script, name, ext);
  // A prompt path is at most 79 characters: a longer one is no prompt.
  if (len < 0 || len >= VP_PROMPTPATHLEN) {
    // The path was cut to fit, so it is wiped; otherwise it could name a different file.
    path[0] = 0;
    return out_of_range(ctx, "VP_getvoicename path too long=", static_cast<SHORT>(len));
  }
  return 0;
}

ULERROR VP_getvoicetext(HULINFO ctx, SHORT id, char* text) {
  // Stays empty when the side file is missing or its first line is blank, and VP_askprompt then
  // shows an empty text.
  text[0] = 0;
  char path[VP_PROMPTPATHLEN];
  ULERROR rc = VP_getvoicename(ctx, path, id, VP_KPROMPTTEXT);
  if (rc) return rc;
  bool opened = false;
  rc = first_line(ctx, path, text, &opened);
  return opened ? rc : 0;  // a missing side file is no error here
}

ULERROR VP_getnumbertext(HULINFO ctx, SHORT n, char* text) {
  char path[VP_PROMPTPATHLEN];
  ULERROR rc = VP_getvoicename(ctx, path, n, VP_KNUMBERTEXT);
  if (rc) return rc;
  bool opened = false;
  // Unlike in VP_getvoicetext, a missing file is an error here, and text then keeps what the
  // caller had in it.
  return first_line(ctx, path, text, &opened);
}

ULERROR VP_askprompt(HULINFO ctx, SHORT id, SHORT seconds, SHORT wait, SHORT maxkeys, char* keys) {
  // Cleared before the first step that can fail, so an error cannot leave a key from an earlier
  // question.
  keys[0] = 0;
  char text[VP_PROMPTTEXTLEN] = {};
  char path[VP_PROMPTPATHLEN];
  ULERROR rc = VP_getvoicetext(ctx, id, text);
  // Shown before the sound starts, so the text already stands in the window during playing.
  if (!rc) rc = VP_statshow(ctx, VP_SHOWTEXT, text);
  if (!rc) rc = VP_getvoicename(ctx, path, id, VP_KPROMPT);
  if (!rc) rc = VP_devspeakfile(ctx, path, seconds, wait, maxkeys, keys);
  return rc;
}

// For questions that need an answer: no key becomes VPR_NOINPUT and a leading 'b' VPR_HUNGUP.
// After 0, keys holds at least one character.
ULERROR VP_askentry(HULINFO ctx, SHORT id, SHORT maxkeys, char* keys) {
  ULERROR rc = VP_askprompt(ctx, id, OM_global.TIMEOUT, 1, maxkeys, keys);
  if (rc) return rc;
  if (!keys[0]) return VPR_NOINPUT;
  return keys[0] == 'b' ? VPR_HUNGUP : 0;
}

// Asks for no keys and drops the buffer, so a caller learns only the return code, not what was
// pressed.
ULERROR VP_playprompt(HULINFO ctx, SHORT id) {
  char keys[VP_PROMPTTEXTLEN];
  return VP_askprompt(ctx, id, 0, 0, 0, keys);
}

ULERROR VP_playinvalid(HULINFO ctx) { return VP_playprompt(ctx, VP_PINVALID); }

ULERROR VP_goodbye(HULINFO ctx) { return VP_playprompt(ctx, VP_PEXIT); }

// The flag is set before playing and stays 1 even if the announcement fails.
ULERROR VP_announce(HULINFO ctx, SHORT* flag) {
  *flag = 1;
  return VP_playprompt(ctx, VP_PANNOUNCE);
}

// The counter must start at 0 and be kept between tries. With MAXERRORLOOP 3, the first three
// calls play INVALID and the fourth returns VPR_TOOMANY without playing it.
ULERROR VP_failedtry(HULINFO ctx, SHORT* failed) {
  if (++*failed > OM_global.MAXERRORLOOP) return VPR_TOOMANY;
  return VP_playinvalid(ctx);
}

ULERROR VP_greetingfile(HULINFO ctx, SHORT mailbox, char* path) {
  char name[VP_PROMPTPATHLEN];
  WORD wave = 0;
  ULERROR rc = VP_getvoicename(ctx, name, mailbox, VP_KGREET);
  if (!rc) rc = VP_devrecordaswave(ctx, &wave);
  // Wave is chosen when either the device flag or WAVESUPPORT says so, whereas VP_productfile goes
  // by the device flag alone.
  if (!rc) rc = LV_setvoiceext(static_cast<SHORT>(wave ? 1 : OM_global.WAVESUPPORT != 0), path, name);
  return rc;
}

ULERROR VP_playgreeting(HULINFO ctx, SHORT mailbox) {
  char path[VP_FILENAMELEN];
  char text[VP_PROMPTTEXTLEN] = {};
  char keys[VP_PROMPTTEXTLEN] = {};
  ULERROR rc = VP_greetingfile(ctx, mailbox, path);
  // The window shows the text of the ANNOUNCE prompt, whichever mailbox greeting is played.
  if (!rc) rc = VP_getvoicetext(ctx, VP_PANNOUNCE, text);
  if (!rc) rc = VP_statshow(ctx, VP_SHOWTEXT, text);
  if (!rc) rc = VP_devspeakfile(ctx, path, 0, 0, 0, keys);
  return rc;
}

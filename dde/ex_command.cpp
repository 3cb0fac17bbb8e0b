// The command language: parsing a command text, testing its parameters and
// running it through the folder, display, print and fax desk libraries.
#include "kovde.h"

#include "dp_display.h"
#include "kovlib2.h"
#include "pr_print.h"
#include "ul_tiff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// KOVLANG's " Page " of the print progress, which names a page here too.
constexpr UINT kPageWord = 3005;

char g_result[DE_PARMSIZE] = " ";    // the result text of the last command
char g_previous[DE_PARMSIZE] = " ";  // what a parameter "%" stands for: the result before this command
SHORT g_batch = 0;

// Leading and trailing blanks off.
std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int count_of(const std::string& s, char c, size_t from = 0) {
  int n = 0;
  for (size_t i = from; i < s.size(); ++i) n += s[i] == c;
  return n;
}

ULERROR fail(HULINFO ctx, const char* label, ULERROR rc) {
  UL_errmsg(ctx, label, rc);
  return rc;
}

// The viewer window of the folder, as the folder library has it (another
// window, such as the phone panel, may hold the dialog parent's slot while it
// shows); 13002 when there is none.
ULERROR viewer(HULINFO ctx, HWND* out) {
  *out = L2_viewerwindow(ctx);
  if (*out && IsWindow(*out)) return 0;
  UL_errdebug(ctx, "EX: no folder viewer");
  return ULERR_SYSTEM;
}

ULERROR make_block(HULINFO ctx, HANDLE* out) {
  HANDLE h = 0;
  void* p = nullptr;
  ULERROR rc = UL_mallocmove(&h, sizeof(DECMDBLOCK), &p);
  if (rc) return rc;
  auto* b = static_cast<DECMDBLOCK*>(p);
  for (int i = 0; i < DE_COMMANDS && !rc; ++i) {
    char name[UL_PATHSIZE] = "";
    rc = UL_loadmessage(ctx, name, "KOVLANG", static_cast<UINT>(DE_FIRSTNAME + i));
    std::snprintf(b->names[i], DE_NAMESIZE, "%s", name);  // a longer name is cut to 29
  }
  UL_freepointer(h);
  if (rc) {
    UL_free(h);
    return rc;
  }
  UL_sethandle(ctx, h, DE_SLOT_CMDBLOCK);
  *out = h;
  return 0;
}

// Tests the parameters of a command: fixed is the count it needs (-1: any).
ULERROR test_parms(SHORT fixed, SHORT count, DEPARM* parms) {
  if (fixed >= 0 && count != fixed) return DEERR_PARMCOUNT;
  for (SHORT i = 0; i < count; ++i) {
    if (!parms[i][0]) return DEERR_PARM;
    if (parms[i][0] == '%') std::snprintf(parms[i], DE_PARMSIZE, "%s", g_previous);
  }
  return 0;
}

// The file is checked when the command is taken, so that a page that cannot
// be sent is refused here, with the file (and the page, for a fax page
// file) named, instead of being queued and failing at the far end. Every
// page of a fax page file is read to its end and its lines decoded.
ULERROR check_fax_file(HULINFO ctx, const char* file, SHORT* kind, SHORT* pages) {
  *pages = 1;
  ULERROR rc = UL_checkfile(ctx, file, kind);
  if (rc == ULERR_OPTION) rc = DEERR_FORMAT;  // neither a page nor text
  if (rc) {
    UL_errsavemsg(ctx, rc, file);
    return rc;
  }
  if (*kind != 1) return 0;
  SHORT bad = 0;
  rc = PD_checkpages(ctx, file, pages, &bad);
  if (rc == ULERR_NOTTIFF) rc = DEERR_FORMAT;  // a form this system does not send (2-D, Group 4, a width not 1728)
  if (rc) {
    char word[40] = " Page ";
    UL_loadmessage(ctx, word, "KOVLANG", kPageWord);
    const std::string where = std::string(file) + "," + word + std::to_string(bad);
    UL_errsavemsg(ctx, rc, where.c_str());
  }
  return rc;
}

ULERROR fax_dosfile(HULINFO ctx, DECMDBLOCK* block, const char* number, const char* file) {
  PDSENDPARM parm = block->send;
  SHORT kind = 0, pages = 1;
  ULERROR rc = check_fax_file(ctx, file, &kind, &pages);
  if (rc) return rc;
  std::vector<PDFILEENTRY> entries;
  std::string textcopy;  // the private copy of a text, when one was made
  if (kind == 1) {
    // A fax page file goes as images: each page a private page file of the
    // suite's own form, whatever program wrote the file.
    if (pages > PD_MAXFILES) return ULERR_OPTION;
    entries.resize(static_cast<size_t>(pages));
    if ((rc = PD_copypages(ctx, file, pages, entries.data()))) return rc;
    parm.deleteafter = 1;
  } else {
    // Anything else as text.
    PDFILEENTRY entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", file);
    SHORT copied = 0;
    rc = PD_makecopy(ctx, entry.name, 1, &copied);
    if (rc) return rc;
    if (copied) {
      parm.deleteafter = 1;
      // The entry names the copy, then the original's name after a blank.
      textcopy.assign(entry.name, std::strcspn(entry.name, " "));
    }
    entries.push_back(entry);
  }
  UL_tmgetstruct(&parm.sendtime);
  rc = PD_sendfax(ctx, entries.data(), static_cast<SHORT>(entries.size()), number, &parm);
  // A refused job leaves nothing behind: nobody else names the copies.
  if (rc && kind == 1)
    for (const PDFILEENTRY& e : entries) UL_unlink(e.name);
  if (rc && !textcopy.empty()) UL_unlink(textcopy.c_str());
  block->send.jobid = parm.jobid;
  return rc;
}

ULERROR fax_folder(HULINFO ctx, DECMDBLOCK* block, const char* number) {
  TMSTRUCT& t = block->send.sendtime;
  if (!t.year && !t.month && !t.day && !t.hour && !t.minute && !t.second) UL_tmgetstruct(&t);
  const char* numbers[1] = {number};
  return PD_faxfolder(ctx, numbers, 1, &block->send);
}

void trace_result(HULINFO ctx, const char* text) {
  for (int i = 0; i < 5; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "Result %d = %s", i, text);
    UL_errdebug(ctx, line);
  }
}

ULERROR run(HULINFO ctx, DECMDBLOCK* block, SHORT cmd, SHORT count, DEPARM* parms) {
  static const UINT keys[] = {33, 34, 36, 35};  // Page Up, Page Down, Home, End
  ULERROR rc = 0;
  HWND w = 0;
  switch (cmd) {
    case DE_DISP_DOSFILE:
      if ((rc = test_parms(1, count, parms))) return rc;
      if ((rc = L2_emptyfolder(ctx))) return rc;
      if ((rc = L2_addfile(ctx, parms[0], 1, 0))) return rc;
      if ((rc = viewer(ctx, &w))) return rc;
      if ((rc = DP_dispfile(ctx, parms[0], parms[0], w))) return rc;
      // The document is shown: the viewer comes into sight (without taking
      // the focus from the program that asked).
      if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOWNOACTIVATE);
      UpdateWindow(w);
      return 0;
    case DE_DISP_FIRSTDOC:
    case DE_DISP_LASTDOC:
    case DE_DISP_NEXTDOC:
    case DE_DISP_PREVDOC:
      if ((rc = test_parms(0, count, parms))) return rc;
      if (cmd == DE_DISP_FIRSTDOC) return L2_showfirst(ctx);
      if (cmd == DE_DISP_LASTDOC) return L2_showlast(ctx);
      return cmd == DE_DISP_NEXTDOC ? L2_shownext(ctx) : L2_showprevious(ctx);
    case DE_DISP_SCROLLUP:
    case DE_DISP_SCROLLDN:
    case DE_DISP_SCROLLLT:
    case DE_DISP_SCROLLRT:
      if ((rc = test_parms(0, count, parms))) return rc;
      if ((rc = viewer(ctx, &w))) return rc;
      return DP_charinput(ctx, w, keys[cmd - DE_DISP_SCROLLUP]);
    case DE_SCAN_DOSFILE: {
      if ((rc = test_parms(1, count, parms))) return rc;
      if ((rc = L2_emptyfolder(ctx))) return rc;
      SHORT rows = 0;
      if ((rc = L2_scan(ctx, parms[0], &rows))) return rc;
      std::snprintf(g_result, sizeof g_result, "N");
      return 0;
    }
    case DE_PRINT_DOSFILE: {
      if ((rc = test_parms(-1, count, parms))) return rc;
      SHORT copies = count >= 2 ? static_cast<SHORT>(std::atoi(parms[1])) : 1;
      DWORD main = 0;
      UL_gethandle(ctx, &main, ULSLOT_MAINWND);
      return PR_dosname(ctx, count ? parms[0] : "", copies, static_cast<HWND>(main));
    }
    case DE_PRINT_FOLDER:
      if (count >= 2) return DEERR_PARMCOUNT;
      if ((rc = test_parms(-1, count, parms))) return rc;
      return L2_print(ctx, 1, 999, count ? static_cast<SHORT>(std::atoi(parms[0])) : 1);
    case DE_FAX_DOSFILE:
      if ((rc = test_parms(2, count, parms))) return rc;
      return fax_dosfile(ctx, block, parms[0], parms[1]);
    case DE_FAX_FOLDER:
      if ((rc = test_parms(1, count, parms))) return rc;
      return fax_folder(ctx, block, parms[0]);
    case DE_FAX_SETPARM:
      if ((rc = test_parms(2, count, parms))) return rc;
      return EX_fssetparm(ctx, parms[0], parms[1]);
    case DE_UTIL_DISPRESULT:
    case DE_UTIL_GETRESULT:
      if ((rc = test_parms(1, count, parms))) return rc;
      if (cmd == DE_UTIL_GETRESULT) UL_errdebug(ctx, "Get Result");
      trace_result(ctx, parms[0]);
      return 0;
    case DE_FOLD_ADDFILE:
      if ((rc = test_parms(1, count, parms))) return rc;
      if ((rc = L2_addfile(ctx, parms[0], 0, 0))) return rc;
      return L2_afteradd(ctx);
    case DE_FOLD_EMPTY:
      if ((rc = test_parms(-1, count, parms))) return rc;
      return L2_emptyfolder(ctx);
    case DE_FOLD_DELFILE:
      if ((rc = test_parms(1, count, parms))) return rc;
      break;
    default:  // SCAN_RESET, SCAN_SETPARM, PRINT_CURDOC
      if ((rc = test_parms(-1, count, parms))) return rc;
      break;
  }
  UL_errdebug(ctx, "Command not supported");
  return DEERR_NOTIMPL;
}

}  // namespace

KOV_EXPORT ULERROR EX_tokenarray(HULINFO ctx, const char* text, const char* delimiters, SHORT maximum,
                                 DEPARM* parms, SHORT* count) {
  *count = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) break;  // a delimiter at the very end adds no parameter
    if (*count >= maximum) return fail(ctx, "EX_tokenarray", DEERR_TOOMANY);
    std::string value;
    bool last = false;
    if (*p == '"') {
      // A quoted parameter: up to the next quote; the rest is dropped.
      const char* q = std::strchr(p + 1, '"');
      value.assign(p + 1, q ? static_cast<size_t>(q - p - 1) : std::strlen(p + 1));
      last = true;
    } else {
      size_t n = std::strcspn(p, delimiters);
      value.assign(p, n);
      p += n;
      if (*p) ++p;
      else last = true;
    }
    if (value.size() >= DE_PARMSIZE) return fail(ctx, "EX_tokenarray", DEERR_PARM);  // never cut
    std::snprintf(parms[*count], DE_PARMSIZE, "%s", value.c_str());
    ++*count;
    if (last) break;
  }
  return 0;
}

KOV_EXPORT ULERROR EX_decodeparm(HULINFO ctx, const char* text, SHORT* command, SHORT* count, DEPARM* parms) {
  *command = -1;
  *count = 0;
  std::string s = text ? text : "";
  size_t left = s.find('[');
  ULERROR rc = 0;
  std::string name;
  if (left == std::string::npos) {
    // A bare file name: DISP_DOSFILE.
    DEPARM tokens[DE_MAXPARMS];
    SHORT n = 0;
    rc = EX_tokenarray(ctx, s.c_str(), ",])(", DE_MAXPARMS, tokens, &n);
    if (rc == DEERR_TOOMANY || n >= 2) return fail(ctx, "EX_decodeparm", DEERR_NOLEFT);
    if (rc) return fail(ctx, "EX_decodeparm", rc);
    std::string file = trimmed(s);
    if (file.size() >= DE_PARMSIZE) return fail(ctx, "EX_decodeparm", DEERR_PARM);
    std::snprintf(parms[0], DE_PARMSIZE, "%s", file.c_str());
    *count = 1;
    *command = DE_DISP_DOSFILE;
    return 0;
  }
  size_t right = s.find(']', left);
  size_t open = s.find('(', left);
  if (count_of(s, '[', left) > 1) rc = DEERR_LEFTS;
  else if (right == std::string::npos) rc = DEERR_NORIGHT;
  else if (count_of(s, ']', left) > 1) rc = DEERR_RIGHTS;
  else if (open != std::string::npos && count_of(s, '(', left) > 1) rc = DEERR_LEFTPARENS;
  else if (open != std::string::npos && s.find(')', open) == std::string::npos) rc = DEERR_NORIGHTPAREN;
  else if (open != std::string::npos && count_of(s, ')', open) > 1) rc = DEERR_RIGHTPARENS;
  if (rc) return fail(ctx, "EX_decodeparm", rc);
  if (open != std::string::npos) {
    size_t close = s.find(')', open);
    rc = EX_tokenarray(ctx, s.substr(open + 1, close - open - 1).c_str(), ",", DE_MAXPARMS, parms, count);
    if (rc) return fail(ctx, "EX_decodeparm", rc);
    name = trimmed(s.substr(left + 1, open - left - 1));
  } else {
    name = trimmed(s.substr(left + 1, right - left - 1));
  }
  DWORD h = 0;
  UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0) return fail(ctx, "EX_decodeparm", ULERR_SYSTEM);
  auto* block = static_cast<DECMDBLOCK*>(p);
  if (name.size() < DE_NAMESIZE)
    for (SHORT i = 0; i < DE_COMMANDS && *command < 0; ++i)
      if (block->names[i][0] && strcasecmp(block->names[i], name.c_str()) == 0) *command = i;
  UL_freepointer(h);
  if (*command < 0) {
    UL_errdebugstring(ctx, "EX_decodeparm: ", name.c_str());
    return fail(ctx, "EX_decodeparm", DEERR_COMMAND);
  }
  return 0;
}

KOV_EXPORT ULERROR EX_fssetparm(HULINFO ctx, const char* keyword, const char* value) {
  DWORD h = 0;
  UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0) return ULERR_SYSTEM;
  PDSENDPARM& s = static_cast<DECMDBLOCK*>(p)->send;
  int which = -1;
  for (int i = 0; i < DE_KEYWORDS && which < 0; ++i) {
    char word[UL_PATHSIZE] = "";
    if (UL_loadmessage(ctx, word, "KOVLANG", static_cast<UINT>(DE_FIRSTKEYWORD + i)) == 0 && word[0] &&
        strcasecmp(word, keyword) == 0)
      which = i;
  }
  SHORT v = static_cast<SHORT>(std::atoi(value));  // text that is no number gives 0
  switch (which) {
    case 0: g_batch = v; break;
    case 1: s.deleteafter = v; break;
    case 2: s.finemode = v; break;
    case 3: s.widetext = v; break;
    case 4: s.sendtime.year = v; break;
    case 5: s.sendtime.month = v; break;
    case 6: s.sendtime.day = v; break;
    case 7: s.sendtime.hour = v; break;
    case 8: s.sendtime.minute = v; break;
    case 9: s.sendtime.second = v; break;
    case 10: std::snprintf(s.remark, sizeof s.remark, "%s", value); break;
    default: break;
  }
  UL_freepointer(h);
  if (which < 0) {
    UL_errdebugstring(ctx, "EX_fssetparm parm = ", keyword);
    return DEERR_SETPARM;
  }
  return 0;
}

KOV_EXPORT ULERROR EX_runcommand(HULINFO ctx, const char* text) {
  DWORD h = 0;
  UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
  if (!h) {
    HANDLE made = 0;
    ULERROR rc = make_block(ctx, &made);
    if (rc) return fail(ctx, "EX_runcommand", rc);
    h = made;
  }
  void* p = nullptr;
  if (UL_getpointer(h, &p) != 0 || !p) return ULERR_SYSTEM;
  auto* block = static_cast<DECMDBLOCK*>(p);
  std::memcpy(g_previous, g_result, sizeof g_previous);
  std::snprintf(g_result, sizeof g_result, " ");
  DEPARM parms[DE_MAXPARMS] = {};
  SHORT cmd = -1, count = 0;
  ULERROR rc = EX_decodeparm(ctx, text, &cmd, &count, parms);
  if (!rc) rc = run(ctx, block, cmd, count, parms);
  UL_freepointer(h);
  return rc;
}

KOV_EXPORT SHORT EX_isbatch(HULINFO) { return g_batch; }

KOV_EXPORT const char* EX_resulttext(void) { return g_result; }

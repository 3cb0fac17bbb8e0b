// Fax forward: the fax number a caller types and confirms, the fax job file
// made of a page list (with a cover page when FAXFWDCOVERSHEET is set) and
// its submission, the call's pending job submitted after the hang-up, and
// a received fax forwarded to its mailbox's forward number.
#include "vpfaxsvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmmodem.h"
#include "fxjobs.h"
#include "omshell.h"
#include "vpcallint.h"
#include "vpcall.h"
#include "vpjob.h"
#include "vpmail.h"

namespace {

constexpr SHORT kNumberKeys = 20;
constexpr SHORT kNumberWait = 20;   // seconds for the keys after ASKPHONE
constexpr DWORD kHangupWait = 10000;
constexpr INIKEYID kKeyFwdEnable = 4323;
constexpr INIKEYID kKeyFwdNumber = 4324;
constexpr SHORT kJobFax = 0;  // the queue sends it as a fax batch

std::string word(HULINFO ctx, UINT id, ULERROR* rc) {
  char text[UL_PATHSIZE] = {};
  if (!*rc) *rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  return text;
}

// The job's lines; the cover lines only when cover is not empty.
ULERROR job_lines(HULINFO ctx, const char* number, const char* cover, SHORT count, const FAXPAGEREF* list,
                  std::vector<std::string>* lines) {
  ULERROR rc = 0;
  const std::string dial = word(ctx, VQ_CMD_DIAL, &rc), fine = word(ctx, VQ_CMD_FINEMODE, &rc);
  const std::string del = word(ctx, VQ_CMD_DELETE, &rc), image = word(ctx, VQ_CMD_SENDIMAGE, &rc);
  const std::string done = word(ctx, VQ_CMD_DONE, &rc);
  if (rc) return rc;
  lines->assign({dial + " " + OM_global.DIALPREFIX + number + OM_global.DIALSUFFIX, fine + " 1"});
  if (cover[0]) {
    // The cover page is deleted once sent; the pages after it stay.
    lines->push_back(del + " 1");
    lines->push_back(image + " " + cover);
    lines->push_back(del + " 0");
  }
  for (SHORT i = 0; i < count; ++i) lines->push_back(image + " " + list[i].name);
  lines->push_back(done);
  for (const std::string& l : *lines)
    if (l.size() > VQ_JOBLINE) return ULERR_OPTION;
  return 0;
}

ULERROR write_and_queue(HULINFO ctx, const char* number, const char* cover, SHORT count, const FAXPAGEREF* list) {
  std::vector<std::string> lines;
  ULERROR rc = job_lines(ctx, number, cover, count, list, &lines);
  if (rc) return rc;
  std::vector<const char*> text;
  for (const std::string& l : lines) text.push_back(l.c_str());
  char jobfile[UL_PATHSIZE] = {};
  rc = VP_writejobfile(ctx, text.data(), static_cast<SHORT>(text.size()), jobfile);
  return rc ? rc : VP_queuejobfile(ctx, kJobFax, jobfile, number, "", "");
}

}  // namespace

ULERROR VP_askfaxnumber(HULINFO ctx, char* number) {
  for (;;) {
    number[0] = 0;
    SHORT failed = 0;
    char digits[VP_JOBTEXT] = {};
    for (;;) {
      char keys[VP_KEYSLEN] = {};
      ULERROR rc = VP_askprompt(ctx, VP_PASKPHONE, kNumberWait, 1, kNumberKeys, keys);
      if (rc) return rc;
      if (!keys[0]) return VPR_NOINPUT;
      if (keys[0] == '*') return VPR_MAINMENU;
      if (keys[0] == 'b') return VPR_HUNGUP;
      if (VP_faxentryok(keys, OM_global.MINDIGITS, OM_global.MAXDIGITS, digits)) break;
      if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
    }
    SHORT again = 0;
    ULERROR rc = VP_saynumber(ctx, digits);
    if (!rc) rc = VP_confirmfaxnumber(ctx, &again);
    if (rc) return rc;
    if (!again) {
      std::snprintf(number, 21, "%s", digits);
      UL_errdebugstring(ctx, "phone=", number);
      return 0;
    }
  }
}

ULERROR VP_confirmfaxnumber(HULINFO ctx, SHORT* again) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askentry(ctx, VP_PFAXFWDC, 1, keys);
    if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
    if (rc) return rc;
    if (keys[0] == '1' || keys[0] == '2') {
      *again = keys[0] == '2';
      return 0;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR VP_submitfaxjob(HULINFO ctx, const char* number, SHORT count, const FAXPAGEREF* list) {
  // The queue keeps 50 characters of a number: a longer one would be
  // dialled cut short.
  if (number == nullptr || !number[0] || std::strlen(number) > VP_JOBNUMBER || count < 0) return ULERR_OPTION;
  char cover[UL_PATHSIZE] = {};
  ULERROR rc = 0;
  if (VP_voiceparm.FAXFWDCOVERSHEET) {
    // The cover waits in TEMP\ with its job: never over another's.
    rc = VP_freetempname(ctx, {""}, cover);
    if (!rc) rc = VP_makefwdcover(ctx, cover, number, count);
  }
  if (!rc) rc = write_and_queue(ctx, number, cover, count, list);
  // Nothing of a job that is not queued stays behind.
  if (rc && cover[0]) UL_remove(cover);
  if (rc) UL_errmsg(ctx, "VP_submitfaxjob", rc);
  return rc;
}

ULERROR VP_faxfwd(HULINFO ctx, const RLOGREC* rec) {
  const SHORT mailbox = static_cast<SHORT>(rec->mailbox);
  char value[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_mbgetparmstring(ctx, mailbox, kKeyFwdEnable, value);
  if (rc || std::atoi(value) == 0) return rc;
  std::vector<FAXPAGEREF> list(VP_RETRIEVEPAGES);
  const SHORT count = rec->pages > VP_RETRIEVEPAGES ? VP_RETRIEVEPAGES : (rec->pages < 0 ? 0 : rec->pages);
  char folder[UL_PATHSIZE] = {}, base[UL_PATHSIZE] = {};
  rc = FQ_getrecvdir(ctx, 0, mailbox, folder);
  if (!rc) std::snprintf(base, sizeof base, "%s%.*s", folder, static_cast<int>(sizeof rec->filename), rec->filename);
  for (SHORT p = 1; !rc && p <= count; ++p) {
    char name[UL_PATHSIZE] = {};
    rc = UL_getpageext(ctx, name, base, p);
    std::snprintf(list[static_cast<size_t>(p - 1)].name, 80, "%s", name);
    list[static_cast<size_t>(p - 1)].recordnum = rec->recordnum;
  }
  char number[UL_INIVALUESIZE] = {};
  if (!rc) rc = VQ_mbgetparmstring(ctx, mailbox, kKeyFwdNumber, number);
  if (!rc && !number[0]) rc = VPERR_NOFFWDNUMBER;
  if (!rc) rc = VP_submitfaxjob(ctx, number, count, list.data());
  if (rc) UL_errmsg(ctx, "VP_faxfwd", rc);
  return rc;
}

ULERROR VP_submitpendingfax(HULINFO ctx) {
  const SHORT kind = VP_call.faxbackkind;
  const SHORT count = VP_call.faxbackcount;
  std::vector<FAXPAGEREF> list(static_cast<size_t>(count > 0 ? count : 0));
  if (count > 0 && VP_call.faxbackpages) std::memcpy(list.data(), VP_call.faxbackpages, list.size() * sizeof(FAXPAGEREF));
  std::free(VP_call.faxbackpages);
  VP_call.faxbackpages = nullptr;
  VP_call.faxbackcount = 0;
  CM_hangup(ctx);
  ULERROR rc = UL_delay(ctx, kHangupWait);
  // The cover page still reads the kind.
  if (!rc) rc = VP_submitfaxjob(ctx, VP_call.faxbacknumber, count, list.data());
  VP_call.faxbackkind = 0;
  // Received faxes count as retrieved once their job is queued, not before.
  if (!rc && kind == 2) rc = VP_markretrieved(ctx, list.data(), count);
  if (!rc) rc = FX_triggerqueue();
  UL_errdebug(ctx, "After startaction");
  return rc;
}

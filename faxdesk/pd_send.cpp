// Sending a fax from the desk: the job file of one number and its queue
// submission, private copies of documents, the rewrite of a queued job's
// number, the requeue of a record and the reset of queue and receive log.
#include "pd_desk.h"

#include "kovce.h"
#include "kovlib2.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr SHORT kSendLine = VQ_JOBLINE;   // characters a job-file line may hold
constexpr size_t kSendDialMax = 49;       // the dial string must stay shorter than 50
constexpr DWORD kJobMax = 60000;   // a job file of 100 documents is far smaller

ULERROR word(HULINFO ctx, WORD code, std::string* out) {
  char text[80] = "";
  ULERROR rc = PD_getjobword(ctx, text, code);
  *out = text;
  return rc;
}

// The folder part of a path: the text before its last backslash.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string send_leaf_of(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ULERROR PD_getjobword(HULINFO ctx, char* out, WORD code) {
  char text[80] = "";
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG.DLL", code);
  size_t n = 0;
  for (const char* p = text; *p && n < 79; ++p)
    if (*p != ' ') out[n++] = *p;
  out[n] = 0;
  return rc;
}

ULERROR PD_jobtext(HULINFO ctx, const PDFILEENTRY* list, SHORT count, const char* number,
                   const PDSENDPARM* parm, std::string* text) {
  text->clear();
  char dial[256] = "";
  ULERROR rc = PD_encodephonenum(ctx, number ? number : "", parm->prefix, parm->suffix, dial, 0);
  if (rc != 0) return rc;
  if (std::strlen(dial) > kSendDialMax) return PDERR_NUMBERLONG;
  std::string w_dial, w_delete, w_fine, w_done;
  if ((rc = word(ctx, VQ_CMD_DIAL, &w_dial)) || (rc = word(ctx, VQ_CMD_DELETE, &w_delete)) ||
      (rc = word(ctx, VQ_CMD_FINEMODE, &w_fine)) || (rc = word(ctx, VQ_CMD_DONE, &w_done)))
    return rc;
  std::string out = w_dial + " " + dial + "\r\n";
  out += w_delete + "  " + (parm->deleteafter ? "1" : "0") + "\r\n";
  out += w_fine + "  " + (parm->finemode ? "1" : "0") + "\r\n";
  for (SHORT i = 0; i < count; ++i) {
    const PDFILEENTRY& e = list[i];
    if (e.type == -1) continue;
    WORD code = e.type == 1 ? VQ_CMD_SENDIMAGE
                : e.type == 5 ? VQ_CMD_SENDPCX
                : parm->widetext ? VQ_CMD_SENDRTEXT
                                 : VQ_CMD_SENDTEXT;
    std::string cmd;
    if ((rc = word(ctx, code, &cmd))) return rc;
    char name[81];
    std::snprintf(name, sizeof name, "%.79s", e.name);
    std::string line = cmd + " " + name;
    if (line.size() > static_cast<size_t>(kSendLine)) return PDERR_NAMELONG;
    out += line + "\r\n";
  }
  out += w_done + "\r\n";
  *text = std::move(out);
  return 0;
}

// The whole job is made in memory before anything is written: a number or
// a name that does not fit leaves no file, and a failed write removes the
// part that was written.
KOV_EXPORT ULERROR PD_sendfax(HULINFO ctx, const PDFILEENTRY* list, SHORT count, const char* number,
                              PDSENDPARM* parm) {
  UL_showhourglass(ctx, -1);
  std::string text;
  ULERROR rc = PD_jobtext(ctx, list, count, number, parm, &text);
  char job[UL_PATHSIZE] = "";
  if (rc == 0) rc = UL_getpathname(ctx, job, ULPATH_TEMPFILE);
  if (rc == 0) {
    ULERROR w = PD_writewhole(ctx, job, text, true);
    if (w != 0) {
      UL_errmsg(ctx, "PD_sendfax", w);
      rc = ULERR_SYSTEM;
    }
  }
  if (rc == 0) {
    BATCHREC b{};
    std::snprintf(b.jobfile, sizeof b.jobfile, "%s", job);
    b.schedtime = parm->sendtime;
    b.maxretries = 0;
    b.status = 'Q';
    b.jobtype = 0;
    b.board = 0;
    std::snprintf(b.subject, sizeof b.subject, "%s", parm->remark);
    std::snprintf(b.faxnumber, sizeof b.faxnumber, "%s", number ? number : "");
    std::snprintf(b.from, sizeof b.from, "%.32s", parm->sender);
    std::snprintf(b.to, sizeof b.to, "%.30s", parm->recipient);
    LONG id = 0;
    rc = FQ_submitrecord(ctx, &b, &id);
    if (rc == 0) {
      parm->jobid = id;
      PD_state().submitted = 1;
      PD_state().submittedcount++;
    } else {
      UL_unlink(job);
    }
  }
  UL_showhourglass(ctx, 1);
  return rc;
}

// A set of copies starts at index 1 with a new base name. A set whose first
// copy has a higher index (the folder's first documents were skipped) also
// takes a new base name, so that it never overwrites the pages of an earlier
// set that queued jobs may still use; and an existing file is never
// overwritten.
KOV_EXPORT ULERROR PD_makecopy(HULINFO ctx, char* name, SHORT index, SHORT* copied) {
  PDSTATE& st = PD_state();
  *copied = 0;
  if (index < 1 || index > 999) return ULERR_OPTION;
  auto fresh = [&]() { return UL_getpathname(ctx, st.copybase, ULPATH_TEMPFILE); };
  ULERROR rc = 0;
  if (index == 1 || st.copybase[0] == 0) rc = fresh();
  if (rc != 0) return rc;
  if (folder_of(st.copybase) == folder_of(name)) return 0;
  char copy[UL_PATHSIZE];
  for (int tries = 0;; ++tries) {
    rc = UL_getpageext(ctx, copy, st.copybase, index);
    if (rc != 0) return rc;
    SHORT exists = 0;
    UL_checkfileexist(copy, &exists);
    if (!exists) break;
    if (tries >= 3) return ULERR_SYSTEM;
    if ((rc = fresh()) != 0) return rc;
  }
  rc = UL_copyfile(ctx, copy, name);
  if (rc != 0) return rc;
  std::string out = copy;
  if (out.size() < 52) out += " " + send_leaf_of(name);
  if (out.size() > 79) out.resize(79);
  std::snprintf(name, 80, "%s", out.c_str());
  *copied = 1;
  return 0;
}

KOV_EXPORT ULERROR PD_checkpages(HULINFO ctx, const char* name, SHORT* pages, SHORT* failed_page) {
  return CE_checkpages(ctx, name, pages, failed_page);
}

KOV_EXPORT ULERROR PD_copypages(HULINFO ctx, const char* name, SHORT pages, PDFILEENTRY* list) {
  char base[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_TEMPFILE);
  SHORT made = 0;
  for (SHORT k = 1; rc == 0 && k <= pages; ++k) {
    PDFILEENTRY& e = list[k - 1];
    e = PDFILEENTRY{};
    e.type = 1;
    rc = UL_getpageext(ctx, e.name, base, k);
    if (rc == 0) rc = CE_writepage(ctx, name, k, e.name);
    if (rc == 0) ++made;
  }
  if (rc != 0)
    for (SHORT k = 0; k < made; ++k) UL_unlink(list[k].name);
  return rc;
}

// Reads or rewrites the DIAL line of a job file. Only that line changes; the
// new job file replaces the old one in one step.
KOV_EXPORT ULERROR PD_changebatchphone(HULINFO ctx, const char* jobfile, char* dial) {
  const bool rewrite = dial[0] != 0;
  char w[80] = "";
  std::string text;
  ULERROR rc = PD_getjobword(ctx, w, VQ_CMD_DIAL);
  if (rc == 0) rc = PD_readwhole(ctx, jobfile, kJobMax, &text);
  if (rc != 0) {
    UL_errmsg(ctx, "PD_changebatchphone", rc);
    return rc;
  }
  const size_t wl = std::strlen(w);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t stop = nl == std::string::npos ? text.size() : nl;
    std::string l = text.substr(at, stop - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    at = nl == std::string::npos ? text.size() : nl + 1;
    size_t lead = l.find_first_not_of(' ');
    bool is_dial = lead != std::string::npos && l.size() >= lead + wl &&
                   strncasecmp(l.c_str() + lead, w, wl) == 0 &&
                   (l.size() == lead + wl || l[lead + wl] == ' ');
    if (is_dial) {
      if (rewrite) {
        l = std::string(w) + " " + dial;
      } else {
        std::string rest = l.size() > lead + wl + 1 ? l.substr(lead + wl + 1) : std::string();
        std::snprintf(dial, 80, "%s", rest.c_str());
      }
    }
    out += l + "\r\n";
  }
  if (rewrite) rc = PD_writewhole(ctx, jobfile, out, true);
  if (rc != 0) UL_errmsg(ctx, "PD_changebatchphone", rc);
  return rc;
}

KOV_EXPORT ULERROR PD_updatequeuerec(HULINFO ctx, QUEUEREC* rec) { return FQ_queueupdaterecord(ctx, rec, 3); }

KOV_EXPORT ULERROR PD_requeuerecord(HULINFO ctx, QUEUEREC* rec) {
  rec->maxretries = 0;
  rec->retries = 0;
  rec->status = VQ_QUEUED;
  UL_tmgetstruct(&rec->schedtime);
  return PD_updatequeuerec(ctx, rec);
}

KOV_EXPORT ULERROR PD_resetsys(HULINFO ctx, SHORT mode) {
  SHORT net = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &net);
  if (mode == 0) {
    ULERROR rc = FQ_cleanrlog(ctx, net, 0);
    return rc != 0 ? rc : FQ_cleanqueue(ctx);
  }
  ULERROR rc = FQ_cleanrlog(ctx, net, 1);
  if (rc == 0) rc = FQ_cleanqueue2(ctx);
  if (rc == 0) rc = L2_resetsys(ctx);
  return rc;
}

// OMDESK's next-received-fax command and the view of one fax have nothing
// to do in the library.
KOV_EXPORT ULERROR PD_viewnextfax(HULINFO) { return 0; }
KOV_EXPORT ULERROR PD_viewafax(HULINFO, LONG) { return 0; }

KOV_EXPORT ULERROR PD_postqueuechanged(HULINFO ctx) {
  DWORD main = 0;
  ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  if (rc != 0) return rc;
  if (main) PostMessage(static_cast<HWND>(main), ORM_QUEUECHANGED, 0, 0);
  return 0;
}

KOV_EXPORT ULERROR PD_getsubmitted(HULINFO, SHORT* flag, LONG* count, SHORT reset) {
  PDSTATE& st = PD_state();
  if (flag) *flag = st.submitted;
  if (count) *count = st.submittedcount;
  if (reset) st.submitted = 0, st.submittedcount = 0;
  return 0;
}

// The queue window's retry with another number: the user confirms or types
// the number, the job file's DIAL line is rewritten with the settings' own
// prefix and suffix, and the record is queued again.
KOV_EXPORT ULERROR PD_changequeuephone(HULINFO ctx, HWND parent, QUEUEREC* rec) {
  constexpr WORD kAskCaption = 2122, kAskPrompt = 2121;
  char format[160] = "", prompt[80] = "", caption[200];
  ULERROR rc = UL_loadmessage(ctx, format, "KOVLANG.DLL", kAskCaption);
  if (rc == 0) rc = UL_loadmessage(ctx, prompt, "KOVLANG.DLL", kAskPrompt);
  if (rc != 0) return rc;
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, rec->to);
  std::snprintf(caption, sizeof caption, "%s", text.c_str());
  char job[UL_PATHSIZE];
  std::snprintf(job, sizeof job, "%s", rec->jobfile);
  if ((rc = UL_makeabsolute(ctx, job)) != 0) return rc;
  char dial[80] = "", prefix[80] = "", suffix[80] = "", number[80] = "";
  if ((rc = PD_changebatchphone(ctx, job, dial)) != 0) return rc;
  if ((rc = PD_decodephonenum(ctx, dial, prefix, suffix, number)) != 0) return rc;
  SHORT cancelled = 0;
  if ((rc = UT_getbuffer(ctx, parent, prompt, caption, number, &cancelled)) != 0) return rc;
  if (cancelled) return PDERR_USERABORT;
  const PDSETTINGS& s = PD_state().settings;
  char fresh[256] = "";
  if ((rc = PD_encodephonenum(ctx, number, s.prefix, s.suffix, fresh, 0)) != 0) return rc;
  if (std::strlen(fresh) > kSendDialMax) return PDERR_NUMBERLONG;
  if ((rc = PD_changebatchphone(ctx, job, fresh)) != 0) return rc;
  std::snprintf(rec->faxnumber, sizeof rec->faxnumber, "%.50s", number);
  return PD_requeuerecord(ctx, rec);
}

// The fax queue SEND\KOVFAX.QUE: the library's string tables and trace
// level, time texts, status texts, scans and searches, in-place rewrites
// under a record lock, appends, the change test and the line hand-off files.
#include "vq_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vq {

SHORT g_trace = 0;
char g_status[29][21];
char g_words[25][21];
bool g_words_loaded = false;

void trace(HULINFO ctx, int level, const char* label, const char* text) {
  if (g_trace > level) UL_errdebugstring(ctx, label, text);
}

void tracei(HULINFO ctx, int level, const char* label, long value) {
  if (g_trace > level) UL_errdebuglong(ctx, label, static_cast<LONG>(value));
}

ULERROR fail(HULINFO ctx, const char* name, ULERROR rc) {
  if (rc) UL_errmsg(ctx, name, rc);
  return rc;
}

}  // namespace vq

using namespace vq;

namespace {

const char* kLang = "KOVLANG.DLL";

ULERROR queue_name(HULINFO ctx, char* out) { return UL_getpathname(ctx, out, ULPATH_QUEUE); }

// Encodes rec with its record number set to num (the append callback).
void set_queue_number(BYTE* image, LONG num, void* arg) {
  auto* rec = static_cast<QUEUEREC*>(arg);
  rec->recordnum = num;
  FQ_encodequeue(rec, image);
}

// Compares the first strlen(given) bytes of two request ids.
bool reqid_prefix_equal(const char* stored, const char* given) {
  size_t n = std::strlen(given);
  return std::strncmp(stored, given, n) == 0;
}

// Reads the record at recordnum under a lock, checks it with match() and
// writes rec in its place. The record number stays as the position.
template <typename Match>
ULERROR rewrite_at(HULINFO ctx, const char* name, HANDLE& file, LONG recordnum, QUEUEREC* rec,
                   Match match) {
  if (recordnum < 0) return VQERR_QUEUECORRUPT;
  RecordLock lock;
  ULERROR rc = lock.lock(ctx, name, static_cast<long long>(recordnum) * VQ_QUEUERECSIZE,
                         VQ_QUEUERECSIZE);
  if (!rc) rc = reopen_if_replaced(ctx, name, file);
  if (rc) return rc;
  BYTE buf[VQ_QUEUERECSIZE];
  rc = read_at(ctx, file, recordnum * VQ_QUEUERECSIZE, buf, VQ_QUEUERECSIZE);
  if (rc) return rc;
  if (!queue_record_ok(buf)) return VQERR_QUEUECORRUPT;
  QUEUEREC stored;
  FQ_decodequeue(buf, &stored);
  rc = match(stored);
  if (rc) return rc;
  rec->recordnum = recordnum;
  FQ_encodequeue(rec, buf);
  trace(ctx, 1, "Before queuewriterecord", "");
  rc = write_at(ctx, file, recordnum * VQ_QUEUERECSIZE, buf, VQ_QUEUERECSIZE);
  // The job's outcome is written: the line running it lets it go.
  if (!rc && rec->status != VQ_TRANSMITTING) hold_release(hold_file(name), recordnum);
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Library and conversions.

KOV_EXPORT ULERROR FQ_open(HULINFO ctx) {
  ULERROR rc;
  char text[UL_PATHSIZE];
  for (int i = 0; i < 29; ++i) {
    rc = UL_loadmessage(ctx, text, kLang, 4051 + i);
    if (rc) return rc;
    std::snprintf(g_status[i], sizeof g_status[i], "%s", text);
  }
  for (int i = 0; i < 25; ++i) {
    rc = UL_loadmessage(ctx, text, kLang, 3930 + i);
    if (rc) return rc;
    std::snprintf(g_words[i], sizeof g_words[i], "%s", text);
  }
  g_words_loaded = true;
  SHORT level = 0;
  UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
  g_trace = level;
  return 0;
}

KOV_EXPORT ULERROR FQ_close(HULINFO) { return 0; }
KOV_EXPORT ULERROR FQ_queuerefresh(HULINFO) { return 0; }
KOV_EXPORT ULERROR FQ_getcurrentstatus(HULINFO) { return 0; }
KOV_EXPORT ULERROR FQ_submittask(HULINFO) { return 0; }

KOV_EXPORT ULERROR FQ_converttimetos(HULINFO, const TMSTRUCT* tm, char* text) {
  time_text(tm, text);
  return 0;
}

KOV_EXPORT ULERROR FQ_convertstotime(HULINFO, const char* text, TMSTRUCT* tm) {
  char tmp[15];
  std::memset(tmp, '0', 14);
  size_t n = strnlen(text, 14);
  std::memcpy(tmp, text, n);
  tmp[14] = 0;
  text_time(tmp, tm);
  return 0;
}

KOV_EXPORT ULERROR FQ_queuegetstatusdesc(HULINFO, SHORT status, char* text) {
  // Texts 4071-4079 in the order S, X, E, A, Q, I, U, W, N; "W - Queue" for
  // every other letter.
  static const char kOrder[] = "SXEAQIUWN";
  int index = 4;
  for (int i = 0; i < 9; ++i)
    if (status == kOrder[i]) index = i;
  std::snprintf(text, 21, "%s", g_status[20 + index]);
  return 0;
}

// ---------------------------------------------------------------------------
// Scanning and searching.

KOV_EXPORT ULERROR FQ_queuefindopen(HULINFO ctx, QUEUEFIND* find) {
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  tracei(ctx, 1, "userid = ", user);
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  rc = UL_createfileifnotexist(ctx, name);
  if (rc) return rc;
  rc = open_read(ctx, name, &find->file);
  if (rc) return rc;
  UL_lseek(find->file, 0, 0);
  return 0;
}

KOV_EXPORT ULERROR FQ_queuefindnext(HULINFO ctx, QUEUEFIND* find, QUEUEREC* rec, SHORT* found) {
  *found = 0;
  BYTE buf[VQ_QUEUERECSIZE];
  for (;;) {
    if (UL_read(find->file, buf, VQ_QUEUERECSIZE) != VQ_QUEUERECSIZE) return 0;
    if (queue_record_ok(buf)) break;
    // A damaged record is passed over; the records after it stay readable.
    UL_errdebugstring(ctx, "queue record damaged", "");
  }
  FQ_decodequeue(buf, rec);
  char letter[2] = {static_cast<char>(rec->status), 0};
  trace(ctx, 1, "queue status = ", letter);
  if (find->userid != 0 && find->userid != rec->userid) return 0;
  *found = 1;
  return 0;
}

KOV_EXPORT ULERROR FQ_queuefindclose(HULINFO ctx, QUEUEFIND* find) {
  close_file(ctx, find->file);
  return 0;
}

KOV_EXPORT ULERROR FQ_queuegetnumber(HULINFO ctx, SHORT, LONG* count) {
  *count = 0;
  QUEUEFIND find{};
  ULERROR rc = FQ_queuefindopen(ctx, &find);
  if (rc) return rc;
  QUEUEREC rec;
  SHORT found = 1;
  while (rc == 0) {
    rc = FQ_queuefindnext(ctx, &find, &rec, &found);
    if (!found) break;
    ++*count;
  }
  FQ_queuefindclose(ctx, &find);
  return rc;
}

KOV_EXPORT ULERROR FQ_queuesearchbypos(HULINFO ctx, LONG recordnum, QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  if (!file_exists(name)) return VQERR_QUEUEMISSING;
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  if (recordnum < 0) return VQERR_NOQUEUEREC;
  BYTE buf[VQ_QUEUERECSIZE];
  rc = read_at(ctx, f.file, recordnum * VQ_QUEUERECSIZE, buf, VQ_QUEUERECSIZE);
  if (rc) return rc;
  if (!queue_record_ok(buf)) return VQERR_QUEUECORRUPT;
  FQ_decodequeue(buf, rec);
  return 0;
}

namespace {

// Scan for the first record whose field (request id or user request id)
// equals text without regard to case; pos receives its position.
ULERROR search_field(HULINFO ctx, const char* text, bool user, QUEUEREC* rec, SHORT* found,
                     LONG* pos) {
  *found = 0;
  QUEUEFIND find{};
  ULERROR rc = FQ_queuefindopen(ctx, &find);
  if (rc) return rc;
  QUEUEREC r;
  for (;;) {
    SHORT ok = 0;
    rc = FQ_queuefindnext(ctx, &find, &r, &ok);
    if (rc || !ok) break;
    // Damaged records are passed over, so the position is taken from the
    // file rather than counted.
    LONG after = UL_lseek(find.file, 0, 1);
    if (iequal(user ? r.userreqid : r.reqid, text)) {
      *rec = r;
      *found = 1;
      if (pos) *pos = after / VQ_QUEUERECSIZE - 1;
      break;
    }
  }
  FQ_queuefindclose(ctx, &find);
  return rc;
}

}  // namespace

KOV_EXPORT ULERROR FQ_queuesearchbyreqid(HULINFO ctx, const char* reqid, QUEUEREC* rec,
                                         SHORT* found) {
  return search_field(ctx, reqid, false, rec, found, nullptr);
}

KOV_EXPORT ULERROR FQ_queuesearchbyuserreqid(HULINFO ctx, const char* userreqid, QUEUEREC* rec,
                                             SHORT* found) {
  return search_field(ctx, userreqid, true, rec, found, nullptr);
}

// ---------------------------------------------------------------------------
// Rewriting.

KOV_EXPORT ULERROR FQ_queuechangestatus(HULINFO ctx, QUEUEREC* rec) {
  UL_errdebug(ctx, "Entering FQ_queuechangestatus");
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  {
    FileGuard f(ctx);
    rc = open_update(ctx, name, &f.file, false);
    if (!rc)
      rc = rewrite_at(ctx, name, f.file, rec->recordnum, rec, [&](const QUEUEREC& stored) {
        return reqid_prefix_equal(stored.reqid, rec->reqid) ? ULERROR(0) : ULERROR(VQERR_BADQUEUEREC);
      });
  }
  UL_errdebug(ctx, "Exiting FQ_queuechangestatus");
  return rc;
}

KOV_EXPORT ULERROR FQ_queuesetconfirmed(HULINFO ctx, QUEUEREC* rec) {
  if (rec->status != VQ_TRANSMITTING) return VQERR_BADQUEUEREC;
  rec->pagessent = confirmed_pages(*rec);
  return FQ_queuechangestatus(ctx, rec);
}

KOV_EXPORT ULERROR FQ_queueupdaterecord(HULINFO ctx, QUEUEREC* rec, SHORT mode) {
  if (mode < 1 || mode > 3) {
    UL_errdebugint(ctx, "FQ_queueupdaterec ofr=", mode);
    return ULERR_OPTION;
  }
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  LONG pos = rec->recordnum;
  if (mode != 3) {
    // The record is written where the match was found; the record number
    // the caller carries may be stale after a compaction.
    QUEUEREC match;
    SHORT found = 0;
    rc = search_field(ctx, mode == 1 ? rec->reqid : rec->userreqid, mode == 2, &match, &found,
                      &pos);
    if (rc) return rc;
    if (!found) return VQERR_QUEUECORRUPT2;
  }
  FileGuard f(ctx);
  rc = open_update(ctx, name, &f.file, true);
  if (rc) return rc;
  return rewrite_at(ctx, name, f.file, pos, rec, [&](const QUEUEREC& stored) -> ULERROR {
    if (mode == 1) return iequal(stored.reqid, rec->reqid) ? 0 : VQERR_QUEUECORRUPT2;
    if (mode == 2) return iequal(stored.userreqid, rec->userreqid) ? 0 : VQERR_QUEUECORRUPT2;
    return iequal(stored.reqid, rec->reqid) ? 0 : VQERR_QUEUECORRUPT;
  });
}

namespace vq {

SHORT confirmed_pages(const QUEUEREC& rec) {
  return static_cast<SHORT>(rec.totalpages < 1 ? 1 : rec.totalpages > 999 ? 999 : rec.totalpages);
}

bool confirmed(const QUEUEREC& rec) {
  // A line clears the pages sent when it takes a job, so a count left from
  // an earlier run of the job (sent, then queued again) is not taken for it.
  return rec.status == VQ_TRANSMITTING && rec.pagessent > 0 && rec.pagessent >= confirmed_pages(rec);
}

void recover_gone(BYTE* image, QUEUEREC* rec) {
  if (confirmed(*rec)) {
    rec->status = VQ_SENT;
    rec->condcode = 0;
  } else {
    rec->status = VQ_QUEUED;
  }
  FQ_encodequeue(rec, image);
}

// Rewrite used by the line result check: request ids compared whole, case
// ignored.
ULERROR updaterecord(HULINFO ctx, QUEUEREC* rec) {
  UL_errdebuglong(ctx, "Entering FQ_updaterecord user id=", rec->userid);
  UL_errdebuglong(ctx, "   record num=", rec->recordnum);
  UL_errdebuglong(ctx, "user queue=", rec->userqueuenum);
  UL_errdebuglong(ctx, "   record size=", VQ_QUEUERECSIZE);
  UL_errdebuglong(ctx, "   file pos=", rec->recordnum * VQ_QUEUERECSIZE);
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  FileGuard f(ctx);
  rc = open_update(ctx, name, &f.file, false);
  if (rc) return rc;
  return rewrite_at(ctx, name, f.file, rec->recordnum, rec, [&](const QUEUEREC& stored) -> ULERROR {
    if (iequal(stored.reqid, rec->reqid)) return 0;
    UL_errdebugstring(ctx, "expect reqid = ", rec->reqid);
    UL_errdebugstring(ctx, "found  reqid = ", stored.reqid);
    return VQERR_QUEUECORRUPT3;
  });
}

}  // namespace vq

KOV_EXPORT ULERROR FQ_adduserqueuerecord(HULINFO ctx, LONG userid, QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  tracei(ctx, 2, "userqueue = ", userid);
  BYTE buf[VQ_QUEUERECSIZE];
  LONG num = 0;
  return append_record(ctx, name, VQ_QUEUERECSIZE, buf, set_queue_number, rec, &num);
}

KOV_EXPORT ULERROR FQ_queuetobatch(HULINFO, const QUEUEREC* rec, BATCHREC* b) {
  std::memset(b, 0, sizeof *b);
  std::snprintf(b->userreqid, sizeof b->userreqid, "%s", rec->userreqid);
  std::snprintf(b->jobfile, sizeof b->jobfile, "%s", rec->jobfile);
  std::snprintf(b->subject, sizeof b->subject, "%s", rec->subject);
  std::snprintf(b->faxnumber, sizeof b->faxnumber, "%s", rec->faxnumber);
  std::snprintf(b->from, sizeof b->from, "%s", rec->from);
  std::snprintf(b->to, sizeof b->to, "%s", rec->to);
  b->schedtime = rec->schedtime;
  b->userid = rec->userid;
  b->maxretries = rec->maxretries;
  b->status = rec->status;
  b->jobtype = rec->jobtype;
  b->board = rec->board;
  return 0;
}

// ---------------------------------------------------------------------------
// Change detection.

KOV_EXPORT ULERROR FQ_queuecheckchange(HULINFO ctx, TMSTRUCT* last, SHORT* changed) {
  *changed = 0;
  trace(ctx, 1, "check queue change", "");
  char name[UL_PATHSIZE];
  ULERROR rc = queue_name(ctx, name);
  if (rc) return rc;
  if (!file_exists(name)) {
    trace(ctx, 1, "Queue missing=", name);
    return 0;
  }
  rc = UL_checkfilechange(ctx, name, last, changed);
  if (rc) return rc;
  tracei(ctx, 1, "hour = ", last->hour);
  tracei(ctx, 1, "min  = ", last->minute);
  tracei(ctx, 1, "sec  = ", last->second);
  return 0;
}

// ---------------------------------------------------------------------------
// Line hand-off files TEMP\queue<d> and TEMP\result<d>.

namespace {

ULERROR handoff_name(HULINFO ctx, const char* base, SHORT line, char* out) {
  if (line < 0 || line > 9) return ULERR_OPTION;  // one digit names the line
  char temp[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, temp, ULPATH_TEMP);
  if (rc) return rc;
  std::snprintf(out, UL_PATHSIZE, "%s%s%c", temp, base, '0' + line);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR FQ_writequeue(HULINFO ctx, SHORT line, const QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = handoff_name(ctx, "queue", line, name);
  if (rc) return rc;
  UL_errdebugstring(ctx, "FQ_writequeue = ", name);
  BYTE image[VQ_QUEUEIMAGESIZE];
  FQ_queuetoimage(rec, image);
  HANDLE file = 0;
  rc = UL_createfile(ctx, name, UL_CREATE_NEW, &file);
  if (rc) return rc;
  rc = UL_writedata(ctx, file, image, VQ_QUEUEIMAGESIZE);
  UL_closefile(ctx, file);
  if (rc) return rc;
  return vq::post_queue_changed(ctx);
}

namespace {

// FQ_checkresult: the result check of the line's transmitting process (internal;
// FQ_test runs it for line 1).
ULERROR FQ_checkresult(HULINFO ctx, SHORT line) {
  char name[UL_PATHSIZE];
  ULERROR rc = handoff_name(ctx, "result", line, name);
  if (rc) return rc;
  if (!file_exists(name)) {
    UL_errdebugstring(ctx, "non-exist result file = ", name);
    return 0;
  }
  BYTE buf[16];
  {
    FileGuard f(ctx);
    rc = open_read(ctx, name, &f.file);
    if (rc) return rc;
    if (UL_read(f.file, buf, sizeof buf) != sizeof buf) return 0;
  }
  char element[6], err[6];
  std::memcpy(element, buf + 2, 5);
  element[5] = 0;
  std::memcpy(err, buf + 8, 5);
  err[5] = 0;
  char status[2] = {static_cast<char>(buf[0]), 0};
  UL_errdebugstring(ctx, "status = ", status);
  UL_errdebugstring(ctx, "element = ", element);
  UL_errdebugstring(ctx, "err = ", err);
  QUEUEREC rec;
  SHORT found = 0;
  rc = FQ_boardqueuegetnext(ctx, &rec, line, 0, &found);
  if (rc) return rc;
  if (!found) return VQERR_NOQUEUEREC;
  if (buf[0] == 'S' || buf[0] == 'E' || buf[0] == 'X') {
    rec.condcode = static_cast<WORD>(std::atoi(err));
    rec.status = buf[0];
    rc = vq::updaterecord(ctx, &rec);
    if (rc) return rc;
  }
  UL_errdebugstring(ctx, "removing filename = ", name);
  UL_remove(name);
  char job[UL_PATHSIZE];
  if (handoff_name(ctx, "queue", line, job) == 0) {
    UL_errdebugstring(ctx, "removing filename = ", job);
    UL_remove(job);
  }
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR FQ_test(HULINFO ctx) {
  ULERROR rc = FQ_checkresult(ctx, 1);
  if (rc) return rc;
  // Hand-over check: the step that looks for the next waiting record of the
  // line reports none in this build, so nothing is handed over.
  UL_errdebugint(ctx, "found = ", 0);
  UL_errdebugint(ctx, "addtokovfax status = ", 0);
  char path[UL_PATHSIZE];
  return UL_getpathname(ctx, path, ULPATH_BASEDIR);
}

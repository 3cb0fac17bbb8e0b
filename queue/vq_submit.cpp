// Queue submission (local append or network request file), the choice of a
// line's next due job under a record lock, compaction and emptying of the
// queue, and the disk-space check.
#include "vq_internal.h"

#include <cstdio>
#include <cstring>

using namespace vq;

namespace {

void copy(char* out, size_t cap, const char* in, size_t max) {
  size_t n = strnlen(in, max);
  if (n > cap - 1) n = cap - 1;
  std::memcpy(out, in, n);
  out[n] = 0;
}

// Steps 4-6 of a local submission: build the queue record, read the job
// file, append.
ULERROR submit_local(HULINFO ctx, BATCHREC* b, LONG* recordnum, QUEUEREC* out = nullptr) {
  char name[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, name, ULPATH_QUEUE);
  if (rc) return rc;
  LONG num = 0;
  if (file_exists(name)) {
    DWORD size = 0;
    rc = UL_getfilesize(ctx, name, &size);
    if (rc) return rc;
    num = static_cast<LONG>(size / VQ_QUEUERECSIZE);
  }
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  b->userid = user;

  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  rec.recordnum = num;
  copy(rec.faxnumber, sizeof rec.faxnumber, b->faxnumber, 51);
  char uid[16];
  copy(uid, sizeof uid, b->userreqid, 10);
  UL_stripstring(rec.userreqid, uid);
  std::snprintf(rec.reqid, sizeof rec.reqid, "0");
  rec.status = b->status;
  rec.schedtime = b->schedtime;
  rec.board = b->board;
  rec.userid = b->userid;
  rec.maxretries = b->maxretries;
  rec.jobtype = b->jobtype;
  copy(rec.jobfile, sizeof rec.jobfile, b->jobfile, 60);
  copy(rec.subject, sizeof rec.subject, b->subject, 70);
  copy(rec.from, sizeof rec.from, b->from, 32);
  copy(rec.to, sizeof rec.to, b->to, 32);
  UL_errdebug(ctx, "Before getinfo");
  rc = FQ_getinfofrombatch(ctx, &rec);
  if (rc) return rc;
  UL_errdebug(ctx, "After getinfo");
  rec.reqid[0] = 0;
  rc = FQ_adduserqueuerecord(ctx, rec.userid, &rec);
  if (rc) return rc;
  // The append takes the end of the file under its lock; that is the
  // record's real position even when another program appended meanwhile.
  *recordnum = rec.recordnum;
  if (out) *out = rec;
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR FQ_submitrecord(HULINFO ctx, BATCHREC* b, LONG* recordnum) {
  *recordnum = 0;
  ULERROR rc = FQ_open(ctx);
  if (rc) return fail(ctx, "FQ_submitrecord", rc);
  if (b->maxretries < 0) {
    SHORT retries = 0;
    rc = FQ_getparmint(ctx, 1, 4106, &retries);
    if (rc) return fail(ctx, "FQ_submitrecord", rc);
    b->maxretries = retries;
  }
  SHORT netmode = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &netmode);
  if (netmode == 0) return fail(ctx, "FQ_submitrecord", submit_local(ctx, b, recordnum));

  char unique[UL_PATHSIZE], folder[UL_PATHSIZE], name[UL_PATHSIZE * 2];
  rc = UL_getpathname(ctx, unique, ULPATH_SENDREQUEST);
  if (!rc) rc = UL_getpathname(ctx, folder, ULPATH_SEND);
  if (rc) return fail(ctx, "FQ_submitrecord", rc);
  std::snprintf(name, sizeof name, "%s%s.REQ", folder, unique);
  BYTE image[VQ_REQUESTSIZE];
  UL_errdebug(ctx, "Before memset");
  FQ_encodebatch(b, image);
  UL_errdebug(ctx, "After memset");
  UL_errdebug(ctx, "After comma");
  UL_errdebug(ctx, "After line 1");
  UL_errdebug(ctx, "After line 2");
  HANDLE file = 0;
  rc = UL_createfile(ctx, name, UL_CREATE_KEEP, &file);
  if (rc) return fail(ctx, "FQ_submitrecord", rc);
  rc = UL_writedata(ctx, file, image, VQ_REQUESTSIZE);
  UL_closefile(ctx, file);
  if (rc) return fail(ctx, "FQ_submitrecord", rc);
  UL_errdebug(ctx, "After FQ_lowaddrecord");
  return 0;
}

KOV_EXPORT ULERROR FQ_readbatchrecord(HULINFO ctx, const char* requestfile, QUEUEREC* rec) {
  BYTE image[VQ_REQUESTSIZE];
  {
    FileGuard f(ctx);
    ULERROR rc = open_read(ctx, requestfile, &f.file);
    if (rc) return rc;
    rc = read_at(ctx, f.file, 0, image, VQ_REQUESTSIZE);
    if (rc) return rc;
  }
  if (!request_record_ok(image)) return VQERR_QUEUECORRUPT;
  BATCHREC b;
  FQ_decodebatch(image, &b);
  LONG num = 0;
  return submit_local(ctx, &b, &num, rec);
}

// ---------------------------------------------------------------------------

KOV_EXPORT ULERROR FQ_boardqueuegetnext(HULINFO ctx, QUEUEREC* rec, SHORT board, SHORT,
                                        SHORT* found) {
  *found = 0;
  char name[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, name, ULPATH_QUEUE);
  if (rc) return fail(ctx, "FQ_boardqueuegetnext", rc);
  if (!file_exists(name)) return 0;
  const std::string hold = hold_file(name);
  FileGuard f(ctx);
  rc = open_update(ctx, name, &f.file, false);
  if (rc) return fail(ctx, "FQ_boardqueuegetnext", rc);
  BYTE buf[VQ_QUEUERECSIZE];
  for (LONG i = 0;; ++i) {
    rc = UL_keyabort(ctx);
    if (rc) return fail(ctx, "FQ_boardqueuegetnext", rc);
    LONG pos = i * VQ_QUEUERECSIZE;
    if (pos + VQ_QUEUERECSIZE > file_size(f.file)) return 0;
    // The record stays locked from its read to the rewrite of its status
    // letter, so two lines never take the same job.
    RecordLock lock;
    rc = lock.lock(ctx, name, pos, VQ_QUEUERECSIZE);
    // A compaction may have replaced the queue since it was opened; the
    // status letter must go to the file that the other lines read.
    if (!rc) rc = reopen_if_replaced(ctx, name, f.file);
    if (rc) {
      UL_errdebuglong(ctx, "pos = ", pos);
      return fail(ctx, "FQ_getnextfrommemory", rc);
    }
    if (read_at(ctx, f.file, pos, buf, VQ_QUEUERECSIZE) != 0) return 0;
    if (!queue_record_ok(buf)) continue;
    SHORT status = get_char(buf, 27);
    char letter[2] = {static_cast<char>(status), 0};
    trace(ctx, 1, "queue status = ", letter);
    if (status == VQ_TRANSMITTING) {
      // Being sent by a line that still runs, or left by one that is gone:
      // such a job goes out again, as the clean-up would have queued it,
      // unless the far end confirmed it whole: then it is recorded sent.
      if (hold_live(hold, i)) continue;
      tracei(ctx, 1, "job of a line gone = ", i);
      QUEUEREC gone;
      FQ_decodequeue(buf, &gone);
      if (confirmed(gone)) {
        recover_gone(buf, &gone);
        trace(ctx, 0, "job of a line gone was confirmed: sent", "");
        rc = write_at(ctx, f.file, pos, buf, VQ_QUEUERECSIZE);
        if (rc) return fail(ctx, "FQ_getnextfrommemory", rc);
        continue;
      }
    } else if (status != VQ_QUEUED && status != VQ_RETRY) {
      continue;
    }
    SHORT recboard = static_cast<SHORT>(get_num(buf, 62, 2));
    if (recboard != board && recboard != 0) continue;
    TMSTRUCT due;
    get_time(buf, 45, &due);
    SHORT up = 0;
    UL_tmtimeup(ctx, &up, &due);
    tracei(ctx, 1, "timeup = ", up);
    if (!up) continue;
    // The hold is this line's from here until the job's outcome is written.
    if (!hold_take(hold, i)) continue;
    buf[27] = VQ_TRANSMITTING;
    // No page of this run is confirmed yet (a job queued again after it was
    // sent still shows its earlier count).
    std::memset(buf + 101, ' ', 3);
    put_num(buf, 101, 0, 3);
    rc = write_at(ctx, f.file, pos, buf, VQ_QUEUERECSIZE);
    if (rc) {
      hold_release(hold, i);
      UL_errdebuglong(ctx, "pos = ", pos);
      return fail(ctx, "FQ_getnextfrommemory", rc);
    }
    lock.unlock();
    FQ_decodequeue(buf, rec);
    *found = 1;
    return 0;
  }
}

namespace {

// The clean-up's view of the queue's holds, taken under the compaction's
// lock when the first record is read: while a line runs a job, no record
// may move (the line writes the outcome at the number it took), so the
// records are kept in place and only jobs of lines that are gone are queued
// again; done records wait for a clean-up while every line is idle.
struct CleanState {
  std::string hold;
  bool checked = false;
  bool in_place = false;
};

bool keep_queue(HULINFO ctx, BYTE* image, bool whole, LONG newnum, void* arg) {
  auto* st = static_cast<CleanState*>(arg);
  if (!st->checked) {
    st->checked = true;
    st->in_place = any_hold_live(st->hold);
    if (st->in_place) trace(ctx, 0, "queue in use, records kept in place", "");
  }
  if (!whole || !queue_record_ok(image)) return true;  // kept as it stands
  QUEUEREC rec;
  FQ_decodequeue(image, &rec);
  char letter[2] = {static_cast<char>(rec.status), 0};
  trace(ctx, 1, "queue status = ", letter);
  if (st->in_place) {
    // Nothing dropped: newnum is the record's own number.
    if (rec.status != VQ_TRANSMITTING || hold_live(st->hold, newnum)) return true;
  } else if (rec.status == 'D' || rec.status == 'N' || rec.status == 'a' || rec.status == 'e') {
    FQ_deletebatch(ctx, rec.jobfile, 0);
    return false;
  }
  rec.recordnum = newnum;
  // A job of a line that is gone: sent when the far end confirmed it whole,
  // else queued again.
  if (rec.status == VQ_TRANSMITTING) recover_gone(image, &rec);
  else FQ_encodequeue(&rec, image);
  return true;
}

// Compaction of the queue file for the clean-up calls (fn names the call in
// error messages); kept_label, when given, traces the number kept. Nothing
// to do without a queue file.
ULERROR compact_queue(HULINFO ctx, const char* fn, KeepFn keep, const char* kept_label) {
  ULERROR rc = FQ_open(ctx);
  if (rc) return fail(ctx, fn, rc);
  char name[UL_PATHSIZE];
  rc = UL_getpathname(ctx, name, ULPATH_QUEUE);
  if (rc) return fail(ctx, fn, rc);
  if (!file_exists(name)) return 0;
  LONG kept = 0;
  CleanState st;
  st.hold = hold_file(name);
  rc = compact(ctx, name, VQ_QUEUERECSIZE, keep, &st, &kept);
  if (kept_label) UL_errdebuglong(ctx, kept_label, kept);
  return fail(ctx, fn, rc);
}

}  // namespace

KOV_EXPORT ULERROR FQ_cleanqueue(HULINFO ctx) {
  return compact_queue(ctx, "FQ_cleanqueue", keep_queue, "num of queue records save = ");
}

namespace {

bool drop_all(HULINFO ctx, BYTE* image, bool whole, LONG, void*) {
  if (whole && queue_record_ok(image)) {
    QUEUEREC rec;
    FQ_decodequeue(image, &rec);
    FQ_deletebatch(ctx, rec.jobfile, 0);
    char job[UL_PATHSIZE];
    std::snprintf(job, sizeof job, "%s", rec.jobfile);
    UL_makeabsolute(ctx, job);
    UL_remove(job);
  }
  return false;
}

}  // namespace

KOV_EXPORT ULERROR FQ_cleanqueue2(HULINFO ctx) {
  return compact_queue(ctx, "FQ_cleanqueue2", drop_all, nullptr);
}

KOV_EXPORT ULERROR FQ_checkdiskspace(HULINFO ctx, DWORD bytes) {
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE);
  if (!rc) rc = UL_checkdiskspace(ctx, path, bytes);
  return fail(ctx, "FQ_checkdiskspace", rc);
}

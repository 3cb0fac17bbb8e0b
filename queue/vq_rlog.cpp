// The fax receive log FAX.LOG and the data receive log DATA.LOG: folders,
// appends, scans with filters and direction, rewrites, status texts, the
// clean-up modes and the data record list.
#include "vq_internal.h"

#include <cstdio>
#include <cstring>

using namespace vq;

namespace {

// Message library from which FQ_rloggetstatusdesc loads its status texts.
const char* kRlogLang = "KOVLANG.DLL";

// Pads the mailbox number to three digits, so 7 gives "007". The range check comes first because
// out needs to hold only three digits and the terminator.
ULERROR mbox_text(LONG mailbox, char* out) {
  if (mailbox < 0 || mailbox > 999) return ULERR_OPTION;
  std::snprintf(out, 4, "%03ld", static_cast<long>(mailbox));
  return 0;
}

// The result of UL_getparm is not looked at; user starts at 0, so mailbox 0 stands whenever the
// call leaves the variable untouched.
LONG program_user(HULINFO ctx) {
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  return user;
}

// The folder text already ends in a backslash, so the file name is joined on directly. out must
// have room for UL_PATHSIZE characters. The mailbox matters only with the network flag; without it
// there is one log for all mailboxes.
ULERROR fax_log_name(HULINFO ctx, SHORT network, LONG mailbox, char* out) {
  char folder[UL_PATHSIZE];
  ULERROR rc = FQ_getrecvlogdir(ctx, network, mailbox, folder);
  if (rc) return rc;
  std::snprintf(out, UL_PATHSIZE, "%sFAX.LOG", folder);
  return 0;
}

ULERROR user_fax_log(HULINFO ctx, SHORT network, char* out) {
  return fax_log_name(ctx, network, program_user(ctx), out);
}

// An empty set means no restriction. Letter 0 has to be refused before strchr, which would
// otherwise find the terminator of the set and report a match.
bool letter_allowed(const char* allowed, SHORT letter) {
  if (!allowed[0]) return true;
  return letter != 0 && std::strchr(allowed, static_cast<char>(letter)) != nullptr;
}

// All five sets must accept the record: letters[0] is tested against the status and letters[1] to
// letters[4] against flag[0] to flag[3]. Each set is cut at ten characters. A null filter accepts
// everything.
bool filter_pass(const LOGFILTER* f, const RLOGREC& r) {
  if (!f) return true;
  char set[11];
  std::snprintf(set, sizeof set, "%.10s", f->letters[0]);
  if (!letter_allowed(set, r.status)) return false;
  for (int k = 0; k < 4; ++k) {
    std::snprintf(set, sizeof set, "%.10s", f->letters[k + 1]);
    if (!letter_allowed(set, r.flag[k])) return false;
  }
  return true;
}

// Reads record n of an open FAX.LOG: 0 and whole = true/false, or the read
// error at the end of the file.
ULERROR read_rlog(HULINFO ctx, HANDLE file, LONG n, RLOGREC* rec, bool* whole) {
  BYTE buf[VQ_QUEUERECSIZE];
  ULERROR rc = read_at(ctx, file, n * VQ_QUEUERECSIZE, buf, VQ_QUEUERECSIZE);
  if (rc) return rc;
  *whole = rlog_record_ok(buf);
  // For a damaged record rec is left as it was, so callers must look at whole before they use it.
  if (*whole) FQ_decoderlog(buf, rec);
  return 0;
}

// The record's own number decides where it is written. The range check keeps a rewrite from
// extending the log; new records enter only through append_record. An incomplete record at the end
// is not counted, because the division rounds down.
ULERROR write_rlog(HULINFO ctx, HANDLE file, const RLOGREC* rec) {
  LONG count = file_size(file) / VQ_QUEUERECSIZE;
  if (rec->recordnum < 0 || rec->recordnum >= count) return VQERR_RLOGCORRUPT;
  BYTE buf[VQ_QUEUERECSIZE];
  FQ_encoderlog(rec, buf);
  return write_at(ctx, file, rec->recordnum * VQ_QUEUERECSIZE, buf, VQ_QUEUERECSIZE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders.

KOV_EXPORT ULERROR FQ_getrecvlogdir(HULINFO ctx, SHORT network, LONG mailbox, char* folder) {
  char base[UL_PATHSIZE], nnn[4];
  if (network) {
    ULERROR rc = mbox_text(mailbox, nnn);
    if (!rc) rc = UL_getpathname(ctx, base, ULPATH_NETPATH);
    if (rc) return rc;
    std::snprintf(folder, UL_PATHSIZE, "%sNET%s\\RECEIVE\\", base, nnn);
    return 0;
  }
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  std::snprintf(folder, UL_PATHSIZE, "%sRECEIVE\\", base);
  return 0;
}

// Folder of the received pages, not of the log. Unlike the log folder it depends on the mailbox in
// both modes, so a number outside 0 to 999 fails even without the network flag.
KOV_EXPORT ULERROR FQ_getrecvdir(HULINFO ctx, SHORT network, LONG mailbox, char* folder) {
  char base[UL_PATHSIZE], nnn[4];
  ULERROR rc = mbox_text(mailbox, nnn);
  if (rc) return rc;
  rc = UL_getpathname(ctx, base, network ? ULPATH_NETPATH : ULPATH_BASE);
  if (rc) return rc;
  if (network) std::snprintf(folder, UL_PATHSIZE, "%sNET%s\\DRECV\\", base, nnn);
  else std::snprintf(folder, UL_PATHSIZE, "%sMBOX%s\\DRECV\\", base, nnn);
  return 0;
}

// ---------------------------------------------------------------------------
// Fax receive log.

KOV_EXPORT ULERROR FQ_defrlog(HULINFO, RLOGREC* rec) {
  std::memset(rec, 0, sizeof *rec);
  for (auto& f : rec->flag) f = 'R';
  std::memset(rec->letters, 'R', 100);
  rec->letters[100] = 0;
  UL_tmgetstruct(&rec->time);
  return 0;
}

namespace {

// Called by append_record once the position of the new record is known. The encoding waits until
// then because the number is part of the stored image; the caller's record receives the number
// too.
void set_rlog_number(BYTE* image, LONG num, void* arg) {
  auto* rec = static_cast<RLOGREC*>(arg);
  rec->recordnum = num;
  FQ_encoderlog(rec, image);
}

}  // namespace

// The mailbox argument only selects the log folder. The mailbox stored in the record is the one
// already in rec, so the caller has to set it, as FQ_rlogtombox does.
KOV_EXPORT ULERROR FQ_saverlog(HULINFO ctx, SHORT network, RLOGREC* rec, LONG mailbox) {
  char name[UL_PATHSIZE];
  ULERROR rc = fax_log_name(ctx, network, mailbox, name);
  if (rc) return fail(ctx, "FQ_saverlog", rc);
  BYTE buf[VQ_QUEUERECSIZE];
  return fail(ctx, "FQ_saverlog",
              append_record(ctx, name, VQ_QUEUERECSIZE, buf, set_rlog_number, rec, nullptr));
}

// The pages are counted before anything is appended, so a page file that cannot be counted leaves
// no entry in the log.
KOV_EXPORT ULERROR FQ_rlogtombox(HULINFO ctx, SHORT network, const char* pagefile, LONG mailbox) {
  RLOGREC rec;
  FQ_defrlog(ctx, &rec);
  SHORT pages = 0;
  ULERROR rc = UL_getfilepages(ctx, pagefile, &pages);
  if (rc) return rc;
  rec.pages = pages;
  std::snprintf(rec.filename, sizeof rec.filename, "%s", pagefile);
  rec.mailbox = mailbox;
  return FQ_saverlog(ctx, network, &rec, mailbox);
}

// Opens the log of the program's own user. On success the caller owns the handle and must close
// it. The offset is in bytes from the start and serves FQ_rlogreadrecord, which reads on from the
// current position; the other readers here give a position of their own.
KOV_EXPORT ULERROR FQ_rlogopen(HULINFO ctx, SHORT network, LONG offset, HANDLE* file,
                               SHORT writable) {
  *file = 0;
  ULERROR rc = FQ_open(ctx);
  if (rc) return fail(ctx, "FQ_rlogopen", rc);
  char name[UL_PATHSIZE];
  rc = user_fax_log(ctx, network, name);
  if (rc) return fail(ctx, "FQ_rlogopen", rc);
  if (writable) {
    rc = open_update(ctx, name, file, true);
  } else {
    // A log that does not exist yet is created, so that a first scan finds an empty file instead
    // of failing to open one.
    rc = UL_createfileifnotexist(ctx, name);
    if (!rc) rc = open_read(ctx, name, file);
  }
  if (rc) return fail(ctx, "FQ_rlogopen", rc);
  UL_lseek(*file, offset, 0);
  return 0;
}

KOV_EXPORT ULERROR FQ_rlogfindopen(HULINFO ctx, SHORT network, LOGFIND* find) {
  ULERROR rc = FQ_rlogopen(ctx, network, 0, &find->file, 0);
  if (rc) return rc;
  find->current = 0;
  if (find->direction) {
    // A backward scan begins at the last complete record: five records give 4. An empty log gives
    // -1, which FQ_rlogfindnext takes as the end.
    find->current = static_cast<SHORT>(file_size(find->file) / VQ_QUEUERECSIZE - 1);
  }
  return 0;
}

// Returns the next record that passes the mailbox and status tests. Mailbox 0 stands for all
// mailboxes. The scan's current is the record to read next, not the one returned; use recordnum in
// rec to refer to the latter.
KOV_EXPORT ULERROR FQ_rlogfindnext(HULINFO ctx, LOGFIND* find, RLOGREC* rec, SHORT* found) {
  *found = 0;
  for (;;) {
    if (find->current < 0) return 0;
    RLOGREC r;
    bool whole = false;
    ULERROR rc = read_rlog(ctx, find->file, find->current, &r, &whole);
    tracei(ctx, 1, "FQ_rlogreadrecord = ", rc);
    // Reading past the last record is how a forward scan ends, so a read error is reported as
    // success with found left at 0.
    if (rc) return 0;
    // The position moves before the tests below, so a record that is passed over is not read
    // again. Going backward from record 0 it becomes -1 and ends the scan on the next turn.
    find->current = static_cast<SHORT>(find->current + (find->direction ? -1 : 1));
    if (!whole) continue;  // a damaged record is passed over
    if (find->mailbox != 0 && r.mailbox != find->mailbox) continue;
    char set[80];
    std::snprintf(set, sizeof set, "%.79s", find->letters);
    if (!letter_allowed(set, r.status)) continue;
    *rec = r;
    *found = 1;
    return 0;
  }
}

KOV_EXPORT ULERROR FQ_rlogfindclose(HULINFO ctx, LOGFIND* find) {
  close_file(ctx, find->file);
  return 0;
}

// Reads at the file's current position, so repeated calls go through the log in order. Here a
// damaged record is reported to the caller, while the find calls pass over it.
KOV_EXPORT ULERROR FQ_rlogreadrecord(HULINFO ctx, RLOGREC* rec, HANDLE file) {
  BYTE buf[VQ_QUEUERECSIZE];
  if (UL_read(file, buf, VQ_QUEUERECSIZE) != VQ_QUEUERECSIZE) return ULERR_READ;
  if (!rlog_record_ok(buf)) return VQERR_RLOGCORRUPT;
  FQ_decoderlog(buf, rec);
  return 0;
}

// Only the file handle is taken from find, and it must be open for writing. The target is
// rec->recordnum, whatever position the scan has reached.
KOV_EXPORT ULERROR FQ_rlogupdate(HULINFO ctx, RLOGREC* rec, LOGFIND* find) {
  UL_errdebuglong(ctx, "recordnum = ", rec->recordnum);
  return write_rlog(ctx, find->file, rec);
}

// Replaces the complete stored record with rec, not just its status, so rec should come from a
// fresh read.
KOV_EXPORT ULERROR FQ_rlogchangestatus(HULINFO ctx, SHORT network, RLOGREC* rec) {
  LOGFIND find{};
  ULERROR rc = FQ_rlogopen(ctx, network, 0, &find.file, 1);
  if (rc) return rc;
  rc = FQ_rlogupdate(ctx, rec, &find);
  FQ_rlogfindclose(ctx, &find);
  return rc;
}

// Changes one of the four flags and leaves the rest of the record as stored. The argument which is
// the index into flag, 0 to 3.
KOV_EXPORT ULERROR FQ_rlogchangerecstatus(HULINFO ctx, SHORT network, LONG recordnum,
                                          SHORT letter, SHORT which) {
  if (which < 0 || which > 3) return ULERR_OPTION;
  FileGuard f(ctx);
  ULERROR rc = FQ_rlogopen(ctx, network, 0, &f.file, 1);
  if (rc) return rc;
  RLOGREC rec;
  bool whole = false;
  rc = read_rlog(ctx, f.file, recordnum, &rec, &whole);
  if (rc) return rc;
  if (!whole) return VQERR_RLOGCORRUPT;
  if (which == 2) {
    char l[2] = {static_cast<char>(letter), 0};
    UL_errdebugstring(ctx, "rlog status1 = ", l);
  }
  rec.flag[which] = letter;
  // The write goes by the number in the record, so it is set to the slot just read; a differing
  // stored number would send the change to another record.
  rec.recordnum = recordnum;
  return write_rlog(ctx, f.file, &rec);
}

namespace {

// Forward or backward walk over FAX.LOG calling step(rec, position) for
// every whole record until step returns true.
template <typename Step>
ULERROR walk_rlog(HULINFO ctx, SHORT network, LONG start, bool backward, Step step) {
  FileGuard f(ctx);
  ULERROR rc = FQ_rlogopen(ctx, network, 0, &f.file, 0);
  if (rc) return rc;
  // The count is taken once, so records appended during the walk are not visited. For a backward
  // walk the start argument is ignored.
  LONG count = file_size(f.file) / VQ_QUEUERECSIZE;
  if (backward) start = count - 1;
  for (LONG n = start; n >= 0 && n < count; n += backward ? -1 : 1) {
    RLOGREC r;
    bool whole = false;
    // A read error ends the walk but is not returned. Callers see a failure only when the log
    // cannot be opened; otherwise they must judge by what step collected.
    if (read_rlog(ctx, f.file, n, &r, &whole) != 0) break;
    if (whole && step(r, n)) break;
  }
  return 0;
}

}  // namespace

// Gives the first whole record at or after recordnum. If record 3 is damaged, asking for 3 yields
// record 4, so a caller that needs the exact one must compare positions. A number past the end
// gives VQERR_RLOGCORRUPT.
KOV_EXPORT ULERROR FQ_rlogsearchbypos(HULINFO ctx, SHORT network, LONG recordnum, RLOGREC* rec) {
  bool found = false;
  ULERROR rc = walk_rlog(ctx, network, recordnum < 0 ? 0 : recordnum, false,
                         [&](const RLOGREC& r, LONG) {
                           *rec = r;
                           found = true;
                           return true;
                         });
  if (rc) return rc;
  return found ? 0 : VQERR_RLOGCORRUPT;
}

KOV_EXPORT ULERROR FQ_rlogsearchbyreqid(HULINFO ctx, SHORT network, const char* id, RLOGREC* rec,
                                        SHORT* found) {
  *found = 0;
  return walk_rlog(ctx, network, 0, false, [&](const RLOGREC& r, LONG) {
    // With duplicate ids the earliest record in the file wins, since the walk stops at the first
    // match.
    if (!iequal(r.id, id)) return false;
    *rec = r;
    *found = 1;
    return true;
  });
}

// Counts whole records only. With damaged ones in the log the result is lower than the number of
// slots, so it does not give the highest record number.
KOV_EXPORT ULERROR FQ_rloggetnumber(HULINFO ctx, SHORT network, SHORT, LONG* count) {
  *count = 0;
  return walk_rlog(ctx, network, 0, false, [&](const RLOGREC&, LONG) {
    ++*count;
    return false;
  });
}

// Searches forward from start, a negative start meaning the beginning. No match is not an error:
// the return is 0 and found stays 0.
KOV_EXPORT ULERROR FQ_rloggetfirst(HULINFO ctx, SHORT network, LONG start,
                                   const LOGFILTER* filter, RLOGREC* rec, SHORT* found) {
  *found = 0;
  return walk_rlog(ctx, network, start < 0 ? 0 : start, false, [&](const RLOGREC& r, LONG) {
    bool match = filter_pass(filter, r);
    tracei(ctx, 1, "match = ", match);
    if (!match) return false;
    *rec = r;
    *found = 1;
    return true;
  });
}

KOV_EXPORT ULERROR FQ_rloggetlast(HULINFO ctx, SHORT network, LONG lowest,
                                  const LOGFILTER* filter, RLOGREC* rec, SHORT* found) {
  *found = 0;
  return walk_rlog(ctx, network, 0, true, [&](const RLOGREC& r, LONG n) {
    // Ends the search once it drops below the lowest wanted record, with found still 0. With ten
    // records and lowest 5, records 9 down to 5 are tried and the walk stops at 4.
    if (n < lowest) return true;
    if (!filter_pass(filter, r)) return false;
    *rec = r;
    *found = 1;
    return true;
  });
}

// Walks to the end without stopping, so count is the number of matches and rec holds the last of
// them in file order. With no match rec is unchanged.
KOV_EXPORT ULERROR FQ_rloggetstat(HULINFO ctx, SHORT network, LONG start,
                                  const LOGFILTER* filter, RLOGREC* rec, LONG* count) {
  *count = 0;
  return walk_rlog(ctx, network, start < 0 ? 0 : start, false, [&](const RLOGREC& r, LONG) {
    if (filter_pass(filter, r)) {
      *rec = r;
      ++*count;
    }
    return false;
  });
}

KOV_EXPORT ULERROR FQ_rlogcheckchange(HULINFO ctx, SHORT network, TMSTRUCT* last,
                                      SHORT* changed) {
  *changed = 0;
  trace(ctx, 1, "check recv log change", "");
  char name[UL_PATHSIZE];
  ULERROR rc = user_fax_log(ctx, network, name);
  if (rc) return fail(ctx, "FQ_rlogcheckchange", rc);
  // A missing log counts as unchanged and is not created here. The caller keeps last from one call
  // to the next, as it is what the file is checked against.
  if (!file_exists(name)) {
    trace(ctx, 0, "Recv Log missing=", name);
    return 0;
  }
  trace(ctx, 1, "recv log file = ", name);
  rc = UL_checkfilechange(ctx, name, last, changed);
  if (rc) return fail(ctx, "FQ_rlogcheckchange", rc);
  tracei(ctx, 1, "hour = ", last->hour);
  tracei(ctx, 1, "min  = ", last->minute);
  tracei(ctx, 1, "sec  = ", last->second);
  return 0;
}

// Only these five letters have a text. Others, among them the 'N' that keep_rlog retains, return
// ULERR_OPTION.
KOV_EXPORT ULERROR FQ_rloggetstatusdesc(HULINFO ctx, SHORT letter, char* text) {
  UINT id = 0;
  switch (letter) {
    case 'R': id = 4004; break;
    case 'P': id = 4005; break;
    case 'Y': id = 4006; break;
    case 'X': id = 4007; break;
    case 'E': id = 4008; break;  // written by a failed receive
    default:
      UL_errdebugint(ctx, "FQ_rloggetstatus ofr=", letter);
      return fail(ctx, "FQ_rloggetstatusdesc", ULERR_OPTION);
  }
  return fail(ctx, "FQ_rloggetstatusdesc", UL_loadmessage(ctx, text, kRlogLang, id));
}

namespace {

// Carried through compact to keep_rlog as an untyped pointer.
struct CleanArgs {
  SHORT network;
  SHORT mode;
};

// Removes the page files of one record, numbered from 1 to its page count and never beyond 999.
// The result of each removal is ignored, so a page already gone does not keep the following ones.
// If the folder cannot be formed, nothing is removed.
void remove_pages(HULINFO ctx, SHORT network, const RLOGREC& r) {
  char folder[UL_PATHSIZE], base[UL_PATHSIZE * 2], page[UL_PATHSIZE];
  if (FQ_getrecvdir(ctx, network, r.mailbox, folder) != 0) return;
  std::snprintf(base, sizeof base, "%s%s", folder, r.filename);
  for (SHORT k = 1; k <= r.pages && k <= 999; ++k) {
    if (UL_getpageext(ctx, page, base, k) != 0) break;
    UL_errdebugstring(ctx, "removing ", page);
    UL_remove(page);
  }
}

// Decides for each record whether the clean-up keeps it. Mode 0 keeps status N, P or R unless
// flag[0] is 'D'; mode 1 also drops records with 'X' in flag[0] or flag[1]; mode 2 drops every
// whole record. A record with status 'R' and flag[1] 'X' thus survives mode 0 but not mode 1.
// Damaged records stay untouched in all modes.
bool keep_rlog(HULINFO ctx, BYTE* image, bool whole, LONG newnum, void* arg) {
  auto* a = static_cast<CleanArgs*>(arg);
  if (!whole || !rlog_record_ok(image)) return true;
  RLOGREC r;
  FQ_decoderlog(image, &r);
  char l[2] = {static_cast<char>(r.status), 0};
  trace(ctx, 0, "rlog status = ", l);
  bool stay = (r.status == 'N' || r.status == 'P' || r.status == 'R') && r.flag[0] != 'D';
  if (a->mode == 1 && (r.flag[0] == 'X' || r.flag[1] == 'X')) stay = false;
  if (a->mode == 2) stay = false;
  if (!stay) {
    remove_pages(ctx, a->network, r);
    return false;
  }
  // Later records move up when one is dropped: if record 1 goes, record 2 becomes 1. The stored
  // number must follow, because rewrites use it as the position. Numbers a caller noted before the
  // clean-up may no longer fit.
  r.recordnum = newnum;
  FQ_encoderlog(&r, image);
  return true;
}

}  // namespace

// Without a log there is nothing to clean, and none is created. Dropped records take their page
// files with them through keep_rlog.
KOV_EXPORT ULERROR FQ_cleanrlog(HULINFO ctx, SHORT network, SHORT mode) {
  if (mode < 0 || mode > 2) return fail(ctx, "FQ_cleanrlog", ULERR_OPTION);
  ULERROR rc = FQ_open(ctx);
  if (rc) return fail(ctx, "FQ_cleanrlog", rc);
  char name[UL_PATHSIZE];
  rc = fax_log_name(ctx, network, network ? program_user(ctx) : 0, name);
  if (rc) return fail(ctx, "FQ_cleanrlog", rc);
  UL_errdebugstring(ctx, "frlog=", name);
  if (!file_exists(name)) return 0;
  CleanArgs args{network, mode};
  LONG kept = 0;
  rc = compact(ctx, name, VQ_QUEUERECSIZE, keep_rlog, &args, &kept);
  UL_errdebuglong(ctx, "num of rlog records save = ", kept);
  return fail(ctx, "FQ_cleanrlog", rc);
}

// Sets flag[1] to 'X' in every whole record of the user's log. A later FQ_cleanrlog in mode 1 then
// drops those records.
KOV_EXPORT ULERROR FQ_cleanrlogprint(HULINFO ctx, SHORT network) {
  FileGuard f(ctx);
  ULERROR rc = FQ_rlogopen(ctx, network, 0, &f.file, 1);
  if (rc) return rc;
  // Every record is read and rewritten: the whole file is held, as a
  // clean-up holds it, so that neither replaces what the other wrote.
  char name[UL_PATHSIZE];
  rc = user_fax_log(ctx, network, name);
  if (rc) return rc;
  RecordLock whole;
  rc = whole.lock(ctx, name, 0, kAppendGuard + 1);
  // The log was opened before the lock was held, and a clean-up may have replaced it in between.
  // Without this step the marks would go to the old file.
  if (!rc) rc = reopen_if_replaced(ctx, name, f.file);
  if (rc) return rc;
  for (LONG n = 0;; ++n) {
    RLOGREC r;
    // This whole hides the lock of the same name; the lock itself stays held until the function
    // returns.
    bool whole = false;
    if (read_rlog(ctx, f.file, n, &r, &whole) != 0) break;
    if (!whole) continue;
    char l[2] = {static_cast<char>(r.flag[1]), 0};
    trace(ctx, 0, "print status = ", l);
    if (r.flag[1] == 'X') continue;
    r.flag[1] = 'X';
    r.recordnum = n;
    rc = write_rlog(ctx, f.file, &r);
    // Records marked before the error stay marked. A repeated call skips them and carries on with
    // the rest.
    if (rc) return rc;
  }
  return 0;
}

KOV_EXPORT ULERROR FQ_rlogrefresh(HULINFO) { return 0; }

// ---------------------------------------------------------------------------
// Data receive log. Appends, reads and rewrites all use one DATA.LOG: with
// the network flag the one in the network folder of mailbox 0, where the
// scans look for it; each record carries its mailbox.

namespace {

ULERROR data_log_name(HULINFO ctx, SHORT network, char* out) {
  return log_file_name(ctx, network, "DATA.LOG", out);
}

void set_dlog_number(BYTE* image, LONG num, void* arg) {
  auto* rec = static_cast<DLOGREC*>(arg);
  rec->recordnum = num;
  DQ_encoderlog(rec, image);
}

}  // namespace

KOV_EXPORT ULERROR DQ_defrlog(HULINFO, DLOGREC* rec) {
  default_log_record(rec);
  return 0;
}

// The mailbox argument is written into the record and does not choose the file. It replaces
// whatever rec->mailbox held.
KOV_EXPORT ULERROR DQ_saverlog(HULINFO ctx, SHORT network, DLOGREC* rec, SHORT mailbox) {
  char name[UL_PATHSIZE];
  ULERROR rc = data_log_name(ctx, network, name);
  if (rc) return rc;
  rec->mailbox = mailbox;
  BYTE buf[VQ_LOGRECSIZE];
  return append_record(ctx, name, VQ_LOGRECSIZE, buf, set_dlog_number, rec, nullptr);
}

// Only the part after the last backslash is stored, as file name and as remark: C:\IN\A.DAT is
// logged as A.DAT. A name without a backslash is taken whole.
KOV_EXPORT ULERROR DQ_rlogtombox(HULINFO ctx, SHORT network, const char* filename,
                                 SHORT mailbox) {
  DLOGREC rec;
  DQ_defrlog(ctx, &rec);
  const char* base = std::strrchr(filename, '\\');
  base = base ? base + 1 : filename;
  std::snprintf(rec.filename, sizeof rec.filename, "%s", base);
  std::snprintf(rec.remark, sizeof rec.remark, "%s", base);
  rec.mailbox = mailbox;
  return DQ_saverlog(ctx, network, &rec, mailbox);
}

namespace vq {

// The network path needs its mailbox folder added, while ULPATH_RECEIVE already names the receive
// folder. out must hold UL_PATHSIZE characters.
ULERROR log_file_name(HULINFO ctx, SHORT network, const char* file, char* out) {
  char base[UL_PATHSIZE];
  if (network) {
    ULERROR rc = UL_getpathname(ctx, base, ULPATH_NETPATH);
    if (rc) return rc;
    std::snprintf(out, UL_PATHSIZE, "%sNET000\\RECEIVE\\%s", base, file);
    return 0;
  }
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_RECEIVE);
  if (rc) return rc;
  std::snprintf(out, UL_PATHSIZE, "%s%s", base, file);
  return 0;
}

// Reads by position and checks the layout only; the status letter is not examined, so records
// marked 'D' are returned as well.
ULERROR read_log_image(HULINFO ctx, HANDLE file, LONG recordnum, BYTE* image) {
  if (recordnum < 0) return ULERR_OPTION;
  ULERROR rc = read_at(ctx, file, recordnum * VQ_LOGRECSIZE, image, VQ_LOGRECSIZE);
  if (rc) return rc;
  if (!log_record_ok(image)) return VQERR_RLOGCORRUPT;
  return 0;
}

// Rewrites one record under a lock on its own bytes. name and file must belong to the same log.
// The handle is passed by reference because reopening may exchange it, and the caller's guard must
// then close the new one.
ULERROR write_log_image(HULINFO ctx, const char* name, HANDLE& file, LONG recordnum,
                        const BYTE* image) {
  if (recordnum < 0) return ULERR_OPTION;
  RecordLock lock;
  ULERROR rc = lock.lock(ctx, name, static_cast<long long>(recordnum) * VQ_LOGRECSIZE,
                         VQ_LOGRECSIZE);
  if (!rc) rc = reopen_if_replaced(ctx, name, file);
  if (rc) return rc;
  // Checked only after the lock and the reopening, since a replaced log can be shorter than the
  // one first opened. The check also keeps a rewrite from adding records.
  if (recordnum >= file_size(file) / VQ_LOGRECSIZE) return ULERR_OPTION;
  return write_at(ctx, file, recordnum * VQ_LOGRECSIZE, image, VQ_LOGRECSIZE);
}

// The scan shared by DATA.LOG and VOICE.LOG (320-byte records): the file is
// opened for each step and closed again, the position kept in the scan.
ULERROR log_scan(HULINFO ctx, const char* name, LOGFIND* find, bool first, BYTE* image,
                 SHORT* found, SHORT (*mailbox_of)(const BYTE*), const char* userlabel) {
  *found = 0;
  ULERROR rc = UL_createfileifnotexist(ctx, name);
  if (rc) return rc;
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  // Counted anew at each step, because the file is closed in between and may have grown or shrunk.
  // A stored position that now lies beyond the end finishes the scan.
  LONG count = file_size(f.file) / VQ_LOGRECSIZE;
  if (first) find->current = static_cast<SHORT>(find->direction ? count - 1 : 0);
  char allowed[80];
  std::snprintf(allowed, sizeof allowed, "%.79s", find->letters);
  if (g_trace > 1) {
    if (!allowed[0]) UL_errdebug(ctx, "empty statusarray");
    else UL_errdebugstring(ctx, "statusarray=", allowed);
  }
  for (;;) {
    if (find->current < 0 || find->current >= count) return 0;
    LONG n = find->current;
    find->current = static_cast<SHORT>(n + (find->direction ? -1 : 1));
    if (read_at(ctx, f.file, n * VQ_LOGRECSIZE, image, VQ_LOGRECSIZE) != 0) return 0;
    if (!log_record_ok(image)) continue;
    SHORT mb = mailbox_of(image);
    // A mailbox below 1 takes the records of all mailboxes.
    if (find->mailbox >= 1) {
      tracei(ctx, 1, userlabel, mb);
      if (mb != find->mailbox) continue;
    }
    // Two different letters are tested: a 'D' at offset 14 hides the record whatever the caller
    // asked for, while the caller's set is compared with the letter at offset 161.
    SHORT status = get_char(image, 14);
    if (status == 'D') {
      char l[2] = {'D', 0};
      trace(ctx, 1, "prlog status = ", l);
      continue;
    }
    if (!letter_allowed(allowed, get_char(image, 161))) continue;
    *found = 1;
    tracei(ctx, 1, "found=", 1);
    return 0;
  }
}

// Newest-first list of up to 100 entries of one mailbox.
ULERROR log_list(HULINFO ctx, const char* name, LOGLIST* list, SHORT mailbox,
                 SHORT (*mailbox_of)(const BYTE*), void (*name_of)(const BYTE*, char*),
                 const char* label) {
  std::memset(list, 0, sizeof *list);
  UL_errdebugint(ctx, label, mailbox);
  HANDLE mem = 0;
  void* ptr = nullptr;
  // One block holds both arrays: 100 record numbers of 4 bytes take the first 400, and 100 names
  // of 80 bytes take the other 8000. A change of VQ_LISTMAX must change both figures. After
  // success the caller releases the block with free_list, even when the list is empty.
  ULERROR rc = UL_malloc(&mem, 8400, &ptr);
  if (rc) return rc;
  list->recordnums = static_cast<LONG*>(ptr);
  list->names = reinterpret_cast<char(*)[80]>(static_cast<BYTE*>(ptr) + 400);
  list->handle = mem;
  // The cleared scan has an empty letter set, so all letters pass; only records marked 'D',
  // damaged ones and those of other mailboxes are left out.
  LOGFIND find{};
  find.mailbox = mailbox;
  find.direction = 1;
  BYTE image[VQ_LOGRECSIZE];
  bool first = true;
  while (list->count < VQ_LISTMAX) {
    SHORT found = 0;
    rc = log_scan(ctx, name, &find, first, image, &found, mailbox_of, "status userid = ");
    first = false;
    if (rc || !found) break;
    list->recordnums[list->count] = static_cast<LONG>(get_num(image, 230, 10));
    name_of(image, list->names[list->count]);
    ++list->count;
  }
  UL_errdebugint(ctx, "total = ", list->count);
  // An error part of the way through discards the entries already collected, so the caller gets
  // either a usable list or a cleared one.
  if (rc) {
    UL_free(mem);
    std::memset(list, 0, sizeof *list);
  }
  return rc;
}

// Clearing the list also clears the handle, so a second call does nothing. The pointers into the
// block are invalid from here on.
void free_list(LOGLIST* list) {
  if (list->handle) UL_free(list->handle);
  std::memset(list, 0, sizeof *list);
}

}  // namespace vq

namespace {

SHORT dlog_mailbox(const BYTE* image) { return static_cast<SHORT>(get_num(image, 66, 5)); }
// At most 60 characters are taken, which fits the 80-byte name slots of log_list.
void dlog_name(const BYTE* image, char* out) { get_text(image, 81, 60, out, 80); }

ULERROR dlog_find(HULINFO ctx, SHORT network, LOGFIND* find, DLOGREC* rec, SHORT* found,
                  bool first) {
  char name[UL_PATHSIZE];
  ULERROR rc = data_log_name(ctx, network, name);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  rc = log_scan(ctx, name, find, first, image, found, dlog_mailbox, "rlog userid = ");
  if (!rc && *found) DQ_decoderlog(image, rec);
  return rc;
}

}  // namespace

// Starts a scan at the end chosen by find->direction. The caller fills in direction, mailbox and
// letters first and passes the same find on to DQ_rlogfindnext, which continues from the position
// kept there. There is no close call, since no file stays open between steps.
KOV_EXPORT ULERROR DQ_rlogfindfirst(HULINFO ctx, SHORT network, LOGFIND* find, DLOGREC* rec,
                                    SHORT* found) {
  return dlog_find(ctx, network, find, rec, found, true);
}

KOV_EXPORT ULERROR DQ_rlogfindnext(HULINFO ctx, SHORT network, LOGFIND* find, DLOGREC* rec,
                                   SHORT* found) {
  return dlog_find(ctx, network, find, rec, found, false);
}

// The whole record is encoded from rec and written at rec->recordnum, so all its fields must be
// filled, not only the status.
KOV_EXPORT ULERROR DQ_rlogchangestatus(HULINFO ctx, SHORT network, DLOGREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = data_log_name(ctx, network, name);
  if (rc) return rc;
  FileGuard f(ctx);
  rc = open_update(ctx, name, &f.file, true);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  DQ_encoderlog(rec, image);
  return write_log_image(ctx, name, f.file, rec->recordnum, image);
}

// Returns exactly the record asked for; a damaged one gives VQERR_RLOGCORRUPT instead of the next
// whole one, as FQ_rlogsearchbypos would.
KOV_EXPORT ULERROR DQ_findrecord(HULINFO ctx, SHORT network, LONG recordnum, DLOGREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = data_log_name(ctx, network, name);
  if (!rc) rc = UL_createfileifnotexist(ctx, name);
  if (rc) return rc;
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  rc = read_log_image(ctx, f.file, recordnum, image);
  if (rc) return rc;
  DQ_decoderlog(image, rec);
  return 0;
}

// Counts by building the list and freeing it again, so the result never exceeds VQ_LISTMAX. Any
// failure is reported as a count of 0 with return 0. Mailbox 0 counts the records of all
// mailboxes.
KOV_EXPORT ULERROR DQ_findnumrecvdata(HULINFO ctx, SHORT network, SHORT* count, SHORT mailbox) {
  *count = 0;
  char name[UL_PATHSIZE];
  if (data_log_name(ctx, network, name) != 0) return 0;
  LOGLIST list;
  if (log_list(ctx, name, &list, mailbox, dlog_mailbox, dlog_name, "DQ_findallopen userid = ") == 0) {
    *count = list.count;
    free_list(&list);
  }
  return 0;
}

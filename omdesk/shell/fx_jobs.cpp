// One queued fax job: the job file read, the fax sent with dialling, and the
// outcome written back into the queue record, either sent or, by the retry
// policy, put back for another try or failed. Also the call timer's nudge
// and the small kept operations of the fax jobs.
#include "fxjobs.h"
#include "cmatcmd.h"
#include "cmhooks.h"
#include "cmmodem.h"
#include "cmport.h"
#include "cmsession.h"
#include "omshell.h"
#include "omwork.h"
#include "vpfax.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Copies at most n characters of src into dst (dst holds more than n) and
// ends it there.
void copy_text(char* dst, const char* src, size_t n) {
  size_t len = strnlen(src, n);
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

FXSENDSESSION g_send = CM_sendfax;

SHORT line_number(HULINFO ctx) {
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  return line;
}

void now(TMSTRUCT* tm) { UL_tmgetstruct(tm); }

// Seconds in the 16-bit duration field.
SHORT duration_of(LONG seconds) { return static_cast<SHORT>(std::clamp<LONG>(seconds, 0, 32767)); }

// The transfer's seconds, as the session counted them.
SHORT duration() { return duration_of(CM_status.CM_elapsed); }

// At most 21 bytes of the remote id, always terminated.
void copy_remoteid(QUEUEREC* rec) {
  std::memset(rec->remoteid, 0, sizeof rec->remoteid);
  copy_text(rec->remoteid, CM_session.CM_remoteid, 21);
}

// Errors whose last two decimal digits are 70 or more are the suite's own
// failures (memory, files, the job itself), not the outcome of a call.
bool error_class(ULERROR r) { return r % 100 >= 70; }

// Marks the current record failed with the error, without a retry.
ULERROR mark_failed(HULINFO ctx, ULERROR error) {
  QUEUEREC* rec = &OM_queuerec;
  rec->board = line_number(ctx);
  rec->status = VQ_FAILED;
  rec->condcode = error;
  now(&rec->schedtime);
  return FQ_queuechangestatus(ctx, rec);
}

// Whether the far end confirmed the last page of the job being sent.
bool g_confirmed = false;
// When the send of the job began (ms).
DWORD g_sendstart = 0;

// The send session's word that the far end confirmed the job's last page:
// written into the record at once (still taken, I), so that a line that dies
// in the seconds before the outcome is written leaves a job that is recorded
// sent, not one that goes out again.
ULERROR job_confirmed(HULINFO ctx) {
  g_confirmed = true;
  QUEUEREC* rec = &OM_queuerec;
  UL_errdebug(ctx, "last page confirmed");
  rec->board = line_number(ctx);
  copy_remoteid(rec);
  // When it was confirmed and how long the send had taken: what the record
  // of a job recovered as sent shows (the outcome written later says it
  // again, from the session's own count).
  now(&rec->schedtime);
  rec->duration = duration_of(static_cast<LONG>((GetTickCount() - g_sendstart) / 1000));
  ULERROR rc = FQ_queuesetconfirmed(ctx, rec);
  if (rc) UL_errmsg(ctx, "FX_processbatch", rc);
  return rc;
}

// What cut the send off, when it was not the far end's doing: the modem
// gone from under the port, or the program ending on a second signal (its
// cancel is the user's abort). Null when the far end or the call failed.
const char* cut_off(ULERROR rc) {
  if (CM_devlost()) return "port lost - job queued again";
  if (rc == ULERR_USERABORT && OM_abortasked()) return "program ending - job queued again";
  return nullptr;
}

// A job cut off by something that is not its far end goes back to the queue
// as the job of a line that was killed does: queued, due as it was, its
// retries untouched and its pages kept. The line that is back, or the
// program's next run, sends it.
ULERROR put_back(HULINFO ctx, const char* why) {
  QUEUEREC* rec = &OM_queuerec;
  UL_errdebug(ctx, why);
  rec->status = VQ_QUEUED;
  ULERROR rc = FQ_queuechangestatus(ctx, rec);
  if (rc == 0) rc = ORM_queuechanged(ctx, rec);
  if (rc) UL_errmsg(ctx, "FX_processbatch", rc);
  return rc;
}

// The pages this read of the job rendered from its text documents: the
// entries that the job file itself does not name (read again without
// rendering, a text document is named as the text). Each attempt renders
// its own set under new names, so the set is the attempt's to remove.
std::vector<std::string> rendered_pages(HULINFO ctx, const char* jobfile, const BATCHINFO& job) {
  std::vector<std::string> pages;
  BATCHINFO named = {};
  if (FQ_batchinforead(ctx, jobfile, &named, 0) != 0) return pages;
  for (SHORT i = 0; i < job.count; ++i) {
    const BATCHENTRY& e = job.entries[i];
    bool own = false;
    for (SHORT k = 0; k < named.count && !own; ++k) own = std::strcmp(named.entries[k].filename, e.filename) == 0;
    if (!own) pages.emplace_back(e.filename);
  }
  FQ_batchinfoclose(ctx, &named);
  return pages;
}

// The note of the pages an attempt writes under new temporary names (its
// texts rendered, its pages turned into the line's sense),
// TEMP\RENDER<line>.LST: each name is added before the first byte is written
// under it, and the note goes with the pages when the attempt ends, so that
// pages a killed attempt left behind (nobody names them: the job file names
// its text and its pages, and the next attempt writes its own) go at the
// next start, whether the attempt was killed in the render, in the turn or
// in the call. One note a line, since each line runs one job at a time.
std::string render_note(HULINFO ctx) {
  char temp[UL_PATHSIZE] = "";
  if (UL_getpathname(ctx, temp, ULPATH_TEMP) != 0) return std::string();
  // A program started without a line number serves line 1 (as its
  // settings are line 1's): one note for both.
  return std::string(temp) + "RENDER" + std::to_string(std::max<SHORT>(line_number(ctx), 1)) + ".LST";
}

bool digits(const std::string& s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A name the note may hold, as the folder it is in and its plain name: in
// the installation's TEMP (where a plain name in the note also is), or on a
// network install in a mailbox's own TEMP under the network folder, and a
// name the suite draws for its temporary documents (P and seven digits),
// with a page extension or without (a rendered document, its pages from
// .001 on). Anything else read back from the note is left alone.
bool noted_name(HULINFO ctx, const std::string& line, std::string* folder, std::string* leaf) {
  const size_t slash = line.rfind('\\');
  *leaf = slash == std::string::npos ? line : line.substr(slash + 1);
  const bool page = leaf->size() == 12 && (*leaf)[8] == '.' && digits(*leaf, 9, 3);
  if ((leaf->size() != 8 && !page) || ((*leaf)[0] != 'P' && (*leaf)[0] != 'p') || !digits(*leaf, 1, 7)) return false;
  char temp[UL_PATHSIZE] = "", net[UL_PATHSIZE] = "";
  if (UL_getpathname(ctx, temp, ULPATH_TEMP) != 0) return false;
  if (slash == std::string::npos) {
    *folder = temp;
    return true;
  }
  *folder = line.substr(0, slash + 1);
  if (strcasecmp(folder->c_str(), temp) == 0) return true;
  // The network folder, MBOX and three digits, TEMP.
  if (UL_getpathname(ctx, net, ULPATH_NETPATH) != 0 || !net[0]) return false;
  const size_t n = std::strlen(net);
  return folder->size() == n + 13 && strncasecmp(folder->c_str(), net, n) == 0 &&
         strncasecmp(folder->c_str() + n, "MBOX", 4) == 0 && digits(*folder, n + 4, 3) &&
         strcasecmp(folder->c_str() + n + 7, "\\TEMP\\") == 0;
}

// The largest note an attempt could write: a name for each page a job may
// send, with room to spare.
constexpr DWORD kNoteLimit = 16ul << 20;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The reader's word that it is about to write pages under a new name: the
// name goes into the line's note first.
void note_new_pages(HULINFO ctx, const char* name) {
  const std::string note = render_note(ctx);
  HANDLE file = 0;
  if (note.empty() || UL_createfile(ctx, note.c_str(), UL_CREATE_KEEP, &file) != 0) return;
  LONG end = 0;
  if (UL_changefilepos(ctx, file, 0, 3, &end) == 0) UL_writeline(ctx, file, name);
  UL_closefile(ctx, file);
}

// The send of a queued job, with its confirmation going to the job's record.
ULERROR send_job(HULINFO ctx, BATCHINFO* job) {
  g_confirmed = false;
  g_sendstart = GetTickCount();
  ULERROR (*const before)(HULINFO) = CM_hooks.sendconfirmed;
  CM_hooks.sendconfirmed = job_confirmed;
  ULERROR rc = g_send(ctx, job);
  CM_hooks.sendconfirmed = before;
  return rc;
}

}  // namespace

FXSENDSESSION FX_setsendsession(FXSENDSESSION session) {
  FXSENDSESSION old = g_send;
  g_send = session ? session : CM_sendfax;
  return old;
}

ULERROR FX_processbatch(HULINFO ctx, QUEUEREC* rec) {
  if (rec == nullptr) return ULERR_OPTION;
  // The retry policy and the sent mark work on the engine's current record.
  if (rec != &OM_queuerec) OM_queuerec = *rec;
  QUEUEREC* cur = &OM_queuerec;
  BATCHINFO job = {};
  bool read = false;
  ULERROR rc = 0;
  std::vector<std::string> rendered;

  if (OM_global.DEBUG >= 1) UL_errdebugstring(ctx, "Processing Batch = ", cur->jobfile);
  std::memset(OM_callwork.reqid, 0, sizeof OM_callwork.reqid);
  copy_text(OM_callwork.reqid, cur->reqid, 8);
  std::memset(OM_callwork.subject, 0, sizeof OM_callwork.subject);
  copy_text(OM_callwork.subject, cur->subject, 79);
  UL_errdebugstring(ctx, "requestid = ", OM_callwork.reqid);

  UL_errdebug(ctx, "Before FQ_batchinforead");
  // A note still there is a killed attempt's: its pages go before this
  // attempt notes its own.
  FX_removekilledpages(ctx);
  const FQNEWPAGES watch = FQ_setnewpageswatch(note_new_pages);
  rc = FQ_batchinforead(ctx, cur->jobfile, &job, 1);
  FQ_setnewpageswatch(watch);
  if (rc && error_class(rc)) {
    // The suite's own passing trouble while reading (memory, a busy file,
    // a full disc for the rendered pages): the job may well be whole, so
    // it goes back to the queue and is looked at again after a period.
    ULERROR w = put_back(ctx, "job not read - job queued again");
    if (w) rc = w;
    VP_timer.tickcount = 0;
  } else if (rc) {
    // A job that can never run (its job file, a page the line cannot
    // carry, a text past the page names) fails at once, with the reader's
    // error.
    mark_failed(ctx, rc);
  } else {
    read = true;
    UL_errdebug(ctx, "After FQ_batchinforead");
    // The pages this attempt sends are the pages the renderer made of its
    // texts, not the estimate made at submission: what the record shows
    // as sent (and what a confirmed page count is held against) is the
    // pages the line carries.
    cur->totalpages = job.totalpages;
    rendered = rendered_pages(ctx, cur->jobfile, job);
    // What a session that ends before its first page leaves behind must not
    // be taken from the previous job.
    CM_status.CM_elapsed = 0;
    CM_session.CM_remoteid[0] = 0;
    rc = send_job(ctx, &job);
    if (rc == 0 || g_confirmed) {
      // A failure after the far end confirmed the last page (the abort
      // poll, the end of the call) does not undo the fax it has: the job is
      // sent, never retried, and the failure is still reported.
      const ULERROR late = rc;
      rc = FX_sentok(ctx);
      if (rc == 0) {
        FQ_batchinfoclose(ctx, &job);
        read = false;
        UL_broadcast(ctx, ORM_BATCHDONE, cur->recordnum);
        // The job is recorded as sent; a modem that no longer answers is
        // still reported.
        rc = late ? late : CM_checkmodem(ctx);
      }
    } else if (cut_off(rc)) {
      ULERROR w = FX_putbackcutoff(ctx, rc);
      if (w) rc = w;
    } else if (error_class(rc)) {
      // The suite's own passing trouble (memory, a busy file, the status
      // window), not an outcome of the call: the job was read and its pages
      // checked, so it can run; it goes back to the queue as after a
      // modem's error, its retries untouched.
      ULERROR w = put_back(ctx, "own failure - job queued again");
      if (w) rc = w;
      // Looked at again after a whole queue period, not at the next tick:
      // a trouble that lasts does not spin the line.
      VP_timer.tickcount = 0;
    } else {
      SHORT retry = 0;
      ULERROR w = FX_resubmit(ctx, static_cast<SHORT>(rc), &retry);
      if (w) rc = w;
    }
  }
  if (read) FQ_batchinfoclose(ctx, &job);
  // Whatever became of the job, the pages rendered for this attempt go: a
  // later attempt renders its own.
  for (const std::string& page : rendered) UL_unlink(page.c_str());
  UL_unlink(render_note(ctx).c_str());
  if (rec != &OM_queuerec) *rec = OM_queuerec;
  if (rc) UL_errmsg(ctx, "FX_processbatch", rc);
  return rc;
}

ULERROR FX_removekilledpages(HULINFO ctx) {
  const std::string note = render_note(ctx);
  if (note.empty()) return 0;
  SHORT exists = 0;
  UL_checkfileexist(note.c_str(), &exists);
  if (!exists) return 0;
  // What the note names, by folder: pages by their names, rendered
  // documents by theirs (each of their pages goes, whichever of them an
  // attempt killed while it removed them left). Each folder is then looked
  // through once. A note no attempt could have written (far more than the
  // pages of a job) is not read.
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> noted;
  HANDLE file = 0;
  if (UL_openreadfile(ctx, note.c_str(), 1, &file) == 0) {
    // Read whole up to the limit, whatever the note is (a link to a device
    // that never ends, a pipe): a start never waits on it.
    std::string text;
    std::vector<char> chunk(32768);
    for (WORD got = 0; text.size() <= kNoteLimit && (got = UL_read(file, chunk.data(), 32768)) > 0;)
      text.append(chunk.data(), got);
    UL_closefile(ctx, file);
    std::string folder, leaf;
    for (size_t at = 0, end = 0; text.size() <= kNoteLimit && at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!noted_name(ctx, line, &folder, &leaf)) continue;
      auto& [pages, documents] = noted[upper(folder)];
      (leaf.size() == 12 ? pages : documents).insert(upper(leaf));
    }
  }
  for (const auto& [folder, names] : noted) {
    const auto& [pages, documents] = names;
    WIN32_FIND_DATA found{};
    HANDLE h = FindFirstFile((folder + "P*.*").c_str(), &found);
    for (bool more = h != INVALID_HANDLE_VALUE; more; more = FindNextFile(h, &found) != 0) {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string leaf = upper(found.cFileName);
      const bool page = leaf.size() == 12 && leaf[8] == '.' && digits(leaf, 9, 3);
      if (!page || (!pages.count(leaf) && !documents.count(leaf.substr(0, 8)))) continue;
      UL_errdebugstring(ctx, "page of a killed attempt removed: ", (folder + leaf).c_str());
      UL_unlink((folder + found.cFileName).c_str());
    }
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
  UL_unlink(note.c_str());
  return 0;
}

ULERROR FX_putbackcutoff(HULINFO ctx, ULERROR rc) {
  const char* why = cut_off(rc);
  return why ? put_back(ctx, why) : 0;
}

ULERROR FX_putbacknotrun(HULINFO ctx, ULERROR rc) {
  if (rc == 0) return 0;
  if (const char* why = cut_off(rc)) return put_back(ctx, why);
  if (rc == ULERR_USERABORT) {
    // Ended as a run of the job ends it: cancelled by the user (no retry
    // after a cancel).
    UL_errdebuglong(ctx, "job not run, ended = ", static_cast<LONG>(rc));
    ULERROR w = mark_failed(ctx, rc);
    if (w == 0) w = ORM_queuechanged(ctx, &OM_queuerec);
    if (w) UL_errmsg(ctx, "FX_putbacknotrun", w);
    return w;
  }
  // The modem's or the line's trouble before the dial, or the suite's own
  // passing trouble: the job itself is whole, so the line's next look at
  // the queue takes it again.
  return put_back(ctx, "not run - job queued again");
}

ULERROR FX_resubmit(HULINFO ctx, SHORT error, SHORT* retry) {
  QUEUEREC* rec = &OM_queuerec;
  const ULERROR code = static_cast<ULERROR>(error);
  if (retry) *retry = 0;
  UL_errdebug(ctx, "FX_resubmit called");
  // Retries made are counted in their own field; the maximum is the job's
  // (submission puts the DIALRETRY setting there when none was given).
  const SHORT made = rec->retries < 0 ? 0 : rec->retries;
  const SHORT limit = rec->maxretries < 0 ? OM_global.DIALRETRY : rec->maxretries;
  OM_callwork.retry = made;
  ULERROR rc = 0;
  if (made < limit && code != ULERR_USERABORT) {
    UL_errdebugint(ctx, "Resubmit retry = ", made);
    now(&rec->schedtime);
    TMSTRUCT span = {};
    span.minute = static_cast<SHORT>(std::max<SHORT>(OM_global.DIALRETRYDELAY, 0));
    UL_tmaddtm(&rec->schedtime, &span);
    rec->retries = static_cast<SHORT>(made + 1);
    rec->status = VQ_RETRY;
    rec->condcode = code;
    rc = FQ_queuechangestatus(ctx, rec);
    if (rc == 0) rc = ORM_queuechanged(ctx, rec);
    if (rc == 0 && retry) *retry = 1;
  } else {
    UL_errdebugint(ctx, "No Resubmit retry = ", made);
    copy_remoteid(rec);
    rec->duration = duration();
    rec->board = line_number(ctx);
    rec->status = VQ_FAILED;
    rec->condcode = code;
    now(&rec->schedtime);
    rc = FQ_queuechangestatus(ctx, rec);
    if (rc == 0) rc = ORM_queuechanged(ctx, rec);
  }
  if (rc) UL_errmsg(ctx, "FX_resubmit", rc);
  return rc;
}

ULERROR FX_sentok(HULINFO ctx) {
  QUEUEREC* rec = &OM_queuerec;
  UL_errdebug(ctx, "FX_resubmit called");
  rec->duration = duration();
  rec->board = line_number(ctx);
  copy_remoteid(rec);
  rec->status = VQ_SENT;
  rec->condcode = 0;
  rec->pagessent = rec->totalpages;
  now(&rec->schedtime);
  ULERROR rc = FQ_queuechangestatus(ctx, rec);
  if (rc == 0) rc = ORM_queuechanged(ctx, rec);
  if (rc) UL_errmsg(ctx, "FX_sentok", rc);
  return rc;
}

ULERROR FX_triggerqueue(void) {
  VP_timer.tickcount = VP_timer.queueperiod;
  return 0;
}

// The manual fax commands need no start-up step, and the batch hook has no
// effect (nothing calls it); both answer 0.
ULERROR OM_ManualFaxInit(HULINFO) { return 0; }

ULERROR FX_batchhook(HULINFO) { return 0; }

ULERROR FX_deletesentfiles(HULINFO ctx, BATCHINFO* job) {
  if (job == nullptr) return ULERR_OPTION;
  char list[UL_PATHSIZE] = {};
  for (SHORT i = 0; i < job->count; ++i) {
    const BATCHENTRY& e = job->entries[i];
    switch (e.deletemode) {
      case 0:
        break;
      case 1:
        UL_remove(e.filename);
        break;
      case 2:
        if (list[0] == 0) UL_getpathname(ctx, list, ULPATH_FILELIST);
        UL_deletefilelistremove(ctx, list, e.filename);
        break;
      default:
        return ULERR_OPTION;
    }
  }
  return 0;
}

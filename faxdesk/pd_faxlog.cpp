// Received faxes: the counts of the current user's fax receive log that
// OMDESK shows, and the automatic printing of faxes not printed yet (print
// flag R -> B claimed -> X printed; back to R when printing fails).
#include "pd_desk.h"

#include "kovlib2.h"

#include <cstdio>
#include <cstring>

namespace {

// Searches the receive log for the current user's records, gathers record numbers into growable
// lists, and works through unprinted faxes one at a time. PD_checkfaxlog joins the two halves: it
// scans, then calls PD_autoprint if something waits and the autoprint setting is on. Each round of
// PD_autoprint opens a new search, so a round has to move its record off 'R' in the log before the
// next claim can find another. Changes to a record stay in memory until rewrite passes them to the
// log. The shared g_scanning turns a scan started during another into a no-op.
constexpr SHORT kFaxlogView = 0;    // flag[0]: R new, D deleted
constexpr SHORT kFaxlogPrint = 1;   // flag[1]: R or E not printed, B being printed, X printed
constexpr LONG kGrow = 50;
constexpr LONG kFaxlogMaxScan = 32000;  // records a scan looks at

bool g_scanning = false;

struct RecordList {
  HANDLE handle = 0;
  LONG count = 0;
  LONG room = 0;
  // Room for 50 more record numbers: the first call allocates the block,
  // later calls resize it.
  ULERROR PD_growlist() {
    ULERROR rc = 0;
    void* p = nullptr;
    DWORD bytes = static_cast<DWORD>((room + kGrow) * sizeof(LONG));
    if (!handle) rc = UL_malloc(&handle, bytes, &p);
    else rc = UL_realloc(bytes, &handle);
    if (rc != 0) return rc;
    // Raised only after the block was obtained, so a failed call leaves room at its old value and
    // add stores nothing.
    room += kGrow;
    return 0;
  }
  ULERROR add(LONG value) {
    // True for the empty list too (0 == 0), so the first add allocates; the 51st value takes room
    // from 50 to 100.
    if (count == room) {
      if (ULERROR rc = PD_growlist()) return rc;
    }
    void* p = nullptr;
    ULERROR rc = UL_getpointer(handle, &p);
    if (rc != 0) return rc;
    static_cast<LONG*>(p)[count++] = value;
    UL_freepointer(handle);
    return 0;
  }
  void release() {
    if (handle) UL_free(handle);
    *this = RecordList{};
  }
};

// Zeroing the whole structure also clears find->file, which PD_scanrlog tests before it closes the
// search.
void filter(HULINFO ctx, LOGFIND* find, const char* letters) {
  std::memset(find, 0, sizeof *find);
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  find->mailbox = static_cast<SHORT>(user);
  std::snprintf(find->letters, sizeof find->letters, "%s", letters);
}

SHORT network(HULINFO ctx) {
  SHORT net = 0;
  UL_getparm(ctx, ULPARM_NETMODE, &net);
  return net;
}

ULERROR rewrite(HULINFO ctx, RLOGREC* rec) { return FQ_rlogchangestatus(ctx, network(ctx), rec); }

// Limits a count to what a SHORT holds. Scans stop at 32000 records, so this takes effect only if
// kFaxlogMaxScan is raised above 32767.
SHORT clip(LONG v) { return static_cast<SHORT>(v > 32767 ? 32767 : v); }

// The fax's name: relative names lie in the user's receive folder.
ULERROR fax_name(HULINFO ctx, const RLOGREC* rec, char* name) {
  std::snprintf(name, UL_PATHSIZE, "%s", rec->filename);
  if (!UL_isrelative(name)) return 0;
  char dir[UL_PATHSIZE] = "";
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  ULERROR rc = FQ_getrecvdir(ctx, network(ctx), user, dir);
  if (rc != 0) return rc;
  char whole[UL_PATHSIZE * 2];
  // No separator is inserted, so dir has to end with one.
  std::snprintf(whole, sizeof whole, "%s%s", dir, rec->filename);
  std::snprintf(name, UL_PATHSIZE, "%s", whole);
  return 0;
}

}  // namespace

// On success the caller owns each list it asked for and frees it with UL_free; a handle stays 0
// when its list is empty. The block can have spare room, so only the matching count tells how many
// entries are valid. On failure the counts and handles are all 0.
KOV_EXPORT ULERROR PD_scanrlog(HULINFO ctx, SHORT* total, SHORT* newcount, SHORT* toprint, HANDLE* all,
                               HANDLE* newlist, HANDLE* printlist) {
  *total = *newcount = *toprint = 0;
  if (all) *all = 0;
  if (newlist) *newlist = 0;
  if (printlist) *printlist = 0;
  // A nested call returns success with zero counts, which looks the same to the caller as an empty
  // log.
  if (g_scanning) return 0;
  g_scanning = true;
  LOGFIND find;
  filter(ctx, &find, "RPE");
  RecordList lall, lnew, lprint;
  UL_showhourglass(ctx, -1);
  ULERROR rc = FQ_rlogfindopen(ctx, network(ctx), &find);
  for (LONG n = 0; rc == 0 && n < kFaxlogMaxScan; ++n) {
    RLOGREC r;
    SHORT found = 0;
    rc = FQ_rlogfindnext(ctx, &find, &r, &found);
    if (rc != 0 || !found) break;
    if (r.pages != 0 && r.flag[kFaxlogView] != 'D') {
      rc = lall.add(r.recordnum);
      // A record flagged 'R' and 'X' counts in the total and as new, but not for printing. One
      // with status 'E' is never new, yet can still count for printing.
      if (rc == 0 && r.flag[kFaxlogView] == 'R' && r.status != 'E') rc = lnew.add(r.recordnum);
      if (rc == 0 && (r.flag[kFaxlogPrint] == 'R' || r.flag[kFaxlogPrint] == 'E')) rc = lprint.add(r.recordnum);
    }
    UL_keyabort(ctx);
  }
  if (find.file) FQ_rlogfindclose(ctx, &find);
  UL_showhourglass(ctx, 1);
  if (rc != 0) {
    lall.release();
    lnew.release();
    lprint.release();
  } else {
    *total = clip(lall.count);
    *newcount = clip(lnew.count);
    *toprint = clip(lprint.count);
    if (all) *all = lall.handle; else lall.release();
    if (newlist) *newlist = lnew.handle; else lnew.release();
    if (printlist) *printlist = lprint.handle; else lprint.release();
  }
  g_scanning = false;
  return rc;
}

// newcount stays -1 if the scan fails, and total is then left untouched. The counts are taken
// before any printing, and an error from PD_autoprint is returned with them already filled in.
KOV_EXPORT ULERROR PD_checkfaxlog(HULINFO ctx, SHORT* newcount, SHORT* total) {
  *newcount = -1;
  UL_errdebug(ctx, "PD_checkfaxlog called");
  SHORT t = 0, n = 0, p = 0;
  HANDLE a = 0, b = 0, c = 0;
  ULERROR rc = PD_scanrlog(ctx, &t, &n, &p, &a, &b, &c);
  if (rc != 0) return rc;
  *newcount = n;
  *total = t;
  if (p != 0 && PD_state().autoprint) rc = PD_autoprint(ctx);
  for (HANDLE h : {a, b, c})
    if (h) UL_free(h);
  return rc;
}

// Finds the first record with pages whose chosen flag is 'R', and sets that flag to value. With
// value 0 the log is not rewritten, so the same record would be found again. When nothing matches,
// the result is 0 and recordnum is -1, which is how PD_autoprint knows to stop.
KOV_EXPORT ULERROR PD_rlogclaimnext(HULINFO ctx, SHORT which, SHORT value, RLOGREC* rec) {
  LOGFIND find;
  filter(ctx, &find, "RPN");
  ULERROR rc = FQ_rlogfindopen(ctx, network(ctx), &find);
  if (rc != 0) return rc;
  bool chosen = false;
  for (LONG n = 0; n < kFaxlogMaxScan; ++n) {
    SHORT found = 0;
    rc = FQ_rlogfindnext(ctx, &find, rec, &found);
    if (rc != 0 || !found) break;
    if (rec->pages <= 0) continue;
    const SHORT flag = which == 1 ? kFaxlogView : kFaxlogPrint;
    if (rec->flag[flag] == 'R') {
      chosen = true;
      rec->flag[flag] = value;
      break;
    }
  }
  FQ_rlogfindclose(ctx, &find);
  if (rc != 0) return rc;
  if (!chosen) {
    std::memset(rec, 0, sizeof *rec);
    rec->recordnum = -1;
    return 0;
  }
  return value != 0 ? rewrite(ctx, rec) : 0;
}

KOV_EXPORT ULERROR PD_printrlogfax(HULINFO ctx, const RLOGREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = fax_name(ctx, rec, name);
  if (rc != 0) return rc;
  char first[UL_PATHSIZE];
  rc = UL_getpageext(ctx, first, name, 1);
  if (rc == 0) rc = UL_makeabsolute(ctx, first);
  if (rc != 0) return rc;
  SHORT exists = 0;
  UL_checkfileexist(first, &exists);
  if (!exists) {
    // Nothing to print: the fax is marked printed, and the trace says why.
    UL_errsavemsg(ctx, ULERR_OPENREAD, first);
    UL_errdebugstring(ctx, "PD_printrlogfax: 13102 Cannot open file ", first);
    return 0;
  }
  return L2_printfax(ctx, first, rec->pages, 0);
}

// Pages are separate files numbered from 1. The result of UL_remove is ignored, so a page that
// cannot be removed does not keep the later ones from being tried.
KOV_EXPORT ULERROR PD_deletefaxpages(HULINFO ctx, const char* name, SHORT pages) {
  for (SHORT n = 1; n <= pages; ++n) {
    char page[UL_PATHSIZE];
    ULERROR rc = UL_getpageext(ctx, page, name, n);
    if (rc == 0) rc = UL_makeabsolute(ctx, page);
    if (rc != 0) return rc;
    UL_remove(page);
  }
  return 0;
}

KOV_EXPORT ULERROR PD_autoprint(HULINFO ctx) {
  RLOGREC rec;
  ULERROR rc = PD_rlogclaimnext(ctx, 2, 'B', &rec);
  for (LONG n = 0; rc == 0 && rec.recordnum >= 0 && n < kFaxlogMaxScan; ++n) {
    rc = PD_printrlogfax(ctx, &rec);
    if (rc == 0 && PD_state().deleteautoprint) {
      rec.status = 'D';
      char name[UL_PATHSIZE];
      rc = fax_name(ctx, &rec, name);
      if (rc == 0) rc = PD_deletefaxpages(ctx, name, rec.pages);
    }
    if (rc != 0) break;
    // Set only after printing, and any deletion of pages, succeeded; the same rewrite also stores
    // status 'D' when the pages were deleted.
    rec.flag[kFaxlogPrint] = 'X';
    rc = rewrite(ctx, &rec);
    if (rc != 0) break;
    rc = PD_rlogclaimnext(ctx, 2, 'B', &rec);
  }
  if (rc != 0 && rec.recordnum >= 0 && rec.flag[kFaxlogPrint] == 'B') {
    rec.flag[kFaxlogPrint] = 'R';
    // The result is dropped so that the caller gets the error that ended the loop.
    rewrite(ctx, &rec);
  }
  return rc;
}

// Exported for the viewer, which keeps its own walk of the log.
KOV_EXPORT ULERROR PD_rloggetfirstfax(HULINFO, LONG, LONG) { return 0; }
KOV_EXPORT ULERROR PD_rloggetnextfax(HULINFO, LONG, LONG) { return 0; }
KOV_EXPORT ULERROR PD_wndfaxlog(HULINFO, LONG) { return 0; }

// The outgoing queue seen from the main window and on paper: the cheap poll
// that recounts the queue only when its file changed, and the printed queue
// listing (report definition "FAX QUEUE").
#include "pd_desk.h"

#include "dp_display.h"
#include "kovlib2.h"
#include "pd_report.h"

#include <cstdio>
#include <string>

namespace {

constexpr WORD kQueueReport = 2008;     // "FAX QUEUE"
constexpr LONG kQueuepollMaxScan = 100000;       // a scan reads at most this many records

// The poll's own state: the queue file's time last seen and the counts.
struct QueueCounts {
  // False until the first PD_checkqueue call, which resets the record.
  bool started = false;
  TMSTRUCT seen{};
  SHORT total = 0, sent = 0, failed = 0, held = 0, queued = 0;
};
QueueCounts g_poll;

// These states are left out of all counts. PD_printqueue skips only 'D', so the listing can have
// more rows than the total.
bool removed(SHORT status) { return status == 'D' || status == 'a' || status == 'e'; }

// The destructor undoes the hourglass on each return path of count_queue, early errors included.
struct HourglassNested {
  HULINFO ctx;
  explicit HourglassNested(HULINFO c) : ctx(c) { DP_showhourglass(ctx, -1); }
  ~HourglassNested() { DP_showhourglass(ctx, 1); }
};

// Counts into a local record and hands the figures over only after the scan ended without error,
// so a failure keeps the previous counts.
ULERROR count_queue(HULINFO ctx, QueueCounts* c) {
  HourglassNested busy(ctx);
  QueueCounts n;
  QUEUEFIND find{};
  ULERROR rc = FQ_queuefindopen(ctx, &find);
  if (rc != 0) return rc;
  for (LONG i = 0; i < kQueuepollMaxScan; ++i) {
    QUEUEREC r;
    SHORT found = 0;
    rc = FQ_queuefindnext(ctx, &find, &r, &found);
    if (rc != 0 || !found) break;
    UL_keyabort(ctx);
    if (removed(r.status)) continue;
    // The total takes in each record not removed, whatever its status, so it can exceed the sum of
    // the other counts.
    ++n.total;
    if (r.status == VQ_SENT) ++n.sent;
    if (r.status == 'A' || r.status == 'E') ++n.failed;
    if (r.status == 'U') ++n.held;
    if (r.status == 'Q' || r.status == 'W') ++n.queued;
  }
  FQ_queuefindclose(ctx, &find);
  if (rc != 0) return rc;
  // Copied one by one: n still has the default seen and started, and assigning it whole would wipe
  // the remembered file time.
  c->total = n.total, c->sent = n.sent, c->failed = n.failed, c->held = n.held, c->queued = n.queued;
  return 0;
}

std::string queuepoll_number_of(HULINFO ctx, const char* dial) {
  char prefix[80] = "", suffix[80] = "", number[80] = "";
  PD_decodephonenum(ctx, dial, prefix, suffix, number);
  return number;
}

}  // namespace

// When the queue file hasn't changed, *total is -1 and the other three outputs aren't written, so
// callers must test *total first.
KOV_EXPORT ULERROR PD_checkqueue(HULINFO ctx, SHORT, SHORT* total, SHORT* sent, SHORT* failed, SHORT* held) {
  if (!g_poll.started) {
    g_poll = QueueCounts{};
    g_poll.started = true;
  }
  SHORT changed = 0;
  ULERROR rc = FQ_queuecheckchange(ctx, &g_poll.seen, &changed);
  if (rc != 0) return rc;
  if (!changed) {
    *total = -1;
    return 0;
  }
  if ((rc = count_queue(ctx, &g_poll)) != 0) return rc;
  *total = g_poll.total;
  *sent = g_poll.sent;
  *failed = g_poll.failed;
  *held = g_poll.held;
  return 0;
}

KOV_EXPORT ULERROR PD_printqueue(HULINFO ctx) {
  char temp[UL_PATHSIZE] = "", name[80] = "";
  ULERROR rc = UL_getpathname(ctx, temp, ULPATH_TEMPFILE);
  if (rc == 0) rc = UL_loadmessage(ctx, name, "KOVLANG.DLL", kQueueReport);
  if (rc != 0) return rc;
  REPORTCTX rp{};
  if ((rc = PD_reportopen(ctx, temp, name, &rp)) != 0) {
    UL_unlink(temp);
    return rc;
  }
  QUEUEFIND find{};
  rc = FQ_queuefindopen(ctx, &find);
  // The scan also ends when a row can't be written, since rc is part of the condition.
  for (LONG i = 0; rc == 0 && i < kQueuepollMaxScan; ++i) {
    QUEUEREC r;
    SHORT found = 0;
    rc = FQ_queuefindnext(ctx, &find, &r, &found);
    if (rc != 0 || !found) break;
    if (r.status == 'D') continue;
    char when[40] = "", status[24] = "";
    UL_tmstructto24(when, &r.schedtime);
    FQ_queuegetstatusdesc(ctx, r.status, status);
    // The strings live in this array so that the pointers collected in fields stay valid through
    // PD_reportwrite. Their order is the field order of the report, so it must match the
    // definition.
    const std::string v[11] = {r.reqid, queuepoll_number_of(ctx, r.faxnumber), when, status, std::to_string(r.totalpages),
                               r.from, std::to_string(r.duration), r.userreqid, r.to, std::to_string(r.board),
                               r.subject};
    const char* fields[11];
    for (int k = 0; k < 11; ++k) fields[k] = v[k].c_str();
    rc = PD_reportwrite(ctx, &rp, nullptr, 0, 11, fields);
  }
  // The scan may never have opened; find starts zeroed, and its file member tells whether there is
  // something to close.
  if (find.file) FQ_queuefindclose(ctx, &find);
  // The report is closed after a failure too, but its own error counts only if nothing failed
  // before. Closing comes before printing, which reads the same file.
  ULERROR closed = PD_reportclose(ctx, &rp);
  if (rc == 0) rc = closed;
  if (rc == 0 && (rp.flags & RPFLAG_PRINT)) rc = L2_printtext(ctx, temp, 0);
  UL_unlink(temp);
  return rc;
}

// The manual send: the working folder's documents made into one numbered
// set of fax page files (texts rendered, fax pages copied), which OMDESK
// then sends on a call set up by hand. And the manual receive's request.
#include "pd_desk.h"
#include "ormmsg.h"

#include "fi_convert.h"
#include "kovlib2.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kNoDocument = 2050, kManualNotG3 = 2091, kReady = 2111, kConverting = 2112, kPreparing = 2115;

// Returns a string by value, so the c_str() taken in a call's argument list lives until that call
// returns. The load's result is dropped; the buffer starts out empty.
std::string lang(HULINFO ctx, UINT id) {
  char text[256] = "";
  UL_loadmessage(ctx, text, "KOVLANG.DLL", id);
  return text;
}

}  // namespace

// Pages are numbered from 1 to count, so a count of 0 removes nothing. The result is always 0.
KOV_EXPORT ULERROR PD_deletepagefiles(HULINFO ctx, const char* name, SHORT count) {
  for (SHORT n = 1; n <= count; ++n) {
    char page[UL_PATHSIZE];
    if (UL_getpageext(ctx, page, name, n) == 0) UL_unlink(page);
  }
  return 0;
}

KOV_EXPORT ULERROR PD_preparepages(HULINFO ctx, const char* document, const char* first, SHORT type,
                                   SHORT sofar, SHORT* made) {
  *made = 0;
  // Only type 2 is rendered as text. Any other document is copied to first as a single page, and
  // sofar plays no part.
  if (type != 2) {
    SHORT percent = 0;
    UX_updatemessage(ctx, 3, &percent, 0);
    ULERROR rc = UL_copyfile(ctx, first, document);
    if (rc != 0) return rc;
    percent = 100;
    UX_updatemessage(ctx, 3, &percent, 0);
    *made = 1;
    return 0;
  }
  char temp[UL_PATHSIZE];
  ULERROR rc = UX_getlocaltempfile(ctx, temp, 0);
  if (rc != 0) return rc;
  TIFFINFO info;
  UL_deftiff(&info);
  SHORT count = 0;
  rc = FI_texttobitmap(ctx, document, temp, &info, &count, 2);
  // Runs even when rendering or copying has failed, so the rendered pages already counted are
  // still removed. With sofar 3 and two rendered pages, the copies become pages 4 and 5.
  for (SHORT j = 1; j <= count; ++j) {
    char rendered[UL_PATHSIZE], page[UL_PATHSIZE];
    if (UL_getpageext(ctx, rendered, temp, j) != 0) break;
    if (rc == 0) rc = UL_getpageext(ctx, page, first, static_cast<SHORT>(sofar + j));
    if (rc == 0) rc = UL_copyfile(ctx, page, rendered);
    UL_unlink(rendered);
    if (rc == 0) *made = j;
  }
  return rc;
}

// A failure removes exactly the pages this send made.
KOV_EXPORT ULERROR PD_manualsend(HULINFO ctx, char* name, SHORT* pages, SHORT noquestion) {
  *pages = 0;
  SHORT count = 0;
  ULERROR rc = L2_getvalue(ctx, &count);
  if (rc != 0) return rc;
  // An empty folder shows a message and returns 0 with *pages at 0, so callers must test the page
  // count as well as the result.
  if (count <= 0) {
    UL_displaymessage(ctx, "KOVLANG.DLL", kNoDocument);
    return 0;
  }
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  rc = UX_openkeyabort(ctx, lang(ctx, kPreparing).c_str(), lang(ctx, kConverting).c_str(), static_cast<HWND>(main));
  if (rc != 0) return rc;
  // The loop moves the folder's current document; its position is kept here and restored before
  // returning.
  SHORT keep = 0;
  L2_queryfolder(ctx, 3, &keep);
  char base[UL_PATHSIZE] = "", last[UL_PATHSIZE] = "";
  rc = UL_getpathname(ctx, base, ULPATH_TEMPFILE);
  SHORT total = 0;
  bool dropped = false;
  for (SHORT k = 1; rc == 0 && k <= count; ++k) {
    char doc[80] = "";
    SHORT type = 0, n = 0;
    rc = L2_gotodoc(ctx, k);
    if (rc == 0) rc = L2_currentname(ctx, doc);
    if (rc == 0) rc = L2_queryfolder(ctx, 6, &type);
    if (rc != 0) break;
    if (PD_checkdocument(ctx, doc, type, &n, nullptr, nullptr) != 0) {
      if (PD_askcontinue(ctx, kManualNotG3)) continue;
      // Declining to continue isn't an error: the pages made so far are deleted and the result is
      // 0 with *pages still 0.
      dropped = true;
      break;
    }
    UX_updatemessage(ctx, 2, doc, 0);
    char first[UL_PATHSIZE];
    rc = UL_getpageext(ctx, first, base, static_cast<SHORT>(total + 1));
    SHORT made = 0;
    if (rc == 0) rc = PD_preparepages(ctx, doc, first, type, total, &made);
    // Added before rc is tested, so pages from a document that failed midway are included in the
    // clean-up.
    total = static_cast<SHORT>(total + made);
    if (rc == 0) std::snprintf(last, sizeof last, "%s", first);
    // Polled once per document, so an abort takes effect after the current one is done.
    if (rc == 0 && UX_keyabort(ctx, KEYABORT_POLL) == ULERR_USERABORT) rc = ULERR_USERABORT;
  }
  UX_keyabort(ctx, KEYABORT_CLOSE);
  if (rc == 0 && !dropped && !noquestion && !PD_askcontinue(ctx, kReady)) rc = ULERR_USERABORT;
  if (keep > 0) L2_gotodoc(ctx, keep);
  if (rc != 0 || dropped) {
    PD_deletepagefiles(ctx, base, total);
    return rc;
  }
  std::snprintf(name, 80, "%s", last[0] ? last : base);
  *pages = total;
  return 0;
}

// Only posts the request and returns 0 at once; it doesn't wait for the reception.
KOV_EXPORT ULERROR PD_manualrecv(HULINFO ctx) {
  UL_postclassmsg(ctx, ORM_TASKCLASS, ORM_MANUALRECV, 0, 0);
  return 0;
}

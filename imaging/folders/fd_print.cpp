// KOVFD: printing the folder's documents, a numbered page set or one file,
// through the print jobs of KOVLIB1.
#include "fd_internal.h"

#include <cstdio>
#include <string>

using namespace fd;

namespace {

// Each entry point may be null on its own, so all five are tested before a job is opened; the page
// loops then call them unchecked.
bool can_print(const Links& l) { return l.propen && l.startjob && l.endjob && l.imagefile && l.textfile; }

ULERROR print_file(HULINFO ctx, HDC job, const char* name, SHORT kind, HWND window) {
  const Links& l = links();
  return kind == FD_KIND_FAX ? l.imagefile(ctx, job, name, 1, window) : l.textfile(ctx, job, name, 1, window);
}

}  // namespace

KOV_EXPORT ULERROR FD_prfolder(HULINFO ctx, SHORT copies, SHORT first, SHORT last, HWND window) {
  UTLIST* l = list();
  if (!l || l->count == 0) return FDERR_NOSELECTION;
  const Links& p = links();
  if (!can_print(p)) return ULERR_NOTBUILT;
  // entry_at moves the list's cursor, so the user's position is kept here and put back after the
  // job.
  SHORT keep = position();
  ULERROR rc = p.propen(ctx);
  HDC job = 0;
  if (rc == 0) rc = p.startjob(ctx, &job, "");
  if (rc) return rc;
  // The range is clamped to the list: 0 to 99 with 5 entries becomes 1 to 5. If first still
  // exceeds last, no page is printed, but the job is opened and ended.
  if (first < 1) first = 1;
  if (last > l->count) last = l->count;
  // Copies come out collated: two copies of entries 1 to 3 print as 1 2 3 1 2 3.
  for (SHORT c = 0; rc == 0 && c < copies; ++c)
    for (SHORT i = first; rc == 0 && i <= last; ++i) {
      FDENTRY e{};
      if (!entry_at(ctx, i, &e)) {
        rc = ULERR_SYSTEM;
        break;
      }
      rc = print_file(ctx, job, e.name, e.kind, window);
      if (rc) break;
      // Marked only after the page printed. update_entry changes the current item, which is this
      // one because entry_at has just moved the cursor here.
      e.flags |= FDF_PRINTED;
      update_entry(ctx, &e);
      state().modified = true;
    }
  // Once started, the job is ended even when a page failed; the page's error takes precedence over
  // the one from ending the job.
  ULERROR end = p.endjob(ctx, job);
  if (keep > 0) entry_at(ctx, keep, nullptr);
  update_current(ctx);
  return rc ? rc : end;
}

KOV_EXPORT ULERROR FD_prsdoc(HULINFO ctx, HWND window) {
  UTLIST* l = list();
  if (!l || l->count == 0) return FDERR_NOSELECTION;
  const Links& p = links();
  if (!p.question2) return ULERR_NOTBUILT;
  // The question starts with one copy of the whole list, pages 1 to count, and whatever it leaves
  // in the request goes to FD_prfolder.
  PRREQUEST request = {1, 1, l->count};
  SHORT cancelled = 1;
  ULERROR rc = p.question2(ctx, &request, &cancelled);
  if (rc == 0 && !cancelled) rc = FD_prfolder(ctx, request.copies, request.frompage, request.topage, window);
  HWND w = window;
  if (!w) {
    DWORD v = 0;
    UL_gethandle(ctx, &v, ULSLOT_DLGPARENT);
    w = static_cast<HWND>(v);
  }
  if (window_ok(w)) InvalidateRect(w, nullptr, TRUE);
  // An abort by the user is a normal outcome here, so callers see success.
  return rc == ULERR_USERABORT ? 0 : rc;
}

// The last page comes before the first in the parameter list, so swapped arguments would print
// nothing.
KOV_EXPORT ULERROR FD_prdoc(HULINFO ctx, const char* name, SHORT last, SHORT first, SHORT, HWND window) {
  if (!name || !*name) return ULERR_OPTION;
  const Links& p = links();
  if (!can_print(p)) return ULERR_NOTBUILT;
  std::string base = name;
  size_t dot = base.find_last_of('.'), slash = base.find_last_of('\\');
  // Only a dot after the last backslash starts an extension: C:\A.B\DOC stays whole, while DOC.004
  // becomes DOC.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  ULERROR rc = p.propen(ctx);
  HDC job = 0;
  if (rc == 0) rc = p.startjob(ctx, &job, "");
  if (rc) return rc;
  for (SHORT n = first; rc == 0 && n <= last; ++n) {
    char page[UL_PATHSIZE];
    // Page numbers are padded to three digits, so base DOC and page 7 give DOC.007.
    std::snprintf(page, sizeof page, "%s.%03d", base.c_str(), n);
    SHORT kind = 0;
    UL_checkfile(ctx, page, &kind);
    // Any kind other than fax is printed as text.
    rc = print_file(ctx, job, page, kind == FD_KIND_FAX ? FD_KIND_FAX : FD_KIND_TEXT, window);
  }
  ULERROR end = p.endjob(ctx, job);
  return rc ? rc : end;
}

KOV_EXPORT ULERROR FD_prdosname(HULINFO ctx, const char* name, SHORT noquestion, HWND window) {
  const Links& p = links();
  if (!p.dosname) return ULERR_NOTBUILT;
  if (!noquestion) {
    if (!p.question2) return ULERR_NOTBUILT;
    PRREQUEST request = {1, 1, 1};
    SHORT cancelled = 1;
    ULERROR rc = p.question2(ctx, &request, &cancelled);
    if (rc == ULERR_USERABORT || cancelled) return 0;
    if (rc) return rc;
  }
  return p.dosname(ctx, name, 1, window);
}

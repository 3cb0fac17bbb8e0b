// Actions on a queued fax: its pages copied to a new set of page files, so
// that the job's own files stay untouched, then added to the folder, shown
// or saved; and the line-state test of the queue window.
#include "pd_desk.h"

#include "dp_display.h"
#include "kovbd.h"
#include "kovlib2.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

KOV_EXPORT ULERROR PD_copyqueuefax(HULINFO ctx, const QUEUEREC* rec, char* name, SHORT* pages) {
  *pages = 0;
  name[0] = 0;
  char job[UL_PATHSIZE];
  std::snprintf(job, sizeof job, "%s", rec->jobfile);
  ULERROR rc = UL_makeabsolute(ctx, job);
  BATCHINFO info{};
  if (rc == 0) rc = FQ_batchinforead(ctx, job, &info, 0);
  if (rc != 0) return rc;
  char base[UL_PATHSIZE];
  rc = UL_getpathname(ctx, base, ULPATH_TEMPFILE);
  SHORT n = 0;
  const char* previous = nullptr;
  for (SHORT i = 0; rc == 0 && i < info.count && info.entries; ++i) {
    const char* file = info.entries[i].filename;
    SHORT exists = 0;
    UL_checkfileexist(file, &exists);
    if (!exists) break;  // the copy ends at the first missing page
    if (previous && strcasecmp(previous, file) == 0) continue;
    previous = file;
    char page[UL_PATHSIZE];
    rc = UL_getpageext(ctx, page, base, static_cast<SHORT>(n + 1));
    if (rc == 0) rc = UL_copyfile(ctx, page, file);
    if (rc == 0) ++n;
  }
  FQ_batchinfoclose(ctx, &info);
  if (rc != 0) return rc;
  *pages = n;
  return UL_getpageext(ctx, name, base, 1);
}

KOV_EXPORT ULERROR PD_addqueuetofolder(HULINFO ctx, const QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  SHORT pages = 0;
  ULERROR rc = PD_copyqueuefax(ctx, rec, name, &pages);
  if (rc == 0) rc = L2_addfile(ctx, name, pages, 1);
  if (rc != 0) UL_errmsg(ctx, "PD_addqueuetofolder", rc);
  return rc;
}

KOV_EXPORT ULERROR PD_viewfax(HULINFO ctx, HWND parent, const QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  SHORT pages = 0;
  ULERROR rc = PD_copyqueuefax(ctx, rec, name, &pages);
  HWND view = 0;
  if (rc == 0)
    rc = DISP_Files(ctx, parent, name, pages, rec->jobfile, 0, 0, static_cast<SHORT>(GetSystemMetrics(SM_CXSCREEN)),
                    static_cast<SHORT>(GetSystemMetrics(SM_CYSCREEN)), &view);
  if (rc != 0) UL_errmsg(ctx, "PD_viewfax", rc);
  return rc;
}

// The copies are the user's to save: once saved (or not) they are removed.
KOV_EXPORT ULERROR PD_savefax(HULINFO ctx, HWND parent, const QUEUEREC* rec) {
  char name[UL_PATHSIZE];
  SHORT pages = 0;
  ULERROR rc = PD_copyqueuefax(ctx, rec, name, &pages);
  if (rc == 0 && pages > 0) {
    std::vector<char> names(static_cast<size_t>(pages) * 81, '\0');
    for (SHORT p = 1; p <= pages; ++p) UL_getpageext(ctx, &names[static_cast<size_t>(p - 1) * 81], name, p);
    rc = L2_savefiles(ctx, parent, names.data(), pages, "", "", 2);
    for (SHORT p = 1; p <= pages; ++p) UL_remove(&names[static_cast<size_t>(p - 1) * 81]);
  }
  if (rc != 0 && PD_state().tracelevel > 1) UL_errmsg(ctx, "PD_savefax", rc);
  return rc;
}

KOV_EXPORT SHORT PD_checklinestate(HULINFO ctx) {
  WORD state = 0;
  BD_readitem(ctx, BD_LINESTATE, 1, &state);
  return state == 0 || state == 4 ? 0 : 1;
}

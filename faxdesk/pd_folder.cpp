// The documents of the working folder as the documents of a send: each is
// checked, copied out of the user's folders into TEMP, and listed; and the
// whole folder faxed to several numbers.
#include "pd_desk.h"

#include "kovlib2.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kNotG3 = 2091;   // "Cannot fax file, format not compatible to G3, ..."
constexpr ULERROR kNoDocuments = 34111;  // "No selected documents"

// The current document of the folder, put back when a walk is done.
struct KeepCurrent {
  HULINFO ctx;
  SHORT position = 0;
  explicit KeepCurrent(HULINFO c) : ctx(c) { L2_queryfolder(ctx, 3, &position); }
  ~KeepCurrent() {
    if (position > 0) L2_gotodoc(ctx, position);
  }
};

}  // namespace

bool PD_askcontinue(HULINFO ctx, UINT text) {
  SHORT answer = 1;
  return UL_messagebox(ctx, "KOVLANG.DLL", text, &answer) == 0 && answer == 0;
}

KOV_EXPORT ULERROR PD_addfolderfiles(HULINFO ctx, const PDSENDPARM*, PDFILEENTRY* list, SHORT position,
                                     SHORT* added) {
  *added = 0;
  SHORT count = 0;
  ULERROR rc = L2_getvalue(ctx, &count);
  if (rc != 0 || count <= 0) return rc;
  UL_showhourglass(ctx, -1);
  KeepCurrent keep(ctx);
  SHORT made = 0;
  std::vector<std::string> copies;
  for (SHORT k = 1; k <= count; ++k) {
    char name[80] = "";
    SHORT type = 0;
    rc = L2_gotodoc(ctx, k);
    if (rc == 0) rc = L2_currentname(ctx, name);
    if (rc == 0) rc = L2_queryfolder(ctx, 6, &type);
    if (rc != 0) break;
    SHORT pages = 0;
    if (PD_checkdocument(ctx, name, type, &pages, nullptr, nullptr) != 0) {
      if (PD_askcontinue(ctx, kNotG3)) continue;
      // No: the folder's part of the send is dropped whole, with its copies.
      for (const std::string& c : copies) UL_remove(c.c_str());
      made = 0;
      break;
    }
    if (position >= PD_MAXFILES) {
      rc = ULERR_OPTION;
      break;
    }
    PDFILEENTRY& e = list[position];
    e.type = type;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    SHORT copied = 0;
    rc = PD_makecopy(ctx, e.name, k, &copied);
    if (rc != 0) break;
    if (copied) copies.push_back(PD_copiedname(e.name));
    ++position;
    ++made;
  }
  UL_showhourglass(ctx, 1);
  if (rc == 0) *added = made;
  return rc;
}

// Unlike the send dialog, no cover page. An empty folder sends nothing; for
// several numbers the documents are shared, so their deletion is left to
// delfile.lis and the jobs carry DELETE 0.
KOV_EXPORT ULERROR PD_faxfolder(HULINFO ctx, const char* const* numbers, SHORT count, PDSENDPARM* parm) {
  std::vector<PDFILEENTRY> list(PD_MAXFILES);
  list[0].type = -1;
  SHORT added = 0;
  ULERROR rc = PD_addfolderfiles(ctx, parm, list.data(), 0, &added);
  if (rc != 0) return rc;
  if (added == 0) {
    UL_errdebug(ctx, "PD_faxfolder: no document to send");
    return kNoDocuments;
  }
  PDSENDPARM p = *parm;
  if (count > 1) p.deleteafter = 0;
  UL_showhourglass(ctx, -1);
  for (SHORT i = 0; rc == 0 && i < count; ++i) rc = PD_sendfax(ctx, list.data(), added, numbers[i], &p);
  parm->jobid = p.jobid;
  if (rc == 0) rc = PD_delfileaddlist(ctx, list.data(), added, 0, count);
  UL_showhourglass(ctx, 1);
  PD_postqueuechanged(ctx);
  return rc;
}

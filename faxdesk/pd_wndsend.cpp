// The whole send from the desk: the send dialog, a cover page per
// recipient, the folder's documents, one job per recipient; and the two
// ways into it for the working folder.
#include "pd_senddlg.h"

#include "kovlib2.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs one complete send: the dialog fills the send parameters and the recipient list, the files
// are gathered once into an array, and a loop then makes one job per recipient from that array.
// When a cover is sent it occupies element 0 and is made anew for each recipient, while the
// folder's documents behind it are shared by all jobs. Errors travel in rc past the remaining
// steps, so the clean-up at the end runs once the dialog has been called.
constexpr UINT kNothingToSend = 2223;

// The documents registered so far are released when the send fails.
struct Work {
  std::vector<PDFILEENTRY> list = std::vector<PDFILEENTRY>(PD_MAXFILES);
  PDENTRY entry{};
  PDSENDPARM parm{};
  char cover[UL_PATHSIZE] = "";
};

}  // namespace

KOV_EXPORT ULERROR PD_entrytocover(HULINFO, const PDENTRY* entry, PDCOVERINFO* cover) {
  if (entry->name[0] == '\0') return 0;
  std::snprintf(cover->to[0], sizeof cover->to[0], "%s", entry->name);
  std::snprintf(cover->to[1], sizeof cover->to[1], "%s", entry->company);
  std::snprintf(cover->to[2], sizeof cover->to[2], "%s", entry->voice);
  std::snprintf(cover->to[3], sizeof cover->to[3], "%s", entry->fax);
  return 0;
}

KOV_EXPORT ULERROR PD_wndsend(HULINFO ctx, SHORT mode) {
  PDSTATE& st = PD_state();
  st.firstrecipient[0] = '\0';
  auto w = std::make_unique<Work>();
  SHORT documents = 0;
  ULERROR rc = L2_getvalue(ctx, &documents);
  if (rc != 0) return rc;
  PDSENDPARM& p = w->parm;
  std::snprintf(p.sender, sizeof p.sender, "%.32s", PD_settings()->username);
  // This copies the note pointer, not the note, so both covers refer to one block until the dialog
  // changes it. The comparisons before each UL_free of a note rely on that.
  p.cover = st.cover;
  SHORT recipients = 0, attach = 0, count = 0;
  bool sent = false;
  rc = PD_getphoneopen(ctx, &p, mode, &recipients, &attach);
  // An empty recipient list is treated like a cancelled dialog.
  if (rc == 0 && recipients <= 0) rc = PDERR_USERABORT;
  if (rc == 0) {
    if (p.sendcover) {
      rc = UL_getpathname(ctx, w->cover, ULPATH_TEMPFILE);
      count = 1;
      // The cover data chosen now is proposed next time; its note block
      // goes with it.
      if (st.cover.note && st.cover.note != p.cover.note) UL_free(st.cover.note);
      st.cover = p.cover;
    }
  }
  if (rc == 0 && (attach || documents > 0)) {
    SHORT added = 0;
    rc = PD_addfolderfiles(ctx, &p, w->list.data(), count, &added);
    count = static_cast<SHORT>(count + added);
  }
  // The jobs of several recipients use the same documents, so none of them may delete the files
  // after sending.
  if (rc == 0 && p.deleteafter && recipients > 1) p.deleteafter = 0;
  bool nothing = rc == 0 && count < 1;
  if (nothing) UL_displaymessage(ctx, "KOVLANG.DLL", kNothingToSend);
  if (rc == 0 && !nothing) {
    UL_showhourglass(ctx, -1);
    st.sendcount = count;
    for (SHORT i = 0; rc == 0 && i < recipients; ++i) {
      SHORT notfound = 0;
      w->entry = PDENTRY{};
      PD_getphone(ctx, &w->entry, &notfound);
      // Leaving the loop here keeps rc at 0, which is why sent is tracked separately.
      if (notfound || w->entry.fax[0] == '\0') break;
      if (i == 0) std::snprintf(st.firstrecipient, sizeof st.firstrecipient, "%s", w->entry.name);
      std::snprintf(p.recipient, sizeof p.recipient, "%s", w->entry.name);
      if (p.sendcover) {
        PDFILEENTRY& c = w->list[0];
        // Each recipient gets a cover file of its own, the second one ending in ".002", so a later
        // cover does not overwrite that of a job already handed over.
        std::snprintf(c.name, sizeof c.name, "%s.%03d", w->cover, i + 1);
        PD_entrytocover(ctx, &w->entry, &p.cover);
        SHORT type = 2;
        rc = PD_coverdate(&p.cover);
        if (rc == 0) rc = PD_makecover(ctx, &p.cover, w->entry.name, c.name, count, p.finemode, &type);
        if (rc == 0) {
          c.type = type;
          rc = PD_delfileadd(ctx, c.name, 1);
        }
        if (rc != 0) break;
      }
      rc = PD_sendfax(ctx, w->list.data(), count, w->entry.fax, &p);
      if (rc != 0) break;
      sent = true;
      PD_postqueuechanged(ctx);
      UL_keyabort(ctx);
    }
    // The covers were registered one by one in the loop, so the start index 1 passes over element
    // 0.
    if (rc == 0) rc = PD_delfileaddlist(ctx, w->list.data(), count, p.sendcover ? 1 : 0, recipients);
    if (rc == 0 && st.clearfolder) rc = L2_emptyfolder(ctx);
    UL_showhourglass(ctx, 1);
  }
  if (rc != 0 && rc != PDERR_USERABORT && p.deleteafter)
    PD_delfileremovelist(ctx, w->list.data(), count);
  PD_clearphonelist(ctx);
  // After a send with a cover, st.cover holds the same note pointer and keeps the block. Otherwise
  // a note that came from the dialog is freed here.
  if (p.cover.note && p.cover.note != st.cover.note) UL_free(p.cover.note);
  if (rc == 0 && sent) PD_postqueuechanged(ctx);
  return rc;
}

KOV_EXPORT ULERROR PD_sendfolder(HULINFO ctx, LONG) { return PD_wndsend(ctx, 2); }

KOV_EXPORT ULERROR PD_wnddsend(HULINFO ctx, const char* name, SHORT pages) {
  ULERROR rc = L2_addfile(ctx, name, pages, 0x800);
  return rc != 0 ? rc : PD_wndsend(ctx, 2);
}

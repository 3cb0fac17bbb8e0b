// KOVFD: filling the folder, moving through it, showing the current
// document in the viewer, removing documents and resetting the folder.
#include "fd_internal.h"
#include "ormmsg.h"

#include "kovux.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fd {

// Keeps the shared document list, its current position and the viewer in step. FD_fillfolder adds
// a file or a run of numbered pages through add_one; the moving functions set the position with
// entry_at, renew the shared state with update_current and leave the drawing to FD_dispcurdoc. A
// document that cannot be shown goes to FD_delcurdoc, which removes it and shows the one that
// takes its place, until one appears or the list is empty and FD_resetfolder clears everything.
// Temporary files are removed before their entries, because the entries hold the names.
ULERROR clear_list(HULINFO ctx) {
  UTLIST* l = list();
  BYTE* s = share();
  if (!s) return ULERR_SYSTEM;
  // Delete the folder's own temporary copies with their entries; a copy a
  // queued job was given (a printed document sent as it lies in TEMP) is the
  // job's from then on.
  if (l) {
    const JobFiles jobs(ctx);
    for (const FDENTRY& e : entries(ctx))
      if (e.flags & FDF_TEMPORARY) remove_own_copy(ctx, jobs, e.name);
    UT_clearlist(ctx, l);
    own_list();
  }
  std::memset(s + FDSHARE::kListAt, 0, sizeof(UTLIST));
  std::memset(s + FDSHARE::kHeaderAt, 0, FD_HEADERSIZE);
  update_current(ctx);
  return 0;
}

}  // namespace fd

using namespace fd;

namespace {

constexpr ULERROR kUnsupported = 23119;  // "Unsupported file format"

// A page set of which not even the named page is a page the suite sends:
// the error says what is wrong, a file that is there is not "not found".
ULERROR no_pages(HULINFO ctx, const std::string& name) {
  SHORT exists = 0;
  UL_checkfileexist(name.c_str(), &exists);
  if (!exists) {
    UL_errsavemsg(ctx, FDERR_NOFILE, name.c_str());
    return FDERR_NOFILE;
  }
  TIFFINFO t{};
  std::string what;
  // The struct starts zeroed, so a width after a failed call means that the header was read and
  // only the coding was refused. Without a width the file is reported as no fax page at all.
  if (UL_gettiff(ctx, name.c_str(), &t, 0) != 0 && t.width > 0) {
    // A TIFF file of another coding than the fax pages' one-dimensional one.
    what = "TIFF of compression " + std::to_string(t.compression) + ", not a fax page";
  } else {
    what = "not a fax page";
  }
  UL_errsavemsg(ctx, kUnsupported, (what + ": " + name).c_str());
  return kUnsupported;
}

// Adds one file; kind and description from the file itself.
ULERROR add_one(HULINFO ctx, UTLIST* l, const char* name, WORD flags) {
  traces(ctx, "FD_addfiletofolder called", "");
  traces(ctx, "  filename=", name);
  tracei(ctx, "  flag=", flags);
  FDENTRY e{};
  e.flags = flags;
  copytext(e.name, sizeof e.name, name);
  // Done before the file is looked up and stored, so the entry stays valid when the current
  // directory changes later.
  UL_makeabsolute(ctx, e.name);
  SHORT kind = 0;
  ULERROR rc = UT_getfilestat(ctx, &e.info, e.name, &kind);
  // A file whose state cannot be read is not added, so the list is unchanged on this path.
  if (rc) {
    UL_errmsg(ctx, "FD_addfiletofolder", rc);
    return rc;
  }
  e.kind = kind;
  rc = append_entry(ctx, l, &e);
  tracei(ctx, "  count=", l->count);
  if (rc) UL_errmsg(ctx, "FD_addfiletofolder", rc);
  return rc;
}

ULERROR show(HULINFO ctx, HWND viewer, SHORT pos) {
  if (!window_ok(viewer)) return ULERR_SYSTEM;
  UTLIST* l = list();
  // With a null entry, entry_at only moves the position. That has to come first, because
  // FD_dispcurdoc shows whatever entry is current.
  if (!l || !entry_at(ctx, pos, nullptr)) return ULERR_SYSTEM;
  update_current(ctx);
  return FD_dispcurdoc(ctx, viewer);
}

}  // namespace

KOV_EXPORT ULERROR FD_fillfolder(HULINFO ctx, const char* name, SHORT pages, WORD flags) {
  trace(ctx, "FD_fillfolder called");
  traces(ctx, "filename=", name);
  tracei(ctx, " page=", pages);
  tracei(ctx, " flag=", flags);
  UTLIST* l = list();
  if (!l || !name || !*name) {
    UL_errmsg(ctx, "FD_fillfolder", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  ULERROR rc = 0;
  std::string n = name;
  // One byte longer than the name, so the part before the extension fits with its terminator; the
  // resize below then cuts it to its text.
  std::string base(n.size() + 1, '\0');
  if (UT_extension(n.c_str(), base.data())) {
    base.resize(std::strlen(base.c_str()));
    // The number after the dot is the first page: FAX.003 with pages 2 gives the base FAX and
    // first 3, and so adds FAX.003 and FAX.004.
    int first = std::atoi(n.c_str() + base.size() + 1);
    SHORT count = pages;
    // A positive count from the caller is used as it is; zero or less has the pages counted on
    // disk.
    if (count <= 0) {
      SHORT kind = 0, missing = 0;
      rc = UT_getpagecount(ctx, n.c_str(), &count, &kind, &missing);
      // A count of zero without an error would end as a silent success, so it is turned into an
      // error that names the cause.
      if (rc == 0 && count == 0) rc = no_pages(ctx, n);
    }
    // The first failing page ends the run, and the pages added before it stay in the folder.
    for (int i = 0; rc == 0 && i < count; ++i) {
      char page[UL_PATHSIZE];
      // At least three digits, so page 7 becomes .007.
      std::snprintf(page, sizeof page, "%s.%03d", base.c_str(), first + i);
      tracei(ctx, "checking file i=", i);
      traces(ctx, " filename=", page);
      rc = add_one(ctx, l, page, flags);
    }
  } else {
    rc = add_one(ctx, l, n.c_str(), flags);
  }
  // Also runs after an error, since some pages may be in the list by then and the shared state has
  // to count them.
  update_current(ctx);
  state().modified = true;
  if (rc) UL_errmsg(ctx, "FD_fillfolder", rc);
  return rc;
}

KOV_EXPORT ULERROR FD_addfiles(HULINFO ctx, const char* name, SHORT pages, WORD flags) {
  UTLIST* l = list();
  SHORT before = l ? l->count : 0;
  ULERROR rc = FD_fillfolder(ctx, name, pages, flags);
  l = list();
  // The position goes to the first new document, also when a later page failed: with 4 entries
  // before and 3 added it becomes 5. If nothing was added it does not move.
  if (l && l->count > before) {
    entry_at(ctx, static_cast<SHORT>(before + 1), nullptr);
    update_current(ctx);
  }
  if (rc) UL_errmsg(ctx, "FD_addfiles", rc);
  return rc;
}

KOV_EXPORT ULERROR FD_nextdoc(HULINFO ctx, HWND viewer) {
  UTLIST* l = list();
  SHORT pos = position();
  // Position 0 means there is no current document, and the last one has no successor; neither case
  // wraps round to the start.
  if (!window_ok(viewer) || !l || pos == 0 || pos >= l->count) return ULERR_SYSTEM;
  return show(ctx, viewer, static_cast<SHORT>(pos + 1));
}

KOV_EXPORT ULERROR FD_prevdoc(HULINFO ctx, HWND viewer) {
  SHORT pos = position();
  if (!window_ok(viewer) || pos <= 1) return ULERR_SYSTEM;
  return show(ctx, viewer, static_cast<SHORT>(pos - 1));
}

KOV_EXPORT ULERROR FD_begdoc(HULINFO ctx, HWND viewer) {
  UTLIST* l = list();
  if (!window_ok(viewer) || !l || l->count == 0) return ULERR_SYSTEM;
  return show(ctx, viewer, 1);
}

KOV_EXPORT ULERROR FD_enddoc(HULINFO ctx, HWND viewer) {
  UTLIST* l = list();
  if (!window_ok(viewer) || !l || l->count == 0) return ULERR_SYSTEM;
  return show(ctx, viewer, l->count);
}

KOV_EXPORT ULERROR FD_lowgoto(HULINFO ctx, SHORT pos) {
  // Position 0 and an empty folder are accepted without doing anything, while a position entry_at
  // rejects is an error. Nothing is drawn here; callers show the document themselves.
  if (pos == 0) return 0;
  UTLIST* l = list();
  if (!l) return ULERR_SYSTEM;
  if (l->count == 0) return 0;
  if (!entry_at(ctx, pos, nullptr)) return ULERR_SYSTEM;
  update_current(ctx);
  return 0;
}

KOV_EXPORT ULERROR FD_curdoc(HULINFO ctx, WORD flags) {
  FDENTRY e{};
  if (!current_entry(ctx, &e)) return 0;
  // Flags are only added, never cleared. e is a copy, so the change takes effect through
  // update_entry.
  e.flags = static_cast<WORD>(e.flags | flags);
  ULERROR rc = update_entry(ctx, &e);
  update_current(ctx);
  return rc;
}

KOV_EXPORT ULERROR FD_dispcurdoc(HULINFO ctx, HWND viewer) {
  if (!window_ok(viewer)) return ULERR_SYSTEM;
  FDENTRY e{};
  if (!current_entry(ctx, &e) || !e.name[0]) return 0;
  const Links& l = links();
  if (!l.dispfile) return ULERR_NOTBUILT;  // no display library: the entry stays
  // Marked before the attempt to show it; if that fails, the entry is removed and the mark goes
  // with it.
  FD_curdoc(ctx, FDF_DISPLAYED);
  SHORT exists = 0;
  UL_checkfileexist(e.name, &exists);
  ULERROR rc = exists ? l.dispfile(ctx, e.name, e.name, viewer) : FDERR_NOCURRENT;
  if (rc == 0) return 0;
  // The folder keeps no entry the viewer cannot show.
  FD_delcurdoc(ctx, viewer);
  if (!exists) {
    // Only a vanished file is announced to the main window, and only after the entry is gone, so
    // the handler finds the list already corrected.
    HWND m = main_window(ctx);
    if (window_ok(m)) SendMessageA(m, WM_USER, ORM_CMDFOLDERVIEWER, 0);
  }
  // The error of the failed document is returned even when FD_delcurdoc has meanwhile shown
  // another one.
  return rc;
}

KOV_EXPORT ULERROR FD_startdisp(HULINFO ctx, HWND viewer) {
  UTLIST* l = list();
  if (!l || l->count == 0) return 0;
  return show(ctx, viewer, 1);
}

KOV_EXPORT ULERROR FD_cleardisplay(HULINFO ctx, HWND viewer) {
  if (!window_ok(viewer)) return 0;
  const Links& l = links();
  if (!l.clearwindow || !l.refresh) return ULERR_NOTBUILT;
  l.refresh(ctx, 3, viewer);
  ULERROR rc = l.clearwindow(ctx, viewer);
  // The second refresh also runs when clearing failed, so the pair stays complete; the error
  // returned is that of the clearing.
  l.refresh(ctx, 13, viewer);
  return rc;
}

KOV_EXPORT ULERROR FD_setcaption(HULINFO ctx, HWND viewer) {
  FDCURRENT c;
  read_current(&c);
  std::string text = c.count == 0 ? lang_text(ctx, 3411) : std::string();
  const Links& l = links();
  if (!l.setcaption) return ULERR_NOTBUILT;
  return l.setcaption(ctx, text.c_str(), viewer);
}

KOV_EXPORT ULERROR FD_resizedisp(HULINFO ctx, HWND viewer) {
  FDCURRENT c;
  read_current(&c);
  SHORT mode = display_mode(viewer);
  // Other display modes and an empty folder need no redraw and succeed before the display link is
  // looked at.
  if (c.count == 0 || (mode != 3 && mode != 4)) return 0;
  const Links& l = links();
  if (!l.changedisplay) return ULERR_NOTBUILT;
  return l.changedisplay(ctx, mode, 0, 0, viewer);
}

KOV_EXPORT ULERROR FD_delcurdoc(HULINFO ctx, HWND viewer) {
  trace(ctx, "FD_delcurdoc called");
  UTLIST* l = list();
  FDENTRY e{};
  if (!l || !current_entry(ctx, &e)) {
    UL_errmsg(ctx, "FD_delcurdoc", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  tracei(ctx, "Current pos=", position());
  // The file is removed while e still describes it. JobFiles is built at this moment, so copies
  // that belong to a queued job are spared as in clear_list.
  if (e.flags & FDF_TEMPORARY) remove_own_copy(ctx, JobFiles(ctx), e.name);
  ULERROR rc = UT_delcuritem(ctx, l);
  own_list();
  state().modified = true;
  update_current(ctx);
  if (rc) {
    UL_errmsg(ctx, "FD_delcurdoc", rc);
    return rc;
  }
  // After the last document the full reset also clears the viewer and sets the caption for an
  // empty folder.
  if (l->count == 0) return FD_resetfolder(ctx, viewer);
  FD_cleardisplay(ctx, viewer);
  // FD_dispcurdoc may call back here when the next document fails too. Each round removes one
  // entry, so the chain ends at the latest with the empty list.
  if (window_ok(viewer) && links().dispfile) return FD_dispcurdoc(ctx, viewer);
  return 0;
}

KOV_EXPORT ULERROR FD_adjustfolder(HULINFO ctx, HWND viewer) {
  trace(ctx, "FD_delmissingdoc called");
  UTLIST* l = list();
  if (!l) {
    UL_errmsg(ctx, "FD_delmissingdoc", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  SHORT keep = position();
  // Runs from the end because a removal moves later entries down: after entry 3 goes, the old 4 is
  // the new 3 and has been checked already. UT_delcuritem removes the current entry, which
  // entry_at has just selected.
  for (SHORT i = l->count; i >= 1; --i) {
    FDENTRY e{};
    if (!entry_at(ctx, i, &e)) continue;
    SHORT exists = 0;
    UL_checkfileexist(e.name, &exists);
    if (!exists) {
      UT_delcuritem(ctx, l);
      own_list();
      state().modified = true;
    }
  }
  if (l->count == 0) {
    update_current(ctx);
    return FD_ClearFolder(ctx, viewer);
  }
  // The old position is held within the new list: 5 with three entries left becomes 3, and 0
  // becomes 1.
  entry_at(ctx, keep > l->count ? l->count : (keep < 1 ? 1 : keep), nullptr);
  update_current(ctx);
  return window_ok(viewer) ? FD_startdisp(ctx, viewer) : 0;
}

KOV_EXPORT ULERROR FD_resetfolder(HULINFO ctx, HWND viewer) {
  tracei(ctx, "FD_resetfolder time=", static_cast<LONG>(GetTickCount()));
  // Must come before clear_list, after which there would be nothing left to save.
  offer_save(ctx, viewer);
  ULERROR rc = clear_list(ctx);
  if (rc) {
    UL_errmsg(ctx, "FD_resetfolder", rc);
    return rc;
  }
  if (window_ok(viewer)) {
    FD_cleardisplay(ctx, viewer);
    // Follows the clearing, because the caption text depends on a count of zero.
    FD_setcaption(ctx, viewer);
  }
  return 0;
}

KOV_EXPORT ULERROR FD_ClearFolder(HULINFO ctx, HWND viewer) {
  UL_setpathname(ctx, "", 21);
  ULERROR rc = FD_resetfolder(ctx, viewer);
  FD_cleardisplay(ctx, viewer);
  HWND m = main_window(ctx);
  // Posted and not sent, so this call returns before the main window acts on it.
  if (window_ok(m)) PostMessageA(m, WM_USER, ORM_CMDNOTHING, 0);
  return rc;
}

// The return code is 0 after a refusal too, so the caller has to look at answer: -1 for no, 0 when
// the folder was empty or the user agreed.
KOV_EXPORT ULERROR FD_AskClearFolder(HULINFO ctx, SHORT* answer) {
  if (!answer) return ULERR_OPTION;
  FDCURRENT c;
  read_current(&c);
  *answer = 0;
  if (c.count == 0) return 0;
  HWND m = main_window(ctx);
  if (window_ok(m)) SetForegroundWindow(m);
  if (ask(ctx, 3409, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    *answer = -1;
    return 0;
  }
  DWORD viewer = 0;
  // No viewer is passed in, so its handle comes from the shared slot. It starts as 0, and
  // FD_ClearFolder touches the viewer only if window_ok accepts it.
  UL_gethandle(ctx, &viewer, ULSLOT_DLGPARENT);
  return FD_ClearFolder(ctx, static_cast<HWND>(viewer));
}

// Works like FD_AskClearFolder with another question, but reports a refusal as 1 and does not
// bring the main window to the front.
KOV_EXPORT ULERROR FD_OKtoClearFolder(HULINFO ctx, SHORT* refused) {
  if (!refused) return ULERR_OPTION;
  FDCURRENT c;
  read_current(&c);
  *refused = 0;
  if (c.count == 0) return 0;
  if (ask(ctx, 3410, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    *refused = 1;
    return 0;
  }
  DWORD viewer = 0;
  UL_gethandle(ctx, &viewer, ULSLOT_DLGPARENT);
  return FD_ClearFolder(ctx, static_cast<HWND>(viewer));
}

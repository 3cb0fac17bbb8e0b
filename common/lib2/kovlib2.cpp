// KOVLIB2 over KOVFD's working folder. KOVFD lies above this library (it
// uses the UI kit and the queue), so it is found by name at the first use;
// without it every folder operation answers 13998. The folder viewer lives
// in lib2_viewer.cpp.
#include "kovlib2.h"

#include "lib2_viewer.h"
#include "kovlib1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Fd {
  ULERROR (*open)(HULINFO) = nullptr;
  ULERROR (*close)(HULINFO) = nullptr;
  ULERROR (*addfiles)(HULINFO, const char*, SHORT, WORD) = nullptr;
  ULERROR (*queryfolder)(HULINFO, SHORT, void*) = nullptr;
  ULERROR (*lowgoto)(HULINFO, SHORT) = nullptr;
  ULERROR (*resetfolder)(HULINFO, HWND) = nullptr;
  ULERROR (*resetsys)(LONG, HULINFO) = nullptr;
  ULERROR (*prdoc)(HULINFO, const char*, SHORT, SHORT, SHORT, HWND) = nullptr;
  ULERROR (*prdosname)(HULINFO, const char*, SHORT, HWND) = nullptr;
  ULERROR (*savefiles)(HULINFO, const char*, SHORT, const char*, const char*, WORD, HWND) = nullptr;
  ULERROR (*begdoc)(HULINFO, HWND) = nullptr;
  ULERROR (*enddoc)(HULINFO, HWND) = nullptr;
  ULERROR (*nextdoc)(HULINFO, HWND) = nullptr;
  ULERROR (*prevdoc)(HULINFO, HWND) = nullptr;
  ULERROR (*dispcurdoc)(HULINFO, HWND) = nullptr;
  ULERROR (*prfolder)(HULINFO, SHORT, SHORT, SHORT, HWND) = nullptr;
  ULERROR (*window)(HULINFO, HWND) = nullptr;
  bool folder() const { return open && addfiles && queryfolder && lowgoto && resetfolder; }
};

const Fd& fd() {
  static const Fd found = [] {
    Fd l;
    HMODULE lib = LoadLibrary("KOVFD.DLL");
    if (!lib) return l;
    lib2viewer::find_entry(lib, l.open, "FD_open");
    lib2viewer::find_entry(lib, l.close, "FD_close");
    lib2viewer::find_entry(lib, l.addfiles, "FD_addfiles");
    lib2viewer::find_entry(lib, l.queryfolder, "FD_queryfolder");
    lib2viewer::find_entry(lib, l.lowgoto, "FD_lowgoto");
    lib2viewer::find_entry(lib, l.resetfolder, "FD_resetfolder");
    lib2viewer::find_entry(lib, l.resetsys, "FD_resetsys");
    lib2viewer::find_entry(lib, l.prdoc, "FD_prdoc");
    lib2viewer::find_entry(lib, l.prdosname, "FD_prdosname");
    lib2viewer::find_entry(lib, l.savefiles, "FD_savefiles");
    lib2viewer::find_entry(lib, l.begdoc, "FD_begdoc");
    lib2viewer::find_entry(lib, l.enddoc, "FD_enddoc");
    lib2viewer::find_entry(lib, l.nextdoc, "FD_nextdoc");
    lib2viewer::find_entry(lib, l.prevdoc, "FD_prevdoc");
    lib2viewer::find_entry(lib, l.dispcurdoc, "FD_dispcurdoc");
    lib2viewer::find_entry(lib, l.prfolder, "FD_prfolder");
    lib2viewer::find_entry(lib, l.window, "FD_folder");
    return l;
  }();
  return found;
}

ULERROR missing(HULINFO ctx, const char* what) {
  UL_errdebugstring(ctx, "KOVFD not found for ", what);
  return ULERR_NOTBUILT;
}

SHORT g_busy = 0;
SHORT g_walk = 0;          // position of the document walk (30, 31)
HULINFO g_started = 0;     // the context L2_start opened the folder for

SHORT query(HULINFO ctx, SHORT what) {
  SHORT v = 0;
  if (fd().folder()) fd().queryfolder(ctx, what, &v);
  return v;
}

// The folder viewer; without one the window of slot 102 (the parent of
// the print questions).
HWND viewer(HULINFO ctx) {
  if (HWND v = lib2viewer::window()) return v;
  DWORD w = 0;
  UL_gethandle(ctx, &w, ULSLOT_DLGPARENT);
  return static_cast<HWND>(w);
}

// The current document into the viewer, which comes into sight.
ULERROR display(HULINFO ctx, ULERROR (*step)(HULINFO, HWND)) {
  HWND v = lib2viewer::window();
  if (!v || !step) return 0;
  ULERROR rc = step(ctx, v);
  lib2viewer::show();
  return rc;
}

enum class Move { First, Last, Next, Previous };

// Without a viewer only the current position moves.
ULERROR go(HULINFO ctx, Move m) {
  if (!fd().folder()) return missing(ctx, "moving in the folder");
  SHORT count = query(ctx, 1), pos = query(ctx, 3);
  if (count <= 0) return 0;
  if (lib2viewer::window()) {
    switch (m) {
      case Move::First: return display(ctx, fd().begdoc);
      case Move::Last: return display(ctx, fd().enddoc);
      case Move::Next: return display(ctx, fd().nextdoc);
      case Move::Previous: return display(ctx, fd().prevdoc);
    }
  }
  int n = m == Move::First ? 1 : m == Move::Last ? count : m == Move::Next ? pos + 1 : pos - 1;
  if (n < 1) n = 1;
  if (n > count) n = count;
  return fd().lowgoto(ctx, static_cast<SHORT>(n));
}

}  // namespace

KOV_EXPORT ULERROR L2_start(HULINFO ctx) {
  if (!fd().folder()) return missing(ctx, "the folder");
  ULERROR rc = fd().open(ctx);
  if (rc) return rc;
  g_started = ctx;
  // The folder serves without its viewer too.
  if (ULERROR v = lib2viewer::open(ctx)) UL_errdebuglong(ctx, "no folder viewer: ", v);
  return 0;
}

KOV_EXPORT ULERROR L2_shutdown(void) {
  lib2viewer::close();
  if (g_started && fd().close) fd().close(g_started);
  g_started = 0;
  return 0;
}

KOV_EXPORT ULERROR L2_emptyfolder(HULINFO ctx) {
  if (!fd().folder()) return missing(ctx, "emptying the folder");
  g_walk = 0;
  return fd().resetfolder(ctx, viewer(ctx));
}

KOV_EXPORT ULERROR L2_addfile(HULINFO ctx, const char* file, SHORT pages, WORD flags) {
  if (!file || !*file) return ULERR_OPTION;
  if (!fd().folder()) return missing(ctx, "adding to the folder");
  SHORT exists = 0;
  UL_checkfileexist(file, &exists);
  if (!exists && pages <= 1) {
    UL_errsavemsg(ctx, ULERR_OPENREAD, file);
    return ULERR_OPENREAD;
  }
  if (query(ctx, 1) >= L2_MAXDOCS) return ULERR_OPTION;
  return fd().addfiles(ctx, file, pages, flags);
}

KOV_EXPORT ULERROR L2_getvalue(HULINFO ctx, SHORT* count) {
  *count = 0;
  if (!fd().folder()) return missing(ctx, "the document count");
  return fd().queryfolder(ctx, 1, count);
}

KOV_EXPORT ULERROR L2_currentname(HULINFO ctx, char* name) {
  name[0] = 0;
  if (!fd().folder()) return missing(ctx, "the current document");
  return fd().queryfolder(ctx, 5, name);
}

KOV_EXPORT ULERROR L2_gotodoc(HULINFO ctx, SHORT n) {
  if (!fd().folder()) return missing(ctx, "moving in the folder");
  if (n < 1 || n > query(ctx, 1)) return ULERR_OPTION;
  return fd().lowgoto(ctx, n);
}

KOV_EXPORT ULERROR L2_firstdoc(HULINFO ctx, char* name) {
  g_walk = 0;
  return L2_nextdoc(ctx, name);
}

KOV_EXPORT ULERROR L2_nextdoc(HULINFO ctx, char* name) {
  name[0] = 0;
  if (!fd().folder()) return missing(ctx, "the document walk");
  if (g_walk >= query(ctx, 1)) return 1;
  ++g_walk;
  ULERROR rc = fd().lowgoto(ctx, g_walk);
  return rc != 0 ? rc : fd().queryfolder(ctx, 5, name);
}

KOV_EXPORT ULERROR L2_queryfolder(HULINFO ctx, SHORT what, void* out) {
  if (what != 1 && what != 3 && what != 5 && what != 6) return ULERR_OPTION;
  if (!fd().folder()) return missing(ctx, "the folder record");
  return fd().queryfolder(ctx, what, out);
}

KOV_EXPORT ULERROR L2_printtext(HULINFO ctx, const char* name, SHORT noquestion) {
  if (!name || !*name) return ULERR_OPTION;
  if (!fd().prdosname) return missing(ctx, "printing a text");
  return fd().prdosname(ctx, name, noquestion, viewer(ctx));
}

KOV_EXPORT ULERROR L2_printfax(HULINFO ctx, const char* first, SHORT pages, SHORT) {
  if (!first || !*first || pages < 1) return ULERR_OPTION;
  if (!fd().prdoc) return missing(ctx, "printing a fax");
  return fd().prdoc(ctx, first, pages, 1, 0, viewer(ctx));
}

KOV_EXPORT ULERROR L2_resetsys(HULINFO ctx) {
  if (!fd().resetsys) return missing(ctx, "the reset");
  return fd().resetsys(0, ctx);
}

KOV_EXPORT ULERROR L2_savefiles(HULINFO ctx, HWND parent, const char* names, SHORT count,
                                const char* name, const char* description, WORD flags) {
  if (!fd().savefiles) return missing(ctx, "saving");
  return fd().savefiles(ctx, names, count, name ? name : "", description ? description : "", flags, parent);
}

KOV_EXPORT ULERROR L2_queryitem(HULINFO, LONG item, SHORT* value) {
  if (item == 1000 && value) *value = 1;
  return 0;
}

// The Open dialog over the main window, then the chosen file is added to
// the folder and becomes its current document. 13000 when cancelled.
KOV_EXPORT ULERROR L2_openandadd(HULINFO ctx) {
  if (!fd().folder()) return missing(ctx, "adding to the folder");
  char file[UL_PATHSIZE] = "";
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  // The dialog belongs to the window it was asked from (the send-fax form's
  // Attachment button), which it holds disabled; else to the main window.
  HWND owner = GetActiveWindow();
  if (!owner) owner = static_cast<HWND>(main);
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = owner;
  o.lpstrFilter = "Documents (*.*)\0*.*\0";
  o.nFilterIndex = 1;
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&o) || !file[0]) return ULERR_USERABORT;
  return L2_addfile(ctx, file, 0, 0);
}

KOV_EXPORT ULERROR L2_showfirst(HULINFO ctx) { return go(ctx, Move::First); }
KOV_EXPORT ULERROR L2_showlast(HULINFO ctx) { return go(ctx, Move::Last); }
KOV_EXPORT ULERROR L2_shownext(HULINFO ctx) { return go(ctx, Move::Next); }
KOV_EXPORT ULERROR L2_showprevious(HULINFO ctx) { return go(ctx, Move::Previous); }

// A fax document's pages in KOVLIB1's page viewer, from page 1; file names
// the document with or without a page extension. The viewer belongs to the
// window it was asked from (the active one, else the main window) and lies
// centred over it, at least 640 x 480 and within the work area. It runs
// until it is closed; its errors come back.
KOV_EXPORT ULERROR L2_showfax(HULINFO ctx, const char* file, SHORT pages) {
  if (!file || !*file || pages < 1) return ULERR_OPTION;
  char first[UL_PATHSIZE];
  if (ULERROR rc = UL_getpageext(ctx, first, file, 1)) return rc;
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  HWND owner = GetActiveWindow();
  if (!owner) owner = static_cast<HWND>(main);
  RECT work{}, over{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  over = work;
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &over);
  const int w = std::min<int>(work.right - work.left, std::max<int>(640, over.right - over.left));
  const int h = std::min<int>(work.bottom - work.top, std::max<int>(480, over.bottom - over.top));
  const int x = std::clamp<int>((over.left + over.right - w) / 2, work.left, work.right - w);
  const int y = std::clamp<int>((over.top + over.bottom - h) / 2, work.top, work.bottom - h);
  HWND shown = 0;
  return DISP_Files(ctx, owner, first, pages, "", static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(w),
                    static_cast<SHORT>(h), &shown);
}

// After an addition the viewer shows the current document (the one added).
KOV_EXPORT ULERROR L2_afteradd(HULINFO ctx) {
  if (L2_documentcount(ctx) <= 0) return 0;
  return display(ctx, fd().dispcurdoc);
}

// One page from the scanner (l2_scan.cpp); status: the page's rows.
ULERROR L2_scanpage(HULINFO ctx, const char* file, SHORT* rows);

KOV_EXPORT ULERROR L2_scan(HULINFO ctx, const char* file, SHORT* status) {
  SHORT rows = 0;
  ULERROR rc = L2_scanpage(ctx, file, &rows);
  if (status) *status = rows;
  return rc;
}

// The folder's documents first to last (a range past the end stops at the
// last), copies times, in one print job.
KOV_EXPORT ULERROR L2_print(HULINFO ctx, SHORT first, SHORT last, SHORT copies) {
  if (!fd().prfolder) return missing(ctx, "printing the folder");
  return fd().prfolder(ctx, copies, first, last, viewer(ctx));
}

// Busy flags by number (0-15): the manager's flag 6 and the phone panel's
// flag 0 are kept apart.
KOV_EXPORT ULERROR L2_busytest(HULINFO, SHORT which, SHORT* busy) {
  if (which < 0 || which > 15) return ULERR_OPTION;
  *busy = (g_busy >> which) & 1;
  return 0;
}

KOV_EXPORT ULERROR L2_setbusy(HULINFO, SHORT which, SHORT on) {
  if (which < 0 || which > 15) return ULERR_OPTION;
  const int bit = 1 << which;
  g_busy = static_cast<SHORT>(on ? (g_busy | bit) : (g_busy & ~bit));
  return 0;
}

// Zero: the main program destroys its window itself, so L2_close is never
// asked to.
KOV_EXPORT ULERROR L2_closequery(HULINFO) { return 0; }
KOV_EXPORT ULERROR L2_close(HULINFO) { return 0; }
KOV_EXPORT HWND L2_viewerwindow(HULINFO) { return lib2viewer::window(); }
KOV_EXPORT ULERROR L2_titlechanged(HULINFO) { return 0; }

KOV_EXPORT ULERROR L2_getstate(HULINFO, SHORT* value) {
  *value = 1;
  return 0;
}

KOV_EXPORT ULERROR L2_menuflag(HULINFO ctx, SHORT, SHORT, SHORT* flag) {
  *flag = L2_documentcount(ctx) > 0 ? 1 : 0;
  return 0;
}

// No setting of the folder depends on the program's settings, and the main
// window's commands have nothing to refresh in the viewer.
KOV_EXPORT ULERROR L2_settingschanged(LONG) { return 0; }
KOV_EXPORT ULERROR L2_maincommand(HULINFO) { return 0; }

KOV_EXPORT ULERROR L2_attachments(HULINFO ctx) {
  if (!fd().folder() || !fd().window) return missing(ctx, "the folder window");
  return fd().window(ctx, lib2viewer::window());
}

KOV_EXPORT SHORT L2_documentcount(HULINFO ctx) { return query(ctx, 1); }

KOV_EXPORT SHORT L2_currentdocument(HULINFO ctx, char* file) {
  if (file) file[0] = 0;
  SHORT pos = query(ctx, 3);
  if (pos <= 0) return -1;
  if (file) fd().queryfolder(ctx, 5, file);
  return static_cast<SHORT>(pos - 1);
}

KOV_ORDINAL(2, L2_getstate);
KOV_ORDINAL(3, L2_emptyfolder);
KOV_ORDINAL(5, L2_settingschanged);
KOV_ORDINAL(6, L2_showfirst);
KOV_ORDINAL(7, L2_openandadd);
KOV_ORDINAL(8, L2_menuflag);
KOV_ORDINAL(10, L2_shutdown);
KOV_ORDINAL(12, L2_showfax);
KOV_ORDINAL(14, L2_afteradd);
KOV_ORDINAL(16, L2_showlast);
KOV_ORDINAL(19, L2_queryitem);
KOV_ORDINAL(23, L2_getvalue);
KOV_ORDINAL(24, L2_currentname);
KOV_ORDINAL(29, L2_gotodoc);
KOV_ORDINAL(30, L2_firstdoc);
KOV_ORDINAL(31, L2_nextdoc);
KOV_ORDINAL(38, L2_shownext);
KOV_ORDINAL(40, L2_start);
KOV_ORDINAL(41, L2_showprevious);
KOV_ORDINAL(42, L2_print);
KOV_ORDINAL(43, L2_printtext);
KOV_ORDINAL(44, L2_printfax);
KOV_ORDINAL(47, L2_queryfolder);
KOV_ORDINAL(48, L2_busytest);
KOV_ORDINAL(49, L2_emptyfolder);
KOV_ORDINAL(50, L2_resetsys);
KOV_ORDINAL(53, L2_titlechanged);
KOV_ORDINAL(55, L2_setbusy);
KOV_ORDINAL(60, L2_addfile);
KOV_ORDINAL(68, L2_scan);
KOV_ORDINAL(78, L2_viewerwindow);
KOV_ORDINAL(83, L2_savefiles);
KOV_ORDINAL(85, L2_closequery);
KOV_ORDINAL(86, L2_close);
KOV_ORDINAL(15, L2_attachments);
KOV_ORDINAL(57, L2_maincommand);
KOV_ORDINAL(75, L2_maincommand);
KOV_ORDINAL(79, L2_maincommand);

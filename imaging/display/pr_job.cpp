// KOVLIB1 printing jobs: the preference and state blocks of slots 8 and 9,
// the preferences in the program INI file, the print state with its printer
// context and "Printing" dialog, job start and end, the abort procedure and
// the printer error check.
#include "pr_internal.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace pr {
namespace {

// Takes a print job from stored preferences to a finished document. PR_open puts a preference
// block in slot 8 and a state block in slot 9; PR_startjob fills the state block with a printer
// context, opens the dialog and starts the document; the image and text calls print into it;
// PR_endjob ends the document and clears the block. A null printer in the state block means that
// no job is open. The dialog handle and the abort flag live in the process-wide State, where
// PR_abort sets the flag and PR_testabort reports it to the printing code.
constexpr const char* kSection = "GENERAL";

SHORT debuglevel(HULINFO ctx) {
  SHORT level = 0;
  UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
  return level;
}

// Null stands for a failed lookup, an empty slot and a handle without a pointer alike; callers
// take it to mean that printing is not open.
template <class T>
T* block(HULINFO ctx, SHORT slot) {
  DWORD h = 0;
  void* p = nullptr;
  if (UL_gethandle(ctx, &h, slot) || !h || UL_getpointer(static_cast<HANDLE>(h), &p)) return nullptr;
  return static_cast<T*>(p);
}

// The slots are emptied even when no block was found, because PR_open takes a nonzero slot 8 as
// already open.
void freeblocks(HULINFO ctx) {
  for (SHORT slot : {SHORT{8}, SHORT{9}}) {
    DWORD h = 0;
    if (!UL_gethandle(ctx, &h, slot) && h) UL_free(static_cast<HANDLE>(h));
    UL_sethandle(ctx, 0, slot);
  }
}

HWND mainwindow(HULINFO ctx) {
  DWORD h = 0;
  UL_gethandle(ctx, &h, ULSLOT_MAINWND);
  return static_cast<HWND>(h);
}

// Closing the print state: the dialog, the brush, the printer context (one
// that came from the print dialog is forgotten there too) and the block.
void closestate(HULINFO ctx, PRSTATE* st) {
  State& s = state();
  if (s.dialog) DestroyWindow(s.dialog);
  s.dialog = 0;
  // The old brush goes back before DeleteDC, and a context that came from the print dialog is
  // first dropped from the shared state, which would otherwise keep the handle of a deleted
  // context.
  if (st->printer) {
    if (st->oldbrush) SelectObject(st->printer, st->oldbrush);
    if (st->printer == s.dlgdc) dropdialogdc(true);
    DeleteDC(st->printer);
  }
  // The zeroed printer field is what makes PR_imagefile and PR_textfile refuse to print until the
  // next PR_startjob.
  std::memset(st, 0, sizeof *st);
  (void)ctx;
}

ULERROR createdialog(HULINFO ctx, HWND main) {
  State& s = state();
  HINSTANCE lang = 0;
  UL_getparm(ctx, ULPARM_LANGINST, &lang);
  HWND owner = main ? GetLastActivePopup(main) : 0;
  if (!owner) owner = main;
  // PR_abort receives WM_INITDIALOG inside this call, before s.dialog is set, and works with
  // s.ctx; openstate must therefore store the context first.
  s.dialog = CreateDialogParamA(lang, MAKEINTRESOURCE(kDialogPrinting), owner, PR_abort, 0);
  if (!s.dialog) return ULERR_NODIALOG;
  s.aborted = false;
  return 0;
}

// After a late failure the printer context stays in st, and PR_startjob releases it through
// closestate.
ULERROR openstate(HULINFO ctx, PRSTATE* st) {
  State& s = state();
  s.ctx = ctx;
  HWND main = mainwindow(ctx);
  std::memset(st, 0, sizeof *st);
  SHORT raster = 0;
  HDC dc = jobprinter(ctx, &raster);
  // Without a usable printer the setup dialog is shown once; if there is still none afterwards,
  // the job ends with PRERR_NOPRINTER.
  if (!dc) {
    PRREQUEST none{};
    if (ULERROR rc = PR_cmdlg(ctx, &none, kPrintSetup)) return rc;
    dc = jobprinter(ctx, &raster);
    if (!dc) return PRERR_NOPRINTER;
  }
  st->printer = dc;
  st->rastermode = raster;
  st->oldbrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetBkMode(dc, TRANSPARENT);
  st->abortproc = PR_testabort;
  st->dialogproc = PR_abort;
  return createdialog(ctx, main);
}

}  // namespace

State& state() {
  static State s;
  return s;
}

PRPREF* prefs(HULINFO ctx) { return block<PRPREF>(ctx, 8); }
PRSTATE* pstate(HULINFO ctx) { return block<PRSTATE>(ctx, 9); }

ULERROR lang(HULINFO ctx, UINT id, char* out) {
  out[0] = '\0';
  return UL_loadmessage(ctx, out, "KOVLANG", id);
}

ULERROR checkprinter(HULINFO ctx, int result) {
  if (result >= 1) return 0;
  // Read before the debug calls, which could replace the thread's last error.
  DWORD err = GetLastError();
  UL_errdebuglong(ctx, "checkprinter ierr=", result);
  UL_errdebuglong(ctx, "Prerr = ", static_cast<LONG>(err));
  switch (err) {
    case ERROR_OUT_OF_PAPER: case ERROR_REDIR_PAUSED: return PRERR_PRINTER;
    case ERROR_WRITE_FAULT: case ERROR_NO_SPOOL_SPACE: return PRERR_DISKFULL;
    case ERROR_PRINT_CANCELLED: return ULERR_USERABORT;
    default: return PRERR_WINDOWS;  // a failure without a system error is never success
  }
}

void progress(int percent) {
  State& s = state();
  // SendMessageA waits until PR_abort has handled the message, so the meter is up to date before
  // printing goes on.
  if (s.dialog) SendMessageA(s.dialog, WM_USER, static_cast<WPARAM>(percent), 0);
}

void dialogtexts(HULINFO ctx, const char* file, int page) {
  State& s = state();
  if (!s.dialog) return;
  char module[UL_PATHSIZE] = "";
  UL_getpathname(ctx, module, ULPATH_MODULE);
  SetWindowTextA(s.dialog, module);
  // Only the part after the last backslash is shown: C:\FAX\A.TIF with page 2 becomes "A.TIF Page
  // 2" when the language text is " Page ".
  const char* slash = std::strrchr(file, '\\');
  std::string text = slash ? slash + 1 : file;
  if (page > 0) {
    char word[80];
    lang(ctx, kTextPage, word);
    text += word + std::to_string(page);
  }
  SetDlgItemTextA(s.dialog, kItemFile, text.c_str());
  SetDlgItemTextA(s.dialog, kItemPrinter, s.display);
}

HDC jobprinter(HULINFO ctx, SHORT* rastermode) {
  State& s = state();
  HDC dc = 0;
  char device[80] = "";
  // Once the print dialog has run, its context is the only candidate: if it left none, the result
  // is 0 and no context is created from the current printer.
  if (s.dlgused) {
    dc = s.dlgdc;
    std::snprintf(device, sizeof device, "%s", s.display);
  } else {
    char printer[80], *dev = nullptr, *drv = nullptr, *port = nullptr;
    PR_getprinter(ctx, printer);
    if (!splitdevice(printer, &dev, &drv, &port)) {
      std::snprintf(s.display, sizeof s.display, "%s", dev);
      std::snprintf(device, sizeof device, "%s", dev);
      char fileport[80] = "FILE:";
      if (s.tofile) lang(ctx, kTextFilePort, fileport);
      dc = CreateDCA(drv, dev, s.tofile ? fileport : port, nullptr);
    }
  }
  if (!dc) return 0;
  if (strcasecmp(device, "LMLX6") == 0) {
    *rastermode = PR_RASTER_LMLX6;
    return dc;
  }
  int caps = GetDeviceCaps(dc, RASTERCAPS);
  if (debuglevel(ctx) > 2) UL_errdebuglongx(ctx, "RASTERCAPS= ", static_cast<DWORD>(caps));
  // Pages go out as bitmaps, so a device without bit-block transfer is refused. A dialog context
  // is dropped from the state before it is deleted here.
  if (!(caps & RC_BITBLT)) {
    if (dc == s.dlgdc) dropdialogdc(true);
    DeleteDC(dc);
    return 0;
  }
  *rastermode = (caps & RC_BANDING) ? PR_RASTER_BANDING : PR_RASTER_PAGE;
  return dc;
}

}  // namespace pr

using namespace pr;

KOV_EXPORT ULERROR PR_open(HULINFO ctx) {
  if (!ctx) return ULERR_NOCONTEXT;
  state().ctx = ctx;
  DWORD h8 = 0;
  if (ULERROR rc = UL_gethandle(ctx, &h8, 8)) return rc;
  // A filled slot 8 means printing is already open; the blocks, and a job running in them, stay as
  // they are.
  if (h8) return 0;
  HANDLE hp = 0, hs = 0;
  void *pp = nullptr, *ps = nullptr;
  // Each step runs only if the ones before it succeeded. The handles start at 0, so the failure
  // branch frees only those that were set and empties both slots for a later attempt.
  ULERROR rc = UL_malloc(&hp, sizeof(PRPREF), &pp);
  if (!rc) rc = UL_sethandle(ctx, static_cast<DWORD>(hp), 8);
  if (!rc) rc = UL_malloc(&hs, sizeof(PRSTATE), &ps);
  if (!rc) rc = UL_sethandle(ctx, static_cast<DWORD>(hs), 9);
  if (!rc) rc = PR_readpref(ctx, static_cast<PRPREF*>(pp));
  if (rc) {
    if (hp) UL_free(hp);
    if (hs) UL_free(hs);
    UL_sethandle(ctx, 0, 8);
    UL_sethandle(ctx, 0, 9);
    return rc;
  }
  std::memset(ps, 0, sizeof(PRSTATE));
  char printer[80], *dev = nullptr, *drv = nullptr, *port = nullptr;
  PR_getprinter(ctx, printer);
  if (!splitdevice(printer, &dev, &drv, &port)) std::snprintf(state().display, sizeof state().display, "%s", dev);
  return 0;
}

KOV_EXPORT ULERROR PR_close(HULINFO ctx) {
  PRPREF* p = prefs(ctx);
  if (!p) return 0;
  p->closed = 1;
  // Saving comes before freeblocks because p points into the block of slot 8. A failed save does
  // not stop the clean-up; its error is returned afterwards.
  ULERROR rc = PR_writepref(ctx, p);
  freeblocks(ctx);
  releasedialog();
  return rc;
}

// Fills a caller's block without reading the INI file. banding stays 0, which selects page
// printing in PR_imagefile.
KOV_EXPORT ULERROR PR_def(HULINFO, PRPREF* p) {
  if (!p) return ULERR_OPTION;
  std::memset(p, 0, sizeof *p);
  p->mode = 1;
  p->pagewidth = 1728;
  p->pagelength = 2176;
  for (SHORT& m : p->margins) m = 16;
  p->factors[0] = p->factors[1] = 1;
  p->limit = 999;
  p->fitinpage = 1;
  return 0;
}

KOV_EXPORT ULERROR PR_readpref(HULINFO ctx, PRPREF* p) {
  if (!p) return ULERR_OPTION;
  std::memset(p, 0, sizeof *p);
  char ini[UL_PATHSIZE], key[80];
  if (ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI)) return rc;
  if (ULERROR rc = lang(ctx, kKeyBanding, key)) return rc;
  p->banding = static_cast<SHORT>(GetPrivateProfileInt(kSection, key, p->banding, ini));
  if (ULERROR rc = lang(ctx, kKeyFit, key)) return rc;
  // Any nonzero entry becomes 1, because PR_imagefile rejects values other than 0 and 1. A missing
  // entry gives 0, actual size.
  p->fitinpage = GetPrivateProfileInt(kSection, key, 0, ini) ? 1 : 0;
  if (ULERROR rc = lang(ctx, kKeyPrinter, key)) return rc;
  char value[80] = "";
  GetPrivateProfileString(kSection, key, "", value, sizeof value, ini);
  // An empty entry or one that starts with a dot means following the Windows default; PR_writepref
  // stores "." for that state, so the choice is found again at the next start.
  state().followdefault = value[0] == '\0' || value[0] == '.';
  if (!state().followdefault) PR_setprinter(ctx, value);
  return 0;
}

// Only banding, fit and printer reach the INI file; the other fields, closed among them, last no
// longer than the block.
KOV_EXPORT ULERROR PR_writepref(HULINFO ctx, const PRPREF* p) {
  if (!p) return ULERR_OPTION;
  char ini[UL_PATHSIZE], key[80];
  if (ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI)) return rc;
  if (ULERROR rc = lang(ctx, kKeyBanding, key)) return rc;
  WritePrivateProfileString(kSection, key, std::to_string(p->banding).c_str(), ini);
  if (ULERROR rc = lang(ctx, kKeyFit, key)) return rc;
  WritePrivateProfileString(kSection, key, p->fitinpage ? "1" : "0", ini);
  if (ULERROR rc = lang(ctx, kKeyPrinter, key)) return rc;
  WritePrivateProfileString(kSection, key, state().followdefault ? "." : state().printer, ini);
  return 0;
}

// The document name argument is ignored. The context returned in job belongs to the main window,
// not to the printer: printbands derives its memory context from it, and PR_endjob releases it.
KOV_EXPORT ULERROR PR_startjob(HULINFO ctx, HDC* job, const char*) {
  if (!job) return ULERR_OPTION;
  *job = 0;
  if (ULERROR rc = PR_open(ctx)) return rc;
  PRSTATE* st = pstate(ctx);
  if (!st) return ULERR_SYSTEM;
  ULERROR rc = openstate(ctx, st);
  if (!rc) {
    // Every document starts with an empty name.
    DOCINFOA di{};
    di.cbSize = 20;
    di.lpszDocName = "";
    rc = checkprinter(ctx, StartDocA(st->printer, &di));
  }
  if (!rc) {
    *job = GetDC(mainwindow(ctx));
    if (!*job) rc = ULERR_NOMEMORY;
  }
  if (rc) {
    closestate(ctx, st);
    // After a failed start the main window accepts input again, whatever its state was before.
    if (HWND main = mainwindow(ctx)) EnableWindow(main, TRUE);
    if (*job) ReleaseDC(mainwindow(ctx), *job);
    *job = 0;
  }
  return rc;
}

KOV_EXPORT ULERROR PR_endjob(HULINFO ctx, HDC job) {
  PRSTATE* st = pstate(ctx);
  ULERROR rc = 0;
  // EndDoc needs the context that closestate deletes, so it runs first and its result is kept
  // until everything is released.
  if (st && st->printer) rc = checkprinter(ctx, EndDoc(st->printer));
  if (st) closestate(ctx, st);
  if (job) ReleaseDC(mainwindow(ctx), job);
  return rc;
}

KOV_EXPORT ULERROR PR_imagefile(HULINFO ctx, HDC job, const char* name, SHORT copies, HWND) {
  if (!name) return ULERR_OPTION;
  if (ULERROR rc = PR_open(ctx)) return rc;
  PRPREF* p = prefs(ctx);
  PRSTATE* st = pstate(ctx);
  if (!p || !st || !st->printer) return ULERR_SYSTEM;
  std::snprintf(st->filename, sizeof st->filename, "%s", name);
  for (SHORT c = 0; c < copies; ++c) {
    dialogtexts(ctx, name, 0);
    // Band printing takes both a device that asks for it and the preference set to 1; otherwise
    // the page goes out in strips.
    bool bands = st->rastermode == PR_RASTER_BANDING && p->banding == 1;
    if (p->fitinpage != 0 && p->fitinpage != 1) return ULERR_OPTION;
    // Both printing methods compute their strip sizes from the ratios stored here, so this has to
    // come first.
    if (ULERROR rc = scalesetup(ctx, st, name, p->fitinpage)) return rc;
    if (ULERROR rc = bands ? printbands(ctx, job, st, name) : printpage(ctx, st, name)) return rc;
  }
  return 0;
}

// Unlike PR_imagefile, this does not open printing itself: a job must already have been started.
KOV_EXPORT ULERROR PR_textfile(HULINFO ctx, HDC, const char* name, SHORT copies, HWND) {
  if (!name) return ULERR_OPTION;
  PRSTATE* st = pstate(ctx);
  if (!st || !st->printer) return ULERR_SYSTEM;
  for (SHORT c = 0; c < copies; ++c)
    if (ULERROR rc = printtext(ctx, st, name)) return rc;
  return 0;
}

KOV_EXPORT ULERROR PR_text(HULINFO ctx, const char* name, SHORT copies, HWND window) {
  if (ULERROR rc = PR_open(ctx)) return rc;
  HDC job = 0;
  if (ULERROR rc = PR_startjob(ctx, &job, "")) return rc;
  ULERROR rc = PR_textfile(ctx, job, name, copies, window);
  ULERROR end = PR_endjob(ctx, job);
  // The job is ended even when printing failed, and the printing error takes precedence over one
  // from ending the job.
  return rc ? rc : end;
}

KOV_EXPORT ULERROR PR_dosname(HULINFO ctx, const char* name, SHORT copies, HWND window) {
  if (!name) return ULERR_OPTION;
  if (ULERROR rc = PR_open(ctx)) return rc;
  HDC job = 0;
  if (ULERROR rc = PR_startjob(ctx, &job, "")) return rc;
  SHORT kind = 0;
  ULERROR rc = UL_checkfile(ctx, name, &kind);
  if (!rc && kind == 1) rc = PR_imagefile(ctx, job, name, copies, window);
  else if (!rc && kind == 2) rc = PR_textfile(ctx, job, name, copies, window);
  ULERROR end = PR_endjob(ctx, job);
  return rc ? rc : end;
}

// The result is FALSE once printing was cancelled. The program's own message loop does not run
// during printing, so this loop is what lets the dialog receive a click on Cancel; it stops as
// soon as PR_abort sets the flag.
KOV_EXPORT BOOL PR_testabort(HDC, int) {
  State& s = state();
  MSG m;
  while (!s.aborted && PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken WM_QUIT off the queue; without posting it again, the program's
    // loop would not see it.
    if (m.message == WM_QUIT) {  // the program is ending: leave it for its own loop
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // This covers the dialog's keyboard handling; a message it has processed must not be
    // dispatched a second time.
    if (s.dialog && IsDialogMessageA(s.dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return !s.aborted;
}

KOV_EXPORT INT_PTR PR_abort(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = state();
  switch (msg) {
    case WM_INITDIALOG:
      UX_centerwindow(s.ctx, dlg);
      s.aborted = false;
      if (!s.done[0]) {
        char text[80];
        lang(s.ctx, kTextDone, text);
        std::snprintf(s.done, sizeof s.done, "%s", text);
      }
      SetFocus(GetDlgItem(dlg, IDCANCEL));
      // FALSE tells Windows to leave the focus on the Cancel button, where the line above put it.
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_ACTIVE) SetFocus(GetDlgItem(dlg, IDCANCEL));
      break;
    case WM_COMMAND: {
      // Every command counts as Cancel, since its id is not examined.
      s.aborted = true;
      PRSTATE* st = s.ctx ? pstate(s.ctx) : nullptr;
      if (st && st->printer) {
        Escape(st->printer, ABORTDOC, 0, nullptr, nullptr);
        Escape(st->printer, FLUSHOUTPUT, 0, nullptr, nullptr);
      }
      DestroyWindow(dlg);
      // Zeroed so that progress, dialogtexts and closestate leave the destroyed window alone.
      s.dialog = 0;
      return 1;
    }
    case WM_USER: {
      // With 45 in wp and "% done" as the loaded text, the meter reads "45% done".
      std::string text = std::to_string(static_cast<int>(wp)) + s.done;
      UX_drawmeter(s.ctx, dlg, kItemMeter, static_cast<SHORT>(wp), text.c_str());
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

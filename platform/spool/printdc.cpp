// Printer DCs: a 1-bit page at the destination's resolution, the document
// calls (StartDoc .. EndDoc, AbortDoc, SetAbortProc), the escapes the suite
// uses (NEXTBAND, GETPHYSPAGESIZE, GETPRINTINGOFFSET, GETSETPRINTORIENT,
// ABORTDOC, FLUSHOUTPUT) and the device capabilities of a printer. The
// drawing area knows a printer DC only by what this file installs in it.
#include "spool.h"
#include "../fs/fs.h"
#include "../gdi/gdi_dc.h"

#include <cstring>
#include <strings.h>

namespace kovplat::gdi {

// Carries one printer DC through its document. StartDoc moves it from Idle to InDoc, StartPage or
// a first NEXTBAND to InPage, a finished page back to InDoc, and EndDoc to Idle. AbortDoc, a FALSE
// from the abort procedure or a page the job refuses leads to Aborted; page calls then return
// SP_APPABORT until EndDoc or a new StartDoc leaves that phase.
struct PrinterState {
  enum Phase { Idle, InDoc, InPage, Aborted } phase = Idle;
  spool::Destination dest;
  bool landscape = false;
  short paper = DMPAPER_LETTER;
  spool::PageGeometry geo;
  ABORTPROC abort_proc = nullptr;
  std::unique_ptr<spool::Job> job;
  int band = -1;  // NEXTBAND: index of the band handed out last, -1 before the first
  int next_job_id = 1;
};

namespace {

using PrintGuard = std::lock_guard<std::recursive_mutex>;
using Printer = std::shared_ptr<PrinterState>;

// The printer of a DC, or null with ERROR_INVALID_HANDLE set.
Printer printer_of(HDC hdc, DcObj** out = nullptr) {
  PrintGuard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  if (!dc || !dc->printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (out) *out = dc;
  // The shared pointer keeps the state alive for the caller after the lock is released, even if
  // the DC is deleted meanwhile.
  return dc->printer;
}

// A failing print call: its error is always set, never left at 0.
int print_fail(DWORD err, int result = SP_ERROR) {
  SetLastError(err ? err : ERROR_GEN_FAILURE);
  return result;
}

// Callers hand the same error to print_fail, so GetLastError keeps the exact cause while the
// return value is only one of these four classes.
int sp_code(DWORD err) {
  if (err == ERROR_NO_SPOOL_SPACE || err == ERROR_DISK_FULL) return SP_OUTOFDISK;
  if (err == ERROR_NOT_ENOUGH_MEMORY) return SP_OUTOFMEMORY;
  if (err == ERROR_PRINT_CANCELLED) return SP_APPABORT;
  return SP_ERROR;
}

// Recomputes the geometry and replaces the bitmap only if its pixel size changed; a kept bitmap
// keeps its old pixels until clear_page. Callers hold the table lock.
void fit_surface(DcObj& dc, PrinterState& p) {
  p.geo = spool::page_geometry(p.dest.dpi, p.paper, p.landscape);
  if (!dc.surf || dc.surf->w != p.geo.res_w() || dc.surf->h != p.geo.res_h())
    dc.surf = std::make_shared<Surface>(p.geo.res_w(), p.geo.res_h(), 1);
  dc.visible = RECT{0, 0, dc.surf->w, dc.surf->h};
}

// Sets every bit, the blank state of the 1-bit page, and lifts the clipping that a band of the
// page before may have left in visible.
void clear_page(DcObj& dc) {
  std::fill(dc.surf->data.begin(), dc.surf->data.end(), std::uint8_t{0xFF});
  dc.surf->damage_all();
  dc.visible = RECT{0, 0, dc.surf->w, dc.surf->h};
}

// Cancels a job that is still owned here. EndDoc moves the job out first, so there the call only
// resets the phase and the band.
void drop_job(PrinterState& p, PrinterState::Phase phase) {
  if (p.job) p.job->cancel();
  p.job.reset();
  p.band = -1;
  p.phase = phase;
}

// The application's abort procedure, called without the table lock (it
// pumps messages, which may draw). FALSE from it aborts the document.
bool keep_going(HDC hdc, const Printer& p) {
  ABORTPROC proc;
  {
    PrintGuard g(table_lock());
    proc = p->abort_proc;
  }
  // No procedure counts as consent. The lock is taken again only to drop the job after a FALSE.
  if (!proc || proc(hdc, 0)) return true;
  PrintGuard g(table_lock());
  drop_job(*p, PrinterState::Aborted);
  return false;
}

// Ends the page for EndPage, for EndDoc with a page still open, and for the empty band of
// NEXTBAND. The phase is checked twice because the abort procedure runs in between without the
// lock and may itself call AbortDoc or delete the DC.
int page_out(HDC hdc) {
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  if (p->phase == PrinterState::Aborted) return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
  if (p->phase != PrinterState::InPage) return print_fail(ERROR_INVALID_PARAMETER);
  if (!keep_going(hdc, p)) return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
  PrintGuard g(table_lock());
  // The pointer from before the abort procedure may be stale, so the DC is looked up again.
  dc = get<DcObj>(hdc);
  if (!dc || p->phase != PrinterState::InPage) return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
  DWORD err = p->job->add_page(p->geo, dc->surf->data.data(), dc->surf->stride);
  p->band = -1;
  dc->visible = RECT{0, 0, dc->surf->w, dc->surf->h};
  if (err != ERROR_SUCCESS) {
    // A page the job could not take ends the whole document: the job is cancelled and later page
    // calls report SP_APPABORT.
    drop_job(*p, PrinterState::Aborted);
    return print_fail(err, sp_code(err));
  }
  // Back to InDoc, from where StartPage or NEXTBAND can open the next page.
  p->phase = PrinterState::InDoc;
  return 1;
}

// NEXTBAND: the whole page first (the text band), then on a banding device
// the page in horizontal bands, then an empty band, which ends the page.
int next_band(HDC hdc, RECT* out) {
  if (!out) return print_fail(ERROR_INVALID_PARAMETER);
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  {
    PrintGuard g(table_lock());
    // An application that works with NEXTBAND need not call StartPage: the first call after
    // StartDoc or after a finished page opens a blank page itself.
    if (p->phase == PrinterState::InDoc) {
      clear_page(*dc);
      p->phase = PrinterState::InPage;
      p->band = -1;
    }
    if (p->phase == PrinterState::Aborted) return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
    if (p->phase != PrinterState::InPage) return print_fail(ERROR_INVALID_PARAMETER);
    int w = dc->surf->w, h = dc->surf->h;
    int bands = p->dest.banding ? 8 : 0;
    // Rounded up so that eight bands cover the page. With h = 1001, bh is 126; the eighth band
    // starts at 882 and is cut by the min from 1008 to 1001.
    int bh = (h + 7) / 8;
    // Without banding, bands is 0, so call one gives the whole page and call two the empty
    // rectangle.
    ++p->band;
    if (p->band == 0) {
      *out = RECT{0, 0, w, h};
    } else if (p->band <= bands) {
      int top = (p->band - 1) * bh;
      *out = RECT{0, top, w, std::min(h, top + bh)};
    } else {
      *out = RECT{0, 0, 0, 0};
    }
    if (!IsRectEmpty(out)) {
      // Drawing is clipped to the band just handed out; page_out or clear_page opens the full page
      // again.
      dc->visible = *out;
      return 1;
    }
  }
  // Reached with the empty band only, and outside the lock scope, because page_out runs the abort
  // procedure.
  int r = page_out(hdc);
  return r > 0 ? 1 : r;
}

// Returns the orientation in force before the call. A null input or an Orientation of 0 only asks
// and changes nothing.
int set_orientation(HDC hdc, const ORIENT* in) {
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  PrintGuard g(table_lock());
  int old = p->landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (!in || in->Orientation == 0) return old;
  if (in->Orientation != DMORIENT_PORTRAIT && in->Orientation != DMORIENT_LANDSCAPE)
    return print_fail(ERROR_INVALID_PARAMETER);
  // Turning the page can replace the bitmap, which would lose what is already drawn on an open
  // page. Between pages the next one starts blank anyway.
  if (p->phase == PrinterState::InPage) return print_fail(ERROR_INVALID_PARAMETER);
  p->landscape = in->Orientation == DMORIENT_LANDSCAPE;
  fit_surface(*dc, *p);
  return old;
}

// Must list the same escapes as the switch in Escape, since QUERYESCSUPPORT answers from here.
bool escape_known(int esc) {
  switch (esc) {
    case ABORTDOC: case NEXTBAND: case FLUSHOUTPUT: case QUERYESCSUPPORT: case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: case GETSETPRINTORIENT: return true;
    default: return false;
  }
}

}  // namespace

namespace {

HDC create_printer_dc(LPCSTR, LPCSTR device, LPCSTR port, const void* devmode) {
  spool::Destination dest;
  if (!device || !spool::find_destination(device, &dest)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  // A FILE: port asks for a file name at StartDoc, whatever the destination.
  if (port && strcasecmp(port, spool::kFilePort) == 0) dest.kind = spool::Destination::File;
  auto p = std::make_shared<PrinterState>();
  p->dest = dest;
  p->paper = dest.paper;
  if (devmode) {
    const auto* dm = static_cast<const DEVMODEA*>(devmode);
    // dmFields says which DEVMODE members are filled in; without its flag the orientation stays
    // portrait and the paper stays the destination's own.
    p->landscape = (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE;
    if (dm->dmFields & DM_PAPERSIZE) p->paper = spool::paper_of(dm->dmPaperSize).id;
  }
  p->geo = spool::page_geometry(dest.dpi, p->paper, p->landscape);
  auto surf = std::make_shared<Surface>(p->geo.res_w(), p->geo.res_h(), 1);
  std::fill(surf->data.begin(), surf->data.end(), std::uint8_t{0xFF});
  HDC hdc = create_surface_dc(surf);
  PrintGuard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  dc->kind = DcObj::Printer;
  // From here on printer_of accepts the DC.
  dc->printer = p;
  return hdc;
}

int printer_caps(const DcObj& dc, int index) {
  const PrinterState& p = *dc.printer;
  const spool::PageGeometry& g = p.geo;
  switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASPRINTER;
    // Pixels to millimetres in integers: 25.4 mm per inch is written as 254 / 10. 2400 pixels at
    // 300 dpi give 609600 / 3000 = 203.
    case HORZSIZE: return g.res_w() * 254 / (g.dpi * 10);
    case VERTSIZE: return g.res_h() * 254 / (g.dpi * 10);
    case HORZRES: return g.res_w();
    case VERTRES: return g.res_h();
    case BITSPIXEL: case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return 2;
    case RASTERCAPS:
      // RC_BANDING follows the same flag that makes next_band split the page.
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (p.dest.banding ? RC_BANDING : 0);
    case ASPECTX: case ASPECTY: return g.dpi;
    // The diagonal uses 1.414 for the square root of 2: 300 dpi gives 424.
    case ASPECTXY: return g.dpi * 1414 / 1000;
    case LOGPIXELSX: case LOGPIXELSY: return g.dpi;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 1;
    case PHYSICALWIDTH: return g.phys_w;
    case PHYSICALHEIGHT: return g.phys_h;
    case PHYSICALOFFSETX: return g.off_x;
    case PHYSICALOFFSETY: return g.off_y;
    default: return 0;
  }
}

// The constructor of the global object below registers both functions while the program loads, so
// no start-up call is needed.
struct PrinterDcMaker {
  PrinterDcMaker() { register_printer_dcs(PrinterDcs{&create_printer_dc, &printer_caps}); }
} g_printer_dc_maker;

}  // namespace

}  // namespace kovplat::gdi

using namespace kovplat::gdi;
using PrintGuard = std::lock_guard<std::recursive_mutex>;

namespace {

// Holds the result of this thread's last EndDoc that got as far as submitting. The counter also
// rises when that fails, with file left empty, so a reader can tell a new result from an old one.
kovplat::spool::JobOutput& thread_job_output() {
  thread_local kovplat::spool::JobOutput ended;
  return ended;
}

}  // namespace

kovplat::spool::JobOutput kovplat::spool::last_job_output() { return thread_job_output(); }

KOV_EXPORT int StartDocA(HDC hdc, const DOCINFOA* di) {
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  {
    PrintGuard g(table_lock());
    // A document that is still open must be ended or aborted first; Idle and Aborted may both
    // start a new one.
    if (p->phase == PrinterState::InDoc || p->phase == PrinterState::InPage) return print_fail(ERROR_INVALID_PARAMETER);
  }
  std::string title = di && di->lpszDocName ? di->lpszDocName : "";
  std::string output = di && di->lpszOutput ? di->lpszOutput : "";
  if (output.empty() && p->dest.kind == kovplat::spool::Destination::File) {
    // Asked without the table lock held. An empty answer counts as the user cancelling.
    output = kovplat::spool::ask_output_name(p->dest.name);
    if (output.empty()) return print_fail(ERROR_PRINT_CANCELLED);
  }
  // A copy, so that an output name diverts only this document and the DC keeps its own kind for
  // the next one.
  kovplat::spool::Destination dest = p->dest;
  if (!output.empty()) {
    output = kovplat::to_host_path(output);
    if (dest.kind == kovplat::spool::Destination::Cups) dest.kind = kovplat::spool::Destination::File;
  }
  auto job = std::make_unique<kovplat::spool::Job>(dest, title, output);
  // The job is stored only after begin succeeds; a failure leaves the DC's phase as it was.
  if (DWORD err = job->begin(); err != ERROR_SUCCESS) return print_fail(err, sp_code(err));
  PrintGuard g(table_lock());
  p->job = std::move(job);
  p->phase = PrinterState::InDoc;
  p->band = -1;
  fit_surface(*dc, *p);
  return p->next_job_id++;
}

KOV_EXPORT int StartPage(HDC hdc) {
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  PrintGuard g(table_lock());
  if (p->phase == PrinterState::Aborted) return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
  // A second StartPage without EndPage is refused, as is a page outside a document.
  if (p->phase != PrinterState::InDoc) return print_fail(ERROR_INVALID_PARAMETER);
  clear_page(*dc);
  p->phase = PrinterState::InPage;
  p->band = -1;
  return 1;
}

KOV_EXPORT int EndPage(HDC hdc) { return page_out(hdc); }

KOV_EXPORT int EndDoc(HDC hdc) {
  Printer p = printer_of(hdc);
  if (!p) return SP_ERROR;
  PrinterState::Phase phase;
  {
    PrintGuard g(table_lock());
    phase = p->phase;
  }
  if (phase == PrinterState::Aborted) {
    PrintGuard g(table_lock());
    drop_job(*p, PrinterState::Idle);
    return print_fail(ERROR_PRINT_CANCELLED, SP_APPABORT);
  }
  if (phase == PrinterState::Idle) return print_fail(ERROR_INVALID_PARAMETER);
  // A page left open is put out as if EndPage had been called; if that fails, the document is
  // given up.
  if (phase == PrinterState::InPage) {
    int r = page_out(hdc);
    if (r <= 0) {
      PrintGuard g(table_lock());
      drop_job(*p, PrinterState::Idle);
      return r;
    }
  }
  std::unique_ptr<kovplat::spool::Job> job;
  {
    PrintGuard g(table_lock());
    // Taking the job out keeps drop_job from cancelling it and lets submit run without the table
    // lock.
    job = std::move(p->job);
    drop_job(*p, PrinterState::Idle);
  }
  DWORD err = job ? job->submit() : ERROR_PRINT_CANCELLED;
  kovplat::spool::JobOutput& ended = thread_job_output();
  ended.job += 1;
  ended.file.clear();
  if (err != ERROR_SUCCESS) return print_fail(err, sp_code(err));
  // A CUPS job leaves no file to report, so file stays empty for it.
  if (job->destination().kind != kovplat::spool::Destination::Cups)
    ended.file = kovplat::to_win_path(job->delivered_to());
  return 1;
}

KOV_EXPORT int AbortDoc(HDC hdc) {
  Printer p = printer_of(hdc);
  if (!p) return SP_ERROR;
  PrintGuard g(table_lock());
  if (p->phase == PrinterState::Idle) return print_fail(ERROR_INVALID_PARAMETER);
  // Aborted rather than Idle, so that an application still in its page loop gets SP_APPABORT until
  // it calls EndDoc.
  drop_job(*p, PrinterState::Aborted);
  return 1;
}

KOV_EXPORT int SetAbortProc(HDC hdc, ABORTPROC proc) {
  Printer p = printer_of(hdc);
  if (!p) return SP_ERROR;
  PrintGuard g(table_lock());
  // A null procedure removes the old one; keep_going then goes on without asking.
  p->abort_proc = proc;
  return 1;
}

KOV_EXPORT int Escape(HDC hdc, int esc, int in_size, LPCSTR in, LPVOID out) {
  DcObj* dc = nullptr;
  Printer p = printer_of(hdc, &dc);
  if (!p) return SP_ERROR;
  switch (esc) {
    case QUERYESCSUPPORT: {
      if (!in || in_size < static_cast<int>(sizeof(int))) return print_fail(ERROR_INVALID_PARAMETER);
      int asked;
      // Copied bytewise because a char pointer need not be aligned for an int.
      std::memcpy(&asked, in, sizeof asked);
      return escape_known(asked) ? 1 : 0;
    }
    case ABORTDOC: return AbortDoc(hdc);
    // Nothing waits to be flushed: drawing stays in the page bitmap until page_out hands it to the
    // job.
    case FLUSHOUTPUT: return 1;
    case NEXTBAND: return next_band(hdc, static_cast<RECT*>(out));
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
      if (!out) return print_fail(ERROR_INVALID_PARAMETER);
      PrintGuard g(table_lock());
      const auto& geo = p->geo;
      POINT pt = esc == GETPHYSPAGESIZE ? POINT{geo.phys_w, geo.phys_h} : POINT{geo.off_x, geo.off_y};
      std::memcpy(out, &pt, sizeof pt);
      return 1;
    }
    case GETSETPRINTORIENT: {
      ORIENT o{};
      // Copies no more than the caller passed and no more than ORIENT holds; the rest stays zero.
      // Input shorter than a DWORD is not copied at all, so Orientation is 0 and the call only
      // asks.
      if (in && in_size >= static_cast<int>(sizeof(DWORD))) std::memcpy(&o, in, std::min<size_t>(sizeof o, static_cast<size_t>(in_size)));
      return set_orientation(hdc, in ? &o : nullptr);
    }
    default: return 0;  // not supported
  }
}

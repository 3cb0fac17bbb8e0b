// The viewer window class and TViewer's file, page and message handling.
#include "lk_viewer.h"

#include "lk_convert.h"

#include <algorithm>
#include <memory>

namespace lark {

// Runs the viewer window: registers its two classes, ties each window to a TViewer and turns
// messages into method calls. The window's extra bytes hold a handle, ViewerOf looks it up, and
// Dispatch routes the message. lkwViewSetFile sets up one Pages entry per page and decodes either
// the first page or all of them. vInitPage then makes the current page ready to show, and changes
// of page or scale go through it too. Failures and page changes are announced by messages the
// window sends to itself, which Dispatch passes on to ForwardProc.
const char kViewerClass[] = "lkViewer";
const char kDesignViewerClass[] = "dcViewer";

namespace {

// One flag for all viewers, set by vInitPage. While it is set, page changes in any viewer are
// ignored, since decoding can pump messages that ask for another page.
bool PageLoading = false;  // a page is being decoded in some viewer

// Drawn once on first use; insert, lookup and erase must all pass this same value.
int ViewerKind() {
  static const int kind = kovplat::handle_kind_new();
  return kind;
}

// Null until WM_CREATE has stored a handle and again after WM_NCDESTROY. The plain pointer does
// not keep the viewer alive; the handle table does.
TViewer* ViewerOf(HWND hwnd) {
  auto h = static_cast<HANDLE>(static_cast<DWORD>(GetWindowLongA(hwnd, 0)));
  return h ? kovplat::handle_get<TViewer>(h, ViewerKind()).get() : nullptr;
}

// Shows a cursor for the length of a block and puts the old one back on every way out, early
// returns included. A null cursor becomes the arrow.
class BusyCursorScope {
 public:
  explicit BusyCursorScope(HCURSOR c) : old_(SetCursor(c ? c : LoadCursor(0, IDC_ARROW))) {}
  ~BusyCursorScope() { SetCursor(old_); }

 private:
  HCURSOR old_;
};

}  // namespace

bool RegisterViewerClass(bool design) {
  static bool done[2] = {false, false};
  // Each class has its own entry. A failed registration leaves it false, so the next call tries
  // again.
  if (done[design]) return true;
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = ViewerWndProc;
  // Room for the 32-bit viewer handle at offset 0.
  wc.cbWndExtra = 4;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hIcon = LoadIcon(EngineInstance(), "DEFICON");
  wc.lpszClassName = design ? kDesignViewerClass : kViewerClass;
  done[design] = RegisterClassA(&wc) != 0;
  return done[design];
}

LRESULT CALLBACK ViewerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    auto v = std::make_shared<TViewer>(hwnd);
    // No handle is stored here, so the window lives on with default handling only.
    if (!v->Ok()) return DefWindowProcA(hwnd, msg, wp, lp);
    HANDLE h = kovplat::handle_insert(ViewerKind(), v);
    SetWindowLongA(hwnd, 0, static_cast<LONG>(h));
    // The lowest style bit asks for file dropping.
    v->vInitDragDrop(GetWindowLongA(hwnd, GWL_STYLE) & 1);
    return 0;
  }
  TViewer* v = ViewerOf(hwnd);
  if (!v) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    auto h = static_cast<HANDLE>(static_cast<DWORD>(GetWindowLongA(hwnd, 0)));
    // The slot is cleared before the viewer is freed, so a message sent during its destruction
    // finds no viewer. After the erase v is gone, hence the default procedure instead of Dispatch.
    SetWindowLongA(hwnd, 0, 0);
    kovplat::handle_erase(h, ViewerKind());  // frees the TViewer
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  return v->Dispatch(msg, wp, lp);
}

TViewer::TViewer(HWND wnd) : Wnd(wnd) {
  BusyCursor = LoadCursor(0, IDC_ARROW);
  // No output procedure is needed, as UnpackPageToBitmap installs its own for each call.
  if (CreateUnpacker(Unpacker, this, nullptr) < 0) Unpacker = nullptr;
}

TViewer::~TViewer() {
  EndMarking();
  vInitDragDrop(false);
  FreeUnpacker(Unpacker);
  vDisposeFax();
}

int TViewer::ClientWidth() const {
  RECT r;
  GetClientRect(Wnd, &r);
  return r.right - r.left;
}

int TViewer::ClientHeight() const {
  RECT r;
  GetClientRect(Wnd, &r);
  return r.bottom - r.top;
}

// Pages count from 1. Null means there is no current page or its bitmap is not loaded.
PageEntry* TViewer::Shown() {
  if (CurPage < 1 || CurPage > NumPages) return nullptr;
  PageEntry& p = Pages[static_cast<size_t>(CurPage - 1)];
  return p.Bitmap ? &p : nullptr;
}

// ---- pages ------------------------------------------------------------------------
int TViewer::vAllocFax(int pages) {
  try {
    Pages.assign(static_cast<size_t>(pages), PageEntry{});
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  NumPages = pages;
  // With page 0 Shown returns null, so nothing counts as shown while the file is still loading.
  CurPage = 0;
  VScrollPos = HScrollPos = 0;
  return ecOK;
}

// `except` is a page number counted from 1, not an index. Size and handle are reset together, so
// an entry without a bitmap has no stale size.
void TViewer::FreePageBitmaps(int except) {
  for (size_t i = 0; i < Pages.size(); ++i)
    if (static_cast<int>(i) + 1 != except && Pages[i].Bitmap) {
      DeleteObject(Pages[i].Bitmap);
      Pages[i] = PageEntry{};
    }
}

void TViewer::vDisposeFax() {
  FreePageBitmaps();
  Pages.clear();
  NumPages = CurPage = 0;
  VScrollPos = HScrollPos = 0;
  FileName.clear();
}

// Decodes with inversion, so white pixels are 1 bits. `out` is written only on success, and its
// bitmap then belongs to the caller.
int TViewer::DecodePage(int page, PageEntry& out) {
  BitmapInfo info;
  int r = UnpackPageToBitmap(*Unpacker, FileName, page, true, info);
  LastPageFlags = Unpacker->PageHeader.PageFlags;
  if (r < 0) return r;
  if (!info.Bitmap) {  // a page with no lines shows as one white line
    info.Width = 16, info.Height = 1;
    info.Bitmap = CreateBitmap(16, 1, 1, 1, nullptr);
    // Two bytes are one row of 16 pixels, all 1 and so white in the inverted form.
    std::uint8_t white[2] = {0xFF, 0xFF};
    SetBitmapBits(info.Bitmap, 2, white);
  }
  out = PageEntry{info.Width, info.Height, info.Bitmap};
  return ecOK;
}

// The name is checked before the old fax is dropped, so a missing file or a wrong format leaves
// the current one on view. A null or empty name closes the fax.
LRESULT TViewer::lkwViewSetFile(const char* name) {
  std::string n = name ? name : "";
  if (n.empty()) {
    vDisposeFax();
    vInvalidateAll();
    return ecOK;
  }
  DWORD attr = GetFileAttributes(n.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM))) return -2;
  if (!IsLkfFile(n)) return ecFaxBadFormat;
  vDisposeFax();
  FileName = n.substr(0, 255);
  InvalidateRect(Wnd, nullptr, TRUE);
  // Paints the emptied window now, because decoding may take a while.
  UpdateWindow(Wnd);
  TLkfFileHeader h;
  int r = ReadLkfHeader(FileName, h);
  if (r < 0 || (r = vAllocFax(h.PageCount)) < 0) return r;
  {
    BusyCursorScope busy(BusyCursor);
    // Without LoadWholeFax only page 1 is decoded; the minimum covers a file with no pages.
    for (int p = 1; p <= (LoadWholeFax ? NumPages : std::min(1, NumPages)); ++p)
      if ((r = DecodePage(p, Pages[static_cast<size_t>(p - 1)])) < 0) return r;
  }
  CurPage = NumPages ? 1 : 0;
  // Back to an upright, unscaled view before vInitPage, which computes the page size from these
  // values.
  Rotation = 0;
  HorizMult = HorizDiv = VertMult = VertDiv = 1;
  vInitPage();
  return ecOK;
}

// Loads the current page if needed, then resets scroll position, size and marking. CurPage must
// already be set. It does nothing without a file or while another page is loading.
void TViewer::vInitPage() {
  if (FileName.empty() || PageLoading || CurPage < 1) return;
  PageLoading = true;
  PageEntry& page = Pages[static_cast<size_t>(CurPage - 1)];
  if (!LoadWholeFax && !page.Bitmap) {
    // Drops the other pages first, so one bitmap is held at a time. Entries are reset in place, so
    // the reference `page` stays valid.
    FreePageBitmaps();
    int r;
    {
      BusyCursorScope busy(BusyCursor);
      r = DecodePage(CurPage, page);
    }
    if (r < 0) {
      // Cleared before the message goes out, so whoever handles the error can change pages at
      // once.
      PageLoading = false;
      SendMessageA(Wnd, LKW_VIEW_ERROR, static_cast<WPARAM>(r), 0);
      return;
    }
    // A newly decoded page is upright, so the rotation in force has to be applied again.
    if (Rotation != 0 && vRotatePage(page, Rotation) < 0) {
      FreePageBitmaps();
      PageLoading = false;
      SendMessageA(Wnd, LKW_VIEW_ERROR, static_cast<WPARAM>(ecOutOfMemory), 0);
      return;
    }
  }
  VScrollPos = HScrollPos = 0;
  // Size on screen; the bitmap itself is not scaled. A width of 1728 at 1/2 gives 864, and the
  // 64-bit product avoids overflow.
  PageWidth = static_cast<int>(static_cast<long long>(page.Width) * HorizMult / HorizDiv);
  PageHeight = static_cast<int>(static_cast<long long>(page.Height) * VertMult / VertDiv);
  Marked = false;
  EndMarking();
  vInitScrollbars();
  vInvalidateAll();
  // The handler of the page-changed message may navigate, so loading must be over by then.
  PageLoading = false;
  SendMessageA(Wnd, LKW_VIEW_PAGECHANGED, 0, CurPage);
}

// ---- navigation ---------------------------------------------------------------------
bool TViewer::NavigationBlocked() const { return FileName.empty() || PageLoading; }

// Callers check the range. Going to the page already shown does nothing and sends no message.
void TViewer::GoTo(int page) {
  if (page == CurPage) return;
  CurPage = page;
  vInitPage();
}

void TViewer::vPageUp() {
  if (!NavigationBlocked() && CurPage > 1) GoTo(CurPage - 1);
}

void TViewer::vPageDown() {
  if (!NavigationBlocked() && CurPage < NumPages) GoTo(CurPage + 1);
}

void TViewer::vFirstPage() {
  if (NavigationBlocked()) return;
  // The page is not loaded again; the view just goes back to its home position.
  if (CurPage == 1) {
    vHomeVertical();
    vHomeHorizontal();
  } else {
    GoTo(1);
  }
}

void TViewer::vLastPage() {
  if (NavigationBlocked()) return;
  if (CurPage == NumPages) {
    vHomeVertical();
    vHomeHorizontal();
  } else {
    GoTo(NumPages);
  }
}

int TViewer::lkwViewGotoPage(int page) {
  // A blocked request reports ecOK and is dropped, even if the page number is out of range.
  if (NavigationBlocked()) return ecOK;
  if (page < 1 || page > NumPages) return ecBadArgument;
  GoTo(page);
  return ecOK;
}

// ---- settings ---------------------------------------------------------------------------
void TViewer::lkwViewSetScale(const int* f) {
  if (!f) return;
  int hm = f[0], hd = f[1], vm = f[2], vd = f[3];
  // Unusable or equal pairs become 1/1, so 3/3 is no change from 1/1 and vInitPage does not divide
  // by 0.
  if (hm <= 0 || hd <= 0 || hm == hd) hm = hd = 1;
  if (vm <= 0 || vd <= 0 || vm == vd) vm = vd = 1;
  bool changed = hm != HorizMult || hd != HorizDiv || vm != VertMult || vd != VertDiv;
  HorizMult = hm, HorizDiv = hd, VertMult = vm, VertDiv = vd;
  // During a suspended update the values are only stored; lkwViewEndUpdate applies them.
  if (!FileName.empty() && changed && !UpdateSuspended) vInitPage();
}

// A step of 0 leaves that direction as it was.
void TViewer::lkwViewSetScroll(int h, int v) {
  if (h) HScrollStep = h;
  if (v) VScrollStep = v;
}

int TViewer::lkwViewSetLoadWholeFax(bool on) {
  if (on && !LoadWholeFax && !FileName.empty()) {
    BusyCursorScope busy(BusyCursor);
    for (int p = 1; p <= NumPages; ++p) {
      PageEntry& e = Pages[static_cast<size_t>(p - 1)];
      if (e.Bitmap) continue;
      int r = DecodePage(p, e);
      // Pages loaded now must match the rotation of those already in memory.
      if (r >= 0 && Rotation) r = vRotatePage(e, Rotation);
      if (r < 0) {
        FreePageBitmaps();
        return r;
      }
    }
  } else if (!on && LoadWholeFax) {
    // Switching off keeps just the current page's bitmap.
    FreePageBitmaps(CurPage);
  }
  LoadWholeFax = on;
  return ecOK;
}

HBITMAP TViewer::lkwViewGetBitmap(int page, SIZE* size) {
  if (page < 1 || page > NumPages) return 0;
  PageEntry& e = Pages[static_cast<size_t>(page - 1)];
  // A loaded bitmap stays the viewer's and must not be deleted by the caller, unlike one decoded
  // below.
  if (e.Bitmap) {
    if (size) *size = SIZE{e.Width, e.Height};
    return e.Bitmap;
  }
  // Decoded for the caller, who owns it.
  PageEntry fresh;
  int r = DecodePage(page, fresh);
  if (r < 0) {
    SendMessageA(Wnd, LKW_VIEW_ERROR, static_cast<WPARAM>(r), 0);
    return 0;
  }
  if (size) *size = SIZE{fresh.Width, fresh.Height};
  return fresh.Bitmap;
}

void TViewer::lkwViewGetPageDim(RECT* r) const {
  if (!r) return;
  *r = RECT{0, 0, 0, 0};
  if (CurPage < 1 || CurPage > NumPages) return;
  const PageEntry& e = Pages[static_cast<size_t>(CurPage - 1)];
  // Corners are inclusive and in bitmap pixels, without the scale: a page 1728 wide gives a right
  // edge of 1727.
  if (e.Bitmap) *r = RECT{0, 0, e.Width - 1, e.Height - 1};
}

void TViewer::lkwViewSetWndProc(int mdi, WNDPROC proc) {
  // The platform has no MDI frame; an MDI child forwards to DefWindowProc too.
  (void)mdi;
  // Null brings back the default, so there is a procedure to forward to.
  ForwardProc = proc ? proc : DefWindowProcA;
}

void TViewer::vInitDragDrop(bool accept) {
  AcceptDrops = accept;
  DragAcceptFiles(Wnd, accept);
}

void TViewer::wmDropFiles(HDROP drop) {
  char name[256];
  // Index 0xFFFFFFFF asks for the number of files. Only the first one is opened.
  if (DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) >= 1 && DragQueryFile(drop, 0, name, sizeof name) > 0)
    lkwViewSetFile(name);
  DragFinish(drop);
}

// ---- message dispatch -------------------------------------------------------------------
void TViewer::lkwViewSetFG(COLORREF c) { FGColor = c; }
void TViewer::lkwViewSetBG(COLORREF c) { BGColor = c; }
int TViewer::lkwViewCopy() { return vCopyToClipboard(); }
// Affects pages decoded from now on. A pair that SetWhitespace rejects leaves the old values in
// force.
void TViewer::lkwViewSetWhitespace(WORD from, WORD to) { SetWhitespace(*Unpacker, from, to); }
int TViewer::lkwViewGetNumPages() const { return NumPages; }
void TViewer::lkwViewStartUpdate() { UpdateSuspended = true; }
// Reloads or redraws the current page even if nothing changed, which also scrolls back to the
// start.
void TViewer::lkwViewEndUpdate() {
  UpdateSuspended = false;
  vInitPage();
}
int TViewer::lkwViewGetCurPage() const { return FileName.empty() ? 0 : CurPage; }

void TViewer::lkwViewSetDesignMode(const char* text) {
  ShowDesignText = true;
  DesignText = text ? std::string(text).substr(0, 255) : std::string();
  vInvalidateAll();
}

// Bits 2 (double height) and 4 (half width); others are ignored.
void TViewer::lkwViewSetAutoScale(std::uint16_t flags) {
  // Both bits go first, so 0 selects neither mode. A value of 6 also ends with neither, as
  // SetUnpackFlags ignores a request for both.
  ClearUnpackFlags(*Unpacker, ufDoubleHeight | ufHalfWidth);
  SetUnpackFlags(*Unpacker, static_cast<std::uint16_t>(flags & (ufDoubleHeight | ufHalfWidth)));
}

void TViewer::lkwViewSetBusyCursor(HCURSOR cursor) { BusyCursor = cursor; }
int TViewer::lkwViewGetPageFlags() const { return LastPageFlags; }

LRESULT TViewer::wmGetDlgCode(WPARAM wp, LPARAM lp) {
  // Adds the arrow keys to whatever the forward procedure wants, or a dialog would use them to
  // move the focus.
  return CallWindowProcA(ForwardProc, Wnd, WM_GETDLGCODE, wp, lp) | DLGC_WANTARROWS;
}

LRESULT TViewer::wmKeyUp(WPARAM key, LPARAM lp) {
  if (key == VK_CONTROL) CtrlDown = false;
  return CallWindowProcA(ForwardProc, Wnd, WM_KEYUP, key, lp);
}

void TViewer::wmVScroll(int code, int thumb) { wmScroll(true, code, thumb); }
void TViewer::wmHScroll(int code, int thumb) { wmScroll(false, code, thumb); }

LRESULT TViewer::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE: wmSize(wp, lp); return 0;
    case WM_PAINT: wmPaint(); return 0;
    // Reports the background as erased, so Windows does not fill it before each paint.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return wmGetDlgCode(wp, lp);
    case WM_KEYDOWN: return wmKeyDown(wp, lp);
    case WM_KEYUP: return wmKeyUp(wp, lp);
    case WM_TIMER: wmTimer(); return 0;
    case WM_HSCROLL: wmHScroll(LOWORD(wp), static_cast<SHORT>(HIWORD(wp))); return 0;
    case WM_VSCROLL: wmVScroll(LOWORD(wp), static_cast<SHORT>(HIWORD(wp))); return 0;
    // Coordinates are signed: with the mouse captured they can lie left of or above the window,
    // and 0xFFFF means -1.
    case WM_MOUSEMOVE: wmMouseMove(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))); return 0;
    case WM_LBUTTONDOWN: wmLButtonDown(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))); return 0;
    case WM_LBUTTONUP: wmLButtonUp(); return 0;
    case WM_DROPFILES: wmDropFiles(static_cast<HDROP>(wp)); return 0;
    case LKW_VIEW_SETFILE: return lkwViewSetFile(reinterpret_cast<const char*>(lp));
    case LKW_VIEW_SETFG: lkwViewSetFG(static_cast<COLORREF>(lp)); return 0;
    case LKW_VIEW_SETBG: lkwViewSetBG(static_cast<COLORREF>(lp)); return 0;
    case LKW_VIEW_SETSCALE: lkwViewSetScale(reinterpret_cast<const int*>(lp)); return 0;
    case LKW_VIEW_SETSCROLL: lkwViewSetScroll(static_cast<int>(wp), static_cast<int>(lp)); return 0;
    case LKW_VIEW_SELECTALL: return lkwViewSelectAll();
    case LKW_VIEW_SELECT: return lkwViewSelect(reinterpret_cast<const RECT*>(lp));
    case LKW_VIEW_COPY: return lkwViewCopy();
    case LKW_VIEW_SETWNDPROC: lkwViewSetWndProc(static_cast<int>(wp), reinterpret_cast<WNDPROC>(lp)); return 0;
    case LKW_VIEW_SETWHITESPACE: lkwViewSetWhitespace(static_cast<WORD>(wp), static_cast<WORD>(lp)); return 0;
    case LKW_VIEW_GETBITMAP:
      return static_cast<LRESULT>(lkwViewGetBitmap(static_cast<int>(wp), reinterpret_cast<SIZE*>(lp)));
    case LKW_VIEW_GETNUMPAGES: return lkwViewGetNumPages();
    case LKW_VIEW_STARTUPDATE: lkwViewStartUpdate(); return 0;
    case LKW_VIEW_ENDUPDATE: lkwViewEndUpdate(); return 0;
    case LKW_VIEW_GOTOPAGE: return lkwViewGotoPage(static_cast<int>(wp));
    case LKW_VIEW_GETCURPAGE: return lkwViewGetCurPage();
    case LKW_VIEW_SETDESIGNMODE: lkwViewSetDesignMode(reinterpret_cast<const char*>(lp)); return 0;
    case LKW_VIEW_SETROTATION: return lkwViewSetRotation(static_cast<int>(wp));
    case LKW_VIEW_SETAUTOSCALE: lkwViewSetAutoScale(static_cast<std::uint16_t>(wp)); return 0;
    case LKW_VIEW_GETPAGEDIM: lkwViewGetPageDim(reinterpret_cast<RECT*>(lp)); return 0;
    case LKW_VIEW_SETLOADWHOLEFAX: return lkwViewSetLoadWholeFax(wp != 0);
    case LKW_VIEW_SETBUSYCURSOR: lkwViewSetBusyCursor(static_cast<HCURSOR>(wp)); return 0;
    case LKW_VIEW_GETPAGEFLAGS: return lkwViewGetPageFlags();
    // The viewer's own error and page-changed messages land here too, which is how a procedure set
    // by LKW_VIEW_SETWNDPROC gets them.
    default: return CallWindowProcA(ForwardProc, Wnd, msg, wp, lp);
  }
}

}  // namespace lark

// The fax viewer window: a child window class ("lkViewer", "dcViewer" at
// design time) that shows one page of an LKF file at a time, scaled and
// rotated, with scroll bars, keyboard and mouse scrolling, a block mark that
// copies to the clipboard, and dropped files. Each window owns one TViewer;
// its 4 window bytes hold the TViewer's 32-bit handle.
#pragma once

#include "lk_unpack.h"

#include <string>
#include <vector>

namespace lark {

// The values run without a gap from 0x7E64 to 0x7E7C, inside the range from WM_USER to 0x7FFF that
// Windows leaves to a window class for its own messages. Senders use the bare numbers, so a
// changed value breaks callers built with the old one.
constexpr UINT LKW_VIEW_SETFILE = 0x7E64, LKW_VIEW_SETFG = 0x7E65, LKW_VIEW_SETBG = 0x7E66,
               LKW_VIEW_SETSCALE = 0x7E67, LKW_VIEW_SETSCROLL = 0x7E68, LKW_VIEW_SELECTALL = 0x7E69,
               LKW_VIEW_SELECT = 0x7E6A, LKW_VIEW_COPY = 0x7E6B, LKW_VIEW_SETWNDPROC = 0x7E6C,
               LKW_VIEW_SETWHITESPACE = 0x7E6D, LKW_VIEW_GETBITMAP = 0x7E6E, LKW_VIEW_GETNUMPAGES = 0x7E6F,
               LKW_VIEW_STARTUPDATE = 0x7E70, LKW_VIEW_ENDUPDATE = 0x7E71, LKW_VIEW_GOTOPAGE = 0x7E72,
               LKW_VIEW_GETCURPAGE = 0x7E73, LKW_VIEW_SETDESIGNMODE = 0x7E74, LKW_VIEW_SETROTATION = 0x7E75,
               LKW_VIEW_SETAUTOSCALE = 0x7E76, LKW_VIEW_PAGECHANGED = 0x7E77, LKW_VIEW_GETPAGEDIM = 0x7E78,
               LKW_VIEW_SETLOADWHOLEFAX = 0x7E79, LKW_VIEW_SETBUSYCURSOR = 0x7E7A, LKW_VIEW_ERROR = 0x7E7B,
               LKW_VIEW_GETPAGEFLAGS = 0x7E7C;

extern const char kViewerClass[];        // "lkViewer"
extern const char kDesignViewerClass[];  // "dcViewer"
// Registers a viewer class once; false when that fails.
bool RegisterViewerClass(bool design);
LRESULT CALLBACK ViewerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Plain data with no destructor: a copy shares the same GDI handle, so code that replaces an entry
// must delete the old bitmap exactly once, as vRotatePage does. Width and Height are bitmap pixels
// before scaling.
struct PageEntry {
  int Width = 0, Height = 0;
  HBITMAP Bitmap = 0;  // inverted: a set bit is white
};

class TViewer {
 public:
  explicit TViewer(HWND wnd);
  ~TViewer();
  // Unpacker starts out null, so finding it still null after construction is how a caller learns
  // that the viewer cannot decode.
  bool Ok() const { return Unpacker != nullptr; }
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);

  HWND Wnd;
  UnpackerRec* Unpacker = nullptr;
  std::vector<PageEntry> Pages;
  bool LoadWholeFax = false;
  HCURSOR BusyCursor = 0;
  bool AcceptDrops = false;
  COLORREF FGColor = RGB(0, 0, 0), BGColor = RGB(255, 255, 255);
  // Size of the shown page in screen pixels, after scaling. Scroll limits, painting and MarkRect
  // share these units; vPaint divides by the scale to get back to bitmap pixels.
  int PageWidth = 0, PageHeight = 0;
  int VScrollStep = 8, HScrollStep = 8;
  bool InSize = false;
  // Set by wmScroll from the first scroll bar code until SB_ENDSCROLL. Meanwhile, reaching
  // position 0 does not recompute the range, so the bar keeps its shape under a held thumb.
  bool VThumbTracking = false, HThumbTracking = false;
  // CurPage counts from 1; page p is kept in Pages[p - 1].
  int NumPages = 0, CurPage = 0;
  int VScrollPos = 0, HScrollPos = 0;
  int VScrollMax = 0, HScrollMax = 0;
  // Scale as two fractions: 1/2 shows a row of 1728 pixels as 864. No part may be 0, since
  // painting divides by the multipliers as well as the divisors.
  int HorizMult = 1, HorizDiv = 1, VertMult = 1, VertDiv = 1;
  // Counted in clockwise quarter turns; the bitmaps are already turned by this amount.
  int Rotation = 0;
  // Marked means a block exists and is drawn inverted; Marking means the mouse is still dragging
  // it.
  bool Marked = false, Marking = false;
  // The corner of MarkRect that follows the mouse: 1 right bottom, 2 left bottom, 3 left top, 4
  // right top.
  int MarkCorner = 1;
  bool TimerOn = false;
  // In scaled page pixels, with right and bottom belonging to the mark: left 0 and right 99 cover
  // 100 columns.
  RECT MarkRect{};
  bool CtrlDown = false;
  WNDPROC ForwardProc = DefWindowProcA;
  // Empty means that no fax is loaded; scroll bar, mouse and rotation handlers then return early.
  std::string FileName;
  std::string DesignText;
  bool UpdateSuspended = false;
  bool ShowDesignText = false;
  std::uint16_t LastPageFlags = 0;

  // ---- pages and layout
  int vAllocFax(int pages);
  void vDisposeFax();
  int DecodePage(int page, PageEntry& out);
  void FreePageBitmaps(int except = 0);
  void vInitPage();
  int vRotatePage(PageEntry& page, int step);
  // ---- scrolling
  void vInitScrollbars();
  void vUpdateScrollThumb();
  void vCalcMaxScrollPos();
  void vScrollUpPrim(int n);
  void vScrollDownPrim(int n);
  void vScrollLeftPrim(int n);
  void vScrollRightPrim(int n);
  void vScrollUp() { vScrollUpPrim(VScrollStep); }
  void vScrollDown() { vScrollDownPrim(VScrollStep); }
  void vScrollLeft() { vScrollLeftPrim(HScrollStep); }
  void vScrollRight() { vScrollRightPrim(HScrollStep); }
  void vJumpUp() { vScrollUpPrim(10 * VScrollStep); }
  void vJumpDown() { vScrollDownPrim(10 * VScrollStep); }
  void vJumpLeft() { vScrollLeftPrim(10 * HScrollStep); }
  void vJumpRight() { vScrollRightPrim(10 * HScrollStep); }
  // Asking for the whole current position lands exactly on 0, and the matching End calls ask for
  // just the distance left to the maximum.
  void vHomeVertical() { vScrollUpPrim(VScrollPos); }
  void vEndVertical() { vScrollDownPrim(VScrollMax - VScrollPos); }
  void vHomeHorizontal() { vScrollLeftPrim(HScrollPos); }
  void vEndHorizontal() { vScrollRightPrim(HScrollMax - HScrollPos); }
  // ---- navigation
  bool NavigationBlocked() const;
  void GoTo(int page);
  void vPageUp();
  void vPageDown();
  void vFirstPage();
  void vLastPage();
  // ---- marking, painting, clipboard
  void vUpdateMarkRect(int x, int y);
  int vCopyToClipboard();
  void vInvalidateAll();
  void vPaint(HDC dc, const RECT& update);
  bool vGetMarkClientIntersection(RECT& out) const;
  void vInitDragDrop(bool accept);
  void EndMarking();
  // ---- messages
  LRESULT lkwViewSetFile(const char* name);
  void lkwViewSetScale(const int* factors);
  void lkwViewSetScroll(int h, int v);
  int lkwViewSelectAll();
  int lkwViewSelect(const RECT* r);
  int lkwViewSetRotation(int r);
  int lkwViewSetLoadWholeFax(bool on);
  HBITMAP lkwViewGetBitmap(int page, SIZE* size);
  void lkwViewGetPageDim(RECT* r) const;
  int lkwViewGotoPage(int page);
  void lkwViewSetWndProc(int mdi, WNDPROC proc);
  void lkwViewSetFG(COLORREF c);
  void lkwViewSetBG(COLORREF c);
  int lkwViewCopy();
  void lkwViewSetWhitespace(WORD from, WORD to);
  int lkwViewGetNumPages() const;
  void lkwViewStartUpdate();
  void lkwViewEndUpdate();
  int lkwViewGetCurPage() const;
  void lkwViewSetDesignMode(const char* text);
  void lkwViewSetAutoScale(std::uint16_t flags);
  void lkwViewSetBusyCursor(HCURSOR cursor);
  int lkwViewGetPageFlags() const;
  LRESULT wmGetDlgCode(WPARAM wp, LPARAM lp);
  LRESULT wmKeyUp(WPARAM key, LPARAM lp);
  void wmVScroll(int code, int thumb);
  void wmHScroll(int code, int thumb);
  LRESULT wmKeyDown(WPARAM key, LPARAM lp);
  void wmScroll(bool vertical, int code, int thumb);
  void wmSize(WPARAM wp, LPARAM lp);
  void wmPaint();
  void wmLButtonDown(int x, int y);
  void wmMouseMove(int x, int y);
  void wmLButtonUp();
  void wmTimer();
  void wmDropFiles(HDROP drop);

 private:
  int ClientWidth() const;
  int ClientHeight() const;
  PageEntry* Shown();
};

}  // namespace lark

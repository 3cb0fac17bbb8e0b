// TLarkFaxViewer: property setters, window creation and the viewer's
// notifications.
#include "lk_faxview.h"

namespace lark {

// Wraps the viewer window as a control: setters store a value and pass it on as a message, and
// WndProc turns the viewer's notifications into events. A value set before the window exists is
// only stored; CreateWnd sends the stored settings and the file name once there is a window, and
// does so again when the window is recreated. At design time the window gets just its name and the
// colours.
TLarkCustomFaxViewer::TLarkCustomFaxViewer(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 100, 50); }

LRESULT TLarkCustomFaxViewer::Send(UINT msg, WPARAM wp, LPARAM lp) {
  // Without a window the answer is 0, so GetPageCount and GetShownPage then report 0.
  return created_ && HandleAllocated() ? SendMessageA(Handle(), msg, wp, lp) : 0;
}

void TLarkCustomFaxViewer::SetBorderStyle(TBorderStyle b) {
  if (b == borderStyle_) return;
  borderStyle_ = b;
  // The border is a window style set in CreateParams, so a change needs a new window.
  if (HandleAllocated()) RecreateWnd();
}

void TLarkCustomFaxViewer::SetFGColor(COLORREF c) {
  if (c == fg_) return;
  fg_ = c;
  Send(LKW_VIEW_SETFG, 0, static_cast<LPARAM>(c));
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TLarkCustomFaxViewer::SetBGColor(COLORREF c) {
  if (c == bg_) return;
  bg_ = c;
  Send(LKW_VIEW_SETBG, 0, static_cast<LPARAM>(c));
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

// The viewer takes the four factors together, in the order horizontal multiplier and divisor, then
// vertical. With scaling off it gets 1 for each while the stored factors stay, so turning scaling
// on again brings them back. The array can live on the stack because SendMessage returns only
// after the message is handled.
void TLarkCustomFaxViewer::SendScale() {
  int f[4] = {1, 1, 1, 1};
  if (scaling_) f[0] = static_cast<int>(hm_), f[1] = static_cast<int>(hd_), f[2] = static_cast<int>(vm_), f[3] = static_cast<int>(vd_);
  CheckFaxResult(static_cast<int>(Send(LKW_VIEW_SETSCALE, 0, reinterpret_cast<LPARAM>(f))), this);
}

void TLarkCustomFaxViewer::SetScaling(bool on) {
  if (on == scaling_) return;
  scaling_ = on;
  SendScale();
}

void TLarkCustomFaxViewer::SetFactor(unsigned& f, unsigned v) {
  // Zero is ignored, as a factor may be a divisor; the old value stays.
  if (v == 0 || v == f) return;
  f = v;
  if (scaling_) SendScale();
}

void TLarkCustomFaxViewer::SendAutoScale() {
  // The two modes exclude each other; any other value sends no bits.
  WPARAM bits = autoScale_ == asDoubleHeight ? ufDoubleHeight : autoScale_ == asHalfWidth ? ufHalfWidth : 0;
  Send(LKW_VIEW_SETAUTOSCALE, bits);
}

void TLarkCustomFaxViewer::SetAutoScaleMode(TAutoScaleMode m) {
  if (m == autoScale_) return;
  autoScale_ = m;
  SendAutoScale();
}

void TLarkCustomFaxViewer::SendWhitespace() {
  // With compression on, From must not be below To: 10 and 4 pass, 4 and 10 are reported as a bad
  // argument. The setters check only while compression is on, so set both values first or change
  // them in an order that keeps the rule at each step.
  if (wsOn_ && (wsFrom_ < wsTo_ || (wsFrom_ == 0 && wsTo_ != 0))) CheckFaxResult(ecBadArgument, this);
  Send(LKW_VIEW_SETWHITESPACE, wsOn_ ? wsFrom_ : 0, wsOn_ ? wsTo_ : 0);
}

void TLarkCustomFaxViewer::SetWhitespaceCompression(bool on) {
  if (on == wsOn_) return;
  wsOn_ = on;
  SendWhitespace();
}

void TLarkCustomFaxViewer::SetWhitespaceFrom(unsigned v) {
  if (v == wsFrom_) return;
  wsFrom_ = v;
  if (wsOn_) SendWhitespace();
}

void TLarkCustomFaxViewer::SetWhitespaceTo(unsigned v) {
  if (v == wsTo_) return;
  wsTo_ = v;
  if (wsOn_) SendWhitespace();
}

void TLarkCustomFaxViewer::SetHorizScroll(unsigned v) {
  if (v == hScroll_) return;
  hScroll_ = v;
  Send(LKW_VIEW_SETSCROLL, hScroll_, vScroll_);
}

void TLarkCustomFaxViewer::SetVertScroll(unsigned v) {
  if (v == vScroll_) return;
  vScroll_ = v;
  Send(LKW_VIEW_SETSCROLL, hScroll_, vScroll_);
}

void TLarkCustomFaxViewer::SetLoadWholeFax(bool on) {
  if (on == loadWhole_) return;
  Send(LKW_VIEW_SETLOADWHOLEFAX, on);
  loadWhole_ = on;
}

void TLarkCustomFaxViewer::SetBusyCursor(HCURSOR c) {
  if (c == busy_) return;
  Send(LKW_VIEW_SETBUSYCURSOR, static_cast<WPARAM>(c));
  busy_ = c;
}

void TLarkCustomFaxViewer::SetFileName(const std::string& name) {
  if (name == fileName_) return;
  fileName_ = name;
  // Without a live window the name is only stored, and CreateWnd loads the file later.
  if (!Live()) return;
  CheckFaxResult(static_cast<int>(Send(LKW_VIEW_SETFILE, 0, reinterpret_cast<LPARAM>(fileName_.c_str()))), this);
  // A new file starts with no rotation and factors of 1, as after a drop in WndProc.
  rotation_ = 0;
  hm_ = hd_ = vm_ = vd_ = 1;
}

void TLarkCustomFaxViewer::SetName(const std::string& name) {
  TWinControl::SetName(name);
  // The base call comes first, so Name() already gives the new name.
  if (created_ && Designing()) Send(LKW_VIEW_SETDESIGNMODE, 0, reinterpret_cast<LPARAM>(Name().c_str()));
}

void TLarkCustomFaxViewer::SetRotationStep(int r) {
  if (r == rotation_) return;
  CheckFaxResult(static_cast<int>(Send(LKW_VIEW_SETROTATION, static_cast<WPARAM>(r))), this);
  // Stored after the check, so a check that throws leaves the old step in place.
  rotation_ = r;
}

int TLarkCustomFaxViewer::GetPageCount() { return static_cast<int>(Send(LKW_VIEW_GETNUMPAGES)); }
int TLarkCustomFaxViewer::GetShownPage() { return static_cast<int>(Send(LKW_VIEW_GETCURPAGE)); }

int TLarkCustomFaxViewer::GetPageWidthPixels() {
  RECT r{};
  Send(LKW_VIEW_GETPAGEDIM, 0, reinterpret_cast<LPARAM>(&r));
  // The right edge is inclusive: 1727 means a width of 1728.
  return r.right + 1;
}

void TLarkCustomFaxViewer::SetShownPage(int n) {
  // Asking for the page already shown ends here, before the range check and without a message.
  if (fileName_.empty() || n == GetShownPage()) return;
  if (n <= 0 || n > GetPageCount()) {
    CheckFaxResult(ecBadArgument, this);
    return;
  }
  CheckFaxResult(static_cast<int>(Send(LKW_VIEW_GOTOPAGE, static_cast<WPARAM>(n))), this);
}

void TLarkCustomFaxViewer::ShowFirstPage() {
  if (!fileName_.empty()) SetShownPage(1);
}
void TLarkCustomFaxViewer::ShowLastPage() {
  if (!fileName_.empty()) SetShownPage(GetPageCount());
}
void TLarkCustomFaxViewer::ShowNextPage() {
  // At the last page this does nothing, where SetShownPage would report an error.
  if (!fileName_.empty() && GetShownPage() < GetPageCount()) SetShownPage(GetShownPage() + 1);
}
void TLarkCustomFaxViewer::ShowPrevPage() {
  if (!fileName_.empty() && GetShownPage() > 1) SetShownPage(GetShownPage() - 1);
}
void TLarkCustomFaxViewer::SuspendRedraw() { Send(LKW_VIEW_STARTUPDATE); }
void TLarkCustomFaxViewer::ResumeRedraw() { Send(LKW_VIEW_ENDUPDATE); }

void TLarkCustomFaxViewer::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  bool design = Designing();
  // The class has to be registered before the window is created from its name.
  RegisterViewerClass(design);
  params.WinClassName = design ? kDesignViewerClass : kViewerClass;
  if (!design) params.Style |= 1;  // accepts dropped files
  if (borderStyle_ == bsSingle) params.Style |= WS_BORDER;
}

void TLarkCustomFaxViewer::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // Must be set before the first Send below, which drops messages while it is false.
  created_ = true;
  if (Designing()) Send(LKW_VIEW_SETDESIGNMODE, 0, reinterpret_cast<LPARAM>(Name().c_str()));
  Send(LKW_VIEW_SETFG, 0, static_cast<LPARAM>(fg_));
  Send(LKW_VIEW_SETBG, 0, static_cast<LPARAM>(bg_));
  if (Designing()) return;
  if (scaling_) SendScale();
  if (wsOn_) SendWhitespace();
  Send(LKW_VIEW_SETSCROLL, hScroll_, vScroll_);
  SendAutoScale();
  CheckFaxResult(static_cast<int>(Send(LKW_VIEW_SETFILE, 0, reinterpret_cast<LPARAM>(fileName_.c_str()))), this);
  Send(LKW_VIEW_SETLOADWHOLEFAX, loadWhole_);
  if (busy_) Send(LKW_VIEW_SETBUSYCURSOR, static_cast<WPARAM>(busy_));
}

LRESULT TLarkCustomFaxViewer::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case LKW_VIEW_PAGECHANGED:
      if (OnPageChange) OnPageChange(this);
      return 0;
    case LKW_VIEW_ERROR:
      if (OnViewerError) OnViewerError(this, static_cast<int>(wp));
      return 0;
    // Tells Windows that the background is done, so it is not erased before each paint.
    case WM_ERASEBKGND: return 1;
    case WM_DROPFILES: {
      // The viewer loads the dropped file; FileName follows it without a
      // second load, and the event names the dropped file.
      char name[256] = {};
      // Reads the name before DefaultHandler gets the drop handle, which should not be used after
      // that. Only the first of several dropped files is taken, cut to 255 characters.
      DragQueryFile(static_cast<HDROP>(wp), 0, name, sizeof name);
      DefaultHandler(msg, wp, lp);
      // A shown page means the file was loaded. Otherwise the old file name stays, but the event
      // is raised either way.
      if (GetShownPage() > 0) {
        fileName_ = name;
        rotation_ = 0;
        hm_ = hd_ = vm_ = vd_ = 1;
      }
      NotifyFileDrop(name);
      return 0;
    }
    default: return DefaultHandler(msg, wp, lp);
  }
}

// Virtual, so a derived control can handle the drop itself or add to the event.
void TLarkCustomFaxViewer::NotifyFileDrop(const std::string& name) {
  if (OnDropFile) OnDropFile(this, name);
}

}  // namespace lark

// TLarkFaxViewer: the control that puts the viewer window on a form, keeps
// the viewer settings as properties, turns property changes into viewer
// messages and the viewer's notifications into events.
#pragma once

#include "controls.h"
#include "lk_faxcvt.h"
#include "lk_viewer.h"

namespace lark {

enum TBorderStyle { bsNone, bsSingle };
// The viewer's events: Sender, FileName (a file dropped on it); Sender,
// ErrorCode (an error it reported).
using TViewerFileDropEvent = std::function<void(TComponent*, const std::string&)>;
using TViewerErrorEvent = std::function<void(TComponent*, int)>;

class TLarkCustomFaxViewer : public TWinControl {
 public:
  explicit TLarkCustomFaxViewer(TComponent* owner = nullptr);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle b);
  COLORREF FGColor() const { return fg_; }
  void SetFGColor(COLORREF c);
  COLORREF BGColor() const { return bg_; }
  void SetBGColor(COLORREF c);
  bool Scaling() const { return scaling_; }
  void SetScaling(bool on);
  unsigned HorizMult() const { return hm_; }
  void SetHorizMult(unsigned v) { SetFactor(hm_, v); }
  unsigned HorizDiv() const { return hd_; }
  void SetHorizDiv(unsigned v) { SetFactor(hd_, v); }
  unsigned VertMult() const { return vm_; }
  void SetVertMult(unsigned v) { SetFactor(vm_, v); }
  unsigned VertDiv() const { return vd_; }
  void SetVertDiv(unsigned v) { SetFactor(vd_, v); }
  TAutoScaleMode AutoScaleMode() const { return autoScale_; }
  void SetAutoScaleMode(TAutoScaleMode m);
  bool WhitespaceCompression() const { return wsOn_; }
  void SetWhitespaceCompression(bool on);
  unsigned WhitespaceFrom() const { return wsFrom_; }
  void SetWhitespaceFrom(unsigned v);
  unsigned WhitespaceTo() const { return wsTo_; }
  void SetWhitespaceTo(unsigned v);
  unsigned HorizScroll() const { return hScroll_; }
  void SetHorizScroll(unsigned v);
  unsigned VertScroll() const { return vScroll_; }
  void SetVertScroll(unsigned v);
  bool AcceptDragged() const { return true; }
  void SetAcceptDragged(bool) {}
  bool LoadWholeFax() const { return loadWhole_; }
  void SetLoadWholeFax(bool on);
  HCURSOR BusyCursor() const { return busy_; }
  void SetBusyCursor(HCURSOR c);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name);
  // The sunken look: the form's while ParentCtl3D is set (the default), the
  // control's own once Ctl3D is set. The kit draws one look, so the value
  // is kept and changes nothing on the screen.
  bool Ctl3D() const {
    const TForm* form = parentCtl3d_ ? dynamic_cast<const TForm*>(Parent()) : nullptr;
    return form ? form->Ctl3D : ctl3d_;
  }
  void SetCtl3D(bool on) {
    ctl3d_ = on;
    parentCtl3d_ = false;
  }
  bool ParentCtl3D() const { return parentCtl3d_; }
  void SetParentCtl3D(bool on) { parentCtl3d_ = on; }

  TViewerFileDropEvent OnDropFile;
  TNotifyEvent OnPageChange;
  TViewerErrorEvent OnViewerError;

  void SetRotationStep(int r);
  int GetPageCount();
  int GetShownPage();
  int GetPageWidthPixels();
  void SetShownPage(int n);
  void ShowFirstPage();
  void ShowLastPage();
  void ShowNextPage();
  void ShowPrevPage();
  void SuspendRedraw();
  void ResumeRedraw();
  void SetName(const std::string& name) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual void NotifyFileDrop(const std::string& name);

 private:
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0);
  void SetFactor(unsigned& f, unsigned v);
  void SendScale();
  void SendWhitespace();
  void SendAutoScale();
  bool Live() const { return created_ && !Designing(); }
  TBorderStyle borderStyle_ = bsSingle;
  COLORREF fg_ = RGB(0, 0, 0), bg_ = RGB(255, 255, 255);
  bool scaling_ = false;
  unsigned hm_ = 1, hd_ = 1, vm_ = 1, vd_ = 1;
  TAutoScaleMode autoScale_ = asDoubleHeight;
  bool wsOn_ = false;
  unsigned wsFrom_ = 0, wsTo_ = 0, hScroll_ = 8, vScroll_ = 8;
  bool loadWhole_ = false;
  bool ctl3d_ = true, parentCtl3d_ = true;
  HCURSOR busy_ = 0;
  std::string fileName_;
  int rotation_ = 0;
  bool created_ = false;
};

using TLarkFaxViewer = TLarkCustomFaxViewer;

}  // namespace lark

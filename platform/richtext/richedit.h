// The rich-text editor control: a document with its layout shown page by
// page at a zoom, a caret and a selection moved by keys and the mouse,
// typing, Delete and Backspace, the text clipboard, scroll bars and the
// attributes at the caret.
#pragma once

#include "kitcontrols.h"
#include "layout.h"

#include <functional>

namespace richtext {

class TRichText : public TKitControl {
 public:
  explicit TRichText(TComponent* owner = nullptr);

  TRichDocument& Document() { return doc_; }
  const TRichDocument& Document() const { return doc_; }
  void Clear();
  // RTF in and out; a load puts the caret at the start.
  void LoadRtf(const std::string& rtf);
  std::string SaveRtf() const;
  // Lays the document out again after a change made through Document().
  void Reformat();
  const TRichLayout& Layout() { return layout_; }
  TTwipsMetrics& Metrics() { return metrics_; }

  void SetPage(int width, int height, int left, int top, int right, int bottom);
  int Zoom() const { return zoom_; }
  void SetZoom(int percent);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  // Pixels per inch of the display the zoom refers to (the screen's).
  int PixelsPerInch = 96;
  double PixelsPerTwip() const { return PixelsPerInch * zoom_ / 100.0 / 1440.0; }
  // Paints the page that holds `start` into `r` at the zoom; returns where
  // the next page starts, 0 after the last.
  int PaintPage(HDC dc, const RECT& r, int start);

  // Caret and selection (positions as the document counts them).
  int CaretPos() const { return caret_; }
  void SetCaretPos(int pos, bool extend = false);
  int SelStart() const { return std::min(anchor_, caret_); }
  int SelEnd() const { return std::max(anchor_, caret_); }
  void SetSelection(int from, int to);
  std::string SelectedText() const;

  // Attributes typing uses; setting them changes the selection too.
  TCharAttr CurrentAttr() const { return typing_; }
  void SetCurrentAttr(const TCharAttr& a);
  TParaAttr CurrentParaAttr() const;
  void SetCurrentParaAttr(const TParaAttr& a);

  // Editing at the caret (replacing the selection).
  void InsertText(const std::string& text);
  void InsertPageBreak();
  void InsertField(const TTextField& field, const std::string& visible);
  void DeleteSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void ScrollToTopLeft();

  // Each field asks for its text by its tag; the answer replaces the
  // field's visible text.
  std::function<void(TRichText&, const TTextField&, std::string&)> OnGetTextToInsert;
  void MergeFields();
  // The toolbar's spell button and the like.
  std::function<void(TRichText&)> OnStartSpellCheck;
  TNotifyEvent OnChange;
  TNotifyEvent OnCaretMove;

  // Where a position is drawn in the window (caret top and height).
  bool CaretRect(int pos, RECT& r);
  int PositionAt(int x, int y);

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  void Changed();
  void CaretMoved();
  void UpdateScrollBars();
  void EnsureCaretVisible();
  int PageTop(int page) const;  // window y of a page's top, unscrolled
  int PagePixelsW() const;
  int PagePixelsH() const;
  int LineUpDown(int pos, int dir);
  void KeyDown(WPARAM key);
  void Char(char c);

  TRichDocument doc_;
  TTwipsMetrics metrics_;
  TRichLayout layout_;
  int zoom_ = 100;
  bool wordWrap_ = true;
  int caret_ = 0, anchor_ = 0;
  TCharAttr typing_;
  int scrollX_ = 0, scrollY_ = 0;
  bool dragging_ = false;
};

}  // namespace richtext

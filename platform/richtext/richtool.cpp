// The editor's toolbar.
#include "richtool.h"

#include "application.h"

namespace richtext {

namespace {
// Buttons sit 2 below the top of a row, so a height of 26 in a row of 30 leaves 2 below them as
// well.
constexpr int kHeight = 30, kButton = 26;
// In points, while TCharAttr counts half-points: 12 here is 24 there. The size box is filled in
// this order, so its item index also indexes this array.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72};
}  // namespace

// The editor must be set and must outlive the toolbar, since the constructor and the destructor
// both write to its OnCaretMove.
TRichToolBar::TRichToolBar(TWinControl* parent, TRichText* editor) : TPanel(parent, 0, 0, 600, kHeight), editor_(editor) {
  BevelOuter = bvNone;
  fontName_ = Own(new TComboBox(this, 2, 3, 150, 200));
  fontName_->SetItems(Screen().Fonts());
  fontName_->Hint = "Font name";
  fontName_->OnChange = [this](TComponent*) {
    if (updating_) return;
    std::string face = fontName_->ItemText();
    if (!face.empty()) Apply([&](TCharAttr& a) { a.Face = face; });
  };
  fontSize_ = Own(new TComboBox(this, 156, 3, 50, 200));
  for (int s : kSizes) fontSize_->Add(std::to_string(s));
  fontSize_->Hint = "Font size";
  fontSize_->OnChange = [this](TComponent*) {
    if (updating_) return;
    int i = fontSize_->ItemIndex();
    if (i >= 0) Apply([&](TCharAttr& a) { a.HalfPoints = kSizes[i] * 2; });
  };
  next_ = 210;
  Make("N", "Normal", kButton, [this](TComponent*) {
    Apply([](TCharAttr& a) { a.Bold = a.Italic = a.Underline = false; });
  });
  Make("B", "Bold", kButton, [this](TComponent*) {
    bool on = !editor_->CurrentAttr().Bold;
    Apply([on](TCharAttr& a) { a.Bold = on; });
  });
  Make("I", "Italic", kButton, [this](TComponent*) {
    bool on = !editor_->CurrentAttr().Italic;
    Apply([on](TCharAttr& a) { a.Italic = on; });
  });
  Make("U", "Underline", kButton, [this](TComponent*) {
    bool on = !editor_->CurrentAttr().Underline;
    Apply([on](TCharAttr& a) { a.Underline = on; });
  });
  Make("Left", "Align left", 34, [this](TComponent*) { Align(TAlign::Left); });
  Make("Right", "Align right", 38, [this](TComponent*) { Align(TAlign::Right); });
  Make("Just", "Justify", 34, [this](TComponent*) { Align(TAlign::Justify); });
  Make("Centre", "Centre", 44, [this](TComponent*) { Align(TAlign::Center); });
  Make("Copy", "Copy", 38, [this](TComponent*) { editor_->CopyToClipboard(); });
  Make("Cut", "Cut", 30, [this](TComponent*) { editor_->CutToClipboard(); });
  Make("Paste", "Paste", 40, [this](TComponent*) { editor_->PasteFromClipboard(); });
  Make("Spell", "Check spelling", 40, [this](TComponent*) {
    if (editor_->OnStartSpellCheck) editor_->OnStartSpellCheck(*editor_);
  });
  // The assignment below replaces the editor's handler, so the earlier one is kept and called once
  // the toolbar has refreshed.
  TNotifyEvent before = editor_->OnCaretMove;
  editor_->OnCaretMove = [this, before](TComponent* s) {
    Update();
    if (before) before(s);
  };
  Update();
}

TRichToolBar::~TRichToolBar() {
  // The handler captures this, so it has to go before the toolbar does.
  if (editor_) editor_->OnCaretMove = nullptr;
  while (!owned_.empty()) owned_.pop_back();
}

// places_ and buttons_ must grow together, because Flow reads both by one index. N stands at 210,
// so B stands at 210 + 26 + 2 = 238.
TExplorerButton* TRichToolBar::Make(const std::string& caption, const std::string& hint, int width, TNotifyEvent click) {
  places_.push_back(next_);
  auto* b = Own(new TExplorerButton(this, caption, next_, 2, width, kButton));
  b->Color = kit::kFace;
  b->FontColor = RGB(0, 0, 0);
  b->Hint = hint;
  b->OnClick = std::move(click);
  next_ += width + 2;
  buttons_.push_back(b);
  return b;
}

TExplorerButton* TRichToolBar::AddButton(const std::string& caption, const std::string& hint) {
  // Widens the gap before a form's button from 2 to 8; Flow recovers that gap from places_. The
  // click is left empty for the caller to set.
  next_ += 6;
  return Make(caption, hint, std::max(30, 8 * static_cast<int>(caption.size()) + 10), nullptr);
}

LRESULT TRichToolBar::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT r = TPanel::WndProc(msg, wp, lp);
  if (msg == WM_SIZE) Flow(LOWORD(static_cast<DWORD>(lp)));
  return r;
}

// Walks the buttons in order and starts a new row at x = 2 when one would pass the right edge. At
// width 600, Paste ends at 592 and stays, but Spell would end at 634, so it moves to top 32 and
// the toolbar becomes 60 high.
void TRichToolBar::Flow(int width) {
  if (buttons_.empty() || width <= 0) return;
  int x = places_.front(), y = 0;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    TExplorerButton* b = buttons_[i];
    const int gap = i == 0 ? 0 : places_[i] - (places_[i - 1] + buttons_[i - 1]->Width());
    x += gap;
    const bool row_start = i == 0 || x - gap == 2;
    if (x + b->Width() > width && !row_start) x = 2, y += kHeight;
    if (b->Left() != x || b->Top() != y + 2) b->SetBounds(x, y + 2, b->Width(), b->Height());
    x += b->Width();
  }
  const int height = y + kHeight;
  // SetBounds can bring another WM_SIZE and so another Flow; acting on a changed height alone lets
  // that settle.
  if (height != Height()) {
    SetBounds(Left(), Top(), Width(), height);
    if (Parent()) Parent()->Realign();
  }
}

TExplorerButton* TRichToolBar::Button(const std::string& caption) {
  for (TExplorerButton* b : buttons_)
    if (b->Caption() == caption) return b;
  return nullptr;
}

void TRichToolBar::Apply(const std::function<void(TCharAttr&)>& change) {
  // Starts from the caret's full attributes, so what the callback leaves alone keeps its value.
  // The focus then returns to the editor so that typing can go on.
  TCharAttr a = editor_->CurrentAttr();
  change(a);
  editor_->SetCurrentAttr(a);
  Update();
  if (editor_->HandleAllocated()) ::SetFocus(editor_->Handle());
}

void TRichToolBar::Align(TAlign al) {
  TParaAttr p = editor_->CurrentParaAttr();
  p.Align = al;
  editor_->SetCurrentParaAttr(p);
  if (editor_->HandleAllocated()) ::SetFocus(editor_->Handle());
}

void TRichToolBar::Update() {
  // While this is set the boxes' OnChange handlers return at once, so showing the caret's font
  // does not apply it to the text.
  updating_ = true;
  TCharAttr a = editor_->CurrentAttr();
  const auto& faces = fontName_->Items();
  int fi = -1;
  for (size_t i = 0; i < faces.size(); ++i)
    if (faces[i] == a.Face) fi = static_cast<int>(i);
  fontName_->SetItemIndex(fi);
  // Stays -1 for a size not in the list, such as 21 half-points (10.5 points), and the box then
  // has no selection.
  int si = -1;
  for (size_t i = 0; i < std::size(kSizes); ++i)
    if (kSizes[i] * 2 == a.HalfPoints) si = static_cast<int>(i);
  fontSize_->SetItemIndex(si);
  if (auto* b = Button("B")) b->SetDown(a.Bold);
  if (auto* b = Button("I")) b->SetDown(a.Italic);
  if (auto* b = Button("U")) b->SetDown(a.Underline);
  updating_ = false;
}

}  // namespace richtext

// The rich-text editor control.
#include "richedit.h"

#include "application.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace richtext {

namespace {

// Edits a TRichDocument through two unit positions, caret_ and anchor_, with the selection lying
// between them. Edits change doc_, set both positions, then call Changed, which rebuilds layout_,
// fits the scroll bars, scrolls to the caret, repaints and fires OnChange. Keys and the mouse are
// turned into positions by LineUpDown and PositionAt and go through SetCaretPos. Layout is in
// twips; drawing and hit testing scale it by PixelsPerTwip and shift it by the scroll offsets.
// Since CaretRect and PositionAt read layout_, it must be rebuilt after a document change before
// either is used.
constexpr int kGap = 8;  // grey between pages and around them
const COLORREF kDesk = RGB(128, 128, 128);

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

// Reformat gives layout_ its first build, so geometry calls have something to read before a text
// is loaded. UpdateScrollBars returns early while there is no window.
TRichText::TRichText(TComponent* owner) : TKitControl(owner) {
  PixelsPerInch = Screen().PixelsPerInch();
  Reformat();
}

void TRichText::CreateParams(TCreateParams& params) {
  TKitControl::CreateParams(params);
  params.Style |= WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
}

void TRichText::Clear() {
  // Held across the clear so that an emptied document keeps its paper size and margins.
  TPageSetup page = doc_.Page;
  doc_.Clear();
  doc_.Page = page;
  caret_ = anchor_ = 0;
  Reformat();
}

void TRichText::LoadRtf(const std::string& rtf) {
  // The qualified name is needed: inside the class, plain LoadRtf finds the member, which takes no
  // document.
  richtext::LoadRtf(doc_, rtf);
  caret_ = anchor_ = 0;
  typing_ = doc_.AttrAt(0);
  Reformat();
}

std::string TRichText::SaveRtf() const { return richtext::SaveRtf(doc_); }

// For changes made behind the control's back: the document may have become shorter, so both
// positions are clamped. Unlike Changed, it neither scrolls to the caret nor fires OnChange.
void TRichText::Reformat() {
  layout_.Build(doc_, metrics_, wordWrap_);
  caret_ = std::min(caret_, doc_.Length());
  anchor_ = std::min(anchor_, doc_.Length());
  UpdateScrollBars();
  Repaint();
}

void TRichText::SetPage(int width, int height, int left, int top, int right, int bottom) {
  // The values follow the member order of TPageSetup and are twips.
  doc_.Page = TPageSetup{width, height, left, top, right, bottom};
  Reformat();
}

void TRichText::SetZoom(int percent) {
  // Zoom only alters the pixel factor; the layout is in twips, so no rebuild is needed. At 96
  // pixels per inch and 100 percent, one pixel is 15 twips.
  zoom_ = std::clamp(percent, 10, 500);
  UpdateScrollBars();
  Repaint();
}

void TRichText::SetWordWrap(bool on) {
  wordWrap_ = on;
  Reformat();
}

int TRichText::PaintPage(HDC dc, const RECT& r, int start) {
  return richtext::PaintPage(doc_, layout_, metrics_, dc, r, start, PixelsPerTwip());
}

// Callers set caret_ and anchor_ to valid positions first. The layout comes before the scroll bars
// and the caret, which both read it, and OnChange comes last so that a handler sees the finished
// state.
void TRichText::Changed() {
  layout_.Build(doc_, metrics_, wordWrap_);
  UpdateScrollBars();
  EnsureCaretVisible();
  Repaint();
  if (OnChange) OnChange(this);
}

void TRichText::CaretMoved() {
  // Drops a format chosen with SetCurrentAttr but not yet typed: it lasts only until the caret is
  // next moved this way.
  typing_ = doc_.AttrAt(caret_);
  EnsureCaretVisible();
  Repaint();
  if (OnCaretMove) OnCaretMove(this);
}

void TRichText::SetCaretPos(int pos, bool extend) {
  caret_ = std::clamp(pos, 0, doc_.Length());
  // With extend the anchor stays put, so the selection can grow to either side of it.
  if (!extend) anchor_ = caret_;
  CaretMoved();
}

// The order matters: `to` becomes the caret end, so a `to` below `from` selects backwards.
void TRichText::SetSelection(int from, int to) {
  anchor_ = std::clamp(from, 0, doc_.Length());
  caret_ = std::clamp(to, 0, doc_.Length());
  CaretMoved();
}

std::string TRichText::SelectedText() const {
  std::string out;
  int pa = 0, oa = 0, pb = 0, ob = 0;
  doc_.Locate(SelStart(), pa, oa);
  doc_.Locate(SelEnd(), pb, ob);
  for (int p = pa; p <= pb; ++p) {
    const TParagraph& para = doc_.Paragraphs()[static_cast<size_t>(p)];
    // a and b bound the selected units of this paragraph, and u counts units across its runs. A
    // field is one unit but yields its whole text: for "ab" followed by a field showing "Name",
    // units 1 to 3 give "bName".
    int a = p == pa ? oa : 0, b = p == pb ? ob : para.Units(), u = 0;
    for (const TRun& r : para.Runs) {
      for (int k = 0; k < r.Units(); ++k, ++u)
        if (u >= a && u < b) out += r.IsField ? r.Text : std::string(1, r.Text[static_cast<size_t>(k)]);
    }
    if (p < pb) out += "\r\n";
  }
  return out;
}

void TRichText::SetCurrentAttr(const TCharAttr& a) {
  typing_ = a;
  if (SelStart() != SelEnd()) {
    doc_.ChangeAttr(SelStart(), SelEnd(), [&](TCharAttr& x) {
      // Field red survives the change, so fields stay recognisable when the text around them is
      // recoloured.
      COLORREF keep = x.Color;
      x = a;
      if (keep == kFieldColor) x.Color = keep;
    });
    Changed();
  } else {
    int para = 0, off = 0;
    doc_.Locate(caret_, para, off);
    // An empty paragraph has no run to carry the attributes, so they are kept in EndAttr;
    // otherwise typing_ alone holds them until text is typed.
    if (doc_.Paragraphs()[static_cast<size_t>(para)].Runs.empty()) doc_.Paragraphs()[static_cast<size_t>(para)].EndAttr = a;
  }
}

TParaAttr TRichText::CurrentParaAttr() const {
  int para = 0, off = 0;
  doc_.Locate(caret_, para, off);
  return doc_.Paragraphs()[static_cast<size_t>(para)].Attr;
}

void TRichText::SetCurrentParaAttr(const TParaAttr& a) {
  // Replaces the whole set in the range, so to alter one value start from CurrentParaAttr, which
  // reads the caret's paragraph.
  doc_.ChangeParaAttr(SelStart(), SelEnd(), [&](TParaAttr& x) { x = a; });
  Changed();
}

void TRichText::DeleteSelection() {
  if (SelStart() == SelEnd()) return;
  // Taken before the delete, as both positions must collapse to it before Changed looks at the
  // caret.
  int from = SelStart();
  doc_.Delete(from, SelEnd());
  caret_ = anchor_ = from;
  Changed();
}

void TRichText::InsertText(const std::string& text) {
  // Copied first, because DeleteSelection fires OnChange and a handler that moves the caret would
  // reload typing_.
  TCharAttr attr = typing_;
  DeleteSelection();
  int pos = caret_;
  size_t at = 0;
  // Each pass inserts one line and splits after it. "a\r\nb" gives "a", a split, then "b". The <=
  // lets text ending in a line end make one last pass with an empty piece, leaving the caret in
  // the new paragraph.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string piece = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    pos = doc_.InsertText(pos, piece, attr);
    if (nl == std::string::npos) break;
    pos = doc_.SplitParagraph(pos);
    at = nl + 1;
  }
  caret_ = anchor_ = pos;
  typing_ = attr;
  Changed();
}

void TRichText::InsertPageBreak() {
  DeleteSelection();
  caret_ = anchor_ = doc_.SplitParagraph(caret_, true);
  Changed();
}

void TRichText::InsertField(const TTextField& field, const std::string& visible) {
  TCharAttr attr = typing_;
  DeleteSelection();
  caret_ = anchor_ = doc_.InsertField(caret_, field, visible, attr);
  typing_ = attr;
  Changed();
}

// A field stays one unit however long its text becomes, so caret and selection remain valid.
// Without a handler, or if it leaves the string alone, the text is unchanged.
void TRichText::MergeFields() {
  doc_.ForEachField([&](TRun& r) {
    std::string text = r.Text;
    if (OnGetTextToInsert) OnGetTextToInsert(*this, r.Field, text);
    r.Text = text;
  });
  Changed();
}

void TRichText::CopyToClipboard() {
  std::string text = SelectedText();
  // The empty test comes first, so copying without a selection leaves the clipboard's content
  // alone.
  if (text.empty() || !OpenClipboard(HandleAllocated() ? Handle() : 0)) return;
  EmptyClipboard();
  // CF_TEXT needs movable global memory and a closing zero, hence the extra byte.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (h) {
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    // Once this succeeds the system owns the block, so it is not freed here.
    SetClipboardData(CF_TEXT, h);
  }
  CloseClipboard();
}

void TRichText::CutToClipboard() {
  CopyToClipboard();
  DeleteSelection();
}

void TRichText::PasteFromClipboard() {
  if (!OpenClipboard(HandleAllocated() ? Handle() : 0)) return;
  std::string text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    // Copied while the clipboard is open, since the handle belongs to it and may not outlast the
    // close.
    if (const char* p = static_cast<const char*>(GlobalLock(h))) text = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  // Runs after the close, so the clipboard is not held during the edit and its handlers.
  if (!text.empty()) InsertText(text);
}

// ---- geometry of the window ------------------------------------------------

int TRichText::PagePixelsW() const { return static_cast<int>(std::lround(doc_.Page.Width * PixelsPerTwip())); }
int TRichText::PagePixelsH() const { return static_cast<int>(std::lround(doc_.Page.Height * PixelsPerTwip())); }
// With pages 1056 pixels high, page 0 starts at 8 and page 1 at 1072. Passing the page count gives
// the full height, bottom gap included.
int TRichText::PageTop(int page) const { return kGap + page * (PagePixelsH() + kGap); }

bool TRichText::CaretRect(int pos, RECT& r) {
  const auto& lines = layout_.Lines();
  if (lines.empty()) return false;
  const TLine* use = &lines[static_cast<size_t>(layout_.LineOf(pos))];
  int para = 0, off = 0;
  doc_.Locate(pos, para, off);
  std::vector<int> edges = layout_.UnitEdges(*use);
  // There is one more edge than units, so the position after the last unit still has an edge.
  int k = std::clamp(off - use->Start, 0, static_cast<int>(edges.size()) - 1);
  double s = PixelsPerTwip();
  int x = kGap - scrollX_ + static_cast<int>(std::lround((doc_.Page.Left + edges[static_cast<size_t>(k)]) * s));
  int y = PageTop(use->Page) - scrollY_ + static_cast<int>(std::lround((doc_.Page.Top + use->Y) * s));
  r = RECT{x, y, x + 2, y + std::max(2, static_cast<int>(std::lround(use->Height * s)))};
  return true;
}

int TRichText::PositionAt(int x, int y) {
  const auto& lines = layout_.Lines();
  if (lines.empty()) return 0;
  double s = PixelsPerTwip();
  int yy = y + scrollY_ - kGap;
  // Page and gap form one band, so a point in the gap counts to the page above it. With 1056-pixel
  // pages, yy 1092 falls in page 1, 28 pixels down.
  int page = std::max(0, yy / (PagePixelsH() + kGap));
  page = std::min(page, layout_.PageCount() - 1);
  int ty = static_cast<int>(std::lround((yy - page * (PagePixelsH() + kGap)) / s)) - doc_.Page.Top;
  int tx = static_cast<int>(std::lround((x + scrollX_ - kGap) / s)) - doc_.Page.Left;
  const TLine* best = nullptr;
  for (const TLine& ln : lines) {
    if (ln.Page != page) continue;
    // Ends on the lowest line starting at or above ty. A point above the text gets the page's
    // first line, one below it the last.
    if (!best || ln.Y <= ty) best = &ln;
  }
  if (!best) return 0;
  std::vector<int> edges = layout_.UnitEdges(*best);
  int k = 0;
  // The nearer edge wins: with edges 0, 100 and 220, tx 160 gives k 1 and tx 161 gives k 2.
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (tx > (edges[i] + edges[i + 1]) / 2) k = static_cast<int>(i) + 1;
  int end = best->End;
  // A wrapped line's trailing blank belongs before the next line's start.
  if (!best->LastOfPara && k == end - best->Start && end > best->Start) k = end - best->Start - 1;
  return doc_.PositionOf(best->Para, best->Start + k);
}

// Aims at the middle of the neighbouring line, straight above or below the caret. The scroll
// offsets subtracted here are added back in PositionAt, so lines out of view work too. Past the
// first or last line it goes to the document's start or end.
int TRichText::LineUpDown(int pos, int dir) {
  RECT r;
  if (!CaretRect(pos, r)) return pos;
  const auto& lines = layout_.Lines();
  int li = layout_.LineOf(pos) + dir;
  if (li < 0) return 0;
  if (li >= static_cast<int>(lines.size())) return doc_.Length();
  const TLine& ln = lines[static_cast<size_t>(li)];
  double s = PixelsPerTwip();
  int y = PageTop(ln.Page) - scrollY_ + static_cast<int>(std::lround((doc_.Page.Top + ln.Y + ln.Height / 2) * s));
  return PositionAt(r.left, y);
}

// Also the one place that clamps the offsets, so callers may set them out of range and then call
// this. A 1072-pixel total in a 600-pixel window allows scrolling to 472.
void TRichText::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  RECT c;
  GetClientRect(Handle(), &c);
  int totalH = PageTop(layout_.PageCount()), totalW = PagePixelsW() + 2 * kGap;
  int maxY = std::max(0, totalH - (c.bottom - c.top)), maxX = std::max(0, totalW - (c.right - c.left));
  scrollY_ = std::clamp(scrollY_, 0, maxY);
  scrollX_ = std::clamp(scrollX_, 0, maxX);
  SetScrollRange(Handle(), SB_VERT, 0, maxY, FALSE);
  SetScrollPos(Handle(), SB_VERT, scrollY_, TRUE);
  SetScrollRange(Handle(), SB_HORZ, 0, maxX, FALSE);
  SetScrollPos(Handle(), SB_HORZ, scrollX_, TRUE);
}

void TRichText::EnsureCaretVisible() {
  if (!HandleAllocated()) return;
  RECT r, c;
  if (!CaretRect(caret_, r)) return;
  GetClientRect(Handle(), &c);
  if (r.top < c.top) scrollY_ += r.top - c.top - kGap;
  // A caret bottom at 620 in a 600-pixel window scrolls by 28, leaving a gap of 8 below it.
  if (r.bottom > c.bottom) scrollY_ += r.bottom - c.bottom + kGap;
  if (r.left < c.left) scrollX_ += r.left - c.left - kGap;
  if (r.right > c.right) scrollX_ += r.right - c.right + kGap;
  UpdateScrollBars();
}

void TRichText::ScrollToTopLeft() {
  scrollX_ = scrollY_ = 0;
  UpdateScrollBars();
  Repaint();
}

// ---- painting and input ----------------------------------------------------

void TRichText::Paint(HDC dc, const RECT& client) {
  FillColor(dc, client, kDesk);
  double s = PixelsPerTwip();
  int w = PagePixelsW(), h = PagePixelsH();
  for (int page = 0; page < layout_.PageCount(); ++page) {
    int top = PageTop(page) - scrollY_, left = kGap - scrollX_;
    // Pages are stacked downwards, so none after this one can be visible.
    if (top > client.bottom) break;
    if (top + h < client.top) continue;
    RECT sheet{left, top, left + w, top + h};
    FillColor(dc, sheet, RGB(255, 255, 255));
    RECT text{left + static_cast<int>(std::lround(doc_.Page.Left * s)), top + static_cast<int>(std::lround(doc_.Page.Top * s)),
              left + w - static_cast<int>(std::lround(doc_.Page.Right * s)),
              top + h - static_cast<int>(std::lround(doc_.Page.Bottom * s))};
    // Lines may reach past the text area's right edge without word wrap.
    RECT paint = text;
    paint.right = sheet.right;
    richtext::PaintPage(doc_, layout_, metrics_, dc, paint, layout_.PageStart(page), s);
  }
  // The selection inverted, unit by unit along its lines.
  if (SelStart() != SelEnd()) {
    for (int pos = SelStart(); pos < SelEnd(); ++pos) {
      RECT a, b;
      // Skips units whose right edge is not further along the same line, such as paragraph ends
      // and the blank at which a line wraps.
      if (!CaretRect(pos, a) || !CaretRect(pos + 1, b) || b.top != a.top || b.left <= a.left) continue;
      RECT r{a.left, a.top, b.left, a.bottom};
      InvertRect(dc, &r);
    }
  }
  RECT caret;
  // The caret is painted, not a system caret, so gaining or losing focus has to repaint.
  if (GetFocus() == Handle() && CaretRect(caret_, caret)) FillColor(dc, caret, RGB(0, 0, 0));
}

void TRichText::KeyDown(WPARAM key) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int len = doc_.Length();
  switch (key) {
    // With a selection and no Shift, the arrows collapse it to its edge: from 3 to 7, Left goes to
    // 3 and Right to 7.
    case VK_LEFT: SetCaretPos(std::max(0, (SelStart() != SelEnd() && !shift) ? SelStart() : caret_ - 1), shift); return;
    case VK_RIGHT: SetCaretPos(std::min(len, (SelStart() != SelEnd() && !shift) ? SelEnd() : caret_ + 1), shift); return;
    case VK_UP: SetCaretPos(LineUpDown(caret_, -1), shift); return;
    case VK_DOWN: SetCaretPos(LineUpDown(caret_, 1), shift); return;
    case VK_HOME:
    case VK_END: {
      if (ctrl) {
        SetCaretPos(key == VK_HOME ? 0 : len, shift);
        return;
      }
      const TLine& ln = layout_.Lines()[static_cast<size_t>(layout_.LineOf(caret_))];
      int end = ln.End;
      // The End of a wrapped line is also the start of the next, so the End key stops one unit
      // earlier to stay on this line.
      if (!ln.LastOfPara && end > ln.Start) --end;
      SetCaretPos(doc_.PositionOf(ln.Para, key == VK_HOME ? ln.Start : end), shift);
      return;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      int pos = caret_;
      for (int i = 0; i < 20; ++i) pos = LineUpDown(pos, key == VK_PRIOR ? -1 : 1);
      SetCaretPos(pos, shift);
      return;
    }
    case VK_DELETE:
      if (SelStart() == SelEnd()) {
        if (caret_ >= len) return;
        // Selects the next unit for DeleteSelection. At a paragraph's end that is the separator,
        // so the paragraphs join; a field goes as a whole.
        anchor_ = caret_ + 1;
      }
      DeleteSelection();
      return;
    case VK_BACK:
      if (SelStart() == SelEnd()) {
        if (caret_ == 0) return;
        anchor_ = caret_ - 1;
      }
      DeleteSelection();
      return;
    default: break;
  }
  if (ctrl) {
    if (key == 'C' || key == VK_INSERT) CopyToClipboard();
    if (key == 'X') CutToClipboard();
    if (key == 'V') PasteFromClipboard();
    if (key == 'A') SetSelection(0, len);
    if (key == 'B' || key == 'I' || key == 'U') {
      // Toggles from typing_, so the attributes at the caret decide for the whole selection.
      TCharAttr a = typing_;
      if (key == 'B') a.Bold = !a.Bold;
      if (key == 'I') a.Italic = !a.Italic;
      if (key == 'U') a.Underline = !a.Underline;
      SetCurrentAttr(a);
    }
  }
}

void TRichText::Char(char c) {
  // Unsigned, so that code page 1252 letters such as 0xE9 are not negative where char is signed
  // and taken for control keys.
  unsigned char u = static_cast<unsigned char>(c);
  if (c == '\r') {
    DeleteSelection();
    caret_ = anchor_ = doc_.SplitParagraph(caret_);
    Changed();
    return;
  }
  if (u < 0x20 && c != '\t') return;  // control keys act in KeyDown
  InsertText(std::string(1, c));
}

LRESULT TRichText::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Keeps a dialog from taking Tab, Enter and the arrows for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_KEYDOWN: KeyDown(wp); return 0;
    case WM_CHAR: Char(static_cast<char>(wp)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Repaint(); return DefaultHandler(msg, wp, lp);
    case WM_SIZE: UpdateScrollBars(); Repaint(); return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(Handle());
      // Capture keeps the moves coming when a drag leaves the window; EnsureCaretVisible then
      // scrolls after the caret.
      SetCapture(Handle());
      dragging_ = true;
      int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
      SetCaretPos(PositionAt(x, y), (wp & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_ && (wp & MK_LBUTTON)) {
        // Captured coordinates can be negative, so the words are read as signed.
        int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
        SetCaretPos(PositionAt(x, y), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) ReleaseCapture();
      dragging_ = false;
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      int& pos = msg == WM_VSCROLL ? scrollY_ : scrollX_;
      int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      RECT c;
      GetClientRect(Handle(), &c);
      int page = msg == WM_VSCROLL ? c.bottom - c.top : c.right - c.left;
      switch (LOWORD(wp)) {
        case SB_LINEUP: pos -= 20; break;
        case SB_LINEDOWN: pos += 20; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = static_cast<short>(HIWORD(wp)); break;
        case SB_TOP: pos = 0; break;
        // Far beyond any real range; UpdateScrollBars cuts it down to the maximum.
        case SB_BOTTOM: pos = 1 << 30; break;
        default: break;
      }
      (void)bar;
      UpdateScrollBars();
      Repaint();
      return 0;
    }
    default: return TKitControl::WndProc(msg, wp, lp);
  }
}

}  // namespace richtext

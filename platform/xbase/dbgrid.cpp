// The read-only data-aware grid.
#include "dbgrid.h"

#include <algorithm>

using namespace kit;

namespace {
const char kGridClass[] = "KitGrid";
// Measures the digit 0 in the default GUI font on the screen DC, so it works before the grid has a
// window. The old font is selected back before the DC is released. The result is at least 4
// pixels.
int char_width() {
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz{};
  GetTextExtentPoint32A(dc, "0", 1, &sz);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return std::max(4, static_cast<int>(sz.cx));
}
}  // namespace

TDBGrid::TDBGrid(TWinControl* parent, int left, int top, int width, int height) : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
}

// Unlinks from the source, which holds a plain pointer to this grid and would otherwise notify a
// destroyed object.
TDBGrid::~TDBGrid() { SetDataSource(nullptr); }

// The old source drops its link before the new one gets it, so the grid hears from one source at a
// time. Passing null empties the grid, as the reload then finds no data set.
void TDBGrid::SetDataSource(TDataSource* s) {
  if (source_) source_->RemoveLink(this);
  source_ = s;
  if (source_) source_->AddLink(this);
  DataSetChanged();
}

void TDBGrid::CreateParams(TCreateParams& params) {
  Widget<TKitControl>::CreateParams(params);
  WNDCLASSA existing;
  if (!GetClassInfoA(0, kGridClass, &existing)) {
    WNDCLASSA wc{};
    // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK, and OnDblClick would never run.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kGridClass;
    RegisterClassA(&wc);
  }
  params.WinClassName = kGridClass;
}

// The bars of what was loaded before there was a window.
void TDBGrid::CreateWnd() {
  Widget<TKitControl>::CreateWnd();
  Load();
}

void TDBGrid::DataSetChanged() { Load(); }
void TDBGrid::RecordChanged() { Load(); }

// Rebuilds titles, rows and current row from the data set, then scroll position, bars and picture.
// The loading_ flag drops notifications that come back while the walk moves the cursor; without it
// the reload could call itself.
void TDBGrid::Load() {
  if (loading_) return;
  loading_ = true;
  TApolloTable* ds = source_ ? source_->DataSet() : nullptr;
  std::vector<TField*> fields;
  if (ds)
    for (int i = 0; i < ds->FieldCount(); ++i)
      if (ds->Fields(i)->Visible()) fields.push_back(ds->Fields(i));
  std::vector<std::string> titles;
  for (TField* f : fields) titles.push_back(f->DisplayLabel());
  // Widths are worked out afresh only when the visible titles change, so a column the user has
  // dragged keeps its width through ordinary reloads.
  if (titles != titles_) {
    titles_ = titles;
    widths_.clear();
    const int cw = char_width();
    // The wider of display width and label counts, plus 4 pixels of margin: width 10, label "Name"
    // and 6-pixel characters give 10 * 6 + 4 = 64.
    for (TField* f : fields)
      widths_.push_back(std::max(f->DisplayWidth(), static_cast<int>(f->DisplayLabel().size())) * cw + 4);
  }
  rows_.clear();
  current_ = -1;
  // In any state but browse the rows stay empty and current_ stays -1, which also makes MoveTo do
  // nothing.
  if (ds && ds->Active() && ds->State() == dsBrowse) {
    // Walk the records in the data set's order and come back to the one
    // that was current; the walk tells no one.
    const int here = ds->RecNo();
    ds->DisableControls();
    try {
      for (ds->First(); !ds->Eof(); ds->Next()) {
        std::vector<std::string> row;
        for (TField* f : fields) {
          // An empty date reads as 0 and is shown as a blank cell.
          const TDateTime t = f->DataType() == 'D' ? f->AsDateTime() : TDateTime(0);
          row.push_back(f->DataType() == 'D' ? (t != 0 ? FormatDateTime("mm/dd/yyyy", t) : "") : f->AsString());
        }
        // Taken before the push, so the size is the index this row is about to get.
        if (ds->RecNo() == here) current_ = static_cast<int>(rows_.size());
        rows_.push_back(std::move(row));
      }
      // Rows are in walking order, so the index doubles as a distance: for the third record
      // current_ is 2, and First plus MoveBy(2) returns to it. If the record was not met in the
      // walk, the cursor stays on the first one and row 0 becomes current.
      ds->First();
      if (current_ > 0) ds->MoveBy(current_);
      if (current_ < 0 && !rows_.empty()) current_ = 0;
    } catch (const EXBaseError&) {
      rows_.clear();
      current_ = -1;
    }
    // Pairs with DisableControls above; the catch lets an engine error reach this line too, so the
    // disable count stays balanced.
    ds->EnableControls();
  }
  const int shown = VisibleRows();
  // Scrolls no further than needed: with 5 rows shown from row 0 and current row 7, top_ becomes 3
  // and rows 3 to 7 are seen.
  if (current_ >= 0) {
    if (current_ < top_) top_ = current_;
    if (current_ >= top_ + shown) top_ = current_ - shown + 1;
  }
  // After records vanish, this pulls the view back so that it does not start past the last full
  // page; when all rows fit it gives 0.
  top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(rows_.size()) - shown));
  // Showing or hiding a bar resizes the client area: that comes back here
  // while loading and is let go.
  UpdateScrollBars();
  loading_ = false;
  Repaint();
}

int TDBGrid::ColumnsWidth() const {
  int w = kIndicator;
  for (int c : widths_) w += c;
  return w;
}

int TDBGrid::ClientWidth() {
  if (!HandleAllocated()) return Width();
  RECT r;
  GetClientRect(Handle(), &r);
  return r.right;
}

void TDBGrid::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  auto rows = [this] {
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is inclusive, hence the minus 1. Windows hides the bar once the page covers the
    // range, as with 5 rows and a page of 6.
    v.nMax = std::max(0, static_cast<int>(rows_.size()) - 1);
    v.nPage = static_cast<UINT>(VisibleRows());
    v.nPos = top_;
    SetScrollInfo(Handle(), SB_VERT, &v, TRUE);
  };
  // The columns: what lies right of the client area can be scrolled to.
  auto columns = [this] {
    const int total = ColumnsWidth();
    // With 312 pixels of columns and a client width of 200, left_ goes up to 112. That is also the
    // furthest position Windows allows for nMax 311 and page 200, so bar and offset agree.
    left_ = std::clamp(left_, 0, std::max(0, total - ClientWidth()));
    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMax = total - 1;
    h.nPage = static_cast<UINT>(std::max(1, ClientWidth()));
    h.nPos = left_;
    SetScrollInfo(Handle(), SB_HORZ, &h, TRUE);
  };
  // Each bar takes room from the other's direction: settled in three steps.
  columns();
  rows();
  columns();
}

void TDBGrid::ScrollRows(WORD code, int thumb) {
  const int shown = VisibleRows(), last = static_cast<int>(rows_.size()) - 1;
  switch (code) {
    case SB_LINEUP: MoveTo(current_ - 1); break;
    case SB_LINEDOWN: MoveTo(current_ + 1); break;
    case SB_PAGEUP: MoveTo(current_ - shown); break;
    case SB_PAGEDOWN: MoveTo(current_ + shown); break;
    case SB_TOP: MoveTo(0); break;
    case SB_BOTTOM: MoveTo(last); break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: {
      // The rows at the thumb come into sight; the current record moves
      // only as far as it must to stay among them.
      top_ = std::clamp(thumb, 0, std::max(0, last + 1 - shown));
      // With rows 10 to 14 in sight, a current row of 3 moves to 10 and one of 20 moves to 14; one
      // already among them stays.
      if (current_ >= 0 && current_ < top_) MoveTo(top_);
      else if (current_ >= top_ + shown) MoveTo(top_ + shown - 1);
      UpdateScrollBars();
      Repaint();
      break;
    }
    default: break;
  }
}

void TDBGrid::ScrollColumns(WORD code, int thumb) {
  // The indicator does not scroll, so a page is the client width without it.
  const int page = std::max(1, ClientWidth() - kIndicator);
  int to = left_;
  switch (code) {
    case SB_LINELEFT: to -= 16; break;
    case SB_LINERIGHT: to += 16; break;
    case SB_PAGELEFT: to -= page; break;
    case SB_PAGERIGHT: to += page; break;
    case SB_LEFT: to = 0; break;
    // Deliberately too far; the clamp below brings it to the last position.
    case SB_RIGHT: to = ColumnsWidth(); break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: to = thumb; break;
    default: return;
  }
  to = std::clamp(to, 0, std::max(0, ColumnsWidth() - ClientWidth()));
  if (to == left_) return;
  left_ = to;
  UpdateScrollBars();
  Repaint();
}

// Counts whole rows under the title row, and at least 1: a height of 120 gives (120 - 18) / 18 =
// 5. Before there is a window the control's own height is used.
int TDBGrid::VisibleRows() const {
  int height = Height();
  if (HandleAllocated()) {
    RECT r;
    GetClientRect(const_cast<TDBGrid*>(this)->Handle(), &r);
    height = r.bottom;
  }
  return std::max(1, (height - kRowHeight) / kRowHeight);
}

int TDBGrid::RowAt(int y) const {
  if (y < kRowHeight) return -1;
  // With top_ 3, y 60 gives 3 + 42 / 18 = row 5.
  const int r = top_ + (y - kRowHeight) / kRowHeight;
  return r < static_cast<int>(rows_.size()) ? r : -1;
}

void TDBGrid::SetColumnWidth(int i, int w) {
  // A bad index throws from at(); the floor of 4 keeps a column from being dragged to nothing.
  widths_.at(static_cast<std::size_t>(i)) = std::max(4, w);
  UpdateScrollBars();
  Repaint();
}

// Edges are matched within 3 pixels either way, and the leftmost match wins. Unscrolled widths 64
// and 50 have edges at 76 and 126, so x 78 finds column 0.
int TDBGrid::ColumnEdgeAt(int x) const {
  int edge = kIndicator - left_;
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    edge += widths_[i];
    if (x >= edge - 3 && x <= edge + 3) return static_cast<int>(i);
  }
  return -1;
}

// Moves the data set's cursor by the difference in rows, then reloads, so current_ is read back
// from the data set and not assumed, even after an engine error.
void TDBGrid::MoveTo(int row) {
  TApolloTable* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds || rows_.empty() || current_ < 0) return;
  row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
  if (row == current_) return;
  try {
    ds->MoveBy(row - current_);
  } catch (const EXBaseError&) {
  }
  Load();
}

LRESULT TDBGrid::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The casts keep the sign: during a captured drag the mouse can be left of or above the client
  // area.
  const int x = static_cast<short>(LOWORD(static_cast<DWORD>(lp)));
  const int y = static_cast<short>(HIWORD(static_cast<DWORD>(lp)));
  switch (msg) {
    // Asks a dialog to pass the arrow keys here and not use them to change focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      ::SetFocus(Handle());
      if (y < kRowHeight) {
        sizing_ = ColumnEdgeAt(x);
        if (sizing_ >= 0) {
          sizing_from_ = x;
          sizing_width_ = widths_[static_cast<std::size_t>(sizing_)];
          // Capture keeps the moves and the button release coming when the drag leaves the window.
          SetCapture(Handle());
        }
        return 0;
      }
      if (int r = RowAt(y); r >= 0) MoveTo(r);
      return 0;
    case WM_MOUSEMOVE:
      // Reckoned from the width and x at the start of the drag, so rounding up to the minimum does
      // not add up: 64 wide, dragged from 76 to 96, gives 84.
      if (sizing_ >= 0) SetColumnWidth(sizing_, sizing_width_ + x - sizing_from_);
      return 0;
    case WM_LBUTTONUP:
      if (sizing_ >= 0) {
        sizing_ = -1;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      // The first click of the pair has already moved to the row as a WM_LBUTTONDOWN.
      if (y >= kRowHeight && RowAt(y) >= 0 && OnDblClick) OnDblClick(this);
      return 0;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_UP: MoveTo(current_ - 1); return 0;
        case VK_DOWN: MoveTo(current_ + 1); return 0;
        case VK_PRIOR: MoveTo(current_ - VisibleRows()); return 0;
        case VK_NEXT: MoveTo(current_ + VisibleRows()); return 0;
        case VK_HOME: MoveTo(0); return 0;
        case VK_END: MoveTo(static_cast<int>(rows_.size()) - 1); return 0;
        default: break;
      }
      break;
    case WM_VSCROLL:
      ScrollRows(LOWORD(static_cast<DWORD>(wp)), static_cast<short>(HIWORD(static_cast<DWORD>(wp))));
      return 0;
    case WM_HSCROLL:
      ScrollColumns(LOWORD(static_cast<DWORD>(wp)), static_cast<short>(HIWORD(static_cast<DWORD>(wp))));
      return 0;
    case WM_SIZE: {
      LRESULT r = Widget<TKitControl>::WndProc(msg, wp, lp);
      // A new height changes how many rows fit, so top_ and the bars are settled again.
      Load();
      return r;
    }
    default: break;
  }
  return Widget<TKitControl>::WndProc(msg, wp, lp);
}

void TDBGrid::Paint(HDC dc, const RECT& client) {
  const bool on = Enabled();
  Fill(dc, client, on ? RGB(255, 255, 255) : kFace);
  const COLORREF line = RGB(192, 192, 192);
  const COLORREF ink = on ? RGB(0, 0, 0) : kShadow;
  // Title row and indicator column.
  Fill(dc, RECT{client.left, client.top, client.right, client.top + kRowHeight}, kFace);
  // The columns, moved left by the horizontal bar, never over the indicator.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, kIndicator, client.top, client.right, client.bottom);
  int x = kIndicator - left_;
  for (std::size_t c = 0; c < titles_.size(); ++c) {
    const int w = widths_[c];
    RECT title{x + 2, 0, x + w - 2, kRowHeight};
    Text(dc, titles_[c], title, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
    Bevel(dc, RECT{x, 0, x + w, kRowHeight}, true);
    x += w;
  }
  const int shown = VisibleRows();
  // One row more than fits whole is drawn, to fill the partly visible strip at the bottom.
  for (int r = top_; r < static_cast<int>(rows_.size()) && r < top_ + shown + 1; ++r) {
    const int y = kRowHeight + (r - top_) * kRowHeight;
    int cx = kIndicator - left_;
    for (std::size_t c = 0; c < rows_[static_cast<std::size_t>(r)].size() && c < widths_.size(); ++c) {
      const int w = widths_[c];
      RECT cell{cx + 2, y, cx + w - 2, y + kRowHeight};
      Text(dc, rows_[static_cast<std::size_t>(r)][c], cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
      Fill(dc, RECT{cx + w - 1, y, cx + w, y + kRowHeight}, line);
      cx += w;
    }
    Fill(dc, RECT{kIndicator, y + kRowHeight - 1, cx, y + kRowHeight}, line);
  }
  RestoreDC(dc, saved);
  // Drawn after the clip is lifted, as the clip region shuts out the indicator column.
  Fill(dc, RECT{client.left, client.top, client.left + kIndicator, client.bottom}, kFace);
  for (int r = top_; r < static_cast<int>(rows_.size()) && r < top_ + shown + 1; ++r) {
    const int y = kRowHeight + (r - top_) * kRowHeight;
    if (r == current_) {
      // The indicator: a small black triangle pointing at the record.
      for (int i = 0; i < 5; ++i)
        Fill(dc, RECT{3 + i, y + 4 + i, 4 + i, y + kRowHeight - 4 - i}, RGB(0, 0, 0));
    }
  }
  // Last, so that no fill covers the border.
  Frame(dc, client, kShadow);
}

// A read-only data-aware grid over a data source: a title row with the
// visible fields' labels, an indicator column marking the current record,
// columns as wide as the fields' display widths (sizable by dragging a
// title's right edge), column and row lines, the arrow and page keys, a
// click that moves to a record, and scrolling that keeps the current record
// in sight. A vertical scroll bar shows when the records do not fit (its
// arrows and pages move the current record, its thumb the rows shown), a
// horizontal one when the columns do not (it moves them sideways). A double
// click runs OnDblClick.
#pragma once

#include <string>
#include <vector>

#include "dataset.h"
#include "kitcontrols.h"
#include "stdcontrol.h"

class TDBGrid : public Widget<TKitControl>, public TDataLink {
 public:
  explicit TDBGrid(TWinControl* parent, int left = 0, int top = 0, int width = 320, int height = 120);
  ~TDBGrid() override;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* s);
  TNotifyEvent OnDblClick;

  // What the grid shows (for tests): the titles, the rows of the records
  // in the data set's order, the current row (-1 none) and the first shown.
  const std::vector<std::string>& Titles() const { return titles_; }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  int CurrentRow() const { return current_; }
  int TopRow() const { return top_; }
  // How far the columns are moved to the left (pixels).
  int LeftOffset() const { return left_; }
  int ColumnWidth(int i) const { return widths_.at(static_cast<std::size_t>(i)); }
  void SetColumnWidth(int i, int w);
  // The row (0 = the first record) at a client point: -1 for the title row
  // or below the last record.
  int RowAt(int y) const;
  static constexpr int kRowHeight = 18, kIndicator = 12;

  void DataSetChanged() override;
  void RecordChanged() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  void Load();
  void MoveTo(int row);
  int VisibleRows() const;
  int ColumnEdgeAt(int x) const;  // the column whose right edge is at x (-1 none)
  int ColumnsWidth() const;       // the indicator and every column
  int ClientWidth();
  void UpdateScrollBars();
  void ScrollRows(WORD code, int thumb);
  void ScrollColumns(WORD code, int thumb);
  TDataSource* source_ = nullptr;
  std::vector<std::string> titles_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<int> widths_;
  int current_ = -1, top_ = 0, left_ = 0;
  bool loading_ = false;
  int sizing_ = -1, sizing_from_ = 0, sizing_width_ = 0;
};

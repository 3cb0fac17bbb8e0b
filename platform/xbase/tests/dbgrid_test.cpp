// The data grid's scroll bars: shown only when the records or the columns do
// not fit; the vertical bar's arrows and pages move the current record, its
// thumb brings rows into sight (the record follows only as far as it must);
// the horizontal bar moves the columns.
#include <gtest/gtest.h>

#include "dbgrid.h"
#include "kovtestfix.h"
#include "sx.h"

#include <string>

namespace {

struct GridTest : ::testing::Test {
  kovtest::TempRoot root;
  TApolloEnv env;
  TForm form;
  TApolloTable* table = nullptr;
  TDBGrid* grid = nullptr;

  GridTest() {
    root.write("c/PAPERLARK/keep", "");
    sx_CreateNew("C:\\PAPERLARK\\PLKPB.DBF", "XXXXXXXXXX", SDENTX_CDX, 2);
    sx_CreateField("NAME", "C", 35, 0);
    sx_CreateField("PHONE", "C", 25, 0);
    sx_CreateExec();
    sx_Close();
    table = new TApolloTable(&form);
    (new TField(&form, table, "NAME"))->SetDisplayWidth(30);
    (new TField(&form, table, "PHONE"))->SetDisplayWidth(30);
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);
    table->SetDatabaseName("C:\\PAPERLARK\\");
    table->SetTableName("PLKPB.DBF");
    table->Open();
    for (int i = 1; i <= 12; ++i) {
      table->Append();
      table->FieldByName("NAME")->SetAsString("N" + std::to_string(i));
      table->Post();
    }
    table->First();
    form.SetBounds(0, 0, 400, 300);
    grid = new TDBGrid(&form, 0, 0, 300, 120);
    grid->SetDataSource(source);
    form.Show();
  }
  ~GridTest() override {
    delete grid;  // a control belongs to no owner but its maker
    table->Close();
  }
  bool has(DWORD bar) { return (GetWindowLongA(grid->Handle(), GWL_STYLE) & bar) != 0; }
  SCROLLINFO info(int bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(grid->Handle(), bar, &si);
    return si;
  }
  void scroll(UINT msg, WORD code, int pos = 0) {
    SendMessageA(grid->Handle(), msg, MAKELONG(code, static_cast<WORD>(pos)), 0);
  }
  std::string current() { return table->FieldByName("NAME")->AsString(); }
};

}  // namespace

TEST_F(GridTest, VerticalBarMovesTheRecordOrTheRowsShown) {
  ASSERT_TRUE(has(WS_VSCROLL));
  SCROLLINFO si = info(SB_VERT);
  const int page = static_cast<int>(si.nPage);
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 12);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 11);
  EXPECT_EQ(si.nPos, 0);
  scroll(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(grid->CurrentRow(), 1);
  EXPECT_EQ(current(), "N2");
  scroll(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(grid->CurrentRow(), 1 + page);
  scroll(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(current(), "N12");
  EXPECT_EQ(grid->TopRow(), 12 - page);
  EXPECT_EQ(info(SB_VERT).nPos, 12 - page);
  // The thumb dragged to the top rows: the record comes along to the last
  // row shown.
  scroll(WM_VSCROLL, SB_THUMBPOSITION, 1);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(grid->CurrentRow(), page);
  EXPECT_EQ(current(), "N" + std::to_string(page + 1));
  EXPECT_EQ(info(SB_VERT).nPos, 1);
  // Within sight the record stays where it is.
  scroll(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(grid->TopRow(), 1);
  scroll(WM_VSCROLL, SB_THUMBTRACK, 0);
  EXPECT_EQ(grid->TopRow(), 0);
  EXPECT_EQ(grid->CurrentRow(), page - 1);
  scroll(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(current(), "N1");
  scroll(WM_VSCROLL, SB_LINEUP);  // at the first: nothing moves
  EXPECT_EQ(grid->CurrentRow(), 0);
  // Tall enough for every record: no bar.
  grid->SetBounds(0, 0, 300, 280);
  EXPECT_FALSE(has(WS_VSCROLL));
}

TEST_F(GridTest, HorizontalBarMovesTheColumns) {
  ASSERT_TRUE(has(WS_HSCROLL));
  RECT client;
  GetClientRect(grid->Handle(), &client);
  const int total = TDBGrid::kIndicator + grid->ColumnWidth(0) + grid->ColumnWidth(1);
  ASSERT_GT(total, client.right);
  SCROLLINFO si = info(SB_HORZ);
  EXPECT_EQ(si.nMax, total - 1);
  EXPECT_EQ(static_cast<int>(si.nPage), client.right);
  scroll(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_EQ(grid->LeftOffset(), 16);
  scroll(WM_HSCROLL, SB_RIGHT);
  EXPECT_EQ(grid->LeftOffset(), total - client.right);
  EXPECT_EQ(info(SB_HORZ).nPos, total - client.right);
  scroll(WM_HSCROLL, SB_PAGERIGHT);  // no further than the last column's edge
  EXPECT_EQ(grid->LeftOffset(), total - client.right);
  scroll(WM_HSCROLL, SB_THUMBPOSITION, 40);
  EXPECT_EQ(grid->LeftOffset(), 40);
  scroll(WM_HSCROLL, SB_LEFT);
  EXPECT_EQ(grid->LeftOffset(), 0);
  // A title's edge is found where the moved column shows it.
  scroll(WM_HSCROLL, SB_THUMBPOSITION, 40);
  const int edge = TDBGrid::kIndicator + grid->ColumnWidth(0) - 40;
  SendMessageA(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(edge, 5));
  SendMessageA(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(edge - 50, 5));
  SendMessageA(grid->Handle(), WM_LBUTTONUP, 0, MAKELONG(edge - 50, 5));
  EXPECT_EQ(grid->ColumnWidth(0), total - TDBGrid::kIndicator - grid->ColumnWidth(1) - 50);
  // Narrow columns that fit: no bar, nothing moved.
  grid->SetColumnWidth(0, 60);
  grid->SetColumnWidth(1, 60);
  EXPECT_FALSE(has(WS_HSCROLL));
  EXPECT_EQ(grid->LeftOffset(), 0);
}

// The viewer window and its control, headless: pages, keys, scaling,
// rotation, the mark with auto-scroll, copying and dropped files.
#include "engine_fixture.h"

#include "lark_exceptions.h"
#include "lk_faxview.h"

#include "base/clock.h"

using namespace larktest;
using namespace lark;

namespace {

// Three pages, each with a black block whose place tells the page:
// page n has the block at x 100 * n, rows 10..29.
std::string ThreePages(const std::string& dir) {
  std::vector<Lines> pages;
  for (int n = 1; n <= 3; ++n) {
    Lines l;
    for (int y = 0; y < 60; ++y) l.push_back(y >= 10 && y < 30 ? LineWith(1728, {{100 * n, 100 * n + 40}}) : Bytes(216, 0));
    l.back() = LineWith(1728, {{1700, 1728}});  // content to the right edge on the last row
    pages.push_back(l);
  }
  return WriteLkf(dir + "/v.lkf", pages, true);  // high resolution: shown line for line
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

struct ViewerForm : TForm {
  TLarkFaxViewer* viewer;
  int pageChanges = 0;
  std::vector<int> errors;
  std::string dropped;
  ViewerForm() {
    LoadingScope loading(*this);
    viewer = new TLarkFaxViewer(this);
    viewer->SetParent(this);
    viewer->SetBounds(0, 0, 400, 300);
    viewer->SetBorderStyle(bsNone);
    viewer->OnPageChange = [this](TComponent*) { ++pageChanges; };
    viewer->OnViewerError = [this](TComponent*, int e) { errors.push_back(e); };
    viewer->OnDropFile = [this](TComponent*, const std::string& n) { dropped = n; };
  }
  HWND View() { return viewer->Handle(); }
  // Colour of a client pixel of the viewer after painting.
  COLORREF Pixel(int x, int y) {
    UpdateWindow(View());
    HDC dc = GetDC(View());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(View(), dc);
    return c;
  }
  void Key(WPARAM vk) { SendMessage(View(), WM_KEYDOWN, vk, 0); }
};

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

}  // namespace

TEST(FaxViewer, LoadsPagesAndNavigatesWithKeys) {
  std::string f = ThreePages(ScratchDir());
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  form.viewer->SetFileName(f);
  EXPECT_EQ(form.pageChanges, 1);
  EXPECT_EQ(form.viewer->GetPageCount(), 3);
  EXPECT_EQ(form.viewer->GetShownPage(), 1);
  EXPECT_EQ(form.Pixel(110, 15), kBlack);
  EXPECT_EQ(form.Pixel(210, 15), kWhite);
  form.Key(VK_NEXT);
  EXPECT_EQ(form.viewer->GetShownPage(), 2);
  EXPECT_EQ(form.Pixel(210, 15), kBlack);
  form.Key(VK_NEXT);
  form.Key(VK_NEXT);  // on the last page: nothing
  EXPECT_EQ(form.viewer->GetShownPage(), 3);
  form.viewer->ShowNextPage();
  EXPECT_EQ(form.viewer->GetShownPage(), 3);
  form.viewer->ShowFirstPage();
  form.Key(VK_CONTROL);
  form.Key(VK_END);
  SendMessage(form.View(), WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(form.viewer->GetShownPage(), 3);
  EXPECT_THROW(form.viewer->SetShownPage(0), EBadArgument);
  EXPECT_THROW(form.viewer->SetShownPage(4), EBadArgument);
  // Scrolling right with the arrow key moves the page by one step.
  int before = GetScrollPos(form.View(), SB_HORZ);
  form.Key(VK_RIGHT);
  EXPECT_EQ(GetScrollPos(form.View(), SB_HORZ), before + 8);
}

TEST(FaxViewer, ScalingAndRotationShowTheTransformedPage) {
  std::string f = ThreePages(ScratchDir());
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  form.viewer->SetFileName(f);
  int lo, hi;
  GetScrollRange(form.View(), SB_HORZ, &lo, &hi);
  EXPECT_EQ(hi, 1728 - 400);
  form.viewer->SetHorizDiv(2);  // Scaling off: nothing changes
  EXPECT_EQ(form.Pixel(110, 15), kBlack);
  form.viewer->SetScaling(true);
  GetScrollRange(form.View(), SB_HORZ, &lo, &hi);
  EXPECT_EQ(hi, 864 - 400);
  EXPECT_EQ(form.Pixel(55, 15), kBlack);
  EXPECT_EQ(form.Pixel(110, 15), kWhite);
  form.viewer->SetScaling(false);
  // 90 degrees clockwise: the page's top row becomes the right column, so
  // the block (x 100..139, rows 10..29) lands at x 30..49 (60 rows - 1 - y),
  // y 100..139.
  form.viewer->SetRotationStep(1);
  EXPECT_EQ(form.Pixel(40, 120), kBlack);
  EXPECT_EQ(form.Pixel(40, 90), kWhite);
  EXPECT_EQ(form.Pixel(110, 15), kWhite);
  // Then 3: two steps more from there, 180 degrees from the first state.
  form.viewer->SetRotationStep(3);
  EXPECT_EQ(form.Pixel(19, 1600), CLR_INVALID);  // outside the window
  EXPECT_EQ(form.Pixel(15, 40), kWhite);
  kovplat::dump_window_png(form.View(), ScratchDir() + "/rotated.png");
  // A new file resets the rotation and scale factors.
  form.viewer->SetHorizMult(3);
  form.viewer->SetFileName(ThreePages(ScratchDir()));
  EXPECT_EQ(form.viewer->HorizMult(), 1u);
  EXPECT_EQ(form.viewer->HorizDiv(), 1u);
  EXPECT_EQ(form.Pixel(110, 15), kBlack);
}

TEST(FaxViewer, MarkAndCopy) {
  std::string f = ThreePages(ScratchDir());
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  EXPECT_EQ(SendMessage(form.View(), LKW_VIEW_COPY, 0, 0), ecNoImageLoaded);
  form.viewer->SetFileName(f);
  EXPECT_EQ(SendMessage(form.View(), LKW_VIEW_COPY, 0, 0), ecNoImageBlockMarked);
  RECT r{95, 5, 144, 34};
  ASSERT_EQ(SendMessage(form.View(), LKW_VIEW_SELECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(form.Pixel(96, 6), kBlack);    // marked white shows inverted
  EXPECT_EQ(form.Pixel(110, 15), kWhite);  // marked black too
  ASSERT_EQ(SendMessage(form.View(), LKW_VIEW_COPY, 0, 0), 0);
  ASSERT_TRUE(OpenClipboard(form.View()));
  HBITMAP clip = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(clip, 0u);
  auto rows = kovplat::bitmap_rows(clip);
  CloseClipboard();
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[0], std::string(50, '.'));
  EXPECT_EQ(rows[5], std::string(5, '.') + std::string(40, '#') + std::string(5, '.'));
}

TEST(FaxViewer, DraggingAMarkPastTheEdgeScrollsOnTheTimer) {
  kovplat::clock_use_virtual(2026, 12, 14, 12, 0, 0);
  std::string f = ThreePages(ScratchDir());
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  form.viewer->SetFileName(f);
  HWND v = form.View();
  SendMessage(v, WM_LBUTTONDOWN, 0, static_cast<LPARAM>((10 << 16) | 10));
  POINT out{410, 20};  // 10 pixels right of the window
  ClientToScreen(v, &out);
  SetCursorPos(out.x, out.y);
  SendMessage(v, WM_MOUSEMOVE, 0, static_cast<LPARAM>((20 << 16) | 410));
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 8);  // one step at once
  for (int i = 0; i < 3; ++i) {
    kovplat::clock_advance_ms(50);
    Pump();
  }
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 32);
  out = POINT{430, 20};  // more than 20 pixels outside: two steps a tick
  ClientToScreen(v, &out);
  SetCursorPos(out.x, out.y);
  kovplat::clock_advance_ms(50);
  Pump();
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 48);
  SendMessage(v, WM_LBUTTONUP, 0, 0);
  kovplat::clock_advance_ms(500);
  Pump();
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 48);
  ASSERT_EQ(SendMessage(v, LKW_VIEW_COPY, 0, 0), 0);
  kovplat::clock_use_real();
}

TEST(FaxViewer, DroppedFileIsShownAndNamed) {
  std::string dir = ScratchDir();
  std::string f = ThreePages(dir);
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  ASSERT_TRUE(kovplat::drop_files(form.View(), {f}));
  Pump();
  EXPECT_EQ(form.dropped, f);
  EXPECT_EQ(form.viewer->FileName(), f);
  EXPECT_EQ(form.viewer->GetPageCount(), 3);
  EXPECT_EQ(form.pageChanges, 1);  // loaded once
}

TEST(FaxViewer, BadFilesRaise) {
  std::string dir = ScratchDir();
  WriteAll(dir + "/note.txt", Bytes{'h', 'i'});
  ViewerForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  try {
    form.viewer->SetFileName(dir + "/note.txt");
    ADD_FAILURE() << "no exception";
  } catch (const EFaxBadFormat& e) {
    EXPECT_STREQ(e.what(), "File is not an LKF file");
  }
  EXPECT_THROW(form.viewer->SetFileName(dir + "/missing.lkf"), EInOutError);
  EXPECT_EQ(SendMessage(form.View(), LKW_VIEW_GETCURPAGE, 0, 0), 0);
}

TEST(FaxViewer, DesignTimeShowsTheNameInstead) {
  TForm form;
  form.SetDesigning(true);
  auto* viewer = new TLarkFaxViewer(&form);
  viewer->SetName("FaxViewer1");
  viewer->SetParent(&form);
  viewer->SetBounds(0, 0, 200, 100);
  ShowWindow(form.Handle(), SW_SHOW);
  char cls[32] = {};
  GetClassNameA(viewer->Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "dcViewer");
  viewer->SetFileName("C:\\NOT\\LOADED.LKF");  // stored only at design time
  EXPECT_EQ(viewer->GetPageCount(), 0);
  UpdateWindow(viewer->Handle());
  HDC dc = GetDC(viewer->Handle());
  bool text = false;
  for (int x = 3; x < 80 && !text; ++x)
    for (int y = 3; y < 20 && !text; ++y) text = GetPixel(dc, x, y) != RGB(255, 255, 255);
  ReleaseDC(viewer->Handle(), dc);
  EXPECT_TRUE(text);
}

TEST(FaxViewer, Ctl3DFollowsTheFormUntilSetItself) {
  ViewerForm form;
  TLarkFaxViewer& v = *form.viewer;
  EXPECT_TRUE(v.ParentCtl3D());
  form.Ctl3D = false;
  EXPECT_FALSE(v.Ctl3D());
  v.SetCtl3D(true);
  EXPECT_FALSE(v.ParentCtl3D());
  EXPECT_TRUE(v.Ctl3D());
  v.SetParentCtl3D(true);
  EXPECT_FALSE(v.Ctl3D());
  // Without a parent the control's own value holds.
  TLarkFaxViewer alone;
  EXPECT_TRUE(alone.Ctl3D());
}

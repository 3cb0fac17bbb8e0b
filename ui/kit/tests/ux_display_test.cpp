// KOVUX on a monochrome screen with the old (Windows 3.x) look, both chosen
// by the installation's platform.ini: the display test, black borders and
// meter, no control colours, and the hook's own frame, caption and
// minimise box. A program of its own, as the screen and the platform are
// taken once per process.
#include "ux_fixture.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

class OldMono : public uxtest::Kit {
 protected:
  void SetUp() override {
    root.write("platform.ini", "[Display]\r\nColors=2\r\n[Version]\r\nMajor=3\r\nMinor=10\r\nPlatform=0\r\n");
    Kit::SetUp();
  }
};

std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void expect_picture(const kovtest::TempRoot& root, HWND w, const char* name) {
  std::string got = root.host(std::string(name));
  ASSERT_TRUE(kovplat::dump_window_png(w, got));
  std::string want = std::string(std::getenv("KOV_SOURCE_DIR")) + "/ui/kit/tests/pictures/" + name;
  if (const char* u = std::getenv("KOV_UPDATE_PICTURES"); u && std::string(u) == "1")
    std::ofstream(want, std::ios::binary) << file_bytes(got);
  EXPECT_EQ(file_bytes(got), file_bytes(want)) << name << " differs; see " << got;
}

TEST_F(OldMono, MonochromeDrawing) {
  HWND w = window(0, 0, 0, 0, 100, 20);
  HWND item = window(w, 103, 0, 0, 100, 20);
  ASSERT_EQ(UX_open(w), 0);
  HDC dc = GetDC(w);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  // No colours for controls on a black-and-white screen.
  EXPECT_EQ(UX_setdlgcolor(ctx, w, WM_CTLCOLORBTN, dc, item), 0u);
  EXPECT_EQ(UX_ncmsgproc(w, WM_CTLCOLORSTATIC, dc, item), 0);
  // Borders: the light pen turns black too.
  RECT r{20, 2, 30, 12};
  ASSERT_EQ(UX_drawborder(w, dc, &r, 1, 1), 0);
  for (POINT p : {POINT{20, 2}, POINT{29, 11}}) EXPECT_EQ(GetPixel(dc, p.x, p.y), 0u) << p.x << "," << p.y;
  ReleaseDC(w, dc);
  // The meter swaps the DC's own colours for the filled part.
  UpdateWindow(w);
  ASSERT_EQ(UX_drawmeter(ctx, w, 103, 60, "60%"), 0);
  expect_picture(root, item, "meter_mono.png");
  EXPECT_EQ(UX_close(), 0);
  DestroyWindow(w);
}

TEST_F(OldMono, OldLookFrameCaptionAndMinimiseBox) {
  EXPECT_EQ(UX_getwindowversion(), UX_OLDLOOK);
  HWND w = window(0, 0, 20, 20, 160, 80, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME);
  SetWindowTextA(w, "Old");
  UpdateWindow(w);
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCPAINT, 0, 0), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_CREATE, 0, 0), 1);
  expect_picture(root, w, "old_look.png");
  // The cursor: the window's own with a hit, nothing without, another window's 1.
  EXPECT_EQ(UX_ncmsgproc(w, WM_SETCURSOR, w, 0), 0);
  EXPECT_EQ(UX_ncmsgproc(w, WM_SETCURSOR, w, HTCAPTION), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_SETCURSOR, w + 1, HTCAPTION), 1);
  // The minimise box: down is swallowed, up minimises.
  MSG m;
  while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCLBUTTONDOWN, HTMINBUTTON, 0), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCLBUTTONUP, HTMINBUTTON, 0), 1);
  ASSERT_TRUE(PeekMessageA(&m, w, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, SC_MINIMIZE);
  // Elsewhere on the caption a press repaints later; a menu opening too.
  EXPECT_EQ(UX_ncmsgproc(w, WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
  EXPECT_EQ(UX_ncmsgproc(w, WM_INITMENU, 0, 0), 0);
  ASSERT_TRUE(PeekMessageA(&m, w, UXM_NCREPAINT, UXM_NCREPAINT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0u);
  ASSERT_TRUE(PeekMessageA(&m, w, UXM_NCREPAINT, UXM_NCREPAINT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(UX_ncmsgproc(w, UXM_NCREPAINT, 1, 0), 1);
  EXPECT_EQ(UX_ncmsgproc(w, WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0), 0);
  EXPECT_TRUE(PeekMessageA(&m, w, UXM_NCREPAINT, UXM_NCREPAINT, PM_REMOVE));
  DestroyWindow(w);
}

}  // namespace

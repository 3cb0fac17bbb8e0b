// Dropping files on windows through the test seam.
#include <gtest/gtest.h>

#include "win32.h"

namespace {

// Drops file names on a window through kovplat::drop_files and checks what its window procedure
// reads back. The child and its parent share DropProc, which stores the names in gDropped and the
// point in gAt. Pump has to dispatch the queue before the test looks at either.
std::vector<std::string> gDropped;
POINT gAt{};

LRESULT CALLBACK DropProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES) {
    HDROP drop = static_cast<HDROP>(wp);
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buf[8];
      UINT len = DragQueryFile(drop, i, nullptr, 0);
      // The return value excludes the terminator, so 8 bytes hold at most 7 characters: the
      // 19-character name reports 7.
      EXPECT_EQ(DragQueryFile(drop, i, buf, sizeof buf), len < 7 ? len : 7u);
      std::string name(len, '\0');
      DragQueryFile(drop, i, name.data(), len + 1);
      gDropped.push_back(name);
    }
    DragQueryPoint(drop, &gAt);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

}  // namespace

TEST(DragDrop, FilesReachTheWindowThatAcceptsThem) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DropProc;
  wc.lpszClassName = "DropTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND top = CreateWindowExA(0, "DropTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, 0, 0, 0, nullptr);
  HWND child = CreateWindowExA(0, "DropTest", "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 50, top, 0, 0, nullptr);
  EXPECT_FALSE(kovplat::drop_files(child, {"C:\\A.LKF"}));
  DragAcceptFiles(top, TRUE);
  // The child does not accept files, so its accepting parent gets the drop.
  ASSERT_TRUE(kovplat::drop_files(child, {"C:\\FAX\\LONGNAME.LKF", "C:\\B.LKF"}, POINT{5, 6}));
  Pump();
  EXPECT_EQ(gDropped, (std::vector<std::string>{"C:\\FAX\\LONGNAME.LKF", "C:\\B.LKF"}));
  // The point is in the parent's client coordinates: 10+5 and 20+6.
  EXPECT_EQ(gAt.x, 15);
  EXPECT_EQ(gAt.y, 26);
  DragAcceptFiles(top, FALSE);
  EXPECT_FALSE(kovplat::drop_files(top, {"C:\\A.LKF"}));
  EXPECT_EQ(DragQueryFile(0, 0xFFFFFFFF, nullptr, 0), 0u);
  DestroyWindow(top);
}

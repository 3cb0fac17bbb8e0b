// Helpers of the display tests: the checked-in ruler page (ruler.pbm: 24-pixel
// squares every 200 x 100 pixels) written as fine or normal fax pages, and
// where a square of the page must appear in a display's window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovlib1.h"
#include "kovtestfix.h"
#include "win32.h"

namespace dptest {

using Rows = std::vector<std::vector<BYTE>>;

constexpr int kWidth = 1728, kHeight = 800, kSquare = 24;

inline std::string ruler_path() { return std::string(KOV_DISPLAY_FIXTURES) + "/ruler.pbm"; }

// The rows of a raw PBM (P4) file; empty when it cannot be read.
inline Rows read_pbm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic, tok;
  f >> magic;
  int w = 0, h = 0;
  while (f >> tok) {
    if (tok[0] == '#') {
      std::getline(f, tok);
      continue;
    }
    w = std::stoi(tok);
    f >> h;
    break;
  }
  f.get();
  Rows rows(static_cast<size_t>(h), std::vector<BYTE>(static_cast<size_t>(w + 7) / 8));
  for (auto& r : rows) f.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()));
  if (magic != "P4" || !f) return {};
  return rows;
}

inline void black(Rows* rows, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) (*rows)[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
}

// Page `tag` carries tag blocks of 32 x 32 pixels at the bottom right.
inline Rows tagged_ruler(int tag) {
  Rows rows = read_pbm(ruler_path());
  for (int i = 0; i < tag && !rows.empty(); ++i) black(&rows, 1650 - 48 * i, 740, 32, 32);
  return rows;
}

// Writes rows as an MH fax page: fine (200 x 200, every row) or normal
// (200 x 100, every second row).
inline ULERROR write_page(HULINFO ctx, const std::string& file, const Rows& rows, bool fine) {
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.width = static_cast<SHORT>(rows.empty() ? 0 : rows[0].size() * 8);
  ti.xres = 200;
  ti.yres = fine ? 200 : 100;
  ti.compression = TIFF_CODE_MH;
  TIFFFILE tf;
  ULERROR rc = UL_addnormalIFD(ctx, &ti, &tf, file.c_str());
  if (rc) return rc;
  std::vector<BYTE> coded(8192);
  long sum = 0, lines = 0;
  for (size_t y = 0; y < rows.size(); y += fine ? 1 : 2) {
    SHORT n = 0;
    CE_compress(ctx, rows[y].data(), ti.width, coded.data(), &n);
    UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(n));
    sum += n;
    ++lines;
  }
  UL_writetiffdata(ctx, &tf, CE_rtc(), CE_RTCSIZE);
  ti.length = static_cast<SHORT>(lines);
  ti.stripbytes = sum + CE_RTCSIZE;
  rc = UL_resettiffheader(ctx, &ti, &tf);
  return rc;
}

// Display row of page line y (in page lines) under the loaders' arithmetic.
inline int display_y(const DPINFO& dp, int line) {
  if (dp.method == DP_HALFSIZE || dp.method == 0) return dp.vscale == 8 ? line / 2 : line;
  int s = 256 / dp.vscale;
  return line / s * 16 + line % s * 16 / s;
}

// Window point of the centre of ruler square (i, j) (i across, j down), in
// the display's present scale and scroll position.
inline POINT square_centre(const DPINFO& dp, int i, int j) {
  const bool fine = dp.page.xres == dp.page.yres;
  int px = 200 * i + 50 + kSquare / 2, py = 100 * j + 30 + kSquare / 2;
  int line = fine ? py : py / 2;
  return POINT{px * dp.hnum / dp.hden - dp.xpos, display_y(dp, line) - dp.ypos};
}

// The display state of a window (zeroes when it has none).
inline DPINFO state(HWND h) {
  DPINFO* dp = nullptr;
  DPINFO copy{};
  if (DP_getdpinfo(h, &dp, nullptr) == 0) {
    copy = *dp;
    DP_unlockdpinfo(h);
  }
  return copy;
}

inline bool black_at(HWND h, POINT p) {
  HDC dc = GetDC(h);
  COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(h, dc);
  return c == RGB(0, 0, 0);
}

// Every ruler square whose centre lies inside the client area is black
// there; with gaps, the point halfway to the square below is white.
inline void expect_squares(HWND h, const std::string& step, bool gaps = false) {
  DPINFO dp = state(h);
  RECT rc;
  GetClientRect(h, &rc);
  int seen = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 8; ++j) {
      POINT c = square_centre(dp, i, j);
      if (c.x < 2 || c.y < 2 || c.x >= rc.right - 2 || c.y >= rc.bottom - 2) continue;
      ++seen;
      EXPECT_TRUE(black_at(h, c)) << step << ": square " << i << "," << j << " at " << c.x << "," << c.y
                                  << " mode " << dp.method;
      POINT gap = c;
      gap.y += (square_centre(dp, i, j + 1).y - c.y) / 2;
      if (gaps && gap.y < rc.bottom) {
        EXPECT_FALSE(black_at(h, gap)) << step << ": gap below " << i << "," << j;
      }
    }
  EXPECT_GT(seen, 0) << step;
}

// A context whose PATH and DATA folders are C:\FAX\ in the test's root.
inline void set_paths(HULINFO ctx, const kovtest::TempRoot& root) {
  root.write("c/FAX/DATA/KEEP", "");
  UL_setparm(ctx, ULPARM_PATH, "C:\\FAX\\");
  UL_setparm(ctx, ULPARM_DATAPATH, "C:\\FAX\\DATA\\");
}

}  // namespace dptest

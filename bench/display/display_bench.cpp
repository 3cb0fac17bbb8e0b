// The page display's speed: loading the fine ruler page at fit width into an
// 800 x 600 window (decode, scale, band by band into the line store and the
// window) against libtiff decoding the same page file, in the same run; and
// repainting the whole 800 x 600 client area from the line store.
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "kovlib1.h"
#include "kovtestfix.h"
#include "win32.h"

namespace {

struct Setup {
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HWND win = 0;
  std::string page;
  Setup() {
    setenv("KOV_HEADLESS", "1", 1);
    UL_open(&ctx);
    page = root.host("bench.001");
    dptest::write_page(ctx, page, dptest::tagged_ruler(1), true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "DPBENCH";
    RegisterClassA(&wc);
    win = CreateWindowExA(0, "DPBENCH", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, 0, 0, 0, nullptr);
    UL_sethandle(ctx, win, ULSLOT_MAINWND);
    DP_open(ctx, win);
    DP_adjustparm(ctx, 2, DP_FITWIDTH, win);
  }
  ~Setup() {
    DP_close(ctx, win, 1);
    DestroyWindow(win);
    UL_close(ctx);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_LoadFitWidth(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    DP_clearwindow(s.ctx, s.win);
    if (DP_dispfile(s.ctx, s.page.c_str(), "", s.win) != 0) state.SkipWithError("load failed");
  }
}

void BM_LibtiffDecode(benchmark::State& state) {
  Setup& s = setup();
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(s.page.c_str(), "r");
    if (!t) {
      state.SkipWithError("libtiff cannot open the page");
      break;
    }
    tsize_t size = TIFFStripSize(t);
    std::vector<unsigned char> raw(static_cast<size_t>(size));
    tsize_t n = TIFFReadEncodedStrip(t, 0, raw.data(), size);
    benchmark::DoNotOptimize(n);
    TIFFClose(t);
  }
}

void BM_Repaint800x600(benchmark::State& state) {
  Setup& s = setup();
  DP_clearwindow(s.ctx, s.win);
  DP_adjustparm(s.ctx, 2, DP_FULLSIZE, s.win);
  DP_dispfile(s.ctx, s.page.c_str(), "", s.win);
  PAINTSTRUCT ps{};
  ps.hdc = GetDC(s.win);
  ps.rcPaint = RECT{0, 0, 800, 600};
  for (auto _ : state) DP_disp(s.ctx, &ps, s.win);
  ReleaseDC(s.win, ps.hdc);
  DP_adjustparm(s.ctx, 2, DP_FITWIDTH, s.win);
}

BENCHMARK(BM_LoadFitWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint800x600)->Unit(benchmark::kMillisecond);

}  // namespace

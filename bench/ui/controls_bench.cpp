// KOVDLG's drawing shortcuts measured against doing without them: a
// segmented meter stepping 0-100 repainting only changed segments against
// forced full repaints (target: at least 3x faster), and slider drag frames
// composed from cached images against rebuilding the images every frame
// (target: at least 5x faster).
#include "kd_internal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

void KD_slidebuild(HWND h);

namespace {

LRESULT parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(h, msg, wp, lp); }

struct Dialog {
  HMODULE lib = 0;
  HWND parent = 0;
  Dialog() {
    setenv("KOV_HEADLESS", "1", 0);
    lib = LoadLibrary("KOVDLG.DLL");
    WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "KdBenchParent";
    RegisterClass(&wc);
    parent = CreateWindowEx(0, "KdBenchParent", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 200, 0, 0, 0, nullptr);
  }
  ~Dialog() {
    DestroyWindow(parent);
    FreeLibrary(lib);
  }
  HWND add(const char* cls, DWORD style, int w, int h) {
    return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, 0, 0, nullptr);
  }
};

void BM_MeterSegmentedSteps(benchmark::State& state) {
  Dialog d;
  HWND m = d.add("KOVMETER", 0x0010, 600, 24);
  UpdateWindow(d.parent);
  for (auto _ : state)
    for (int pos = 0; pos <= 100; ++pos) SendMessage(m, KOVMETER_SETPOS, static_cast<WPARAM>(pos), 0);
}
BENCHMARK(BM_MeterSegmentedSteps);

void BM_MeterForcedFullRepaints(benchmark::State& state) {
  Dialog d;
  HWND m = d.add("KOVMETER", 0x0010, 600, 24);
  UpdateWindow(d.parent);
  for (auto _ : state)
    for (int pos = 0; pos <= 100; ++pos) {
      InvalidateRect(m, nullptr, TRUE);  // the erase makes the paint draw every lit segment
      SendMessage(m, KOVMETER_SETPOS, static_cast<WPARAM>(pos), 0);
    }
}
BENCHMARK(BM_MeterForcedFullRepaints);

void BM_SliderDragCached(benchmark::State& state) {
  Dialog d;
  HWND s = d.add("KOVSLIDE", 0x0001 | 0x0800 | 0x1000, 300, 60);
  UpdateWindow(d.parent);
  int pos = 0;
  for (auto _ : state) SendMessage(s, KOVSLIDE_SETPOS, static_cast<WPARAM>(pos = (pos + 7) % 101), 0);
}
BENCHMARK(BM_SliderDragCached);

void BM_SliderDragRebuilding(benchmark::State& state) {
  Dialog d;
  HWND s = d.add("KOVSLIDE", 0x0001 | 0x0800 | 0x1000, 300, 60);
  UpdateWindow(d.parent);
  int pos = 0;
  for (auto _ : state) {
    KD_slidebuild(s);
    SendMessage(s, KOVSLIDE_SETPOS, static_cast<WPARAM>(pos = (pos + 7) % 101), 0);
  }
}
BENCHMARK(BM_SliderDragRebuilding);

}  // namespace

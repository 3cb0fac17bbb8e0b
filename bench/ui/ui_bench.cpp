// Drawing-side speed: a printed Letter page to PDF, and a window frame put
// on the X server by the presenter next to a bare XPutImage.
#include "win32.h"
#include "x11/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void BM_LetterPageToPdf(benchmark::State& state) {
  // CUPS reads its server from this variable, and a path that doesn't exist keeps a real print
  // server out of the run.
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  // The process id keeps runs at the same time from writing to one file.
  std::string out = "/tmp/kov-bench-" + std::to_string(getpid()) + ".pdf";
  HDC dc = CreateDC("kovpdf", "PDF file", nullptr, nullptr);
  DOCINFO di{sizeof(DOCINFO), "bench", out.c_str(), nullptr, 0};
  StartDoc(dc, &di);
  // Each iteration adds a page to one open document, so StartDoc and EndDoc are not timed.
  for (auto _ : state) {
    StartPage(dc);
    // 80 bars of 400 by 20, each starting at another place: y = 40 gives x = 280, and y = 320
    // gives 2240 % 2000 = 240.
    for (int y = 0; y < 3200; y += 40) PatBlt(dc, (y * 7) % 2000, y, 400, 20, BLACKNESS);
    TextOutA(dc, 100, 100, "A printed fax page", 18);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  unlink(out.c_str());
}
BENCHMARK(BM_LetterPageToPdf)->Unit(benchmark::kMillisecond);

LRESULT CALLBACK plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

void BM_FrameToX(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  // This is cleared before the window is made, since this benchmark needs a real display.
  unsetenv("KOV_HEADLESS");
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain;
  wc.lpszClassName = "KovBenchFrame";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "KovBenchFrame", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, 0, 0, 0, nullptr);
  MSG m;
  PeekMessageA(&m, 0, 0, 0, PM_REMOVE);
  kovplat::Presenter* p = kovplat::presenter();
  if (!p) {
    state.SkipWithError("no presenter");
    return;
  }
  HDC dc = GetWindowDC(h);
  for (auto _ : state) {
    state.PauseTiming();
    // Drawing and waiting are left out of the time, so what remains is the pump that puts the
    // frame on the server.
    PatBlt(dc, 0, 0, 800, 600, DSTINVERT);  // every pixel changes
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    state.ResumeTiming();
    p->pump();
  }
  ReleaseDC(h, dc);
  DestroyWindow(h);
}
BENCHMARK(BM_FrameToX)->Unit(benchmark::kMillisecond);

// The baseline for BM_FrameToX: a window of the same size, filled by plain Xlib calls with no
// presenter.
void BM_BareXPutImage(benchmark::State& state) {
  Display* d = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  if (!d) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  int s = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 800, 600, 0, 0, 0);
  XMapWindow(d, w);
  // Four bytes per pixel, which fits the 32-bit padding and the 3200-byte rows given to
  // XCreateImage.
  std::vector<char> px(800 * 600 * 4, 0x55);
  XImage* img = XCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap, 0,
                             px.data(), 800, 600, 32, 800 * 4);
  for (auto _ : state) {
    // The same frame rhythm as the presenter's run: a new frame each 16 ms.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    state.ResumeTiming();
    px[0] = static_cast<char>(px[0] + 1);
    // The whole 800 by 600 image is sent each time, although one byte changed.
    XPutImage(d, w, DefaultGC(d, s), img, 0, 0, 0, 0, 800, 600);
    // XFlush sends the requests but doesn't wait for the server to carry them out, so the time
    // covers handing the frame over.
    XFlush(d);
  }
  // XDestroyImage would free the pixel data, but px owns it, so the pointer is cleared first.
  img->data = nullptr;
  XDestroyImage(img);
  XCloseDisplay(d);
}
BENCHMARK(BM_BareXPutImage)->Unit(benchmark::kMillisecond);

}  // namespace

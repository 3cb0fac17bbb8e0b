// The dialog manager's speed: a 30-control dialog made from its template and
// painted into its surface, then destroyed.
#include "win32.h"

#include <benchmark/benchmark.h>

namespace {

INT_PTR quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void BM_ThirtyControlDialog(benchmark::State& state) {
  for (auto _ : state) {
    HWND dlg = CreateDialogParamA(0, MAKEINTRESOURCE(1), 0, quiet, 0);
    RedrawWindow(dlg, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    benchmark::DoNotOptimize(dlg);
    DestroyWindow(dlg);
  }
}
BENCHMARK(BM_ThirtyControlDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

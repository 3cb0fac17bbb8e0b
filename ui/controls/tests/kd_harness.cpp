// KOVDLG test harness: the parent window class and the property reader.
#include "kd_harness.h"

#include <map>

namespace kdtest {
namespace {

// Gives the tests a parent window that appends each WM_COMMAND to notes() and then calls the hook,
// and lets them read a control's fields and count its paints. The list and the hook are shared by
// the whole process; the Parent constructor resets both, so a hook has to be set after the Parent
// is made.
std::function<void(const Note&)> g_hook;
std::map<HWND, std::pair<LONG_PTR, int>> g_counters;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    Note n{LOWORD(static_cast<DWORD>(wp)), HIWORD(static_cast<DWORD>(wp)), static_cast<HWND>(lp)};
    notes().push_back(n);
    if (g_hook) g_hook(n);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

LRESULT counting_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto& c = g_counters[h];
  if (msg == WM_PAINT || msg == WM_ERASEBKGND) ++c.second;
  return CallWindowProc(reinterpret_cast<WNDPROC>(c.first), h, msg, wp, lp);
}

}  // namespace

std::vector<Note>& notes() {
  static std::vector<Note> n;
  return n;
}
void on_note(std::function<void(const Note&)> hook) { g_hook = std::move(hook); }

Parent::Parent() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = parent_proc;
  wc.lpszClassName = "KdTestParent";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  RegisterClass(&wc);  // once per process; later calls fail harmlessly
  hwnd_ = CreateWindowEx(0, "KdTestParent", "controls", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  notes().clear();
  g_hook = nullptr;
}

Parent::~Parent() {
  // Cleared first, so a notification sent during destruction cannot run a hook whose captured
  // locals are gone.
  g_hook = nullptr;
  DestroyWindow(hwnd_);
}

HWND Parent::add(const char* cls, DWORD style, int id, int x, int y, int w, int h, const char* text) {
  return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                        static_cast<HMENU>(id), 0, nullptr);
}

DWORD field(HWND control, int index) {
  HANDLE block = static_cast<HANDLE>(SendMessage(control, KOV_GETCTLDATA, 0, 0));
  void* p = nullptr;
  if (!block || UL_getpointer(block, &p) != 0) return 0;
  // The index is not checked, so it must lie within the control's block.
  DWORD v = static_cast<DWORD*>(p)[index];
  UL_freepointer(block);
  return v;
}

PaintCounter::PaintCounter(HWND h) : hwnd(h) {
  old = GetWindowLongPtr(h, GWLP_WNDPROC);
  // The entry must exist before the procedure is swapped, because counting_proc looks up the old
  // procedure there.
  g_counters[h] = {old, 0};
  SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting_proc));
}
PaintCounter::~PaintCounter() {
  // The procedure goes back first; a message arriving after the erase would otherwise find a new
  // entry with a null procedure.
  SetWindowLongPtr(hwnd, GWLP_WNDPROC, old);
  g_counters.erase(hwnd);
}
int PaintCounter::paints() const { return g_counters[hwnd].second; }

}  // namespace kdtest

// Window classes and windows: creation, destruction, the tree of parents,
// children and owners, geometry, longs and extra bytes, focus and activation.
#include "dlg_internal.h"

#include "../base/base.h"
#include "../fs/fs.h"
#include "../gdi/gdi_internal.h"
#include "../profile/profile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kovplat::win {

// Bits per pixel of the screen: 32, or 1 when the installation's
// platform.ini [Display] Colors is 2 (a monochrome display, so the suite's
// black-and-white drawing paths run). Read once per process.
int screen_bits() {
  static const int bits = [] {
    std::string ini = kovplat::install_root() + "/platform.ini";
    return GetPrivateProfileInt("Display", "Colors", 0, ini.c_str()) == 2 ? 1 : 32;
  }();
  return bits;
}

// The top-level windows' order after a change, as the system keeps it:
// topmost windows above the others, and every owned window above its owner
// (a viewer over the panel that opened it, a box over its window), each
// group in the order it had. Called under the lock.
void keep_top_level_order(WmState& st) {
  auto& tl = st.top_levels;
  auto owner_of = [&](HWND h) -> HWND {
    auto it = st.windows.find(h);
    if (it == st.windows.end() || !it->second->owner) return 0;
    HWND o = it->second->owner;
    return std::find(tl.begin(), tl.end(), o) != tl.end() ? o : 0;
  };
  auto topmost = [&](HWND h) {
    auto it = st.windows.find(h);
    return it != st.windows.end() && (it->second->exstyle & WS_EX_TOPMOST);
  };
  std::vector<HWND> roots;
  for (HWND h : tl)
    if (!owner_of(h)) roots.push_back(h);
  std::stable_partition(roots.begin(), roots.end(), topmost);
  std::vector<HWND> out;
  out.reserve(tl.size());
  std::function<void(HWND, int)> place = [&](HWND h, int depth) {
    if (depth < 64)
      for (HWND o : tl)
        if (owner_of(o) == h) place(o, depth + 1);
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  };
  for (HWND r : roots) place(r, 0);
  for (HWND h : tl)  // an ownership loop has no root: keep them as they were
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  tl.swap(out);
}

std::recursive_mutex& wm_lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

WmState& wm() {
  static WmState* s = new WmState;  // never destroyed: other threads may still run at exit
  return *s;
}

DWORD current_tid() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

std::string lower(const char* s) {
  std::string r = s ? s : "";
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::shared_ptr<Window> find(HWND h) {
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  auto it = wm().windows.find(h);
  if (it == wm().windows.end() || it->second->destroyed) return nullptr;
  return it->second;
}

std::shared_ptr<WndClass> find_class(LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  register_system_classes();
  auto& st = wm();
  if (IS_INTRESOURCE(name)) {
    ATOM a = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [k, c] : st.classes)
      if (c->atom == a) return c;
    return nullptr;
  }
  auto it = st.classes.find(lower(name));
  return it == st.classes.end() ? nullptr : it->second;
}

RECT nc_insets(DWORD style, DWORD exstyle, bool menu) {
  RECT r{0, 0, 0, 0};
  int f = 0;
  if (style & WS_THICKFRAME) f = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) f = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) f = 1;
  if (exstyle & WS_EX_CLIENTEDGE) f += 2;
  if (exstyle & WS_EX_STATICEDGE) f += 1;
  r.left = r.right = r.top = r.bottom = f;
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

RECT Window::client_in_window() const {
  RECT in = nc_insets(style, exstyle, has_menu);
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  RECT c{in.left, in.top, std::max(static_cast<int>(in.left), w - static_cast<int>(in.right)),
         std::max(static_cast<int>(in.top), h - static_cast<int>(in.bottom))};
  return c;
}

// Screen position of a window's top-left corner.
POINT window_origin_screen(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.style & WS_CHILD) {
    auto par = find(w.parent);
    if (par) {
      POINT o = client_origin_screen(*par);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

POINT client_origin_screen(const Window& w) {
  POINT p = window_origin_screen(w);
  RECT c = w.client_in_window();
  return POINT{p.x + c.left, p.y + c.top};
}

std::shared_ptr<Window> top_level_of(std::shared_ptr<Window> w) {
  while (w && (w->style & WS_CHILD)) {
    auto p = find(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

bool really_visible(const Window& w) {
  if (!w.visible) return false;
  if (w.style & WS_CHILD) {
    auto p = find(w.parent);
    return p && really_visible(*p);
  }
  return true;
}

LRESULT call_proc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> g(wm_lock());
    proc = w->proc;
  }
  if (!proc) return DefWindowProcA(w->hwnd, msg, wp, lp);
  return proc(w->hwnd, msg, wp, lp);
}

void register_system_classes() {
  auto& st = wm();
  if (st.system_done) return;
  st.system_done = true;
  struct System {
    const char* name;
    WNDPROC proc;
    int extra;
    HBRUSH bg;
  } const list[] = {
      {"STATIC", static_proc, 0, 0},         {"BUTTON", button_proc, 0, 0},
      {"EDIT", edit_proc, 0, 0},             {"LISTBOX", listbox_proc, 0, 0},
      {"COMBOBOX", combobox_proc, 0, 0},     {"COMBOLBOX", listbox_proc, 0, 0},
      {"SCROLLBAR", scrollbar_proc, 0, 0},   {"#32770", DefDlgProcA, DLGWINDOWEXTRA, static_cast<HBRUSH>(COLOR_BTNFACE + 1)},
      {"#32768", menu_popup_proc, 0, 0},
      {"msctls_trackbar32", trackbar_proc, 0, 0},
  };
  for (const auto& s : list) {
    auto c = std::make_shared<WndClass>();
    c->name = s.name;
    c->style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC;
    c->proc = s.proc;
    c->cbWndExtra = s.extra;
    c->bg = s.bg;
    c->atom = st.next_atom++;
    c->system = true;
    st.classes[lower(s.name)] = c;
  }
}

void notify_size(const std::shared_ptr<Window>& w) {
  RECT c;
  GetClientRect(w->hwnd, &c);
  SendMessageA(w->hwnd, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
}

void notify_move(const std::shared_ptr<Window>& w) {
  POINT p{0, 0};
  ClientToScreen(w->hwnd, &p);
  if (w->style & WS_CHILD) ScreenToClient(w->parent, &p);
  SendMessageA(w->hwnd, WM_MOVE, 0, MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

}  // namespace kovplat::win

using namespace kovplat::win;
using WindowGuard = std::lock_guard<std::recursive_mutex>;

// ---- classes ---------------------------------------------------------------
KOV_EXPORT ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbClsExtra > 4096 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowGuard g(wm_lock());
  register_system_classes();
  auto& st = wm();
  std::string key = lower(wc->lpszClassName);
  auto it = st.classes.find(key);
  if (it != st.classes.end() && !it->second->system) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cbClsExtra = wc->cbClsExtra;
  c->cbWndExtra = wc->cbWndExtra;
  c->inst = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->bg = wc->hbrBackground;
  c->icon_small = wc->hIconSm;
  if (wc->lpszMenuName) {
    if (IS_INTRESOURCE(wc->lpszMenuName)) c->menu_id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(wc->lpszMenuName));
    else c->menu_name = wc->lpszMenuName;
  }
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  c->atom = st.next_atom++;
  st.classes[key] = c;  // an application class of a system name hides the system one
  return c->atom;
}

KOV_EXPORT ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, 0};
  return RegisterClassExA(&ex);
}

KOV_EXPORT BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  WindowGuard g(wm_lock());
  auto c = find_class(name);
  if (!c || c->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [h, w] : wm().windows)
    if (!w->destroyed && w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  wm().classes.erase(lower(c->name.c_str()));
  return TRUE;
}

KOV_EXPORT BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, WNDCLASSEXA* out) {
  auto c = find_class(name);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  WindowGuard g(wm_lock());
  out->cbSize = sizeof(WNDCLASSEXA);
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cbClsExtra;
  out->cbWndExtra = c->cbWndExtra;
  out->hInstance = c->inst;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->bg;
  out->lpszMenuName = c->menu_name.empty() ? (c->menu_id ? MAKEINTRESOURCEA(c->menu_id) : nullptr) : c->menu_name.c_str();
  out->lpszClassName = c->name.c_str();
  out->hIconSm = c->icon_small;
  return TRUE;
}

KOV_EXPORT BOOL GetClassInfoA(HINSTANCE inst, LPCSTR name, WNDCLASSA* out) {
  WNDCLASSEXA ex{};
  if (!out || !GetClassInfoExA(inst, name, &ex)) return FALSE;
  *out = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance, ex.hIcon, ex.hCursor,
                   ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

KOV_EXPORT int GetClassNameA(HWND hwnd, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  std::string name;
  if (auto w = find(hwnd)) {
    WindowGuard g(wm_lock());
    name = w->cls->name;
  } else {
    WindowSnapshot s;
    if (!kovplat::ipc::remote_query(hwnd, &s)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = s.cls;
  }
  std::snprintf(buf, static_cast<size_t>(size), "%s", name.c_str());
  return static_cast<int>(std::strlen(buf));
}

namespace {

bool read_extra(const std::vector<std::uint8_t>& v, int off, int n, std::uint64_t* out) {
  if (off < 0 || static_cast<size_t>(off) + static_cast<size_t>(n) > v.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  std::uint64_t x = 0;
  for (int i = n - 1; i >= 0; --i) x = (x << 8) | v[static_cast<size_t>(off + i)];
  *out = x;
  return true;
}

bool write_extra(std::vector<std::uint8_t>& v, int off, int n, std::uint64_t val) {
  if (off < 0 || static_cast<size_t>(off) + static_cast<size_t>(n) > v.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(off + i)] = static_cast<std::uint8_t>(val >> (8 * i));
  return true;
}

ULONG_PTR class_long(HWND hwnd, int index, bool ptr) {
  auto w = find(hwnd);
  if (!w) {
    WindowSnapshot s;
    if (!kovplat::ipc::remote_query(hwnd, &s)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    std::uint64_t v = 0;
    if (index >= 0) read_extra(s.cls_extra, index, ptr ? 8 : 4, &v);
    return static_cast<ULONG_PTR>(v);
  }
  WindowGuard g(wm_lock());
  auto& c = *w->cls;
  if (index >= 0) {
    std::uint64_t v = 0;
    read_extra(c.extra, index, ptr ? 8 : 4, &v);
    return static_cast<ULONG_PTR>(v);
  }
  switch (index) {
    case GCL_HBRBACKGROUND: return c.bg;
    case GCL_HCURSOR: return c.cursor;
    case GCL_HICON: return c.icon;
    case GCL_HICONSM: return c.icon_small;
    case GCL_HMODULE: return c.inst;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.cbClsExtra);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    case GCL_WNDPROC: return ptr ? reinterpret_cast<ULONG_PTR>(c.proc) : 0;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

ULONG_PTR set_class_long(HWND hwnd, int index, LONG_PTR value, bool ptr) {
  auto w = find(hwnd);
  if (!w) {
    SetLastError(is_local(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    return 0;
  }
  WindowGuard g(wm_lock());
  auto& c = *w->cls;
  ULONG_PTR old = class_long(hwnd, index, ptr);
  if (index >= 0) {
    write_extra(c.extra, index, ptr ? 8 : 4, static_cast<std::uint64_t>(value));
    return old;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: c.bg = static_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c.cursor = static_cast<HCURSOR>(value); break;
    case GCL_HICON: c.icon = static_cast<HICON>(value); break;
    case GCL_HICONSM: c.icon_small = static_cast<HICON>(value); break;
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    case GCL_WNDPROC:
      if (ptr) c.proc = reinterpret_cast<WNDPROC>(value);
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

}  // namespace

KOV_EXPORT DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(class_long(hwnd, index, false)); }
KOV_EXPORT DWORD SetClassLongA(HWND hwnd, int index, LONG v) {
  return static_cast<DWORD>(set_class_long(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(v)), false));
}
KOV_EXPORT ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) { return class_long(hwnd, index, true); }
KOV_EXPORT ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR v) { return set_class_long(hwnd, index, v, true); }
KOV_EXPORT WORD GetClassWord(HWND hwnd, int index) {
  if (index == GCW_ATOM) return static_cast<WORD>(class_long(hwnd, index, false));
  return static_cast<WORD>(class_long(hwnd, index, false) & 0xFFFF);
}

// ---- creation and destruction ---------------------------------------------
KOV_EXPORT HWND CreateWindowExA(DWORD exstyle, LPCSTR clsname, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                                HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  auto cls = find_class(clsname);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  std::shared_ptr<Window> par;
  if (parent && parent != HWND_DESKTOP) {
    par = find(parent);
    if (!par) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  if ((style & WS_CHILD) && !par) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return 0;
  }
  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;
  w->exstyle = exstyle;
  w->inst = inst;
  w->text = name ? name : "";
  w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
  w->tq = current_queue();
  w->enabled = !(style & WS_DISABLED);
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = static_cast<LONG_PTR>(menu);
  } else {
    if (par) w->owner = top_level_of(par)->hwnd;
    w->has_menu = menu != 0;
    w->menu = menu;
  }
  if (x == CW_USEDEFAULT) x = y = (style & WS_CHILD) ? 0 : 24;
  if (cx == CW_USEDEFAULT) cx = 640, cy = 480;
  w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  if (style & WS_VSCROLL) w->vscroll = ScrollState{0, 100, 0, 0, true};
  if (style & WS_HSCROLL) w->hscroll = ScrollState{0, 100, 0, 0, true};
  w->hwnd = kovplat::ipc::allocate_hwnd();
  {
    WindowGuard g(wm_lock());
    auto& st = wm();
    st.blocks.insert(w->hwnd & ~0xFFFu);
    st.windows[w->hwnd] = w;
    if (style & WS_CHILD) {
      par->children.push_back(w->hwnd);  // children keep their creation order
    } else {  // owned popups are top-level windows too (shown on their own)
      st.top_levels.insert(st.top_levels.begin(), w->hwnd);
      keep_top_level_order(st);
      w->surface = std::make_shared<kovplat::gdi::Surface>(std::max(cx, 1), std::max(cy, 1), screen_bits());
    }
  }
  if (!(style & WS_CHILD)) kovplat::ipc::publish_process();
  CREATESTRUCTA cs{param, inst, menu, parent, cy, cx, y, x, static_cast<LONG>(style), name, clsname, exstyle};
  HWND h = w->hwnd;
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return 0;
  }
  if (!IsWindow(h)) return 0;
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return 0;
  }
  if (!IsWindow(h)) return 0;
  notify_size(w);
  notify_move(w);
  if ((style & WS_CHILD) && !(exstyle & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKELONG(WM_CREATE, static_cast<WORD>(w->id)), static_cast<LPARAM>(h));
  if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return h;
}

namespace {

void send_destroy(const std::shared_ptr<Window>& w) {
  SendMessageA(w->hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    WindowGuard g(wm_lock());
    kids = w->children;
  }
  for (HWND k : kids)
    if (auto c = find(k)) send_destroy(c);
  SendMessageA(w->hwnd, WM_NCDESTROY, 0, 0);
}

void forget(std::shared_ptr<Window> w) {  // by value: erasing the table entry must not free it
  WindowGuard g(wm_lock());
  auto& st = wm();
  for (HWND k : w->children)
    if (auto it = st.windows.find(k); it != st.windows.end()) forget(it->second);
  w->destroyed = true;
  kill_window_timers(w->hwnd);
  drop_window_state(w->hwnd);
  if (st.focus == w->hwnd) st.focus = 0;
  if (st.capture == w->hwnd) st.capture = 0;
  if (st.active == w->hwnd) st.active = 0;
  st.windows.erase(w->hwnd);
  auto& tl = st.top_levels;
  tl.erase(std::remove(tl.begin(), tl.end(), w->hwnd), tl.end());
}

}  // namespace

void kovplat::win::forget_thread_windows(const ThreadQueue* q) {
  WindowGuard g(wm_lock());
  std::vector<std::shared_ptr<Window>> mine;
  for (auto& [h, w] : wm().windows)
    if (w->tq.get() == q) mine.push_back(w);
  for (auto& w : mine) {
    if (w->destroyed) continue;  // gone with its parent already
    w->dying = true;
    if (auto p = find(w->parent)) {
      auto& ch = p->children;
      ch.erase(std::remove(ch.begin(), ch.end(), w->hwnd), ch.end());
    }
    forget(w);
  }
}

KOV_EXPORT BOOL DestroyWindow(HWND hwnd) {
  auto w = find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    WindowGuard g(wm_lock());
    if (w->dying) return TRUE;
    w->dying = true;
  }
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    WindowGuard g(wm_lock());
    for (auto& [h, o] : wm().windows)
      if (o->owner == hwnd && !o->dying) owned.push_back(h);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (w->visible) ShowWindow(hwnd, SW_HIDE);
  HWND parent = w->parent;
  if ((w->style & WS_CHILD) && !(w->exstyle & WS_EX_NOPARENTNOTIFY) && IsWindow(parent))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, static_cast<WORD>(w->id)), static_cast<LPARAM>(hwnd));
  send_destroy(w);
  {
    WindowGuard g(wm_lock());
    if (auto p = find(parent)) {
      auto& ch = p->children;
      ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
    }
    forget(w);
  }
  return TRUE;
}

KOV_EXPORT BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (find(hwnd)) return TRUE;
  if (is_local(hwnd)) return FALSE;
  WindowSnapshot s;
  return kovplat::ipc::remote_query(hwnd, &s) ? TRUE : FALSE;
}

KOV_EXPORT BOOL IsWindowVisible(HWND hwnd) {
  if (auto w = find(hwnd)) {
    WindowGuard g(wm_lock());
    return really_visible(*w);
  }
  WindowSnapshot s;
  return kovplat::ipc::remote_query(hwnd, &s) && s.visible;
}

KOV_EXPORT BOOL IsWindowEnabled(HWND hwnd) {
  auto w = find(hwnd);
  return w && w->enabled;
}

KOV_EXPORT BOOL IsIconic(HWND hwnd) {
  if (auto w = find(hwnd)) return w->minimized;
  WindowSnapshot s;
  return !is_local(hwnd) && kovplat::ipc::remote_query(hwnd, &s) && (s.style & WS_MINIMIZE);
}

KOV_EXPORT BOOL IsZoomed(HWND hwnd) {
  auto w = find(hwnd);
  return w && w->maximized;
}

KOV_EXPORT BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  auto w = find(hwnd);
  if (!w || !wp || wp->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  wp->flags = 0;
  wp->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  wp->rcNormalPosition = r;
  return TRUE;
}

KOV_EXPORT BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  auto w = find(hwnd);
  if (!w || !wp || wp->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT& r = wp->rcNormalPosition;
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  ShowWindow(hwnd, static_cast<int>(wp->showCmd));
  return TRUE;
}

KOV_EXPORT BOOL IsChild(HWND parent, HWND hwnd) {
  auto w = find(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = find(w->parent);
  }
  return FALSE;
}

namespace {

// Hides the shown windows that owner owns (show false), or shows again
// those that were hidden so (show true).
void show_owned_windows(HWND owner, bool show) {
  std::vector<HWND> owned;
  {
    WindowGuard g(wm_lock());
    for (HWND h : wm().top_levels) {
      auto o = find(h);
      if (o && o->owner == owner && !o->dying && (show ? o->hidden_with_owner : o->visible)) owned.push_back(h);
    }
  }
  for (HWND h : owned) {
    ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
    if (auto o = find(h)) o->hidden_with_owner = !show;
  }
}

}  // namespace

KOV_EXPORT BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = find(hwnd);
  if (!w) {
    // Another process's window: its own thread shows it; the answer is
    // whether it was visible.
    WindowSnapshot s;
    if (is_local(hwnd) || !kovplat::ipc::remote_query(hwnd, &s)) return FALSE;
    kovplat::ipc::remote_post(hwnd, kWmRemoteShow, static_cast<WPARAM>(cmd), 0);
    return s.visible ? TRUE : FALSE;
  }
  bool was, was_minimized, was_maximized, minimized, maximized;
  {
    WindowGuard g(wm_lock());
    was = w->visible;
    was_minimized = minimized = w->minimized;
    was_maximized = maximized = w->maximized;
    w->hidden_with_owner = false;  // shown or hidden on purpose
  }
  bool show = cmd != SW_HIDE;
  bool placed = true;  // the command sets minimised or maximised
  if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
    minimized = true, maximized = false;
  } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWNOACTIVATE) {
    minimized = maximized = false;
  } else if (cmd == SW_SHOWMAXIMIZED) {
    maximized = true, minimized = false;
  } else {
    placed = false;
  }
  const bool size_changed = minimized != was_minimized || maximized != was_maximized;
  if (show != was) SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
  {
    // The window's new state is written whole under the lock: another
    // process that reads it (IsIconic, IsWindowVisible, ShowWindow's answer)
    // sees it as it was or as it is, never iconic and not yet shown.
    WindowGuard g(wm_lock());
    if (placed) w->minimized = minimized, w->maximized = maximized;
    if (show != was) {
      w->visible = show;
      if (show) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
    }
  }
  if (show != was) {
    if (show) {
      RedrawWindow(hwnd, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    } else if (w->style & WS_CHILD) {
      RECT r = w->rect;
      InvalidateRect(w->parent, &r, TRUE);
    }
  }
  if (size_changed) notify_size(w);
  // A window minimised from the screen takes the windows it owns along; they
  // come back when it is restored.
  if (!(w->style & WS_CHILD) && show && was_minimized != w->minimized && (was || !w->minimized))
    show_owned_windows(hwnd, !w->minimized);
  bool activate = show && !(w->style & WS_CHILD) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                  cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
  if (activate) SetActiveWindow(hwnd);
  if (!show) {
    WindowGuard g(wm_lock());
    if (wm().focus == hwnd || IsChild(hwnd, wm().focus)) wm().focus = 0;
  }
  return was ? TRUE : FALSE;
}

KOV_EXPORT BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = find(hwnd);
  if (!w) return FALSE;
  bool was_disabled = !w->enabled;
  if (w->enabled != (enable != 0)) {
    {
      WindowGuard g(wm_lock());
      w->enabled = enable != 0;
      if (enable) w->style &= ~WS_DISABLED;
      else w->style |= WS_DISABLED;
      if (!enable && (wm().focus == hwnd)) wm().focus = 0;
    }
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

KOV_EXPORT BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT old = w->rect;
  RECT nr = old;
  if (!(flags & SWP_NOMOVE)) OffsetRect(&nr, x - old.left, y - old.top);
  if (!(flags & SWP_NOSIZE)) nr.right = nr.left + std::max(cx, 0), nr.bottom = nr.top + std::max(cy, 0);
  bool moved = nr.left != old.left || nr.top != old.top;
  bool sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
  {
    WindowGuard g(wm_lock());
    w->rect = nr;
    if (sized && w->surface) w->surface->resize(std::max(1, static_cast<int>(nr.right - nr.left)), std::max(1, static_cast<int>(nr.bottom - nr.top)));
    if (!(flags & SWP_NOZORDER)) {
      auto& st = wm();
      std::vector<HWND>* list = nullptr;
      if (w->style & WS_CHILD) {
        if (auto p = find(w->parent)) list = &p->children;
      } else {
        list = &st.top_levels;
      }
      const bool was_topmost = (w->exstyle & WS_EX_TOPMOST) != 0;
      if (after == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
      // HWND_NOTOPMOST leaves a window that was not topmost where it is (a
      // window that calls it as it goes inactive must not rise over the
      // window that took the activation).
      if (list && !(after == HWND_NOTOPMOST && !was_topmost)) {
        list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
        if (after == HWND_BOTTOM) {
          list->push_back(hwnd);
        } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
          list->insert(list->begin(), hwnd);
        } else {
          auto it = std::find(list->begin(), list->end(), after);
          list->insert(it == list->end() ? list->end() : it + 1, hwnd);
        }
        if (list == &st.top_levels) keep_top_level_order(st);
      }
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved || sized) {
    WINDOWPOS wp{hwnd, after, nr.left, nr.top, nr.right - nr.left, nr.bottom - nr.top, flags};
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (moved) notify_move(w);
    if (sized) notify_size(w);
    if (!(flags & SWP_NOREDRAW)) {
      if (w->style & WS_CHILD) {
        InvalidateRect(w->parent, &old, TRUE);
      }
      RedrawWindow(hwnd, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
  }
  if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && !(flags & SWP_NOZORDER) && w->visible) SetActiveWindow(hwnd);
  return TRUE;
}

KOV_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

KOV_EXPORT BOOL BringWindowToTop(HWND hwnd) {
  if (!find(hwnd) && !is_local(hwnd)) return kovplat::ipc::remote_post(hwnd, kWmRemoteShow, kRemoteToTop, 0);
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

KOV_EXPORT HWND GetParent(HWND hwnd) {
  auto w = find(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

KOV_EXPORT HWND SetParent(HWND hwnd, HWND parent) {
  auto w = find(hwnd);
  auto p = find(parent);
  if (!w) return 0;
  WindowGuard g(wm_lock());
  HWND old = w->parent;
  if (auto op = find(old)) {
    auto& ch = op->children;
    ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
  }
  if (p) {
    p->children.push_back(hwnd);
    w->parent = parent;
  } else {
    w->parent = 0;
  }
  return old;
}

KOV_EXPORT HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = find(hwnd);
  if (!w) return 0;
  WindowGuard g(wm_lock());
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  const std::vector<HWND>* list = &wm().top_levels;
  if (w->style & WS_CHILD) {
    auto p = find(w->parent);
    if (!p) return 0;
    list = &p->children;
  }
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list->empty() ? 0 : list->front();
    case GW_HWNDLAST: return list->empty() ? 0 : list->back();
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list->begin() || it == list->end()) ? 0 : *(it - 1);
    default: return 0;
  }
}

KOV_EXPORT HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    WindowGuard g(wm_lock());
    return wm().top_levels.empty() ? 0 : wm().top_levels.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

KOV_EXPORT HWND GetLastActivePopup(HWND hwnd) {
  auto w = find(hwnd);
  if (!w) return 0;
  WindowGuard g(wm_lock());
  if (w->last_popup && find(w->last_popup)) return w->last_popup;
  return hwnd;
}

KOV_EXPORT HWND GetDlgItem(HWND dlg, int id) {
  auto w = find(dlg);
  if (!w) return 0;
  WindowGuard g(wm_lock());
  for (HWND k : w->children)
    if (auto c = find(k); c && c->id == id) return k;
  return 0;
}

KOV_EXPORT int GetDlgCtrlID(HWND hwnd) {
  auto w = find(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

namespace {

LONG_PTR window_long(HWND hwnd, int index, bool ptr) {
  auto w = find(hwnd);
  if (!w) {
    WindowSnapshot s;
    if (!kovplat::ipc::remote_query(hwnd, &s)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (index == GWL_STYLE) return static_cast<LONG>(s.style);
    if (index == GWL_EXSTYLE) return static_cast<LONG>(s.exstyle);
    std::uint64_t v = 0;
    if (index >= 0 && read_extra(s.wnd_extra, index, ptr ? 8 : 4, &v))
      return ptr ? static_cast<LONG_PTR>(v) : static_cast<LONG>(static_cast<std::uint32_t>(v));
    return 0;
  }
  WindowGuard g(wm_lock());
  if (index >= 0) {
    std::uint64_t v = 0;
    if (!read_extra(w->extra, index, ptr ? 8 : 4, &v)) return 0;
    return ptr ? static_cast<LONG_PTR>(v) : static_cast<LONG>(static_cast<std::uint32_t>(v));
  }
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return ptr ? w->userdata : static_cast<LONG>(w->userdata);
    case GWL_HINSTANCE: return w->inst;
    case GWL_HWNDPARENT: return (w->style & WS_CHILD) ? w->parent : w->owner;
    case GWL_WNDPROC: return ptr ? reinterpret_cast<LONG_PTR>(w->proc) : 0;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

LONG_PTR set_window_long(HWND hwnd, int index, LONG_PTR value, bool ptr) {
  auto w = find(hwnd);
  if (!w) {
    SetLastError(is_local(hwnd) || !IsWindow(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = window_long(hwnd, index, ptr);
  WindowGuard g(wm_lock());
  if (index >= 0) {
    write_extra(w->extra, index, ptr ? 8 : 4, static_cast<std::uint64_t>(value));
    return old;
  }
  switch (index) {
    case GWL_STYLE: w->style = static_cast<DWORD>(value); w->visible = (w->style & WS_VISIBLE) != 0; break;
    case GWL_EXSTYLE: w->exstyle = static_cast<DWORD>(value); break;
    case GWL_ID: w->id = value; break;
    case GWL_USERDATA: w->userdata = value; break;
    case GWL_HINSTANCE: w->inst = static_cast<HINSTANCE>(value); break;
    case GWL_HWNDPARENT:
      if (!(w->style & WS_CHILD)) w->owner = static_cast<HWND>(value);
      break;
    case GWL_WNDPROC:
      if (!ptr) {
        SetLastError(ERROR_INVALID_INDEX);  // a procedure does not fit 32 bits: use the Ptr form
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

}  // namespace

KOV_EXPORT LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(window_long(hwnd, index, false)); }
KOV_EXPORT LONG SetWindowLongA(HWND hwnd, int index, LONG v) {
  return static_cast<LONG>(set_window_long(hwnd, index, index >= 0 ? static_cast<LONG_PTR>(static_cast<std::uint32_t>(v)) : v, false));
}
KOV_EXPORT LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return window_long(hwnd, index, true); }
KOV_EXPORT LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR v) { return set_window_long(hwnd, index, v, true); }

KOV_EXPORT WORD GetWindowWord(HWND hwnd, int index) {
  auto w = find(hwnd);
  std::uint64_t v = 0;
  if (w) {
    WindowGuard g(wm_lock());
    read_extra(w->extra, index, 2, &v);
  }
  return static_cast<WORD>(v);
}

KOV_EXPORT WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  auto w = find(hwnd);
  if (!w) return 0;
  WindowGuard g(wm_lock());
  std::uint64_t v = 0;
  if (!read_extra(w->extra, index, 2, &v)) return 0;
  write_extra(w->extra, index, 2, value);
  return static_cast<WORD>(v);
}

KOV_EXPORT BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

KOV_EXPORT int GetWindowTextA(HWND hwnd, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  if (find(hwnd)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
  WindowSnapshot s;
  if (!kovplat::ipc::remote_query(hwnd, &s)) {
    buf[0] = 0;
    return 0;
  }
  std::snprintf(buf, static_cast<size_t>(size), "%s", s.title.c_str());
  return static_cast<int>(std::strlen(buf));
}

KOV_EXPORT int GetWindowTextLengthA(HWND hwnd) {
  if (find(hwnd)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
  WindowSnapshot s;
  return kovplat::ipc::remote_query(hwnd, &s) ? static_cast<int>(s.title.size()) : 0;
}

KOV_EXPORT DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) {
  if (auto w = find(hwnd)) {
    if (pid) *pid = static_cast<DWORD>(getpid());
    return w->tq->tid;
  }
  WindowSnapshot s;
  if (!kovplat::ipc::remote_query(hwnd, &s)) return 0;
  if (pid) *pid = s.pid;
  return s.tid;
}

KOV_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    WindowGuard g(wm_lock());
    list = wm().top_levels;
  }
  for (HWND h : list)
    if (find(h) && !proc(h, lp)) return TRUE;
  for (auto& s : kovplat::ipc::remote_list())
    if (!proc(s.hwnd, lp)) return TRUE;
  return TRUE;
}

namespace {
// Every descendant, parents before their children; false once proc stops.
bool enum_children(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  auto w = find(parent);
  if (!w) return true;
  std::vector<HWND> kids;
  {
    WindowGuard g(wm_lock());
    kids = w->children;
  }
  for (HWND k : kids) {
    if (!find(k)) continue;
    if (!proc(k, lp)) return false;
    if (!enum_children(k, proc, lp)) return false;
  }
  return true;
}
}  // namespace

KOV_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  if (!find(parent) || !proc) return FALSE;
  enum_children(parent, proc, lp);
  return TRUE;
}

KOV_EXPORT HWND FindWindowA(LPCSTR cls, LPCSTR name) {
  std::string want_cls;
  ATOM want_atom = 0;
  if (cls) {
    if (IS_INTRESOURCE(cls)) want_atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls));
    else want_cls = lower(cls);
  }
  std::vector<HWND> list;
  {
    WindowGuard g(wm_lock());
    list = wm().top_levels;
    for (HWND h : list) {
      auto w = find(h);
      if (!w) continue;
      if (want_atom && w->cls->atom != want_atom) continue;
      if (!want_cls.empty() && lower(w->cls->name.c_str()) != want_cls) continue;
      if (name && strcasecmp(name, w->text.c_str()) != 0) continue;
      return h;
    }
  }
  if (want_atom) return 0;  // class atoms are per process
  for (auto& s : kovplat::ipc::remote_list()) {
    if (!want_cls.empty() && lower(s.cls.c_str()) != want_cls) continue;
    if (name && strcasecmp(name, s.title.c_str()) != 0) continue;
    return s.hwnd;
  }
  return 0;
}

// ---- geometry --------------------------------------------------------------
KOV_EXPORT BOOL GetWindowRect(HWND hwnd, RECT* r) {
  auto w = find(hwnd);
  if (!w || !r) return FALSE;
  WindowGuard g(wm_lock());
  POINT p = window_origin_screen(*w);
  *r = RECT{p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

KOV_EXPORT BOOL GetClientRect(HWND hwnd, RECT* r) {
  auto w = find(hwnd);
  if (!w || !r) return FALSE;
  WindowGuard g(wm_lock());
  RECT c = w->client_in_window();
  *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

KOV_EXPORT BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  auto w = find(hwnd);
  if (!w || !pt) return FALSE;
  WindowGuard g(wm_lock());
  POINT o = client_origin_screen(*w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

KOV_EXPORT BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  auto w = find(hwnd);
  if (!w || !pt) return FALSE;
  WindowGuard g(wm_lock());
  POINT o = client_origin_screen(*w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

KOV_EXPORT int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; ++i) pts[i].x += dx, pts[i].y += dy;
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

KOV_EXPORT BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle) {
  if (!r) return FALSE;
  RECT in = nc_insets(style & ~(WS_VSCROLL | WS_HSCROLL), exstyle, menu != 0);
  r->left -= in.left, r->top -= in.top, r->right += in.right, r->bottom += in.bottom;
  return TRUE;
}

KOV_EXPORT BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

KOV_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  auto w = find(parent);
  if (!w) return 0;
  RECT c;
  GetClientRect(parent, &c);
  if (!PtInRect(&c, pt)) return 0;
  WindowGuard g(wm_lock());
  for (HWND k : w->children)
    if (auto ch = find(k); ch && PtInRect(&ch->rect, pt)) return k;
  return parent;
}

namespace {
// The topmost visible child under a screen point, skipping the children of
// this thread that call themselves transparent to the mouse (HTTRANSPARENT,
// as static texts and group boxes do) so the siblings below them get it.
HWND child_under(HWND parent, POINT pt) {
  for (HWND k = GetWindow(parent, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
    RECT r;
    if (!IsWindowVisible(k) || !GetWindowRect(k, &r) || !PtInRect(&r, pt)) continue;
    if (GetWindowThreadProcessId(k, nullptr) == current_tid() &&
        SendMessageA(k, WM_NCHITTEST, 0, MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))) == HTTRANSPARENT)
      continue;
    return k;
  }
  return 0;
}
}  // namespace

namespace kovplat::win {
HWND window_from_point_in(HWND top, POINT pt) {
  HWND cur = top;
  while (HWND k = child_under(cur, pt)) cur = k;
  return cur;
}
}  // namespace kovplat::win

KOV_EXPORT HWND WindowFromPoint(POINT pt) {
  std::vector<HWND> list;
  {
    WindowGuard g(wm_lock());
    list = wm().top_levels;
  }
  for (HWND h : list) {
    RECT r;
    if (!IsWindowVisible(h) || !GetWindowRect(h, &r) || !PtInRect(&r, pt)) continue;
    return window_from_point_in(h, pt);
  }
  return 0;
}

// ---- focus, activation, capture -------------------------------------------
KOV_EXPORT HWND SetFocus(HWND hwnd) {
  // Focus given to a window of a top-level window that is not active
  // activates that one first (the keys typed next go there), when it is on
  // the screen, enabled and this thread's.
  if (auto w = find(hwnd)) {
    auto top = top_level_of(w);
    const HWND th = top->hwnd;
    if (th != GetActiveWindow() && IsWindowVisible(th) && !IsIconic(th) && IsWindowEnabled(th) &&
        GetWindowThreadProcessId(th, nullptr) == current_tid())
      SetActiveWindow(th);
  }
  HWND old;
  {
    WindowGuard g(wm_lock());
    old = wm().focus;
    if (hwnd && !find(hwnd)) return 0;
    if (old == hwnd) return old;
    wm().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

KOV_EXPORT HWND GetFocus() {
  WindowGuard g(wm_lock());
  return wm().focus;
}

KOV_EXPORT HWND SetActiveWindow(HWND hwnd) {
  auto w = find(hwnd);
  if (hwnd && !w) return 0;
  if (w) w = top_level_of(w), hwnd = w->hwnd;
  HWND old;
  {
    WindowGuard g(wm_lock());
    old = wm().active;
    if (old == hwnd) return old;
    wm().active = hwnd;
    // The window activated comes to the top, its owned windows above it.
    if (w && !(w->style & WS_CHILD)) {
      auto& tl = wm().top_levels;
      tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
      tl.insert(tl.begin(), hwnd);
      keep_top_level_order(wm());
    }
    // Each window up the owner chain remembers it as its last active popup
    // (a box opened from a dialog of the main window is the main window's).
    // (An ownership loop ends the walk.)
    auto o = w ? find(w->owner) : nullptr;
    for (int depth = 0; o && depth < 64; ++depth, o = find(o->owner)) o->last_popup = hwnd;
    // The window itself is now the last active of its own windows, unless
    // it is disabled: then a modal popup holds it and stays its popup.
    if (w && w->enabled) w->last_popup = 0;
  }
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd));
  }
  if (hwnd) {
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, MAKELONG(WA_ACTIVE, w->minimized ? 1 : 0), static_cast<LPARAM>(old));
  }
  return old;
}

KOV_EXPORT HWND GetActiveWindow() {
  WindowGuard g(wm_lock());
  return wm().active;
}

KOV_EXPORT BOOL SetForegroundWindow(HWND hwnd) {
  if (!find(hwnd)) return FALSE;
  BringWindowToTop(hwnd);
  SetActiveWindow(hwnd);
  return TRUE;
}

KOV_EXPORT HWND GetForegroundWindow() { return GetActiveWindow(); }

KOV_EXPORT HWND SetCapture(HWND hwnd) {
  WindowGuard g(wm_lock());
  HWND old = wm().capture;
  wm().capture = find(hwnd) ? hwnd : 0;
  return old;
}

KOV_EXPORT BOOL ReleaseCapture() {
  WindowGuard g(wm_lock());
  wm().capture = 0;
  return TRUE;
}

KOV_EXPORT HWND GetCapture() {
  WindowGuard g(wm_lock());
  return wm().capture;
}

// ---- the window manager's seam to ipc -------------------------------------
namespace kovplat::win {

static void fill_snapshot(const Window& w, WindowSnapshot* s) {
  s->hwnd = w.hwnd;
  s->pid = static_cast<DWORD>(getpid());
  s->tid = w.tq ? w.tq->tid : 0;
  s->style = w.style | (w.minimized ? WS_MINIMIZE : 0);
  s->exstyle = w.exstyle;
  s->owner = w.owner;
  s->visible = w.visible;
  s->cls = w.cls->name;
  s->title = w.text;
  s->wnd_extra = w.extra;
  s->cls_extra = w.cls->extra;
}

std::vector<WindowSnapshot> local_top_levels() {
  WindowGuard g(wm_lock());
  std::vector<WindowSnapshot> out;
  for (HWND h : wm().top_levels) {
    auto it = wm().windows.find(h);
    if (it == wm().windows.end() || it->second->destroyed) continue;
    WindowSnapshot s;
    fill_snapshot(*it->second, &s);
    out.push_back(std::move(s));
  }
  return out;
}

bool local_snapshot(HWND hwnd, WindowSnapshot* out) {
  WindowGuard g(wm_lock());
  auto it = wm().windows.find(hwnd);
  if (it == wm().windows.end() || it->second->destroyed) return false;
  fill_snapshot(*it->second, out);
  return true;
}

bool is_local(HWND hwnd) {
  WindowGuard g(wm_lock());
  return wm().windows.count(hwnd) != 0 || wm().handed_out(hwnd);
}

}  // namespace kovplat::win

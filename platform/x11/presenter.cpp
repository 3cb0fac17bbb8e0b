// The X11 presenter. Everything X happens inside pump(), on the thread that
// fetches messages: windows are created, mapped, moved and drawn to follow
// the top-level windows, and X input is turned into posted messages (key
// and button state first, so GetAsyncKeyState and GetCursorPos agree at
// once). Caption drags and frame sizing are done here, as the system's
// move and size loops would. A lost server throws out of Xlib into pump(),
// which leaves the process headless from then on.
#include "x11_internal.h"
#include "../gdi/gdi_dc.h"
#include "../base/memory.h"
#include "../win/wm.h"

#include <algorithm>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kovplat::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using Guard = std::lock_guard<std::recursive_mutex>;

struct LostServer {};

// Hit-test codes of the frame's corners and the middle and right buttons'
// non-client messages, kept here so the window manager's header stays lean.
constexpr LRESULT kTopLeft = 13, kTopRight = 14, kBottomLeft = 16, kBottomRight = 17;
constexpr UINT kNcRButtonDown = 0x00A4, kNcMButtonDown = 0x00A7;
constexpr int kDoubleClickMs = 500;

LPARAM point_lparam(LONG x, LONG y) {
  return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

HWND root_of(HWND h) {
  Guard g(win::wm_lock());
  auto w = win::find(h);
  if (!w) return 0;
  auto t = win::top_level_of(w);
  return t ? t->hwnd : 0;
}

int ignore_error(Display*, XErrorEvent*) { return 0; }
std::string latin1_to_utf8(const std::string& s);
int lost_server(Display*) { throw LostServer{}; }

// A top-level window as the X side last saw it.
struct Shown {
  ::Window xw = 0;
  RECT rect{0, 0, 0, 0};
  bool mapped = false;  // mapped by this process (shown, or iconic under a window manager)
  bool iconic = false;  // handed to the window manager as an icon
  bool viewable = false;  // on the screen as the server last said (mapped, not unmapped since)
  // The window manager restored (1) or minimised (2) the window and the
  // window has not taken the command yet: nothing is undone meanwhile.
  int following = 0;
  ::Window transient_for = 0;  // the owner's X window the window manager was told
  // The sizes asked of the server (or the window manager) that no
  // ConfigureNotify has shown yet, and the request that asked the last one:
  // a notice of an older size is no resize from outside.
  std::vector<std::pair<int, int>> asked;
  unsigned long asked_serial = 0;
  std::string title;
  // The next put covers the whole window (new, mapped, moved, resized or
  // exposed); otherwise only the surface's damage is put.
  bool full = true;
  const gdi::Surface* from = nullptr;  // the surface last put
  std::vector<std::uint8_t> last;      // a monochrome screen's widened pixels last put
};

// A window as the window manager has it now.
struct Wanted {
  HWND hwnd = 0;
  HWND owner = 0;  // the owning top-level window, shown normally (not hidden, not minimised)
  RECT rect{0, 0, 0, 0};
  bool visible = false;
  bool minimized = false;
  bool tool = false;  // WS_EX_TOOLWINDOW: no task bar entry
  bool transient_popup = false;  // a tool window without a caption: a menu, a dropped list
  std::string title, cls;
  std::shared_ptr<gdi::Surface> surface;
};

enum class Drag { Idle, Moving, Sizing };

// A selection answer too large for one request, sent in INCR chunks: each
// chunk goes when the requestor has deleted the one before; an empty chunk ends it.
struct Outgoing {
  ::Window requestor;
  Atom property, type;
  std::string data;
  size_t sent = 0;
  bool finished = false;  // the empty chunk is out
  Clock::time_point started;
};

struct PendingChar {
  HWND hwnd;
  WPARAM vk;
  LPARAM lp;
  int ch;
};

class X11Presenter final : public Presenter {
 public:
  explicit X11Presenter(Display* d);
  void pump() override;
  int key_char(const MSG& m) override;
  void clipboard_owned() override { claim_ = true; }
  bool clipboard_text(std::string* out) override;
  HBITMAP clipboard_bitmap() override;
  bool work_area(RECT* out) override {
    std::lock_guard<std::mutex> g(mu_);
    if (IsRectEmpty(&work_area_)) return false;
    *out = work_area_;
    return true;
  }
  unsigned long window_of(HWND h) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = shown_.find(h);
    return it != shown_.end() && it->second.mapped ? it->second.xw : 0;
  }
  bool alive() const { return !dead_.load(); }

 private:
  void handle(XEvent& ev);
  void read_work_area();
  void sync_windows();
  void put_pixels(Shown& s, const Wanted& w);
  void put_mono(Shown& s, const gdi::Surface& sf);
  void put_image(Shown& s, std::uint8_t* pixels, int width, int height, const RECT& r);
  void create(HWND h, Shown& s, const Wanted& w);
  void set_state_hint(::Window xw, bool iconic);
  void ask_size(Shown& s, const RECT& r);
  bool window_manager_runs();
  HWND hwnd_of(::Window xw);
  void on_button(const XButtonEvent& ev, bool down);
  void on_motion(const XMotionEvent& ev);
  void on_key(XKeyEvent& ev, bool down);
  bool input_waits();
  void mouse_message(HWND top, POINT pt, UINT client_msg, UINT nc_msg, WPARAM buttons, bool down);
  LRESULT hit_test(HWND h, POINT pt);
  LRESULT frame_edge(HWND h, POINT pt, LRESULT hit);
  void drag_to(POINT pt);
  WPARAM mouse_keys(unsigned state) const;
  ::Window clip_window();
  void claim_clipboard();
  void answer_selection(const XSelectionRequestEvent& rq);
  bool fetch_selection(Atom target, std::string* out);
  bool read_property(::Window w, Atom property, Atom* type, std::string* out);
  bool fetch_incr(std::string* out);
  void send_reply(const XSelectionRequestEvent& rq, Atom prop, Atom type, int format, const std::string& data);
  void next_chunk(const XPropertyEvent& ev);
  size_t chunk_size() const;

  Display* dpy_;
  int depth_ = 24;
  Visual* visual_ = nullptr;
  Atom wm_protocols_, wm_delete_, motif_hints_, net_wm_name_, wm_state_, clipboard_, utf8_, targets_, text_, kov_sel_, bmp_, incr_,
      net_workarea_, net_wm_user_time_;
  RECT work_area_{0, 0, 0, 0};  // the window manager's _NET_WORKAREA (empty: none named)
  ::Window clip_win_ = 0;
  std::vector<Outgoing> outgoing_;
  bool claim_ = false, own_clip_ = false;
  std::mutex mu_;
  std::map<HWND, Shown> shown_;
  std::vector<::Window> stacked_;  // the mapped windows, top first, as last restacked
  std::atomic<bool> dead_{false};
  std::atomic<bool> in_pump_{false};  // one thread at a time talks to X
  HWND focused_ = 0;  // the active window the X input focus was last given to
  unsigned long focus_serial_ = 0;  // the request that gave it
  Clock::time_point last_sync_{};
  // pointer state
  Drag drag_ = Drag::Idle;
  HWND drag_hwnd_ = 0;
  LRESULT drag_edge_ = 0;
  POINT drag_from_{0, 0};
  RECT drag_rect_{0, 0, 0, 0};
  HWND last_click_hwnd_ = 0;
  UINT last_click_msg_ = 0;
  Clock::time_point last_click_at_{};
  POINT last_click_pt_{0, 0};
  std::deque<PendingChar> chars_;
};

X11Presenter::X11Presenter(Display* d) : dpy_(d) {
  int scr = DefaultScreen(dpy_);
  depth_ = DefaultDepth(dpy_, scr);
  visual_ = DefaultVisual(dpy_, scr);
  wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  motif_hints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
  net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
  wm_state_ = XInternAtom(dpy_, "WM_STATE", False);
  clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
  utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
  targets_ = XInternAtom(dpy_, "TARGETS", False);
  text_ = XInternAtom(dpy_, "TEXT", False);
  kov_sel_ = XInternAtom(dpy_, "KOV_SELECTION", False);
  bmp_ = XInternAtom(dpy_, "image/bmp", False);
  incr_ = XInternAtom(dpy_, "INCR", False);
  net_workarea_ = XInternAtom(dpy_, "_NET_WORKAREA", False);
  net_wm_user_time_ = XInternAtom(dpy_, "_NET_WM_USER_TIME", False);
  // A window manager that starts, or moves its panels, changes the work area.
  XSelectInput(dpy_, DefaultRootWindow(dpy_), PropertyChangeMask);
  read_work_area();
}

// The work area of the first desktop, as the window manager names it on the
// root window.
void X11Presenter::read_work_area() {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  RECT area{0, 0, 0, 0};
  if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), net_workarea_, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 32 && n >= 4) {
    const long* v = reinterpret_cast<const long*>(data);
    if (v[2] > 0 && v[3] > 0)
      area = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]), static_cast<LONG>(v[1] + v[3])};
  }
  if (data) XFree(data);
  std::lock_guard<std::mutex> g(mu_);
  work_area_ = area;
}

// Keys and clicks become messages in the order the server sent them, each
// seeing what the ones before it did: while a click or a key given to this
// thread is still in its queue (a click's handler may move the focus to the
// clicked field, a Tab moves it to the next one), the next key or button
// stays in X's queue for a later round, so that it goes to the window that
// has the focus once those before it were handled.
bool X11Presenter::input_waits() {
  XEvent next;
  XPeekEvent(dpy_, &next);
  if (next.type != KeyPress && next.type != KeyRelease && next.type != ButtonPress && next.type != ButtonRelease)
    return false;
  auto q = win::current_queue();
  std::lock_guard<std::mutex> g(q->mu);
  for (const MSG& m : q->posted)
    if ((m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) ||
        (m.message >= WM_NCLBUTTONDOWN && m.message <= kNcMButtonDown + 2) ||
        (m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR))
      return true;
  return false;
}

void X11Presenter::pump() {
  // A handler that pumps again, or another thread, waits for the next round.
  if (dead_ || in_pump_.exchange(true)) return;
  try {
    auto now = Clock::now();
    if (XPending(dpy_) > 0 || now - last_sync_ >= std::chrono::milliseconds(15)) {
      while (XPending(dpy_) > 0) {
        if (input_waits()) break;
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
      }
      if (claim_) claim_clipboard();
      sync_windows();
      XFlush(dpy_);
      last_sync_ = Clock::now();
    }
  } catch (const LostServer&) {
    // The connection is gone: the Display is left as it is (closing it
    // would talk to the server again) and windows stay in memory only.
    dead_ = true;
    std::lock_guard<std::mutex> g(mu_);
    shown_.clear();
  }
  in_pump_ = false;
}

int X11Presenter::key_char(const MSG& m) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = chars_.begin(); it != chars_.end(); ++it)
    if (it->hwnd == m.hwnd && it->vk == m.wParam && it->lp == m.lParam) {
      int c = it->ch;
      chars_.erase(it);
      return c ? c : -1;
    }
  return 0;
}

// ---- windows -----------------------------------------------------------------

// Whether a system command posted to a window waits in its thread's queue.
bool command_pending(HWND h, WPARAM command) {
  std::shared_ptr<win::ThreadQueue> q;
  {
    Guard g(win::wm_lock());
    auto w = win::find(h);
    if (!w) return false;
    q = w->tq;
  }
  if (!q) return false;
  std::lock_guard<std::mutex> g(q->mu);
  for (const MSG& m : q->posted)
    if (m.hwnd == h && m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == command) return true;
  return false;
}

// A menu or a dropped list: a tool window without a caption.
bool transient_popup_style(DWORD style, DWORD exstyle) {
  return (exstyle & WS_EX_TOOLWINDOW) && (style & WS_CAPTION) != WS_CAPTION;
}

bool is_transient_popup(HWND h) {
  Guard g(win::wm_lock());
  auto w = win::find(h);
  return w && transient_popup_style(w->style, w->exstyle);
}

std::vector<Wanted> wanted_windows() {
  std::vector<Wanted> out;
  Guard g(win::wm_lock());
  for (HWND h : win::wm().top_levels) {
    auto w = win::find(h);
    if (!w || w->destroyed || !w->surface) continue;
    Wanted x;
    x.hwnd = h;
    x.rect = w->rect;
    x.visible = w->visible && !w->minimized;
    x.minimized = w->visible && w->minimized;
    x.tool = (w->exstyle & WS_EX_TOOLWINDOW) != 0;
    x.transient_popup = transient_popup_style(w->style, w->exstyle);
    x.title = w->text;
    x.cls = w->cls ? w->cls->name : std::string();
    x.surface = w->surface;
    if (auto o = w->owner ? win::find(w->owner) : nullptr; o && o->visible && !o->minimized && !o->destroyed)
      x.owner = w->owner;
    out.push_back(std::move(x));
  }
  return out;
}

void X11Presenter::create(HWND, Shown& s, const Wanted& w) {
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                 StructureNotifyMask | ExposureMask | FocusChangeMask;
  // A menu or a dropped list is the program's own for the moment it is up: a
  // window manager does not take it (no frame, no focus on a click, which
  // would make it the active window, no place in its lists).
  a.override_redirect = w.transient_popup ? True : False;
  int width = std::max(1, static_cast<int>(w.rect.right - w.rect.left));
  int height = std::max(1, static_cast<int>(w.rect.bottom - w.rect.top));
  s.xw = XCreateWindow(dpy_, DefaultRootWindow(dpy_), w.rect.left, w.rect.top, static_cast<unsigned>(width),
                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWBackPixel | CWEventMask | CWOverrideRedirect, &a);
  // Our frame and caption are drawn into the surface: no decorations.
  long hints[5] = {2, 0, 0, 0, 0};
  XChangeProperty(dpy_, s.xw, motif_hints_, motif_hints_, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XSetWMProtocols(dpy_, s.xw, &wm_delete_, 1);
  XSizeHints sh{};
  sh.flags = USPosition | PPosition;
  sh.x = w.rect.left;
  sh.y = w.rect.top;
  XSetWMNormalHints(dpy_, s.xw, &sh);
  // What a window manager needs to list the window and give it back from an
  // icon: the program and the window's class, that it takes the keyboard,
  // and whether it starts as an icon.
  static const std::string program = [] {
    char exe[512] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string p = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("kov");
    return p.substr(p.rfind('/') + 1);
  }();
  XClassHint ch{};
  std::string res_name = program, res_class = w.cls.empty() ? program : w.cls;
  ch.res_name = res_name.data();
  ch.res_class = res_class.data();
  XSetClassHint(dpy_, s.xw, &ch);
  if (w.tool) {
    // A tool window (a menu, a dropped list) has no entry in a task bar or
    // pager, as it has none on the system.
    Atom states[2] = {XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False),
                      XInternAtom(dpy_, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(dpy_, s.xw, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 2);
  }
  set_state_hint(s.xw, w.minimized);
  s.rect = w.rect;
  s.asked.assign(1, {width, height});
  s.asked_serial = NextRequest(dpy_);
}

// Records a size asked of the server before the request that asks it.
void X11Presenter::ask_size(Shown& s, const RECT& r) {
  s.asked.emplace_back(std::max(1, static_cast<int>(r.right - r.left)), std::max(1, static_cast<int>(r.bottom - r.top)));
  if (s.asked.size() > 16) s.asked.erase(s.asked.begin());
  s.asked_serial = NextRequest(dpy_);
}

void X11Presenter::set_state_hint(::Window xw, bool iconic) {
  XWMHints h{};
  h.flags = InputHint | StateHint;
  h.input = True;
  h.initial_state = iconic ? IconicState : NormalState;
  XSetWMHints(dpy_, xw, &h);
}

// A window manager that can keep icons: one holds the screen's WM_Sn
// selection (ICCCM) or names its check window on the root (EWMH). Without
// one, a minimised window is only taken off the screen.
bool X11Presenter::window_manager_runs() {
  const std::string sel = "WM_S" + std::to_string(DefaultScreen(dpy_));
  if (XGetSelectionOwner(dpy_, XInternAtom(dpy_, sel.c_str(), False)) != None) return true;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found = XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &n, &after, &data) == Success &&
                     n == 1;
  if (data) XFree(data);
  return found;
}

// Puts the changed part of a window's surface. A colour surface is sent from
// its own pixels while the drawing lock is held (XPutImage has copied them
// out when it returns), so no frame is copied or compared here: the
// surface's damage says what changed since the last put.
void X11Presenter::put_pixels(Shown& s, const Wanted& w) {
  std::lock_guard<std::recursive_mutex> g(gdi::table_lock());
  gdi::Surface& sf = *w.surface;
  if (sf.bpp == 1) {
    put_mono(s, sf);
    return;
  }
  if (sf.bpp != 32) return;
  RECT d = sf.take_damage();
  if (s.full || s.from != &sf) d = RECT{0, 0, sf.w, sf.h};
  s.full = false;
  s.from = &sf;
  if (d.right <= d.left || d.bottom <= d.top) return;
  put_image(s, sf.data.data(), sf.w, sf.h, d);
}

// A monochrome screen: each pixel is widened to black or white, and the
// frame is put when it differs from the one put before.
void X11Presenter::put_mono(Shown& s, const gdi::Surface& sf) {
  std::vector<std::uint8_t> wide(static_cast<size_t>(sf.w) * static_cast<size_t>(sf.h) * 4);
  for (int y = 0; y < sf.h; ++y)
    for (int x = 0; x < sf.w; ++x)
      std::memset(&wide[(static_cast<size_t>(y) * static_cast<size_t>(sf.w) + static_cast<size_t>(x)) * 4],
                  sf.get(x, y) ? 0xFF : 0, 4);
  if (!s.full && s.last == wide) return;
  s.full = false;
  s.last.swap(wide);
  put_image(s, s.last.data(), sf.w, sf.h, RECT{0, 0, sf.w, sf.h});
}

// Puts the part r of a width x height image of 0x00RRGGBB words.
void X11Presenter::put_image(Shown& s, std::uint8_t* pixels, int width, int height, const RECT& r) {
  XImage* img = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(pixels),
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
  if (!img) return;
  img->byte_order = LSBFirst;
  XPutImage(dpy_, s.xw, DefaultGC(dpy_, DefaultScreen(dpy_)), img, r.left, r.top, r.left, r.top,
            static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
  img->data = nullptr;  // the pixels are not the image's own
  XDestroyImage(img);
}

void X11Presenter::sync_windows() {
  std::vector<Wanted> want = wanted_windows();
  const HWND active = GetActiveWindow();
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = shown_.begin(); it != shown_.end();) {
    bool still = false;
    for (const Wanted& w : want) still = still || w.hwnd == it->first;
    if (!still) {
      XDestroyWindow(dpy_, it->second.xw);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  // The list runs from the top window down; windows are mapped bottom
  // first, so the top one is mapped (raised) last and stays on top.
  std::reverse(want.begin(), want.end());
  for (const Wanted& w : want) {
    auto it = shown_.find(w.hwnd);
    const bool wm = w.minimized && window_manager_runs();
    // Once the window took the command the window manager gave (or turned
    // it down: an icon that stays one, a window that hides itself rather
    // than become an icon), the X window follows the window again.
    if (it != shown_.end() && it->second.following &&
        (it->second.following == (w.minimized ? 2 : 1) ||
         !command_pending(w.hwnd, it->second.following == 1 ? SC_RESTORE : SC_MINIMIZE)))
      it->second.following = 0;
    if (it != shown_.end() && it->second.following) continue;
    if (it == shown_.end()) {
      if (!w.visible && !wm) continue;
      it = shown_.emplace(w.hwnd, Shown{}).first;
      create(w.hwnd, it->second, w);
    }
    Shown& s = it->second;
    if (s.title != w.title) {
      XStoreName(dpy_, s.xw, w.title.c_str());
      const std::string utf8 = latin1_to_utf8(w.title);
      XChangeProperty(dpy_, s.xw, net_wm_name_, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
      s.title = w.title;
    }
    // An owned window is the owner's transient while the owner is on the
    // screen: the window manager keeps it above the owner, takes it along
    // to an icon and gives the focus back to the owner when it goes.
    {
      auto o = w.owner ? shown_.find(w.owner) : shown_.end();
      const ::Window owner_xw = o != shown_.end() && o->second.mapped && !o->second.iconic ? o->second.xw : 0;
      if (owner_xw != s.transient_for) {
        if (owner_xw) XSetTransientForHint(dpy_, s.xw, owner_xw);
        else XDeleteProperty(dpy_, s.xw, XA_WM_TRANSIENT_FOR);
        s.transient_for = owner_xw;
      }
    }
    if (!EqualRect(&s.rect, &w.rect)) {
      ask_size(s, w.rect);
      XMoveResizeWindow(dpy_, s.xw, w.rect.left, w.rect.top,
                        static_cast<unsigned>(std::max(1, static_cast<int>(w.rect.right - w.rect.left))),
                        static_cast<unsigned>(std::max(1, static_cast<int>(w.rect.bottom - w.rect.top))));
      s.rect = w.rect;
      s.full = true;
    }
    if (wm && !s.iconic) {
      // Minimised under a window manager: an icon it shows, from which the
      // user brings the window back (a window mapped as an icon, or one
      // asked to become one).
      s.iconic = true;
      set_state_hint(s.xw, true);
      if (s.mapped) XIconifyWindow(dpy_, s.xw, DefaultScreen(dpy_));
      else XMapWindow(dpy_, s.xw);
      s.mapped = true;
    } else if (!wm && (w.visible != s.mapped || (w.visible && s.iconic))) {
      if (w.visible) {
        if (s.iconic) set_state_hint(s.xw, false);
        // A window asks a window manager not to give it the focus as it
        // comes up: the focus goes to the active window, as this process
        // gives it once the window is on the screen. A window manager that
        // focused each window as it maps it, late on a loaded machine, would
        // make a window passed since (a splash window, by the dialog after
        // it) the active one again, over the one the program activated.
        const long user_time = 0;
        XChangeProperty(dpy_, s.xw, net_wm_user_time_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&user_time), 1);
        XMapRaised(dpy_, s.xw);
      } else {
        // Withdrawn: a window manager that holds it as an icon lets it go.
        XWithdrawWindow(dpy_, s.xw, DefaultScreen(dpy_));
      }
      s.mapped = w.visible;
      s.iconic = false;
      s.full = true;
    }
    if (s.mapped && !s.iconic) put_pixels(s, w);
    // The keyboard follows the active window (a box that comes up takes it),
    // once the server shows the window (a window manager maps it when it
    // gets round to it: a request before would be refused).
    if (w.hwnd == active && active != focused_ && s.mapped && !s.iconic && s.viewable) {
      focus_serial_ = NextRequest(dpy_);
      XSetInputFocus(dpy_, s.xw, RevertToParent, CurrentTime);
      focused_ = active;
    }
  }
  // The X stacking follows the window manager's order (a window activated
  // comes to the top, owned windows stay over their owners), not only the
  // order in which the windows were mapped.
  std::vector<::Window> order;
  for (auto it = want.rbegin(); it != want.rend(); ++it) {
    auto sh = shown_.find(it->hwnd);
    if (sh != shown_.end() && sh->second.mapped && !sh->second.iconic) order.push_back(sh->second.xw);
  }
  if (order != stacked_) {
    // A window manager keeps the windows in frames of its own, where only
    // raising each, the lowest first, tells it the order.
    if (order.size() > 1 && window_manager_runs()) {
      for (auto it = order.rbegin(); it != order.rend(); ++it) XRaiseWindow(dpy_, *it);
    } else if (order.size() > 1) {
      XRestackWindows(dpy_, order.data(), static_cast<int>(order.size()));
    }
    stacked_ = order;
  }
}

HWND X11Presenter::hwnd_of(::Window xw) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto& [h, s] : shown_)
    if (s.xw == xw) return h;
  return 0;
}

// ---- events --------------------------------------------------------------------

void X11Presenter::handle(XEvent& ev) {
  switch (ev.type) {
    case ButtonPress: on_button(ev.xbutton, true); break;
    case ButtonRelease: on_button(ev.xbutton, false); break;
    case MotionNotify: on_motion(ev.xmotion); break;
    case KeyPress: on_key(ev.xkey, true); break;
    case KeyRelease: on_key(ev.xkey, false); break;
    case Expose: {
      std::lock_guard<std::mutex> g(mu_);
      for (auto& [h, s] : shown_)
        if (s.xw == ev.xexpose.window) s.full = true;
      break;
    }
    case FocusIn:
      // A focus change from outside (a window manager) activates the window.
      // The server's answers to this process's own focus requests are not
      // taken: one that comes after a later request (a box that came up
      // meanwhile) would activate the window behind the box again. Nor is
      // the answer to the last request while another window was activated
      // since: its own request goes out on the next round, and the answer,
      // read before that, would give the activation back to the window
      // behind it.
      // A menu is never activated, whoever gave it the focus: the window
      // whose menu it is keeps the activation and its focused control.
      if (ev.xfocus.serial < focus_serial_) break;
      if (HWND h = hwnd_of(ev.xfocus.window), active = GetActiveWindow();
          h && active && active != h && !IsWindowEnabled(h) && IsWindowEnabled(active)) {
        // A window a modal box holds disabled takes no keyboard (a window
        // manager focuses what is clicked): the X focus goes back to the
        // active window, the box, on this round.
        focused_ = 0;
      } else if (h && active != h && IsWindowEnabled(h) && !is_transient_popup(h)) {
        if (h == focused_ && IsWindowVisible(active) && !IsIconic(active)) break;
        SetActiveWindow(h);
      }
      break;
    case FocusOut:
      for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON, VK_RBUTTON}) input_set_key(vk, false);
      break;
    case ClientMessage:
      if (ev.xclient.message_type == wm_protocols_ && static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) {
        // The window manager's close (its key, its task bar's menu) of a
        // window a modal box holds disabled is refused, as a click on the
        // window's own close box is: the box answers first.
        if (HWND h = hwnd_of(ev.xclient.window); h && IsWindowEnabled(h)) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case SelectionRequest: answer_selection(ev.xselectionrequest); break;
    case PropertyNotify:
      if (ev.xproperty.window == DefaultRootWindow(dpy_)) {
        if (ev.xproperty.atom == net_workarea_) read_work_area();
      } else {
        next_chunk(ev.xproperty);
      }
      break;
    case SelectionClear:
      // Another program copied: this process's clipboard is out of date.
      if (ev.xselectionclear.selection == clipboard_ && own_clip_) {
        own_clip_ = false;
        if (OpenClipboard(0)) {
          EmptyClipboard();
          CloseClipboard();
        }
      }
      break;
    case MapNotify:
    case UnmapNotify: {
      // The window manager gave a window back from its icon (mapped while
      // this process holds it iconic), or made one an icon (unmapped while
      // this process holds it shown): the window follows, as the system
      // menu's Restore or Minimize would.
      const ::Window xw = ev.type == MapNotify ? ev.xmap.window : ev.xunmap.window;
      HWND h = 0;
      bool restore = false, minimise = false;
      {
        std::lock_guard<std::mutex> g(mu_);
        for (auto& [hw, s] : shown_) {
          if (s.xw != xw) continue;
          h = hw;
          if (ev.type == MapNotify || ev.xunmap.event == xw) s.viewable = ev.type == MapNotify;
          if (ev.type == MapNotify && s.iconic && !IsIconic(hw)) {
            s.iconic = false;  // restored here already: the map is the answer
          } else if (ev.type == MapNotify && s.iconic) {
            s.iconic = false;
            s.full = true;
            s.following = 1;
            restore = true;
          } else if (ev.type == UnmapNotify && s.mapped && !s.iconic && ev.xunmap.event == xw &&
                     window_manager_runs()) {
            s.iconic = true;
            s.following = 2;
            minimise = true;
          }
        }
      }
      if (restore) PostMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
      if (minimise) PostMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    }
    case ConfigureNotify: {
      // A resize from outside (a window manager, a user) is taken over. A
      // notice of a size this process asked for, or one sent before the
      // server saw the last size asked, is no such resize: a window resized
      // twice quickly would otherwise go back to the first size.
      HWND h = hwnd_of(ev.xconfigure.window);
      RECT r;
      if (!h || !GetWindowRect(h, &r)) break;
      int w = ev.xconfigure.width, hh = ev.xconfigure.height;
      {
        std::lock_guard<std::mutex> g(mu_);
        auto it = shown_.find(h);
        if (it == shown_.end()) break;
        Shown& s = it->second;
        auto mine = std::find(s.asked.begin(), s.asked.end(), std::pair<int, int>{w, hh});
        if (mine != s.asked.end()) {
          s.asked.erase(s.asked.begin(), mine + 1);
          break;
        }
        if (ev.xconfigure.serial < s.asked_serial) break;
        s.asked.clear();
        if (w == r.right - r.left && hh == r.bottom - r.top) break;
        s.rect = RECT{r.left, r.top, r.left + w, r.top + hh};
      }
      SetWindowPos(h, 0, 0, 0, w, hh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    default: break;
  }
}

WPARAM X11Presenter::mouse_keys(unsigned state) const {
  WPARAM k = 0;
  if (state & Button1Mask) k |= MK_LBUTTON;
  if (state & Button2Mask) k |= MK_MBUTTON;
  if (state & Button3Mask) k |= MK_RBUTTON;
  if (state & ShiftMask) k |= MK_SHIFT;
  if (state & ControlMask) k |= MK_CONTROL;
  return k;
}

LRESULT X11Presenter::hit_test(HWND h, POINT pt) {
  DWORD_PTR r = HTCLIENT;
  if (!SendMessageTimeoutA(h, WM_NCHITTEST, 0, point_lparam(pt.x, pt.y), 0, 500, &r)) return HTCLIENT;
  return static_cast<LRESULT>(r);
}

// The frame of a sizable window: which edge or corner the point is on.
LRESULT X11Presenter::frame_edge(HWND h, POINT pt, LRESULT hit) {
  if (hit != HTBORDER || !(GetWindowLongA(h, GWL_STYLE) & WS_THICKFRAME)) return hit;
  RECT r;
  GetWindowRect(h, &r);
  int grip = 6;
  bool left = pt.x < r.left + grip, right = pt.x >= r.right - grip, top = pt.y < r.top + grip,
       bottom = pt.y >= r.bottom - grip;
  if (top && left) return kTopLeft;
  if (top && right) return kTopRight;
  if (bottom && left) return kBottomLeft;
  if (bottom && right) return kBottomRight;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return hit;
}

void X11Presenter::mouse_message(HWND top, POINT pt, UINT client_msg, UINT nc_msg, WPARAM buttons, bool down) {
  // The X server found the window under the pointer: the click goes to
  // what that window shows there, whatever the window manager's order
  // says meanwhile.
  HWND target = GetCapture();
  if (!target) target = win::window_from_point_in(top, pt);
  if (!target) target = top;
  LRESULT hit = GetCapture() ? HTCLIENT : hit_test(target, pt);
  if (hit == HTTRANSPARENT) target = top, hit = hit_test(top, pt);
  if (hit != HTCLIENT) {
    HWND owner = root_of(target);
    hit = frame_edge(owner ? owner : target, pt, hit);
    if (down && client_msg == WM_LBUTTONDOWN && (hit == HTCAPTION || (hit >= HTLEFT && hit <= kBottomRight))) {
      drag_ = hit == HTCAPTION ? Drag::Moving : Drag::Sizing;
      drag_hwnd_ = owner ? owner : target;
      drag_edge_ = hit;
      drag_from_ = pt;
      GetWindowRect(drag_hwnd_, &drag_rect_);
    }
    PostMessageA(target, nc_msg, static_cast<WPARAM>(hit), point_lparam(pt.x, pt.y));
    return;
  }
  POINT c = pt;
  ScreenToClient(target, &c);
  UINT msg = client_msg;
  if (down) {
    auto now = Clock::now();
    bool dbl = (GetClassLongA(target, GCL_STYLE) & CS_DBLCLKS) && last_click_hwnd_ == target &&
               last_click_msg_ == client_msg && now - last_click_at_ < std::chrono::milliseconds(kDoubleClickMs) &&
               std::abs(pt.x - last_click_pt_.x) <= 4 && std::abs(pt.y - last_click_pt_.y) <= 4;
    if (dbl) msg = client_msg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
    last_click_hwnd_ = dbl ? 0 : target;
    last_click_msg_ = client_msg;
    last_click_at_ = now;
    last_click_pt_ = pt;
  }
  PostMessageA(target, msg, buttons, point_lparam(c.x, c.y));
}

void X11Presenter::on_button(const XButtonEvent& ev, bool down) {
  HWND top = hwnd_of(ev.window);
  if (!top || ev.button > 3) return;
  POINT pt{ev.x_root, ev.y_root};  // screen coordinates: the window may move under a drag
  input_set_cursor(pt.x, pt.y);
  static constexpr UINT vks[] = {0, VK_LBUTTON, 0x04, VK_RBUTTON};
  static constexpr UINT downs[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr UINT nc_downs[] = {0, WM_NCLBUTTONDOWN, kNcMButtonDown, kNcRButtonDown};
  input_set_key(static_cast<int>(vks[ev.button]), down);
  unsigned bit = Button1Mask << (ev.button - 1);
  WPARAM keys = mouse_keys(down ? (ev.state | bit) : (ev.state & ~bit));
  if (!IsWindowEnabled(top) && drag_ == Drag::Idle && !GetCapture()) {
    // A window a modal box holds disabled takes no clicks (unless a window
    // of the box holds the mouse captured): the box comes to the front.
    HWND popup = GetLastActivePopup(top);
    if (down && popup && popup != top && IsWindowEnabled(popup)) {
      SetActiveWindow(popup);
      MessageBeep(0);
    }
    return;
  }
  if (down) {
    // A window that answers the mouse's activation with "no" (a combo box's
    // dropped list) takes the click but leaves the activation and the
    // keyboard where they are.
    LRESULT activate = MA_ACTIVATE;
    if (GetActiveWindow() != top && IsWindowEnabled(top))
      activate = SendMessageA(top, WM_MOUSEACTIVATE, static_cast<WPARAM>(top),
                              MAKELONG(HTCLIENT, static_cast<WORD>(downs[ev.button])));
    if (activate == MA_NOACTIVATEANDEAT) return;
    if (activate != MA_NOACTIVATE) {
      if (GetActiveWindow() != top && IsWindowEnabled(top)) SetActiveWindow(top);
      focus_serial_ = NextRequest(dpy_);
      XSetInputFocus(dpy_, ev.window, RevertToParent, CurrentTime);
      focused_ = top;
    }
  } else if (drag_ != Drag::Idle && ev.button == 1) {
    drag_ = Drag::Idle;
  }
  UINT dmsg = downs[ev.button], nmsg = nc_downs[ev.button];
  mouse_message(top, pt, down ? dmsg : dmsg + 1, down ? nmsg : nmsg + 1, keys, down);
}

void X11Presenter::drag_to(POINT pt) {
  int dx = pt.x - drag_from_.x, dy = pt.y - drag_from_.y;
  RECT r = drag_rect_;
  if (drag_ == Drag::Moving) {
    OffsetRect(&r, dx, dy);
  } else {
    LRESULT e = drag_edge_;
    if (e == HTLEFT || e == kTopLeft || e == kBottomLeft) r.left = std::min(r.left + dx, r.right - 16);
    if (e == HTRIGHT || e == kTopRight || e == kBottomRight) r.right = std::max(r.right + dx, r.left + 16);
    if (e == HTTOP || e == kTopLeft || e == kTopRight) r.top = std::min(r.top + dy, r.bottom - 16);
    if (e == HTBOTTOM || e == kBottomLeft || e == kBottomRight) r.bottom = std::max(r.bottom + dy, r.top + 16);
  }
  SetWindowPos(drag_hwnd_, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void X11Presenter::on_motion(const XMotionEvent& ev) {
  HWND top = hwnd_of(ev.window);
  if (!top) return;
  POINT pt{ev.x_root, ev.y_root};
  input_set_cursor(pt.x, pt.y);
  if (drag_ != Drag::Idle) {
    drag_to(pt);
    return;
  }
  if (!IsWindowEnabled(top) && !GetCapture()) return;
  mouse_message(top, pt, WM_MOUSEMOVE, WM_NCMOUSEMOVE, mouse_keys(ev.state), false);
}

void X11Presenter::on_key(XKeyEvent& ev, bool down) {
  HWND top = hwnd_of(ev.window);
  if (!top) return;
  // X repeats a held key as release + press at the same time: the release
  // is dropped and the press counts as a repeat.
  if (!down && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
    XEvent next;
    XPeekEvent(dpy_, &next);
    if (next.type == KeyPress && next.xkey.keycode == ev.keycode && next.xkey.time == ev.time) return;
  }
  KeySym base = XLookupKeysym(&ev, 0);
  UINT vk = vk_of_keysym(base);
  char buf[8] = {};
  KeySym ks = 0;
  int n = down ? XLookupString(&ev, buf, sizeof buf, &ks, nullptr) : 0;
  if (!vk && ks >= 0x20 && ks <= 0xFF) vk = 0xE5;  // VK_PROCESSKEY: a Latin-1 key with no key of its own
  if (!vk) return;
  bool was_down = GetAsyncKeyState(static_cast<int>(vk)) < 0;
  input_set_key(static_cast<int>(vk), down);
  HWND target = GetFocus();
  if (!IsWindowEnabled(top)) {
    // The X focus is still on a window a modal box disabled: the keys go to
    // the box (where the focus is), never to the disabled window.
    HWND root = target ? root_of(target) : 0;
    if (!root || !IsWindowEnabled(root)) return;
  } else if (!target || root_of(target) != top) {
    target = top;
  }
  bool alt = (ev.state & Mod1Mask) || vk == VK_MENU;
  bool sys = alt && !(ev.state & ControlMask);
  LPARAM lp = 1 | (static_cast<LPARAM>(ev.keycode & 0xFF) << 16);
  if (alt) lp |= LPARAM{1} << 29;
  if (down && was_down) lp |= LPARAM{1} << 30;
  if (!down) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  if (down) {
    // Enter types a carriage return, as the headless translation does;
    // Backspace, Tab and Esc type their control characters as they do on
    // the system (an edit deletes on Backspace's character).
    const bool control_key = ks == XK_BackSpace || ks == XK_Tab || ks == XK_ISO_Left_Tab || ks == XK_Escape;
    int ch = (n == 1 && ks <= 0xFF) ? static_cast<unsigned char>(buf[0])
             : (ks == XK_Return || ks == XK_KP_Enter) ? '\r'
             : control_key                             ? (ks == XK_BackSpace ? 8 : ks == XK_Escape ? 27 : 9)
                                                       : 0;
    std::lock_guard<std::mutex> g(mu_);
    chars_.push_back(PendingChar{target, vk, lp, ch});
    while (chars_.size() > 64) chars_.pop_front();
  }
  PostMessageA(target, msg, vk, lp);
}

// ---- the clipboard --------------------------------------------------------------
// CF_TEXT is ANSI text; on X it is offered and read as STRING (Latin-1)
// and UTF8_STRING.

std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_latin1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = 0;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    cp = c & (0x3F >> more);
    for (int k = 0; k < more && i + 1 < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
    out += cp <= 0xFF && more ? static_cast<char>(cp) : '?';
  }
  return out;
}

// The process's CF_TEXT, read without disturbing its owner (empty when
// the clipboard is open elsewhere or holds no text).
std::string own_text() {
  std::string t;
  if (!OpenClipboard(0)) return t;
  if (HANDLE h = GetClipboardData(CF_TEXT))
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      t.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  CloseClipboard();
  return t;
}

void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
std::uint32_t get32(const std::string& s, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

// The process's CF_BITMAP as a 24-bit BMP file (empty when there is none).
std::string own_bitmap_file() {
  std::string out;
  if (!OpenClipboard(0)) return out;
  HBITMAP b = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP bm{};
  if (b && GetObjectA(b, sizeof bm, &bm)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    std::uint32_t stride = static_cast<std::uint32_t>((bm.bmWidth * 24 + 31) / 32 * 4);
    std::string px(static_cast<size_t>(stride) * static_cast<size_t>(bm.bmHeight), '\0');
    GetDIBits(0, b, 0, static_cast<UINT>(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    out = "BM";
    put32(out, static_cast<std::uint32_t>(54 + px.size()));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(bm.bmWidth));
    put32(out, static_cast<std::uint32_t>(bm.bmHeight));
    put16(out, 1);
    put16(out, 24);
    for (int i = 0; i < 6; ++i) put32(out, i == 1 ? static_cast<std::uint32_t>(px.size()) : 0);
    out += px;
  }
  CloseClipboard();
  return out;
}

// A bitmap from the bytes of a BMP file (uncompressed 1, 24 or 32 bits).
HBITMAP bitmap_of_file(const std::string& f) {
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return 0;
  std::uint32_t off = get32(f, 10), hsize = get32(f, 14);
  if (hsize < 40 || off >= f.size() || 14 + hsize > f.size()) return 0;
  std::vector<std::uint8_t> info(f.begin() + 14, f.begin() + static_cast<long>(std::min<size_t>(off, f.size())));
  info.resize(std::max<size_t>(info.size(), sizeof(BITMAPINFO) + 2 * sizeof(RGBQUAD)));
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  int bpp = h.biBitCount;
  if (h.biCompression != BI_RGB || (bpp != 1 && bpp != 24 && bpp != 32) || h.biWidth <= 0 || h.biWidth > 16384 ||
      h.biHeight == 0 || std::abs(h.biHeight) > 16384)
    return 0;
  size_t need = static_cast<size_t>((h.biWidth * bpp + 31) / 32 * 4) * static_cast<size_t>(std::abs(h.biHeight));
  if (f.size() - off < need) return 0;
  HDC screen = GetDC(0);
  HBITMAP b = CreateDIBitmap(screen, &h, CBM_INIT, f.data() + off, bmi, DIB_RGB_COLORS);
  ReleaseDC(0, screen);
  return b;
}

::Window X11Presenter::clip_window() {
  if (!clip_win_) {
    clip_win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, clip_win_, PropertyChangeMask);  // INCR chunks arrive as property changes
  }
  return clip_win_;
}

void X11Presenter::claim_clipboard() {
  claim_ = false;
  XSetSelectionOwner(dpy_, clipboard_, clip_window(), CurrentTime);
  own_clip_ = XGetSelectionOwner(dpy_, clipboard_) == clip_window();
}

void X11Presenter::answer_selection(const XSelectionRequestEvent& rq) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = rq.display;
  reply.requestor = rq.requestor;
  reply.selection = rq.selection;
  reply.target = rq.target;
  reply.time = rq.time;
  reply.property = None;
  Atom prop = rq.property != None ? rq.property : rq.target;
  if (rq.selection == clipboard_ && own_clip_) {
    if (rq.target == targets_) {
      Atom list[] = {targets_, utf8_, XA_STRING, text_, bmp_};
      XChangeProperty(dpy_, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list), 5);
      reply.property = prop;
    } else if (rq.target == bmp_) {
      std::string b = own_bitmap_file();
      if (!b.empty()) {
        send_reply(rq, prop, bmp_, 8, b);
        reply.property = prop;
      }
    } else if (rq.target == utf8_ || rq.target == XA_STRING || rq.target == text_) {
      std::string t = own_text();
      Atom type = rq.target == utf8_ ? utf8_ : XA_STRING;
      if (type == utf8_) t = latin1_to_utf8(t);
      send_reply(rq, prop, type, 8, t);
      reply.property = prop;
    }
  }
  XSendEvent(dpy_, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// The largest chunk one request carries (the plain request limit, so every
// requestor can take it), less room for the request's own header.
size_t X11Presenter::chunk_size() const { return static_cast<size_t>(XMaxRequestSize(dpy_)) * 4 - 1024; }

void X11Presenter::send_reply(const XSelectionRequestEvent& rq, Atom prop, Atom type, int format,
                              const std::string& data) {
  if (data.size() <= chunk_size()) {
    XChangeProperty(dpy_, rq.requestor, prop, type, format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return;
  }
  // Too large: announce INCR with the size, then send chunks as the requestor deletes them.
  XSelectInput(dpy_, rq.requestor, PropertyChangeMask);
  long size = static_cast<long>(data.size());
  XChangeProperty(dpy_, rq.requestor, prop, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
  outgoing_.push_back(Outgoing{rq.requestor, prop, type, data, 0, false, Clock::now()});
}

void X11Presenter::next_chunk(const XPropertyEvent& ev) {
  // A requestor that stopped reading is given up after 10 s.
  auto now = Clock::now();
  for (size_t i = 0; i < outgoing_.size();) {
    Outgoing& o = outgoing_[i];
    bool mine = ev.state == PropertyDelete && ev.window == o.requestor && ev.atom == o.property;
    if (mine && o.finished) {
      XSelectInput(dpy_, o.requestor, NoEventMask);
      outgoing_.erase(outgoing_.begin() + static_cast<long>(i));
      continue;
    }
    if (mine) {
      size_t n = std::min(chunk_size(), o.data.size() - o.sent);
      XChangeProperty(dpy_, o.requestor, o.property, o.type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(o.data.data() + o.sent), static_cast<int>(n));
      o.sent += n;
      o.finished = n == 0;
      o.started = now;
    } else if (now - o.started > std::chrono::seconds(10)) {
      outgoing_.erase(outgoing_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

// Reads a whole property (in pieces when it is large) and deletes it.
bool X11Presenter::read_property(::Window w, Atom property, Atom* type, std::string* out) {
  out->clear();
  *type = None;
  long offset = 0;
  for (;;) {
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, property, offset, 1 << 20, False, AnyPropertyType, type, &format, &n, &after,
                           &data) != Success)
      return false;
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    if (data) out->append(reinterpret_cast<char*>(data), n * unit);
    if (data) XFree(data);
    if (after == 0 || n == 0) break;
    offset += static_cast<long>(n * static_cast<unsigned long>(format) / 32);
  }
  XDeleteProperty(dpy_, w, property);  // for INCR, the owner's cue to send the next chunk
  XFlush(dpy_);
  return *type != None;
}

// The chunks of an INCR answer, each a new value of our property; an empty
// one ends it. Each chunk must come within 2 s.
bool X11Presenter::fetch_incr(std::string* out) {
  ::Window me = clip_window();
  out->clear();
  auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    if (XPending(dpy_) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    XEvent ev;
    XNextEvent(dpy_, &ev);
    if (ev.type != PropertyNotify || ev.xproperty.window != me || ev.xproperty.atom != kov_sel_ ||
        ev.xproperty.state != PropertyNewValue) {
      handle(ev);
      continue;
    }
    Atom type;
    std::string chunk;
    if (!read_property(me, kov_sel_, &type, &chunk)) return false;
    if (chunk.empty()) return true;
    out->append(chunk);
    end = Clock::now() + std::chrono::seconds(2);
  }
  return false;
}

// Asks the CLIPBOARD's owner for one target and waits (at most 1 s) for the
// answer, handling other events meanwhile.
bool X11Presenter::fetch_selection(Atom target, std::string* out) {
  ::Window me = clip_window();
  XDeleteProperty(dpy_, me, kov_sel_);
  XConvertSelection(dpy_, clipboard_, target, kov_sel_, me, CurrentTime);
  XFlush(dpy_);
  auto end = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < end) {
    if (XPending(dpy_) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    XEvent ev;
    XNextEvent(dpy_, &ev);
    if (ev.type != SelectionNotify || ev.xselection.requestor != me) {
      handle(ev);
      continue;
    }
    if (ev.xselection.property == None) return false;
    Atom type;
    std::string raw;
    if (!read_property(me, kov_sel_, &type, &raw)) return false;
    if (type == incr_ && !fetch_incr(&raw)) return false;
    *out = target == utf8_ ? utf8_to_latin1(raw) : raw;
    return true;
  }
  return false;
}

bool X11Presenter::clipboard_text(std::string* out) {
  if (dead_ || in_pump_.exchange(true)) return false;
  bool ok = false;
  try {
    ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
    if (owner != None && owner != clip_window())
      ok = fetch_selection(utf8_, out) || fetch_selection(XA_STRING, out);
  } catch (const LostServer&) {
    dead_ = true;
    std::lock_guard<std::mutex> g(mu_);
    shown_.clear();
  }
  in_pump_ = false;
  return ok;
}

HBITMAP X11Presenter::clipboard_bitmap() {
  if (dead_ || in_pump_.exchange(true)) return 0;
  std::string file;
  bool ok = false;
  try {
    ::Window owner = XGetSelectionOwner(dpy_, clipboard_);
    ok = owner != None && owner != clip_window() && fetch_selection(bmp_, &file);
  } catch (const LostServer&) {
    dead_ = true;
    std::lock_guard<std::mutex> g(mu_);
    shown_.clear();
  }
  in_pump_ = false;
  return ok ? bitmap_of_file(file) : 0;
}

// ---- the presenter's life ---------------------------------------------------------

std::atomic<X11Presenter*> g_presenter{nullptr};

Presenter* make_presenter() {
  const char* headless = std::getenv("KOV_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return nullptr;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  XInitThreads();
  Display* d = XOpenDisplay(display);
  if (!d) return nullptr;
  int scr = DefaultScreen(d);
  Visual* v = DefaultVisual(d, scr);
  // Surfaces are 0x00RRGGBB words: a 24- or 32-bit true-colour screen
  // takes them as they are; anything else stays headless.
  if (DefaultDepth(d, scr) < 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) {
    XCloseDisplay(d);
    return nullptr;
  }
  XSetErrorHandler(ignore_error);
  XSetIOErrorHandler(lost_server);
  auto* p = new X11Presenter(d);  // lives as long as the process
  g_presenter = p;
  return p;
}

struct Register {
  Register() { set_presenter_factory(make_presenter); }
} register_presenter;

}  // namespace

unsigned long window_of(HWND hwnd) {
  X11Presenter* p = g_presenter.load();
  return p ? p->window_of(hwnd) : 0;
}

bool connected() {
  X11Presenter* p = g_presenter.load();
  return p && p->alive();
}

}  // namespace kovplat::x11

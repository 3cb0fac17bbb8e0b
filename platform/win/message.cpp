// Messages and timers: a queue per thread, sent messages between threads and
// processes, posted messages, WM_PAINT and WM_TIMER generated on demand, and
// the waits of GetMessage on the platform clock (the virtual clock of a test
// jumps straight to the next timer).
#include "wm.h"

#include "../base/base.h"
#include "../base/clock.h"
#include "../base/sync.h"
#include "../ipc/ipc.h"
#include "../profile/profile.h"
#include "../fs/fs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdlib>
#include <mutex>

namespace kovplat::win {
namespace {

std::mutex g_sent_mu;
std::condition_variable g_sent_cv;
thread_local int t_in_send = 0;

std::int64_t now_ms() { return static_cast<std::int64_t>(GetTickCount64()); }

void wake(const std::shared_ptr<ThreadQueue>& q) {
  if (!q) return;
  std::lock_guard<std::mutex> g(q->mu);
  q->cv.notify_all();
}

// False when the queue's thread has ended (the message goes nowhere).
bool push_posted(const std::shared_ptr<ThreadQueue>& q, const MSG& m) {
  {
    std::lock_guard<std::mutex> g(q->mu);
    if (q->ended) return false;
    q->posted.push_back(m);
    q->cv.notify_all();
  }
  q->signal();
  return true;
}

// Runs every message that other threads or processes sent to this thread.
void process_sent(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentItem> it;
    {
      std::lock_guard<std::mutex> g(q->mu);
      if (q->sent.empty()) return;
      it = q->sent.front();
      q->sent.pop_front();
    }
    LRESULT r = 0;
    if (auto w = find(it->hwnd)) {
      ++t_in_send;
      r = call_proc(w, it->msg, it->wp, it->lp);
      --t_in_send;
    }
    {
      std::lock_guard<std::mutex> g(g_sent_mu);
      it->result = r;
      it->done = true;
    }
    g_sent_cv.notify_all();
  }
}

enum class SendEnd { answered, timed_out, ended };

// Hands a message to another thread's queue and waits for its answer;
// meanwhile this thread answers what is sent to it (no deadlock when the two
// threads send to each other). timeout_ms < 0: no limit. A queue whose
// thread has ended takes nothing: the answer is 0 at once.
SendEnd send_and_wait(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<ThreadQueue>& mine, HWND h,
                      UINT msg, WPARAM wp, LPARAM lp, long timeout_ms, LRESULT* result) {
  auto item = std::make_shared<SentItem>();
  item->hwnd = h, item->msg = msg, item->wp = wp, item->lp = lp;
  {
    std::lock_guard<std::mutex> g(target->mu);
    if (target->ended) {
      if (result) *result = 0;
      return SendEnd::ended;
    }
    target->sent.push_back(item);
    target->cv.notify_all();
  }
  target->signal();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (mine) process_sent(mine);
    std::unique_lock<std::mutex> lk(g_sent_mu);
    if (item->done) {
      if (result) *result = item->result;
      return SendEnd::answered;
    }
    g_sent_cv.wait_for(lk, std::chrono::milliseconds(5));
    if (item->done) {
      if (result) *result = item->result;
      return SendEnd::answered;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms)) {
      item->abandoned = true;
      // Take it back if it was not started yet.
      lk.unlock();
      std::lock_guard<std::mutex> g(target->mu);
      auto& s = target->sent;
      s.erase(std::remove(s.begin(), s.end(), item), s.end());
      return SendEnd::timed_out;
    }
  }
}

// The windows a hwnd filter admits: the window and its descendants.
std::set<HWND> filter_set(HWND filter) {
  std::set<HWND> s;
  if (!filter || filter == static_cast<HWND>(-1)) return s;
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  std::vector<HWND> stack{filter};
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    s.insert(h);
    if (auto w = find(h))
      for (HWND k : w->children) stack.push_back(k);
  }
  return s;
}

bool admits(HWND filter, const std::set<HWND>& fs, HWND h) {
  if (!filter) return true;
  if (filter == static_cast<HWND>(-1)) return h == 0;
  return fs.count(h) != 0;
}

bool in_range(UINT first, UINT last, UINT m) { return (first == 0 && last == 0) || (m >= first && m <= last); }

// First window of this thread that needs painting, parents before children.
HWND paint_candidate(const std::shared_ptr<ThreadQueue>& q, HWND filter, const std::set<HWND>& fs) {
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  std::vector<HWND> order;
  std::vector<HWND> stack(wm().top_levels.rbegin(), wm().top_levels.rend());
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    auto w = find(h);
    if (!w || !w->visible) continue;
    if (w->tq == q && (w->invalid || w->nc_dirty) && admits(filter, fs, h)) return h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return 0;
}

std::atomic<void (*)()> g_poll_hook{nullptr};

// The readiness pipe of a program started by WinExec (-1 without one). It is
// taken as the program loads: its number leaves the environment and the pipe
// is closed on exec, so what the program starts before its first look for a
// message neither holds the pipe (the starter would wait for that program's
// end instead) nor mistakes a descriptor of its own for it.
int take_ready_fd() {
  const char* fd = std::getenv("KOV_READY_FD");
  if (!fd) return -1;
  const int n = std::atoi(fd);
  unsetenv("KOV_READY_FD");
  if (n <= 2) return -1;
  const int flags = ::fcntl(n, F_GETFD);
  if (flags < 0) return -1;
  ::fcntl(n, F_SETFD, flags | FD_CLOEXEC);
  return n;
}

const int g_ready_fd = take_ready_fd();

// A program started by WinExec tells the starter, at its first look for a
// message, that it is ready (the starter waits until then).
void tell_starter_ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (g_ready_fd < 0) return;
    const char ready = 'R';
    ssize_t ignored = ::write(g_ready_fd, &ready, 1);
    (void)ignored;
    ::close(g_ready_fd);
  });
}

bool get_message(MSG* out, HWND filter, UINT first, UINT last, UINT remove, bool wait) {
  auto q = current_queue();
  auto fs = filter_set(filter);
  kovplat::Presenter* shown = kovplat::presenter();
  tell_starter_ready();
  for (;;) {
    q->take_signal();
    if (auto poll = g_poll_hook.load()) poll();
    if (shown) shown->pump();
    process_sent(q);
    {
      std::lock_guard<std::mutex> g(q->mu);
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!admits(filter, fs, it->hwnd) || !in_range(first, last, it->message)) continue;
        *out = *it;
        if (remove & PM_REMOVE) q->posted.erase(it);
        q->last_time = out->time;
        return true;
      }
      if (q->quit && (filter == 0 || filter == static_cast<HWND>(-1))) {
        *out = MSG{0, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, GetTickCount(), {0, 0}};
        if (remove & PM_REMOVE) q->quit = false;
        return true;
      }
    }
    if (in_range(first, last, WM_PAINT)) {
      if (HWND p = paint_candidate(q, filter, fs)) {
        *out = MSG{p, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
      }
    }
    std::int64_t next_due = -1;
    {
      std::lock_guard<std::mutex> g(q->mu);
      std::int64_t now = now_ms();
      if (in_range(first, last, WM_TIMER)) {
        Timer* best = nullptr;
        for (auto& t : q->timers)
          if (t.due <= now && admits(filter, fs, t.hwnd) && (!best || t.due < best->due)) best = &t;
        if (best) {
          *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
          if (remove & PM_REMOVE) best->due = now + best->period;
          return true;
        }
        for (auto& t : q->timers)
          if (admits(filter, fs, t.hwnd) && (next_due < 0 || t.due < next_due)) next_due = t.due;
      }
    }
    if (!wait) return false;
    std::unique_lock<std::mutex> lk(q->mu);
    if (!q->posted.empty() || !q->sent.empty() || q->quit) continue;
    if (next_due >= 0) {
      std::int64_t delta = next_due - now_ms();
      if (delta <= 0) continue;
      if (kovplat::clock_is_virtual()) {
        lk.unlock();
        kovplat::clock_sleep_ms(delta);  // the test's clock jumps to the timer
        continue;
      }
      q->cv.wait_for(lk, std::chrono::milliseconds(shown ? std::min<std::int64_t>(delta, 20) : delta));
    } else {
      // Nothing can arrive but from other threads or processes; look again
      // now and then for paint requests made without a wake-up.
      q->cv.wait_for(lk, std::chrono::milliseconds(shown ? 20 : 50));  // a presenter's input comes by polling
    }
  }
}

}  // namespace

namespace {

// A thread's queue lives as long as the thread: when the thread ends, its
// windows go (without a message: the thread takes none any more), a message
// sent to it and not yet taken comes back unanswered (0), and the queue with
// its wake-up descriptor is freed once no caller holds it. The program's
// first thread keeps its queue to the end of the process.
struct QueueOfThread {
  std::shared_ptr<ThreadQueue> q;
  ~QueueOfThread() {
    if (!q || q->tid == static_cast<DWORD>(::getpid())) return;
    forget_thread_windows(q.get());
    {
      std::lock_guard<std::recursive_mutex> g(wm_lock());
      auto it = wm().queues.find(q->tid);
      if (it != wm().queues.end() && it->second == q) wm().queues.erase(it);
    }
    std::deque<std::shared_ptr<SentItem>> unanswered;
    {
      std::lock_guard<std::mutex> g(q->mu);
      q->ended = true;  // from here on nothing is sent, posted or timed to it
      unanswered.swap(q->sent);
      q->posted.clear();
      q->timers.clear();
    }
    {
      std::lock_guard<std::mutex> g(g_sent_mu);
      for (auto& item : unanswered) {
        item->result = 0;
        item->done = true;
      }
    }
    g_sent_cv.notify_all();
    q.reset();
  }
};

thread_local QueueOfThread t_queue;
std::atomic<kovplat::PresenterFactory> g_presenter_factory{nullptr};
}  // namespace

}  // namespace kovplat::win

namespace kovplat {

Presenter* presenter() {
  static Presenter* p = [] {
    PresenterFactory make = win::g_presenter_factory.load();
    return make ? make() : nullptr;
  }();
  return p;
}

void set_presenter_factory(PresenterFactory make) { win::g_presenter_factory = make; }

}  // namespace kovplat

namespace kovplat::win {

ThreadQueue::~ThreadQueue() {
  const int fd = wake_fd.load();
  if (fd >= 0) ::close(fd);
}

void ThreadQueue::signal() {
  const int fd = wake_fd.load();
  if (fd < 0 || wake_pending.exchange(true)) return;
  const std::uint64_t one = 1;
  ssize_t ignored = ::write(fd, &one, sizeof one);
  (void)ignored;
}

bool ThreadQueue::take_signal() {
  if (!wake_pending.exchange(false)) return false;
  std::uint64_t count = 0;
  ssize_t ignored = ::read(wake_fd.load(), &count, sizeof count);
  (void)ignored;
  return true;
}

void process_incoming_sent() {
  if (t_queue.q) process_sent(t_queue.q);
}

std::shared_ptr<ThreadQueue> current_queue() {
  auto& q = t_queue.q;
  if (!q) {
    q = std::make_shared<ThreadQueue>();
    q->tid = current_tid();
    std::lock_guard<std::recursive_mutex> g(wm_lock());
    wm().queues[q->tid] = q;
  }
  return q;
}

void kill_window_timers(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  for (auto& [tid, q] : wm().queues) {
    std::lock_guard<std::mutex> qg(q->mu);
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  }
}

bool post_local(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = find(hwnd);
  if (!w) return false;
  return push_posted(w->tq, MSG{hwnd, msg, wp, lp, GetTickCount(), {0, 0}});
}

bool send_from_outside(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result) {
  auto w = find(hwnd);
  if (!w) return false;
  return send_and_wait(w->tq, nullptr, hwnd, msg, wp, lp, static_cast<long>(timeout_ms), result) == SendEnd::answered;
}

void wake_owner(HWND hwnd) {
  if (auto w = find(hwnd)) wake(w->tq);
}

}  // namespace kovplat::win

using namespace kovplat::win;
using MessageGuard = std::lock_guard<std::recursive_mutex>;

namespace {

// A cross-process send without a limit of its own still ends: a window that
// does not answer within a minute counts as hung.
constexpr UINT kRemoteSendLimitMs = 60000;

bool send_any(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, long timeout_ms, LRESULT* result) {
  auto w = find(hwnd);
  if (!w) {
    if (is_local(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    switch (kovplat::ipc::remote_send(hwnd, msg, wp, lp,
                                      timeout_ms < 0 ? kRemoteSendLimitMs : static_cast<UINT>(timeout_ms), result)) {
      case kovplat::ipc::SendEnd::answered: return true;
      case kovplat::ipc::SendEnd::gone: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
      case kovplat::ipc::SendEnd::timed_out: SetLastError(ERROR_TIMEOUT); return false;
      case kovplat::ipc::SendEnd::refused: SetLastError(ERROR_NOT_ENOUGH_MEMORY); return false;
    }
    return false;
  }
  auto mine = current_queue();
  if (w->tq == mine) {
    LRESULT r = call_proc(w, msg, wp, lp);
    if (result) *result = r;
    return true;
  }
  switch (send_and_wait(w->tq, mine, hwnd, msg, wp, lp, timeout_ms, result)) {
    case SendEnd::answered: return true;
    case SendEnd::ended: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
    case SendEnd::timed_out: SetLastError(ERROR_TIMEOUT); return false;
  }
  return false;
}

std::vector<HWND> broadcast_targets() {
  std::vector<HWND> out;
  {
    MessageGuard g(wm_lock());
    out = wm().top_levels;
  }
  for (auto& s : kovplat::ipc::remote_list()) out.push_back(s.hwnd);
  return out;
}

}  // namespace

void kovplat::set_message_poll_hook(void (*hook)()) { g_poll_hook.store(hook); }

int kovplat::thread_message_fd() {
  auto q = current_queue();
  int fd = q->wake_fd.load();
  if (fd >= 0) return fd;
  fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return -1;
  int none = -1;
  // Only this thread makes its descriptor; the exchange keeps it one all the same.
  if (!q->wake_fd.compare_exchange_strong(none, fd)) {
    ::close(fd);
    return none;
  }
  return fd;
}

bool kovplat::thread_message_came() { return current_queue()->take_signal(); }

namespace {
// The tick count at which the calling thread's next timer comes due, -1
// without one: a port wait wakes then to let its WM_TIMER run.
std::int64_t thread_timer_due() {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(q->mu);
  std::int64_t due = -1;
  for (const auto& t : q->timers) due = due < 0 ? t.due : std::min(due, t.due);
  return due;
}

// The devices' waits (the serial ports) sit below this area: they reach the
// queues through the base area's registration.
[[maybe_unused]] const bool g_wake_registered = (kovplat::set_thread_wake({&kovplat::thread_message_fd, &kovplat::thread_message_came,
                                                          &thread_timer_due}),
                                true);
}  // namespace

KOV_EXPORT LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc) return 0;
  return proc(hwnd, msg, wp, lp);
}

namespace {
std::atomic<void (*)(UINT, WPARAM, LPARAM)> g_broadcast_hook{nullptr};
}  // namespace

void kovplat::set_broadcast_hook(void (*hook)(UINT, WPARAM, LPARAM)) { g_broadcast_hook.store(hook); }

KOV_EXPORT LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    if (auto before = g_broadcast_hook.load()) before(msg, wp, lp);
    for (HWND h : broadcast_targets()) send_any(h, msg, wp, lp, 5000, nullptr);
    return 0;
  }
  LRESULT r = 0;
  send_any(hwnd, msg, wp, lp, -1, &r);
  return r;
}

KOV_EXPORT LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout, DWORD_PTR* result) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : broadcast_targets()) send_any(h, msg, wp, lp, static_cast<long>(timeout), nullptr);
    return 1;
  }
  LRESULT r = 0;
  if (!send_any(hwnd, msg, wp, lp, static_cast<long>(timeout), &r)) return 0;
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

KOV_EXPORT LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetDlgItem(dlg, id);
  return h ? SendMessageA(h, msg, wp, lp) : 0;
}

KOV_EXPORT BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == 0) return PostThreadMessageA(current_tid(), msg, wp, lp);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : broadcast_targets())
      if (!post_local(h, msg, wp, lp)) kovplat::ipc::remote_post(h, msg, wp, lp);
    return TRUE;
  }
  if (post_local(hwnd, msg, wp, lp)) return TRUE;
  if (!is_local(hwnd) && kovplat::ipc::remote_post(hwnd, msg, wp, lp)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

KOV_EXPORT BOOL PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  std::shared_ptr<ThreadQueue> q;
  if (tid == current_tid()) {
    q = current_queue();
  } else {
    MessageGuard g(wm_lock());
    auto it = wm().queues.find(tid);
    if (it != wm().queues.end()) q = it->second;
  }
  if (!q || !push_posted(q, MSG{0, msg, wp, lp, GetTickCount(), {0, 0}})) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

KOV_EXPORT void PostQuitMessage(int code) {
  auto q = current_queue();
  std::lock_guard<std::mutex> g(q->mu);
  q->quit = true;
  q->quit_code = code;
  q->cv.notify_all();
  q->signal();
}

KOV_EXPORT BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  if (hwnd && hwnd != static_cast<HWND>(-1) && !find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  get_message(msg, hwnd, first, last, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

KOV_EXPORT BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  return get_message(msg, hwnd, first, last, remove, false) ? TRUE : FALSE;
}

KOV_EXPORT BOOL WaitMessage() {
  MSG m;
  // Block until something is there, leaving it in the queue.
  auto q = current_queue();
  for (;;) {
    if (get_message(&m, 0, 0, 0, PM_NOREMOVE, false)) return TRUE;
    std::unique_lock<std::mutex> lk(q->mu);
    if (!q->posted.empty() || !q->sent.empty() || q->quit) continue;
    std::int64_t next = -1;
    for (auto& t : q->timers) next = next < 0 ? t.due : std::min(next, t.due);
    if (next >= 0 && kovplat::clock_is_virtual()) {
      lk.unlock();
      kovplat::clock_sleep_ms(std::max<std::int64_t>(0, next - static_cast<std::int64_t>(GetTickCount64())));
      continue;
    }
    q->cv.wait_for(lk, std::chrono::milliseconds(next >= 0 ? std::max<std::int64_t>(1, next - static_cast<std::int64_t>(GetTickCount64())) : 50));
  }
}

KOV_EXPORT DWORD GetQueueStatus(UINT flags) {
  auto q = current_queue();
  DWORD s = 0;
  {
    std::lock_guard<std::mutex> g(q->mu);
    if (!q->posted.empty()) s |= QS_POSTMESSAGE;
    if (!q->sent.empty()) s |= QS_SENDMESSAGE;
    std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
    for (auto& t : q->timers)
      if (t.due <= now) s |= QS_TIMER;
  }
  std::set<HWND> none;
  if (paint_candidate(q, 0, none)) s |= QS_PAINT;
  s &= flags;
  return (s << 16) | s;
}

KOV_EXPORT BOOL InSendMessage() { return t_in_send > 0; }
KOV_EXPORT DWORD GetMessageTime() { return current_queue()->last_time; }

KOV_EXPORT UINT RegisterWindowMessageA(LPCSTR name) {
  // One number per name for the whole root, taken from the global atom table.
  return name && *name ? GlobalAddAtomA(name) : 0;
}

namespace {
bool char_of_key(UINT vk, bool shift, char* c) {
  if (vk >= 'A' && vk <= 'Z') {
    *c = static_cast<char>(shift ? vk : vk + 32);
    return true;
  }
  if (vk >= '0' && vk <= '9') {
    static const char sh[] = ")!@#$%^&*(";
    *c = shift ? sh[vk - '0'] : static_cast<char>(vk);
    return true;
  }
  switch (vk) {
    case VK_SPACE: *c = ' '; return true;
    case VK_RETURN: *c = '\r'; return true;
    case VK_ESCAPE: *c = 0x1B; return true;
    case VK_BACK: *c = 8; return true;
    case VK_TAB: *c = '\t'; return true;
    default: return false;
  }
}
}  // namespace

KOV_EXPORT BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  char c;
  int shown = kovplat::presenter() ? kovplat::presenter()->key_char(*m) : 0;
  if (shown > 0) c = static_cast<char>(shown);
  else if (shown < 0 || !char_of_key(static_cast<UINT>(m->wParam), GetKeyState(VK_SHIFT) < 0, &c)) return FALSE;
  auto q = current_queue();
  {
    std::lock_guard<std::mutex> g(q->mu);
    q->posted.push_front(MSG{m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                             static_cast<WPARAM>(static_cast<unsigned char>(c)), m->lParam, m->time, m->pt});
  }
  return TRUE;
}

KOV_EXPORT LRESULT DispatchMessageA(const MSG* m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
    proc(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
    return 0;
  }
  auto w = find(m->hwnd);
  if (!w) return 0;
  LRESULT r = call_proc(w, m->message, m->wParam, m->lParam);
  if (m->message == WM_PAINT) {
    // A procedure that painted without BeginPaint is not asked again.
    MessageGuard g(wm_lock());
    if (auto x = find(m->hwnd)) x->invalid = false, x->nc_dirty = false, x->update = RECT{0, 0, 0, 0};
  }
  return r;
}

// ---- timers ----------------------------------------------------------------
KOV_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = w->tq;
  } else {
    q = current_queue();
    MessageGuard g(wm_lock());
    id = ++wm().next_timer_id;
  }
  elapse = std::clamp<UINT>(elapse, 10u, 0x7FFFFFFFu);
  std::lock_guard<std::mutex> g(q->mu);
  if (q->ended) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto& ts = q->timers;
  ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }), ts.end());
  ts.push_back(Timer{hwnd, id, elapse, static_cast<std::int64_t>(GetTickCount64()) + elapse, proc});
  q->cv.notify_all();
  return id ? id : 1;
}

KOV_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::vector<std::shared_ptr<ThreadQueue>> qs;
  {
    MessageGuard g(wm_lock());
    for (auto& [t, q] : wm().queues) qs.push_back(q);
  }
  bool found = false;
  for (auto& q : qs) {
    std::lock_guard<std::mutex> g(q->mu);
    auto& ts = q->timers;
    auto it = std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != ts.end()) found = true;
    ts.erase(it, ts.end());
  }
  return found ? TRUE : FALSE;
}

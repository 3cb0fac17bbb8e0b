// Threads, events and waits (see sync.h). All waitable state changes under
// one lock and one condition variable, so a wait over several kinds of
// handle needs no per-object machinery.
#include "sync.h"

#include "clock.h"
#include "handles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace kovplat {
namespace {

// Runs threads, events and waits on std::thread, with one mutex and one condition variable for
// them all. wait_many is the core: it looks up the WaitKind of each handle, tests the handles
// under the mutex, and sleeps until a notification or the end of a time slice before testing
// again. Setting an event, resuming a thread and ending one change state under the mutex and then
// notify; other areas add kinds with wait_register_kind and report changes through wait_wake.
// Suspended threads park on the same condition variable. The hooks at the end are plain atomic
// function pointers outside that lock.
std::mutex& mu() {
  static std::mutex m;
  return m;
}
std::condition_variable& cv() {
  static std::condition_variable c;
  return c;
}
std::map<int, WaitKind>& kinds() {
  static std::map<int, WaitKind> k;
  return k;
}

struct Event {
  // A manual event stays set until ResetEvent; any other is cleared by the wait it satisfies.
  bool manual = false;
  bool state = false;
  // Readable while the event is set, once a device wait asked for it.
  int fd = -1;
  ~Event() {
    if (fd >= 0) ::close(fd);
  }
  // The state changed (the waits' lock held): the descriptor follows it.
  void show() const {
    if (fd < 0) return;
    std::uint64_t v = 1;
    // An eventfd is a counter: writing 1 makes it readable and one read returns it to 0. It is
    // non-blocking, so a read with nothing to take returns at once.
    ssize_t ignored = state ? ::write(fd, &v, sizeof v) : ::read(fd, &v, sizeof v);
    (void)ignored;
  }
};

struct Thread {
  DWORD id = 0;
  // The thread parks while this is above 0; it is changed under mu() once the thread runs.
  int suspend = 0;
  bool ended = false;
  DWORD exit = STILL_ACTIVE;
};

// Set only in threads made by CreateThread; in others it is null and parking returns at once.
thread_local std::shared_ptr<Thread> t_self;
std::atomic<DWORD> g_next_id{1000};
thread_local DWORD t_id = 0;

// The real time a virtual-clock wait gives the other threads before it jumps.
constexpr std::int64_t kVirtualSettleMs = 1000;

// wait_many calls this with mu() held, and the lookup then takes the handle table's mutex, so the
// order is mu() first, table second. An event whose handle was closed during the wait counts as
// not set.
bool event_signaled(HANDLE h) {
  auto e = handle_get<Event>(h, kHandleEvent);
  return e && e->state;
}
void event_consume(HANDLE h) {
  auto e = handle_get<Event>(h, kHandleEvent);
  // The clearing happens under the same lock that found the event set, so only one wait gets an
  // auto-reset event.
  if (e && !e->manual) {
    e->state = false;
    e->show();
  }
}
bool thread_signaled(HANDLE h) {
  auto t = handle_get<Thread>(h, kHandleThread);
  return t && t->ended;
}

void register_own_kinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard<std::mutex> lock(mu());
    kinds()[kHandleEvent] = WaitKind{event_signaled, event_consume, false};
    // There is no consume step, as an ended thread stays signaled for every later wait.
    kinds()[kHandleThread] = WaitKind{thread_signaled, nullptr, false};
  });
}

// Parks the calling thread while it is suspended; lock holds mu().
void park_locked(std::unique_lock<std::mutex>& lock) {
  if (!t_self) return;
  // Waiting releases mu(), which lets ResumeThread change the count; the predicate ignores
  // notifications meant for others.
  cv().wait(lock, [] { return t_self->suspend <= 0; });
}

DWORD wait_many(DWORD count, const HANDLE* handles, bool all, DWORD ms) {
  register_own_kinds();
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(mu());
  park_locked(lock);
  std::vector<const WaitKind*> k(count);
  bool polled = false;
  for (DWORD i = 0; i < count; ++i) {
    auto it = kinds().find(handle_kind(handles[i]));
    if (it == kinds().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // This pointer stays valid while the wait below releases the lock, because std::map does not
    // move its elements.
    k[i] = &it->second;
    polled = polled || it->second.polled;
  }
  const bool virt = clock_is_virtual();
  // A virtual clock may stand still, so the real time spent waiting is measured separately.
  const auto real_start = std::chrono::steady_clock::now();
  const std::int64_t start = clock_now_ms();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (all) {
      // Nothing is consumed until one pass finds every handle signaled, so an unfinished wait
      // leaves the events as they were.
      bool every = true;
      for (DWORD i = 0; i < count && every; ++i) every = k[i]->signaled(handles[i]);
      if (every) {
        for (DWORD i = 0; i < count; ++i)
          if (k[i]->consume) k[i]->consume(handles[i]);
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      for (DWORD i = 0; i < count; ++i)
        if (k[i]->signaled(handles[i])) {
          // Handles are tried in order, so the lowest index wins and later ones keep their signal.
          if (k[i]->consume) k[i]->consume(handles[i]);
          result = WAIT_OBJECT_0 + i;
          break;
        }
      if (result != WAIT_TIMEOUT) break;
    }
    if (ms == 0) break;
    // With a polled kind present, the handles are tested again at least every 10 ms, even without
    // a notification.
    auto slice = std::chrono::milliseconds(polled ? 10 : 1000);
    if (ms != INFINITE) {
      if (virt) {
        auto waited = std::chrono::steady_clock::now() - real_start;
        // Other threads get up to a second of real time to signal before the clock jumps. A 60000
        // ms wait then advances it by 60000 less what it has moved already: 55000 if another
        // thread added 5000. An INFINITE wait does not jump.
        if (waited >= std::chrono::milliseconds(std::min<std::int64_t>(ms, kVirtualSettleMs))) {
          clock_advance_ms(static_cast<std::int64_t>(ms) - (clock_now_ms() - start));
          break;
        }
      } else {
        std::int64_t left = static_cast<std::int64_t>(ms) - (clock_now_ms() - start);
        if (left <= 0) break;
        // The last slice shrinks to the time left: undisturbed, a 1500 ms wait sleeps about 1000
        // and then 500.
        slice = std::min(slice, std::chrono::milliseconds(left));
      }
    }
    cv().wait_for(lock, slice);
  }
  // A thread suspended while it waited goes on only once resumed.
  park_locked(lock);
  return result;
}

}  // namespace

void wait_register_kind(int kind, WaitKind k) {
  std::lock_guard<std::mutex> lock(mu());
  kinds()[kind] = k;
}

// Taking the lock first closes a gap: a waiter holds mu() from its test until it sleeps, so the
// notification cannot fall in between. A kind's signaled or consume function runs with mu() held
// and must not call this.
void wait_wake() {
  { std::lock_guard<std::mutex> lock(mu()); }
  cv().notify_all();
}

void thread_park_point() {
  if (!t_self) return;
  std::unique_lock<std::mutex> lock(mu());
  park_locked(lock);
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE fn, void* param, DWORD flags, DWORD* id) {
  register_own_kinds();
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto t = std::make_shared<Thread>();
  t->id = g_next_id.fetch_add(1);
  t->suspend = (flags & CREATE_SUSPENDED) ? 1 : 0;
  // The thread's lambda keeps its own reference, so closing the handle does not disturb a running
  // thread.
  HANDLE h = handle_insert(kHandleThread, t);
  try {
    std::thread([t, fn, param] {
      t_self = t;
      t_id = t->id;
      // A thread created with CREATE_SUSPENDED stops here, before fn, until ResumeThread.
      thread_park_point();
      DWORD rc = fn(param);
      {
        std::lock_guard<std::mutex> lock(mu());
        t->ended = true;
        t->exit = rc;
      }
      cv().notify_all();
    }).detach();
  } catch (...) {
    handle_erase(h, kHandleThread);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (id) *id = t->id;
  return h;
}

KOV_EXPORT DWORD SuspendThread(HANDLE h) {
  auto t = handle_get<Thread>(h, kHandleThread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(mu());
  // Returns the count before the call. The target is not stopped at once: it runs on until its
  // next wait or park point.
  return static_cast<DWORD>(t->suspend++);
}

KOV_EXPORT DWORD ResumeThread(HANDLE h) {
  auto t = handle_get<Thread>(h, kHandleThread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD prev;
  {
    std::lock_guard<std::mutex> lock(mu());
    prev = static_cast<DWORD>(t->suspend);
    // A thread created suspended gives 1 and may run; a further call gives 0 and leaves the count
    // at 0.
    if (t->suspend > 0) --t->suspend;
  }
  cv().notify_all();
  return prev;
}

KOV_EXPORT BOOL GetExitCodeThread(HANDLE h, DWORD* code) {
  auto t = handle_get<Thread>(h, kHandleThread);
  if (!t || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu());
  *code = t->ended ? t->exit : STILL_ACTIVE;
  return TRUE;
}

KOV_EXPORT DWORD GetCurrentThreadId() {
  // Threads not made by CreateThread take a number from the same counter at their first call and
  // keep it.
  if (!t_id) t_id = g_next_id.fetch_add(1);
  return t_id;
}

KOV_EXPORT HANDLE CreateEventA(void*, BOOL manual, BOOL initial, LPCSTR name) {
  register_own_kinds();
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  auto e = std::make_shared<Event>();
  e->manual = manual != FALSE;
  e->state = initial != FALSE;
  return handle_insert(kHandleEvent, e);
}

static BOOL set_event(HANDLE h, bool state) {
  auto e = handle_get<Event>(h, kHandleEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(mu());
    // Setting an event twice writes to the descriptor once, which keeps its counter at 0 or 1.
    if (e->state != state) {
      e->state = state;
      e->show();
    }
  }
  // Clearing an event cannot satisfy a wait, so only setting one wakes the waiters.
  if (state) cv().notify_all();
  return TRUE;
}

KOV_EXPORT BOOL SetEvent(HANDLE h) { return set_event(h, true); }
KOV_EXPORT BOOL ResetEvent(HANDLE h) { return set_event(h, false); }

KOV_EXPORT DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return wait_many(1, &h, false, ms); }

KOV_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD ms) {
  return wait_many(count, handles, wait_all != FALSE, ms);
}

int kovplat::event_fd(HANDLE h) {
  auto e = handle_get<Event>(h, kHandleEvent);
  if (!e) return -1;
  std::lock_guard<std::mutex> lock(mu());
  if (e->fd < 0) {
    e->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Copies the present state, so an event set earlier is readable at once. The Event owns the
    // descriptor and closes it, so callers must not.
    e->show();
  }
  return e->fd;
}

namespace {
std::atomic<std::int64_t (*)()> g_device_poll{nullptr};
}  // namespace

void kovplat::set_device_poll(std::int64_t (*poll)()) { g_device_poll.store(poll); }

std::int64_t kovplat::device_poll() {
  // The pointer is loaded once, so a hook removed by another thread between test and call cannot
  // lead to a null call.
  auto f = g_device_poll.load();
  return f ? f() : -1;
}

namespace {
std::atomic<int (*)()> g_wake_fd{nullptr};
std::atomic<bool (*)()> g_wake_came{nullptr};
std::atomic<std::int64_t (*)()> g_wake_timer{nullptr};
}  // namespace

void kovplat::set_thread_wake(const ThreadWake& wake) {
  g_wake_fd.store(wake.fd);
  g_wake_came.store(wake.came);
  g_wake_timer.store(wake.timer_due);
}

int kovplat::thread_wake_fd() {
  auto f = g_wake_fd.load();
  return f ? f() : -1;
}

bool kovplat::thread_wake_came() {
  auto f = g_wake_came.load();
  return f && f();
}

std::int64_t kovplat::thread_wake_timer_due() {
  auto f = g_wake_timer.load();
  return f ? f() : -1;
}

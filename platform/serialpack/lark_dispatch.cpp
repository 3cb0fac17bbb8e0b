// TLarkComPort's dispatcher: the triggers and the thread that calls the
// event handler. Waits and timers run on the platform clock, so a session
// runs under the virtual clock as it does on the real one.
#include "lark_comport.h"

#include <algorithm>

namespace {
// Counts triggers of every kind together; RemoveTrigger gives a slot back, but ids come from
// next_trigger_ and are not handed out again with it.
constexpr int kMaxTriggers = 32;
constexpr int kTrigData = 1, kTrigTimer = 2, kTrigStatus = 3;

std::int64_t Now() { return static_cast<std::int64_t>(GetTickCount64()); }
}  // namespace

int TLarkCustomComPort::AddDataTrigger(int length) {
  std::lock_guard<std::mutex> lock(mu_);
  if (triggers_.size() >= kMaxTriggers) return ecNoMoreTriggers;
  Trigger t;
  t.id = next_trigger_++;
  // A data trigger is live at once. Timer and status triggers fire only after their Set call arms
  // them.
  t.kind = kTrigData;
  t.length = std::max(1, length);
  t.active = true;
  triggers_.push_back(t);
  return t.id;
}

int TLarkCustomComPort::AddTimerTrigger() {
  std::lock_guard<std::mutex> lock(mu_);
  if (triggers_.size() >= kMaxTriggers) return ecNoMoreTriggers;
  Trigger t;
  t.id = next_trigger_++;
  t.kind = kTrigTimer;
  triggers_.push_back(t);
  return t.id;
}

int TLarkCustomComPort::AddStatusTrigger(TStatusKind kind) {
  std::lock_guard<std::mutex> lock(mu_);
  if (triggers_.size() >= kMaxTriggers) return ecNoMoreTriggers;
  Trigger t;
  t.id = next_trigger_++;
  t.kind = kTrigStatus;
  t.status = kind;
  triggers_.push_back(t);
  return t.id;
}

// Arms, re-arms or switches off a timer. The due time is absolute, so a second call restarts the
// wait from now; negative ticks count as 0. The id of a trigger of another kind gives
// ecBadTriggerHandle.
int TLarkCustomComPort::SetTimerTrigger(int trigger, std::int64_t ticks, bool activate) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& t : triggers_)
    if (t.id == trigger && t.kind == kTrigTimer) {
      t.active = activate;
      t.due = Now() + LarkTicksToMs(std::max<std::int64_t>(0, ticks));
      return 0;
    }
  return ecBadTriggerHandle;
}

int TLarkCustomComPort::SetStatusTrigger(int trigger, int value, bool activate) {
  DWORD lines = 0;
  if (handle_) GetCommModemStatus(handle_, &lines);
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& t : triggers_)
    if (t.id == trigger && t.kind == kTrigStatus) {
      t.active = activate;
      t.value = value;
      // The line state at arming is the baseline: a later change is found against it. With 0x10
      // here, 0x30 later and value 0x20, the XOR is 0x20 and the trigger hits.
      t.last_lines = lines;
      return 0;
    }
  return ecBadTriggerHandle;
}

int TLarkCustomComPort::RemoveTrigger(int trigger) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(triggers_.begin(), triggers_.end(), [&](const Trigger& t) { return t.id == trigger; });
  if (it == triggers_.end()) return ecBadTriggerHandle;
  triggers_.erase(it);
  return 0;
}

int TLarkCustomComPort::RegisterEventHandler(TTriggerHandler handler) {
  if (!handle_) return ecPortNotOpen;
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
  return 0;
}

// Does not wait for a call already under way, which runs on its own copy of the handler. Later
// events are still taken, with nobody called.
void TLarkCustomComPort::DeregisterEventHandler() {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = nullptr;
}

// Messages leave in the order they were posted, ahead of all triggers. Nothing wakes the thread,
// so an idle dispatcher sees one after its current sleep. A msg of 0 would be dropped, since
// DispatchOnce reads 0 as nothing found.
void TLarkCustomComPort::PostToDispatcher(unsigned msg, std::intptr_t value) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back(Queued{msg, value});
}

bool TLarkCustomComPort::InDispatcher() const { return std::this_thread::get_id() == thread_id_; }

// The wait until the next timer is due (at most 5 ms, so input and status
// changes are seen soon).
std::int64_t TLarkCustomComPort::NextWaitMs() {
  std::lock_guard<std::mutex> lock(mu_);
  std::int64_t wait = 5;
  std::int64_t now = Now();
  // A timer due in 3 ms gives 3, one due in 200 ms leaves 5. An overdue one gives 1, so Run never
  // sleeps for zero or a negative time.
  for (const auto& t : triggers_)
    if (t.kind == kTrigTimer && t.active) wait = std::min(wait, std::max<std::int64_t>(1, t.due - now));
  return wait;
}

// Finds one event that is due and hands it to the handler; false when none was.
bool TLarkCustomComPort::DispatchOnce() {
  unsigned msg = 0;
  int id = 0;
  std::intptr_t value = 0;
  TTriggerHandler handler;
  int avail = InBuffUsed();
  std::uint64_t total = consumed_ + static_cast<std::uint64_t>(avail);
  int out_used = OutQueue();
  DWORD lines = 0;
  if (handle_) GetCommModemStatus(handle_, &lines);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Copied under the lock and called after it is released: the handler may then add, set or
    // remove triggers, which take the same non-recursive mutex.
    handler = handler_;
    if (!queue_.empty()) {
      msg = queue_.front().msg;
      value = queue_.front().value;
      queue_.pop_front();
    } else {
      std::int64_t now = Now();
      // The first trigger in list order that is due wins; the others wait for the next pass.
      for (auto& t : triggers_) {
        if (!t.active) continue;
        // Enough input alone is not an event, the total must also have moved. With one unread byte
        // the total is 1 and fires once; a second byte makes it 2 and fires again.
        if (t.kind == kTrigData && avail >= t.length && total != last_total_) {
          msg = lkTriggerAvail;
        } else if (t.kind == kTrigTimer && now >= t.due) {
          msg = lkTriggerTimer;
          // Disarmed before the handler runs, so a handler that sets the timer again keeps its new
          // setting.
          t.active = false;
        } else if (t.kind == kTrigStatus) {
          // With OutSize 8192 and 100 bytes queued, 8092 are free, which meets a stOutFree value
          // of 4096. stOutUsed hits when the queue has drained to the value or below.
          bool hit = t.status == stOutFree   ? OutSize - out_used >= t.value
                     : t.status == stOutUsed ? out_used <= t.value
                                             : ((lines ^ t.last_lines) & static_cast<DWORD>(t.value)) != 0;
          if (!hit) continue;
          msg = lkTriggerStatus;
          t.active = false;
        }
        if (msg) {
          id = t.id;
          break;
        }
      }
    }
  }
  if (!msg) return false;
  if (Logging) LogLine("event " + std::to_string(msg) + " trigger " + std::to_string(id));
  if (handler) handler(msg, id, value);
  // Bytes that came while the handler ran are new for the next event.
  if (msg == lkTriggerAvail) last_total_ = total;
  return true;
}

void TLarkCustomComPort::Run() {
  // Set before the first dispatch, because InDispatcher compares against it from inside the
  // handler.
  thread_id_ = std::this_thread::get_id();
  while (!stop_) {
    // Sleeps only when nothing was due, so waiting events follow one another without a pause.
    // stop_ is looked at between events, never during a handler.
    if (!DispatchOnce()) Sleep(static_cast<DWORD>(NextWaitMs()));
  }
}

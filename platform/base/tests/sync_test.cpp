// Threads, events and waits: reset kinds, several handles at once, thread
// ends and exit codes, suspension at the next wait, and timed waits on the
// virtual clock.
#include "win32.h"
#include "base/clock.h"
#include "kovtestfix.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

struct Loop {
  HANDLE go = 0, stop = 0;
  std::atomic<int> rounds{0};
};

// Counts a round for every go signal until stop is signalled; returns 7.
DWORD loop_proc(void* p) {
  auto* l = static_cast<Loop*>(p);
  const HANDLE h[2] = {l->stop, l->go};
  for (;;) {
    DWORD r = WaitForMultipleObjects(2, h, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1) return r == WAIT_OBJECT_0 ? 7 : 99;
    ++l->rounds;
  }
}

}  // namespace

TEST(Sync, EventsResetAsCreated) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoev = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, 0u);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // An auto-reset event ends one wait only.
  EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  // The lowest signalled index wins; wait-all needs every one.
  SetEvent(autoev);
  const HANDLE both[2] = {autoev, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  ResetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  // What cannot be waited on fails.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(12345), 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), 0u);
  CloseHandle(manual);
  CloseHandle(autoev);
}

TEST(Sync, ThreadRunsSuspendsAtItsWaitAndEnds) {
  Loop l;
  l.go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  l.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, loop_proc, &l, 0, &id);
  ASSERT_NE(t, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  SetEvent(l.go);
  ASSERT_TRUE(kovtest::wait_until([&] { return l.rounds == 1; }));
  // Suspended, the thread takes the signal but does not go on with it.
  EXPECT_EQ(SuspendThread(t), 0u);
  EXPECT_EQ(SuspendThread(t), 1u);
  SetEvent(l.go);
  EXPECT_FALSE(kovtest::wait_until([&] { return l.rounds == 2; }, 100));
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_FALSE(kovtest::wait_until([&] { return l.rounds == 2; }, 50));
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_TRUE(kovtest::wait_until([&] { return l.rounds == 2; }));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  SetEvent(l.stop);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(t);
  EXPECT_EQ(GetExitCodeThread(t, &code), FALSE);
  CloseHandle(l.go);
  CloseHandle(l.stop);
}

TEST(Sync, CreatedSuspendedStartsOnResume) {
  Loop l;
  l.go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  l.stop = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, loop_proc, &l, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  ResumeThread(t);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  CloseHandle(t);
  CloseHandle(l.go);
  CloseHandle(l.stop);
}

TEST(Sync, TimedWaitsOnTheVirtualClock) {
  kovtest::VirtualClock clock;
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Nothing signals: the clock jumps by the whole wait.
  DWORD t0 = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(ev, 60000), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount() - t0, 60000u);
  // Another thread's signal ends the wait without moving the clock.
  Loop l;
  l.stop = ev;
  l.go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
    SetEvent(static_cast<Loop*>(p)->stop);
    return 0;
  }, &l, 0, nullptr);
  t0 = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(ev, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
  EXPECT_LT(GetTickCount() - t0, 60000u);
  CloseHandle(t);
  CloseHandle(l.go);
  CloseHandle(ev);
}

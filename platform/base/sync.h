// Threads, events and the waits on them, on the platform clock. One wait
// serves every waitable kind: events and threads here, processes (shell) and
// change notifications (fs) register their test with wait_register_kind.
//
// Suspending a thread parks it at its next platform wait or Sleep (Linux
// cannot stop a thread at an arbitrary point safely); a wait that ends while
// its thread is suspended returns only after the thread is resumed.
//
// On the virtual clock a timed wait gives the other threads up to a second of
// real time to signal; when nothing comes, the clock jumps ahead by the whole
// wait and the wait times out.
#pragma once

#include "base.h"

#include <cstdint>

#define WAIT_OBJECT_0 0x00000000
#define WAIT_FAILED 0xFFFFFFFF
#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004
#define MAXIMUM_WAIT_OBJECTS 64
#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif

typedef DWORD (*LPTHREAD_START_ROUTINE)(void* param);

// Threads. Security attributes and stack size are not used. The thread runs
// detached: closing its handle leaves it running.
KOV_EXPORT HANDLE CreateThread(void* attributes, SIZE_T stack, LPTHREAD_START_ROUTINE fn, void* param, DWORD flags,
                               DWORD* id);
// Previous suspend count; (DWORD)-1 for a handle that is not a thread.
KOV_EXPORT DWORD SuspendThread(HANDLE thread);
KOV_EXPORT DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its procedure's result.
KOV_EXPORT BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
KOV_EXPORT DWORD GetCurrentThreadId();

// Events (unnamed; a name is refused with ERROR_NOT_SUPPORTED).
KOV_EXPORT HANDLE CreateEventA(void* attributes, BOOL manual_reset, BOOL initial, LPCSTR name);
KOV_EXPORT BOOL SetEvent(HANDLE event);
KOV_EXPORT BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED (a handle that cannot
// be waited on). An auto-reset event that ends a wait is reset by it.
KOV_EXPORT DWORD WaitForSingleObject(HANDLE h, DWORD ms);
KOV_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD ms);

namespace kovplat {

// A kind of handle that the waits accept. signaled() is called with the
// waits' lock held; consume() when the handle ends a wait. A polled kind is
// tested every few milliseconds; other kinds call wait_wake() when they may
// have become signalled.
struct WaitKind {
  bool (*signaled)(HANDLE h);
  void (*consume)(HANDLE h);
  bool polled;
};
void wait_register_kind(int kind, WaitKind k);
void wait_wake();
// Where a suspended thread stops (the waits and Sleep call it).
void thread_park_point();

// What a thread that sleeps on a device (a port wait) needs of its message
// queue to wake for it: the window area, above this one, registers its
// queue's calls here when it is loaded; without it there are no messages to
// wait for. fd: a descriptor that turns readable when a message comes (-1:
// none); came: true when a message came since the thread last looked (the
// flag is taken); timer_due: the tick count of the thread's next timer, -1
// when it has none.
struct ThreadWake {
  int (*fd)();
  bool (*came)();
  std::int64_t (*timer_due)();
};
void set_thread_wake(const ThreadWake& wake);

// A descriptor that is readable while the event is set (made at the first
// call, closed with the event), for a thread that sleeps in poll(2) on a
// device and an event at once; -1 for a handle that is no event. Reading it
// does not reset the event: a wait on the event does.
int event_fd(HANDLE event);

// Devices that finish work at times of the platform clock with no thread of
// their own (the wave devices' file stand-ins) register here what a device
// wait calls at each look: it finishes the work that is due (setting events,
// posting notices) and answers the clock time (clock_now_ms) of the next, -1
// when none is pending.
void set_device_poll(std::int64_t (*poll)());
std::int64_t device_poll();
int thread_wake_fd();
bool thread_wake_came();
std::int64_t thread_wake_timer_due();

}  // namespace kovplat

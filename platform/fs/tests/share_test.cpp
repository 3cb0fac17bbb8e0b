#include "win32.h"
#include "kovtestfix.h"
#include "fs/fs.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kovtest::Child;
using kovtest::Gate;
using kovtest::TempRoot;

namespace {

constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE open_with(DWORD access, DWORD share, DWORD disp = OPEN_EXISTING) {
  return CreateFile("C:\\DATA\\KOVFAX.QUE", access, share, nullptr, disp, 0, 0);
}

// The child's part: opens the file with share, signals opened, holds the
// file until done, then closes it (exit 1: the open was refused, 2: done
// never came).
std::function<int()> hold_open(DWORD share, Gate& opened, Gate& done) {
  return [share, &opened, &done] {
    HANDLE h = open_with(RW, share);
    if (h == INVALID_HANDLE_VALUE) return 1;
    opened.signal();
    if (!done.wait()) return 2;
    CloseHandle(h);
    return 0;
  };
}

}  // namespace

// The second open against the first, in one process: each row is
// (first access, first share, second access, second share, second allowed).
TEST(ShareModes, TableOfConflictsWithinOneProcess) {
  TempRoot root;
  root.write("c/DATA/KOVFAX.QUE", "queue");
  struct Case {
    DWORD a1, s1, a2, s2;
    bool ok;
  } cases[] = {
      {RW, 0, GENERIC_READ, SHARE_ALL, false},
      {RW, SHARE_ALL, RW, SHARE_ALL, true},
      {RW, SHARE_ALL, RW, 0, false},  // the second would deny what the first holds
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, SHARE_ALL, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // would deny the writer
      {RW, 0, 0, SHARE_ALL, true},  // attributes-only opens take no part
  };
  for (const auto& c : cases) {
    HANDLE a = open_with(c.a1, c.s1);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE b = open_with(c.a2, c.s2);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.ok) << c.a1 << "/" << c.s1 << " then " << c.a2 << "/" << c.s2;
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(a);
  }
  // Once the holder closes, the file opens again.
  HANDLE a = open_with(RW, 0);
  CloseHandle(a);
  HANDLE b = open_with(RW, 0);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
}

TEST(ShareModes, ExclusiveOpenInAnotherProcessBlocksTruncateDeleteAndMove) {
  TempRoot root;
  root.write("c/DATA/KOVFAX.QUE", "queue records");
  Gate opened, done;
  Child child(hold_open(0, opened, done));
  ASSERT_TRUE(opened.wait());
  EXPECT_EQ(open_with(GENERIC_READ, SHARE_ALL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // A refused CREATE_ALWAYS leaves the file whole.
  EXPECT_EQ(open_with(RW, SHARE_ALL, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(root.read("c/DATA/KOVFAX.QUE"), "queue records");
  EXPECT_FALSE(DeleteFile("C:\\DATA\\KOVFAX.QUE"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFile("C:\\DATA\\KOVFAX.QUE", "C:\\DATA\\OTHER"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  done.signal();
  EXPECT_EQ(child.wait(), 0);
  HANDLE h = open_with(RW, 0);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(ShareModes, SharedOpensInTwoProcessesBothSucceed) {
  TempRoot root;
  root.write("c/DATA/KOVFAX.QUE", "q");
  Gate opened, done;
  Child child(hold_open(SHARE_ALL, opened, done));
  ASSERT_TRUE(opened.wait());
  HANDLE h = open_with(RW, SHARE_ALL);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // An exclusive open is refused while either holds the file.
  EXPECT_EQ(CreateFile("C:\\DATA\\KOVFAX.QUE", RW, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
  CloseHandle(h);
  done.signal();
  EXPECT_EQ(child.wait(), 0);
}

TEST(ShareModes, ThreadsRacingForAnExclusiveOpenGetItOnce) {
  TempRoot root;
  root.write("c/DATA/KOVFAX.QUE", "q");
  constexpr int kThreads = 8;
  std::atomic<int> winners{0};
  std::vector<HANDLE> got(kThreads, INVALID_HANDLE_VALUE);
  std::vector<std::thread> ts;
  for (int i = 0; i < kThreads; ++i)
    ts.emplace_back([&, i] {
      got[i] = open_with(RW, 0);
      if (got[i] != INVALID_HANDLE_VALUE) ++winners;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(winners.load(), 1);
  for (HANDLE h : got)
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// The guard around an open's test and take is the installation's: while a
// program of one installation is inside it, opens of that installation wait
// and those of another installation (a test beside it) go on.
TEST(ShareModes, AGuardHeldInOneInstallationHoldsUpOnlyItsOwnOpens) {
  TempRoot mine;
  mine.write("c/DATA/KOVFAX.QUE", "q");
  Gate inside, leave;
  Child holder([&] {
    struct Hold {
      Gate &inside, &leave;
      bool left = false;
    } hold{inside, leave};
    kovplat::with_share_guard(
        [](void* arg) {
          auto* h = static_cast<Hold*>(arg);
          h->inside.signal();
          h->left = h->leave.wait();
        },
        &hold);
    return hold.left ? 0 : 2;
  });
  ASSERT_TRUE(inside.wait());
  {
    TempRoot other;
    other.write("c/DATA/KOVFAX.QUE", "q");
    std::atomic<bool> opened{false};
    std::thread t([&] {
      HANDLE h = open_with(RW, 0);
      opened = h != INVALID_HANDLE_VALUE;
      if (opened) CloseHandle(h);
    });
    EXPECT_TRUE(kovtest::wait_until([&] { return opened.load(); }, 10000)) << "another installation waited";
    if (!opened) leave.signal();
    t.join();
  }
  // This installation's open waits until the holder leaves.
  std::atomic<bool> done{false};
  std::thread t([&] {
    HANDLE h = open_with(RW, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load());
  leave.signal();
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(holder.wait(), 0);
}

// A FIFO that no program writes, opened for reading (a WAVE file a user
// picked that is a pipe): the open does not wait for a writer with the
// installation's guard held, so another program's opens go on; the read
// finds the end at once.
TEST(ShareModes, AFifoWithoutAWriterHoldsUpNoOpen) {
  TempRoot root;
  root.write("c/DATA/KOVFAX.QUE", "q");
  const std::string fifo = root.path() + "/c/DATA/PIPE.WAV";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Gate opening;
  Child reader([&] {
    opening.signal();
    HANDLE h = CreateFile("C:\\DATA\\PIPE.WAV", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return 1;
    char buf[16];
    DWORD got = 99;
    const BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    return ok && got == 0 ? 0 : 3;
  });
  ASSERT_TRUE(opening.wait());
  std::atomic<bool> opened{false};
  std::thread t([&] {
    HANDLE h = open_with(RW, 0);
    opened = h != INVALID_HANDLE_VALUE;
    if (opened) CloseHandle(h);
  });
  const bool went_on = kovtest::wait_until([&] { return opened.load(); }, 10000);
  const int status = reader.wait(10000);
  if (!went_on) {
    // Let the stuck reader and this open go.
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w >= 0) close(w);
  }
  t.join();
  EXPECT_TRUE(went_on) << "an open of the installation waited for the FIFO's writer";
  EXPECT_EQ(status, 0) << "the FIFO's open waited for a writer";
}

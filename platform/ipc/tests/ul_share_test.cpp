// KOVUL's inter-program messages and shared blocks between two programs: the
// main program finds the other one's window by program id, broadcasts to the
// suite's class, and both hand each other blocks by atom.
#include "kovul.h"
#include "kovtestfix.h"
#include "peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

WPARAM g_reply = 0xFFFF;
int g_own_broadcasts = 0;

LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 11) {
    g_reply = wp;
    return 0;
  }
  if (m == WM_USER + 10) {
    ++g_own_broadcasts;  // our class carries the suite's value too
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

using peertest::Peer;
constexpr const char* kPeerName = "ul_share_peer";

using kovtest::pump_until;

class Share : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HWND main = 0;
  void SetUp() override {
    ASSERT_TRUE(SetCurrentDirectory("C:\\WINDOWS\\TEMP"));
    ASSERT_EQ(UL_open(&ctx), 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.cbClsExtra = 4;
    wc.cbWndExtra = 8;
    wc.lpszClassName = "KOVSHAREMAIN";
    RegisterClassA(&wc);
    main = CreateWindowA("KOVSHAREMAIN", "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    ASSERT_TRUE(main);
    SetClassLongA(main, 0, UL_SUITECLASS);
    UL_sethandle(ctx, main, ULSLOT_MAINWND);
    ASSERT_EQ(UL_programset(ctx, 1001), 0);
  }
  void TearDown() override {
    DestroyWindow(main);
    UL_close(ctx);
  }
};

TEST_F(Share, TwoProgramsFindEachOtherPostAndHandOverBlocks) {
  EXPECT_EQ(GetWindowLongA(main, 0), 1001);
  Peer peer(kPeerName);
  ASSERT_GT(peer.pid, 0) << peertest::peer_path(kPeerName);
  HWND other = 0;
  ASSERT_EQ(UL_programgethwnd(ctx, 4711, &other, 10), 0);
  ASSERT_TRUE(other);
  HWND again = 0;
  EXPECT_EQ(UL_programcheck(ctx, 4711, &again), 0);
  EXPECT_EQ(again, other);
  EXPECT_EQ(UL_programcheck(ctx, 1001, &again), 0);
  EXPECT_EQ(again, main);
  EXPECT_EQ(UL_programcheck(ctx, 9999, &again), 0);
  EXPECT_EQ(again, 0u);

  // Our block, named by an atom, broadcast to every window of the suite.
  void* p = nullptr;
  ATOM atom = 0;
  HANDLE map = 0;
  ASSERT_EQ(UL_mallocshare(ctx, &p, 256, &atom, &map), 0);
  char text[100];
  ASSERT_EQ(GlobalGetAtomNameA(atom, text, sizeof text), 83u);
  std::string t(text);
  EXPECT_EQ(t.substr(0, 3), "KOV");
  EXPECT_EQ(t.substr(80), "256");
  std::string name = t.substr(0, t.find(' '));
  EXPECT_EQ(t.find_first_not_of(' ', name.size()), 80u);  // blanks up to 80
  EXPECT_TRUE(root.exists("c/WINDOWS/TEMP/" + name));      // the file that gave the name
  std::strcpy(static_cast<char*>(p), "hello peer");
  g_reply = 0xFFFF;
  g_own_broadcasts = 0;
  ASSERT_EQ(UL_broadcast(ctx, WM_USER + 10, atom), 0);
  ASSERT_TRUE(pump_until([] { return g_reply != 0xFFFF; }, 10000));
  EXPECT_EQ(g_reply, 0u);  // the peer's UL_getsharepointer result
  EXPECT_STREQ(static_cast<char*>(p) + 128, "HELLO PEER");
  EXPECT_EQ(g_own_broadcasts, 1);
  EXPECT_EQ(UL_freeshare(map, p, atom), 0);
  EXPECT_FALSE(root.exists("c/WINDOWS/TEMP/" + name));
  void* q = nullptr;
  HANDLE m2 = 0;
  EXPECT_EQ(UL_getsharepointer(ctx, atom, &q, &m2), ULERR_SHARENOATOM);

  // The peer's block, handed to us as the answer of a sent message.
  ATOM theirs = static_cast<ATOM>(SendMessageA(other, WM_USER + 12, 0, 0));
  ASSERT_NE(theirs, 0);
  ASSERT_EQ(UL_getsharepointer(ctx, theirs, &q, &m2), 0);
  EXPECT_STREQ(static_cast<char*>(q), "from peer");
  EXPECT_EQ(UL_freesharepointer(m2, q), 0);
  EXPECT_EQ(SendMessageA(other, WM_USER + 13, 0, 0), 1);
  EXPECT_EQ(UL_getsharepointer(ctx, theirs, &q, &m2), ULERR_SHARENOATOM);

  // Class messages: class id 0 reaches nobody; the suite's value reaches the peer.
  EXPECT_EQ(UL_postclassmsg(ctx, 0, WM_USER + 14, 100, 0), 0);
  EXPECT_EQ(UL_postclassmsg(ctx, UL_SUITECLASS, WM_USER + 14, 7, 0), 0);
  EXPECT_EQ(UL_postwindowmsg(ctx, 4711, WM_USER + 14, 3, 0), 0);
  EXPECT_EQ(UL_postwindowmsg(ctx, 0, WM_USER + 14, 1000, 0), 0);
  EXPECT_EQ(SendMessageA(other, WM_USER + 15, 0, 0), 1);
  EXPECT_EQ(GetWindowLongA(other, 4), 10);

  PostMessageA(other, WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.wait(10000), 0);
  EXPECT_EQ(UL_programcheck(ctx, 4711, &again), 0);
  EXPECT_EQ(again, 0u);
}

TEST_F(Share, AtomsThatNameNoUsableBlockAreRefused) {
  void* q = nullptr;
  HANDLE m = 0;
  EXPECT_EQ(UL_getsharepointer(ctx, 0xC7FF, &q, &m), ULERR_SHARENOATOM);  // names no atom
  ATOM none = GlobalAddAtomA("KOVNONE.TMP                                                                     64");
  EXPECT_EQ(UL_getsharepointer(ctx, none, &q, &m), ULERR_SHAREOPEN);
  GlobalDeleteAtom(none);
  // A size in the atom larger than the block, or no number at all, is refused.
  void* p = nullptr;
  ATOM good = 0;
  HANDLE map = 0;
  ASSERT_EQ(UL_mallocshare(ctx, &p, 64, &good, &map), 0);
  char text[100];
  GlobalGetAtomNameA(good, text, sizeof text);
  std::string base = std::string(text).substr(0, 80);
  for (const char* size : {"100000", "", "12x", "4294967296"}) {
    ATOM bad = GlobalAddAtomA((base + size).c_str());
    ASSERT_NE(bad, 0);
    EXPECT_EQ(UL_getsharepointer(ctx, bad, &q, &m), ULERR_SHAREMAP) << size;
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(m, 0u);
    GlobalDeleteAtom(bad);
  }
  ASSERT_EQ(UL_getsharepointer(ctx, good, &q, &m), 0);  // the true size fits
  UL_freesharepointer(m, q);
  UL_freeshare(map, p, good);
}

TEST_F(Share, FindingAProgramWaitsHalfASecondBetweenLooks) {
  kovtest::VirtualClock clock;
  DWORD t0 = GetTickCount();
  HWND w = 1;
  EXPECT_EQ(UL_programgethwnd(ctx, 31337, &w, 0), ULERR_NOTASK);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(GetTickCount() - t0, 500u);  // one look, half a second, one more look
  t0 = GetTickCount();
  EXPECT_EQ(UL_programgethwnd(ctx, 31337, &w, 2), ULERR_NOTASK);
  EXPECT_EQ(GetTickCount() - t0, 2500u);
  EXPECT_EQ(UL_programgethwnd(ctx, 1001, &w, 2), 0);
  EXPECT_EQ(w, main);
}

}  // namespace

namespace {

TEST_F(Share, FreeingABlockDeletesOnlyAPlainFileName) {
  // An atom from another program that names a file in another folder: the
  // atom goes, the file stays.
  root.write("c/victim.txt", "keep me");
  ATOM a = GlobalAddAtomA("..\\..\\victim.txt                                                               16");
  ASSERT_NE(a, 0);
  EXPECT_EQ(UL_freeshare(0, nullptr, a), 0);
  EXPECT_TRUE(root.exists("c/victim.txt"));
  EXPECT_EQ(GlobalGetAtomNameA(a, nullptr, 0), 0u);
}

}  // namespace

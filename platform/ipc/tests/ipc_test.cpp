// Between processes: global atoms, named file mappings, and a second program
// whose top-level window is found, read, posted and sent to.
#include "win32.h"
#include "kovtestfix.h"
#include "peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Atoms, GlobalAtomsCountReferencesAndIgnoreCase) {
  kovtest::TempRoot root;
  ATOM a = GlobalAddAtomA("KOV12345.TMP        42");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomA("kov12345.tmp        42"), a);  // same name, another reference
  EXPECT_EQ(GlobalFindAtomA("KOV12345.TMP        42"), a);
  char buf[100];
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 22u);
  EXPECT_STREQ(buf, "KOV12345.TMP        42");
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, 5), 4u);  // cut to the buffer
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("KOV12345.TMP        42"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("KOV12345.TMP        42"), 0);
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 0u);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // an atom that is gone
  // Integer atoms need no table.
  EXPECT_EQ(GlobalAddAtomA("#123"), 123);
  EXPECT_EQ(GlobalGetAtomNameA(123, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "#123");
  // Names that cannot be atoms.
  EXPECT_EQ(GlobalAddAtomA(""), 0);
  EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
  EXPECT_EQ(GlobalAddAtomA("two\nlines"), 0);
  // Local atoms are the process's own.
  ATOM l = AddAtomA("local name");
  EXPECT_EQ(FindAtomA("LOCAL NAME"), l);
  EXPECT_EQ(GlobalFindAtomA("local name"), 0);
  EXPECT_EQ(DeleteAtom(l), 0);
}

// The global atoms' table is changed only under its lock, whatever signals
// come meanwhile: a storm of SIGALRM (a handler without SA_RESTART) cut the
// wait for the lock short, and the atom was added while another process
// held the table. Here the test holds it; the child adds an atom under the
// storm and finds the mark the test leaves only just before it lets go.
TEST(Atoms, TheTableIsChangedOnlyUnderItsLockWhateverSignalsCome) {
  kovtest::TempRoot root;
  ATOM keep = GlobalAddAtomA("the table exists");
  const std::string table = kovplat::ipc_runtime_dir() + "/atoms", mark = root.host("let-go");
  const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  kovtest::Child child([&] {
    ATOM a;
    {
      kovtest::SignalStorm storm;
      a = GlobalAddAtomA("added under signals");
    }
    if (!a) return 2;
    return ::access(mark.c_str(), F_OK) == 0 ? 0 : 1;
  });
  // Time for the child to reach the lock (a child slower than this only
  // makes the test weaker, never wrong).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kovtest::write_file(mark, "1");
  ::flock(fd, LOCK_UN);
  ::close(fd);
  EXPECT_EQ(child.wait(20000), 0) << "1: the atom was added while the table was held";
  EXPECT_NE(GlobalFindAtomA("added under signals"), 0);
  GlobalDeleteAtom(GlobalFindAtomA("added under signals"));
  GlobalDeleteAtom(keep);
}

TEST(Mappings, NamedBlocksAreSharedAndVanishWithTheirLastHolder) {
  kovtest::TempRoot root;
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, "KOVTEST.TMP");
  ASSERT_TRUE(m);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p[4999], 0);  // zero-filled
  std::strcpy(p, "hello");
  // A second create of the name opens the same block.
  HANDLE m2 = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, "KOVTEST.TMP");
  ASSERT_TRUE(m2);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // An all-access view is the block itself, not a private copy.
  auto* all = static_cast<char*>(MapViewOfFile(m2, FILE_MAP_ALL_ACCESS, 0, 0, 5000));
  ASSERT_TRUE(all);
  EXPECT_STREQ(all, "hello");
  all[10] = 'x';
  EXPECT_EQ(p[10], 'x');
  EXPECT_TRUE(UnmapViewOfFile(all));
  HANDLE o = OpenFileMappingA(FILE_MAP_READ, FALSE, "KOVTEST.TMP");
  ASSERT_TRUE(o);
  auto* q = static_cast<const char*>(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 5000));
  ASSERT_TRUE(q);
  EXPECT_STREQ(q, "hello");
  EXPECT_EQ(MapViewOfFile(o, FILE_MAP_WRITE, 0, 0, 0), nullptr);  // opened for reading only
  EXPECT_EQ(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 5001), nullptr);  // past the end
  // Only the user may open the block's backing file.
  struct stat st {};
  std::string file = kovplat::ipc_runtime_dir() + "/maps/KOVTEST.TMP";
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  struct stat dst {};
  ::stat(kovplat::ipc_runtime_dir().c_str(), &dst);
  EXPECT_EQ(dst.st_mode & 077, 0u);
  // The view keeps the block while the handles go.
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_TRUE(CloseHandle(m2));
  EXPECT_TRUE(CloseHandle(o));
  EXPECT_STREQ(q, "hello");
  EXPECT_TRUE(UnmapViewOfFile(q));
  EXPECT_TRUE(UnmapViewOfFile(p));
  EXPECT_FALSE(UnmapViewOfFile(p));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "KOVTEST.TMP"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(::stat(file.c_str(), &st), 0);
  // Bad requests.
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "ZERO"), 0u);
  EXPECT_EQ(MapViewOfFile(0x1234, FILE_MAP_READ, 0, 0, 0), nullptr);
}

TEST(Mutexes, ANameLivesWhileAHandleHoldsIt) {
  kovtest::TempRoot root;
  HANDLE a = CreateMutexA(nullptr, TRUE, "PAPERLARK.EXE");
  ASSERT_TRUE(a);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, TRUE, "paperlark.exe");
  ASSERT_TRUE(b);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutexA(nullptr, FALSE, "OTHER");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_FALSE(ReleaseMutex(a));
  EXPECT_FALSE(ReleaseMutex(b));
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(other);
  HANDLE c = CreateMutexA(nullptr, FALSE, "PAPERLARK.EXE");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(c);
  EXPECT_FALSE(CloseHandle(c));
}

// ---- two processes ---------------------------------------------------------
using peertest::Peer;
constexpr const char* kPeerName = "platform_ipc_peer";

HWND wait_for_window(const char* cls, int ms) {
  HWND h = 0;
  kovtest::wait_until([&] { return (h = FindWindowA(cls, nullptr)) != 0; }, ms, 10);
  return h;
}

// A connection to a process's window socket that says nothing more than
// `partial` (an unfinished request).
int silent_connection(pid_t pid, const std::string& partial) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string n = "kov-ipc-" + std::to_string(getuid()) + "-" + std::to_string(pid);
  std::memcpy(a.sun_path + 1, n.data(), n.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n.size());
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) return -1;
  if (!partial.empty() && send(fd, partial.data(), partial.size(), MSG_NOSIGNAL) < 0) return -1;
  return fd;
}

BOOL find_suite_window(HWND h, LPARAM lp) {
  if (GetClassLongA(h, 0) == 0x10000 && GetWindowLongA(h, 0) == 1234) {
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
  }
  return TRUE;
}

LRESULT answer_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 9) return static_cast<LRESULT>(wp + 1);
  return DefWindowProcA(h, m, wp, lp);
}

TEST(TwoProcesses, FindReadPostAndSendAcrossProcesses) {
  kovtest::TempRoot root;
  Peer peer(kPeerName);
  ASSERT_GT(peer.pid, 0) << peertest::peer_path(kPeerName);
  HWND w = wait_for_window("kovpeer", 10000);
  ASSERT_TRUE(w);
  // Found again by its longs while walking every top-level window.
  HWND byvalue = 0;
  ASSERT_TRUE(kovtest::wait_until([&] { return GetWindowLongA(w, 0) == 1234; }))
      << "the peer never set its window long";
  EnumWindows(find_suite_window, reinterpret_cast<LPARAM>(&byvalue));
  EXPECT_EQ(byvalue, w);
  char buf[32];
  EXPECT_EQ(GetClassNameA(w, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "KOVPEER");
  GetWindowTextA(w, buf, sizeof buf);
  EXPECT_STREQ(buf, "peer");
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  EXPECT_EQ(static_cast<pid_t>(pid), peer.pid);
  EXPECT_TRUE(IsWindow(w));
  // Callers that connect and then say nothing, or only part of a request,
  // hold up no one: the window is still read (each of the three would
  // otherwise outlast a query's two tries).
  std::vector<int> silent;
  for (const char* partial : {"", "\x02\x00", ""}) silent.push_back(silent_connection(peer.pid, partial));
  for (int fd : silent) EXPECT_GE(fd, 0);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 4);
  for (int fd : silent) close(fd);
  // Another process's window is read, not written.
  EXPECT_EQ(SetWindowLongA(w, 0, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Posts arrive in order; sends wait for the answer.
  for (WPARAM i = 1; i <= 5; ++i) EXPECT_TRUE(PostMessageA(w, WM_USER + 2, i, 0));
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 41, 0), 42);
  EXPECT_EQ(GetWindowLongA(w, 4), 5);  // the posts were handled before the send
  EXPECT_EQ(GetWindowLongA(w, 8), 5);
  // A block handed over by a global atom naming a mapping.
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, "KOV0042.TMP");
  auto* p = static_cast<DWORD*>(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 0));
  p[0] = 21;
  ATOM atom = GlobalAddAtomA("KOV0042.TMP");
  EXPECT_EQ(SendMessageA(w, WM_USER + 3, 0, atom), 21);
  EXPECT_EQ(p[1], 42u);
  GlobalDeleteAtom(atom);
  UnmapViewOfFile(p);
  CloseHandle(map);
  // The peer sends back to us while we wait for its answer.
  WNDCLASSA wc{};
  wc.lpfnWndProc = answer_proc;
  wc.lpszClassName = "ANSWER";
  RegisterClassA(&wc);
  HWND me = CreateWindowA("ANSWER", "me", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, me, 0), 60);
  // A window that does not answer in time.
  DWORD_PTR r = 7;
  EXPECT_EQ(SendMessageTimeoutA(w, WM_USER + 4, 0, 0, SMTO_NORMAL, 30, &r), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(r, 7u);
  // Its window is minimised, restored and raised from here. Iconic, it is
  // seen shown too: its state is read whole, not while its owner is still
  // changing it (the peer takes its time over being shown).
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE) == FALSE || IsWindowVisible(w));
  EXPECT_TRUE(kovtest::wait_until([&] { return IsIconic(w) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
  EXPECT_TRUE(kovtest::wait_until([&] { return IsIconic(w) == FALSE; }));
  EXPECT_TRUE(BringWindowToTop(w));
  // Its mutex exists here too, under any case of its name.
  HANDLE mx = CreateMutexA(nullptr, TRUE, "KOV.PEER.MUTEX");
  ASSERT_TRUE(mx);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(ReleaseMutex(mx));  // not the owner
  CloseHandle(mx);
  // Closing it ends the program and the window leaves the list.
  EXPECT_TRUE(PostMessageA(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer.wait(10000), 0);
  // Its mutex went with it.
  mx = CreateMutexA(nullptr, TRUE, "Kov.Peer.Mutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(ReleaseMutex(mx));
  CloseHandle(mx);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessageA(w, WM_USER + 2, 0, 0));
  EXPECT_EQ(FindWindowA("KOVPEER", nullptr), 0u);
  DestroyWindow(me);
}


// ---- DDE ---------------------------------------------------------------------
TEST(Dde, LParamPackingCarriesWholeHandles) {
  struct Row {
    UINT msg;
    UINT_PTR lo, hi;
    LPARAM packed;
  } rows[] = {
      {WM_DDE_INITIATE, 0xC001, 0xC002, 0xC002C001},
      {WM_DDE_REQUEST, 1, 0xC003, 0xC0030001},
      {WM_DDE_UNADVISE, 1, 0xC003, 0xC0030001},
      {WM_DDE_EXECUTE, 0, 0x12345678, 0x12345678},
      {WM_DDE_ACK, 0x8000, 0x12345678, static_cast<LPARAM>(0x1234567800008000ull)},
      {WM_DDE_DATA, 0x87654320, 0xC004, static_cast<LPARAM>(0x0000C00487654320ull)},
      {WM_DDE_POKE, 0x100, 0xC004, static_cast<LPARAM>(0x0000C00400000100ull)},
      {WM_DDE_ADVISE, 0x104, 0xC005, static_cast<LPARAM>(0x0000C00500000104ull)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.msg);
    LPARAM lp = PackDDElParam(r.msg, r.lo, r.hi);
    EXPECT_EQ(lp, r.packed);
    UINT_PTR lo = 7, hi = 7;
    EXPECT_TRUE(UnpackDDElParam(r.msg, lp, &lo, &hi));
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
    EXPECT_TRUE(FreeDDElParam(r.msg, lp));
  }
  // An EXECUTE's ACK made from the EXECUTE's own lParam.
  EXPECT_EQ(ReuseDDElParam(0x4242, WM_DDE_EXECUTE, WM_DDE_ACK, 0, 0x4242), static_cast<LPARAM>(0x0000424200000000ull));
  DDEDATA d{};
  d.fResponse = 1;
  d.fRelease = 1;
  WORD flags;
  std::memcpy(&flags, &d, sizeof flags);
  EXPECT_EQ(flags, 0x3000);
  DDEACK a{};
  a.fAck = 1;
  std::memcpy(&flags, &a, sizeof flags);
  EXPECT_EQ(flags, 0x8000);
}

// The client side of a conversation, written from the message rules.
struct DdeClient {
  HWND me = 0, server = 0;
  ATOM app = 0, topic = 0;
  std::vector<std::pair<UINT, LPARAM>> got;
};
DdeClient* g_client = nullptr;

LRESULT client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m < WM_DDE_FIRST || m > WM_DDE_LAST || !g_client) return DefWindowProcA(h, m, wp, lp);
  if (m == WM_DDE_ACK && !g_client->server) {  // the answer to INITIATE (sent)
    g_client->server = static_cast<HWND>(wp);
    g_client->app = LOWORD(lp), g_client->topic = HIWORD(lp);
    return 0;
  }
  g_client->got.emplace_back(m, lp);
  return 0;
}

HWND client_window() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = client_proc;
  wc.lpszClassName = "DDECLIENT";
  RegisterClassA(&wc);
  return CreateWindowA("DDECLIENT", "client", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

std::string atom_table() {
  FILE* f = std::fopen((kovplat::ipc_runtime_dir() + "/atoms").c_str(), "rb");
  std::string s;
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

HGLOBAL text_block(const std::string& text) {
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  std::memcpy(GlobalLock(b), text.c_str(), text.size() + 1);
  GlobalUnlock(b);
  return b;
}

TEST(Dde, AConversationWithAnotherProcessLeavesNoBlockAndNoAtom) {
  kovtest::TempRoot root;
  Peer peer(kPeerName);
  ASSERT_GT(peer.pid, 0);
  HWND w = wait_for_window("KOVPEER", 10000);
  ASSERT_TRUE(w);
  DdeClient c;
  g_client = &c;
  c.me = client_window();
  SIZE_T mine = kovplat::global_blocks_in_use();
  LRESULT theirs = SendMessageA(w, WM_USER + 6, 0, 0);
  ATOM keep = GlobalAddAtomA("keeps the table");  // the table exists before the conversation
  std::string atoms = atom_table();
  // INITIATE to every top-level window: a server of another application is
  // quiet, ours answers during the broadcast with atoms of its own.
  ATOM other = GlobalAddAtomA("NOBODY");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, c.me, MAKELONG(other, 0));
  GlobalDeleteAtom(other);
  EXPECT_EQ(c.server, 0u);
  ATOM app = GlobalAddAtomA("peer"), topic = GlobalAddAtomA("System");
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, c.me, MAKELONG(app, topic));
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(topic);
  ASSERT_EQ(c.server, w);
  char name[64];
  EXPECT_GT(GlobalGetAtomNameA(c.topic, name, sizeof name), 0u);
  EXPECT_STREQ(name, "System");
  GlobalDeleteAtom(c.app);
  GlobalDeleteAtom(c.topic);
  // EXECUTE: the ACK names our own block.
  for (const char* text : {"[ok(1)]", "[bad]"}) {
    c.got.clear();
    HGLOBAL b = text_block(text);
    ASSERT_TRUE(PostMessageA(w, WM_DDE_EXECUTE, c.me, PackDDElParam(WM_DDE_EXECUTE, 0, b)));
    ASSERT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 10000));
    ASSERT_EQ(c.got[0].first, WM_DDE_ACK);
    UINT_PTR status = 0, handle = 0;
    UnpackDDElParam(WM_DDE_ACK, c.got[0].second, &status, &handle);
    EXPECT_EQ(handle, b) << text;
    EXPECT_EQ(status, std::strcmp(text, "[bad]") ? 0x8000u : 0u);
    EXPECT_EQ(GlobalFree(static_cast<HGLOBAL>(handle)), 0u);
  }
  // A hundred REQUESTs in flight at once: each reply is a copy of our own,
  // which we free. They are not asked one after the other: each round trip
  // waits for both processes to be scheduled, and a thousand such waits one
  // after the other measured the machine's load.
  ATOM item = GlobalAddAtomA("Result");
  constexpr size_t kRequests = 100;
  c.got.clear();
  for (size_t i = 0; i < kRequests; ++i)
    ASSERT_TRUE(PostMessageA(w, WM_DDE_REQUEST, c.me, MAKELONG(1, item))) << i;
  // As long as replies come, the peer is working through them.
  for (size_t seen = 0; c.got.size() < kRequests; seen = c.got.size())
    ASSERT_TRUE(kovtest::pump_until([&] { return c.got.size() > seen; }, 10000)) << seen << " answered";
  ASSERT_EQ(c.got.size(), kRequests);
  std::set<UINT_PTR> blocks;
  for (size_t i = 0; i < kRequests; ++i) {
    ASSERT_EQ(c.got[i].first, WM_DDE_DATA) << i;
    UINT_PTR h = 0, it = 0;
    UnpackDDElParam(WM_DDE_DATA, c.got[i].second, &h, &it);
    ASSERT_EQ(it, item) << i;
    EXPECT_TRUE(blocks.insert(h).second) << i;  // each its own copy
    auto* data = static_cast<DDEDATA*>(GlobalLock(static_cast<HGLOBAL>(h)));
    ASSERT_TRUE(data) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(data->Value), "[bad]") << i;
    EXPECT_EQ(data->fRelease, 1u) << i;
    GlobalUnlock(static_cast<HGLOBAL>(h));
    GlobalFree(static_cast<HGLOBAL>(h));
  }
  GlobalDeleteAtom(item);
  // A block over 64 KiB does not travel.
  HGLOBAL big = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 70000);
  EXPECT_FALSE(PostMessageA(w, WM_DDE_EXECUTE, c.me, PackDDElParam(WM_DDE_EXECUTE, 0, big)));
  GlobalFree(big);
  // TERMINATE is answered.
  c.got.clear();
  ASSERT_TRUE(PostMessageA(w, WM_DDE_TERMINATE, c.me, 0));
  ASSERT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 10000));
  EXPECT_EQ(c.got[0].first, WM_DDE_TERMINATE);
  EXPECT_EQ(kovplat::global_blocks_in_use(), mine);
  EXPECT_EQ(SendMessageA(w, WM_USER + 6, 0, 0), theirs);
  EXPECT_EQ(atom_table(), atoms);
  GlobalDeleteAtom(keep);
  g_client = nullptr;
  DestroyWindow(c.me);
  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.wait(10000), 0);
}

TEST(Dde, InOneProcessHandlesPassUnchanged) {
  DdeClient c;
  g_client = &c;
  c.me = client_window();
  HGLOBAL b = text_block("[x]");
  SIZE_T before = kovplat::global_blocks_in_use();
  ASSERT_TRUE(PostMessageA(c.me, WM_DDE_EXECUTE, c.me, PackDDElParam(WM_DDE_EXECUTE, 0, b)));
  ASSERT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 10000));
  EXPECT_EQ(c.got[0].second, static_cast<LPARAM>(b));
  EXPECT_EQ(kovplat::global_blocks_in_use(), before);
  GlobalFree(b);
  g_client = nullptr;
  DestroyWindow(c.me);
}

// A server here; the client in the other process is killed while its
// EXECUTEs wait for their ACKs. The copies this process was given go.
std::vector<std::pair<HWND, LPARAM>> g_pending;
LRESULT server_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DDE_EXECUTE) {
    g_pending.emplace_back(static_cast<HWND>(wp), lp);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// A window of class DDESERVER that keeps the EXECUTEs it gets in g_pending.
HWND server_window() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = server_proc;
  wc.lpszClassName = "DDESERVER";
  RegisterClassA(&wc);
  g_pending.clear();
  return CreateWindowA("DDESERVER", "server", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

TEST(Dde, AClientKilledMidConversationLeavesNoCopy) {
  kovtest::TempRoot root;
  HWND server = server_window();
  SIZE_T before = kovplat::global_blocks_in_use();
  Peer client(kPeerName, "client");
  ASSERT_GT(client.pid, 0);
  ASSERT_TRUE(kovtest::pump_until([&] { return g_pending.size() == 5; }, 10000));
  EXPECT_EQ(kovplat::global_blocks_in_use(), before + 5);
  for (auto& [w, lp] : g_pending) {
    auto* text = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(lp)));
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "[ok]");
    GlobalUnlock(static_cast<HGLOBAL>(lp));
  }
  ::kill(client.pid, SIGKILL);
  EXPECT_EQ(client.wait(10000), 128);
  // ACKs to a window that is gone: the post fails, the copy goes.
  for (auto& [w, lp] : g_pending)
    EXPECT_FALSE(PostMessageA(w, WM_DDE_ACK, server, PackDDElParam(WM_DDE_ACK, 0x8000, static_cast<UINT_PTR>(lp))));
  EXPECT_EQ(kovplat::global_blocks_in_use(), before);
  DestroyWindow(server);
}

TEST(Dde, AClientThatFloodsIsRefused) {
  kovtest::TempRoot root;
  HWND server = server_window();
  SIZE_T before = kovplat::global_blocks_in_use();
  Peer client(kPeerName, "flood");
  ASSERT_GT(client.pid, 0);
  // 256 EXECUTEs unanswered: the next post fails at the sender.
  int code = -1;
  ASSERT_TRUE(kovtest::pump_until([&] { return (code = client.wait(1)) != -1; }, 30000));
  EXPECT_EQ(code, 5);
  kovtest::pump_until([&] { return g_pending.size() >= 256; }, 10000);
  EXPECT_EQ(g_pending.size(), 256u);
  EXPECT_EQ(kovplat::global_blocks_in_use(), before + 256);
  // Its process is gone: the copies go at the next DDE message.
  EXPECT_FALSE(PostMessageA(g_pending[0].first, WM_DDE_TERMINATE, server, 0));
  EXPECT_EQ(kovplat::global_blocks_in_use(), before);
  DestroyWindow(server);
}

}  // namespace

// Top-level windows between processes. Each process that owns a top-level
// window leaves a marker in <runtime>/procs/<pid> and listens on an abstract
// Unix socket of its own. Others connect to list its windows, read their
// longs, and post or send them messages. Window handles come in blocks of 4096
// from one counter file, so a handle names one window in the whole root.
#include "window_table.h"
#include "ipc.h"

#include "../base/base.h"
#include "../base/waits.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace kovplat {

std::string ipc_runtime_dir() {
  std::string root = install_root();
  std::string dir = run_folder(root);
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

}  // namespace kovplat

namespace kovplat::ipc {
namespace {

// kPostBlock and kSendBlock are followed by the bytes of the DDE block the
// message names (a u32 length, then the bytes).
enum Op : std::uint32_t { kList = 1, kQuery = 2, kPost = 3, kSend = 4, kPostBlock = 5, kSendBlock = 6 };

struct Req {
  std::uint32_t op, hwnd, msg, timeout;
  std::uint64_t wp;
  std::int64_t lp;
};

// The largest DDE block a request may carry.
constexpr std::uint32_t kMaxCarried = 1u << 20;

// ---- byte streams ----------------------------------------------------------
bool io_wait(int fd, short ev, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, ev, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 5)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    // While a sender waits, its own thread still answers what others send it.
    if (ev == POLLIN) win::process_incoming_sent();
  }
}

bool write_all(int fd, const void* p, size_t n, std::chrono::steady_clock::time_point deadline) {
  auto* b = static_cast<const char*>(p);
  while (n) {
    if (!io_wait(fd, POLLOUT, deadline)) return false;
    ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r, n -= static_cast<size_t>(r);
  }
  return true;
}

bool read_all(int fd, void* p, size_t n, std::chrono::steady_clock::time_point deadline) {
  auto* b = static_cast<char*>(p);
  while (n) {
    if (!io_wait(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, b, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r, n -= static_cast<size_t>(r);
  }
  return true;
}

struct Out {
  std::string buf;
  void u32(std::uint32_t v) { buf.append(reinterpret_cast<const char*>(&v), 4); }
  void i64(std::int64_t v) { buf.append(reinterpret_cast<const char*>(&v), 8); }
  void bytes(const void* p, size_t n) {
    u32(static_cast<std::uint32_t>(n));
    buf.append(static_cast<const char*>(p), n);
  }
  void snap(const win::WindowSnapshot& s) {
    u32(s.hwnd), u32(s.pid), u32(s.tid), u32(s.style), u32(s.exstyle), u32(s.owner), u32(s.visible);
    bytes(s.cls.data(), s.cls.size());
    bytes(s.title.data(), s.title.size());
    bytes(s.wnd_extra.data(), s.wnd_extra.size());
    bytes(s.cls_extra.data(), s.cls_extra.size());
  }
};

struct In {
  int fd;
  std::chrono::steady_clock::time_point deadline;
  bool ok = true;
  std::uint32_t u32() {
    std::uint32_t v = 0;
    ok = ok && read_all(fd, &v, 4, deadline);
    return v;
  }
  std::int64_t i64() {
    std::int64_t v = 0;
    ok = ok && read_all(fd, &v, 8, deadline);
    return v;
  }
  std::string bytes() {
    std::uint32_t n = u32();
    if (!ok || n > kMaxCarried) {
      ok = false;
      return {};
    }
    std::string s(n, '\0');
    ok = ok && read_all(fd, s.data(), n, deadline);
    return s;
  }
  win::WindowSnapshot snap() {
    win::WindowSnapshot s;
    s.hwnd = u32(), s.pid = u32(), s.tid = u32(), s.style = u32(), s.exstyle = u32(), s.owner = u32();
    s.visible = u32() != 0;
    s.cls = bytes();
    s.title = bytes();
    std::string a = bytes(), b = bytes();
    s.wnd_extra.assign(a.begin(), a.end());
    s.cls_extra.assign(b.begin(), b.end());
    return s;
  }
};

std::string socket_name(DWORD pid) { return "kov-ipc-" + std::to_string(::getuid()) + "-" + std::to_string(pid); }

sockaddr_un address(DWORD pid, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string n = socket_name(pid);
  std::memcpy(a.sun_path + 1, n.data(), n.size());  // abstract name: no file to clean up
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n.size());
  return a;
}

// ---- the listener ------------------------------------------------------------
// Answers one request whose fixed part has been read, and for a DDE block the
// block too when `block` is given (`block_ok` false: it was refused on the
// way); the connection is closed on return.
void answer(int fd, Req r, DWORD peer, std::chrono::steady_clock::time_point deadline,
            const std::string* block = nullptr, bool block_ok = true) {
  if (r.op == kPostBlock || r.op == kSendBlock) {
    std::string bytes;
    bool ok = block_ok;
    if (block) {
      bytes = *block;
    } else {
      In in{fd, deadline};
      bytes = in.bytes();
      ok = in.ok;
    }
    LPARAM lp = static_cast<LPARAM>(r.lp);
    bool made = ok && dde_incoming(peer, r.msg, static_cast<WPARAM>(r.wp), &lp, bytes);
    if (!made) {
      // No copy: the message is refused (3 for a send).
      Out o;
      o.u32(r.op == kPostBlock ? 0 : 3);
      if (r.op == kSendBlock) o.i64(0);
      write_all(fd, o.buf.data(), o.buf.size(), deadline);
      ::close(fd);
      return;
    }
    r.lp = static_cast<std::int64_t>(lp);
    r.op = r.op == kPostBlock ? kPost : kSend;
  }
  Out o;
  switch (r.op) {
    case kList: {
      auto list = win::local_top_levels();
      o.u32(static_cast<std::uint32_t>(list.size()));
      for (auto& s : list) o.snap(s);
      break;
    }
    case kQuery: {
      win::WindowSnapshot s;
      bool found = win::local_snapshot(r.hwnd, &s);
      o.u32(found);
      if (found) o.snap(s);
      break;
    }
    case kPost: {
      // The caller hears that the message is taken before it is queued: a
      // program may end as soon as it has the message (WM_CLOSE), before
      // this thread could answer, and the caller would take it as refused.
      win::WindowSnapshot tmp;
      const bool there = win::local_snapshot(r.hwnd, &tmp);
      o.u32(there ? 1 : 0);
      write_all(fd, o.buf.data(), o.buf.size(), deadline);
      ::close(fd);
      if (there) win::post_local(r.hwnd, r.msg, static_cast<WPARAM>(r.wp), static_cast<LPARAM>(r.lp));
      return;
    }
    case kSend: {
      LRESULT res = 0;
      bool done = win::send_from_outside(r.hwnd, r.msg, static_cast<WPARAM>(r.wp), static_cast<LPARAM>(r.lp), r.timeout, &res);
      win::WindowSnapshot tmp;
      o.u32(done ? 1 : (win::local_snapshot(r.hwnd, &tmp) ? 2 : 0));
      o.i64(static_cast<std::int64_t>(res));
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      break;
    }
    default: break;
  }
  write_all(fd, o.buf.data(), o.buf.size(), deadline);
  ::close(fd);
}

// A connection whose request is still coming in: the fixed part, then for a
// posted DDE block the block's size and bytes.
struct Incoming {
  int fd;
  DWORD peer;
  std::chrono::steady_clock::time_point deadline;
  Req r{};
  size_t got = 0;
  std::uint32_t block_size = 0;
  size_t size_got = 0;
  std::string block;
  size_t block_got = 0;
  bool block_ok = true;
};

// Reads what has come of a request without waiting: 1 when it is whole, 0
// when more must come, -1 when the caller went away or broke it off.
int take(Incoming& c) {
  for (;;) {
    char* at;
    size_t want;
    if (c.got < sizeof c.r) {
      at = reinterpret_cast<char*>(&c.r) + c.got, want = sizeof c.r - c.got;
    } else if (c.r.op != kPostBlock) {
      return 1;
    } else if (c.size_got < sizeof c.block_size) {
      at = reinterpret_cast<char*>(&c.block_size) + c.size_got, want = sizeof c.block_size - c.size_got;
    } else if (c.block_size > kMaxCarried) {
      c.block_ok = false;  // refused, as a thread reading it would
      return 1;
    } else if (c.block.size() != c.block_size) {
      c.block.resize(c.block_size);
      continue;
    } else if (c.block_got < c.block.size()) {
      at = c.block.data() + c.block_got, want = c.block.size() - c.block_got;
    } else {
      return 1;
    }
    ssize_t k = ::recv(c.fd, at, want, MSG_DONTWAIT);
    if (k == 0) return -1;
    if (k < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    if (c.got < sizeof c.r) c.got += static_cast<size_t>(k);
    else if (c.size_got < sizeof c.block_size) c.size_got += static_cast<size_t>(k);
    else c.block_got += static_cast<size_t>(k);
  }
}

// One thread takes every connection and answers lists, queries and posts
// itself, posted DDE blocks too (their bytes are gathered here as they come):
// they only read the window table or queue a message, and a thread already
// waiting is running again far sooner on a busy machine than a new one is
// started. Only a sent message, which waits on a window procedure, goes to a
// thread of its own, so posts and queries from others are answered meanwhile.
void listen_loop(int lfd) {
  std::vector<Incoming> incoming;
  std::vector<pollfd> polls;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    int wait_ms = -1;
    polls.assign(1, pollfd{lfd, POLLIN, 0});
    for (auto& c : incoming) {
      polls.push_back(pollfd{c.fd, POLLIN, 0});
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
      if (left < 1) left = 1;
      if (wait_ms < 0 || left < wait_ms) wait_ms = static_cast<int>(left);
    }
    int n = ::poll(polls.data(), polls.size(), wait_ms);
    if (n < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    now = std::chrono::steady_clock::now();
    std::vector<Incoming> still;
    for (size_t i = 0; i < incoming.size(); ++i) {
      Incoming& c = incoming[i];
      if (polls[i + 1].revents) {
        const int state = take(c);
        if (state > 0) {
          if (c.r.op == kPostBlock)
            answer(c.fd, c.r, c.peer, c.deadline, &c.block, c.block_ok);
          else if (c.r.op == kList || c.r.op == kQuery || c.r.op == kPost)
            answer(c.fd, c.r, c.peer, c.deadline);
          else
            std::thread(answer, c.fd, c.r, c.peer, c.deadline, nullptr, true).detach();
          continue;
        }
        if (state < 0) {
          ::close(c.fd);
          continue;
        }
      }
      if (now >= c.deadline) {
        ::close(c.fd);
        continue;
      }
      still.push_back(std::move(c));
    }
    incoming.swap(still);
    if (!(polls[0].revents & POLLIN)) continue;
    for (;;) {
      int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      // The socket's name is open to every local user: answer our own user only.
      ucred cred{};
      socklen_t clen = sizeof cred;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) != 0 || cred.uid != ::getuid()) {
        ::close(fd);
        continue;
      }
      incoming.push_back(Incoming{fd, static_cast<DWORD>(cred.pid), now + std::chrono::seconds(5)});
    }
  }
}

std::mutex g_mu;
bool g_listening = false;
std::set<std::string> g_published;  // runtime folders holding our marker
std::unordered_map<HWND, DWORD> g_owner_cache;

void remove_markers() {
  std::lock_guard<std::mutex> g(g_mu);
  for (auto& d : g_published) ::unlink((d + "/procs/" + std::to_string(::getpid())).c_str());
}

int connect_to(DWORD pid) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t len;
  sockaddr_un a = address(pid, &len);
  if (kovplat::connect_waiting(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  // Talk only to that process of our own user, not to whoever took its name.
  ucred cred{};
  socklen_t clen = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) != 0 || cred.uid != ::getuid() ||
      static_cast<DWORD>(cred.pid) != pid) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

std::vector<DWORD> other_pids() {
  std::vector<DWORD> out;
  std::string dir = ipc_runtime_dir() + "/procs";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  DWORD self = static_cast<DWORD>(::getpid());
  while (dirent* e = ::readdir(d)) {
    char* end;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (*end || !pid || pid == self) continue;
    out.push_back(static_cast<DWORD>(pid));
  }
  ::closedir(d);
  return out;
}

void forget_pid(DWORD pid) { ::unlink((ipc_runtime_dir() + "/procs/" + std::to_string(pid)).c_str()); }

// One request to one process (with the bytes that follow it); false when the
// process is gone.
bool call(DWORD pid, const Req& r, const std::function<void(In&)>& reader, int wait_ms,
          const std::string* extra = nullptr) {
  int fd = connect_to(pid);
  if (fd < 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) forget_pid(pid);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool ok = write_all(fd, &r, sizeof r, deadline);
  if (ok && extra) {
    Out o;
    o.bytes(extra->data(), extra->size());
    ok = write_all(fd, o.buf.data(), o.buf.size(), deadline);
  }
  if (ok) {
    In in{fd, deadline};
    reader(in);
    ok = in.ok;
  }
  ::close(fd);
  return ok;
}

std::vector<win::WindowSnapshot> list_of(DWORD pid) {
  std::vector<win::WindowSnapshot> out;
  Req r{kList, 0, 0, 0, 0, 0};
  call(pid, r, [&](In& in) {
    std::uint32_t n = in.u32();
    for (std::uint32_t i = 0; in.ok && i < n && i < 100000; ++i) out.push_back(in.snap());
  }, 5000);
  return out;
}

// The process that owns a window of another process, 0 if none.
DWORD owner_of(HWND hwnd) {
  {
    std::lock_guard<std::mutex> g(g_mu);
    auto it = g_owner_cache.find(hwnd);
    if (it != g_owner_cache.end()) return it->second;
  }
  for (DWORD pid : other_pids()) {
    for (auto& s : list_of(pid)) {
      std::lock_guard<std::mutex> g(g_mu);
      g_owner_cache[s.hwnd] = pid;
    }
    std::lock_guard<std::mutex> g(g_mu);
    auto it = g_owner_cache.find(hwnd);
    if (it != g_owner_cache.end()) return it->second;
  }
  return 0;
}

void uncache(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_mu);
  g_owner_cache.erase(hwnd);
}

}  // namespace

HWND allocate_hwnd() {
  static std::mutex mu;
  static HWND base = 0;
  static HWND next = 0;
  static std::string block_dir;
  std::lock_guard<std::mutex> g(mu);
  std::string dir = ipc_runtime_dir();
  // A new block when this one is used up, or when the installation root
  // changed (the handles must be unique among that root's processes).
  if (!base || next >= base + 0x1000 || dir != block_dir) {
    std::string path = dir + "/hwnd.next";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    std::uint32_t v = 0;
    if (fd >= 0) {
      kovplat::flock_waiting(fd, LOCK_EX);
      if (::pread(fd, &v, 4, 0) != 4 || v < 0x10000u || v >= 0xFFF00000u) {
        // A fresh root starts at a random block, so a process that moves
        // from one root to another keeps handles no one else is given.
        std::random_device rd;
        v = 0x10000u + (rd() % 0xFF000u) * 0x1000u;
      }
      std::uint32_t nv = v + 0x1000u;
      if (nv >= 0xFFF00000u) nv = 0x10000u;
      if (::pwrite(fd, &nv, 4, 0) != 4) { /* keep the block anyway */ }
      ::flock(fd, LOCK_UN);
      ::close(fd);
    } else {
      // No runtime folder: a block of our own, from the process id.
      v = 0x10000u + ((static_cast<std::uint32_t>(::getpid()) & 0xFFFFu) << 12);
    }
    base = v;
    next = v + 1;  // the block's first value stays unused
    block_dir = dir;
  }
  return next++;
}

void publish_process() {
  std::string dir = ipc_runtime_dir();
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_listening) {
    int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t len;
    sockaddr_un a = address(static_cast<DWORD>(::getpid()), &len);
    if (lfd >= 0 && ::bind(lfd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(lfd, 64) == 0 &&
        ::fcntl(lfd, F_SETFL, O_NONBLOCK) == 0) {
      g_listening = true;
      std::thread(listen_loop, lfd).detach();
      std::atexit(remove_markers);
    } else if (lfd >= 0) {
      ::close(lfd);
    }
  }
  if (g_published.insert(dir).second) {
    ::mkdir((dir + "/procs").c_str(), 0700);
    int fd = ::open((dir + "/procs/" + std::to_string(::getpid())).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
}

std::vector<win::WindowSnapshot> remote_list() {
  std::vector<win::WindowSnapshot> all;
  for (DWORD pid : other_pids()) {
    auto l = list_of(pid);
    std::lock_guard<std::mutex> g(g_mu);
    for (auto& s : l) g_owner_cache[s.hwnd] = pid;
    all.insert(all.end(), l.begin(), l.end());
  }
  return all;
}

bool remote_query(HWND hwnd, win::WindowSnapshot* out) {
  if (!hwnd || win::is_local(hwnd)) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD pid = owner_of(hwnd);
    if (!pid) return false;
    bool found = false;
    Req r{kQuery, hwnd, 0, 0, 0, 0};
    bool alive = call(pid, r, [&](In& in) {
      found = in.u32() != 0;
      if (found && in.ok) {
        auto s = in.snap();
        if (out) *out = std::move(s);
      }
    }, 5000);
    if (alive) {
      if (!found) uncache(hwnd);
      return found;
    }
    uncache(hwnd);
  }
  return false;
}

bool remote_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD pid = owner_of(hwnd);
  DdeCarry carry;
  if (!dde_outgoing(pid, hwnd, msg, &lp, &carry)) return false;
  if (!pid) return false;
  std::uint32_t ok = 0;
  Req r{carry.block ? kPostBlock : kPost, hwnd, msg, 0, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)};
  bool delivered = call(pid, r, [&](In& in) { ok = in.u32(); }, 5000, carry.block ? &carry.bytes : nullptr) && ok;
  dde_sent(carry, delivered);
  if (!delivered) {
    uncache(hwnd);
    return false;
  }
  return true;
}

SendEnd remote_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT timeout_ms, LRESULT* result) {
  DWORD pid = owner_of(hwnd);
  DdeCarry carry;
  if (!dde_outgoing(pid, hwnd, msg, &lp, &carry)) return SendEnd::refused;
  if (!pid) return SendEnd::gone;
  std::uint32_t status = 0;
  std::int64_t res = 0;
  Req r{carry.block ? kSendBlock : kSend, hwnd, msg, timeout_ms, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)};
  bool ok = call(pid, r, [&](In& in) {
    status = in.u32();
    res = in.i64();
  }, static_cast<int>(std::min<UINT>(timeout_ms, 0x7FFFFFFF - 2000)) + 1000, carry.block ? &carry.bytes : nullptr);
  dde_sent(carry, ok && (status == 1 || status == 2));
  if (ok && status == 3) return SendEnd::refused;
  if (ok && status == 1) {
    if (result) *result = static_cast<LRESULT>(res);
    return SendEnd::answered;
  }
  if (ok && status == 0) {
    uncache(hwnd);
    return SendEnd::gone;
  }
  return SendEnd::timed_out;
}

}  // namespace kovplat::ipc

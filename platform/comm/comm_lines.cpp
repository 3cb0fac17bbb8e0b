// Modem control lines: the tty's own lines by ioctl, fixed lines for a tty
// without any (a pty), or the control socket of a simulated line.
//
// The simulator's socket speaks text lines: "LINES" is answered with
// "OK DTR=1 DCD=0 RI=0 CTS=1 DSR=1", "DTR 0" / "DTR 1" with "OK".
#include "comm_internal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace kovplat::commi {
namespace {

class TtyLines : public ControlLines {
 public:
  explicit TtyLines(int fd) : fd_(fd) {}
  DWORD status() override {
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
    DWORD s = 0;
    if (bits & TIOCM_CTS) s |= MS_CTS_ON;
    if (bits & TIOCM_DSR) s |= MS_DSR_ON;
    if (bits & TIOCM_RI) s |= MS_RING_ON;
    if (bits & TIOCM_CD) s |= MS_RLSD_ON;
    return s;
  }
  bool set_dtr(bool on) override { return set(TIOCM_DTR, on); }
  bool set_rts(bool on) override { return set(TIOCM_RTS, on); }

 private:
  bool set(int bit, bool on) { return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0; }
  int fd_;
};

// A tty without modem lines: what a null-modem cable with its loop-backs
// would show.
class FixedLines : public ControlLines {
 public:
  DWORD status() override { return MS_CTS_ON | MS_DSR_ON; }
  bool set_dtr(bool on) override {
    dtr_ = on;
    return true;
  }
  bool set_rts(bool on) override {
    rts_ = on;
    return true;
  }

 private:
  bool dtr_ = true;
  bool rts_ = true;
};

std::int64_t real_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SimLines : public ControlLines {
 public:
  explicit SimLines(int fd) : fd_(fd) {}
  ~SimLines() override { ::close(fd_); }

  DWORD status() override {
    // The line state changes at the pace of the simulated line; asking on
    // every poll of a busy wait would only load the socket.
    std::int64_t now = real_ms();
    if (have_ && now - asked_ < 2) return cached_;
    std::string reply;
    if (!ask("LINES", &reply, kStatusMs) || reply.compare(0, 2, "OK") != 0) return cached_;
    DWORD s = 0;
    if (flag(reply, "CTS")) s |= MS_CTS_ON;
    if (flag(reply, "DSR")) s |= MS_DSR_ON;
    if (flag(reply, "RI")) s |= MS_RING_ON;
    if (flag(reply, "DCD")) s |= MS_RLSD_ON;
    cached_ = s;
    have_ = true;
    asked_ = now;
    return s;
  }
  bool set_dtr(bool on) override {
    std::string reply;
    have_ = false;
    return ask(on ? "DTR 1" : "DTR 0", &reply, kOrderMs) && reply.compare(0, 2, "OK") == 0;
  }
  bool set_rts(bool) override { return true; }  // the simulated modem has no RTS input
  void speed_changing() override {
    std::string reply;
    ask("SPEED", &reply, kOrderMs);  // a simulator without the request answers ERR: nothing to do
  }

 private:
  static bool flag(const std::string& reply, const char* name) {
    std::string key = std::string(" ") + name + "=1";
    return reply.find(key) != std::string::npos;
  }

  // How long a reply may take, in real time. A status question may go
  // unanswered (the last state stands); a DTR change or a speed change must
  // reach the simulator, which a starved machine may keep from its loop for
  // seconds.
  static constexpr std::int64_t kStatusMs = 2000;
  static constexpr std::int64_t kOrderMs = 30000;

  // One request, one reply line, every wait bounded. Replies come in the
  // order of the requests: the reply to a request given up on arrives later
  // and is skipped then, so it is never taken for another request's.
  bool ask(const std::string& request, std::string* reply, std::int64_t limit_ms) {
    std::string line = request + "\n";
    size_t off = 0;
    std::int64_t start = real_ms();
    while (off < line.size()) {
      ssize_t n = ::send(fd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (real_ms() - start > limit_ms) return false;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    ++owed_;
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        *reply = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        if (!reply->empty() && reply->back() == '\r') reply->pop_back();
        if (--owed_ > 0) continue;  // a late reply to an earlier request
        return true;
      }
      std::int64_t left = limit_ms - (real_ms() - start);
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;  // a signal: the wait goes on to its end
      if (r <= 0) return false;
      char tmp[256];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return false;
      }
      buf_.append(tmp, static_cast<size_t>(n));
      if (buf_.size() > 4096) {  // not the simulator speaking
        buf_.clear();
        owed_ = 1;
      }
    }
  }

  int fd_;
  std::string buf_;
  DWORD cached_ = MS_CTS_ON | MS_DSR_ON;
  bool have_ = false;
  std::int64_t asked_ = 0;
  int owed_ = 0;  // replies not yet read, this request's included
};

}  // namespace

std::unique_ptr<ControlLines> make_tty_lines(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) == 0) return std::make_unique<TtyLines>(fd);
  return std::make_unique<FixedLines>();
}

std::unique_ptr<ControlLines> make_sim_lines(const std::string& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return nullptr;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SimLines>(fd);
}

}  // namespace kovplat::commi

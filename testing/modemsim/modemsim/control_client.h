// Client of the modem simulator's control socket (header only, no link dependency).
//
// The socket is a Unix stream socket next to the simulated line (by default the link
// name plus ".ctl"). Each request is one text line; each reply is one line that starts
// with "OK" or "ERR". The serial layer uses LINES and DTR to stand in for the modem
// control lines a pseudo-terminal lacks; tests use the rest to script the far end.
// See testing/modemsim/README.md for the full list of requests.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace modemsim {

struct LineState {
  bool dtr = false;  // as the simulator last heard it from the DTE side
  bool dcd = false;  // carrier: a call is up
  bool ri = false;   // ring indicator, on for the first two seconds of each ring
  bool cts = false;  // clear to send (off while the modem's buffer is full)
  bool dsr = false;  // data set ready (the modem is powered)
};

class ControlClient {
 public:
  ControlClient() = default;
  explicit ControlClient(const std::string& path) { connect(path); }
  ~ControlClient() { close(); }
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // The socket of a simulated line whose DTE end is `link`.
  static std::string socket_for_link(const std::string& link) { return link + ".ctl"; }

  bool connect(const std::string& path) {
    close();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close();
      return false;
    }
    return true;
  }

  bool connected() const { return fd_ >= 0; }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buf_.clear();
  }

  // Sends one request and returns its reply line without the line end; "" when the
  // simulator did not answer within timeout_ms (the connection is then closed).
  // The simulator answers as soon as its loop comes round; the bound is for a
  // simulator that is stuck, not a slow one: a starved machine may keep it
  // from its loop for seconds.
  static constexpr int kReplyMs = 30000;
  std::string request(const std::string& line, int timeout_ms = kReplyMs) {
    if (fd_ < 0) return "";
    std::string out = line + "\n";
    size_t off = 0;
    while (off < out.size()) {
      ssize_t n = ::send(fd_, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      if (n <= 0) {
        close();
        return "";
      }
      off += size_t(n);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string reply = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return reply;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char tmp[512];
      ssize_t n = ::read(fd_, tmp, sizeof tmp);
      if (n <= 0) break;
      buf_.append(tmp, size_t(n));
    }
    close();
    return "";
  }

  bool ok(const std::string& line, int timeout_ms = kReplyMs) { return request(line, timeout_ms).rfind("OK", 0) == 0; }

  bool lines(LineState* s) {
    std::string r = request("LINES");
    if (r.rfind("OK", 0) != 0) return false;
    s->dtr = field(r, "DTR") == "1";
    s->dcd = field(r, "DCD") == "1";
    s->ri = field(r, "RI") == "1";
    s->cts = field(r, "CTS") == "1";
    s->dsr = field(r, "DSR") == "1";
    return true;
  }

  bool set_dtr(bool on) { return ok(on ? "DTR 1" : "DTR 0"); }

  // The value of key=value in a reply ("" when absent).
  static std::string field(const std::string& reply, const std::string& key) {
    std::string k = " " + key + "=";
    size_t p = reply.find(k);
    if (p == std::string::npos) return "";
    p += k.size();
    size_t e = reply.find(' ', p);
    return reply.substr(p, e == std::string::npos ? std::string::npos : e - p);
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

}  // namespace modemsim

// Family 11's sound-card socket: clients that play onto the line and record
// what the modem hears, as 16-bit mono PCM at their own rate (see voice_wave.h).
#include "voice_wave.h"

#include "unix_listen.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace modemsim {

namespace {
constexpr size_t kMaxClients = 4;
constexpr size_t kMaxRequest = 64;
constexpr size_t kAhead = 8000;  // a second of the line's samples taken ahead of play
}  // namespace

// A connection starts as None and gets its kind, rate and resampler together once its request is
// accepted. An fd of -1 marks it closed, but the entry stays in conns_ until record() removes it.
struct WaveDevice::Conn {
  int fd = -1;
  enum Kind { None, Play, Record } kind = None;
  int rate = 0;
  std::string in;   // the request line, then a sample's odd byte
  std::string out;  // bytes waiting for the client
  std::deque<int16_t> buf;  // play: samples at 8000 Hz waiting for the line
  std::unique_ptr<Resampler> rs;
  bool eof = false;
  // taken and reported count samples at the client's rate, played counts samples at the line's
  // 8000 Hz, so they must be converted before they are compared.
  uint64_t taken = 0, played = 0, reported = 0;
};

WaveDevice::WaveDevice(std::function<void(const std::string&)> event) : event_(std::move(event)) {}

WaveDevice::~WaveDevice() {
  for (auto& c : conns_)
    if (c->fd >= 0) ::close(c->fd);
  if (listen_ >= 0) {
    ::close(listen_);
    // path_ is set only after listening succeeded, so a failed open() leaves nothing to unlink
    // here.
    unlink(path_.c_str());
  }
}

bool WaveDevice::open(const std::string& path, std::string* error) {
  listen_ = unix_listen(path, 4, "wave", error);
  if (listen_ < 0) return false;
  path_ = path;
  return true;
}

void WaveDevice::accept_clients() {
  if (listen_ < 0) return;
  for (;;) {
    int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (conns_.size() >= kMaxClients) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    conns_.push_back(std::move(c));
  }
}

// The entry is not erased, because callers still hold a reference to it or are looping over
// conns_. They must check fd again after any call that may end up here.
void WaveDevice::close_conn(Conn& c) {
  if (c.fd < 0) return;
  ::close(c.fd);
  c.fd = -1;
  if (c.kind == Conn::Play) event_("wave play ended");
  if (c.kind == Conn::Record) event_("wave record ended");
}

void WaveDevice::flush(Conn& c) {
  while (c.fd >= 0 && !c.out.empty()) {
    // Whatever the socket does not accept stays in out for a later tick. MSG_NOSIGNAL turns a
    // vanished client into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, size_t(n));
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) close_conn(c);
      return;
    }
  }
}

// "PLAY <rate>" or "RECORD <rate>": one of each at a time.
void WaveDevice::read_request(Conn& c) {
  char b[128];
  ssize_t n = recv(c.fd, b, sizeof b, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    close_conn(c);
    return;
  }
  if (n > 0) c.in.append(b, size_t(n));
  // A request may arrive in pieces over several ticks, so in keeps the partial line until its
  // newline comes.
  size_t nl = c.in.find('\n');
  if (nl == std::string::npos) {
    if (c.in.size() > kMaxRequest) {
      c.out = "ERR PLAY|RECORD <rate>\n";
      flush(c);
      close_conn(c);
    }
    return;
  }
  std::istringstream req(c.in.substr(0, nl));
  // Bytes after the newline stay in in: a play client may send its first samples along with the
  // request.
  c.in.erase(0, nl + 1);
  std::string what, extra;
  int rate = 0;
  req >> what >> rate;
  // The last test reads a further word, so "PLAY 8000 x" is refused; "PLAY abc" already fails at
  // !req.
  const bool bad = (what != "PLAY" && what != "RECORD") || !req || rate < 4000 || rate > 48000 || (req >> extra);
  const Conn::Kind kind = what == "PLAY" ? Conn::Play : Conn::Record;
  // This connection's own kind is still None here, so it cannot count itself as the busy one.
  const bool busy = std::any_of(conns_.begin(), conns_.end(), [&](auto& o) { return o->fd >= 0 && o->kind == kind; });
  if (bad || busy) {
    c.out = bad ? "ERR PLAY|RECORD <rate 4000-48000>\n" : "ERR busy\n";
    flush(c);
    close_conn(c);
    return;
  }
  c.kind = kind;
  c.rate = rate;
  c.rs = kind == Conn::Play ? std::make_unique<Resampler>(rate, 8000) : std::make_unique<Resampler>(8000, rate);
  if (kind == Conn::Record) c.in.clear();
  event_(std::string("wave ") + (kind == Conn::Play ? "play " : "record ") + std::to_string(rate));
  c.out = "OK\n";
  flush(c);
}

// Play: the client's samples while less than a second waits for the line.
void WaveDevice::fill(Conn& c) {
  while (c.fd >= 0 && !c.eof && c.buf.size() < kAhead) {
    char b[4096];
    // Reads only what fills the second: at 16000 Hz with 7000 samples waiting, 1000 * 16000 / 8000
    // * 2 = 4000 bytes. The minimum of 2 matters at low rates, where one free place at 4000 Hz
    // rounds to 0, and a zero-length recv would return 0 and look like the client's end.
    size_t want = std::min(sizeof b, std::max<size_t>(2, (kAhead - c.buf.size()) * size_t(c.rate) / 8000 * 2));
    ssize_t n = recv(c.fd, b, want, 0);
    if (n == 0) {
      c.eof = true;
    } else if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) close_conn(c);
      return;
    } else {
      c.in.append(b, size_t(n));
    }
    // Only whole samples are converted: of 5 bytes, 4 become two samples and the last waits in in
    // for its other half.
    std::vector<int16_t> s(c.in.size() / 2);
    if (s.empty()) continue;
    std::memcpy(s.data(), c.in.data(), s.size() * 2);
    c.in.erase(0, s.size() * 2);
    c.taken += s.size();
    std::vector<int16_t> at8k;
    c.rs->push(s.data(), s.size(), &at8k);
    c.buf.insert(c.buf.end(), at8k.begin(), at8k.end());
  }
}

void WaveDevice::play(int16_t* out, int len) {
  accept_clients();
  for (auto& cp : conns_) {
    Conn& c = *cp;
    if (c.fd >= 0 && c.kind == Conn::None) read_request(c);
    if (c.fd < 0 || c.kind != Conn::Play) continue;
    fill(c);
    const size_t n = std::min(c.buf.size(), size_t(len));
    for (size_t i = 0; i < n; ++i) out[i] = clamp16(double(out[i]) + c.buf[i]);
    c.buf.erase(c.buf.begin(), c.buf.begin() + long(n));
    c.played += n;
    played_ += n;
    if (n < size_t(len) && !c.eof && c.taken > 0) ++underruns_;
    // Converts line samples to the client's rate: 160 played for a 16000 Hz client are 320. The
    // cap keeps rounding in the resampler from reporting more than the client sent.
    const uint64_t done = std::min<uint64_t>(c.taken, c.played * uint64_t(c.rate) / 8000);
    if (c.eof && c.buf.empty()) {
      c.out += "DONE " + std::to_string(c.taken) + "\n";
      flush(c);
      close_conn(c);
      continue;
    }
    if (done != c.reported) {
      c.reported = done;
      c.out += "PLAYED " + std::to_string(done) + "\n";
    }
    flush(c);
  }
}

void WaveDevice::record(const int16_t* heard, int len) {
  for (auto& cp : conns_) {
    Conn& c = *cp;
    if (c.fd < 0 || c.kind != Conn::Record) continue;
    char b[256];
    ssize_t n = recv(c.fd, b, sizeof b, 0);  // the client says nothing more; 0: it closed
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      close_conn(c);
      continue;
    }
    std::vector<int16_t> s;
    c.rs->push(heard, size_t(len), &s);
    // at most two seconds wait for a client that does not read
    if (s.empty()) {
      flush(c);
      continue;
    }
    // The limit is in bytes, 32000 at 8000 Hz. A block that does not fit is dropped whole, so the
    // stream stays aligned on samples.
    if (c.out.size() + s.size() * 2 > size_t(c.rate) * 4) {
      dropped_ += s.size();
    } else {
      c.out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
      recorded_ += s.size();
    }
    flush(c);
  }
  // Closed entries are erased only here, after the loop, including those that play() closed
  // earlier in the tick.
  conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](auto& c) { return c->fd < 0; }), conns_.end());
}

bool WaveDevice::recording() const {
  return std::any_of(conns_.begin(), conns_.end(), [](auto& c) { return c->fd >= 0 && c->kind == Conn::Record; });
}

bool WaveDevice::playing() const {
  // play() has already taken this tick's share from buf, so this is true only while more sound
  // waits behind it.
  return std::any_of(conns_.begin(), conns_.end(),
                     [](auto& c) { return c->fd >= 0 && c->kind == Conn::Play && c->taken > 0 && !c->buf.empty(); });
}

std::string WaveDevice::status() const {
  std::string kinds;
  for (auto& c : conns_) {
    if (c->fd < 0 || c->kind == Conn::None) continue;
    if (!kinds.empty()) kinds += ",";
    kinds += c->kind == Conn::Play ? "play" : "record";
  }
  std::ostringstream o;
  // waveplayed counts samples at 8000 Hz, waverecorded and wavedropped at the record client's
  // rate.
  o << " wave=" << (kinds.empty() ? "none" : kinds) << " waveplayed=" << played_ << " waverecorded=" << recorded_
    << " wavedropped=" << dropped_ << " waveunderruns=" << underruns_;
  return o.str();
}

}  // namespace modemsim

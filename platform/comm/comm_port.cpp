// One open serial port. The driver's input and output queues live here in
// user space, so the queue counts, purges, XON/XOFF holds and write time-outs
// behave as the system's serial driver does, on a real tty and on a pty alike.
// Bytes move between the device and the queues whenever the program calls
// into the port (every wait of the suite polls the port).
#include "comm_internal.h"
#include "../base/clock.h"
#include "../base/sync.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kovplat {
namespace {
std::atomic<int> g_settle_ms{-1};

int settle_ms() {
  int v = g_settle_ms.load();
  if (v >= 0) return v;
  const char* env = std::getenv("KOV_COMM_SETTLE_MS");
  v = env ? std::atoi(env) : 250;
  if (v < 0) v = 0;
  return v;
}
}  // namespace

void comm_set_settle_ms(int ms) { g_settle_ms.store(ms < 0 ? -1 : ms); }

namespace {
std::mutex g_partner_mu;
std::map<int, std::shared_ptr<commi::LinePartner>> g_partners;
int g_partner_next = 1;

std::shared_ptr<commi::LinePartner> partner_by_id(int id) {
  std::lock_guard<std::mutex> lock(g_partner_mu);
  auto it = g_partners.find(id);
  return it == g_partners.end() ? nullptr : it->second;
}

void raise_to(std::atomic<std::uint64_t>& v, std::uint64_t to) {
  std::uint64_t cur = v.load();
  while (cur < to && !v.compare_exchange_weak(cur, to)) {
  }
}
}  // namespace

int comm_partner_attach(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  auto p = std::make_shared<commi::LinePartner>();
  p->rdev = static_cast<unsigned long long>(st.st_rdev);
  p->pid = static_cast<int>(::getpid());
  std::lock_guard<std::mutex> lock(g_partner_mu);
  int id = g_partner_next++;
  g_partners[id] = std::move(p);
  return id;
}

void comm_partner_progress(int partner, unsigned long long read, unsigned long long written) {
  auto p = partner_by_id(partner);
  if (!p) return;
  raise_to(p->read, read);
  raise_to(p->written, written);
}

void comm_partner_detach(int partner) {
  std::lock_guard<std::mutex> lock(g_partner_mu);
  auto it = g_partners.find(partner);
  if (it == g_partners.end()) return;
  it->second->gone = true;
  g_partners.erase(it);
}

namespace commi {

bool LinePartner::quiet() const {
  return gone.load() || (read.load() >= sent.load() && received.load() >= written.load());
}

void LinePartner::settle() {
  std::uint64_t r = read.load();
  std::uint64_t s = sent.load();
  while (s > r && !sent.compare_exchange_weak(s, r)) {
  }
  raise_to(received, written.load());
}

std::shared_ptr<LinePartner> partner_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return nullptr;
  const int pid = static_cast<int>(::getpid());
  std::lock_guard<std::mutex> lock(g_partner_mu);
  for (const auto& [id, p] : g_partners) {
    if (p->rdev == static_cast<unsigned long long>(st.st_rdev) && p->pid == pid) return p;
  }
  return nullptr;
}

}  // namespace commi
}  // namespace kovplat

namespace kovplat::commi {
namespace {

speed_t speed_of(DWORD baud) {
  struct Step { DWORD baud; speed_t sp; };
  static const Step steps[] = {
      {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}};
  speed_t best = B9600;
  for (const Step& s : steps) {
    if (s.baud <= baud) best = s.sp;
  }
  return best;
}

}  // namespace

Port::Port(int fd, std::string device, std::unique_ptr<ControlLines> lines)
    : fd_(fd), device_(std::move(device)), lines_(std::move(lines)), partner_(partner_of(fd)) {
  // What the driver reports before anybody configures the port.
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = CBR_9600;
  dcb_.fBinary = 1;
  dcb_.fDtrControl = DTR_CONTROL_ENABLE;
  dcb_.fRtsControl = RTS_CONTROL_ENABLE;
  dcb_.fTXContinueOnXoff = 1;
  dcb_.XonLim = 2048;
  dcb_.XoffLim = 512;
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
  dcb_.XonChar = 0x11;
  dcb_.XoffChar = 0x13;
  apply_termios();
  // An opened port starts with nothing received: what the line sent while no
  // one had it open is gone, as on a serial card (a pty would keep it, and a
  // reply that came late to the last user would answer the next one).
  tcflush(fd_, TCIFLUSH);
  lines_->set_dtr(true);
  lines_->set_rts(true);
}

Port::~Port() {
  abort_writes();
  if (fd_ >= 0) ::close(fd_);
}

void Port::apply_termios() {
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;  // not a tty: nothing to set
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  switch (dcb_.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (dcb_.Parity == ODDPARITY) t.c_cflag |= PARENB | PARODD;
  if (dcb_.Parity == EVENPARITY) t.c_cflag |= PARENB;
  if (dcb_.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  // CTS output flow on a real line is the tty's; XON/XOFF is handled here.
  if (dcb_.fOutxCtsFlow) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  speed_t sp = speed_of(dcb_.BaudRate);
  cfsetispeed(&t, sp);
  cfsetospeed(&t, sp);
  tcsetattr(fd_, TCSANOW, &t);
}

bool Port::output_held() {
  if (xoff_forced_ || xoff_received_) return true;
  if (dcb_.fOutxCtsFlow && !(lines_->status() & MS_CTS_ON)) return true;
  return false;
}

bool Port::write_done(const OVERLAPPED* ov) const {
  for (const PendingWrite& p : pending_) {
    if (p.ov == ov) return false;
  }
  return true;
}

void Port::complete_writes() {
  std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
  while (!pending_.empty()) {
    PendingWrite& p = pending_.front();
    if (out_taken_ >= p.end) {
      p.ov->InternalHigh = static_cast<ULONG_PTR>(p.end - p.begin);
      p.ov->Internal = 0;
      pending_.erase(pending_.begin());
      continue;
    }
    if (p.deadline != 0 && now >= p.deadline) {
      // Write time-out: the write ends with what went out; the rest of its
      // bytes leave the queue unsent.
      std::uint64_t sent = out_taken_ > p.begin ? out_taken_ - p.begin : 0;
      std::uint64_t drop = p.end - out_taken_;
      for (std::uint64_t i = 0; i < drop && !out_.empty(); ++i) out_.pop_front();
      out_taken_ = p.end;
      p.ov->InternalHigh = static_cast<ULONG_PTR>(sent);
      p.ov->Internal = STATUS_TIMEOUT;
      pending_.erase(pending_.begin());
      continue;
    }
    break;
  }
}

// XON and XOFF act on output as they arrive and are never delivered as data.
bool Port::take_flow_char(std::uint8_t b) {
  const char c = static_cast<char>(b);
  if (!dcb_.fOutX) return false;
  if (c == dcb_.XoffChar) {
    xoff_received_ = true;
    return true;
  }
  if (c == dcb_.XonChar) {
    xoff_received_ = false;
    return true;
  }
  return false;
}

bool Port::pump_once() {
  bool moved = false;
  // Input: whatever the device holds, up to the queue size.
  std::uint8_t buf[4096];
  while (in_.size() < in_size_) {
    size_t want = std::min<size_t>(sizeof buf, in_size_ - in_.size());
    ssize_t got = ::read(fd_, buf, want);
    if (got < 0 && errno == EIO) lose_line();
    if (got == 0 && !gone_) {
      // Nothing to read, or a line hung up under us (a hung-up terminal
      // reads as empty too): only the latter reports a hang-up to poll.
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) lose_line();
    }
    if (got <= 0) break;
    moved = true;
    if (partner_) partner_->received += static_cast<std::uint64_t>(got);
    for (ssize_t i = 0; i < got; ++i) {
      if (!take_flow_char(buf[i])) in_.push_back(buf[i]);
    }
  }
  // Output: as much as the device takes while nothing holds it.
  while (!out_.empty() && !output_held()) {
    size_t n = std::min<size_t>(sizeof buf, out_.size());
    std::copy(out_.begin(), out_.begin() + static_cast<long>(n), buf);
    ssize_t put = ::write(fd_, buf, n);
    if (put < 0 && errno == EIO) lose_line();
    if (put <= 0) break;
    moved = true;
    if (partner_) partner_->sent += static_cast<std::uint64_t>(put);
    note_sent(static_cast<std::size_t>(put));
    out_.erase(out_.begin(), out_.begin() + put);
    out_taken_ += static_cast<std::uint64_t>(put);
  }
  complete_writes();
  return moved;
}

namespace {
std::int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Microseconds a character takes on the line (start, 8 bits, stop).
std::int64_t char_us(DWORD baud) { return 10'000'000 / static_cast<std::int64_t>(baud ? baud : CBR_9600); }
// A UART's transmit FIFO: what it holds goes out whatever the driver drops.
constexpr std::int64_t kFifoChars = 16;
}  // namespace

void Port::note_sent(std::size_t n) {
  tx_until_us_ = std::max(tx_until_us_, steady_us()) + static_cast<std::int64_t>(n) * char_us(dcb_.BaudRate);
}

bool Port::still_sending() const { return tx_until_us_ - kFifoChars * char_us(dcb_.BaudRate) > steady_us(); }

void Port::cancel_output() {
  for (PendingWrite& p : pending_) {
    p.ov->InternalHigh = out_taken_ > p.begin ? static_cast<ULONG_PTR>(out_taken_ - p.begin) : 0;
    p.ov->Internal = STATUS_CANCELLED;
  }
  pending_.clear();
  out_taken_ += out_.size();
  out_.clear();
}

void Port::lose_line() {
  if (gone_) return;
  gone_ = true;
  // Writes under way end as cancelled; nothing more goes out or comes in.
  cancel_output();
}

void Port::pump() {
  std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
  if (pump_once()) {
    settle_armed_ = true;
    last_activity_ = now;
    return;
  }
  // On the virtual clock the program's waits take no real time, so a peer on
  // the other side of the line would never get to answer. A partner in this
  // process says when it is through; the wait goes on once it is.
  if (!clock_is_virtual() || !in_.empty()) return;
  if (partner_here()) {
    if (wait_partner()) {
      settle_armed_ = true;
      last_activity_ = now;
    }
    return;
  }
  // Any other peer: once the program has waited a little while
  // (kSettleAfterMs of its own time) after an exchange, give the peer a
  // moment of real time before the wait goes on.
  if (!settle_armed_) return;
  if (now - last_activity_ < kSettleAfterMs) return;
  int ms = settle_ms();
  settle_armed_ = false;
  if (ms == 0) return;
  pollfd p{fd_, POLLIN, 0};
  if (!out_.empty() && !output_held()) p.events |= POLLOUT;
  if (::poll(&p, 1, ms) > 0 && pump_once()) {
    settle_armed_ = true;
    last_activity_ = now;
  }
}

bool Port::partner_here() const {
  return partner_ && partner_->pid == static_cast<int>(::getpid()) && clock_is_virtual();
}

bool Port::wait_partner() {
  if (partner_->quiet()) return false;
  using steady = std::chrono::steady_clock;
  const auto until = steady::now() + std::chrono::milliseconds(kCommPartnerWaitMs);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (!out_.empty() && !output_held()) p.events |= POLLOUT;
    ::poll(&p, 1, 2);
    if (pump_once()) return true;
    if (partner_->quiet()) return false;
    if (steady::now() >= until) {
      // The partner is stuck, or the line lost bytes: what is in flight now
      // counts as through, and the program's wait goes on.
      partner_->settle();
      return false;
    }
  }
}

BOOL Port::setup(DWORD in_queue, DWORD out_queue) {
  std::lock_guard<std::mutex> lock(mu_);
  if (in_queue) in_size_ = in_queue;
  if (out_queue) out_size_ = out_queue;
  return TRUE;
}

BOOL Port::get_state(DCB* dcb) {
  if (!dcb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  *dcb = dcb_;
  return TRUE;
}

BOOL Port::set_state(const DCB* dcb) {
  if (!dcb || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
      dcb->StopBits > TWOSTOPBITS || dcb->BaudRate == 0 ||
      (dcb->fOutX && dcb->XonChar == dcb->XoffChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (dcb->BaudRate != dcb_.BaudRate) {
    // What was written goes out at the speed it was written at.
    pump_once();
    lines_->speed_changing();
  }
  dcb_ = *dcb;
  dcb_.DCBlength = sizeof(DCB);
  if (!dcb_.fOutX) xoff_received_ = false;
  apply_termios();
  if (dcb_.fDtrControl == DTR_CONTROL_ENABLE) lines_->set_dtr(true);
  if (dcb_.fDtrControl == DTR_CONTROL_DISABLE) lines_->set_dtr(false);
  if (dcb_.fRtsControl == RTS_CONTROL_ENABLE || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE)
    lines_->set_rts(true);
  if (dcb_.fRtsControl == RTS_CONTROL_DISABLE) lines_->set_rts(false);
  pump_once();
  return TRUE;
}

BOOL Port::get_timeouts(COMMTIMEOUTS* t) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  *t = timeouts_;
  return TRUE;
}

BOOL Port::set_timeouts(const COMMTIMEOUTS* t) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  timeouts_ = *t;
  return TRUE;
}

BOOL Port::properties(COMMPROP* p) {
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  std::memset(p, 0, sizeof *p);
  p->wPacketLength = sizeof(COMMPROP);
  p->wPacketVersion = 2;
  p->dwServiceMask = 1;            // SP_SERIALCOMM
  p->dwMaxBaud = 0x10000000;       // BAUD_USER: any rate
  p->dwProvSubType = 6;            // PST_MODEM
  p->dwProvCapabilities = 0xFF;    // DTR/DSR, RTS/CTS, RLSD, parity, XON/XOFF, settable XON/XOFF, time-outs, 16-bit mode
  p->dwSettableParams = 0x7F;
  p->dwSettableBaud = 0x10000000;
  p->wSettableData = 0x000F;       // 5 to 8 data bits
  p->wSettableStopParity = 0x1F07;
  p->dwCurrentTxQueue = out_size_;
  p->dwCurrentRxQueue = in_size_;
  return TRUE;
}

BOOL Port::clear_error(DWORD* errors, COMSTAT* stat) {
  std::lock_guard<std::mutex> lock(mu_);
  pump();
  if (gone_) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  if (errors) *errors = errors_;
  errors_ = 0;
  if (stat) {
    std::memset(stat, 0, sizeof *stat);
    bool cts_hold = dcb_.fOutxCtsFlow && !(lines_->status() & MS_CTS_ON);
    stat->fCtsHold = cts_hold ? 1 : 0;
    stat->fXoffHold = (xoff_forced_ || xoff_received_) ? 1 : 0;
    stat->cbInQue = static_cast<DWORD>(in_.size());
    stat->cbOutQue = static_cast<DWORD>(out_.size());
  }
  return TRUE;
}

BOOL Port::purge(DWORD flags) {
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) {
    // Writes under way end as cancelled; their bytes leave the queue.
    cancel_output();
    // What the terminal holds goes too, as far as a real line at the port's
    // speed would not have sent it yet: a command written a moment ago has
    // gone out (a pty holds it until the other end reads, which a busy
    // machine may delay), a block of sound written just now has not. A line
    // partner gets every byte the port has written, so that the two ends'
    // counts agree.
    if (!partner_ && still_sending()) {
      tcflush(fd_, TCOFLUSH);
      tx_until_us_ = steady_us();
    }
  }
  if (flags & PURGE_RXCLEAR) {
    // What the other end sent before no longer matters: no reason to wait for more.
    settle_armed_ = false;
    // On the virtual clock a line partner answers in no time: what it has on
    // its way is there already, and goes with the rest.
    if (partner_here()) {
      do {
        in_.clear();
      } while (wait_partner());
    }
    in_.clear();
    // A serial driver acts on XON/XOFF the moment they arrive, so a purge can
    // never lose one. Here bytes wait in the terminal until we read them: an
    // XON among them must still release the output (flushing it unseen left
    // the output held for good), so they are read and only the data dropped.
    std::uint8_t buf[4096];
    for (;;) {
      ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) break;
      if (partner_) partner_->received += static_cast<std::uint64_t>(got);
      for (ssize_t i = 0; i < got; ++i) take_flow_char(buf[i]);
    }
  }
  return TRUE;
}

BOOL Port::escape(DWORD func) {
  std::lock_guard<std::mutex> lock(mu_);
  switch (func) {
    case SETXOFF: xoff_forced_ = true; return TRUE;
    case SETXON:
      // As if XON had come: output goes on.
      xoff_forced_ = false;
      xoff_received_ = false;
      pump_once();
      return TRUE;
    case SETRTS: return lines_->set_rts(true) ? TRUE : FALSE;
    case CLRRTS: return lines_->set_rts(false) ? TRUE : FALSE;
    case SETDTR: return lines_->set_dtr(true) ? TRUE : FALSE;
    case CLRDTR: return lines_->set_dtr(false) ? TRUE : FALSE;
    case RESETDEV: return TRUE;  // nothing to reset on a serial line
    case SETBREAK: ioctl(fd_, TIOCSBRK); return TRUE;
    case CLRBREAK: ioctl(fd_, TIOCCBRK); return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

BOOL Port::modem_status(DWORD* status) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  *status = lines_->status();
  return TRUE;
}

BOOL Port::read(void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
  std::unique_lock<std::mutex> lock(mu_);
  auto* dst = static_cast<std::uint8_t*>(buf);
  DWORD got = 0;
  auto take = [&] {
    while (got < n && !in_.empty()) {
      dst[got++] = in_.front();
      in_.pop_front();
    }
  };
  const COMMTIMEOUTS t = timeouts_;
  pump();
  take();
  if (gone_ && got == 0) {
    if (done) *done = 0;
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                   t.ReadTotalTimeoutConstant == 0;
  if (!immediate && got < n) {
    // A read that waits: for the first byte only (MAXDWORD/MAXDWORD/c), or
    // for all n bytes within the total time-out and the interval time-out.
    bool first_only = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD;
    std::int64_t start = static_cast<std::int64_t>(GetTickCount64());
    std::int64_t total = first_only ? t.ReadTotalTimeoutConstant
                                    : static_cast<std::int64_t>(t.ReadTotalTimeoutMultiplier) * n +
                                          t.ReadTotalTimeoutConstant;
    std::int64_t last = start;
    DWORD before = got;
    while (got < n && !(first_only && got > 0)) {
      std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
      if (total > 0 && now - start >= total) break;
      if (t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD && got > 0 &&
          now - last >= static_cast<std::int64_t>(t.ReadIntervalTimeout))
        break;
      lock.unlock();
      Sleep(1);
      lock.lock();
      pump();
      take();
      if (gone_) break;
      if (got != before) {
        last = static_cast<std::int64_t>(GetTickCount64());
        before = got;
      }
    }
  }
  if (done) *done = got;
  if (ov) {
    ov->InternalHigh = got;
    ov->Internal = 0;
  }
  return TRUE;
}

BOOL Port::write(const void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
  std::unique_lock<std::mutex> lock(mu_);
  if (done) *done = 0;
  if (gone_) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const auto* src = static_cast<const std::uint8_t*>(buf);
  std::uint64_t begin = out_enqueued_;
  out_.insert(out_.end(), src, src + n);
  out_enqueued_ += n;
  std::int64_t limit = static_cast<std::int64_t>(timeouts_.WriteTotalTimeoutMultiplier) * n +
                       timeouts_.WriteTotalTimeoutConstant;
  std::int64_t deadline = limit > 0 ? static_cast<std::int64_t>(GetTickCount64()) + limit : 0;
  OVERLAPPED local{};
  OVERLAPPED* rec = ov ? ov : &local;
  rec->Internal = STATUS_PENDING;
  rec->InternalHigh = 0;
  pending_.push_back(PendingWrite{rec, begin, begin + n, deadline});
  pump_once();
  settle_armed_ = true;
  last_activity_ = static_cast<std::int64_t>(GetTickCount64());
  if (ov) {
    if (write_done(ov)) {
      if (done) *done = static_cast<DWORD>(ov->InternalHigh);
      return TRUE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  // A plain write waits for its end.
  while (!write_done(&local)) {
    lock.unlock();
    Sleep(1);
    lock.lock();
    pump();
  }
  if (done) *done = static_cast<DWORD>(local.InternalHigh);
  if (local.Internal == STATUS_CANCELLED) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  return TRUE;
}

BOOL Port::overlapped_result(OVERLAPPED* ov, DWORD* done, BOOL wait) {
  std::unique_lock<std::mutex> lock(mu_);
  pump();
  while (!write_done(ov)) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    lock.unlock();
    Sleep(1);
    lock.lock();
    pump();
  }
  if (done) *done = static_cast<DWORD>(ov->InternalHigh);
  if (ov->Internal == STATUS_CANCELLED) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  return TRUE;
}

bool Port::wait_holds(const CommWaitFor& what) const {
  if (what.input && !in_.empty()) return true;
  return what.out_at_most != MAXDWORD && out_.size() <= what.out_at_most;
}

int Port::poll_limit(std::int64_t left) {
  std::int64_t limit = left;
  // A write whose time-out runs out leaves the queue then, and its bytes with it.
  const std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
  for (const PendingWrite& p : pending_) {
    if (p.deadline != 0) limit = std::min(limit, std::max<std::int64_t>(p.deadline - now, 1));
  }
  // Output held by CTS goes on when the line changes, which the device does
  // not tell; a full input queue takes no more from the device until read.
  constexpr std::int64_t kLookAgainMs = 10;
  if (!out_.empty() && output_held() && !xoff_received_) limit = std::min(limit, kLookAgainMs);
  if (in_.size() >= in_size_) limit = std::min(limit, kLookAgainMs);
  return static_cast<int>(std::clamp<std::int64_t>(limit, 1, 60000));
}

namespace {
// A timer of the thread that comes due during the wait ends it as a message
// would (its WM_TIMER runs when the caller looks into the queue); one that
// was due before the wait began is the caller's to take.
bool timer_came(std::int64_t start, std::int64_t now, std::int64_t due) { return due > start && due <= now; }

bool event_set(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
}  // namespace

CommWaitEnd device_wait(const std::function<void(DeviceLook&)>& look, HANDLE event, DWORD ms) {
  const std::int64_t start = static_cast<std::int64_t>(GetTickCount64());
  const int msg_fd = thread_wake_fd();
  const int event_fd = event ? kovplat::event_fd(event) : -1;
  for (;;) {
    // The devices that the clock drives finish what is due (and set their
    // events) before anything is looked at.
    const std::int64_t device_due = device_poll();
    const std::int64_t now = static_cast<std::int64_t>(GetTickCount64());
    const std::int64_t left = static_cast<std::int64_t>(ms) - (now - start);
    DeviceLook l;
    l.limit = left;
    look(l);
    if (l.over) return l.end;
    if (event_set(event)) return CommWaitEnd::signaled;
    if (left <= 0) return CommWaitEnd::elapsed;
    const std::int64_t due = thread_wake_timer_due();
    if (timer_came(start, now, due)) return CommWaitEnd::message;
    if (clock_is_virtual()) {
      // The clock stands still while nobody sleeps: a millisecond at a time,
      // each followed by a look at the device (which gives the far end its time).
      if (thread_wake_came()) return CommWaitEnd::message;
      Sleep(1);
      continue;
    }
    std::int64_t limit = std::min(l.limit, left);
    if (due > now) limit = std::min(limit, due - now);
    if (device_due >= 0) limit = std::min(limit, std::max<std::int64_t>(device_due - clock_now_ms(), 1));
    pollfd p[3] = {l.device, {msg_fd, POLLIN, 0}, {event_fd, POLLIN, 0}};
    if (thread_wake_came()) return CommWaitEnd::message;
    const int n = ::poll(p, 3, static_cast<int>(std::clamp<std::int64_t>(limit, 1, 60000)));
    if (n > 0 && msg_fd >= 0 && (p[1].revents & POLLIN)) {
      thread_wake_came();
      // Read it empty even when the flag was taken meanwhile: a readable
      // descriptor would end every poll at once.
      std::uint64_t count = 0;
      ssize_t ignored = ::read(msg_fd, &count, sizeof count);
      (void)ignored;
      return CommWaitEnd::message;
    }
  }
}

CommWaitEnd Port::wait(const CommWaitFor& what, DWORD ms) {
  return device_wait(
      [&](DeviceLook& l) {
        std::lock_guard<std::mutex> lock(mu_);
        pump();
        if (gone_) {
          SetLastError(ERROR_GEN_FAILURE);
          l.over = true;
          l.end = CommWaitEnd::failed;
          return;
        }
        if (wait_holds(what)) {
          l.over = true;
          l.end = CommWaitEnd::ready;
          return;
        }
        if (clock_is_virtual()) return;
        l.device = pollfd{fd_, 0, 0};
        if (in_.size() < in_size_) l.device.events |= POLLIN;
        if (!out_.empty() && !output_held()) l.device.events |= POLLOUT;
        l.limit = poll_limit(l.limit);
      },
      what.event, ms);
}

void Port::abort_writes() {
  std::lock_guard<std::mutex> lock(mu_);
  for (PendingWrite& p : pending_) {
    p.ov->InternalHigh = out_taken_ > p.begin ? static_cast<ULONG_PTR>(out_taken_ - p.begin) : 0;
    p.ov->Internal = STATUS_CANCELLED;
  }
  pending_.clear();
}

}  // namespace kovplat::commi

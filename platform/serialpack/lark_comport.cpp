// TLarkComPort: opening, data, modem lines and flow control on the
// platform's serial ports; the dispatcher thread and its triggers.
#include "lark_comport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Appends text to a file through the platform (created when missing).
void AppendToFile(const std::string& name, const std::string& text) {
  // An empty name turns the writing off. A file that cannot be opened is passed over too, and the
  // caller is not told.
  if (name.empty()) return;
  HANDLE f = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return;
  // An existing file opens at position 0, so without this the new text would overwrite its
  // beginning.
  SetFilePointer(f, 0, nullptr, FILE_END);
  DWORD done = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(f);
}

// Bytes 32 to 126 stay as they are and others become hex in brackets. The opening bracket is
// itself written as hex, so one in the result always starts a code: A, carriage return, [ gives
// A[0D][5B].
std::string Printable(const void* data, std::size_t n) {
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 32 && p[i] < 127 && p[i] != '[') {
      out += static_cast<char>(p[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "[%02X]", p[i]);
      out += hex;
    }
  }
  return out;
}

}  // namespace

TLarkCustomComPort::TLarkCustomComPort(TComponent* owner) : TComponent(owner) {}

// The dispatcher must be stopped before the members go: destroying a std::thread that is still
// joinable ends the program.
TLarkCustomComPort::~TLarkCustomComPort() { Close(); }

// Opening an open port succeeds and changes nothing. Otherwise the handle is stored first, because
// ApplyState does nothing without it, and the thread starts last, when the port is set up.
int TLarkCustomComPort::Open() {
  if (handle_) return 0;
  if (ComNumber < 1 || ComNumber > 99) return ecBadPortNumber;
  std::string name = "COM" + std::to_string(ComNumber);
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, 0);
  if (h == INVALID_HANDLE_VALUE || h == 0) {
    DWORD e = GetLastError();
    return e == ERROR_ACCESS_DENIED ? ecAlreadyOpen : e == ERROR_FILE_NOT_FOUND ? ecBadPortNumber : ecOpenFailed;
  }
  handle_ = h;
  SetupComm(h, static_cast<DWORD>(InSize), static_cast<DWORD>(OutSize));
  // This combination makes a read return at once with the bytes already waiting, even none.
  // GetBlock depends on it.
  COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
  SetCommTimeouts(h, &t);
  if (int rc = ApplyState(); rc < 0) {
    // The thread has not started yet, so Close has only the handle and the queues to deal with.
    Close();
    return ecOpenFailed;
  }
  EscapeCommFunction(h, dtr_ ? SETDTR : CLRDTR);
  EscapeCommFunction(h, rts_ ? SETRTS : CLRRTS);
  // The last Close left this true, so it must be cleared before the new thread starts.
  stop_ = false;
  // consumed_ runs on over a close and reopen, so the count of the data events starts from its
  // present value.
  last_total_ = consumed_;
  thread_ = std::thread([this] { Run(); });
  if (Logging) LogLine("open " + name);
  return 0;
}

// A thread cannot join itself, so when a handler on the dispatcher thread closes the port the
// thread is detached. Either way thread_ is no longer joinable, which Open needs before it can
// assign a new one.
void TLarkCustomComPort::StopDispatcher() {
  stop_ = true;
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
  else if (thread_.joinable()) thread_.detach();
}

// The dispatcher is stopped before the handle is closed, and the write records go only after that,
// as the driver may be using them until then. The triggers and the handler are kept for the next
// Open.
void TLarkCustomComPort::Close() {
  if (!handle_) return;
  StopDispatcher();
  if (Tracing) DumpTrace();
  if (Logging) LogLine("close");
  CloseHandle(handle_);
  handle_ = 0;
  {
    std::lock_guard<std::mutex> wlock(write_mu_);
    writes_.clear();
  }
  std::lock_guard<std::mutex> lock(mu_);
  queue_.clear();
}

int TLarkCustomComPort::ApplyState() {
  if (!handle_) return 0;
  DCB d{};
  d.DCBlength = sizeof d;
  // Starts from the port's present settings, so fields not set below keep their values.
  GetCommState(handle_, &d);
  d.BaudRate = static_cast<DWORD>(baud_);
  d.ByteSize = static_cast<BYTE>(DataBits);
  d.StopBits = StopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  d.Parity = static_cast<BYTE>(Parity);
  d.fBinary = 1;
  d.fOutxCtsFlow = (HWFlowOptions & hfRequireCTS) ? 1 : 0;
  d.fOutxDsrFlow = (HWFlowOptions & hfRequireDSR) ? 1 : 0;
  // Without handshaking the line is kept at its remembered state; otherwise a change of baud rate
  // could flip it.
  d.fDtrControl = (HWFlowOptions & hfUseDTR) ? DTR_CONTROL_HANDSHAKE : (dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE);
  d.fRtsControl = (HWFlowOptions & hfUseRTS) ? RTS_CONTROL_HANDSHAKE : (rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  d.fOutX = (swflow_ == swfTransmit || swflow_ == swfBoth) ? 1 : 0;
  d.fInX = (swflow_ == swfReceive || swflow_ == swfBoth) ? 1 : 0;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  // The driver counts its receive marks as room left (XoffLim) and bytes
  // queued (XonLim).
  int full = d.fInX ? xoff_mark_ : BufferFull;
  int resume = d.fInX ? xon_mark_ : BufferResume;
  // With an InSize of 4096 and a mark of 3072 the limit is 1024: the far end is stopped when that
  // much room is left. A mark above InSize gives 0.
  d.XoffLim = static_cast<WORD>(std::max(0, InSize - full));
  d.XonLim = static_cast<WORD>(std::max(0, resume));
  return SetCommState(handle_, &d) ? 0 : ecOpenFailed;
}

int TLarkCustomComPort::SetBaud(int baud) {
  if (baud <= 0) return -1002;
  // On a closed port the rate is only remembered, and Open applies it through ApplyState.
  baud_ = baud;
  if (Logging && handle_) LogLine("baud " + std::to_string(baud));
  return ApplyState();
}

int TLarkCustomComPort::SetSWFlowOptions(TSWFlowOptions opt, int xoff_mark, int xon_mark) {
  swflow_ = opt;
  xoff_mark_ = xoff_mark;
  xon_mark_ = xon_mark;
  return ApplyState();
}

// ---------------------------------------------------------------- data

void TLarkCustomComPort::Trace(char dir, const void* data, std::size_t n) {
  if (!Tracing || n == 0) return;
  std::lock_guard<std::mutex> lock(trace_mu_);
  // One entry is the direction, a space and the printable bytes: R OK[0D]. TraceSize counts
  // entries, not bytes; the oldest are dropped and at least the newest is kept.
  trace_.push_back(std::string(1, dir) + " " + Printable(data, n));
  while (static_cast<int>(trace_.size()) > std::max(1, TraceSize)) trace_.pop_front();
}

// Starts the write and returns without waiting for it to finish. A block larger than OutSize is
// refused whole, never sent in part.
int TLarkCustomComPort::PutBlock(const void* data, std::uint32_t n) {
  if (!handle_) return ecPortNotOpen;
  if (n > static_cast<std::uint32_t>(OutSize)) return ecOutputBufferTooSmall;
  if (n == 0) return 0;
  std::lock_guard<std::mutex> lock(write_mu_);
  while (!writes_.empty() && HasOverlappedIoCompleted(&writes_.front())) writes_.pop_front();
  // Finished records have just been dropped from the front. One still under way holds back those
  // behind it, which go on a later call.
  writes_.emplace_back();
  DWORD done = 0;
  // ERROR_IO_PENDING is the usual answer of an overlapped write and counts as success.
  if (!WriteFile(handle_, data, n, &done, &writes_.back()) && GetLastError() != ERROR_IO_PENDING) return ecOpenFailed;
  Trace('T', data, n);
  return 0;
}

int TLarkCustomComPort::PutChar(char c) { return PutBlock(&c, 1); }

int TLarkCustomComPort::PutString(const std::string& s) {
  return PutBlock(s.data(), static_cast<std::uint32_t>(s.size()));
}

int TLarkCustomComPort::InBuffUsed() {
  if (!handle_) return 0;
  COMSTAT st{};
  DWORD err = 0;
  ClearCommError(handle_, &err, &st);
  return static_cast<int>(st.cbInQue);
}

int TLarkCustomComPort::OutQueue() {
  if (!handle_) return 0;
  COMSTAT st{};
  DWORD err = 0;
  ClearCommError(handle_, &err, &st);
  return static_cast<int>(st.cbOutQue);
}

int TLarkCustomComPort::OutBuffUsed() { return OutQueue(); }

// With 1000 bytes queued of 4096 the result is 3096; a closed port reports the whole OutSize.
int TLarkCustomComPort::OutBuffFree() { return std::max(0, OutSize - OutQueue()); }

bool TLarkCustomComPort::CharReady() { return InBuffUsed() > 0; }

int TLarkCustomComPort::GetBlock(void* data, std::uint32_t n) {
  if (!handle_ || n == 0) return 0;
  DWORD got = 0;
  OVERLAPPED ov{};
  ReadFile(handle_, data, n, &got, &ov);
  // Moves the bytes from waiting to taken, so their sum stays the same: with 100 taken and 10
  // waiting, reading 4 gives 104 and 6. Reading thus never looks like new input.
  consumed_ += got;
  Trace('R', data, got);
  return static_cast<int>(got);
}

int TLarkCustomComPort::GetChar() {
  unsigned char c = 0;
  // The byte is unsigned, so FF comes back as 255 and cannot be mistaken for the -1 of an empty
  // input.
  return GetBlock(&c, 1) == 1 ? c : -1;
}

bool TLarkCustomComPort::WaitForString(const std::string& s, std::int64_t ticks) {
  if (s.empty()) return true;
  // 18 ticks become 988 ms, as the division drops the fraction.
  std::int64_t end = static_cast<std::int64_t>(GetTickCount64()) + LarkTicksToMs(ticks);
  std::string seen;
  while (static_cast<std::int64_t>(GetTickCount64()) <= end) {
    int c = GetChar();
    if (c < 0) {
      Sleep(5);
      continue;
    }
    seen += static_cast<char>(c);
    // Compares the end of what was read after each byte, so nothing beyond the match is taken:
    // waiting for OK in xOKy leaves the y.
    if (seen.size() >= s.size() && seen.compare(seen.size() - s.size(), s.size(), s) == 0) return true;
  }
  return false;
}

void TLarkCustomComPort::FlushInBuffer() {
  if (!handle_) return;
  // The waiting bytes must be counted before the purge, as afterwards there are none to count;
  // otherwise the input total would fall.
  consumed_ += static_cast<std::uint64_t>(InBuffUsed());
  PurgeComm(handle_, PURGE_RXCLEAR);
}

void TLarkCustomComPort::FlushOutBuffer() {
  if (handle_) PurgeComm(handle_, PURGE_TXCLEAR);
}

// ---------------------------------------------------------------- lines

void TLarkCustomComPort::SetDTR(bool on) {
  // The state is remembered on a closed port too, and Open sets the line from it.
  dtr_ = on;
  if (handle_) EscapeCommFunction(handle_, on ? SETDTR : CLRDTR);
  // The 6 and 7 are the lengths of the two texts and must change with them.
  Trace('E', on ? "DTR on" : "DTR off", on ? 6 : 7);
}

void TLarkCustomComPort::SetRTS(bool on) {
  rts_ = on;
  if (handle_) EscapeCommFunction(handle_, on ? SETRTS : CLRRTS);
}

// A closed port or a failed query reads as a line that is off.
static bool LineOn(HANDLE h, DWORD bit) {
  DWORD st = 0;
  return h && GetCommModemStatus(h, &st) && (st & bit);
}

// RLSD is the Windows name for the carrier detect line.
bool TLarkCustomComPort::CheckDCD() { return LineOn(handle_, MS_RLSD_ON); }
bool TLarkCustomComPort::CheckCTS() { return LineOn(handle_, MS_CTS_ON); }
bool TLarkCustomComPort::CheckDSR() { return LineOn(handle_, MS_DSR_ON); }
bool TLarkCustomComPort::CheckRI() { return LineOn(handle_, MS_RING_ON); }

// ---------------------------------------------------------------- trace, log

std::string TLarkCustomComPort::TraceText() {
  std::lock_guard<std::mutex> lock(trace_mu_);
  std::string out;
  for (const auto& e : trace_) out += e + "\r\n";
  return out;
}

int TLarkCustomComPort::DumpTrace() {
  // TraceText takes trace_mu_ itself, so it has to run before the lock below; a std::mutex cannot
  // be taken twice by one thread.
  AppendToFile(TraceName, TraceText());
  std::lock_guard<std::mutex> lock(trace_mu_);
  trace_.clear();
  return 0;
}

void TLarkCustomComPort::LogLine(const std::string& text) {
  if (!Logging) return;
  char stamp[32];
  // The stamp is the system's millisecond clock, padded to ten places so that the texts line up.
  std::snprintf(stamp, sizeof stamp, "%10llu ", static_cast<unsigned long long>(GetTickCount64()));
  AppendToFile(LogName, stamp + text + "\r\n");
}

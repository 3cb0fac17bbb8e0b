// The serial port of the line (CMPORT): open and set up COMn, collect the
// modem's bytes in the receive buffer, write while keeping the driver's
// output queue at most half full, switch speed, flow control and the control
// lines.
#include "cminternal.h"
#include "base/clock.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

char* CM_buffer = nullptr;
SHORT CM_where = 0;
SHORT CM_readpos = 0;
SHORT CM_portnum = 1;
SHORT CM_flowmode = CM_FLOWNONE;

namespace {

struct WriteSlot {
  char buffer[CM_SLOTSIZE];
  OVERLAPPED ov;
  SHORT busy;
};

// The rest of CMPORT: handles, the device control block, the last status,
// the read record and the write ring.
struct PortState {
  HANDLE port = 0;
  HANDLE bufhandle = 0;  // the receive buffer's block; nonzero while open
  DCB dcb{};
  COMSTAT stat{};
  DWORD lasterrors = 0;
  OVERLAPPED readov{};
  WriteSlot slots[CM_SLOTS]{};
  SHORT nextslot = 0;
  // The modem went away under the open port (the device reports a failure
  // for every status query): from then on the port counts as closed, so
  // every wait of the call ends at once through its error path.
  bool lost = false;
  bool losttold = false;  // the loss is in the trace
  HULINFO tracectx = 0;   // the context of the last open that traces
};

PortState g_port;

// A write that makes no headway for this long has failed (the modem holds
// the line with XOFF or CTS, or takes nothing).
constexpr DWORD kWriteStallMs = 30000;

// The loss goes into the trace once, whichever port call finds it first.
void tell_lost(HULINFO ctx) {
  if (!ctx) ctx = g_port.tracectx;
  if (!g_port.losttold && ctx) UL_errdebug(ctx, "the modem is gone - port lost");
  g_port.losttold = true;
}

bool status_query() {
  DWORD errors = 0;
  COMSTAT st{};
  if (!ClearCommError(g_port.port, &errors, &st)) {
    if (GetLastError() == ERROR_GEN_FAILURE) {
      g_port.lost = true;
      tell_lost(0);
    }
    return false;
  }
  g_port.stat = st;
  g_port.lasterrors = errors;
  return true;
}

void port_name(char* name, SHORT port) {
  std::strcpy(name, "COM1");
  name[3] = static_cast<char>('0' + port);
}

SHORT clamp16(DWORD v) { return static_cast<SHORT>(std::min<DWORD>(v, 32767)); }

// Frees what an open left behind: the handle, the receive buffer.
void release_port() {
  if (g_port.port != 0 && g_port.port != INVALID_HANDLE_VALUE) CloseHandle(g_port.port);
  g_port.port = 0;
  if (g_port.bufhandle) UL_free(g_port.bufhandle);
  g_port.bufhandle = 0;
  g_port.lost = false;
  g_port.losttold = false;
  CM_buffer = nullptr;
  CM_where = 0;
  CM_readpos = 0;
}

// A port open on its way: the scratch block goes in every case, the port and its buffer
// too unless the open went through.
class OpenGuard {
 public:
  explicit OpenGuard(HANDLE scratch) : scratch_(scratch) {}
  ~OpenGuard() {
    if (!kept_) release_port();
    UL_free(scratch_);
  }
  OpenGuard(const OpenGuard&) = delete;
  OpenGuard& operator=(const OpenGuard&) = delete;
  void keep() { kept_ = true; }

 private:
  HANDLE scratch_;
  bool kept_ = false;
};

// Reads what the input queue holds (at most CM_BUFSIZE bytes) into the
// receive buffer and hands over its first byte; CMERR_FAXCOMM when fewer
// bytes came than the queue held. The last status query gives the count.
ULERROR read_queued(HULINFO ctx, char* byte) {
  DWORD n = std::min<DWORD>(g_port.stat.cbInQue, CM_BUFSIZE);
  DWORD got = 0;
  BOOL done = ReadFile(g_port.port, CM_buffer, n, &got, &g_port.readov);
  CM_where = static_cast<SHORT>(std::min<DWORD>(got, CM_BUFSIZE));
  if (done && got == n) {
    *byte = CM_buffer[0];
    CM_readpos = 1;
    return 0;
  }
  UL_errdebuglong(ctx, "expect = ", static_cast<LONG>(n));
  UL_errdebuglong(ctx, "got = ", static_cast<LONG>(got));
  return CMERR_FAXCOMM;
}

// The answer of every port call once the modem went away; the trace has
// the loss once (a recording cut off meets it in more than one call).
ULERROR lost(HULINFO ctx) {
  tell_lost(ctx);
  return CMERR_CLOSED;
}

// Clears an OVERLAPPED for a new write, keeping its event.
void reset_overlapped(OVERLAPPED* ov) {
  HANDLE event = ov->hEvent;
  std::memset(ov, 0, sizeof *ov);
  ov->hEvent = event;
}

}  // namespace

namespace cm {

// Every message that waits (bounded, in case a handler keeps posting).
void run_messages(HULINFO ctx) {
  MSG m;
  for (int i = 0; i < 256 && PeekMessage(&m, 0, 0, 0, PM_NOREMOVE); ++i) UL_keyabort(ctx);
}

bool port_open() { return g_port.bufhandle != 0 && !g_port.lost; }

void buffer_text(char* out, size_t size, int offset) {
  if (size == 0) return;
  out[0] = 0;
  if (!CM_buffer || offset < 0 || offset >= CM_where) return;
  size_t n = std::min<size_t>(static_cast<size_t>(CM_where - offset), size - 1);
  std::memcpy(out, CM_buffer + offset, n);
  out[n] = 0;
}

void trace(HULINFO ctx, const char* label, const char* text) {
  char line[160];
  std::snprintf(line, sizeof line, "%s%s", label, text ? text : "");
  UL_errdebug(ctx, line);
}

bool buffer_has(const char* text) {
  SHORT pos = -1;
  if (!CM_buffer) return false;
  CM_findstring(0, CM_buffer, text, CM_where, &pos);
  return pos >= 0;
}

long leading_number(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool neg = false;
  if (*text == '-' || *text == '+') neg = *text++ == '-';
  long v = 0;
  while (*text >= '0' && *text <= '9') {
    if (v < 100000000L) v = v * 10 + (*text - '0');
    ++text;
  }
  return neg ? -v : v;
}

}  // namespace cm

namespace {

// Opens COMn (CM_portnum) and sets it up; the steps are traced through
// `trace` (0: not at all).
ULERROR open_port(HULINFO trace) {
  if (cm::port_open()) return 0;
  if (trace) g_port.tracectx = trace;
  release_port();  // a port whose modem went away
  std::memset(&g_port.readov, 0, sizeof g_port.readov);
  HANDLE scratch = 0;
  void* props = nullptr;
  ULERROR rc = UL_malloc(&scratch, 1024, &props);
  if (rc) return rc;
  OpenGuard guard(scratch);
  void* buf = nullptr;
  rc = UL_malloc(&g_port.bufhandle, CM_BUFSIZE, &buf);
  if (rc) {
    g_port.bufhandle = 0;
    return rc;
  }
  CM_buffer = static_cast<char*>(buf);
  CM_where = 0;
  CM_readpos = 0;

  char name[8];
  port_name(name, CM_portnum);
  cm::trace(trace, "portname=", name);
  if (CM_portnum < 1 || CM_portnum > 9) {
    // The name holds one digit: COM1 to COM9 are the ports that can be named.
    UL_errdebugint(trace, "opencomm err=", CM_portnum);
    return CMERR_PORTOPEN;
  }
  g_port.port = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, 0);
  if (g_port.port == INVALID_HANDLE_VALUE) {
    UL_errdebuglong(trace, "opencomm err=", static_cast<LONG>(GetLastError()));
    return CMERR_PORTOPEN;
  }
  SetupComm(g_port.port, CM_QUEUESIZE, CM_QUEUESIZE);
  // Reads return at once with what the driver holds. A write has no time
  // limit of the driver's own: one that flow control paces (a voice play
  // held by XOFF while the modem's buffer plays out) may take as long as it
  // needs; the writes here fail only after kWriteStallMs without headway.
  COMMTIMEOUTS to{MAXDWORD, 0, 0, 0, 0};
  SetCommTimeouts(g_port.port, &to);

  if (!GetCommState(g_port.port, &g_port.dcb)) {
    UL_errdebug(trace, "cant getcommstate");
    return CMERR_PORTSTATE;
  }
  DCB& d = g_port.dcb;
  d.DCBlength = 28;
  d.BaudRate = CM_cmdspeed();
  d.ByteSize = 8;
  d.Parity = NOPARITY;
  d.StopBits = ONESTOPBIT;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.fBinary = 1;
  d.fDtrControl = DTR_CONTROL_ENABLE;
  d.fRtsControl = RTS_CONTROL_ENABLE;
  d.fOutxCtsFlow = 0;
  d.fOutxDsrFlow = 0;
  d.fOutX = 0;
  d.fInX = 0;
  d.fNull = 0;
  if (!SetCommState(g_port.port, &d)) {
    UL_errdebug(trace, "cant setcommstate");
    return CMERR_PORTSTATE;
  }

  auto* p = static_cast<COMMPROP*>(props);
  if (GetCommProperties(g_port.port, p)) {
    UL_errdebuglong(trace, "packet=", p->wPacketLength);
    UL_errdebuglong(trace, "maxbaud=", static_cast<LONG>(p->dwMaxBaud));
    UL_errdebuglong(trace, "maxtxqueue=", static_cast<LONG>(p->dwMaxTxQueue));
    UL_errdebuglong(trace, "maxrxqueue=", static_cast<LONG>(p->dwMaxRxQueue));
    UL_errdebuglong(trace, "txqueue=", static_cast<LONG>(p->dwCurrentTxQueue));
    UL_errdebuglong(trace, "rxqueue=", static_cast<LONG>(p->dwCurrentRxQueue));
  }
  guard.keep();
  return 0;
}

}  // namespace

ULERROR CM_devopen(HULINFO ctx) { return open_port(ctx); }

ULERROR CM_devtryopen(HULINFO) { return open_port(0); }

ULERROR CM_devclose(HULINFO ctx) {
  if (g_port.bufhandle == 0) return 0;
  if (!g_port.lost) {
    SHORT found = 0;
    CM_sendexpect(ctx, "ATZ", "OK\r\n", 3, &found);
    CM_devpurge(ctx);
    EscapeCommFunction(g_port.port, CLRDTR);
  }
  release_port();
  return 0;
}

ULERROR CM_devpurge(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  PurgeComm(g_port.port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  CM_where = 0;
  CM_readpos = 0;
  std::memset(CM_buffer, 0, CM_BUFSIZE);
  return CM_devclearerror(ctx);
}

ULERROR CM_devpurgeinput(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  PurgeComm(g_port.port, PURGE_RXABORT | PURGE_RXCLEAR);
  CM_where = 0;
  std::memset(CM_buffer, 0, CM_BUFSIZE);
  return CM_devclearerror(ctx);
}

ULERROR CM_devpurgeoutput(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  PurgeComm(g_port.port, PURGE_TXABORT | PURGE_TXCLEAR);
  return 0;
}

ULERROR CM_devclearerror(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  CM_readpos = 0;
  status_query();
  return 0;
}

ULERROR CM_devreadqueue(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (!status_query()) return g_port.lost ? lost(ctx) : 0;
  DWORD n = g_port.stat.cbInQue;
  if (n > 0 && CM_where >= CM_BUFSIZE) {
    // The buffer is full and more came: keep the newer half, so a reply that
    // follows a flood of bytes can still be seen (nothing is ever searched
    // past CM_where).
    const SHORT keep = CM_BUFSIZE / 2;
    std::memmove(CM_buffer, CM_buffer + (CM_where - keep), keep);
    std::memset(CM_buffer + keep, 0, CM_BUFSIZE - keep);
    CM_readpos = static_cast<SHORT>(std::max(0, CM_readpos - (CM_where - keep)));
    CM_where = keep;
    UL_errdebug(ctx, "CM_buffer full - older half dropped");
  }
  n = std::min<DWORD>(n, static_cast<DWORD>(CM_BUFSIZE - CM_where));
  if (n > 0) {
    DWORD got = 0;
    if (ReadFile(g_port.port, CM_buffer + CM_where, n, &got, &g_port.readov))
      CM_where = static_cast<SHORT>(CM_where + std::min<DWORD>(got, n));
  }
  return 0;
}

ULERROR CM_devreadbyte(HULINFO ctx, char* byte) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (CM_readpos < CM_where) {
    *byte = CM_buffer[CM_readpos++];
    return 0;
  }
  CM_readpos = 0;
  DWORD start = GetTickCount();
  for (;;) {
    bool ok = status_query();
    if (g_port.lost) return lost(ctx);
    if (!ok || g_port.lasterrors) {
      UL_errdebuglongx(ctx, "readbyte err = ", g_port.lasterrors);
    } else if (g_port.stat.cbInQue > 0) {
      return read_queued(ctx, byte);
    }
    cm::run_messages(ctx);
    if (cm::since(start) < 10001) CM_devwaitinput(ctx, static_cast<LONG>(10001 - cm::since(start)));
    if (cm::since(start) >= 10001) {
      UL_errdebug(ctx, "too long - CM_devreadbyte");
      return CMERR_FAXCOMM;
    }
  }
}

ULERROR CM_devread(HULINFO ctx, char* bytes, SHORT count, SHORT* got) {
  *got = 0;
  if (!cm::port_open()) return CMERR_CLOSED;
  if (count <= 0) return 0;
  DWORD n = 0;
  ReadFile(g_port.port, bytes, static_cast<DWORD>(count), &n, &g_port.readov);
  *got = clamp16(std::min<DWORD>(n, static_cast<DWORD>(count)));
  return 0;
}

// Waits for room in the output queue: gives up after kWriteStallMs in which
// the queue did not shrink, and on the user's abort.
static ULERROR wait_for_room(HULINFO ctx, bool ring) {
  DWORD start = GetTickCount();
  DWORD lowest = MAXDWORD;
  for (;;) {
    bool ok = status_query();
    if (g_port.lost) return lost(ctx);
    if (!ok) UL_errdebug(ctx, "!status");
    if (ok && g_port.stat.cbOutQue <= CM_WRITELIMIT) return 0;
    if (ok && g_port.stat.cbOutQue < lowest) {
      lowest = g_port.stat.cbOutQue;
      start = GetTickCount();
    }
    if (ring) UL_errdebug(ctx, "outbuf full");
    cm::run_messages(ctx);
    CM_devwaitroom(ctx, CM_QUEUESIZE - CM_WRITELIMIT, cm::left_past(start, kWriteStallMs));
    ULERROR rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    if (cm::since(start) > kWriteStallMs) {
      UL_errdebug(ctx, "timeout in write to buffer");
      return CMERR_WRITE;
    }
  }
}

// Waits for an overlapped write to end; *error is 0 when it ended well, else
// the port's error. The wait fails once the output queue has not shrunk for
// kWriteStallMs (the modem holds the line with XOFF or CTS, or takes
// nothing): the write and what waits behind it are dropped. The user's abort
// ends the wait the same way.
static ULERROR wait_write_end(HULINFO ctx, OVERLAPPED* ov, DWORD* done, DWORD* error) {
  *error = 0;
  DWORD start = GetTickCount();
  DWORD lowest = MAXDWORD;
  while (!GetOverlappedResult(g_port.port, ov, done, FALSE)) {
    if (GetLastError() != ERROR_IO_INCOMPLETE) {
      *error = GetLastError();
      return 0;
    }
    ULERROR rc = CM_abortpoll(ctx, 0);
    if (rc) {
      PurgeComm(g_port.port, PURGE_TXABORT | PURGE_TXCLEAR);
      return rc;
    }
    // Headway: the queue, which holds this write, went down.
    if (status_query() && g_port.stat.cbOutQue < lowest) {
      lowest = g_port.stat.cbOutQue;
      start = GetTickCount();
    }
    if (g_port.lost) return lost(ctx);
    if (cm::since(start) > kWriteStallMs) {
      UL_errdebuglong(ctx, "timeout in write to buffer ", static_cast<LONG>(lowest));
      PurgeComm(g_port.port, PURGE_TXABORT | PURGE_TXCLEAR);
      return CMERR_WRITE;
    }
    // A write that is the last thing queued has ended once the queue is
    // empty; a look each second at least, for the headway.
    CM_devwaitsent(ctx, std::min<LONG>(cm::left_past(start, kWriteStallMs), 1000));
  }
  return 0;
}

// Waits for an overlapped write to end and tells whether all its bytes went out.
static ULERROR wait_written(HULINFO ctx, OVERLAPPED* ov, DWORD count) {
  DWORD done = 0, error = 0;
  if (ULERROR rc = wait_write_end(ctx, ov, &done, &error)) return rc;
  if (error) {
    UL_errdebuglong(ctx, "write err = ", static_cast<LONG>(error));
    return CMERR_WRITE;
  }
  if (done < count) {
    UL_errdebuglong(ctx, "timeout in write to buffer ", static_cast<LONG>(done));
    return CMERR_WRITE;
  }
  return 0;
}

ULERROR CM_devwrite(HULINFO ctx, const char* bytes, SHORT count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (count <= 0) return 0;
  ULERROR rc = wait_for_room(ctx, false);
  if (rc) return rc;
  OVERLAPPED* ov = &g_port.slots[0].ov;
  reset_overlapped(ov);
  DWORD written = 0;
  BOOL done = WriteFile(g_port.port, bytes, static_cast<DWORD>(count), &written, ov);
  if (done && written == static_cast<DWORD>(count)) return 0;
  if (!done && GetLastError() != ERROR_IO_PENDING) {
    UL_errdebuglong(ctx, "write err = ", static_cast<LONG>(GetLastError()));
    return CMERR_WRITE;
  }
  return wait_written(ctx, ov, static_cast<DWORD>(count));
}

ULERROR CM_devwritequeued(HULINFO ctx, const char* bytes, SHORT count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (count <= 0) return 0;
  if (count > CM_SLOTSIZE) {
    UL_errdebugint(ctx, "CM_devwritequeued ofr = ", count);
    return ULERR_OPTION;
  }
  ULERROR rc = wait_for_room(ctx, true);
  if (rc) return rc;
  WriteSlot& s = g_port.slots[g_port.nextslot];
  if (s.busy) {
    // The slot's earlier write may still be under way: wait for its end
    // (however it ended), as long as the queue makes headway.
    DWORD done = 0, error = 0;
    rc = wait_write_end(ctx, &s.ov, &done, &error);
    if (rc) return rc;
  }
  std::memcpy(s.buffer, bytes, static_cast<size_t>(count));
  reset_overlapped(&s.ov);
  DWORD written = 0;
  WriteFile(g_port.port, s.buffer, static_cast<DWORD>(count), &written, &s.ov);
  s.busy = 1;
  g_port.nextslot = static_cast<SHORT>((g_port.nextslot + 1) % CM_SLOTS);
  return 0;
}

ULERROR CM_devopenwriteslots(HULINFO ctx) {
  for (WriteSlot& s : g_port.slots) {
    s.busy = 0;
    std::memset(&s.ov, 0, sizeof s.ov);
    // The slots' manual-reset events come with the platform's event objects;
    // the port's overlapped results are asked for directly meanwhile.
    s.ov.hEvent = 0;
  }
  return 0;
}

ULERROR CM_devclosewriteslots(HULINFO ctx) {
  for (WriteSlot& s : g_port.slots) {
    if (s.ov.hEvent) CloseHandle(s.ov.hEvent);
    std::memset(&s.ov, 0, sizeof s.ov);
  }
  return 0;
}

ULERROR CM_devgetrxcount(HULINFO ctx, SHORT* count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (!status_query() && g_port.lost) return lost(ctx);
  *count = clamp16(g_port.stat.cbInQue);
  return 0;
}

ULERROR CM_devgettxcount(HULINFO ctx, SHORT* count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  *count = status_query() ? clamp16(g_port.stat.cbOutQue) : CM_QUEUESIZE;
  return 0;
}

ULERROR CM_devgettxfree(HULINFO ctx, SHORT* count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (!status_query()) {
    *count = 0;
    return g_port.lost ? lost(ctx) : 0;
  }
  DWORD q = g_port.stat.cbOutQue;
  *count = q >= CM_QUEUESIZE ? 0 : static_cast<SHORT>(CM_QUEUESIZE - q);
  return 0;
}

ULERROR CM_devtxpending(HULINFO ctx, SHORT* count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (!status_query() && g_port.lost) return lost(ctx);
  *count = clamp16(g_port.stat.cbOutQue);
  return 0;
}

ULERROR CM_devgetevent(HULINFO ctx, SHORT* event) {
  if (!cm::port_open()) return CMERR_CLOSED;
  status_query();
  *event = 0;
  return 0;
}

ULERROR CM_devsetcommparm(HULINFO ctx, LONG speed, SHORT flow) {
  if (!cm::port_open()) return CMERR_CLOSED;
  DCB d{};
  if (!GetCommState(g_port.port, &d)) {
    UL_errdebug(ctx, "cant getcommstate - devsetcommparm");
    UL_errmsg(ctx, "CM_devsetcommparm", CMERR_PORTSTATE);
    return CMERR_PORTSTATE;
  }
  const char* label = nullptr;
  switch (flow) {
    case CM_FLOWNONE: d.fOutxCtsFlow = 0; d.fOutX = 0; label = " None"; break;
    case CM_FLOWXONXOFF: d.fOutxCtsFlow = 0; d.fOutX = 1; label = " XONXOFF"; break;
    case CM_FLOWRTSCTS: d.fOutX = 0; d.fOutxCtsFlow = 1; label = " RTSCTS"; break;
    default:
      UL_errdebugint(ctx, "CM_devsetcommparm ofr = ", flow);
      UL_errmsg(ctx, "CM_devsetcommparm", ULERR_OPTION);
      return ULERR_OPTION;
  }
  d.BaudRate = static_cast<DWORD>(speed);
  d.fInX = 0;
  d.fRtsControl = RTS_CONTROL_ENABLE;
  char text[40];
  std::snprintf(text, sizeof text, "%ld%s", static_cast<long>(speed), label);
  cm::trace(ctx, "commparm=", text);
  if (!SetCommState(g_port.port, &d)) {
    UL_errdebug(ctx, "cant setcomm - devsetcommparm");
    UL_errmsg(ctx, "CM_devsetcommparm", CMERR_PORTSTATE);
    return CMERR_PORTSTATE;
  }
  g_port.dcb = d;
  return 0;
}

ULERROR CM_devgetcommparm(HULINFO, LONG* speed, SHORT* flow) {
  if (!cm::port_open()) return CMERR_CLOSED;
  const DCB& d = g_port.dcb;
  *speed = static_cast<LONG>(d.BaudRate);
  *flow = d.fOutX ? CM_FLOWXONXOFF : d.fOutxCtsFlow ? CM_FLOWRTSCTS : CM_FLOWNONE;
  return 0;
}

ULERROR CM_devsetxon(HULINFO ctx, SHORT on) {
  if (!cm::port_open()) return CMERR_CLOSED;
  BOOL r = EscapeCommFunction(g_port.port, on ? SETXON : SETXOFF);
  UL_errdebugint(ctx, "set xon/xoff = ", r);
  return 0;
}

ULERROR CM_devdropdtr(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  UL_errdebugint(ctx, "clr status = ", EscapeCommFunction(g_port.port, CLRDTR));
  ULERROR rc = UL_delay(ctx, 100);
  UL_errdebugint(ctx, "set status = ", EscapeCommFunction(g_port.port, SETDTR));
  ULERROR rc2 = UL_delay(ctx, 100);
  return rc ? rc : rc2;
}

ULERROR CM_devswitchdtr(HULINFO ctx, SHORT drop) {
  if (!cm::port_open()) return CMERR_CLOSED;
  UL_errdebugint(ctx, "clr status = ", EscapeCommFunction(g_port.port, drop ? CLRDTR : SETDTR));
  return 0;
}

ULERROR CM_devresetdevice(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  UL_errdebugint(ctx, "reset status = ", EscapeCommFunction(g_port.port, RESETDEV));
  return 0;
}

ULERROR CM_devresetmodem(HULINFO ctx) {
  if (!cm::port_open()) return CMERR_CLOSED;
  UL_errdebug(ctx, "CM_devresetmodem begin");
  ULERROR rc = CM_sendlongcommand(ctx, "ATV1", 2);
  if (rc) {
    UL_errdebug(ctx, "CM_devresetmodem devclose");
    CM_devclose(ctx);
    ULERROR orc = CM_devopen(ctx);
    if (orc) UL_errmsg(ctx, "CM_devresetmodem", orc);
    rc = CM_sendlongcommand(ctx, "ATV1", 2);
    if (rc) {
      UL_errdebug(ctx, "CM_devresetmodem fail");
      // The caller carries on with its own reset; the failure stays in the trace.
      UL_errmsg(ctx, "CM_devresetmodem", rc);
      return 0;
    }
  }
  UL_errdebug(ctx, "CM_devresetmodem ok");
  return 0;
}

ULERROR CM_devcheckport(HULINFO ctx, SHORT port, SHORT* code) {
  *code = 1;
  char name[8];
  port_name(name, port);
  if (port < 1 || port > 9) {
    UL_errdebugint(ctx, name, port);
    *code = CMERR_NOPORT;
    return 0;
  }
  HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, 0);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    *code = 0;
    return 0;
  }
  DWORD err = GetLastError();
  UL_errdebuglong(ctx, name, static_cast<LONG>(err));
  *code = err == ERROR_FILE_NOT_FOUND ? CMERR_NOPORT : err == ERROR_ACCESS_DENIED ? CMERR_PORTBUSY
                                                                                  : CMERR_PORTUNKNOWN;
  return 0;
}

ULERROR CM_devprobemodem(HULINFO ctx, SHORT port, SHORT* flag) {
  *flag = 1;
  CM_portnum = port;
  ULERROR rc = CM_devopen(ctx);
  if (rc) return rc;
  if (CM_sendlongcommand(ctx, "AT", 1) == 0 || CM_sendlongcommand(ctx, "AT", 1) == 0) *flag = 0;
  CM_devpurge(ctx);
  CM_devclose(ctx);
  return 0;
}

ULERROR CM_devraisepriority(void) {
  // The line's thread runs ahead of the rest of the system from the first
  // answered call on. Without the right to raise it, it stays as it is.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (errno == 0 && nice > -2) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -2);
  return 0;
}

// ---- kept in the layer, not called by the program -------------------------

ULERROR CM_getdevparm(HULINFO ctx, SHORT which, LONG* value) {
  if (which == 101 || which == 102) {
    *value = CM_QUEUESIZE;
    return 0;
  }
  UL_errdebugint(ctx, "CM_getdevparm ofr =", which);
  return ULERR_OPTION;
}

ULERROR CM_devwritetimeout(HULINFO ctx, const char* bytes, SHORT count) {
  if (!cm::port_open()) return CMERR_CLOSED;
  DWORD start = GetTickCount();
  DWORD limit = static_cast<DWORD>(std::max<SHORT>(count, 0)) * 1000 + 5000;
  for (;;) {
    if (status_query() && CM_QUEUESIZE - static_cast<LONG>(g_port.stat.cbOutQue) >= count) break;
    if (cm::since(start) > limit) {
      UL_errdebug(ctx, "timeout in write to buffer");
      return CMERR_WRITE;
    }
    if (ULERROR rc = CM_devwaitroom(ctx, count, cm::left_past(start, limit))) return rc;
  }
  OVERLAPPED* ov = &g_port.slots[0].ov;
  std::memset(ov, 0, sizeof *ov);
  DWORD written = 0;
  WriteFile(g_port.port, bytes, static_cast<DWORD>(std::max<SHORT>(count, 0)), &written, ov);
  return 0;
}

ULERROR CM_devreadbytetimeout(HULINFO ctx, char* byte, LONG ms) {
  if (!cm::port_open()) return CMERR_CLOSED;
  if (CM_readpos < CM_where) {
    *byte = CM_buffer[CM_readpos++];
    return 0;
  }
  CM_where = 0;
  CM_readpos = 0;
  DWORD start = GetTickCount();
  for (;;) {
    if (!status_query()) {
      // A modem gone answers no more: the wait ends now, not at its limit.
      if (g_port.lost) return lost(ctx);
      if (cm::debug() >= 2) UL_errdebuglongx(ctx, "readbyte err = ", g_port.lasterrors);
    } else if (g_port.stat.cbInQue > 0) {
      return read_queued(ctx, byte);
    }
    cm::run_messages(ctx);
    if (static_cast<LONG>(cm::since(start)) < ms) CM_devwaitinput(ctx, ms - static_cast<LONG>(cm::since(start)));
    if (static_cast<LONG>(cm::since(start)) >= ms) return CMERR_READTIMEOUT;
  }
}

ULERROR CM_devsetbyteformat(HULINFO ctx, BYTE bytesize, BYTE parity, BYTE stopbits) {
  g_port.dcb.ByteSize = bytesize;
  g_port.dcb.Parity = parity;
  g_port.dcb.StopBits = stopbits;
  if (!SetCommState(g_port.port, &g_port.dcb)) {
    UL_errmsg(ctx, "CM_devsetcommparm", CMERR_PORTSTATE);
    return CMERR_PORTSTATE;
  }
  return 0;
}

ULERROR CM_devcarrier(HULINFO ctx, SHORT* carrier) {
  if (!cm::port_open()) return CMERR_CLOSED;
  DWORD st = 0;
  GetCommModemStatus(g_port.port, &st);
  *carrier = (st & MS_RLSD_ON) ? 1 : 0;
  return 0;
}

ULERROR CM_devisopen(HULINFO ctx) { return cm::port_open() ? 0 : CMERR_CLOSED; }

SHORT CM_devlost(void) { return g_port.bufhandle != 0 && g_port.lost ? 1 : 0; }

ULERROR CM_devrewind(HULINFO ctx) {
  CM_readpos = 0;
  return 0;
}

ULERROR CM_devsetdtr(HULINFO ctx, SHORT drop) {
  if (!cm::port_open()) return CMERR_CLOSED;
  UL_errdebugint(ctx, "dtr status = ", EscapeCommFunction(g_port.port, drop ? CLRDTR : SETDTR));
  return 0;
}

namespace {

// Sleeps in the port until it has what `what` asks for, `ms` pass or a
// message comes to the thread; then the last status is taken again.
ULERROR port_wait(HULINFO ctx, const kovplat::CommWaitFor& what, LONG ms) {
  if (!cm::port_open()) return CMERR_CLOSED;
  // Program time costs nothing on the virtual clock: there the callers look
  // again every millisecond as they always did, so the abort poll and the
  // status display run at the same program times as on a line of old.
  if (kovplat::clock_is_virtual()) ms = std::min<LONG>(ms, 1);
  const auto end = kovplat::comm_wait(g_port.port, what, static_cast<DWORD>(std::max<LONG>(ms, 0)));
  if (end == kovplat::CommWaitEnd::failed) {
    if (GetLastError() == ERROR_GEN_FAILURE) g_port.lost = true;
    // A port that cannot be waited on is looked at again a millisecond on.
    else Sleep(1);
  }
  status_query();
  return g_port.lost ? lost(ctx) : 0;
}

}  // namespace

ULERROR CM_devwaitinput(HULINFO ctx, LONG ms) {
  kovplat::CommWaitFor what;
  what.input = true;
  return port_wait(ctx, what, ms);
}

ULERROR CM_devwaitroom(HULINFO ctx, SHORT room, LONG ms) {
  kovplat::CommWaitFor what;
  what.out_at_most = static_cast<DWORD>(std::max<LONG>(CM_QUEUESIZE - std::max<SHORT>(room, 0), 0));
  return port_wait(ctx, what, ms);
}

ULERROR CM_devwaitsent(HULINFO ctx, LONG ms) {
  kovplat::CommWaitFor what;
  what.out_at_most = 0;
  return port_wait(ctx, what, ms);
}

ULERROR CM_devwaitevent(HULINFO ctx, HANDLE event, SHORT input, LONG ms) {
  kovplat::CommWaitFor what;
  what.input = input != 0;
  what.event = event;
  if (kovplat::presenter()) ms = std::min<LONG>(ms, 20);
  if (cm::port_open()) return port_wait(ctx, what, ms);
  if (kovplat::clock_is_virtual()) ms = std::min<LONG>(ms, 1);
  kovplat::comm_wait(0, what, static_cast<DWORD>(std::max<LONG>(ms, 0)));
  return 0;
}

ULERROR CM_busywait(HULINFO ctx, LONG ms) {
  // A wait on the tick count: sleeps for what is left until it has passed.
  DWORD start = GetTickCount();
  while (static_cast<LONG>(cm::since(start)) < ms) Sleep(static_cast<DWORD>(ms - static_cast<LONG>(cm::since(start))));
  return 0;
}

// Serial ports: COMn opened with CreateFile, the device control block on
// termios, time-outs, the driver's queues, purges, the modem control lines.
// COMn is mapped to a device through the platform settings file of the
// installation root (see comm_config.cpp); a port that is a simulated line
// takes its control lines from the simulator's control socket.
#pragma once

#include "../base/base.h"
#include "../fs/fs.h"

#include <string>

// Device control block, as the system lays it out (28 bytes).
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
using LPDCB = DCB*;
static_assert(sizeof(DCB) == 28, "DCB keeps its system size");

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

struct COMMPROP {
  WORD wPacketLength;
  WORD wPacketVersion;
  DWORD dwServiceMask;
  DWORD dwReserved1;
  DWORD dwMaxTxQueue;
  DWORD dwMaxRxQueue;
  DWORD dwMaxBaud;
  DWORD dwProvSubType;
  DWORD dwProvCapabilities;
  DWORD dwSettableParams;
  DWORD dwSettableBaud;
  WORD wSettableData;
  WORD wSettableStopParity;
  DWORD dwCurrentTxQueue;
  DWORD dwCurrentRxQueue;
  DWORD dwProvSpec1;
  DWORD dwProvSpec2;
  WORD wcProvChar[1];
};
using LPCOMMPROP = COMMPROP*;

#ifndef MAXDWORD
#define MAXDWORD 0xffffffffu
#endif

// Parity, stop bits, DTR and RTS control.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

constexpr DWORD CBR_110 = 110, CBR_300 = 300, CBR_600 = 600, CBR_1200 = 1200, CBR_2400 = 2400,
                CBR_4800 = 4800, CBR_9600 = 9600, CBR_14400 = 14400, CBR_19200 = 19200,
                CBR_38400 = 38400, CBR_57600 = 57600, CBR_115200 = 115200;

// PurgeComm.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction.
constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD RESETDEV = 7;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;

// GetCommModemStatus.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

// ClearCommError line errors.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;
constexpr DWORD CE_TXFULL = 0x0100;

// Overlapped status words kept in OVERLAPPED::Internal.
#ifndef STATUS_PENDING
#define STATUS_PENDING 0x00000103u
#endif
#ifndef STATUS_CANCELLED
#define STATUS_CANCELLED 0xC0000120u
#endif
#ifndef STATUS_TIMEOUT
#define STATUS_TIMEOUT 0x00000102u
#endif
#ifndef HasOverlappedIoCompleted
#define HasOverlappedIoCompleted(ov) ((ov)->Internal != STATUS_PENDING)
#endif

KOV_EXPORT BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue);
KOV_EXPORT BOOL GetCommState(HANDLE port, LPDCB dcb);
KOV_EXPORT BOOL SetCommState(HANDLE port, LPDCB dcb);
KOV_EXPORT BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
KOV_EXPORT BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
KOV_EXPORT BOOL GetCommProperties(HANDLE port, LPCOMMPROP prop);
KOV_EXPORT BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
KOV_EXPORT BOOL PurgeComm(HANDLE port, DWORD flags);
KOV_EXPORT BOOL EscapeCommFunction(HANDLE port, DWORD func);
KOV_EXPORT BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
// The result of an overlapped ReadFile or WriteFile on a port. With wait set
// it waits until the operation ends (a write ends at the latest when its
// write time-out runs out, counted on the platform clock).
KOV_EXPORT BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait);

namespace kovplat {

// The device path and, for a simulated line, the control socket of COMn, as
// the platform settings file gives them. The file is <root>/platform.ini,
// section [COMM]: "COM1=/dev/ttyUSB0" maps the port to a device (default
// /dev/ttyS<n-1>); "COM1CONTROL=<socket>" makes COM1 a simulated line whose
// control lines are read and driven through that socket.
struct CommMapping {
  std::string device;
  std::string control;  // empty: a real port (control lines by ioctl)
  bool file_found = false;  // the settings file was read
  bool device_set = false;  // the device is the file's [COMM] entry, not the default
};
CommMapping comm_mapping(int n);
std::string comm_settings_file();

// With the virtual clock, a port whose program has waited 20 ms of its own
// time since bytes last moved gives the other end up to this much real time
// (milliseconds) to answer, once per exchange, before the wait runs on; 0
// turns this off. The default is 250, or KOV_COMM_SETTLE_MS from the
// environment. A purge of the input ends the exchange.
void comm_set_settle_ms(int ms);

// What a port wait is for: bytes in the input queue, and/or the output queue
// down to at most `out_at_most` bytes (MAXDWORD: the output is not waited for;
// 0: the queue is empty).
// `event`: an event (a wave device's CALLBACK_EVENT, set as each block is
// done) that ends the wait too when it is set; a wait that it ends resets an
// auto-reset event, as WaitForSingleObject does.
struct CommWaitFor {
  bool input = false;
  DWORD out_at_most = MAXDWORD;
  HANDLE event = 0;
};
enum class CommWaitEnd {
  ready,     // the port has what was waited for
  elapsed,   // `ms` of platform time passed without it
  message,   // a message came to the calling thread's queue (see thread_message_fd),
             // or one of its timers came due
  failed,    // no open port, or the line is gone (last error as for the comm calls)
  signaled,  // the event was set
};
// Sleeps until the port has what the caller waits for, the event is set, `ms`
// milliseconds of platform time have passed, or a message is posted or sent
// to the calling thread (or a timer of the thread comes due). On the real
// clock the thread sleeps in poll(2) on the port's device, the event and its
// message queue, waking only when bytes can move, and when a device that the
// clock drives (see device_poll) has work due. On the virtual clock the wait
// looks at the port and the event and moves the clock on a millisecond at a
// time, as a loop of Sleep(1) would, so the far end is given its time to
// answer (see comm_set_settle_ms) and no byte is jumped over. A wait with no
// port (0) is one on the event and the messages alone.
CommWaitEnd comm_wait(HANDLE port, const CommWaitFor& what, DWORD ms);

}  // namespace kovplat

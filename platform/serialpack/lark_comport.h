// TLarkComPort: the serial-port component of Paperlark's kit. It opens COMn
// through the platform, moves bytes, works the modem lines and flow control,
// and runs a dispatcher thread that calls one event handler on data, timer
// and status triggers (and on messages queued to it), with a trace and a log.
#pragma once

#include "component.h"
#include "win32.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Result codes of the kit (0 or more is success).
constexpr int ecBadPortNumber = -2001;
constexpr int ecAlreadyOpen = -2005;
constexpr int ecOpenFailed = -2008;
constexpr int ecPortNotOpen = -3001;
constexpr int ecOutputBufferTooSmall = -3006;
constexpr int ecNoMoreTriggers = -5001;
constexpr int ecBadTriggerHandle = -5002;

// Messages the dispatcher hands to the event handler.
constexpr unsigned lkTriggerAvail = 0x7E10;   // data trigger: input waiting
constexpr unsigned lkTriggerTimer = 0x7E11;   // a timer trigger ran out
constexpr unsigned lkTriggerStatus = 0x7E12;  // a status trigger's condition holds

// Status trigger kinds.
enum TStatusKind { stOutFree = 1, stOutUsed = 2, stModem = 3 };

// Hardware flow options (bits), software flow options.
constexpr unsigned hfUseDTR = 1, hfUseRTS = 2, hfRequireDSR = 4, hfRequireCTS = 8;
enum TSWFlowOptions { swfNone, swfReceive, swfTransmit, swfBoth };
enum TDeviceLayer { dlWin32, dlWinSock };

// Event handler: message, trigger handle (0 for a queued message), value
// (the queued message's parameter, else 0). Runs on the dispatcher thread.
using TTriggerHandler = std::function<void(unsigned msg, int trigger, std::intptr_t value)>;

// Ticks of the kit's timers (55 ms) to milliseconds.
inline std::int64_t LarkTicksToMs(std::int64_t ticks) { return ticks * 1000 * 92 / 1675; }

class TLarkCustomComPort : public TComponent {
 public:
  explicit TLarkCustomComPort(TComponent* owner = nullptr);
  ~TLarkCustomComPort() override;

  // ---- settings (applied at once while open) ----
  int ComNumber = 0;
  int DataBits = 8;
  int StopBits = 1;
  int Parity = 0;  // 0 none, 1 odd, 2 even
  int InSize = 4096;
  int OutSize = 4096;
  bool AutoOpen = true;
  unsigned HWFlowOptions = 0;
  int BufferFull = 0;    // hardware flow: stop the far end at this input level
  int BufferResume = 0;  // ... and let it go on at this one
  TDeviceLayer DeviceLayer = dlWin32;
  bool Tracing = false;
  int TraceSize = 32000;
  std::string TraceName = "LARK.TRC";
  bool Logging = false;
  std::string LogName = "LARK.LOG";

  int Baud() const { return baud_; }
  int SetBaud(int baud);
  int SWFlowOptions() const { return swflow_; }
  // Software flow: transmit holds output on XOFF; receive sends XOFF at
  // xoff_mark bytes queued and XON again at xon_mark.
  int SetSWFlowOptions(TSWFlowOptions opt, int xoff_mark = 0, int xon_mark = 0);

  // ---- opening ----
  int Open();
  void Close();
  bool Opened() const { return handle_ != 0; }
  HANDLE Handle() const { return handle_; }

  // ---- data ----
  int PutChar(char c);
  int PutString(const std::string& s);
  int PutBlock(const void* data, std::uint32_t n);
  bool CharReady();
  // The next input byte (-1 when none waits).
  int GetChar();
  // Up to n bytes that are waiting; the count.
  int GetBlock(void* data, std::uint32_t n);
  // Waits (platform clock) until `s` has arrived or `ticks` ran out; true
  // when found. Bytes up to and including `s` are consumed.
  bool WaitForString(const std::string& s, std::int64_t ticks);
  int InBuffUsed();
  int OutBuffUsed();
  int OutBuffFree();
  void FlushInBuffer();
  void FlushOutBuffer();

  // ---- modem lines ----
  void SetDTR(bool on);
  void SetRTS(bool on);
  bool DTR() const { return dtr_; }
  bool RTS() const { return rts_; }
  bool CheckDCD();
  bool CheckCTS();
  bool CheckDSR();
  bool CheckRI();

  // ---- dispatcher ----
  int AddDataTrigger(int length);
  int AddTimerTrigger();
  int AddStatusTrigger(TStatusKind kind);
  // Arms (or stops) a timer for `ticks` ticks of 55 ms.
  int SetTimerTrigger(int trigger, std::int64_t ticks, bool activate);
  // Arms a status trigger: output free >= value, output used <= value, or
  // any change of the modem lines in the mask `value` (MS_ bits).
  int SetStatusTrigger(int trigger, int value, bool activate);
  int RemoveTrigger(int trigger);
  int RegisterEventHandler(TTriggerHandler handler);
  void DeregisterEventHandler();
  // Queues a message to the handler on the dispatcher thread.
  void PostToDispatcher(unsigned msg, std::intptr_t value = 0);
  // True on the dispatcher thread.
  bool InDispatcher() const;

  void* UserData() const { return user_data_; }
  void SetUserData(void* d) { user_data_ = d; }
  bool BusyWithFax() const { return busy_fax_; }
  void SetBusyWithFax(bool on) { busy_fax_ = on; }

  // Trace entries so far ("T" sent, "R" received, "E" events) and a dump of
  // them to TraceName; log lines go to LogName as they happen.
  std::string TraceText();
  int DumpTrace();
  void LogLine(const std::string& text);

 private:
  struct Trigger {
    int id = 0;
    int kind = 0;  // 1 data, 2 timer, 3 status
    int length = 1;
    TStatusKind status = stOutFree;
    int value = 0;
    bool active = false;
    std::int64_t due = 0;
    DWORD last_lines = 0;
  };
  struct Queued {
    unsigned msg;
    std::intptr_t value;
  };
  int ApplyState();
  void Trace(char dir, const void* data, std::size_t n);
  int OutQueue();
  void Run();
  bool DispatchOnce();
  std::int64_t NextWaitMs();
  void StopDispatcher();

  HANDLE handle_ = 0;
  int baud_ = 19200;
  int swflow_ = swfNone;
  int xoff_mark_ = 0, xon_mark_ = 0;
  bool dtr_ = true, rts_ = true;
  void* user_data_ = nullptr;
  std::atomic<bool> busy_fax_{false};

  std::mutex mu_;  // triggers, handler, queue
  std::vector<Trigger> triggers_;
  int next_trigger_ = 1;
  TTriggerHandler handler_;
  std::deque<Queued> queue_;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<bool> stop_{false};
  // Bytes taken from the input so far, and the input total (taken plus
  // waiting) at the last data event: a data event fires for new bytes only.
  std::atomic<std::uint64_t> consumed_{0};
  std::uint64_t last_total_ = 0;

  // Writes under way: the driver completes them later, so their records
  // live here (a deque keeps their addresses) until they are done.
  std::mutex write_mu_;
  std::deque<OVERLAPPED> writes_;

  std::mutex trace_mu_;
  std::deque<std::string> trace_;
};

class TLarkComPort : public TLarkCustomComPort {
 public:
  using TLarkCustomComPort::TLarkCustomComPort;
};

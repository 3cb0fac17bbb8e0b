// Inside the comm area: one open port (its device, the driver's queues kept in
// user space, the overlapped writes still under way) and the modem control
// lines behind it.
#pragma once

#include "comm.h"
#include "comm_partner.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>


namespace kovplat::commi {

// The modem control lines of one port: DTR and RTS out, CTS, DSR, RING and
// carrier (RLSD) in.
class ControlLines {
 public:
  virtual ~ControlLines() = default;
  virtual DWORD status() = 0;  // MS_ bits
  virtual bool set_dtr(bool on) = 0;
  virtual bool set_rts(bool on) = 0;
  // The port's speed is about to change: a line that cannot tell at which speed
  // bytes came (a simulated modem on a pty) takes what was written before first.
  virtual void speed_changing() {}
};

// A real serial device: the tty's modem-line ioctls. A tty without modem
// lines (a pty) gets fixed lines instead: DTR and RTS are kept, CTS and DSR
// are on, carrier and ring are off.
std::unique_ptr<ControlLines> make_tty_lines(int fd);
// A simulated line: the simulator's control socket. Null when the socket
// cannot be reached.
std::unique_ptr<ControlLines> make_sim_lines(const std::string& socket_path);

// A line partner (see comm_partner_attach) and the byte counts of both ends
// of its line: the partner's own, and those of the ports opened on it.
struct LinePartner {
  unsigned long long rdev = 0;  // the terminal's device number
  int pid = 0;                  // the process that attached it
  std::atomic<bool> gone{false};
  std::atomic<std::uint64_t> read{0};     // partner: read and dealt with
  std::atomic<std::uint64_t> written{0};  // partner: written
  std::atomic<std::uint64_t> sent{0};     // ports: written to the line
  std::atomic<std::uint64_t> received{0}; // ports: read from the line
  // Nothing in flight: the partner has dealt with all the ports sent and the
  // ports have read all it wrote (or it is gone).
  bool quiet() const;
  // Counts everything in flight as through (a wait for the partner ran out).
  void settle();
};
// The attached partner of the terminal open on fd in this process, or null.
std::shared_ptr<LinePartner> partner_of(int fd);

// What a device wait's look at its device found: the wait's end when it is
// over, else the descriptor to sleep on (fd -1: none) and how long the
// device may be left alone (`limit`, at most the time left, which it holds
// on the way in).
struct DeviceLook {
  bool over = false;
  CommWaitEnd end = CommWaitEnd::ready;
  pollfd device{-1, 0, 0};
  std::int64_t limit = 0;
};
// The one loop of the waits on a device, an event and the thread's message
// queue (see comm_wait): look() is called at each turn, with no lock held.
CommWaitEnd device_wait(const std::function<void(DeviceLook&)>& look, HANDLE event, DWORD ms);

class Port {
 public:
  Port(int fd, std::string device, std::unique_ptr<ControlLines> lines);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  BOOL setup(DWORD in_queue, DWORD out_queue);
  BOOL get_state(DCB* dcb);
  BOOL set_state(const DCB* dcb);
  BOOL get_timeouts(COMMTIMEOUTS* t);
  BOOL set_timeouts(const COMMTIMEOUTS* t);
  BOOL properties(COMMPROP* p);
  BOOL clear_error(DWORD* errors, COMSTAT* stat);
  BOOL purge(DWORD flags);
  BOOL escape(DWORD func);
  BOOL modem_status(DWORD* status);
  BOOL read(void* buf, DWORD n, DWORD* done, OVERLAPPED* ov);
  BOOL write(const void* buf, DWORD n, DWORD* done, OVERLAPPED* ov);
  BOOL overlapped_result(OVERLAPPED* ov, DWORD* done, BOOL wait);
  // Ends every write still under way (the handle is being closed).
  void abort_writes();
  CommWaitEnd wait(const CommWaitFor& what, DWORD ms);

 private:
  struct PendingWrite {
    OVERLAPPED* ov;
    std::uint64_t begin;  // stream offsets of the write's bytes in the output
    std::uint64_t end;
    std::int64_t deadline;  // platform clock ms; 0: none
  };

  // Moves bytes between the device and the queues and ends the writes that
  // are through. Called with mu_ held; may give the other end a moment of
  // real time (settle) when nothing moved and the virtual clock is running.
  void pump();
  bool pump_once();
  // On the virtual clock, with a line partner and bytes in flight: waits (real
  // time, bounded) until they are through; true when bytes moved meanwhile.
  bool wait_partner();
  // A line partner of this process and the virtual clock.
  bool partner_here() const;
  bool take_flow_char(std::uint8_t b);
  void apply_termios();
  bool output_held();
  void complete_writes();
  // Ends the writes under way as cancelled and drops the queued output.
  void cancel_output();
  void lose_line();
  bool write_done(const OVERLAPPED* ov) const;
  bool wait_holds(const CommWaitFor& what) const;
  // The longest a poll(2) may sleep before the port needs a look of its own
  // (a write's time-out, output held by CTS), at most `left`.
  int poll_limit(std::int64_t left);

  std::mutex mu_;
  int fd_;
  std::string device_;
  std::unique_ptr<ControlLines> lines_;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  DWORD in_size_ = 4096;
  DWORD out_size_ = 4096;
  std::deque<std::uint8_t> in_;
  std::deque<std::uint8_t> out_;
  std::uint64_t out_enqueued_ = 0;  // bytes ever put into the output queue
  std::uint64_t out_taken_ = 0;     // bytes ever taken out (sent or dropped)
  std::vector<PendingWrite> pending_;
  DWORD errors_ = 0;
  // The other end of the line is gone (EIO, or a hang-up: the pty's master
  // closed). Every call after that fails with ERROR_GEN_FAILURE, as for a
  // serial adapter that was pulled out.
  bool gone_ = false;
  bool xoff_received_ = false;  // the other end sent XOFF (fOutX)
  bool xoff_forced_ = false;    // EscapeCommFunction(SETXOFF)
  bool settle_armed_ = false;
  std::int64_t last_activity_ = 0;  // platform clock ms of the last bytes moved
  // When the bytes handed to the device will have left a real line at the
  // port's speed (steady clock, microseconds).
  std::int64_t tx_until_us_ = 0;
  void note_sent(std::size_t n);
  bool still_sending() const;
  std::shared_ptr<LinePartner> partner_;
  static constexpr std::int64_t kSettleAfterMs = 20;
};

}  // namespace kovplat::commi

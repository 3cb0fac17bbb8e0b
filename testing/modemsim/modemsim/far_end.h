// The far end of the simulated telephone line: what the other party does on a call.
// For Class 1 calls it is a complete fax terminal on simulated audio; for the Class 2
// and 2.0 DCE, which runs the T.30 session itself, the same job describes what the
// far end sends and keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace modemsim {

// How the next dialled call ends.
enum class DialOutcome { Answer, Busy, NoAnswer, NoCarrier, NoDialtone };

// What the far end does on the next call (set through the control socket).
struct FarEndJob {
  std::string send_file;   // TIFF the far end sends (empty: nothing to send)
  std::string recv_file;   // TIFF the far end keeps what it receives in (empty: a ScratchFax)
  std::string ident = "+1 555 0100";
  int modems = 7;          // 1 V.27ter, 2 V.29, 4 V.17 (limits the far end's capabilities)
  bool ecm = false;
  bool fine = true;
};

// What happened on the far end's last call.
struct FarEndReport {
  bool started = false;
  bool done = false;
  int status = -1;           // 0 when the fax session ended well
  std::string status_text;
  int pages = 0;             // pages sent or received
  int bit_rate = 0;
  std::string remote_ident;  // the identity the modem's side gave
};

// Where a far end given no file of its own takes pages: a fax machine
// takes every document, the simulator only forgets it. The file is made
// under $TMPDIR (else /tmp) and its name removed at once; the fax library
// opens it through this process's descriptor, so no two simulators share
// one and a simulator killed during a page leaves nothing behind.
class ScratchFax {
 public:
  ScratchFax();
  ~ScratchFax();
  ScratchFax(const ScratchFax&) = delete;
  ScratchFax& operator=(const ScratchFax&) = delete;
  // The name the fax library opens ("" when no file could be made).
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// A fax terminal on the line's audio (spandsp fax engine).
class AudioFarEnd {
 public:
  AudioFarEnd(bool calling, const FarEndJob& job, bool log);
  ~AudioFarEnd();
  AudioFarEnd(const AudioFarEnd&) = delete;
  AudioFarEnd& operator=(const AudioFarEnd&) = delete;

  void rx(const int16_t* amp, int len);  // what the modem sends
  void tx(int16_t* amp, int len);        // what the far end sends (always len samples)
  const FarEndReport& report() const { return report_; }
  // The call ended: let the fax engine close its session and report.
  void terminate();
  // Called with the T.30 name of each frame the far end sends or takes
  // ("DIS", "DCS", "CFR", "EOP", "MCF" ...), from inside rx()/tx().
  std::function<void(const std::string& frame)> on_frame;

 private:
  friend struct FarEndHooks;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FarEndReport report_;
};

}  // namespace modemsim

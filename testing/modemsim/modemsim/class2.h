// Class 2 and Class 2.0 (AT+FCLASS=2, =2.0): our own DCE, which runs the T.30 session
// itself and talks to the DTE in +F commands, reports and page-data streams. The far
// end is modelled at the T.30 level: its capabilities, the pages it sends (from a
// TIFF) and the file it keeps what it receives in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modemsim/at_engine.h"
#include "modemsim/far_end.h"
#include "modemsim/page_noise.h"

namespace modemsim {

class Class2Dce : public CommandHandler {
 public:
  class Line {
   public:
    virtual ~Line() = default;
    virtual void c2_to_dte(std::string_view bytes) = 0;
    virtual int64_t c2_now_ms() const = 0;
    virtual void c2_after(int64_t line_ms, std::function<void()> fn) = 0;
    virtual DialOutcome c2_dial(const std::string& number) = 0;
    virtual const FarEndJob& c2_job() const = 0;
    virtual void c2_call_state(bool in_call) = 0;
    // The exchange the modem models reached the point of this T.30 frame
    // ("DIS", "DCS", "CFR", "MPS", "EOP", "MCF"), sent or taken.
    virtual void c2_phase(const char* frame) {}
  };

  Class2Dce(Line& line, bool log);
  ~Class2Dce() override;

  Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) override;
  bool takes_input() const override;
  void input(const uint8_t* data, size_t len) override;
  void reset() override;

  bool in_call() const;
  void tick();                 // 20 ms of line time passed
  size_t room() const;         // bytes the DTE may send now (page data runs at the line rate)
  void consumed(size_t n);
  // The modem said CONNECT and waits on the DTE: for DC2 before a page it
  // sends, or for page data the line has had room for since a while.
  bool waits_on_dte() const;
  void far_hangup();
  void line_lost();  // the line dropped under a call: +FHNG:3 (no loop current)
  const FarEndReport& report() const;
  PageNoise& noise();  // line noise under the pages sent to the DTE

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace modemsim

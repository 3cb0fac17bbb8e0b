// Adaptive answering of the data/fax modems (family 2, and the class commands every
// fax modem knows): with +FAE=1 (class 1) or +FAA=1 (class 2) set, ATA in class 0
// tells a fax caller from a data caller by itself and hands the call to the class that
// serves it: "FAX" and Class 1, +FCON and Class 2, or "DATA"/CONNECT and class 0.
#pragma once

#include <functional>

#include "modemsim/at_engine.h"
#include "modemsim/data.h"

namespace modemsim {

class AdaptiveAnswer : public CommandHandler {
 public:
  struct Hooks {
    std::function<bool()> ringing;     // a call rings now
    std::function<bool()> fax_caller;  // the caller is a fax machine (else a data modem)
  };
  AdaptiveAnswer(DataDce& data, CommandHandler& class1, CommandHandler& class2, Hooks hooks)
      : data_(data), c1_(class1), c2_(class2), hooks_(std::move(hooks)) {}

  // +FAE and +FAA in every class; in class 0 also what the data handler serves.
  Verdict command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) override;
  bool takes_input() const override { return data_.takes_input(); }
  void input(const uint8_t* data, size_t len) override { data_.input(data, len); }
  void reset() override { data_.reset(); }
  bool abort_dial() override { return data_.abort_dial(); }

 private:
  Verdict setting(AtEngine& at, std::string_view arg, bool* flag);
  DataDce& data_;
  CommandHandler& c1_;
  CommandHandler& c2_;
  Hooks hooks_;
  bool fae_ = false, faa_ = false;
};

}  // namespace modemsim

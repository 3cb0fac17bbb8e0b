// Receive mode of the main window without its window: the settings given to
// the receive component, switching on and off, and the component's events
// (a received fax becomes a record of the received table; a failed one is
// reported and its partial file removed).
#pragma once

#include <functional>
#include <string>

#include "dataset.h"
#include "lark_comport.h"
#include "lk_faxcomp.h"

class TPlkReceiver {
 public:
  // The port and the receive component are made on `owner`; the received
  // table is the caller's, open.
  TPlkReceiver(TComponent* owner, TApolloTable* rec_table, TApollo* rec_apollo);

  TLarkComPort* Port() const { return port_; }
  lark::TLarkReceiveFax* Fax() const { return fax_; }
  bool ReceiveMode() const { return receive_mode_; }
  bool ReceivingAFax() const { return receiving_; }
  int PageNumber() const { return page_; }

  // Switches receive mode on with the settings of PLK.INI: false with the
  // text to show when it cannot start.
  bool Start(std::string& message);
  // Switches it off, cancelling a reception under way.
  void Stop();

  // The status line text, an information box, the sound after a fax came,
  // and the buttons' state to be set again.
  std::function<void(const std::string&)> OnStatus;
  std::function<void(const std::string&)> OnInformation;
  std::function<void()> OnReceivedSound;
  std::function<void()> OnSetButtons;

  // The receive folder: ProgramFolder + "receive".
  static std::string ReceiveFolder();
  // A received file's name (without folder) that fits the table's 12
  // characters: the file is renamed to a free numbered name when it is
  // longer. Returns the name to store.
  static std::string FittingName(const std::string& path);

 private:
  void UpdateValues();
  void Logged(std::uint8_t code);
  TApolloTable* rec_;
  TApollo* rec_apollo_;
  TLarkComPort* port_;
  lark::TLarkReceiveFax* fax_;
  bool receive_mode_ = false;
  bool receiving_ = false;
  int page_ = 0;
  int last_error_ = 0;
};

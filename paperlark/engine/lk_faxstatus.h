// The fax status window: TLarkFaxStatus shows the form TStandardFaxDisplay
// with the number, files, pages, connection, bytes, elapsed time, status
// text and page progress of the bound fax component, and a Cancel button.
#pragma once

#include "controls.h"
#include "kitcontrols.h"
#include "lk_faxcomp.h"

#include <cstdint>
#include <string>

namespace lark {

// A file name without its folder, cut to 20 characters with "..." after.
std::string ShortFaxName(const std::string& name);
// Seconds as minutes ":" two-digit seconds, right-aligned in 6 characters.
std::string MinutesSeconds(int seconds);

class TStandardFaxDisplay : public TForm {
 public:
  explicit TStandardFaxDisplay(TComponent* owner = nullptr);
  TLabel *fsPhoneNumber, *fsFaxFileName, *fsCoverFileName, *fsTotalPages, *fsDialAttempt, *fsRemoteID, *fsConnectBPS,
      *fsResolution, *fsWidth, *fsErrorControl, *fsCurrentPage, *fsPageLength, *fsBytesTransferred, *fsElapsedTime,
      *fsStatusMsg, *fsLabel19;
  TButton* fsCancel;
  TMeter* Meter;
  TLarkCustomAbstractFax* Fax = nullptr;
  // Fills the fields from Fax; now is the platform clock in milliseconds.
  void UpdateValues(std::int64_t now);
  bool ElapsedRunning() const { return elapsedRunning_; }

 private:
  void fsCancelClick(TComponent* sender);
  void Timers(std::uint16_t status, std::int64_t now);
  bool elapsedRunning_ = false, redialRunning_ = false;
  std::int64_t elapsedStart_ = 0, redialEnd_ = 0;
};

class TLarkFaxStatus : public TLarkAbstractFaxStatus {
 public:
  explicit TLarkFaxStatus(TComponent* owner = nullptr);
  ~TLarkFaxStatus() override;
  void UpdateDisplay(bool first, bool last) override;
  TStandardFaxDisplay* Display() const { return display_; }

 protected:
  virtual void CreateDisplay();
  virtual void DestroyDisplay();

 private:
  TStandardFaxDisplay* display_ = nullptr;
};

}  // namespace lark

// The fax status window and the texts of its fields.
#include "lk_faxstatus.h"

#include "base/clock.h"
#include "win/win.h"

#include <cstdio>

namespace lark {

// Shows the progress of a fax component in a form of caption and value labels. TLarkFaxStatus owns
// the form and passes each update on: the first one shows it, the last one hides it, and the
// others refill the labels from the component's current state. UpdateValues reads the status once,
// lets Timers start or stop the elapsed and redial clocks, and then writes the texts. A component
// that is not a sender gets blank phone and cover fields and no page meter.
std::string ShortFaxName(const std::string& name) {
  // A colon ends the folder part too, so "C:REPORT.LKF" gives "REPORT.LKF". A forward slash does
  // not.
  size_t cut = name.find_last_of(":\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  return base.size() > 20 ? base.substr(0, 20) + "..." : base;
}

// 125 gives "  2:05" and 3700 gives " 61:40", as minutes do not roll over into hours. Negative
// values count as 0.
std::string MinutesSeconds(int seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6s", (std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                                        std::to_string(seconds % 60)).c_str());
  return buf;
}

TStandardFaxDisplay::TStandardFaxDisplay(TComponent* owner) : TForm(owner) {
  LoadingScope loading(*this);
  Caption = "Fax Status";
  BorderStyle = bsDialog;
  Position = poScreenCenter;
  SetBounds(0, 0, 520, 400);
  const char* captions[] = {"Phone number:", "Fax file name:", "Cover file name:", "Total pages:", "Dial attempt:",
                            "Remote ID:", "Connect BPS:", "Resolution:", "Width:", "Error control:",
                            "Current page:", "Page length:", "Bytes transferred:", "Elapsed time:", "Status:"};
  // Runs in step with captions: entry i of both arrays makes row i, so a new row needs an entry in
  // each, in the same place.
  TLabel** fields[] = {&fsPhoneNumber, &fsFaxFileName, &fsCoverFileName, &fsTotalPages, &fsDialAttempt,
                       &fsRemoteID, &fsConnectBPS, &fsResolution, &fsWidth, &fsErrorControl,
                       &fsCurrentPage, &fsPageLength, &fsBytesTransferred, &fsElapsedTime, &fsStatusMsg};
  // The count must match both arrays. Rows are 20 pixels apart, so the last starts at 288 and ends
  // at 304, just above the progress box at 310.
  for (int i = 0; i < 15; ++i) {
    auto* caption = new TLabel(this);
    caption->SetParent(this);
    caption->SetCaption(captions[i]);
    caption->SetBounds(8, 8 + 20 * i, 130, 16);
    *fields[i] = new TLabel(this);
    (*fields[i])->SetParent(this);
    (*fields[i])->SetBounds(140, 8 + 20 * i, 370, 16);
  }
  auto* panel = new TGroupBox(this);
  panel->SetParent(this);
  panel->SetBounds(4, 310, 510, 36);
  fsLabel19 = new TLabel(this);
  fsLabel19->SetParent(panel);
  fsLabel19->SetCaption("Page progress:");
  fsLabel19->SetBounds(4, 9, 112, 16);
  Meter = new TMeter(this);
  Meter->SetParent(panel);
  Meter->SetBounds(120, 7, 380, 20);
  Meter->SetProgress(0);
  Meter->Step = 10;
  fsCancel = new TButton(this);
  fsCancel->SetParent(this);
  fsCancel->SetCaption("Cancel");
  fsCancel->SetBounds(220, 354, 80, 26);
  fsCancel->OnClick = [this](TComponent* sender) { fsCancelClick(sender); };
}

// Only asks the component to stop; the window goes away when UpdateDisplay is called with last.
void TStandardFaxDisplay::fsCancelClick(TComponent*) {
  if (Fax) Fax->AbortSession();
}

void TStandardFaxDisplay::Timers(std::uint16_t status, std::int64_t now) {
  if ((status == stConnectParams || status == stGotRemoteId) && !elapsedRunning_ && elapsedStart_ == 0) {
    elapsedRunning_ = true;
    elapsedStart_ = now;
  }
  if (status == stFinished || status == stUserAbort || status == stGotHangupCode) elapsedRunning_ = false;
  // The end of the wait is fixed when the status first appears, so further updates do not push it
  // back. Any other status clears the flag, and the next wait gets its own end.
  if (status == stBusyRedial && !redialRunning_) {
    redialRunning_ = true;
    auto* send = dynamic_cast<TLarkCustomSendFax*>(Fax);
    redialEnd_ = now + 1000LL * (send ? send->DialRetryWait() : 0);
  }
  if (status != stBusyRedial) redialRunning_ = false;
}

void TStandardFaxDisplay::UpdateValues(std::int64_t now) {
  if (!Fax) return;
  std::uint16_t status = Fax->GetSessionStatus();
  // Has to run before the texts are built, since they use the clocks it sets.
  Timers(status, now);
  auto* send = dynamic_cast<TLarkCustomSendFax*>(Fax);
  fsPhoneNumber->SetCaption(send ? send->PhoneNumber() : "");
  fsFaxFileName->SetCaption(ShortFaxName(Fax->FaxFile()));
  fsCoverFileName->SetCaption(send ? ShortFaxName(send->CoverFile()) : "");
  fsDialAttempt->SetCaption(send ? std::to_string(send->DialAttempt()) : "1");
  fsTotalPages->SetCaption(std::to_string(Fax->TotalPages()));
  fsRemoteID->SetCaption(Fax->GetRemoteStation());
  fsConnectBPS->SetCaption(std::to_string(Fax->ConnectBPS()));
  fsResolution->SetCaption(Fax->Resolution() ? "high" : "standard");
  fsWidth->SetCaption(Fax->PageWidth() ? "2048" : "1728");
  fsErrorControl->SetCaption(Fax->ErrorControl() ? "on" : "off");
  int page = Fax->GetPageNumber();
  fsCurrentPage->SetCaption(page == 0 ? "<cover page>" : std::to_string(page));
  int length = Fax->PageLength(), bytes = Fax->BytesTransferred();
  fsPageLength->SetCaption(std::to_string(length));
  fsBytesTransferred->SetCaption(std::to_string(bytes));
  fsElapsedTime->SetCaption(elapsedRunning_ ? MinutesSeconds(static_cast<int>((now - elapsedStart_) / 1000)) : "00:00");
  std::string text = Fax->StatusCodeText(status);
  // Rounds up to whole seconds: 4200 ms left shows as 0:05, and 0:00 appears only when the wait is
  // over.
  if (status == stBusyRedial) text += MinutesSeconds(static_cast<int>((redialEnd_ - now + 999) / 1000));
  fsStatusMsg->SetCaption(text);
  if (!send) {
    ShowWindow(Meter->Handle(), SW_HIDE);
    fsLabel19->SetCaption("Page progress: N/A");
  } else {
    Meter->SetMax(100);
    // The product is taken in 64 bits because bytes times 100 leaves the int range above about 21
    // million bytes. 3000 of 12000 bytes gives 25, and a length of 0 gives 0 instead of a division
    // by zero.
    Meter->SetProgress(length == 0 ? 0 : static_cast<int>(static_cast<long long>(bytes) * 100 / length));
  }
}

// Virtual calls in a constructor or destructor stay in the class being built or destroyed, so an
// override of CreateDisplay or DestroyDisplay in a derived class is not reached from here.
TLarkFaxStatus::TLarkFaxStatus(TComponent* owner) : TLarkAbstractFaxStatus(owner) { CreateDisplay(); }

TLarkFaxStatus::~TLarkFaxStatus() { DestroyDisplay(); }

void TLarkFaxStatus::CreateDisplay() {
  // The form has no owner, so DestroyDisplay must delete it.
  display_ = new TStandardFaxDisplay(nullptr);
  display_->Fax = Fax();
  TakeFormProperties(display_);
}

void TLarkFaxStatus::DestroyDisplay() {
  TakeFormProperties(nullptr);
  delete display_;
  display_ = nullptr;
}

// A first update shows the window and goes on to fill it; a last one hides it and fills nothing.
// The component is fetched again each time because it can be bound after the form was made.
void TLarkFaxStatus::UpdateDisplay(bool first, bool last) {
  if (!display_) return;
  if (first) {
    display_->Fax = Fax();
    SetVisible(true);
  }
  if (last) {
    SetVisible(false);
    return;
  }
  display_->Fax = Fax();
  display_->UpdateValues(kovplat::clock_now_ms());
}

}  // namespace lark

// The fax log: one entry per fax event appended to the history file, each
// finished, skipped or failed entry followed by an empty line.
#include "lk_faxcomp.h"

#include "lk_faxcvt.h"

namespace lark {

TLarkFaxLog::TLarkFaxLog(TComponent* owner) : TComponent(owner) {
  // Dropped after the fax components: the first one without a log takes it.
  for (int i = 0; owner && i < owner->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TLarkCustomAbstractFax*>(owner->Components(i)); f && !f->FaxLog()) {
      f->SetFaxLog(this);
      break;
    }
}

// Clearing the link when the fax component goes away keeps LogEntry from using a dead pointer;
// from then on it returns an empty string and nothing is logged.
void TLarkFaxLog::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c == fax_) fax_ = nullptr;
}

// Reads the station, hang-up code and error from the fax component at the moment of the call. An
// empty result means there is nothing to log: no component, a code outside both ranges, or a code
// whose direction does not fit the component's class.
std::string TLarkFaxLog::LogEntry(TFaxLogCode code, const std::string& dt) const {
  const std::string crlf = "\r\n";
  if (!fax_) return "";
  std::string remote = fax_->GetRemoteStation();
  std::string hangup = std::to_string(fax_->HangupCode());
  std::string error = ErrorCodeText(fax_->ErrorCode());
  if (code >= lgTransmitStart && code <= lgTransmitFail) {
    auto* send = dynamic_cast<TLarkCustomSendFax*>(fax_);
    if (!send) return "";
    std::string e = "Transmit ";
    switch (code) {
      case lgTransmitStart: return e + send->FaxFile() + " to " + send->PhoneNumber() + " started at " + dt + crlf;
      case lgTransmitOk: return e + "to " + remote + " finished OK at " + dt + " " + hangup + crlf + crlf;
      // The range test above leaves only lgTransmitFail for this branch.
      default: return e + "failed at " + dt + crlf + "  (" + error + ") " + hangup + crlf + crlf;
    }
  }
  if (code >= lgReceiveStart && code <= lgReceiveFail) {
    if (!dynamic_cast<TLarkCustomReceiveFax*>(fax_)) return "";
    std::string e = "Receive ";
    switch (code) {
      case lgReceiveStart: return e + fax_->FaxFile() + " from " + remote + " started at " + dt + crlf;
      case lgReceiveOk: return e + "finished OK at " + dt + crlf + crlf;
      case lgReceiveSkip: return e + "skipped at " + dt + crlf + crlf;
      default: return e + "failed at " + dt + crlf + "  (" + error + ")" + crlf + crlf;
    }
  }
  return "";
}

void TLarkFaxLog::AppendLogLine(TFaxLogCode code) {
  if (name_.empty()) return;
  std::string entry = LogEntry(code, FaxDateTimeText());
  if (entry.empty()) return;
  // OPEN_ALWAYS creates a missing file and keeps an existing one's content; share mode 0 makes
  // other opens fail until the handle is closed.
  HANDLE f = CreateFile(name_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
  if (f == INVALID_HANDLE_VALUE) {
    // CheckFaxResult raises only for negative codes, so -101 stands in when the last I/O error is
    // not negative.
    CheckFaxResult(LastIoError() < 0 ? LastIoError() : -101, this);
    return;
  }
  // A newly opened file is positioned at 0, where writing would overwrite the oldest entries.
  SetFilePointer(f, 0, nullptr, FILE_END);
  DWORD done = 0;
  BOOL ok = WriteFile(f, entry.data(), static_cast<DWORD>(entry.size()), &done, nullptr);
  // Closed before the check, because CheckFaxResult may throw and the handle would leak.
  CloseHandle(f);
  if (!ok || done != entry.size()) CheckFaxResult(ecDeviceWrite, this);
}

}  // namespace lark

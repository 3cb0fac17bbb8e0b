/*
 * Runs receive mode: opens the modem port, lets the fax component wait for calls and adds a record
 * to the received table for each fax that arrives. Start and Stop switch the mode, and in between
 * the component's events drive the work. Status events keep the page number and the status text
 * current; log events store a finished fax or clear up a failed one. The window is told of changes
 * only through the callbacks, each tested before use.
 */
#include "plk_receive.h"

#include <cctype>
#include <cstdio>

#include "lk_errors.h"
#include "lk_faxengine.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "win32.h"

using namespace lark;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool receive_exists(const std::string& name) { return GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string TPlkReceiver::ReceiveFolder() { return ProgramFolder() + "receive"; }

// Names of up to 12 characters, the 8.3 length, are returned unchanged. A longer one has its file
// renamed to the first free number: with R00001.LKF taken, it becomes R00002.LKF.
std::string TPlkReceiver::FittingName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() <= 12) return name;
  const std::size_t dot = name.find_last_of('.');
  // Four characters are the dot and three of the extension, so the new name has at most 6 + 4 =
  // 10.
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot, 4);
  for (int n = 1; n <= 99999; ++n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "R%05d", n);
    const std::string candidate = buf + ext;
    if (receive_exists(folder + candidate)) continue;
    if (MoveFile(path.c_str(), (folder + candidate).c_str())) return candidate;
    break;
  }
  return name.substr(0, 12);
}

TPlkReceiver::TPlkReceiver(TComponent* owner, TApolloTable* rec_table, TApollo* rec_apollo)
    : rec_(rec_table), rec_apollo_(rec_apollo) {
  port_ = new TLarkComPort(owner);
  port_->ComNumber = 1;
  port_->InSize = 8192;
  port_->OutSize = 8192;
  port_->AutoOpen = false;
  port_->BufferFull = 7372;
  port_->BufferResume = 819;
  port_->Tracing = true;
  port_->TraceName = ProgramFolder() + "PLKRECV.TRC";
  port_->Logging = true;
  port_->LogName = ProgramFolder() + "PLKRECV.LOG";
  fax_ = new TLarkReceiveFax(owner);
  fax_->SetComPort(port_);
  fax_->SetFaxFileExt("LKF");
  fax_->SetConstantStatus(true);
  fax_->SetDestinationDir(ReceiveFolder());
  fax_->SetFaxNameMode(1);
  fax_->OnFaxAccept = [this](TLarkCustomAbstractFax*, bool& accept) {
    receiving_ = true;
    last_error_ = 0;
    accept = true;
  };
  fax_->OnFaxStatus = [this](TLarkCustomAbstractFax*, bool first, bool last) {
    UpdateValues();
    // Clears the count left from the previous call; later status events fill it again, and Logged
    // stores it as the page total.
    if (first) page_ = 0;
    if (last) receiving_ = false;
  };
  fax_->OnFaxError = [this](TLarkCustomAbstractFax*, int code) { last_error_ = code; };
  fax_->OnFaxLog = [this](TLarkCustomAbstractFax*, std::uint8_t code) { Logged(code); };
}

bool TPlkReceiver::Start(std::string& message) {
  message.clear();
  // Already receiving counts as success, and the open port is not touched.
  if (receive_mode_) return true;
  last_error_ = 0;
  // Set before the port opens so the button already offers STOP. Each failure below must set it
  // back and refresh the buttons.
  receive_mode_ = true;
  if (OnSetButtons) OnSetButtons();
  ProcessMessages();
  if (OnStatus) OnStatus("Starting receive mode...");
  const TPlkSettings& s = Settings();
  try {
    CreateDirectory(ReceiveFolder().c_str(), nullptr);
    port_->ComNumber = s.ComPort + 1;
    fax_->SetFaxClass(static_cast<TFaxClass>(s.FaxClass + 1));
    fax_->SetStationID(s.UserFax);
    fax_->SetAnswerOnRing(static_cast<unsigned>(s.AnswerOnRing));
    // Adds the AT prefix only when it is absent in either case: "&F" becomes "ATX"-style modem
    // input as "AT&F", while "atz" stays as it is.
    if (!s.InitString.empty())
      fax_->SetModemInit(upper(s.InitString).find("AT") != std::string::npos ? s.InitString : "AT" + s.InitString);
    if (!OpenComPort(*port_, message)) {
      receive_mode_ = false;
      if (OnSetButtons) OnSetButtons();
      return false;
    }
    fax_->BeginReceiving();
  } catch (const std::exception& e) {
    // Said in words, where the original start kept silent.
    message = std::string("Unable to start receiving faxes:\r\r") + e.what();
    port_->Close();
    receive_mode_ = false;
    if (OnSetButtons) OnSetButtons();
    return false;
  }
  if (OnSetButtons) OnSetButtons();
  return true;
}

void TPlkReceiver::Stop() {
  last_error_ = 0;
  // An error while aborting is ignored, so the port is closed and the flags are cleared
  // regardless.
  try {
    fax_->AbortSession();
  } catch (const std::exception&) {
  }
  ProcessMessages();
  port_->Close();
  receive_mode_ = false;
  receiving_ = false;
  if (OnSetButtons) OnSetButtons();
}

void TPlkReceiver::UpdateValues() {
  page_ = fax_->GetPageNumber();
  std::string text = fax_->StatusCodeText(fax_->GetSessionStatus());
  const std::string remote = fax_->GetRemoteStation();
  if (!remote.empty()) text += " [ from " + remote + " page " + std::to_string(page_) + "]";
  if (OnStatus) OnStatus(text);
}

void TPlkReceiver::Logged(std::uint8_t code) {
  if (code == lgReceiveOk) {
    receiving_ = false;
    // The rename comes before the record is written, because FAXFILE must hold the final name. The
    // folder is left out; the viewer adds it.
    const std::string file = FittingName(fax_->FaxFile());
    rec_->Append();
    rec_->FieldByName("DATEREC")->SetAsDateTime(Date());
    rec_->FieldByName("TIMEREC")->SetAsString(FormatDateTime("hh:nn", Now()));
    rec_->FieldByName("FROM")->SetAsString(fax_->GetRemoteStation());
    rec_->FieldByName("PAGES")->SetAsInteger(page_);
    rec_->FieldByName("FAXFILE")->SetAsString(file);
    rec_->Post();
    ProcessMessages();
    TableCloseAndOpen(*rec_, *rec_apollo_);
    ProcessMessages();
    if (OnReceivedSound) OnReceivedSound();
    if (OnSetButtons) OnSetButtons();
  } else if (code == lgReceiveFail) {
    receiving_ = false;
    // The component reports the error code in an earlier event, so it is kept until here; 0 gives
    // "Unknown error".
    const std::string text = last_error_ ? lark::ErrorCodeText(last_error_) : std::string();
    if (OnInformation)
      OnInformation("Failed to receive incoming fax:\r\r" + (text.empty() ? std::string("Unknown error") : text));
    last_error_ = 0;
    // A failed fax gets no record, so its partial file would otherwise stay in the folder with
    // nothing pointing to it.
    const std::string& f = fax_->FaxFile();
    if (!f.empty() && receive_exists(f)) DeleteFile(f.c_str());
  }
}

// The fax send and receive components, the fax log and the status window's
// abstract component: properties over the engine records, the hidden
// "lkFaxHandler" window that turns the engine's notifications into virtual
// calls and events on the user-interface thread.
#pragma once

#include "component.h"
#include "lark_comport.h"
#include "lk_faxengine.h"
#include "lk_statusform.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace lark {

// Puts a form component in front of each engine record: most properties read and write the
// session, modem, send or receive data directly. BeginSending and BeginReceiving hand the engine a
// prepare procedure and a state machine; what the engine reports or asks returns through the
// hidden window as calls to the virtual Notify methods and Answer. Those update the bound status
// window and log, then raise the events. A fax component and its status window or log point at
// each other without ownership, so both sides have to be kept in step when one is bound or
// removed.
class TLarkCustomAbstractFax;
class TLarkFaxLog;
class TLarkAbstractFaxStatus;

using TFaxStatusEvent = std::function<void(TLarkCustomAbstractFax* cp, bool first, bool last)>;
// The code a fax component passes to its log and OnFaxLog: 1 transmit
// started, 2 transmit finished, 3 transmit failed, 4 receive started, 5
// receive finished, 6 receive skipped (the call refused), 7 receive failed.
using TFaxLogCode = std::uint8_t;
using TFaxLogEvent = std::function<void(TLarkCustomAbstractFax* cp, TFaxLogCode code)>;
using TFaxErrorEvent = std::function<void(TLarkCustomAbstractFax* cp, int code)>;
using TFaxFinishEvent = std::function<void(TLarkCustomAbstractFax* cp, int code)>;
using TFaxNextEvent = std::function<void(TLarkCustomAbstractFax* cp, std::string& phone, std::string& fax, std::string& cover)>;
using TFaxAcceptEvent = std::function<void(TLarkCustomAbstractFax* cp, bool& accept)>;
using TFaxNameEvent = std::function<void(TLarkCustomAbstractFax* cp, std::string& name)>;
using TFaxClassSet = std::set<TFaxClass>;

// Base of the send and receive components. It does not own session_ and modem_: the derived class
// creates them before this constructor runs and frees them after Shutdown, so the accessors here
// are usable only between those two points.
class TLarkCustomAbstractFax : public TComponent {
 public:
  ~TLarkCustomAbstractFax() override;

  int InitBaud() const { return modem_->InitBaud; }
  void SetInitBaud(int baud);
  int NormalBaud() const { return modem_->NormalBaud; }
  // Left at 0, this is filled from the port's current rate by the first SetInitBaud that finds a
  // port.
  void SetNormalBaud(int baud) { modem_->NormalBaud = baud; }
  TFaxClass FaxClass() const { return static_cast<TFaxClass>(session_->FaxClass); }
  void SetFaxClass(TFaxClass c) { session_->FaxClass = c; }
  const std::string& ModemInit() const { return modem_->ModemInit; }
  // The string is normalized on the way in, so ModemInit may return something other than what was
  // set.
  void SetModemInit(const std::string& s) { modem_->ModemInit = NormalizeModemInit(s); }
  std::string StationID() const { return GetText(*session_, &TFaxSessionData::StationID); }
  // A longer id is cut to 20 characters, not refused. GetRemoteStation applies the same limit to
  // the remote's id.
  void SetStationID(const std::string& s) { SetText(*session_, &TFaxSessionData::StationID, s.substr(0, 20)); }
  TLarkCustomComPort* ComPort() const { return port_; }
  void SetComPort(TLarkCustomComPort* p);
  TLarkAbstractFaxStatus* StatusDisplay() const { return status_; }
  // Binds in both directions by setting the status window's Fax as well. Null only clears this
  // side; the window formerly bound keeps its own pointer.
  void SetStatusDisplay(TLarkAbstractFaxStatus* s);
  TLarkFaxLog* FaxLog() const { return log_; }
  void SetFaxLog(TLarkFaxLog* l);
  const std::string& FaxFile() const { return faxFile_; }
  // Sets the component's own copy. The engine works from the session's FaxFile, which is written,
  // in upper case, when a question is answered.
  void SetFaxFile(const std::string& f) { faxFile_ = f; }
  // This flag and the next two are single bits of the session's Options word, changed through
  // SetOption so that the other bits stay as they are.
  bool AbortNoConnect() const { return session_->Options & opAbortNoConnect; }
  void SetAbortNoConnect(bool on) { SetOption(opAbortNoConnect, on); }
  bool ExitOnError() const { return session_->Options & opExitOnError; }
  void SetExitOnError(bool on) { SetOption(opExitOnError, on); }
  bool SoftwareFlow() const { return session_->Options & opSoftwareFlow; }
  void SetSoftwareFlow(bool on) { SetOption(opSoftwareFlow, on); }
  unsigned StatusInterval() const { return static_cast<unsigned>(session_->StatusInterval); }
  void SetStatusInterval(unsigned s) { session_->StatusInterval = static_cast<std::int32_t>(s); }
  unsigned DesiredBPS() const { return modem_->MaxBps; }
  // The rate is narrowed to 16 bits, so it must not exceed 65535; 14400 fits.
  void SetDesiredBPS(unsigned bps) { modem_->MaxBps = static_cast<std::uint16_t>(bps); }
  bool DesiredECM() const { return modem_->EcmChar == '1'; }
  // The choice is kept as the character '1' or '0', not as a bool; the getter takes anything but
  // '1' as off.
  void SetDesiredECM(bool on) { modem_->EcmChar = on ? '1' : '0'; }
  const std::string& FaxFileExt() const { return session_->FaxFileExt; }
  // Cut to three characters, and given without a dot: the setter does not strip one, and it would
  // count as one of the three.
  void SetFaxFileExt(const std::string& e) { session_->FaxFileExt = e.substr(0, 3); }

  TFaxStatusEvent OnFaxStatus;
  TFaxLogEvent OnFaxLog;
  TFaxErrorEvent OnFaxError;
  TFaxFinishEvent OnFaxFinish;

  // Returns at once and has no effect without a running session. The session is still active on
  // return; its end is reported through OnFaxFinish.
  void AbortSession();
  // May open the port, and raises if that fails or no port is assigned.
  TFaxClassSet QueryFaxClasses();
  FaxSessionStatus GetSessionStatus() const { return session_->SessionStatus; }
  std::string StatusCodeText(std::uint16_t code) const { return lark::StatusCodeText(code); }
  std::string GetRemoteStation() const { return GetText(*session_, &TFaxSessionData::RemoteID).substr(0, 20); }
  // The cover counts as page 0 whatever CurrentPage holds; after it the number is that of the fax
  // page.
  int GetPageNumber() const { return session_->SendingCover ? 0 : session_->CurrentPage.load(); }
  int ConnectBPS() const { return modem_->NegotiatedBps; }
  int Resolution() const { return modem_->Fine ? 1 : 0; }
  int PageWidth() const { return modem_->Wide ? 1 : 0; }
  int ErrorControl() const { return 0; }
  // Each of these three calls takes a fresh progress record, so values read one after another
  // during a session can belong to different moments.
  int TotalPages() { return QueryProgress(*session_).TotalPages; }
  int BytesTransferred() { return QueryProgress(*session_).BytesTransferred; }
  int PageLength() { return QueryProgress(*session_).PageLength; }
  int ErrorCode() const { return session_->ErrorCode; }
  std::uint16_t HangupCode() const { return modem_->HangupCode; }
  bool SessionActive() const { return session_->Active; }
  HWND Window() const { return window_; }
  // 1 send, 2 receive.
  int Kind() const { return kind_; }

 protected:
  TLarkCustomAbstractFax(TComponent* owner, int kind, TFaxSessionData* session, TFaxModemData* modem);
  // The base versions of the four Notify methods serve the bound display or log before the event.
  // An override should call the base, as the receive component's NotifyLog does, or those stop
  // being updated.
  virtual void NotifyStatus(bool first, bool last);
  virtual void NotifyLog(TFaxLogCode code);
  virtual void NotifyError(int code);
  virtual void NotifyFinish(int code);
  // Questions of the engine; true when an answer was stored.
  virtual LRESULT Answer(UINT msg, unsigned seq) { return 0; }
  void Notification(TComponent* c, TOperation op) override;
  // A hidden integer "FakeProperty", always written as 1: a component read
  // from a property block without it was kept before StatusInterval had its
  // meaning, and gets StatusInterval 1 when loaded.
  void DefineProperties(TFiler& filer) override;
  void Loaded() override;
  // Returns the start's result if it is 0 or more. A failure raises an exception, except while the
  // component is loading, when the code is returned.
  int Begin(FaxPrepareProc prepare, FaxStateProc machine);
  // Stops a running session and removes the hidden window; the derived
  // destructors call it before they free the engine records.
  void Shutdown();
  // Checks the port as both starts do (-1005, -1009, -3006).
  int CheckPort(bool checkBuffer);
  // Runs store under the session lock if seq is still the question being asked; false means
  // nothing was written.
  bool StoreIfCurrent(unsigned seq, const std::function<void()>& store);

  TFaxSessionData* session_;
  TFaxModemData* modem_;
  std::string faxFile_;

 private:
  // Lets the window procedure reach the private HandleMessage without opening it to other callers.
  friend LRESULT CALLBACK FaxHandlerWndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMessage(UINT msg, WPARAM wp);
  // Sets or clears the given bits. With Options at 5, switching bit 4 off leaves 1.
  void SetOption(std::uint16_t bit, bool on);
  void ApplyPortSettings();
  int kind_;
  // Stays 0 at design time and becomes 0 again after Shutdown.
  HWND window_ = 0;
  // This and the two pointers below are not owned. Notification clears them when the component
  // they refer to is removed.
  TLarkCustomComPort* port_ = nullptr;
  TLarkAbstractFaxStatus* status_ = nullptr;
  TLarkFaxLog* log_ = nullptr;
  // Result of the last query, returned while a session keeps the modem busy.
  TFaxClassSet lastClasses_;
  bool streamed_ = false;  // being read from a property block
  bool loaded_ = false;    // ... and "FakeProperty" was in it
};

using TLarkAbstractFax = TLarkCustomAbstractFax;

// Sends one fax from its properties, or a series supplied by OnFaxNext. The public constructor
// delegates to the private one, so that the send record exists when the base class needs its
// session and modem parts.
class TLarkCustomSendFax : public TLarkCustomAbstractFax {
 public:
  explicit TLarkCustomSendFax(TComponent* owner = nullptr);
  ~TLarkCustomSendFax() override;

  bool BlindDial() const { return modem_->BlindDial; }
  void SetBlindDial(bool on);
  bool DetectBusy() const { return modem_->DetectBusy; }
  void SetDetectBusy(bool on);
  bool ToneDial() const { return modem_->ToneDial; }
  void SetToneDial(bool on) { modem_->ToneDial = on; }
  const std::string& DialPrefix() const { return modem_->DialPrefix; }
  // Longer prefixes are cut to 40 characters.
  void SetDialPrefix(const std::string& p) { modem_->DialPrefix = p.substr(0, 40); }
  unsigned DialWait() const { return static_cast<unsigned>(TicksToSecs(modem_->DialTicks)); }
  // Given in seconds but stored in timer ticks; the getter converts back, so rounding can make it
  // differ from what was set.
  void SetDialWait(unsigned s) { modem_->DialTicks = SecsToTicks(static_cast<std::int32_t>(s)); }
  unsigned DialAttempts() const { return session_->DialAttempts; }
  void SetDialAttempts(unsigned n) { session_->DialAttempts = static_cast<std::uint16_t>(n); }
  unsigned DialRetryWait() const { return static_cast<unsigned>(TicksToSecs(session_->DialRetryTicks)); }
  // The ticks are kept in 16 bits, so the wait must come to no more than 65535 ticks once
  // converted.
  void SetDialRetryWait(unsigned s) { session_->DialRetryTicks = static_cast<std::uint16_t>(SecsToTicks(static_cast<std::int32_t>(s))); }
  unsigned MaxSendCount() const { return send_->MaxSendCount; }
  void SetMaxSendCount(unsigned n) { send_->MaxSendCount = static_cast<std::uint16_t>(n); }
  unsigned BufferMinimum() const { return send_->BufferMinimum; }
  void SetBufferMinimum(unsigned n) { send_->BufferMinimum = static_cast<std::uint16_t>(n); }
  const std::string& HeaderLine() const { return send_->HeaderLine; }
  // Cut to 255 characters.
  void SetHeaderLine(const std::string& h) { send_->HeaderLine = h.substr(0, 255); }
  const std::string& CoverFile() const { return coverFile_; }
  void SetCoverFile(const std::string& f) { coverFile_ = f; }
  const std::string& PhoneNumber() const { return phoneNumber_; }
  void SetPhoneNumber(const std::string& p) { phoneNumber_ = p; }
  bool SafeMode() const { return send_->SafeMode; }
  void SetSafeMode(bool on) { send_->SafeMode = on; }
  // Counts from 1: while DialCount is 0 the first attempt is under way.
  unsigned DialAttempt() const { return session_->DialCount + 1u; }
  std::string HeaderSender() const { return GetText(*session_, &TFaxSessionData::HeaderSender); }
  void SetHeaderSender(const std::string& s) { SetText(*session_, &TFaxSessionData::HeaderSender, s); }
  std::string HeaderRecipient() const { return GetText(*session_, &TFaxSessionData::HeaderRecipient); }
  void SetHeaderRecipient(const std::string& s) { SetText(*session_, &TFaxSessionData::HeaderRecipient, s); }
  std::string HeaderTitle() const { return GetText(*session_, &TFaxSessionData::HeaderTitle); }
  void SetHeaderTitle(const std::string& s) { SetText(*session_, &TFaxSessionData::HeaderTitle, s); }
  // The resends of a page the receiver refused (2 by default).
  void SetMaxPageRetries(int n) { send_->MaxPageRetries = n; }

  // When set, it is asked for each fax and replaces the properties as the source; leaving the
  // phone number empty ends the series.
  TFaxNextEvent OnFaxNext;

  void BeginSending();

 protected:
  // Supplies the next fax; an empty phone means there is none. An override takes over the
  // once-only rule that nextGiven_ keeps.
  virtual void AskNextFax(std::string& phone, std::string& fax, std::string& cover);
  LRESULT Answer(UINT msg, unsigned seq) override;

 private:
  TLarkCustomSendFax(TComponent* owner, TFaxSendData* d);
  static TFaxSendData* Make();
  // Owned; session_ and modem_ in the base point to records reached through it, so it is freed
  // last, after Shutdown.
  TFaxSendData* send_;
  std::string coverFile_, phoneNumber_;
  // True once the fax from the properties has been handed out; BeginSending clears it.
  bool nextGiven_ = false;
};

class TLarkSendFax : public TLarkCustomSendFax {
 public:
  using TLarkCustomSendFax::TLarkCustomSendFax;
};

// Receives faxes, asking on the user-interface thread whether to take a call and what to name the
// file. Its record is made and freed in the same order as that of the send component.
class TLarkCustomReceiveFax : public TLarkCustomAbstractFax {
 public:
  explicit TLarkCustomReceiveFax(TComponent* owner = nullptr);
  ~TLarkCustomReceiveFax() override;

  unsigned AnswerOnRing() const { return static_cast<unsigned>(modem_->AnswerOnRing); }
  void SetAnswerOnRing(unsigned n) { modem_->AnswerOnRing = static_cast<std::int32_t>(n); }
  bool FaxAndData() const { return modem_->AnswerDataChar == '1'; }
  // Kept as the character '1' or '0', like the ECM choice.
  void SetFaxAndData(bool on) { modem_->AnswerDataChar = on ? '1' : '0'; }
  bool OneFax() const { return recv_->OneFax; }
  void SetOneFax(bool on) { recv_->OneFax = on; }
  bool ConstantStatus() const { return recv_->ConstantStatus; }
  void SetConstantStatus(bool on) { recv_->ConstantStatus = on; }
  std::string DestinationDir() const { return GetText(*session_, &TFaxSessionData::DestinationDir); }
  void SetDestinationDir(const std::string& d) { SetText(*session_, &TFaxSessionData::DestinationDir, d); }
  int FaxNameMode() const { return recv_->FaxNameMode; }
  void SetFaxNameMode(int m) { recv_->FaxNameMode = m; }

  TFaxAcceptEvent OnFaxAccept;
  // When set, it replaces the automatic naming from DestinationDir, FaxNameMode and FaxFileExt. A
  // name left empty counts as no answer.
  TFaxNameEvent OnFaxName;

  void BeginReceiving();

 protected:
  // Accepts unless OnFaxAccept says otherwise, so a component without a handler takes every call.
  virtual void AskAccept(bool& accept);
  virtual void AskFileName(std::string& name);
  // Also forgets the file name once a receive has finished, failed or been skipped.
  void NotifyLog(TFaxLogCode code) override;
  LRESULT Answer(UINT msg, unsigned seq) override;

 private:
  TLarkCustomReceiveFax(TComponent* owner, TFaxReceiveData* d);
  static TFaxReceiveData* Make();
  TFaxReceiveData* recv_;
};

class TLarkReceiveFax : public TLarkCustomReceiveFax {
 public:
  using TLarkCustomReceiveFax::TLarkCustomReceiveFax;
};

// Appends one entry per fax event to the history file.
class TLarkFaxLog : public TComponent {
 public:
  explicit TLarkFaxLog(TComponent* owner = nullptr);
  const std::string& FaxHistoryName() const { return name_; }
  void SetFaxHistoryName(const std::string& n) { name_ = n; }
  TLarkCustomAbstractFax* Fax() const { return fax_; }
  // Sets this side only; call the fax component's SetFaxLog to bind both.
  void SetFax(TLarkCustomAbstractFax* f) { fax_ = f; }
  virtual void AppendLogLine(TFaxLogCode code);
  // The entry for a code (without writing it), empty when the code does not
  // belong to the bound component's kind.
  std::string LogEntry(TFaxLogCode code, const std::string& dateTime) const;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  std::string name_ = "LARKFAX.HIS";
  TLarkCustomAbstractFax* fax_ = nullptr;
};

// The status window a fax component notifies.
class TLarkAbstractFaxStatus : public TLarkStatusFormComponent {
 public:
  // Offers itself to the first fax component on the owner that has no status window; with none
  // free it stays unbound until one adopts it.
  explicit TLarkAbstractFaxStatus(TComponent* owner = nullptr);
  TLarkCustomAbstractFax* Fax() const { return fax_; }
  void SetFax(TLarkCustomAbstractFax* f) { fax_ = f; }
  // Called before OnFaxStatus is raised. first and last mark the opening and closing calls of a
  // session, and both are false in between.
  virtual void UpdateDisplay(bool first, bool last) = 0;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    // Without this the window would keep a pointer to a fax component that is being destroyed.
    if (op == opRemove && c == fax_) fax_ = nullptr;
  }
  TLarkCustomAbstractFax* fax_ = nullptr;
};

// The date and time as the log and header fields show them.
std::string FaxDateTimeText();

}  // namespace lark

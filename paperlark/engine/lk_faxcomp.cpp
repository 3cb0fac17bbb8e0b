// The fax components: binding to the port, status window and log on the
// form, the hidden notification window, starting and aborting sessions,
// and the questions of the engine answered on the user-interface thread.
#include "lk_faxcomp.h"

#include "filer.h"

#include "lk_faxcvt.h"
#include "lk_readers.h"
#include "win/win.h"

#include <cctype>
#include <map>
#include <mutex>

namespace lark {

namespace {

// Runs fax sessions for components on a form. The constructor takes the engine records made by the
// derived class, creates the hidden window and binds the first port and the first unbound status
// window and log of the owner. Begin checks the port and starts the engine's state machine;
// messages to the window pass through FaxHandlerWndProc to HandleMessage, which splits them into
// notifications and questions. File names and phone numbers given in answer go into the session
// through StoreIfCurrent, under the session's lock. Derived destructors have to call Shutdown
// before they free the records.
constexpr char kHandlerClass[] = "lkFaxHandler";

std::mutex& WindowsLock() {
  static std::mutex m;
  return m;
}
std::map<HWND, TLarkCustomAbstractFax*>& Windows() {
  static std::map<HWND, TLarkCustomAbstractFax*> w;
  return w;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so characters above 127 go through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <class T>
T* FirstOnOwner(TComponent* owner, const std::function<bool(T*)>& ok) {
  if (!owner) return nullptr;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<T*>(owner->Components(i)); t && ok(t)) return t;
  return nullptr;
}

}  // namespace

LRESULT CALLBACK FaxHandlerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TLarkCustomAbstractFax* fax = nullptr;
  {
    // The lock covers the lookup alone. The handlers called below may create or destroy a fax
    // component, which takes this non-recursive mutex again and would deadlock if it were still
    // held.
    std::lock_guard<std::mutex> lock(WindowsLock());
    auto it = Windows().find(hwnd);
    if (it != Windows().end()) fax = it->second;
  }
  // Messages that arrive while CreateWindowA or DestroyWindow runs find no map entry and get the
  // default handling, so a half-built or dying component is not called.
  if (!fax || msg < LKW_FAX_ABORT || msg > LKW_FAX_FINISH) return DefWindowProcA(hwnd, msg, wp, lp);
  return fax->HandleMessage(msg, wp);
}

static bool RegisterHandlerClass() {
  static bool done = false;
  if (done) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = FaxHandlerWndProc;
  wc.lpszClassName = kHandlerClass;
  // A failed registration leaves done false, so the next component tries again; after a success
  // the class is not registered twice, which Windows would refuse.
  done = RegisterClassA(&wc) != 0;
  return done;
}

std::string FaxDateTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[40];
  // Month comes before day, on a 24-hour clock with zero padding: 19 characters for a four-digit
  // year, well inside buf.
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

TLarkAbstractFaxStatus::TLarkAbstractFaxStatus(TComponent* owner) : TLarkStatusFormComponent(owner) {
  // Dropped after the fax components: the first one without a status window takes it.
  for (int i = 0; owner && i < owner->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TLarkCustomAbstractFax*>(owner->Components(i)); f && !f->StatusDisplay()) {
      f->SetStatusDisplay(this);
      break;
    }
}

// ---- TLarkCustomAbstractFax -------------------------------------------------------

TLarkCustomAbstractFax::TLarkCustomAbstractFax(TComponent* owner, int kind, TFaxSessionData* session,
                                               TFaxModemData* modem)
    : TComponent(owner), session_(session), modem_(modem), kind_(kind) {
  session_->StatusInterval = 1;
  if (!Designing()) {
    if (!RegisterHandlerClass()) CheckFaxResult(ecInternal, this);
    // The window is created before the lock is taken, because creation calls the window procedure
    // at once and that takes the same lock. At design time there is no window and window_ stays 0.
    window_ = CreateWindowA(kHandlerClass, "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (!window_) CheckFaxResult(ecInternal, this);
    std::lock_guard<std::mutex> lock(WindowsLock());
    Windows()[window_] = this;
  }
  session_->Window = window_;
  SetComPort(FirstOnOwner<TLarkCustomComPort>(owner, [](TLarkCustomComPort*) { return true; }));
  // A status window or log already bound to another fax component is passed over, so two
  // components on one form do not share one by default. Ports have no such test and may be shared.
  SetStatusDisplay(FirstOnOwner<TLarkAbstractFaxStatus>(owner, [](TLarkAbstractFaxStatus* s) { return !s->Fax(); }));
  SetFaxLog(FirstOnOwner<TLarkFaxLog>(owner, [](TLarkFaxLog* l) { return !l->Fax(); }));
}

void TLarkCustomAbstractFax::Shutdown() {
  // A session still running ends here: its port stops calling the engine
  // before the engine records go.
  if (port_ && session_->Active) {
    port_->DeregisterEventHandler();
    port_->Close();
  }
  if (window_) {
    {
      // The entry goes first and the lock is released before DestroyWindow, which sends messages
      // straight into the window procedure. Clearing window_ makes a second call harmless.
      std::lock_guard<std::mutex> lock(WindowsLock());
      Windows().erase(window_);
    }
    DestroyWindow(window_);
    window_ = 0;
  }
}

TLarkCustomAbstractFax::~TLarkCustomAbstractFax() {
  // The derived destructor has already freed the engine records, so nothing here may touch
  // session_ or modem_. The status window and log outlive this object and must drop their pointer
  // to it, unless they have since been bound to another component.
  if (status_ && status_->Fax() == this) status_->SetFax(nullptr);
  if (log_ && log_->Fax() == this) log_->SetFax(nullptr);
}

void TLarkCustomAbstractFax::ApplyPortSettings() {
  // While a form is loading, the port's own stored settings are left alone.
  if (!port_ || Loading()) return;
  port_->DataBits = 8;
  port_->StopBits = 1;
  port_->Parity = 0;
  port_->SetBaud(19200);
  port_->InSize = 8192;
  port_->OutSize = 8192;
  port_->HWFlowOptions = 10;
}

void TLarkCustomAbstractFax::SetComPort(TLarkCustomComPort* p) {
  port_ = p;
  // The engine reads its port from the session record, so both pointers have to change together,
  // also when p is null.
  session_->Port = p;
  ApplyPortSettings();
}

void TLarkCustomAbstractFax::SetStatusDisplay(TLarkAbstractFaxStatus* s) {
  status_ = s;
  if (s) s->SetFax(this);
}

void TLarkCustomAbstractFax::SetFaxLog(TLarkFaxLog* l) {
  log_ = l;
  if (l) l->SetFax(this);
}

void TLarkCustomAbstractFax::SetInitBaud(int baud) {
  modem_->InitBaud = baud;
  // The port's present rate is saved before it is changed. With the port at 19200 and NormalBaud
  // still 0, SetInitBaud(2400) records 19200 as the normal rate and then switches the port to
  // 2400.
  if (modem_->NormalBaud == 0 && port_) modem_->NormalBaud = port_->Baud();
  if (!Loading() && port_ && baud > 0) port_->SetBaud(baud);
}

void TLarkCustomAbstractFax::SetOption(std::uint16_t bit, bool on) {
  session_->Options = static_cast<std::uint16_t>(on ? (session_->Options | bit) : (session_->Options & ~bit));
}

void TLarkCustomAbstractFax::Notification(TComponent* c, TOperation op) {
  if (op == opRemove) {
    // Goes through SetComPort so that the session record loses the pointer as well.
    if (c == port_) SetComPort(nullptr);
    if (c == status_) status_ = nullptr;
    if (c == log_) log_ = nullptr;
    return;
  }
  // A component added later fills a slot that is still empty; an existing binding is not replaced.
  if (auto* p = dynamic_cast<TLarkCustomComPort*>(c); p && !port_) SetComPort(p);
  if (auto* s = dynamic_cast<TLarkAbstractFaxStatus*>(c); s && !status_ && !s->Fax()) SetStatusDisplay(s);
  if (auto* l = dynamic_cast<TLarkFaxLog*>(c); l && !log_ && !l->Fax()) SetFaxLog(l);
}

void TLarkCustomAbstractFax::DefineProperties(TFiler& filer) {
  if (auto* r = dynamic_cast<TReader*>(&filer); r && r->Reading()) {
    streamed_ = true;
    loaded_ = false;
  }
  // The value read is thrown away; that the property was present at all is what loaded_ records.
  auto read = [this](TReader& r) {
    r.ReadInteger();
    loaded_ = true;
  };
  filer.DefineProperty("FakeProperty", read, [](TWriter& w) { w.WriteInteger(1); }, true);
}

void TLarkCustomAbstractFax::Loaded() {
  // A component created in code has streamed_ false and keeps its interval. Both flags are reset
  // so that a later read starts afresh.
  if (streamed_ && !loaded_) SetStatusInterval(1);
  streamed_ = loaded_ = false;
}

int TLarkCustomAbstractFax::CheckPort(bool checkBuffer) {
  if (!port_) return ecPortNotAssigned;
  if (port_->DeviceLayer == dlWinSock) return ecWinSock;
  // ApplyPortSettings sets exactly 8192, so this fails only if the buffer was made smaller
  // afterwards. QueryFaxClasses skips the test.
  if (checkBuffer && port_->OutSize < 8192) return ecTooSmall;
  return 0;
}

int TLarkCustomAbstractFax::Begin(FaxPrepareProc prepare, FaxStateProc machine) {
  int rc = CheckPort(true);
  // The engine is not started when the port check fails; either failure then ends in
  // CheckFaxResult, which raises it.
  if (rc >= 0) rc = StartSession(*session_, prepare, machine);
  return CheckFaxResult(rc, this);
}

void TLarkCustomAbstractFax::AbortSession() {
  // The machine runs only on the dispatcher: the abort is queued there.
  if (port_ && session_->Active) port_->PostToDispatcher(LKW_FAX_ABORT);
}

TFaxClassSet TLarkCustomAbstractFax::QueryFaxClasses() {
  // During a session the modem is in use, so the result of the last query is returned, or an empty
  // set if there was none.
  if (session_->Active) return lastClasses_;
  CheckFaxResult(CheckPort(false), this);
  if (!port_->Opened()) CheckFaxResult(port_->Open(), this);
  bool c1, c2, c20;
  // Cleared before asking, so a failed query yields an empty set and not the previous answer. A
  // port opened here is left open.
  lastClasses_.clear();
  if (QueryClasses(*session_, false, c1, c2, c20)) {
    if (c1) lastClasses_.insert(fcClass1);
    if (c2) lastClasses_.insert(fcClass2);
    if (c20) lastClasses_.insert(fcClass2_0);
  }
  return lastClasses_;
}

bool TLarkCustomAbstractFax::StoreIfCurrent(unsigned seq, const std::function<void()>& store) {
  // The number is compared and the answer stored under one hold of the lock, so no other holder
  // can change AskSeq in between. The callback must not lock session_->Lock itself.
  std::lock_guard<std::mutex> lock(session_->Lock);
  if (seq != session_->AskSeq) return false;  // the engine has given up on this answer
  store();
  return true;
}

LRESULT TLarkCustomAbstractFax::HandleMessage(UINT msg, WPARAM wp) {
  switch (msg) {
    // 1 marks the first status of a session and 2 the last; other values mean neither.
    case LKW_FAX_STATUS: NotifyStatus(wp == 1, wp == 2); return 0;
    case LKW_FAX_LOG: NotifyLog(static_cast<TFaxLogCode>(wp)); return 0;
    // Codes can be negative, such as -8001, so the unsigned message parameter is made signed
    // before it is narrowed.
    case LKW_FAX_ERROR: NotifyError(static_cast<int>(static_cast<std::intptr_t>(wp))); return 0;
    case LKW_FAX_FINISH: NotifyFinish(static_cast<int>(static_cast<std::intptr_t>(wp))); return 0;
    default: return Answer(msg, static_cast<unsigned>(wp));
  }
}

void TLarkCustomAbstractFax::NotifyStatus(bool first, bool last) {
  if (status_) status_->UpdateDisplay(first, last);
  if (OnFaxStatus) OnFaxStatus(this, first, last);
}

void TLarkCustomAbstractFax::NotifyLog(TFaxLogCode code) {
  if (log_) log_->AppendLogLine(code);
  if (OnFaxLog) OnFaxLog(this, code);
}

void TLarkCustomAbstractFax::NotifyError(int code) {
  if (OnFaxError) OnFaxError(this, code);
}

void TLarkCustomAbstractFax::NotifyFinish(int code) {
  if (OnFaxFinish) OnFaxFinish(this, code);
}

// ---- TLarkCustomSendFax ---------------------------------------------------------

TFaxSendData* TLarkCustomSendFax::Make() {
  TFaxSendData* d = nullptr;
  // Called with no component, so a failure raises even while a form is loading. It is static
  // because the records are needed before the base constructor runs.
  CheckFaxResult(CreateSendData(d));
  return d;
}

TLarkCustomSendFax::TLarkCustomSendFax(TComponent* owner) : TLarkCustomSendFax(owner, Make()) {}

TLarkCustomSendFax::TLarkCustomSendFax(TComponent* owner, TFaxSendData* d)
    : TLarkCustomAbstractFax(owner, 1, d->Session, d->Modem), send_(d) {
  session_->DialAttempts = 3;
  SetDialRetryWait(60);
  SetDialWait(60);
}

TLarkCustomSendFax::~TLarkCustomSendFax() {
  // Shutdown stops the port from calling the engine before its records go. The text renderer is
  // reached through send_, so it is freed ahead of it.
  Shutdown();
  if (send_->TextRenderer) FreeTextConverter(send_->TextRenderer);
  FreeSendData(send_);
}

void TLarkCustomSendFax::SetBlindDial(bool on) {
  modem_->BlindDial = on;
  // The init string depends on both BlindDial and DetectBusy, so either setter has to choose it
  // anew.
  modem_->InitString = ChooseInitString(modem_->DetectBusy, on);
}

void TLarkCustomSendFax::SetDetectBusy(bool on) {
  modem_->DetectBusy = on;
  modem_->InitString = ChooseInitString(on, modem_->BlindDial);
}

void TLarkCustomSendFax::BeginSending() {
  nextGiven_ = false;
  Begin(PrepareSending, FaxSender);
}

void TLarkCustomSendFax::AskNextFax(std::string& phone, std::string& fax, std::string& cover) {
  if (OnFaxNext) {
    // Cleared first, so a handler that fills in nothing ends the session's list of faxes.
    phone.clear();
    fax.clear();
    cover.clear();
    OnFaxNext(this, phone, fax, cover);
    phoneNumber_ = phone;
    SetFaxFile(fax);
    coverFile_ = cover;
    return;
  }
  // Without a handler the properties describe a single fax: the first question returns it, and the
  // next returns an empty number, which Answer reports as 0. BeginSending resets the flag.
  if (nextGiven_) {
    phone.clear();
    fax.clear();
    cover.clear();
    return;
  }
  nextGiven_ = true;
  phone = phoneNumber_;
  fax = FaxFile();
  cover = coverFile_;
}

LRESULT TLarkCustomSendFax::Answer(UINT msg, unsigned seq) {
  if (msg != LKW_FAX_NEXT) return 0;
  std::string phone, fax, cover;
  // The event runs before the session lock is taken, so a slow handler does not hold up the
  // engine's use of the record; an answer that comes too late is dropped by its number.
  AskNextFax(phone, fax, cover);
  if (phone.empty()) return 0;
  bool stored = StoreIfCurrent(seq, [&] {
    session_->PhoneNumber = phone;
    session_->FaxFile = Upper(fax);
    session_->CoverFile = Upper(cover);
  });
  return stored ? 1 : 0;
}

// ---- TLarkCustomReceiveFax ------------------------------------------------------

TFaxReceiveData* TLarkCustomReceiveFax::Make() {
  TFaxReceiveData* d = nullptr;
  CheckFaxResult(CreateReceiveData(d));
  return d;
}

TLarkCustomReceiveFax::TLarkCustomReceiveFax(TComponent* owner) : TLarkCustomReceiveFax(owner, Make()) {}

TLarkCustomReceiveFax::TLarkCustomReceiveFax(TComponent* owner, TFaxReceiveData* d)
    : TLarkCustomAbstractFax(owner, 2, d->Session, d->Modem), recv_(d) {}

TLarkCustomReceiveFax::~TLarkCustomReceiveFax() {
  Shutdown();
  FreeReceiveData(recv_);
}

void TLarkCustomReceiveFax::BeginReceiving() { Begin(PrepareReceiving, FaxReceiver); }

void TLarkCustomReceiveFax::AskAccept(bool& accept) {
  accept = true;
  if (OnFaxAccept) OnFaxAccept(this, accept);
}

void TLarkCustomReceiveFax::AskFileName(std::string& name) {
  if (OnFaxName) OnFaxName(this, name);
  else name = PickReceiveName(DestinationDir(), recv_->FaxNameMode, FaxFileExt());
  SetFaxFile(name);
}

LRESULT TLarkCustomReceiveFax::Answer(UINT msg, unsigned seq) {
  if (msg == LKW_FAX_ACCEPT) {
    bool accept = true;
    AskAccept(accept);
    return accept ? 1 : 0;
  }
  if (msg != LKW_FAX_NAME) return 0;
  std::string name;
  AskFileName(name);
  // A handler that leaves the name empty gives the engine no file, and the reply is 0.
  if (name.empty()) return 0;
  return StoreIfCurrent(seq, [&] { session_->FaxFile = Upper(name); }) ? 1 : 0;
}

void TLarkCustomReceiveFax::NotifyLog(TFaxLogCode code) {
  TLarkCustomAbstractFax::NotifyLog(code);
  // Cleared after the base call, so the log and the OnFaxLog handler can still read the name of
  // the fax just ended.
  if (code == lgReceiveOk || code == lgReceiveSkip || code == lgReceiveFail) SetFaxFile("");
}

}  // namespace lark

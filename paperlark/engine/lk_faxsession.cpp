// The abstract fax layer: text helpers, header fields, the engine records,
// the start and finish of a session on the port's dispatcher, and the
// notifications to the component's hidden window.
#include "lk_faxengine.h"

#include "win/win.h"

#include <cctype>
#include <cstdio>
#include <new>

namespace lark {

// Runs a fax session on the port's dispatcher and reports it to the component's window.
// StartSession opens the port if needed, registers one handler and posts the start message;
// RunStart then creates the triggers, lets the prepare procedure fill the session and makes the
// first call to the state machine, which gets the later events until Finished is set.
// FinishSession undoes this and posts the finish message. Strings shared between threads go
// through GetText and SetText, which hold the session's lock.
std::string GetText(const TFaxSessionData& s, const std::string TFaxSessionData::*field) {
  std::lock_guard<std::mutex> lock(s.Lock);
  return s.*field;
}

// Assigns under the lock GetText takes, so a reader on another thread gets the old or the new
// string and never a half-assigned one.
void SetText(TFaxSessionData& s, std::string TFaxSessionData::*field, const std::string& v) {
  std::lock_guard<std::mutex> lock(s.Lock);
  s.*field = v;
}

// ---- text helpers -------------------------------------------------------------

std::string Trim(const std::string& s) {
  // All codes below 33 count as blank, control characters included. The unsigned cast keeps bytes
  // from 128 up from turning negative and being trimmed too.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return s.substr(b, e - b);
}

// A colon wins over an equals sign wherever it stands, so "A=1:2" gives "2". Text with neither
// comes back whole, trimmed.
std::string ValueOf(const std::string& s) {
  size_t at = s.find(':');
  if (at == std::string::npos) at = s.find('=');
  return Trim(at == std::string::npos ? s : s.substr(at + 1));
}

std::string CleanID(const std::string& s) {
  std::string t = Trim(s);
  // The opening quote becomes a blank for the last Trim to remove, and the tail is cut back to a
  // letter or digit: a quoted "  555 1234 " ends as 555 1234.
  if (!t.empty() && t[0] == '"') t[0] = ' ';
  while (!t.empty() && !std::isalnum(static_cast<unsigned char>(t.back()))) t.pop_back();
  return Trim(t);
}

// Longer text comes back uncut; the size test also keeps the unsigned subtraction from wrapping.
std::string PadRight(const std::string& s, char c, std::size_t len) {
  return s.size() >= len ? s : s + std::string(len - s.size(), c);
}

// An empty folder stays empty, since a lone backslash would point at the root. "C:" stays as it is
// for the same reason: it means the current folder of that drive.
std::string AddBackslash(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/' || folder.back() == ':') return folder;
  return folder + "\\";
}

// A cover counts as page 1 and moves the document's pages up by one: with a cover, CurrentPage 1
// prints as "2".
static std::string PageField(const TFaxSessionData& s) {
  if (s.CoverPages == 0) return std::to_string(s.CurrentPage.load());
  if (s.SendingCover) return "1";
  return std::to_string(s.CurrentPage + 1);
}

static std::string FieldValue(const TFaxSessionData& s, char letter) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[32];
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'D':
      std::snprintf(buf, sizeof buf, "%u/%u/%u", t.wMonth, t.wDay, t.wYear);
      return buf;
    case 'T':
      std::snprintf(buf, sizeof buf, "%u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
      return buf;
    case 'I': return GetText(s, &TFaxSessionData::StationID);
    case 'N': return std::to_string(s.FilePages + s.CoverPages);
    case 'P': return PageField(s);
    case 'S': return GetText(s, &TFaxSessionData::HeaderTitle);
    case 'R': return GetText(s, &TFaxSessionData::HeaderRecipient);
    case 'F': return GetText(s, &TFaxSessionData::HeaderSender);
    default: return "";
  }
}

// Only the letter after the dollar sign picks the field, so on page 2 of 5 "Page $PAGE of $N"
// gives "Page 2 of 5". Punctuation joined to the word is lost with it, "$5" stays as text, and an
// unknown letter leaves nothing. The limit of 255 characters applies after expansion.
std::string ExpandHeader(const TFaxSessionData& s, const std::string& templ) {
  std::string out;
  for (size_t i = 0; i < templ.size();) {
    if (templ[i] == '$' && i + 1 < templ.size() && std::isalpha(static_cast<unsigned char>(templ[i + 1]))) {
      out += FieldValue(s, templ[i + 1]);
      i += 2;
      while (i < templ.size() && templ[i] != ' ') ++i;  // the rest of the word goes too
      continue;
    }
    out += templ[i++];
  }
  return out.substr(0, 255);
}

// ---- records ------------------------------------------------------------------

template <class D>
static int CreateEngine(D*& d) {
  d = new (std::nothrow) D;
  if (!d) return ecOutOfMemory;
  d->Session = new (std::nothrow) TFaxSessionData;
  d->Modem = new (std::nothrow) TFaxModemData;
  // Either allocation can fail alone; deleting a null pointer does nothing, so both are released
  // without a test and the caller gets a null record.
  if (!d->Session || !d->Modem) {
    delete d->Session;
    delete d->Modem;
    delete d;
    d = nullptr;
    return ecOutOfMemory;
  }
  d->Session->Engine = d;
  // The session only borrows the modem record. The engine record owns both, and FreeEngine deletes
  // each once.
  d->Session->Modem = d->Modem;
  return 0;
}

template <class D>
static void FreeEngine(D*& d) {
  if (!d) return;
  // The file handle lives in the modem record, so it has to be closed before that record is
  // deleted.
  if (d->Modem->FaxFile != INVALID_HANDLE_VALUE) CloseHandle(d->Modem->FaxFile);
  delete d->Session;
  delete d->Modem;
  delete d;
  d = nullptr;
}

int CreateSendData(TFaxSendData*& d) { return CreateEngine(d); }
void FreeSendData(TFaxSendData*& d) {
  if (d && d->CoverText != INVALID_HANDLE_VALUE) CloseHandle(d->CoverText);
  FreeEngine(d);
}
int CreateReceiveData(TFaxReceiveData*& d) { return CreateEngine(d); }
void FreeReceiveData(TFaxReceiveData*& d) { FreeEngine(d); }

// ---- notifications ------------------------------------------------------------

static LRESULT Send(TFaxSessionData& s, UINT msg, WPARAM wp, UINT timeoutMs) {
  // Waits for the window, but no longer than the timeout. No window, a timeout and a real answer
  // of 0 all return 0; AskComponent is for callers that must tell them apart.
  DWORD_PTR r = 0;
  if (!s.Window) return 0;
  if (!SendMessageTimeout(s.Window, msg, wp, reinterpret_cast<LPARAM>(&s), SMTO_ABORTIFHUNG, timeoutMs, &r)) return 0;
  return static_cast<LRESULT>(r);
}

void ReportStatus(TFaxSessionData& s, bool first, bool last) {
  Send(s, LKW_FAX_STATUS, first ? 1 : last ? 2 : 0, 1000);
}

void ReportError(TFaxSessionData& s, int code) {
  // Stored before the message goes out, so it is there for the window's handler, for the test in
  // RunStart and for PostFinish.
  s.ErrorCode = code;
  Send(s, LKW_FAX_ERROR, static_cast<WPARAM>(code), 1000);
}

void ReportLog(TFaxSessionData& s, std::uint8_t code) { Send(s, LKW_FAX_LOG, code, 1000); }

// Sends a question numbered by AskSeq and returns the answer, or -1 when none came. If AskSeq was
// 4, the question carries 5 and the counter stands at 6 afterwards, so a handler still working on
// 5 can see that its time is over.
LRESULT AskComponent(TFaxSessionData& s, UINT msg, UINT timeoutMs) {
  unsigned seq;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    seq = ++s.AskSeq;
  }
  // The lock is free during the wait; a handler that called GetText or SetText would otherwise
  // block until the timeout.
  DWORD_PTR r = 0;
  bool answered = s.Window && SendMessageTimeout(s.Window, msg, seq, reinterpret_cast<LPARAM>(&s), SMTO_ABORTIFHUNG,
                                                 timeoutMs, &r);
  std::lock_guard<std::mutex> lock(s.Lock);
  ++s.AskSeq;  // an answer that comes now is too late
  return answered ? static_cast<LRESULT>(r) : -1;
}

// The message goes out once per session. It is posted, not sent, so the session record must stay
// alive until the window has handled it.
void PostFinish(TFaxSessionData& s) {
  if (s.Finished) return;
  s.Finished = true;
  if (s.Window) PostMessage(s.Window, LKW_FAX_FINISH, static_cast<WPARAM>(s.ErrorCode.load()), reinterpret_cast<LPARAM>(&s));
}

// Returns true only when the status timer fired. A forced status is reported and restarts the
// timer as well, but returns false so that the caller still handles the event. The test against 0
// keeps an event without a trigger from matching a timer that is not set.
bool StatusPrelude(TFaxSessionData& s, int trigger) {
  bool timer = trigger != 0 && trigger == s.StatusTimer;
  if (!timer && !s.Modem->ForceStatus) return false;
  s.Modem->ForceStatus = 0;
  ReportStatus(s, false, false);
  s.Port->SetTimerTrigger(s.StatusTimer, SecsToTicks(std::max(1, s.StatusInterval)), true);
  return timer;
}

FaxProgress QueryProgress(TFaxSessionData& s) {
  if (!s.Active) return {0, s.CurrentPage, s.BytesSent, 0};
  int total = s.Modem->FileHeader.PageCount;
  int cur = s.SendingCover ? 0 : s.CurrentPage.load();
  // Bytes still waiting in the port's output buffer are not yet sent: 5000 written with 1200
  // queued counts as 3800. A negative result is shown as 0.
  int sent = s.BytesSent - (s.Port ? s.Port->OutBuffUsed() : 0);
  return {total, cur, sent < 0 ? 0 : sent, s.PageLength};
}

// ---- start and finish ---------------------------------------------------------

static void RemoveTriggers(TFaxSessionData& s) {
  for (int* t : {&s.DataTrigger, &s.StatusTimer, &s.TimeoutTimer, &s.OutFreeTrigger, &s.OutUsedTrigger, &s.ModemTrigger}) {
    // Zero means no trigger and a negative value a failed request, so this also works after a
    // partly failed RunStart, and a second call does nothing.
    if (*t > 0) s.Port->RemoveTrigger(*t);
    *t = 0;
  }
}

static void RunStart(TFaxSessionData& s, FaxPrepareProc prepare) {
  TLarkCustomComPort& p = *s.Port;
  s.DataTrigger = p.AddDataTrigger(1);
  s.StatusTimer = p.AddTimerTrigger();
  s.TimeoutTimer = p.AddTimerTrigger();
  s.OutFreeTrigger = p.AddStatusTrigger(stOutFree);
  s.OutUsedTrigger = p.AddStatusTrigger(stOutUsed);
  s.ModemTrigger = p.AddStatusTrigger(stModem);
  for (int t : {s.DataTrigger, s.StatusTimer, s.TimeoutTimer, s.OutFreeTrigger, s.OutUsedTrigger, s.ModemTrigger})
    if (t < 0) {
      ReportError(s, ecTriggers);
      FinishSession(s);
      return;
    }
  p.SetUserData(&s);
  p.SetBusyWithFax(true);
  // The prepare procedure must set Active; otherwise the session ends here even without an error.
  prepare(s);
  if (s.ErrorCode < 0 || !s.Active) {
    ReportStatus(s, false, true);
    FinishSession(s);
    return;
  }
  s.StateMachine(s, 0, 0);
  // The first call may already have finished the session and removed the timer, so Active is
  // tested again.
  if (s.Active) p.SetTimerTrigger(s.StatusTimer, SecsToTicks(std::max(1, s.StatusInterval)), true);
}

// A result of 0 only means that the start was posted; later failures arrive as error and finish
// messages. A negative result means no session began and no finish message follows.
int StartSession(TFaxSessionData& s, FaxPrepareProc prepare, FaxStateProc machine) {
  if (!s.Port) return ecPortNotAssigned;
  if (!s.Port->Opened()) {
    int rc = s.Port->Open();
    if (rc < 0) return rc;
  }
  s.StateMachine = machine;
  // Must be cleared before the handler is registered, because the handler drops events while
  // Finished is set.
  s.Finished = false;
  s.ErrorCode = 0;
  // The handler keeps this bare pointer, so the session must outlive the registration.
  TFaxSessionData* sp = &s;
  int rc = s.Port->RegisterEventHandler([sp, prepare](unsigned msg, int trigger, std::intptr_t) {
    if (msg == LKW_FAX_START) RunStart(*sp, prepare);
    else if (sp->StateMachine && !sp->Finished) sp->StateMachine(*sp, msg, trigger);
  });
  if (rc < 0) return rc;
  s.Port->PostToDispatcher(LKW_FAX_START);
  return 0;
}

// The finish message goes last: when the window learns of the end, the triggers and the handler
// are already gone. The port stays open, and ErrorCode must hold its final value before this call.
void FinishSession(TFaxSessionData& s) {
  s.Port->SetBusyWithFax(false);
  RemoveTriggers(s);
  s.Port->DeregisterEventHandler();
  s.Active = 0;
  PostFinish(s);
}

}  // namespace lark

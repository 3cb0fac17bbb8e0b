// The receiver state machine: arms the modem, counts rings, answers,
// negotiates (Class 1 itself, Class 2/2.0 by the modem's reports), writes
// the pages into LKF files and waits for the next call or ends. Each state
// has its handler; the table at the end says how each is driven.
#include "lk_faxrecv.h"
#include "lk_faxmachine.h"

#include "faxcodes.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace lark {

using namespace faxcodes;

namespace {

// Carries one receiving session through the states in the table behind Def. The set-up states end
// in RecvWaitRing, and enough rings lead to RecvAnswer. From there Class 1 exchanges frames and
// checks training itself, while Class 2 and 2.0 follow the modem's reports. Both paths meet in
// RecvStartPage and RecvPageData, part again for the page end, and RecvComplete either starts over
// at RecvInit or finishes. PostPage carries the meaning of a page end to later steps: 2 is another
// page of the same document, 3 a new document, 4 the end of the call.
struct FaxrecvCtx : FaxMachine<FaxrecvCtx, TFaxReceiveData> {
  static constexpr std::uint8_t kAbort = RecvAbort, kDone = RecvDone;
  static constexpr bool kQueueEvents = false;
  static constexpr int kHangupError = ecFaxSessionError;
  static const FaxStateDef<FaxrecvCtx>& Def(std::uint8_t st);

  bool OnFrame(FrameAction a);
  // Only the Class 2 page end takes ERROR itself, and only the wait for the
  // hang-up the hang-up report.
  bool ErrorExpected() const { return d.State == RecvC2PageEnd; }
  bool HangupExpected() const { return d.State == RecvC2Hangup; }
  void OnTimeout();

  // Does nothing unless opSoftwareFlow is set. The steps switch it on before high-speed data is
  // received and off before the frame or report exchange that follows.
  void Flow(bool on) {
    if (s.Options & opSoftwareFlow) s.Port->SetSWFlowOptions(on ? swfReceive : swfNone, 6144, 2048);
  }
  // StatusShown makes the "first" report go out once per call, or once per session with
  // ConstantStatus. RecvComplete and RecvAbort clear it when they send the "last" report.
  void ShowFirst() {
    if (!d.StatusShown) {
      ReportStatus(s, true, false);
      d.StatusShown = 1;
    }
  }
};

// A cancel is an error in each state but RecvC1WaitDcn, where the pages are already on disk. A
// retrain request goes back to RecvC1Frames, so the rate is agreed and training checked again
// before more data.
bool FaxrecvCtx::OnFrame(FrameAction a) {
  switch (a) {
    case faCancel:
      // The caller's DCN after the last page ends the call as it should.
      if (d.State == RecvC1WaitDcn) {
        s.ErrorCode = 0;
        return true;
      }
      Err(ecCancelRequested);
      return false;
    case faRetrain:
      Sleep(40);
      ReceiveFrames(s);
      Go(RecvC1Frames);
      return false;
    case faNone:
    case faIncompatible: return true;
  }
  return true;
}

// A silent line in RecvC1Frames starts the repeats, and RetryCount then lets RecvC1Connect repeat
// too. With no repeat made yet, a time-out in RecvC1Connect means that the call never connected
// and is an error. A caller that says nothing in RecvC1WaitDcn still counts as a completed call.
void FaxrecvCtx::OnTimeout() {
  switch (d.State) {
    case RecvC1Connect:
      if (m.RetryCount != 0) Go(RecvC1Retry);
      else Err(ecTimeout);
      break;
    case RecvC1Frames: Go(RecvC1Retry); break;
    case RecvC1WaitDcn: Go(RecvComplete); break;
    default: Err(ecTimeout); break;
  }
}

// Runs at the start and again after each call that does not end the session, so it must reset
// everything that belongs to one call. PostPage 3 says that no document is open yet, and DleState
// 0xFF that no DLE is waiting for its second byte.
void FaxrecvStepInit(FaxrecvCtx& c) {
  c.s.Port->FlushInBuffer();
  c.m.RingCount = 0;
  c.m.RetryCount = 0;  // counts the repeats of one call
  c.d.DleState = 0xFF;
  ClearReply(c.s);
  c.d.PostPage = 3;
  c.s.CurrentPage = 0;
  c.s.BytesSent = 0;
  for (auto f : {&TFaxSessionData::RemoteID, &TFaxSessionData::PhoneNumber, &TFaxSessionData::FaxFile})
    SetText(c.s, f, "");
  c.m.PageOpen = 0;
  if (c.d.ConstantStatus) c.ShowFirst();
  c.Flow(false);
  c.s.Port->SetDTR(true);
  c.s.Port->SetRTS(true);
  if (c.Class1()) {
    SendCommand(c.s, "AT+FCLASS=1");
    c.Go(RecvC1Class);
  } else {
    SendCommand(c.s, c.m.CommandTable[slClass]);
    c.Go(RecvC2Class);
  }
  ArmTimeout(c.s, c.m.ReplyTicks);
}

// With AnswerOnRing 2, the first RING raises RingCount to 1 and is cleared, and the second reaches
// 2 and goes to RecvAnswer. "NO C" is tested before CONNECT so that a NO CONNECT reply is not
// taken for a data call.
void StepWaitRing(FaxrecvCtx& c) {
  if (c.Has("RING")) {
    c.m.RingCount += 1;
    if (c.m.RingCount >= c.m.AnswerOnRing) {
      c.d.PostPage = 3;
      c.ShowFirst();
      ArmTimeout(c.s, c.m.ReplyTicks);
      c.Go(RecvAnswer);
      return;
    }
    ClearReply(c.s);
  } else if (c.Has("NO C")) {
    c.Status(stNoConnect);
    ClearReply(c.s);
  } else if (c.Has("CONNECT")) {
    c.Err(ecFaxDataCall);
  } else if (c.Has("VOICE")) {
    c.Err(ecFaxVoiceCall);
  } else {
    ClearReply(c.s);  // the wait for a ring has no time-out
  }
}

// Accept and file creation once the caller is known. False ends the call.
bool AcceptCall(FaxrecvCtx& c) {
  // A component that does not answer in time accepts.
  if (AskComponent(c.s, LKW_FAX_ACCEPT, 1000) == 0) {
    if (!c.Class1()) c.s.Port->PutString("AT+FKS\r");
    c.Err(ecFileRejected);
    ReportLog(c.s, lgReceiveSkip);
    c.m.ForceStatus = 1;
    return false;
  }
  // The file is made here, so PostPage becomes 2 below and StepStartPage does not make a second
  // one. CreateReceiveFile leaves CurrentPage at 1; it goes back to 0 because StepStartPage adds
  // one before each page.
  int rc = CreateReceiveFile(c.s, c.d);
  if (rc < 0) {
    c.Err(rc);
    return false;
  }
  ReportLog(c.s, lgReceiveStart);
  c.d.PostPage = 2;
  c.s.CurrentPage = 0;
  return true;
}

// CONNECT asks for the CFR frame; the OK after it means that the frame is out and the modem can
// listen for the page. The state is changed before AcceptCall, so that a refusal or file error
// there has the last word.
void StepC1Cfr(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    c.Flow(true);
    SendFrame(c.s, std::string(1, static_cast<char>(kCfr)), true);
    c.Restart();
  } else if (c.Has("OK")) {
    SendRateCommand(c.s, "AT+FRM=" + c.m.RateCode);
    c.Go(RecvC1PageConnect);
    AcceptCall(c);
  } else {
    c.Restart();
  }
}

// The caller's ID triggers the accept question and the file. A caller that sends no ID leaves
// PostPage at 3, and StepStartPage then makes the file. OK ends the reports, and AT+FDR asks the
// modem for the page.
void FaxrecvStepC2Params(FaxrecvCtx& c) {
  if (c.HasSlot(slTsi)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    SetText(c.s, &TFaxSessionData::RemoteID, CleanID(ValueOf(c.m.Reply)).substr(0, 20));
    ClearReply(c.s);
    if (!AcceptCall(c)) return;
    c.Status(stGotRemoteId);
  } else if (c.HasSlot(slRemoteDcs)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    DecodeClass2Params(c.m, c.m.Reply);
    c.Status(stConnectParams);
    ClearReply(c.s);
  } else if (c.Has("OK")) {
    SendCommand(c.s, "AT+FDR");
    c.m.ForceStatus = 1;
    c.Go(RecvC2Data);
  } else {
    c.Restart();
  }
}

// Leaves the file with an open page header at its end before any page byte is taken. For a new
// document CreateReceiveFile sets CurrentPage to 1, whatever the count was before.
void StepStartPage(FaxrecvCtx& c) {
  c.s.CurrentPage += 1;
  int rc = 0;
  if (c.d.PostPage == 3 || c.m.FaxFile == INVALID_HANDLE_VALUE) {
    // A new document: the one before is complete.
    if (c.m.FaxFile != INVALID_HANDLE_VALUE) {
      CloseReceiveFile(c.s);
      ReportLog(c.s, lgReceiveOk);
    }
    rc = CreateReceiveFile(c.s, c.d);
    if (rc >= 0) ReportLog(c.s, lgReceiveStart);
  }
  if (rc >= 0) rc = AppendPageHeader(c.s);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  c.d.DleState = 0xFF;
  ArmTimeout(c.s, c.m.ReplyTicks);
  // From here BytesSent counts the bytes of this page alone, and ClosePage stores it as the page's
  // length. Class 1 training uses the same counter, so it has to be zeroed again.
  c.s.BytesSent = 0;
  // DC2 tells a Class 2 or 2.0 modem to start sending the page. It goes out after the page header
  // is written, so the data has its place in the file.
  if (!c.Class1()) c.s.Port->PutChar(kDc2);
  c.Status(stGettingPage);
  c.Go(RecvPageData);
}

// Mirrors the bits of a byte by swapping nibbles, then pairs, then single bits: 0x16 becomes 0x61,
// then 0x94, then 0x68.
std::uint8_t FaxrecvReverse(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Strips the DLE shielding from the stream and stores the page in blocks of up to 4096 bytes. DLE
// DLE stands for one data byte 0x10, DLE ETX ends the page, and DLE with another byte is dropped.
// DleState lives in the session because a pair can be split between two calls.
void FaxrecvStepPageData(FaxrecvCtx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  std::uint8_t buf[4096];
  std::uint32_t fill = 0;
  bool end = false;
  int rc = 0;
  // Only Class 2 data has its bits reversed before it is stored; Class 1 and 2.0 bytes go to the
  // file as they come.
  bool reverse = c.s.FaxClass == fcClass2;
  // At most 10000 bytes are taken in one call, so a steady stream cannot hold up the rest of the
  // program. What is left in the port waits for the next call.
  for (int n = 0; n < 10000 && !end && rc >= 0; ++n) {
    int ch = c.s.Port->GetChar();
    if (ch < 0) break;
    if (c.d.DleState == kDle) {
      c.d.DleState = 0xFF;
      if (ch == kEtx) {
        end = true;
        break;
      }
      if (ch != kDle) continue;  // other DLE codes carry no page data
    } else if (ch == kDle) {
      c.d.DleState = kDle;
      continue;
    }
    buf[fill++] = reverse ? FaxrecvReverse(static_cast<std::uint8_t>(ch)) : static_cast<std::uint8_t>(ch);
    if (fill == sizeof buf) {
      rc = WritePageData(c.s, buf, fill);
      fill = 0;
    }
  }
  // Writes the rest of the buffer on every pass, also when the page has not ended, because buf
  // does not outlive the call. A count of zero writes nothing.
  if (rc >= 0) rc = WritePageData(c.s, buf, fill);
  ArmTimeout(c.s, c.m.ReplyTicks);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  if (!end) return;
  c.d.DleState = 0xFF;
  c.Status(stGettingPage);
  c.Restart();
  c.Flow(false);
  c.Go(c.Class1() ? RecvC1PageEnd : RecvC2PageEnd);
}

// An OK without FinalFrame means that more frames follow, so reception is started again. With the
// final frame in, its code decides: MPS gives PostPage 2, EOM 3, and any other code 4.
void FaxrecvStepC1PostPage(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    c.Restart();
  } else if (c.Has("OK")) {
    if (!c.m.FinalFrame) {
      ReceiveFrames(c.s);
      return;
    }
    c.m.FinalFrame = 0;
    std::uint8_t kind = Fcf(c.m.LastFcf);
    c.m.MorePages = kind == kMps;
    c.d.PostPage = kind == kMps ? 2 : kind == kEom ? 3 : 4;
    // ClosePage does nothing unless PageOpen is set, and the next state relies on it.
    c.m.PageOpen = 1;
    c.Status(stGettingEop);
    c.Go(RecvC1EndPage);
  } else {
    c.Restart();
  }
}

void EndDocument(FaxrecvCtx& c) {
  CloseReceiveFile(c.s);
  ReportLog(c.s, lgReceiveOk);
  SetText(c.s, &TFaxSessionData::FaxFile, "");
}

// Confirms the page with MCF, then takes one of three ways once the frame is out. MPS goes
// straight to the next page at the same rate without new training. EOM starts a new
// identification, and the end of the call waits for the caller's DCN.
void StepC1Mcf(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, std::string(1, static_cast<char>(kMcf)), true);
    c.Restart();
    return;
  }
  if (!c.Got("OK")) return;
  if (c.m.MorePages) {
    SendRateCommand(c.s, "AT+FRM=" + c.m.RateCode);
    c.d.PostPage = 2;
    c.Go(RecvC1PageConnect);
  } else if (c.d.PostPage == 3) {
    // EOM: this document is complete; the caller's next one comes after a
    // new exchange of CSI and DIS, into a new file.
    EndDocument(c);
    c.Status(stGettingDocStatus);
    TransmitFrames(c.s);
    c.Go(RecvC1Connect);
  } else {
    Sleep(40);
    ReceiveFrames(c.s);
    c.Go(RecvC1WaitDcn);
    EndDocument(c);
    c.Status(stGettingHangup);
  }
}

// Collects the page verdict and the +FET code in whichever order they come, and acts on them at
// the closing OK. A good page is counted and kept; a bad one is cut off so that its repeat takes
// its place.
void FaxrecvStepC2PageEnd(FaxrecvCtx& c) {
  if (c.HasSlot(slPageStatus)) {
    c.Status(stGettingEop);
    std::string v = ValueOf(c.m.Reply);
    int k = PageVerdictOf(v.empty() ? '0' : v[0]);
    bool good = k == kPageGood || k == kPageGoodRetrain || k == kPageGoodInterrupt;
    int rc = good ? ClosePage(c.s) : CutPage(c.s);
    if (rc < 0) c.Err(rc);
    else ClearReply(c.s);
  } else if (c.Has("+FET")) {
    c.Status(stGettingDocStatus);
    std::string v = ValueOf(c.m.Reply);
    char k = v.empty() ? ' ' : v[0];
    // The +FET digit is mapped to PostPage: 0 gives 2 (next page), 1 gives 3 (next document), 2
    // gives 4 (end of call) and 3 gives 1. An empty or unknown value gives 0, which keeps the
    // current file open.
    c.d.PostPage = k == '0' ? 2 : k == '1' ? 3 : k == '2' ? 4 : k == '3' ? 1 : 0;
    ClearReply(c.s);
  } else if (c.Has("OK")) {
    if (c.m.PageOpen) ClosePage(c.s);  // no +FPTS came: the page stands as received
    SendCommand(c.s, "AT+FDR");
    if (c.d.PostPage == 4) {
      EndDocument(c);
      c.Status(stGettingHangup);
      c.Go(RecvC2Hangup);
    } else {
      c.Go(RecvC2Data);
    }
  } else if (c.Has("ERROR")) {
    CutPage(c.s);
    SendCommand(c.s, "AT+FDR");
    c.Go(RecvC2Data);
  } else {
    c.Restart();
  }
}

// With OneFax the session ends here. Otherwise the machine arms itself again through RecvInit, and
// with ConstantStatus the status display stays up between calls.
void FaxrecvStepComplete(FaxrecvCtx& c) {
  SwitchBaud(c.s, false);
  StopTimeout(c.s);
  if (c.d.OneFax) {
    c.m.Initialized = 0;
    c.Go(RecvDone);
    FinishSession(c.s);
    return;
  }
  if (!c.d.ConstantStatus) {
    ReportStatus(c.s, false, true);
    c.d.StatusShown = 0;
  }
  c.Go(RecvInit);
}

// A page still open is closed with the bytes received so far, so the partial fax stays readable.
// After an ordinary error the machine arms itself for the next call unless opExitOnError is set; a
// user abort always finishes the session.
void FaxrecvStepAbort(FaxrecvCtx& c) {
  if (c.m.FaxFile != INVALID_HANDLE_VALUE) {
    ClosePage(c.s);
    CloseReceiveFile(c.s);
    ReportLog(c.s, lgReceiveFail);
  }
  Hangup(c.s, hsReceiver);
  StopTimeout(c.s);
  if ((c.d.StatusShown && !c.d.ConstantStatus) || c.userAbort) {
    ReportStatus(c.s, false, true);
    c.d.StatusShown = 0;
  }
  if ((c.s.Options & opExitOnError) || c.userAbort) {
    c.m.Initialized = 0;
    c.Go(RecvDone);
    FinishSession(c.s);
  } else {
    c.Go(RecvInit);
  }
}

// Judges the caller's training check, which should be all zeros, by its share of non-zero bytes.
// The auxiliary timer is tested too, so that a stream without DLE ETX cannot go on for ever.
void StepTrain(FaxrecvCtx& c) {
  if (c.ev == evTimeout || TimerExpired(c.m.AuxTimer, EngineTicks())) {
    c.Err(ecTimeout);
    return;
  }
  int ch;
  while ((ch = c.s.Port->GetChar()) >= 0) {
    if (c.d.DleState == kDle) {
      c.d.DleState = 0xFF;
      if (ch == kEtx) {
        int total = std::max(1, c.s.BytesSent.load());
        // Integer arithmetic accepts anything below 10 percent: 300 non-zero bytes of 4500 give 6
        // and pass, 500 give 11 and fail. The total is at least 1, so an empty check does not
        // divide by zero.
        if (c.m.TcfNonZero * 100 / total < 10) {
          c.Restart();
          c.Go(RecvC1WaitNoCarrier);
        } else {
          TransmitFrames(c.s);
          c.Go(RecvC1Ftt);
        }
        return;
      }
    } else if (ch == kDle) {
      c.d.DleState = kDle;
      continue;
    }
    c.s.BytesSent += 1;
    // The count stops at 65535 instead of wrapping, which would make a very bad check look good.
    if (ch != 0) c.m.TcfNonZero = static_cast<std::uint16_t>(std::min(65535, c.m.TcfNonZero + 1));
  }
}

// The command chain of the set-up: OK goes on, anything else is an
// initialisation error.
bool FaxrecvSetupOk(FaxrecvCtx& c) {
  if (c.Has("OK")) return true;
  c.Err(ecFaxInitError);
  return false;
}

// Armed: the machine waits for a ring.
void Armed(FaxrecvCtx& c) {
  StopTimeout(c.s);
  c.s.SessionStatus = stWaitingForCall;
  c.Go(RecvWaitRing);
}

void FaxrecvStepC1Class(FaxrecvCtx& c) {
  if (!FaxrecvSetupOk(c)) return;
  SwitchBaud(c.s, true);
  Armed(c);
}

void FaxrecvStepC2Class(FaxrecvCtx& c) {
  if (!FaxrecvSetupOk(c)) return;
  SwitchBaud(c.s, true);
  // The capabilities offered are fine resolution, the given top rate, standard width, unlimited
  // length and one-dimensional coding, with error correction as EcmChar says.
  SendCommand(c.s, c.m.CommandTable[slCaps] + "=1," + RateCharOf(c.m.MaxBps) + ",0,2,0," + c.m.EcmChar + ",0,0");
  // Class 2.0 takes two more commands, for flow control and for the reports that the later states
  // read, before it joins Class 2 in RecvCaps.
  c.Go(c.Class20() ? RecvC20Flo : RecvCaps);
}

void FaxrecvStepC20Flo(FaxrecvCtx& c) {
  if (!FaxrecvSetupOk(c)) return;
  SendCommand(c.s, "AT+FLO=2");
  c.Go(RecvC20Fnr);
}

void FaxrecvStepC20Fnr(FaxrecvCtx& c) {
  if (!FaxrecvSetupOk(c)) return;
  SendCommand(c.s, "AT+FNR=1,1,1,0");
  c.Go(RecvCaps);
}

void StepCaps(FaxrecvCtx& c) {
  if (FaxrecvSetupOk(c)) Armed(c);
}

void StepAnswer(FaxrecvCtx& c) {
  SendCommand(c.s, "ATA");
  ArmTimeout(c.s, c.m.DialTicks);
  SetTimer(c.m.AuxTimer, c.m.DialTicks, EngineTicks());
  c.Status(stAnswering);
  c.Go(c.Class1() ? RecvC1Connect : RecvC2Connect);
}

// The CSI frame is sent as not final, so the modem answers with another CONNECT and StepC1Dis
// sends the final DIS in the same transmission.
void FaxrecvStepC1Connect(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, IdFrame(kCsi, GetText(c.s, &TFaxSessionData::StationID)), false);
    c.Go(RecvC1Dis);
  }
  c.Restart();
}

void StepC1Dis(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, DisFrame(c.m), true);
    c.Restart();
  } else if (c.Has("OK")) {
    Sleep(240);
    ReceiveFrames(c.s);
    // This wait has its own length. When it runs out, OnTimeout goes to RecvC1Retry and the
    // identification is sent again.
    ArmTimeout(c.s, 54);
    c.Go(RecvC1Frames);
  } else {
    c.Restart();
  }
}

void StepC1Frames(FaxrecvCtx& c) {
  if (!c.Got("OK")) return;  // CONNECT: the frames follow
  if (!c.m.FinalFrame) {
    ReceiveFrames(c.s);
    return;
  }
  c.Flow(true);
  SendRateCommand(c.s, "AT+FRM=" + c.m.RateCode);
  SetTimer(c.m.AuxTimer, c.m.ReplyTicks, EngineTicks());
  c.Go(RecvC1TrainConnect);
}

// Three repeats are allowed; the fourth attempt ends in ecTimeout. The count is cleared only in
// RecvInit, so it covers the whole call.
void StepC1Retry(FaxrecvCtx& c) {
  c.m.RetryCount += 1;
  if (c.m.RetryCount > 3) {
    c.Err(ecTimeout);
    return;
  }
  SendCommand(c.s, "AT");
  c.Go(RecvC1ResendId);
}

void StepC1ResendId(FaxrecvCtx& c) {
  TransmitFrames(c.s);
  c.Go(RecvC1Connect);
}

// The counters must be zero before the first training byte, since StepTrain works out its
// percentage from them.
void StepC1TrainConnect(FaxrecvCtx& c) {
  if (!c.Got("CONNECT")) return;
  c.s.BytesSent = 0;
  c.m.TcfNonZero = 0;
  c.d.DleState = 0xFF;
  SetTimer(c.m.AuxTimer, c.m.ReplyTicks, EngineTicks());
  ArmTimeout(c.s, c.m.ReplyTicks);
  c.Go(RecvC1Train);
}

// After FTT the caller is expected to send its frames again, usually with a lower rate. "24" is
// 2400 bps, the lowest rate, so a failure there ends the attempt.
void StepC1Ftt(FaxrecvCtx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, std::string(1, static_cast<char>(kFtt)), true);
    if (c.m.RateCode == "24") c.Err(ecFaxTrainError);
    else c.Restart();
  } else if (c.Has("OK")) {
    ReceiveFrames(c.s);
    c.Go(RecvC1Frames);
  } else {
    c.Restart();
  }
}

// The reply to the training is sent only after the modem reports that the caller's carrier is
// gone.
void StepC1WaitNoCarrier(FaxrecvCtx& c) {
  if (!c.Got("RRIER")) return;
  c.Flow(false);
  Sleep(20);
  TransmitFrames(c.s);
  c.Go(RecvC1Cfr);
}

void FaxrecvStepC1PageConnect(FaxrecvCtx& c) {
  if (!c.Got("CONNECT")) return;
  c.Status(stConnectParams);
  c.Go(RecvStartPage);
}

void FaxrecvStepC2Connect(FaxrecvCtx& c) {
  if (!c.GotSlot(slConnect)) return;
  ArmTimeout(c.s, c.m.ReplyTicks);
  c.s.SessionStatus = stCallIsFax;
  ClearReply(c.s);
  c.Go(RecvC2Params);
}

void StepC2Data(FaxrecvCtx& c) {
  if (c.HasSlot(slRemoteDcs)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    DecodeClass2Params(c.m, c.m.Reply);
    c.Status(stConnectParams);
    ClearReply(c.s);
  } else if (c.Has("CONNECT")) {
    c.Flow(true);
    c.Go(RecvStartPage);
  } else {
    c.Restart();
  }
}

void StepC1PageEnd(FaxrecvCtx& c) {
  if (!c.Got("RRIER")) return;
  ReceiveFrames(c.s);
  c.Go(RecvC1PostPage);
}

// The page is complete on disk before its confirmation is sent, so the caller never gets MCF for a
// page that could not be saved.
void StepC1EndPage(FaxrecvCtx& c) {
  int rc = ClosePage(c.s);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  TransmitFrames(c.s);
  c.Status(stGettingDocStatus);
  c.Go(RecvC1Mcf);
}

void StepC1WaitDcn(FaxrecvCtx& c) {
  if (!c.Got("OK")) return;  // CONNECT: the frames follow
  if (!c.m.FinalFrame) {
    ReceiveFrames(c.s);
    return;
  }
  SendCommand(c.s, "ATH");
  c.Go(RecvC1Hangup);
}

void StepC1Hangup(FaxrecvCtx& c) {
  if (!c.Got("OK")) return;
  c.Status(stGotHangupCode);
  c.Go(RecvComplete);
}

// The hang-up report comes before the final OK; its code is stored first, and only OK completes
// the call.
void StepC2Hangup(FaxrecvCtx& c) {
  if (c.Has(c.m.CommandTable[slHangup].c_str())) {
    c.m.HangupCode = HangupCodeOf(c.m.Reply);
    c.Status(stGotHangupCode);
    ClearReply(c.s);
  } else if (c.Has("+FET")) {
    c.Status(stGettingHangup);
    ClearReply(c.s);
  } else if (c.Has("OK")) {
    c.Go(RecvComplete);
  } else {
    c.Restart();
  }
}

void FaxrecvStepNone(FaxrecvCtx&) {}

// The table is built once, on first use. Entry 0 belongs to no state and does nothing, and a
// number out of range falls back to it. A new state needs a row here, or it will wait without
// acting.
const FaxStateDef<FaxrecvCtx>& FaxrecvCtx::Def(std::uint8_t st) {
  using K = StateKind;
  static const auto table = [] {
    std::array<FaxStateDef<FaxrecvCtx>, RecvStateCount> t;
    t.fill({K::Wait, FaxrecvStepNone});
    const std::tuple<RecvState, K, void (*)(FaxrecvCtx&)> states[] = {
        {RecvInit, K::Immediate, FaxrecvStepInit},             {RecvC1Class, K::Reply, FaxrecvStepC1Class},
        {RecvC2Class, K::Reply, FaxrecvStepC2Class},           {RecvC20Flo, K::Reply, FaxrecvStepC20Flo},
        {RecvC20Fnr, K::Reply, FaxrecvStepC20Fnr},             {RecvCaps, K::Reply, StepCaps},
        {RecvWaitRing, K::Reply, StepWaitRing},         {RecvAnswer, K::Immediate, StepAnswer},
        {RecvC1Connect, K::Reply, FaxrecvStepC1Connect},       {RecvC1Dis, K::Reply, StepC1Dis},
        {RecvC1Frames, K::Reply, StepC1Frames},         {RecvC1Retry, K::Immediate, StepC1Retry},
        {RecvC1ResendId, K::Wait, StepC1ResendId},      {RecvC1TrainConnect, K::Reply, StepC1TrainConnect},
        {RecvC1Train, K::Data, StepTrain},              {RecvC1Ftt, K::Reply, StepC1Ftt},
        {RecvC1WaitNoCarrier, K::Reply, StepC1WaitNoCarrier}, {RecvC1Cfr, K::Reply, StepC1Cfr},
        {RecvC1PageConnect, K::Reply, FaxrecvStepC1PageConnect}, {RecvC2Connect, K::Reply, FaxrecvStepC2Connect},
        {RecvC2Params, K::Reply, FaxrecvStepC2Params},         {RecvC2Data, K::Reply, StepC2Data},
        {RecvStartPage, K::Immediate, StepStartPage},   {RecvPageData, K::Data, FaxrecvStepPageData},
        {RecvC1PageEnd, K::Reply, StepC1PageEnd},       {RecvC1PostPage, K::Reply, FaxrecvStepC1PostPage},
        {RecvC1EndPage, K::Immediate, StepC1EndPage},   {RecvC1Mcf, K::Reply, StepC1Mcf},
        {RecvC1WaitDcn, K::Reply, StepC1WaitDcn},       {RecvC1Hangup, K::Reply, StepC1Hangup},
        {RecvC2PageEnd, K::Reply, FaxrecvStepC2PageEnd},       {RecvC2Hangup, K::Reply, StepC2Hangup},
        {RecvComplete, K::Immediate, FaxrecvStepComplete},     {RecvAbort, K::Immediate, FaxrecvStepAbort},
        {RecvDone, K::Wait, FaxrecvStepNone},
    };
    for (const auto& [state, kind, step] : states) t[state] = {kind, step};
    return t;
  }();
  return table[st < RecvStateCount ? st : 0];
}

}  // namespace

// Gets the modem ready before the state machine runs; s.Engine must already point to a
// TFaxReceiveData. Active is set only at the end, so an early return for an unknown class or a
// failed command does not activate the session.
void PrepareReceiving(TFaxSessionData& s) {
  auto& d = *static_cast<TFaxReceiveData*>(s.Engine);
  TFaxModemData& m = *s.Modem;
  d.State = d.FirstState;
  d.StatusShown = 0;
  s.SessionStatus = stNone;
  s.ErrorCode = 0;
  if (s.FaxClass != fcClass1 && s.FaxClass != fcClass2 && s.FaxClass != fcClass2_0) {
    if (!TakeDetectedClass(s)) return;
  }
  if (s.FaxClass != fcClass1) LoadCommandTable(m, s.FaxClass == fcClass2_0);
  else
    for (auto& c : m.CommandTable) c.clear();
  // A modem that does not take its initialisation is reported, never left
  // armed for nothing.
  bool ok = InitializeModem(s) >= 0;
  if (ok && s.FaxClass == fcClass1) {
    ok = ExchangeCommand(s, "AT+FCLASS=1");
    SwitchBaud(s, true);
  } else if (ok) {
    ok = ExchangeCommand(s, m.CommandTable[slClass]);
    SwitchBaud(s, true);
    // The chain stops at the first command that the modem does not take, and the failure is
    // reported below.
    ok = ok && ExchangeCommand(s, "AT+FCR=1") &&
         ExchangeCommand(s, m.CommandTable[slLocalId] + "=\"" + GetText(s, &TFaxSessionData::StationID) + "\"") &&
         ExchangeCommand(s, std::string("AT+FAA=") + m.AnswerDataChar);
  }
  if (ok && s.FaxClass == fcClass1) {
    ok = ProbeClass1Rates(s, false);
    while (m.RateIndex > 1 && kRates[m.RateIndex].Bps > m.MaxBps) --m.RateIndex;
    m.RateCode = kRates[m.RateIndex].Code;
  }
  if (!ok) {
    ReportError(s, ecFaxBadModemResult);
    return;
  }
  s.Active = 1;
}

void FaxReceiver(TFaxSessionData& s, unsigned msg, int trigger) { FaxrecvCtx::Enter(s, msg, trigger); }

}  // namespace lark

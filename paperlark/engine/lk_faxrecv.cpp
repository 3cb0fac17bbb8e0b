// The receiver state machine: arms the modem, counts rings, answers,
// negotiates (Class 1 itself, Class 2/2.0 by the modem's reports), writes
// the pages into LKF files and waits for the next call or ends.
#include "lk_faxrecv.h"
#include "lk_faxmachine.h"

#include "faxcodes.h"

#include <algorithm>

namespace lark {

using namespace faxcodes;

namespace {

enum Event { evNone, evData, evTimeout };
enum StateClass : std::uint8_t { cI, cD, cW };

StateClass ClassOf(std::uint8_t st) {
  switch (st) {
    case RecvInit: case RecvAnswer: case RecvStartPage: case RecvComplete: case RecvAbort: case RecvC1EndPage:
    case RecvC1Retry:
      return cI;
    case RecvC1ResendId: case RecvC1Train: case RecvDone: return cW;
    default: return cD;
  }
}

bool Reads(std::uint8_t st) { return ClassOf(st) == cD && st != RecvPageData; }

struct Ctx : FaxMachine<TFaxReceiveData, Event, RecvAbort> {
  void Flow(bool on) {
    if (s.Options & opSoftwareFlow) s.Port->SetSWFlowOptions(on ? swfReceive : swfNone, 6144, 2048);
  }
  void ShowFirst() {
    if (!d.StatusShown) {
      ReportStatus(s, true, false);
      d.StatusShown = 1;
    }
  }
};

void StepInit(Ctx& c) {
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

void StepSetup(Ctx& c) {
  if (!c.Has("OK")) {
    c.Err(ecFaxInitError);
    return;
  }
  switch (c.d.State) {
    case RecvC1Class:
    case RecvCaps:
      if (c.d.State == RecvC1Class) SwitchBaud(c.s, true);
      StopTimeout(c.s);
      c.s.SessionStatus = stWaitingForCall;
      c.Go(RecvWaitRing);
      break;
    case RecvC2Class:
      SwitchBaud(c.s, true);
      SendCommand(c.s, c.m.CommandTable[slCaps] + "=1," + RateCharOf(c.m.MaxBps) + ",0,2,0," + c.m.EcmChar + ",0,0");
      c.Go(c.Class20() ? RecvC20Flo : RecvCaps);
      break;
    case RecvC20Flo: SendCommand(c.s, "AT+FLO=2"); c.Go(RecvC20Fnr); break;
    case RecvC20Fnr: SendCommand(c.s, "AT+FNR=1,1,1,0"); c.Go(RecvCaps); break;
    default: break;
  }
}

void StepWaitRing(Ctx& c) {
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
    c.s.SessionStatus = stNoConnect;
    c.m.ForceStatus = 1;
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
bool AcceptCall(Ctx& c) {
  // A component that does not answer in time accepts.
  if (AskComponent(c.s, LKW_FAX_ACCEPT, 1000) == 0) {
    if (!c.Class1()) c.s.Port->PutString("AT+FKS\r");
    c.Err(ecFileRejected);
    ReportLog(c.s, lgReceiveSkip);
    c.m.ForceStatus = 1;
    return false;
  }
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

void StepC1Cfr(Ctx& c) {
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

void StepC2Params(Ctx& c) {
  if (c.HasSlot(slTsi)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    SetText(c.s, &TFaxSessionData::RemoteID, CleanID(ValueOf(c.m.Reply)).substr(0, 20));
    ClearReply(c.s);
    if (!AcceptCall(c)) return;
    c.s.SessionStatus = stGotRemoteId;
    c.m.ForceStatus = 1;
  } else if (c.HasSlot(slRemoteDcs)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    DecodeClass2Params(c.m, c.m.Reply);
    c.s.SessionStatus = stConnectParams;
    c.m.ForceStatus = 1;
    ClearReply(c.s);
  } else if (c.Has("OK")) {
    SendCommand(c.s, "AT+FDR");
    c.m.ForceStatus = 1;
    c.Go(RecvC2Data);
  } else {
    c.Restart();
  }
}

void StepStartPage(Ctx& c) {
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
  c.s.BytesSent = 0;
  if (!c.Class1()) c.s.Port->PutChar(kDc2);
  c.s.SessionStatus = stGettingPage;
  c.m.ForceStatus = 1;
  c.Go(RecvPageData);
}

std::uint8_t Reverse(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void StepPageData(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  std::uint8_t buf[4096];
  std::uint32_t fill = 0;
  bool end = false;
  int rc = 0;
  bool reverse = c.s.FaxClass == fcClass2;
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
    buf[fill++] = reverse ? Reverse(static_cast<std::uint8_t>(ch)) : static_cast<std::uint8_t>(ch);
    if (fill == sizeof buf) {
      rc = WritePageData(c.s, buf, fill);
      fill = 0;
    }
  }
  if (rc >= 0) rc = WritePageData(c.s, buf, fill);
  ArmTimeout(c.s, c.m.ReplyTicks);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  if (!end) return;
  c.d.DleState = 0xFF;
  c.s.SessionStatus = stGettingPage;
  c.m.ForceStatus = 1;
  c.Restart();
  c.Flow(false);
  c.Go(c.Class1() ? RecvC1PageEnd : RecvC2PageEnd);
}

void StepC1PostPage(Ctx& c) {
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
    c.s.SessionStatus = stGettingEop;
    c.m.PageOpen = 1;
    c.m.ForceStatus = 1;
    c.Go(RecvC1EndPage);
  } else {
    c.Restart();
  }
}

void EndDocument(Ctx& c) {
  CloseReceiveFile(c.s);
  ReportLog(c.s, lgReceiveOk);
  SetText(c.s, &TFaxSessionData::FaxFile, "");
}

void StepC1Mcf(Ctx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, std::string(1, static_cast<char>(kMcf)), true);
    c.Restart();
    return;
  }
  if (!c.Has("OK")) {
    c.Restart();
    return;
  }
  if (c.m.MorePages) {
    SendRateCommand(c.s, "AT+FRM=" + c.m.RateCode);
    c.d.PostPage = 2;
    c.Go(RecvC1PageConnect);
  } else if (c.d.PostPage == 3) {
    // EOM: this document is complete; the caller's next one comes after a
    // new exchange of CSI and DIS, into a new file.
    EndDocument(c);
    c.s.SessionStatus = stGettingDocStatus;
    c.m.ForceStatus = 1;
    TransmitFrames(c.s);
    c.Go(RecvC1Connect);
  } else {
    Sleep(40);
    ReceiveFrames(c.s);
    c.Go(RecvC1WaitDcn);
    EndDocument(c);
    c.s.SessionStatus = stGettingHangup;
    c.m.ForceStatus = 1;
  }
}

void StepC2PageEnd(Ctx& c) {
  if (c.HasSlot(slPageStatus)) {
    c.s.SessionStatus = stGettingEop;
    c.m.ForceStatus = 1;
    std::string v = ValueOf(c.m.Reply);
    int k = PageVerdictOf(v.empty() ? '0' : v[0]);
    bool good = k == kPageGood || k == kPageGoodRetrain || k == kPageGoodInterrupt;
    int rc = good ? ClosePage(c.s) : CutPage(c.s);
    if (rc < 0) c.Err(rc);
    else ClearReply(c.s);
  } else if (c.Has("+FET")) {
    c.s.SessionStatus = stGettingDocStatus;
    c.m.ForceStatus = 1;
    std::string v = ValueOf(c.m.Reply);
    char k = v.empty() ? ' ' : v[0];
    c.d.PostPage = k == '0' ? 2 : k == '1' ? 3 : k == '2' ? 4 : k == '3' ? 1 : 0;
    ClearReply(c.s);
  } else if (c.Has("OK")) {
    if (c.m.PageOpen) ClosePage(c.s);  // no +FPTS came: the page stands as received
    SendCommand(c.s, "AT+FDR");
    if (c.d.PostPage == 4) {
      EndDocument(c);
      c.s.SessionStatus = stGettingHangup;
      c.m.ForceStatus = 1;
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

void StepComplete(Ctx& c) {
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

void StepAbort(Ctx& c) {
  if (c.m.FaxFile != INVALID_HANDLE_VALUE) {
    ClosePage(c.s);
    CloseReceiveFile(c.s);
    ReportLog(c.s, lgReceiveFail);
  }
  HangupReceiver(c.s);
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

void StepTrain(Ctx& c) {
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
    if (ch != 0) c.m.TcfNonZero = static_cast<std::uint16_t>(std::min(65535, c.m.TcfNonZero + 1));
  }
}

void Step(Ctx& c) {
  TFaxSessionData& s = c.s;
  TFaxModemData& m = c.m;
  switch (c.d.State) {
    case RecvInit: StepInit(c); break;
    case RecvC1Class: case RecvC2Class: case RecvC20Flo: case RecvC20Fnr: case RecvCaps: StepSetup(c); break;
    case RecvWaitRing: StepWaitRing(c); break;
    case RecvAnswer:
      SendCommand(s, "ATA");
      ArmTimeout(s, m.DialTicks);
      SetTimer(m.AuxTimer, m.DialTicks, EngineTicks());
      s.SessionStatus = stAnswering;
      m.ForceStatus = 1;
      c.Go(c.Class1() ? RecvC1Connect : RecvC2Connect);
      break;
    case RecvC1Connect:
      if (c.Has("CONNECT")) {
        SendFrame(s, IdFrame(kCsi, GetText(s, &TFaxSessionData::StationID)), false);
        c.Restart();
        c.Go(RecvC1Dis);
      } else c.Restart();
      break;
    case RecvC1Dis:
      if (c.Has("CONNECT")) {
        SendFrame(s, DisFrame(m), true);
        c.Restart();
      } else if (c.Has("OK")) {
        Sleep(240);
        ReceiveFrames(s);
        ArmTimeout(s, 54);
        c.Go(RecvC1Frames);
      } else c.Restart();
      break;
    case RecvC1Frames:
      if (c.Has("CONNECT")) c.Restart();
      else if (c.Has("OK")) {
        if (m.FinalFrame) {
          c.Flow(true);
          SendRateCommand(s, "AT+FRM=" + m.RateCode);
          SetTimer(m.AuxTimer, m.ReplyTicks, EngineTicks());
          c.Go(RecvC1TrainConnect);
        } else ReceiveFrames(s);
      } else c.Restart();
      break;
    case RecvC1Retry:
      m.RetryCount += 1;
      if (m.RetryCount > 3) c.Err(ecTimeout);
      else {
        SendCommand(s, "AT");
        c.Go(RecvC1ResendId);
      }
      break;
    case RecvC1ResendId:
      TransmitFrames(s);
      c.Go(RecvC1Connect);
      break;
    case RecvC1TrainConnect:
      if (c.Has("CONNECT")) {
        s.BytesSent = 0;
        m.TcfNonZero = 0;
        c.d.DleState = 0xFF;
        SetTimer(m.AuxTimer, m.ReplyTicks, EngineTicks());
        ArmTimeout(s, m.ReplyTicks);
        c.Go(RecvC1Train);
      } else c.Restart();
      break;
    case RecvC1Train: StepTrain(c); break;
    case RecvC1Ftt:
      if (c.Has("CONNECT")) {
        SendFrame(s, std::string(1, static_cast<char>(kFtt)), true);
        if (m.RateCode == "24") c.Err(ecFaxTrainError);
        else c.Restart();
      } else if (c.Has("OK")) {
        ReceiveFrames(s);
        c.Go(RecvC1Frames);
      } else c.Restart();
      break;
    case RecvC1WaitNoCarrier:
      if (c.Has("RRIER")) {
        c.Flow(false);
        Sleep(20);
        TransmitFrames(s);
        c.Go(RecvC1Cfr);
      } else c.Restart();
      break;
    case RecvC1Cfr: StepC1Cfr(c); break;
    case RecvC1PageConnect:
      if (c.Has("CONNECT")) {
        s.SessionStatus = stConnectParams;
        m.ForceStatus = 1;
        c.Go(RecvStartPage);
      } else c.Restart();
      break;
    case RecvC2Connect:
      if (c.HasSlot(slConnect)) {
        ArmTimeout(s, m.ReplyTicks);
        s.SessionStatus = stCallIsFax;
        ClearReply(s);
        c.Go(RecvC2Params);
      } else c.Restart();
      break;
    case RecvC2Params: StepC2Params(c); break;
    case RecvC2Data:
      if (c.HasSlot(slRemoteDcs)) {
        ArmTimeout(s, m.ReplyTicks);
        DecodeClass2Params(m, m.Reply);
        s.SessionStatus = stConnectParams;
        m.ForceStatus = 1;
        ClearReply(s);
      } else if (c.Has("CONNECT")) {
        c.Flow(true);
        c.Go(RecvStartPage);
      } else c.Restart();
      break;
    case RecvStartPage: StepStartPage(c); break;
    case RecvPageData: StepPageData(c); break;
    case RecvC1PageEnd:
      if (c.Has("RRIER")) {
        ReceiveFrames(s);
        c.Go(RecvC1PostPage);
      } else c.Restart();
      break;
    case RecvC1PostPage: StepC1PostPage(c); break;
    case RecvC1EndPage: {
      int rc = ClosePage(s);
      if (rc < 0) {
        c.Err(rc);
        break;
      }
      TransmitFrames(s);
      s.SessionStatus = stGettingDocStatus;
      m.ForceStatus = 1;
      c.Go(RecvC1Mcf);
      break;
    }
    case RecvC1Mcf: StepC1Mcf(c); break;
    case RecvC1WaitDcn:
      if (c.Has("CONNECT")) c.Restart();
      else if (c.Has("OK")) {
        if (m.FinalFrame) {
          SendCommand(s, "ATH");
          c.Go(RecvC1Hangup);
        } else ReceiveFrames(s);
      } else c.Restart();
      break;
    case RecvC1Hangup:
      if (c.Has("OK")) {
        s.SessionStatus = stGotHangupCode;
        m.ForceStatus = 1;
        c.Go(RecvComplete);
      } else c.Restart();
      break;
    case RecvC2PageEnd: StepC2PageEnd(c); break;
    case RecvC2Hangup:
      if (c.Has(m.CommandTable[slHangup].c_str())) {
        m.HangupCode = HangupCodeOf(m.Reply);
        s.SessionStatus = stGotHangupCode;
        m.ForceStatus = 1;
        ClearReply(s);
      } else if (c.Has("+FET")) {
        s.SessionStatus = stGettingHangup;
        m.ForceStatus = 1;
        ClearReply(s);
      } else if (c.Has("OK")) c.Go(RecvComplete);
      else c.Restart();
      break;
    case RecvComplete: StepComplete(c); break;
    case RecvAbort: StepAbort(c); break;
    default: break;
  }
}

bool ReadLine(Ctx& c) {
  TFaxSessionData& s = c.s;
  TFaxModemData& m = c.m;
  for (;;) {
    ReplyKind k = ReadReply(s);
    if (k == rkNone) return false;
    if (k == rkFrame) {
      FrameAction a = InterpretFrame(s);
      ClearReply(s);
      if (a == faCancel) {
        if (c.d.State == RecvC1WaitDcn) {
          s.ErrorCode = 0;
          continue;
        }
        c.Err(ecCancelRequested);
        return false;
      }
      if (a == faRetrain) {
        Sleep(40);
        ReceiveFrames(s);
        c.Go(RecvC1Frames);
        return false;
      }
      continue;
    }
    if (c.Has("ERROR") && c.d.State != RecvC2PageEnd) {
      c.Err(ecFaxBadModemResult);
      return false;
    }
    const std::string& hang = m.CommandTable[slHangup];
    if (!c.Class1() && !hang.empty() && c.Has(hang.c_str()) && c.d.State != RecvC2Hangup) {
      m.HangupCode = HangupCodeOf(m.Reply);
      c.Err(ecFaxSessionError);
      return false;
    }
    return true;
  }
}

void OnTimeout(Ctx& c) {
  switch (c.d.State) {
    case RecvC1Connect:
      if (c.m.RetryCount != 0) c.Go(RecvC1Retry);
      else c.Err(ecTimeout);
      break;
    case RecvC1Frames: c.Go(RecvC1Retry); break;
    case RecvC1WaitDcn: c.Go(RecvComplete); break;
    default: c.Err(ecTimeout); break;
  }
}

void Run(Ctx& c) {
  for (int guard = 0; guard < 10000; ++guard) {
    std::uint8_t st = c.d.State;
    if (Reads(st) && c.ev == evData) {
      if (!ReadLine(c)) {
        if (ClassOf(c.d.State) == cI) {
          c.ev = evNone;
          continue;
        }
        if (c.d.State != st && ClassOf(c.d.State) == cD && c.s.Port->CharReady()) continue;
        return;
      }
    } else if (c.ev == evTimeout && ClassOf(st) == cD && st != RecvPageData) {
      OnTimeout(c);
      c.ev = evNone;
      continue;
    } else if (Reads(st)) {
      return;
    } else if (st == RecvPageData && c.ev == evNone) {
      if (!c.s.Port->CharReady()) return;
      c.ev = evData;
    }
    Step(c);
    StateClass next = ClassOf(c.d.State);
    // The training burst may already wait behind the CONNECT that started it.
    bool reads = next == cD || c.d.State == RecvC1Train;
    if (next == cI) c.ev = evNone;
    else if (reads && c.s.Port->CharReady()) c.ev = evData;
    else return;
  }
}

}  // namespace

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

void FaxReceiver(TFaxSessionData& s, unsigned msg, int trigger) {
  auto& d = *static_cast<TFaxReceiveData*>(s.Engine);
  Ctx c{{s, d, *s.Modem}};
  if (d.State == RecvDone) return;
  if (c.TakeCancel(msg)) {
    Run(c);
    return;
  }
  if (msg == lkTriggerAvail) trigger = s.DataTrigger;
  if (msg != 0 && trigger != s.DataTrigger && trigger != s.StatusTimer && trigger != s.TimeoutTimer) return;
  if (msg != 0 && StatusPrelude(s, trigger)) return;
  c.ev = msg == 0 ? evNone : trigger == s.DataTrigger ? evData : evTimeout;
  Run(c);
}

}  // namespace lark

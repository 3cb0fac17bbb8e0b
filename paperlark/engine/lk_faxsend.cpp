// The sender state machine: one fax after another through a Class 1, 2 or
// 2.0 modem, called by the port's dispatcher for each event of the session.
#include "lk_faxsend.h"
#include "lk_faxmachine.h"

#include "faxcodes.h"
#include "lk_readers.h"

namespace lark {

using namespace faxcodes;

namespace {

enum Event { evNone, evData, evTimeout, evQueue };
enum StateClass : std::uint8_t { cI, cD, cW };

struct StateInfo {
  StateClass cls;
  bool reads;  // R: the reply reader runs on data events
};

StateInfo Info(std::uint8_t st) {
  switch (st) {
    case SendNextFax: case SendInit: case SendDial: case SendHeaderLine: case SendOpenCover: case SendPrepPage:
    case SendC1PostPageCmd: case SendC2PageEnd: case SendNextPage: case SendComplete: case SendFinish: case SendAbort:
      return {cI, false};
    case SendRedialWait: case SendWaitXon: case SendWaitBuffer: case SendTextCover: case SendPageData: case SendDrain:
    case SendDone:
      return {cW, false};
    default:
      return {cD, true};
  }
}

struct Ctx : FaxMachine<TFaxSendData, Event, SendAbort> {
  void ArmQueue(bool empty) {
    if (empty) s.Port->SetStatusTrigger(s.OutUsedTrigger, 0, true);
    else s.Port->SetStatusTrigger(s.OutFreeTrigger, 4096, true);
  }
  void Flow(bool on) {
    if (s.Options & opSoftwareFlow) s.Port->SetSWFlowOptions(on ? swfTransmit : swfNone);
  }
};

bool MorePages(Ctx& c) {
  if (GetText(c.s, &TFaxSessionData::FaxFile).empty()) return false;
  return c.s.SendingCover || c.s.CurrentPage < c.m.FileHeader.PageCount;
}

int TakeNextPage(Ctx& c) {
  if (c.s.SendingCover) {
    if (c.m.CoverIsLkf) {
      int rc = OpenSendFile(c.d, GetText(c.s, &TFaxSessionData::FaxFile));
      if (rc < 0) return rc;
    }
    c.s.SendingCover = 0;
    SetText(c.s, &TFaxSessionData::CoverFile, "");
  } else {
    c.s.CurrentPage += 1;
  }
  c.s.BytesSent = 0;
  return PositionPage(c.d, c.s.CurrentPage);
}

// The page just refused goes again from its header: the same file page, or
// the cover from its start.
int RewindPage(Ctx& c) {
  c.s.BytesSent = 0;
  if (c.s.SendingCover) return 0;  // the cover is opened again after the header line
  return PositionPage(c.d, c.s.CurrentPage);
}

void BusyHandling(Ctx& c) {
  c.s.DialCount += 1;
  if (c.s.DialAttempts == 0 || c.s.DialCount < c.s.DialAttempts) {
    c.s.SessionStatus = stBusyRedial;
    c.m.ForceStatus = 1;
    ArmTimeout(c.s, c.s.DialRetryTicks);
    c.Go(SendRedialWait);
    return;
  }
  ReportStatus(c.s, false, false);
  if (c.s.Options & opAbortNoConnect) {
    c.Err(ecFaxBusy);
    return;
  }
  CloseSendFiles(c.d);
  ReportError(c.s, ecFaxBusy);
  ReportLog(c.s, lgTransmitFail);
  c.s.SessionStatus = stInitializing;
  c.Go(SendNextFax);
}

int OpenNextFax(Ctx& c) {
  std::string fax = GetText(c.s, &TFaxSessionData::FaxFile);
  if (!fax.empty()) {
    std::string base = fax.substr(fax.find_last_of("\\/:") + 1);
    if (base.find('.') == std::string::npos) {
      fax += "." + c.s.FaxFileExt;
      SetText(c.s, &TFaxSessionData::FaxFile, fax);
    }
    int rc = OpenSendFile(c.d, fax);
    if (rc < 0) return rc;
    c.s.FilePages = c.m.FileHeader.PageCount;
    return 0;
  }
  if (!GetText(c.s, &TFaxSessionData::CoverFile).empty()) {
    c.s.FilePages = 0;
    return 0;
  }
  return ecNoFileName;
}

void StepNextFax(Ctx& c) {
  // Between faxes the component has up to 30 s to name the next one.
  LRESULT r = AskComponent(c.s, LKW_FAX_NEXT, 30000);
  if (r == -1) {
    ReportError(c.s, ecTimeout);
    c.s.SessionStatus = stUserAbort;
  }
  if (r != 1) {
    c.Go(SendFinish);
    return;
  }
  ReportLog(c.s, lgTransmitStart);
  c.s.DialCount = 0;
  c.s.SendingCover = 0;
  c.m.CoverIsLkf = 0;
  c.s.CoverPages = 0;
  c.s.FilePages = 0;
  c.d.PageRetries = 0;
  c.m.HangupCode = 0;
  c.s.BytesSent = 0;
  c.m.ResolutionChar = ' ';
  SetText(c.s, &TFaxSessionData::RemoteID, "");
  c.s.CurrentPage = 1;
  int rc = OpenNextFax(c);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  c.Flow(false);
  c.Go(SendInit);
}

void StepInit(Ctx& c) {
  std::string station = GetText(c.s, &TFaxSessionData::StationID);
  for (char& ch : station) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  SetText(c.s, &TFaxSessionData::StationID, station);
  std::string cover = GetText(c.s, &TFaxSessionData::CoverFile);
  if (!cover.empty()) {
    c.s.CoverPages = 1;
    c.s.SendingCover = 1;
    std::string up = cover;
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.m.CoverIsLkf = up.find("." + c.s.FaxFileExt) != std::string::npos;
  }
  int rc = 0;
  if (c.m.FaxFile != INVALID_HANDLE_VALUE) {
    rc = PositionPage(c.d, 1);
  } else {
    c.m.ResolutionChar = '0';
    if (c.m.CoverIsLkf && (rc = OpenSendFile(c.d, cover)) >= 0) rc = PositionPage(c.d, 1);
  }
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  c.s.SessionStatus = stInitializing;
  c.m.ForceStatus = 1;
  if (c.Class1()) {
    SendCommand(c.s, "AT+FCLASS=1");
    c.Go(SendC1Class);
  } else {
    SendCommand(c.s, c.m.CommandTable[slClass]);
    c.Go(SendC2Class);
  }
}

void StepDial(Ctx& c) {
  SendCommand(c.s, std::string(c.m.ToneDial ? "ATDT" : "ATDP") + c.m.DialPrefix + GetText(c.s, &TFaxSessionData::PhoneNumber));
  ArmTimeout(c.s, c.m.DialTicks);
  c.s.SessionStatus = stDialing;
  c.m.ForceStatus = 1;
  c.Go(c.Class1() ? SendC1Connect : SendC2Connect);
}

// Reply of the dial: the outcomes both classes share. True when handled.
bool DialOutcome(Ctx& c) {
  if (c.Has("BUSY") || c.Has("ANSWER")) BusyHandling(c);
  else if (c.Has("VOICE")) c.Err(ecFaxVoiceCall);
  else if (c.Has("NO DIAL")) c.Err(ecFaxNoDialTone);
  else return false;
  return true;
}

void StepC1Connect(Ctx& c) {
  if (c.Has("CONNECT")) {
    c.Restart();
  } else if (c.Has("OK")) {
    if (c.m.FinalFrame) {
      Sleep(40);
      TransmitFrames(c.s);
      c.m.FinalFrame = 0;
      c.Go(SendC1Tsi);
    } else {
      ReceiveFrames(c.s);
    }
  } else if (!DialOutcome(c)) {
    if (c.Has("RRIER")) c.Err(ecFaxNoCarrier);
    else c.Restart();
  }
}

void StepC1WaitCfr(Ctx& c) {
  if (!c.Has("OK")) {
    c.Restart();
    return;
  }
  if (!c.m.FinalFrame) {
    ReceiveFrames(c.s);
    c.Restart();
    return;
  }
  Sleep(40);
  c.m.FinalFrame = 0;
  if (c.m.GotCfr) {
    SendRateCommand(c.s, "AT+FTM=" + c.m.RateCode);
    c.Go(SendC1PageConnect);
  } else {
    TransmitFrames(c.s);
    c.Go(SendC1Dcs);
  }
}

void StepC1Response(Ctx& c) {
  if (c.Has("CONNECT")) {
    c.d.GotConnect = 1;
    c.Restart();
    return;
  }
  if (c.Has("ERROR")) {
    c.Go(SendC1PostPageCmd);
    return;
  }
  if (!c.Has("OK")) {
    c.Restart();
    return;
  }
  if (!c.m.FinalFrame) {
    ReceiveFrames(c.s);
    return;
  }
  c.m.FinalFrame = 0;
  std::uint8_t fcf = Fcf(c.m.LastFcf);
  if (fcf == kRtn) {
    // RTN: train again at the next lower rate and send the same page again,
    // as often as a rejected Class 2 page is.
    c.d.PageRetries += 1;
    if (c.d.PageRetries > c.d.MaxPageRetries) {
      ReportError(c.s, ecFaxSessionError);
      TransmitFrames(c.s);
      c.Go(SendC1Dcn);
      return;
    }
    FallBack(c.m);
    int rc = RewindPage(c);
    if (rc < 0) {
      c.Err(rc);
      return;
    }
    c.s.SessionStatus = stPageError;
    c.m.ForceStatus = 1;
    TransmitFrames(c.s);
    c.Go(SendC1Dcs);
    return;
  }
  if (fcf == kMcf || fcf == kRtp) {
    bool mcf = fcf == kMcf;
    if (!MorePages(c)) {
      TransmitFrames(c.s);
      c.Go(SendC1Dcn);
      return;
    }
    c.d.PageRetries = 0;
    int rc = TakeNextPage(c);
    if (rc < 0) {
      c.Err(rc);
      return;
    }
    if (mcf) {
      SendRateCommand(c.s, "AT+FTM=" + c.m.RateCode);
      c.Go(SendC1PageConnect);
    } else {
      TransmitFrames(c.s);
      c.Go(SendC1Dcs);
    }
  }
}

void StepC2Params(Ctx& c) {
  if (c.HasSlot(slRemoteDis)) {
    DecodeClass2Params(c.m, c.m.Reply);
    bool fine = c.m.RemoteFine, wide = c.m.RemoteWide;
    c.m.Fine = c.m.ResolutionChar == '1';
    if ((c.m.ResolutionChar == '1' && !fine) || (c.m.Wide && !wide)) {
      c.Err(ecFaxBadMachine);
      return;
    }
    c.s.SessionStatus = stConnectParams;
    c.m.ForceStatus = 1;
    c.Restart();
  } else if (c.HasSlot(slCsi)) {
    SetText(c.s, &TFaxSessionData::RemoteID, CleanID(ValueOf(c.m.Reply)).substr(0, 20));
    c.s.SessionStatus = stGotRemoteId;
    c.m.ForceStatus = 1;
    c.Restart();
  } else if (c.HasSlot(slRemoteDcs)) {
    DecodeClass2Params(c.m, c.m.Reply);
    c.s.SessionStatus = stConnectParams;
    c.m.ForceStatus = 1;
    c.Restart();
  } else if (c.Has("OK")) {
    SendCommand(c.s, "AT+FDT");
    ArmTimeout(c.s, 546);
    SetTimer(c.m.AuxTimer, 546, EngineTicks());
  } else if (c.Has("CONNECT")) {
    if (c.Class20()) {
      c.ArmQueue(false);
      ArmTimeout(c.s, c.m.PageTicks);
      c.Go(SendWaitBuffer);
    } else {
      ArmTimeout(c.s, 18);
      c.Go(SendWaitXon);
    }
  } else {
    c.Restart();
  }
}

// +FPTS/+FPS: the receiver's verdict on the page.
void PageVerdict(Ctx& c) {
  std::string value = ValueOf(c.m.Reply);
  int v = PageVerdictOf(value.empty() ? ' ' : value[0]);
  if (v == kPageGood || v == kPageGoodRetrain) {
    c.s.SessionStatus = stPageAccepted;
    c.m.ForceStatus = 1;
    c.Restart();
  } else if (v == kPageBadRetrain) {
    c.s.SessionStatus = stPageError;
    c.m.ForceStatus = 1;
    c.Restart();
    c.Go(SendC2Retry);
  } else if (v == kPageBadInterrupt || v == kPageGoodInterrupt) {
    c.Err(ecCancelRequested);
  } else {
    c.Err(ecFaxPageError);
  }
}

void StepC2PageStatus(Ctx& c) {
  if (c.Has("OK")) c.Go(SendNextPage);
  else if (c.Has(c.m.CommandTable[slHangup].c_str())) {
    c.m.HangupCode = HangupCodeOf(c.m.Reply);
    c.Restart();
  } else if (c.HasSlot(slPageStatus)) PageVerdict(c);
  else c.Err(ecFaxPageError);
}

void StepC20PageStatus(Ctx& c) {
  if (c.Has("OK")) {
    c.Go(SendNextPage);
    c.s.SessionStatus = stPageAccepted;
    c.m.ForceStatus = 1;
  } else if (c.Has("ERROR")) {
    SendCommand(c.s, "AT+FPS?");
    c.Restart();
    c.Go(SendC2Retry);
    c.s.SessionStatus = stPageError;
    c.m.ForceStatus = 1;
  } else if (c.Has(c.m.CommandTable[slHangup].c_str())) {
    c.m.HangupCode = HangupCodeOf(c.m.Reply);
    c.Restart();
  } else if (c.HasSlot(slPageStatus)) {
    PageVerdict(c);  // a modem that reports the page status as Class 2 does
  } else {
    c.Err(ecFaxPageError);
  }
}

void StepC2Retry(Ctx& c) {
  if (!c.Has("OK")) {
    if (c.HasSlot(slPageStatus) || c.Has(c.m.CommandTable[slHangup].c_str())) {
      c.Restart();
      return;
    }
    c.Err(ecFaxSessionError);
    return;
  }
  c.d.PageRetries += 1;
  if (c.d.PageRetries > c.d.MaxPageRetries) {
    c.s.Port->PutString("AT+FKS\r");
    c.Err(ecFaxSessionError);
    return;
  }
  SendCommand(c.s, "AT+FDT");
  int rc = RewindPage(c);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  c.Go(SendC2Params);
}

void StepTextCover(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  if (c.ev != evQueue) return;
  if (!SendTextCoverLines(c.d)) {
    c.ArmQueue(false);
    ArmTimeout(c.s, c.m.PageTicks);
    return;
  }
  SendPageEnd(c.d);
  if (c.Class1()) {
    c.s.Port->PutString(kDleEtx);
    c.s.SessionStatus = stSendingPage;
  }
  c.ArmQueue(true);
  ArmTimeout(c.s, c.m.PageTicks);
  c.Go(SendDrain);
}

void StepPageData(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  if (c.ev == evData) {
    while (c.s.Port->GetChar() >= 0) {
    }
    return;
  }
  if (c.ev != evQueue) return;
  bool complete = false;
  int rc = SendPageBlocks(c.d, complete);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  if (complete) {
    if (c.Class1()) {
      c.s.Port->PutString(kDleEtx);
      c.s.SessionStatus = stSendingPage;
    }
    c.Go(SendDrain);
  }
  c.ArmQueue(complete);
  ArmTimeout(c.s, c.m.PageTicks);
}

void StepDrain(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  if (c.ev == evData) {
    // A Class 1 modem's OK after the page may come before our queue is seen
    // empty: it stays for SendC1PageOk.
    if (!c.Class1())
      while (c.s.Port->GetChar() >= 0) {
      }
    return;
  }
  if (c.ev != evQueue) return;
  c.Flow(false);
  if (c.Class1()) {
    ClearReply(c.s);
    ArmTimeout(c.s, c.m.PageTicks);
    c.Go(SendC1PageOk);
  } else if (c.Class20()) {
    c.s.Port->PutString(std::string{static_cast<char>(kDle), MorePages(c) ? kMorePages : kLastPage});
    c.Go(SendC2PageEnd);
  } else {
    c.s.Port->PutString(kDleEtx);
    c.Go(SendC2PageEnd);
  }
  c.m.ForceStatus = 1;
  c.s.SessionStatus = stSendingPage;
}

void StepOpenCover(Ctx& c) {
  c.s.BytesSent = 0;
  std::string cover = GetText(c.s, &TFaxSessionData::CoverFile);
  int rc;
  if (c.m.CoverIsLkf) {
    rc = OpenSendFile(c.d, cover);
    if (rc >= 0) rc = PositionPage(c.d, 1);
    if (rc >= 0) c.Go(SendPrepPage);
  } else {
    rc = OpenTextCover(c.d, cover);
    if (rc >= 0) {
      c.ArmQueue(false);
      ArmTimeout(c.s, c.m.PageTicks);
      c.s.SessionStatus = stSendingPage;
      c.Go(SendTextCover);
    }
  }
  if (rc < 0) c.Err(rc);
}

void StepFinish(Ctx& c) {
  ReportStatus(c.s, false, true);
  c.m.Initialized = 0;
  c.Go(SendDone);
  FinishSession(c.s);
}

void StepAbort(Ctx& c) {
  CloseSendFiles(c.d);
  ReportLog(c.s, lgTransmitFail);
  HangupSender(c.s);
  StopTimeout(c.s);
  if ((c.s.Options & (opExitOnError | opAbortNoConnect)) || c.userAbort) {
    c.s.SessionStatus = stUserAbort;
    c.Go(SendFinish);
  } else {
    c.Go(SendNextFax);
  }
  SwitchBaud(c.s, false);
}

void StepComplete(Ctx& c) {
  CloseSendFiles(c.d);
  c.d.PageRetries = 0;
  c.s.SendingCover = 0;
  c.s.SessionStatus = stFinished;
  c.m.ForceStatus = 1;
  StopTimeout(c.s);
  ReportLog(c.s, lgTransmitOk);
  c.Go(SendNextFax);
  SwitchBaud(c.s, false);
}

// Steps of the command chain before dialling: OK goes on, anything else is
// an initialisation error.
void StepSetup(Ctx& c) {
  if (!c.Has("OK")) {
    c.Err(ecFaxInitError);
    return;
  }
  switch (c.d.State) {
    case SendC1Class: c.Go(SendDial); break;
    case SendC2Class:
      SendCommand(c.s, c.m.CommandTable[slLocalId] + "=\"" + GetText(c.s, &TFaxSessionData::StationID) + "\"");
      c.Go(c.Class20() ? SendC20Flo : SendLocalId);
      break;
    case SendC20Flo: SendCommand(c.s, "AT+FLO=2"); c.Go(SendC20Fnr); break;
    case SendC20Fnr: SendCommand(c.s, "AT+FNR=1,1,1,0"); c.Go(SendLocalId); break;
    case SendLocalId:
      SendCommand(c.s, c.m.CommandTable[slDis] + "=" + std::string(1, c.m.ResolutionChar == '1' ? '1' : '0') + "," +
                           RateCharOf(c.m.MaxBps) + "," + (c.m.Wide ? "1" : "0") + ",2,0," + c.m.EcmChar + ",0,0");
      c.Go(SendParams);
      break;
    case SendParams: c.Go(SendDial); break;
    default: break;
  }
}

void Step(Ctx& c) {
  TFaxSessionData& s = c.s;
  TFaxModemData& m = c.m;
  switch (c.d.State) {
    case SendNextFax: StepNextFax(c); break;
    case SendInit: StepInit(c); break;
    case SendC1Class: case SendC2Class: case SendC20Flo: case SendC20Fnr: case SendLocalId: case SendParams:
      StepSetup(c);
      break;
    case SendDial: StepDial(c); break;
    case SendRedialWait:
      if (c.ev == evTimeout) c.Go(SendDial);
      else if (c.ev == evData) while (s.Port->GetChar() >= 0) {}
      break;
    case SendC1Connect: StepC1Connect(c); break;
    case SendC1Tsi:
      if (c.Has("CONNECT")) {
        SendFrame(s, IdFrame(kTsi | kXBit, GetText(s, &TFaxSessionData::StationID)), false);
        c.Restart();
        c.Go(SendC1Dcs);
      } else c.Restart();
      break;
    case SendC1Dcs:
      if (c.Has("CONNECT")) {
        SendFrame(s, DcsFrame(m), true);
        c.Restart();
        c.Go(SendC1TrainCmd);
      } else c.Restart();
      break;
    case SendC1TrainCmd:
      if (c.Has("OK")) {
        SendRateCommand(s, "AT+FTM=" + m.RateCode);
        c.Go(SendC1Train);
      } else c.Restart();
      break;
    case SendC1Train:
      if (c.Has("CONNECT")) {
        c.Flow(true);
        std::string burst(static_cast<size_t>(TrainingBytes(m.NegotiatedBps)), '\0');
        s.Port->PutString(burst + kDleEtx);
        c.Restart();
        c.Go(SendC1TrainDone);
      } else c.Restart();
      break;
    case SendC1TrainDone:
      if (c.Has("OK")) {
        c.Flow(false);
        Sleep(40);
        ReceiveFrames(s);
        m.GotCfr = 0;
        c.Go(SendC1WaitCfr);
      } else ClearReply(s);
      break;
    case SendC1WaitCfr: StepC1WaitCfr(c); break;
    case SendC1PageConnect:
      if (c.Has("CONNECT")) {
        ArmTimeout(s, 18);
        c.Go(SendWaitXon);
      } else c.Restart();
      break;
    case SendC2Connect:
      if (c.HasSlot(slConnect)) {
        ArmTimeout(s, m.ReplyTicks);
        ClearReply(s);
        c.Go(SendC2Params);
      } else if (!DialOutcome(c)) c.Restart();
      break;
    case SendC2Params: StepC2Params(c); break;
    case SendWaitXon: {
      bool xon = false;
      if (c.ev == evData) {
        int ch;
        while ((ch = s.Port->GetChar()) >= 0) xon = xon || ch == kXon;
      }
      if (xon || c.ev == evTimeout) {
        c.ArmQueue(false);
        ArmTimeout(s, m.PageTicks);
        c.Go(SendWaitBuffer);
      }
      break;
    }
    case SendWaitBuffer:
      if (c.ev == evQueue) {
        s.SessionStatus = stSendingPage;
        c.Flow(true);
        c.Go(SendHeaderLine);
      } else if (c.ev == evTimeout) c.Err(ecTimeout);
      break;
    case SendHeaderLine: {
      int rc = SendHeader(c.d);
      if (rc < 0) c.Err(rc);
      else c.Go(s.SendingCover ? SendOpenCover : SendPrepPage);
      break;
    }
    case SendOpenCover: StepOpenCover(c); break;
    case SendTextCover: StepTextCover(c); break;
    case SendPrepPage:
      s.BytesSent = 0;
      s.PageLength = static_cast<std::int32_t>(m.PageHeader.PageDataLength);
      c.Go(SendPageData);
      m.ForceStatus = 1;
      c.ArmQueue(false);
      ArmTimeout(s, m.PageTicks);
      break;
    case SendPageData: StepPageData(c); break;
    case SendDrain: StepDrain(c); break;
    case SendC1PageOk:
      if (c.Has("OK")) {
        m.RetryCount = 0;
        s.SessionStatus = stSendingEop;
        c.Go(SendC1PostPageCmd);
      } else c.Restart();
      break;
    case SendC1PostPageCmd:
      m.RetryCount += 1;
      if (m.RetryCount > 3) {
        c.Err(ecTimeout);
        break;
      }
      Sleep(200);
      TransmitFrames(s);
      c.Go(SendC1PostPage);
      break;
    case SendC1PostPage:
      if (c.Has("CONNECT")) {
        SendFrame(s, std::string(1, static_cast<char>((MorePages(c) ? kMps : kEop) | kXBit)), true);
        c.Restart();
        c.Go(SendC1PostPageOk);
      } else c.Restart();
      break;
    case SendC1PostPageOk:
      if (c.Has("OK")) {
        Sleep(40);
        ReceiveFrames(s);
        ArmTimeout(s, 54);
        c.d.GotConnect = 0;
        c.Go(SendC1Response);
      } else c.Restart();
      break;
    case SendC1Response: StepC1Response(c); break;
    case SendC1Dcn:
      if (c.Has("CONNECT")) {
        SendFrame(s, std::string(1, static_cast<char>(kDcn | kXBit)), true);
        c.Restart();
        c.Go(SendC1DcnOk);
      } else c.Restart();
      break;
    case SendC1DcnOk:
      if (c.Has("OK")) {
        SendCommand(s, "ATH");
        ArmTimeout(s, 26);
        c.Go(SendC1HangupOk);
      } else c.Restart();
      break;
    case SendC1HangupOk:
      if (c.Has("OK")) c.Go(s.ErrorCode < 0 && c.d.PageRetries > c.d.MaxPageRetries ? SendAbort : SendComplete);
      else c.Restart();
      break;
    case SendC2PageEnd:
      ClearReply(s);
      ArmTimeout(s, m.PageTicks);
      s.SessionStatus = stSendingEop;
      m.ForceStatus = 1;
      c.Go(c.Class20() ? SendC20PageStatus : SendC2PageOk);
      break;
    case SendC2PageOk:
      if (c.Has("OK")) {
        SendCommand(s, MorePages(c) ? "AT+FET=0" : "AT+FET=2");
        ArmTimeout(s, m.PageTicks);
        c.Go(SendC2PageStatus);
      } else c.Err(ecFaxSessionError);
      break;
    case SendC2PageStatus: StepC2PageStatus(c); break;
    case SendC2Retry: StepC2Retry(c); break;
    case SendNextPage:
      if (MorePages(c)) {
        int rc = TakeNextPage(c);
        if (rc < 0) {
          c.Err(rc);
          break;
        }
        SendCommand(s, "AT+FDT");
        c.Go(SendC2Params);
      } else c.Go(SendComplete);
      break;
    case SendC20PageStatus: StepC20PageStatus(c); break;
    case SendComplete: StepComplete(c); break;
    case SendFinish: StepFinish(c); break;
    case SendAbort: StepAbort(c); break;
    default: break;
  }
}

// The reply reader of the R states. True when a complete line goes on to
// the state's step; false when the machine waits (or was sent elsewhere).
bool ReadLine(Ctx& c) {
  TFaxSessionData& s = c.s;
  TFaxModemData& m = c.m;
  for (;;) {
    ReplyKind k = ReadReply(s);
    if (k == rkNone) return false;
    if (k == rkFrame) {
      FrameAction a = InterpretFrame(s);
      ClearReply(s);
      if (a == faCancel) c.Err(ecCancelRequested);
      else if (a == faIncompatible) c.Err(ecFaxBadMachine);
      else if (a == faRetrain && c.d.State != SendC1Response) {
        if (FallBack(m)) {
          TransmitFrames(s);
          c.Go(SendC1Dcs);
        } else c.Err(ecFaxTrainError);
      }
      if (a != faNone && !(a == faRetrain && c.d.State == SendC1Response)) return false;
      continue;
    }
    std::uint8_t st = c.d.State;
    bool errorOk = st == SendC1PostPage || st == SendC1PostPageOk || st == SendC1Response;
    if (c.Has("ERROR") && !errorOk && st != SendC20PageStatus) {
      c.Err(ecFaxBadModemResult);
      return false;
    }
    const std::string& hang = m.CommandTable[slHangup];
    if (!hang.empty() && !c.Class1() && c.Has(hang.c_str()) && st != SendC2PageStatus && st != SendC20PageStatus &&
        st != SendC2Retry) {
      m.HangupCode = HangupCodeOf(m.Reply);
      c.Err(ecFaxBadModemResult);
      return false;
    }
    return true;
  }
}

void OnTimeout(Ctx& c) {
  switch (c.d.State) {
    case SendC1Response:
      c.s.Port->PutChar(' ');
      c.Go(SendC1PostPageCmd);
      break;
    case SendC1HangupOk:
      HangupSender(c.s);
      c.Go(SendComplete);
      break;
    default: c.Err(ecTimeout); break;
  }
}

void Run(Ctx& c) {
  for (int guard = 0; guard < 10000; ++guard) {
    StateInfo info = Info(c.d.State);
    if (info.reads && c.ev == evData) {
      if (!ReadLine(c)) {
        if (c.d.State == SendAbort || Info(c.d.State).cls == cI) {
          c.ev = evNone;
          continue;
        }
        return;
      }
    } else if (info.reads && c.ev == evTimeout) {
      OnTimeout(c);
      c.ev = evNone;
      continue;
    } else if (info.reads) {
      return;  // nothing to read yet
    }
    Step(c);
    StateInfo next = Info(c.d.State);
    // The XON may already wait behind the CONNECT.
    bool reads = next.cls == cD || c.d.State == SendWaitXon;
    if (next.cls == cI) c.ev = evNone;
    else if (reads && c.s.Port->CharReady()) c.ev = evData;
    else return;
  }
}

}  // namespace

void PrepareSending(TFaxSessionData& s) {
  auto& d = *static_cast<TFaxSendData*>(s.Engine);
  TFaxModemData& m = *s.Modem;
  m.ResolutionChar = ' ';
  m.FileHeader = TLkfFileHeader{};
  d.State = SendNextFax;
  d.Aborted = 0;
  s.SessionStatus = stInitializing;
  s.ErrorCode = 0;
  s.StartTime = EngineTicks();
  ReportStatus(s, true, false);
  s.BytesSent = 0;
  s.CurrentPage = 1;
  s.PageLength = 0;
  for (auto f : {&TFaxSessionData::RemoteID, &TFaxSessionData::FaxFile, &TFaxSessionData::CoverFile,
                 &TFaxSessionData::PhoneNumber})
    SetText(s, f, "");
  s.CoverPages = 0;
  s.DialCount = 0;
  s.Port->SetBaud(19200);
  s.Port->SetDTR(true);
  s.Port->SetRTS(true);
  if (s.FaxClass == fcUnknown) s.FaxClass = fcDetect;
  if (s.FaxClass == fcDetect) {
    if (!TakeDetectedClass(s)) return;
  }
  if (InitializeModem(s) < 0) {
    ReportError(s, ecFaxBadModemResult);
    return;
  }
  if (s.FaxClass != fcClass1) {
    LoadCommandTable(m, s.FaxClass == fcClass2_0);
    SwitchBaud(s, true);
  } else {
    for (auto& c : m.CommandTable) c.clear();
    if (!ProbeClass1Rates(s, true)) {
      ReportError(s, ecFaxBadModemResult);
      return;
    }
  }
  if (!d.TextRenderer && CreateTextConverter(d.TextRenderer) < 0) {
    ReportError(s, ecOutOfMemory);
    return;
  }
  s.Active = 1;
}

void FaxSender(TFaxSessionData& s, unsigned msg, int trigger) {
  auto& d = *static_cast<TFaxSendData*>(s.Engine);
  Ctx c{{s, d, *s.Modem}};
  if (d.State == SendDone) return;
  if (c.TakeCancel(msg)) {
    Run(c);
    return;
  }
  if (msg == lkTriggerAvail) trigger = s.DataTrigger;
  if (msg != 0 && trigger != s.DataTrigger && trigger != s.StatusTimer && trigger != s.TimeoutTimer &&
      trigger != s.OutFreeTrigger && trigger != s.OutUsedTrigger)
    return;
  if (msg != 0 && StatusPrelude(s, trigger)) return;
  c.ev = msg == 0 ? evNone
         : trigger == s.DataTrigger  ? evData
         : trigger == s.TimeoutTimer ? evTimeout
                                     : evQueue;
  if (c.ev == evQueue) {
    // One queue condition at a time: the other trigger stays quiet.
    s.Port->SetStatusTrigger(s.OutFreeTrigger, 0, false);
    s.Port->SetStatusTrigger(s.OutUsedTrigger, 0, false);
  }
  Run(c);
}

}  // namespace lark

// The sender state machine: one fax after another through a Class 1, 2 or
// 2.0 modem, called by the port's dispatcher for each event of the session.
// Each state has its handler; the table at the end says how each is driven.
#include "lk_faxsend.h"
#include "lk_faxmachine.h"

#include "faxcodes.h"
#include "lk_readers.h"

#include <array>
#include <tuple>

namespace lark {

using namespace faxcodes;

namespace {

// A table-driven session: StepNextFax asks the component for a fax, StepInit and the class steps
// set the modem up, and StepDial places the call. In Class 1 the steps exchange the T.30 frames
// and train the line themselves; in Class 2 and 2.0 the modem negotiates and StepC2Params reads
// its reports. Both paths meet at SendWaitBuffer, send header line, cover or page data, wait in
// SendDrain, then part again for the page's verdict. Steps share the session s, the modem data m
// and the sender data d, whose State names the running step. PrepareSending has to succeed before
// events are fed to FaxSender.
struct Ctx : FaxMachine<Ctx, TFaxSendData> {
  static constexpr std::uint8_t kAbort = SendAbort, kDone = SendDone;
  static constexpr bool kQueueEvents = true;
  static constexpr int kHangupError = ecFaxBadModemResult;
  static const FaxStateDef<Ctx>& Def(std::uint8_t st);

  // Settles what a received frame asks for before the state's step sees it. True lets the step go
  // on; false means the state has been changed or an error raised here, so the step must not act
  // on the frame as well.
  bool OnFrame(FrameAction a);
  // The post-page exchange of Class 1 and the page status of Class 2.0 take
  // ERROR themselves; so do the page status and retry states the hang-up
  // report.
  bool ErrorExpected() const {
    std::uint8_t st = d.State;
    return st == SendC1PostPage || st == SendC1PostPageOk || st == SendC1Response || st == SendC20PageStatus;
  }
  bool HangupExpected() const {
    std::uint8_t st = d.State;
    return st == SendC2PageStatus || st == SendC20PageStatus || st == SendC2Retry;
  }
  void OnTimeout();

  // Picks the queue event to wait for next: the output queue run empty, or 4096 bytes free in it.
  // The second matches the room SendPageBlocks wants before it pushes another block. Steps call
  // this again after each queue event they have served.
  void ArmQueue(bool empty) {
    if (empty) s.Port->SetStatusTrigger(s.OutUsedTrigger, 0, true);
    else s.Port->SetStatusTrigger(s.OutFreeTrigger, 4096, true);
  }
  // Does nothing unless software flow control is among the options. It is on while training or
  // page data goes out and off again for commands and frames.
  void Flow(bool on) {
    if (s.Options & opSoftwareFlow) s.Port->SetSWFlowOptions(on ? swfTransmit : swfNone);
  }
};

bool Ctx::OnFrame(FrameAction a) {
  switch (a) {
    case faNone: return true;
    case faCancel: Err(ecCancelRequested); return false;
    case faIncompatible: Err(ecFaxBadMachine); return false;
    case faRetrain:
      // In SendC1Response an RTN is the page's verdict, for its step.
      if (d.State == SendC1Response) return true;
      // While a lower rate can be had, the DCS goes out again and training is repeated from
      // SendC1Dcs. When FallBack has nothing left to offer, the fax ends with a training error.
      if (FallBack(m)) {
        TransmitFrames(s);
        Go(SendC1Dcs);
      } else {
        Err(ecFaxTrainError);
      }
      return false;
  }
  return true;
}

void Ctx::OnTimeout() {
  switch (d.State) {
    case SendC1Response:
      // A character sent to a Class 1 modem that is waiting for a frame breaks off the wait, so it
      // can take commands again. StepC1PostPageCmd then repeats the question and counts the
      // attempt.
      s.Port->PutChar(' ');
      Go(SendC1PostPageCmd);
      break;
    case SendC1HangupOk:
      Hangup(s, hsSender);
      Go(SendComplete);
      break;
    default: Err(ecTimeout); break;
  }
}

// A cover is followed by the fax file whenever there is one, so the page count matters only once
// the cover is out. With a cover and a file of 3 pages the answer is true during the cover and
// pages 1 and 2, and false on page 3. A cover alone has no file name and gives false. Ask before
// TakeNextPage, which moves the position.
bool MorePages(Ctx& c) {
  if (GetText(c.s, &TFaxSessionData::FaxFile).empty()) return false;
  return c.s.SendingCover || c.s.CurrentPage < c.m.FileHeader.PageCount;
}

// Going from the cover to the file leaves CurrentPage at the 1 set by StepNextFax, because the
// cover is not counted in it. An LKF cover was opened through the same handle and file header as
// the fax, so the fax file must be opened again before its page can be found.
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

// A DialAttempts of 0 sets no limit. With 3, the first and second busy calls leave DialCount at 1
// and 2 and wait for a redial; the third makes it 3, which is no longer below the limit, and the
// fax is given up.
void BusyHandling(Ctx& c) {
  c.s.DialCount += 1;
  if (c.s.DialAttempts == 0 || c.s.DialCount < c.s.DialAttempts) {
    c.Status(stBusyRedial);
    ArmTimeout(c.s, c.s.DialRetryTicks);
    c.Go(SendRedialWait);
    return;
  }
  ReportStatus(c.s, false, false);
  if (c.s.Options & opAbortNoConnect) {
    c.Err(ecFaxBusy);
    return;
  }
  // Without opAbortNoConnect a busy number costs only this fax: its files are closed, the failure
  // is logged and the session goes on to ask for the next one.
  CloseSendFiles(c.d);
  ReportError(c.s, ecFaxBusy);
  ReportLog(c.s, lgTransmitFail);
  c.s.SessionStatus = stInitializing;
  c.Go(SendNextFax);
}

int OpenNextFax(Ctx& c) {
  std::string fax = GetText(c.s, &TFaxSessionData::FaxFile);
  if (!fax.empty()) {
    // Looking for the dot only behind the last separator keeps a dotted directory from passing for
    // an extension: in C:\fax.old\letter the base is letter, so the default extension is added.
    // Without a separator, npos + 1 wraps to 0 and the whole name is searched.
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
  // A fax may consist of a cover alone. No file is opened then, which StepInit recognises by the
  // invalid handle. Neither file nor cover is an error.
  if (!GetText(c.s, &TFaxSessionData::CoverFile).empty()) {
    c.s.FilePages = 0;
    return 0;
  }
  return ecNoFileName;
}

void StepNextFax(Ctx& c) {
  // Between faxes the component has up to 30 s to name the next one.
  LRESULT r = AskComponent(c.s, LKW_FAX_NEXT, 30000);
  // A result of -1 also fails the test for 1 below, so after the report the session finishes just
  // as it does when there is no further fax.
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
  // The blank means that no page has been looked at yet. PositionPage compares a page's resolution
  // with the one before it, and the blank keeps the first page of this fax from being compared
  // with the last of the previous one.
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
    // The cover's kind is told by its name alone: the extension anywhere in the upper-cased name
    // makes it an LKF file, anything else is rendered as text. FaxFileExt is compared as it
    // stands, so it is expected in upper case.
    c.m.CoverIsLkf = up.find("." + c.s.FaxFileExt) != std::string::npos;
  }
  int rc = 0;
  // Page 1 is visited before any modem command, because its resolution and width go into the
  // parameters of StepLocalId and are checked against the receiver in StepC2Params. With only a
  // cover, normal resolution is assumed until an LKF cover's own page header replaces it.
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
  c.Status(stInitializing);
  if (c.Class1()) {
    SendCommand(c.s, "AT+FCLASS=1");
    c.Go(SendC1Class);
  } else {
    SendCommand(c.s, c.m.CommandTable[slClass]);
    c.Go(SendC2Class);
  }
}

// SendRedialWait comes back here too, so every attempt dials the full number again and gets the
// whole DialTicks.
void StepDial(Ctx& c) {
  SendCommand(c.s, std::string(c.m.ToneDial ? "ATDT" : "ATDP") + c.m.DialPrefix + GetText(c.s, &TFaxSessionData::PhoneNumber));
  ArmTimeout(c.s, c.m.DialTicks);
  c.Status(stDialing);
  c.Go(c.Class1() ? SendC1Connect : SendC2Connect);
}

// Reply of the dial: the outcomes both classes share. True when handled.
bool DialOutcome(Ctx& c) {
  // The fragment ANSWER catches NO ANSWER, which is redialled and counted exactly like a busy
  // line.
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
    // OK closes one received frame. Until the final frame has been seen the next one is asked for;
    // after it the direction of the line turns and our own frames begin with the TSI. FinalFrame
    // is cleared by hand, or the next exchange would take its first frame for the last.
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
  if (!c.Got("OK")) return;
  if (!c.m.FinalFrame) {
    ReceiveFrames(c.s);
    c.Restart();
    return;
  }
  Sleep(40);
  c.m.FinalFrame = 0;
  // GotCfr was cleared when training ended, so it can only stem from this answer. With it the page
  // carrier is started at the trained rate; without it the DCS and the training are sent once
  // more.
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
  // The modem failed to receive an answer, so the post-page command is repeated. StepC1PostPageCmd
  // limits how often.
  if (c.Has("ERROR")) {
    c.Go(SendC1PostPageCmd);
    return;
  }
  if (!c.Got("OK")) return;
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
    // With MaxPageRetries at 2, the first and second RTN send the page again; the third makes the
    // count 3 and ends the call with a DCN. The count is left standing so that StepC1HangupOk can
    // tell this ending from a good one.
    if (c.d.PageRetries > c.d.MaxPageRetries) {
      ReportError(c.s, ecFaxSessionError);
      TransmitFrames(c.s);
      c.Go(SendC1Dcn);
      return;
    }
    // Unlike in OnFrame the result is not looked at: having no lower rate left does not end the
    // call here, the retry count does.
    FallBack(c.m);
    int rc = RewindPage(c);
    if (rc < 0) {
      c.Err(rc);
      return;
    }
    c.Status(stPageError);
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
    // Retries are counted for one page, and this one has been accepted.
    c.d.PageRetries = 0;
    int rc = TakeNextPage(c);
    if (rc < 0) {
      c.Err(rc);
      return;
    }
    // MCF keeps the trained rate, so the next page's carrier can start at once. RTP accepts the
    // page but asks for new training, which has to begin with another DCS.
    if (mcf) {
      SendRateCommand(c.s, "AT+FTM=" + c.m.RateCode);
      c.Go(SendC1PageConnect);
    } else {
      TransmitFrames(c.s);
      c.Go(SendC1Dcs);
    }
  }
}

// Stays in one state for the whole negotiation: the modem's reports come in line by line, OK ends
// them and is answered with AT+FDT, and the CONNECT to that opens the page. Lines it does not know
// are passed over.
void StepC2Params(Ctx& c) {
  if (c.HasSlot(slRemoteDis)) {
    DecodeClass2Params(c.m, c.m.Reply);
    bool fine = c.m.RemoteFine, wide = c.m.RemoteWide;
    c.m.Fine = c.m.ResolutionChar == '1';
    // The page's coding is fixed in the file, so a fine or wide page cannot be sent to a receiver
    // that lacks the ability. It is refused here, before any page data.
    if ((c.m.ResolutionChar == '1' && !fine) || (c.m.Wide && !wide)) {
      c.Err(ecFaxBadMachine);
      return;
    }
    c.Status(stConnectParams);
    c.Restart();
  } else if (c.HasSlot(slCsi)) {
    SetText(c.s, &TFaxSessionData::RemoteID, CleanID(ValueOf(c.m.Reply)).substr(0, 20));
    c.Status(stGotRemoteId);
    c.Restart();
  } else if (c.HasSlot(slRemoteDcs)) {
    DecodeClass2Params(c.m, c.m.Reply);
    c.Status(stConnectParams);
    c.Restart();
  } else if (c.Has("OK")) {
    SendCommand(c.s, "AT+FDT");
    ArmTimeout(c.s, 546);
    SetTimer(c.m.AuxTimer, 546, EngineTicks());
  } else if (c.Has("CONNECT")) {
    // Class 2.0 may be sent data right after CONNECT. A Class 2 modem announces that it is ready
    // with an XON, which SendWaitXon looks for first.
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
  // Only the first character after the colon is the verdict; the fields behind it are ignored. A
  // report without a value is passed on as a blank.
  std::string value = ValueOf(c.m.Reply);
  int v = PageVerdictOf(value.empty() ? ' ' : value[0]);
  if (v == kPageGood || v == kPageGoodRetrain) {
    c.Status(stPageAccepted);
    c.Restart();
  } else if (v == kPageBadRetrain) {
    c.Status(stPageError);
    c.Restart();
    // The OK that closes the report is still to come. StepC2Retry takes it, whereas in the page
    // status state it would have counted as success.
    c.Go(SendC2Retry);
  } else if (v == kPageBadInterrupt || v == kPageGoodInterrupt) {
    c.Err(ecCancelRequested);
  } else {
    c.Err(ecFaxPageError);
  }
}

// The report comes before the OK: a good verdict leaves the state as it is and the OK then moves
// to the next page, while a bad one has already changed the state. A hang-up report is noted in
// HangupCode and the wait goes on.
void StepC2PageStatus(Ctx& c) {
  if (c.Has("OK")) c.Go(SendNextPage);
  else if (c.Has(c.m.CommandTable[slHangup].c_str())) {
    c.m.HangupCode = HangupCodeOf(c.m.Reply);
    c.Restart();
  } else if (c.HasSlot(slPageStatus)) PageVerdict(c);
  else c.Err(ecFaxPageError);
}

// Here the result code is itself the verdict: OK accepts the page, ERROR refuses it. After ERROR
// the page status is asked for, and StepC2Retry skips that answer until its OK arrives.
void StepC20PageStatus(Ctx& c) {
  if (c.Has("OK")) {
    c.Go(SendNextPage);
    c.Status(stPageAccepted);
  } else if (c.Has("ERROR")) {
    SendCommand(c.s, "AT+FPS?");
    c.Restart();
    c.Go(SendC2Retry);
    c.Status(stPageError);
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
  // The modem is told to expect the page again before the file is wound back; its CONNECT is then
  // picked up by StepC2Params as for a first sending.
  SendCommand(c.s, "AT+FDT");
  int rc = RewindPage(c);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  c.Go(SendC2Params);
}

// The page phase watches for the far end going away: the modem's NO CARRIER,
// ERROR or hang-up report among its input, or the carrier line dropping
// when it was up as the page began.
void WatchCall(Ctx& c) {
  c.m.PageInput.clear();
  // The carrier is sampled as the page begins because some modems or cables do not show it. If it
  // is down now, CallLost leaves the line out of its judgement instead of reporting a lost call at
  // once.
  c.m.PageCarrier = c.s.Port->CheckDCD();
}

// A line the modem sent while the page went out: what it means (true when
// the call is lost, which is then reported).
bool LostByLine(Ctx& c, const std::string& line) {
  const std::string& hang = c.m.CommandTable[slHangup];
  // The empty test is needed because find with an empty string succeeds at position 0, and every
  // line would then count as a hang-up report.
  if (!c.Class1() && !hang.empty() && line.find(hang) != std::string::npos) {
    c.m.HangupCode = HangupCodeOf(line);
    c.Err(ecFaxBadModemResult);
  } else if (line.find("ERROR") != std::string::npos) {
    c.Err(ecFaxBadModemResult);
  } else if (line.find("NO CARRIER") != std::string::npos) {
    c.Err(ecFaxSessionError);
  } else {
    return false;
  }
  return true;
}

// Reads the waiting input (when readInput) and looks at the carrier line;
// true when the call is lost and the session fails at once rather than at
// the page's time-out.
bool CallLost(Ctx& c, bool readInput = true) {
  std::string& line = c.m.PageInput;
  int ch;
  while (readInput && (ch = c.s.Port->GetChar()) >= 0) {
    if (ch != '\n') {
      // An unfinished line is kept in PageInput from one event to the next. Input without line
      // ends must not let it grow: at 128 characters the older 64 are dropped and the newer 64
      // stay, so a message just arriving is not cut.
      if (line.size() >= 128) line.erase(0, 64);
      line += static_cast<char>(ch);
      continue;
    }
    bool lost = LostByLine(c, line);
    line.clear();
    if (lost) return true;
  }
  if (c.m.PageCarrier && !c.s.Port->CheckDCD()) {
    c.Err(ecFaxSessionError);
    return true;
  }
  return false;
}

void StepTextCover(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  // Any event gives CallLost its chance to read the modem's input, but only a queue event means
  // there is room for more lines.
  if (CallLost(c) || c.ev != evQueue) return;
  if (!SendTextCoverLines(c.d)) {
    c.ArmQueue(false);
    ArmTimeout(c.s, c.m.PageTicks);
    return;
  }
  SendPageEnd(c.d);
  // For Class 1 the closing DLE ETX joins the queue behind the page, so SendDrain waits for it
  // too. The other classes get their ending from StepDrain once the queue has run empty.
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
  if (CallLost(c) || c.ev != evQueue) return;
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
  // Once the page is complete the next event wanted is the empty queue, for StepDrain; until then
  // it is room for another block.
  c.ArmQueue(complete);
  ArmTimeout(c.s, c.m.PageTicks);
}

void StepDrain(Ctx& c) {
  if (c.ev == evTimeout) {
    c.Err(ecTimeout);
    return;
  }
  // A Class 1 modem's OK (or NO CARRIER) after the page may come before our
  // queue is seen empty: it stays for SendC1PageOk.
  if (CallLost(c, !c.Class1()) || c.ev != evQueue) return;
  c.Flow(false);
  if (c.Class1()) {
    ClearReply(c.s);
    ArmTimeout(c.s, c.m.PageTicks);
    c.Go(SendC1PageOk);
  } else if (c.Class20()) {
    // Class 2.0 takes the post-page message inside the data stream: the character after DLE says
    // whether another page follows. Class 2 gets a plain DLE ETX here and learns it from the
    // AT+FET command in StepC2PageOk.
    c.s.Port->PutString(std::string{static_cast<char>(kDle), MorePages(c) ? kMorePages : kLastPage});
    c.Go(SendC2PageEnd);
  } else {
    c.s.Port->PutString(kDleEtx);
    c.Go(SendC2PageEnd);
  }
  c.Status(stSendingPage);
}

// Runs after the header line, and again when a refused cover is repeated. An LKF cover continues
// as an ordinary page through SendPrepPage, of which page 1 is sent; a text cover has no page
// header and goes its own way through SendTextCover.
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
  Hangup(c.s, hsSender);
  StopTimeout(c.s);
  // A failed fax normally costs only itself and the next one is asked for. The user's abort or
  // either of the two options ends the whole session.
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
  c.Status(stFinished);
  StopTimeout(c.s);
  ReportLog(c.s, lgTransmitOk);
  c.Go(SendNextFax);
  SwitchBaud(c.s, false);
}

// The command chain before dialling: OK goes on, anything else is an
// initialisation error.
bool SetupOk(Ctx& c) {
  if (c.Has("OK")) return true;
  c.Err(ecFaxInitError);
  return false;
}

// Class 1 needs no further set-up commands, since identity and parameters travel later in the TSI
// and DCS frames.
void StepC1Class(Ctx& c) {
  if (SetupOk(c)) c.Go(SendDial);
}

// In this chain each step checks the OK to the command before it and sends the next one, so the
// order of states is the order of commands. Class 2.0 has two more of them between the local
// identity and the parameters.
void StepC2Class(Ctx& c) {
  if (!SetupOk(c)) return;
  SendCommand(c.s, c.m.CommandTable[slLocalId] + "=\"" + GetText(c.s, &TFaxSessionData::StationID) + "\"");
  c.Go(c.Class20() ? SendC20Flo : SendLocalId);
}

void StepC20Flo(Ctx& c) {
  if (!SetupOk(c)) return;
  SendCommand(c.s, "AT+FLO=2");
  c.Go(SendC20Fnr);
}

void StepC20Fnr(Ctx& c) {
  if (!SetupOk(c)) return;
  // Asks a Class 2.0 modem for the negotiation reports that StepC2Params reads.
  SendCommand(c.s, "AT+FNR=1,1,1,0");
  c.Go(SendLocalId);
}

void StepLocalId(Ctx& c) {
  if (!SetupOk(c)) return;
  // The first three values are resolution, rate and width, taken from the fax's first page and the
  // modem's top rate. A fine page of normal width starts with 1, the rate character and 0.
  SendCommand(c.s, c.m.CommandTable[slDis] + "=" + std::string(1, c.m.ResolutionChar == '1' ? '1' : '0') + "," +
                       RateCharOf(c.m.MaxBps) + "," + (c.m.Wide ? "1" : "0") + ",2,0," + c.m.EcmChar + ",0,0");
  c.Go(SendParams);
}

void StepParams(Ctx& c) {
  if (SetupOk(c)) c.Go(SendDial);
}

void StepRedialWait(Ctx& c) {
  // Input that arrives during the pause is thrown away, so a late line from the last call is not
  // read as the reply to the next dial.
  if (c.ev == evTimeout) c.Go(SendDial);
  else if (c.ev == evData) c.Drain();
}

void StepC1Tsi(Ctx& c) {
  if (c.Has("CONNECT")) {
    // The TSI is not the last frame of this transmission, so the modem answers with another
    // CONNECT, which SendC1Dcs waits for. The DCS goes out as the final frame and is answered with
    // OK instead.
    SendFrame(c.s, IdFrame(kTsi | kXBit, GetText(c.s, &TFaxSessionData::StationID)), false);
    c.Go(SendC1Dcs);
  }
  c.Restart();
}

void StepC1Dcs(Ctx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, DcsFrame(c.m), true);
    c.Go(SendC1TrainCmd);
  }
  c.Restart();
}

void StepC1TrainCmd(Ctx& c) {
  if (!c.Got("OK")) return;
  SendRateCommand(c.s, "AT+FTM=" + c.m.RateCode);
  c.Go(SendC1Train);
}

void StepC1Train(Ctx& c) {
  if (c.Has("CONNECT")) {
    c.Flow(true);
    // The training check is a run of zeros whose length depends on the negotiated rate. Zeros
    // contain no DLE, so the burst needs no stuffing before the DLE ETX that ends it.
    std::string burst(static_cast<size_t>(TrainingBytes(c.m.NegotiatedBps)), '\0');
    c.s.Port->PutString(burst + kDleEtx);
    c.Go(SendC1TrainDone);
  }
  c.Restart();
}

void StepC1TrainDone(Ctx& c) {
  if (!c.Has("OK")) {
    ClearReply(c.s);
    return;
  }
  c.Flow(false);
  Sleep(40);
  ReceiveFrames(c.s);
  c.m.GotCfr = 0;
  c.Go(SendC1WaitCfr);
}

void StepC1PageConnect(Ctx& c) {
  if (!c.Got("CONNECT")) return;
  ArmTimeout(c.s, 18);
  c.Go(SendWaitXon);
}

void StepC2Connect(Ctx& c) {
  if (c.HasSlot(slConnect)) {
    ArmTimeout(c.s, c.m.ReplyTicks);
    ClearReply(c.s);
    c.Go(SendC2Params);
  } else if (!DialOutcome(c)) {
    c.Restart();
  }
}

// Reads all the waiting input and remembers whether an XON was in it. The time-out leads on in the
// same way, so a modem that sends no XON delays the page but does not stop it.
void StepWaitXon(Ctx& c) {
  bool xon = false;
  if (c.ev == evData) {
    int ch;
    while ((ch = c.s.Port->GetChar()) >= 0) xon = xon || ch == kXon;
  }
  if (xon || c.ev == evTimeout) {
    c.ArmQueue(false);
    ArmTimeout(c.s, c.m.PageTicks);
    c.Go(SendWaitBuffer);
  }
}

void StepWaitBuffer(Ctx& c) {
  if (c.ev == evQueue) {
    c.s.SessionStatus = stSendingPage;
    c.Flow(true);
    // The watch starts before the first byte of the page, so CallLost judges only input and
    // carrier from this page on.
    WatchCall(c);
    c.Go(SendHeaderLine);
  } else if (c.ev == evTimeout) {
    c.Err(ecTimeout);
  }
}

void StepHeaderLine(Ctx& c) {
  int rc = SendHeader(c.d);
  if (rc < 0) c.Err(rc);
  else c.Go(c.s.SendingCover ? SendOpenCover : SendPrepPage);
}

void StepPrepPage(Ctx& c) {
  // The header line was counted in BytesSent as well. SendPageBlocks compares the count with
  // PageLength to find the end of the page, so it must start at zero with the page data.
  c.s.BytesSent = 0;
  c.s.PageLength = static_cast<std::int32_t>(c.m.PageHeader.PageDataLength);
  c.Go(SendPageData);
  c.m.ForceStatus = 1;
  c.ArmQueue(false);
  ArmTimeout(c.s, c.m.PageTicks);
}

void StepC1PageOk(Ctx& c) {
  if (c.Has("RRIER")) {
    c.Err(ecFaxSessionError);  // the far end hung up under the page
  } else if (c.Has("OK")) {
    c.m.RetryCount = 0;
    c.s.SessionStatus = stSendingEop;
    c.Go(SendC1PostPageCmd);
  } else {
    c.Restart();
  }
}

void StepC1PostPageCmd(Ctx& c) {
  // Entered after the page, after an ERROR and after each missed answer. StepC1PageOk sets the
  // count to 0, so three commands go out and the fourth entry gives up with a time-out.
  c.m.RetryCount += 1;
  if (c.m.RetryCount > 3) {
    c.Err(ecTimeout);
    return;
  }
  Sleep(200);
  TransmitFrames(c.s);
  c.Go(SendC1PostPage);
}

void StepC1PostPage(Ctx& c) {
  if (c.Has("CONNECT")) {
    // MPS announces another page and EOP the end of the fax, as MorePages sees it while this page
    // is still the current one.
    SendFrame(c.s, std::string(1, static_cast<char>((MorePages(c) ? kMps : kEop) | kXBit)), true);
    c.Go(SendC1PostPageOk);
  }
  c.Restart();
}

void StepC1PostPageOk(Ctx& c) {
  if (!c.Got("OK")) return;
  Sleep(40);
  ReceiveFrames(c.s);
  ArmTimeout(c.s, 54);
  c.d.GotConnect = 0;
  c.Go(SendC1Response);
}

void StepC1Dcn(Ctx& c) {
  if (c.Has("CONNECT")) {
    SendFrame(c.s, std::string(1, static_cast<char>(kDcn | kXBit)), true);
    c.Go(SendC1DcnOk);
  }
  c.Restart();
}

void StepC1DcnOk(Ctx& c) {
  if (!c.Got("OK")) return;
  SendCommand(c.s, "ATH");
  ArmTimeout(c.s, 26);
  c.Go(SendC1HangupOk);
}

void StepC1HangupOk(Ctx& c) {
  if (!c.Got("OK")) return;
  // Spent retries together with a recorded error mean that the receiver refused the page for good.
  // The call was closed in good order, but the fax still has to be logged as failed, which
  // StepAbort does.
  bool refused = c.s.ErrorCode < 0 && c.d.PageRetries > c.d.MaxPageRetries;
  c.Go(refused ? SendAbort : SendComplete);
}

void StepC2PageEnd(Ctx& c) {
  // What the modem said before the page ended must not be taken for the answer to it.
  ClearReply(c.s);
  ArmTimeout(c.s, c.m.PageTicks);
  c.Status(stSendingEop);
  c.Go(c.Class20() ? SendC20PageStatus : SendC2PageOk);
}

void StepC2PageOk(Ctx& c) {
  if (!c.Has("OK")) {
    c.Err(ecFaxSessionError);
    return;
  }
  SendCommand(c.s, MorePages(c) ? "AT+FET=0" : "AT+FET=2");
  ArmTimeout(c.s, c.m.PageTicks);
  c.Go(SendC2PageStatus);
}

void StepNextPage(Ctx& c) {
  if (!MorePages(c)) {
    c.Go(SendComplete);
    return;
  }
  int rc = TakeNextPage(c);
  if (rc < 0) {
    c.Err(rc);
    return;
  }
  SendCommand(c.s, "AT+FDT");
  c.Go(SendC2Params);
}

void StepNone(Ctx&) {}

const FaxStateDef<Ctx>& Ctx::Def(std::uint8_t st) {
  using K = StateKind;
  static const auto table = [] {
    std::array<FaxStateDef<Ctx>, SendStateCount> t;
    // State numbers begin at 1, so entry 0 keeps this idle default. Def sends any number outside
    // the table there, where events have no effect.
    t.fill({K::Wait, StepNone});
    const std::tuple<SendState, K, void (*)(Ctx&)> states[] = {
        {SendNextFax, K::Immediate, StepNextFax},     {SendInit, K::Immediate, StepInit},
        {SendC1Class, K::Reply, StepC1Class},         {SendC2Class, K::Reply, StepC2Class},
        {SendC20Flo, K::Reply, StepC20Flo},           {SendC20Fnr, K::Reply, StepC20Fnr},
        {SendLocalId, K::Reply, StepLocalId},         {SendParams, K::Reply, StepParams},
        {SendDial, K::Immediate, StepDial},           {SendRedialWait, K::Wait, StepRedialWait},
        {SendC1Connect, K::Reply, StepC1Connect},     {SendC1Tsi, K::Reply, StepC1Tsi},
        {SendC1Dcs, K::Reply, StepC1Dcs},             {SendC1TrainCmd, K::Reply, StepC1TrainCmd},
        {SendC1Train, K::Reply, StepC1Train},         {SendC1TrainDone, K::Reply, StepC1TrainDone},
        {SendC1WaitCfr, K::Reply, StepC1WaitCfr},     {SendC1PageConnect, K::Reply, StepC1PageConnect},
        {SendC2Connect, K::Reply, StepC2Connect},     {SendC2Params, K::Reply, StepC2Params},
        {SendWaitXon, K::Data, StepWaitXon},          {SendWaitBuffer, K::Wait, StepWaitBuffer},
        {SendHeaderLine, K::Immediate, StepHeaderLine}, {SendOpenCover, K::Immediate, StepOpenCover},
        {SendTextCover, K::Wait, StepTextCover},      {SendPrepPage, K::Immediate, StepPrepPage},
        {SendPageData, K::Wait, StepPageData},        {SendDrain, K::Wait, StepDrain},
        {SendC1PageOk, K::Reply, StepC1PageOk},       {SendC1PostPageCmd, K::Immediate, StepC1PostPageCmd},
        {SendC1PostPage, K::Reply, StepC1PostPage},   {SendC1PostPageOk, K::Reply, StepC1PostPageOk},
        {SendC1Response, K::Reply, StepC1Response},   {SendC1Dcn, K::Reply, StepC1Dcn},
        {SendC1DcnOk, K::Reply, StepC1DcnOk},         {SendC1HangupOk, K::Reply, StepC1HangupOk},
        {SendC2PageEnd, K::Immediate, StepC2PageEnd}, {SendC2PageOk, K::Reply, StepC2PageOk},
        {SendC2PageStatus, K::Reply, StepC2PageStatus}, {SendC2Retry, K::Reply, StepC2Retry},
        {SendNextPage, K::Immediate, StepNextPage},   {SendC20PageStatus, K::Reply, StepC20PageStatus},
        {SendComplete, K::Immediate, StepComplete},   {SendFinish, K::Immediate, StepFinish},
        {SendAbort, K::Immediate, StepAbort},         {SendDone, K::Wait, StepNone},
    };
    for (const auto& [state, kind, step] : states) t[state] = {kind, step};
    return t;
  }();
  return table[st < SendStateCount ? st : 0];
}

}  // namespace

// Readies session and modem before the first event. Active is set as the last step, so a return on
// any failure before it leaves the session inactive.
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
    // Class 1 uses no table of commands. Entries from an earlier Class 2 session would still be
    // matched against replies, so they are emptied.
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

void FaxSender(TFaxSessionData& s, unsigned msg, int trigger) { Ctx::Enter(s, msg, trigger); }

}  // namespace lark

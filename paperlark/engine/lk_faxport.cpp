// The fax modem dialogue on the port: command primitives with their fixed
// delays, the blocking exchange used while initialising, class detection,
// the Class 1 rate probe, hang-up, and the reply reader with the frame
// interpretation of the state machines.
#include "lk_faxengine.h"

#include "faxcodes.h"

#include <algorithm>

namespace lark {

using namespace faxcodes;

namespace {

void Pause(int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

void Write(TFaxSessionData& s, const std::string& text) {
  if (s.Port) s.Port->PutString(text);
}

// A line from the port for the blocking exchange: characters below 32 are
// dropped, a CR ends a non-empty line, at most 128 characters are kept.
bool CollectLine(TFaxSessionData& s, std::string& line, std::int32_t ticks) {
  TFaxTimer t;
  SetTimer(t, ticks, EngineTicks());
  line.clear();
  while (!TimerExpired(t, EngineTicks())) {
    int c = s.Port->GetChar();
    if (c < 0) {
      Pause(5);
      continue;
    }
    if (c == '\r') {
      if (!line.empty()) return true;
      continue;
    }
    if (c >= 32 && line.size() < 128) line += static_cast<char>(c);
  }
  return false;
}

}  // namespace

void ShowStatus(TFaxSessionData& s, FaxSessionStatus st) {
  s.SessionStatus = st;
  s.Modem->ForceStatus = 1;
}

void ClearReply(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  m.Reply.clear();
  m.LineEndMatch = m.FrameEndMatch = 0;
  m.InFrame = m.FrameDle = false;
}

void ArmTimeout(TFaxSessionData& s, std::int32_t ticks) {
  if (s.Port && s.TimeoutTimer > 0) s.Port->SetTimerTrigger(s.TimeoutTimer, ticks, true);
}

void StopTimeout(TFaxSessionData& s) {
  if (s.Port && s.TimeoutTimer > 0) s.Port->SetTimerTrigger(s.TimeoutTimer, 0, false);
}

static void Rearm(TFaxSessionData& s) {
  ClearReply(s);
  ArmTimeout(s, s.Modem->ReplyTicks);
  SetTimer(s.Modem->AuxTimer, s.Modem->ReplyTicks, EngineTicks());
}

void SendCommand(TFaxSessionData& s, const std::string& text) {
  Pause(100);
  Write(s, text + "\r");
  Rearm(s);
}

void SendRateCommand(TFaxSessionData& s, const std::string& text) {
  Pause(40);
  Write(s, text + "\r");
  Rearm(s);
}

void ReceiveFrames(TFaxSessionData& s) { SendRateCommand(s, "AT+FRH=3"); }

void TransmitFrames(TFaxSessionData& s) { SendRateCommand(s, "AT+FTH=3"); }

void SendFrame(TFaxSessionData& s, const std::string& frame, bool final) {
  Pause(20);
  std::string raw;
  raw += static_cast<char>(kAddress);
  raw += static_cast<char>(final ? kControlFinal : kControlMore);
  raw += frame;
  std::string out = DleStuff(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
  out += kDleEtx;
  Write(s, out);
}

bool ExchangeCommand(TFaxSessionData& s, const std::string& text) {
  TFaxModemData& m = *s.Modem;
  // Whatever waits before the command goes out cannot be its answer: the
  // reply to the last session's ATH0 (a hang-up reads none) taken for the
  // first answer would leave every later exchange one reply behind.
  s.Port->FlushInBuffer();
  SendCommand(s, text);
  std::string line;
  bool ok = false;
  while (CollectLine(s, line, 182)) {
    if (line == text) continue;  // echo
    m.Reply = line.substr(0, 128);
    if (line.find("ERROR") != std::string::npos) break;
    if (line.find("OK") != std::string::npos) {
      ok = true;
      break;
    }
    // An answer line: good only when its final result follows.
    std::string next;
    ok = CollectLine(s, next, 182) && next.find("ERROR") == std::string::npos;
    break;
  }
  Pause(20);
  while (s.Port->GetChar() >= 0) {
  }
  return ok;
}

void ModemReset(TFaxSessionData& s) {
  s.Port->FlushInBuffer();
  s.Port->FlushOutBuffer();
  s.Port->SetDTR(false);
  s.Port->SetRTS(false);
  Pause(500);
  s.Port->SetDTR(true);
  s.Port->SetRTS(true);
  Pause(500);
}

void SwitchBaud(TFaxSessionData& s, bool toNormal) {
  TFaxModemData& m = *s.Modem;
  if (m.InitBaud == 0) return;
  Pause(LarkTicksToMs(9));
  s.Port->SetBaud(toNormal ? m.NormalBaud : m.InitBaud);
}

bool QueryClasses(TFaxSessionData& s, bool resetFirst, bool& c1, bool& c2, bool& c20) {
  c1 = c2 = c20 = false;
  if (resetFirst) {
    bool ok = false;
    for (int i = 0; i < 2 && !ok; ++i) {
      ModemReset(s);
      ok = ExchangeCommand(s, s.Modem->InitString);
    }
    if (!ok) return false;
  }
  if (!ExchangeCommand(s, "AT+FCLASS=?")) return false;
  ParseClasses(s.Modem->Reply, c1, c2, c20);
  return true;
}

int DetectClass(TFaxSessionData& s) {
  bool c1, c2, c20;
  if (!QueryClasses(s, true, c1, c2, c20)) return ecFaxBadModemResult;
  if (c20) return fcClass2_0;
  if (c2) return fcClass2;
  if (c1) return fcClass1;
  return ecFaxBadModemResult;
}

bool ProbeClass1Rates(TFaxSessionData& s, bool transmit) {
  TFaxModemData& m = *s.Modem;
  if (!ExchangeCommand(s, "AT+FCLASS=1")) return false;
  for (int i = 1; i <= 6; ++i) m.LocalRates[i] = i <= 2;
  m.RateIndex = 1;
  SendCommand(s, transmit ? "AT+FTM=?" : "AT+FRM=?");
  std::string line;
  std::int32_t wait = m.ReplyTicks;
  while (CollectLine(s, line, wait)) {
    wait = 36;
    if (line.find("OK") != std::string::npos || line.find("ERROR") != std::string::npos) break;
    if (line.find(',') == std::string::npos) continue;
    static const char* const codes[7] = {"", "", "", "72", "96", "121", "145"};
    for (int i = 3; i <= 6; ++i) m.LocalRates[i] = line.find(codes[i]) != std::string::npos;
    for (int i = 1; i <= 6; ++i)
      if (m.LocalRates[i]) m.RateIndex = static_cast<std::uint16_t>(i);
  }
  return true;
}

void Hangup(TFaxSessionData& s, THangupSide side) {
  if (side == hsReceiver) {
    ModemReset(s);
    Pause(1000);
    Write(s, "+++");
    Pause(1000);
    SendCommand(s, "ATH");
    Pause(1000);
    s.Port->SetDTR(false);
  } else if (s.Port->CheckDCD()) {
    Pause(1000);
    Write(s, "+++");
    Pause(1000);
    SendCommand(s, "ATH0");
    Pause(1000);
    s.Port->SetDTR(false);
    if (s.Port->CheckDCD()) ModemReset(s);
  } else {
    SendCommand(s, "ATH0");
    Pause(1000);
    s.Port->SetDTR(false);
  }
}

int InitializeModem(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  if (m.Initialized) return 0;
  if (!m.ModemInit.empty() && !ExchangeCommand(s, m.ModemInit)) return ecFaxBadModemResult;
  if (!ExchangeCommand(s, m.InitString)) return ecFaxBadModemResult;
  m.Initialized = 1;
  return 0;
}

// ---- reply reader ------------------------------------------------------------

ReplyKind ReadReply(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  int c;
  while ((c = s.Port->GetChar()) >= 0) {
    if (m.InFrame) {
      // Frame data is DLE-stuffed; DLE ETX ends it.
      if (m.FrameDle) {
        m.FrameDle = false;
        if (c == kEtx) return rkFrame;
        if (c != kDle) continue;  // another DLE code: dropped
      } else if (c == kDle) {
        m.FrameDle = true;
        continue;
      }
      if (m.Reply.size() < 128) m.Reply += static_cast<char>(c);
      continue;
    }
    if (c == kAddress) {
      // The address byte starts a frame; what came before it was noise.
      m.Reply.assign(1, static_cast<char>(kAddress));
      m.InFrame = true;
      continue;
    }
    if (c == '\n' && !m.Reply.empty() && m.Reply.back() == '\r') {
      std::string t = Trim(m.Reply);
      if (!t.empty()) {
        m.Reply = t;
        return rkLine;
      }
      m.Reply.clear();
      continue;
    }
    if (c == kDle) continue;  // a stray DLE outside a frame (e.g. DLE ETX after a line)
    if (m.Reply.size() < 128) m.Reply += static_cast<char>(c);
    else m.Reply.back() = static_cast<char>(c);  // keep the line end visible
  }
  return rkNone;
}

bool ReplyHas(const TFaxSessionData& s, const char* text) { return s.Modem->Reply.find(text) != std::string::npos; }

FrameAction InterpretFrame(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  const std::string& f = m.Reply;
  auto byte = [&](size_t i) { return i < f.size() ? static_cast<std::uint8_t>(f[i]) : std::uint8_t{0}; };
  m.FinalFrame = (byte(1) & kFinalBit) ? 1 : 0;
  m.LastFcf = byte(2);
  std::uint8_t fcf = Fcf(byte(2));
  FrameAction act = faNone;
  if (fcf == kCsi || fcf == kTsi) {  // the X bit makes CSI a CIG
    SetText(s, &TFaxSessionData::RemoteID, RemoteIdOfFrame(f));
    ShowStatus(s, stGotRemoteId);
  } else if (fcf == kFtt || fcf == kRtn) {
    act = faRetrain;
  } else if (fcf == kDis) {  // or DTC
    DecodeDis(m, byte(4), byte(5));
    if ((m.ResolutionChar == '1' && !m.RemoteFine) || (m.Wide && !m.RemoteWide)) act = faIncompatible;
    ShowStatus(s, stConnectParams);
  } else if (fcf == kDcs) {
    DecodeDcs(m, byte(4), byte(5));
    ShowStatus(s, stConnectParams);
  } else if (fcf == kCfr) {
    m.GotCfr = 1;
  } else if (fcf == kDcn) {
    act = faCancel;
  }
  return act;
}

}  // namespace lark

// The fax modem dialogue's tables and frames: rates, scan times, the init
// string, the Class 2/2.0 command words, T.30 frames built and decoded,
// training sizes, page data framing, ticks and timers.
#include "lk_faxengine.h"

#include "faxcodes.h"
#include "mm/mm.h"

#include <algorithm>
#include <cctype>

namespace lark {

using namespace faxcodes;

// Entry 0 is an empty placeholder, so RateIndex 1 to 6 addresses the table directly. The rates
// must stay in ascending order: DecodeDis keeps the last match as the best, and FallBack steps
// down to find a slower one.
const RateInfo kRates[7] = {{0, ""}, {2400, "24"}, {4800, "48"}, {7200, "72"}, {9600, "96"}, {12000, "121"}, {14400, "145"}};

// The mask drops the top bit, so the signed result is never negative; the price is that the count
// starts again from 0 every 2^31 ms, about 24.8 days.
std::int32_t EngineTicks() { return static_cast<std::int32_t>((timeGetTime() & 0x7FFFFFFFu) / 55); }

void SetTimer(TFaxTimer& t, std::int32_t ticks, std::int32_t now) {
  t.Start = now;
  t.End = now + std::min(ticks, kTickWrap);
}

bool TimerExpired(const TFaxTimer& t, std::int32_t now) {
  // The comparison is strict: the tick equal to End still counts as running, so a timer of 0 ticks
  // expires on the next tick.
  if (t.End < now) return true;
  return now < t.Start && t.End < now + kTickWrap;
}

char RateCharOf(int bps) {
  switch (bps) {
    case 2400: return '0';
    case 4800: return '1';
    case 7200: return '2';
    case 12000: return '4';
    case 14400: return '5';
    // 9600 has no case of its own; it shares '3' with every rate the table does not know.
    // DecodeClass2Params maps the digits back the same way.
    default: return '3';
  }
}

std::string ChooseInitString(bool detectBusy, bool blindDial) {
  // Busy detection without blind dialling gives X4, with it X3; without busy detection the levels
  // are 2 and 1.
  const char x = detectBusy ? (blindDial ? '3' : '4') : (blindDial ? '1' : '2');
  // Q0 and V1 make the modem answer in words, which ExchangeCommand searches for OK and ERROR.
  // S2=43 sets the escape character to "+", which Hangup relies on when it sends "+++". Changing
  // the text before the "?" moves index 9 below.
  char init[] = "ATE0Q0V1X?S0=0S2=43";
  init[9] = x;  // the X command's level
  return init;
}

std::string NormalizeModemInit(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An empty string stays empty, which InitializeModem takes as nothing to send. "x4" becomes
  // "ATX4"; the cut to 40 characters counts the added prefix.
  if (!u.empty() && u[0] != 'A') u = "AT" + u;
  return u.substr(0, 40);
}

void LoadCommandTable(TFaxModemData& m, bool class20) {
  // Both tables must keep the same order, because callers address a slot by number whatever the
  // class. Slots 0 to 6 are commands to send, 7 to 13 the beginnings of modem responses.
  static const char* const c2[14] = {"AT+FCLASS=2", "AT+FMDL?", "AT+FMFR?", "AT+FREV?", "AT+FDIS", "AT+FLID", "AT+FDCC",
                                     "+FCON", "+FDIS", "+FDCS", "+FTSI", "+FCSI", "+FPTS", "FHNG"};
  static const char* const c20[14] = {"AT+FCLASS=2.0", "AT+FMI?", "AT+FMM?", "AT+FMR?", "AT+FIS", "AT+FLI", "AT+FCC",
                                      "+FCO", "+FIS", "+FCS", "+FTI", "+FCI", "+FPS", "FHS"};
  for (int i = 0; i < 14; ++i) m.CommandTable[i] = class20 ? c20[i] : c2[i];
}

void ParseClasses(const std::string& reply, bool& c1, bool& c2, bool& c20) {
  std::string r = reply;
  size_t at = r.find_first_of(":=");
  if (at != std::string::npos) r.erase(0, at + 1);
  r = Trim(r);
  c1 = r.find('1') != std::string::npos;
  // "2.0" itself contains a 2, so once it is present Class 2 counts only when a comma follows the
  // digit: "0,1,2.0" gives Class 1 and 2.0, while "0,1,2,2.0" gives all three.
  if (r.find("2.0") != std::string::npos) {
    c20 = true;
    c2 = r.find("2,") != std::string::npos;
  } else {
    c20 = false;
    c2 = r.find('2') != std::string::npos;
  }
}

int ScanTimeMs(int code, bool fine) {
  static const int normal[8] = {0, 5, 10, 10, 20, 20, 40, 40};
  static const int hi[8] = {0, 5, 5, 10, 10, 20, 20, 40};
  // The mask keeps any code inside the eight entries. Code 4 means 20 ms per line in normal
  // resolution but 10 ms in fine.
  code &= 7;
  return fine ? hi[code] : normal[code];
}

void UpdateMinLineBytes(TFaxModemData& m) {
  // Milliseconds times bits per second, divided by 8000, gives bytes: 20 ms at 9600 is 24.
  // ScanCode, Fine and NegotiatedBps must be set before the call, as the callers here do.
  m.MinLineBytes = static_cast<std::uint16_t>(ScanTimeMs(m.ScanCode, m.Fine) * m.NegotiatedBps / 8000);
}

std::string IdFrame(std::uint8_t fcf, const std::string& station) {
  std::string id = station.substr(0, 20);
  std::string out(1, static_cast<char>(fcf));
  // The identifier travels last character first, so the padding goes in front: "123" is sent as 17
  // spaces and "321". RemoteIdOfFrame turns it round again and trims the spaces.
  out += std::string(20 - id.size(), ' ');
  out.append(id.rbegin(), id.rend());
  return out;
}

std::string DisFrame(const TFaxModemData& m) {
  // Indexes 3 and 4 share 0x0C, which DecodeDis reads as both 7200 and 9600. Unlike a DCS, this
  // frame announces abilities, not one chosen rate.
  static const std::uint8_t bits[7] = {0, 0x00, 0x08, 0x0C, 0x0C, 0x14, 0x24};
  // The highest rate this side receives (RateIndex after the probe).
  int top = std::clamp<int>(m.RateIndex, 1, 6);
  std::string f;
  f += static_cast<char>(kDis);
  f += '\0';
  f += static_cast<char>(0x42 | bits[top]);
  // Read back by DecodeDis, this byte means wide pages accepted and scan code 0, no minimum line
  // time.
  f += static_cast<char>(0xF9);
  f += '\0';
  return f;
}

std::string DcsFrame(TFaxModemData& m) {
  // These bits name one rate, so they differ from the DIS table: 0x0C is 7200 alone and 0x04 is
  // 9600. They must agree with byBits in DecodeDcs.
  static const std::uint8_t rate[7] = {0, 0x00, 0x08, 0x0C, 0x04, 0x10, 0x20};
  static const std::uint8_t scanN[8] = {0x70, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40, 0x40};
  static const std::uint8_t scanF[8] = {0x70, 0x10, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40};
  int r = std::clamp<int>(m.RateIndex, 1, 6);
  std::uint8_t a = static_cast<std::uint8_t>((m.ResolutionChar == '1' ? 0x42 : 0x02) | rate[r]);
  // The two scan tables send the actual time for the resolution, not the stored code. At 9600,
  // fine, with ScanCode 4 (10 ms), a is 0x46 and b is 0xA8 before the width bit.
  std::uint8_t b = static_cast<std::uint8_t>((m.ResolutionChar == '1' ? scanF : scanN)[m.ScanCode & 7] | 0x88);
  if (m.Wide) b |= 0x01;
  // Building the frame also commits the session to what it announces, so page data sent later uses
  // the same rate, resolution and line padding.
  m.RateCode = kRates[r].Code;
  m.NegotiatedBps = kRates[r].Bps;
  m.Fine = m.ResolutionChar == '1';
  UpdateMinLineBytes(m);
  std::string f;
  f += static_cast<char>(kDcs | kXBit);
  f += '\0';
  f += static_cast<char>(a);
  f += static_cast<char>(b);
  f += '\0';
  return f;
}

static std::uint8_t ScanCodeOf(std::uint8_t b) {
  static const std::uint8_t codes[8] = {5, 1, 3, 4, 7, 6, 2, 0};
  return codes[(b & 0x70) >> 4];
}

void DecodeDis(TFaxModemData& m, std::uint8_t a, std::uint8_t b) {
  for (int i = 1; i <= 6; ++i) m.RemoteRates[i] = false;
  // 2400 and 4800 are taken as supported whatever the frame says.
  m.RemoteRates[1] = m.RemoteRates[2] = true;
  if (a & 0x10) m.RemoteRates[5] = true;
  if (a & 0x20) m.RemoteRates[6] = true;
  if ((a & 0x0C) == 0x04) m.RemoteRates[4] = true;
  if ((a & 0x0C) == 0x0C) m.RemoteRates[3] = m.RemoteRates[4] = true;
  int best = 1;
  // The highest rate that both sides have and MaxBps allows wins; with no match, best stays 1,
  // which is 2400.
  for (int i = 1; i <= 6; ++i)
    if (m.RemoteRates[i] && m.LocalRates[i] && kRates[i].Bps <= m.MaxBps) best = i;
  m.RateIndex = static_cast<std::uint16_t>(best);
  m.RemoteFine = (a & 0x40) ? 1 : 0;
  m.RemoteWide = (b & 3) == 1 ? 1 : 0;
  m.ScanCode = ScanCodeOf(b);
  m.NegotiatedBps = kRates[best].Bps;
  UpdateMinLineBytes(m);
}

void DecodeDcs(TFaxModemData& m, std::uint8_t a, std::uint8_t b) {
  static const std::uint8_t byBits[4] = {1, 4, 2, 3};
  // The two fastest rates have bits of their own and are tested first; only then do the two lower
  // bits choose through byBits.
  int r = (a & 0x20) ? 6 : (a & 0x10) ? 5 : byBits[(a & 0x0C) >> 2];
  m.RateIndex = static_cast<std::uint16_t>(r);
  m.RateCode = kRates[r].Code;
  m.Fine = (a & 0x40) ? 1 : 0;
  m.Wide = (b & 3) == 1 ? 1 : 0;
  m.ScanCode = ScanCodeOf(b);
  m.NegotiatedBps = kRates[r].Bps;
  UpdateMinLineBytes(m);
}

std::string RemoteIdOfFrame(const std::string& frame) {
  // Address, control and FCF, then the 20 characters last-first.
  std::string info = frame.size() > 3 ? frame.substr(3, 20) : std::string();
  std::string id(info.rbegin(), info.rend());
  return Trim(id);
}

bool FallBack(TFaxModemData& m) {
  // Steps down to the next rate both sides support and leaves the state untouched when there is
  // none. NegotiatedBps and MinLineBytes are not changed here; DcsFrame sets them when it builds
  // the next frame.
  int i = m.RateIndex - 1;
  while (i >= 1 && !(m.LocalRates[i] && m.RemoteRates[i])) --i;
  if (i < 1) return false;
  m.RateIndex = static_cast<std::uint16_t>(i);
  m.RateCode = kRates[i].Code;
  return true;
}

// 18 bytes for each 100 bps is 1.44 seconds of data at any of the rates: 1728 bytes at 9600, 2592
// at 14400.
int TrainingBytes(int bps) { return std::min(8192, (bps / 100) * 18); }

void DecodeClass2Params(TFaxModemData& m, const std::string& value) {
  // Missing positions count as zero.
  std::string v = ValueOf(value);
  // Values are single digits with a comma between them, so they sit at even positions.
  // "1,3,0,2,0,0,0,4" means fine, 9600, not wide, no ECM and scan code 4, which gives a
  // MinLineBytes of 12.
  auto at = [&](size_t i) { return i < v.size() ? v[i] : '0'; };
  m.Fine = at(0) == '1';
  m.RemoteFine = m.Fine;
  switch (at(2)) {
    case '0': m.NegotiatedBps = 2400; break;
    case '1': m.NegotiatedBps = 4800; break;
    case '2': m.NegotiatedBps = 7200; break;
    case '4': m.NegotiatedBps = 12000; break;
    case '5': m.NegotiatedBps = 14400; break;
    default: m.NegotiatedBps = 9600; break;
  }
  m.Wide = at(4) == '1';
  m.RemoteWide = m.Wide;
  m.Ecm = at(10) == '1' || at(10) == '2';
  char sc = at(14);
  m.ScanCode = static_cast<std::uint8_t>(sc >= '0' && sc <= '7' ? sc - '0' : 0);
  UpdateMinLineBytes(m);
}

std::string DleStuff(const std::uint8_t* data, std::size_t n) {
  std::string out;
  out.reserve(n + n / 16 + 4);
  for (std::size_t i = 0; i < n; ++i) {
    out += static_cast<char>(data[i]);
    // A DLE in the data is doubled so that it cannot be read as the start of DLE ETX. The closing
    // DLE ETX must therefore be added after stuffing, as SendFrame does.
    if (data[i] == kDle) out += static_cast<char>(kDle);
  }
  return out;
}

std::string SyncLines(int minLineBytes) {
  static const char line[6] = {0x00, static_cast<char>(0x80), static_cast<char>(0xB2), 0x59, 0x01, 0x00};
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out.append(line, 6);
    // Short minimums leave the six bytes as they are. For a minimum of 24, 19 zero bytes follow,
    // making 25 per line and 200 in all.
    if (minLineBytes > 6) out.append(static_cast<size_t>(minLineBytes - 5), '\0');
  }
  return out;
}

std::uint16_t HangupCodeOf(const std::string& reply) {
  size_t at = reply.find(':');
  if (at == std::string::npos) return 0;
  // Only three characters after the colon are read, a leading space included: ": 20" gives 20. A
  // reply with no colon or no digits gives 0, the same as a reported 0.
  std::string n = Trim(reply.substr(at + 1, 3));
  int v = 0;
  for (char c : n) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    v = v * 10 + (c - '0');
  }
  return static_cast<std::uint16_t>(v);
}

}  // namespace lark

// The codes of the fax line, one list for every fax program and for the test
// modem: the octets of the control frames sent at 300 bit/s (address,
// control, facsimile control field), the DLE codes that frame the modem's
// data phases, the modem's result codes, and the page verdicts of Class 2
// and 2.0 (+FPTS / +FPS). Header only; depends on nothing.
#pragma once

#include <cstdint>

namespace faxcodes {

// ---- control frames ----------------------------------------------------------
// Address and control octets; the control octet has kFinalBit set in the
// last frame of a command or response.
inline constexpr std::uint8_t kAddress = 0xFF;
inline constexpr std::uint8_t kControlMore = 0x03;
inline constexpr std::uint8_t kControlFinal = 0x13;
inline constexpr std::uint8_t kFinalBit = 0x10;

// Facsimile control fields with the X bit clear. The X bit is set in the
// commands of the station that called (and in its responses to a poll).
inline constexpr std::uint8_t kXBit = 0x01;
// Without the X bit, for comparing a received field.
constexpr std::uint8_t Fcf(std::uint8_t field) { return static_cast<std::uint8_t>(field & ~kXBit); }

// Identification and capabilities.
inline constexpr std::uint8_t kDis = 0x80;  // digital identification signal
inline constexpr std::uint8_t kCsi = 0x40;  // called subscriber identification
inline constexpr std::uint8_t kDtc = 0x81;  // digital transmit command (a poll)
inline constexpr std::uint8_t kCig = 0x41;  // calling subscriber identification
inline constexpr std::uint8_t kDcs = 0x82;  // digital command signal
inline constexpr std::uint8_t kTsi = 0x42;  // transmitting subscriber identification
// Training.
inline constexpr std::uint8_t kCfr = 0x84;  // confirmation to receive
inline constexpr std::uint8_t kFtt = 0x44;  // failure to train
// Post-page commands.
inline constexpr std::uint8_t kMps = 0x4E;  // another page follows
inline constexpr std::uint8_t kEop = 0x2E;  // end of procedure
inline constexpr std::uint8_t kEom = 0x8E;  // end of message (a new document follows)
inline constexpr std::uint8_t kPriEop = 0x3E;
inline constexpr std::uint8_t kPriMps = 0x5E;
inline constexpr std::uint8_t kPriEom = 0x9E;
// Post-page responses.
inline constexpr std::uint8_t kMcf = 0x8C;  // page good
inline constexpr std::uint8_t kRtn = 0x4C;  // page bad, train again
inline constexpr std::uint8_t kRtp = 0xCC;  // page good, train again
inline constexpr std::uint8_t kPin = 0x2C;  // page bad, operator wanted
inline constexpr std::uint8_t kPip = 0xAC;  // page good, operator wanted
// Line control.
inline constexpr std::uint8_t kDcn = 0xFA;  // disconnect
inline constexpr std::uint8_t kCrp = 0x1A;  // command repeat

// Lengths of the information fields this suite sends.
inline constexpr int kIdLength = 20;  // CSI, TSI, CIG: twenty characters, last first

// ---- DLE codes of the data phases ------------------------------------------------
inline constexpr std::uint8_t kDle = 0x10;  // doubled inside data
inline constexpr std::uint8_t kEtx = 0x03;  // DLE ETX ends data and frames
inline constexpr std::uint8_t kXon = 0x11;  // DC1: the modem is ready for page data
inline constexpr std::uint8_t kDc2 = 0x12;  // DC2: the receiver is ready for page data
inline constexpr std::uint8_t kCan = 0x18;  // cancels a Class 2 session
inline constexpr std::uint8_t kSub = 0x1A;  // Class 2.0: two DLEs in one
// Class 2.0 ends a page with DLE and one of these.
inline constexpr char kMorePages = ',';
inline constexpr char kLastPage = '.';
// DLE ETX as text, for writing to a port.
inline constexpr char kDleEtx[] = "\x10\x03";

// ---- the modem's result codes ------------------------------------------------------
// Numbers as the modem sends them with V0; words with V1.
enum ResultCode : int {
  kResultOk = 0,
  kResultConnect = 1,
  kResultRing = 2,
  kResultNoCarrier = 3,
  kResultError = 4,
  kResultNoDialtone = 6,
  kResultBusy = 7,
  kResultNoAnswer = 8
};
// The word of a result code ("" for 5, which this suite's modems never send;
// "ERROR" for a number outside the list).
constexpr const char* ResultWord(int code) {
  constexpr const char* kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "", "NO DIALTONE", "BUSY",
                                    "NO ANSWER"};
  return code >= 0 && code <= 8 ? kWords[code] : "ERROR";
}

// ---- Class 2 and 2.0 page verdicts -------------------------------------------------
// The first value of +FPTS / +FPS: the post-page response the receiver gave.
enum PageVerdict : int {
  kPageGood = 1,           // MCF
  kPageBadRetrain = 2,     // RTN
  kPageGoodRetrain = 3,    // RTP
  kPageBadInterrupt = 4,   // PIN
  kPageGoodInterrupt = 5   // PIP
};
// The verdict of the value's first character (0 when it is none).
constexpr int PageVerdictOf(char c) { return c >= '1' && c <= '5' ? c - '0' : 0; }

}  // namespace faxcodes

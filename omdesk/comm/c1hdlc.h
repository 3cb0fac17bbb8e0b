// Class 1 framing: T.30 control frames sent and received through the
// modem's V.21 HDLC commands (AT+FTH=3, AT+FRH=3), the DIS, DCS and identity
// information fields built and parsed, the minimum line length, the port's
// flow control around high-speed data, and the two test hooks.
#pragma once

#include "c1init.h"
#include "faxcodes.h"

// Error numbers of the fax sessions (texts in KOVERR).
#define CMERR_NOCONFIRM 8121      // no confirmation of a page / no post-page answer
#define CMERR_HANGUP 8123         // the remote hung up (DCN, +FHNG)
#define CMERR_TRAINING 8124       // training failed, no post-page command
#define CMERR_TESTHOOK 900        // test hook ended, or three odd training answers

// Frame octets (the codes are kept in faxcodes.h).
inline constexpr BYTE C1_ADDRESS = faxcodes::kAddress;
inline constexpr BYTE C1_CTLMORE = faxcodes::kControlMore;
inline constexpr BYTE C1_CTLFINAL = faxcodes::kControlFinal;

// FCF values with the X bit clear.
inline constexpr BYTE C1_DIS = faxcodes::kDis;
inline constexpr BYTE C1_CSI = faxcodes::kCsi;
inline constexpr BYTE C1_DTC = faxcodes::kDtc;
inline constexpr BYTE C1_CIG = faxcodes::kCig;
inline constexpr BYTE C1_DCS = faxcodes::kDcs;
inline constexpr BYTE C1_TSI = faxcodes::kTsi;
inline constexpr BYTE C1_CFR = faxcodes::kCfr;
inline constexpr BYTE C1_FTT = faxcodes::kFtt;
inline constexpr BYTE C1_MPS = faxcodes::kMps;
inline constexpr BYTE C1_EOP = faxcodes::kEop;
inline constexpr BYTE C1_EOM = faxcodes::kEom;
inline constexpr BYTE C1_PRIEOP = faxcodes::kPriEop;
inline constexpr BYTE C1_PRIMPS = faxcodes::kPriMps;
inline constexpr BYTE C1_PRIEOM = faxcodes::kPriEom;
inline constexpr BYTE C1_MCF = faxcodes::kMcf;
inline constexpr BYTE C1_RTN = faxcodes::kRtn;
inline constexpr BYTE C1_RTP = faxcodes::kRtp;
inline constexpr BYTE C1_PIN = faxcodes::kPin;
inline constexpr BYTE C1_PIP = faxcodes::kPip;
inline constexpr BYTE C1_DCN = faxcodes::kDcn;
inline constexpr BYTE C1_CRP = faxcodes::kCrp;
// The X bit: set in the frames of the station that called.
inline constexpr BYTE C1_XBIT = faxcodes::kXBit;

// Sizes.
#define C1_FRAMEBUF 80      // a received frame's buffer
#define C1_FRAMEMAX 78      // bytes stored of a received frame
#define C1_SENDMAX 23       // a frame to send, before DLE doubling
#define C1_FIFLEN 4         // DIS and DCS information fields
#define C1_IDLEN 20         // identity information field

// Frame types of the receive operations.
#define C1_NOFRAME 0
#define C1_MOREFRAMES 1
#define C1_FINALFRAME 2

ULERROR C1_sendcommand(HULINFO ctx, const char* command);
// How C1_commandconnect sends its command.
#define C1_BYCOMMAND 0   // C1_sendcommand (120 ms pause)
#define C1_BYRAW 1       // C1_sendrawcommand
#define C1_BYCHARS 2     // CM_sendcommand (a character at a time)
// Sends a command that the modem answers with CONNECT and waits for it
// (found 1). A modem still delivering a received frame takes the first
// character of a command as the end of that delivery and answers OK alone,
// discarding the command: the command is then sent once more.
ULERROR C1_commandconnect(HULINFO ctx, const char* command, SHORT by, SHORT seconds, SHORT* found);
// Sends a command (C1_sendcommand) and waits 5 s for OK; none: 8120. NO
// CARRIER or ERROR instead says the call is lost: CMERR_HANGUP at once.
ULERROR C1_sendcommandok(HULINFO ctx, const char* command);
// Kept though nothing calls them: AT+FRH=3 answered OK within 6 s (else
// 8125); the modem's bytes read until ok (result 0) or failed (1) came, or 70
// bytes or 3 s passed (2).
ULERROR C1_issuegetframe(HULINFO ctx);
ULERROR C1_matchpattern(HULINFO ctx, const char* ok, const char* failed, SHORT* result);
// Kept though nothing calls them: the frame behind the first CONNECT of the
// receive buffer without a wait (as the receive operations copy it; 8125
// when there is none), *more 1 when its control octet is 0x03; and two
// operations that do nothing.
ULERROR C1_getframe(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* more);
ULERROR C1_reserved1(HULINFO ctx);
ULERROR C1_reserved2(HULINFO ctx);
// Waits up to seconds for the modem's word (OK or CONNECT) after frame or
// page bytes (found 1). NO CARRIER or ERROR instead says the modem lost the
// call and is back in command mode: CMERR_HANGUP at once, traced.
ULERROR C1_waitword(HULINFO ctx, const char* word, SHORT seconds, SHORT* found);
ULERROR C1_sendrawcommand(HULINFO ctx, const char* command);
ULERROR C1_waitforreply(HULINFO ctx, CMREPLYSET set, SHORT count, SHORT offset, SHORT seconds,
                        SHORT* index);
ULERROR C1_sendframe(HULINFO ctx, BYTE* frame, SHORT length, SHORT final);
ULERROR C1_sendfinalframe(HULINFO ctx, BYTE* frame, SHORT length);
ULERROR C1_receivecommand(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* fcf, SHORT* type);
ULERROR C1_receiveresponse(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* fcf, SHORT* type);
// length: the received length less the two FCS octets.
ULERROR C1_parseframe(HULINFO ctx, const BYTE* frame, SHORT length);
ULERROR C1_setminlinebytes(HULINFO ctx);
ULERROR C1_setflowcontrol(HULINFO ctx, SHORT on);
ULERROR C1_traceparms(HULINFO ctx);
ULERROR C1_debugwait(HULINFO ctx, SHORT test);
ULERROR C1_sendrawframe(HULINFO ctx, BYTE fcf);

// The information fields (pure; the parsers read the octets they are given
// and take missing ones as 0).
void C1_parsedis(const BYTE* fif, SHORT count);
void C1_parsedcs(const BYTE* fif, SHORT count);
// 0, or 13001 for a final rate without a DCS rate code.
ULERROR C1_builddcs(BYTE fif[C1_FIFLEN]);
void C1_builddis(BYTE fif[C1_FIFLEN]);
void C1_buildid(BYTE fif[C1_IDLEN], const char* number);
// The rate code (T.30 bits 11-14, bit 11 = 1) of a DIS or DCS field.
SHORT C1_ratecode(const BYTE* fif, SHORT count);
// Bit n (1-based, T.30 numbering) of an information field; 0 past its end.
SHORT C1_fifbit(const BYTE* fif, SHORT count, SHORT bit);
// Bit rate in bit/s of a modulation index.
LONG C1_bitrate(SHORT index);
// The frame check sequence of HDLC (CRC-16/X.25) over the bytes, low octet
// first as it is sent; for test peers and traces.
WORD C1_fcs(const BYTE* bytes, SHORT count);

// Class 1 framing: T.30 control frames sent and received through the
// modem's V.21 HDLC commands (AT+FTH=3, AT+FRH=3), the DIS, DCS and identity
// information fields built and parsed, the minimum line length, the port's
// flow control around high-speed data, and the two test hooks.
#pragma once

#include "c1init.h"

// Error numbers of the fax sessions (texts in KOVERR).
#define CMERR_NOCONFIRM 8121      // no confirmation of a page / no post-page answer
#define CMERR_HANGUP 8123         // the remote hung up (DCN, +FHNG)
#define CMERR_TRAINING 8124       // training failed, no post-page command
#define CMERR_TESTHOOK 900        // test hook ended, or three odd training answers

// Frame octets.
#define C1_ADDRESS 0xFF
#define C1_CTLMORE 0x03
#define C1_CTLFINAL 0x13

// FCF values with the X bit clear.
#define C1_DIS 0x80
#define C1_CSI 0x40
#define C1_DTC 0x81
#define C1_CIG 0x41
#define C1_DCS 0x82
#define C1_TSI 0x42
#define C1_CFR 0x84
#define C1_FTT 0x44
#define C1_MPS 0x4E
#define C1_EOP 0x2E
#define C1_EOM 0x8E
#define C1_PRIEOP 0x3E
#define C1_PRIMPS 0x5E
#define C1_PRIEOM 0x9E
#define C1_MCF 0x8C
#define C1_RTN 0x4C
#define C1_RTP 0xCC
#define C1_PIN 0x2C
#define C1_PIP 0xAC
#define C1_DCN 0xFA
#define C1_CRP 0x1A
// The X bit: set in the frames of the station that called.
#define C1_XBIT 0x01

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
ULERROR C1_sendcommandok(HULINFO ctx, const char* command);
ULERROR C1_sendrawcommand(HULINFO ctx, const char* command);
ULERROR C1_waitforreply(HULINFO ctx, const CMREPLY* set, SHORT count, SHORT offset, SHORT seconds,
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

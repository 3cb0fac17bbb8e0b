// Class 1 framing and capabilities: single T.30 frames over AT+FTH=3 and
// AT+FRH=3, the DIS, DCS and identity fields, the minimum line length and
// the flow control around high-speed data.
#include "c1hdlc.h"
#include "cminternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const CMREPLY kConnect[1] = {"CONNECT\r\n"};

// The identity octets from the last to the first, blanks stripped.
void parse_identity(HULINFO ctx, const BYTE* frame, SHORT n) {
  // An identity frame carries three octets (address, control, FCF) before its digits, so a
  // 23-octet frame leaves 20. A frame of exactly three octets passes the test and empties the
  // stored id.
  int k = n - 3;
  if (k < 0) {
    UL_errdebugint(ctx, "msglen = ", n);
    return;
  }
  k = std::min(k, 29);
  char raw[32] = {};
  // The digits travel last one first, as C1_buildid lays them out. In a 23-octet frame frame[22]
  // becomes raw[0] and frame[3] becomes raw[19].
  for (int i = 0; i < k; ++i) raw[i] = static_cast<char>(frame[n - 1 - i]);
  char stripped[32] = {};
  UL_stripstring(stripped, raw);
  // The copy below takes no terminator with it; the zeros written here end the string and remove
  // the tail of a longer earlier id.
  std::memset(CM_session.CM_remoteid, 0, sizeof CM_session.CM_remoteid);
  std::memcpy(CM_session.CM_remoteid, stripped, std::min<size_t>(std::strlen(stripped), 29));
}

// Copies a frame's bytes behind the first CONNECT of the receive buffer
// until DLE ETX or the end of the data; the count stored.
SHORT copy_frame(BYTE* frame) {
  // Undoes the DLE stuffing that the modem puts into frame data. The caller's buffer must hold
  // C1_FRAMEMAX octets. Zero comes back both when no CONNECT is held and when nothing follows it.
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  if (pos < 0) return 0;
  // Some modems repeat the CONNECT line when the frame's flags arrive:
  // the frame starts behind the last of them.
  int from = pos + 9;
  while (from + 11 <= CM_where && std::memcmp(CM_buffer + from, "\r\nCONNECT\r\n", 11) == 0) from += 11;
  SHORT n = 0;
  for (int i = from; i < CM_where; ++i) {
    BYTE b = static_cast<BYTE>(CM_buffer[i]);
    // DLE ETX ends the frame and DLE DLE stands for one 0x10 octet; DLE before any other octet is
    // kept as both. A DLE that is the last byte held has no partner to judge by and is stored as
    // data.
    if (b == 0x10 && i + 1 < CM_where) {
      BYTE c = static_cast<BYTE>(CM_buffer[i + 1]);
      if (c == 0x03) break;
      ++i;
      if (c == 0x10) {
        // A frame that is too long is cut here, but the scan still runs on to DLE ETX or the end
        // of the data.
        if (n < C1_FRAMEMAX) frame[n++] = 0x10;
      } else if (n < C1_FRAMEMAX - 1) {
        frame[n++] = 0x10;
        frame[n++] = c;
      }
      continue;
    }
    if (n < C1_FRAMEMAX) frame[n++] = b;
  }
  return n;
}

// One frame received; response selects the post-command twin.
ULERROR receive(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* fcf, SHORT* type, bool response) {
  *length = 0;
  *fcf = 0;
  *type = C1_NOFRAME;
  // From here on a result of 0 does not mean that a frame came: type stays C1_NOFRAME for silence,
  // an empty frame or a bad control octet, so callers have to test it.
  if (response) CM_sleep(ctx, 50);
  SHORT found = 0;
  // An answer to our own command gets 3 seconds to begin, a command from the far end 6.
  ULERROR rc = C1_commandconnect(ctx, "AT+FRH=3", C1_BYCOMMAND, response ? 3 : 6, &found);
  if (rc) return rc;
  if (!found) {
    if (response) CM_dumpbuffer(ctx);
    else CM_devpurge(ctx);
    // The modem may still be listening for a carrier. This input ends that wait, and its OK is
    // collected so that it is not taken for the reply to a later command.
    rc = CM_sendbytes(ctx, "AT\r", 3);
    if (rc) return rc;
    rc = CM_match(ctx, "OK\r\n", 2, &found);
    if (rc) return rc;
    if (response) UL_errdebugint(ctx, "cancel hdlc 1=", found);
    return 0;
  }
  if (!response) UL_errdebug(ctx, "got CONNECT");
  static const CMREPLY ends[3] = {"OK\r\n", "NO CARRIER\r\n", "ERROR\r\n"};
  SHORT index = CM_NOREPLY;
  // The search starts at offset 0 because CONNECT and the frame share the buffer with the final
  // reply. The count of 2 leaves ERROR out when a response is awaited, so that text does not end
  // the wait there.
  rc = C1_waitforreply(ctx, ends, response ? 2 : 3, 0, 4, &index);
  if (rc) return rc;
  if (!response) {
    UL_errdebugint(ctx, "match=", index);
    CM_sleep(ctx, 50);
  }
  // The carrier came but no closing reply within 4 seconds: CAN (0x18) breaks off the reception,
  // and what has arrived of the frame is given up.
  if (index < 0) {
    CM_dumpbuffer(ctx);
    rc = CM_sendbytes(ctx, "\x18", 1);
    if (rc) return rc;
    rc = CM_match(ctx, "OK\r\n", 2, &found);
    if (rc) return rc;
    UL_errdebugint(ctx, "cancel hdlc 2=", found);
    return 0;
  }
  SHORT n = copy_frame(frame);
  if (n == 0) {
    UL_errdebug(ctx, "nodata");
    CM_dumpbuffer(ctx);
    return 0;
  }
  *length = n;
  // The length is already set at this point, so a damaged frame reports its size while type
  // remains C1_NOFRAME.
  if (n < 2 || (frame[1] != C1_CTLMORE && frame[1] != C1_CTLFINAL)) {
    UL_errdebugdump(ctx, frame, n);
    UL_errdebugintx(ctx, "frame 0x13=", n >= 2 ? frame[1] : 0);
    return 0;
  }
  *type = frame[1] == C1_CTLMORE ? C1_MOREFRAMES : C1_FINALFRAME;
  // Dropping the lowest bit makes a code compare equal whichever station sent it: 0xFB and 0xFA
  // both give 0xFA. A frame of two octets has no FCF and gives 0.
  SHORT f = n >= 3 ? static_cast<SHORT>(frame[2] & 0xFE) : 0;
  // A disconnect is returned as an error, with fcf left at 0: CMERR_HANGUP while we await an
  // answer, CMERR_FAXCOMM while we await a command.
  if (f == C1_DCN) return response ? CMERR_HANGUP : CMERR_FAXCOMM;
  *fcf = f;
  return 0;
}

// Stuffs a frame, adds DLE ETX; out holds 2 x length + 2 bytes.
SHORT stuff_frame(HULINFO ctx, const BYTE* frame, SHORT length, char* out) {
  SHORT n = 0;
  CM_stuffdle(ctx, reinterpret_cast<const char*>(frame), out, length, &n);
  // The end mark goes on after the stuffing; stuffed along with the data, its DLE would be doubled
  // and the modem would not see the end of the frame.
  out[n++] = 0x10;
  out[n++] = 0x03;
  if (cm::debug() > 1) UL_errdebugdump(ctx, out, n);
  return n;
}

// Highest and lowest rate index for each four-bit code from C1_ratecode; code 3, for example,
// gives 3 and 0. C1_parsedis replaces the high value for codes 7 and 11.
const SHORT kDisHigh[16] = {0, 3, 1, 3, 3, 3, 3, 5, 3, 3, 3, 5, 3, 3, 3, 3};
const SHORT kDisLow[16] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Bits are numbered from 1 as in T.30, lowest bit of each octet first: bit 11 is octet 1, shift 2.
// A bit beyond the received octets reads as 0, so a short field counts as lacking that capability.
SHORT C1_fifbit(const BYTE* fif, SHORT count, SHORT bit) {
  int octet = (bit - 1) / 8;
  if (bit < 1 || octet >= count) return 0;
  return (fif[octet] >> ((bit - 1) % 8)) & 1;
}

// Packs bits 11 to 14 into a number with bit 11 lowest. An octet 1 of 0x22 has only bit 14 set
// among them and gives 8.
SHORT C1_ratecode(const BYTE* fif, SHORT count) {
  return static_cast<SHORT>(C1_fifbit(fif, count, 11) | C1_fifbit(fif, count, 12) << 1 |
                            C1_fifbit(fif, count, 13) << 2 | C1_fifbit(fif, count, 14) << 3);
}

LONG C1_bitrate(SHORT index) {
  if (index < 0 || index >= C1_MODULATIONS) return 0;
  // Equals 2400 x (step + 1): step 0 gives 2400 and step 5 gives 14400.
  return (C1_modtable[index].step * 5L + 5) * 480;
}

// Takes the far end's abilities and narrows them by our own limits. It sets a range of rates only;
// C1_finalrate is left untouched.
void C1_parsedis(const BYTE* fif, SHORT count) {
  CM_session.C1_v17remote = 0;
  SHORT v = C1_ratecode(fif, count);
  SHORT high = kDisHigh[v], low = kDisLow[v];
  // These two codes announce V.17. The upper limit becomes 5 only if our side may send V.17 too;
  // otherwise it is 3, even though the table holds 5.
  if (v == 7 || v == 11) {
    CM_session.C1_v17remote = 1;
    high = CM_session.C1_v17send ? 5 : 3;
  }
  CM_session.C1_highrate = std::min(high, CM_session.CM_maxfaxsendrate);
  CM_session.C1_lowrate = std::min(low, CM_session.CM_maxfaxsendrate);
  CM_session.C1_remoteresolution = C1_fifbit(fif, count, 15);
  CM_session.CM_remotefill = static_cast<SHORT>(C1_fifbit(fif, count, 21) | C1_fifbit(fif, count, 22) << 1 |
                                     C1_fifbit(fif, count, 23) << 2);
  // Turns the far end's fill code into the one our DCS will carry. Bits 21 and 22 set make code 3,
  // for which 0 is sent; code 5 becomes 4 and code 6 becomes 2.
  static const SHORT fill[8] = {0, 1, 2, 0, 4, 4, 2, 7};
  CM_session.CM_finalfill = fill[CM_session.CM_remotefill & 7];
  CM_session.C1_twodim = 0;
  CM_session.C1_finalwidth = 0;
  CM_session.C1_finallength = 0;
}

// Takes over what the sender has decided, with no check against our own limits. The fill code goes
// to CM_finalfill alone, and CM_remotefill keeps its value.
void C1_parsedcs(const BYTE* fif, SHORT count) {
  CM_session.C1_v17remote = 0;
  SHORT v = C1_ratecode(fif, count);
  switch (v) {
    case 0: CM_session.C1_finalrate = 1; break;
    case 2: CM_session.C1_finalrate = 2; break;
    case 3: CM_session.C1_finalrate = 3; break;
    case 1: CM_session.C1_finalrate = 6; break;
    case 9: CM_session.C1_finalrate = 8; break;
    case 10: CM_session.C1_finalrate = 9; break;
    case 11: CM_session.C1_finalrate = 5; break;
    // The way back from C1_builddcs is not exact: rates 11 and 12 are both sent as code 8 and read
    // here as 11, just as 9 and 10 share code 10 and read as 9.
    default:  // 8 and every other code: 14400 with V.17
      CM_session.C1_finalrate = 11;
      CM_session.C1_v17remote = 1;
      break;
  }
  CM_session.CM_finalresolution = C1_fifbit(fif, count, 15);
  CM_session.C1_twodim = C1_fifbit(fif, count, 16);
  CM_session.C1_finalwidth = static_cast<SHORT>(C1_fifbit(fif, count, 17) | C1_fifbit(fif, count, 18) << 1);
  CM_session.C1_finallength = static_cast<SHORT>(C1_fifbit(fif, count, 19) | C1_fifbit(fif, count, 20) << 1);
  CM_session.CM_finalfill = static_cast<SHORT>(C1_fifbit(fif, count, 21) | C1_fifbit(fif, count, 22) << 1 |
                                    C1_fifbit(fif, count, 23) << 2);
}

// Encodes the session's chosen rate, page format and fill. A rate index without a code, such as 0,
// 4 or 7, returns ULERR_OPTION with the field zeroed and the session unchanged.
ULERROR C1_builddcs(BYTE fif[C1_FIFLEN]) {
  std::memset(fif, 0, C1_FIFLEN);
  int v;
  switch (CM_session.C1_finalrate) {
    case 1: v = 0; break;
    case 2: v = 2; break;
    case 3: v = 3; break;
    case 5: v = 11; break;
    case 6: v = 1; break;
    case 8: v = 9; break;
    case 9:
    case 10: v = 10; break;
    case 11:
    case 12: v = 8; break;
    default: return ULERR_OPTION;
  }
  // Fine resolution needs both sides: 1 on ours and 0 on theirs gives 0. The result is stored
  // because C1_setminlinebytes picks its table by it.
  CM_session.CM_finalresolution = std::min(CM_session.C1_appresolution, CM_session.C1_remoteresolution);
  // The rate code lands on bits 11 to 14, resolution on 15 and two-dimensional coding on 16. Rate
  // index 5 (code 11) in fine, one-dimensional, gives 0x02 | 0x2C | 0x40 = 0x6E.
  fif[1] = static_cast<BYTE>(0x02 | v << 2 | (CM_session.CM_finalresolution ? 0x40 : 0) | (CM_session.C1_twodim ? 0x80 : 0));
  fif[2] = static_cast<BYTE>((CM_session.C1_finalwidth & 3) | (CM_session.C1_finallength & 3) << 2 | (CM_session.CM_finalfill & 7) << 4 | 0x80);
  return 0;
}

void C1_builddis(BYTE fif[C1_FIFLEN]) {
  std::memset(fif, 0, C1_FIFLEN);
  BYTE rates;
  // Sets bits 11, 12 and 14, which C1_ratecode reads as 11, one of the V.17 codes. Without V.17
  // the choices are code 3, code 2 for a limit of 1, and code 0 for none.
  if (CM_session.C1_v17recv && CM_session.CM_maxfaxrecvrate > 3) rates = 0x04 | 0x08 | 0x20;
  else if (CM_session.CM_maxfaxrecvrate <= 0) rates = 0;
  else if (CM_session.CM_maxfaxrecvrate == 1) rates = 0x08;
  else rates = 0x0C;
  // Bit 10: we receive. Bit 9 would tell the caller a document is ready to be polled;
  // this suite never offers one, and a caller that believes it turns round to poll us.
  fif[1] = static_cast<BYTE>(0x02 | rates | 0x40);
  // The width comes from the settings and is masked so that it cannot spill into the length bits.
  // Bits 21 to 23 stay clear, so the fill code we announce is 0.
  fif[2] = static_cast<BYTE>((CM_settings.PARM[CM_PARMDISWIDTH] & 3) | 0x08 | 0x80);
}

// Writes the number backwards against the end of the field, blanks in front: "123" fills the last
// three octets with '3', '2', '1'. A null number gives all blanks, and one that is too long keeps
// its first C1_IDLEN characters.
void C1_buildid(BYTE fif[C1_IDLEN], const char* number) {
  size_t n = std::min<size_t>(std::strlen(number ? number : ""), C1_IDLEN);
  std::memset(fif, ' ', C1_IDLEN);
  for (size_t i = 0; i < n; ++i) fif[C1_IDLEN - n + i] = static_cast<BYTE>(number[n - 1 - i]);
}

// The HDLC frame check: CRC-16 taken lowest bit first (0x8408 is 0x1021 reversed), started at all
// ones and complemented. The text "123456789" gives 0x906E; no octets give 0.
WORD C1_fcs(const BYTE* bytes, SHORT count) {
  WORD crc = 0xFFFF;
  for (SHORT i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0x8408) : static_cast<WORD>(crc >> 1);
  }
  return static_cast<WORD>(~crc);
}

ULERROR C1_sendcommand(HULINFO ctx, const char* command) {
  CM_sleep(ctx, 120);
  // Room for the command, its CR and the terminator. A command longer than CM_MAXCOMMAND would be
  // cut by snprintf and lose the CR that makes the modem act on it.
  char line[CM_MAXCOMMAND + 2];
  std::snprintf(line, sizeof line, "%s\r", command);
  // The purge has to stand before the write; after it, it could throw away the answer to this very
  // command.
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  return CM_devwrite(ctx, line, static_cast<SHORT>(std::strlen(line)));
}

// Kept in the layer though nothing calls it: asks for a frame (AT+FRH=3)
// and waits 6 seconds for OK.
ULERROR C1_issuegetframe(HULINFO ctx) {
  ULERROR rc = C1_sendcommand(ctx, "AT+FRH=3");
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "OK\r\n", 6, &found);
  if (!rc && !found) {
    UL_errdebug(ctx, "Cannot get issuegetframe");
    rc = CMERR_FAXCOMM;
  }
  if (rc) UL_errmsg(ctx, "C1_issuegetframe", rc);
  return rc;
}

// Kept in the layer though nothing calls it: the frame behind the first
// CONNECT of the receive buffer, taken as it is, without a wait.
ULERROR C1_getframe(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* more) {
  *length = 0;
  *more = 0;
  // Unlike receive, this does not check the control octet or look for a disconnect; any octets at
  // all count as a frame.
  const SHORT n = copy_frame(frame);
  if (n == 0) {
    UL_errdebug(ctx, "no datta - getframe");
    return CMERR_FAXCOMM;
  }
  *length = n;
  *more = n >= 2 && frame[1] == C1_CTLMORE ? 1 : 0;
  return 0;
}

// Kept in the layer though nothing calls them: they do nothing.
ULERROR C1_reserved1(HULINFO) { return 0; }
ULERROR C1_reserved2(HULINFO) { return 0; }

// Kept in the layer though nothing calls it: reads the modem's bytes until
// the text ok came (result 0) or the text failed (1); 70 bytes without
// either or 3 seconds give 2. A failed read ends it with its error.
ULERROR C1_matchpattern(HULINFO ctx, const char* ok, const char* failed, SHORT* result) {
  // At most 71 bytes are stored before the loop gives up, so the zeros behind them keep the buffer
  // terminated for strstr.
  char buf[80] = {};
  size_t held = 0;
  const DWORD start = GetTickCount();
  *result = 2;
  for (;;) {
    char b = 0;
    ULERROR rc = CM_devreadbyte(ctx, &b);
    if (rc) {
      UL_errdebug(ctx, "No data - matchpattern");
      return rc;
    }
    buf[held++] = b;
    if (std::strstr(buf, ok)) {
      *result = 0;
      return 0;
    }
    if (std::strstr(buf, failed)) {
      UL_errdebug(ctx, "C1_matchpattern FCERROR");
      *result = 1;
      return 0;
    }
    // Tested after both searches, so a text completed by the last byte taken is still recognised.
    if (held > 70) {
      UL_errdebug(ctx, "buf full - matchpattern");
      return 0;
    }
    if (cm::since(start) > 3000) {
      UL_errdebug(ctx, "Cannot get training -matchpattern");
      return 0;
    }
  }
}

// Sends a command that should open a data phase and waits for CONNECT. A result of 0 with found 0
// means that the time ran out or that the modem twice answered only OK; callers must check found
// before they write or read data.
ULERROR C1_commandconnect(HULINFO ctx, const char* command, SHORT by, SHORT seconds, SHORT* found) {
  *found = 0;
  // NO CARRIER or ERROR to a frame or page command: the modem has lost the call (the
  // far end hung up, or it is back on hook). Asking again would only wait out timers.
  static const CMREPLY set[4] = {"CONNECT\r\n", "OK\r\n", "NO CARRIER\r\n", "ERROR\r\n"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // C1_BYRAW goes without the 120 ms pause that C1_sendcommand makes first.
    ULERROR rc = by == C1_BYRAW ? C1_sendrawcommand(ctx, command)
                 : by == C1_BYCHARS ? CM_sendcommand(ctx, command)
                                    : C1_sendcommand(ctx, command);
    if (rc) return rc;
    SHORT index = CM_NOREPLY;
    rc = CM_waitforreply(ctx, set, 4, seconds, &index);
    if (rc) return rc;
    if (index == 0) {
      *found = 1;
      return 0;
    }
    if (index >= 2) {
      cm::trace(ctx, "call is over - ", command);
      return CMERR_HANGUP;
    }
    // Only an OK earns the second attempt; silence returns at once. An OK followed by silence can
    // therefore take nearly twice the given seconds.
    if (index != 1) return 0;
    cm::trace(ctx, "delivery ended - again = ", command);
  }
  return 0;
}

ULERROR C1_waitword(HULINFO ctx, const char* word, SHORT seconds, SHORT* found) {
  *found = 0;
  // Not static like the other reply sets, since its first entry is filled from the caller's word
  // on each call. A word longer than a CMREPLY holds is cut.
  CMREPLY set[3] = {"", "NO CARRIER\r\n", "ERROR\r\n"};
  std::snprintf(set[0], sizeof set[0], "%s", word);
  SHORT index = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, set, 3, seconds, &index);
  if (rc) return rc;
  if (index == 0) *found = 1;
  // Covers both the word found (0) and no reply in time (negative); what is left is a lost call.
  if (index < 1) return 0;
  cm::trace(ctx, "call is over - waiting for ", word);
  return CMERR_HANGUP;
}

ULERROR C1_sendcommandok(HULINFO ctx, const char* command) {
  ULERROR rc = C1_sendcommand(ctx, command);
  if (rc) return rc;
  // NO CARRIER or ERROR instead of OK: the modem has lost the call, and no OK
  // will come however long we wait.
  static const CMREPLY set[3] = {"OK\r\n", "NO CARRIER\r\n", "ERROR\r\n"};
  SHORT index = CM_NOREPLY;
  rc = CM_waitforreply(ctx, set, 3, 5, &index);
  if (rc) return rc;
  // The sign of the index tells the outcomes apart: positive is a lost call, negative is 5 seconds
  // without any known reply, 0 is the OK.
  if (index > 0) {
    cm::trace(ctx, "call is over - ", command);
    return CMERR_HANGUP;
  }
  if (index < 0) {
    cm::trace(ctx, "Invalid command = ", command);
    CM_dumpbuffer(ctx);
    return CMERR_NORESPONSE;
  }
  return 0;
}

ULERROR C1_sendrawcommand(HULINFO ctx, const char* command) {
  char line[CM_MAXCOMMAND + 2];
  std::snprintf(line, sizeof line, "%s\r", command);
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  return CM_sendbytes(ctx, line, static_cast<SHORT>(std::strlen(line)));
}

// Searches only the part of the receive buffer from offset on, so earlier replies can be passed
// over. Time running out is not an error: it returns 0 with index at CM_NOREPLY.
ULERROR C1_waitforreply(HULINFO ctx, CMREPLYSET set, SHORT count, SHORT offset, SHORT seconds,
                        SHORT* index) {
  *index = CM_NOREPLY;
  DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    if (offset < CM_where) {
      // The order of the set decides, not the order of arrival: with OK and NO CARRIER both in the
      // buffer, the entry listed first wins.
      for (SHORT i = 0; i < count; ++i) {
        SHORT pos = -1;
        CM_findstring(ctx, CM_buffer + offset, set[i], static_cast<SHORT>(CM_where - offset), &pos);
        if (pos >= 0) {
          *index = i;
          return 0;
        }
      }
    }
    rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    // The clock is read after the search, so a reply that came in during the last wait is still
    // found.
    if (cm::since(start) > cm::seconds_ms(seconds)) return 0;
    if ((rc = CM_devwaitinput(ctx, cm::left_past(start, cm::seconds_ms(seconds)))) != 0) return rc;
  }
}

ULERROR C1_sendframe(HULINFO ctx, BYTE* frame, SHORT length, SHORT final) {
  // The frame needs address, control and FCF, and the upper limit is what keeps the stuffed result
  // within out, even if every octet is a DLE.
  if (length < 3 || length > C1_SENDMAX) return ULERR_OPTION;
  // Overwrites the control octet in the caller's own frame; whatever stood there is lost.
  frame[1] = final ? C1_CTLFINAL : C1_CTLMORE;
  char out[2 * C1_SENDMAX + 2];
  // Stuffed before the command goes out, so that the data is ready the moment the modem answers
  // CONNECT.
  SHORT n = stuff_frame(ctx, frame, length, out);
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, "AT+FTH=3", C1_BYCOMMAND, 20, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebug(ctx, "Cannot get connect - sendframe");
    return CMERR_FAXCOMM;
  }
  rc = CM_devpurge(ctx);
  if (rc) return rc;
  // Returns once the frame is written. The modem's reply to it is not awaited here and is left to
  // the caller.
  return CM_devwrite(ctx, out, n);
}

// Issues no AT+FTH=3: the modem must already be in its sending phase, with a CONNECT given after a
// frame that announced more to come.
ULERROR C1_sendfinalframe(HULINFO ctx, BYTE* frame, SHORT length) {
  if (length < 3 || length > C1_SENDMAX) return ULERR_OPTION;
  frame[1] = C1_CTLFINAL;
  char out[2 * C1_SENDMAX + 2];
  SHORT n = stuff_frame(ctx, frame, length, out);
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  return CM_devwrite(ctx, out, n);
}

// For frames that open an exchange: the longer wait, and a disconnect reported as CMERR_FAXCOMM.
// C1_receiveresponse is for answers to our own frames and reports CMERR_HANGUP instead.
ULERROR C1_receivecommand(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* fcf, SHORT* type) {
  return receive(ctx, frame, length, fcf, type, false);
}

ULERROR C1_receiveresponse(HULINFO ctx, BYTE* frame, SHORT* length, SHORT* fcf, SHORT* type) {
  return receive(ctx, frame, length, fcf, type, true);
}

ULERROR C1_parseframe(HULINFO ctx, const BYTE* frame, SHORT length) {
  if (length < 3) {
    // Not even an FCF: an identity frame of this length leaves the id as it is.
    if (length >= 0) UL_errdebugint(ctx, "msglen = ", length);
    return 0;
  }
  SHORT fif = static_cast<SHORT>(length - 3);
  // Works on the raw FCF, not the masked one that receive hands out, so the codes a sender may
  // mark with C1_XBIT are listed in both forms. Other frames are ignored without an error.
  switch (frame[2]) {
    case C1_CSI: case C1_CIG: case C1_TSI: case C1_TSI | C1_XBIT:
      parse_identity(ctx, frame, length);
      break;
    case C1_DIS:
      C1_parsedis(frame + 3, fif);
      break;
    case C1_DCS: case C1_DCS | C1_XBIT:
      C1_parsedcs(frame + 3, fif);
      if (cm::debug() > 1) UL_errdebugint(ctx, "DCS C1_finalrate = ", CM_session.C1_finalrate);
      break;
    default:
      break;
  }
  return 0;
}

ULERROR C1_setminlinebytes(HULINFO ctx) {
  // Bytes per line at 2400 bit/s for each fill code: 20 ms is 48 bits, hence 6. Some codes ask for
  // less time in fine resolution, such as code 3 with 6 and 3.
  static const SHORT normal[8] = {6, 2, 3, 6, 12, 12, 3, 0};
  static const SHORT fine[8] = {6, 2, 3, 3, 12, 6, 2, 0};
  SHORT code = static_cast<SHORT>(CM_session.CM_remotefill & 7);
  SHORT bytes = CM_session.CM_finalresolution ? fine[code] : normal[code];
  // The clamp keeps the table access in range even if no valid rate has been set.
  SHORT index = std::clamp<SHORT>(CM_session.C1_finalrate, 0, C1_MODULATIONS - 1);
  // Scales the 2400 bit/s figure to the chosen rate: code 0 at step 5 gives 6 x 6 = 36 bytes,
  // which is 20 ms at 14400.
  CM_session.CM_minlinebytes = static_cast<SHORT>(bytes * (C1_modtable[index].step + 1));
  return 0;
}

ULERROR C1_setflowcontrol(HULINFO ctx, SHORT on) {
  // RTS/CTS works outside the data and can stay on throughout. XON/XOFF uses byte values that may
  // also occur in binary data, so it is switched on and off around the phases that need it.
  if (CM_flowmode == CM_FLOWRTSCTS) return 0;
  return CM_devsetcommparm(ctx, static_cast<LONG>(CM_cmdspeed()), on ? CM_FLOWXONXOFF : CM_FLOWNONE);
}

ULERROR C1_traceparms(HULINFO ctx) {
  cm::trace(ctx, "remoteid = ", CM_session.CM_remoteid);
  UL_errdebugint(ctx, "remote fill = ", CM_session.CM_remotefill);
  UL_errdebugint(ctx, "final fill = ", CM_session.CM_finalfill);
  UL_errdebugint(ctx, "final length = ", CM_session.C1_finallength);
  UL_errdebugint(ctx, "remote resolution = ", CM_session.C1_remoteresolution);
  UL_errdebugint(ctx, "application resolution = ", CM_session.C1_appresolution);
  UL_errdebugint(ctx, "final resolution = ", CM_session.CM_finalresolution);
  UL_errdebugint(ctx, "final rate # = ", CM_session.C1_finalrate);
  // Shows 0 when the rate index lies outside the modulation table.
  UL_errdebuglong(ctx, "final rate = ", C1_bitrate(CM_session.C1_finalrate));
  UL_errdebugint(ctx, "high rate = ", CM_session.C1_highrate);
  UL_errdebugint(ctx, "low rate = ", CM_session.C1_lowrate);
  UL_errdebugint(ctx, "V17send = ", CM_session.C1_v17send);
  UL_errdebugint(ctx, "V17recv = ", CM_session.C1_v17recv);
  UL_errdebugint(ctx, "V17remote = ", CM_session.C1_v17remote);
  return 0;
}

ULERROR C1_sendrawframe(HULINFO ctx, BYTE fcf) {
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  // Address, control 0x03 (more frames follow), FCF and the end mark, written without stuffing; an
  // fcf of 0x10 would therefore be misread by the modem.
  char bytes[5] = {static_cast<char>(0xFF), 0x03, static_cast<char>(fcf), 0x10, 0x03};
  rc = CM_devwrite(ctx, bytes, 5);
  if (rc) return rc;
  SHORT found = 0;
  // Since the frame is not marked final, the modem asks for the next one with CONNECT rather than
  // closing with OK.
  rc = C1_waitword(ctx, "CONNECT\r\n", 6, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebugintx(ctx, "Cannot get ok - send ", fcf);
    return CMERR_FAXCOMM;
  }
  return 0;
}

ULERROR C1_debugwait(HULINFO ctx, SHORT test) {
  DWORD start = GetTickCount();
  ULERROR rc = C1_sendcommand(ctx, "AT+FRH=3");
  static const CMREPLY set[3] = {"CONNECT\r\n", "OK\r\n", "ERROR\r\n"};
  for (int pass = 0; rc == 0 && pass < 10; ++pass) {
    SHORT index = CM_NOREPLY;
    rc = C1_waitforreply(ctx, set, 3, 0, 3, &index);
    if (rc) break;
    BYTE frame[C1_FRAMEBUF] = {};
    // The frame must be copied before the next command goes out, because C1_sendcommand purges
    // first.
    SHORT n = index == 0 ? copy_frame(frame) : 0;
    UL_errdebuglong(ctx, "duration=", static_cast<LONG>(cm::since(start)));
    rc = C1_sendcommand(ctx, "AT+FRH=3");
    if (n > 0) UL_errdebugdump(ctx, frame, std::min<SHORT>(n, 3));
    else UL_errdebugint(ctx, "waitloop=", pass);
  }
  if (rc) {
    UL_errmsg(ctx, "C1_debugwait", rc);
    return rc;
  }
  // Ten passes without an error still end in a non-zero code, so a caller cannot mistake this run
  // for a completed exchange.
  return CMERR_TESTHOOK;
}

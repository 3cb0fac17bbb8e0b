// The Zyxel family's recording ("AT+VRX", stopped by "A", model 52 by DLE
// '!'), the transfer to a PBX extension (blind hook flash, the dial result,
// then the call's progress watched under "AT+VRX"), the voice dial,
// touch-tones and the silence detection.
#include "vpzyxel.h"
#include "vpdle.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vpvoicefile.h"

#include "cmmodem.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr WORD kZvpRecordBlock = 2048;

bool zvp_record_model52() { return OM_global.VENDOR == VPMODEL_ZYXEL52; }

void zvp_record_trace_code(HULINFO ctx, char code) {
  const bool key = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'D') || code == '#' || code == '*';
  const char text[2] = {VP_dtmfsecret && key ? '*' : code, 0};
  UL_errdebugstring(ctx, "DLE = ", text);
}

// The compression a recording runs with: 2, 3 or 4 bits (anything else 2).
SHORT record_bits(SHORT bits) { return bits == 3 || bits == 4 ? bits : 2; }

// The read position just past "CONNECT" CR LF.
void past_connect() {
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  CM_readpos = static_cast<SHORT>(pos < 0 ? CM_where : pos + 9);
}

}  // namespace

ULERROR ZVP_checkrecordcancel(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  ULERROR rc = ZVP_stoprecord(ctx);
  if (!rc) rc = ZVP_waitvcon(ctx);
  return rc ? rc : ZVPERR_CANCELLED;
}

ULERROR ZVP_stoprecord(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  return zvp_record_model52() ? CM_sendbytes(ctx, "\x10!", 2) : CM_sendbytes(ctx, "A", 1);
}

ULERROR ZVP_setrecordmode(HULINFO ctx, SHORT bits) {
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (!rc) rc = vp::command(ctx, "AT+VSM=%d", record_bits(bits));
  if (!rc && zvp_record_model52())
    rc = vp::command(ctx, "AT+VGR=%d", OM_global.RECORDVOLUME > 0 ? 56 + OM_global.RECORDVOLUME * 144 / 100 : 0);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR ZVP_devrecordfile(HULINFO ctx, const char* file, char* key) {
  key[0] = 0;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  const SHORT bits = record_bits(OM_global.BITSPERSAMPLE);
  VOICEFILE vf{};
  vf.wave = 0;
  vf.bits = bits;  // the header names the compression the modem records with
  ULERROR rc = LV_writefileopen(ctx, file, &vf);
  if (rc) return rc;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, kZvpRecordBlock, &p) || !p) {
    LV_writefileclose(ctx, &vf);
    return VPERR_SYSTEM;
  }
  BYTE* buffer = static_cast<BYTE*>(p);
  WORD held = 0;
  rc = ZVP_setrecordmode(ctx, bits);
  if (!rc) rc = ZVP_devbeep(ctx);
  if (!rc) rc = CM_sendcommand(ctx, "AT+VRX");
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+VRX");
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
    if (!rc && !found) rc = VPERR_RECNOCONNECT;
  }
  if (!rc) past_connect();
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(OM_global.MAXRECORDTIME > 0 ? OM_global.MAXRECORDTIME : 0) * 1000;
  bool ended = false, toolong = false;
  while (!rc && !ended) {
    char b = 0;
    if ((rc = CM_devreadbyte(ctx, &b)) != 0) break;
    if (b != DLE) {
      buffer[held++] = static_cast<BYTE>(b);
    } else {
      char c = 0;
      if ((rc = CM_devreadbyte(ctx, &c)) != 0) break;
      if (c != DLE) zvp_record_trace_code(ctx, c);
      if (c == DLE) {
        buffer[held++] = static_cast<BYTE>(DLE);
      } else if (c == ETX) {
        ended = true;
      } else if (c && std::strchr(VP_voiceparm.DETECTRECORDMASK, c)) {
        // masked: the recording goes on
      } else if (c == '#' || c == '*' || c == 'b' || c == 'd' || c == 's' || c == 'q' || c == 'L' || c == 'I') {
        rc = ZVP_stoprecord(ctx);
        key[0] = c == 's' || c == 'q' || c == 'L' || c == 'I' ? 'b' : c;
        key[1] = 0;
        ended = true;
      } else if (c == 'c' || c == 'e') {
        const ULERROR stop = ZVP_stoprecord(ctx);
        rc = stop ? stop : c == 'c' ? VPERR_FAXTONE : VPERR_DATATONE;
      } else if (c == 'H' || c == 'h') {
        const ULERROR cancel = ZVP_sendcancel(ctx);
        rc = cancel ? cancel : ZVPERR_HANDSET;
      }
    }
    if (rc || held < kZvpRecordBlock) continue;
    if (!toolong && limit && GetTickCount() - start > limit) {
      UL_errdebug(ctx, "message too long");
      if ((rc = ZVP_stoprecord(ctx)) != 0) break;
      toolong = true;
    }
    if ((rc = ZVP_checkrecordcancel(ctx)) != 0) break;
    if ((rc = LV_writefile(ctx, &vf, buffer, held)) != 0) break;
    held = 0;
  }
  if (!rc) {
    UL_errdebugint(ctx, "endprocess= ", ended ? 1 : 0);
    if (held) rc = LV_writefile(ctx, &vf, buffer, held);
    held = 0;
    ZVP_waitvcon(ctx);
    if (!rc && toolong) rc = VPERR_RECTOOLONG;
  } else if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    UL_errdebugint(ctx, "detect = ", static_cast<SHORT>(rc));
    if (held) LV_writefile(ctx, &vf, buffer, held);
    SHORT found = 0;
    CM_match(ctx, "VCON\r\n", 5, &found);
    UL_errdebugint(ctx, "fax/data match=", found);
  } else {
    if (held) LV_writefile(ctx, &vf, buffer, held);
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
  }
  LV_writefileclose(ctx, &vf);
  UL_free(mem);
  return rc;
}

// ---- the transfer ---------------------------------------------------------------

ULERROR ZVP_devcheckpbx(HULINFO ctx) {
  static const CMREPLY kReplies[13] = {"OK\r\n",        "CONNECT\r\n", "RING\r\n",      "NO CARRIER\r\n", "ERROR\r\n",
                                       "1200\r\n",      "DIALTONE\r\n", "BUSY\r\n",     "NO ANSWER\r\n",  "2400\r\n",
                                       "4800\r\n",      "9600\r\n",    "19200\r\n"};
  static const ULERROR kResults[13] = {0,    CMERR_DIALCONNECT, CMERR_DIALRING, CMERR_DIALNOCARRIER, CMERR_DIALERROR,
                                       CMERR_DIALNOTFAX, CMERR_DIALTONE, CMERR_BUSY, CMERR_NOANSWER, CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX, CMERR_DIALNOTFAX, CMERR_DIALNOTFAX};
  SHORT which = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, kReplies, 13, 60, &which);
  UL_errdebugint(ctx, "which = ", which);
  if (!rc) rc = which >= 0 && which < 13 ? kResults[which] : CMERR_DIAL;
  if (!rc) return 0;
  CM_dumpbuffer(ctx);
  CM_sendcommandok(ctx, "ATH");
  if (CM_sendcommandok(ctx, "AT+FCLASS=8") == 0) UL_errdebug(ctx, "after AT+FCLASS=8");
  ZVP_devswitch(ctx, 0);
  return rc;
}

ULERROR ZVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommand(ctx, "AT+VSM=2");
  if (!rc) rc = CM_sendcommand(ctx, "AT+VRX");
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT+VRX");
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
    if (!rc && !found) rc = VPERR_RECNOCONNECT;
  }
  if (!rc) past_connect();
  CVPWATCH w{};
  SHORT verdict = PBX_TIMEOUT;
  if (!rc) rc = CVP_watchstream(ctx, seconds, '*', '#', 'b', ZVP_stoprecord, &w, &verdict);
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    return rc;
  }
  for (SHORT i = 0; i < w.count; ++i) UL_errdebuglong(ctx, "time=", w.gaps[i]);
  *status = static_cast<WORD>(verdict);
  return 0;
}

ULERROR ZVP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 7);
  if (!rc) rc = CM_sendcommandok(ctx, "ATX0");
  char text[CM_MAXCOMMAND + 2];
  if (!rc) {
    std::snprintf(text, sizeof text, "ATDT!,%s;", number);
    UL_errdebugstring(ctx, "DIAL = ", text);
    rc = CM_devpurge(ctx);
  }
  if (!rc) rc = CM_sendcommand(ctx, text);
  if (rc) return rc;
  const DWORD delay = static_cast<DWORD>(OM_global.TIMEHOOKFLASHDELAY > 0 ? OM_global.TIMEHOOKFLASHDELAY : 0) * 1000;
  UL_delay(ctx, delay);
  UL_errdebuglong(ctx, "delay = ", static_cast<LONG>(delay));
  UL_errdebug(ctx, "before checkpbx");
  if ((rc = ZVP_devcheckpbx(ctx)) != 0) return rc;
  UL_errdebug(ctx, "before waitforpickuppbx");
  WORD verdict = PBX_TIMEOUT;
  if ((rc = ZVP_devwaitforpickuppbx(ctx, &verdict, seconds)) != 0) return rc;
  *status = verdict;
  UL_errdebugint(ctx, "PBX status =", static_cast<SHORT>(verdict));
  if (verdict == PBX_ANSWERED || verdict == PBX_SILENT || verdict == PBX_ACCEPTED) {
    rc = CM_sendcommandok(ctx, "ATH");
    return rc ? rc : CM_sendcommandok(ctx, "AT+FCLASS=8");
  }
  if ((rc = CM_sendcommandok(ctx, "AT+FCLASS=8")) != 0) return rc;
  if ((rc = CM_sendcommand(ctx, "ATDT!;")) != 0) return rc;
  SHORT found = 0;
  if ((rc = CM_match(ctx, "OK", 20, &found)) != 0) return rc;
  if (found) return 0;
  CM_dumpbuffer(ctx);
  return ZVPERR_NOPBXOK;
}

ULERROR ZVP_devdial(HULINFO ctx, SHORT tone, const char* number) {
  if (ULERROR rc = VP_sendvoicedial(ctx, tone, number)) return rc;
  return ZVP_devswitch(ctx, 0);
}

// Answering in voice mode by ATA (VCON within 5 s), and after touch-tones
// sent first. (Nothing calls them: calls are taken by the line switch.)
ULERROR ZVP_answervoice(HULINFO ctx) { return VP_answervoice(ctx, "after "); }

ULERROR ZVP_dtmfanswer(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_devbeepdtmf(ctx, digits);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (rc) return rc;
  SHORT found = 0;
  if ((rc = CM_match(ctx, "VCON", 5, &found)) != 0) return rc;
  return found ? 0 : VPERR_RECNOCONNECT;
}

ULERROR ZVP_devbeepdtmf(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_checkdialstring(digits, CM_MAXCOMMAND);
  if (rc) {
    UL_errmsg(ctx, "VP_devbeepdtmf", rc);
    return rc;
  }
  for (const char* p = digits; *p; ++p) {
    if (*p == ',') {
      UL_delay(ctx, 1000);
      continue;
    }
    if (*p == ' ') continue;
    if ((rc = vp::command(ctx, "AT+VTS=%c", *p)) != 0) return rc;
  }
  return 0;
}

ULERROR ZVP_devsetsilencedetect(HULINFO ctx, SHORT on) {
  ULERROR rc = on ? ZVP_setrecordmode(ctx, 2) : 0;
  return rc ? rc : CM_sendcommandok(ctx, on ? "AT+VSD=16,50" : "AT+VSD=16,70");
}

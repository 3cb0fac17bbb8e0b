// Family 6's recording ("AT#VD1": the line's 8-bit codes with DLE doubled,
// events as DLE pairs and "#V" codes, ended by the modem after a DTR drop)
// with the clean-up of blank messages and the stop signal's tail, and what
// runs on the same stream: the transfer's watch over the extension, the
// voice dial; the touch-tones and the silence setting.
#include "vpsierra.h"
#include "vpdialcheck.h"
#include "vpdle.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpvoicefile.h"

#include "cmmodem.h"
#include "cmport.h"

#include <cstdio>
#include <cstring>

namespace {

bool svp_record_is_key(char c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }

char plain_code(char c) { return c == 'S' ? 's' : c; }

ULERROR svp_record_stop(HULINFO ctx, VPRECSTATE* s, char why) {
  if (why == 'l') s->result = VPERR_RECTOOLONG;
  return SVP_dropdtr(ctx);
}

// One event of a recording: its stop reason (s->reason: 1 end or silence,
// 3 busy or dial tone, 4 a key, 9 a tone) and the key out. A tone stops
// the modem and the stream is read on; the others end the read.
ULERROR svp_record_event(HULINFO ctx, VPRECSTATE* s, char c) {
  if (c == 'c' || c == 'e') {
    s->result = c == 'c' ? VPERR_FAXTONE : VPERR_DATATONE;
    s->reason = 9;
    return VP_recordstop(ctx, s, c);
  }
  const SHORT reason = c == '#' || c == '*' ? 4 : c == 'b' || c == 'd' ? 3 : c == 's' || c == ETX ? 1 : 0;
  if (!reason && !std::strchr("HOSlr", c)) return 0;
  if (reason) s->reason = reason;
  s->key = reason == 4 ? c : 'b';
  s->ended = true;
  return c == ETX ? 0 : VP_recordstop(ctx, s, c);
}

// A plain 'S' counts as 's', "#V" codes are the family's; the first 500
// voice bytes are the chip's start-up noise; after each 8192 bytes the
// cancel, then the time limit, which ends the read; every stop drops DTR.
constexpr VPRECORD kSvpRecord = {
    .block = 8192, .skip = 500, .afterblock = "wcl", .pollevery = 0, .polloffset = 0, .limitatpass = false,
    .nolimitzero = true, .limitends = true, .limitafterstop = true, .localtrace = false, .userends = false,
    .stoponce = false, .dropdle = false, .mask = true, .masktrace = "rec masking out ", .masktracecode = false, .trace = true,
    .tracedebug = false, .secret = vp::kSecretKeys, .notrace = "L", .etxtext = "ETX", .etxquiet = false,
    .tracedle = false, .vcode = SVP_vcode, .vcodetrace = true, .code = plain_code, .write = VP_recordwritevoice,
    .event = svp_record_event, .stop = svp_record_stop, .cancel = SVP_checkrecordcancel};

// The next item of the stream (the transfer's watch reads it too): a voice
// byte (*event 0, *byte) or an event.
ULERROR next_item(HULINFO ctx, char* byte, char* event) {
  bool data = true;
  *event = 0;
  ULERROR rc = VP_recorditem(ctx, kSvpRecord, byte, event, &data);
  if (data) *event = 0;
  return rc;
}

bool masked(HULINFO ctx, char c) {
  if (!c || c == ETX || !std::strchr(VP_voiceparm.DETECTRECORDMASK, c)) return false;
  UL_errdebug(ctx, "rec masking out ");
  return true;
}

// "AT#VD1" and its CONNECT (5 s); the read position just behind it.
ULERROR svp_record_start_receive(HULINFO ctx) {
  return VP_recordconnect(ctx, "AT#VD1", "  after ", 5, VPERR_RECNOCONNECT);
}

// Blank messages deleted, the stop signal cut off the end of the others.
ULERROR clean_up(HULINFO ctx, VOICEFILE* vf, const char* file, SHORT bits, VPRECSTATE* r) {
  const LONG size = UL_lseek(vf->file, 0, 2);
  const LONG persecond = static_cast<LONG>(bits) * static_cast<LONG>(VP_devdata.samplerate) / 8;
  const LONG duration = persecond > 0 ? size / persecond : 0;
  UL_errdebuglong(ctx, "filesize    =", size);
  UL_errdebuglong(ctx, "fileduration=", duration);
  if ((duration < 5 && r->reason < 4) || r->reason == 9) {
    UL_errdebug(ctx, "   deleting blank msg");
    LV_writefileclose(ctx, vf);
    UL_remove(file);
    if (!r->result) r->result = SVPERR_HANGUP;
    return 0;
  }
  const LONG units = r->reason == 1 ? bits * 9 / 2 : r->reason == 3 ? bits * 5 / 2 : bits / 4;
  const LONG cut = units * static_cast<LONG>(VP_devdata.samplerate) / 8;
  const LONG keep = size - cut < VP_HEADERLEN ? VP_HEADERLEN : size - cut;
  UL_errdebuglong(ctx, "delete length=", keep);
  if (size < 0 || UL_chsize(ctx, vf->file, keep)) {
    UL_errdebug(ctx, "SVP_devrecfile-cannot chsize");
    return VPERR_SYSTEM;
  }
  return 0;
}


// A watch over the extension that failed leaves the line with DTR down and
// nothing pending, and the caller gets the verdict reached so far.
ULERROR watch_failed(HULINFO ctx, WORD* status, WORD verdict) {
  CM_dumpbuffer(ctx);
  CM_devpurge(ctx);
  SVP_dropdtr(ctx);
  CM_devswitchdtr(ctx, 0);
  *status = verdict;
  return 0;
}

}  // namespace

ULERROR SVP_dropdtr(HULINFO ctx) {
  CM_devswitchdtr(ctx, 1);
  return 0;
}

ULERROR SVP_checkrecordcancel(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  SVP_dropdtr(ctx);
  ULERROR rc = CM_hangup(ctx);
  return rc ? rc : SVPERR_CANCELLED;
}

ULERROR SVP_devsetuprecord(HULINFO ctx, SHORT) {
  ULERROR rc = 0;
  if (OM_global.RECORDVOLUMESUPPORT || OM_global.RECORDVOLUME) rc = CM_sendcommandok(ctx, "AT#VG=40");
  else rc = CM_sendcommandok(ctx, "AT#VA=1");
  if (!rc && VP_voiceparm.SILENCEDURATION > 0) rc = vp::command(ctx, "AT#VSI=%d", VP_voiceparm.SILENCEDURATION);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR SVP_devrecordfile(HULINFO ctx, const char* file, char* key) {
  UL_errdebug(ctx, "In SVP_devrecordfile");
  key[0] = 0;
  const SHORT bits = OM_global.BITSPERSAMPLE > 0 ? OM_global.BITSPERSAMPLE : 8;
  VPRECBUFFER buffer(kSvpRecord.block);
  if (!buffer.data) return VPERR_SYSTEM;
  VOICEFILE vf{};
  bool open = false, fast = false;
  ULERROR rc = SVP_devsetuprecord(ctx, bits);
  if (!rc) rc = SVP_devbeep(ctx);
  if (!rc) {
    UL_errdebugstring(ctx, "  SVP_recordfile = ", file);
    vf.wave = 0;
    vf.bits = bits;
    rc = LV_writefileopen(ctx, file, &vf);
    open = rc == 0;
  }
  if (!rc) rc = svp_record_start_receive(ctx);
  if (!rc) {
    UL_errdebug(ctx, "  after #VD1 got CONNECT");
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    fast = rc == 0;
  }
  VPRECSTATE r;
  VP_recordbegin(&r, kSvpRecord, buffer.data, &vf, OM_global.MAXRECORDTIME);
  if (!rc) rc = VP_recordread(ctx, &r);
  if (r.key) key[0] = r.key, key[1] = 0;
  if (!rc) rc = VP_recordend(ctx, &r, r.ended, nullptr, 0, 0);
  if (!rc) {
    SHORT found = 0;
    rc = CM_match(ctx, "OK\r\n", 2, &found);
    if (!rc && !found) UL_errdebug(ctx, "OK not found");
  }
  if (!rc && r.reason != 0) rc = clean_up(ctx, &vf, file, bits, &r);
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    SVP_dropdtr(ctx);
    if (open && vf.file) LV_writefileclose(ctx, &vf);
    CM_devswitchdtr(ctx, 0);
    if (fast) vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    return rc;
  }
  if (vf.file) LV_writefileclose(ctx, &vf);
  CM_devswitchdtr(ctx, 0);
  if (fast) rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWXONXOFF);
  return rc ? rc : r.result;
}

// ---- the transfer and its watch ------------------------------------------

SHORT SVP_watchreport(SVPWATCH* w, DWORD now) {
  const LONG gap = static_cast<LONG>(now - w->last);
  w->last = now;
  SHORT verdict = 0;
  if (gap > 2500) {
    verdict = PBX_ANSWERED;
  } else if (gap > 1500) {
    w->sum = 0;
    w->first = 0;
  } else {
    w->sum += gap;
    if (w->sum > 5000 && !w->first) verdict = PBX_SILENT;
  }
  if (w->count < PBX_LOGSIZE) w->gaps[w->count++] = gap;
  return verdict;
}

ULERROR SVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) {
  WORD verdict = 10;
  ULERROR rc = SVP_devsetuprecord(ctx, OM_global.BITSPERSAMPLE);
  if (!rc) rc = svp_record_start_receive(ctx);
  if (rc) return watch_failed(ctx, status, verdict);
  UL_errdebugstring(ctx, "  after ", "CONNECT");
  const DWORD start = GetTickCount();
  SVPWATCH w{};
  w.last = start;
  w.first = 1;
  bool stop = false;
  const DWORD limit = static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000;
  while (!stop) {
    char b = 0, c = 0;
    if ((rc = next_item(ctx, &b, &c)) != 0) break;
    if (c == ETX) break;
    if (c && !masked(ctx, c)) {
      if (svp_record_is_key(c) || c == 'H' || c == 'O') {
        verdict = PBX_ACCEPTED;
        stop = true;
      } else if (c == 'S' || c == 'b' || c == 'd' || c == 'r') {
        verdict = PBX_BUSY;
        stop = true;
      } else if (c == 's') {
        const SHORT v = SVP_watchreport(&w, GetTickCount());
        if (v) {
          verdict = static_cast<WORD>(v);
          stop = true;
        }
      }
    }
    if (!stop && GetTickCount() - start > limit) {
      verdict = PBX_TIMEOUT;
      stop = true;
    }
    if (stop) SVP_dropdtr(ctx);
  }
  if (rc) return watch_failed(ctx, status, verdict);
  SVP_dropdtr(ctx);
  SHORT found = 0;
  if (CM_match(ctx, "OK\r\n", 5, &found) != 0 || !found) {
    UL_errdebug(ctx, "OK not found");
    SVP_dropdtr(ctx);
  }
  CM_devswitchdtr(ctx, 0);
  for (SHORT i = 0; i < w.count; ++i) UL_errdebuglong(ctx, "time=", w.gaps[i]);
  *status = verdict;
  return 0;
}

ULERROR SVP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  ULERROR rc = VP_checkdialfor(ctx, number, CM_MAXCOMMAND - 13, "VP_devcallpbx");
  if (rc) return rc;
  char text[CM_MAXCOMMAND + 2];
  std::snprintf(text, sizeof text, "ATS6=0X3DT!,%s;", number);
  UL_errdebugstring(ctx, "PBX Dialing = ", text);
  CM_devpurge(ctx);
  if ((rc = CM_sendlongcommand(ctx, text, 10)) != 0) return rc;
  WORD verdict = 10;
  SVP_devwaitforpickuppbx(ctx, &verdict, seconds);
  UL_errdebugint(ctx, "pbx return status = ", static_cast<SHORT>(verdict));
  if (verdict == PBX_ANSWERED || verdict == PBX_SILENT || verdict == PBX_ACCEPTED) {
    rc = CM_sendcommandok(ctx, "ATH");
  } else {
    UL_errdebugstring(ctx, "PBX Dialing = ", "ATS6=0X3DT!;");
    rc = CM_sendcommandok(ctx, "ATS6=0X3DT!;");
  }
  if (rc) return rc;
  *status = verdict;
  return 0;
}

// The number dialled in voice mode, then the line recorded into a scratch
// file in the temporary folder, which goes afterwards.
ULERROR SVP_devdial(HULINFO ctx, SHORT tone, const char* number) {
  ULERROR rc = VP_checkdialfor(ctx, number, CM_MAXCOMMAND - 5, "VP_devdial");
  if (rc) return rc;
  if (OM_global.SPEAKER > 0 && (rc = CM_sendcommandok(ctx, "ATL2M1")) != 0) return rc;
  if ((rc = CM_sendcommandok(ctx, "AT#VS1")) != 0) return rc;
  UL_delay(ctx, 120);
  char text[CM_MAXCOMMAND + 2];
  std::snprintf(text, sizeof text, "%s%s;", tone ? "ATDT" : "ATDP", number);
  UL_errdebugstring(ctx, "Dialing -> ", text);
  if ((rc = CM_sendlongcommand(ctx, text, 20)) != 0) return rc;
  char scratch[UL_PATHSIZE] = {};
  if ((rc = UL_getpathname(ctx, scratch, ULPATH_TEMP)) != 0) return rc;
  const size_t n = std::strlen(scratch);
  if (n && scratch[n - 1] != '\\' && n + 1 < sizeof scratch) std::strcat(scratch, "\\");
  if (std::strlen(scratch) + 6 >= sizeof scratch) return VPERR_BADINPUT;
  std::strcat(scratch, "x.vox");
  char key[2] = {};
  SVP_devrecordfile(ctx, scratch, key);
  UL_remove(scratch);
  return 0;
}

// The digits as tones on the call, which stays up.
ULERROR SVP_devbeepdtmf(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_checkdialfor(ctx, digits, CM_MAXCOMMAND - 7, "VP_devbeepdtmf");
  if (rc) return rc;
  char text[CM_MAXCOMMAND + 2];
  std::snprintf(text, sizeof text, "ATX3DT%s;", digits);
  UL_errdebugstring(ctx, "Dialing -> ", text);
  if ((rc = CM_sendlongcommand(ctx, text, 60)) != 0) return rc;
  UL_delay(ctx, 120);
  UL_errdebug(ctx, "done in SVP_devbeepdtmf");
  return 0;
}

ULERROR SVP_devsetsilencedetect(HULINFO ctx, SHORT on) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
  if (rc) return rc;
  UL_delay(ctx, 120);
  const ULERROR vsi = CM_sendlongcommand(ctx, on ? "AT#VSI=40" : "AT#VSI=50", 2);
  UL_errdebugint(ctx, "after AT#VSI uerr=", static_cast<SHORT>(vsi));
  if ((rc = CM_sendcommandok(ctx, "AT#VS0")) != 0) return rc;
  UL_delay(ctx, 120);
  return 0;
}

ULERROR SVP_devwaitdialresult(HULINFO ctx) {
  static const CMREPLY replies[13] = {"OK\r\n",     "CONNECT\r\n", "RING\r\n",     "NO CARRIER\r\n", "ERROR\r\n",
                                      "1200\r\n",   "DIALTONE\r\n", "BUSY\r\n",    "NOANSWER\r\n",   "2400\r\n",
                                      "4800\r\n",   "9600\r\n",    "19200\r\n"};
  static const ULERROR status[13] = {0, 8112, 8113, 8114, 8119, 8115, 8116, 8117, 8118, 8115, 8115, 8115, 8115};
  SHORT index = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, replies, 13, 60, &index);
  if (rc) return rc;
  rc = index >= 0 && index < 13 ? status[index] : 8111;
  if (!rc) {
    if (OM_global.DEBUG > 1) CM_dumpbuffer(ctx);
    return 0;
  }
  CM_dumpbuffer(ctx);
  CM_sendcommandok(ctx, "ATH");
  UL_delay(ctx, 120);
  if (CM_sendcommandok(ctx, "AT#VS1") == 0) UL_errdebug(ctx, "after AT#VS1");
  UL_delay(ctx, 120);
  SVP_devswitch(ctx, 0);
  return rc;
}

// The AT# families' answer in voice mode: "ATA", "VCON" within 5 s, else 47601.
ULERROR SVP_answervoice(HULINFO ctx) { return RVP_devanswervoice(ctx); }

ULERROR SVP_dtmfanswer(HULINFO ctx, const char* digits) {
  ULERROR rc = VP_devbeepdtmf(ctx, digits);
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  if (rc) return rc;
  SHORT found = 0;
  if ((rc = CM_match(ctx, "VCON", 5, &found)) != 0) return rc;
  return found ? 0 : SVPERR_NOVCON;
}

// The Cirrus family's recording ("AT#VRD": the modem's bytes with DLE
// doubled and its events in between, stopped by DLE SUB), and what runs on
// it: the transfer to a PBX extension with the watch over the call's
// progress (silence reports, keys, busy), the voice dial, touch-tones and
// the silence detection.
#include "vpcirrus.h"
#include "vpdle.h"
#include "vpinternal.h"
#include "vprecord.h"

#include "cmmodem.h"

#include <cstdio>
#include <cstring>

namespace {

// The chip's letters as the play engine reads them: E and F the keys * and
// #, N the calling tone, g and D the data tone, e the busy tone (so a caller
// who hangs up ends the message instead of being taken for a data modem).
char record_code(char c) {
  switch (c) {
    case 'E': return '*';
    case 'F': return '#';
    case 'N': return 'c';
    case 'g': case 'D': return 'e';
    case 'e': return 'b';
    default: return c;
  }
}


bool cvp_record_model12() { return OM_global.VENDOR == VPMODEL_CIRRUS8K; }

void cvp_record_trace_code(HULINFO ctx, char code) {
  const bool key = (code >= '0' && code <= '9') || code == '#' || code == '*' || code == 'E' || code == 'F';
  const char text[2] = {VP_dtmfsecret && key ? '*' : code, 0};
  UL_errdebugstring(ctx, "DLE = ", text);
}

// The read position just past the CONNECT of "AT#VRD" (5 s), the port at
// the voice speed without flow control.
ULERROR cvp_record_start_receive(HULINFO ctx, ULERROR missing) {
  ULERROR rc = VP_recordconnect(ctx, "AT#VRD", "after ", 5, missing);
  return rc ? rc : vp::port(ctx, 57600, CM_FLOWNONE);
}

}  // namespace

ULERROR CVP_checkrecordcancel(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  ULERROR rc = CVP_stoprecord(ctx);
  if (!rc) rc = CM_hangup(ctx);
  return rc ? rc : CVPERR_HUNGUP;
}

// The chip's recording volume is left as it is.
ULERROR CVP_setrecordvolume(HULINFO, SHORT) { return 0; }

ULERROR CVP_stoprecord(HULINFO ctx) {
  ULERROR rc = CM_devsetxon(ctx, 1);
  if (!rc) rc = CM_devpurgeoutput(ctx);
  return rc ? rc : CM_devwrite(ctx, "\x10\x1A", 2);
}

namespace {

ULERROR cvp_record_write(HULINFO ctx, VPRECSTATE* s) {
  return UL_writedata(ctx, *static_cast<HANDLE*>(s->out), s->buffer, s->held);
}

ULERROR cvp_record_stop(HULINFO ctx, VPRECSTATE* s, char why) {
  if (why == 'l') s->result = VPERR_RECTOOLONG;
  return CVP_stoprecord(ctx);
}

// A key, busy, the handset or silence ends the recording at once: what the
// modem still sends before its DLE ETX (more sound, a dial tone after the
// busy tone) is not the message, and must not replace the key that stopped
// it. A calling or data tone stops it and is the result.
ULERROR cvp_record_event(HULINFO ctx, VPRECSTATE* s, char t) {
  if (std::strchr("#*Hbdhqs", t)) {
    s->ended = true;
    s->key = t;
    return VP_recordstop(ctx, s, t);
  }
  if (t != 'c' && t != 'e') return 0;
  s->result = t == 'c' ? VPERR_FAXTONE : VPERR_DATATONE;
  return VP_recordstop(ctx, s, t);
}

// The chip's letters read as the common events; the stop (DLE SUB) goes
// out once; after each 2048 bytes the cancel, then the time limit.
constexpr VPRECORD kCvpRecord = {
    .block = 2048, .skip = 0, .afterblock = "wcl", .pollevery = 0, .polloffset = 0, .limitatpass = false,
    .nolimitzero = true, .limitends = false, .limitafterstop = false, .localtrace = false, .userends = false,
    .stoponce = true, .dropdle = false, .mask = true, .masktrace = nullptr, .masktracecode = false, .trace = true, .tracedebug = false,
    .secret = "0123456789#*EF", .notrace = nullptr, .etxtext = nullptr, .etxquiet = false, .tracedle = false,
    .vcode = nullptr, .vcodetrace = false, .code = record_code, .write = cvp_record_write, .event = cvp_record_event,
    .stop = cvp_record_stop, .cancel = CVP_checkrecordcancel};

// The file made with the modem's header and the stream started; *switched
// when the port went to the voice speed.
ULERROR cvp_record_start(HULINFO ctx, const char* file, HANDLE* out, bool* created, bool* switched) {
  ULERROR rc = CVP_setrecordvolume(ctx, 0);
  if (!rc) rc = CVP_devbeep(ctx);
  if (rc) return rc;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  if ((rc = UL_createfile(ctx, file, UL_OPEN_SHARED, out)) != 0) return rc;
  *created = true;
  if ((rc = UL_writedata(ctx, *out, VP_devdata.voicehdr, VP_HEADERLEN)) != 0) return rc;
  rc = cvp_record_start_receive(ctx, CVPERR_RECNOCONNECT);
  *switched = rc == 0;
  return rc;
}

}  // namespace

ULERROR CVP_devrecordfile(HULINFO ctx, const char* file, char* key) {
  key[0] = 0;
  VPRECBUFFER buffer(kCvpRecord.block);
  if (!buffer.data) return VPERR_SYSTEM;
  HANDLE out = 0;
  bool created = false, switched = false;
  ULERROR rc = cvp_record_start(ctx, file, &out, &created, &switched);
  VPRECSTATE s;
  VP_recordbegin(&s, kCvpRecord, buffer.data, &out, OM_global.MAXRECORDTIME);
  if (!rc) rc = VP_recordread(ctx, &s);
  if (s.key) key[0] = s.key, key[1] = 0;
  if (!rc) rc = VP_recordend(ctx, &s, s.stopped, "OK\r\n", 5, CVPERR_RECNOOK);
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    CVP_stoprecord(ctx);
    if (created) {
      VP_recordflush(ctx, &s);
      UL_closefile(ctx, out);
    }
    if (switched) vp::port(ctx, 19200, CM_FLOWNONE);
    return rc;
  }
  UL_closefile(ctx, out);
  rc = vp::port(ctx, 19200, CM_FLOWXONXOFF);
  return rc ? rc : s.result;
}

// ---- the transfer and its watch ------------------------------------------

SHORT CVP_watchreport(CVPWATCH* w, DWORD now) {
  const LONG gap = static_cast<LONG>(now - w->last);
  w->last = now;
  if (w->phase == 0) {
    w->phase = 1;
    return 0;
  }
  auto list = [w](LONG g) {
    if (w->count < PBX_LOGSIZE) w->gaps[w->count++] = g;
  };
  if (gap > 2500) return PBX_ANSWERED;
  if (gap > 400) {
    w->shortgaps = 0;
    w->phase = 2;
    list(gap);
    return 0;
  }
  w->shortgaps += gap;
  if (w->shortgaps > 5000) return w->phase == 2 ? PBX_SILENT : PBX_NODIALTONE;
  list(gap);
  return 0;
}

ULERROR CVP_watchstream(HULINFO ctx, SHORT seconds, char refused, char accepted, char busy,
                        ULERROR (*stop)(HULINFO), CVPWATCH* w, SHORT* verdict) {
  const DWORD start = GetTickCount();
  w->last = start;
  bool stopped = false;
  for (;;) {
    char b = 0;
    ULERROR rc = CM_devreadbyte(ctx, &b);
    if (rc) return rc;
    SHORT now = 0;
    if (b == DLE) {
      char c = 0;
      if ((rc = CM_devreadbyte(ctx, &c)) != 0) return rc;
      if (c != DLE) cvp_record_trace_code(ctx, c);
      if (c == ETX) return 0;
      if (c == refused) now = PBX_REFUSED;
      else if (c == accepted) now = PBX_ACCEPTED;
      else if (c == 'H' || c == 'h' || c == 'b' || c == busy || c == 'd') now = PBX_BUSY;
      else if (c == 'q' || c == 's') now = CVP_watchreport(w, GetTickCount());
    }
    if (!now && !stopped && GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) now = PBX_TIMEOUT;
    if (now) {
      *verdict = now;
      if (!stopped && (rc = stop(ctx)) != 0) return rc;
      stopped = true;
    }
  }
}

ULERROR CVP_devcallprogress(HULINFO ctx, SHORT seconds, WORD* status) {
  UL_errdebugstring(ctx, "wline ", "AT#VRD");
  ULERROR rc = CM_sendcommand(ctx, "AT#VRD");
  if (!rc) {
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
    if (!rc && !found) rc = CVPERR_RECNOCONNECT;
  }
  if (!rc) {
    UL_errdebugstring(ctx, "done ", "AT#VRD");
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
    CM_readpos = static_cast<SHORT>(pos < 0 ? CM_where : pos + 9);
    rc = vp::port(ctx, 57600, CM_FLOWNONE);
  }
  CVPWATCH w{};
  SHORT verdict = PBX_TIMEOUT;
  // the chip's letters: E the '*' key, F the '#' key, e the busy tone
  if (!rc) rc = CVP_watchstream(ctx, seconds, 'E', 'F', 'e', CVP_stoprecord, &w, &verdict);
  if (rc) {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    vp::port(ctx, 19200, CM_FLOWNONE);
    return rc;
  }
  rc = vp::port(ctx, 19200, CM_FLOWNONE);
  for (SHORT i = 0; i < w.count; ++i) UL_errdebuglong(ctx, "time=", w.gaps[i]);
  *status = static_cast<WORD>(verdict);
  return rc;
}

ULERROR CVP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  CM_sendlongcommand(ctx, "AT#VCL=1", 2);
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 7);
  if (!rc) rc = CM_sendlongcommand(ctx, "AT#VSST=10", 2);
  if (!rc) rc = CM_sendlongcommand(ctx, "AT#VSQT=10", 2);
  if (!rc) {
    char text[CM_MAXCOMMAND + 2];
    std::snprintf(text, sizeof text, "ATDT!,%s;", number);
    UL_errdebugstring(ctx, "DIAL = ", text);
    rc = CM_sendlongcommand(ctx, text, 15);
  }
  WORD verdict = PBX_TIMEOUT;
  if (!rc) rc = CVP_devcallprogress(ctx, seconds, &verdict);
  if (!rc) {
    UL_errdebugint(ctx, "pbxstatus=", static_cast<SHORT>(verdict));
    *status = verdict;
    if (verdict == PBX_ANSWERED || verdict == PBX_SILENT || verdict == PBX_ACCEPTED) {
      rc = CM_sendcommandok(ctx, "ATH");
    } else {
      CM_sendlongcommand(ctx, "AT", 2);
      rc = CM_sendlongcommand(ctx, OM_global.NUMHOOKFLASH ? "ATDT!,!;" : "ATDT!;", 15);
    }
  }
  CM_sendlongcommand(ctx, "AT#VSST=60", 2);
  CM_sendlongcommand(ctx, "AT#VSQT=60", 2);
  return rc;
}

// The number dialled, then the line recorded into a scratch file in the
// temporary folder until the called side is silent, busy or keys; the file goes afterwards.
ULERROR CVP_devdial(HULINFO ctx, SHORT tone, const char* number) {
  ULERROR rc = VP_sendvoicedial(ctx, tone, number);
  if (rc) return rc;
  char scratch[UL_PATHSIZE] = {};
  if ((rc = VP_scratchname(ctx, scratch, sizeof scratch)) != 0) return rc;
  char key[2] = {};
  rc = CVP_devrecordfile(ctx, scratch, key);
  UL_remove(scratch);
  return rc;
}

// The reply to a dial (60 s): 0 for OK, else the dial's error, the line
// hung up and taken again. (Nothing calls it: the transfer and the dial
// wait for OK themselves.)
ULERROR CVP_devdialresult(HULINFO ctx) {
  static const CMREPLY kReplies[13] = {"OK\r\n",      "CONNECT\r\n", "RING\r\n",     "NO CARRIER\r\n", "ERROR\r\n",
                                       "1200\r\n",    "2400\r\n",    "4800\r\n",     "9600\r\n",       "19200\r\n",
                                       "DIALTONE\r\n", "BUSY\r\n",   "NOANSWER\r\n"};
  static const ULERROR kResults[13] = {0,
                                       CMERR_DIALCONNECT,
                                       CMERR_DIALRING,
                                       CMERR_DIALNOCARRIER,
                                       CMERR_DIALERROR,
                                       CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX,
                                       CMERR_DIALNOTFAX,
                                       CMERR_DIALTONE,
                                       CMERR_BUSY,
                                       CMERR_NOANSWER};
  SHORT which = CM_NOREPLY;
  ULERROR rc = CM_waitforreply(ctx, kReplies, 13, 60, &which);
  UL_errdebugint(ctx, "which = ", which);
  if (!rc) rc = which >= 0 && which < 13 ? kResults[which] : CMERR_DIAL;
  if (!rc) {
    if (OM_global.DEBUG > 1) UL_errdebugstring(ctx, "buf = ", CM_buffer);
    return 0;
  }
  CM_dumpbuffer(ctx);
  CM_sendcommandok(ctx, "ATH");
  CVP_devswitch(ctx, 0);
  return rc;
}

ULERROR CVP_devbeepdtmf(HULINFO ctx, const char* digits) {
  return vp::each_digit(ctx, digits, [ctx](char digit) {
    if (cvp_record_model12()) {
      // The telephone path is opened ("AT#VPH" answers CONNECT) and closed
      // again before the digit.
      ULERROR rc = CM_sendcommand(ctx, "AT#VPH");
      if (rc) return rc;
      SHORT found = 0;
      if ((rc = CM_match(ctx, "CONNECT", 5, &found)) != 0) return rc;
      if (!found) return ULERROR{CVPERR_EMUNOPHONE};
      if ((rc = CM_devwrite(ctx, "\x10\x03", 2)) != 0) return rc;
      if ((rc = CM_match(ctx, "OK\r\n", 5, &found)) != 0) return rc;
      if (!found) UL_errdebug(ctx, "not ok");
    }
    return vp::command(ctx, "ATDT%c;", digit);
  });
}

ULERROR CVP_devsetsilencedetect(HULINFO ctx, SHORT on) {
  CM_sendlongcommand(ctx, on ? "AT#VSST=25" : "AT#VSST=60", 2);
  CM_sendlongcommand(ctx, on ? "AT#VSQT=25" : "AT#VSQT=0", 2);
  return 0;
}

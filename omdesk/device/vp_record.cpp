// The record engine of the AT# families: a message from the line into a
// voice file in voice receive mode, the DLE shielding removed, ended by a
// touch-tone, busy or dial tone, silence, a fax or data tone, the time limit
// or the user; a recording that ended on silence loses its silent tail.
#include "vpvoice.h"
#include "vpdle.h"
#include "vpfamily.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "vpvoicefile.h"

#include <cstring>

namespace {

constexpr WORD kVpRecordBlock = 2048;

// The output: a voice file (plain or WAVE form), or family 3's 8-bit wave
// file with WAVESUPPORT.
struct Output {
  VOICEFILE voice{};
  WAVEFILE wave{};
  bool utilwave = false;
  bool open = false;
};

struct Recording {
  BYTE* buffer = nullptr;
  WORD held = 0;
  bool ended = false;
  bool stopping = false;
  bool toolong = false;
  LONG trimms = 0;  // ms of tail to cut, 0 none
  char event = 0;
};

ULERROR stop_once(HULINFO ctx, const VPFAMILY& f, Recording* r) {
  if (r->stopping) return 0;
  r->stopping = true;
  return f.recstop(ctx);
}

ULERROR open_output(HULINFO ctx, const VPFAMILY& f, const char* file, Output* out) {
  SHORT bits = OM_global.BITSPERSAMPLE;
  ULERROR rc = 0;
  if (f.family == 3 && OM_global.WAVESUPPORT) {
    out->utilwave = true;
    out->wave.bitspersample = 8;
    out->wave.formattag = 1;
    out->wave.samplespersec = 7200;
    rc = UL_wfwriteopen(ctx, file, &out->wave);
  } else {
    out->voice.bits = bits;
    out->voice.wave = f.family != 3 && bits > 4 ? 1 : 0;
    rc = LV_writefileopen(ctx, file, &out->voice);
  }
  if (!rc) out->open = true;
  UL_errdebugint(ctx, "bitspersample = ", out->utilwave ? 8 : bits);
  return rc;
}

ULERROR write_held(HULINFO ctx, Output* out, Recording* r) {
  if (!r->held) return 0;
  ULERROR rc = out->utilwave ? UL_wfwritedata(ctx, &out->wave, r->buffer, r->held)
                             : LV_writefile(ctx, &out->voice, r->buffer, r->held);
  r->held = 0;
  return rc;
}

void close_output(HULINFO ctx, Output* out) {
  if (!out->open) return;
  if (out->utilwave)
    UL_wfwriteclose(ctx, &out->wave);
  else
    LV_writefileclose(ctx, &out->voice);
  out->open = false;
}

// What an event code after DLE does; an error ends the recording.
ULERROR take_event(HULINFO ctx, const VPFAMILY& f, char c, Recording* r) {
  switch (c) {
    case ETX:
      r->ended = true;
      return 0;
    case DLE:
      r->buffer[r->held++] = static_cast<BYTE>(DLE);
      return 0;
    case '#': case '*': case 'b': case 'd': case 'h':
      r->event = c == 'd' && f.family != 9 ? 'b' : c;
      if (f.family == 8) r->trimms = 500;
      return stop_once(ctx, f, r);
    case 'q': case 's':
      r->event = c;
      r->trimms = 5000;
      return stop_once(ctx, f, r);
    case 'c': case 'e': case 't':
      stop_once(ctx, f, r);
      CM_devpurge(ctx);
      return c == 'c' ? VPERR_FAXTONE : c == 'e' ? VPERR_DATATONE : VPERR_USERABORT;
    default:
      return 0;
  }
}

ULERROR read_one(HULINFO ctx, const VPFAMILY& f, Recording* r) {
  char b = 0;
  ULERROR rc = CM_devreadbyte(ctx, &b);
  if (rc) return rc;
  if (b != DLE) {
    r->buffer[r->held++] = static_cast<BYTE>(b);
    return 0;
  }
  char c = 0;
  rc = CM_devreadbyte(ctx, &c);
  if (rc) return rc;
  if (c != DLE) {
    bool secret = VP_dtmfsecret && ((c >= '0' && c <= '9') || c == '#' || c == '*');
    char text[2] = {secret ? '*' : c, 0};
    UL_errdebugstring(ctx, "DLE = ", text);
  }
  if (c == 0 || (c != DLE && c != ETX && std::strchr(VP_voiceparm.DETECTRECORDMASK, c))) return 0;
  return take_event(ctx, f, c, r);
}

ULERROR read_loop(HULINFO ctx, const VPFAMILY& f, Output* out, Recording* r, DWORD limit) {
  DWORD start = GetTickCount();
  while (!r->ended) {
    ULERROR rc = read_one(ctx, f, r);
    if (rc) return rc;
    if (r->held < kVpRecordBlock) continue;
    rc = write_held(ctx, out, r);
    if (!rc) rc = f.reccancelcheck(ctx);
    if (rc) return rc;
    if (!r->toolong && GetTickCount() - start > limit) {
      UL_errdebug(ctx, "message too long");
      r->toolong = true;
      rc = stop_once(ctx, f, r);
      if (rc) return rc;
    }
  }
  return 0;
}

// The silent tail of a voice file (never its header) is cut off.
ULERROR trim_tail(HULINFO ctx, const VPFAMILY& f, Output* out, const Recording& r) {
  if (!r.trimms || out->utilwave || out->voice.wave || !out->voice.file) return 0;
  LONG length = UL_lseek(out->voice.file, 0, 2);
  LONG bits = out->voice.bits > 0 ? out->voice.bits : 2;
  LONG silence = f.family == 8 ? bits * static_cast<LONG>(VP_devdata.samplerate) * r.trimms / 8000
                               : bits * static_cast<LONG>(VP_devdata.samplerate) * 5 / 8;
  UL_errdebuglong(ctx, "filelength=", length);
  UL_errdebuglong(ctx, "sillength=", silence);
  LONG keep = length - silence < VP_HEADERLEN ? VP_HEADERLEN : length - silence;
  if (length < 0 || UL_chsize(ctx, out->voice.file, keep)) {
    UL_errdebug(ctx, f.chsize);
    return VPERR_SYSTEM;
  }
  return 0;
}

ULERROR start_receive(HULINFO ctx, const VPFAMILY& f) {
  SHORT bits = OM_global.BITSPERSAMPLE;
  ULERROR rc = bits != 2 ? f.setbpsrate(ctx, bits, CM_FLOWNONE) : 0;
  if (rc) return rc;
  f.lvbegin(ctx, bits);
  if (f.family == 8 || !OM_global.COUNTRYPARM[CM_PARMNOBEEP]) {
    rc = f.beep(ctx);
    if (rc) return rc;
  }
  rc = CM_sendcommand(ctx, "AT#VRX");
  if (rc) return rc;
  if (f.family != 8) UL_errdebugstring(ctx, f.family == 3 ? "after " : "done ", "AT#VRX");
  // Audio that came with the reply belongs to the recording.
  return VP_receiveconnect(ctx, VPERR_RECNOCONNECT);
}

ULERROR finish(HULINFO ctx, const VPFAMILY& f, Output* out, Recording* r) {
  UL_errdebugint(ctx, "endprocess= ", r->ended ? 1 : 0);
  ULERROR rc = write_held(ctx, out, r);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, "VCON\r\n", 5, &found);
  if (!rc && !found) rc = VPERR_RECNOVCON;
  if (!rc && r->toolong) rc = VPERR_RECTOOLONG;
  f.stopaction(ctx);
  f.lvend(ctx);
  if (rc) return rc;
  return trim_tail(ctx, f, out, *r);
}

ULERROR record(HULINFO ctx, const VPFAMILY& f, const char* file, char* event) {
  event[0] = 0;
  LONG seconds = OM_global.MAXRECORDTIME;
  if (f.family != 8 && OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT] && OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT] < seconds) seconds = OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT];
  DWORD limit = static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, kVpRecordBlock + 2, &p) || !p) return VPERR_SYSTEM;
  Recording r;
  r.buffer = static_cast<BYTE*>(p);
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  Output out;
  ULERROR rc = open_output(ctx, f, file, &out);
  if (!rc) rc = start_receive(ctx, f);
  if (!rc) rc = read_loop(ctx, f, &out, &r, limit);
  if (!rc) {
    rc = finish(ctx, f, &out, &r);
  } else {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    f.stopaction(ctx);
    f.lvend(ctx);
  }
  if (r.event) event[0] = r.event, event[1] = 0;
  close_output(ctx, &out);
  UL_free(mem);
  return rc;
}

}  // namespace

ULERROR VP_receiveconnect(HULINFO ctx, ULERROR missing) {
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
  if (rc) return rc;
  if (!found) return missing;
  SHORT pos = -1;
  CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  CM_readpos = static_cast<SHORT>(pos + 9);
  return 0;
}

ULERROR RVP_devrecfile(HULINFO ctx, const char* file, char* stop) { return record(ctx, VP_family3, file, stop); }
ULERROR UP_devrecfile(HULINFO ctx, const char* file, char* stop) { return record(ctx, VP_family8, file, stop); }
ULERROR PP_devrecfile(HULINFO ctx, const char* file, char* stop) { return record(ctx, VP_family9, file, stop); }

namespace {

ULERROR rec_stop(HULINFO ctx) {
  CM_devsetxon(ctx, 1);
  ULERROR rc = CM_devpurgeoutput(ctx);
  return rc ? rc : CM_sendbytes(ctx, "A", 1);
}

// The status window's cancel while recording: the modem stopped, then a short
// wait for its VCON. Family 3 answers the window's own code (13000, or 47108
// for its speaker-phone button), families 8 and 9 always 47103.
ULERROR rec_cancel(HULINFO ctx, ULERROR (*stop)(HULINFO), ULERROR answer) {
  ULERROR rc = CM_abortpoll(ctx, 0);
  if (!rc) return 0;
  UL_errdebug(ctx, "user cancel operation");
  ULERROR stopped = stop(ctx);
  if (stopped) return stopped;
  SHORT found = 0;
  CM_match(ctx, "VCON\r\n", 5, &found);
  return answer ? answer : rc;
}

}  // namespace

ULERROR RVP_recstop(HULINFO ctx) { return rec_stop(ctx); }
ULERROR UP_recstop(HULINFO ctx) { return rec_stop(ctx); }
ULERROR PP_recstop(HULINFO ctx) {
  ULERROR rc = rec_stop(ctx);
  SHORT found = 0;
  CM_match(ctx, "VCON\r\n", 5, &found);
  return rc;
}

ULERROR RVP_reccancelcheck(HULINFO ctx) { return rec_cancel(ctx, RVP_recstop, 0); }
ULERROR UP_reccancelcheck(HULINFO ctx) { return rec_cancel(ctx, UP_recstop, 47103); }
ULERROR PP_reccancelcheck(HULINFO ctx) { return rec_cancel(ctx, PP_recstop, 47103); }

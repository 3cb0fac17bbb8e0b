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
#include "vprecord.h"

#include <cstring>

namespace {

// The output: a voice file (plain or WAVE form), or family 3's 8-bit wave
// file with WAVESUPPORT.
struct Output {
  VOICEFILE voice{};
  WAVEFILE wave{};
  bool utilwave = false;
  bool open = false;
};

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

ULERROR write_held(HULINFO ctx, VPRECSTATE* s) {
  Output* out = static_cast<Output*>(s->out);
  return out->utilwave ? UL_wfwritedata(ctx, &out->wave, s->buffer, s->held)
                       : LV_writefile(ctx, &out->voice, s->buffer, s->held);
}

void close_output(HULINFO ctx, Output* out) {
  if (!out->open) return;
  if (out->utilwave)
    UL_wfwriteclose(ctx, &out->wave);
  else
    LV_writefileclose(ctx, &out->voice);
  out->open = false;
}

const VPFAMILY& family_of(const VPRECSTATE* s) { return *static_cast<const VPFAMILY*>(s->family); }

ULERROR rec_stop_step(HULINFO ctx, VPRECSTATE* s, char) { return family_of(s).recstop(ctx); }

// What an event code after DLE does; an error ends the recording.
ULERROR at_take_event(HULINFO ctx, VPRECSTATE* s, char c) {
  const VPFAMILY& f = family_of(s);
  switch (c) {
    case '#': case '*': case 'b': case 'd': case 'h':
      s->key = c == 'd' && f.family != 9 ? 'b' : c;
      if (f.family == 8) s->cutms = 500;
      return VP_recordstop(ctx, s, c);
    case 'q': case 's':
      s->key = c;
      s->cutms = 5000;
      return VP_recordstop(ctx, s, c);
    case 'c': case 'e': case 't':
      VP_recordstop(ctx, s, c);
      CM_devpurge(ctx);
      return c == 'c' ? VPERR_FAXTONE : c == 'e' ? VPERR_DATATONE : VPERR_USERABORT;
    default:
      return 0;
  }
}

// The AT# families' row: the modem's codes as they come, the masked ones
// silent, the keys hidden in traces; the cancel, then the time limit after
// each 2048 bytes; the stop ("A" or the family's) goes out once, and the
// stream is read on to its DLE ETX.
VPRECORD row_of(const VPFAMILY& f) {
  return VPRECORD{.block = 2048, .skip = 0, .afterblock = "wcl", .pollevery = 0, .polloffset = 0,
                  .limitatpass = false, .nolimitzero = false, .limitends = false, .limitafterstop = true,
                  .localtrace = false, .userends = false, .stoponce = true, .dropdle = false, .mask = true, .masktrace = nullptr,
                  .masktracecode = false, .trace = true, .tracedebug = false, .secret = vp::kSecretKeys,
                  .notrace = nullptr, .etxtext = nullptr, .etxquiet = false, .tracedle = false, .vcode = nullptr,
                  .vcodetrace = false, .code = nullptr, .write = write_held, .event = at_take_event,
                  .stop = rec_stop_step, .cancel = f.reccancelcheck};
}

// The silent tail of a voice file (never its header) is cut off.
ULERROR trim_tail(HULINFO ctx, const VPFAMILY& f, Output* out, LONG trimms) {
  if (!trimms || out->utilwave || out->voice.wave || !out->voice.file) return 0;
  LONG length = UL_lseek(out->voice.file, 0, 2);
  LONG bits = out->voice.bits > 0 ? out->voice.bits : 2;
  LONG silence = f.family == 8 ? bits * static_cast<LONG>(VP_devdata.samplerate) * trimms / 8000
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
  // Audio that came with the reply belongs to the recording.
  const char* trace = f.family == 8 ? nullptr : f.family == 3 ? "after " : "done ";
  return VP_recordconnect(ctx, "AT#VRX", trace, 5, VPERR_RECNOCONNECT);
}

// A recording that failed leaves what the modem sent in the trace and
// nothing of it in the port.
void drop_input(HULINFO ctx) {
  CM_dumpbuffer(ctx);
  CM_devpurge(ctx);
}

ULERROR finish(HULINFO ctx, const VPFAMILY& f, Output* out, VPRECSTATE* s) {
  ULERROR rc = VP_recordend(ctx, s, s->ended, "VCON\r\n", 5, VPERR_RECNOVCON);
  if (!rc && s->toolong) rc = VPERR_RECTOOLONG;
  if (rc) drop_input(ctx);
  f.stopaction(ctx);
  f.lvend(ctx);
  if (rc) return rc;
  rc = trim_tail(ctx, f, out, s->cutms);
  if (rc) drop_input(ctx);
  return rc;
}

ULERROR record(HULINFO ctx, const VPFAMILY& f, const char* file, char* event) {
  event[0] = 0;
  LONG seconds = OM_global.MAXRECORDTIME;
  if (f.family != 8 && OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT] && OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT] < seconds) seconds = OM_global.COUNTRYPARM[CM_PARMRECORDLIMIT];
  const VPRECORD row = row_of(f);
  VPRECBUFFER buffer(row.block);
  if (!buffer.data) return VPERR_SYSTEM;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  Output out;
  VPRECSTATE s;
  ULERROR rc = open_output(ctx, f, file, &out);
  if (!rc) rc = start_receive(ctx, f);
  VP_recordbegin(&s, row, buffer.data, &out, seconds);
  s.family = &f;
  if (!rc) rc = VP_recordread(ctx, &s);
  if (!rc) {
    rc = finish(ctx, f, &out, &s);
  } else {
    drop_input(ctx);
    f.stopaction(ctx);
    f.lvend(ctx);
  }
  if (s.key) event[0] = s.key, event[1] = 0;
  close_output(ctx, &out);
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

// Message recording of the IS-101 families 7 (AVP_) and 10 (XP_): after a
// beep the modem records ("AT+VRX") and the voice bytes, with its DLE
// events mixed in, are read from the port into a voice file (family 7) or
// an 8-bit WAVE file (family 10) until a key, silence, a hang-up, a tone,
// the handset, the time limit or the user ends it; the silent or tone tail
// is cut off and blank messages are deleted. Family 11 records through the
// sound card's wave device (vp_is101wave.cpp).
#include "vpis101.h"
#include "vpdle.h"
#include "vpis101fam.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include "ul_wave.h"

#include <cstdio>
#include <cstring>

namespace {

struct Is101recordOutput {
  F f;
  HANDLE file = 0;         // family 7's voice file
  WAVEFILE wave{};         // family 10's WAVE file
  bool open = false;
  char name[VP_FILENAMELEN] = {};
};

ULERROR record_stop(HULINFO ctx) {
  ULERROR rc = CM_devpurgeoutput(ctx);
  return rc ? rc : CM_sendbytes(ctx, "\x10!\x10!", 4);
}

// The stop sequence on its way out before the port is purged and reset
// (at most 500 ms).
void stop_and_drain(HULINFO ctx) {
  if (record_stop(ctx)) return;
  const DWORD start = GetTickCount();
  SHORT pending = 1;
  for (DWORD spent = 0; CM_devtxpending(ctx, &pending) == 0 && pending > 0 && spent < 500; spent = GetTickCount() - start)
    if (CM_devwaitsent(ctx, static_cast<LONG>(500 - spent))) return;
}

ULERROR setup_record(HULINFO ctx, F f, SHORT bits) {
  UL_errdebugint(ctx, "VP_devsetuprecord bps=", bits);
  char volume[24];
  std::snprintf(volume, sizeof volume, "AT+VGR=%d", f.family == 10 ? OM_global.LINERECORDVOLUME * 10 / 100 + 121 : 128);
  const char* flo = CM_flowmode == CM_FLOWXONXOFF ? "AT+FLO=1" : "AT+FLO=2";
  const char* steps[] = {"AT+FCLASS=8", volume, "AT+VSD=128,50", f.flo ? flo : nullptr, f.flo ? f.vsm : nullptr};
  for (const char* step : steps) {
    if (!step) continue;
    ULERROR rc = CM_sendcommandok(ctx, step);
    if (rc) return rc;
    UL_errdebugstring(ctx, "after ", step);
  }
  return 0;
}

ULERROR is101record_open_output(HULINFO ctx, Is101recordOutput* out, const char* file) {
  if (out->f.family == 7) {
    std::snprintf(out->name, sizeof out->name, "%s", file);
    ULERROR rc = UL_createfile(ctx, out->name, UL_OPEN_SHARED, &out->file);
    if (rc) return rc;
    out->open = true;
    return UL_write(out->file, VP_devdata.voicehdr, VP_HEADERLEN) == VP_HEADERLEN ? 0 : ULERR_WRITE;
  }
  // The name with everything from its last '.' replaced by ".WAV".
  std::snprintf(out->name, sizeof out->name, "%s", file);
  char* dot = std::strrchr(out->name, '.');
  char* slash = std::strrchr(out->name, '\\');
  if (dot && (!slash || dot > slash)) *dot = 0;
  if (std::strlen(out->name) + 4 >= sizeof out->name) return VPERR_BADINPUT;
  std::strcat(out->name, ".WAV");
  out->wave.bitspersample = 8;
  out->wave.formattag = 1;
  out->wave.samplespersec = 8000;
  ULERROR rc = UL_wfwriteopen(ctx, out->name, &out->wave);
  if (!rc) out->open = true;
  return rc;
}

ULERROR is101record_write_held(HULINFO ctx, VPRECSTATE* s) {
  Is101recordOutput* out = static_cast<Is101recordOutput*>(s->out);
  if (out->f.family == 7) return UL_write(out->file, s->buffer, s->held) == s->held ? 0 : ULERR_WRITE;
  return UL_wfwritedata(ctx, &out->wave, s->buffer, s->held);
}

void is101record_close_output(HULINFO ctx, Is101recordOutput* out) {
  if (!out->open) return;
  if (out->f.family == 7) UL_closefile(ctx, out->file);
  else UL_wfwriteclose(ctx, &out->wave);
  out->open = false;
}

void delete_output(HULINFO ctx, Is101recordOutput* out) {
  is101record_close_output(ctx, out);
  UL_remove(out->name);
}

// One stop event: the stop sequence, family 10's wait for the modem's OK.
ULERROR is101record_stop_event(HULINFO ctx, VPRECSTATE* r, char key, LONG cut7, LONG cut10, char code) {
  F f = static_cast<Is101recordOutput*>(r->out)->f;
  ULERROR rc = VP_recordstop(ctx, r, code);
  if (rc) return rc;
  if (f.family == 10) {
    if (code == 'q' || code == 's') UL_errdebug(ctx, "after can");
    SHORT found = 0;
    rc = CM_match(ctx, "OK\r\n", 3, &found);
    if (rc) return rc;
    if (!found) CM_dumpbuffer(ctx);
  }
  r->ended = true;
  r->key = key;
  r->cutms = f.family == 7 ? cut7 : cut10;
  return 0;
}

// An event after the time limit stopped the modem changes nothing.
ULERROR is101record_take_event(HULINFO ctx, VPRECSTATE* r, char c) {
  if (r->toolong) return 0;
  switch (c) {
    case '#': case '*': case 'h': return is101record_stop_event(ctx, r, c, 0, 500, c);
    case 'H': return is101record_stop_event(ctx, r, 'b', 0, 500, c);
    case 'q': case 's': return is101record_stop_event(ctx, r, 'b', 5000, 5000, c);
    case 'b': case 'I': case 'L': case 'd': return is101record_stop_event(ctx, r, 'b', 4000, 500, c);
    case 'D': case 'e': case 'c': {
      ULERROR rc = is101record_stop_event(ctx, r, 0, 0, 0, c);
      r->key = 0;
      r->result = c == 'c' ? VPERR_FAXTONE : VPERR_DATATONE;
      return rc;
    }
    default: return 0;
  }
}

ULERROR cancel_check(HULINFO ctx) {
  if (!CM_abortpoll(ctx, 0)) return 0;
  UL_errdebug(ctx, "user cancel operation");
  ULERROR rc = record_stop(ctx);
  if (rc) return rc;
  SHORT found = 0;
  CM_match(ctx, "VCON\r\n", 5, &found);
  return VPERR_CANCELLED;
}

ULERROR is101record_stop(HULINFO ctx, VPRECSTATE*, char) { return record_stop(ctx); }

// The modem's codes as they come (family 10 traces a doubled DLE), the
// masked ones traced; after each 8192 bytes the cancel, then the time
// limit; the stop sequence goes out at every stop, and the stream is read
// on to its DLE ETX.
constexpr VPRECORD is101record_row(bool tracedle) {
  return VPRECORD{.block = 8192, .skip = 0, .afterblock = "wcl", .pollevery = 0, .polloffset = 0,
                  .limitatpass = false, .nolimitzero = false, .limitends = false, .limitafterstop = true,
                  .localtrace = false, .userends = false, .stoponce = false, .dropdle = false, .mask = true,
                  .masktrace = "rec masking out ", .masktracecode = true, .trace = true, .tracedebug = false,
                  .secret = vp::kSecretKeys, .notrace = nullptr, .etxtext = nullptr, .etxquiet = false,
                  .tracedle = tracedle, .vcode = nullptr, .vcodetrace = false, .code = nullptr,
                  .write = is101record_write_held, .event = is101record_take_event, .stop = is101record_stop,
                  .cancel = cancel_check};
}
constexpr VPRECORD kIs101record7 = is101record_row(false);
constexpr VPRECORD kIs101record10 = is101record_row(true);

// Family 7: a message ended by silence, a hang-up or a tone loses its tail,
// or goes when it is shorter than 5 seconds.
ULERROR finish7(HULINFO ctx, Is101recordOutput* out, VPRECSTATE* r) {
  UL_errdebugint(ctx, "checkdelete=", r->cutms ? static_cast<int>(r->cutms) : r->result);
  if (!r->cutms && !r->result) return 0;
  const LONG persecond = VP_devdata.defbits * static_cast<LONG>(VP_devdata.samplerate) / 8;
  const LONG length = UL_lseek(out->file, 0, 2);
  const LONG seconds = persecond > 0 ? length / persecond : 0;
  UL_errdebuglong(ctx, "filesize    =", length);
  UL_errdebuglong(ctx, "fileduration=", seconds);
  if (seconds < 5 || r->result) {
    UL_errdebug(ctx, "   deleting blank msg");
    delete_output(ctx, out);
    return r->result ? r->result : VPERR_BLANKSHORT;
  }
  const LONG cut = persecond * (r->cutms / 1000);
  UL_errdebuglong(ctx, "delete length=", cut);
  const LONG keep = length - cut < VP_HEADERLEN ? VP_HEADERLEN : length - cut;
  if (length < 0 || UL_chsize(ctx, out->file, keep)) {
    UL_errdebug(ctx, "SVP_devrecfile-cannot chsize");
    return VPERR_SYSTEM;
  }
  return 0;
}

// Family 10: a tone deletes the message; every other event cuts its tail,
// and a message that would keep under 100 bytes goes.
ULERROR finish10(HULINFO ctx, Is101recordOutput* out, VPRECSTATE* r) {
  if (r->result) {
    delete_output(ctx, out);
    return r->result;
  }
  if (!r->cutms) return 0;
  LONG pos = 0;
  ULERROR rc = UL_wfchangefilepos(ctx, &out->wave, 0, 2, &pos);
  UL_errdebuglong(ctx, "newpos=", pos);
  const LONG cut = r->cutms * (8 * static_cast<LONG>(VP_devdata.samplerate) / 8) / 1000;
  UL_errdebuglong(ctx, "rewind bytes=", cut);
  if (!rc) rc = UL_wfchangefilepos(ctx, &out->wave, -cut, 2, &pos);
  if (rc || pos < 100) {
    delete_output(ctx, out);
    return VPERR_BLANKCUT;
  }
  return 0;
}

// The port while the message streams in: its bytes are the caller's sound,
// and a port that took 11h and 13h as XON/XOFF would drop them from the
// message (and hold its own output, the stop sequence with it). Family 10
// takes the voice speed without flow control; family 7 keeps its speed and
// leaves XON/XOFF off until the stream is over.
struct Is101recordPort {
  LONG speed = 0;
  bool xonxoff = false;  // family 7: switched off for the stream
};

ULERROR is101record_stream_port(HULINFO ctx, F f, Is101recordPort* port) {
  if (f.family == 10) return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  SHORT flow = CM_FLOWNONE;
  ULERROR rc = CM_devgetcommparm(ctx, &port->speed, &flow);
  if (rc || flow != CM_FLOWXONXOFF) return rc;
  port->xonxoff = true;
  return vp::port(ctx, port->speed, CM_FLOWNONE);
}

// Family 7 gets its flow control back (a play is paced by the modem's
// XON/XOFF again); family 10 the command speed with its flow setting.
ULERROR is101record_restore_port(HULINFO ctx, F f, const Is101recordPort& port) {
  if (f.family == 10) return XP_setcommandspeed(ctx);
  ULERROR rc = CM_devpurge(ctx);
  if (!rc && port.xonxoff) rc = vp::port(ctx, port.speed, CM_FLOWXONXOFF);
  return rc;
}

ULERROR is101record_start(HULINFO ctx, F f, Is101recordOutput* out, const char* file, Is101recordPort* port) {
  ULERROR rc = is101record_open_output(ctx, out, file);
  if (!rc) rc = setup_record(ctx, f, OM_global.BITSPERSAMPLE);
  if (!rc) rc = VP_devbeep(ctx);
  if (!rc) rc = is101record_stream_port(ctx, f, port);
  if (!rc) rc = VP_recordconnect(ctx, "AT+VRX", "after ", 5, VPERR_RECNOCONNECT);
  return rc;
}

ULERROR is101record_record(HULINFO ctx, F f, const char* file, char* stop) {
  const VPRECORD& row = f.family == 7 ? kIs101record7 : kIs101record10;
  VPRECBUFFER buffer(row.block);
  if (!buffer.data) return VPERR_SYSTEM;
  stop[0] = 0;
  UL_errdebugstring(ctx, f.family == 7 ? "VP_recordfile = " : "XP_devrecordfile = ", file);
  if (f.family == 7) UL_errdebugint(ctx, "bitspersample = ", OM_global.BITSPERSAMPLE);
  Is101recordOutput out{f};
  Is101recordPort port;
  ULERROR rc = is101record_start(ctx, f, &out, file, &port);
  VPRECSTATE r;
  VP_recordbegin(&r, row, buffer.data, &out, OM_global.MAXRECORDTIME);
  if (!rc) rc = VP_recordread(ctx, &r);
  if (!rc) rc = VP_recordend(ctx, &r, r.ended, "OK\r\n", 5, VPERR_RECNOVCON);
  if (!rc && r.toolong) rc = VPERR_RECTOOLONG;
  if (!rc) {
    if (r.key) stop[0] = r.key, stop[1] = 0;
    rc = f.family == 7 ? finish7(ctx, &out, &r) : finish10(ctx, &out, &r);
    is101record_restore_port(ctx, f, port);
  } else {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    stop_and_drain(ctx);
    is101record_restore_port(ctx, f, port);
  }
  is101record_close_output(ctx, &out);
  return rc;
}

}  // namespace

ULERROR AVP_devrecordfile(HULINFO ctx, const char* file, char* stop) { return is101record_record(ctx, f7, file, stop); }
ULERROR XP_devrecordfile(HULINFO ctx, const char* file, char* stop) { return is101record_record(ctx, f10, file, stop); }
ULERROR AVP_devsetuprecord(HULINFO ctx, SHORT bits) { return setup_record(ctx, f7, bits); }
ULERROR XP_devsetuprecord(HULINFO ctx, SHORT bits) { return setup_record(ctx, f10, bits); }
ULERROR XA_devsetuprecord(HULINFO ctx, SHORT bits) { return setup_record(ctx, VP_is101family11, bits); }
ULERROR AVP_devrecordstop(HULINFO ctx) { return record_stop(ctx); }
void VP_is101stopanddrain(HULINFO ctx) { stop_and_drain(ctx); }
ULERROR XP_devrecordstop(HULINFO ctx) { return record_stop(ctx); }
ULERROR XA_devrecordstop(HULINFO ctx) { return record_stop(ctx); }
ULERROR AVP_devcheckrecordcancel(HULINFO ctx) { return cancel_check(ctx); }
ULERROR XP_devcheckrecordcancel(HULINFO ctx) { return cancel_check(ctx); }
ULERROR XA_devcheckrecordcancel(HULINFO ctx) { return cancel_check(ctx); }

// The Cirrus family's local voice (voice files played and recorded on the
// handset, the speaker or the microphone, driven by the dialog's buttons)
// and its sample conversion: model 11's 8-bit unsigned linear samples are
// converted here, 2 and 4 bits go through KOVSB95's ADPCM build.
#include "vpcirrus.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"

#include <cstring>

namespace {

constexpr WORD kCvpLocalPlayBlock = 2048;
constexpr WORD kCvpLocalRecordBlock = 2048;
constexpr SHORT kCvpLocalFull = -1;

bool cvp_local_model12() { return OM_global.VENDOR == VPMODEL_CIRRUS8K; }

// The line command of a local play or recording.
const char* line_command(bool play) {
  const bool device = play ? OM_global.LOCALOUTPUT != 0 : OM_global.LOCALINPUT != 0;
  if (device) return play ? "AT#VLN=16" : "AT#VLN=32";
  if (!OM_global.SWITCHINGDEVICE) return "AT#VLN=2";
  return play ? "AT#VLN=58" : "AT#VLN=56";
}

}  // namespace

ULERROR CVP_lvsetoutput(HULINFO ctx) {
  ULERROR rc = CVP_setvoiceformat(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, line_command(true));
  if (!rc) rc = vp::command(ctx, "AT#VPL=%d", OM_global.PLAYVOLUME * (cvp_local_model12() ? 7 : 10) / 100 + 121);
  return rc;
}

ULERROR CVP_lvsetinput(HULINFO ctx) {
  ULERROR rc = CVP_setvoiceformat(ctx);
  if (!rc) rc = vp::command(ctx, "AT#VRL=%d", OM_global.RECORDVOLUME * 10 / 100 + 121);
  if (!rc) rc = CM_sendcommandok(ctx, line_command(false));
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// The dialog's command, or the keys pressed on the handset (*keys: the
// number so far, or 65535 once the input is complete).
ULERROR CVP_lvcheck(HULINFO ctx, SHORT* keys, SHORT* command) {
  *keys = 0;
  if (ULERROR rc = vp::local_command(ctx, command, "LV_check", true)) return rc;
  if (*command || CM_where == 0) return 0;
  // The handset's keys: '#' completes the input, '*', busy and fax tones
  // are single codes; the play mask is not asked.
  static constexpr vp::EventCode codes[] = {
      {'#', vp::EventKind::hash}, {'*', vp::EventKind::single}, {'b', vp::EventKind::single}, {'c', vp::EventKind::single}};
  static const vp::EventTable table{.codes = codes, .ncodes = 4, .secret = nullptr, .playmask = false};
  return vp::read_events(ctx, table, keys);
}

ULERROR CVP_lvwaitforvcon(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for OK");
  bool late = false;
  const ULERROR rc = vp::wait_reply(ctx, {"OK"}, 20000, CVPERR_CANCELNOOK, [ctx](bool* done) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc || vp::received("OK")) return rc;
    SHORT command = 0;
    LV_getusercommand(ctx, &command);
    if (!command) return rc;
    UL_errdebug(ctx, "got cancel in LV_waitforvcon");
    *done = true;
    return CVP_sendplaycancel(ctx);
  }, &late);
  if (late) UL_errdebug(ctx, "LV_waitforvcon timeout");
  return rc;
}

namespace {

// Whole blocks while the queue has room for two; the handset's keys or the
// dialog's command after each cancel the play.
const vp::PlayRow kCvpLocalRow{.block = kCvpLocalPlayBlock, .minroom = 4096, .halfroom = false, .fixedblock = true,
                               .firstblock = false, .stuck = CVPERR_LOCAL};

ULERROR cvp_local_stream(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, SHORT* user) {
  return vp::stream_file(ctx, kCvpLocalRow, vf, buffer, [&](bool, bool* stop) -> ULERROR {
    SHORT keys = 0;
    if (ULERROR rc = CVP_lvcheck(ctx, &keys, user)) return rc;
    if (*user || keys == kCvpLocalFull) {
      UL_errdebug(ctx, "replay 1");
      UL_errdebug(ctx, "dtmf full");
    } else if (keys > 0) {
      UL_errdebug(ctx, "send blank");
    } else {
      return 0;
    }
    *stop = true;
    return CVP_sendplaycancel(ctx);
  });
}

}  // namespace

ULERROR CVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * kCvpLocalPlayBlock, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  VP_devdata.dtmfcount = 0;
  VP_devdata.dtmfbuf[0] = 0;
  VP_dtmfcurrentpos = 0;
  UL_errdebugstring(ctx, "LV_speakfile = ", file);
  VOICEFILE vf{};
  bool open = false;
  SHORT user = 0;
  ULERROR rc = LV_readfileopen(ctx, file, &vf);
  if (!rc) {
    open = true;
    rc = CVP_lvsetoutput(ctx);
  }
  if (!rc) rc = vp::start_stream(ctx, "AT#VPY", "CONNECT", 5, CVPERR_LOCAL, "cant get CONNECT");
  const bool transmitting = rc == 0;  // the modem takes voice data from here on
  if (!rc) {
    UL_errdebugstring(ctx, "done ", "AT#VPY");
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (!rc) {
    VP_devdata.localbusy = 2;
    VP_devdata.localstart = GetTickCount();
  }
  if (!rc) rc = cvp_local_stream(ctx, &vf, buffer, &user);
  if (!rc) rc = vp::send_wake(ctx, true);
  if (!rc) rc = CVP_lvwaitforvcon(ctx);
  if (rc) {
    UL_errmsg(ctx, "VP_devlocalspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    if (transmitting) vp::close_open_play(ctx, [ctx] { return CVP_sendplaycancel(ctx); });
  }
  if (open) LV_readfileclose(ctx, &vf);
  const ULERROR port = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  UL_free(mem);
  if (rc) return rc;
  *command = static_cast<WORD>(user);
  return port;
}

namespace {

ULERROR cvp_local_stop(HULINFO ctx, VPRECSTATE*, char) { return CVP_stoprecord(ctx); }

// '#', 'h' and 'q' as they come stop the chip (its F for '#' does not: the
// time-out does); the stream is read on to its DLE ETX.
ULERROR cvp_local_event(HULINFO ctx, VPRECSTATE* s, char c) {
  return c == '#' || c == 'h' || c == 'q' ? VP_recordstop(ctx, s, c) : 0;
}

// The time limit before every byte (it ends the read at once), the dialog's
// command after each block; the stop (DLE SUB) goes out once; no trace of
// the codes.
constexpr VPRECORD kCvpLocalRecord = {
    .block = kCvpLocalRecordBlock, .skip = 0, .afterblock = "wu", .pollevery = 0, .polloffset = 0,
    .limitatpass = true, .nolimitzero = false, .limitends = true, .limitafterstop = true, .localtrace = true,
    .userends = false, .stoponce = true, .dropdle = false, .mask = false, .masktrace = nullptr, .masktracecode = false, .trace = false,
    .tracedebug = false, .secret = nullptr, .notrace = nullptr, .etxtext = nullptr, .etxquiet = false,
    .tracedle = false, .vcode = nullptr, .vcodetrace = false, .code = nullptr, .write = VP_recordwritevoice,
    .event = cvp_local_event, .stop = cvp_local_stop, .cancel = nullptr};

// The input set, the file opened, the beep and "AT#VRD" with its CONNECT;
// *switched when the port went to the voice speed.
ULERROR cvp_local_start(HULINFO ctx, const char* file, VOICEFILE* vf, bool* open, bool* switched) {
  ULERROR rc = CVP_lvsetinput(ctx);
  if (rc) return rc;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  vf->wave = 0;
  vf->bits = OM_global.LOCALBITSPERSAMPLE > 0 ? OM_global.LOCALBITSPERSAMPLE : VP_devdata.defbits;
  if ((rc = LV_writefileopen(ctx, file, vf)) != 0) return rc;
  *open = true;
  rc = CVP_devlocalbeep(ctx);
  if (!rc) rc = VP_recordconnect(ctx, "AT#VRD", nullptr, 5, CVPERR_LOCAL);
  if (rc) return rc;
  UL_errdebugstring(ctx, "done ", "AT#VRD");
  rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  *switched = rc == 0;
  return rc;
}

}  // namespace

ULERROR CVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  VPRECBUFFER buffer(kCvpLocalRecord.block);
  if (ULERROR rc = VP_localrecordstart(ctx, buffer, command)) return rc;
  VOICEFILE vf{};
  bool open = false, switched = false;
  ULERROR rc = cvp_local_start(ctx, file, &vf, &open, &switched);
  VPRECSTATE s;
  VP_recordbegin(&s, kCvpLocalRecord, buffer.data, &vf, OM_global.LOCALRECORDTIMEOUT);
  s.command = command;
  if (!rc) {
    UL_showhourglass(ctx, 1);
    SHORT user = 0;
    LV_getusercommand(ctx, &user);
    *command = static_cast<WORD>(user);
    VP_devdata.localstart = s.start;
    rc = VP_recordread(ctx, &s);
  }
  if (!rc) rc = VP_recordend(ctx, &s, s.stopped, "OK\r\n", 5, CVPERR_LOCAL);
  if (rc) {
    UL_errmsg(ctx, "LV_recordfile", rc);
    CM_dumpbuffer(ctx);
  }
  CM_devpurge(ctx);
  if (open) LV_writefileclose(ctx, &vf);
  if (switched || !rc) vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWXONXOFF);
  if (rc) UL_showhourglass(ctx, 1);
  return rc;
}

ULERROR CVP_devlocalresetvoice(HULINFO ctx) {
  ULERROR rc = CVP_devresetvoice(ctx);
  if (rc) UL_errmsg(ctx, "LV_devresetvoice", rc);
  return rc;
}

// ---- sample conversion ----------------------------------------------------

namespace {

// Model 11's 8-bit samples are the family's own conversion; the other bits
// go through KOVSB95.
bool g_owndecode = false;
bool g_ownencode = false;

// Either direction: 8 bits are ours (at the modem's rate, in blocks of
// `ownblock`), the rest KOVSB95's.
ULERROR own_init(HULINFO ctx, bool* own, bool decoding, SHORT bits, WORD* rate, WORD* blocklen, WORD ownblock) {
  *own = bits == 8;
  if (!*own) return CVP_sbinit(ctx, decoding, bits, rate, blocklen);
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = ownblock;
  return 0;
}

}  // namespace

ULERROR CVP_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  return own_init(ctx, &g_owndecode, true, bits, rate, blocklen, 6);
}

ULERROR CVP_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  if (!g_owndecode) return CVP_sbdecode(ctx, modem, count, samples, samplebytes);
  if (count < 0) return VPERR_SYSTEM;
  for (SHORT i = 0; i < count; ++i) {
    const SHORT s = static_cast<SHORT>((static_cast<int>(modem[i]) - 128) * 256);
    std::memcpy(samples + 2 * i, &s, 2);
  }
  *samplebytes = static_cast<WORD>(2 * count);
  return 0;
}

ULERROR CVP_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  return own_init(ctx, &g_ownencode, false, bits, rate, blocklen, 48);
}

ULERROR CVP_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  if (!g_ownencode) return CVP_sbencode(ctx, samples, count, modem, modembytes);
  if (count < 0) return VPERR_SYSTEM;
  const SHORT n = static_cast<SHORT>(count / 2);
  for (SHORT i = 0; i < n; ++i) {
    SHORT s = 0;
    std::memcpy(&s, samples + 2 * i, 2);
    int v = (static_cast<int>(s) + 128) >> 8;  // rounded to the nearest step
    if (v > 127) v = 127;
    modem[i] = static_cast<BYTE>(v + 128);
  }
  *modembytes = static_cast<WORD>(n);
  return 0;
}

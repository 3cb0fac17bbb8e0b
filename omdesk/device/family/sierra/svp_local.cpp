// Family 6's local voice: a voice file played to the handset or the modem's
// speaker ("AT#VSV", paced by the output queue, stopped by the dialog's
// command), a recording from the handset or microphone ("AT#VD1", ended by
// DLE ETX and a DTR drop), the line selection for local voice, and the
// conversion between the family's 8-bit code and 16-bit linear samples.
#include "vpsierra.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"

#include "cmmodem.h"
#include "cmport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr WORD kPlayBlock = 1024;
constexpr SHORT kPlayRoom = 2048;
constexpr WORD kRecBlock = 8192;
constexpr LONG kSvpLocalSkipBytes = 400;
const char kSvpLocalEnd[] = "\x00\x10\x03\x10\x03";
const char kSvpLocalCancel[] = "\x00\x10\x18\x10\x18\x10\x03\x10\x03";

// The views set the flag before a play through the modem's speaker.
bool speaker() { return OM_global.playspeaker != 0; }

// Both directions open the same way, each command given the modem's
// settle time.
ULERROR slv_voicemode(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS1");
  if (!rc) {
    UL_delay(ctx, 120);
    rc = CM_sendcommandok(ctx, "AT#VSS=2");
  }
  if (!rc) {
    UL_delay(ctx, 300);
    rc = CM_sendcommandok(ctx, "AT#VT1");
  }
  return rc;
}

}  // namespace

ULERROR SLV_setupspeak(HULINFO ctx) {
  ULERROR rc = slv_voicemode(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, speaker() ? "ATM2" : "ATM0");
  if (!rc) rc = CM_sendcommandok(ctx, speaker() ? "AT#VH=0" : "AT#VH=2");
  if (!rc && speaker()) UL_delay(ctx, 120);
  if (!rc && OM_global.PLAYVOLUMESUPPORT) rc = vp::command(ctx, "ATL%d", OM_global.PLAYVOLUME * 3 / 100);
  return rc;
}

ULERROR SLV_setuprecord(HULINFO ctx) {
  ULERROR rc = slv_voicemode(ctx);
  if (!rc) rc = CM_sendcommandok(ctx, OM_global.LOCALINPUT ? "AT#VM=0" : "AT#VH=2");
  if (!rc) UL_delay(ctx, 120);
  if (!rc) {
    if (OM_global.RECORDVOLUMESUPPORT) {
      const int gain = OM_global.RECORDVOLUME * 255 / 100;
      rc = vp::command(ctx, "AT#VG=%d", gain < 0 ? 0 : gain);
    } else {
      rc = CM_sendcommandok(ctx, OM_global.RECORDVOLUME < 50 ? "AT#VG=128" : "AT#VA=1");
    }
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VSI=100");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR SLV_endrecord(HULINFO ctx) {
  CM_sendbytes(ctx, "\x10\x03\x10\x03", 4);
  CM_devswitchdtr(ctx, 1);
  return 0;
}

// The dialog's command; the modem's events are traced only.
ULERROR SLV_checkstatus(HULINFO ctx, SHORT* event, SHORT* command) {
  *event = 0;
  if (ULERROR rc = vp::local_command(ctx, command, "LV_check", true)) return rc;
  if (*command) return 0;
  if (VP_dtmfcurrentpos < 0 || VP_dtmfcurrentpos > CM_where) VP_dtmfcurrentpos = 0;
  while (VP_dtmfcurrentpos + 1 < CM_where) {
    const SHORT at = VP_dtmfcurrentpos;
    if (CM_buffer[at] != DLE) {
      ++VP_dtmfcurrentpos;
      continue;
    }
    const char c = CM_buffer[at + 1];
    if (c == '#') {
      const SHORT from = static_cast<SHORT>(at + 2);
      const SHORT end = vp::hash_code_end(CM_buffer, from, CM_where);
      if (end < 0) break;  // the code's rest comes with the next check
      // a code cut short is passed over; its DLE is the next event
      if (end == from + vp::kHashCodeLength && OM_global.DEBUG && CM_buffer[from] == 'V') {
        const char code[4] = {CM_buffer[from], CM_buffer[from + 1], CM_buffer[from + 2], 0};
        UL_errdebugstring(ctx, "DLE=#", code);
        // The decoded event under its group: VD, VI or VT.
        const char group = code[1];
        const char text[2] = {SVP_vcode(code[1], code[2]), 0};
        if (group == 'D') UL_errdebugstring(ctx, "VD = ", text);
        else if (group == 'I') UL_errdebugstring(ctx, "VI = ", text);
        else if (group == 'T') UL_errdebugstring(ctx, "VT = ", text);
      }
      VP_dtmfcurrentpos = end;
      continue;
    }
    const char text[2] = {c, 0};
    UL_errdebugstring(ctx, "DLE = ", c == DLE ? "<DLE>" : text);
    VP_dtmfcurrentpos = static_cast<SHORT>(at + 2);
  }
  VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
  return 0;
}

namespace {

// A pass of the wait for the end of a local play: the dialog's command
// cancels the play, once.
ULERROR command_step(HULINFO ctx, void* arg, bool* more) {
  SHORT* command = static_cast<SHORT*>(arg);
  SHORT user = 0, event = 0;
  ULERROR rc = SLV_checkstatus(ctx, &event, &user);
  if (rc || !user) return rc;
  *command = user;
  UL_errdebug(ctx, "user cancel");
  *more = false;
  return SLV_sendcancel(ctx);
}

// A local recording takes "#VDD" as 'D'.
char local_vcode(char second, char third) { return second == 'D' && third == 'D' ? 'D' : SVP_vcode(second, third); }

ULERROR svp_local_stop(HULINFO ctx, VPRECSTATE*, char) { return SLV_endrecord(ctx); }

// The dial tone (unless masked) stops the recording.
ULERROR svp_local_event(HULINFO ctx, VPRECSTATE* s, char c) {
  if (c != 'd' || std::strchr(VP_voiceparm.DETECTRECORDMASK, c)) return 0;
  return VP_recordstop(ctx, s, c);
}

// The first 400 voice bytes are start-up noise (events still count); the
// dialog's command every 201 passes, the time limit after each block; the
// stop (DLE ETX twice and a DTR drop) goes out once and the stream is read
// to its DLE ETX; codes traced with DEBUG only.
constexpr VPRECORD kSvpLocalRecord = {
    .block = kRecBlock, .skip = kSvpLocalSkipBytes, .afterblock = "wl", .pollevery = 201, .polloffset = 1,
    .limitatpass = false, .nolimitzero = false, .limitends = false, .limitafterstop = false, .localtrace = true,
    .userends = false, .stoponce = true, .dropdle = false, .mask = false, .masktrace = nullptr,
    .masktracecode = false, .trace = true, .tracedebug = true, .secret = nullptr, .notrace = "L", .etxtext = "ETX",
    .etxquiet = false, .tracedle = false, .vcode = local_vcode, .vcodetrace = false, .code = nullptr,
    .write = VP_recordwritevoice, .event = svp_local_event, .stop = svp_local_stop, .cancel = nullptr};

// The set-up, the file, the beep (on the microphone through the speaker)
// and "AT#VD1" with its CONNECT; *voicemode once the beep went out.
ULERROR svp_local_start(HULINFO ctx, const char* file, VOICEFILE* vf, bool* open, bool* voicemode, WORD* command) {
  ULERROR rc = SLV_setuprecord(ctx);
  if (rc) return rc;
  UL_errdebugstring(ctx, "SVP_devlocalrecfile = ", file);
  vf->bits = OM_global.BITSPERSAMPLE > 0 ? OM_global.BITSPERSAMPLE : 8;
  if ((rc = LV_writefileopen(ctx, file, vf)) != 0) return rc;
  *open = true;
  if (OM_global.LOCALINPUT) {
    rc = CM_sendcommandok(ctx, "ATM2");
    if (!rc) rc = LV_devbeep(ctx);
    if (!rc) rc = CM_sendcommandok(ctx, "AT#VM=1");
    if (!rc) rc = CM_sendcommandok(ctx, "ATM0");
  } else {
    rc = LV_devbeep(ctx);
  }
  if (rc) return rc;
  *voicemode = true;
  UL_showhourglass(ctx, 1);
  SHORT user = 0;
  LV_getusercommand(ctx, &user);
  *command = static_cast<WORD>(user);
  if ((rc = VP_recordconnect(ctx, "AT#VD1", nullptr, 5, SVPERR_NOREPLY)) != 0) return rc;
  UL_errdebug(ctx, "after #VD1 - got CONNECT");
  return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
}

}  // namespace

ULERROR SLV_sendcancel(HULINFO ctx) {
  ULERROR rc = CM_devpurgeoutput(ctx);
  return rc ? rc : CM_sendbytes(ctx, kSvpLocalCancel, 9);
}

ULERROR SLV_waitforvcon(HULINFO ctx, SHORT* command) {
  // A play the user stopped already had its cancel: it is sent once.
  return SVP_waitplayend(ctx, 20000, SVPERR_LOCALOK, *command ? nullptr : command_step, command);
}

ULERROR SVP_setvoicemode(HULINFO ctx) {
  CM_devpurge(ctx);
  static const CMREPLY ok[1] = {"OK"};
  SHORT index = CM_NOREPLY;
  ULERROR rc = CM_sendwaitforreply(ctx, "AT#VS1", ok, 1, 5, &index);
  if (!rc && index != 0) {
    UL_errdebugstring(ctx, "invalid command = ", "AT#VS1");
    rc = SVPERR_VOICEMODE;
  }
  if (!rc) {
    UL_errdebugstring(ctx, "after ", "AT#VS1");
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  }
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

namespace {

// After the first block: blocks of at most half the free room while the
// queue has room for two; the dialog's command after each cancels the play.
const vp::PlayRow kSvpLocalRow{.block = kPlayBlock, .minroom = kPlayRoom, .halfroom = true, .fixedblock = false,
                               .firstblock = false, .stuck = SVPERR_NOREPLY, .stucktrace = "timeout in play loop"};

ULERROR svp_local_stream(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, SHORT* user) {
  UL_errdebug(ctx, "before play loop");
  return vp::stream_file(ctx, kSvpLocalRow, vf, buffer, [&](bool, bool* stop) -> ULERROR {
    SHORT event = 0;
    if (ULERROR rc = SLV_checkstatus(ctx, &event, user)) return rc;
    if (!*user) return 0;
    UL_errdebug(ctx, "dtmf full");
    *stop = true;
    return SLV_sendcancel(ctx);
  });
}

}  // namespace

ULERROR SVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * kPlayBlock, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  char* stuffed = reinterpret_cast<char*>(buffer) + kPlayBlock;
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  UL_errdebugstring(ctx, "LV_speakfile = ", file);
  VOICEFILE vf{};
  bool open = false;
  SHORT user = 0;
  WORD got = 0;
  SHORT len = 0;
  ULERROR rc = SLV_setupspeak(ctx);
  if (!rc) rc = SVP_firstblock(ctx, file, &vf, &open, buffer, kPlayBlock, &got, &len);
  if (!rc) rc = vp::start_stream(ctx, "AT#VSV", "CONNECT", 5, SVPERR_NOREPLY, "cant get CONNECT");
  if (!rc) {
    UL_errdebug(ctx, "after #VSV - got CONNECT");
    UL_delay(ctx, 200);
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWRTSCTS);
  }
  if (!rc) {
    UL_errdebug(ctx, "after port initialization");
    rc = CM_devpurge(ctx);
  }
  if (!rc) {
    UL_errdebug(ctx, "after flush");
    VP_devdata.localbusy = 2;
    VP_devdata.localstart = GetTickCount();
    if (len) rc = CM_devwrite(ctx, stuffed, len);
  }
  if (!rc) UL_errdebug(ctx, "after write first buffer");
  if (!rc && got == kPlayBlock) rc = svp_local_stream(ctx, &vf, buffer, &user);
  if (!rc) rc = CM_sendbytes(ctx, kSvpLocalEnd, 5);
  if (!rc) UL_errdebug(ctx, "after send DLE-ETX");
  if (!rc) rc = SLV_waitforvcon(ctx, &user);
  if (!rc) UL_errdebug(ctx, "after SLV_waitforvcon");
  if (open) LV_readfileclose(ctx, &vf);
  UL_free(mem);
  if (!rc && speaker()) {
    rc = CM_sendlongcommand(ctx, "ATM0", 5);
    if (!rc) UL_errdebugstring(ctx, "after ", "ATM0");
  }
  if (!rc) {
    CM_devswitchdtr(ctx, 1);
    UL_delay(ctx, 200);
    CM_devswitchdtr(ctx, 0);
    rc = CM_sendcommandok(ctx, "AT#VS0");
    if (!rc) UL_delay(ctx, 120);
  }
  if (rc) {
    UL_errmsg(ctx, "VP_speakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    SLV_sendcancel(ctx);
    vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
    CM_devpurge(ctx);
    SVP_devresetvoice(ctx);
    return rc;
  }
  *command = static_cast<WORD>(user);
  CM_devpurge(ctx);
  return 0;
}

ULERROR SVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  VPRECBUFFER buffer(kSvpLocalRecord.block);
  if (ULERROR rc = VP_localrecordstart(ctx, buffer, command)) return rc;
  VOICEFILE vf{};
  bool open = false, voicemode = false;
  ULERROR rc = svp_local_start(ctx, file, &vf, &open, &voicemode, command);
  VPRECSTATE s;
  VP_recordbegin(&s, kSvpLocalRecord, buffer.data, &vf, OM_global.LOCALRECORDTIMEOUT);
  s.command = command;
  VP_devdata.localstart = s.start;
  if (!rc) rc = VP_recordread(ctx, &s);
  if (!rc) rc = VP_recordend(ctx, &s, s.stopped, "OK\r\n", 5, SVPERR_NOREPLY);
  if (!rc) {
    LV_writefileclose(ctx, &vf);
    open = false;
    CM_devswitchdtr(ctx, 0);
    voicemode = false;
    rc = SVP_setvoicemode(ctx);
  }
  if (!rc && OM_global.LOCALINPUT) rc = CM_sendcommandok(ctx, "AT#VM=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS0");
  if (rc) {
    UL_errmsg(ctx, "LV_recordfile", rc);
    CM_dumpbuffer(ctx);
    CM_devswitchdtr(ctx, 1);
    if (open) LV_writefileclose(ctx, &vf);
    CM_devswitchdtr(ctx, 0);
    if (voicemode) SVP_setvoicemode(ctx);
    UL_showhourglass(ctx, 1);
    CM_devpurge(ctx);
    SVP_devresetvoice(ctx);
    return rc;
  }
  UL_delay(ctx, 120);
  CM_devpurge(ctx);
  return 0;
}

ULERROR SVP_devlocalbeep(HULINFO ctx) { return VP_devbeep(ctx); }

ULERROR SVP_devlocalswitch(HULINFO ctx, SHORT device) {
  UL_errdebugint(ctx, "speaker = ", device);
  VP_timer.VP_disable = 0;
  SHORT code = device;
  ULERROR rc = 0;
  switch (device) {
    case 0: code = 1; break;
    case 1:
    case 3:
      code = 2;
      VP_timer.VP_disable = 1;
      break;
    case 5:
      code = 0;
      rc = CM_hangup(ctx);
      break;
    default: break;
  }
  char line[20];
  std::snprintf(line, sizeof line, "AT#VH=%d", code);
  if (!rc) rc = CM_sendcommand(ctx, line);
  SHORT found = 0;
  if (!rc) {
    UL_errdebugstring(ctx, "after ", line);
    rc = CM_match(ctx, "OK\r\n", 5, &found);
  }
  if (!rc && !found) {
    UL_errdebugstring(ctx, "cant get ", "OK");
    rc = SVPERR_NOREPLY;
  }
  if (rc) {
    UL_errmsg(ctx, "LV_devswitch", rc);
    CM_dumpbuffer(ctx);
    return rc;
  }
  UL_errdebugstring(ctx, "after ", "OK");
  CM_devpurge(ctx);
  return 0;
}

ULERROR SVP_devlocalswitchhandset(HULINFO ctx) { return SVP_devlocalswitch(ctx, 1); }

ULERROR SVP_devlocalresetvoice(HULINFO ctx) {
  ULERROR rc = SVP_devresetvoice(ctx);
  if (rc) UL_errmsg(ctx, "LV_devresetvoice", rc);
  return rc;
}

// ---- local voice's routines that nothing calls -----------------------------

ULERROR SLV_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state) {
  UL_errdebug(ctx, "In SLV_devcheckpickup");
  *state = 1;
  if (reset) return 0;
  ULERROR rc = CM_devreadqueue(ctx);
  while (!rc && CM_readpos < CM_where && CM_buffer[CM_readpos] == DLE) {
    const SHORT at = CM_readpos;
    char c = 0;
    if ((rc = CM_devreadbyte(ctx, &c)) != 0 || (rc = CM_devreadbyte(ctx, &c)) != 0) break;
    if (c == '#') {
      // the code's three characters must all be here, else it waits; a
      // code cut short is passed over and its DLE read as the next event
      const SHORT end = vp::hash_code_end(CM_buffer, CM_readpos, CM_where);
      if (end < 0) {
        CM_readpos = at;
        return 0;
      }
      if (end < CM_readpos + vp::kHashCodeLength) {
        CM_readpos = end;
        continue;
      }
      char code[4] = {};
      for (int k = 0; k < 3; ++k) code[k] = CM_buffer[CM_readpos++];
      if (OM_global.DEBUG) UL_errdebugstring(ctx, "DLE=#", code);
      if (code[0] != 'V') continue;
      c = SVP_vcode(code[1], code[2]);
    } else if (OM_global.DEBUG && c != 'L') {
      const char text[2] = {c, 0};
      UL_errdebugstring(ctx, "DLE = ", c == ETX ? "ETX" : text);
    }
    if (c == '*') *state = 3;
    else if (c == 'O') *state = 2;
    else if (c == 'S' || c == 'b' || c == 'd' || c == 'r') *state = 4;
    else continue;
    return 0;
  }
  if (rc) {
    UL_errmsg(ctx, "LV_devcheckpickup", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

ULERROR SLV_resetvoicemode(HULINFO ctx) {
  SHORT supported = 0;
  ULERROR rc = CM_testcommand(ctx, "AT#VS0", &supported);
  if (rc) return rc;
  UL_errdebugstring(ctx, "after ", "AT#VS0");
  UL_delay(ctx, 120);
  if ((rc = CM_sendcommandok(ctx, "AT#VS1")) != 0) return rc;
  UL_delay(ctx, 120);
  return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWRTSCTS);
}

ULERROR SLV_bytespersecond(HULINFO, SHORT, SHORT bits, SHORT* bytes) {
  *bytes = static_cast<SHORT>(static_cast<LONG>(VP_devdata.samplerate) * bits / 8);
  return 0;
}

// The same as the other AT# families' file information (the generic format
// question gives bits and rate).
ULERROR SLV_fileduration(HULINFO ctx, const char* file, SHORT* bits, DWORD* rate, LONG* tenths) {
  WORD b = 0;
  ULERROR rc = RVP_devfileinfo(ctx, file, &b, rate, tenths);
  if (!rc) *bits = static_cast<SHORT>(b);
  return rc;
}

ULERROR SLV_sendinit(HULINFO ctx) {
  ULERROR rc = SVP_sendinit(ctx);
  if (!rc) UL_errdebugstring(ctx, "after ", "ATV1E0S0=0");
  return rc;
}

ULERROR SLV_nothing(HULINFO, SHORT) { return 0; }

// ---- the family's code ----------------------------------------------------

ULERROR SVP_devmodemtowaveinit(HULINFO, SHORT, WORD* rate, WORD* blocklen) {
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = 18;
  return 0;
}

ULERROR SVP_devmodemtowave(HULINFO, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  for (SHORT i = 0; i < count; ++i) {
    const BYTE code = modem[i];
    const int m = code & 0x0F, s = (code >> 4) & 7;
    // Four times the code's value, as the modem plays it (see below).
    int v = 4 * ((2 * m + 33) << s);
    if (code & 0x80) v = -v;
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    samples[2 * i] = static_cast<BYTE>(u & 0xFF);
    samples[2 * i + 1] = static_cast<BYTE>(u >> 8);
  }
  *samplebytes = static_cast<WORD>(count > 0 ? count * 2 : 0);
  return 0;
}

ULERROR SVP_devwavetomodeminit(HULINFO, SHORT, WORD* rate, WORD* blocklen) {
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = 72;
  return 0;
}

SHORT SVP_normalizesample(WORD* size) {
  SHORT k = 0;
  while (*size && (*size & 0x1000) == 0) {
    *size = static_cast<WORD>(*size << 1);
    ++k;
  }
  return k;
}

ULERROR SVP_devwavetomodem(HULINFO, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  const SHORT n = static_cast<SHORT>(count > 0 ? count / 2 : 0);
  for (SHORT i = 0; i < n; ++i) {
    const auto x = static_cast<int16_t>(static_cast<uint16_t>(samples[2 * i] | (samples[2 * i + 1] << 8)));
    // Taken in 32 bits: full scale negative is loud, not silence. The code's
    // values run to 8064 (14 bits) and the modem plays them as G.711 mu-law,
    // as 16-bit samples four times those: the code takes a quarter of the
    // sample, so a WAVE file keeps its level on the line.
    const int a = (x < 0 ? -static_cast<int>(x) : x) / 4;
    int code = 0;
    if (a >= 8192) {
      code = 0x7F;
    } else if (a >= 32) {
      WORD shifted = static_cast<WORD>(a);
      const int k = SVP_normalizesample(&shifted);
      code = ((7 - k) << 4) | ((shifted >> 8) & 0x0F);
    }
    if (x < 0) code |= 0x80;
    if (code == 0x10) code = 0x0F;  // no data byte equals DLE
    modem[i] = static_cast<BYTE>(code);
  }
  *modembytes = static_cast<WORD>(n);
  return 0;
}

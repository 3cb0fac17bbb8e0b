// The Zyxel family's local voice (files played and recorded on the handset,
// the speaker or the microphone, stopped or restarted by the dialog's
// commands) and its sample conversion through KOVSB95 (2 and 4 bits; the
// 3-bit code has no coder).
#include "vpzyxel.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vprecord.h"
#include "vpplayengine.h"
#include "vpvoicefile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr WORD kZvpLocalPlayBlock = 128;
constexpr WORD kZvpLocalRecordBlock = 512;
constexpr SHORT kReplay = 101;

bool zvp_local_model52() { return OM_global.VENDOR == VPMODEL_ZYXEL52; }

SHORT vsm_bits(SHORT bits) { return bits == 3 || bits == 4 ? bits : 2; }

ULERROR zvp_local_expect(HULINFO ctx, const char* reply, SHORT seconds, const char* missing) {
  SHORT found = 0;
  ULERROR rc = CM_match(ctx, reply, seconds, &found);
  if (rc) return rc;
  if (found) return 0;
  UL_errdebug(ctx, missing);
  return ZVPERR_LOCAL;
}

ULERROR ZLV_setupspeak(HULINFO ctx, SHORT bits) {
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWXONXOFF);
  if (rc) return rc;
  CM_sleep(ctx, 100);
  if (zvp_local_model52() && (rc = CM_sendcommandok(ctx, "AT+FCLASS=8")) != 0) return rc;
  const char* line = OM_global.playspeaker ? "AT+VLS=16" : zvp_local_model52() ? "AT+VLS=1" : "AT+VLS=2";
  if ((rc = CM_sendcommand(ctx, line)) != 0) return rc;
  if ((rc = zvp_local_expect(ctx, "VCON", 5, "cannot get VCON")) != 0) return rc;
  if ((rc = vp::command(ctx, "AT+VSM=%d", vsm_bits(bits))) != 0) return rc;
  return vp::command(ctx, "AT+VGT=%d", OM_global.PLAYVOLUME * 144 / 100 + 56);
}

// The dialog's command; the modem's events are read and dropped.
ULERROR ZLV_check(HULINFO ctx, SHORT* command) {
  if (ULERROR rc = vp::local_command(ctx, command, "ZLV_check", false)) return rc;
  if (*command) return 0;
  static const vp::EventTable traced{.codes = nullptr, .ncodes = 0, .keys = "", .secret = nullptr, .doubled = false,
                                     .playmask = false};
  SHORT report = 0;
  return vp::read_events(ctx, traced, &report);
}

// The end reply within 20 s; a dialog command ends the wait with 1.
ULERROR ZLV_waitplayend(HULINFO ctx) {
  const char* reply = zvp_local_model52() ? "OK" : "VCON";
  bool late = false;
  const ULERROR rc = vp::wait_reply(ctx, {reply}, 20000, ZVPERR_LOCAL, [ctx, reply](bool* done) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc || vp::received(reply)) return rc;
    SHORT command = 0;
    LV_getusercommand(ctx, &command);
    if (!command) return rc;
    UL_errdebugint(ctx, "got checkstatus = ", command);
    *done = true;
    return ULERROR{1};
  }, &late);
  if (late) UL_errdebugstring(ctx, "timeout in wait for ", reply);
  return rc;
}

// The recording's set-up: the voice port without flow control, the
// compression, the silence time, the microphone or the handset, model 52's gain.
ULERROR ZLV_setuprecord(HULINFO ctx, SHORT bits) {
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = vp::command(ctx, "AT+VSM=%d", vsm_bits(bits));
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VSD=25,150");
  if (!rc) ZVP_devlocalswitch(ctx, OM_global.LOCALINPUT ? 3 : 1);
  if (!rc && zvp_local_model52())
    rc = vp::command(ctx, "AT+VGR=%d", OM_global.RECORDVOLUME > 0 ? 56 + OM_global.RECORDVOLUME * 144 / 100 : 0);
  return rc;
}

ULERROR start_transmit(HULINFO ctx) {
  ULERROR rc = vp::start_stream(ctx, "AT+VTX", "CONNECT", 5, ZVPERR_LOCAL, "cannot get CONNECT");
  if (!rc) rc = CM_devpurge(ctx);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  return rc;
}

// Blocks of at most half the free room; the dialog's command after each
// stops the play.
const vp::PlayRow kZvpLocalRow{.block = kZvpLocalPlayBlock, .minroom = 16, .halfroom = true, .fixedblock = false,
                               .firstblock = false, .stuck = ZVPERR_LOCAL, .stucktrace = "time out"};

ULERROR zvp_local_stream(HULINFO ctx, VOICEFILE* vf, BYTE* buffer, SHORT* user) {
  return vp::stream_file(ctx, kZvpLocalRow, vf, buffer, [&](bool, bool* stop) -> ULERROR {
    if (ULERROR rc = ZLV_check(ctx, user)) return rc;
    if (!*user) return 0;
    UL_errdebug(ctx, "replay 1");
    UL_errdebug(ctx, "dtmf full");
    *stop = true;
    return CM_devpurgeoutput(ctx);
  });
}

}  // namespace

// The local port as a program without the line timer would set it (nothing
// calls it).
ULERROR ZLV_initport(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "ATV1E0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VSM=2");
  if (!rc) rc = vp::port(ctx, 38400, CM_FLOWXONXOFF);
  if (!rc) UL_errdebuglong(ctx, "flow=XONXOFF rate=", 38400);
  return rc;
}

ULERROR ZVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT timeout, WORD* command) {
  UL_errdebug(ctx, "In ZVP_devlocalspeakfile");
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 4u * kZvpLocalPlayBlock + 2, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  VP_devdata.tttimeout = timeout;
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  VOICEFILE vf{};
  bool open = false;
  ULERROR rc = LV_readfileopen(ctx, file, &vf);
  if (!rc) {
    open = true;
    UL_errdebugint(ctx, "bps=", vf.bits);
    rc = ZLV_setupspeak(ctx, vf.bits);
  }
  if (!rc) {
    VP_devdata.localbusy = 2;
    VP_devdata.localstart = GetTickCount();
    rc = start_transmit(ctx);
  }
  // the modem has taken a play that has not ended (it may still be open)
  bool transmitting = !rc;
  SHORT user = 0;
  while (!rc) {
    user = 0;
    rc = zvp_local_stream(ctx, &vf, buffer, &user);
    if (rc) break;
    if ((rc = vp::send_wake(ctx, true)) != 0) break;
    if (ZLV_waitplayend(ctx) != 0) {
      CM_devpurgeoutput(ctx);
      vp::send_wake(ctx, true);
    }
    if (user != kReplay) break;
    // Play again from the first sample, on the device chosen now.
    UL_errdebug(ctx, "replay 2");
    LV_usercommand = 0;
    CM_devpurgeoutput(ctx);
    if ((rc = vp::send_wake(ctx, true)) != 0) break;
    if ((rc = ZLV_waitplayend(ctx)) != 0) break;
    transmitting = false;
    LV_readfileclose(ctx, &vf);
    open = false;
    if ((rc = LV_readfileopen(ctx, file, &vf)) != 0) break;
    open = true;
    if ((rc = ZVP_devlocalswitch(ctx, OM_global.playspeaker ? 2 : 1)) != 0) break;
    rc = start_transmit(ctx);
    transmitting = !rc;
  }
  if (rc) {
    UL_errmsg(ctx, "ZVP_devlocalspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    // The next command would reach a modem still playing, or wait on the
    // output it holds.
    if (transmitting) vp::close_open_play(ctx, [ctx] { return ZVP_sendcancel(ctx); });
  } else {
    *command = static_cast<WORD>(user);
  }
  if (open) LV_readfileclose(ctx, &vf);
  UL_free(mem);
  return rc;
}

namespace {

// The user's stop clears both queues and lets the port send; the time
// limit's only drops what waits to go out. Model 52 records on through
// "AT": it takes DLE '!'.
ULERROR zvp_local_stop(HULINFO ctx, VPRECSTATE*, char why) {
  ULERROR rc = why == 'u' ? CM_devpurge(ctx) : 0;
  if (!rc && why == 'u') rc = CM_devsetxon(ctx, 1);
  if (!rc) rc = CM_devpurgeoutput(ctx);
  if (rc && why == 'u') return rc;
  return zvp_local_model52() ? CM_sendbytes(ctx, "\x10!", 2) : CM_sendbytes(ctx, "AT", 2);
}

// The dialog's command every 151 passes (the first before any byte), the
// time limit after each 512 bytes (it ends the read at once); the codes
// are traced only. A doubled DLE is the data byte DLE and is kept: dropping
// it, as this recording once did, broke the ADPCM code of the memo.
constexpr VPRECORD kZvpLocalRecord = {
    .block = kZvpLocalRecordBlock, .skip = 0, .afterblock = "wl", .pollevery = 151, .polloffset = 0,
    .limitatpass = false, .nolimitzero = false, .limitends = true, .limitafterstop = true, .localtrace = true,
    .userends = false, .stoponce = false, .dropdle = false, .mask = false, .masktrace = nullptr,
    .masktracecode = false, .trace = true, .tracedebug = false, .secret = nullptr, .notrace = nullptr,
    .etxtext = nullptr, .etxquiet = false, .tracedle = false, .vcode = nullptr, .vcodetrace = false, .code = nullptr,
    .write = VP_recordwritevoice, .event = nullptr, .stop = zvp_local_stop, .cancel = nullptr};

}  // namespace

ULERROR ZVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  VPRECBUFFER buffer(kZvpLocalRecord.block);
  if (ULERROR rc = VP_localrecordstart(ctx, buffer, command)) return rc;
  UL_errdebugstring(ctx, "VP_devlocalrecfile = ", file);
  const SHORT bits = vsm_bits(OM_global.LOCALBITSPERSAMPLE);
  VOICEFILE vf{};
  vf.wave = 0;
  vf.bits = bits;
  bool open = false;
  ULERROR rc = LV_writefileopen(ctx, file, &vf);
  if (!rc) {
    open = true;
    rc = ZLV_setuprecord(ctx, bits);
  }
  if (!rc) rc = ZVP_devlocalbeep(ctx);
  if (!rc && (rc = VP_recordconnect(ctx, "AT+VRX", nullptr, 2, ZVPERR_LOCAL)) == ZVPERR_LOCAL)
    UL_errdebug(ctx, "cannot get CONNECT");
  VPRECSTATE s;
  VP_recordbegin(&s, kZvpLocalRecord, buffer.data, &vf, OM_global.LOCALRECORDTIMEOUT);
  s.command = command;
  VP_devdata.localstart = s.start;
  if (!rc) UL_showhourglass(ctx, 1);
  if (!rc) rc = VP_recordread(ctx, &s);
  const bool model52 = zvp_local_model52();
  if (!rc) rc = VP_recordend(ctx, &s, s.stopped, nullptr, 0, 0);
  if (!rc) rc = zvp_local_expect(ctx, model52 ? "OK\r\n" : "VCON\r\n", 5, model52 ? "cannot get OK" : "cannot get VCON");
  if (rc) {
    UL_errmsg(ctx, "ZVP_devlocalrecfile", rc);
    CM_dumpbuffer(ctx);
    UL_showhourglass(ctx, 1);
  }
  CM_devpurge(ctx);
  if (open) LV_writefileclose(ctx, &vf);
  return rc;
}

ULERROR ZVP_devlocalbeep(HULINFO ctx) {
  const bool swap = zvp_local_model52() && OM_global.LOCALINPUT;
  ULERROR rc = swap ? ZVP_devlocalswitch(ctx, 2) : 0;
  if (!rc) rc = CM_sendcommandok(ctx, zvp_local_model52() ? "AT+VTD=20" : "AT+VBT=20");
  if (!rc) rc = CM_sendcommandok(ctx, "AT+VTS=#");
  if (!rc && swap) rc = ZVP_devlocalswitch(ctx, 3);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR ZVP_devlocalswitch(HULINFO ctx, SHORT position) {
  UL_errdebugint(ctx, "speaker = ", position);
  VP_timer.VP_disable = 0;
  const int value = position == 2 ? 16 : position == 3 ? (zvp_local_model52() ? 8 : 2) : (zvp_local_model52() ? 1 : 2);
  char text[24];
  std::snprintf(text, sizeof text, "AT+VLS=%d", value);
  ULERROR rc = CM_sendcommand(ctx, text);
  if (!rc) {
    UL_errdebugstring(ctx, "after issue ", text);
    rc = zvp_local_expect(ctx, "VCON", 5, "no response =");
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (!rc && position != 2) VP_timer.VP_disable = 1;  // the local device holds the modem
  if (rc) {
    UL_errmsg(ctx, "LV_devswitch", rc);
    CM_dumpbuffer(ctx);
  }
  return rc;
}

ULERROR ZVP_devlocalswitchhandset(HULINFO ctx) { return ZVP_devlocalswitch(ctx, 1); }

// A modem that never answers ends the retries after three with the error.
ULERROR ZVP_devlocalresetvoice(HULINFO ctx) {
  ULERROR rc = ZVP_devresetvoice(ctx);
  for (int attempt = 0; rc && attempt < 3; ++attempt) rc = ZVP_devresetvoiceafterfail(ctx);
  if (rc) UL_errmsg(ctx, "LV_devresetvoice", rc);
  return rc;
}

ULERROR ZVP_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  if (bits == 3) return VPERR_BADINPUT;  // no coder for the 3-bit code
  return ZVP_sbinit(ctx, true, bits, rate, blocklen);
}

ULERROR ZVP_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes) {
  return CVP_sbdecode(ctx, modem, count, samples, samplebytes);
}

ULERROR ZVP_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  UL_errdebugint(ctx, "SB bps = ", bits);
  if (bits == 3) return VPERR_BADINPUT;
  return ZVP_sbinit(ctx, false, bits, rate, blocklen);
}

ULERROR ZVP_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes) {
  return CVP_sbencode(ctx, samples, count, modem, modembytes);
}

// Local voice through the modem (families 3, 8, 9): a voice file played on
// the handset or speaker, or recorded from the handset or microphone, with no
// call on the line, steered by the dialogs' user command word. Every wait is
// bounded: a handset that stays off hook or a modem that takes no data ends
// the operation with an error instead of holding the program.
#include "vpvoice.h"
#include "vpdle.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"
#include "vpvoicefile.h"
#include "vprecord.h"
#include "vpplayengine.h"
#include "base/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SHORT LV_usercommand = 0;

ULERROR LV_getusercommand(HULINFO ctx, SHORT* command) {
  MSG msg;
  if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (command) *command = LV_usercommand;
  return 0;
}

ULERROR LV_waitusercommand(HULINFO ctx, HANDLE event, SHORT keys, LONG ms) {
  // LV_getusercommand takes one message a call: while more wait, the next
  // look comes at once. (The virtual clock moves a millisecond a look.)
  MSG msg;
  if (!kovplat::clock_is_virtual() && PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) return 0;
  return CM_devwaitevent(ctx, event, keys, ms);
}

namespace {

constexpr int kHandsetTries = 5;

SHORT user_command(HULINFO ctx) {
  SHORT command = 0;
  LV_getusercommand(ctx, &command);
  return command;
}

// The handset selected; a handset off hook is asked to be put down a few
// times, then the operation gives up.
ULERROR handset_loop(HULINFO ctx, ULERROR (*switchto)(HULINFO, SHORT)) {
  ULERROR rc = 0;
  for (int i = 0; i < kHandsetTries; ++i) {
    rc = CM_sendcommandok(ctx, "AT#CLS=8");
    if (rc) return rc;
    rc = switchto(ctx, 1);
    if (!rc) {
      if (i > 0) UL_errprompt("", "Please pick up the handset now");
      return 0;
    }
    UL_errprompt("", "Please put the handset on hook and try again");
  }
  return rc;
}

LONG clamp_volume(SHORT v) { return v > 99 ? 100 : v < 2 ? 1 : v; }

ULERROR play_volume(HULINFO ctx, SHORT family) {
  LONG v = clamp_volume(OM_global.PLAYVOLUME);
  char command[24];
  if (family == 8) {
    std::snprintf(command, sizeof command, "ATS46=%ld", static_cast<long>(v * 255 / 100));
    return CM_sendcommandok(ctx, command);
  }
  if (family == 9) {
    if (!OM_global.PLAYVOLUMESUPPORT) return 0;
    std::snprintf(command, sizeof command, "AT#TL=%04lx", static_cast<long>(v * 32767 / 100));
    return CM_sendcommandok(ctx, command);
  }
  if (OM_global.PLAYVOLUMESUPPORT == 1)
    std::snprintf(command, sizeof command, "AT#TL=%04lx", static_cast<long>(4096 + v * 24576 / 100));
  else if (OM_global.PLAYVOLUMESUPPORT == 2)
    std::snprintf(command, sizeof command, "AT#VGT=%ld", static_cast<long>(128 + v * 3 / 100));
  else
    return 0;
  SHORT supported = 0;
  return CM_testcommand(ctx, command, &supported);
}

// The record gain of families 3 and 9 over the range the country words
// PARM37 (low end, family 3 only) and PARM38 (high end) narrow; family 3 sends
// it as a probe, family 9 needs its OK.
ULERROR record_gain(HULINFO ctx, SHORT family) {
  if (!OM_global.RECORDVOLUMESUPPORT) return 0;
  const LONG v = clamp_volume(OM_global.RECORDVOLUME);
  const LONG parm_low = OM_global.COUNTRYPARM[37], parm_high = OM_global.COUNTRYPARM[38];
  const LONG top = family == 9 ? 32767 : 28672, bottom = 4096;
  const LONG high = parm_high ? std::min(top, parm_high) : top;
  const LONG low = family == 9 ? 0 : parm_low ? std::min(bottom, parm_low) : bottom;
  char command[24];
  std::snprintf(command, sizeof command, "AT#RG=%04lx", static_cast<long>(low + (high - low) * v / 100));
  if (family == 9) return CM_sendcommandok(ctx, command);
  SHORT supported = 0;
  return CM_testcommand(ctx, command, &supported);
}

ULERROR cancel_bytes(HULINFO ctx) { return CM_sendbytes(ctx, "\x00\x10\x18", 3); }

// Waits for the pattern; a command of the user meanwhile sends the family's
// cancel, once.
ULERROR wait_pattern(HULINFO ctx, const char* pattern, SHORT seconds, SHORT* found,
                     ULERROR (*sendcancel)(HULINFO)) {
  *found = 0;
  bool cancelled = false, late = false;
  const ULERROR rc = vp::wait_reply(ctx, {pattern}, static_cast<DWORD>(seconds) * 1000, 0, [&](bool*) -> ULERROR {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc || vp::received(pattern) || cancelled || !user_command(ctx)) return rc;
    cancelled = true;
    return sendcancel(ctx);
  }, &late);
  if (!rc && !late) *found = 1;
  return rc;
}

ULERROR local_wait_vcon(HULINFO ctx, ULERROR (*sendcancel)(HULINFO)) {
  SHORT found = 0;
  ULERROR rc = wait_pattern(ctx, "VCON", 30, &found, sendcancel);
  return rc ? rc : found ? 0 : VPERR_LOCALREPLY;
}

// Stops a local recording of families 3 and 9.
ULERROR send_stop(HULINFO ctx) {
  CM_devpurge(ctx);
  return CM_sendbytes(ctx, "A", 1);
}

// After a stop: the rest of the stream up to DLE ETX, within 30 seconds.
ULERROR drain(HULINFO ctx, VPRECSTATE* s) {
  return VP_recorddrain(ctx, s, s->row->block, 30000, VPERR_LOCALDRAIN, 0);
}

// Family 3 drains into a WAVE writer or a plain voice file alike.
ULERROR RVP_lvdrainwave(HULINFO ctx, VPRECSTATE* s) { return drain(ctx, s); }
ULERROR RVP_lvdrain(HULINFO ctx, VPRECSTATE* s) {
  return static_cast<VOICEFILE*>(s->out)->wave ? RVP_lvdrainwave(ctx, s) : drain(ctx, s);
}
ULERROR PP_lvdrain(HULINFO ctx, VPRECSTATE* s) { return drain(ctx, s); }
// Family 8's stop ends its stream (its table has no drain): kept beside the
// others' for a caller that drains it.
[[maybe_unused]] ULERROR UP_lvdrain(HULINFO ctx, VPRECSTATE* s) { return drain(ctx, s); }

}  // namespace

// ---- The families' local-voice steps ----

ULERROR RVP_lvbegin(HULINFO, SHORT) { return 0; }
ULERROR RVP_lvend(HULINFO) { return 0; }
ULERROR UP_lvbegin(HULINFO, SHORT) { return 0; }
ULERROR UP_lvend(HULINFO) { return 0; }
ULERROR PP_lvbegin(HULINFO, SHORT) { return 0; }
ULERROR PP_lvend(HULINFO) { return 0; }

ULERROR RVP_lvpcbeep(HULINFO) {
  MessageBeep(0);
  return 0;
}

// A modem that refuses the bits per sample has its handset off hook.
ULERROR RVP_lvsetbits(HULINFO ctx, SHORT bits) {
  char command[20];
  std::snprintf(command, sizeof command, "AT#VBS=%d", bits);
  SHORT found = 0;
  ULERROR rc = CM_sendexpect(ctx, command, "OK", 5, &found);
  return rc ? rc : found ? 0 : 48157;
}
ULERROR UP_lvsetbits(HULINFO, SHORT) { return 0; }

ULERROR RVP_lvhandset(HULINFO ctx) { return handset_loop(ctx, RVP_devswitch); }
ULERROR UP_lvhandset(HULINFO ctx) { return handset_loop(ctx, UP_devswitch); }
ULERROR PP_lvhandset(HULINFO ctx) { return handset_loop(ctx, PP_devswitch); }
ULERROR UP_lvswitchhandset(HULINFO ctx) { return UP_lvhandset(ctx); }
ULERROR PP_lvswitchhandset(HULINFO ctx) { return PP_lvhandset(ctx); }

ULERROR RVP_devswitchhandset(HULINFO ctx) {
  if (OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8) {
    RVP_devswitch(ctx, 2);
    return RVP_devswitch(ctx, 1);
  }
  return RVP_lvhandset(ctx);
}

ULERROR RVP_lvsetupspeak(HULINFO ctx) {
  ULERROR rc = RVP_devsetbpsrate(ctx, 2, CM_flowmode);
  if (!rc) rc = OM_global.playspeaker == 0 ? RVP_devswitchhandset(ctx) : RVP_devswitch(ctx, 2);
  return rc ? rc : play_volume(ctx, 3);
}
ULERROR UP_lvsetupspeak(HULINFO ctx) {
  ULERROR rc = UP_setvoicemode(ctx);
  if (!rc) rc = UP_lvsetbits(ctx, 2);
  if (!rc) rc = OM_global.playspeaker == 0 ? UP_lvhandset(ctx) : UP_devswitch(ctx, 2);
  return rc ? rc : play_volume(ctx, 8);
}
ULERROR PP_lvsetupspeak(HULINFO ctx) {
  ULERROR rc = OM_global.playspeaker == 0 ? PP_lvhandset(ctx) : PP_devswitch(ctx, 2);
  return rc ? rc : play_volume(ctx, 9);
}

ULERROR RVP_lvsetuprecord(HULINFO ctx) {
  ULERROR rc = RVP_lvsetbits(ctx, 2);
  if (!rc) rc = OM_global.LOCALINPUT == 0 ? RVP_devswitchhandset(ctx) : RVP_devswitch(ctx, 3);
  return rc ? rc : record_gain(ctx, 3);
}
ULERROR UP_lvsetuprecord(HULINFO ctx) {
  ULERROR rc = UP_setvoicemode(ctx);
  if (!rc) rc = UP_lvsetbits(ctx, 2);
  if (rc) return rc;
  return UP_devswitch(ctx, OM_global.LOCALINPUT == 0 ? 1 : 3);
}
ULERROR PP_lvsetuprecord(HULINFO ctx) {
  ULERROR rc = OM_global.LOCALINPUT == 0 ? PP_lvswitchhandset(ctx) : PP_devswitch(ctx, 3);
  return rc ? rc : record_gain(ctx, 9);
}

// Polls the user command word (dispatching one window message).
ULERROR RVP_lvcheck(HULINFO ctx, WORD* command) {
  *command = static_cast<WORD>(user_command(ctx));
  return 0;
}
ULERROR UP_lvcheck(HULINFO ctx, WORD* command) { return RVP_lvcheck(ctx, command); }
ULERROR PP_lvcheck(HULINFO ctx, WORD* command) { return RVP_lvcheck(ctx, command); }

ULERROR RVP_lvsendcancel(HULINFO ctx) {
  VP_devdata.localbusy = 3;
  return cancel_bytes(ctx);
}
ULERROR UP_lvsendcancel(HULINFO ctx) { return cancel_bytes(ctx); }
ULERROR PP_lvsendcancel(HULINFO ctx) { return cancel_bytes(ctx); }

ULERROR RVP_lvwaitpattern(HULINFO ctx, const char* pattern, SHORT seconds, SHORT* found) {
  return wait_pattern(ctx, pattern, seconds, found, RVP_lvsendcancel);
}
ULERROR UP_lvwaitpattern(HULINFO ctx, const char* pattern, SHORT seconds, SHORT* found) {
  return wait_pattern(ctx, pattern, seconds, found, UP_lvsendcancel);
}
ULERROR PP_lvwaitpattern(HULINFO ctx, const char* pattern, SHORT seconds, SHORT* found) {
  return wait_pattern(ctx, pattern, seconds, found, PP_lvsendcancel);
}
ULERROR RVP_lvwaitvcon(HULINFO ctx) { return local_wait_vcon(ctx, RVP_lvsendcancel); }
ULERROR UP_lvwaitvcon(HULINFO ctx) { return local_wait_vcon(ctx, UP_lvsendcancel); }
ULERROR PP_lvwaitvcon(HULINFO ctx) { return local_wait_vcon(ctx, PP_lvsendcancel); }

// Family 8's stop of a local recording.
ULERROR UP_lvrecstop(HULINFO ctx) {
  CM_devpurge(ctx);
  return CM_sendbytes(ctx, "\x10\x18", 2);
}

namespace {

// ---- Local play and recording, with the family's steps ----

struct LocalFamily {
  SHORT family;
  WORD block;  // bytes read or stored per block
  ULERROR (*setbpsrate)(HULINFO, SHORT, SHORT);
  ULERROR (*setupspeak)(HULINFO);
  ULERROR (*setuprecord)(HULINFO);
  ULERROR (*waitvcon)(HULINFO);
  ULERROR (*recstop)(HULINFO);
  ULERROR (*drain)(HULINFO, VPRECSTATE*);  // none: the stream ends with the stop
  ULERROR (*prepare)(HULINFO);
};

ULERROR f8_bits(HULINFO ctx, SHORT bits, SHORT) { return ULV_devsetbpsrate(ctx, bits); }
ULERROR f8_prepare(HULINFO ctx) {
  ULERROR rc = ULV_devstopaction(ctx);
  UP_devidle(ctx);
  return rc;
}

const LocalFamily kLocalF3 = {3, 4096, RVP_devsetbpsrate, RVP_lvsetupspeak, RVP_lvsetuprecord, RVP_lvwaitvcon, send_stop,
                         RVP_lvdrain, RVP_lvprepare};
const LocalFamily kLocalF8 = {8, 512, f8_bits, UP_lvsetupspeak, UP_lvsetuprecord, UP_lvwaitvcon, UP_lvrecstop, nullptr,
                         f8_prepare};
const LocalFamily kLocalF9 = {9, 512, PP_devsetbpsrate, PP_lvsetupspeak, PP_lvsetuprecord, PP_lvwaitvcon, send_stop,
                         PP_lvdrain, PP_lvprepare};

// The first block whole at once; then blocks of at most half the free room
// once 256 bytes are free (within 10 s), the dialog's command polled while
// waiting and read after each block, where it stops the play.
// *transmitting: the modem took the play (its CONNECT came).
ULERROR stream_play(HULINFO ctx, const LocalFamily& f, VOICEFILE* vf, BYTE* buf, WORD* command, bool* transmitting) {
  ULERROR rc = f.setbpsrate(ctx, vf->bits, CM_flowmode);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_sendexpect(ctx, "AT#VTX", "CONNECT\r\n", 5, &found);
  if (rc) return rc;
  if (!found) return VPERR_LOCALREPLY;
  *transmitting = true;
  if (f.family == 8) Sleep(100);
  VP_devdata.localbusy = 2;
  VP_devdata.localstart = GetTickCount();
  const vp::PlayRow row{.block = f.block, .minroom = 256, .halfroom = true, .fixedblock = false, .firstblock = true,
                        .stuck = VPERR_LOCALREPLY, .stuckms = 10000, .slice = 10000, .endtrace = nullptr};
  const auto check = [&](bool waiting, bool* stop) -> ULERROR {
    if (waiting) {
      user_command(ctx);
      return 0;
    }
    RVP_lvcheck(ctx, command);
    *stop = *command != 0;
    return 0;
  };
  rc = vp::stream_file(ctx, row, vf, buf, check, [ctx] { return CM_sendbytes(ctx, "\x00\x10\x03", 3); });
  if (rc) return rc;
  rc = f.waitvcon(ctx);
  if (!*command) *command = static_cast<WORD>(LV_usercommand);
  return rc;
}

ULERROR local_play(HULINFO ctx, const LocalFamily& f, const char* file, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, static_cast<DWORD>(f.block) * 3, &p) || !p) return VPERR_SYSTEM;
  if (f.family == 3) {
    CM_tapilineopen(ctx);
    RVP_lvbegin(ctx, 2);
  }
  UL_errdebugstring(ctx, "LV_speakfile = ", file);
  VOICEFILE vf{};
  ULERROR rc = f.setupspeak(ctx);
  if (!rc) rc = LV_readfileopen(ctx, file, &vf);
  bool transmitting = false;
  if (!rc) rc = stream_play(ctx, f, &vf, static_cast<BYTE*>(p), command, &transmitting);
  if (rc) {
    UL_errmsg(ctx, "LV_devspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    // The commands after it would reach a modem still playing, or wait on
    // the output it holds.
    if (transmitting) vp::close_open_play(ctx, [ctx] {
      const ULERROR sent = cancel_bytes(ctx);
      return sent ? sent : vp::wait_reply(ctx, {"VCON"}, 5000, VPERR_LOCALREPLY);
    });
  }
  f.prepare(ctx);
  LV_readfileclose(ctx, &vf);
  UL_free(mem);
  CM_devpurge(ctx);
  if (f.family == 3) {
    RVP_lvend(ctx);
    CM_tapilineclose(ctx);
  }
  return rc;
}

// ---- Recording ----

const LocalFamily& local_of(const VPRECSTATE* s);

ULERROR local_stop(HULINFO ctx, VPRECSTATE* s, char) { return local_of(s).recstop(ctx); }

// '#', 'h' and 'q' stop families 3 and 9; family 8 records through them.
ULERROR local_event(HULINFO ctx, VPRECSTATE* s, char c) {
  if (local_of(s).family == 8 || (c != '#' && c != 'h' && c != 'q')) return 0;
  s->ended = true;
  return VP_recordstop(ctx, s, c);
}

// After each block the time limit, then the dialog's command; a stop ends
// the read (what the modem still sends is drained after it).
constexpr VPRECORD local_row(WORD block) {
  return VPRECORD{.block = block, .skip = 0, .afterblock = "wlu", .pollevery = 0, .polloffset = 0,
                  .limitatpass = false, .nolimitzero = false, .limitends = true, .limitafterstop = false,
                  .localtrace = false, .userends = true, .stoponce = false, .dropdle = false, .mask = false, .masktrace = nullptr,
                  .masktracecode = false, .trace = true, .tracedebug = false, .secret = nullptr, .notrace = nullptr,
                  .etxtext = nullptr, .etxquiet = true, .tracedle = false, .vcode = nullptr, .vcodetrace = false,
                  .code = nullptr, .write = VP_recordwritevoice, .event = local_event, .stop = local_stop, .cancel = nullptr};
}
constexpr VPRECORD kLocalRecord4096 = local_row(4096);
constexpr VPRECORD kLocalRecord512 = local_row(512);

ULERROR start_local_record(HULINFO ctx, const LocalFamily& f) {
  SHORT bits = OM_global.LOCALBITSPERSAMPLE;
  ULERROR rc = bits != 2 ? f.setbpsrate(ctx, bits, CM_flowmode) : 0;
  if (rc) return rc;
  CM_sendcommandok(ctx, f.family == 3 ? "AT#VTS=[500,0,1]" : f.family == 8 ? "AT#VTS=[1000,0,2]" : "AT#VTS=[1000,0,5]");
  rc = CM_sendcommand(ctx, "AT#VRX");
  if (rc) return rc;
  UL_errdebugstring(ctx, "done ", "AT#VRX");
  rc = VP_receiveconnect(ctx, VPERR_LOCALREPLY);
  if (!rc) VP_devdata.localstart = GetTickCount();
  return rc;
}

const LocalFamily& local_of(const VPRECSTATE* s) { return *static_cast<const LocalFamily*>(s->family); }

ULERROR record_steps(HULINFO ctx, const LocalFamily& f, const char* file, VPRECSTATE* s, WORD* command) {
  VOICEFILE* vf = static_cast<VOICEFILE*>(s->out);
  ULERROR rc = f.setuprecord(ctx);
  if (rc) return rc;
  UL_errdebugstring(ctx, "VP_devlocalrecfile = ", file);
  UL_errdebugint(ctx, "localbps = ", OM_global.LOCALBITSPERSAMPLE);
  vf->bits = OM_global.LOCALBITSPERSAMPLE;
  vf->wave = f.family != 3 && vf->bits > 4 ? 1 : 0;
  rc = LV_writefileopen(ctx, file, vf);
  if (!rc) rc = start_local_record(ctx, f);
  s->command = command;
  s->start = GetTickCount();
  if (!rc) rc = VP_recordread(ctx, s);
  if (rc) return rc;
  // The modem's own end of data ends the stream: nothing is left to drain.
  rc = VP_recordend(ctx, s, !s->stopped, nullptr, 0, 0);
  if (!rc && s->stopped && f.drain) rc = f.drain(ctx, s);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, "VCON", 30, &found);
  return rc ? rc : found ? 0 : VPERR_LOCALREPLY;
}

ULERROR local_record(HULINFO ctx, const LocalFamily& f, const char* file, WORD* command) {
  *command = 0;
  const VPRECORD& row = f.block == 4096 ? kLocalRecord4096 : kLocalRecord512;
  VPRECBUFFER buffer(row.block);
  if (!buffer.data) return VPERR_SYSTEM;
  if (f.family == 3) {
    CM_tapilineopen(ctx);
    RVP_lvbegin(ctx, OM_global.LOCALBITSPERSAMPLE);
  }
  VOICEFILE vf{};
  VPRECSTATE s;
  VP_recordbegin(&s, row, buffer.data, &vf, OM_global.LOCALRECORDTIMEOUT);
  s.family = &f;
  ULERROR rc = record_steps(ctx, f, file, &s, command);
  if (rc) {
    UL_errmsg(ctx, "VP_devlocalrecfile", rc);
    CM_dumpbuffer(ctx);
  }
  CM_devpurge(ctx);
  f.prepare(ctx);
  LV_writefileclose(ctx, &vf);
  if (f.family == 3) {
    RVP_lvend(ctx);
    CM_tapilineclose(ctx);
  }
  return rc;
}

}  // namespace

ULERROR RVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kLocalF3, file, command);
}
ULERROR UP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kLocalF8, file, command);
}
ULERROR PP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kLocalF9, file, command);
}
ULERROR RVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kLocalF3, file, command);
}
ULERROR UP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kLocalF8, file, command);
}
ULERROR PP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kLocalF9, file, command);
}

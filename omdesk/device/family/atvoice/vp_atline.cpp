// The line operations of the AT# families 3 (RVP_), 8 (UP_) and 9 (PP_):
// the voice-path switch with its effect on the line timer, and caller-ID
// and distinctive-ring reports switched on and off.
#include "vpinternal.h"

#include "cmmodem.h"
#include "vpvoicefile.h"

#include <cstdio>

namespace {

enum AtlineFamily { kAtlineF3, kAtlineF8, kAtlineF9 };

// What "AT#VLS=" carries for a device, after the hang-up or port change the
// device needs; VP_disable is set while the handset (1) has the modem.
ULERROR switch_prepare(HULINFO ctx, SHORT device, SHORT* sent) {
  VP_timer.VP_disable = 0;
  *sent = device;
  switch (device) {
    case 0:
      *sent = OM_global.CALLSCREENING ? 4 : 0;
      return vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
    case 1: VP_timer.VP_disable = 1; return 0;
    case 5: {
      *sent = 0;
      ULERROR rc = CM_hangup(ctx);
      return rc ? rc : vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
    }
    default: return 0;
  }
}

ULERROR voice_switch(HULINFO ctx, AtlineFamily f, SHORT device) {
  UL_errdebugint(ctx, "speaker = ", device);
  SHORT sent = 0;
  ULERROR rc = switch_prepare(ctx, device, &sent);
  char cmd[20];
  std::snprintf(cmd, sizeof cmd, "AT#VLS=%d", sent);
  if (!rc) rc = CM_sendcommand(ctx, cmd);
  SHORT index = CM_NOREPLY;
  if (!rc) {
    UL_errdebugstring(ctx, "done ", cmd);
    if (f == kAtlineF3) {
      // ERROR is a refusal; a modem that stays silent has not switched
      // either (hold and take-back would otherwise report a path never set).
      static const CMREPLY set[3] = {"ERROR", "VCON", "OK\r\n"};
      rc = CM_waitforreply(ctx, set, 3, 5, &index);
      if (!rc && index == 0) rc = VPERR_SWITCH;
      if (!rc && index == CM_NOREPLY) rc = CMERR_NORESPONSE;
      if (!rc) CM_dumpbuffer(ctx);
    } else if (f == kAtlineF8) {
      static const CMREPLY set[2] = {"OK\r\n", "VCON\r\n"};
      rc = CM_waitforreply(ctx, set, 2, 5, &index);
      if (!rc) UL_errdebugint(ctx, "which=", index);
      if (!rc && index == CM_NOREPLY) rc = VPERR_SWITCH;
    } else {
      // Family 9 answers the line (0, 5) with OK and every other device
      // with VCON; anything else is a refusal.
      CMREPLY set[2] = {"ERROR", "VCON"};
      if (device == 0 || device == 5) std::snprintf(set[1], sizeof set[1], "OK\r\n");
      rc = CM_waitforreply(ctx, set, 2, 5, &index);
      if (!rc && index != 1) rc = VPERR_SWITCH;
    }
  }
  if (!rc) return CM_devpurge(ctx);
  UL_errmsg(ctx, f == kAtlineF8 ? "UP_devswitch" : "VP_devswitch", rc);
  CM_dumpbuffer(ctx);
  return rc;
}

}  // namespace

ULERROR RVP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kAtlineF3, device); }
ULERROR UP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kAtlineF8, device); }
ULERROR PP_devswitch(HULINFO ctx, SHORT device) { return voice_switch(ctx, kAtlineF9, device); }
ULERROR RVP_devlocalswitch(HULINFO ctx, SHORT device) { return RVP_devswitch(ctx, device); }
ULERROR UP_devlocalswitch(HULINFO ctx, SHORT device) { return UP_devswitch(ctx, device); }
ULERROR PP_devlocalswitch(HULINFO ctx, SHORT device) { return PP_devswitch(ctx, device); }

ULERROR RVP_devenabledring(HULINFO ctx, SHORT on) {
  const char* cmd = OM_global.VENDOR == VPMODEL_ATNOSWITCH ? (on ? "AT$$R2$$A0$$B0$$C0$$D0" : "AT$$R1") : (on ? "AT-SDR=7" : "AT-SDR=0");
  return CM_sendcommandok(ctx, cmd) ? VPERR_DRING : 0;
}

ULERROR UP_devenabledring(HULINFO ctx, SHORT on) { return vp::command(ctx, "ATS41=%d", on) ? VPERR_DRING : 0; }

ULERROR PP_devenabledring(HULINFO, SHORT) { return 0; }

ULERROR RVP_devenablecallerid(HULINFO ctx, SHORT on) {
  // The configured caller-ID mode is sent, not the argument.
  return vp::command(ctx, "AT#CID=%d", on ? OM_global.CALLERID : 0) ? VPERR_CALLERID : 0;
}

ULERROR UP_devenablecallerid(HULINFO ctx, SHORT on) { return vp::command(ctx, "AT#CID=%d", on) ? VPERR_CALLERID : 0; }

ULERROR PP_devenablecallerid(HULINFO ctx, SHORT on) { return UP_devenablecallerid(ctx, on); }

// ---- beeps ------------------------------------------------------------------

namespace {

// A command answered OK within 5 s; a refusal leaves the receive buffer in
// the trace.
ULERROR traced_command(HULINFO ctx, const char* cmd) {
  ULERROR rc = CM_sendcommandok(ctx, cmd);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR line_beep(HULINFO ctx, const char* tone) {
  ULERROR rc = traced_command(ctx, "ATT");
  return rc ? rc : traced_command(ctx, tone);
}

}  // namespace

ULERROR RVP_devbeep(HULINFO ctx) { return line_beep(ctx, "AT#VTS=[500,0,1]"); }

ULERROR UP_devbeep(HULINFO ctx) {
  // The local beep is all this family has; the line call goes on without it.
  UP_devlocalbeep(ctx);
  return 0;
}

ULERROR PP_devbeep(HULINFO ctx) { return line_beep(ctx, "AT#VTS=[1000,0,1]"); }

ULERROR RVP_devlocalbeep(HULINFO ctx) {
  const bool speaker = OM_global.LOCALOUTPUT == 2;
  if (speaker) RVP_devswitch(ctx, 2);
  ULERROR rc = traced_command(ctx, "AT#VTS=[500,0,1]");
  if (rc) return rc;
  if (speaker) RVP_devswitch(ctx, OM_global.LOCALINPUT == 2 ? 3 : 1);
  return 0;
}

ULERROR UP_devlocalbeep(HULINFO ctx) { return traced_command(ctx, "AT#VTS=[1000,0,2]"); }

ULERROR PP_devlocalbeep(HULINFO ctx) { return traced_command(ctx, "AT#VTS=[1000,0,5]"); }

// ---- pickup scan ------------------------------------------------------------

namespace {

// The AT# families' codes: 't' pickup, '*', 'b' busy.
constexpr vp::PickupCodes kAtPickup = {"t", "*", "b"};

}  // namespace

ULERROR RVP_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state) {
  return vp::pickup_scan(ctx, mode, state, kAtPickup, "VP_devcheckpickup");
}
ULERROR UP_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state) {
  return vp::pickup_scan(ctx, mode, state, kAtPickup, "UP_devcheckpickup");
}
ULERROR PP_devcheckpickup(HULINFO ctx, SHORT mode, WORD* state) {
  return vp::pickup_scan(ctx, mode, state, kAtPickup, "VP_devcheckpickup");
}

// ---- caller-ID and distinctive-ring probes -------------------------------------

namespace {

WORD atline_probe(HULINFO ctx, const char* cmd, const char* label) {
  const WORD yes = CM_sendlongcommand(ctx, cmd, 2) == 0 ? 1 : 0;
  UL_errdebugint(ctx, label, yes);
  return yes;
}

}  // namespace

ULERROR RVP_devcheckcallerid(HULINFO ctx, WORD* available) {
  *available = atline_probe(ctx, "AT#CID=?", "callerid available");
  return 0;
}
ULERROR UP_devcheckcallerid(HULINFO ctx, WORD* available) {
  *available = atline_probe(ctx, "AT#CID=1", "callerid available");
  return 0;
}
ULERROR PP_devcheckcallerid(HULINFO ctx, WORD* available) { return UP_devcheckcallerid(ctx, available); }

ULERROR RVP_devcheckdring(HULINFO ctx, WORD* available) {
  *available = 0;
  const char* cmd = OM_global.VENDOR == VPMODEL_ATNOSWITCH ? "AT$$R2" : OM_global.DRINGENABLE == 0 ? "AT-SDR=0" : "AT-SDR=7";
  *available = atline_probe(ctx, cmd, "dring available");
  return 0;
}
ULERROR UP_devcheckdring(HULINFO, WORD* available) {
  *available = 1;
  return 0;
}
ULERROR PP_devcheckdring(HULINFO, WORD* available) {
  *available = 0;
  return 0;
}

// ---- voice files ----------------------------------------------------------------

namespace {

ULERROR file_duration(HULINFO ctx, const char* file, LONG* seconds, LONG divisor) {
  DWORD size = 0;
  ULERROR rc = UL_getfilesize(ctx, file, &size);
  if (rc) return rc;
  LONG s = static_cast<LONG>(size) / divisor;
  // A bits setting whose half is 0 (1 or -1) is taken like 0: no division.
  const LONG half = OM_global.BITSPERSAMPLE / 2;
  if (OM_global.BITSPERSAMPLE != 0 && half != 0) s /= half;
  *seconds = s;
  UL_errdebuglong(ctx, "duration = ", s);
  return 0;
}

ULERROR record_as_wave(WORD* yes) {
  *yes = OM_global.BITSPERSAMPLE < 5 ? 0 : 1;
  return 0;
}

ULERROR file_info(HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths) {
  DWORD size = 0;
  ULERROR rc = UL_getfilesize(ctx, file, &size);
  if (rc) return rc;
  HANDLE h = 0;
  if ((rc = UL_openreadfile(ctx, file, 1, &h)) != 0) return rc;
  BYTE header[VP_HEADERLEN] = {};
  WORD b = 0, flag = 0;
  DWORD r = 0;
  rc = LV_readheader(ctx, h, header);
  if (!rc) rc = VP_devgetfileformat(ctx, header, &b, &r, &flag);
  UL_closefile(ctx, h);
  if (rc) return rc;
  const LONG persecond = static_cast<LONG>(b) * static_cast<LONG>(r) / 8;
  *bits = b;
  *rate = r;
  *tenths = persecond > 0 ? static_cast<LONG>(size) * 10 / persecond : 0;
  return 0;
}

}  // namespace

ULERROR RVP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  return file_duration(ctx, file, seconds, 1800);
}
ULERROR UP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  return file_duration(ctx, file, seconds, 2000);
}
ULERROR PP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  return file_duration(ctx, file, seconds, 2000);
}

ULERROR RVP_devdatarate(HULINFO, SHORT bits, WORD* rate) {
  *rate = bits == 3 ? 2400 : bits == 4 ? 3600 : 1800;
  return 0;
}
ULERROR UP_devdatarate(HULINFO, SHORT bits, WORD* rate) {
  *rate = bits == 3 ? 2400 : bits == 4 ? 3600 : 2000;
  return 0;
}
ULERROR PP_devdatarate(HULINFO, SHORT bits, WORD* rate) {
  *rate = bits == 3 ? 3000 : bits == 4 ? 4000 : 2000;
  return 0;
}

// ---- bit rates ------------------------------------------------------------------

namespace {

// A bit-rate command answered OK within 5 s, else the given error (a user
// abort stays what it is); the accepted command is traced after label.
ULERROR rate_command(HULINFO ctx, const char* label, ULERROR refused, const char* format, int value) {
  char cmd[24];
  std::snprintf(cmd, sizeof cmd, format, value);
  ULERROR rc = CM_sendcommandok(ctx, cmd);
  if (rc) {
    UL_errdebugstring(ctx, "invalid command = ", cmd);
    CM_dumpbuffer(ctx);
    return rc == ULERR_USERABORT ? rc : refused;
  }
  UL_errdebugstring(ctx, label, cmd);
  return 0;
}

// The port speed of a voice stream of n bits; 0 for a count the family
// does not know.
DWORD stream_speed(AtlineFamily f, SHORT bits) {
  switch (bits) {
    case 2: return 19200;
    case 3:
    case 16: return 38400;
    case 4: return f == kAtlineF3 && OM_global.VENDOR == VPMODEL_ATPHONE6 ? 57600 : 38400;
    case 8: return f == kAtlineF3 ? 115200 : 38400;
    default: return 0;
  }
}

ULERROR set_bps_rate(HULINFO ctx, AtlineFamily f, SHORT bits, SHORT flow, ULERROR vbserr, ULERROR bdrerr) {
  ULERROR rc = rate_command(ctx, "done ", vbserr, "AT#VBS=%d", bits);
  if (rc) return rc;
  const DWORD speed = stream_speed(f, bits);
  if (speed == 0) {
    UL_errdebugint(ctx, "setbpsrate out of range =", bits);
    CM_dumpbuffer(ctx);
    return ULERR_OPTION;
  }
  rc = rate_command(ctx, "done ", bdrerr, "AT#BDR=%d", static_cast<int>(speed / 2400));
  if (rc) return rc;
  rc = vp::port(ctx, speed, flow);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

// The modem's default bits and rate again, and the port at the command speed.
ULERROR stop_action(HULINFO ctx, AtlineFamily f) {
  ULERROR rc = f == kAtlineF8 ? 0 : CM_devpurge(ctx);
  if (!rc) rc = rate_command(ctx, f == kAtlineF3 ? "done " : "stopaction ", VPERR_MODEMRESPONSE, "AT#VBS=%d", f == kAtlineF9 ? 4 : 2);
  if (!rc) rc = rate_command(ctx, "done ", VPERR_MODEMRESPONSE, "AT#BDR=%d", 0);
  if (!rc) rc = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  if (!rc && f == kAtlineF8) rc = CM_devpurge(ctx);
  return rc;
}

ULERROR voice_mode_init(HULINFO ctx, AtlineFamily f) {
  const char* steps[6] = {"ATV1E0S0=0", "ATV1E0S0=0", "ATS30=0", "AT#CLS=8", "AT#VTD=3F,3F,3F", nullptr};
  if (f != kAtlineF8) steps[5] = f == kAtlineF3 ? "AT#VSR=7200;#VSD=0" : "AT#VSR=8000;#VSD=0";
  for (const char* step : steps) {
    if (!step) continue;
    if (ULERROR rc = traced_command(ctx, step)) return rc;
  }
  return set_bps_rate(ctx, f, f == kAtlineF9 ? 4 : 2, CM_FLOWNONE, VPERR_MODEMRESPONSE, VPERR_MODEMRESPONSE);
}

ULERROR check_8bit(HULINFO ctx, WORD* yes) {
  *yes = 0;
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VBS=?");
  if (rc) return rc;
  for (SHORT i = 0; i < CM_where; ++i)
    if (CM_buffer[i] == '8') *yes = 1;
  return 0;
}

}  // namespace

ULERROR RVP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) {
  return set_bps_rate(ctx, kAtlineF3, bits, flow, VPERR_MODEMRESPONSE, VPERR_MODEMRESPONSE);
}
ULERROR UP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) {
  return set_bps_rate(ctx, kAtlineF8, bits, flow, VPERR_MODEMRESPONSE, VPERR_MODEMRESPONSE);
}
ULERROR PP_devsetbpsrate(HULINFO ctx, SHORT bits, SHORT flow) {
  return set_bps_rate(ctx, kAtlineF9, bits, flow, VPERR_MODEMRESPONSE, VPERR_MODEMRESPONSE);
}
// The line entries the AT# families share: each hands its own differences
// (f) to the shared step.
#define VP_AT_LINE_ENTRIES(P, f)                                                                  \
  ULERROR P##_devrecordaswave(HULINFO, WORD* yes) { return record_as_wave(yes); }                 \
  ULERROR P##_devfileinfo(HULINFO ctx, const char* file, WORD* bits, DWORD* rate, LONG* tenths) { \
    return file_info(ctx, file, bits, rate, tenths);                                              \
  }                                                                                               \
  ULERROR P##_devstopaction(HULINFO ctx) { return stop_action(ctx, f); }                          \
  ULERROR P##_devvoicemodeinit(HULINFO ctx) { return voice_mode_init(ctx, f); }                   \
  ULERROR P##_devcheck8bit(HULINFO ctx, WORD* yes) { return check_8bit(ctx, yes); }

VP_AT_LINE_ENTRIES(RVP, kAtlineF3)
VP_AT_LINE_ENTRIES(UP, kAtlineF8)
VP_AT_LINE_ENTRIES(PP, kAtlineF9)

// Family 8's local voice: bits and rate always with RTS/CTS.
ULERROR ULV_devsetbpsrate(HULINFO ctx, SHORT bits) {
  ULERROR rc = set_bps_rate(ctx, kAtlineF8, bits, CM_FLOWRTSCTS, VPERR_LOCALBITS, VPERR_LOCALRATE);
  if (!rc) rc = CM_sleep(ctx, 500);
  return rc;
}

ULERROR ULV_devstopaction(HULINFO ctx) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc) rc = traced_command(ctx, "ATH");
  if (!rc) rc = traced_command(ctx, "AT#CLS=8");
  if (!rc) rc = UP_devlocalswitch(ctx, 0);
  if (!rc) rc = rate_command(ctx, "done ", VPERR_LOCALBITS, "AT#VBS=%d", 2);
  if (!rc) rc = rate_command(ctx, "done ", VPERR_LOCALRATE, "AT#BDR=%d", 8);
  if (!rc) rc = vp::port(ctx, 19200, CM_FLOWRTSCTS);
  return rc;
}

ULERROR UP_devportreset(HULINFO ctx) {
  ULERROR rc = traced_command(ctx, "AT&K3V1E0S0=0");
  return rc ? rc : vp::port(ctx, 19200, CM_FLOWRTSCTS);
}

// ---- local play stopped, local reset ---------------------------------------

#define VP_ITEMLOCALPLAY 5229  // KOVBD: notice of a local play, on line 1

namespace {

ULERROR atline_stop_play(HULINFO ctx, SHORT code, ULERROR (*localswitch)(HULINFO, SHORT)) {
  ULERROR rc = vp::write_item(ctx, VP_ITEMLOCALPLAY, 1, static_cast<WORD>(code ? code : 12));
  if (rc) return rc;
  UL_errdebug(ctx, "BD_setparm stopplay");
  rc = CM_sendcommandok(ctx, "ATH");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = localswitch(ctx, 0);
  return rc;
}

// Hang-up after local voice: "ATH" up to three times, DTR dropped and the
// stream ended after each refusal; then voice class and the line.
ULERROR local_reset(HULINFO ctx, AtlineFamily f) {
  bool down = false;
  ULERROR rc = 0;
  for (int i = 0; i < 3 && !down; ++i) {
    rc = f == kAtlineF9 ? CM_sendlongcommand(ctx, "ATH0", 2) : CM_sendcommandok(ctx, "ATH");
    if (rc == 0) {
      down = true;
      break;
    }
    if ((rc = CM_devdropdtr(ctx)) != 0) break;
    CM_sleep(ctx, 5000);
    vp::send_wake(ctx, false);
    rc = VPERR_LOCALRESET;
  }
  if (down) {
    rc = CM_sendcommandok(ctx, "AT#CLS=8");
    if (!rc) rc = CM_sendcommandok(ctx, f == kAtlineF3 ? "AT#VSR=7200;#VSD=0" : "AT#VSR=8000;#VSD=0");
    if (!rc) rc = f == kAtlineF3 ? RVP_devlocalswitch(ctx, 0) : PP_devlocalswitch(ctx, 0);
  }
  return vp::traced(ctx, rc, "LV_devresetvoice", f == kAtlineF3 ? "after LV_devresetvoice" : "LV_devresetvoice exit");
}

}  // namespace

ULERROR RVP_devplaynotify(HULINFO ctx) { return vp::write_item(ctx, VP_ITEMLOCALPLAY, 1, 11); }
ULERROR UP_devplaynotify(HULINFO ctx) { return RVP_devplaynotify(ctx); }
ULERROR RVP_devstopplay(HULINFO ctx, SHORT code) { return atline_stop_play(ctx, code, RVP_devlocalswitch); }
ULERROR UP_devstopplay(HULINFO ctx, SHORT code) { return atline_stop_play(ctx, code, UP_devlocalswitch); }
ULERROR RVP_devlocalresetvoice(HULINFO ctx) { return local_reset(ctx, kAtlineF3); }
ULERROR PP_devlocalresetvoice(HULINFO ctx) { return local_reset(ctx, kAtlineF9); }
ULERROR ULV_devresetvoice(HULINFO ctx) {
  UL_errdebug(ctx, "ULV_devresetvoice");
  return 0;
}

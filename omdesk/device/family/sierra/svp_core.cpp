// Family 6 (Sierra): the mode switches around the resets of vp_sierra.cpp
// (voice start, data mode, the three fax switches, on hook, start again),
// the routines kept for the chip's other modes, and the line features: the
// beep, the pick-up check with the chip's "#V" codes, the voice files'
// durations and formats, caller ID and distinctive ring availability.
#include "vpsierra.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vpzyxel.h"

#include "cmmodem.h"
#include "cmport.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kSvpCorePause = 120;

void svp_core_pause(HULINFO ctx, DWORD ms = kSvpCorePause) { UL_delay(ctx, ms); }

// The port's flow control for fax: the configured one, except that Class 1's
// binary frames cannot pass XON/XOFF (the modem layer turns it on itself
// while it sends page data).
SHORT fax_flow() {
  return CM_session.CM_class == 1 && CM_flowmode == CM_FLOWXONXOFF ? CM_FLOWNONE : CM_flowmode;
}

// Out of voice mode for a fax: "AT#VS0" with OK, or ERROR from a modem that
// left voice mode already; the port at 19200 with the configured flow
// control; the modem's fax class.
ULERROR fax_switch(HULINFO ctx, const char* name, bool receive) {
  ULERROR rc = 0;
  if (receive && OM_global.CALLERIDENABLE) rc = SVP_devenablecallerid(ctx, 0);
  if (!rc) rc = CM_sendcommand(ctx, "AT#VS0");
  if (rc) return rc;
  UL_errdebugstring(ctx, "sent ", "AT#VS0");
  SHORT found = 0;
  if ((rc = CM_match(ctx, "OK\r\n", 1, &found)) != 0) return rc;
  if (!found) {
    if ((rc = CM_match(ctx, "ERROR", 1, &found)) != 0) return rc;
    UL_errdebug(ctx, found ? "already in data mode" : "OK not found");
  }
  svp_core_pause(ctx);
  const DWORD speed = 19200;
  if ((rc = vp::port(ctx, speed, fax_flow())) != 0) return rc;
  svp_core_pause(ctx);
  char label[48];
  std::snprintf(label, sizeof label, "%s rate = ", name);
  UL_errdebuglong(ctx, label, static_cast<LONG>(speed));
  if ((rc = vp::command(ctx, "AT+FCLASS=%d", CM_session.CM_class)) != 0) return rc;
  svp_core_pause(ctx);
  if (receive) {
    if ((rc = CM_sendcommand(ctx, "ATA")) != 0) return rc;
    UL_errdebug(ctx, "after ATA");
  }
  return 0;
}

}  // namespace

char SVP_vcode(char second, char third) {
  switch (second) {
    case 'D': return third == 'D' ? 'e' : third == 'G' ? 'c' : third == 'T' ? 'd' : third;
    case 'I': return third == 'L' ? 'l' : third == 'R' ? 'r' : third == 'S' ? 'S' : '#';
    case 'T': return third == 'H' ? 'H' : third == 'O' ? 'O' : '#';
    default: return '#';
  }
}

ULERROR SVP_devinitvoice(HULINFO ctx) {
  UL_errdebug(ctx, "**** VP_devinitvoice begin");
  ULERROR rc = SVP_devresetvoice(ctx);
  if (!rc) UL_errdebug(ctx, "**** VP_devinitvoice end");
  return rc;
}

ULERROR SVP_devsetdatamode(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VS0");
  if (!rc) svp_core_pause(ctx);
  return rc;
}

ULERROR SVP_devsetsendfax(HULINFO ctx) { return fax_switch(ctx, "devsetsendfax", false); }

ULERROR SVP_devsetbeforesendfax(HULINFO ctx) { return fax_switch(ctx, "devsetbeforesendfax", false); }

ULERROR SVP_devsetrecvfax(HULINFO ctx) { return fax_switch(ctx, "devsetrecvfax", true); }

ULERROR SVP_devsetrecvdatafax(HULINFO ctx, WORD* kind) { return CVP_devsetrecvdatafax(ctx, kind); }

ULERROR SVP_devstartagain(HULINFO ctx) {
  ULERROR rc = CM_hangup(ctx);
  return rc ? rc : SVP_devresetvoice(ctx);
}

ULERROR SVP_devonhook(HULINFO ctx) { return CVP_devonhook(ctx); }

ULERROR SVP_devresetfax(HULINFO ctx) { return CVP_devresetfax(ctx); }

ULERROR SVP_devsetfaxmode(HULINFO ctx) {
  ULERROR rc = vp::port(ctx, 19200, fax_flow());
  if (rc) return rc;
  svp_core_pause(ctx);
  UL_errdebuglong(ctx, "devsetfaxmode rate = ", 19200);
  for (const char* c : {"AT#SPM=0", "AT#VS0"}) {
    if ((rc = CM_sendcommandok(ctx, c)) != 0) return rc;
    svp_core_pause(ctx);
  }
  if ((rc = CM_sendcommand(ctx, "ATA")) != 0) return rc;
  UL_errdebugstring(ctx, "after ", "ATA");
  return 0;
}

ULERROR SVP_enterdatamode(HULINFO ctx) {
  UL_errdebug(ctx, "**** VP_enternormalmode begin");
  ULERROR rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  if (rc) UL_errmsg(ctx, "SVP_enterdatamode", rc);
  return rc;
}

ULERROR SVP_sendinit(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "ATV1E0S0=0");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR SVP_probespeed(HULINFO ctx) {
  const DWORD speeds[4] = {VP_devdata.cmdspeed, 38400, 57600, 115200};
  for (DWORD speed : speeds) {
    ULERROR rc = vp::port(ctx, speed, CM_FLOWNONE);
    if (rc) return rc;
    svp_core_pause(ctx);
    if (CM_sendlongcommand(ctx, "ATV1", 2) == 0) return vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    UL_errdebuglong(ctx, "Failed at ", static_cast<LONG>(speed));
    vp::send_wake(ctx, true);
    svp_core_pause(ctx);
  }
  return CMERR_NORESPONSE;
}

ULERROR SVP_devbeep(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, OM_global.PLAYVOLUMESUPPORT ? "AT#VB=100,1" : "AT#VB=60,1");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR SVP_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state) {
  *state = 1;
  if (reset) {
    VP_pickuppos = 0;
    return 0;
  }
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc) {
    UL_errmsg(ctx, "SVP_devcheckpickup", rc);
    CM_dumpbuffer(ctx);
    return rc;
  }
  if (VP_pickuppos < 0 || VP_pickuppos > CM_where) VP_pickuppos = 0;
  while (VP_pickuppos < CM_where) {
    const SHORT at = VP_pickuppos;
    char c = CM_buffer[at];
    SHORT next = static_cast<SHORT>(at + 1);
    if (c != DLE && c != '#') {
      VP_pickuppos = next;
      continue;
    }
    if (c == DLE) {
      if (next >= CM_where) return 0;  // its character comes with the next read
      c = CM_buffer[next++];
      if (c == DLE) {
        VP_pickuppos = next;
        continue;
      }
      const char text[2] = {c, 0};
      if (c != '#') UL_errdebugstring(ctx, "DLE = ", text);
    }
    if (c == '#') {
      const SHORT end = vp::hash_code_end(CM_buffer, next, CM_where);
      if (end < 0) return 0;  // the code's rest comes with the next read
      VP_pickuppos = end;
      if (end < next + vp::kHashCodeLength) continue;  // cut short: its DLE is the next code
      const char code[4] = {CM_buffer[next], CM_buffer[next + 1], CM_buffer[next + 2], 0};
      UL_errdebugstring(ctx, "#", code);
      next = end;
      if (code[0] != 'V') continue;
      c = SVP_vcode(code[1], code[2]);
    }
    VP_pickuppos = next;
    if (c == '*') *state = 3;
    else if (c == 'H' || c == 'O') *state = 2;
    else if (c == 'S' || c == 'b' || c == 'd' || c == 'r') *state = 4;
    else continue;
    return 0;
  }
  return 0;
}

ULERROR SVP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  return CVP_devfileduration(ctx, file, seconds);
}

ULERROR SVP_devgetfileformat(HULINFO ctx, const BYTE* header, WORD* bits, DWORD* rate, WORD* known) {
  return CVP_devgetfileformat(ctx, header, bits, rate, known);
}

ULERROR SVP_devrecordaswave(HULINFO ctx, WORD* yes) { return CVP_devrecordaswave(ctx, yes); }

ULERROR SVP_setfileformat(HULINFO, SHORT bits, SHORT, BYTE* header, WORD* known) {
  const bool ok = bits == 3 || bits == 4 || bits == 8 || bits == 16;
  header[10] = static_cast<BYTE>(ok ? bits : bits == 2 ? 2 : 8);
  *known = ok ? 1 : 0;
  return 0;
}

ULERROR SVP_devcheckcallerid(HULINFO ctx, WORD* available) { return ZVP_devcheckcallerid(ctx, available); }

ULERROR SVP_devcheckdring(HULINFO, WORD* available) {
  *available = OM_global.DRINGENABLE < 0 ? 0 : 1;
  return 0;
}

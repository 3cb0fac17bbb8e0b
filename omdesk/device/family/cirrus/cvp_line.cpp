// The Cirrus family's line features: the beep, the pick-up check of a
// transfer, distinctive ring and caller ID (model 12 only), a voice file's
// playing time and format, and the speaker-phone button pressed while the
// line rings (telephone emulation, then the program's speaker-phone
// dialog). The line timer is a row of vp_timer.cpp.
#include "vpcirrus.h"
#include "ormmsg.h"
#include "vpdle.h"
#include "vpinternal.h"

#include <cstring>

namespace {

bool cvp_line_model12() { return OM_global.VENDOR == VPMODEL_CIRRUS8K; }

}  // namespace

ULERROR CVP_devphonepickup(HULINFO ctx, SHORT) {
  if (OM_global.SPEAKERPHONE == 0) return 0;
  ULERROR rc = CVP_deventeremulation(ctx, 1);
  if (rc) return rc;
  DWORD window = 0;
  if ((rc = UL_gethandle(ctx, &window, 101)) != 0) return rc;  // the main window
  PostMessage(static_cast<HWND>(window), WM_USER, ORM_CMDSPEAKERPHONE, 0);
  return 0;
}

ULERROR CVP_devbeep(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VBP");
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR CVP_devlocalbeep(HULINFO ctx) { return CVP_devbeep(ctx); }

ULERROR CVP_pickupscan(HULINFO ctx, SHORT reset, WORD* state, char star, char busy, const char* name) {
  const char stars[] = {'*', star, 0};
  const char busies[] = {'b', busy, 0};
  return vp::pickup_scan(ctx, reset, state, {"t", stars, busies}, name);
}

ULERROR CVP_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state) {
  // the chip reports the star key as E and the busy tone as e
  return CVP_pickupscan(ctx, reset, state, 'E', 'e', "VP_devcheckpickup");
}

// Distinctive ring is always switched on, whatever is asked: its callers
// only ever enable it.
ULERROR CVP_devenabledring(HULINFO ctx, SHORT) {
  if (!cvp_line_model12()) return VPERR_DRING;
  return CM_sendlongcommand(ctx, "AT#VDR=1,1", 2);
}

ULERROR CVP_devenablecallerid(HULINFO ctx, SHORT enable) {
  if (!cvp_line_model12()) return VPERR_CALLERID;
  return vp::command(ctx, "AT#VCID=%d", enable ? OM_global.CALLERIDENABLE : 0) ? VPERR_CALLERID : 0;
}

ULERROR CVP_devcheckcallerid(HULINFO, WORD* available) {
  *available = cvp_line_model12() ? 1 : 0;
  return 0;
}

ULERROR CVP_devcheckdring(HULINFO, WORD* available) {
  *available = cvp_line_model12() ? 1 : 0;
  return 0;
}

ULERROR CVP_filebits(HULINFO ctx, const char* file, const BYTE* codes, DWORD* size, SHORT* bits) {
  ULERROR rc = UL_getfilesize(ctx, file, size);
  if (rc) return rc;
  *bits = OM_global.BITSPERSAMPLE;
  HANDLE h = 0;
  if (UL_openreadfile(ctx, file, 1, &h) == 0) {
    BYTE header[VP_HEADERLEN] = {};
    const BYTE code = UL_read(h, header, VP_HEADERLEN) == VP_HEADERLEN ? header[10] : 0;
    for (const BYTE* c = codes; code && *c; ++c)
      if (*c == code) *bits = code;
    UL_closefile(ctx, h);
  }
  return 0;
}

// The playing time by the file's own bits per sample (the header's code);
// BITSPERSAMPLE only when the header names none.
ULERROR CVP_devfileduration(HULINFO ctx, const char* file, LONG* seconds) {
  static const BYTE kCodes[] = {2, 3, 4, 8, 16, 0};
  DWORD size = 0;
  SHORT bits = 0;
  ULERROR rc = CVP_filebits(ctx, file, kCodes, &size, &bits);
  if (rc) return rc;
  const DWORD rate = VP_devdata.samplerate ? VP_devdata.samplerate : 1;
  LONG s = static_cast<LONG>(size / rate);
  if (bits > 0) s = s * 8 / bits;
  *seconds = s;
  UL_errdebuglong(ctx, "duration = ", s);
  return 0;
}

ULERROR CVP_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* known) {
  const BYTE code = header[10];
  const bool ok = code == 3 || code == 4 || code == 8 || code == 16;
  *bits = ok ? code : 8;
  *known = ok ? 1 : 0;
  *rate = VP_devdata.samplerate;
  return 0;
}

ULERROR CVP_devrecordaswave(HULINFO, WORD* yes) {
  *yes = 0;
  return 0;
}

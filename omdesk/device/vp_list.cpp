// Speaking lists of voice files: families 3 and 8 play the entries one by one
// and stop at the first key; family 9 (and every family's speak-and-collect)
// streams the whole list in one transmission.
#include "vpplay.h"
#include "vpplayengine.h"
#include "cmatcmd.h"
#include "cmport.h"


namespace {

constexpr DWORD kListPlayBuffer = 1536;

ULERROR one_by_one(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT timeout, char* digits,
                   ULERROR (*play)(HULINFO, const char*, SHORT, SHORT, SHORT, char*)) {
  digits[0] = 0;
  for (SHORT i = 0; i < count; ++i) {
    ULERROR rc = play(ctx, names[i], i == count - 1 ? timeout : 0, 0, 1, digits);
    if (rc) return rc;
    if (digits[0]) return 0;
  }
  return 0;
}

// Streams the entries one after the other; *scan as the last scan left it.
ULERROR stream_list(HULINFO ctx, const VPFAMILY* fam, PLAYCTL* control, VPSOURCE* src, BYTE* buffer, SHORT* scan) {
  WORD next = 1;
  const auto open_next = [&](bool* more) -> ULERROR {
    VP_sourceclose(ctx, src);
    if (next >= control->nfiles) return 0;
    UL_errdebugstring(ctx, "voicefile=", control->files[next]);
    *more = true;
    return VP_sourceopen(ctx, fam, control->files[next++], src);
  };
  return VP_streamsource(ctx, fam, src, buffer, scan, open_next, [ctx] { return CM_sendbytes(ctx, "\x10\x03", 2); });
}

// transmitting: the modem took the list's AT#VTX (a play it may still have
// open). A play it never opened, or closed already (the scan's cancel), gets
// no end: the modem in command mode would wait out no VCON for it.
void fail_list(HULINFO ctx, const VPFAMILY* fam, ULERROR rc, bool transmitting) {
  if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    UL_errdebugint(ctx, "detect = ", rc);
  } else {
    if (fam->logslist) UL_errmsg(ctx, "VP_devspeak2files", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    if (transmitting) vp::close_open_play(ctx, [ctx, fam] {
      CM_devpurge(ctx);
      const ULERROR sent = CM_sendbytes(ctx, "\x00\x10\x03", 3);
      return sent ? sent : fam->waitforvcon(ctx);
    });
  }
  fam->stopaction(ctx);
}

}  // namespace

ULERROR VP_listengine(HULINFO ctx, const VPFAMILY* fam, PLAYCTL* control, char* digits) {
  if (!control || !control->files) return VPERR_BADINPUT;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, kListPlayBuffer, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  VPSOURCE src;
  SHORT scan = 0;
  ULERROR rc = VP_playprepare(ctx, fam, static_cast<SHORT>(control->maxdigits), static_cast<SHORT>(control->timeout),
                              digits);
  if (!rc) {
    UL_errdebugstring(ctx, "voicefile=", control->files[0]);
    rc = VP_sourceopen(ctx, fam, control->files[0], &src);
  }
  if (!rc) rc = VP_starttransmit(ctx, fam, src.bits);
  const bool transmitting = rc == 0;
  if (!rc) rc = VP_playconnected(ctx);
  if (!rc) rc = stream_list(ctx, fam, control, &src, buffer, &scan);
  if (!rc)
    rc = scan == -1 ? fam->waitforvcon(ctx)
                    : fam->waitfortouchtone(ctx, static_cast<SHORT>(control->flags),
                                            static_cast<SHORT>(control->timeout));
  if (!rc) {
    VP_handoverdigits(static_cast<SHORT>(control->maxdigits), digits);
    fam->stopaction(ctx);
  } else {
    fail_list(ctx, fam, rc, transmitting);
  }
  VP_sourceclose(ctx, &src);
  UL_free(mem);
  return rc;
}

ULERROR RVP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT, SHORT timeout, char* digits) {
  return one_by_one(ctx, names, count, timeout, digits, RVP_devspeakfile);
}

ULERROR UP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT, SHORT timeout, char* digits) {
  return one_by_one(ctx, names, count, timeout, digits, UP_devspeakfile);
}

ULERROR PP_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits, SHORT timeout,
                         char* digits) {
  PLAYCTL control = vp::list_control(names, count, wait, maxdigits, timeout);
  return PP_devspeaklist(ctx, &control, digits);
}

ULERROR RVP_devspeakcollectfiles(HULINFO ctx, PLAYCTL* control, char* digits) {
  return VP_listengine(ctx, &VP_family3, control, digits);
}
ULERROR UP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits) {
  return VP_listengine(ctx, &VP_family8, control, digits);
}
ULERROR PP_devspeaklist(HULINFO ctx, PLAYCTL* control, char* digits) {
  return VP_listengine(ctx, &VP_family9, control, digits);
}

namespace {

// The call that asks for one key hands no list over: nothing is spoken, the
// key is waited for (TIMEOUT seconds) with nothing playing to cancel.
ULERROR speak_collect(HULINFO ctx, const VPFAMILY* fam, char* digits) {
  ULERROR rc = VP_playprepare(ctx, fam, 1, OM_global.TIMEOUT, digits);
  if (rc) return rc;
  // Keys pressed before the call count: the buffer is read again from its start.
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  VP_scanquiet = 1;
  DWORD start = GetTickCount();
  for (;;) {
    SHORT count = 0;
    rc = fam->gettouchtone(ctx, &count);
    if (rc || count != 0) break;
    const DWORD limit = static_cast<DWORD>(OM_global.TIMEOUT > 0 ? OM_global.TIMEOUT : 0) * 1000;
    const DWORD spent = GetTickCount() - start;
    if (spent >= limit) break;
    // Until the modem sends the key; bytes that came after the family's look
    // are read by its next look at once.
    SHORT unread = 0;
    CM_devgetrxcount(ctx, &unread);
    if (unread <= 0 && (rc = CM_devwaitinput(ctx, static_cast<LONG>(limit - spent))) != 0) break;
  }
  VP_scanquiet = 0;
  if (!rc) VP_handoverdigits(1, digits);
  // The keys scanned are used up, as a play's are by its purge.
  CM_devpurge(ctx);
  VP_dtmfcurrentpos = 0;
  return rc;
}

}  // namespace

ULERROR RVP_devspeakcollect(HULINFO ctx, char* digits) { return speak_collect(ctx, &VP_family3, digits); }
ULERROR UP_devspeakcollect(HULINFO ctx, char* digits) { return speak_collect(ctx, &VP_family8, digits); }
ULERROR PP_devspeakcollect(HULINFO ctx, char* digits) { return speak_collect(ctx, &VP_family9, digits); }

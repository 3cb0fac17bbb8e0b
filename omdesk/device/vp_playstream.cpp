// The play loop of the Cirrus and Sierra families: a voice file streamed
// with every DLE doubled as the port's output queue has room, the caller's
// keys read between blocks; and the wait for the modem's OK after a play
// cancel.
#include "vpinternal.h"
#include "vpvoice.h"

namespace vp {

ULERROR play_stream(HULINFO ctx, const PlayStream& s, VOICEFILE* file, BYTE* buffer, SHORT wait, SHORT seconds,
                    const std::function<ULERROR(bool*)>& next) {
  constexpr SHORT kFull = -1;  // the key reader's report 65535: the input is complete
  const LONG budget = 500 * (CM_timecount > 0 ? CM_timecount : 1000);
  char* const data = reinterpret_cast<char*>(buffer);
  char* const out = data + s.block;
  LONG idle = 0;
  SHORT report = 0;
  for (;;) {
    SHORT room = 0;
    ULERROR rc = CM_devgettxfree(ctx, &room);
    if (rc) return rc;
    if (room >= s.minroom) {
      idle = 0;
      const SHORT fit = s.halfroom ? static_cast<SHORT>(room / 2) : room;
      const WORD want = static_cast<WORD>(fit < static_cast<SHORT>(s.block) ? fit : s.block);
      WORD got = 0;
      if ((rc = LV_readfile(ctx, file, buffer, want, &got)) != 0) return rc;
      if (got) {
        SHORT len = 0;
        CM_stuffdle(ctx, data, out, static_cast<SHORT>(got), &len);
        if ((rc = CM_devwrite(ctx, out, len)) != 0) return rc;
      }
      if (got < want) {
        bool more = false;
        if (next && (rc = next(&more)) != 0) return rc;
        if (more) continue;
        UL_errdebug(ctx, "skip send blank");
        return s.end(ctx, report, wait, seconds);
      }
    } else if (++idle > budget) {
      UL_errdebug(ctx, "dev2file timeout");
      return VPERR_TXTIMEOUT;
    }
    if ((rc = s.gettouchtone(ctx, &report)) != 0) return rc;
    if (report == kFull) {
      UL_errdebug(ctx, "dtmf full,send cancel");
      return s.cancel(ctx);
    }
    if (room < s.minroom) Sleep(1);
  }
}

ULERROR wait_cancel_ok(HULINFO ctx, const char* timeouttrace, ULERROR timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (ULERROR rc = CM_devreadqueue(ctx)) return rc;
    SHORT pos = -1;
    CM_findstring(0, CM_buffer, "OK", CM_where, &pos);
    if (pos >= 0) return 0;
    if (GetTickCount() - start > 10000) {
      UL_errdebug(ctx, timeouttrace);
      return timeout;
    }
    Sleep(1);
  }
}

}  // namespace vp

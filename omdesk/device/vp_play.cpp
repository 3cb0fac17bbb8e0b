// The play engine of the AT# families: a voice file streamed to the line in
// voice transmit mode (DLE doubled, only as much as the output queue takes),
// the modem's touch-tone and call-progress reports scanned after every block,
// and the collected digits handed to the caller.
#include "vpplay.h"
#include "cmatcmd.h"
#include "cmport.h"
#include "omglobal.h"
#include "vpvoicefile.h"
#include "vpplayengine.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr SHORT kVpPlayBlock = 512;
// Room for one raw block of 512 and, behind it, its stuffed copy, which is 1024 bytes when every
// byte is a DLE. write_block relies on this layout, so a larger block needs a buffer three times
// its size.
constexpr DWORD kPlayPlayBuffer = 1536;

}  // namespace

// Nothing to set for families 3 and 9, but VP_starttransmit calls the hook without testing it, so
// it has to exist.
ULERROR RVP_beforeplay(HULINFO, SHORT) { return 0; }
ULERROR PP_beforeplay(HULINFO, SHORT) { return 0; }

// Family 8 sets its play volume before every play: 1-100 percent as 0-255.
ULERROR UP_beforeplay(HULINFO ctx, SHORT) {
  LONG v = OM_global.PLAYVOLUME;
  if (v < 1) v = 1;
  if (v > 100) v = 100;
  char command[20];
  // The clamped percentage is scaled in whole numbers: 1 gives 2, 50 gives 127 and 100 gives 255.
  std::snprintf(command, sizeof command, "ATS46=%ld", static_cast<long>(v * 255 / 100));
  return CM_sendcommandok(ctx, command);
}

ULERROR VP_sourceopen(HULINFO ctx, const VPFAMILY* fam, const char* file, VPSOURCE* src) {
  src->iswave = fam->wavefiles && OM_global.WAVESUPPORT;
  ULERROR rc = src->iswave ? UL_wfreadopen(ctx, file, &src->wave) : LV_readfileopen(ctx, file, &src->voice);
  if (rc) return rc;
  // Set only after a successful open, so VP_sourceclose leaves a source that failed to open alone.
  // The bits read from the header decide the rate in VP_starttransmit.
  src->open = true;
  src->bits = src->iswave ? src->wave.bitspersample : src->voice.bits;
  return 0;
}

// Reads either kind of file behind one call. A count below want is how stream_voice recognises the
// end of the source.
ULERROR VP_sourceread(HULINFO ctx, VPSOURCE* src, BYTE* buffer, WORD want, WORD* got) {
  if (!src->iswave) return LV_readfile(ctx, &src->voice, buffer, want, got);
  DWORD n = 0;
  ULERROR rc = UL_wfreaddata(ctx, &src->wave, buffer, want, &n);
  *got = static_cast<WORD>(n);
  return rc;
}

void VP_sourceclose(HULINFO ctx, VPSOURCE* src) {
  // Makes a second close harmless, as the flag is cleared below.
  if (!src->open) return;
  if (src->iswave)
    UL_wfreadclose(ctx, &src->wave);
  else
    LV_readfileclose(ctx, &src->voice);
  src->open = false;
}

// The modem to the file's format, then "AT#VTX" and its "CONNECT".
ULERROR VP_starttransmit(HULINFO ctx, const VPFAMILY* fam, SHORT bits) {
  // A family without a flow setting of its own uses the port's current one. The rate comes before
  // AT#VTX because the voice data follows straight after CONNECT.
  ULERROR rc = fam->setbpsrate(ctx, bits, fam->flow ? fam->flow : CM_flowmode);
  if (!rc) rc = fam->beforeplay(ctx, bits);
  if (rc) return rc;
  CMREPLY reply[1] = {};
  // The array starts zeroed and the last byte is not written, so the text stays terminated even
  // when it is cut.
  std::strncpy(reply[0], fam->connect, CM_REPLYLEN - 1);
  SHORT index = CM_NOREPLY;
  rc = CM_sendwaitforreply(ctx, "AT#VTX", reply, 1, 5, &index);
  if (rc) return rc;
  // With one reply in the list, index 0 is the only match; CM_NOREPLY is left when none came.
  if (index != 0) return VPERR_NOCONNECT;
  if (fam->connectpause) Sleep(fam->connectpause);
  UL_errdebugstring(ctx, fam->aftertrace, "AT#VTX");
  return 0;
}

namespace {

}  // namespace

// The collected digits to the caller; digits beyond maxdigits stay held.
void VP_handoverdigits(SHORT maxdigits, char* digits) {
  // An ending event hands over the whole buffer without regard to maxdigits and leaves nothing
  // held.
  if (VP_devdata.dtmfend) {
    // The event's single character ("*" or "b").
    SHORT n = VP_devdata.dtmfcount > 0 ? VP_devdata.dtmfcount : 0;
    std::memcpy(digits, VP_devdata.dtmfbuf, static_cast<size_t>(n));
    digits[n] = 0;
    VP_devdata.dtmfcount = 0;
    return;
  }
  SHORT n = VP_devdata.dtmfcount < maxdigits ? VP_devdata.dtmfcount : maxdigits;
  // Leaves digits untouched; VP_playprepare has already made it an empty string.
  if (n < 1) return;
  std::memcpy(digits, VP_devdata.dtmfbuf, static_cast<size_t>(n));
  digits[n] = 0;
  VP_devdata.dtmfcount = static_cast<SHORT>(VP_devdata.dtmfcount - n);
  // The rest moves to the front, and the ranges may overlap, hence memmove. With maxdigits 4 and
  // "123456" collected, the caller gets "1234" and "56" stays with a count of 2.
  std::memmove(VP_devdata.dtmfbuf, VP_devdata.dtmfbuf + n, static_cast<size_t>(VP_devdata.dtmfcount));
  VP_devdata.dtmfbuf[VP_devdata.dtmfcount] = 0;
}

// Before a play: no end of an earlier one, nothing collected, and a first
// look at what the modem has reported already.
ULERROR VP_playprepare(HULINFO ctx, const VPFAMILY* fam, SHORT maxdigits, SHORT timeout, char* digits) {
  VP_devdata.dtmfend = 0;
  digits[0] = 0;
  VP_dtmfcurrentpos = 0;
  SHORT count = 0;
  ULERROR rc = fam->gettouchtone(ctx, &count);
  if (rc) return rc;
  VP_dtmfcurrentpos = 0;
  // One place of the buffer is kept for the closing zero, however many digits the caller asks for.
  VP_devdata.dtmfmax = maxdigits < VP_DTMFBUFLEN - 1 ? maxdigits : VP_DTMFBUFLEN - 1;
  VP_devdata.tttimeout = timeout;
  if (OM_global.DEBUG >= 2) {
    UL_errdebugint(ctx, "CM_where = ", CM_where);
    UL_errdebugint(ctx, "VP_dtmfnum = ", VP_devdata.dtmfcount);
  }
  return 0;
}

// After CONNECT: the scan starts at the purged buffer.
ULERROR VP_playconnected(HULINFO ctx) {
  VP_dtmfcurrentpos = 0;
  // Digits held from before CONNECT are dropped here, so only keys pressed during this play count.
  VP_devdata.dtmfcount = 0;
  return CM_devpurge(ctx);
}

// Blocks of at most half the free room; a key or a complete input ends the
// stream (the scan has told the modem already).
const vp::PlayRow kAtPlayRow{.block = kVpPlayBlock, .minroom = 16, .halfroom = true, .fixedblock = false,
                             .firstblock = false, .stuck = VPERR_TXTIMEOUT, .endtrace = "send ETX"};

ULERROR VP_streamsource(HULINFO ctx, const VPFAMILY* fam, VPSOURCE* src, BYTE* buffer, SHORT* scan,
                        const std::function<ULERROR(bool*)>& next, const std::function<ULERROR()>& end) {
  // Stands in for the actions on a key or a complete input: there is nothing left to send, so the
  // stream just stops with success.
  const auto told = [] { return ULERROR{0}; };
  // The calls hold the caller's next by reference, which works because stream_voice has finished
  // with them before this function returns.
  const vp::PlayCalls calls{
      .read = [ctx, src](BYTE* b, WORD want, WORD* got) { return VP_sourceread(ctx, src, b, want, got); },
      .check = vp::key_check(ctx, fam->gettouchtone, scan, "dtmf full", told, "send blank", told),
      .next = [scan, &next](bool* more) {
        *scan = 0;
        // Without a next the flag stays false and the stream ends with this source. The scan
        // result is cleared first, so one source's keys are not taken for the next one's.
        return next ? next(more) : ULERROR{0};
      },
      .end = end};
  return vp::stream_voice(ctx, kAtPlayRow, calls, buffer);
}

// Runs prepare, open, AT#VTX, stream, wait and handover in turn, each only if the one before
// succeeded, so that every path after the allocation meets at the single close and free at the
// end.
ULERROR VP_playengine(HULINFO ctx, const VPFAMILY* fam, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits,
                      char* digits) {
  if (fam->family == 3) UL_errdebugstring(ctx, "devspeakfile=", file);
  DWORD start = GetTickCount();
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, kPlayPlayBuffer, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  VPSOURCE src;
  DWORD times[4] = {};
  SHORT scan = 0;
  ULERROR rc = VP_playprepare(ctx, fam, maxdigits, timeout, digits);
  if (!rc) rc = VP_sourceopen(ctx, fam, file, &src);
  times[0] = GetTickCount() - start;
  if (!rc && OM_global.DEBUG >= 2) UL_errdebugint(ctx, "header bps = ", src.bits);
  if (!rc) rc = VP_starttransmit(ctx, fam, src.bits);
  // Noted before VP_playconnected can fail, because from CONNECT on a failure has to end the voice
  // stream and not just return.
  const bool transmitting = rc == 0;  // the modem takes voice data from here on
  if (!rc) {
    times[1] = times[2] = GetTickCount() - start;
    rc = VP_playconnected(ctx);
    times[3] = GetTickCount() - start;
    char text[64];
    std::snprintf(text, sizeof text, "%lu %lu %lu %lu ", static_cast<unsigned long>(times[0]),
                  static_cast<unsigned long>(times[1]), static_cast<unsigned long>(times[2]),
                  static_cast<unsigned long>(times[3]));
    UL_errdebugstring(ctx, "time=", text);
  }
  // The end bytes go out only when the file has run out. A stream stopped by a key returns without
  // them, as the scan has dealt with the modem.
  if (!rc) rc = VP_streamsource(ctx, fam, &src, buffer, &scan, {}, [ctx, fam] {
    return CM_sendbytes(ctx, fam->endbytes, fam->endcount);
  });
  // After a complete input (-1) only the modem's closing reply is awaited; otherwise the caller's
  // wait and timeout for keys apply.
  if (!rc) rc = scan == -1 ? fam->waitforvcon(ctx) : fam->waitfortouchtone(ctx, wait, timeout);
  if (!rc) {
    UL_errdebugint(ctx, "break VP_dtmfnum = ", VP_devdata.dtmfcount);
    VP_handoverdigits(maxdigits, digits);
    UL_errdebugint(ctx, "exit VP_dtmfnum = ", VP_devdata.dtmfcount);
    rc = fam->stopaction(ctx);
  } else if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    UL_errdebugint(ctx, "detect = ", rc);
    fam->stopaction(ctx);
  } else {
    UL_errmsg(ctx, "VP_devspeak2files", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    // Before CONNECT the modem is still in command mode, where the cancel bytes would not belong.
    if (transmitting) vp::close_open_play(ctx, [ctx, fam] { return fam->sendcancel(ctx); });
    fam->stopaction(ctx);
  }
  VP_sourceclose(ctx, &src);
  UL_free(mem);
  return rc;
}

ULERROR RVP_devspeak2files(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return VP_playengine(ctx, &VP_family3, file, timeout, wait, maxdigits, digits);
}

ULERROR RVP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  // The phone panel's playing step is empty in this system.
  return RVP_devspeak2files(ctx, file, timeout, wait, maxdigits, digits);
}

ULERROR UP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  return VP_playengine(ctx, &VP_family8, file, timeout, wait, maxdigits, digits);
}

ULERROR PP_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  return VP_playengine(ctx, &VP_family9, file, timeout, wait, maxdigits, digits);
}

ULERROR RVP_devsetname(HULINFO, const char* name) {
  // A null name is stored as an empty one, and a long name is cut to fit with its closing zero.
  std::snprintf(VP_devdata.curname, VP_NAMELEN, "%s", name ? name : "");
  return 0;
}

ULERROR RVP_speakpair(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  return RVP_devspeak2files(ctx, file, timeout, wait, maxdigits, digits);
}

ULERROR RVP_speakprompts(HULINFO ctx, const char* file1, const char* file2, SHORT timeout, SHORT wait, SHORT maxdigits,
                         char* digits) {
  // The first prompt takes a single key and does not wait for one after it ends. A key pressed
  // during it skips the second prompt and is the only digit returned.
  ULERROR rc = RVP_devspeak2files(ctx, file1, 0, 0, 1, digits);
  if (rc || digits[0]) return rc;
  return RVP_devspeak2files(ctx, file2, timeout, wait, maxdigits, digits);
}

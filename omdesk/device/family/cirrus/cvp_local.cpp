// The Cirrus family's local voice (voice files played and recorded on the
// handset, the speaker or the microphone, driven by the dialog's buttons)
// and its sample conversion: model 11's 8-bit unsigned linear samples are
// converted here, 2 and 4 bits go through KOVSB95's ADPCM build.
#include "vpcirrus.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpvoicefile.h"

#include <cstring>

namespace {

constexpr WORD kCvpLocalPlayBlock = 2048;
constexpr WORD kCvpLocalRecordBlock = 2048;
constexpr SHORT kCvpLocalFull = -1;

bool cvp_local_model12() { return OM_global.VENDOR == VPMODEL_CIRRUS8K; }

bool cvp_local_buffer_has(const char* text) {
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, text, CM_where, &pos);
  return pos >= 0;
}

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
  *command = 0;
  LV_getusercommand(ctx, command);
  if (*command) {
    UL_errdebugint(ctx, "got checkstatus = ", *command);
    return 0;
  }
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc) {
    UL_errmsg(ctx, "LV_check", rc);
    CM_dumpbuffer(ctx);
    return rc;
  }
  if (CM_where == 0) return 0;
  // The handset's keys: '#' completes the input, '*', busy and fax tones
  // are single codes; the play mask is not asked.
  static constexpr vp::EventCode codes[] = {
      {'#', vp::EventKind::hash}, {'*', vp::EventKind::single}, {'b', vp::EventKind::single}, {'c', vp::EventKind::single}};
  static const vp::EventTable table{.codes = codes, .ncodes = 4, .secret = nullptr, .playmask = false};
  return vp::read_events(ctx, table, keys);
}

ULERROR CVP_lvwaitforvcon(HULINFO ctx) {
  UL_errdebug(ctx, "waiting for OK");
  const DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    if (cvp_local_buffer_has("OK")) return 0;
    SHORT command = 0;
    LV_getusercommand(ctx, &command);
    if (command) {
      UL_errdebug(ctx, "got cancel in LV_waitforvcon");
      return CVP_sendplaycancel(ctx);
    }
    if (GetTickCount() - start > 20000) {
      UL_errdebug(ctx, "LV_waitforvcon timeout");
      return CVPERR_CANCELNOOK;
    }
    Sleep(1);
  }
}

ULERROR CVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, 3u * kCvpLocalPlayBlock, &p) || !p) return VPERR_SYSTEM;
  BYTE* buffer = static_cast<BYTE*>(p);
  const LONG budget = 500 * (CM_timecount > 0 ? CM_timecount : 1000);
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
  if (!rc) rc = CM_sendcommand(ctx, "AT#VPY");
  if (!rc) {
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT", 5, &found);
    if (!rc && !found) {
      UL_errdebug(ctx, "cant get CONNECT");
      rc = CVPERR_LOCAL;
    }
  }
  if (!rc) {
    UL_errdebugstring(ctx, "done ", "AT#VPY");
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
  }
  if (!rc) rc = CM_devpurge(ctx);
  if (!rc) {
    VP_devdata.localbusy = 2;
    VP_devdata.localstart = GetTickCount();
  }
  LONG idle = 0;
  for (bool done = false; !rc && !done;) {
    SHORT room = 0;
    if ((rc = CM_devgettxfree(ctx, &room)) != 0) break;
    if (room < 4096) {
      if (++idle > budget) rc = CVPERR_LOCAL;
      Sleep(1);
      continue;
    }
    WORD got = 0;
    if ((rc = LV_readfile(ctx, &vf, buffer, kCvpLocalPlayBlock, &got)) != 0) break;
    if (got) {
      SHORT len = 0;
      char* out = reinterpret_cast<char*>(buffer) + kCvpLocalPlayBlock;
      CM_stuffdle(ctx, reinterpret_cast<char*>(buffer), out, static_cast<SHORT>(got), &len);
      if ((rc = CM_devwrite(ctx, out, len)) != 0) break;
    }
    idle = 0;
    if (got < kCvpLocalPlayBlock) {
      UL_errdebug(ctx, "skip send blank");
      break;
    }
    SHORT keys = 0;
    if ((rc = CVP_lvcheck(ctx, &keys, &user)) != 0) break;
    if (user || keys == kCvpLocalFull) {
      UL_errdebug(ctx, "replay 1");
      UL_errdebug(ctx, "dtmf full");
      rc = CVP_sendplaycancel(ctx);
      done = true;
    } else if (keys > 0) {
      UL_errdebug(ctx, "send blank");
      rc = CVP_sendplaycancel(ctx);
      done = true;
    }
  }
  if (!rc) rc = vp::send_wake(ctx, true);
  if (!rc) rc = CVP_lvwaitforvcon(ctx);
  if (rc) {
    UL_errmsg(ctx, "VP_devlocalspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
    CVP_sendplaycancel(ctx);
  }
  if (open) LV_readfileclose(ctx, &vf);
  const ULERROR port = vp::port(ctx, VP_devdata.cmdspeed, CM_flowmode);
  UL_free(mem);
  if (rc) return rc;
  *command = static_cast<WORD>(user);
  return port;
}

ULERROR CVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  *command = 0;
  UL_showhourglass(ctx, -1);
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, kCvpLocalRecordBlock + 2, &p) || !p) {
    UL_showhourglass(ctx, 1);
    return VPERR_SYSTEM;
  }
  BYTE* buffer = static_cast<BYTE*>(p);
  WORD held = 0;
  VOICEFILE vf{};
  bool open = false, switched = false, stopped = false;
  ULERROR rc = CVP_lvsetinput(ctx);
  if (!rc) {
    UL_errdebugstring(ctx, "VP_recordfile = ", file);
    vf.wave = 0;
    vf.bits = OM_global.LOCALBITSPERSAMPLE > 0 ? OM_global.LOCALBITSPERSAMPLE : VP_devdata.defbits;
    rc = LV_writefileopen(ctx, file, &vf);
    open = rc == 0;
  }
  if (!rc) rc = CVP_devlocalbeep(ctx);
  if (!rc) rc = CM_sendcommand(ctx, "AT#VRD");
  if (!rc) {
    SHORT found = 0;
    rc = CM_match(ctx, "CONNECT\r\n", 5, &found);
    if (!rc && !found) rc = CVPERR_LOCAL;
  }
  if (!rc) {
    UL_errdebugstring(ctx, "done ", "AT#VRD");
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
    CM_readpos = static_cast<SHORT>(pos < 0 ? CM_where : pos + 9);
    rc = vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
    switched = rc == 0;
  }
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(OM_global.LOCALRECORDTIMEOUT > 0 ? OM_global.LOCALRECORDTIMEOUT : 0) * 1000;
  if (!rc) {
    UL_showhourglass(ctx, 1);
    SHORT user = 0;
    LV_getusercommand(ctx, &user);
    *command = static_cast<WORD>(user);
    VP_devdata.localstart = start;
  }
  bool ended = false;
  while (!rc && !ended) {
    if (GetTickCount() - start > limit) {
      if (!stopped) rc = CVP_stoprecord(ctx);
      stopped = true;
      UL_errdebugint(ctx, "recordtimeout = ", OM_global.LOCALRECORDTIMEOUT);
      UL_errdebug(ctx, "try to stop after timeout");
      break;
    }
    char b = 0;
    if ((rc = CM_devreadbyte(ctx, &b)) != 0) break;
    if (b == DLE) {
      char c = 0;
      if ((rc = CM_devreadbyte(ctx, &c)) != 0) break;
      if (c == ETX) {
        ended = true;
      } else if (c == DLE) {
        buffer[held++] = static_cast<BYTE>(DLE);
      } else if (c == '#' || c == 'h' || c == 'q') {
        if (!stopped) rc = CVP_stoprecord(ctx);
        stopped = true;
      }
    } else {
      buffer[held++] = static_cast<BYTE>(b);
    }
    if (rc || held < kCvpLocalRecordBlock) continue;
    if ((rc = LV_writefile(ctx, &vf, buffer, held)) != 0) break;
    held = 0;
    SHORT user = 0;
    LV_getusercommand(ctx, &user);
    *command = static_cast<WORD>(user);
    if (user && !stopped) {
      UL_errdebug(ctx, "try to stop");
      rc = CVP_stoprecord(ctx);
      stopped = true;
    }
  }
  if (!rc) {
    UL_errdebugint(ctx, "endprocess= ", stopped ? 1 : 0);
    if (held) rc = LV_writefile(ctx, &vf, buffer, held);
    held = 0;
  }
  if (!rc) {
    SHORT found = 0;
    rc = CM_match(ctx, "OK\r\n", 5, &found);
    if (!rc && !found) rc = CVPERR_LOCAL;
  }
  if (rc) {
    UL_errmsg(ctx, "LV_recordfile", rc);
    CM_dumpbuffer(ctx);
  }
  CM_devpurge(ctx);
  if (open) LV_writefileclose(ctx, &vf);
  if (switched || !rc) vp::port(ctx, VP_devdata.cmdspeed, CM_FLOWXONXOFF);
  UL_free(mem);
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

}  // namespace

ULERROR CVP_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) {
  g_owndecode = bits == 8;
  if (!g_owndecode) return CVP_sbinit(ctx, true, bits, rate, blocklen);
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = 6;
  return 0;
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
  g_ownencode = bits == 8;
  if (!g_ownencode) return CVP_sbinit(ctx, false, bits, rate, blocklen);
  *rate = static_cast<WORD>(VP_devdata.samplerate);
  *blocklen = 48;
  return 0;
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

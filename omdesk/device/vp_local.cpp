// Local voice through the modem (families 3, 8, 9): a voice file played on
// the handset or speaker, or recorded from the handset or microphone, with no
// call on the line, steered by the dialogs' user command word. Every wait is
// bounded: a handset that stays off hook or a modem that takes no data ends
// the operation with an error instead of holding the program.
#include "vpvoice.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"
#include "vpvoicefile.h"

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

namespace {

constexpr char DLE = 0x10;
constexpr char ETX = 0x03;
constexpr int kHandsetTries = 5;

struct LocalFamily {
  SHORT family;
  WORD block;  // bytes read or stored per block
  ULERROR (*setbpsrate)(HULINFO, SHORT, SHORT);
  ULERROR (*switchto)(HULINFO, SHORT);
  ULERROR (*prepare)(HULINFO);
  const char* stop;  // the stop of a recording
  SHORT stoplen;
};

ULERROR f8_bits(HULINFO ctx, SHORT bits, SHORT) { return ULV_devsetbpsrate(ctx, bits); }
ULERROR f8_prepare(HULINFO ctx) {
  ULERROR rc = ULV_devstopaction(ctx);
  UP_devidle(ctx);
  return rc;
}

const LocalFamily kF3 = {3, 4096, RVP_devsetbpsrate, RVP_devswitch, RVP_lvprepare, "A", 1};
const LocalFamily kF8 = {8, 512, f8_bits, UP_devswitch, f8_prepare, "\x10\x18", 2};
const LocalFamily kF9 = {9, 512, PP_devsetbpsrate, PP_devswitch, PP_lvprepare, "A", 1};

SHORT user_command(HULINFO ctx) {
  SHORT command = 0;
  LV_getusercommand(ctx, &command);
  return command;
}

// The handset selected; a handset off hook is asked to be put down a few
// times, then the play gives up.
ULERROR select_handset(HULINFO ctx, const LocalFamily& f) {
  if (f.family == 3 && (OM_global.VENDOR == 3 || OM_global.VENDOR == 8)) {
    f.switchto(ctx, 2);
    return f.switchto(ctx, 1);
  }
  ULERROR rc = 0;
  for (int i = 0; i < kHandsetTries; ++i) {
    rc = CM_sendcommandok(ctx, "AT#CLS=8");
    if (rc) return rc;
    rc = f.switchto(ctx, 1);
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

ULERROR setup_play(HULINFO ctx, const LocalFamily& f) {
  ULERROR rc = f.family == 3 ? RVP_devsetbpsrate(ctx, 2, CM_flowmode) : f.family == 8 ? UP_setvoicemode(ctx) : 0;
  if (rc) return rc;
  rc = OM_global.playspeaker == 0 ? select_handset(ctx, f) : f.switchto(ctx, 2);
  return rc ? rc : play_volume(ctx, f.family);
}

// Waits for VCON; a command of the user meanwhile cancels the play once.
ULERROR wait_vcon(HULINFO ctx, bool* cancelled) {
  DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, "VCON", CM_where, &pos);
    if (pos >= 0) return 0;
    if (!*cancelled && user_command(ctx)) {
      *cancelled = true;
      rc = CM_sendbytes(ctx, "\x00\x10\x18", 3);
      if (rc) return rc;
    }
    if (GetTickCount() - start > 30000) return VPERR_LOCALREPLY;
    Sleep(1);
  }
}

// Waits for at least 256 bytes of output room, within 10 seconds.
ULERROR wait_room(HULINFO ctx, SHORT* room) {
  DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devgettxfree(ctx, room);
    if (rc || *room >= 256) return rc;
    user_command(ctx);
    if (GetTickCount() - start > 10000) return VPERR_LOCALREPLY;
    Sleep(1);
  }
}

ULERROR send_block(HULINFO ctx, VOICEFILE* vf, BYTE* buf, WORD want, bool* ended) {
  WORD got = 0;
  ULERROR rc = LV_readfile(ctx, vf, buf, want, &got);
  if (rc) return rc;
  if (got) {
    SHORT len = 0;
    CM_stuffdle(ctx, reinterpret_cast<char*>(buf), reinterpret_cast<char*>(buf) + want, static_cast<SHORT>(got), &len);
    rc = CM_devwrite(ctx, reinterpret_cast<char*>(buf) + want, len);
    if (rc) return rc;
  }
  *ended = got < want;
  return *ended ? CM_sendbytes(ctx, "\x00\x10\x03", 3) : 0;
}

ULERROR stream_play(HULINFO ctx, const LocalFamily& f, VOICEFILE* vf, BYTE* buf, WORD* command) {
  ULERROR rc = f.setbpsrate(ctx, vf->bits, CM_flowmode);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_sendexpect(ctx, "AT#VTX", "CONNECT\r\n", 5, &found);
  if (rc) return rc;
  if (!found) return VPERR_LOCALREPLY;
  if (f.family == 8) Sleep(100);
  VP_devdata.localbusy = 2;
  VP_devdata.localstart = GetTickCount();
  bool ended = false;
  rc = send_block(ctx, vf, buf, f.block, &ended);
  while (!rc && !ended) {
    SHORT room = 0;
    rc = wait_room(ctx, &room);
    if (rc) break;
    WORD want = static_cast<WORD>(room / 2 < f.block ? room / 2 : f.block);
    rc = send_block(ctx, vf, buf, want, &ended);
    if (!rc && !ended && (*command = static_cast<WORD>(user_command(ctx))) != 0) break;
  }
  if (rc) return rc;
  bool cancelled = false;
  rc = wait_vcon(ctx, &cancelled);
  if (cancelled && f.family == 3) VP_devdata.localbusy = 3;
  if (!*command) *command = static_cast<WORD>(LV_usercommand);
  return rc;
}

ULERROR local_play(HULINFO ctx, const LocalFamily& f, const char* file, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, static_cast<DWORD>(f.block) * 3, &p) || !p) return VPERR_SYSTEM;
  if (f.family == 3) CM_tapilineopen(ctx);
  UL_errdebugstring(ctx, "LV_speakfile = ", file);
  VOICEFILE vf{};
  ULERROR rc = setup_play(ctx, f);
  if (!rc) rc = LV_readfileopen(ctx, file, &vf);
  if (!rc) rc = stream_play(ctx, f, &vf, static_cast<BYTE*>(p), command);
  if (rc) {
    UL_errmsg(ctx, "LV_devspeakfile", rc);
    CM_devreadqueue(ctx);
    CM_dumpbuffer(ctx);
  }
  f.prepare(ctx);
  LV_readfileclose(ctx, &vf);
  UL_free(mem);
  CM_devpurge(ctx);
  if (f.family == 3) CM_tapilineclose(ctx);
  return rc;
}

// ---- Recording ----

struct Take {
  VOICEFILE vf{};
  BYTE* buf = nullptr;
  WORD held = 0;
  WORD block = 0;
};

ULERROR flush(HULINFO ctx, Take* t) {
  ULERROR rc = t->held ? LV_writefile(ctx, &t->vf, t->buf, t->held) : 0;
  t->held = 0;
  return rc;
}

ULERROR store(HULINFO ctx, Take* t, char b) {
  t->buf[t->held++] = static_cast<BYTE>(b);
  return t->held >= t->block ? flush(ctx, t) : 0;
}

ULERROR stop_recording(HULINFO ctx, const LocalFamily& f) {
  CM_devpurge(ctx);
  return CM_sendbytes(ctx, f.stop, f.stoplen);
}

// The stream up to the modem's end of data, or until a key, the time limit or
// the user stops it. *eod when DLE ETX was seen.
ULERROR record_loop(HULINFO ctx, const LocalFamily& f, Take* t, WORD* command, bool* eod) {
  DWORD start = GetTickCount();
  for (;;) {
    char b = 0;
    ULERROR rc = CM_devreadbyte(ctx, &b);
    if (rc) return rc;
    if (b == DLE) {
      rc = CM_devreadbyte(ctx, &b);
      if (rc) return rc;
      if (b == ETX) return *eod = true, 0;
      if (b != DLE) {
        char text[2] = {b, 0};
        UL_errdebugstring(ctx, "DLE = ", text);
        if (f.family != 8 && (b == '#' || b == 'h' || b == 'q')) return stop_recording(ctx, f);
        continue;
      }
    }
    WORD before = t->held;
    rc = store(ctx, t, b);
    if (rc) return rc;
    if (t->held > before) continue;  // no block written
    if (GetTickCount() - start > static_cast<DWORD>(OM_global.LOCALRECORDTIMEOUT > 0 ? OM_global.LOCALRECORDTIMEOUT : 0) * 1000) {
      UL_errdebug(ctx, "message too long");
      return stop_recording(ctx, f);
    }
    if ((*command = static_cast<WORD>(user_command(ctx))) != 0) return stop_recording(ctx, f);
  }
}

// After a stop: the rest of the stream up to DLE ETX, within 30 seconds.
ULERROR drain(HULINFO ctx, Take* t) {
  DWORD start = GetTickCount();
  for (;;) {
    char b = 0;
    ULERROR rc = CM_devreadbyte(ctx, &b);
    if (rc) return rc;
    if (b == DLE) {
      rc = CM_devreadbyte(ctx, &b);
      if (rc) return rc;
      if (b == ETX) return flush(ctx, t);  // the last block belongs to the message
      if (b != DLE) continue;
    }
    rc = store(ctx, t, b);
    if (rc) return rc;
    if (GetTickCount() - start > 30000) return VPERR_LOCALDRAIN;
  }
}

ULERROR setup_record(HULINFO ctx, const LocalFamily& f) {
  if (f.family == 3) {
    SHORT found = 0;
    ULERROR rc = CM_sendexpect(ctx, "AT#VBS=2", "OK", 5, &found);
    if (rc) return rc;
    if (!found) return 48157;
  } else if (f.family == 8) {
    ULERROR rc = UP_setvoicemode(ctx);
    if (rc) return rc;
  }
  return OM_global.LOCALINPUT == 0 ? (f.family == 8 ? f.switchto(ctx, 1) : select_handset(ctx, f)) : f.switchto(ctx, 3);
}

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

ULERROR record_steps(HULINFO ctx, const LocalFamily& f, const char* file, Take* t, WORD* command) {
  ULERROR rc = setup_record(ctx, f);
  if (rc) return rc;
  UL_errdebugstring(ctx, "VP_devlocalrecfile = ", file);
  UL_errdebugint(ctx, "localbps = ", OM_global.LOCALBITSPERSAMPLE);
  t->vf.bits = OM_global.LOCALBITSPERSAMPLE;
  t->vf.wave = f.family != 3 && t->vf.bits > 4 ? 1 : 0;
  rc = LV_writefileopen(ctx, file, &t->vf);
  if (!rc) rc = start_local_record(ctx, f);
  bool eod = false;
  if (!rc) rc = record_loop(ctx, f, t, command, &eod);
  if (rc) return rc;
  UL_errdebugint(ctx, "endprocess= ", eod ? 1 : 0);
  rc = flush(ctx, t);
  // The modem's own end of data ends the stream: nothing is left to drain.
  if (!rc && !eod) rc = f.family == 8 ? 0 : drain(ctx, t);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, "VCON", 30, &found);
  return rc ? rc : found ? 0 : VPERR_LOCALREPLY;
}

ULERROR local_record(HULINFO ctx, const LocalFamily& f, const char* file, WORD* command) {
  *command = 0;
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, static_cast<DWORD>(f.block) + 2, &p) || !p) return VPERR_SYSTEM;
  if (f.family == 3) CM_tapilineopen(ctx);
  Take t;
  t.buf = static_cast<BYTE*>(p);
  t.block = f.block;
  ULERROR rc = record_steps(ctx, f, file, &t, command);
  if (rc) {
    UL_errmsg(ctx, "VP_devlocalrecfile", rc);
    CM_dumpbuffer(ctx);
  }
  CM_devpurge(ctx);
  f.prepare(ctx);
  LV_writefileclose(ctx, &t.vf);
  UL_free(mem);
  if (f.family == 3) CM_tapilineclose(ctx);
  return rc;
}

}  // namespace

ULERROR RVP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kF3, file, command);
}
ULERROR UP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kF8, file, command);
}
ULERROR PP_devlocalspeakfile(HULINFO ctx, const char* file, SHORT, WORD* command) {
  return local_play(ctx, kF9, file, command);
}
ULERROR RVP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kF3, file, command);
}
ULERROR UP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kF8, file, command);
}
ULERROR PP_devlocalrecfile(HULINFO ctx, const char* file, WORD* command) {
  return local_record(ctx, kF9, file, command);
}
ULERROR RVP_devswitchhandset(HULINFO ctx) { return select_handset(ctx, kF3); }

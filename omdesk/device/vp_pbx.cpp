// PBX transfer of the AT# families: hook flash, the extension dialled, and
// the call progress on the internal line judged from the modem's silence
// reports, events and (family 3) voice bursts; an answered transfer hangs
// up, any other takes the caller back.
#include "vpvoice.h"
#include "vpdle.h"
#include "cmatcmd.h"
#include "cmport.h"

#include <cstdio>
#include <cstring>

namespace {

// ---- Judging ----

SHORT classify(LONG interval) {
  // Sorts the time since the last report, in the order tested. With settings of 500, 1500 and
  // 3000, an interval of 400 is silence (1), 2000 a ring (2) and 3000 a long hello (3); what is
  // left, 500 to 1500 inclusive, gives 0, a short hello.
  if (interval < OM_global.TIMESILENCE) return 1;
  if (interval > OM_global.TIMERINGSTART && interval < OM_global.TIMERINGEND) return 2;
  if (interval >= OM_global.TIMERINGEND) return 3;
  return 0;
}

SHORT silence_rule(HULINFO ctx, PBXPROGRESS* p, char report) {
  // Silence here is the sum of short intervals, not one gap. More than 5000 ms of it after
  // confirmed ringing means the ringing has stopped, which transfer_steps treats as picked up.
  // Family 8 draws this conclusion without a ring having been confirmed.
  if (p->silence > 5000 && (p->confirmed || p->family == 8)) {
    UL_errdebuglong(ctx, "Silence=", p->silence);
    return PBX_SILENT;
  }
  // Reached only while the rule above does not hold, so confirmed ringing followed by long silence
  // is never reported as a missing dial tone. A 'q' report adds to the sum but cannot give this
  // verdict.
  if (p->silence > OM_global.TIMENODIALTONE && report == 's') {
    UL_errdebuglong(ctx, "NoDialTone=", p->silence);
    return PBX_NODIALTONE;
  }
  return 0;
}

SHORT ring_interval(HULINFO ctx, PBXPROGRESS* p, DWORD now) {
  // Family 8 drops the collected silence at every ring, the others only once the ringing is
  // confirmed.
  if (p->family == 8) p->silence = 0;
  ++p->rings;
  // Without DOUBLERING each ring confirms; with it the second in a row does. Each confirmation
  // renews confirmtime, from which VP_pbxreport measures its 7000 ms without ringing.
  if (OM_global.DOUBLERING == 0 || p->rings == 2) {
    p->confirmed = 1;
    p->confirmtime = now;
    UL_errdebuglong(ctx, "ringing=", static_cast<LONG>(now));
    p->silence = 0;
    // Family 8 starts a new pair here, because silence does not reset its ring count; for the
    // other families the next short interval does that in VP_pbxreport.
    if (p->family == 8 && OM_global.DOUBLERING) p->rings = 0;
  }
  return 0;
}

SHORT short_hello(HULINFO ctx, PBXPROGRESS* p) {
  // Hellos are counted over the whole detection and need not follow each other. The first one only
  // restarts the silence, the second is an answer.
  if (++p->hellos >= 2) {
    UL_errdebug(ctx, "Short Hello");
    return PBX_ANSWERED;
  }
  if (p->family != 8) p->rings = 0;
  p->silence = 0;
  return 0;
}

// ---- Voice bursts (family 3) ----

struct Bursts {
  // One block of samples widened to 16 bits; fill is the next free place, run the number of loud
  // blocks in a row, and count the number of finished runs longer than two blocks.
  SHORT block[256];
  SHORT fill = 0;
  SHORT run = 0;
  SHORT count = 0;
};
// One detector for the process: its state outlives a detection, so it has to be cleared before the
// next one.
Bursts g_bursts;

}  // namespace

void VP_pbxstart(PBXPROGRESS* p, SHORT family, DWORD now) {
  std::memset(p, 0, sizeof *p);
  p->family = family;
  // What detect reports if the stream ends without a verdict. Family 8 has to start at 0, since
  // judge_byte goes on classifying its reports only while the verdict is 0; transfer_steps later
  // turns a remaining 0 into a time-out.
  p->verdict = family == 8 ? 0 : PBX_TIMEOUT;
  p->start = p->lastreport = now;
}

SHORT VP_pbxreport(HULINFO ctx, PBXPROGRESS* p, char report, DWORD now) {
  // The first interval runs from VP_pbxstart. The unsigned subtraction stays right when the tick
  // counter wraps.
  LONG interval = static_cast<LONG>(now - p->lastreport);
  p->lastreport = now;
  // Tested before the interval is classified: once ringing was confirmed, 7 seconds without a new
  // confirmation end the detection, whatever this report would have meant. The interval is then
  // not logged.
  if (p->confirmed && now - p->confirmtime > 7000) {
    UL_errdebug(ctx, "NORING");
    return PBX_SILENT;
  }
  SHORT cls = classify(interval);
  // A full log only stops the recording of intervals; the judging goes on.
  if (p->count < PBX_LOGSIZE) {
    p->intervals[p->count] = interval;
    p->classes[p->count++] = cls;
  }
  switch (cls) {
    case 1:
      if (p->family != 8) p->rings = 0;
      // With TIMESILENCE above 500, ten reports 500 ms apart add up to 5000 and do not yet pass
      // the limit in silence_rule; the eleventh makes 5500 and does.
      p->silence += interval;
      return silence_rule(ctx, p, report);
    case 2:
      return ring_interval(ctx, p, now);
    case 3:
      p->rings = 0;
      UL_errdebuglong(ctx, "Long Hello=", interval);
      return PBX_ANSWERED;
    default:
      return short_hello(ctx, p);
  }
}

SHORT VP_pbxevent(PBXPROGRESS* p, char code) {
  // Verdicts that need no timing. Codes without a meaning here give 0, so the silence reports 'q'
  // and 's' pass through to the interval rules in judge_byte.
  switch (code) {
    case '#': return PBX_ACCEPTED;
    case '*': return PBX_REFUSED;
    case 'H': case 'b': case 'h': return PBX_BUSY;
    case 'd': return p->family == 8 ? 0 : PBX_BUSY;
    default: return 0;
  }
}

SHORT VP_pbxtimecheck(HULINFO ctx, PBXPROGRESS* p, SHORT seconds, DWORD now) {
  DWORD since = now - p->start;
  // Families 3 and 9 take a line that has not rung within TIMEFORRING seconds as picked up at
  // once. This comes before the general limit, so it wins when both times have passed.
  if (p->family != 8 && !p->confirmed && since > static_cast<DWORD>(OM_global.TIMEFORRING) * 1000) {
    UL_errdebug(ctx, "never ringing");
    return PBX_ANSWERED;
  }
  // A negative limit counts as 0; cast directly to DWORD it would become a wait of many days.
  if (since > static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000) return PBX_TIMEOUT;
  return 0;
}

// Family 8's detection record: cleared and started (the settings are read
// from OM_global as the detection goes; the transfer traces them).
ULERROR UP_devpbxparms(HULINFO, PBXPROGRESS* p) {
  VP_pbxstart(p, 8, GetTickCount());
  return 0;
}

// Family 8 classifies one silence report: *status the verdict, or 0.
ULERROR UP_devpbxtiming(HULINFO ctx, PBXPROGRESS* p, char report, WORD* status) {
  *status = static_cast<WORD>(VP_pbxreport(ctx, p, report, GetTickCount()));
  return 0;
}

ULERROR RVP_devshorthello(HULINFO ctx, BYTE sample, WORD* hello) {
  *hello = 0;
  Bursts& b = g_bursts;
  // A full block is judged when the next sample arrives, and that sample then opens the new block.
  if (b.fill >= 256) {
    int loud = 0;
    // The limit is four steps of the 8-bit sample around 128: 132 becomes 1024 and is still quiet,
    // 133 becomes 1280 and is loud. More than half of the 256 samples must be loud for a voice
    // block.
    for (SHORT s : b.block) loud += (s < -1024 || s > 1024) ? 1 : 0;
    if (loud > 128) {
      UL_errdebug(ctx, "voice-yes");
      ++b.run;
    } else {
      UL_errdebug(ctx, "voice-no");
      if (b.run > 2) ++b.count;
      // A quiet block closes the run. A hello is a run of 3 to 9 loud blocks that is at least the
      // second run longer than 2; a run of 12 is counted but is no hello itself.
      if (b.run > 2 && b.run < 10 && b.count > 1) {
        *hello = 1;
        // Leaves the full block and the run as they are, so each further sample reports the hello
        // again until RVP_pbxclearbursts empties the detector.
        return 0;
      }
      b.run = 0;
    }
    b.fill = 0;
  }
  b.block[b.fill++] = static_cast<SHORT>((static_cast<int>(sample) - 128) * 256);
  return 0;
}

namespace {

// What differs between the families while the line is recorded: the sample size and the calls that
// set the rate and stop the recording.
struct PbxFamily {
  SHORT family;
  SHORT bits;
  ULERROR (*setbpsrate)(HULINFO, SHORT, SHORT);
  ULERROR (*recstop)(HULINFO);
};
// Family 3 needs 8 bits per sample, because RVP_devshorthello reads each byte as one sample
// centred on 128.
const PbxFamily kPbxF3 = {3, 8, RVP_devsetbpsrate, RVP_recstop};
const PbxFamily kPbxF8 = {8, 2, UP_devsetbpsrate, UP_recstop};
const PbxFamily kPbxF9 = {9, 4, PP_devsetbpsrate, PP_recstop};

void trace_log(HULINFO ctx, const PBXPROGRESS* p) {
  for (SHORT i = 0; i < p->count; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%ld,%d", static_cast<long>(p->intervals[i]), p->classes[i]);
    UL_errdebugstring(ctx, "time,what=", text);
  }
}

// "AT#VRX" and its CONNECT; the reading starts just behind the reply.
ULERROR start_recording(HULINFO ctx, const PbxFamily& f) {
  ULERROR rc = f.setbpsrate(ctx, f.bits, CM_FLOWNONE);
  if (!rc) rc = CM_sendcommand(ctx, "AT#VRX");
  if (rc) return rc;
  UL_errdebugstring(ctx, "done ", "AT#VRX");
  rc = VP_receiveconnect(ctx, VPERR_RECNOCONNECT);
  if (!rc) UL_errdebugstring(ctx, "done ", "CONNECT");
  return rc;
}

// One byte of the stream judged: the verdict it gives, or 0. *ended at DLE ETX.
ULERROR judge_byte(HULINFO ctx, const PbxFamily& f, PBXPROGRESS* p, SHORT seconds, bool* ended, SHORT* verdict) {
  char b = 0;
  ULERROR rc = CM_devreadbyte(ctx, &b);
  if (rc) return rc;
  *verdict = 0;
  DWORD now = GetTickCount();
  // A DLE announces an event code in the next byte; other bytes are voice, which only family 3
  // looks at.
  if (b != DLE) {
    WORD hello = 0;
    if (f.family == 3) RVP_devshorthello(ctx, static_cast<BYTE>(b), &hello);
    if (hello) {
      UL_errdebug(ctx, "short hello=");
      *verdict = PBX_ANSWERED;
      return 0;
    }
  } else {
    char c = 0;
    rc = CM_devreadbyte(ctx, &c);
    if (rc) return rc;
    // A doubled DLE stands for a data byte, so it is not traced as an event, and VP_pbxevent gives
    // 0 for it.
    if (c != DLE) {
      char text[2] = {c, 0};
      UL_errdebugstring(ctx, "DLE = ", text);
    }
    if (c == ETX) {
      *ended = true;
      return 0;
    }
    *verdict = VP_pbxevent(p, c);
    // Event codes are judged even after the recording was told to stop, so a key or busy tone that
    // arrives before DLE ETX can still replace the earlier verdict.
    if (*verdict) return 0;
    bool judging = f.family == 8 ? p->verdict == 0 : !p->stopping;
    if ((c == 'q' || c == 's') && judging) {
      if (f.family == 8) {
        WORD status = 0;
        UP_devpbxtiming(ctx, p, c, &status);
        *verdict = static_cast<SHORT>(status);
      } else {
        *verdict = VP_pbxreport(ctx, p, c, now);
      }
      if (*verdict) {
        if (f.family == 8) trace_log(ctx, p);
        return 0;
      }
    }
  }
  // Runs on voice bytes as well as on events, so the limits are noticed even when the modem sends
  // no reports.
  if (f.family == 8 || !p->stopping) *verdict = VP_pbxtimecheck(ctx, p, seconds, now);
  return 0;
}

ULERROR detect(HULINFO ctx, const PbxFamily& f, WORD* status, SHORT seconds) {
  PBXPROGRESS p;
  ULERROR rc = start_recording(ctx, f);
  if (f.family == 8)
    UP_devpbxparms(ctx, &p);
  else
    VP_pbxstart(&p, f.family, GetTickCount());
  // A verdict does not end the loop. It stops the recording once, and reading goes on to DLE ETX
  // so that the rest of the stream is not left for the next command to read.
  while (!rc) {
    bool ended = false;
    SHORT verdict = 0;
    rc = judge_byte(ctx, f, &p, seconds, &ended, &verdict);
    if (rc) break;
    if (ended) {
      if (f.family != 8) trace_log(ctx, &p);
      *status = static_cast<WORD>(p.verdict);
      return 0;
    }
    if (!verdict) continue;
    p.verdict = verdict;
    if (!p.stopping) {
      rc = f.recstop(ctx);
      p.stopping = 1;
    }
  }
  // Reached on errors only. The port goes back to the command speed, since start_recording may
  // have changed it for the voice stream.
  CM_dumpbuffer(ctx);
  CM_devpurge(ctx);
  CM_devsetcommparm(ctx, static_cast<LONG>(VP_devdata.cmdspeed), CM_FLOWNONE);
  return rc;
}

void trace_settings(HULINFO ctx, SHORT family) {
  const OMGLOBAL& g = OM_global;
  if (family == 8) {
    UL_errdebugint(ctx, "pbxnodial=", g.TIMENODIALTONE);
    UL_errdebugint(ctx, "pbxsilence=", g.TIMESILENCE);
    UL_errdebugint(ctx, "pbxringstart=", g.TIMERINGSTART);
    UL_errdebugint(ctx, "pbxringend=", g.TIMERINGEND);
    UL_errdebugint(ctx, "pbxhookflash=", g.TIMEHOOKFLASH);
    return;
  }
  UL_errdebugint(ctx, "pbxnodial=", g.TIMENODIALTONE);
  UL_errdebugint(ctx, "silence=", g.TIMESILENCE);
  UL_errdebugint(ctx, "ringstart=", g.TIMERINGSTART);
  UL_errdebugint(ctx, "ringend=", g.TIMERINGEND);
  UL_errdebugint(ctx, "numhookflash=", g.NUMHOOKFLASH);
  if (family == 3) UL_errdebugint(ctx, "hfdelay=", g.TIMEHOOKFLASHDELAY);
  UL_errdebugint(ctx, "timeforring=", g.TIMEFORRING);
  UL_errdebugint(ctx, "doublering=", g.DOUBLERING);
  UL_errdebugint(ctx, "version=", g.PBXVERSION);
}

// Commands sent without waiting, then a reply within 20 seconds.
ULERROR send_and_wait(HULINFO ctx, const char* command, const char* reply, ULERROR missing) {
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  UL_errdebugstring(ctx, "done ", command);
  SHORT found = 0;
  rc = CM_match(ctx, reply, 20, &found);
  // A port error is returned as it is; the caller's own code stands only for a reply that did not
  // come.
  if (!rc && !found) {
    CM_dumpbuffer(ctx);
    rc = missing;
  }
  return rc;
}

// What call_pbx has to switch back. Each flag is set only after its command succeeded, so an early
// failure undoes nothing that was never done.
struct Owed {
  bool x4 = false;
  bool vsp = false;
};

// Flashes the hook and sends the number as single tones within the voice session. For family 3
// "2,6" gives tone 2, a pause of two seconds and tone 6, and a character such as '-' is skipped;
// family 9 sends each character as it stands.
ULERROR tone_extension(HULINFO ctx, SHORT family, const char* number) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#VTS=!");
  if (rc) return rc;
  Sleep(static_cast<DWORD>(OM_global.TIMEHOOKFLASHDELAY > 0 ? OM_global.TIMEHOOKFLASHDELAY : 0) * 1000);
  for (const char* c = number; *c; ++c) {
    if (family == 3 && *c == ',') {
      Sleep(2000);
      continue;
    }
    bool tone = (*c >= '0' && *c <= '9') || *c == '*' || *c == '#' || (*c >= 'A' && *c <= 'D');
    if (family == 3 && !tone) continue;
    char command[20];
    std::snprintf(command, sizeof command, "AT#VTS=%c", *c);
    rc = CM_sendlongcommand(ctx, command, 3);
    if (rc) return rc;
    if (family == 3) UL_errdebugstring(ctx, "longc=", command);
  }
  UL_errdebugstring(ctx, "DIAL = ", number);
  return 0;
}

ULERROR dial_extension(HULINFO ctx, SHORT family, const char* number, Owed* owed) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc) rc = CM_sendcommandok(ctx, "ATX3");
  if (rc) return rc;
  // ATX3 dials without waiting for a dial tone; from here on call_pbx owes the modem an ATX4.
  owed->x4 = true;
  if (family != 8) rc = CM_sendcommandok(ctx, "AT#VRN=0");
  if (rc) return rc;
  char command[CM_MAXCOMMAND + 1];
  // The '!' flashes the hook before the digits. The closing ';' returns the modem to command mode
  // after dialling, so family 8 waits for OK where family 9 and family 3 wait for VCON.
  std::snprintf(command, sizeof command, family == 8 ? "ATDT!%s;" : "ATDT!%s", number);
  rc = send_and_wait(ctx, command, family == 8 ? "OK" : "VCON", VPERR_PBXNOVCON);
  if (!rc) Sleep(static_cast<DWORD>(OM_global.TIMEHOOKFLASHDELAY > 0 ? OM_global.TIMEHOOKFLASHDELAY : 0) * 1000);
  return rc;
}

ULERROR take_back(HULINFO ctx, SHORT family) {
  // The same choice as in transfer_steps, so the caller is fetched back by the method that dialled
  // the extension.
  bool dialmethod = family == 8 || OM_global.PBXVERSION != 0;
  if (!dialmethod) {
    ULERROR rc = CM_sendcommandok(ctx, "AT#VTS=!");
    // NUMHOOKFLASH asks for a second flash, here after two seconds; in the dialled form the comma
    // in "ATDT!,!" makes the pause.
    if (rc || !OM_global.NUMHOOKFLASH) return rc;
    Sleep(2000);
    return CM_sendcommandok(ctx, "AT#VTS=!");
  }
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (rc) return rc;
  const char* flash = OM_global.NUMHOOKFLASH ? "ATDT!,!" : "ATDT!";
  if (family != 8) return send_and_wait(ctx, flash, "VCON", VPERR_PBXNOVCON);
  return send_and_wait(ctx, OM_global.NUMHOOKFLASH ? "ATDT!,!;" : "ATDT!;", "OK", 901);
}

ULERROR transfer_steps(HULINFO ctx, const PbxFamily& f, const char* number, SHORT seconds, WORD* status, Owed* owed) {
  ULERROR rc = CM_sendcommandok(ctx, "AT#CLS=8");
  if (!rc && f.family != 8) rc = CM_sendcommandok(ctx, "AT#VBT=1");
  if (!rc) rc = CM_sendcommandok(ctx, f.family == 8 ? "AT#VSP=2" : "AT#VSP=1");
  if (rc) return rc;
  owed->vsp = true;
  bool dialmethod = f.family == 8 || OM_global.PBXVERSION != 0;
  rc = dialmethod ? dial_extension(ctx, f.family, number, owed) : tone_extension(ctx, f.family, number);
  if (!rc) rc = CM_devpurge(ctx);
  WORD verdict = 0;
  if (!rc) rc = detect(ctx, f, &verdict, seconds);
  if (rc) return rc;
  // A detection that ended before any verdict has the caller still on the
  // line: taken back like a time-out.
  if (verdict == 0) verdict = PBX_TIMEOUT;
  *status = verdict;
  UL_errdebugint(ctx, "PBX status =", verdict);
  // These three count as a transfer that went through: hanging up leaves the caller with the
  // extension. Busy, refused, no dial tone and time-out go to take_back.
  if (verdict == PBX_ANSWERED || verdict == PBX_SILENT || verdict == PBX_ACCEPTED) {
    rc = CM_sendcommandok(ctx, "ATH");
    return rc ? rc : CM_sendcommandok(ctx, "AT#CLS=8");
  }
  return take_back(ctx, f.family);
}

ULERROR call_pbx(HULINFO ctx, const PbxFamily& f, const char* number, SHORT seconds, WORD* status) {
  // The 6 characters kept free are "ATDT!" and the ';' of family 8, so the longest number still
  // fits the command buffer in dial_extension.
  ULERROR rc = VP_checkdialstring(number, static_cast<SHORT>(CM_MAXCOMMAND - 6));
  if (rc) return rc;
  VP_pbxdefaults(ctx);
  if (f.family == 3) RVP_pbxclearbursts();
  trace_settings(ctx, f.family);
  Owed owed;
  rc = transfer_steps(ctx, f, number, seconds, status, &owed);
  // What was switched on is switched back, whatever failed.
  ULERROR x4 = owed.x4 ? CM_sendcommandok(ctx, "ATX4") : 0;
  ULERROR vsp = owed.vsp ? CM_sendcommandok(ctx, "AT#VSP=55") : 0;
  // The first failure is the one reported: the transfer's own, then ATX4, then AT#VSP=55. Both
  // restoring commands are tried in any case.
  return rc ? rc : x4 ? x4 : vsp;
}

}  // namespace

void RVP_pbxclearbursts() { g_bursts = Bursts{}; }

ULERROR RVP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  return call_pbx(ctx, kPbxF3, number, seconds, status);
}
ULERROR UP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  return call_pbx(ctx, kPbxF8, number, seconds, status);
}
ULERROR PP_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status) {
  return call_pbx(ctx, kPbxF9, number, seconds, status);
}
// Detection alone, without flash or dialling. It does not empty the burst detector, so a caller of
// the family 3 form does that first.
ULERROR RVP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) { return detect(ctx, kPbxF3, status, seconds); }
ULERROR UP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) { return detect(ctx, kPbxF8, status, seconds); }
ULERROR PP_devwaitforpickuppbx(HULINFO ctx, WORD* status, SHORT seconds) { return detect(ctx, kPbxF9, status, seconds); }

// Class 1 fax receive: the answering side of T.30, one page file per page.
#include "c1recv.h"
#include "c1send.h"
#include "cminternal.h"
#include "cmmodem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A final frame FF 13 fcf through C1_sendframe, then OK within seconds.
ULERROR final_frame(HULINFO ctx, BYTE fcf, SHORT seconds, const char* nook) {
  BYTE frame[3] = {C1_ADDRESS, C1_CTLFINAL, fcf};
  ULERROR rc = C1_sendframe(ctx, frame, 3, 1);
  SHORT found = 0;
  if (rc == 0) rc = C1_waitword(ctx, "OK\r\n", seconds, &found);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, nook);
    rc = CMERR_FAXCOMM;
  }
  return rc;
}

const char* modulation_text(SHORT index) { return C1_modtable[std::clamp<SHORT>(index, 0, 12)].text; }

}  // namespace

SHORT C1_judgetraining(LONG bytes, LONG zeros, LONG expected, SHORT lengthpercent, SHORT zeropercent) {
  if (bytes < 1 || expected < 1) return 0;
  return bytes * 100 / expected >= lengthpercent && zeros * 100 / bytes >= zeropercent ? 1 : 0;
}

ULERROR C1_setframe(HULINFO ctx) {
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, "AT+FTH=3", C1_BYCHARS, 20, &found);
  if (cm::debug() >= 2) UL_errdebug(ctx, "send frame after AT+FTH=3");
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "Cannot setframe");
    rc = CMERR_TRAINING;
  }
  return rc;
}

ULERROR C1_sendDIS(HULINFO ctx) {
  BYTE csi[3 + C1_IDLEN] = {C1_ADDRESS, C1_CTLMORE, C1_CSI};
  C1_buildid(csi + 3, CM_settings.FAXNUMBER);
  char out[2 * sizeof csi + 2];
  SHORT n = 0;
  ULERROR rc = CM_devpurge(ctx);
  CM_stuffdle(ctx, reinterpret_cast<const char*>(csi), out, sizeof csi, &n);
  out[n++] = 0x10;
  out[n++] = 0x03;
  if (rc == 0) rc = CM_devwrite(ctx, out, n);
  SHORT found = 0;
  if (rc == 0) rc = C1_waitword(ctx, "CONNECT\r\n", 10, &found);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "Cannot get connect - CSI");
    rc = CMERR_FAXCOMM;
  }
  if (rc == 0) {
    BYTE dis[3 + C1_FIFLEN] = {C1_ADDRESS, C1_CTLFINAL, C1_DIS};
    C1_builddis(dis + 3);
    if (CM_settings.PARM[CM_PARMTEST16]) {
      UL_errdebug(ctx, "TESTCASE #16 - normal res recv");
      dis[4] = static_cast<BYTE>(dis[4] & ~0x40);
    }
    if (CM_settings.PARM[CM_PARMTEST24]) {
      UL_errdebug(ctx, "TESTCASE #24 - DIS not receiver");
      dis[4] = static_cast<BYTE>(dis[4] & ~0x03);
    }
    rc = CM_devpurge(ctx);
    CM_stuffdle(ctx, reinterpret_cast<const char*>(dis), out, sizeof dis, &n);
    out[n++] = 0x10;
    out[n++] = 0x03;
    if (rc == 0) rc = CM_devwrite(ctx, out, n);
    if (rc == 0) rc = C1_waitword(ctx, "OK\r\n", 20, &found);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "Cannot get ok - sendDIS");
      rc = CMERR_FAXCOMM;
    }
    if (rc == 0) UL_errdebugint(ctx, "send DIS", CM_session.CM_maxfaxrecvrate);
  }
  if (rc) UL_errmsg(ctx, "C1_sendDIS", rc);
  return rc;
}

ULERROR C1_sendMCF(HULINFO ctx, SHORT good) {
  ULERROR rc = final_frame(ctx, good ? C1_MCF : C1_RTN, 10, "Cannot get ok - sendMCF");
  UL_errdebugint(ctx, "after send RTN/MCF(1)=", good);
  return rc;
}

ULERROR C1_sendCFR(HULINFO ctx, SHORT ok) {
  CM_sleep(ctx, 150);
  ULERROR rc = final_frame(ctx, ok ? C1_CFR : C1_FTT, 6, "Cannot get ok - sendCFR");
  if (rc == 0 && cm::debug() >= 2) UL_errdebug(ctx, "after send CFR");
  return rc;
}

ULERROR C1_sendDCN2(HULINFO ctx) {
  CM_sleep(ctx, 75);
  return final_frame(ctx, C1_DCN | 1, 6, "Cannot get ok - sendDCN2");
}

ULERROR C1_getDCS(HULINFO ctx, SHORT* nodcs) {
  *nodcs = 1;
  // Each pass takes one frame; a caller that never stops sending other
  // frames is bounded by the frame count.
  for (int frames = 0; frames < 100; ++frames) {
    BYTE frame[C1_FRAMEBUF] = {};
    SHORT length = 0, fcf = 0, type = 0;
    ULERROR rc = C1_receiveresponse(ctx, frame, &length, &fcf, &type);
    if (rc) return rc;
    if (type == C1_NOFRAME) return 0;
    switch (fcf) {
      case C1_EOP: case C1_EOM: case C1_PRIEOP: case C1_PRIEOM:
        rc = C1_sendMCF(ctx, 1);
        if (rc) return rc;
        break;
      case C1_CSI: case C1_TSI:  // CIG reads as CSI after the mask
        C1_parseframe(ctx, frame, static_cast<SHORT>(length - 2));
        break;
      case C1_DIS:  // DTC reads as DIS after the mask
        UL_errdebugintx(ctx, "Got DIS/DTC=", fcf);
        C1_sendDCN(ctx);
        return CMERR_FAXCOMM;
      case C1_DCS:
        C1_parseframe(ctx, frame, static_cast<SHORT>(length - 2));
        *nodcs = 0;
        return 0;
      default:
        break;
    }
  }
  return 0;
}

ULERROR C1_gettraining(HULINFO ctx, SHORT* fail) {
  *fail = 1;
  SHORT lengthpercent = CM_settings.PARM[CM_PARMTRAINLENGTH] ? CM_settings.PARM[CM_PARMTRAINLENGTH] : 50;
  SHORT zeropercent = CM_settings.PARM[CM_PARMTRAINZEROS] ? CM_settings.PARM[CM_PARMTRAINZEROS] : 50;
  char command[20];
  std::snprintf(command, sizeof command, "AT+FRM=%s", modulation_text(CM_session.C1_finalrate));
  // OK alone: the modem took the command as the end of a delivery (see
  // C1_commandconnect) and wants it once more.
  // NO CARRIER or ERROR: the modem has lost the call (the caller hung up), and
  // is back in command mode; there is no one left to train or to tell.
  static const CMREPLY set[4] = {"CONNECT\r\n", "NO CARRIER\r\n", "OK\r\n", "ERROR\r\n"};
  SHORT index = CM_NOREPLY;
  for (int attempt = 0; attempt < 2 && (attempt == 0 || index == 2); ++attempt) {
    ULERROR rc = C1_sendrawcommand(ctx, command);
    if (rc == 0) rc = CM_waitforreply(ctx, set, 4, 4, &index);
    if (rc) return rc;
  }
  ULERROR rc = 0;
  UL_errdebugint(ctx, "MATCHPATTERN=", index);
  if (index != 0) {
    CM_dumpbuffer(ctx);
    cm::trace(ctx, "after ", command);
    if (index == 1 || index == 3) {
      cm::trace(ctx, "call is over - ", command);
      return CMERR_HANGUP;
    }
    CM_sendbytes(ctx, "\x18", 1);
    CM_sleep(ctx, 2000);
    return 0;
  }
  // The bytes behind CONNECT.
  SHORT pos = -1;
  CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  CM_readpos = static_cast<SHORT>(pos >= 0 ? pos + 9 : 0);
  LONG bytes = 0, zeros = 0;
  LONG expected = (C1_modtable[std::clamp<SHORT>(CM_session.C1_finalrate, 0, 12)].step * 5L + 5) * 90;
  for (;;) {
    // A training check lasts 1.5 s; a carrier that goes on ten times as long is not one
    // (a broken modem, a caller sending page data): stop reading it and call it bad.
    if (bytes > expected * 10) {
      UL_errdebuglong(ctx, "training too long = ", bytes);
      CM_sendbytes(ctx, "\x18", 1);
      return 0;
    }
    char b = 0;
    rc = CM_devreadbyte(ctx, &b);
    if (rc == 0 && b == 0x10) {
      char c = 0;
      rc = CM_devreadbyte(ctx, &c);
      if (rc == 0 && c == 0x03) break;
      b = 0x10;
    }
    if (rc == 0) rc = CM_abortpoll(ctx, CM_MODENONE);
    if (rc) {
      UL_errdebuglong(ctx, "num of TCF = ", zeros);
      CM_sendbytes(ctx, "\x18", 1);
      return rc;
    }
    ++bytes;
    if (b == 0) ++zeros;
  }
  // Only a lost call counts here; any other answer leaves the verdict to the bytes.
  if (C1_sendcommandok(ctx, "AT+FTS=8") == CMERR_HANGUP) return CMERR_HANGUP;
  UL_errdebuglong(ctx, "num of TCF = ", bytes);
  UL_errdebuglong(ctx, "num of zero TCF = ", zeros);
  if (C1_judgetraining(bytes, zeros, expected, lengthpercent, zeropercent)) *fail = 0;
  return 0;
}

ULERROR C1_recvdata(HULINFO ctx, const char* name, SHORT* quality) {
  *quality = CM_QUALITYBAD;
  bool created = false;
  if (CM_session.C1_finalrate == 9 || CM_session.C1_finalrate == 11) ++CM_session.C1_finalrate;
  char command[20];
  std::snprintf(command, sizeof command, "AT+FRM=%s", modulation_text(CM_session.C1_finalrate));
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, command, C1_BYRAW, 6, &found);
  cm::trace(ctx, "after ", command);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "Cannot get connect - recvdata");
    CM_dumpbuffer(ctx);
    CM_sendcommandok(ctx, "AT");
    rc = CMERR_FAXCOMM;
  }
  if (rc == 0) {
    UL_errdebug(ctx, "Got connect for data");
    // Page data that came with CONNECT is read from the buffer first.
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
    SHORT keep = static_cast<SHORT>(pos >= 0 ? pos + 9 : 0);
    CM_devclearerror(ctx);
    CM_readpos = keep;
    TIFFINFO* info = &CM_recvwork->info;
    UL_deftiff(info);
    info->yres = CM_session.CM_finalresolution ? 200 : 100;
    info->length = CM_session.CM_finalresolution ? 2176 : 1088;
    rc = UL_addnormalIFD(ctx, info, &CM_recvwork->file, name);
    if (rc == 0) created = true;
  }
  if (rc == 0) rc = CM_recvinit(ctx);
  if (rc == 0) rc = CM_recvprocess(ctx, quality);
  if (rc == 0) {
    UL_errdebuglong(ctx, "ctotal = ", CM_ctotal);
    CM_recvwork->info.length = CM_linecount;
    CM_recvwork->info.stripbytes = CM_ctotal;
    rc = CM_recvpagelabel(ctx);
    if (rc == 0) rc = UL_resettiffheader(ctx, &CM_recvwork->info, &CM_recvwork->file);
    if (rc == 0) rc = UL_closetiff(ctx, &CM_recvwork->file);
    if (rc == 0) return 0;
  }
  UL_errmsg(ctx, "C1_recvdata", rc);
  UL_errdebuglong(ctx, "recvctotal = ", CM_ctotal);
  if (rc != CMERR_HANGUP) C1_sendDCN2(ctx);  // else the modem lost the call: no one to tell
  if (created) {
    if (CM_recvwork->file.file) UL_closetiff(ctx, &CM_recvwork->file);
    UL_remove(name);
  }
  return rc;
}

ULERROR C1_getEOP(HULINFO ctx, SHORT* fcf) {
  *fcf = 0;
  for (int i = 0; i < 3; ++i) {
    BYTE frame[C1_FRAMEBUF] = {};
    SHORT length = 0, f = 0, type = 0;
    ULERROR rc = C1_receivecommand(ctx, frame, &length, &f, &type);
    if (rc) return rc;
    if (type != C1_NOFRAME) UL_errdebugdump(ctx, frame, length);
    if (type != C1_FINALFRAME) continue;
    switch (f) {
      case C1_EOP: case C1_PRIEOP: case C1_MPS: case C1_PRIMPS: case C1_EOM: case C1_PRIEOM:
        *fcf = f;
        return 0;
      default:
        UL_errdebugintx(ctx, "getEOP - got ", f);
        return CMERR_TRAINING;
    }
  }
  UL_errdebug(ctx, "getEOP - cant get frame");
  return CMERR_TRAINING;
}

// After the last MCF: a repeated EOP gets MCF again, DCN ends the call. Anything else
// (a caller turning round to poll, any other command) is answered with DCN, so the
// caller ends its side well instead of timing out on a line that went dead.
ULERROR C1_waitDCN(HULINFO ctx) {
  for (int i = 0; i < 3; ++i) {
    BYTE frame[C1_FRAMEBUF] = {};
    SHORT length = 0, fcf = 0, type = 0;
    ULERROR rc = C1_receivecommand(ctx, frame, &length, &fcf, &type);
    if (rc || type == C1_NOFRAME) break;
    UL_errdebugintx(ctx, "framecommand=", fcf);
    if (fcf == C1_EOP) {
      C1_sendMCF(ctx, 1);
      continue;
    }
    if (type == C1_MOREFRAMES) continue;  // the rest of the caller's frames first
    C1_sendDCN2(ctx);
    break;
  }
  return 0;
}

ULERROR C1_recvend(HULINFO ctx) {
  CM_waitquiet(ctx, 10, 2);
  CM_sendlongcommand(ctx, "AT", 2);
  CM_devpurge(ctx);
  CM_hangup(ctx);
  return 0;
}

ULERROR C1_hangup(HULINFO ctx) {
  CM_status.CM_nostatus = 1;
  CM_sendlongcommand(ctx, "ATH0", 2);
  CM_devdropdtr(ctx);
  CM_waitquiet(ctx, 10, 2);
  for (int i = 0; i < 5; ++i) {
    if (CM_sendlongcommand(ctx, "ATH0", 6) == 0) break;
    UL_errdebug(ctx, "after ATH0");
  }
  CM_sendlongcommand(ctx, "AT+FTS=10", 2);
  CM_devpurge(ctx);
  CM_hangup(ctx);
  CM_setfaxclass(ctx, 0);
  CM_status.CM_nostatus = 0;
  return 0;
}

namespace {

enum class RecvStep { kDIS, kDCS, kPage, kDone };

// What one receive carries from step to step.
struct RecvCall {
  HULINFO ctx;
  const char* name;
  SHORT p = 1;             // the page being received
  SHORT discount = 0;      // DIS sent since the last reset
  SHORT dislimit = 7;
  bool firstpass = true;   // the first DIS follows the answer's CONNECT
  DWORD pagestart = 0;
  RecvStep step = RecvStep::kDIS;
};

// Phase B: CSI and DIS (after AT+FTH=3 but for the first), with the test hooks.
ULERROR offer_dis(RecvCall& call) {
  HULINFO ctx = call.ctx;
  if (++call.discount > call.dislimit) {
    C1_sendDCN2(ctx);
    return CMERR_NOCONNECT;
  }
  ULERROR rc = 0;
  if (!call.firstpass) rc = C1_setframe(ctx);
  call.firstpass = false;
  if (rc == 0) rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
  if (rc == 0 && CM_settings.PARM[CM_PARMTEST22]) {
    for (int i = 0; i < 5 && rc == 0; ++i) {
      UL_errdebugint(ctx, "TESTCASE #22-send DCN(DIS)=", i);
      CM_sleep(ctx, 3000);
      rc = C1_sendrawframe(ctx, static_cast<BYTE>((C1_DCN | C1_XBIT) + i));
    }
    if (rc == 0) rc = C1_debugwait(ctx, 22);
  }
  if (rc == 0) rc = C1_sendDIS(ctx);
  if (rc == 0 && CM_settings.PARM[CM_PARMTEST29]) {
    CM_sleep(ctx, 2000);
    UL_errdebug(ctx, "TESTCASE #5-resend DIS");
    return C1_setframe(ctx);  // and the DIS again
  }
  if (rc == 0) call.step = RecvStep::kDCS;
  return rc;
}

// A training that could not be checked (no training bytes, no DCS after the FTT)
// ends the call; while the modem still has it, the caller is told with DCN
// rather than left waiting for an answer that never comes.
ULERROR training_failed(HULINFO ctx, ULERROR rc) {
  if (rc != CMERR_HANGUP) C1_sendDCN2(ctx);
  return rc;
}

// The training checks after a DCS: FTT and the next DCS until one passes (at most 8).
ULERROR check_training(HULINFO ctx) {
  for (int check = 0; check < 8; ++check) {
    SHORT fail = 1;
    ULERROR rc = C1_gettraining(ctx, &fail);
    if (rc) return training_failed(ctx, rc);
    if (cm::debug() >= 2) {
      char text[40];
      std::snprintf(text, sizeof text, "%s %d", modulation_text(CM_session.C1_finalrate), fail);
      cm::trace(ctx, fail ? "training fail rate = " : "training ok rate = ", fail ? text : modulation_text(CM_session.C1_finalrate));
    }
    rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
    if (rc || !fail) return rc;
    SHORT nodcs = 1;
    rc = C1_sendCFR(ctx, 0);
    if (rc == 0) rc = C1_getDCS(ctx, &nodcs);
    if (rc == 0 && nodcs) {
      UL_errdebug(ctx, "cannot get DCS");
      return training_failed(ctx, CMERR_FAXCOMM);
    }
    if (rc) return rc;
  }
  return 0;
}

// The caller's DCS, the training check and CFR; no DCS: back to the DIS.
ULERROR take_dcs(RecvCall& call) {
  HULINFO ctx = call.ctx;
  SHORT nodcs = 1;
  ULERROR rc = C1_getDCS(ctx, &nodcs);
  if (rc) return rc;
  UL_errdebugint(ctx, "get DCS fail = ", nodcs);
  if (nodcs) {
    call.step = RecvStep::kDIS;
    return 0;
  }
  if (CM_settings.PARM[CM_PARMTEST20]) {
    UL_errdebug(ctx, "TESTCASE #0-send 0(CFR)");
    rc = C1_debugwait(ctx, 20);
    if (rc) return rc;
  }
  std::memset(CM_status.CM_stationid, 0, sizeof CM_status.CM_stationid);
  std::memcpy(CM_status.CM_stationid, CM_session.CM_remoteid, strnlen(CM_session.CM_remoteid, 29));
  rc = check_training(ctx);
  if (rc) return rc;
  if (CM_settings.PARM[CM_PARMTEST23]) {
    UL_errdebug(ctx, "TESTCASE #3-send DCN(CFR)");
    rc = C1_sendrawframe(ctx, C1_DCN | C1_XBIT);
    if (rc == 0) rc = C1_debugwait(ctx, 23);
  }
  // The same word also drives the DIS hook above (bits 9 and 10 cleared).
  if (rc == 0 && CM_settings.PARM[CM_PARMTEST24]) {
    UL_errdebug(ctx, "TESTCASE #4-send CRP(CFR)");
    rc = C1_sendrawframe(ctx, C1_CRP);
    if (rc == 0) rc = C1_debugwait(ctx, 24);
  }
  if (rc == 0) rc = C1_sendCFR(ctx, 1);
  if (rc == 0) rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
  call.pagestart = GetTickCount();
  if (rc == 0) call.step = RecvStep::kPage;
  return rc;
}

// After EOP and its MCF: the caller's DCN, then the call ends well.
ULERROR finish(RecvCall& call, SHORT* pages) {
  HULINFO ctx = call.ctx;
  C1_waitDCN(ctx);
  UL_errdebuglong(ctx, "elapsed time(1/1000) = ", static_cast<LONG>(cm::since(call.pagestart)));
  C1_traceparms(ctx);
  *pages = call.p;
  UL_errdebugint(ctx, "pages received = ", call.p);
  CM_recvfree(ctx);
  C1_recvend(ctx);
  call.step = RecvStep::kDone;
  return CM_abortpoll(ctx, CM_MODERECVDONE);
}

// Phase D: the post-page command of a good page answered with MCF, and what follows.
ULERROR answer_page(RecvCall& call, SHORT fcf, SHORT* pages) {
  HULINFO ctx = call.ctx;
  ULERROR rc = 0;
  switch (fcf) {
    case C1_EOP:
      CM_sleep(ctx, 500);
      rc = C1_sendMCF(ctx, 1);
      cm::refresh();
      if (rc == 0) return finish(call, pages);
      break;
    case C1_MPS:
      ++call.p;
      ++CM_status.CM_pagenum;
      rc = C1_sendMCF(ctx, 1);
      break;
    case C1_EOM:
      ++call.p;
      ++CM_status.CM_pagenum;
      rc = C1_sendMCF(ctx, 1);
      call.discount = 1;
      call.step = RecvStep::kDCS;
      break;
    case C1_PRIEOP:
      rc = C1_sendMCF(ctx, 1);
      CM_sleep(ctx, 6000);
      call.discount = 0;
      call.step = RecvStep::kDIS;
      break;
    default:  // PRI-MPS, PRI-EOM
      ++call.p;
      ++CM_status.CM_pagenum;
      rc = C1_sendMCF(ctx, 1);
      call.discount = 0;
      CM_sleep(ctx, 6000);
      call.step = RecvStep::kDIS;
      break;
  }
  return rc;
}

// A page with too many bad lines: RTN, whatever the post-page command. The sender
// trains again (DCS, TCF) before it sends a page, so the next page, or the same one
// sent again, is awaited there under the same page number; the damaged page is not
// kept, so a call that ends now counts only the pages before it.
ULERROR reject_page(RecvCall& call, const char* file) {
  HULINFO ctx = call.ctx;
  UL_remove(file);
  UL_errdebug(ctx, "page rejected - bad lines");
  ULERROR rc = C1_sendMCF(ctx, 0);
  cm::refresh();
  call.step = RecvStep::kDCS;
  return rc;
}

// Phase C: one page into its page file, then its post-page command.
ULERROR receive_page(RecvCall& call, SHORT* pages) {
  HULINFO ctx = call.ctx;
  CM_status.CM_bytesdone = 0;
  cm::refresh();
  char file[UL_PATHSIZE + 8] = "";
  UL_getpageext(ctx, file, call.name, call.p);
  if (cm::debug() >= 2) cm::trace(ctx, "tifffile = ", file);
  SHORT quality = CM_QUALITYBAD;
  ULERROR rc = C1_recvdata(ctx, file, &quality);
  if (rc) return rc;
  if (quality == CM_QUALITYSHORT) {
    call.step = RecvStep::kDCS;
    return 0;
  }
  rc = CM_abortpoll(ctx, CM_MODERECVCONFIRM);
  cm::refresh();
  SHORT fcf = 0;
  if (rc == 0) rc = C1_getEOP(ctx, &fcf);
  if (rc) {
    // No post-page command came (the far end hung up, the line dropped): the page
    // was never confirmed and may be cut short, since a lost line ends the data as
    // a page end does. It is not kept.
    UL_remove(file);
    return rc;
  }
  UL_errdebugintx(ctx, "EOP/EOM/MPS = ", fcf);
  if (CM_settings.PARM[CM_PARMTEST25]) {
    UL_errdebug(ctx, "TESTCASE #25-send 0(MPS)");
    rc = C1_debugwait(ctx, 25);
    if (rc) return rc;
  }
  if (quality == CM_QUALITYBAD) return reject_page(call, file);
  return answer_page(call, fcf, pages);
}

// The answer's CONNECT, before the first DIS.
ULERROR await_connect(HULINFO ctx) {
  ULERROR rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
  if (rc == 0) {
    SHORT found = 0;
    rc = C1_waitword(ctx, "CONNECT\r\n", 30, &found);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "cannot get connect");
      rc = CMERR_FAXCOMM;
    }
  }
  if (rc == 0) {
    CM_sleep(ctx, 100);
    rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
    cm::refresh();
  }
  return rc;
}

}  // namespace

ULERROR C1_recvfax(HULINFO ctx, const char* name, SHORT* pages) {
  cm::refresh();
  *pages = 0;
  CM_sessionreset(CM_RESETRECV);
  ULERROR rc = CM_recvalloc(ctx);
  if (rc) return rc;
  RecvCall call{ctx, name};
  call.pagestart = GetTickCount();
  call.dislimit = CM_settings.PARM[CM_PARMRECVTRIES] ? CM_settings.PARM[CM_PARMRECVTRIES] : 7;
  rc = await_connect(ctx);
  while (rc == 0 && call.step != RecvStep::kDone) {
    if (call.step == RecvStep::kDIS) {
      rc = offer_dis(call);
      continue;
    }
    rc = call.step == RecvStep::kDCS ? take_dcs(call) : receive_page(call, pages);
    if (call.step == RecvStep::kDone) return rc;
  }
  UL_errmsg(ctx, "CM_recvfax", rc);
  cm::refresh();
  CM_recvfree(ctx);
  *pages = static_cast<SHORT>(call.p >= 2 ? call.p - 1 : 0);
  CM_dumpbuffer(ctx);
  if (rc == CMERR_HANGUP && cm::call_lost(ctx)) {
    // The modem lost the call and is back in command mode: it only needs
    // to be on hook, not talked out of a call.
    CM_sendlongcommand(ctx, "ATH0", 2);
    CM_devpurge(ctx);
    CM_hangup(ctx);
    CM_setfaxclass(ctx, 0);
  } else {
    C1_hangup(ctx);
  }
  return rc;
}

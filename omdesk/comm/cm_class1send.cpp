// Class 1 fax send: phase B (DIS, TSI, DCS, TCF, CFR/FTT with rate
// step-down), phase C (pages), phase D (MPS/EOP and the answer) and phase E
// (DCN), with the clean-up of every failure.
#include "c1send.h"
#include "cminternal.h"
#include "cmmodem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Sends a whole final frame after AT+FTH=3: 3 s for CONNECT, then OK.
ULERROR post_frame(HULINFO ctx, BYTE fcf, const char* noconnect, const char* nook) {
  // Three header octets can grow to at most six when every one is doubled, and the two closing
  // bytes then fill the eight of out exactly. A longer frame needs a larger buffer.
  BYTE frame[3] = {C1_ADDRESS, C1_CTLFINAL, fcf};
  char out[8];
  SHORT n = 0;
  CM_stuffdle(ctx, reinterpret_cast<const char*>(frame), out, 3, &n);
  // DLE ETX tells the modem that the frame is over. It goes on after the stuffing, because a
  // doubled DLE would be read as data.
  out[n++] = 0x10;
  out[n++] = 0x03;
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, "AT+FTH=3", C1_BYCOMMAND, 3, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebug(ctx, noconnect);
    return CMERR_FAXCOMM;
  }
  rc = CM_devpurge(ctx);
  if (rc == 0) rc = CM_devwrite(ctx, out, n);
  if (rc == 0) rc = C1_waitword(ctx, "OK\r\n", 3, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebug(ctx, nook);
    return CMERR_FAXCOMM;
  }
  return 0;
}

// The modulation of a rate step; 0 when the step has none.
SHORT modulation_of(HULINFO ctx, SHORT step) {
  // The longer table needs V.17 on both sides. The two agree for steps 0 to 3; step 4 gives 9 with
  // V.17 but 0 without, and train then gives up with ULERR_OPTION.
  if (CM_session.C1_v17remote && CM_session.C1_v17send) {
    static const SHORT v17[6] = {1, 2, 3, 6, 9, 11};
    if (step < 0 || step > 5) {
      UL_errdebugint(ctx, "C1_sendfax ofr 1 = ", step);
      return 0;
    }
    return v17[step];
  }
  static const SHORT plain[6] = {1, 2, 3, 6, 0, 6};
  if (step < 0 || step > 5 || plain[step] == 0) {
    UL_errdebugint(ctx, "C1_sendfax out of range 2 = ", step);
    return 0;
  }
  return plain[step];
}

}  // namespace

// Looks for a DIS in bytes already received. Returns 1 for a usable one, -2 without DLE ETX, -1
// without a frame header, -3 for a bad size, -5 for a non-final frame, which is still parsed, and
// -4 for another final frame or a DIS without bit 10. The length stays 0 except with 1, and
// await_dis relies on that. The caller's frame must hold 40 bytes.
SHORT C1_finddis(HULINFO ctx, BYTE* frame, SHORT* length) {
  *length = 0;
  SHORT etx = -1;
  for (SHORT i = 0; i + 1 < CM_where; ++i) {
    if (CM_buffer[i] == 0x10 && CM_buffer[i + 1] == 0x03) {
      etx = i;
      break;
    }
  }
  if (etx < 0) return -2;
  auto find = [&](BYTE ctl) -> SHORT {
    // The casts matter where char is signed: a 0xFF byte would otherwise compare as -1 and never
    // match.
    for (SHORT i = 0; i + 1 < etx; ++i)
      if (static_cast<BYTE>(CM_buffer[i]) == 0xFF && static_cast<BYTE>(CM_buffer[i + 1]) == ctl) return i;
    return -1;
  };
  SHORT start = find(C1_CTLFINAL);
  bool final = start >= 0;
  if (!final) start = find(C1_CTLMORE);
  if (start < 0) return -1;
  // Counts from the address octet up to the DLE, so the two check octets are included. With n = 8
  // there are 3 header octets, 3 of information (n - 5) and 2 of check, and the parser gets n - 2
  // = 6.
  SHORT n = static_cast<SHORT>(etx - start);
  if (n < 4 || n > 40) return -3;
  std::memcpy(frame, CM_buffer + start, static_cast<size_t>(n));
  if (!final) {
    C1_parseframe(ctx, frame, static_cast<SHORT>(n - 2));
    return -5;
  }
  // The mask drops the lowest bit of the control field, so both forms of the code match. Bit 10 is
  // the one by which T.30 lets a station say it can receive a fax.
  if ((frame[2] & 0xFE) == C1_DIS && C1_fifbit(frame + 3, static_cast<SHORT>(n - 5), 10)) {
    *length = n;
    return 1;
  }
  return -4;
}

// TSI is not the final frame, so the modem keeps its carrier and answers CONNECT, ready for the
// next one, where a final frame would bring OK. C1_sendDCS must follow directly.
ULERROR C1_sendTSI(HULINFO ctx) {
  BYTE frame[C1_SENDMAX] = {C1_ADDRESS, C1_CTLMORE, C1_TSI | C1_XBIT};
  C1_buildid(frame + 3, CM_settings.FAXNUMBER);
  ULERROR rc = C1_sendframe(ctx, frame, C1_SENDMAX, 0);
  SHORT found = 0;
  if (rc == 0) rc = C1_waitword(ctx, "CONNECT\r\n", 20, &found);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "cannot get connect - sendTSI");
    rc = CMERR_FAXCOMM;
  }
  return rc;
}

ULERROR C1_sendDCS(HULINFO ctx) {
  BYTE frame[3 + C1_FIFLEN] = {C1_ADDRESS, C1_CTLFINAL, C1_DCS | C1_XBIT};
  if (C1_builddcs(frame + 3)) {
    UL_errdebugint(ctx, "C1_sendDCS out of range = ", CM_session.C1_finalrate);
    return ULERR_OPTION;
  }
  ULERROR rc = C1_sendfinalframe(ctx, frame, sizeof frame);
  // frame[4] is the second information octet, where T.30 keeps the rate bits 11 to 14.
  if (cm::debug() >= 2) UL_errdebugintx(ctx, "after DCS rate = ", frame[4]);
  SHORT found = 0;
  if (rc == 0) rc = C1_waitword(ctx, "OK\r\n", 20, &found);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "cannot get ok - sendDCS");
    rc = CMERR_FAXCOMM;
  }
  return rc;
}

// Sends the training check (TCF), a run of zeros at the rate the DCS has just announced, so it has
// to come right after C1_sendDCS and with C1_finalrate unchanged. Flow control is on only while
// data flows and is switched off on both ways out.
ULERROR C1_sendtraining(HULINFO ctx) {
  SHORT pause = CM_settings.PARM[CM_PARMSENDPAUSE] ? CM_settings.PARM[CM_PARMSENDPAUSE] : 50;
  // A setting of 0 means 50 ms, while one from 1 to 49 means no pause at all.
  if (pause >= 50) CM_sleep(ctx, static_cast<DWORD>(pause));
  char zeros[256] = {};
  char bad[256];
  SHORT badcount = CM_settings.PARM[CM_PARMTEST33];
  if (badcount) {
    UL_errdebugint(ctx, "TESTCASE #33-bad training=", badcount);
    std::memset(bad, 0x55, sizeof bad);
  }
  SHORT index = std::clamp<SHORT>(CM_session.C1_finalrate, 0, C1_MODULATIONS - 1);
  char command[20];
  std::snprintf(command, sizeof command, "AT+FTM=%s", C1_modtable[index].text);
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, command, C1_BYCOMMAND, 20, &found);
  if (cm::debug() >= 2) UL_errdebugint(ctx, "C1_finalrate=", CM_session.C1_finalrate);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "cannot get connect - sendtraining");
    rc = CMERR_FAXCOMM;
  }
  if (rc == 0) rc = CM_devpurgeinput(ctx);
  if (rc == 0) rc = C1_setflowcontrol(ctx, 1);
  // Gives 1.5 seconds of data, the length T.30 sets for TCF. A table step of 3 makes (15 + 5) * 90
  // = 1800 bytes, which is 14400 bits or 1.5 s at 9600 bit/s.
  LONG length = (C1_modtable[index].step * 5L + 5) * 90;
  LONG sent = 0, badsent = 0;
  while (rc == 0 && sent < length) {
    // 1800 bytes go out as seven pieces of 256 and one of 8. Neither 0x00 nor 0x55 is a DLE, so
    // the data needs no stuffing.
    SHORT piece = static_cast<SHORT>(std::min<LONG>(256, length - sent));
    const char* bytes = zeros;
    // The test pattern starts with the second piece and counts whole pieces: a badcount of 300
    // spoils two of them, 512 bytes.
    if (sent > 0 && badcount && badsent < badcount) {
      bytes = bad;
      badsent += piece;
      UL_errdebug(ctx, "bad");
    }
    rc = CM_devwrite(ctx, bytes, piece);
    sent += piece;
  }
  if (rc == 0) rc = CM_devwrite(ctx, "\x10\x03", 2);
  if (rc == 0) {
    UL_errdebuglong(ctx, "# training=", length);
    rc = C1_waitword(ctx, "OK\r\n", 10, &found);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "cannot get ok - sendtraining");
      rc = CMERR_FAXCOMM;
    }
  }
  if (rc == 0) return C1_setflowcontrol(ctx, 0);
  CM_dumpbuffer(ctx);
  // The result is dropped so that the caller gets the error that stopped the training.
  C1_setflowcontrol(ctx, 0);
  UL_errmsg(ctx, "C1_sendtraining", rc);
  return rc;
}

// Sorts the reply to the training: 1 for CFR, 2 for FTT, 3 for another final frame, 4 when no
// final frame came. All four return 0; an error code means that receiving itself failed.
// train_at_rate repeats the same rate on 3 and 4.
ULERROR C1_getCFR(HULINFO ctx, SHORT* answer) {
  *answer = 4;
  BYTE frame[C1_FRAMEBUF] = {};
  SHORT length = 0, fcf = 0, type = 0;
  ULERROR rc = C1_receiveresponse(ctx, frame, &length, &fcf, &type);
  if (rc) return rc;
  if (type == C1_FINALFRAME) {
    UL_errdebugdump(ctx, frame, length);
    if (fcf == C1_FTT) *answer = 2;
    else if (fcf == C1_CFR) *answer = 1;
    else {
      C1_parseframe(ctx, frame, static_cast<SHORT>(length - 2));
      *answer = 3;
    }
  }
  UL_errdebugint(ctx, "CFR=", *answer);
  return 0;
}

ULERROR C1_sendEOP(HULINFO ctx, SHORT last) {
  UL_errdebugint(ctx, "sendeop lastpage=", last);
  // MPS announces another page under the same settings, EOP that no more pages follow. Either one
  // obliges the receiver to answer, and C1_getMCF sorts that answer.
  ULERROR rc = post_frame(ctx, (last ? C1_EOP : C1_MPS) | C1_XBIT, "cannot get connect- sendEOP", "cannot get ok - sendEOP");
  if (rc == 0 && cm::debug() >= 2) UL_errdebug(ctx, "after EOP");
  return rc;
}

// Sets retrain to 0 for MCF and to 1 for the four codes that ask for retraining or an operator. On
// any error it is left untouched, so the caller must give it a value first.
ULERROR C1_getMCF(HULINFO ctx, SHORT* retrain) {
  BYTE frame[C1_FRAMEBUF] = {};
  SHORT length = 0, fcf = 0, type = 0;
  ULERROR rc = C1_receiveresponse(ctx, frame, &length, &fcf, &type);
  if (rc == 0 && type != C1_FINALFRAME) {
    CM_dumpbuffer(ctx);
    rc = CMERR_FAXCOMM;
  }
  if (rc == 0) {
    UL_errdebugintx(ctx, "MCF=", fcf);
    switch (fcf) {
      case C1_MCF: *retrain = 0; break;
      case C1_RTN: case C1_RTP: case C1_PIN: case C1_PIP: *retrain = 1; break;
      default: rc = CMERR_FAXCOMM; break;
    }
  }
  if (rc) UL_errmsg(ctx, "C1_getMCF", rc);
  return rc;
}

ULERROR C1_sendDCN(HULINFO ctx) {
  UL_errdebug(ctx, "sendDCN");
  // The frame is stored ready to send with its DLE ETX, so it skips the stuffing that post_frame
  // does.
  static const char dcn[5] = {static_cast<char>(C1_ADDRESS), C1_CTLFINAL, static_cast<char>(C1_DCN | C1_XBIT), 0x10, 0x03};
  SHORT found = 0;
  ULERROR rc = C1_commandconnect(ctx, "AT+FTH=3", C1_BYCOMMAND, 20, &found);
  if (rc == 0 && !found) {
    UL_errdebug(ctx, "cannot get connect - sendDCN");
    rc = CMERR_FAXCOMM;
  }
  if (rc == 0) rc = CM_devpurge(ctx);
  if (rc == 0) rc = CM_devwrite(ctx, dcn, 5);
  if (rc == 0) {
    UL_errdebug(ctx, "after DCN");
    rc = C1_waitword(ctx, "OK\r\n", 10, &found);
    if (rc == 0 && !found) {
      UL_errdebug(ctx, "cannot get ok - sendDCN");
      rc = CMERR_FAXCOMM;
    }
  }
  if (rc == 0) return CM_devsetxon(ctx, 1);
  CM_dumpbuffer(ctx);
  return rc;
}

namespace {

// What one send carries from phase to phase.
struct SendCall {
  HULINFO ctx;
  BATCHINFO* job;
  TEXTEXP te{};
  char date[40] = "";
  char time[40] = "";
  // Counts from 1, so the file is entries[page - 1]. It is kept here because send_pages is left
  // and entered again around a retraining.
  SHORT page = 1;
  bool first = true;       // the rate and remote lines of the status window are still to show
  bool dcnpending = false;  // a failure ends the call with DCN
};

// Phase B: the remote's DIS, from what came with the dial or from the frames after it.
ULERROR await_dis(SendCall& call) {
  HULINFO ctx = call.ctx;
  // The clock starts before the search of the buffer, so everything done in this phase counts
  // towards T1.
  DWORD t1 = GetTickCount();
  BYTE frame[C1_FRAMEBUF] = {};
  SHORT length = 0;
  SHORT status = C1_finddis(ctx, frame, &length);
  UL_errdebugint(ctx, "Got DIS=", status);
  // Only status 1 sets a length. Every other status falls through to reading fresh frames.
  if (length > 0) {
    UL_errdebugdump(ctx, frame, 3);
    C1_parseframe(ctx, frame, static_cast<SHORT>(length - 2));
    return 0;
  }
  CM_dumpbuffer(ctx);
  ULERROR rc = CM_abortpoll(ctx, CM_MODESENDHANDSHAKE);
  cm::refresh();
  UL_errdebugint(ctx, "lastpage6=", 0);
  if (rc == 0 && CM_settings.PARM[CM_PARMTEST30]) {
    UL_errdebug(ctx, "TESTCASE #30-wait for raw data");
    if (CM_settings.PARM[CM_PARMTEST30] > 0) {
      rc = C1_debugwait(ctx, 30);
      if (rc == 0) rc = CMERR_TESTHOOK;
    }
  }
  while (rc == 0) {
    SHORT fcf = 0, type = 0;
    rc = C1_receivecommand(ctx, frame, &length, &fcf, &type);
    if (rc == CMERR_HANGUP) rc = CMERR_DIALNOCARRIER;  // no DIS will come: as T1 would end it
    if (rc) break;
    if (type == C1_NOFRAME) {
      UL_errdebugint(ctx, "loop1=", length);
    } else {
      if (cm::debug() >= 2) UL_errdebugdump(ctx, frame, length);
      C1_parseframe(ctx, frame, static_cast<SHORT>(length - 2));
      if (fcf == C1_DIS) {
        if (!C1_fifbit(frame + 3, static_cast<SHORT>(length - 5), 10)) {
          UL_errdebug(ctx, "bad DIS");
          // The remote has answered but cannot be used, so it is owed a DCN. When T1 runs out the
          // flag is still false and the line is dropped without one.
          call.dcnpending = true;
          rc = CMERR_FAXCOMM;
        }
        break;
      }
    }
    // T1 runs for every frame that is not the DIS.
    if (cm::since(t1) > 35000) {
      UL_errdebuglong(ctx, "T1=", static_cast<LONG>(cm::since(t1)));
      rc = CMERR_DIALNOCARRIER;
    }
  }
  return rc;
}

// TSI, DCS and TCF at one rate until the answer is CFR or FTT; three odd answers end it.
ULERROR train_at_rate(HULINFO ctx, bool* trained) {
  *trained = false;
  // The count of odd answers belongs to one call, so each new attempt by train starts again from
  // zero.
  for (int odd = 0;;) {
    ULERROR rc = 0;
    if (CM_settings.PARM[CM_PARMTEST31]) {
      UL_errdebug(ctx, "TESTCASE #11-send DIS(DCS)");
      rc = C1_sendrawframe(ctx, C1_DIS);
      if (rc == 0) rc = C1_debugwait(ctx, 11);
      if (rc) return rc;
    }
    rc = C1_sendTSI(ctx);
    if (rc == 0) rc = C1_sendDCS(ctx);
    if (rc == 0) rc = C1_sendtraining(ctx);
    SHORT answer = 4;
    if (rc == 0) rc = C1_getCFR(ctx, &answer);
    if (rc) return rc;
    if (answer == 1) {
      *trained = true;
      return 0;
    }
    // FTT is no error: trained stays false with a result of 0, and train counts it towards a lower
    // rate.
    if (answer == 2) return 0;
    if (++odd >= 3) return CMERR_TESTHOOK;
  }
}

// Training from the highest rate both sides have, a step down after every second FTT.
ULERROR train(SendCall& call) {
  HULINFO ctx = call.ctx;
  CM_session.C1_appresolution = call.job->fine;
  call.dcnpending = true;
  // Each call starts at the highest rate again, also after a retrain between pages; the rate of
  // the last page is not carried over.
  SHORT step = CM_session.C1_highrate;
  UL_errdebugint(ctx, "currentrate = ", step);
  UL_errdebugint(ctx, "lastpage8=", 0);
  int ftt = 0;
  // Six steps with two tries each make 12 cycles. From step 3 with a lowest rate of 2, the tries
  // run 3, 3, 2, 2; then step 1 is below the limit and the result is CMERR_TRAINING.
  for (int cycle = 0; cycle < 12; ++cycle) {
    CM_session.C1_finalrate = modulation_of(ctx, step);
    if (CM_session.C1_finalrate == 0) return ULERR_OPTION;
    bool trained = false;
    ULERROR rc = train_at_rate(ctx, &trained);
    if (rc || trained) return rc;
    if (++ftt >= 2) {
      ftt = 0;
      --step;
      if (step < CM_session.C1_lowrate) break;
    }
  }
  UL_errdebug(ctx, "cannot get training - c1sendfax");
  return CMERR_TRAINING;
}

// Phases C and D: pages from the current one until the last is answered or one draws
// a retrain (retrain set: train again, then go on with the next page).
ULERROR send_pages(SendCall& call, bool* retrain_next) {
  HULINFO ctx = call.ctx;
  *retrain_next = false;
  ULERROR rc = CM_abortpoll(ctx, CM_MODENONE);
  // Shown once per call, so a second training does not write these lines again.
  if (rc == 0 && call.first) {
    call.first = false;
    char rate[16];
    std::snprintf(rate, sizeof rate, "%ld", static_cast<long>(C1_bitrate(CM_session.C1_finalrate)));
    cm::status_line(ctx, CM_TEXTRATE, rate);
    cm::status_line(ctx, CM_TEXTREMOTE, CM_session.CM_remoteid);
  }
  while (rc == 0) {
    SHORT page = call.page;
    UL_errdebugint(ctx, "CM_pagenum=", page);
    SHORT last = page >= call.job->count ? 1 : 0;
    UL_errdebugint(ctx, "lastpage0=", last);
    cm::refresh();
    CM_status.CM_pagenum = page;
    CM_status.CM_bytesdone = 0;
    UL_errdebugint(ctx, "lastpage1=", last);
    rc = C1_senddata(ctx, &call.te, call.job->entries[page - 1].filename, call.date, page, last,
                     CM_session.CM_finalresolution);
    if (rc == 0) rc = CM_abortpoll(ctx, CM_MODESENDCONFIRM);
    cm::refresh();
    SHORT retrain = 0;
    if (rc == 0) rc = C1_endpage(ctx, last, &retrain);
    if (rc) break;
    if (last) {
      // The fax is delivered whole: said before DCN and the hang-up.
      if (!retrain) CM_sendconfirmed(ctx);
      // The result is ignored, since the answer to the last page has already decided the outcome.
      // Clearing dcnpending next keeps C1_sendfax from sending a second DCN after CMERR_NOCONFIRM.
      C1_sendDCN(ctx);
      call.dcnpending = false;
      // The receiver did not confirm the last page: the fax is not
      // complete, whatever the pages before it.
      if (retrain) {
        UL_errdebug(ctx, "last page not confirmed");
        rc = CMERR_NOCONFIRM;
      }
      break;
    }
    std::memset(CM_sendheader->coded, 0, sizeof CM_sendheader->coded);
    // Moves on before retrain is looked at, so the page that drew the request is not sent again
    // after the training.
    ++call.page;
    if (retrain) {
      *retrain_next = true;
      break;
    }
  }
  return rc;
}

// The session's start: the counters, the page header, the dial.
ULERROR start_call(SendCall& call, SHORT dial, DWORD* start) {
  HULINFO ctx = call.ctx;
  BATCHINFO* job = call.job;
  CM_sessionreset(CM_RESETSEND);
  CM_status.CM_numpages = job->count;
  CM_status.CM_totalfilesize = static_cast<LONG>(job->totalsize);
  // Clearing first supplies the closing zero, because the copy takes at most 59 characters and
  // leaves the terminator out.
  std::memset(CM_status.CM_stationid, 0, sizeof CM_status.CM_stationid);
  std::memcpy(CM_status.CM_stationid, job->number, strnlen(job->number, 59));
  if (cm::debug() >= 2 && job->count > 0) cm::trace(ctx, "file = ", job->entries[0].filename);
  SHORT afternoon = 0;
  ULERROR rc = 0;
  // With dial at 0 neither the fax class nor the number is sent to the modem; the session is only
  // prepared and await_dis takes over.
  if (dial) rc = CM_setfaxclass(ctx, 1);
  if (rc == 0) rc = CM_sendheaderalloc(ctx);
  if (rc) return rc;
  UL_tmttoa(call.date, call.time, &afternoon, 0);
  *start = GetTickCount();
  if (!dial) return 0;
  rc = CM_abortpoll(ctx, CM_MODEDIALING);
  if (rc == 0) rc = C1_dial(ctx, job->number);
  return rc;
}

}  // namespace

// Runs one whole send and returns 0 or the first error. A failure of CE_test returns at once,
// before there is anything to undo; after that, both ways out reset the session, call CE_test2 and
// free the page header.
ULERROR C1_sendfax(HULINFO ctx, BATCHINFO* job, SHORT dial) {
  cm::refresh();
  SendCall call{ctx, job};
  ULERROR rc = CE_test(ctx, &call.te);
  if (rc) return rc;
  DWORD start = GetTickCount();
  rc = start_call(call, dial, &start);
  if (rc == 0) rc = await_dis(call);
  // Training, then the pages; back to training after a page drew RTN.
  DWORD pagestart = start;
  // send_pages clears again on entry and sets it only when a page before the last asks for
  // retraining, so the loop ends with the last page or the first error.
  for (bool again = true; rc == 0 && again;) {
    rc = train(call);
    pagestart = GetTickCount();
    if (rc == 0) rc = send_pages(call, &again);
  }
  if (rc == 0) {
    cm::refresh();
    CM_status.CM_elapsed = static_cast<LONG>(cm::since(start) / 1000);
    UL_errdebuglong(ctx, "time for sending = ", static_cast<LONG>(cm::since(pagestart)));
    UL_errdebugint(ctx, "padsize = ", CM_session.CM_minlinebytes);
    UL_errdebugint(ctx, "rate = ", C1_modtable[std::clamp<SHORT>(CM_session.C1_finalrate, 0, 12)].step);
    C1_traceparms(ctx);
    C1_resetaftersendok(ctx);
    // An abort seen here still takes the failure path below. The last page has cleared dcnpending
    // by then, so no further DCN goes out.
    rc = CM_abortpoll(ctx, CM_MODESENDDONE);
    if (rc == 0) {
      CE_test2(ctx, &call.te);
      CM_sendheaderfree(ctx);
      return 0;
    }
  }
  UL_errmsg(ctx, "C1_sendfax", rc);
  CM_dumpbuffer(ctx);
  // A modem that lost the call (NO CARRIER, ERROR) is back in command mode:
  // there is no one left to say DCN to.
  if (call.dcnpending && rc != CMERR_HANGUP) C1_sendDCN(ctx);
  cm::refresh();
  // Time is reported only once the second page was reached; a call that fails on page 1 shows 0.
  CM_status.CM_elapsed = CM_status.CM_pagenum > 1 ? static_cast<LONG>(cm::since(start) / 1000) : 0;
  C1_resetaftersendfail(ctx, rc);
  CE_test2(ctx, &call.te);
  CM_sendheaderfree(ctx);
  return rc;
}

// Modem initialisation with the user's settings, the fax class check, the
// dial step with its reply tables, hang-up and reset, the modem
// identification, the class switches of the fax send and receive and the
// (empty) line-ownership hooks.
#include "cminternal.h"
#include "c1recv.h"
#include "c1send.h"
#include "c2recv.h"
#include "c2send.h"
#include "kovvq.h"

#include <cstdio>
#include <cstring>

namespace {

// A fax setting of line 1 (section KOVFAX), read at each use.
ULERROR read_setting(HULINFO ctx, INIKEYID key, long* value) {
  char text[UL_INIVALUESIZE] = "";
  ULERROR rc = FQ_getiniparm(ctx, "KOVFAX", key, text);
  // On failure *value stays untouched, so a caller must either return the error or supply its own
  // default, as CM_initmodem does for the flow control.
  if (rc) return rc;
  *value = cm::leading_number(text);
  return 0;
}

bool buffer_has_char(char c) {
  // Searches the raw reply of the last command, so it must run before another command refills
  // CM_buffer. CM_checkclass can look for single digits because its command text holds none that
  // an echo could add.
  return CM_buffer && CM_where > 0 && std::memchr(CM_buffer, c, static_cast<size_t>(CM_where)) != nullptr;
}

// The dial reply tables: entry texts of class 2 and class 1. Entry 8 is the
// tail "ANSWER" so that both the usual "NO ANSWER" and the short "NOANSWER"
// are recognised (as "DIALTONE" and "TONE" catch "NO DIALTONE").
const CMREPLY kDial2[CM_DIALREPLIES] = {"OK\r\n",   "CONNECT\r\n", "RING\r\n",  "NO CARRIER\r\n", "ERROR\r\n",
                                        "1200\r\n", "DIALTONE\r\n", "BUSY\r\n", "ANSWER\r\n",     "2400\r\n",
                                        "4800\r\n", "9600\r\n",    "19200\r\n"};
const CMREPLY kDial1[CM_DIALREPLIES] = {"OK\r\n",   "xCONNECT\r\n", "RING\r\n", "NO CARRIER\r\n", "ERROR\r\n",
                                        "1200\r\n", "TONE\r\n",     "BUSY\r\n", "ANSWER\r\n",     "2400\r\n",
                                        "4800\r\n", "9600\r\n",     "19200\r\n"};
// Runs parallel to kDial2 by index: entry 7, "BUSY", gives CMERR_BUSY, and a bare speed such as
// "2400" (entry 9) means that the other side is not a fax. Adding or moving an entry means
// changing both tables.
const ULERROR kResult2[CM_DIALREPLIES] = {0,    CMERR_DIALCONNECT, CMERR_DIALRING, CMERR_DIALNOCARRIER,
                                          CMERR_DIALERROR, CMERR_DIALNOTFAX, CMERR_DIALTONE, CMERR_BUSY,
                                          CMERR_NOANSWER,  CMERR_DIALNOTFAX, CMERR_DIALNOTFAX, CMERR_DIALNOTFAX,
                                          CMERR_DIALNOTFAX};
// Differs from class 2 at entries 1 and 3: here NO CARRIER gives 0, so the dial step counts as
// passed and the caller goes on.
const ULERROR kResult1[CM_DIALREPLIES] = {0,    0,     CMERR_DIALRING, 0,          CMERR_DIALERROR,
                                          CMERR_DIALNOTFAX, CMERR_DIALTONE, CMERR_BUSY, CMERR_NOANSWER,
                                          CMERR_DIALNOTFAX, CMERR_DIALNOTFAX, CMERR_DIALNOTFAX, CMERR_DIALNOTFAX};

// Builds and sends the dial command, waits for one of the table's replies and turns its index into
// a result code. Both classes share it; cls picks the tables, the waiting time and whether a
// failure dumps the buffer.
ULERROR dial(HULINFO ctx, const char* dialstring, SHORT cls) {
  char command[256];
  size_t n = 0;
  const char* prefix = CM_settings.TOUCHTONE == 0 ? "ATDP" : "ATDT";
  for (const char* p = prefix; *p; ++p) command[n++] = *p;
  // Bars are dropped, so they never reach the modem. The bound keeps one byte for the terminator:
  // after the 4 characters of the prefix up to 251 fit, and a longer string is cut. A null string
  // leaves the bare prefix.
  for (const char* p = dialstring ? dialstring : ""; *p && n + 1 < sizeof command; ++p) {
    if (*p != '|') command[n++] = *p;
  }
  command[n] = 0;
  // The trace shows the number only: prefix and calling card stay out.
  char number[80], shown[96];
  FQ_dialnumber(dialstring, number);
  std::snprintf(shown, sizeof shown, "%s%s", prefix, number);
  cm::trace(ctx, "DIAL = ", shown);
  // Bytes still waiting from an earlier command could otherwise be taken for the reply to this
  // dial.
  ULERROR rc = CM_devpurge(ctx);
  if (rc == 0) rc = CM_sendcommand(ctx, command);
  if (rc) {
    if (cls == 2) CM_dumpbuffer(ctx);
    return rc;
  }
  HANDLE block = 0;
  void* mem = nullptr;
  rc = UL_malloc(&block, sizeof(CMREPLY) * CM_DIALREPLIES, &mem);
  if (rc) return rc;
  auto* set = static_cast<CMREPLY*>(mem);
  std::memcpy(set, cls == 2 ? kDial2 : kDial1, sizeof(CMREPLY) * CM_DIALREPLIES);
  // Class 1 waits 10 seconds longer than the modem's own carrier wait, so that the modem can
  // report its failure first: S7 = 50 gives 60 seconds. After CM_initmodem the range is 40 to 265.
  SHORT seconds = cls == 2 ? 60 : static_cast<SHORT>(CM_settings.waitcarrier + 10);
  SHORT index = CM_NOREPLY;
  rc = CM_waitforreply(ctx, set, CM_DIALREPLIES, seconds, &index);
  UL_errdebugint(ctx, "which = ", index);
  if (rc == 0) {
    // The wait can succeed without a usable index; this test also guards the lookup in the result
    // table.
    if (index < 0 || index >= CM_DIALREPLIES) rc = CMERR_DIAL;
    else rc = (cls == 2 ? kResult2 : kResult1)[index];
  }
  if (rc == 0 && cm::debug() >= 2) {
    char text[CM_BUFSIZE + 1];
    cm::buffer_text(text, sizeof text);
    cm::trace(ctx, "buf = ", text);
  }
  if (rc && cls == 2) CM_dumpbuffer(ctx);
  UL_free(block);
  return rc;
}

}  // namespace

ULERROR CM_initmodem(HULINFO ctx) {
  ULERROR rc;
  // The user's string goes first, so the fixed settings sent below win where both set the same
  // thing. An empty string is skipped.
  if (CM_settings.INITSTRING[0]) {
    rc = CM_sendcommandok(ctx, CM_settings.INITSTRING);
    // The user's abort goes up as it is; any other failure is the init string's.
    if (rc == ULERR_USERABORT) return rc;
    if (rc) return CMERR_INITSTRING;
  }
  char command[40];
  std::snprintf(command, sizeof command, "ATL%dM%dE0S0=0", CM_settings.VOLUME, CM_settings.SPEAKER);
  rc = CM_sendcommandok(ctx, command);
  if (rc) return rc;

  char answer[CM_LINELEN + 1] = "";
  CM_getcommandreply(ctx, "ATS7?", answer);
  long s7 = cm::leading_number(answer);
  // Keeps the carrier wait between 30 and 255: an answer of 20 becomes 30, and 300 becomes 255.
  // The class 1 dial derives its timeout from it.
  if (s7 < 31) s7 = 30;
  if (s7 > 255) s7 = 255;
  CM_settings.waitcarrier = static_cast<SHORT>(s7);
  UL_errdebugint(ctx, "ats7=", CM_settings.waitcarrier);

  // The class has to be known before the bit order flag is set and before the choice between
  // C1_init and C2_init.
  rc = CM_checkclass(ctx, &CM_session.CM_class);
  if (rc) return rc;
  // Received pages are bit-reversed in class 2 only; the class may change at
  // every initialisation, so the flag follows it.
  CM_session.CM_reversebits = CM_session.CM_class == 2 ? 1 : 0;

  long xonxoff = 0;
  if (read_setting(ctx, CM_KEYXONXOFF, &xonxoff)) xonxoff = CM_settings.XONXOFF;
  CM_flowmode = xonxoff == 0 ? CM_FLOWRTSCTS : CM_FLOWXONXOFF;

  rc = CM_session.CM_class == 1 ? C1_init(ctx) : C2_init(ctx);
  if (rc) return rc;
  CM_devpurge(ctx);
  return 0;
}

// Matches the configured class with what the modem offers. Setting 0 takes class 1 if offered,
// otherwise 2; settings 1 and 2 insist on that class; any other value gives ULERR_OPTION. *cls is
// written only on success.
ULERROR CM_checkclass(HULINFO ctx, SHORT* cls) {
  long faxclass = 0;
  ULERROR rc = read_setting(ctx, CM_KEYFAXCLASS, &faxclass);
  if (rc) {
    UL_errmsg(ctx, "CM_checkclass", rc);
    return rc;
  }
  // The return code is not used: the decision rests on the digits found in CM_buffer.
  CM_sendlongcommand(ctx, "AT+FCLASS=?", 2);
  bool two = buffer_has_char('2');
  bool one = buffer_has_char('1');
  // Tested before the setting, so a modem that offers neither class gives CMERR_NOFAXCLASS even
  // when the setting itself is invalid.
  if (!one && !two) {
    UL_errdebug(ctx, "not fax class");
    rc = CMERR_NOFAXCLASS;
  } else if (faxclass == 0) {
    *cls = one ? 1 : 2;
  } else if (faxclass == 1) {
    if (one) *cls = 1;
    else {
      UL_errdebug(ctx, "not class 1 modem");
      rc = CMERR_NOFAXCLASS;
    }
  } else if (faxclass == 2) {
    if (two) *cls = 2;
    else {
      UL_errdebug(ctx, "not class 2 modem");
      rc = CMERR_NOFAXCLASS;
    }
  } else {
    UL_errdebuglong(ctx, "checkclass ofr =", static_cast<LONG>(faxclass));
    rc = ULERR_OPTION;
  }
  if (rc) {
    UL_errmsg(ctx, "CM_checkclass", rc);
    return rc;
  }
  UL_errdebugint(ctx, "CM_class = ", *cls);
  return 0;
}

// Sends the class stored in CM_session, so CM_checkclass must have filled it first.
ULERROR CM_setclass(HULINFO ctx) {
  char command[20];
  std::snprintf(command, sizeof command, "AT+FCLASS=%d", CM_session.CM_class);
  return CM_sendcommandok(ctx, command);
}

ULERROR CM_setup(HULINFO ctx, SHORT flow) {
  ULERROR rc = CM_session.CM_class == 1 ? CM_setfaxclass(ctx, flow) : C2_setup(ctx, flow);
  if (rc == 0) UL_errdebugint(ctx, "CM_setup sendmode = ", flow);
  return rc;
}

ULERROR CM_sendfax(HULINFO ctx, BATCHINFO* job) {
  ULERROR rc = CM_session.CM_class == 1 ? C1_sendfax(ctx, job, 1) : C2_sendfax(ctx, job, 1);
  // After a good send a plain AT checks that the modem takes commands again. A missing OK is only
  // logged, because the fax has already gone through.
  if (rc == 0 && CM_sendlongcommand(ctx, "AT", 5) != 0) UL_errdebug(ctx, "cannot get OK after CM_sendfax");
  return rc;
}

ULERROR CM_receivefax(HULINFO ctx, const char* filename, SHORT* pages) {
  return CM_session.CM_class == 1 ? C1_recvfax(ctx, filename, pages) : C2_recvfax(ctx, filename, pages);
}

ULERROR C2_dial(HULINFO ctx, const char* dialstring) { return dial(ctx, dialstring, 2); }

ULERROR C1_dial(HULINFO ctx, const char* dialstring) { return dial(ctx, dialstring, 1); }

ULERROR CM_hangup(HULINFO ctx) {
  // ATH0 is a second try for a modem that refuses the short form; only its failure is returned.
  if (CM_sendcommandok(ctx, "ATH") != 0) {
    ULERROR rc = CM_sendcommandok(ctx, "ATH0");
    if (rc) return rc;
  }
  CM_sleep(ctx, 1000);
  return 0;
}

ULERROR CM_atz(HULINFO ctx) {
  // The outcome is ignored and the function returns 0 in any case, so CM_close goes on to close
  // the port even if the modem is silent.
  CM_sendlongcommand(ctx, "ATZ", 10);
  CM_sleep(ctx, 500);
  return 0;
}

ULERROR CM_checkmodem(HULINFO ctx) {
  // The second AT is sent only if the first gets no OK, so one lost reply does not count as a dead
  // modem.
  if (CM_sendlongcommand(ctx, "AT", 2) == 0 || CM_sendlongcommand(ctx, "AT", 2) == 0) return 0;
  UL_errdebug(ctx, "modem not responding");
  return CMERR_NORESPONSE;
}

ULERROR CM_close(HULINFO ctx) {
  // Here 0 means that the port is open. The reset has to come before the close, while the modem
  // can still be reached.
  if (CM_devisopen(ctx) == 0) {
    CM_atz(ctx);
    CM_devclose(ctx);
  }
  return 0;
}

ULERROR CM_modeminfo(HULINFO ctx, char* classes, char* ati, char* ati1, char* ati3, char* ati6, char* ati4,
                     SHORT size) {
  // All six buffers must hold at least size bytes. A query that fails leaves its buffer empty and
  // does not stop the others.
  CM_sendcommandok(ctx, "ATE0");
  CM_getinfoline(ctx, "AT+FCLASS=?", classes, size);
  CM_getinfoline(ctx, "ATI", ati, size);
  CM_getinfoline(ctx, "ATI1", ati1, size);
  CM_getinfoline(ctx, "ATI3", ati3, size);
  CM_getinfoline(ctx, "ATI6", ati6, size);
  CM_getinfoline(ctx, "ATI4", ati4, size);
  return 0;
}

// Takes the text between the first two line ends. For "\r\n0,1,2\r\n\r\nOK\r\n" first is 0, from
// is 2 and end is 5, which gives "0,1,2"; with size 4 only "0,1" is stored.
ULERROR CM_getinfoline(HULINFO ctx, const char* command, char* out, SHORT size) {
  if (size > 0) out[0] = 0;
  if (CM_sendlongcommand(ctx, command, 5) == 0 && size > 0) {
    SHORT first = -1;
    CM_findstring(ctx, CM_buffer, "\r\n", CM_where, &first);
    if (first >= 0) {
      SHORT from = static_cast<SHORT>(first + 2);
      SHORT end = -1;
      if (from < CM_where) CM_findstring(ctx, CM_buffer + from, "\r\n", static_cast<SHORT>(CM_where - from), &end);
      // end counts from the start of the text, not of the buffer, so it is already the length.
      // Without a second line end the rest of the buffer is taken.
      SHORT len = end >= 0 ? end : static_cast<SHORT>(CM_where > from ? CM_where - from : 0);
      char line[CM_BUFSIZE + 1];
      std::memcpy(line, CM_buffer + from, static_cast<size_t>(len));
      line[len] = 0;
      // A modem that answers with OK alone has no information to give, so out stays empty.
      if (line[0] && !std::strstr(line, "OK")) {
        size_t n = std::min<size_t>(static_cast<size_t>(len), static_cast<size_t>(size - 1));
        std::memcpy(out, line, n);
        out[n] = 0;
      }
    }
  }
  CM_dumpbuffer(ctx);
  return 0;
}

// ---- line-ownership hooks: no telephony interface here ---------------------

ULERROR CM_tapiconfigure(HULINFO ctx, LONG unused, SHORT* out) {
  *out = 1;
  return 0;
}
ULERROR CM_tapiclose(HULINFO ctx) { return 0; }
ULERROR CM_tapireleaseline(HULINFO ctx) { return 0; }
ULERROR CM_tapireclaimline(HULINFO ctx, SHORT* out) {
  *out = 0;
  return 0;
}
ULERROR CM_tapilineopen(HULINFO ctx) { return 0; }
ULERROR CM_tapilineclose(HULINFO ctx) { return 0; }
ULERROR CM_tapicheckowner(HULINFO ctx) { return 0; }
LRESULT WN_omconfiguretapi(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) { return 1; }
ULERROR CM_tapinone(HULINFO ctx, SHORT* out) {
  // Unlike the other hooks with an out parameter, this one accepts null.
  if (out) *out = 0;
  return 0;
}

// ---- kept though nothing calls them ----------------------------------------

ULERROR CM_open(HULINFO ctx) {
  DWORD start = GetTickCount();
  CM_timecounter(ctx);
  ULERROR rc = CM_familyreset(ctx);
  UL_errdebuglong(ctx, "CM_open duration(ms)=", static_cast<LONG>(cm::since(start)));
  return rc;
}

ULERROR CM_readcomport(HULINFO ctx, SHORT line) {
  char section[16];
  std::snprintf(section, sizeof section, "KOVFAX%d", line);
  cm::trace(ctx, "sectionname=", section);
  char text[UL_INIVALUESIZE] = "";
  ULERROR rc = UL_getiniparm(ctx, section, CM_KEYCOMPORT, text);
  cm::trace(ctx, "s=", text);
  if (rc) return rc;
  long port = cm::leading_number(text);
  // Limits the port to 1 to 4: 0 becomes 1 and 7 becomes 4.
  CM_settings.COMPORT = static_cast<SHORT>(port < 1 ? 1 : port > 4 ? 4 : port);
  UL_errdebugint(ctx, "fxio found=", CM_settings.COMPORT);
  return 0;
}

ULERROR CM_ata(HULINFO ctx) {
  ULERROR rc = CM_sendcommand(ctx, "ATA");
  // Lets the user abort before the wait of up to 60 seconds for CONNECT begins.
  if (rc == 0) rc = CM_abortpoll(ctx, CM_MODERECVHANDSHAKE);
  SHORT found = 0;
  if (rc == 0) {
    UL_errdebug(ctx, "after issue ATA");
    rc = CM_match(ctx, "CONNECT\r\n", 60, &found);
    // A wait that ends without an error but also without CONNECT still counts as a failure.
    if (rc == 0 && !found) rc = CMERR_NOCONNECT;
  }
  if (rc) UL_errmsg(ctx, "CM_ata", rc);
  return rc;
}

ULERROR CM_cancelhangup(HULINFO ctx) {
  CM_devpurge(ctx);
  CM_devclearerror(ctx);
  const char can = 0x18;
  CM_devwrite(ctx, &can, 1);
  // Lets the modem's output after the cancel byte die down, so that it does not mix with the reply
  // to ATH0.
  CM_waitquiet(ctx, 10, 2);
  return CM_sendcommandok(ctx, "ATH0");
}

// The return code covers only setting the port. A modem that does not answer at this speed gives 0
// with *answered at 0, so callers must test both.
ULERROR CM_trymodemspeed(HULINFO ctx, LONG speed, SHORT* answered) {
  *answered = 0;
  ULERROR rc = CM_devsetcommparm(ctx, speed, CM_FLOWNONE);
  if (rc) return rc;
  CM_busywait(ctx, 50);
  // ATV1 also asks for replies in words, the form that the dial tables expect.
  if (CM_sendlongcommand(ctx, "ATV1", 2) == 0) *answered = 1;
  return 0;
}

// Finds a speed at which the modem answers, initialises it, selects its class and, if it had to
// drop to 2400, returns to the working speed.
ULERROR CM_hardwarereset(HULINFO ctx) {
  DWORD start = GetTickCount();
  SHORT answered = 0;
  bool lowered = false;
  ULERROR rc = CM_trymodemspeed(ctx, static_cast<LONG>(CM_cmdspeed()), &answered);
  if (rc) return rc;
  if (!answered) {
    CM_devpurge(ctx);
    // DLE ETX marks the end of fax data. It is sent in case the modem is still in a data phase and
    // takes commands for page bytes.
    const char dle_etx[4] = {0x10, 0x03, 0x10, 0x03};
    CM_sendbytes(ctx, dle_etx, 4);
    CM_sleep(ctx, 50);
    if (CM_sendlongcommand(ctx, "ATV1", 2) != 0) {
      CM_sendlongcommand(ctx, "ATZ", 3);
      // Last resort after a reset: the low speed. Only this path sets lowered; a modem that
      // answered after the DLE ETX is already at the working speed.
      rc = CM_trymodemspeed(ctx, 2400, &answered);
      if (rc) return rc;
      if (!answered) return CMERR_NORESPONSE;
      lowered = true;
    }
  }
  rc = CM_initmodem(ctx);
  if (rc) return rc;
  rc = CM_checkclass(ctx, &CM_session.CM_class);
  if (rc) return rc;
  char command[20];
  // With data/fax detection on, the modem is left in class 0, the data class, and CM_session keeps
  // the fax class for later use.
  std::snprintf(command, sizeof command, "AT+FCLASS=%d", CM_settings.AUTODETECTDATAFAX == 1 ? 0 : CM_session.CM_class);
  rc = CM_sendcommandok(ctx, command);
  cm::trace(ctx, "after ", command);
  if (rc) return rc;
  if (lowered) {
    // The modem must also answer at the working speed, otherwise the reset fails although
    // everything succeeded at 2400.
    rc = CM_trymodemspeed(ctx, static_cast<LONG>(CM_cmdspeed()), &answered);
    if (rc) return rc;
    if (!answered) return CMERR_NORESPONSE;
  }
  UL_errdebuglong(ctx, "hardware reset duration(ms) = ", static_cast<LONG>(cm::since(start)));
  return 0;
}

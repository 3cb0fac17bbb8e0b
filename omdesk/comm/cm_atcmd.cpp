// The AT command engine: every send purges the port first, so the receive
// buffer holds exactly what the modem sent since the command; waits search
// the buffer (never past CM_where) for their reply texts until a limit in
// whole seconds, polling the user's abort.
#include "cminternal.h"

#include <algorithm>
#include <cstring>

// Turns a command into characters on the port and the answer into a result code, in layers: send()
// writes, CM_match and CM_waitforreply wait, and the calls that want an OK join the two and trace
// the outcome. They share CM_buffer and CM_where, filled by CM_devreadqueue; a matched answer is
// left there, so a caller can read on behind it before the next command. CM_waitquiet and
// CM_waitforpattern take bytes from the port directly instead. Where a wait has an out value,
// running out of time still returns 0, so callers must test that value as well as the return code.
LONG CM_timecount = 0;

namespace {

// Traces the buffer while a wait runs (debug level 2 and above).
void trace_buffer(HULINFO ctx) {
  if (cm::debug() < 2 || CM_where <= 0) return;
  char text[CM_BUFSIZE + 1];
  cm::buffer_text(text, sizeof text);
  UL_errdebugint(ctx, "CM_where = ", CM_where);
  cm::trace(ctx, "buffer = ", text);
}

// Strictly greater, so a wait that has just reached its limit is not over yet.
bool elapsed(DWORD start, SHORT seconds) { return cm::since(start) > cm::seconds_ms(seconds); }

// Sleeps until the modem sends, or the wait of `seconds` from start is over.
ULERROR wait_input(HULINFO ctx, DWORD start, SHORT seconds) {
  return CM_devwaitinput(ctx, cm::left_past(start, cm::seconds_ms(seconds)));
}

// Sends a command: purge, optional 40 ms pause, then one character at a time.
ULERROR send(HULINFO ctx, const char* command, bool pause) {
  size_t len = command ? std::strlen(command) : 0;
  // Checked before the purge, so a refused command leaves the port and the last answer untouched.
  if (len > CM_MAXCOMMAND) {
    // A longer command would reach the modem cut short (a dial string without
    // its last digits): refuse it.
    cm::trace(ctx, "command too long = ", command);
    return ULERR_OPTION;
  }
  // Room for the longest command, its carriage return and a closing zero.
  char line[CM_MAXCOMMAND + 2];
  std::memcpy(line, command, len);
  line[len] = '\r';
  line[len + 1] = 0;
  // The purge has to come before the first character: without it an OK left from an earlier
  // command would satisfy the next wait, and a later purge could drop the start of the new answer.
  ULERROR rc = CM_devpurge(ctx);
  if (rc) return rc;
  if (pause) UL_delay(ctx, 40);
  // Runs up to and including len, so the carriage return is sent but the zero is not: "AT" makes
  // three writes. A failed write leaves the command partly sent.
  for (size_t i = 0; i <= len; ++i) {
    rc = CM_devwrite(ctx, &line[i], 1);
    if (rc) return rc;
    CM_sleep(ctx, 2);
  }
  return 0;
}

// A command and its OK; labels of the trace lines for the two outcomes.
ULERROR send_ok(HULINFO ctx, const char* command, SHORT seconds, bool pause, const char* good,
                const char* bad) {
  ULERROR rc = send(ctx, command, pause);
  SHORT found = 0;
  // Only OK is searched for. A modem that answers ERROR is not recognised here, so unless a read
  // or the user's abort ends the wait, it lasts the full time and gives CMERR_NORESPONSE below.
  if (rc == 0) rc = CM_match(ctx, "OK\r\n", seconds, &found);
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  if (found) {
    cm::trace(ctx, good, command);
    return 0;
  }
  cm::trace(ctx, bad, command);
  CM_dumpbuffer(ctx);
  return CMERR_NORESPONSE;
}

}  // namespace

ULERROR CM_sendcommand(HULINFO ctx, const char* command) { return send(ctx, command, true); }

ULERROR CM_sendcommandok(HULINFO ctx, const char* command) {
  return send_ok(ctx, command, 5, true, "xafter ", "Invalid command = ");
}

ULERROR CM_sendlongcommand(HULINFO ctx, const char* command, SHORT seconds) {
  return send_ok(ctx, command, seconds, true, "lafter ", "Invalid long command = ");
}

// Tells whether the modem knows a command. ERROR and silence both leave supported at 0 with return
// code 0; a nonzero return means the port failed or the user stopped the wait.
ULERROR CM_testcommand(HULINFO ctx, const char* command, SHORT* supported) {
  *supported = 0;
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  static const CMREPLY set[2] = {"OK\r\n", "ERROR\r\n"};
  SHORT index = CM_NOREPLY;
  rc = CM_waitforreply(ctx, set, 2, 5, &index);
  *supported = index == 0 ? 1 : 0;
  UL_errdebugint(ctx, command, *supported);
  return rc;
}

ULERROR CM_sendexpect(HULINFO ctx, const char* command, const char* reply, SHORT seconds, SHORT* found) {
  *found = 0;
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  CMREPLY set[1] = {};
  // The array starts zeroed and one byte is held back, so the text stays terminated; a reply
  // longer than CM_REPLYLEN - 1 is matched by its beginning only.
  std::strncpy(set[0], reply, CM_REPLYLEN - 1);
  SHORT index = CM_NOREPLY;
  rc = CM_waitforreply(ctx, set, 1, seconds, &index);
  *found = index == 0 ? 1 : 0;
  return rc;
}

// Looks in the buffer before it checks the time, so an answer that is already there is found even
// with a limit of 0 seconds. A timeout returns 0 with found at 0.
ULERROR CM_match(HULINFO ctx, const char* reply, SHORT seconds, SHORT* found) {
  if (cm::debug() >= 2) cm::trace(ctx, "CM_match expect = ", reply);
  *found = 0;
  DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    trace_buffer(ctx);
    SHORT pos = -1;
    CM_findstring(ctx, CM_buffer, reply, CM_where, &pos);
    if (pos >= 0) {
      *found = 1;
      return 0;
    }
    if ((rc = wait_input(ctx, start, seconds)) != 0) return rc;
    rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    if (elapsed(start, seconds)) return 0;
  }
}

// Waits for whichever of n replies is in the buffer. The set is searched in order on each pass, so
// when two replies have arrived the one with the lower index wins, not the one that came first. A
// timeout returns 0 with index at CM_NOREPLY.
ULERROR CM_waitforreply(HULINFO ctx, CMREPLYSET set, SHORT n, SHORT seconds, SHORT* index) {
  *index = CM_NOREPLY;
  DWORD start = GetTickCount();
  for (;;) {
    if (elapsed(start, seconds)) return 0;
    ULERROR rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    trace_buffer(ctx);
    for (SHORT i = 0; i < n; ++i) {
      SHORT pos = -1;
      CM_findstring(ctx, CM_buffer, set[i], CM_where, &pos);
      if (pos >= 0) {
        *index = i;
        return 0;
      }
    }
    rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    if ((rc = wait_input(ctx, start, seconds)) != 0) return rc;
  }
}

ULERROR CM_sendwaitforreply(HULINFO ctx, const char* command, CMREPLYSET set, SHORT n, SHORT seconds,
                            SHORT* index) {
  *index = CM_NOREPLY;
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  // The clock starts once the command is out, so the pause and the character pacing in send() do
  // not use up the caller's seconds.
  DWORD start = GetTickCount();
  while (!elapsed(start, seconds)) {
    rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    for (SHORT i = 0; i < n; ++i) {
      SHORT pos = -1;
      CM_findstring(ctx, CM_buffer, set[i], CM_where, &pos);
      if (pos >= 0) {
        *index = i;
        return 0;
      }
    }
    // No abort poll here (the user cannot stop this wait).
    if ((rc = wait_input(ctx, start, seconds)) != 0) return rc;
  }
  return 0;
}

ULERROR CM_findstring(HULINFO ctx, const char* buffer, const char* text, SHORT length, SHORT* position) {
  *position = -1;
  if (!buffer || !text) return 0;
  size_t l = std::strlen(text);
  // A text longer than the received data is turned away here; otherwise the unsigned subtraction
  // below would wrap to a huge value and the search would run past the buffer.
  if (l == 0 || length <= 0 || static_cast<size_t>(length) < l) return 0;
  // The last start at which the whole text still fits: with 6 bytes received and a text of 4,
  // starts 0 to 2 are tried.
  size_t last = static_cast<size_t>(length) - l;
  for (size_t p = 0; p <= last; ++p) {
    if (buffer[p] == text[0] && std::memcmp(buffer + p, text, l) == 0) {
      *position = static_cast<SHORT>(p);
      return 0;
    }
  }
  return 0;
}

// Copies the first non-empty line of the answer to out, which must hold CM_LINELEN + 1 bytes. For
// "\r\n0,1\r\n\r\nOK\r\n" the lines are "", "0,1", "" and "OK", so out gets "0,1"; an answer of
// just OK gives "OK". Failures are logged and still return 0, with out empty.
ULERROR CM_getcommandreply(HULINFO ctx, const char* command, char* out) {
  out[0] = 0;
  ULERROR rc = CM_sendlongcommand(ctx, command, 5);
  if (rc == 0) {
    // Split the answer into lines: a line feed ends a line, carriage returns
    // drop out, a line keeps CM_LINELEN characters (more replace its last).
    char lines[5][CM_LINELEN + 1] = {};
    int len[5] = {};
    int feeds = 0;
    for (SHORT i = 0; i < CM_where && rc == 0; ++i) {
      char c = CM_buffer[i];
      if (c == '\n') {
        // There are five line slots, so the fifth line feed must stop the loop before a character
        // is stored at lines[5].
        if (++feeds >= 5) rc = CMERR_PORTOPEN;
        continue;
      }
      if (c == '\r') continue;
      int& n = len[feeds];
      if (n < CM_LINELEN) lines[feeds][n++] = c;
      else lines[feeds][CM_LINELEN - 1] = c;
    }
    if (rc == 0 && feeds < 2) rc = CMERR_PORTOPEN;
    if (rc == 0) {
      // Only lines closed by a line feed are considered; text after the last one is ignored.
      for (int i = 0; i < feeds; ++i) {
        cm::trace(ctx, "buf=", lines[i]);
        if (lines[i][0]) {
          std::memcpy(out, lines[i], CM_LINELEN + 1);
          break;
        }
      }
      return 0;
    }
  }
  UL_errmsg(ctx, "CM_getcommandreply", rc);
  CM_dumpbuffer(ctx);
  out[0] = 0;
  return 0;
}

ULERROR CM_dumpbuffer(HULINFO ctx) {
  if (!cm::port_open()) return 0;
  // Picks up what arrived after the wait ended, so the trace shows late answers too. Its result is
  // ignored, since this runs mostly while another error is being reported.
  CM_devreadqueue(ctx);
  char text[CM_BUFSIZE + 1];
  cm::buffer_text(text, sizeof text);
  UL_errdebugint(ctx, "CM_where = ", CM_where);
  cm::trace(ctx, "CM_buffer = ", text);
  if (CM_where > 50) {
    cm::buffer_text(text, sizeof text, 50);
    cm::trace(ctx, "CM_buffer = ", text);
  }
  UL_errdebugdump(ctx, CM_buffer, CM_where);
  return 0;
}

// Throws away input until the modem has been silent for quiet seconds, or total seconds have
// passed. With 10 and 2, a modem that stops sending after 3 seconds ends the wait soon after 5,
// and one that never stops is left after 10. Both return 0. The old buffer contents are given up
// as well.
ULERROR CM_waitquiet(HULINFO ctx, SHORT total, SHORT quiet) {
  CM_where = 0;
  DWORD start = GetTickCount();
  DWORD last = start;
  for (;;) {
    ULERROR rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    SHORT n = 0;
    rc = CM_drainread(ctx, &n);
    if (rc) return rc;
    if (n == 0 && elapsed(last, quiet)) return 0;
    if (n > 0) {
      UL_errdebugint(ctx, "numrecv=", n);
      last = GetTickCount();
    }
    if (elapsed(start, total)) return 0;
    if (n == 0) {
      // Sleeps no longer than the nearer of the two limits, so neither is overrun on a silent
      // line.
      const LONG left = std::min(cm::left_past(last, cm::seconds_ms(quiet)), cm::left_past(start, cm::seconds_ms(total)));
      if ((rc = CM_devwaitinput(ctx, left)) != 0) return rc;
    }
  }
}

ULERROR CM_drainread(HULINFO ctx, SHORT* count) {
  *count = 0;
  SHORT event = 0;
  ULERROR rc = CM_devgetevent(ctx, &event);
  if (rc) return rc;
  SHORT waiting = 0;
  rc = CM_devgetrxcount(ctx, &waiting);
  if (rc) return rc;
  if (waiting > 0) {
    char scratch[80];
    SHORT got = 0;
    // Takes at most 80 bytes a call; the caller repeats until count comes back 0.
    rc = CM_devread(ctx, scratch, std::min<SHORT>(waiting, 80), &got);
    if (rc) return rc;
    *count = got;
  }
  return 0;
}

// Sends raw bytes without the purge or pacing of a command. It waits up to 10 seconds until the
// whole block fits, so the block goes out in one write; a block that never finds room fails with
// CMERR_FAXCOMM.
ULERROR CM_sendbytes(HULINFO ctx, const char* bytes, SHORT count) {
  DWORD start = GetTickCount();
  for (;;) {
    SHORT room = 0;
    ULERROR rc = CM_devgettxfree(ctx, &room);
    if (rc) return rc;
    if (room >= count) break;
    if (cm::since(start) > 10000) {
      UL_errdebug(ctx, "too long - CM_sendbytes");
      return CMERR_FAXCOMM;
    }
    if ((rc = CM_devwaitroom(ctx, count, cm::left_past(start, 10000))) != 0) return rc;
  }
  return CM_devwrite(ctx, bytes, count);
}

// Doubles each 0x10 so that data cannot be taken for the 0x10 0x03 that ends a frame: 41 10 03
// becomes 41 10 10 03, length 4. The out buffer needs twice count in the worst case, and the
// caller appends the end mark itself, unstuffed.
ULERROR CM_stuffdle(HULINFO ctx, const char* in, char* out, SHORT count, SHORT* length) {
  SHORT n = 0;
  for (SHORT i = 0; i < count; ++i) {
    out[n++] = in[i];
    if (in[i] == 0x10) out[n++] = 0x10;
  }
  *length = n;
  return 0;
}

ULERROR CM_sleep(HULINFO ctx, DWORD ms) {
  UL_sleep(ctx, ms);
  return 0;
}

ULERROR CM_timecounter(HULINFO ctx) {
  if (CM_timecount != 0) return 0;
  DWORD start = GetTickCount();
  // The volatile keeps the compiler from removing the empty counting loop that is being timed.
  volatile LONG count = 0;
  while (count < 1000000) count = count + 1;
  DWORD e = cm::since(start);
  UL_errdebuglong(ctx, "time elapsed = ", static_cast<LONG>(e));
  UL_errdebuglong(ctx, "time delay (1/1000 sec) = ", static_cast<LONG>(e));
  // Loop steps per millisecond: 4 ms for the million steps gives 250000. A time below 1 ms takes
  // the fixed value, which avoids a division by zero.
  CM_timecount = e < 1 ? 100000 : static_cast<LONG>(1000000 / e);
  UL_errdebuglong(ctx, "CM_timecounter = ", CM_timecount);
  return 0;
}

// ---- kept in the engine, not called by the program ------------------------

ULERROR CM_sendnodelay(HULINFO ctx, const char* command) { return send(ctx, command, false); }

ULERROR CM_sendnodelayok(HULINFO ctx, const char* command) {
  return send_ok(ctx, command, 5, false, "xafter ", "Invalid command = ");
}

ULERROR CM_sendnodelaylong(HULINFO ctx, const char* command, SHORT seconds) {
  return send_ok(ctx, command, seconds, false, "lafter ", "Invalid long command = ");
}

ULERROR CM_sendslow(HULINFO ctx, const char* command) {
  size_t len = command ? std::strlen(command) : 0;
  if (len > CM_MAXCOMMAND) return ULERR_OPTION;
  ULERROR rc = CM_devpurgeoutput(ctx);
  if (rc) return rc;
  // Slower pacing than send(): 20 ms first, then 10 ms after each character, so a command of 10
  // characters takes at least 120 ms.
  UL_delay(ctx, 20);
  for (size_t i = 0; i < len; ++i) {
    rc = CM_devwrite(ctx, &command[i], 1);
    if (rc) return rc;
    UL_delay(ctx, 10);
  }
  return CM_devwrite(ctx, "\r", 1);
}

ULERROR CM_sendslowok(HULINFO ctx, const char* command) {
  ULERROR rc = CM_sendslow(ctx, command);
  SHORT found = 0;
  if (rc == 0) rc = CM_match(ctx, "OK\r\n", 5, &found);
  if (rc == 0 && found) return 0;
  cm::trace(ctx, "Invalid command = ", command);
  CM_dumpbuffer(ctx);
  // A port error is passed on as it is; a wait that merely ran out becomes CMERR_NORESPONSE.
  return rc ? rc : CMERR_NORESPONSE;
}

ULERROR CM_sendwaitline(HULINFO ctx, const char* command, SHORT seconds) {
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  DWORD start = GetTickCount();
  for (;;) {
    rc = CM_devreadqueue(ctx);
    if (rc) return rc;
    int feeds = 0;
    for (SHORT i = 0; i < CM_where; ++i) feeds += CM_buffer[i] == '\n';
    // Two line feeds make one framed answer, as in "\r\nOK\r\n". The count is taken afresh over
    // the whole buffer on each pass. A timeout returns 0 too, so the caller has to look at the
    // buffer.
    if (feeds >= 2) return 0;
    rc = CM_abortpoll(ctx, 0);
    if (rc) return rc;
    if (elapsed(start, seconds)) return 0;
    if ((rc = wait_input(ctx, start, seconds)) != 0) return rc;
  }
}

// Reads byte by byte until one of two texts has gone by; which becomes 1 or 2, or stays 0 on a
// timeout. Lengths are passed in, so the texts may contain zero bytes, and a null or empty text is
// skipped.
ULERROR CM_waitforpattern(HULINFO ctx, const char* text1, SHORT length1, const char* text2, SHORT length2,
                          SHORT seconds, SHORT* which) {
  *which = 0;
  unsigned char seen[255];
  int nseen = 0;
  SHORT at1 = 0, at2 = 0;
  DWORD start = GetTickCount();
  for (;;) {
    if (elapsed(start, seconds)) {
      UL_errdebugdump(ctx, seen, nseen);
      return 0;
    }
    ULERROR rc = CM_abortpoll(ctx, 0);
    SHORT waiting = 0;
    if (rc == 0) rc = CM_devgetrxcount(ctx, &waiting);
    if (rc) {
      UL_errmsg(ctx, "CM_waitforpattern", rc);
      return rc;
    }
    if (waiting <= 0) {
      if ((rc = wait_input(ctx, start, seconds)) != 0) return rc;
      continue;
    }
    char c = 0;
    SHORT got = 0;
    CM_devread(ctx, &c, 1, &got);
    if (got != 1) continue;
    // Keeps the first 255 bytes for the dump on a timeout; later ones are still matched.
    if (nseen < 255) seen[nseen++] = static_cast<unsigned char>(c);
    struct Matcher {
      const char* text;
      SHORT length;
      SHORT* at;
      SHORT id;
    } m[2] = {{text1, length1, &at1, 1}, {text2, length2, &at2, 2}};
    // Both texts are tried on the same byte, with their progress held in at1 and at2 across
    // passes. If both end on one byte, text1 wins.
    for (auto& x : m) {
      if (!x.text || x.length < 1) continue;
      if (c == x.text[*x.at]) {
        if (++*x.at >= x.length) {
          *which = x.id;
          return 0;
        }
      } else {
        *x.at = 0;
      }
    }
  }
}

ULERROR CM_sendexpectquiet(HULINFO ctx, const char* command, const char* reply, SHORT seconds) {
  SHORT found = 0;
  // The found flag is dropped, so a return of 0 does not tell whether the reply came.
  return CM_sendexpect(ctx, command, reply, seconds, &found);
}

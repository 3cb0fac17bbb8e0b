// The play engine: the stream of a voice file to the modem paced by the
// output queue, and the wait for the modem's replies. The port's waits
// block until there is room or input (or a window message wakes them for
// the dialog's command), so neither loop spins.
#include "vpplayengine.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpvoice.h"

#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmport.h"

#include <cstring>

namespace vp {

namespace {

// The size of the next block: the row's block, within the room left.
WORD block_size(const PlayRow& row, SHORT room, bool whole) {
  // The first block and fixed blocks go out whole, without regard to the room reported.
  if (whole || row.fixedblock) return row.block;
  // Half the room is used because stuffing can double a block. A room of 600 gives 300 bytes and
  // 2000 gives the full block of 512; the least room of 16 in kAtPlayRow gives 8.
  const SHORT fit = row.halfroom ? static_cast<SHORT>(room / 2) : room;
  return static_cast<WORD>(fit < static_cast<SHORT>(row.block) ? fit : row.block);
}

ULERROR write_block(HULINFO ctx, const PlayRow& row, BYTE* buffer, WORD got) {
  char* const data = reinterpret_cast<char*>(buffer);
  // The stuffed copy is built behind the raw block, so the buffer has to hold three times
  // row.block: one part raw and up to two parts stuffed.
  char* const out = data + row.block;
  SHORT len = 0;
  CM_stuffdle(ctx, data, out, static_cast<SHORT>(got), &len);
  return CM_devwrite(ctx, out, len);
}

}  // namespace

// Looks only at what has been read into CM_buffer already; callers read the queue first.
bool received(const char* text) {
  SHORT pos = -1;
  CM_findstring(0, CM_buffer, text, CM_where, &pos);
  return pos >= 0;
}

ULERROR stream_voice(HULINFO ctx, const PlayRow& row, const PlayCalls& calls, BYTE* buffer) {
  // A row without its own limit gets half of CM_timecount taken as seconds: 60 gives 30000 ms, and
  // a count of zero or less is replaced by 1000, giving 500000 ms.
  const DWORD stuckms = row.stuckms ? row.stuckms : 500ul * static_cast<DWORD>(CM_timecount > 0 ? CM_timecount : 1000);
  bool first = row.firstblock;
  DWORD since = GetTickCount();
  for (;;) {
    SHORT room = 0;
    // The first block, where the row asks for one, is sent without asking for the room.
    ULERROR rc = first ? 0 : CM_devgettxfree(ctx, &room);
    if (rc) return rc;
    if (first || room >= row.minroom) {
      const WORD want = block_size(row, room, first);
      WORD got = 0;
      if ((rc = calls.read(buffer, want, &got)) != 0) return rc;
      if (got) {
        if ((rc = write_block(ctx, row, buffer, got)) != 0) return rc;
        if (row.writetrace) UL_errdebugint(ctx, row.writetrace, static_cast<SHORT>(want));
      }
      // The clock restarts with each block, so the limit measures time without progress and not
      // the length of the play.
      since = GetTickCount();
      // A short read ends the source, an empty one included. If next opens another, the loop goes
      // on within the same transmission; otherwise end closes the stream.
      if (got < want) {
        bool more = false;
        if (calls.next && (rc = calls.next(&more)) != 0) return rc;
        if (more) continue;
        if (row.endtrace) UL_errdebug(ctx, row.endtrace);
        return calls.end ? calls.end() : 0;
      }
      bool stop = false;
      // Keys are looked for after each full block except the first. A stop returns at once without
      // calling end, so the check has to have told the modem itself.
      if (!first && calls.check && (rc = calls.check(false, &stop)) != 0) return rc;
      if (stop) return 0;
      first = false;
      continue;
    }
    const DWORD spent = GetTickCount() - since;
    if (spent > stuckms) {
      if (row.stucktrace) UL_errdebug(ctx, row.stucktrace);
      return row.stuck;
    }
    // With a slice the wait is cut short and the check runs between the parts, so a key is noticed
    // while the queue is full. The true tells the check that no block was written.
    if (row.slice && calls.check) {
      bool stop = false;
      if ((rc = calls.check(true, &stop)) != 0) return rc;
      if (stop) return 0;
    }
    // The extra millisecond carries the wait past the limit, so the next pass finds spent greater
    // than stuckms instead of equal to it.
    const DWORD left = stuckms - spent + 1;
    if ((rc = CM_devwaitroom(ctx, row.minroom, static_cast<LONG>(row.slice && row.slice < left ? row.slice : left))) != 0)
      return rc;
  }
}

// Plays one voice file: with next left empty, the first short read is the end of the stream.
ULERROR stream_file(HULINFO ctx, const PlayRow& row, VOICEFILE* file, BYTE* buffer,
                    const std::function<ULERROR(bool, bool*)>& check, const std::function<ULERROR()>& end) {
  const PlayCalls calls{.read = [ctx, file](BYTE* b, WORD want, WORD* got) { return LV_readfile(ctx, file, b, want, got); },
                        .check = check,
                        .next = {},
                        .end = end};
  return stream_voice(ctx, row, calls, buffer);
}

// Builds a check for stream_voice. The closure copies the pointers, not what they point to, so
// report and the trace texts have to outlive the stream.
std::function<ULERROR(bool, bool*)> key_check(HULINFO ctx, ULERROR (*reader)(HULINFO, SHORT*), SHORT* report,
                                              const char* fulltrace, std::function<ULERROR()> full,
                                              const char* keytrace, std::function<ULERROR()> key) {
  return [=](bool, bool* stop) -> ULERROR {
    if (ULERROR rc = reader(ctx, report)) return rc;
    if (*report == kInputComplete) {
      UL_errdebug(ctx, fulltrace);
      *stop = true;
      // Called without a test, so full must hold a function; an empty key, in contrast, means that
      // single keys do not stop the play.
      return full();
    }
    if (*report > 0 && key) {
      UL_errdebug(ctx, keytrace);
      *stop = true;
      return key();
    }
    return 0;
  };
}

// A step replaces the plain reading of the queue, so it has to read the input itself. When it sets
// done, the wait ends with success before the replies are looked at.
ULERROR wait_reply(HULINFO ctx, std::initializer_list<const char*> replies, DWORD ms, ULERROR timeout,
                   const std::function<ULERROR(bool* done)>& step, bool* late) {
  if (late) *late = false;
  const DWORD start = GetTickCount();
  for (;;) {
    ULERROR rc = 0;
    if (step) {
      bool done = false;
      if ((rc = step(&done)) != 0 || done) return rc;
    } else if ((rc = CM_devreadqueue(ctx)) != 0) {
      return rc;
    }
    for (const char* reply : replies)
      if (received(reply)) return 0;
    // Tested after the reading and the search, so even a wait of 0 ms looks once at what has
    // arrived.
    const DWORD spent = GetTickCount() - start;
    if (spent > ms) {
      // Lets the caller tell a time-out from a port error without comparing codes; wait_cancel_ok
      // traces only the former.
      if (late) *late = true;
      return timeout;
    }
    if ((rc = CM_devwaitinput(ctx, static_cast<LONG>(ms - spent + 1))) != 0) return rc;
  }
}

// Clears the input left by an earlier play, the ending event included, so that hand_keys returns
// only what this one collects. maxdigits is stored as given.
void begin_keys(SHORT maxdigits, SHORT timeout, char* digits) {
  DEVDATA& d = VP_devdata;
  digits[0] = 0;
  d.dtmfcount = 0;
  d.dtmfbuf[0] = 0;
  d.dtmfend = 0;
  VP_dtmfcurrentpos = 0;
  d.dtmfmax = maxdigits;
  d.tttimeout = timeout;
}

// Copies the collected keys but leaves them in the buffer, unlike VP_handoverdigits. The caller's
// array needs room for dtmfcount characters and the closing zero.
void hand_keys(char* digits) {
  const DEVDATA& d = VP_devdata;
  std::memcpy(digits, d.dtmfbuf, static_cast<size_t>(d.dtmfcount));
  digits[d.dtmfcount] = 0;
}

ULERROR start_stream(HULINFO ctx, const char* command, const char* reply, SHORT seconds, ULERROR error,
                     const char* missing) {
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  SHORT found = 0;
  // Returns a port error, or 0 when the reply was found; only a reply that did not come goes on to
  // the caller's error.
  if ((rc = CM_match(ctx, reply, seconds, &found)) != 0 || found) return rc;
  if (missing) UL_errdebug(ctx, missing);
  return error;
}

ULERROR drop_output(HULINFO ctx) {
  const ULERROR rc = CM_devpurgeoutput(ctx);
  return rc ? rc : CM_devsetxon(ctx, 1);
}

void close_open_play(HULINFO ctx, const std::function<ULERROR()>& cancel) {
  CM_devreadqueue(ctx);
  // Either reply shows that the modem has already left voice mode, and then no cancel is sent. The
  // results below are ignored because the caller is already returning the failure that led here.
  if (received("VCON") || received("OK")) return;
  UL_errdebug(ctx, "play stream cancelled after the failure");
  drop_output(ctx);
  cancel();
}

ULERROR cancel_play(HULINFO ctx, const char* bytes, SHORT n, ULERROR (*waitreply)(HULINFO), const char* where) {
  UL_errdebug(ctx, "sending cancel");
  // The queued voice is dropped first, otherwise the cancel bytes would wait behind it.
  ULERROR rc = drop_output(ctx);
  if (!rc) rc = CM_sendbytes(ctx, bytes, n);
  if (!rc) {
    UL_errdebug(ctx, "after sending cancel");
    rc = waitreply(ctx);
  }
  if (rc) UL_errmsg(ctx, where, rc);
  return rc;
}

ULERROR abort_play(HULINFO ctx, ULERROR (*cancel)(HULINFO)) {
  const ULERROR rc = CM_abortpoll(ctx, 0);
  if (!rc) return 0;
  UL_errdebug(ctx, "user cancel operation");
  const ULERROR c = cancel(ctx);
  // Not 0 once the user has aborted: a failed cancel is reported first, otherwise the abort code
  // itself.
  return c ? c : rc;
}

ULERROR local_command(HULINFO ctx, SHORT* command, const char* where, bool dump) {
  *command = 0;
  LV_getusercommand(ctx, command);
  // A user's command goes before the modem's input: the queue is not read in this round, and the
  // caller has to look at *command, since the result is 0 in both cases.
  if (*command) {
    UL_errdebugint(ctx, "got checkstatus = ", *command);
    return 0;
  }
  const ULERROR rc = CM_devreadqueue(ctx);
  if (rc) {
    UL_errmsg(ctx, where, rc);
    if (dump) CM_dumpbuffer(ctx);
  }
  return rc;
}

PLAYCTL list_control(const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits, SHORT timeout) {
  PLAYCTL control{};
  control.flags = static_cast<WORD>(wait);
  control.maxdigits = static_cast<WORD>(maxdigits);
  control.timeout = static_cast<WORD>(timeout);
  // Only the pointer is kept, so the list of names has to stay alive as long as the control is
  // used.
  control.files = names;
  control.nfiles = static_cast<WORD>(count);
  return control;
}

ULERROR wait_cancel_ok(HULINFO ctx, const char* timeouttrace, ULERROR timeout) {
  bool late = false;
  const ULERROR rc = wait_reply(ctx, {"OK"}, 10000, timeout, {}, &late);
  if (late) UL_errdebug(ctx, timeouttrace);
  return rc;
}

}  // namespace vp

// The record engine: one read loop for the line and local recordings of
// every family, with its reader of DLE pairs and "#V" codes and the checks
// after each block; the families' rows say how they differ.
#include "vprecord.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include "cmport.h"

#include <cstring>

namespace {

// A null set lists nothing. The test of c is needed because strchr finds the terminating NUL, so a
// zero code would otherwise count as listed.
bool listed(const char* set, char c) { return set && c && std::strchr(set, c); }

void trace_code(HULINFO ctx, const VPRECORD& r, const char* label, char c) {
  if (!r.trace || (r.tracedebug && !OM_global.DEBUG) || listed(r.notrace, c)) return;
  // An ETX is traced under the row's own text, or not at all with etxquiet; without either it goes
  // out below like other codes.
  if (c == ETX && (r.etxtext || r.etxquiet)) {
    if (r.etxtext) UL_errdebugstring(ctx, label, r.etxtext);
    return;
  }
  const char text[2] = {vp::shown_key(r.secret, c), 0};
  UL_errdebugstring(ctx, label, text);
}

}  // namespace

// Feeds port bytes to a fresh DleStream until one whole item is complete, so no half-read pair is
// carried to the next call. A doubled DLE gives one data byte with *bytes = 2. A non-data item
// sets *byte to DLE and *event to its code, or to 0 for a kind not handled here. On a port error
// the outputs are left untouched.
ULERROR VP_recorditem(HULINFO ctx, const VPRECORD& r, char* byte, char* event, bool* data, LONG* bytes) {
  const vp::EventTable codes{.codes = nullptr, .ncodes = 0, .vcode = r.vcode};
  vp::DleStream stream(&codes);
  LONG fed = 0;  // the stream's bytes taken for this item
  for (;;) {
    char b = 0, out = 0;
    ULERROR rc = CM_devreadbyte(ctx, &b);
    if (rc) return rc;
    ++fed;
    const vp::DleStream::Kind kind = stream.feed(b, &out);
    if (kind == vp::DleStream::more) continue;
    if (bytes) *bytes = fed;
    *data = kind == vp::DleStream::data;
    if (*data) {
      if (fed > 1 && r.tracedle && r.trace) UL_errdebug(ctx, "DLE = DLE");
      *byte = out;
      return 0;
    }
    *byte = DLE;
    *event = 0;
    if (kind == vp::DleStream::end) {
      trace_code(ctx, r, "DLE = ", ETX);
      *event = ETX;
    } else if (kind == vp::DleStream::code) {
      trace_code(ctx, r, "DLE = ", out);
      *event = r.code ? r.code(out) : out;
    } else if (kind == vp::DleStream::vcode) {
      *event = out;
      if (r.vcodetrace) {
        const char text[2] = {vp::shown_key(r.secret, out), 0};
        UL_errdebugstring(ctx, "DLE=#", text);
      }
    }
    return 0;
  }
}

namespace {

ULERROR take_event(HULINFO ctx, VPRECSTATE* s, char c) {
  const VPRECORD& r = *s->row;
  // Set ahead of the mask, so a DETECTRECORDMASK that contains ETX cannot keep the recording from
  // ending.
  if (c == ETX) s->ended = true;
  // A zero code must leave before strchr, which would match it to the mask's terminator.
  if (!c) return 0;
  if (c != ETX && r.mask && std::strchr(VP_voiceparm.DETECTRECORDMASK, c)) {
    if (r.masktrace) {
      const char text[2] = {r.masktracecode ? c : '\0', 0};
      UL_errdebugstring(ctx, r.masktrace, text);
    }
    return 0;
  }
  return r.event ? r.event(ctx, s, c) : 0;
}

ULERROR check_limit(HULINFO ctx, VPRECSTATE* s) {
  const VPRECORD& r = *s->row;
  if (s->toolong || (s->stopped && !r.limitafterstop) || (r.nolimitzero && !s->limit)) return 0;
  // The unsigned difference stays right when the tick count wraps. A limit of 0 without
  // nolimitzero is exceeded as soon as the clock has moved.
  if (GetTickCount() - s->start <= s->limit) return 0;
  if (!r.localtrace) UL_errdebug(ctx, "message too long");
  // Set before the stop, so the limit is reported once even if the stop fails or the stream runs
  // on.
  s->toolong = true;
  if (r.limitends) s->ended = true;
  ULERROR rc = VP_recordstop(ctx, s, 'l');
  if (r.localtrace) {
    UL_errdebugint(ctx, "recordtimeout = ", OM_global.LOCALRECORDTIMEOUT);
    UL_errdebug(ctx, "try to stop after timeout");
  }
  return rc;
}

ULERROR check_command(HULINFO ctx, VPRECSTATE* s) {
  SHORT user = 0;
  LV_getusercommand(ctx, &user);
  if (!user) return 0;
  // The command is handed over even when the recording is already stopped and nothing more is done
  // with it.
  if (s->command) *s->command = static_cast<WORD>(user);
  if (s->row->userends) {
    s->ended = true;
  } else {
    if (s->stopped) return 0;
    UL_errdebug(ctx, "try to stop");
  }
  return VP_recordstop(ctx, s, 'u');
}

// The checks once the stream has given a block's worth of bytes; the file
// gets whole blocks only (codes fill no block).
ULERROR after_block(HULINFO ctx, VPRECSTATE* s) {
  // Only the codes' count restarts; held bytes stay. With block 2048, 2000 held and 48 of codes
  // bring the checks but no write, and the next checks come 48 bytes later.
  s->unheld = 0;
  for (const char* step = s->row->afterblock; *step && !(s->ended && s->row->userends); ++step) {
    ULERROR rc = 0;
    switch (*step) {
      // This is what keeps held within the buffer: VP_recordread stores without a bounds test, so
      // a row's afterblock needs its 'w'. Placed first, it also saves the block before a cancel
      // can return an error.
      case 'w': rc = s->held >= s->row->block ? VP_recordflush(ctx, s) : 0; break;
      case 'c': rc = s->row->cancel(ctx); break;
      case 'l': rc = check_limit(ctx, s); break;
      case 'u': rc = check_command(ctx, s); break;
      default: break;
    }
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

VPRECBUFFER::VPRECBUFFER(WORD block) {
  void* p = nullptr;
  if (!UL_malloc(&mem, static_cast<DWORD>(block) + 2, &p)) data = static_cast<BYTE*>(p);
}

VPRECBUFFER::~VPRECBUFFER() {
  if (mem) UL_free(mem);
}

// Keeps pointers, not copies: row, buffer and out must outlive the state. The clock starts here,
// and held, stopped and ended are not reset, so it expects a fresh state.
void VP_recordbegin(VPRECSTATE* s, const VPRECORD& row, BYTE* buffer, void* out, LONG seconds) {
  s->row = &row;
  s->buffer = buffer;
  s->out = out;
  s->skip = row.skip;
  s->start = GetTickCount();
  s->limit = static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000;
}

ULERROR VP_recordstop(HULINFO ctx, VPRECSTATE* s, char why) {
  if (s->stopped && s->row->stoponce) return 0;
  // Set before the stop is sent, so with stoponce a failed stop is not tried again.
  s->stopped = true;
  return s->row->stop(ctx, s, why);
}

ULERROR VP_recordflush(HULINFO ctx, VPRECSTATE* s) {
  if (!s->held) return 0;
  ULERROR rc = s->row->write(ctx, s);
  // Cleared even after a failed write; that block is dropped rather than written twice.
  s->held = 0;
  return rc;
}

ULERROR VP_recordwritevoice(HULINFO ctx, VPRECSTATE* s) {
  return LV_writefile(ctx, static_cast<VOICEFILE*>(s->out), s->buffer, s->held);
}

ULERROR VP_localrecordstart(HULINFO ctx, const VPRECBUFFER& buffer, WORD* command) {
  *command = 0;
  UL_showhourglass(ctx, -1);
  if (buffer.data) return 0;
  UL_showhourglass(ctx, 1);
  return VPERR_SYSTEM;
}

// Asking for a stop does not leave this loop: items are read until ended is set by ETX, by
// limitends or by userends. Up to a block less one byte can still be held on return, which
// VP_recordend writes.
ULERROR VP_recordread(HULINFO ctx, VPRECSTATE* s) {
  const VPRECORD& r = *s->row;
  for (long pass = 0; !s->ended; ++pass) {
    ULERROR rc = 0;
    // pass counts items, not bytes: a pollevery of 10 with offset 0 polls at items 0, 10 and 20.
    if (r.pollevery && (pass + r.polloffset) % r.pollevery == 0 && (rc = check_command(ctx, s)) != 0) return rc;
    if (s->ended) break;
    if (r.limitatpass && (rc = check_limit(ctx, s)) != 0) return rc;
    if (s->ended) break;
    char b = 0, c = 0;
    bool data = true;
    LONG bytes = 0;
    if ((rc = VP_recorditem(ctx, r, &b, &c, &data, &bytes)) != 0) return rc;
    if (!data) {
      if ((rc = take_event(ctx, s, c)) != 0) return rc;
      if (s->ended) break;
      s->unheld += bytes;
    } else if (r.dropdle && b == DLE) {
      s->unheld += bytes;
    } else if (s->skip > 0) {
      // Skipped bytes count toward no block and pass the checks by.
      --s->skip;
      continue;
    } else {
      s->buffer[s->held++] = static_cast<BYTE>(b);
    }
    // Codes count toward the checks as voice bytes do, so that a stream of
    // nothing but codes still meets the cancel and the time limit.
    if (s->held + s->unheld >= r.block && (rc = after_block(ctx, s)) != 0) return rc;
  }
  return 0;
}

ULERROR VP_recordconnect(HULINFO ctx, const char* command, const char* before, SHORT seconds, ULERROR missing) {
  ULERROR rc = CM_sendcommand(ctx, command);
  if (rc) return rc;
  if (before) UL_errdebugstring(ctx, before, command);
  SHORT found = 0;
  if ((rc = CM_match(ctx, "CONNECT\r\n", seconds, &found)) != 0) return rc;
  if (!found) return missing;
  SHORT pos = -1;
  CM_findstring(ctx, CM_buffer, "CONNECT\r\n", CM_where, &pos);
  // 9 is the length of "CONNECT\r\n": found at 20, reading resumes at 29, so voice bytes that
  // arrived with the reply are kept.
  CM_readpos = static_cast<SHORT>(pos < 0 ? CM_where : pos + 9);
  return 0;
}

// The held rest is written before the reply is awaited, so a missing reply does not cost the
// message its end. A null reply skips the wait.
ULERROR VP_recordend(HULINFO ctx, VPRECSTATE* s, bool flag, const char* reply, SHORT seconds, ULERROR missing) {
  UL_errdebugint(ctx, "endprocess= ", flag ? 1 : 0);
  ULERROR rc = VP_recordflush(ctx, s);
  if (rc || !reply) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, reply, seconds, &found);
  return rc ? rc : found ? 0 : missing;
}

ULERROR VP_scratchname(HULINFO ctx, char* name, size_t size) {
  ULERROR rc = UL_getpathname(ctx, name, ULPATH_TEMP);
  if (rc) return rc;
  const size_t n = std::strlen(name);
  if (n && name[n - 1] != '\\' && n + 1 < size) std::strcat(name, "\\");
  // Five characters and the NUL must fit: with size 20, a path of 13 passes and one of 14 is
  // refused. This also catches a path that had no room for its backslash.
  if (std::strlen(name) + 6 >= size) return VPERR_BADINPUT;
  std::strcat(name, "x.vox");
  return 0;
}

// Reads on to ETX through a copy of the row with traces and "#V" codes off, while writes still use
// the state's own row. Bytes already held are kept in front. block must not exceed the buffer's
// size.
ULERROR VP_recorddrain(HULINFO ctx, VPRECSTATE* s, WORD block, DWORD ms, ULERROR stalled, SHORT pollevery) {
  VPRECORD quiet = *s->row;
  quiet.trace = false;
  quiet.vcode = nullptr;
  const DWORD start = GetTickCount();
  for (long pass = 1;; ++pass) {
    if (pollevery && pass % pollevery == 0) {
      SHORT user = 0;
      LV_getusercommand(ctx, &user);
    }
    char b = 0, c = 0;
    bool data = true;
    ULERROR rc = VP_recorditem(ctx, quiet, &b, &c, &data);
    if (rc) return rc;
    if (!data) {
      if (c == ETX) return VP_recordflush(ctx, s);  // the last block belongs to the message
      continue;
    }
    s->buffer[s->held++] = static_cast<BYTE>(b);
    if (s->held < block) continue;
    if ((rc = VP_recordflush(ctx, s)) != 0) return rc;
    // The time is looked at only after a full block is written, so that block is in the file when
    // stalled is returned.
    if (GetTickCount() - start > ms) return stalled;
  }
}

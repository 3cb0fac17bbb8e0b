// The reader of DLE event codes: one walk over the receive buffer for every
// family, the family's table saying what a code means and how it is traced.
#include "vpevents.h"
#include "vpdle.h"
#include "vpdispatch.h"
#include "vpvoice.h"

#include "cmatcmd.h"
#include "cmmodem.h"
#include "omglobal.h"

#include <cstring>

namespace vp {

namespace {

// The digit buffer keeps room for its terminating NUL.
constexpr SHORT kMaxDigits = VP_DTMFBUFLEN - 1;

// strchr also finds a set's terminating NUL, so a zero byte is ruled out before the search; a null
// set matches nothing.
bool among(const char* set, char c) { return c && set && std::strchr(set, c); }

void trace_code(HULINFO ctx, const EventTable& t, const char* label, char c) {
  const char text[2] = {shown_key(t.secret, c), 0};
  UL_errdebugstring(ctx, label, text);
}

enum class Found { none, code, later };

// Shared by the buffer reader and DleStream, so both end a short '#' code at the same byte.
bool cuts_hash_code(char b) { return b == DLE; }

}  // namespace

// The bytes are checked in order, so a DLE counts even before the third byte has come. With from 5
// and end 7, a DLE at 6 gives 6; without one, index 7 is not there yet and the result is -1.
SHORT hash_code_end(const char* buf, SHORT from, SHORT end) {
  for (SHORT i = 0; i < kHashCodeLength; ++i) {
    const SHORT at = static_cast<SHORT>(from + i);
    if (at >= end) return -1;
    if (cuts_hash_code(buf[at])) return at;
  }
  return static_cast<SHORT>(from + kHashCodeLength);
}

namespace {

// The code at the read position: passed over when it is none (a data
// byte, a doubled DLE, another '#' code), left for the next read when its
// rest has not come yet.
Found next_code(HULINFO ctx, const EventTable& t, char* c) {
  const SHORT at = VP_dtmfcurrentpos;
  char b = CM_buffer[at];
  SHORT next = static_cast<SHORT>(at + 1);
  if (b != DLE && !(t.vcode && b == '#')) {
    VP_dtmfcurrentpos = next;
    return Found::none;
  }
  if (b == DLE) {
    // The read position has not moved yet, so the next read meets this DLE again together with its
    // second byte.
    if (next >= CM_where) return Found::later;
    b = CM_buffer[next++];
    if (b == DLE && t.doubled) {
      VP_dtmfcurrentpos = next;
      return Found::none;
    }
    if (!(t.vcode && b == '#') && !among(t.untraced, b)) trace_code(ctx, t, "DLE = ", b);
  }
  if (t.vcode && b == '#') {
    const SHORT end = hash_code_end(CM_buffer, next, CM_where);
    if (end < 0) return Found::later;
    VP_dtmfcurrentpos = end;
    // The position now stands on the DLE that cut the code, so the next call reads it as the start
    // of a new pair.
    if (end < next + kHashCodeLength) return Found::none;
    const char* code = CM_buffer + next;
    if (code[0] != 'V') return Found::none;
    b = t.vcode(code[1], code[2]);
    if (OM_global.DEBUG) trace_code(ctx, t, "DLE=#", b);
    *c = b;
    return Found::code;
  }
  VP_dtmfcurrentpos = next;
  *c = b;
  return Found::code;
}

// A maximum of 0 or less means no limit.
bool max_reached() {
  const DEVDATA& d = VP_devdata;
  return d.dtmfmax > 0 && d.dtmfcount >= d.dtmfmax;
}

// A complete input that lasts: a single code, or a '#' last.
bool lasting_complete() {
  const DEVDATA& d = VP_devdata;
  return d.dtmfend || (d.dtmfcount > 0 && d.dtmfbuf[d.dtmfcount - 1] == '#');
}

struct ReadState {
  bool first = true;     // no key taken in this read yet
  bool complete = false;  // a '#' or a single code in this read
  bool stop = false;
};

// The key is stored before onkey runs: if onkey fails, the digit stays in the buffer but the first
// flag is not cleared.
ULERROR take_key(HULINFO ctx, const EventTable& t, char stored, ReadState* s) {
  DEVDATA& d = VP_devdata;
  if (t.shielded) {
    // The shield is used up by one key, so each key needs its own shield code before it; others
    // are dropped without an error.
    if (!t.shield || !*t.shield) return 0;
    *t.shield = false;
  }
  if (d.dtmfcount < kMaxDigits) d.dtmfbuf[d.dtmfcount++] = stored;
  if (t.onkey) {
    if (ULERROR rc = t.onkey(ctx, stored, s->first)) return rc;
  }
  s->first = false;
  s->stop = s->complete || max_reached() || (t.eachkey && d.dtmfmax <= 0) || (t.lasting && d.dtmfend);
  return 0;
}

// What one code does to the collection.
ULERROR take_code(HULINFO ctx, const EventTable& t, char c, ReadState* s) {
  // The plain key set goes first: a row for a code that is also in keys is not looked up.
  const EventCode* row = among(t.keys, c) ? nullptr : t.find(c);
  if (!row) return among(t.keys, c) ? take_key(ctx, t, c, s) : 0;
  const char stored = row->stored ? row->stored : c;
  switch (row->kind) {
    case EventKind::shield:
      if (t.shield) *t.shield = true;
      return 0;
    case EventKind::tone:
      return t.ontone ? t.ontone(ctx, row->error) : row->error;
    case EventKind::single: {
      // Called before the digits change, so a failure here leaves the collected keys as they were.
      if (t.onsingle) {
        if (ULERROR rc = t.onsingle(ctx, c, s->first)) return rc;
      }
      DEVDATA& d = VP_devdata;
      d.dtmfend = 1;
      d.dtmfbuf[0] = stored;
      // Earlier keys are given up: after "12", a single code leaves a count of 1.
      d.dtmfcount = 1;
      s->complete = true;
      s->stop = true;
      return 0;
    }
    case EventKind::hash:
      // Set before take_key, which reads it to stop the loop.
      s->complete = true;
      [[fallthrough]];
    case EventKind::key:
      return take_key(ctx, t, stored, s);
  }
  return 0;
}

}  // namespace

char shown_key(const char* secret, char c) { return VP_dtmfsecret && among(secret, c) ? '*' : c; }

const EventCode* EventTable::find(char code) const {
  for (size_t i = 0; i < ncodes; ++i)
    if (codes[i].code == code) return &codes[i];
  return nullptr;
}

// Each pass takes one item and moves the read position past it, so codes behind a stop stay for
// the next read.
ULERROR read_events(HULINFO ctx, const EventTable& t, SHORT* report) {
  DEVDATA& d = VP_devdata;
  ReadState s;
  ULERROR rc = 0;
  if (VP_dtmfcurrentpos < 0 || VP_dtmfcurrentpos > CM_where) VP_dtmfcurrentpos = 0;
  while (!s.stop && VP_dtmfcurrentpos < CM_where) {
    char c = 0;
    const Found found = next_code(ctx, t, &c);
    if (found == Found::later) break;
    if (found == Found::none) continue;
    // The position is already past the masked code, so it is consumed without being stored as a
    // key.
    if (t.playmask && among(VP_voiceparm.DETECTPLAYMASK, c)) {
      if (t.masktrace) UL_errdebug(ctx, t.masktrace);
      break;
    }
    if ((rc = take_code(ctx, t, c, &s)) != 0) break;
  }
  if (d.dtmfcount < 0) d.dtmfcount = 0;
  // Reached after an error too, so the digits are terminated on each way out.
  d.dtmfbuf[d.dtmfcount] = 0;
  // A lasting family is judged by the kept digits, so a read without new codes can still report
  // completion; otherwise only this read's codes count.
  const bool complete = t.lasting ? lasting_complete() : s.complete;
  *report = complete || max_reached() ? kInputComplete : d.dtmfcount;
  return rc;
}

// An abort result returns before the port is read and leaves no trace here.
ULERROR read_keys(HULINFO ctx, ULERROR (*abort)(HULINFO), const EventTable& t, SHORT* report, bool traced) {
  if (ULERROR rc = abort(ctx)) return rc;
  ULERROR rc = CM_devreadqueue(ctx);
  if (!rc) {
    rc = read_events(ctx, t, report);
    if (!rc || !traced) return rc;
  }
  UL_errmsg(ctx, "VP_gettouchtone", rc);
  CM_dumpbuffer(ctx);
  return rc;
}

// The state carries a pair or '#' code across calls. With a vcode table, DLE, '#', 'V' and two
// more bytes move it through 1, 2, 3 and 4 back to 0, and the last byte yields the meaning.
DleStream::Kind DleStream::feed(char b, char* out) {
  if (state_ >= 2) {
    if (cuts_hash_code(b)) {
      // This DLE already counts as the first half of a pair, so the next byte is read as its code.
      state_ = 1;
      return more;
    }
    hash_[state_ - 2] = b;
    if (++state_ < 2 + kHashCodeLength) return more;
    state_ = 0;
    if (hash_[0] != 'V') return passed;
    *out = table_->vcode(hash_[1], hash_[2]);
    return vcode;
  }
  // Outside a pair a bare '#' is voice data here, whereas next_code takes it as the start of a
  // code when the table has vcode.
  if (state_ == 0) {
    if (b == DLE) {
      state_ = 1;
      return more;
    }
    *out = b;
    return data;
  }
  state_ = 0;
  // The table's doubled flag is not consulted: in a voice stream the pair stands for one data
  // byte.
  if (b == DLE) {
    *out = DLE;
    return data;
  }
  if (b == ETX) return end;
  if (b == '#' && table_ && table_->vcode) {
    state_ = 2;
    return more;
  }
  *out = b;
  return code;
}

}  // namespace vp

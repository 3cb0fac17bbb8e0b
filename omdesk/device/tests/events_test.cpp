// The reader of DLE event codes: keys collected across reads (half a code
// waits for the next read, keys past the buffer are dropped), the table's
// meanings (single codes, tones, the shield, "#V" codes), what the modem is
// told and when, the masked trace of secret digits; and the decoder of a
// received voice stream.
#include "cm_fixture.h"
#include "device_bench.h"
#include "vpevents.h"
#include "vpsierra.h"
#include "vpvoice.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

// Capital letters record a call with first set, small ones a call without it, followed by the
// code; a tone adds a bare T. "K1k2k3" is thus one read with three keys, "K1K5" two reads with one
// key each.
std::string g_told;  // what the table's calls were asked, in order

ULERROR told_key(HULINFO, char code, bool first) {
  g_told += first ? std::string("K") + code : std::string("k") + code;
  return 0;
}
ULERROR told_single(HULINFO, char code, bool first) {
  g_told += first ? std::string("S") + code : std::string("s") + code;
  return 0;
}
ULERROR told_tone(HULINFO, ULERROR event) {
  g_told += "T";
  return event;
}

// A DLE code not listed here, such as a digit, counts as a key. The third field replaces the code
// in the key buffer: 'd' is stored as 'b' although onsingle is still told 'd', while '*' has no
// replacement and is stored as itself.
constexpr vp::EventCode kCodes[] = {
    {'#', vp::EventKind::hash},
    {'*', vp::EventKind::single},
    {'d', vp::EventKind::single, 'b'},
    {'c', vp::EventKind::tone, 0, VPERR_FAXTONE},
    {'/', vp::EventKind::shield},
};

bool g_shield = false;

const vp::EventTable kPlain{.codes = kCodes, .ncodes = std::size(kCodes), .onkey = told_key,
                            .onsingle = told_single, .ontone = told_tone};
const vp::EventTable kEachKey{.codes = kCodes, .ncodes = std::size(kCodes), .eachkey = true, .onkey = told_key};
// No calls are set here, so the told column stays empty. With lasting, a '#' collected by an
// earlier read still reports -1 on the next one; kPlain reports the count 2 for the same bytes.
const vp::EventTable kLasting{.codes = kCodes, .ncodes = std::size(kCodes), .lasting = true};
// The table only points to the flag, so its state outlives a single read and Clear has to reset it
// between rows. Of 1, shield, 2, 3 only the 2 directly behind the shield is kept.
const vp::EventTable kShielded{.codes = kCodes, .ncodes = std::size(kCodes), .shielded = true, .shield = &g_shield};
// With vcode set, '#' no longer completes the input but opens a four-character code: "#VD4" yields
// the key 4 and "#XYZ" yields nothing.
const vp::EventTable kSierraLike{.codes = kCodes, .ncodes = std::size(kCodes), .vcode = SVP_vcode};
const vp::EventTable kRaw{.codes = nullptr, .ncodes = 0, .keys = "", .secret = nullptr, .doubled = false,
                          .playmask = false};

class PlayEvents : public vptest::DeviceBench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    OpenUnmasked();
    OM_global.DEBUG = 2;
  }
  // Runs once per row and not between its two reads, so the keys and g_told add up over both. A
  // max of 0 means no maximum.
  void Clear(SHORT max) {
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfbuf[0] = 0;
    VP_devdata.dtmfend = 0;
    VP_devdata.dtmfmax = max;
    VP_dtmfcurrentpos = 0;
    g_told.clear();
    g_shield = false;
  }
};

TEST_F(PlayEvents, ReadsByTable) {
  struct Case {
    const char* what;
    const vp::EventTable* table;
    // The literals are split after \x10 because a hex escape takes in every hex digit that
    // follows: "\x101" would be one escape, not DLE and '1'.
    const char* first;   // the receive buffer at the first read
    const char* second;  // appended before a second read ("" none)
    SHORT max;
    ULERROR rc;
    const char* keys;
    // -1 means the input is complete, through the maximum, a hash or a single code; otherwise it
    // is the number of keys collected so far.
    SHORT report;
    const char* told;
  } cases[] = {
      {"keys up to the maximum", &kPlain, "\x10" "1x\x10" "2\x10" "3\x10" "4", "", 3, 0, "123", -1, "K1k2k3"},
      {"a hash completes", &kPlain, "\x10" "1\x10#\x10" "2", "", 4, 0, "1#", -1, "K1k#"},
      {"half a code waits", &kPlain, "\x10" "1\x10", "5", 4, 0, "15", 2, "K1K5"},
      {"doubled DLE is data", &kPlain, "\x10\x10" "5\x10" "6", "", 4, 0, "6", 1, "K6"},
      {"a single code", &kPlain, "\x10" "1\x10" "d\x10" "2", "", 4, 0, "b", -1, "K1sd"},
      {"a single code first", &kPlain, "\x10*", "", 4, 0, "*", -1, "S*"},
      {"a tone", &kPlain, "\x10" "1\x10" "c", "", 4, VPERR_FAXTONE, "1", 1, "K1T"},
      {"without a maximum", &kPlain, "\x10" "1\x10" "2", "", 0, 0, "12", 2, "K1k2"},
      {"each key without a maximum", &kEachKey, "\x10" "1\x10" "2", "", 0, 0, "1", 1, "K1"},
      {"each key, the next read", &kEachKey, "\x10" "1\x10" "2", "x", 0, 0, "12", 2, "K1K2"},
      {"a hash read before stays complete", &kLasting, "\x10" "1\x10#", "x", 4, 0, "1#", -1, ""},
      {"a hash of this read only", &kPlain, "\x10" "1\x10#", "x", 4, 0, "1#", 2, "K1k#"},
      {"keys after the shield", &kShielded, "\x10" "1\x10/\x10" "2\x10" "3", "", 4, 0, "2", 1, ""},
      {"a #V code in two reads", &kSierraLike, "\x10#VD4#V", "D#", 4, 0, "4#", -1, ""},
      {"another # code passed over", &kSierraLike, "#XYZ\x10" "7", "", 4, 0, "7", 1, ""},
      // A DLE inside a '#' code cuts it short and begins the next code.
      {"a # code cut short by a key", &kSierraLike, "\x10#V\x10" "5\x10" "6", "", 4, 0, "56", 2, ""},
      {"a # code cut short by a tone", &kSierraLike, "\x10" "1\x10#\x10" "c\x10" "2", "", 4, VPERR_FAXTONE, "1", 0, ""},
      {"a # code cut short in the next read", &kSierraLike, "\x10#V", "\x10" "7", 4, 0, "7", 1, ""},
      {"a # code without DLE cut short", &kSierraLike, "#X\x10" "8", "", 4, 0, "8", 1, ""},
      {"codes traced only", &kRaw, "\x10" "1\x10\x10\x10#", "", 4, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear(c.max);
    Fill(c.first);
    SHORT report = 0;
    ULERROR rc = vp::read_events(ctx_, *c.table, &report);
    // An empty second string means one read, so rows that need another read without new keys
    // append "x", which is ignored because no DLE precedes it.
    if (!rc && c.second[0]) {
      // Appending at CM_where keeps what the first read left in the buffer. In "half a code waits"
      // the lone DLE stays in front of the new '5', and the two together make one key.
      std::memcpy(CM_buffer + CM_where, c.second, std::strlen(c.second));
      CM_where = static_cast<SHORT>(CM_where + std::strlen(c.second));
      rc = vp::read_events(ctx_, *c.table, &report);
    }
    EXPECT_EQ(rc, c.rc);
    EXPECT_STREQ(VP_devdata.dtmfbuf, c.keys);
    // A tone makes the read return its event code, and report is compared only for reads that
    // return 0.
    if (!rc) {
      EXPECT_EQ(report, c.report);
    }
    EXPECT_EQ(g_told, c.told);
  }
}

// Five keys more than the buffer's length are sent. One place is kept for the terminating zero, so
// VP_DTMFBUFLEN - 1 keys remain, the read still returns 0, and without a maximum report is the
// plain count.
TEST_F(PlayEvents, DropsKeysPastTheBuffer) {
  Clear(0);
  std::string keys;
  for (int i = 0; i < VP_DTMFBUFLEN + 5; ++i) keys += std::string("\x10") + static_cast<char>('0' + i % 10);
  Fill(keys);
  SHORT report = 0;
  ASSERT_EQ(vp::read_events(ctx_, kPlain, &report), 0);
  EXPECT_EQ(report, VP_DTMFBUFLEN - 1);
  EXPECT_EQ(std::strlen(VP_devdata.dtmfbuf), static_cast<size_t>(VP_DTMFBUFLEN - 1));
}

// 'c' is a tone in kCodes, yet as part of the play mask it ends the read with 0 instead of
// VPERR_FAXTONE. The '8' behind it stays in the buffer, so the second call needs no new Fill.
TEST_F(PlayEvents, PlayMaskEndsTheReadAndSecretsAreMasked) {
  Clear(4);
  std::strcpy(VP_voiceparm.DETECTPLAYMASK, "c");
  // Masking concerns the trace alone: the key buffer must still hold the real digit "7".
  VP_dtmfsecret = 1;
  Fill("\x10" "7\x10" "c\x10" "8");
  SHORT report = 0;
  EXPECT_EQ(vp::read_events(ctx_, kPlain, &report), 0);
  EXPECT_STREQ(VP_devdata.dtmfbuf, "7");
  const std::string trace = Trace();
  EXPECT_NE(trace.find("DLE = *"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("DLE = 7"), std::string::npos) << trace;
  // The next read goes on behind the masked code.
  EXPECT_EQ(vp::read_events(ctx_, kPlain, &report), 0);
  EXPECT_STREQ(VP_devdata.dtmfbuf, "78");
}

TEST_F(PlayEvents, DecodesAVoiceStream) {
  struct Case {
    const char* what;
    const vp::EventTable* table;
    std::string bytes;
    std::string expect;  // data as is, a code as <c>, the end as |
  } cases[] = {
      {"data, doubled DLE, code, end", nullptr, std::string("ab\x10\x10" "c\x10" "5d\x10\x03"), "ab\x10" "c<5>d|"},
      {"a #V code", &kSierraLike, std::string("x\x10#VDTy"), "x<d>y"},
      {"another # code", &kSierraLike, std::string("x\x10#AB1y"), "xy"},
      {"# without the table", nullptr, std::string("x\x10#V"), "x<#>V"},
      {"a # code cut short by the end", &kSierraLike, std::string("x\x10#\x10\x03y"), "x|y"},
      {"a # code cut short by a code", &kSierraLike, std::string("x\x10#V\x10" "5y"), "x<5>y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a new stream, since a started code is remembered between calls of feed.
    // Without a table '#' is a complete code and the 'V' after it is data; with kSierraLike "#VDT"
    // comes out as the one code d.
    vp::DleStream stream(c.table);
    std::string got;
    for (char b : c.bytes) {
      char out = 0;
      switch (stream.feed(b, &out)) {
        case vp::DleStream::data: got += out; break;
        case vp::DleStream::code:
        case vp::DleStream::vcode: got += std::string("<") + out + ">"; break;
        case vp::DleStream::end: got += "|"; break;
        // These bytes give no output: either the code is still incomplete or it was passed over. A
        // DLE inside a '#' code drops the part already read and starts afresh, so "#V", DLE, '5'
        // gives only <5>.
        case vp::DleStream::more:
        case vp::DleStream::passed: break;
      }
    }
    EXPECT_EQ(got, c.expect);
  }
}

}  // namespace

// The record engine: a received stream read into the family's file (DLE
// doubled, events after DLE, "#V" codes, the first bytes skipped), the
// checks after each block's worth of the stream (codes count as bytes do)
// in the row's order, the stop once or at every event, the time limit and
// the dialog's command, and the drain after a stop; a row per case.
#include "cm_fixture.h"
#include "vpdle.h"
#include "vprecord.h"
#include "vpvoice.h"

#include "cmport.h"

#include <cstring>
#include <string>

namespace {

class RecordEngine : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
    LV_usercommand = 0;
  }
  void TearDown() override {
    LV_usercommand = 0;
    Bench::TearDown();
  }
};

// What the steps saw: the bytes written (a '|' after each write), the
// steps in order ('w' write, 'c' cancel, 's' a stop with its reason: the
// event, 'l' the time limit, 'u' the dialog's command).
std::string g_file, g_steps;

ULERROR write_step(HULINFO, VPRECSTATE* s) {
  g_file.append(reinterpret_cast<const char*>(s->buffer), s->held);
  g_file += '|';
  g_steps += 'w';
  return 0;
}
ULERROR cancel_step(HULINFO) {
  g_steps += 'c';
  return 0;
}
ULERROR stop_step(HULINFO, VPRECSTATE*, char why) {
  g_steps += 's';
  g_steps += why;
  return 0;
}
// '#' and 'd' end the read; 'b' stops the modem and the stream is read on.
ULERROR event_step(HULINFO ctx, VPRECSTATE* s, char c) {
  if (c != '#' && c != 'b' && c != 'd') return 0;
  s->key = c;
  if (c != 'b') s->ended = true;
  return VP_recordstop(ctx, s, c);
}
char vcode(char second, char third) { return second == 'D' && third == 'T' ? 'd' : '#'; }
// A plain 'q' is the family's 'b' (a "#V" code's meaning is not translated).
char plain(char c) { return c == 'q' ? 'b' : c; }

constexpr VPRECORD kBase{.block = 4, .skip = 0, .afterblock = "wcl", .pollevery = 0, .polloffset = 0,
                         .limitatpass = false, .nolimitzero = true, .limitends = false, .limitafterstop = true,
                         .localtrace = false, .userends = false, .stoponce = true, .dropdle = false, .mask = false,
                         .masktrace = nullptr, .masktracecode = false, .trace = true, .tracedebug = false,
                         .secret = nullptr, .notrace = nullptr, .etxtext = nullptr, .etxquiet = false,
                         .tracedle = false, .vcode = nullptr, .vcodetrace = false, .code = nullptr,
                         .write = write_step, .event = event_step, .stop = stop_step, .cancel = cancel_step};

VPRECORD with(VPRECORD r, void (*change)(VPRECORD*)) {
  change(&r);
  return r;
}

// The "#V" codes, a plain 'q' as 'b'.
const VPRECORD kHash = with(kBase, [](VPRECORD* r) {
  r->vcode = vcode;
  r->code = plain;
});

void read_stream(HULINFO ctx, const std::string& stream) {
  g_file.clear();
  g_steps.clear();
  std::memset(CM_buffer, 0, CM_BUFSIZE);
  std::memcpy(CM_buffer, stream.data(), stream.size());
  CM_where = static_cast<SHORT>(stream.size());
  CM_readpos = 0;
}

TEST_F(RecordEngine, StreamsIntoTheFileByTheRow) {
  const std::string E = "\x10\x03";  // the stream's end
  struct Case {
    const char* what;
    VPRECORD row;
    std::string stream;
    LONG seconds;
    bool late;  // the time limit has passed at the first look
    std::string file, steps;
    char key;
    bool stopped, toolong;
    std::string held;  // the bytes still held at the end
  } cases[] = {
      {"a doubled DLE is one data byte", kBase, "ab\x10\x10" "cd" + E, 100, false, "ab\x10" "c|", "wc", 0, false,
       false, "d"},
      {"an event is no data; '#' ends the read at once", kBase, "ab\x10#cdef" + E, 100, false, "", "s#", '#', true,
       false, "ab"},
      // The two events fill a block with the two bytes between them: the
      // checks run without a write.
      {"a stop that reads on goes out once", kBase, "a\x10" "bb\x10" "bcdefg" + E, 100, false, "abcd|", "sbccwc",
       'b', true, false, "efg"},
      {"a stop at every event", with(kBase, [](VPRECORD* r) { r->stoponce = false; }), "\x10" "b\x10" "b" + E, 100,
       false, "", "sbsbc", 'b', true, false, ""},
      {"the first bytes skipped, events in them still count", with(kBase, [](VPRECORD* r) { r->skip = 3; }),
       "ab\x10" "bcdefgh" + E, 100, false, "defg|", "sbcwc", 'b', true, false, "h"},
      {"the limit first, then the cancel, the write last", with(kBase, [](VPRECORD* r) { r->afterblock = "lcw"; }),
       "abcd" + E, 1, true, "abcd|", "slcw", 0, true, true, ""},
      {"a limit of 0 is none", kBase, "abcdefgh" + E, 0, true, "abcd|efgh|", "wcwc", 0, false, false, ""},
      {"a limit of 0 stops at the first look", with(kBase, [](VPRECORD* r) { r->nolimitzero = false; }),
       "abcdefgh" + E, 0, true, "abcd|efgh|", "wcslwc", 0, true, true, ""},
      {"the limit ends the read at once", with(kBase, [](VPRECORD* r) { r->limitends = true; }),
       "abcdefgh" + E, 1, true, "abcd|", "wcsl", 0, true, true, ""},
      {"\"#V\" codes whole, another '#' code passed over, then a plain code", kHash,
       "ab\x10#XYZ\x10q\x10#VDTcd" + E, 100, false, "", "csbc", 'd', true, false, "ab"},
      {"a doubled DLE dropped", with(kBase, [](VPRECORD* r) { r->dropdle = true; }), "a\x10\x10" "bcd" + E, 100,
       false, "abcd|", "cwc", 0, false, false, ""},
      // Codes count toward the checks as bytes do: the cancel and the time
      // limit meet a stream without voice bytes.
      {"a stream of codes meets the checks", kBase, "\x10x\x10y\x10z" + E, 1, true, "", "csl", 0, true, true, ""},
      {"a stream of other '#' codes meets the checks", kHash, "\x10#XYZ\x10#XYZ" + E, 1, true, "", "cslc", 0, true,
       true, ""},
      {"codes and bytes fill a block, the file gets whole blocks", kBase, "a\x10xbcde" + E, 100, false, "abcd|",
       "cwc", 0, false, false, "e"},
      // A code cut short ends where the stream ends; the bytes behind the
      // end are not the recording's.
      {"a '#' code cut short by the end", kHash, "ab\x10#\x10\x03" "cdefgh" + E, 100, false, "", "", 0, false,
       false, "ab"},
      {"a '#' code cut short by a doubled DLE", kHash, "ab\x10#V\x10\x10" "cd" + E, 100, false, "ab\x10" "c|",
       "wc", 0, false, false, "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read_stream(ctx_, c.stream);
    BYTE buffer[16] = {};
    VPRECSTATE s;
    VP_recordbegin(&s, c.row, buffer, nullptr, c.seconds);
    if (c.late) s.start -= 5000;
    ASSERT_EQ(VP_recordread(ctx_, &s), 0);
    EXPECT_EQ(g_file, c.file);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.stopped, c.stopped);
    EXPECT_EQ(s.toolong, c.toolong);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), s.held), c.held);
  }
}

TEST_F(RecordEngine, TheDialogsCommandStopsAndTheDrainKeepsTheRest) {
  VPRECORD row = kBase;
  row.pollevery = 3;
  row.userends = true;
  read_stream(ctx_, "abcdef\x10" "bgh\x10\x10" "ij\x10\x03");
  LV_usercommand = 7;
  BYTE buffer[16] = {};
  VPRECSTATE s;
  WORD command = 0;
  VP_recordbegin(&s, row, buffer, nullptr, 100);
  s.command = &command;
  ASSERT_EQ(VP_recordread(ctx_, &s), 0);
  // The first look comes before any byte: nothing was read.
  EXPECT_EQ(command, 7);
  EXPECT_EQ(g_steps, "su");
  EXPECT_EQ(g_file, "");
  // The rest of the stream up to its DLE ETX, the event dropped.
  ASSERT_EQ(VP_recorddrain(ctx_, &s, 4, 30000, 900, 0), 0);
  EXPECT_EQ(g_file, "abcd|efgh|\x10ij|");
}

}  // namespace

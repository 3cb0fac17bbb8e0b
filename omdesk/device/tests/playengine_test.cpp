// The play engine: a source streamed in blocks with every DLE doubled, the
// family's check after each full block (which may stop the stream), the next
// file at a file's end and the end of the data once; and the wait for the
// modem's replies (found, the time run out, a step that ends it).
#include "cm_fixture.h"
#include "vpplayengine.h"

#include "cmport.h"

#include <string>
#include <vector>

namespace {

class PlayEngine : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
  }
};

// A source over strings, one after the other when `next` is asked.
struct Files {
  std::vector<std::string> data;
  size_t file = 0, at = 0;
  ULERROR read(BYTE* b, WORD want, WORD* got) {
    const std::string& s = data[file];
    const size_t n = std::min<size_t>(want, s.size() - at);
    std::copy(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n), b);
    at += n;
    *got = static_cast<WORD>(n);
    return 0;
  }
};

std::string doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\x10') out += c;
  }
  return out;
}

const vp::PlayRow kRow{.block = 64, .minroom = 16, .halfroom = true, .fixedblock = false, .firstblock = false,
                       .stuck = 47602};

TEST_F(PlayEngine, StreamsFilesAndStops) {
  std::string first, second;
  for (int i = 0; i < 150; ++i) first += static_cast<char>(i % 3 == 0 ? 0x10 : 'a' + i % 26);
  for (int i = 0; i < 70; ++i) second += static_cast<char>('A' + i % 26);
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int stopat;          // the check that stops the stream (0 never)
    std::string sent;    // what the modem gets
    int checks, ends;
  } cases[] = {
      {"one file", {first}, 0, doubled(first) + "<end>", 2, 1},
      {"the next file", {first, second}, 0, doubled(first) + doubled(second) + "<end>", 3, 1},
      {"the check stops it", {first, second}, 1, doubled(first.substr(0, 64)), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modem_.clear();
    Files files{c.files};
    int checks = 0, ends = 0;
    const vp::PlayCalls calls{
        .read = [&](BYTE* b, WORD want, WORD* got) { return files.read(b, want, got); },
        .check = [&](bool, bool* stop) {
          *stop = ++checks == c.stopat;
          return ULERROR{0};
        },
        .next = [&](bool* more) {
          if (files.file + 1 < files.data.size()) {
            ++files.file;
            files.at = 0;
            *more = true;
          }
          return ULERROR{0};
        },
        .end = [&] {
          ++ends;
          return CM_sendbytes(ctx_, "<end>", 5);
        }};
    std::vector<BYTE> buffer(3 * kRow.block);
    ASSERT_EQ(vp::stream_voice(ctx_, kRow, calls, buffer.data()), 0);
    CM_devwaitsent(ctx_, 2000);
    EXPECT_TRUE(modem_.saw(c.sent)) << modem_.raw().size();
    EXPECT_EQ(modem_.raw().size(), c.sent.size());
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(ends, c.ends);
  }
}

TEST_F(PlayEngine, WaitsForAReply) {
  bool late = false;
  Fill("\r\nVCON\r\n");
  EXPECT_EQ(vp::wait_reply(ctx_, {"OK", "VCON"}, 1000, 99, {}, &late), 0);
  EXPECT_FALSE(late);
  Fill("");
  EXPECT_EQ(vp::wait_reply(ctx_, {"OK"}, 200, 99, {}, &late), 99);
  EXPECT_TRUE(late);
  int passes = 0;
  EXPECT_EQ(vp::wait_reply(ctx_, {"OK"}, 5000, 99,
                           [&](bool* done) {
                             *done = ++passes == 2;
                             return ULERROR{7};
                           },
                           &late),
            7);
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(late);
  modem_.send("OK\r\n");
  EXPECT_EQ(vp::wait_reply(ctx_, {"OK"}, 5000, 99, {}, &late), 0);
}

}  // namespace

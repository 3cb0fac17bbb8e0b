// The pick-up check of a transfer over every family that reads plain DLE
// codes: one scan (vp::pickup_scan) with each family's codes, on the
// receive buffer as the modem filled it.
#include "cm_fixture.h"
#include "cmport.h"
#include "vpdevice.h"
#include "vpdispatch.h"

#include <string>

namespace {

class Pickup : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
  }
  void TearDown() override {
    VP_devtype = 3;
    Bench::TearDown();
  }
  // The state the check gives for the received bytes, read from the start.
  WORD StateFor(const std::string& bytes) {
    WORD state = 0;
    EXPECT_EQ(VP_devcheckpickup(ctx_, 1, &state), 0);
    Fill(bytes);
    EXPECT_EQ(VP_devcheckpickup(ctx_, 0, &state), 0);
    return state;
  }
};

// 2 the called party took the call, 3 the star key, 4 busy or a refusal,
// 1 nothing yet; a DLE NUL or a code of another family is nothing.
TEST_F(Pickup, EachFamilyReadsItsOwnCodes) {
  struct Case {
    SHORT type;
    char code;
    WORD state;
  } cases[] = {
      {3, 't', 2}, {3, '*', 3}, {3, 'b', 4}, {3, 'H', 1}, {3, 0, 1},   // AT#
      {4, 't', 2}, {4, 'E', 3}, {4, '*', 3}, {4, 'e', 4}, {4, 'b', 4}, // Cirrus: the chip's E and e
      {4, 0, 1},   {5, 't', 2}, {5, '*', 3}, {5, 'b', 4}, {5, 'E', 1}, // Zyxel: no chip letters
      {5, 0, 1},   {7, 'H', 2}, {7, 'h', 2}, {7, '*', 3}, {7, 'b', 4}, // IS-101: the handset's H
      {7, 't', 1}, {7, 0, 1},   {10, 'h', 2}, {10, 'b', 4}, {6, '*', 3},
      {6, 'H', 2}, {6, 'd', 4}, {6, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " code " + std::to_string(int(c.code)));
    VP_devtype = c.type;
    EXPECT_EQ(StateFor(std::string("xy\x10", 3) + c.code + "z"), c.state);
  }
}

// A DLE that ends a read is read again with its code from the next read;
// other bytes before it are passed once.
TEST_F(Pickup, ACodeSplitOverTwoReads) {
  for (SHORT type : {3, 4, 5, 7}) {
    SCOPED_TRACE(type);
    VP_devtype = type;
    EXPECT_EQ(StateFor("ab\x10"), 1);
    const char code = type == 7 ? 'H' : 't';
    Fill(std::string("ab\x10", 3) + code);
    WORD state = 0;
    EXPECT_EQ(VP_devcheckpickup(ctx_, 0, &state), 0);
    EXPECT_EQ(state, 2);
  }
}

}  // namespace

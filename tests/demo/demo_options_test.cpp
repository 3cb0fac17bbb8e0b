// The demonstrations' options: what is taken, and what is a usage error
// (exit status 2) with its reason.
#include "demo_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One command line without the program name, and what the parser must make of it. Only one of
// speed and reason is compared, depending on the outcome, so the other stays empty.
struct Case {
  std::vector<const char*> args;
  bool keep_known;  // omdeskdemo knows --keep, kovdemo does not
  bool ok;
  const char* speed;  // taken speed when ok
  const char* reason;  // part of the reason when not ok
};

TEST(DemoOptions, TakenAndRefused) {
  // Both limits are themselves taken: 0.1 and 64 pass, 0 and 65 do not. "4x" fails because strtod
  // stops at the x, while "nan" and "inf" convert fully and are refused by the isfinite check.
  const Case cases[] = {
      {{}, true, true, "4", ""},
      {{"--speed", "1"}, true, true, "1", ""},
      {{"--speed", "0.1"}, true, true, "0.1", ""},
      {{"--speed", "64"}, false, true, "64", ""},
      {{"--speed", "2.5", "--out", "x", "--keep"}, true, true, "2.5", ""},
      {{"--speed", "fast"}, true, false, "", "--speed wants a number from 0.1 to 64"},
      {{"--speed", "4x"}, true, false, "", "not \"4x\""},
      {{"--speed", ""}, true, false, "", "--speed wants"},
      {{"--speed", "0"}, true, false, "", "--speed wants"},
      {{"--speed", "-3"}, true, false, "", "--speed wants"},
      {{"--speed", "65"}, true, false, "", "--speed wants"},
      {{"--speed", "nan"}, true, false, "", "--speed wants"},
      {{"--speed", "inf"}, true, false, "", "--speed wants"},
      {{"--speed"}, true, false, "", "--speed wants a value"},
      {{"--out"}, true, false, "", "--out wants a value"},
      {{"--keep"}, false, false, "", "unknown option \"--keep\""},
      {{"extra"}, true, false, "", "unknown option \"extra\""},
  };
  for (const Case& c : cases) {
    // The parser starts at index 1, so a program name must fill slot 0. It copies each argument
    // into a string, so casting away const is harmless.
    std::vector<char*> argv{const_cast<char*>("demo")};
    std::string shown;
    for (const char* a : c.args) {
      argv.push_back(const_cast<char*>(a));
      shown += std::string(" ") + a;
    }
    // Fresh for each row, so the empty command line shows the default speed "4".
    demo::Options o;
    std::string error;
    bool ok = demo::parse_options(static_cast<int>(argv.size()), argv.data(), c.keep_known, &o, &error);
    EXPECT_EQ(ok, c.ok) << shown << ": " << error;
    // A wrong outcome is already reported above; then neither text is compared.
    if (ok && c.ok) {
      EXPECT_EQ(o.speed, c.speed) << shown;
    } else if (!ok && !c.ok) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << shown << ": " << error;
    }
  }
}

// Help counts as a successful parse, so a caller has to look at the flag itself.
TEST(DemoOptions, HelpAndKeep) {
  char prog[] = "demo", help[] = "--help", keep[] = "--keep", out[] = "--out", folder[] = "f";
  char* a1[] = {prog, help};
  demo::Options o;
  std::string error;
  ASSERT_TRUE(demo::parse_options(2, a1, false, &o, &error));
  EXPECT_TRUE(o.help);
  char* a2[] = {prog, keep, out, folder};
  demo::Options k;
  // The count must match the array, which has no closing null.
  ASSERT_TRUE(demo::parse_options(4, a2, true, &k, &error));
  EXPECT_TRUE(k.keep);
  EXPECT_EQ(k.out, "f");
}

}  // namespace

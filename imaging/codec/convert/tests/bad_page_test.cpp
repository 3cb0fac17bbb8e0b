// Pages whose numbers were damaged (a negative length or width, a strip
// byte count or offset out of range) are refused by the reader with the
// bad-page error and by every consumer, none of which may crash or abort.
#include "conv_fixture.h"

#include <cstdio>

namespace {

using convtest::Bytes;
using convtest::Conv;

// Offsets of value fields in the suite's block of a first page (P = 8).
constexpr size_t kWidthAt = 8 + 2 + 1 * 12 + 8;
constexpr size_t kLengthAt = 8 + 2 + 2 * 12 + 8;
constexpr size_t kStripAt = 8 + 2 + 8 * 12 + 8;
constexpr size_t kBytesAt = 8 + 2 + 10 * 12 + 8;

TEST_F(Conv, DamagedPageNumbersAreRefusedByEveryConsumer) {
  writePage("good.001", convtest::patternPage(40));
  const Bytes good = readBytes("good.001");
  struct Case {
    const char* what;
    size_t at;
    Bytes value;
  } cases[] = {
      {"length 0x8000", kLengthAt, {0x00, 0x80}},
      {"width 0x8000", kWidthAt, {0x00, 0x80}},
      {"strip bytes 0x80000000", kBytesAt, {0x00, 0x00, 0x00, 0x80}},
      {"strip bytes 0xFFFFFFFF", kBytesAt, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"strip offset past the file", kStripAt, {0xF0, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    std::copy(c.value.begin(), c.value.end(), bad.begin() + static_cast<long>(c.at));
    writeBytes("bad.001", bad);
    const std::string in = path("bad.001");
    TIFFFILE tf;
    TIFFINFO ti;
    EXPECT_EQ(UL_readtiffIFD(ctx_, &tf, &ti, in.c_str(), 0), ULERR_NOTTIFF) << c.what;
    EXPECT_EQ(UL_gettiff(ctx_, in.c_str(), &ti, 0), ULERR_NOTTIFF) << c.what;
    EXPECT_EQ(CE_initgetline(ctx_, in.c_str(), &ti), ULERR_NOTTIFF) << c.what;
    CE_closegetline(ctx_, 0);
    CLINEINFO ci;
    EXPECT_EQ(CE_clineopen(ctx_, &ci, in.c_str()), ULERR_NOTTIFF) << c.what;
    EXPECT_EQ(ci.work, 0u) << c.what;
    EXPECT_NE(CE_expandfile(ctx_, in.c_str(), path("out.tif").c_str()), 0) << c.what;
    EXPECT_NE(CE_rotate(ctx_, in.c_str(), path("rot.001").c_str(), 2, 2), 0) << c.what;
    EXPECT_NE(CE_tifftobmp(ctx_, in.c_str(), path("out.bmp").c_str()), 0) << c.what;
    EXPECT_NE(CE_tifftopcx(ctx_, in.c_str(), path("out.pcx").c_str()), 0) << c.what;
    for (const char* out : {"out.tif", "rot.001", "out.bmp", "out.pcx"}) std::remove(path(out).c_str());
  }
}

}  // namespace

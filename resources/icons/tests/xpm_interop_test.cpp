// KOVICON's XPM art read by netpbm's xpmtoppm: each picture has the size and
// at most the colours its use calls for (16, or more than 16 up to 256 for
// the 256-colour logos).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

struct Ppm {
  int w = 0, h = 0;
  // Distinct colours, each packed as 0xRRGGBB: red 255, green 0, blue 128 is stored as 0xFF0080.
  std::set<unsigned> colours;
};

bool read_ppm(const std::string& xpm, Ppm* out) {
  std::string cmd = "xpmtoppm '" + xpm + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  int maxv = 0;
  // The fgetc takes the one whitespace byte that ends the header. A blank in the format instead
  // would also swallow pixel bytes that happen to be whitespace values. A maximum of 255 means one
  // byte per sample, as the loop expects.
  bool ok = std::fscanf(p, "P6 %d %d %d", &out->w, &out->h, &maxv) == 3 && maxv == 255 && std::fgetc(p) != EOF;
  for (long i = 0; ok && i < static_cast<long>(out->w) * out->h; ++i) {
    int r = std::fgetc(p), g = std::fgetc(p), b = std::fgetc(p);
    // Testing b is enough: once the stream has ended, the later reads give EOF as well.
    if (b == EOF) ok = false;
    else out->colours.insert(static_cast<unsigned>(r << 16 | g << 8 | b));
  }
  // pclose comes first so that the pipe is closed even when ok is already false.
  return pclose(p) == 0 && ok;
}

struct Expect {
  int w, h, min_colours, max_colours;
};

Expect expect_of(const std::string& name) {
  if (name == "LCD" || name == "PLATE") return {8, 8, 3, 16};
  if (name == "LED999") return {440, 56, 3, 16};
  if (name.rfind("VPSTATLOGO", 0) == 0) {
    // The digit follows the ten letters of the prefix. VPSTATLOGO6 needs 17 to 256 colours;
    // VPSTATLOGO9A has a letter after its digit, so it is held to 3 to 16.
    int n = name[10] - '0';
    bool twin = name.size() > 11;
    return (n >= 6 && !twin) ? Expect{64, 48, 17, 256} : Expect{64, 48, 3, 16};
  }
  return {32, 32, 2, 16};  // icons (clear pixels read as one colour)
}

TEST(KoviconXpm, EveryFileHasItsSizeAndColourCount) {
  if (std::system("command -v xpmtoppm >/dev/null") != 0) GTEST_SKIP() << "netpbm's xpmtoppm is not installed";
  const char* src = std::getenv("KOV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(src) + "/resources/icons/art")) {
    if (e.path().extension() != ".xpm") continue;
    ++files;
    std::string name = e.path().stem().string();
    Ppm ppm;
    ASSERT_TRUE(read_ppm(e.path().string(), &ppm)) << name;
    Expect x = expect_of(name);
    EXPECT_EQ(ppm.w, x.w) << name;
    EXPECT_EQ(ppm.h, x.h) << name;
    EXPECT_GE(static_cast<int>(ppm.colours.size()), x.min_colours) << name;
    EXPECT_LE(static_cast<int>(ppm.colours.size()), x.max_colours) << name;
  }
  // An exact count, to be updated whenever a picture is added or removed.
  EXPECT_EQ(files, 137);
}

}  // namespace

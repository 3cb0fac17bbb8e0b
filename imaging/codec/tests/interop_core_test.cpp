// Our coded lines against netpbm's independent G3 coder: g3topbm decodes
// what we code to exactly our pixels, and what pbmtog3 codes decodes to
// its pixels through our decoder.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce_core.h"
#include "kovtestfix.h"
#include "page_samples.h"

using namespace kovce;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so the callers check
// the size or contents afterwards.
Bytes readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const std::string& name, const Bytes& b) {
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes codePage(const samples::Page& page) {
  Bytes out;
  // The buffer is sized once for the longest coded line and reused; only the n bytes that
  // encodeLine reports for a line are copied out.
  Bytes line(static_cast<size_t>(maxCodedBytes(1728)));
  for (const auto& raw : page) {
    int n = encodeLine(raw.data(), 1728, line.data());
    out.insert(out.end(), line.begin(), line.begin() + n);
  }
  // The nine bytes of kRtc close the page after its last line, so even an empty page yields these
  // nine bytes.
  out.insert(out.end(), kRtc, kRtc + 9);
  return out;
}

// A raw P4 PBM: "P4\n1728 N\n" and rows of 216 bytes, 1 = black.
Bytes toPbm(const samples::Page& page) {
  std::string hdr = "P4\n1728 " + std::to_string(page.size()) + "\n";
  Bytes out(hdr.begin(), hdr.end());
  for (const auto& l : page) out.insert(out.end(), l.begin(), l.end());
  return out;
}

samples::Page fromPbm(const Bytes& pbm) {
  // Header: P4, whitespace/comments, width, height, one whitespace.
  size_t i = 2;
  // The lambda moves the shared index i forward, so two calls in a row read the width and then the
  // height.
  auto number = [&]() {
    while (i < pbm.size() && (isspace(pbm[i]) || pbm[i] == '#')) {
      if (pbm[i] == '#') while (i < pbm.size() && pbm[i] != '\n') ++i;
      else ++i;
    }
    int v = 0;
    while (i < pbm.size() && isdigit(pbm[i])) v = v * 10 + (pbm[i++] - '0');
    return v;
  };
  int w = number(), h = number();
  // Exactly one byte is skipped here, because the first pixel byte may itself have the value of a
  // whitespace character.
  ++i;
  samples::Page page;
  size_t bpl = static_cast<size_t>((w + 7) / 8);
  // A row that is not wholly there ends the loop, so a cut-off file gives fewer rows and the
  // caller's size check catches it.
  for (int y = 0; y < h && i + bpl <= pbm.size(); ++y, i += bpl)
    page.emplace_back(pbm.begin() + static_cast<long>(i), pbm.begin() + static_cast<long>(i + bpl));
  return page;
}

// The shell's own lookup decides: command -v exits with 0 only if the name resolves.
bool haveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(InteropNetpbm, G3topbmDecodesOurPages) {
  if (!haveTool("g3topbm")) GTEST_SKIP() << "netpbm not installed";
  kovtest::TempDir tmp("kovce-interop");  // removed also when the test fails
  const std::string& dir = tmp.path();
  for (const auto& [name, page] : {std::pair{"text", samples::textPage(300)},
                                   std::pair{"halftone", samples::halftonePage(200)},
                                   std::pair{"runs", samples::runsPage(200)}}) {
    writeFile(dir + "/page.g3", codePage(page));
    // Our coder fills each byte from the least significant bit, so the tool has to be told to
    // reverse the bits.
    std::string cmd = "g3topbm -reversebits " + dir + "/page.g3 > " + dir + "/page.pbm 2>" + dir + "/err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
    samples::Page back = fromPbm(readFile(dir + "/page.pbm"));
    // The row counts must agree first, since the loop below indexes back by the page's row
    // numbers.
    ASSERT_EQ(back.size(), page.size()) << name;
    for (size_t y = 0; y < page.size(); ++y) ASSERT_EQ(back[y], page[y]) << name << " line " << y;
  }
}

TEST(InteropNetpbm, PbmtoG3PagesDecodeThroughOurDecoder) {
  if (!haveTool("pbmtog3")) GTEST_SKIP() << "netpbm not installed";
  kovtest::TempDir tmp("kovce-interop");  // removed also when the test fails
  const std::string& dir = tmp.path();
  samples::Page page = samples::runsPage(150, 11);
  writeFile(dir + "/in.pbm", toPbm(page));
  std::string cmd = "pbmtog3 -reversebits " + dir + "/in.pbm > " + dir + "/out.g3 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Bytes g3 = readFile(dir + "/out.g3");
  ASSERT_FALSE(g3.empty());
  // Cut at the EOLs and decode each line between two of them.
  std::vector<Bytes> lines;
  size_t from = 0, one = 0, resume = 0;
  int bit = 0;
  ASSERT_TRUE(findEol(g3.data(), 0, g3.size(), one, bit, resume));
  // Positions within a line count in bits: an EOL found at byte 2, bit 3 puts the next line's
  // first code at 2 * 8 + 3 + 1 = 20.
  size_t start = one * 8 + static_cast<size_t>(bit) + 1;
  from = one;
  size_t decoded = 0;
  // A line is decoded only once the EOL behind it is found, so 150 lines need 151 EOLs. The count
  // then stops the loop before the empty gaps between the closing EOLs are taken for lines.
  while (findEol(g3.data(), from, g3.size(), one, bit, resume) && decoded < page.size()) {
    Bytes line(216);
    // The limit passed is a byte index, that of the closing EOL, while start is a bit index.
    LineEnd r = decodeLine(g3.data(), one, start, 1728, line.data());
    ASSERT_EQ(r, LineEnd::Complete) << "line " << decoded;
    ASSERT_EQ(line, page[decoded]) << "line " << decoded;
    ++decoded;
    start = one * 8 + static_cast<size_t>(bit) + 1;
    from = one;
  }
  // Too few EOLs would end the loop early without a failure, so the count is checked as well.
  EXPECT_EQ(decoded, page.size());
}

/*
 * Checks the packer and the two ways of expanding against each other: data packed by lz_pack must
 * come back the same from lz_unpack in memory and from LZOpenFile and LZRead on a file. read_all
 * drives the file side and returns 0 or the first error, so one table of cases can serve both
 * ways. Further cases cover plain files, LZCopy, unknown handles and headers whose size does not
 * fit the data. Each test writes its files through its own TempRoot and opens them by their C:
 * names.
 */
#include "lz/lz.h"

#include "base/handles.h"
#include "fs/fs.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen() & 0xFF);
  return s;
}

std::string header(uint32_t size, char method = 'A') {
  std::string h("SZDD\x88\xF0\x27\x33", 8);
  h += method;
  h += 'T';
  for (int i = 0; i < 4; ++i) h += char((size >> (8 * i)) & 0xFF);
  return h;
}

// Reads a whole file through LZOpenFile and LZRead in small pieces.
INT read_all(const std::string& name, std::string* out) {
  OFSTRUCT of;
  INT h = LZOpenFile(name.c_str(), &of, OF_READ);
  if (h < 0) return h;
  out->clear();
  // Small enough that longer files take many calls, with matches cut at the end of one call and
  // taken up by the next.
  char buf[777];
  for (;;) {
    INT n = LZRead(h, buf, sizeof buf);
    if (n < 0) {
      LZClose(h);
      return n;
    }
    if (n == 0) break;
    out->append(buf, size_t(n));
  }
  LZClose(h);
  return 0;
}

TEST(Lz, PackAndExpandGiveTheDataBack) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i % 17) + " of the prompt texts\r\n";
  // The 70000 'a's also cross lz_unpack's 65536-byte block. Alone, as in the size check at the
  // end, they pack to one literal, 3889 matches, 487 flag bytes and the header: 8280 bytes, below
  // the 10000 allowed.
  const std::pair<const char*, std::string> rows[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"blanks", std::string(5000, ' ')},
      {"repetitive", std::string(70000, 'a') + std::string(3, 'b') + std::string(4000, 'a')},
      {"text", text},
      {"random 1 MB", random_bytes(1 << 20, 7)},
  };
  kovtest::TempRoot root;
  for (const auto& [what, data] : rows) {
    SCOPED_TRACE(what);
    std::string packed = kovplat::lz_pack(data, 'E');
    ASSERT_GE(packed.size(), 14u);
    EXPECT_EQ(packed.substr(0, 8), std::string("SZDD\x88\xF0\x27\x33", 8));
    EXPECT_EQ(packed[9], 'E');
    std::string back;
    ASSERT_TRUE(kovplat::lz_unpack(packed, &back));
    EXPECT_EQ(back, data);
    root.write("c/disk/FILE.EX_", packed);
    ASSERT_EQ(read_all("C:\\DISK\\FILE.EX_", &back), 0);
    EXPECT_EQ(back, data);
  }
  // Repetitive data packs small.
  EXPECT_LT(kovplat::lz_pack(std::string(70000, 'a')).size(), 70000u / 7);
}

TEST(Lz, PlainFilesPassAndCopyExpands) {
  kovtest::TempRoot root;
  root.write("c/disk/PLAIN.TXT", "not packed at all");
  root.write("c/disk/PACKED.TX_", kovplat::lz_pack("packed text, packed text, packed text"));
  std::string back;
  ASSERT_EQ(read_all("C:\\DISK\\PLAIN.TXT", &back), 0);
  EXPECT_EQ(back, "not packed at all");

  OFSTRUCT of;
  INT src = LZOpenFile("C:\\DISK\\PACKED.TX_", &of, OF_READ);
  // The .. must lead back to the root directory, where the copy is looked for below.
  INT dst = LZOpenFile("C:\\OUT\\..\\PACKED.TXT", &of, OF_CREATE);
  ASSERT_GE(src, 0);
  ASSERT_GE(dst, 0);
  EXPECT_EQ(LZCopy(src, dst), 37);
  LZClose(src);
  LZClose(dst);
  EXPECT_EQ(root.read("c/PACKED.TXT"), "packed text, packed text, packed text");

  EXPECT_EQ(LZOpenFile("C:\\DISK\\MISSING.TX_", &of, OF_READ), LZERROR_BADINHANDLE);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(LZRead(12345, nullptr, 0), LZERROR_BADINHANDLE);
  // Both handles are unknown; the error shows that the output is checked first.
  EXPECT_EQ(LZCopy(12345, 12346), LZERROR_BADOUTHANDLE);
}

TEST(Lz, LyingAndDamagedFilesReadAsErrors) {
  kovtest::TempRoot root;
  // This is 3004 bytes, so the low size bytes are BC 0B; 7F in place of 0B states 32700.
  std::string good = kovplat::lz_pack(std::string(3000, 'q') + "tail");
  struct Row {
    const char* what;
    std::string file;
    INT read;          // LZRead's outcome
    size_t unpacked;   // bytes lz_unpack gives, or npos for a refusal
  };
  std::string longer = good;
  longer[11] = char(0x7F);  // states more than the data holds
  std::string shorter = good;
  shorter[10] = 10, shorter[11] = 0;  // states 10 bytes: nothing beyond is made
  // Cutting two bytes removes the last literals while their flag bits remain, so the expander
  // fails inside an item. With the bare header the input ends where a flag byte is due, the other
  // way to LZERROR_READ.
  const Row rows[] = {
      {"size beyond the data", longer, LZERROR_READ, std::string::npos},
      {"size below the data", shorter, 0, 10},
      {"cut inside an item", good.substr(0, good.size() - 2), LZERROR_READ, std::string::npos},
      {"only the header", header(100), LZERROR_READ, std::string::npos},
      {"other method", header(4, 'B') + std::string("\xFF" "abcd", 5), LZERROR_UNKNOWNALG, std::string::npos},
      {"header too short to be one", std::string("SZDD\x88\xF0", 6), 0, 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    root.write("c/X.BI_", r.file);
    std::string back;
    EXPECT_EQ(read_all("C:\\X.BI_", &back), r.read);
    std::string mem;
    bool ok = kovplat::lz_unpack(r.file, &mem);
    EXPECT_EQ(ok, r.unpacked != std::string::npos);
    if (ok) {
      EXPECT_EQ(mem.size(), r.unpacked);
    }
  }
  // A stated size above the caller's limit is refused before anything is made.
  std::string mem;
  EXPECT_FALSE(kovplat::lz_unpack(header(0xFFFFFFFFu) + std::string(8, '\xFF'), &mem, 1 << 20));
}

}  // namespace

// Helpers of the engine tests (see engine_fixture.h).
#include "engine_fixture.h"

#include "kovtestfix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace larktest {

namespace {
// Every test program works in its own installation root; the tests' scratch
// folders lie inside it, and all of it goes when the program ends.
const kovtest::TempRoot gRoot("paperlark-root");
}  // namespace

std::string ScratchDir() { return gRoot.make_sub("scratch"); }

// The name goes straight to the C++ library, so it must be a host path, not a "C:\\..." one. A
// file that can't be opened gives an empty result, the same as an empty file.
Bytes ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& name, const Bytes& b) {
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bool Exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

namespace {

// End of page is a call of its own that carries no line and leaves `len` alone; `more` then tells
// whether another page follows. Two one-line pages take four calls: line, end with more, line, end
// without more.
int MemoryLine(lark::ConverterRec& rec, std::uint8_t* data, int& len, bool& eop, bool& more) {
  auto& s = *static_cast<MemorySource*>(rec.ReaderData);
  // Covers an empty page list and calls after the last page, which would otherwise index past the
  // end.
  if (s.page >= s.pages.size()) {
    eop = true;
    more = false;
    return 0;
  }
  const Lines& p = s.pages[s.page];
  if (s.line >= p.size()) {
    eop = true;
    s.page += 1;
    s.line = 0;
    more = s.page < s.pages.size();
    return 0;
  }
  const Bytes& l = p[s.line++];
  std::memcpy(data, l.data(), l.size());
  len = static_cast<int>(l.size());
  eop = false;
  more = true;
  return 0;
}

int CollectLine(lark::UnpackerRec& rec, int flags, const std::uint8_t* data, int, int len) {
  if (flags == lark::upLine) static_cast<Lines*>(rec.Owner)->push_back(Bytes(data, data + len));
  return 0;
}

}  // namespace

// The record points at `src` and each read advances its position, so `src` must outlive the record
// and delivers its pages once.
lark::ConverterRec* MemoryConverter(MemorySource& src) {
  lark::ConverterRec* rec = nullptr;
  lark::CreateConverter(rec, &src, MemoryLine, nullptr, nullptr, "");
  return rec;
}

std::string WriteLkf(const std::string& path, const std::vector<Lines>& pages, bool high) {
  MemorySource src{pages};
  lark::ConverterRec* rec = MemoryConverter(src);
  // Flags are cleared so that no default option alters the pixels.
  lark::ClearConverterFlags(*rec, 0xFFFF);
  lark::SetConverterMargins(*rec, 0, 0);
  lark::SetConverterHighRes(*rec, high);
  EXPECT_EQ(lark::ConvertToLkf(*rec, "x", path), 0);
  lark::FreeConverter(rec);
  return path;
}

int DecodePage(const std::string& lkf, int n, Lines& out) {
  // Lines are appended as they are decoded, so an earlier page must go first.
  out.clear();
  lark::UnpackerRec* u = nullptr;
  int r = lark::CreateUnpacker(u, &out, CollectLine);
  if (r < 0) return r;
  lark::ClearUnpackFlags(*u, 0xFFFF);
  r = lark::UnpackPage(*u, lkf, n);
  lark::FreeUnpacker(u);
  return r;
}

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Pixels 6 to 10 of a 16-pixel line give 03 C0. The width should be a multiple of 8, as the
// division drops a remainder.
Bytes LineWith(int width, std::initializer_list<std::pair<int, int>> black) {
  Bytes l(static_cast<size_t>(width / 8), 0);
  for (auto [a, b] : black)
    for (int x = a; x < b; ++x) l[static_cast<size_t>(x) >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  return l;
}

}  // namespace larktest

// Shared helpers of the engine tests: a scratch folder, whole files, a
// reader that hands the engine lines from memory, and decoding a page back.
#pragma once

#include "lk_readers.h"
#include "lk_unpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larktest {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;  // raw lines, 1 = black, bit 7 leftmost

std::string ScratchDir();
Bytes ReadAll(const std::string& name);
void WriteAll(const std::string& name, const Bytes& b);
bool Exists(const std::string& name);

// Pages of raw lines fed to the engine through CreateConverter.
struct MemorySource {
  std::vector<Lines> pages;
  size_t page = 0, line = 0;
};
// A converter whose reader delivers `src` (kept by the caller).
lark::ConverterRec* MemoryConverter(MemorySource& src);

// An LKF file of these pages (no options, no margin), written to `path`.
std::string WriteLkf(const std::string& path, const std::vector<Lines>& pages, bool high = false);

// Decodes page `n` with the unpacker (no scaling, no doubling): the lines of
// the page, each as long as decoded.
int DecodePage(const std::string& lkf, int n, Lines& out);

// A line of `width` pixels with black pixels [from, to).
Bytes LineWith(int width, std::initializer_list<std::pair<int, int>> black);
// A reader kind: its create and free routines.
struct ReaderKind {
  int (*create)(lark::ConverterRec*&);
  void (*free)(lark::ConverterRec*&);
};
const ReaderKind kTiff{lark::CreateTiffConverter, lark::FreeTiffConverter};
const ReaderKind kPcx{lark::CreatePcxConverter, lark::FreePcxConverter};
const ReaderKind kDcx{lark::CreateDcxConverter, lark::FreeDcxConverter};
const ReaderKind kBmp{lark::CreateBmpConverter, lark::FreeBmpConverter};

// Little-endian values appended to a byte string (for hand-made files).
void Put16(Bytes& b, std::uint32_t v);
void Put32(Bytes& b, std::uint32_t v);

// Pixel x of a line.
inline bool Px(const Bytes& l, int x) { return (l[static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace larktest

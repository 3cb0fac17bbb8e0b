// A P4 (raw PBM) image as read back from pdftoppm or a checked-in fixture:
// rows of (w + 7) / 8 bytes, 1 = black, leftmost pixel in the highest bit.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace kovpbm {

struct Pbm {
  int w = 0, h = 0;
  std::vector<unsigned char> bits;
  const unsigned char* row(int y) const { return bits.data() + static_cast<size_t>(y) * static_cast<size_t>((w + 7) / 8); }
  bool black(int x, int y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

// Reads a P4 file (comment lines allowed in the header).
inline bool read_pbm(const std::string& path, Pbm* out) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  f >> magic;
  while (f >> std::ws && f.peek() == '#') {
    std::string skip;
    std::getline(f, skip);
  }
  f >> out->w >> out->h;
  f.get();
  if (magic != "P4" || out->w <= 0 || out->h <= 0) return false;
  out->bits.resize(static_cast<size_t>((out->w + 7) / 8) * static_cast<size_t>(out->h));
  f.read(reinterpret_cast<char*>(out->bits.data()), static_cast<std::streamsize>(out->bits.size()));
  return static_cast<size_t>(f.gcount()) == out->bits.size();
}

}  // namespace kovpbm

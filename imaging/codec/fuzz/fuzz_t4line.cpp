// Fuzz target: the EOL search and every line decoder on arbitrary coded
// bytes. The first two bytes choose the width and the starting bit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ce_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  int width = 8 + (data[0] % 64) * 64;  // 8 .. 4040 pixels
  std::size_t startBit = data[1] % 64;
  data += 2;
  size -= 2;
  // An exact-size copy, so that any read past the input is caught.
  std::vector<std::uint8_t> in(data, data + size);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width / 8));
  std::vector<std::uint8_t> half(static_cast<std::size_t>(width / 16) + 1);
  std::size_t from = 0, one = 0, resume = 0;
  int bit = 0;
  for (int guard = 0; guard < 64 && from < size; ++guard) {
    if (!kovce::findEol(in.data(), from, size, one, bit, resume)) break;
    std::size_t start = one * 8 + static_cast<std::size_t>(bit) + 1;
    kovce::decodeLine(in.data(), size, start, width, line.data());
    kovce::decodeScaled(in.data(), size, start, width, 1, 2, half.data(), width / 16);
    kovce::decodeScaled(in.data(), size, start, width, 7, 5, half.data(), static_cast<int>(half.size()));
    from = one;
  }
  int total = 0;
  kovce::decodeRuns(in.data(), size, startBit, width, [](bool, int) {}, &total);
  // Whatever decoded, coding it again and decoding gives the same line.
  std::vector<std::uint8_t> coded(static_cast<std::size_t>(kovce::maxCodedBytes(width)));
  int n = kovce::encodeLine(line.data(), width, coded.data());
  if (n > kovce::maxCodedBytes(width)) __builtin_trap();
  std::vector<std::uint8_t> back(line.size());
  if (kovce::decodeLine(coded.data(), static_cast<std::size_t>(n), 12, width, back.data()) !=
          kovce::LineEnd::Complete ||
      back != line)
    __builtin_trap();
  return 0;
}

#include "faxstream.h"

#include <algorithm>
#include <cmath>

namespace kovfaxdrv {

namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr int kLineBytes = 216;
}  // namespace

Paper paper_of(int, int height, bool fine) {
  const double inches = static_cast<double>(height) / (fine ? 200.0 : 100.0);
  if (inches > 11.35 && inches < 12.5) return Paper::A4;
  return inches > 12.5 ? Paper::Legal : Paper::Letter;
}

Paper paper_of_points(unsigned width, unsigned height) {
  if (height >= 950) return Paper::Legal;
  if (width < 600 && height > 820) return Paper::A4;
  return Paper::Letter;
}

void StreamWriter::begin(Paper paper) {
  static const std::uint8_t prefix[16] = {0x1B, 0x40, 0x0D, 0x1B, 0x74, 0x01, 0x1B, 0x36,
                                          0x1B, 0x52, 0x00, 0x1B, 0x78, 0x01, 0x1B, 0x50};
  put(prefix, sizeof prefix);
  const std::uint8_t letter = paper == Paper::Legal ? 'T' : paper == Paper::A4 ? 'F' : 'B';
  const std::uint8_t cmd[5] = {0x1B, 0x32, 0x1B, 0x43, letter};
  put(cmd, sizeof cmd);
  // The service places a line this many bytes in from the left edge.
  keep_ = kLineBytes - (paper == Paper::A4 ? 5 : 7);
}

void StreamWriter::page(const PageImage& img) {
  put(kEsc);
  put('P');
  put(0x0D);
  const std::uint8_t raster = img.fine ? 'Z' : 'L';
  // A line without data opens the page at its resolution, so an empty page
  // keeps it too.
  const std::uint8_t open[4] = {kEsc, raster, 0, 0};
  put(open, sizeof open);
  const int usable = std::min(img.bytes_per_line, keep_);
  long white = 0;
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* row = img.bits.data() + static_cast<size_t>(y) * img.bytes_per_line;
    int n = usable;
    while (n > 0 && row[n - 1] == 0) --n;
    // A partial last byte past the image's width carries no pixels.
    if (n == 0) {
      ++white;
      continue;
    }
    for (; white >= 2; white -= std::min<long>(white / 2, 255) * 2) {
      const std::uint8_t skip[3] = {kEsc, 'J', static_cast<std::uint8_t>(std::min<long>(white / 2, 255))};
      put(skip, sizeof skip);
    }
    if (white == 1) {  // an odd white line goes as a line of one white byte
      const std::uint8_t one[5] = {kEsc, raster, 1, 0, 0};
      put(one, sizeof one);
      white = 0;
    }
    const std::uint8_t head[4] = {kEsc, raster, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
    put(head, sizeof head);
    put(row, static_cast<size_t>(n));
  }
  // Trailing white lines are the form feed's fill.
  put(0x0C);
}

void StreamWriter::end() {
  put(kEsc);
  put('!');
  put(0x0D);
}

}  // namespace kovfaxdrv

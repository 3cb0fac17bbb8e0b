// The run decoder of ce_core.h: codes are looked up 13 bits at a time
// (least significant bit first) in one table per colour.
#pragma once

#include <cstring>

namespace kovce {

// Entry: run length << 4 | code length; 0 = no code of that colour begins
// with these bits. Runs of 64 and above are makeup codes.
// The short tables answer codes of up to 9 bits (nearly all on a page)
// from 1 KB each; longer codes fall through to the 13-bit tables.
struct DecodeTables {
  std::uint16_t white[8192];
  std::uint16_t black[8192];
  std::uint16_t white9[512];
  std::uint16_t black9[512];
};
const DecodeTables& decodeTables();

template <class Sink>
LineEnd decodeRuns(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                   Sink&& sink, int* total) {
  if (total) *total = 0;
  if (width <= 0) return LineEnd::Complete;
  std::size_t first = startBit >> 3;
  if (first >= nbytes) return LineEnd::OutOfData;
  const DecodeTables& dt = decodeTables();
  const std::uint8_t* p = data + first + 1;
  const std::uint8_t* end = data + nbytes;
  std::uint64_t acc = data[first] >> (startBit & 7);
  int nbits = 8 - static_cast<int>(startBit & 7);
  // Real coded bits not yet consumed (those in acc included).
  std::int64_t left = static_cast<std::int64_t>(nbytes - first) * 8 - static_cast<std::int64_t>(startBit & 7);
  // One run of a colour: makeup codes, then the terminating code. Returns
  // the run, or -1 (bad code) / -2 (out of data).
  auto readRun = [&](const std::uint16_t* tab9, const std::uint16_t* tab) -> int {
    int run = 0;
    for (;;) {
      if (nbits <= 56) {
        if (end - p >= 8) {
          // Whole bytes up to 56..63 bits held, in one load.
          std::uint64_t w;
          std::memcpy(&w, p, 8);
          acc |= w << nbits;
          p += (63 - nbits) >> 3;
          nbits |= 56;
        } else {
          while (nbits <= 56) {
            if (p < end) acc |= static_cast<std::uint64_t>(*p++) << nbits;
            nbits += 8;
          }
        }
      }
      std::uint16_t e = tab9[acc & 0x1FF];
      if ((e & 15) == 0) e = tab[acc & 0x1FFF];
      int len = e & 15;
      if (len == 0) return left < 13 ? -2 : -1;
      left -= len;
      if (left < 0) return -2;
      acc >>= len;
      nbits -= len;
      int r = e >> 4;
      run += r;
      if (r < 64) return run;
    }
  };
  int x = 0;
  for (;;) {
    for (int black = 0; black < 2; ++black) {
      int run = black ? readRun(dt.black9, dt.black) : readRun(dt.white9, dt.white);
      if (run < 0) return run == -1 ? LineEnd::BadCode : LineEnd::OutOfData;
      if (total) *total = x + run;
      if (run > width - x) {
        sink(black != 0, width - x);
        return black ? LineEnd::BlackPast : LineEnd::WhitePast;
      }
      sink(black != 0, run);
      x += run;
      if (x == width) return LineEnd::Complete;
    }
  }
}

}  // namespace kovce

// Raster operations a row at a time: fills and blits whose pattern is one
// colour work on whole rows of a surface (bytes of a 1-bit row, words of a
// 32-bit row) instead of calling the general per-pixel rule for each pixel.
#pragma once

#include "gdi_internal.h"

#include <cstdint>
#include <vector>

namespace kovplat::gdi {

// A ternary ROP with its pattern fixed: the result bits for each of the four
// pairings of source and destination bits, so that any of the 256 ROPs is
// one bitwise expression.
struct RopMasks {
  std::uint32_t s0d0 = 0, s0d1 = 0, s1d0 = 0, s1d1 = 0;
  std::uint32_t apply(std::uint32_t s, std::uint32_t d) const {
    return (~s & ~d & s0d0) | (~s & d & s0d1) | (s & ~d & s1d0) | (s & d & s1d1);
  }
  bool reads_dest() const { return s0d0 != s0d1 || s1d0 != s1d1; }
};

// The masks of ROP index idx with pattern p given in the device format of a
// surface with bpp bits a pixel.
RopMasks rop_masks(std::uint32_t idx, std::uint32_t p, int bpp);

// Applies a ROP without source to the rectangle r of s (inside s).
void fill_rows(Surface& s, const RECT& r, const RopMasks& m);

// How source pixels become destination values: the destination's format,
// the colours a 1-bit source takes on a 32-bit destination (0 bits text,
// 1 bits bk), and the colour of a 32-bit source that becomes white on a
// 1-bit destination.
struct SourceConv {
  int dst_bpp = 32;
  std::uint32_t text = 0, bk = 0, src_bk = 0;
};

// Blits rows of a source into a destination by a ROP with a one-colour
// pattern. Made once per blit; row() handles one destination row.
class RowBlit {
 public:
  RowBlit(Surface& dst, const Surface& src, bool use_src, const RopMasks& m, const SourceConv& c);
  // n pixels of destination row y from x0 on (inside the destination) from
  // source pixels (xs, ys) on; source pixels outside the source read 0.
  void row(int x0, int y, int n, int xs, int ys);

 private:
  void fetch(int xs, int ys, int n);
  void combine(int x0, int y, int n);
  void expand(int x0, int y, int n, int xs, int ys);

  Surface& dst_;
  const Surface& src_;
  bool use_src_;
  RopMasks m_;
  SourceConv c_;
  std::vector<std::uint32_t> values_;  // one row of converted source pixels
  // A 1-bit source on a 32-bit destination by a ROP that does not read the
  // destination: each source bit gives one of two colours, four at a time.
  bool expand_ = false;
  std::uint32_t colour_[2] = {0, 0};
  std::uint32_t nibble_[16][4] = {};
};

}  // namespace kovplat::gdi

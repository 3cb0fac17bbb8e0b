// Row kernels of the raster operations (see gdi_rows.h). A 32-bit pixel is
// written with its fourth byte 0, as Surface::set does; a 1-bit row is
// changed a byte at a time, with the bits outside the span kept.
#include "gdi_rows.h"
#include "gdi_dc.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kovplat::gdi {
namespace {

static_assert(std::endian::native == std::endian::little, "32-bit surfaces are little-endian words");

constexpr std::uint32_t kRgb = 0xFFFFFFu;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & kRgb;
}
void store32(std::uint8_t* p, std::uint32_t v) {
  v &= kRgb;
  std::memcpy(p, &v, 4);
}

// The bits of byte `b` (of a row) that lie in the pixel span [x0, x1).
std::uint8_t edge_mask(int b, int x0, int x1) {
  unsigned m = 0xFFu;
  if (b == (x0 >> 3)) m &= 0xFFu >> (x0 & 7);
  if (b == ((x1 - 1) >> 3)) m &= 0xFFu << (7 - ((x1 - 1) & 7));
  return static_cast<std::uint8_t>(m);
}

std::uint8_t merge(std::uint8_t d, std::uint32_t r, std::uint8_t em) {
  return static_cast<std::uint8_t>((d & ~em) | (r & em));
}

void fill_row32(std::uint8_t* row, int x0, int x1, const RopMasks& m) {
  if (!m.reads_dest()) {
    const std::uint32_t v = m.apply(0, 0);
    for (int x = x0; x < x1; ++x) store32(row + static_cast<size_t>(x) * 4, v);
    return;
  }
  for (int x = x0; x < x1; ++x) {
    std::uint8_t* p = row + static_cast<size_t>(x) * 4;
    store32(p, m.apply(0, load32(p)));
  }
}

void fill_row1(std::uint8_t* row, int x0, int x1, const RopMasks& m) {
  for (int b = x0 >> 3; b <= (x1 - 1) >> 3; ++b) row[b] = merge(row[b], m.apply(0, row[b]), edge_mask(b, x0, x1));
}

// The part [a, e) of n source pixels from (xs, ys) on that lies inside the
// source, and the source row (null when none does).
struct Inside {
  int a = 0, e = 0;
  const std::uint8_t* row = nullptr;
};
Inside inside(const Surface& src, int xs, int ys, int n) {
  Inside in;
  if (ys < 0 || ys >= src.h) return in;
  in.a = std::clamp(-xs, 0, n);
  in.e = std::clamp(src.w - xs, in.a, n);
  in.row = src.data.data() + static_cast<size_t>(ys) * static_cast<size_t>(src.stride);
  return in;
}

std::uint32_t convert(std::uint32_t v, int src_bpp, const SourceConv& c) {
  if (src_bpp == c.dst_bpp) return v;
  if (src_bpp == 1) return v ? c.bk : c.text;
  return v == c.src_bk ? 1u : 0u;
}

}  // namespace

RopMasks rop_masks(std::uint32_t idx, std::uint32_t p, int bpp) {
  if (bpp == 1) p = (p & 1u) ? ~0u : 0u;  // every bit of a byte is the pattern's one bit
  RopMasks m;
  m.s0d0 = rop3(idx, p, 0, 0);
  m.s0d1 = rop3(idx, p, 0, ~0u);
  m.s1d0 = rop3(idx, p, ~0u, 0);
  m.s1d1 = rop3(idx, p, ~0u, ~0u);
  return m;
}

void fill_rows(Surface& s, const RECT& r, const RopMasks& m) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  s.damage(r.left, r.top, r.right, r.bottom);
  const size_t stride = static_cast<size_t>(s.stride);
  if (s.bpp == 32 && !m.reads_dest()) {
    // One colour: a row of it made once and copied into every row.
    const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
    thread_local std::vector<std::uint8_t> colour;
    colour.resize(bytes);
    fill_row32(colour.data(), 0, r.right - r.left, m);
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(s.data.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(r.left) * 4, colour.data(), bytes);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* row = s.data.data() + static_cast<size_t>(y) * stride;
    if (s.bpp == 1) fill_row1(row, r.left, r.right, m);
    else fill_row32(row, r.left, r.right, m);
  }
}

RowBlit::RowBlit(Surface& dst, const Surface& src, bool use_src, const RopMasks& m, const SourceConv& c)
    : dst_(dst), src_(src), use_src_(use_src), m_(m), c_(c) {
  expand_ = use_src && src.bpp == 1 && dst.bpp == 32 && !m.reads_dest();
  if (expand_) {
    colour_[0] = m.apply(convert(0, 1, c), 0) & kRgb;
    colour_[1] = m.apply(convert(1, 1, c), 0) & kRgb;
    for (unsigned v = 0; v < 16; ++v)
      for (unsigned k = 0; k < 4; ++k) nibble_[v][k] = colour_[(v >> (3 - k)) & 1u];
  }
}

void RowBlit::row(int x0, int y, int n, int xs, int ys) {
  if (n <= 0) return;
  dst_.damage(x0, y, x0 + n, y + 1);
  if (expand_) {
    expand(x0, y, n, xs, ys);
    return;
  }
  values_.resize(static_cast<size_t>(n));
  if (use_src_) fetch(xs, ys, n);
  else std::fill(values_.begin(), values_.end(), 0u);
  combine(x0, y, n);
}

void RowBlit::fetch(int xs, int ys, int n) {
  const Surface& src = src_;
  std::uint32_t* out = values_.data();
  const std::uint32_t outside = convert(0, src.bpp, c_);
  const auto [a, e, row] = inside(src, xs, ys, n);
  std::fill(out, out + a, outside);
  std::fill(out + e, out + n, outside);
  if (src.bpp == 1) {
    const std::uint32_t zero = convert(0, 1, c_), one = convert(1, 1, c_);
    for (int i = a; i < e; ++i) {
      int x = xs + i;
      out[i] = ((row[x >> 3] >> (7 - (x & 7))) & 1u) ? one : zero;
    }
  } else if (c_.dst_bpp == 32) {
    for (int i = a; i < e; ++i) out[i] = load32(row + static_cast<size_t>(xs + i) * 4);
  } else {
    for (int i = a; i < e; ++i) out[i] = load32(row + static_cast<size_t>(xs + i) * 4) == c_.src_bk ? 1u : 0u;
  }
}

void RowBlit::combine(int x0, int y, int n) {
  Surface& d = dst_;
  const std::uint32_t* src = values_.data();
  std::uint8_t* row = d.data.data() + static_cast<size_t>(y) * static_cast<size_t>(d.stride);
  if (d.bpp == 32) {
    std::uint8_t* p = row + static_cast<size_t>(x0) * 4;
    if (!m_.reads_dest()) {
      for (int i = 0; i < n; ++i) store32(p + static_cast<size_t>(i) * 4, m_.apply(src[i], 0));
    } else {
      for (int i = 0; i < n; ++i) store32(p + static_cast<size_t>(i) * 4, m_.apply(src[i], load32(p + static_cast<size_t>(i) * 4)));
    }
    return;
  }
  // 1 bit: the source values packed into bytes lined up with the row's own;
  // source bits outside the span stay 0 and are masked off.
  const int first = x0 >> 3, last = (x0 + n - 1) >> 3;
  thread_local std::vector<std::uint8_t> packed;
  packed.assign(static_cast<size_t>(last - first + 1), 0);
  for (int i = 0; i < n; ++i) {
    int x = x0 + i;
    if (src[i] & 1u) packed[static_cast<size_t>((x >> 3) - first)] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
  }
  for (int b = first; b <= last; ++b)
    row[b] = merge(row[b], m_.apply(packed[static_cast<size_t>(b - first)], row[b]), edge_mask(b, x0, x0 + n));
}

void RowBlit::expand(int x0, int y, int n, int xs, int ys) {
  const Surface& src = src_;
  std::uint8_t* out = dst_.data.data() + static_cast<size_t>(y) * static_cast<size_t>(dst_.stride) +
                      static_cast<size_t>(x0) * 4;
  const auto [a, e, row] = inside(src, xs, ys, n);  // pixels outside read 0 and take colour_[0]
  auto put = [&](int i, std::uint32_t v) { std::memcpy(out + static_cast<size_t>(i) * 4, &v, 4); };
  const std::uint32_t outside = colour_[0];  // a copy: the stores cannot change it
  for (int i = 0; i < a; ++i) put(i, outside);
  for (int i = e; i < n; ++i) put(i, outside);
  const auto* bits = row;  // a structured binding is not captured by every compiler
  auto bit = [bits](int x) { return (bits[x >> 3] >> (7 - (x & 7))) & 1u; };
  int i = a;
  for (; i < e && ((xs + i) & 7) != 0; ++i) put(i, colour_[bit(xs + i)]);
  // Whole source bytes: eight pixels from the two nibbles.
  for (; i + 8 <= e; i += 8) {
    const unsigned v = bits[(xs + i) >> 3];
    std::uint8_t* o = out + static_cast<size_t>(i) * 4;
    std::memcpy(o, nibble_[v >> 4], 16);
    std::memcpy(o + 16, nibble_[v & 0xFu], 16);
  }
  for (; i < e; ++i) put(i, colour_[bit(xs + i)]);
}

}  // namespace kovplat::gdi

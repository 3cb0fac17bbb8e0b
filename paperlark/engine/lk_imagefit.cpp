// The image fit rule every image reader applies once it knows the width.
#include "lk_readers.h"

#include <cstring>

namespace lark {

void ApplyImageFit(ConverterRec& rec, int w) {
  const int W = rec.Width, L = rec.LeftMargin;
  rec.DoubleWidth = (rec.Flags & coDoubleWidth) && !rec.HighRes && (W - L >= 2 * w);
  rec.HalfHeight = (rec.Flags & coHalfHeight) && !rec.HighRes && !rec.DoubleWidth;
  rec.CenterOffset = 0;
  if ((rec.Flags & coCenterImage) && W - w > 15) rec.CenterOffset = rec.DoubleWidth ? (W - 2 * w) / 32 : (W - w) / 16;
}

void ApplyCenterOffset(ConverterRec& rec, std::uint8_t* data, int len) {
  int off = rec.CenterOffset;
  if (off <= 0 || len < 0 || off + len > kCvtBufferSize) return;
  std::memmove(data + off, data, static_cast<size_t>(len));
  std::memset(data, 0, static_cast<size_t>(off));
}

}  // namespace lark

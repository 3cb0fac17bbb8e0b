// The coded-data window of the page readers: page data read from an open
// page file in pieces, cut into lines at the EOLs.
#pragma once

#include <vector>

#include "ce_internal.h"

namespace kovce {

class CodedWindow {
 public:
  static constexpr std::size_t kWindow = 12288;

  enum class Step { Line, End };

  // Starts on the strip of an open page file (positioned at its data).
  void start(HULINFO ctx, TIFFFILE* tf, long stripBytes);
  // Reads the first window of data at once.
  ULERROR prime() { return refill(0); }

  // The next coded line: on Step::Line, the line's codes start at bit
  // `startBit` of data() and end before byte `endByte`; `gap` is the
  // distance in bytes between the line's two EOLs and `zeros` the zero run
  // of the closing EOL. Step::End: no EOL follows; the bits from `startBit`
  // to `endByte` are what is left behind the last EOL (none when startBit
  // >= 8 * endByte). The first EOL of the page only marks the start.
  ULERROR next(Step& step);

  const std::uint8_t* data() const { return buf_.data(); }
  std::size_t startBit = 0;
  std::size_t endByte = 0;
  int gap = 0;
  int zeros = 0;
  bool fileUsedUp() const { return fileLeft_ <= 0; }

  // True when bits [startBit, 8 * endByte) hold a 1.
  bool tailHoldsCodes() const;

 private:
  ULERROR refill(std::size_t keep);

  HULINFO ctx_ = 0;
  TIFFFILE* tf_ = nullptr;
  std::vector<std::uint8_t> buf_;
  std::size_t len_ = 0;
  std::size_t pos_ = 0;  // byte holding the last EOL's 1
  int bit_ = 0;
  std::size_t resume_ = 0;
  bool started_ = false;
  bool reverse_ = false;
  long fileLeft_ = 0;
};

}  // namespace kovce

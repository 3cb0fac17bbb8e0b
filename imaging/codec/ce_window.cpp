// The coded-data window shared by the decoded-line reader and the page
// expander.
#include "ce_window.h"

#include <cstring>

namespace kovce {

// Cuts a coded strip into lines while holding at most kWindow bytes of it. After start, next looks
// for the following EOL and calls refill when the loaded bytes have none; tailHoldsCodes then
// judges what is left after Step::End. Positions are offsets into the buffer, which refill shifts,
// so a line must be decoded before next is called again.
void CodedWindow::start(HULINFO ctx, TIFFFILE* tf, long stripBytes) {
  ctx_ = ctx;
  tf_ = tf;
  buf_.assign(kWindow, 0);
  len_ = pos_ = resume_ = 0;
  bit_ = 0;
  started_ = false;
  reverse_ = tf->fillorder == 1;
  fileLeft_ = stripBytes > 0 ? stripBytes : 0;
  startBit = endByte = 0;
}

ULERROR CodedWindow::refill(std::size_t keep) {
  if (keep > 0) {
    std::memmove(buf_.data(), buf_.data() + keep, len_ - keep);
    len_ -= keep;
    pos_ = pos_ >= keep ? pos_ - keep : 0;
    resume_ = resume_ >= keep ? resume_ - keep : 0;
  }
  // A line that fills the whole window is no fax line.
  if (len_ >= kWindow) return CEERR_IMAGEDATA;
  std::size_t n = kWindow - len_;
  // Never asks for more than the strip still has.
  if (static_cast<long>(n) > fileLeft_) n = static_cast<std::size_t>(fileLeft_);
  ULERROR rc = UL_readtiffdata(ctx_, tf_, buf_.data() + len_, static_cast<DWORD>(n));
  if (rc) return rc;
  if (reverse_) {
    const ByteTables& bt = tables();
    // Bits are counted from the lowest one up, so data in fill order 1 is turned round as it
    // arrives.
    for (std::size_t i = len_; i < len_ + n; ++i) buf_[i] = bt.reverse[buf_[i]];
  }
  len_ += n;
  fileLeft_ -= static_cast<long>(n);
  return 0;
}

ULERROR CodedWindow::next(Step& step) {
  for (;;) {
    std::size_t from = started_ ? pos_ : resume_;
    std::size_t oneByte = 0, resume = 0;
    int oneBit = 0, run = 0;
    if (findEol(buf_.data(), from, len_, oneByte, oneBit, resume, &run)) {
      if (!started_) {
        started_ = true;
        pos_ = oneByte;
        bit_ = oneBit;
        continue;
      }
      // With the last EOL's 1 in byte 10, bit 3, the codes start at bit 84; a next EOL in byte 40
      // gives gap 30.
      startBit = pos_ * 8 + static_cast<std::size_t>(bit_) + 1;
      endByte = oneByte;
      gap = static_cast<int>(oneByte - pos_);
      zeros = run;
      pos_ = oneByte;
      bit_ = oneBit;
      step = Step::Line;
      return 0;
    }
    if (!started_) resume_ = resume;
    if (fileLeft_ > 0) {
      ULERROR rc = refill(started_ ? pos_ : resume_);
      if (rc) return rc;
      continue;
    }
    startBit = started_ ? pos_ * 8 + static_cast<std::size_t>(bit_) + 1 : len_ * 8;
    endByte = len_;
    step = Step::End;
    return 0;
  }
}

bool CodedWindow::tailHoldsCodes() const {
  if (startBit >= endByte * 8) return false;
  std::size_t b = startBit >> 3;
  // The shift drops the bits before startBit: for 84 it tests byte 10 from bit 4 up.
  if (buf_[b] >> (startBit & 7)) return true;
  for (std::size_t i = b + 1; i < endByte; ++i)
    if (buf_[i]) return true;
  return false;
}

}  // namespace kovce

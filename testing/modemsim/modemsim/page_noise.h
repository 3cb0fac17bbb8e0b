// Noise on the line under page data the modem hands the DTE (the NOISE request):
// from a byte offset of a page on, every fourth data byte of a stretch is damaged,
// so most coded lines there break while their EOLs mostly survive, as a burst of
// line noise would leave them. Works on the DTE stream (DLE doubled, DLE ETX at the
// end), which it never breaks: escaped pairs are left alone and no DLE is made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modemsim {

class PageNoise {
 public:
  // The next `pages` pages are damaged over data bytes [start, start + length).
  void set(long start, long length, int pages) {
    start_ = start;
    length_ = length;
    pages_ = length > 0 ? pages : 0;
  }
  bool armed() const { return pages_ > 0; }

  // A page (or a training burst) starts on its way to the DTE.
  void begin() {
    pos_ = 0;
    dle_ = false;
    damaged_ = false;
    ended_ = false;
  }

  // Damages the bytes of the stream in place while a page is armed.
  void apply(uint8_t* d, size_t n) {
    for (size_t i = 0; i < n && !ended_; ++i) {
      if (dle_) {
        dle_ = false;
        if (d[i] == kEtx) ended_ = true;
        else ++pos_;  // a doubled DLE is one data byte
        continue;
      }
      if (d[i] == kDle) {
        dle_ = true;
        continue;
      }
      if (armed() && pos_ >= start_ && pos_ < start_ + length_ && (pos_ - start_) % 4 == 0) {
        uint8_t b = uint8_t(d[i] ^ 0x5A);
        d[i] = b == kDle ? uint8_t(d[i] ^ 0xA5) : b;
        damaged_ = true;
      }
      ++pos_;
    }
  }

  // The page ended: whether it was damaged (one armed page is then used up).
  bool end_page() {
    bool was = damaged_;
    if (was && pages_ > 0) --pages_;
    damaged_ = false;
    return was;
  }
  bool ended() const { return ended_; }

 private:
  static constexpr uint8_t kDle = 0x10, kEtx = 0x03;
  long start_ = 0, length_ = 0, pos_ = 0;
  int pages_ = 0;
  bool dle_ = false, damaged_ = false, ended_ = false;
};

}  // namespace modemsim

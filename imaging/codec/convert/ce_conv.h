// Helpers shared by the conversions of KOVCE and KOVLIB1: a page-file writer
// that codes raw 1728-pixel lines and ends the page with the RTC, and a
// small buffered reader over an open file.
#pragma once

#include <cstring>
#include <vector>

#include "kovce.h"

namespace kovconv {

constexpr int kFaxBytes = CE_FAXWIDTH / 8;  // 216

// Writes one MH page: open(), line() per raw 216-byte line (or coded()),
// then finish(). A writer that is not finished closes its file on
// destruction (the incomplete file stays on disk).
class PageWriter {
 public:
  explicit PageWriter(HULINFO ctx) : ctx_(ctx), coded_(CE_MAXCODEDLINE + 64) {}
  ~PageWriter() { close(); }
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  ULERROR open(const TIFFINFO& info, const char* name) {
    info_ = info;
    ULERROR rc = UL_addnormalIFD(ctx_, &info_, &tf_, name);
    if (rc == 0) open_ = true;
    return rc;
  }
  // Codes one raw line of the page width (216 bytes at 1728 pixels).
  ULERROR line(const BYTE* raw) {
    SHORT n = 0;
    CE_compress(ctx_, raw, CE_FAXWIDTH, coded_.data(), &n);
    ++lines_;
    return coded(coded_.data(), n);
  }
  ULERROR coded(const BYTE* data, long count) {
    if (count <= 0) return 0;
    ULERROR rc = UL_writetiffdata(ctx_, &tf_, data, static_cast<DWORD>(count));
    if (rc == 0) bytes_ += count;
    return rc;
  }
  // Appends the RTC, sets the strip byte count and the length (when
  // length >= 0), rewrites the header and closes the file.
  ULERROR finish(long length) {
    ULERROR rc = coded(CE_rtc(), CE_RTCSIZE);
    if (rc) return rc;
    info_.stripbytes = static_cast<LONG>(bytes_);
    if (length >= 0) info_.length = static_cast<SHORT>(length);
    rc = UL_resettiffheader(ctx_, &info_, &tf_);
    if (rc) return rc;
    open_ = false;
    return UL_closetiff(ctx_, &tf_);
  }
  void close() {
    if (open_) UL_closetiff(ctx_, &tf_);
    open_ = false;
  }
  long bytes() const { return bytes_; }
  long lines() const { return lines_; }
  TIFFINFO& info() { return info_; }

 private:
  HULINFO ctx_;
  TIFFINFO info_{};
  TIFFFILE tf_{};
  bool open_ = false;
  long bytes_ = 0;
  long lines_ = 0;
  std::vector<BYTE> coded_;
};

// Reads an open file through a 4096-byte buffer, a byte at a time.
class ByteReader {
 public:
  explicit ByteReader(HANDLE file) : file_(file), buf_(4096) {}
  // false at the end of the file.
  bool next(BYTE& b) {
    if (pos_ == count_) {
      count_ = UL_read(file_, buf_.data(), static_cast<WORD>(buf_.size()));
      pos_ = 0;
      if (count_ == 0) return false;
    }
    b = buf_[pos_++];
    return true;
  }

 private:
  HANDLE file_;
  std::vector<BYTE> buf_;
  size_t pos_ = 0, count_ = 0;
};

inline void invert(BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(~p[i]);
}

// Little-endian fields.
inline unsigned get16(const BYTE* p) { return p[0] | (p[1] << 8); }
inline unsigned long get32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (static_cast<unsigned long>(p[2]) << 16) |
         (static_cast<unsigned long>(p[3]) << 24);
}
inline void put16(BYTE* p, unsigned v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void put32(BYTE* p, unsigned long v) {
  put16(p, static_cast<unsigned>(v & 0xFFFF));
  put16(p + 2, static_cast<unsigned>(v >> 16));
}

// Copies a text into a fixed field, cut to leave the terminating zero.
inline void setField(char* field, size_t size, const char* text) {
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}

}  // namespace kovconv

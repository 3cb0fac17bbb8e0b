// Buffered reading of an image source (8192-byte buffer) for the image
// readers, with the reader-kind boilerplate they share.
#pragma once

#include "lk_readers.h"

#include <new>

namespace lark {

class SourceFile {
 public:
  static constexpr int kBufferSize = 8192;
  ~SourceFile() { Close(); }
  int Open(const std::string& name) {
    Close();
    fill_ = pos_ = 0;
    return OpenForRead(name, h_);
  }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  bool IsOpen() const { return h_ != INVALID_HANDLE_VALUE; }
  long long Size() { return FileSizeOf(h_); }
  int Seek(std::uint32_t pos) {
    fill_ = pos_ = 0;
    return SeekTo(h_, pos);
  }
  // One byte: 1, 0 at the end of the file, or a negative error.
  int Byte(std::uint8_t& b) {
    if (pos_ >= fill_) {
      int n = ReadSome(h_, buf_, kBufferSize);
      if (n <= 0) return n;
      fill_ = n;
      pos_ = 0;
    }
    b = buf_[pos_++];
    return 1;
  }
  // n bytes, or `short_read` when the file ends first.
  int Bytes(std::uint8_t* out, int n, int short_read) {
    for (int i = 0; i < n; ++i) {
      int r = Byte(out[i]);
      if (r <= 0) return r < 0 ? r : short_read;
    }
    return 0;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::uint8_t buf_[kBufferSize];
  int fill_ = 0, pos_ = 0;
};

// Creates a reader record of type R and the ConverterRec around it.
template <class R>
int CreateImageConverter(ConverterRec*& rec, GetLineProc line, OpenSourceProc open, CloseSourceProc close,
                         const char* ext) {
  rec = nullptr;
  auto* r = new (std::nothrow) R;
  if (!r) return ecOutOfMemory;
  int e = CreateConverter(rec, r, line, open, close, ext);
  if (e < 0) delete r;
  return e;
}

template <class R>
void FreeImageConverter(ConverterRec*& rec) {
  if (!rec) return;
  delete static_cast<R*>(rec->ReaderData);
  FreeConverter(rec);
}

inline std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

}  // namespace lark

// The PCX reader (1 bit per pixel, run-length coded) and the DCX reader,
// whose pages are PCX images listed in a page table.
#include "lk_imageio.h"

#include <algorithm>
#include <vector>

namespace lark {
namespace {

// Decodes run-length coded 1-bit PCX images, alone or as the pages of a DCX file, into lines in
// which a set bit is black. Opening a source checks the 128-byte header, applies the image fit and
// sets BytesLeft, the number of coded bytes that ReadPcxLine then uses up line by line until the
// page ends. For DCX a page table is read first; its line reader passes the work to the PCX one
// and opens the next page when one ends. Both formats keep their state in a PcxReader, reached
// through the converter's ReaderData.
constexpr std::uint32_t kDcxMagic = 0x3ADE68B1;
constexpr int kMaxDcxPages = 1024;

struct PcxReader {
  // Cleared before a header is read and set only after its checks, so after a failed header
  // ReadPcxLine reports the end of the page instead of decoding.
  bool HeaderValid = false;
  int ImageRowBytes = 0;
  std::uint8_t Header[128] = {};
  // Coded bytes left in the current image, header excluded. The page ends when none are left; the
  // height in the header is not consulted.
  std::int64_t BytesLeft = 0;
  int ImageWidth = 0;
  SourceFile File;
  // DCX only
  std::vector<std::uint32_t> PageOffsets, PageSizes;
};

PcxReader& LkPcxReader(ConverterRec& rec) { return *static_cast<PcxReader*>(rec.ReaderData); }

int LineBytes(const PcxReader& p) { return static_cast<int>(Le16(p.Header + 66)); }

// Reads and checks the 128-byte header of a PCX image at the file's position.
int ReadPcxHeader(ConverterRec& rec, PcxReader& p, std::int64_t imageBytes) {
  p.HeaderValid = false;
  int r = p.File.Bytes(p.Header, 128, ecBadGraphicsFormat);
  if (r < 0) return r;
  int xmin = static_cast<int>(Le16(p.Header + 4)), xmax = static_cast<int>(Le16(p.Header + 8));
  if (p.Header[0] != 10 || p.Header[2] != 1 || p.Header[3] != 1 || xmax < xmin || rec.Width < xmax - xmin ||
      LineBytes(p) == 0)
    return ecBadGraphicsFormat;
  p.ImageWidth = xmax - xmin + 1;
  // Rounded up to whole bytes: xmin 0 and xmax 99 give 100 pixels and (99 + 8) / 8 = 13 bytes.
  p.ImageRowBytes = (xmax - xmin + 8) / 8;
  p.BytesLeft = imageBytes - 128;
  if (p.BytesLeft < 0) return ecBadGraphicsFormat;
  p.HeaderValid = true;
  ApplyImageFit(rec, p.ImageWidth);
  return 0;
}

int OpenPcxSource(ConverterRec& rec, const std::string& name) {
  PcxReader& p = LkPcxReader(rec);
  int r = p.File.Open(name);
  if (r < 0) return r;
  long long size = p.File.Size();
  r = size < 0 ? static_cast<int>(size) : ReadPcxHeader(rec, p, size);
  if (r < 0) {
    p.File.Close();
    return r;
  }
  rec.BytesToRead = static_cast<std::uint32_t>(p.BytesLeft);
  return 0;
}

void ClosePcxSource(ConverterRec& rec) { LkPcxReader(rec).File.Close(); }

int ReadPcxLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  PcxReader& p = LkPcxReader(rec);
  morePages = false;
  endOfPage = !p.HeaderValid || p.BytesLeft <= 0;
  if (endOfPage) return 0;
  std::fill(data, data + kCvtBufferSize, std::uint8_t{0});
  const int lineBytes = LineBytes(p);
  // With a version byte of 3 or less, a run reaching past the image's own bytes is not stored, so
  // padding at the end of the line stays white.
  const bool clipToImage = p.Header[1] <= 3;
  int pos = 0;
  while (pos < lineBytes && p.BytesLeft > 0) {
    std::uint8_t b, v;
    int r = p.File.Byte(b);
    if (r <= 0) return r < 0 ? r : ecReadPastEnd;
    --p.BytesLeft;
    rec.BytesRead += 1;
    int count = 1;
    v = b;
    // Two set top bits mark a run: 0xC5 0xFF is 5 bytes of 0xFF, stored inverted as 5 white bytes.
    // A data byte of 192 or more therefore has to be coded as a run of its own.
    if (b >= 192) {
      count = b & 0x3F;
      if (p.BytesLeft <= 0) break;
      if ((r = p.File.Byte(v)) <= 0) return r < 0 ? r : ecReadPastEnd;
      --p.BytesLeft;
      rec.BytesRead += 1;
    }
    int end = pos + count;
    if (end < kCvtBufferSize && (!clipToImage || end <= p.ImageRowBytes))
      std::fill(data + pos, data + end, static_cast<std::uint8_t>(~v));
    // Moves on even when the run was not stored, so a line longer than the buffer is still
    // consumed and the next call starts in the right place.
    pos = end;
  }
  int n = std::min(lineBytes, kCvtBufferSize);
  // Pad bits past the image's width are white, whatever the file holds there.
  for (int x = p.ImageWidth; x < n * 8; ++x) data[x >> 3] = static_cast<std::uint8_t>(data[x >> 3] & ~(0x80 >> (x & 7)));
  ApplyCenterOffset(rec, data, n);
  len = n;
  return 0;
}

// ---- DCX ---------------------------------------------------------------------
int OpenDcxPage(ConverterRec& rec, PcxReader& p, int page) {
  // Pages count from 1. ReadPcxHeader sets BytesLeft from this page's size, which keeps its lines
  // from running into the next page.
  int r = p.File.Seek(p.PageOffsets[static_cast<size_t>(page - 1)]);
  if (r < 0) return r;
  return ReadPcxHeader(rec, p, p.PageSizes[static_cast<size_t>(page - 1)]);
}

// A page runs from its offset to the next larger offset of the table (the
// last one to the end of the file), whatever the table's order.
int SizeDcxPages(PcxReader& p, long long fileSize) {
  std::vector<std::uint32_t> sorted = p.PageOffsets;
  std::sort(sorted.begin(), sorted.end());
  p.PageSizes.assign(p.PageOffsets.size(), 0);
  for (size_t i = 0; i < p.PageOffsets.size(); ++i) {
    // Strictly larger, so pages that share an offset get the same size instead of 0. Offsets 4100,
    // 9000 and 6000 in a file of 12000 bytes give sizes 1900, 3000 and 3000.
    auto next = std::upper_bound(sorted.begin(), sorted.end(), p.PageOffsets[i]);
    long long end = next == sorted.end() ? fileSize : *next;
    if (p.PageOffsets[i] > fileSize) return ecBadGraphicsFormat;
    p.PageSizes[i] = static_cast<std::uint32_t>(end - p.PageOffsets[i]);
  }
  return 0;
}

int OpenDcxPrim(ConverterRec& rec, PcxReader& p, const std::string& name) {
  int r = p.File.Open(name);
  if (r < 0) return r;
  long long size = p.File.Size();
  if (size < 0) return static_cast<int>(size);
  std::uint8_t head[4 * (kMaxDcxPages + 1)];
  int got = 0;
  for (std::uint8_t b; got < static_cast<int>(sizeof head) && (r = p.File.Byte(b)) > 0;) head[got++] = b;
  if (r < 0) return r;
  if (got < 4 || Le32(head) != kDcxMagic) return ecBadGraphicsFormat;
  p.PageOffsets.clear();
  // The table ends at the first zero entry, after 1024 pages or where the bytes read run out.
  for (int i = 1; i <= kMaxDcxPages && 4 * i + 4 <= got && Le32(head + 4 * i) != 0; ++i)
    p.PageOffsets.push_back(Le32(head + 4 * i));
  if (p.PageOffsets.empty() || (r = SizeDcxPages(p, size)) < 0) return ecBadGraphicsFormat;
  std::int64_t total = 0;
  // Headers are left out because ReadPcxLine adds only coded bytes to BytesRead. The test also
  // keeps the unsigned subtraction from wrapping for a page under 128 bytes.
  for (auto s : p.PageSizes) total += s > 128 ? s - 128 : 0;
  rec.BytesToRead = static_cast<std::uint32_t>(std::min<std::int64_t>(total, 0xFFFFFFFF));
  return OpenDcxPage(rec, p, 1);
}

int OpenDcxSource(ConverterRec& rec, const std::string& name) {
  PcxReader& p = LkPcxReader(rec);
  int r = OpenDcxPrim(rec, p, name);
  if (r < 0) p.File.Close();
  return r;
}

// A DCX file closes as the PCX page in it does; the page table is read anew
// at the next open.
void CloseDcxSource(ConverterRec& rec) { ClosePcxSource(rec); }

int ReadDcxLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  PcxReader& p = LkPcxReader(rec);
  int r = ReadPcxLine(rec, data, len, endOfPage, morePages);
  if (r < 0 || !endOfPage) return r;
  // Relies on CurrPage still being the page just finished, counted from 1: after page 1 of 3, page
  // 2 is opened here, ready for the next call.
  morePages = rec.CurrPage < static_cast<int>(p.PageOffsets.size());
  return morePages ? OpenDcxPage(rec, p, rec.CurrPage + 1) : 0;
}

}  // namespace

int CreatePcxConverter(ConverterRec*& rec) {
  return CreateImageConverter<PcxReader>(rec, ReadPcxLine, OpenPcxSource, ClosePcxSource, "PCX");
}
void FreePcxConverter(ConverterRec*& rec) { FreeImageConverter<PcxReader>(rec); }
int CreateDcxConverter(ConverterRec*& rec) {
  return CreateImageConverter<PcxReader>(rec, ReadDcxLine, OpenDcxSource, CloseDcxSource, "DCX");
}
void FreeDcxConverter(ConverterRec*& rec) { FreeImageConverter<PcxReader>(rec); }

}  // namespace lark

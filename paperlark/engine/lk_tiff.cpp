// The TIFF reader: first directory only, 1 bit per sample, uncompressed or
// PackBits, one or more strips, either byte order.
#include "lk_imageio.h"

#include <vector>

namespace lark {
namespace {

// Reads the first image of a TIFF file as lines in which a set bit is black. The opener finds the
// byte order, gathers the tags into a TiffReader, checks them and leaves the file at the first
// strip. ReadTiffLine then decodes one row per call, plain or PackBits, and moves to the next
// strip as soon as one is used up. The strip, the row and the file position advance together, so
// rows can only be read in order.
constexpr std::uint8_t kLastByteMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

struct TiffReader {
  bool Motorola = false;
  std::uint32_t Width = 0, RowBytes = 0, Length = 0;
  std::uint8_t LastMask = 0xFF;
  // These values stand when the file lacks the tag. A width, length, strip offset or strip count
  // left at 0 makes the opener refuse the file.
  std::uint32_t Compression = 1, Photometric = 0, RowsPerStrip = 0;
  std::uint32_t StripOffsets = 0, StripCount = 0, StripByteCounts = 0;
  bool OffsetsShort = false, CountsShort = false, BadBits = false;
  // Filled only for two or more strips; a single strip's offset is StripOffsets itself.
  std::vector<std::uint32_t> Strips;  // offsets (several strips)
  // CurStrip and Row count from 1, and a strip is used up once Row is greater than RowsInStrip.
  std::uint32_t CurStrip = 1, Row = 1, RowsInStrip = 0;
  SourceFile File;
};

TiffReader& LkTiffReader(ConverterRec& rec) { return *static_cast<TiffReader*>(rec.ReaderData); }

// Motorola must be set from the file's first two bytes before this or Get32 is used.
std::uint32_t Get16(const TiffReader& t, const std::uint8_t* p) {
  return t.Motorola ? static_cast<std::uint32_t>((p[0] << 8) | p[1]) : Le16(p);
}
std::uint32_t Get32(const TiffReader& t, const std::uint8_t* p) {
  return t.Motorola ? (Get16(t, p) << 16) | Get16(t, p + 2) : Le32(p);
}

void TakeEntry(TiffReader& t, const std::uint8_t* e) {
  std::uint32_t tag = Get16(t, e), type = Get16(t, e + 2);
  // Counts are 32 bits for every type; a SHORT value sits in the first half.
  std::uint32_t count = Get32(t, e + 4);
  // Reading a SHORT as 32 bits would go wrong in Motorola order: the bytes 00 01 00 00 are 1 as a
  // SHORT but 65536 as a LONG.
  std::uint32_t value = type == 3 ? Get16(t, e + 8) : Get32(t, e + 8);
  switch (tag) {
    case 256: t.Width = value; break;
    case 257: t.Length = value; break;
    case 258: t.BadBits = value != 1; break;
    case 259: t.Compression = value; break;
    case 262: t.Photometric = value; break;
    // For one strip the value is used as the offset of the pixel data, for several as the place of
    // the offset table.
    case 273: t.StripOffsets = value; t.StripCount = count; t.OffsetsShort = type == 3; break;
    case 278: t.RowsPerStrip = value; break;
    case 279: t.StripByteCounts = value; t.CountsShort = type == 3; break;
    default: break;
  }
}

int ReadDirectory(TiffReader& t) {
  std::uint8_t b[12];
  int r = t.File.Bytes(b, 2, ecBadGraphicsFormat);
  if (r < 0) return r;
  std::uint32_t n = Get16(t, b);
  for (std::uint32_t i = 0; i < n; ++i) {
    if ((r = t.File.Bytes(b, 12, ecBadGraphicsFormat)) < 0) return r;
    TakeEntry(t, b);
  }
  return 0;
}

// Strip offsets of an image with several strips, bounded by the file's size.
int ReadStripTable(TiffReader& t, long long fileSize) {
  std::uint32_t each = t.OffsetsShort ? 2 : 4;
  // Checked before the table is allocated, so a huge count in a damaged file is refused instead of
  // claiming memory. The product is taken in 64 bits and cannot wrap.
  if (static_cast<long long>(t.StripCount) * each > fileSize) return ecBadGraphicsFormat;
  t.Strips.assign(t.StripCount, 0);
  int r = t.File.Seek(t.StripOffsets);
  for (std::uint32_t i = 0; r >= 0 && i < t.StripCount; ++i) {
    std::uint8_t b[4];
    if ((r = t.File.Bytes(b, static_cast<int>(each), ecDeviceRead)) < 0) break;
    t.Strips[i] = each == 2 ? Get16(t, b) : Get32(t, b);
  }
  return r < 0 ? r : 0;
}

int OpenTiffPrim(ConverterRec& rec, TiffReader& t, const std::string& name) {
  int r = t.File.Open(name);
  if (r < 0) return r;
  std::uint8_t b[8];
  if ((r = t.File.Bytes(b, 8, ecBadGraphicsFormat)) < 0) return r;
  if (b[0] == 'I' && b[1] == 'I') t.Motorola = false;
  else if (b[0] == 'M' && b[1] == 'M') t.Motorola = true;
  else return ecBadGraphicsFormat;
  std::uint32_t ifd = Get32(t, b + 4);
  // An offset of 0 leaves the file at byte 8, so the directory is read from right behind the
  // header.
  if (ifd > 0 && (r = t.File.Seek(ifd)) < 0) return r;
  if ((r = ReadDirectory(t)) < 0) return r;
  if (t.BadBits || (t.Compression != 1 && t.Compression != 32773)) return ecBadGraphicsFormat;
  // The width limit holds a row to (32768 + 7) / 8 = 4096 bytes.
  if (t.Width == 0 || t.Length == 0 || t.StripOffsets == 0 || t.StripCount == 0 || t.Width > 32768)
    return ecBadGraphicsFormat;
  t.RowBytes = (t.Width + 7) / 8;
  // A width of 1725 takes 216 bytes, of which the last holds 1725 % 8 = 5 pixels, so the mask is
  // 0xF8.
  t.LastMask = kLastByteMask[t.Width % 8];
  long long size = t.File.Size();
  if (size < 0) return static_cast<int>(size);
  if (t.StripCount >= 2) {
    if (t.RowsPerStrip == 0) return ecBadGraphicsFormat;
    if ((r = ReadStripTable(t, size)) < 0) return r;
  }
  // Counts decoded bytes, as ReadTiffLine does for BytesRead, so the two agree for PackBits too,
  // whatever the size of the file.
  std::uint64_t toRead = static_cast<std::uint64_t>(t.Length) * t.RowBytes;
  rec.BytesToRead = toRead > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(toRead);
  ApplyImageFit(rec, static_cast<int>(t.Width));
  t.CurStrip = 1;
  t.Row = 1;
  // A single strip holds the whole image, so RowsPerStrip is needed only when there are several.
  t.RowsInStrip = t.StripCount >= 2 ? t.RowsPerStrip : t.Length;
  return t.File.Seek(t.StripCount >= 2 ? t.Strips[0] : t.StripOffsets);
}

int OpenTiffSource(ConverterRec& rec, const std::string& name) {
  TiffReader& t = LkTiffReader(rec);
  // Clears the tags of an earlier file, which would otherwise show through where this one lacks
  // them.
  t = TiffReader{};
  int r = OpenTiffPrim(rec, t, name);
  if (r < 0) t.File.Close();
  return r;
}

void CloseTiffSource(ConverterRec& rec) { LkTiffReader(rec).File.Close(); }

// One PackBits-coded row; bytes past the 4096-byte line are dropped.
int ReadPackBitsRow(TiffReader& t, std::uint8_t* data) {
  std::uint32_t out = 0;
  auto put = [&](std::uint8_t v) {
    if (out < kCvtBufferSize) data[out] = v;
    // Counts dropped bytes too, so the loop below ends when the row is complete and the file stays
    // in step.
    ++out;
  };
  while (out < t.RowBytes) {
    std::uint8_t n, v;
    int r = t.File.Byte(n);
    if (r <= 0) return r < 0 ? r : ecDeviceRead;
    // A code below 128 is followed by that many bytes plus one, so 2 copies 3 bytes. A code above
    // 128 repeats the next byte 257 - n times, so 254 gives 3 copies. 128 itself does nothing.
    if (n < 128) {
      for (int i = 0; i <= n; ++i) {
        if ((r = t.File.Byte(v)) <= 0) return r < 0 ? r : ecDeviceRead;
        put(v);
      }
    } else if (n > 128) {
      if ((r = t.File.Byte(v)) <= 0) return r < 0 ? r : ecDeviceRead;
      for (int i = 0; i < 257 - n; ++i) put(v);
    }
  }
  return 0;
}

int ReadPlainRow(TiffReader& t, std::uint8_t* data) {
  for (std::uint32_t i = 0; i < t.RowBytes; ++i) {
    std::uint8_t v;
    int r = t.File.Byte(v);
    if (r <= 0) return r < 0 ? r : ecDeviceRead;
    if (i < kCvtBufferSize) data[i] = v;
  }
  return 0;
}

int NextStrip(TiffReader& t) {
  t.CurStrip += 1;
  t.Row = 1;
  if (t.CurStrip < t.StripCount) {
    t.RowsInStrip = t.RowsPerStrip;
  } else {
    // The last strip gets what is left: 100 rows in 4 strips of 32 leave 100 - 96 = 4. If the
    // earlier strips already cover the length it gets 0 rows, and the next ReadTiffLine ends the
    // page.
    std::uint64_t before = static_cast<std::uint64_t>(t.RowsPerStrip) * (t.StripCount - 1);
    t.RowsInStrip = t.Length > before ? static_cast<std::uint32_t>(t.Length - before) : 0;
  }
  return t.File.Seek(t.Strips[t.CurStrip - 1]);
}

int ReadTiffLine(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
  TiffReader& t = LkTiffReader(rec);
  morePages = false;
  endOfPage = t.Row > t.RowsInStrip && t.CurStrip >= t.StripCount;
  if (endOfPage) return 0;
  int r = t.Compression == 32773 ? ReadPackBitsRow(t, data) : ReadPlainRow(t, data);
  if (r < 0) return r;
  rec.BytesRead += t.RowBytes;
  int n = t.RowBytes > kCvtBufferSize ? kCvtBufferSize : static_cast<int>(t.RowBytes);
  // A nonzero Photometric means set bits are white, so the row is inverted. That would turn zero
  // pad bits black, hence the mask on the last byte.
  if (t.Photometric != 0) {
    for (int i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(~data[i]);
    if (static_cast<std::uint32_t>(n) == t.RowBytes) data[n - 1] &= t.LastMask;
  }
  ApplyCenterOffset(rec, data, n);
  len = n;
  t.Row += 1;
  // With a single strip this is not true, so NextStrip can count on Strips being filled.
  if (t.Row > t.RowsInStrip && t.CurStrip < t.StripCount) return NextStrip(t);
  return 0;
}

}  // namespace

int CreateTiffConverter(ConverterRec*& rec) {
  return CreateImageConverter<TiffReader>(rec, ReadTiffLine, OpenTiffSource, CloseTiffSource, "TIF");
}
void FreeTiffConverter(ConverterRec*& rec) { FreeImageConverter<TiffReader>(rec); }

}  // namespace lark

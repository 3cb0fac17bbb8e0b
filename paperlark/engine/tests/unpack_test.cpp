// The unpacker: options, blank-line compression, bad lines and records,
// aborts and page bitmaps.
#include "engine_fixture.h"

using namespace larktest;
using namespace lark;

namespace {

// The file name is fixed, so a second call with the same dir writes over the first file; each test
// unpacks one file before it makes the next.
std::string MakeLkf(const std::string& dir, const std::vector<Lines>& pages, bool high = false) {
  return WriteLkf(dir + "/u.lkf", pages, high);
}

// What one unpacking run delivered. Unpack hands it over as the unpacker's owner, so it has to
// outlive the run. With abortAfter at 0, abortAt stays null and the run is never aborted.
struct Collected {
  Lines lines;
  int starts = 0, ends = 0;
  UnpackerRec* abortAt = nullptr;
  size_t abortAfter = 0;
};

// Finds its Collected through rec.Owner and copies the line bytes into it. It returns 0 even when
// it aborts: the abort is asked for through the ufAbort flag, not through the result.
int Collect(UnpackerRec& rec, int flags, const std::uint8_t* data, int, int len) {
  auto& c = *static_cast<Collected*>(rec.Owner);
  if (flags == upPageStart) ++c.starts;
  if (flags == upPageEnd) ++c.ends;
  if (flags == upLine) c.lines.push_back(Bytes(data, data + len));
  if (c.abortAt && c.lines.size() == c.abortAfter) SetUnpackFlags(rec, ufAbort);
  return 0;
}

// Unpacks page 1 of f with exactly the given flags. The default from and to of 0 leave every blank
// line in place.
int Unpack(const std::string& f, Collected& c, std::uint16_t flags, int from = 0, int to = 0) {
  UnpackerRec* u = nullptr;
  EXPECT_EQ(CreateUnpacker(u, &c, Collect), 0);
  // A new unpacker starts with ufYield and ufDoubleHeight set. Left on, the latter would double
  // the lines of normal-resolution pages and upset the line counts.
  ClearUnpackFlags(*u, 0xFFFF);
  SetUnpackFlags(*u, flags);
  EXPECT_EQ(SetWhitespace(*u, from, to), 0);
  if (c.abortAfter) c.abortAt = u;
  int r = UnpackPage(*u, f, 1);
  FreeUnpacker(u);
  return r;
}

// Gives gap + 2 lines: two with ink and the blank ones between them. 216 bytes are the 1728 pixels
// of a line.
Lines TextWithGap(int gap) {
  Lines l = {LineWith(1728, {{0, 8}})};
  for (int i = 0; i < gap; ++i) l.push_back(Bytes(216, 0));
  l.push_back(LineWith(1728, {{8, 16}}));
  return l;
}

}  // namespace

TEST(Unpacker, BlankLineCompression) {
  std::string dir = ScratchDir();
  struct Case {
    int gap, from, to;
    // The lines expected: a run of from or more blank lines shrinks to to lines. A gap of 25 with
    // 10 and 2 leaves 1 + 2 + 1 = 4, and so does a gap of exactly 10; a gap of 7 stays whole, 7 +
    // 2 = 9.
    size_t lines;
  } cases[] = {{25, 10, 2, 4}, {7, 10, 2, 9}, {25, 0, 0, 27}, {10, 10, 2, 4}};
  for (const auto& c : cases) {
    Collected got;
    ASSERT_EQ(Unpack(MakeLkf(dir, {TextWithGap(c.gap)}), got, 0, c.from, c.to), 0);
    EXPECT_EQ(got.lines.size(), c.lines) << c.gap << " " << c.from << " " << c.to;
    EXPECT_EQ(got.starts, 1);
    EXPECT_EQ(got.ends, 1);
  }
  // Blank lines at the end of the page are released too, unless From equals To.
  Lines tail = {LineWith(1728, {{0, 8}}), Bytes(216, 0), Bytes(216, 0), Bytes(216, 0)};
  Collected a, b;
  ASSERT_EQ(Unpack(MakeLkf(dir, {tail}), a, 0, 3, 1), 0);
  // The line with ink and the one blank line that the run of three shrinks to.
  EXPECT_EQ(a.lines.size(), 2u);
  ASSERT_EQ(Unpack(MakeLkf(dir, {tail}), b, 0, 2, 2), 0);
  EXPECT_EQ(b.lines.size(), 1u);
  UnpackerRec* u = nullptr;
  ASSERT_EQ(CreateUnpacker(u, nullptr, Collect), 0);
  // Here and in the next call the second value is above the first, which is refused even when the
  // first is 0.
  EXPECT_EQ(SetWhitespace(*u, 2, 10), ecBadArgument);
  EXPECT_EQ(SetWhitespace(*u, 0, 1), ecBadArgument);
  FreeUnpacker(u);
}

TEST(Unpacker, DoubleHeightAndHalfWidth) {
  std::string dir = ScratchDir();
  Lines page = {LineWith(1728, {{0, 1}, {3, 4}}), LineWith(1728, {{10, 12}})};
  Collected dbl, half, high;
  ASSERT_EQ(Unpack(MakeLkf(dir, {page}), dbl, ufDoubleHeight), 0);
  EXPECT_EQ(dbl.lines.size(), 4u);
  ASSERT_EQ(Unpack(MakeLkf(dir, {page}), half, ufHalfWidth), 0);
  ASSERT_EQ(half.lines.size(), 2u);
  // 1728 pixels halve to 864, which fill 108 bytes.
  EXPECT_EQ(half.lines[0].size(), 108u);
  EXPECT_EQ(half.lines[0][0], 0xC0);  // pixels 0 and 3 fall into 0 and 1
  ASSERT_EQ(Unpack(MakeLkf(dir, {page}, true), high, ufDoubleHeight), 0);
  // A high-resolution page already has its full number of rows, so the flag leaves its two lines
  // alone.
  EXPECT_EQ(high.lines.size(), 2u);
  // Both scalings at once are refused.
  UnpackerRec* u = nullptr;
  ASSERT_EQ(CreateUnpacker(u, nullptr, Collect), 0);
  EXPECT_EQ(u->UnpackFlags, ufYield | ufDoubleHeight);
  // The refused call changes nothing, while a single scaling flag, as set next, takes the place of
  // the other one.
  SetUnpackFlags(*u, ufDoubleHeight | ufHalfWidth);
  EXPECT_EQ(u->UnpackFlags, ufYield | ufDoubleHeight);
  SetUnpackFlags(*u, ufHalfWidth);
  EXPECT_EQ(u->UnpackFlags, ufYield | ufHalfWidth);
  FreeUnpacker(u);
}

namespace {
// Builds a page from raw line records (count word + bytes each).
std::string PageOfRecords(const std::string& dir, const std::vector<Bytes>& records) {
  Bytes data;
  for (const auto& r : records) {
    // The count goes low byte first: a record of 5000 bytes (0x1388) starts with 0x88, 0x13.
    data.push_back(static_cast<std::uint8_t>(r.size()));
    data.push_back(static_cast<std::uint8_t>(r.size() >> 8));
    data.insert(data.end(), r.begin(), r.end());
  }
  TLkfFileHeader fh;
  SetLkfMagic(fh);
  fh.PageCount = 1;
  fh.FirstPageOffset = 64;
  TLkfPageHeader ph;
  ph.PageDataLength = static_cast<std::uint32_t>(data.size());
  ph.PageFlags = pfLengthWords;
  // The page header fills bytes 64 to 79, where FirstPageOffset points, and the records follow
  // from byte 80.
  Bytes f(80);
  PackFileHeader(fh, f.data());
  PackPageHeader(ph, f.data() + 64);
  f.insert(f.end(), data.begin(), data.end());
  WriteAll(dir + "/r.lkf", f);
  return dir + "/r.lkf";
}

// Codes a single line without any input file. The zero margins keep the pixels where raw has them,
// and the bytes are copied out before the converter is freed.
Bytes Coded(const Bytes& raw, int width = 1728) {
  ConverterRec* rec = nullptr;
  CreateConverter(rec, nullptr, nullptr, nullptr, nullptr, "");
  SetConverterMargins(*rec, 0, 0);
  rec->Width = width;
  CodeLine(*rec, raw.data());
  Bytes out(rec->CodedBuffer, rec->CodedBuffer + rec->ByteOfs);
  FreeConverter(rec);
  return out;
}

// Goes last in a page that is to unpack without error.
const Bytes kPageEnd = {0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00};
}  // namespace

TEST(Unpacker, WrongLinesAndLongRecords) {
  std::string dir = ScratchDir();
  Bytes good = Coded(LineWith(1728, {{5, 9}}));
  Bytes shortLine = Coded(LineWith(1728, {{0, 4}}), 1000);  // a 1000-pixel line
  Collected c;
  ASSERT_EQ(Unpack(PageOfRecords(dir, {good, shortLine, good, kPageEnd}), c, 0), 0);
  EXPECT_EQ(c.lines.size(), 2u);
  // A record over 4096 bytes: 4096 are decoded, the rest is skipped rather
  // than read as counts, and the next record is found.
  Bytes big(5000, 0);
  // Read as counts, the skipped tail would end in the word 0x5500, a record of 21760 bytes that
  // the file doesn't have.
  big[4999] = 0x55;
  Collected d;
  ASSERT_EQ(Unpack(PageOfRecords(dir, {good, big, good, kPageEnd}), d, 0), 0);
  EXPECT_EQ(d.lines.size(), 2u);
  // A page without its end record runs into the end of the file.
  Collected e;
  EXPECT_EQ(Unpack(PageOfRecords(dir, {good}), e, 0), ecReadPastEnd);
}

TEST(Unpacker, AbortIsReported) {
  std::string dir = ScratchDir();
  Lines page(40, LineWith(1728, {{0, 8}}));
  Collected c;
  c.abortAfter = 5;
  EXPECT_EQ(Unpack(MakeLkf(dir, {page}), c, 0), ecUnpackAbort);
  // The exact count stays open, since lines may still arrive between setting the flag and the
  // stop.
  EXPECT_LT(c.lines.size(), 40u);
}

TEST(Unpacker, PageBitmapIsCutToItsWidestContent) {
  std::string dir = ScratchDir();
  std::string f = MakeLkf(dir, {{LineWith(1728, {{0, 1}}), LineWith(1728, {{790, 800}}), Bytes(216, 0)}});
  UnpackerRec* u = nullptr;
  ASSERT_EQ(CreateUnpacker(u, nullptr, nullptr), 0);
  ClearUnpackFlags(*u, 0xFFFF);
  BitmapInfo info;
  ASSERT_EQ(UnpackPageToBitmap(*u, f, 1, true, info), 0);
  // The last black pixel of the page is 799, in the second row. The blank third row still counts
  // for the height.
  EXPECT_EQ(info.Width, 800);
  EXPECT_EQ(info.Height, 3);
  auto rows = kovplat::bitmap_rows(info.Bitmap);
  ASSERT_EQ(rows.size(), 3u);
  // Inverted for display: black pixels are clear bits.
  EXPECT_EQ(rows[0].substr(0, 2), "#.");
  EXPECT_EQ(rows[1].substr(789, 11), ".##########");
  EXPECT_EQ(rows[2], std::string(800, '.'));
  // The bitmap belongs to the caller, who deletes it before info is filled again.
  DeleteObject(info.Bitmap);
  // Scaled to half width and height.
  SetUnpackScale(*u, 1, 2, 1, 2);
  ASSERT_EQ(UnpackPageToBitmap(*u, f, 1, true, info), 0);
  EXPECT_EQ(info.Width, 400);
  // Three rows halved give 1.5, cut to 1.
  EXPECT_EQ(info.Height, 1);
  DeleteObject(info.Bitmap);
  EXPECT_EQ(UnpackPageToBitmap(*u, f, 2, true, info), ecFaxBadFormat);
  // A failed call leaves no old handle behind in info, so there is nothing to delete.
  EXPECT_EQ(info.Bitmap, 0u);
  FreeUnpacker(u);
}

// Fax page files: the byte layout of the fixed block, the fast and general
// readers, the reduced image, header reset, bad files and UL_checkfile.
#include <cstring>

#include "codec_fixture.h"

using namespace cetest;

namespace {

// The bytes are stored low first whatever the host's order, and the vector must already reach at +
// 1.
void le16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void le32(Bytes& b, size_t at, unsigned v) {
  le16(b, at, v & 0xFFFF);
  le16(b, at + 2, v >> 16);
}

// The first image's block as the layout table gives it, built by hand.
Bytes goldenFile(unsigned width, unsigned length, unsigned xres, unsigned yres, unsigned comp,
                 unsigned strip, const std::string& soft, const std::string& doc,
                 const Bytes& data) {
  // The file header takes 8 bytes and the block 484, so the strip data begins at byte 492. Zero
  // filling also supplies the gaps, the offset of the next IFD and the ends of the strings.
  Bytes f(8 + 484, 0);
  f[0] = 'I'; f[1] = 'I'; le16(f, 2, 42); le32(f, 4, 8);
  const size_t P = 8;
  le16(f, P, 15);
  struct E { unsigned tag, type, count, value; };
  // Short values sit in the entry itself and the rest are offsets from the start of the file: the
  // document name at 292 is P + 284, the software name at 212 is P + 204. String counts include
  // the closing zero. The last entry is the marker that a header reset looks for.
  const E e[15] = {{254, 4, 1, 0},       {256, 3, 1, width},   {257, 3, 1, length},
                   {258, 3, 1, 1},       {259, 3, 1, comp},    {262, 3, 1, 0},
                   {266, 3, 1, 2},       {269, 2, static_cast<unsigned>(doc.size() + 1), 292},
                   {273, 4, 1, P + 484}, {278, 3, 1, length},  {279, 4, 1, strip},
                   {282, 5, 1, P + 186}, {283, 5, 1, P + 194},
                   {305, 2, static_cast<unsigned>(soft.size() + 1), 212},
                   {0xABCD, 4, 601, 0xFFFFFFFE}};
  for (int i = 0; i < 15; ++i) {
    // Entries are 12 bytes each behind the 2-byte count, so the marker, entry 14, starts at 8 + 2
    // + 168 = 178.
    size_t at = P + 2 + 12 * static_cast<size_t>(i);
    le16(f, at, e[i].tag); le16(f, at + 2, e[i].type); le32(f, at + 4, e[i].count);
    le32(f, at + 8, e[i].value);
  }
  le32(f, P + 188, xres); le32(f, P + 192, 1); le32(f, P + 196, yres); le32(f, P + 200, 1);
  // Only the characters are copied; the zero after them is already there. The software name has 80
  // bytes before the document name begins at P + 284, and a longer one would run into it.
  std::memcpy(&f[P + 204], soft.data(), soft.size());
  std::memcpy(&f[P + 284], doc.data(), doc.size());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

}  // namespace

class PageFile : public Files {};

TEST_F(PageFile, WrittenBytesMatchTheLayoutAndReadBackFast) {
  // The length of 2176 is provisional, as the number of lines is not known when the page is
  // created; the reset below replaces it with 1100.
  TIFFINFO ti = info(1728, 2176, TIFF_CODE_MH);
  ti.xres = 204;
  ti.yres = 98;
  std::strcpy(ti.software, "KOVSOFT");
  std::strcpy(ti.docname, "LETTER");
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("p.001").c_str()), 0);
  Bytes data = {0x00, 0x28, 0x9B, 0x15, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
  ASSERT_EQ(UL_writetiffdata(ctx_, &tf, data.data(), static_cast<DWORD>(data.size())), 0);
  ti.length = 1100;
  // The strip's byte count is the caller's to keep: it is set from the data written and reaches
  // the file through the reset.
  ti.stripbytes = static_cast<LONG>(data.size());
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  // Comparing whole files also pins the padding and the unused bytes, which a read through our own
  // reader would not show.
  Bytes want = goldenFile(1728, 1100, 204, 98, 3, 13, "KOVSOFT", "LETTER", data);
  EXPECT_EQ(readBytes("p.001"), want);

  TIFFINFO back;
  TIFFFILE rf;
  ASSERT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("p.001").c_str(), 0), 0);
  EXPECT_EQ(back.width, 1728);
  EXPECT_EQ(back.length, 1100);
  EXPECT_EQ(back.compression, TIFF_CODE_MH);
  EXPECT_EQ(back.photometric, 0);
  EXPECT_EQ(back.xres, 204);
  EXPECT_EQ(back.yres, 98);
  EXPECT_EQ(back.stripbytes, 13);
  EXPECT_EQ(back.reduced, 0);
  EXPECT_STREQ(back.software, "KOVSOFT");
  EXPECT_STREQ(back.docname, "LETTER");
  Bytes got(13);
  ASSERT_EQ(UL_readtiffdata(ctx_, &rf, got.data(), 13), 0);
  EXPECT_EQ(got, data);
  // The strip's 13 bytes are also the last of the file, so one more byte must fail instead of
  // returning stale data.
  EXPECT_EQ(UL_readtiffdata(ctx_, &rf, got.data(), 1), ULERR_READ);  // past the end
  UL_closetiff(ctx_, &rf);
}

TEST_F(PageFile, TiffInfoLayoutIsFixed) {
  // The size of 290 is not a multiple of 4, so padding the structure to 4-byte alignment would
  // already fail here. The offsets below pin the fields one by one: software at 104 and docname at
  // 184 leave 80 bytes for the first name.
  EXPECT_EQ(sizeof(TIFFINFO), 290u);
  EXPECT_EQ(offsetof(TIFFINFO, stripbytes), 12u);
  EXPECT_EQ(offsetof(TIFFINFO, reserved), 16u);
  EXPECT_EQ(offsetof(TIFFINFO, reduced), 96u);
  EXPECT_EQ(offsetof(TIFFINFO, orientation), 98u);
  EXPECT_EQ(offsetof(TIFFINFO, filesize), 100u);
  EXPECT_EQ(offsetof(TIFFINFO, software), 104u);
  EXPECT_EQ(offsetof(TIFFINFO, docname), 184u);
  EXPECT_EQ(offsetof(TIFFINFO, filetime), 264u);
  TIFFINFO d;
  UL_deftiff(&d);
  // These defaults are the ones a page starts from when its real length is still unknown.
  EXPECT_EQ(d.width, 1728);
  EXPECT_EQ(d.length, 2176);
  EXPECT_EQ(d.compression, TIFF_CODE_MH);
}

TEST_F(PageFile, ReducedImageIsLinkedAndChosenByImageNumber) {
  writePage("logo.lgo", kovce::samples::textPage(40), TIFF_CODE_MH);
  // Length 20 and resolution 100 differ from the first image's 40 and 200, so the values read back
  // tell which of the two was chosen.
  TIFFINFO ri = info(1728, 20, TIFF_CODE_MH);
  ri.yres = 100;
  TIFFFILE tf;
  // The reduced image is added to the existing file, so the first image has to be written before
  // this call.
  ASSERT_EQ(UL_addreducedIFD(ctx_, &ri, &tf, path("logo.lgo").c_str()), 0);
  Bytes d = {0x00, 0x28, 0x9B, 0x15};
  ASSERT_EQ(UL_writetiffdata(ctx_, &tf, d.data(), 4), 0);
  ri.stripbytes = 4;
  ASSERT_EQ(UL_resettiffheader(ctx_, &ri, &tf), 0);

  struct Case { WORD mode; int length; int reduced; int yres; };
  // The high byte of the mode is the image number: 0x100 asks for image 1, the reduced one, which
  // reports 256 in reduced. 0x200 asks for an image 2 that the file does not have, and the first
  // image is given instead.
  const Case cases[] = {{0x000, 40, 0, 200}, {0x100, 20, 256, 100}, {0x200, 40, 0, 200}};
  for (const auto& c : cases) {
    TIFFINFO back;
    TIFFFILE rf;
    ASSERT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("logo.lgo").c_str(), c.mode), 0) << c.mode;
    EXPECT_EQ(back.length, c.length) << c.mode;
    EXPECT_EQ(back.reduced, c.reduced) << c.mode;
    EXPECT_EQ(back.yres, c.yres) << c.mode;
    UL_closetiff(ctx_, &rf);
  }
  // Image 1 of a one-image file is the first image.
  writePage("one.001", kovce::samples::textPage(10), TIFF_CODE_MH);
  TIFFINFO back;
  TIFFFILE rf;
  ASSERT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("one.001").c_str(), 0x100), 0);
  EXPECT_EQ(back.length, 10);
  UL_closetiff(ctx_, &rf);
}

TEST_F(PageFile, GeneralPathReadsForeignTiffToItsLastEntry) {
  // A TIFF as another program writes it: data first, IFD at the end with
  // inline and offset strings, resolution 300/1 and 150/1 and a last tag.
  Bytes f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  Bytes data = {0x00, 0x28, 0x9B, 0x15};
  f.insert(f.end(), data.begin(), data.end());
  // The strip occupies bytes 8 to 11, so rat is 12; 16 bytes of resolutions and 12 for the
  // software name put the IFD at 40.
  size_t rat = f.size();
  f.resize(f.size() + 16 + 12);
  // The horizontal resolution is stored as 600 over 2, so reading 300 proves that the reader
  // divides and does not just take the numerator.
  le32(f, rat, 600); le32(f, rat + 4, 2); le32(f, rat + 8, 150); le32(f, rat + 12, 1);
  // Ten bytes are the nine characters and their closing zero, matching the count of 10 in entry
  // 305.
  std::memcpy(&f[rat + 16], "Scanner 9\0", 10);
  size_t ifd = f.size();
  le32(f, 4, static_cast<unsigned>(ifd));
  struct E { unsigned tag, type, count, value; };
  // A string of up to four bytes lies in the value field itself: 0x00434241 stored low byte first
  // is A, B, C and zero. The software name is longer, so its entry holds an offset. Tags 254 and
  // 258 are left out, and the reader must manage without them.
  const E e[] = {{256, 4, 1, 1728},   {257, 3, 1, 1},      {259, 3, 1, 3},
                 {262, 3, 1, 0},      {266, 3, 1, 2},      {269, 2, 4, 0x00434241},
                 {273, 4, 1, 8},      {279, 4, 1, 4},      {282, 5, 1, static_cast<unsigned>(rat)},
                 {283, 5, 1, static_cast<unsigned>(rat + 8)},
                 {305, 2, 10, static_cast<unsigned>(rat + 16)}, {320, 3, 1, 5} /* unknown, last */};
  // The four bytes behind the entries stay zero, which says that no further IFD follows.
  f.resize(ifd + 2 + 12 * std::size(e) + 4);
  le16(f, ifd, static_cast<unsigned>(std::size(e)));
  for (size_t i = 0; i < std::size(e); ++i) {
    size_t at = ifd + 2 + 12 * i;
    le16(f, at, e[i].tag); le16(f, at + 2, e[i].type); le32(f, at + 4, e[i].count);
    le32(f, at + 8, e[i].value);
  }
  writeBytes("foreign.tif", f);
  TIFFINFO back;
  TIFFFILE rf;
  ASSERT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("foreign.tif").c_str(), 0), 0);
  EXPECT_EQ(back.width, 1728);
  EXPECT_EQ(back.length, 1);
  EXPECT_EQ(back.xres, 300);
  EXPECT_EQ(back.yres, 150);
  EXPECT_EQ(back.compression, TIFF_CODE_MH);
  EXPECT_STREQ(back.docname, "ABC");
  EXPECT_STREQ(back.software, "Scanner 9");
  Bytes got(4);
  ASSERT_EQ(UL_readtiffdata(ctx_, &rf, got.data(), 4), 0);
  EXPECT_EQ(got, data);
  UL_closetiff(ctx_, &rf);
}

TEST_F(PageFile, BadFilesGiveTheirErrorAndNeverReadPastTheFile) {
  writePage("good.001", kovce::samples::textPage(30), TIFF_CODE_MH);
  const Bytes good = readBytes("good.001");
  // Each call patches a fresh copy of the good file, so one case's damage does not carry over into
  // the next. The bytes overwrite in place and the size stays the same.
  auto withByte = [&](size_t at, std::initializer_list<std::uint8_t> v) {
    Bytes b = good;
    size_t i = at;
    for (auto x : v) b[i++] = x;
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    ULERROR rc;
  };
  // The patches hit the fixed block's known places: byte 4 is the IFD offset, byte 8 the entry
  // count, and 8 + 2 + 48 + 8 = 66 the value of the fifth entry, the compression. The offset
  // patched in for the IFD past the end is 65536, far beyond this small page, while offset 2
  // points back into the header.
  const Case cases[] = {
      {"big-endian", withByte(0, {'M', 'M', 0, 42}), ULERR_NOTTIFF},
      {"not a TIFF", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't'}, ULERR_NOTTIFF},
      {"empty", Bytes{}, ULERR_NOTTIFF},
      {"IFD past the end", withByte(4, {0x00, 0x00, 0x01, 0x00}), ULERR_NOTTIFF},
      {"IFD offset in the header", withByte(4, {0x02, 0, 0, 0}), ULERR_NOTTIFF},
      {"entry count 0", withByte(8, {0, 0}), ULERR_NOTTIFF},
      {"negative entry count", withByte(8, {0xFF, 0xFF}), ULERR_NOTTIFF},
      {"Group 4", withByte(8 + 2 + 12 * 4 + 8, {4, 0}), ULERR_NOTTIFF},
      {"truncated block", Bytes(good.begin(), good.begin() + 100), ULERR_NOTTIFF},
      {"header only", Bytes(good.begin(), good.begin() + 8), ULERR_NOTTIFF},
  };
  for (const auto& c : cases) {
    writeBytes("bad.tif", c.file);
    TIFFINFO back;
    TIFFFILE rf;
    EXPECT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("bad.tif").c_str(), 0), c.rc) << c.what;
    // The structure is not initialised beforehand, so the zero has to come from the failing call
    // itself.
    EXPECT_EQ(rf.file, 0u) << c.what << ": the file is closed on failure";
  }
  // Group 4 keeps its code.
  writeBytes("bad.tif", withByte(8 + 2 + 12 * 4 + 8, {4, 0}));
  TIFFINFO back;
  TIFFFILE rf;
  // The result is not looked at here, as the loop above has already checked this case; what counts
  // is that the code found is left in the structure after the refusal.
  UL_readtiffIFD(ctx_, &rf, &back, path("bad.tif").c_str(), 0);
  EXPECT_EQ(rf.compression, 4);
  // A strip shorter than its byte count reads short: 13920.
  Bytes cut(good.begin(), good.end() - 20);
  writeBytes("short.001", cut);
  // Only the strip lost its last 20 bytes. The block is whole, so opening succeeds and stripbytes
  // still gives the full count; the shortage shows when the data is read.
  ASSERT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("short.001").c_str(), 0), 0);
  Bytes all(static_cast<size_t>(back.stripbytes));
  EXPECT_EQ(UL_readtiffdata(ctx_, &rf, all.data(), static_cast<DWORD>(all.size())), ULERR_READ);
  UL_closetiff(ctx_, &rf);
  // Every prefix of a good file is read without a crash.
  for (size_t n = 0; n < good.size(); n += 7) {
    writeBytes("cut.001", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    ULERROR rc = UL_readtiffIFD(ctx_, &rf, &back, path("cut.001").c_str(), 0);
    if (rc == 0) UL_closetiff(ctx_, &rf);
    else EXPECT_EQ(rf.file, 0u);
  }
  // A missing file.
  EXPECT_EQ(UL_readtiffIFD(ctx_, &rf, &back, path("none.001").c_str(), 0), ULERR_OPENREAD);
}

TEST_F(PageFile, ResetRefusesABlockWithoutMarker) {
  writePage("m.001", kovce::samples::textPage(5), TIFF_CODE_MH);
  Bytes b = readBytes("m.001");
  // Byte 178 is the low half of the marker's tag, so 0xABCD turns into 0xAB00 while everything
  // else in the block stays valid.
  b[8 + 2 + 12 * 14] = 0x00;  // spoil the marker's tag
  writeBytes("m.001", b);
  TIFFINFO ti = info(1728, 5, TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_readtiffIFD(ctx_, &tf, &ti, path("m.001").c_str(), 1), 0);  // general path
  EXPECT_EQ(UL_resettiffheader(ctx_, &ti, &tf), ULERR_NOTTIFF);
  EXPECT_EQ(tf.file, 0u);
  // A refused reset must leave the file as it was, byte for byte, besides closing it.
  EXPECT_EQ(readBytes("m.001"), b);
}

TEST_F(PageFile, CheckFileKinds) {
  writePage("page.001", kovce::samples::textPage(5), TIFF_CODE_MH);
  // With length 0 and no strip data, this is a page that was begun and never filled, which the
  // check reports as incomplete.
  TIFFINFO ti = info(1728, 0, TIFF_CODE_MH);
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path("empty.001").c_str()), 0);
  ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  // A tab, a line end and a byte above 0x7F still count as text, whereas the form feed in the next
  // file gets it refused.
  writeBytes("note.txt", Bytes{'H', 'i', '\t', 0xE9, '\r', '\n'});
  writeBytes("ff.txt", Bytes{'P', 'a', 'g', 'e', '\f', '2'});
  struct Case { const char* name; ULERROR rc; SHORT kind; };
  const Case cases[] = {{"page.001", 0, 1},           {"empty.001", ULERR_INCOMPLETE, 0},
                        {"note.txt", 0, 2},           {"ff.txt", ULERR_OPTION, 0},
                        {"missing.txt", ULERR_OPENREAD, 0}};
  for (const auto& c : cases) {
    // Starting from -1 shows that the call sets the kind itself, to 0 when it fails.
    SHORT kind = -1;
    EXPECT_EQ(UL_checkfile(ctx_, path(c.name).c_str(), &kind), c.rc) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
}

TEST_F(PageFile, GetTiffFillsSizeAndTime) {
  writePage("t.001", kovce::samples::textPage(12), TIFF_CODE_MH);
  TIFFINFO ti;
  ASSERT_EQ(UL_gettiff(ctx_, path("t.001").c_str(), &ti, 0), 0);
  // The size is that of the whole file, header and block included, not just the strip.
  EXPECT_EQ(ti.filesize, static_cast<LONG>(readBytes("t.001").size()));
  // The time's wording is left open and only its length is bounded, to 11 to 24 characters; the 26
  // bytes from offset 264 to the structure's end hold that with its closing zero.
  EXPECT_GT(std::strlen(ti.filetime), 10u);
  EXPECT_LT(std::strlen(ti.filetime), 25u);
  EXPECT_EQ(ti.length, 12);
}

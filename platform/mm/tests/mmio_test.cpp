// The mmio RIFF calls: chunks written with their sizes fixed on ascent and
// padded to even length, and read back by descent, within a parent or not.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>

using kovtest::TempRoot;

namespace {

char kName[] = "C:\\VOICE\\T.WAV";

// Low byte first, as RIFF stores its sizes: le32(32) gives the bytes 20 00 00 00 in hex. The
// braces build the string from a list of four chars, so zero bytes stay in it.
std::string le32(DWORD v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

TEST(Mmio, WritesRiffWithTrueSizesAndPadding) {
  TempRoot root;
  CreateDirectory("C:\\VOICE", nullptr);
  HMMIO h = mmioOpen(kName, nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, 0u);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  fmt.cksize = 4;  // the size we meant to write: 3 bytes follow instead
  ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(h, "abc", 3), 3);
  // Must come before the next chunk is created: the ascent swaps the announced 4 for the 3 bytes
  // written and adds the pad byte, so "data" starts on an even offset.
  ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(fmt.cksize, 3u);
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioWrite(h, "12345678", 8), 8);
  ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
  // The parent goes last, since its size has to cover both finished chunks.
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_INVALHANDLE);

  // The RIFF size is 32: form type 4, "fmt " header 8 with 3 bytes and a pad, "data" header 8 with
  // 8 bytes. The pad counts here but not in the chunk's own size of 3. The explicit length 4 keeps
  // the trailing zero in the string.
  std::string want = "RIFF" + le32(4 + 8 + 4 + 8 + 8) + "WAVE" + "fmt " + le32(3) +
                     std::string("abc\0", 4) + "data" + le32(8) + "12345678";
  EXPECT_EQ(root.read("c/VOICE/T.WAV"), want);
}

TEST(Mmio, DescendsByIdWithinParent) {
  TempRoot root;
  std::string inner = "WAVE" + std::string("junk") + le32(5) + std::string("xxxxx\0", 6) +
                      "fmt " + le32(2) + "ab" + "data" + le32(4) + "wxyz";
  // inner is 40 bytes long, so the parent ends at offset 48, where the outer "data" header begins.
  std::string file = "RIFF" + le32(static_cast<DWORD>(inner.size())) + inner + "data" + le32(2) + "ZZ";
  root.write("c/VOICE/T.WAV", file);

  HMMIO h = mmioOpen(kName, nullptr, MMIO_READ);
  ASSERT_NE(h, 0u);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  // The data offset points at the form type, which the RIFF size includes; the file position is 4
  // bytes further on.
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(mmioSeek(h, 0, 1), 12);  // behind the form type

  MMCKINFO ck{};
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);  // skips junk (odd, padded) and fmt
  EXPECT_EQ(ck.cksize, 4u);
  char buf[8] = {};
  // The chunk's data starts at 44 and ends at 48, so the last four bytes read are the outer
  // chunk's id.
  EXPECT_EQ(mmioRead(h, buf, 8), 8);  // mmioRead is not bounded by the chunk
  EXPECT_EQ(std::string(buf, 4), "wxyz");

  // Within the parent only: the "fmt " chunk lies behind us, the outer
  // "data" chunk outside the parent.
  ASSERT_EQ(mmioSeek(h, 12, 0), 12);
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, 2u);
  // Moves from the data at 34 to 36, leaving only the inner "data" chunk ahead before the parent
  // ends.
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

TEST(Mmio, DamagedAndMissingFiles) {
  TempRoot root;
  MMIOINFO info{};
  // Nothing has been written to the root yet. The handle is just 0 on failure, so the reason comes
  // back through info.
  EXPECT_EQ(mmioOpen(kName, &info, MMIO_READ), 0u);
  EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);

  struct Case { const char* what; std::string bytes; };
  // In the third case, stepping over "fmt " from its data at 20 would lead to 0x80000004, beyond a
  // signed 32-bit offset.
  const Case cases[] = {
      {"empty", ""},
      {"short header", "RIF"},
      {"size beyond the end", "RIFF" + le32(0xFFFFFFF0u) + "WAVE" + "fmt " + le32(0x7FFFFFF0u) + "ab"},
      {"no form type", "RIFF" + le32(4)},
  };
  for (const Case& c : cases) {
    root.write("c/VOICE/T.WAV", c.bytes);
    HMMIO h = mmioOpen(kName, nullptr, MMIO_READ);
    ASSERT_NE(h, 0u) << c.what;
    MMCKINFO riff{};
    // No find flag, so this takes whatever chunk comes next. Either outcome passes, provided a
    // failure is "not found" and a success leads to no "data" chunk.
    MMRESULT r = mmioDescend(h, &riff, nullptr, 0);
    if (r == MMSYSERR_NOERROR) {
      MMCKINFO ck{};
      ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
      EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND) << c.what;
    } else {
      EXPECT_EQ(r, MMIOERR_CHUNKNOTFOUND) << c.what;
    }
    mmioClose(h, 0);
  }
  EXPECT_EQ(mmioRead(12345, nullptr, 1), -1);
  EXPECT_EQ(mmioSeek(12345, 0, 0), -1);
}

}  // namespace

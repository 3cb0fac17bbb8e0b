// The unpacker engine: record, page decoding, blank-line compression and
// scaling of the decoded lines.
#include "lk_unpack.h"

#include "lk_convert.h"
#include "lk_decode.h"

#include <cstring>
#include <new>

namespace lark {

// Turns one stored page back into scan lines and hands them to an output procedure. CreateUnpacker
// builds the record that holds the code trees, buffers and settings, and it has to succeed before
// anything else is called. UnpackPage then drives the work: ReadPageData fills the read buffer,
// DecodeByte walks its bits through the trees, AtCode paints runs into LineBuffer, and AtEol
// passes a finished line through EndLine and EmitUnpackedLine to OutputProc. A negative code from
// any of these steps travels back up and ends the page. Buffers and counters live in the record,
// so it serves one page at a time.
int CreateUnpacker(UnpackerRec*& rec, void* owner, UnpackOutputProc outputProc) {
  rec = new (std::nothrow) UnpackerRec;
  if (!rec) return ecOutOfMemory;
  rec->WhiteTree = new (std::nothrow) DecodeNode[kDecodeNodes];
  rec->BlackTree = new (std::nothrow) DecodeNode[kDecodeNodes];
  rec->LineBuffer = new (std::nothrow) std::uint8_t[kUnpackLineBytes]();
  rec->SpareBuffer = new (std::nothrow) std::uint8_t[kUnpackLineBytes]();
  rec->ReadBuffer = new (std::nothrow) std::uint8_t[kMaxRecordBytes];
  // The pointers start as null in the record, so FreeUnpacker can release a half-built set, and it
  // leaves rec null for the caller.
  if (!rec->WhiteTree || !rec->BlackTree || !rec->LineBuffer || !rec->SpareBuffer || !rec->ReadBuffer) {
    FreeUnpacker(rec);
    return ecOutOfMemory;
  }
  rec->Owner = owner;
  rec->OutputProc = outputProc;
  BuildDecodeTrees(rec->WhiteTree, rec->BlackTree);
  return ecOK;
}

// Nulls the caller's pointer, so a second call does nothing. Bitmap and KeptBits are not released
// here; they belong to whoever asked for the page.
void FreeUnpacker(UnpackerRec*& rec) {
  if (!rec) return;
  delete[] rec->WhiteTree;
  delete[] rec->BlackTree;
  delete[] rec->LineBuffer;
  delete[] rec->SpareBuffer;
  delete[] rec->ReadBuffer;
  delete rec;
  rec = nullptr;
}

// Double height and half width exclude each other. A request for both is ignored; a request for
// one replaces the other. With flags 3 (yield and double height) and bits 4, the sum 7 holds both,
// so the result is (3 & ~6) | 4 = 5.
void SetUnpackFlags(UnpackerRec& rec, std::uint16_t bits) {
  if ((bits & ufDoubleHeight) && (bits & ufHalfWidth)) return;
  std::uint16_t f = static_cast<std::uint16_t>(rec.UnpackFlags | bits);
  if ((f & ufDoubleHeight) && (f & ufHalfWidth)) f = static_cast<std::uint16_t>((rec.UnpackFlags & ~6) | bits);
  rec.UnpackFlags = f;
}

void ClearUnpackFlags(UnpackerRec& rec, std::uint16_t bits) {
  rec.UnpackFlags = static_cast<std::uint16_t>(rec.UnpackFlags & ~bits);
}

void SetUnpackStatusProc(UnpackerRec& rec, UnpackStatusProc proc) { rec.StatusProc = proc; }

// A run of at least `from` blank lines shrinks to `to` lines, so `to` may not be larger.
// Compression works only with both values non-zero; 0 and 0 switch it off.
int SetWhitespace(UnpackerRec& rec, int from, int to) {
  if (from < to || (from == 0 && to != 0)) return ecBadArgument;
  rec.WhitespaceFrom = from;
  rec.WhitespaceTo = to;
  return ecOK;
}

void SetUnpackScale(UnpackerRec& rec, int horizMult, int horizDiv, int vertMult, int vertDiv) {
  rec.HorizMult = horizMult;
  rec.HorizDiv = horizDiv;
  rec.VertMult = vertMult;
  rec.VertDiv = vertDiv;
}

// The call inside has two arguments and so picks the plain file reader, not this overload.
int ReadLkfHeader(UnpackerRec&, const std::string& fileName, TLkfFileHeader& out) {
  return ReadLkfHeader(fileName, out);
}

int ReadLkfPageHeader(UnpackerRec&, const std::string& fileName, int pageNum, TLkfPageHeader& out) {
  return ReadLkfPageHeader(fileName, pageNum, out);
}

namespace {

// ---- passing lines on ----------------------------------------------------------
int EmitUnpackedLine(UnpackerRec& rec, std::uint8_t* line, int len) {
  // Counts decoded lines, not calls: a doubled line adds one, and blank lines dropped by
  // compression add none.
  rec.LinesDone += 1;
  if (rec.Invert)
    for (int i = 0; i < len; ++i) line[i] = static_cast<std::uint8_t>(~line[i]);
  const int page = rec.PageNum;
  // High-resolution pages leave here, so neither double height nor half width touches them.
  if (rec.PageHeader.PageFlags & pfHighRes) return rec.OutputProc(rec, upLine, line, page, len);
  if (rec.UnpackFlags & ufDoubleHeight) {
    int r = rec.OutputProc(rec, upLine, line, page, len);
    return r < 0 ? r : rec.OutputProc(rec, upLine, line, page, len);
  }
  if (rec.UnpackFlags & ufHalfWidth) {
    // Two neighbouring pixels make one, black when either is black.
    std::uint8_t* half = rec.SpareBuffer;
    // Starts from white in the current polarity; the loop below then settles the first len / 2
    // bytes.
    std::memset(half, rec.Invert ? 0xFF : 0, kUnpackLineBytes);
    for (int x = 0; x < len * 8; x += 2) {
      bool a = line[x >> 3] & (0x80 >> (x & 7)), b = line[(x + 1) >> 3] & (0x80 >> ((x + 1) & 7));
      // When inverted, a 0 bit is black, so the pair is black unless both bits are 1. Pixels 6 and
      // 7 of the line become pixel 3 of the result.
      bool black = rec.Invert ? !(a && b) : (a || b);
      int h = x / 2;
      std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (h & 7));
      if (black != rec.Invert) half[h >> 3] |= m;
      else half[h >> 3] &= static_cast<std::uint8_t>(~m);
    }
    return rec.OutputProc(rec, upLine, half, page, len / 2);
  }
  return rec.OutputProc(rec, upLine, line, page, len);
}

// Sends length 0, so inversion leaves LineBuffer alone. That matters because EndLine calls this
// while the next black line is already waiting there.
int EmitBlankLines(UnpackerRec& rec, int n) {
  for (int i = 0; i < n; ++i) {
    int r = EmitUnpackedLine(rec, rec.LineBuffer, 0);
    if (r < 0) return r;
  }
  return ecOK;
}

bool Compressing(const UnpackerRec& rec) { return rec.WhitespaceFrom != 0 && rec.WhitespaceTo != 0; }

// Blank lines are held back as a count until a black line arrives. With from 10 and to 3, a run of
// 12 comes out as 3 lines and a run of 9 as 9. The test for black relies on 1 meaning black, which
// holds because inversion happens later, in EmitUnpackedLine.
int EndLine(UnpackerRec& rec, int len) {
  if (Compressing(rec)) {
    bool black = false;
    for (int i = 0; i < len && !black; ++i) black = rec.LineBuffer[i] != 0;
    if (!black) {
      rec.BlankRun += 1;
      return ecOK;
    }
    int r = EmitBlankLines(rec, rec.BlankRun >= rec.WhitespaceFrom ? rec.WhitespaceTo : rec.BlankRun);
    rec.BlankRun = 0;
    if (r < 0) return r;
  }
  return EmitUnpackedLine(rec, rec.LineBuffer, len);
}

// ---- decoding ------------------------------------------------------------------
struct DecodeState {
  const DecodeNode* tree;
  int node = 0;
  bool white = true;
  bool skipOnes = false;
  bool sawEol = false;
  bool lineHasCode = false;
  int eolsInRow = 0;
  int pos = 0;  // pixels decoded on this line
};

// Each line starts white. sawEol and eolsInRow are kept, since they span lines.
void ClearLine(UnpackerRec& rec, DecodeState& s) {
  std::memset(rec.LineBuffer, 0, kUnpackLineBytes);
  s.pos = 0;
  s.white = true;
  s.tree = rec.WhiteTree;
  s.lineHasCode = false;
}

void PutRunBits(UnpackerRec& rec, DecodeState& s, int run) {
  // A run that would pass pixel 4096 is dropped whole and the position stays put, which keeps
  // writes inside LineBuffer.
  if (s.pos + run > kUnpackLineBytes * 8) return;
  // White runs only move the position, as ClearLine has zeroed the buffer. A black run of 6 from
  // pixel 5 sets 0x07 in byte 0 and 0xE0 in byte 1.
  if (!s.white)
    for (int x = s.pos; x < s.pos + run; ++x) rec.LineBuffer[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  s.pos += run;
  rec.LineOfs = s.pos / 8;
  rec.LineBit = s.pos % 8;
}

int AtEol(UnpackerRec& rec, DecodeState& s) {
  int r = ecOK;
  // Lines of any other width are discarded as damaged. 1728 pixels give 216 bytes, 2048 give 256.
  if (s.lineHasCode && (s.pos == 1728 || s.pos == 2048)) r = EndLine(rec, s.pos / 8);
  s.sawEol = true;
  s.eolsInRow += 1;
  ClearLine(rec, s);
  return r;
}

void AtCode(UnpackerRec& rec, DecodeState& s, int run) {
  // Codes ahead of the first EOL are ignored, because the start of a line is not known yet.
  if (!s.sawEol) return;
  PutRunBits(rec, s, run);
  s.lineHasCode = true;
  // Runs of 64 and more are make-up codes, and a terminating code of the same colour follows them.
  // A black run of 70 arrives as 64 and then 6, and the colour changes after the 6.
  if (run < 64) {
    s.white = !s.white;
    s.tree = s.white ? rec.WhiteTree : rec.BlackTree;
  }
  s.eolsInRow = 0;
}

// Walks one byte's bits from bit 0; true when the page ended (three EOLs).
bool DecodeByte(UnpackerRec& rec, DecodeState& s, std::uint8_t byte, int& result) {
  for (int b = 0; b < 8; ++b) {
    int bit = (byte >> b) & 1;
    // After a bad code, ones are skipped; the first zero is then walked as the start of a new
    // code.
    if (s.skipOnes) {
      if (bit) continue;
      s.skipOnes = false;
    }
    std::int16_t next = s.tree[s.node].Next[bit];
    if (next == kNoNode) {
      rec.BadCodes += 1;
      s.node = 0;
      s.skipOnes = true;
      continue;
    }
    s.node = next;
    std::int16_t v = s.tree[next].Value;
    if (v == kInner) continue;
    s.node = 0;
    if (v == kEol) {
      if ((result = AtEol(rec, s)) < 0) return true;
      // AtCode resets the count, so these are three EOLs with no code between them; the one
      // closing the last line counts as the first.
      if (s.eolsInRow >= 3) return true;
    } else {
      AtCode(rec, s, v);
    }
  }
  return false;
}

// Fills the read buffer with the page's next data; 0 bytes means the page's
// data is complete.
int ReadPageData(UnpackerRec& rec, HANDLE h, bool lengthWords, int& got) {
  got = 0;
  if (lengthWords) {
    std::uint8_t cnt[2];
    int r = ReadExact(h, cnt, 2, ecReadPastEnd);
    if (r < 0) return r;
    std::uint32_t n = Le16Of(cnt);
    std::uint32_t keep = n > kMaxRecordBytes ? kMaxRecordBytes : n;
    if ((r = ReadExact(h, rec.ReadBuffer, keep, ecReadPastEnd)) < 0) return r;
    // A record longer than the buffer: its rest is skipped, not read as counts.
    if (n > keep) {
      std::uint8_t skip[256];
      for (std::uint32_t left = n - keep; left > 0;) {
        std::uint32_t k = left > sizeof skip ? sizeof skip : left;
        if ((r = ReadExact(h, skip, k, ecReadPastEnd)) < 0) return r;
        left -= k;
      }
    }
    // Counts the whole record with its two length bytes, including any part that was skipped.
    rec.BytesUnpacked += n + 2;
    got = static_cast<int>(keep);
    return ecOK;
  }
  std::uint32_t want = kMaxRecordBytes;
  if (rec.PageHeader.PageDataLength != 0) {
    // A page length of 0 means unknown. Otherwise the last read is cut short so it stays within
    // this page's data.
    if (rec.BytesUnpacked >= rec.PageHeader.PageDataLength) return ecOK;
    std::uint32_t left = rec.PageHeader.PageDataLength - rec.BytesUnpacked;
    if (left < want) want = left;
  }
  int n = ReadSome(h, rec.ReadBuffer, want);
  if (n < 0) return n;
  if (n == 0) return ecFaxBadFormat;
  rec.BytesUnpacked += static_cast<std::uint32_t>(n);
  got = n;
  return ecOK;
}

// Runs once for nearly every decoded byte while BytesUnpacked moves by whole reads, so the
// procedure sees equal counts in a row and should be quick. The count is capped at the total.
void ReportStatus(UnpackerRec& rec, const std::string& fileName) {
  if (!rec.StatusProc) return;
  std::uint32_t done = rec.BytesUnpacked > rec.BytesToUnpack ? rec.BytesToUnpack : rec.BytesUnpacked;
  rec.StatusProc(rec, fileName, rec.PageNum, done, rec.BytesToUnpack);
}

int DecodePage(UnpackerRec& rec, HANDLE h, const std::string& fileName) {
  const bool lengthWords = rec.PageHeader.PageFlags & pfLengthWords;
  DecodeState s;
  ClearLine(rec, s);
  int lastPumped = -1;
  for (;;) {
    int got = 0;
    int r = ReadPageData(rec, h, lengthWords, got);
    if (r < 0) return r;
    // An empty record is legal with length words; such a page ends by its EOLs or by a read error.
    if (got == 0 && !lengthWords) return ecOK;
    for (int i = 0; i < got; ++i) {
      int result = ecOK;
      bool done = DecodeByte(rec, s, rec.ReadBuffer[i], result);
      if (result < 0) return result;
      if (done) return ecOK;
      if (rec.UnpackFlags & ufAbort) return ecUnpackAbort;
      if ((rec.UnpackFlags & ufYield) && rec.LinesDone % 16 == 0 && rec.LinesDone != lastPumped) {
        lastPumped = rec.LinesDone;
        if ((r = PumpOneMessage()) < 0) return r;
      }
      ReportStatus(rec, fileName);
    }
  }
}

}  // namespace

// Low byte first: 0x34, 0x12 gives 0x1234.
std::uint32_t Le16Of(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }

int UnpackPage(UnpackerRec& rec, const std::string& fileName, int pageNum) {
  rec.LinesDone = 0;
  rec.BlankRun = 0;
  rec.PageNum = pageNum;
  HANDLE h;
  int r = OpenForRead(fileName, h);
  if (r < 0) return r;
  // The page header must be in the record before upPageStart goes out, because BitmapLine takes
  // its row width from PageFlags.
  r = SeekLkfPage(h, pageNum, rec.FileHeader, rec.PageHeader);
  if (r >= 0) {
    rec.BytesUnpacked = 0;
    r = rec.OutputProc(rec, upPageStart, rec.LineBuffer, pageNum, 0);
  }
  if (r >= 0) r = DecodePage(rec, h, fileName);
  if (r >= 0 && Compressing(rec) && rec.WhitespaceFrom != rec.WhitespaceTo)
    r = EmitBlankLines(rec, rec.BlankRun >= rec.WhitespaceFrom ? rec.WhitespaceTo : rec.BlankRun);
  if (r >= 0) r = rec.OutputProc(rec, upPageEnd, rec.LineBuffer, pageNum, 0);
  ReportStatus(rec, fileName);
  CloseHandle(h);
  return r;
}

}  // namespace lark

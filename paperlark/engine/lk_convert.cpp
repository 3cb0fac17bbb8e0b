// Converter engine: record, bit writer, line coder, conversion loop and the
// buffered LKF writer.
#include "lk_convert.h"

#include "lk_readers.h"
#include "lk_t4.h"

#include <cstring>
#include <new>

namespace lark {

// Turns raw scan lines into Modified Huffman coded pages and stores them as an LKF file.
// RunConversion opens the source and, page by page, fetches a line, codes it into CodedBuffer and
// hands it to the output routine until the source reports the end. The stages share one record, so
// a coded line must be consumed before the next coding call overwrites the buffer. ConvertToLkf
// wraps this loop: it writes provisional headers, lets the lines pass through the output buffer,
// and seeks back to fill in what is known only afterwards, such as page lengths and the page
// count.
struct OutBuffer {
  int Fill = 0;
  std::uint8_t Data[kCvtBufferSize];
  HANDLE File = INVALID_HANDLE_VALUE;
  std::uint32_t FilePos = 0;  // position of the file (without the buffered bytes)
};

// ---- record --------------------------------------------------------------
int CreateConverter(ConverterRec*& rec, void* readerData, GetLineProc getLine, OpenSourceProc openSource,
                    CloseSourceProc closeSource, const std::string& defaultExt) {
  rec = new (std::nothrow) ConverterRec;
  if (!rec) return ecOutOfMemory;
  rec->CodedBuffer = new (std::nothrow) std::uint8_t[kCvtBufferSize]();
  rec->LineBuffer = new (std::nothrow) std::uint8_t[kCvtBufferSize]();
  if (!rec->CodedBuffer || !rec->LineBuffer) {
    // FreeConverter copes with a half-built record, since delete[] accepts a null pointer, and it
    // resets the caller's pointer to null.
    FreeConverter(rec);
    return ecOutOfMemory;
  }
  rec->ReaderData = readerData;
  rec->GetLine = getLine;
  rec->OpenSource = openSource;
  rec->CloseSource = closeSource;
  rec->DefaultExt = defaultExt.substr(0, 3);
  return ecOK;
}

void FreeConverter(ConverterRec*& rec) {
  if (!rec) return;
  delete[] rec->CodedBuffer;
  delete[] rec->LineBuffer;
  delete rec;
  rec = nullptr;
}

void SetConverterOwner(ConverterRec& rec, void* owner) { rec.Owner = owner; }
void AddConverterFlags(ConverterRec& rec, std::uint16_t bits) { rec.Flags = static_cast<std::uint16_t>(rec.Flags | bits); }
void ClearConverterFlags(ConverterRec& rec, std::uint16_t bits) { rec.Flags = static_cast<std::uint16_t>(rec.Flags & ~bits); }
void SetConverterMargins(ConverterRec& rec, int left, int top) {
  rec.LeftMargin = left < 0 ? 0 : left;
  rec.TopMargin = top < 0 ? 0 : top;
}
void SetConverterHighRes(ConverterRec& rec, bool high) { rec.HighRes = high; }
void SetConverterWidth(ConverterRec& rec, int code) { rec.Width = code == 2 ? 2048 : 1728; }
void SetConverterStation(ConverterRec& rec, const std::string& station) { rec.StationID = station.substr(0, 20); }
void SetConverterStatusProc(ConverterRec& rec, CvtStatusProc proc) {
  // A null procedure is ignored, so a callback that has been set cannot be taken off this way.
  if (!proc) return;
  rec.StatusProc = proc;
  rec.StatusWnd = 0;
}

// ---- coding --------------------------------------------------------------
void PutBits(ConverterRec& rec, std::uint32_t code, int len) {
  std::uint8_t* p = rec.CodedBuffer + rec.ByteOfs;
  // Bits are filled from the low end: bit 0 of code lands at bit BitOfs. With BitOfs 5 and a
  // length of 6, bits 5 to 7 of this byte and 0 to 2 of the next are used; 11 / 8 moves ByteOfs by
  // 1 and BitOfs becomes 3. code must have no bits set at or above len, because the next call ORs
  // onto them. Three bytes hold up to 17 bits at any offset.
  std::uint32_t v = code << rec.BitOfs;
  if (rec.BitOfs == 0) p[0] = 0;
  p[0] = static_cast<std::uint8_t>(p[0] | (v & 0xFF));
  // The bytes behind the next free bit hold nothing of this line yet.
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = 0;
  rec.ByteOfs += (rec.BitOfs + len) / 8;
  rec.BitOfs = (rec.BitOfs + len) % 8;
}

// A run of 200 becomes a make-up code for 192 and a terminating code for 8. Exact multiples of 64
// still get the terminating code for 0, because a make-up code alone does not end a run.
void PutRun(ConverterRec& rec, int run, bool white) {
  const FaxCodeTables& t = FaxCodes();
  if (run >= 64) {
    const FaxCode& m = MakeupCode(t, run, white);
    PutBits(rec, m.code, m.len);
    run %= 64;
  }
  const FaxCode& c = white ? t.whiteTerm[run] : t.blackTerm[run];
  PutBits(rec, c.code, c.len);
}

namespace {

void ResetWriter(ConverterRec& rec) {
  rec.ByteOfs = 0;
  rec.BitOfs = 0;
  std::memset(rec.CodedBuffer, 0, 4);
}

// First pixel at or after p (below limit) whose colour is not `black`.
int NextChange(const std::uint8_t* d, int p, int limit, bool black) {
  const std::uint8_t same = black ? 0xFF : 0x00;
  while (p < limit) {
    // A byte entirely of the current colour is skipped at once if p is on a byte boundary and its
    // eight pixels lie below limit. For the bytes FF F0, searched from 0 for the end of black with
    // limit 16, the first byte is skipped and the result is 12.
    if ((p & 7) == 0 && p + 8 <= limit && d[p >> 3] == same) {
      p += 8;
      continue;
    }
    bool bit = (d[p >> 3] & (0x80 >> (p & 7))) != 0;
    if (bit != black) return p;
    ++p;
  }
  return limit;
}

// Runs of one coded line: the margin, the raw pixels (doubled when asked),
// cut at the line width and filled up with white, so the runs always add
// up to exactly the width.
class RunCoder {
 public:
  RunCoder(ConverterRec& rec) : rec_(rec), width_(rec.Width) {}
  void Add(bool white, int n) {
    // pos_ counts pixels already written and run_ those still pending, so n is cut to what the
    // line has left. Flush moves run_ into pos_, which does not change that room.
    if (n > width_ - pos_ - run_) n = width_ - pos_ - run_;
    if (n <= 0) return;
    if (white == white_) {
      run_ += n;
      return;
    }
    Flush();
    white_ = white;
    run_ = n;
  }
  void Finish() {
    // A full width of white is cut to the remainder: after a margin of 50 and 100 black pixels in
    // a line of 1728, it adds 1578. On a full line it adds nothing and the pending run is written
    // as it stands.
    Add(true, width_);
    PutRun(rec_, run_, white_);
  }
  void StartWithMargin(int margin, bool firstBlack) {
    run_ = margin;
    // A line that starts black still opens with a white run (of 0 at no margin).
    if (firstBlack) Flush(), white_ = false, run_ = 0;
  }

 private:
  void Flush() {
    PutRun(rec_, run_, white_);
    pos_ += run_;
  }
  ConverterRec& rec_;
  int width_;
  int pos_ = 0;
  bool white_ = true;
  int run_ = 0;
};

void CodeRuns(ConverterRec& rec, const std::uint8_t* raw) {
  int margin = rec.LeftMargin > rec.Width ? rec.Width : rec.LeftMargin;
  int scale = rec.DoubleWidth ? 2 : 1;
  // Source pixels needed, rounded up when doubling. A width of 1728 with a margin of 51 leaves
  // 1677, so 839 pixels are read, and RunCoder cuts the resulting 1678 to 1677.
  int limit = (rec.Width - margin + scale - 1) / scale;
  RunCoder coder(rec);
  bool black = (raw[0] & 0x80) != 0;
  coder.StartWithMargin(margin, black && limit > 0);
  for (int p = 0; p < limit;) {
    int q = NextChange(raw, p, limit, black);
    coder.Add(!black, (q - p) * scale);
    p = q;
    black = !black;
  }
  coder.Finish();
}

bool AllWhite(const std::uint8_t* raw, int bytes) {
  for (int i = 0; i < bytes; ++i)
    if (raw[i]) return false;
  return true;
}

}  // namespace

void CodeLine(ConverterRec& rec, const std::uint8_t* rawLine) {
  ResetWriter(rec);
  const FaxCodeTables& t = FaxCodes();
  PutBits(rec, t.eol16.code, t.eol16.len);
  // A blank line skips the run search; CodeRuns would produce the same single white run.
  if (AllWhite(rawLine, rec.Width / 8))
    PutRun(rec, rec.Width, true);
  else
    CodeRuns(rec, rawLine);
  // Covers the last, partly filled byte and one zero byte behind it, which PutBits has already
  // cleared. Codes that end at byte 10, bit 3 give a length of 12.
  rec.ByteOfs += 2;
}

// The codes add up to 16 + 7 * 12 = 100 bits, or 12 bytes and 4 bits. They are built in
// CodedBuffer, so a line still held there is lost.
void BuildPageEnd(ConverterRec& rec, std::uint8_t* dest, int& len) {
  ResetWriter(rec);
  const FaxCodeTables& t = FaxCodes();
  PutBits(rec, t.eol16.code, t.eol16.len);
  for (int i = 0; i < 7; ++i) PutBits(rec, t.eol12.code, t.eol12.len);
  len = rec.ByteOfs;  // 12: the last four bits are not kept
  std::memcpy(dest, rec.CodedBuffer, static_cast<size_t>(len));
}

// A top-margin line: 12-bit EOL, a full white run, padded to the byte
// boundary and one more zero byte when the bits end on one.
static int CodeBlankLine(ConverterRec& rec) {
  ResetWriter(rec);
  const FaxCodeTables& t = FaxCodes();
  PutBits(rec, t.eol12.code, t.eol12.len);
  PutRun(rec, rec.Width, true);
  return rec.ByteOfs + 1;
}

// ---- names -----------------------------------------------------------------
bool HasExtension(const std::string& name) {
  // A dot in a folder name does not count: C:\A.B\PAGE has no extension, because its last
  // delimiter follows its last dot.
  size_t delim = name.find_last_of("\\:/");
  size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (delim == std::string::npos || dot > delim);
}

std::string ForceExtension(const std::string& name, const std::string& ext) {
  std::string base = name;
  if (HasExtension(base)) base.erase(base.find_last_of('.'));
  return base + "." + ext;
}

// ---- conversion loop ---------------------------------------------------------
int PumpOneMessage() {
  MSG msg;
  if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return ecOK;
  if (msg.message == WM_QUIT) {
    // Posted again so that the application's own message loop still receives the quit request once
    // the conversion has stopped.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return ecGotQuitMsg;
  }
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return ecOK;
}

namespace {

bool StatusAbort(ConverterRec& rec, int flags) {
  return rec.StatusProc && rec.StatusProc(rec, flags, rec.BytesRead, rec.BytesToRead);
}

int ReadSourceLine(ConverterRec& rec, bool& eop, bool& more) {
  // Cleared to white first, so a reader that fills less than the width leaves no pixels of the
  // previous line behind.
  std::memset(rec.LineBuffer, 0, static_cast<size_t>(rec.Width / 8));
  rec.CurrLine += 1;
  int len = 0;
  int r = rec.GetLine(rec, rec.LineBuffer, len, eop, more);
  if (r == 0 && StatusAbort(rec, csLineRead)) return ecConvertAbort;
  return r;
}

int ConvertPage(ConverterRec& rec, OutputLineProc out, bool& more) {
  rec.CurrPage += 1;
  rec.CurrLine = 0;
  ResetWriter(rec);
  int r;
  for (int i = 0; i < rec.TopMargin; ++i) {
    int n = CodeBlankLine(rec);
    if ((r = out(rec, rec.CodedBuffer, n, false, false)) < 0) return r;
  }
  bool eop = false;
  more = false;
  if ((r = ReadSourceLine(rec, eop, more)) < 0) return r;
  while (!eop) {
    if (!rec.HalfHeight || (rec.CurrLine & 1)) {
      CodeLine(rec, rec.LineBuffer);
      if ((r = out(rec, rec.CodedBuffer, rec.ByteOfs, false, false)) < 0) return r;
    }
    if ((r = ReadSourceLine(rec, eop, more)) < 0) return r;
    if ((rec.Flags & coYield) && (rec.Flags & coYieldOften) && rec.CurrLine % 16 == 0 &&
        (r = PumpOneMessage()) < 0)
      return r;
  }
  // The page end carries no data, only the flags; WriteLkfLine builds the end block itself.
  if ((r = out(rec, rec.CodedBuffer, 0, true, more)) < 0) return r;
  if ((rec.Flags & coYield) && (r = PumpOneMessage()) < 0) return r;
  return ecOK;
}

}  // namespace

int RunConversion(ConverterRec& rec, const std::string& fileName, OutputLineProc outputLine) {
  rec.CurrPage = 0;
  rec.CurrLine = 0;
  rec.BytesRead = 0;
  rec.InFileName = fileName.empty() || HasExtension(fileName) ? fileName : fileName + "." + rec.DefaultExt;
  if (StatusAbort(rec, csStarting)) return ecConvertAbort;
  int result = rec.OpenSource ? rec.OpenSource(rec, rec.InFileName) : 0;
  if (result < 0) {
    DeleteDitherTempFile();
    return result;
  }
  bool more = true;
  while (more && result >= 0) result = ConvertPage(rec, outputLine, more);
  // The answer is ignored, as there is nothing left to abort. The source is then closed before its
  // temporary copy is deleted, since an open file can block the deletion.
  StatusAbort(rec, csEnding);
  if (rec.CloseSource) rec.CloseSource(rec);
  DeleteDitherTempFile();
  return result < 0 ? result : ecOK;
}

// ---- buffered LKF output ------------------------------------------------------
namespace {

int FlushOut(OutBuffer& o) {
  if (o.Fill == 0) return ecOK;
  DWORD done = 0;
  if (!WriteFile(o.File, o.Data, static_cast<DWORD>(o.Fill), &done, nullptr)) return LastIoError();
  if (done != static_cast<DWORD>(o.Fill)) return -101;  // disk full
  o.FilePos += static_cast<std::uint32_t>(o.Fill);
  o.Fill = 0;
  return ecOK;
}

int WriteOut(OutBuffer& o, const std::uint8_t* p, int n) {
  // The limit is one below the buffer size, so a successful call never leaves the buffer full.
  // With Fill at 4000 and n = 300, 96 bytes complete the buffer, it is flushed, and the other 204
  // start the next one.
  if (o.Fill + n <= kCvtBufferSize - 1) {
    std::memcpy(o.Data + o.Fill, p, static_cast<size_t>(n));
    o.Fill += n;
    return ecOK;
  }
  int top = kCvtBufferSize - o.Fill;
  std::memcpy(o.Data + o.Fill, p, static_cast<size_t>(top));
  o.Fill = kCvtBufferSize;
  int r = FlushOut(o);
  if (r < 0) return r;
  p += top;
  n -= top;
  while (n >= kCvtBufferSize) {
    std::memcpy(o.Data, p, kCvtBufferSize);
    o.Fill = kCvtBufferSize;
    if ((r = FlushOut(o)) < 0) return r;
    p += kCvtBufferSize;
    n -= kCvtBufferSize;
  }
  std::memcpy(o.Data, p, static_cast<size_t>(n));
  o.Fill = n;
  return ecOK;
}

std::uint32_t OutPos(const OutBuffer& o) { return o.FilePos + static_cast<std::uint32_t>(o.Fill); }

int SeekOut(OutBuffer& o, std::uint32_t pos) {
  // Buffered bytes belong at the old position and must reach the file before the pointer moves.
  int r = FlushOut(o);
  if (r < 0) return r;
  if ((r = SeekTo(o.File, pos)) < 0) return r;
  o.FilePos = pos;
  return ecOK;
}

// Writes bytes at an earlier position and comes back.
int RewriteAt(OutBuffer& o, std::uint32_t pos, const std::uint8_t* p, int n) {
  // This is the logical end, buffered bytes included. The second SeekOut flushes the replacement
  // bytes before it returns there, so they land at pos and not at the end.
  std::uint32_t back = OutPos(o);
  int r = SeekOut(o, pos);
  if (r >= 0) r = WriteOut(o, p, n);
  if (r >= 0) r = SeekOut(o, back);
  return r;
}

int WriteRecord(ConverterRec& rec, const std::uint8_t* data, int len) {
  // The length precedes the data as 16 bits, low byte first: 300 is stored as 2C 01.
  // PageDataLength counts these two bytes as well.
  std::uint8_t count[2] = {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8)};
  int r = WriteOut(*rec.OutFile, count, 2);
  if (r >= 0) r = WriteOut(*rec.OutFile, data, len);
  rec.PageHeader.PageDataLength += static_cast<std::uint32_t>(len) + 2;
  return r;
}

int StartPage(ConverterRec& rec) {
  rec.PageHeader = TLkfPageHeader{};
  rec.PageHeader.PageFlags = static_cast<std::uint16_t>(pfLengthWords | (rec.HighRes ? pfHighRes : 0) |
                                                        (rec.Width == 2048 ? pfWide : 0));
  // The header written now is provisional; its position is kept so that WriteLkfLine can overwrite
  // it when the page's length is known.
  rec.PageHeaderPos = OutPos(*rec.OutFile);
  std::uint8_t raw[kLkfPageHeaderSize];
  PackPageHeader(rec.PageHeader, raw);
  rec.LastHeaderPage = rec.CurrPage;
  return WriteOut(*rec.OutFile, raw, sizeof raw);
}

}  // namespace

int WriteLkfLine(ConverterRec& rec, const std::uint8_t* data, int len, bool endOfPage, bool) {
  int r;
  // A page that ends before its first line still gets its header.
  if (rec.LastHeaderPage != rec.CurrPage && (r = StartPage(rec)) < 0) return r;
  if (!endOfPage) return WriteRecord(rec, data, len);
  std::uint8_t end[16];
  int n = 0;
  BuildPageEnd(rec, end, n);
  // The end block is a record like a coded line and counts towards PageDataLength, so it has to be
  // written before the header is packed again.
  if ((r = WriteRecord(rec, end, n)) < 0) return r;
  rec.FileHeader.PageCount = static_cast<std::uint16_t>(rec.FileHeader.PageCount + 1);
  std::uint8_t raw[kLkfPageHeaderSize];
  PackPageHeader(rec.PageHeader, raw);
  return RewriteAt(*rec.OutFile, rec.PageHeaderPos, raw, sizeof raw);
}

namespace {

std::string OutputName(const std::string& in, const std::string& out) {
  if (!out.empty()) return HasExtension(out) ? out : out + ".LKF";
  size_t delim = in.find_last_of("\\:");
  std::string folder = delim == std::string::npos ? std::string() : in.substr(0, delim + 1);
  std::string name = delim == std::string::npos ? in : in.substr(delim + 1);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + ForceExtension(name, "LKF");
}

int CreateLkfFile(ConverterRec& rec) {
  rec.FileHeader = TLkfFileHeader{};
  SetLkfMagic(rec.FileHeader);
  rec.FileHeader.FirstPageOffset = kLkfHeaderSize;
  rec.PageHeader = TLkfPageHeader{};
  // ConvertPage numbers pages from 1, so 0 makes the first output call start a page header.
  rec.LastHeaderPage = 0;
  rec.OutFile = new (std::nothrow) OutBuffer;
  if (!rec.OutFile) return ecOutOfMemory;
  rec.OutFile->File = CreateFile(rec.OutFileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, 0);
  if (rec.OutFile->File == INVALID_HANDLE_VALUE) return LastIoError();
  std::uint8_t raw[kLkfHeaderSize];
  PackFileHeader(rec.FileHeader, raw);
  return WriteOut(*rec.OutFile, raw, sizeof raw);
}

int FinishLkfHeader(ConverterRec& rec) {
  SetStationText(rec.FileHeader, rec.StationID);
  SYSTEMTIME now;
  GetLocalTime(&now);
  rec.FileHeader.FaxStamp = DosStamp(now);
  std::uint8_t raw[kLkfHeaderSize];
  PackFileHeader(rec.FileHeader, raw);
  int r = RewriteAt(*rec.OutFile, 0, raw, sizeof raw);
  return r < 0 ? r : FlushOut(*rec.OutFile);
}

// Closes the output; on failure (or a failed close) the file is erased.
int CloseLkfFile(ConverterRec& rec, int result) {
  if (!rec.OutFile) return result;
  // If the file could not be opened, nothing is deleted, and a file already there under that name
  // is left alone.
  if (rec.OutFile->File != INVALID_HANDLE_VALUE) {
    if (!CloseHandle(rec.OutFile->File) && result >= 0) result = LastIoError();
    if (result < 0) DeleteFile(rec.OutFileName.c_str());
  }
  delete rec.OutFile;
  rec.OutFile = nullptr;
  return result;
}

}  // namespace

int ConvertToLkf(ConverterRec& rec, const std::string& inFileName, const std::string& outFileName) {
  rec.OutFileName = OutputName(inFileName, outFileName);
  int r = CreateLkfFile(rec);
  if (r >= 0) r = RunConversion(rec, inFileName, WriteLkfLine);
  if (r >= 0) r = FinishLkfHeader(rec);
  // Runs after a failure too, to release the buffer and handle, and passes an earlier error
  // through unchanged.
  return CloseLkfFile(rec, r);
}

}  // namespace lark

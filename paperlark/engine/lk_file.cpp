// LKF headers field by field (little-endian), page lookup and file helpers.
#include "lk_file.h"

#include <cstring>

namespace lark {
namespace {

// Reads and writes LKF headers and finds pages in a file. Headers are packed byte by byte at fixed
// offsets, so struct padding and the machine's byte order do not affect the file. Pages form a
// chain: each page header gives the length of its data and so the place of the next one, and
// SeekLkfPage walks it from the first page. The file helpers report failures as negative codes,
// which the callers pass up.
constexpr char kMagic[6] = {'L', 'K', 'F', '1', '0', 0x1A};

// Stores the low 16 bits, low byte first: 0x1234 becomes 34 12.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

// Closes the handle on each way out of the function that holds it.
struct Closer {
  HANDLE h;
  ~Closer() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

void PackFileHeader(const TLkfFileHeader& h, std::uint8_t out[kLkfHeaderSize]) {
  // Clears the bytes that no field covers, such as byte 31 between the station text and the page
  // count, so the header does not carry stray memory into the file.
  std::memset(out, 0, kLkfHeaderSize);
  std::memcpy(out, h.FileMagic, 6);
  put32(out + 6, h.FaxStamp);
  std::memcpy(out + 10, h.StationText, 21);
  put16(out + 32, h.PageCount);
  put32(out + 34, h.FirstPageOffset);
}

void UnpackFileHeader(const std::uint8_t in[kLkfHeaderSize], TLkfFileHeader& h) {
  std::memcpy(h.FileMagic, in, 6);
  h.FaxStamp = get32(in + 6);
  std::memcpy(h.StationText, in + 10, 21);
  h.PageCount = static_cast<std::uint16_t>(get16(in + 32));
  h.FirstPageOffset = get32(in + 34);
}

void PackPageHeader(const TLkfPageHeader& h, std::uint8_t out[kLkfPageHeaderSize]) {
  std::memset(out, 0, kLkfPageHeaderSize);
  put32(out, h.PageDataLength);
  put16(out + 4, h.PageFlags);
}

void UnpackPageHeader(const std::uint8_t in[kLkfPageHeaderSize], TLkfPageHeader& h) {
  h.PageDataLength = get32(in);
  h.PageFlags = static_cast<std::uint16_t>(get16(in + 4));
}

bool HasLkfMagic(const char magic[6]) { return std::memcmp(magic, kMagic, 6) == 0; }
void SetLkfMagic(TLkfFileHeader& h) { std::memcpy(h.FileMagic, kMagic, 6); }

// The field is a length byte and 20 characters padded with blanks: "LARK" is stored as 4, the four
// letters and 16 blanks. Longer text is cut to 20.
void SetStationText(TLkfFileHeader& h, const std::string& station) {
  size_t n = station.size() > 20 ? 20 : station.size();
  h.StationText[0] = static_cast<std::uint8_t>(n);
  std::memset(h.StationText + 1, ' ', 20);
  std::memcpy(h.StationText + 1, station.data(), n);
}

std::uint32_t DosStamp(const SYSTEMTIME& t) {
  // The year is stored as an offset from 1980, so earlier years cannot be held; years outside the
  // range give 0.
  if (t.wYear < 1980 || t.wYear > 2099) return 0;
  // Seconds are kept in steps of two: 13:45:31 packs as 15, 45 and 13, which makes 0x6DAF.
  std::uint32_t time = (t.wSecond / 2u) | (static_cast<std::uint32_t>(t.wMinute) << 5) |
                       (static_cast<std::uint32_t>(t.wHour) << 11);
  std::uint32_t date = t.wDay | (static_cast<std::uint32_t>(t.wMonth) << 5) |
                       (static_cast<std::uint32_t>(t.wYear - 1980) << 9);
  return time | (date << 16);
}

int LastIoError() {
  DWORD e = GetLastError();
  // Stays negative even when the system recorded no error, so a failure never looks like the 0 of
  // success.
  return e ? -static_cast<int>(e) : -5;
}

int OpenForRead(const std::string& name, HANDLE& h, bool deny_write) {
  h = INVALID_HANDLE_VALUE;
  if (name.empty()) return -ecFileNotFound;
  // With deny_write the open fails while another handle has the file open for writing, and no
  // writer can open it until this handle is closed.
  DWORD share = deny_write ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  h = CreateFile(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, 0);
  return h == INVALID_HANDLE_VALUE ? LastIoError() : 0;
}

// The caller picks the code for a short read, as only it knows what a missing tail means.
int ReadExact(HANDLE h, void* buf, std::uint32_t n, int short_read) {
  DWORD got = 0;
  if (!ReadFile(h, buf, n, &got, nullptr)) return LastIoError();
  return got == n ? 0 : short_read;
}

// Returns the number of bytes read, with 0 at the end of the file.
int ReadSome(HANDLE h, void* buf, std::uint32_t n) {
  DWORD got = 0;
  if (!ReadFile(h, buf, n, &got, nullptr)) return LastIoError();
  return static_cast<int>(got);
}

int SeekTo(HANDLE h, std::uint32_t pos) {
  SetLastError(0);
  // Passing a high part makes Windows read the low part as unsigned; without it, positions from 2
  // GB up would count as negative.
  LONG high = 0;
  DWORD r = SetFilePointer(h, static_cast<LONG>(pos), &high, FILE_BEGIN);
  // 0xFFFFFFFF can also be a valid low part, so only the last error, cleared beforehand, tells a
  // failure. FileSizeOf uses the same test.
  if (r == 0xFFFFFFFFu && GetLastError() != 0) return LastIoError();
  return 0;
}

long long FileSizeOf(HANDLE h) {
  DWORD high = 0;
  SetLastError(0);
  DWORD low = GetFileSize(h, &high);
  if (low == 0xFFFFFFFFu && GetLastError() != 0) return LastIoError();
  return (static_cast<long long>(high) << 32) | low;
}

bool IsLkfFile(const std::string& name) {
  HANDLE h;
  // Opened with writers denied, so a file that is still being written counts as no LKF file.
  if (OpenForRead(name, h, true) != 0) return false;
  Closer c{h};
  char magic[6];
  return ReadExact(h, magic, 6, -1) == 0 && HasLkfMagic(magic);
}

namespace {
// Reads from the current position, so the handle must stand at the start of the file. Six bytes
// are enough for the magic; a header cut off after that is filled with zeros, and its page count
// of 0 makes SeekLkfPage refuse each page.
int ReadHeaderFrom(HANDLE h, TLkfFileHeader& out) {
  std::uint8_t raw[kLkfHeaderSize];
  DWORD got = 0;
  if (!ReadFile(h, raw, sizeof raw, &got, nullptr)) return LastIoError();
  if (got < 6) return ecFaxBadFormat;
  if (got < sizeof raw) std::memset(raw + got, 0, sizeof raw - got);
  UnpackFileHeader(raw, out);
  return HasLkfMagic(out.FileMagic) ? 0 : ecFaxBadFormat;
}
}  // namespace

// Pages count from 1. On success the file stands right after the page header, at the first byte of
// the page's data. The cost grows with the page number, as each header before it is read.
int SeekLkfPage(HANDLE h, int page, TLkfFileHeader& fh, TLkfPageHeader& ph) {
  int r = ReadHeaderFrom(h, fh);
  if (r < 0) return r;
  if (page < 1 || page > fh.PageCount) return ecFaxBadFormat;
  // Kept in 64 bits so that a large length in a damaged file cannot wrap round to an earlier
  // position; the test in the loop refuses what 32 bits cannot hold.
  std::uint64_t pos = fh.FirstPageOffset;
  for (int i = 1; i <= page; ++i) {
    if (pos > 0xFFFFFFFFull) return ecFaxBadFormat;
    if ((r = SeekTo(h, static_cast<std::uint32_t>(pos))) < 0) return r;
    std::uint8_t raw[kLkfPageHeaderSize];
    if ((r = ReadExact(h, raw, sizeof raw, ecReadPastEnd)) < 0) return r;
    UnpackPageHeader(raw, ph);
    pos += kLkfPageHeaderSize + static_cast<std::uint64_t>(ph.PageDataLength);
  }
  return 0;
}

int ReadLkfHeader(const std::string& name, TLkfFileHeader& out) {
  HANDLE h;
  int r = OpenForRead(name, h);
  if (r < 0) return r;
  Closer c{h};
  return ReadHeaderFrom(h, out);
}

int ReadLkfPageHeader(const std::string& name, int page, TLkfPageHeader& out) {
  HANDLE h;
  int r = OpenForRead(name, h);
  if (r < 0) return r;
  Closer c{h};
  TLkfFileHeader fh;
  // Page 0 checks the file header alone and leaves out unchanged.
  if (page == 0) return ReadHeaderFrom(h, fh);
  return SeekLkfPage(h, page, fh, out);
}

}  // namespace lark

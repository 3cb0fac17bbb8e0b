// LKF fax files: the 64-byte file header, the 16-byte page headers, finding
// a page, and the small file helpers the engine's readers and writer share.
#pragma once

#include "lk_errors.h"
#include "win32.h"

#include <cstdint>
#include <string>

namespace lark {

constexpr std::uint16_t pfHighRes = 1, pfWide = 2, pfLengthWords = 4;
constexpr int kLkfHeaderSize = 64, kLkfPageHeaderSize = 16;
constexpr int kMaxRecordBytes = 4096;

struct TLkfFileHeader {
  char FileMagic[6] = {};
  std::uint32_t FaxStamp = 0;
  std::uint8_t StationText[21] = {};  // length byte and 20 characters
  std::uint16_t PageCount = 0;
  std::uint32_t FirstPageOffset = 0;
};

struct TLkfPageHeader {
  std::uint32_t PageDataLength = 0;
  std::uint16_t PageFlags = 0;
};

void PackFileHeader(const TLkfFileHeader& h, std::uint8_t out[kLkfHeaderSize]);
void UnpackFileHeader(const std::uint8_t in[kLkfHeaderSize], TLkfFileHeader& h);
void PackPageHeader(const TLkfPageHeader& h, std::uint8_t out[kLkfPageHeaderSize]);
void UnpackPageHeader(const std::uint8_t in[kLkfPageHeaderSize], TLkfPageHeader& h);
bool HasLkfMagic(const char magic[6]);
void SetLkfMagic(TLkfFileHeader& h);
// Station text: length byte (at most 20) and the characters, blank-filled.
void SetStationText(TLkfFileHeader& h, const std::string& station);
// DOS packed date and time of a local time; 0 outside 1980-2099.
std::uint32_t DosStamp(const SYSTEMTIME& t);

bool IsLkfFile(const std::string& name);
int ReadLkfHeader(const std::string& name, TLkfFileHeader& out);
int ReadLkfPageHeader(const std::string& name, int page, TLkfPageHeader& out);

// ---- file helpers: integer results as the engine gives them -------------
// The negated operating-system error of the last failed call.
int LastIoError();
// Open for reading, sharing reads and writes (or denying writes); -2 for an
// empty name.
int OpenForRead(const std::string& name, HANDLE& h, bool deny_write = false);
// Read exactly n bytes; `short_read` is returned when the file ends first.
int ReadExact(HANDLE h, void* buf, std::uint32_t n, int short_read);
// Read up to n bytes; the count read, or a negative error.
int ReadSome(HANDLE h, void* buf, std::uint32_t n);
int SeekTo(HANDLE h, std::uint32_t pos);
// Size of an open file, or a negative error.
long long FileSizeOf(HANDLE h);
// Walk an open LKF file to page `page` (from 1): its header is read and the
// file stands at its data. The file header is returned too.
int SeekLkfPage(HANDLE h, int page, TLkfFileHeader& fh, TLkfPageHeader& ph);

}  // namespace lark

// The unpacker: reads LKF files, decodes a page's Modified Huffman lines back
// into scan lines (optionally dropping blank runs and scaling), and builds a
// monochrome bitmap of a page for display and printing.
#pragma once

#include "lk_errors.h"
#include "lk_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lark {

// UnpackFlags bits
constexpr std::uint16_t ufYield = 1, ufDoubleHeight = 2, ufHalfWidth = 4, ufAbort = 8;
// OutputProc flags
constexpr int upLine = 0, upPageStart = 1, upPageEnd = 2;
// Room for 4096 pixels, twice the widest line that is accepted.
constexpr int kUnpackLineBytes = 512;

struct UnpackerRec;
struct DecodeNode;

using UnpackOutputProc = int (*)(UnpackerRec& rec, int flags, const std::uint8_t* data, int pageNum, int len);
using UnpackStatusProc = void (*)(UnpackerRec& rec, const std::string& fileName, int pageNum,
                                  std::uint32_t bytesUnpacked, std::uint32_t bytesToUnpack);

// Bitmap is 0 for a page without lines, or when KeepBits left the rows in KeptBits.
struct BitmapInfo {
  int Width = 0, Height = 0;
  HBITMAP Bitmap = 0;
};

// Settings stay from page to page; UnpackPage resets the line and byte counters. One record must
// not decode two pages at once.
struct UnpackerRec {
  // Byte and bit position after the last run: pixel 1729 is byte 216, bit 1.
  int LineOfs = 0, LineBit = 0;
  int PageNum = 0;
  int LinesDone = 0;
  std::uint16_t UnpackFlags = ufYield | ufDoubleHeight;
  // Adds up over pages, as UnpackPage does not reset it.
  int BadCodes = 0;
  int WhitespaceFrom = 0, WhitespaceTo = 0;
  // Blank lines held back until a black line or the page end.
  int BlankRun = 0;
  // UnpackPageToBitmap sets the total; UnpackPage alone leaves it as it was.
  std::uint32_t BytesToUnpack = 0, BytesUnpacked = 0;
  DecodeNode* WhiteTree = nullptr;
  DecodeNode* BlackTree = nullptr;
  // One bit per pixel, high bit leftmost, 1 for black until a line is inverted.
  std::uint8_t* LineBuffer = nullptr;
  std::uint8_t* SpareBuffer = nullptr;
  std::uint8_t* ReadBuffer = nullptr;
  TLkfFileHeader FileHeader;
  TLkfPageHeader PageHeader;
  UnpackOutputProc OutputProc = nullptr;
  UnpackStatusProc StatusProc = nullptr;
  void* Owner = nullptr;
  // bitmap building
  int BmLines = 0, BmWidestBytes = 1, BmStride = 216;
  std::vector<std::uint8_t> BmRows;
  // Divisors must not be 0, since ScaleBitmap divides by them.
  int HorizMult = 1, HorizDiv = 1, VertMult = 1, VertDiv = 1;
  int BitmapWidth = 0, BitmapHeight = 0;
  HBITMAP Bitmap = 0;
  UnpackOutputProc SavedOutputProc = nullptr;
  bool KeepBits = false;
  HGLOBAL KeptBits = 0;  // with KeepBits: the packed rows, owned by the caller
  // Bytes per row in KeptBits.
  int KeptStride = 0;
  // True makes white 1 bits; UnpackPageToBitmap sets it back to false.
  bool Invert = false;
};

int CreateUnpacker(UnpackerRec*& rec, void* owner, UnpackOutputProc outputProc);
void FreeUnpacker(UnpackerRec*& rec);
void SetUnpackFlags(UnpackerRec& rec, std::uint16_t bits);
void ClearUnpackFlags(UnpackerRec& rec, std::uint16_t bits);
void SetUnpackStatusProc(UnpackerRec& rec, UnpackStatusProc proc);
int SetWhitespace(UnpackerRec& rec, int from, int to);
void SetUnpackScale(UnpackerRec& rec, int horizMult, int horizDiv, int vertMult, int vertDiv);
int ReadLkfHeader(UnpackerRec& rec, const std::string& fileName, TLkfFileHeader& out);
int ReadLkfPageHeader(UnpackerRec& rec, const std::string& fileName, int pageNum, TLkfPageHeader& out);
std::uint32_t Le16Of(const std::uint8_t* p);
int UnpackPage(UnpackerRec& rec, const std::string& fileName, int pageNum);
// The caller owns the bitmap returned in info.
int UnpackPageToBitmap(UnpackerRec& rec, const std::string& fileName, int pageNum, bool invert, BitmapInfo& info);

}  // namespace lark

// The converter engine: a source reader delivers raw scan lines (leftmost
// pixel in bit 7 of byte 0, set = black); the engine adds margins, scales,
// codes each line in T.4 Modified Huffman and hands it to an output routine,
// which for LKF files is WriteLkfLine.
#pragma once

#include "lk_errors.h"
#include "lk_file.h"

#include <cstdint>
#include <string>

namespace lark {

// TFaxCvtOptions bits
constexpr std::uint16_t coDoubleWidth = 1, coHalfHeight = 2, coCenterImage = 4, coYield = 8, coYieldOften = 16;
constexpr std::uint16_t kDefaultCvtFlags = coDoubleWidth | coCenterImage | coYield;
// Status flags handed to the status procedure
constexpr int csLineRead = 0, csStarting = 1, csEnding = 2;
constexpr int kCvtBufferSize = 4096;

struct ConverterRec;
struct OutBuffer;

using GetLineProc = int (*)(ConverterRec& rec, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
using OpenSourceProc = int (*)(ConverterRec& rec, const std::string& fileName);
using CloseSourceProc = void (*)(ConverterRec& rec);
// True asks the engine to abort.
using CvtStatusProc = bool (*)(ConverterRec& rec, int statusFlags, std::uint32_t bytesRead, std::uint32_t bytesToRead);
using OutputLineProc = int (*)(ConverterRec& rec, const std::uint8_t* data, int len, bool endOfPage, bool morePages);

struct ConverterRec {
  bool HighRes = false;
  bool DoubleWidth = false;
  bool HalfHeight = false;
  std::uint16_t Flags = kDefaultCvtFlags;
  int ByteOfs = 0;
  int BitOfs = 0;
  int Width = 1728;
  int LeftMargin = 50;
  int TopMargin = 0;
  int CurrPage = 0;
  int CurrLine = 0;
  int LastHeaderPage = 0;
  std::uint32_t PageHeaderPos = 0;
  int CenterOffset = 0;
  void* ReaderData = nullptr;
  void* Owner = nullptr;
  std::uint32_t BytesRead = 0;
  std::uint32_t BytesToRead = 0;
  std::uint8_t* CodedBuffer = nullptr;
  std::uint8_t* LineBuffer = nullptr;
  GetLineProc GetLine = nullptr;
  OpenSourceProc OpenSource = nullptr;
  CloseSourceProc CloseSource = nullptr;
  CvtStatusProc StatusProc = nullptr;
  HWND StatusWnd = 0;
  std::string DefaultExt;
  std::string InFileName;
  std::string OutFileName;
  std::string StationID;
  TLkfFileHeader FileHeader;
  TLkfPageHeader PageHeader;
  OutBuffer* OutFile = nullptr;
};

int CreateConverter(ConverterRec*& rec, void* readerData, GetLineProc getLine, OpenSourceProc openSource,
                    CloseSourceProc closeSource, const std::string& defaultExt);
void FreeConverter(ConverterRec*& rec);

void SetConverterOwner(ConverterRec& rec, void* owner);
void AddConverterFlags(ConverterRec& rec, std::uint16_t bits);
void ClearConverterFlags(ConverterRec& rec, std::uint16_t bits);
void SetConverterMargins(ConverterRec& rec, int left, int top);
void SetConverterHighRes(ConverterRec& rec, bool high);
void SetConverterWidth(ConverterRec& rec, int code);  // 2: 2048 pixels, else 1728
void SetConverterStation(ConverterRec& rec, const std::string& station);
void SetConverterStatusProc(ConverterRec& rec, CvtStatusProc proc);

// The bit writer and run coder on the record's coded buffer.
void PutBits(ConverterRec& rec, std::uint32_t code, int len);
void PutRun(ConverterRec& rec, int run, bool white);
// Codes one raw line; afterwards ByteOfs is the line's byte count.
void CodeLine(ConverterRec& rec, const std::uint8_t* rawLine);
// The 12-byte page end block; len is set to 12.
void BuildPageEnd(ConverterRec& rec, std::uint8_t* dest, int& len);

int RunConversion(ConverterRec& rec, const std::string& fileName, OutputLineProc outputLine);
int WriteLkfLine(ConverterRec& rec, const std::uint8_t* data, int len, bool endOfPage, bool morePages);
int ConvertToLkf(ConverterRec& rec, const std::string& inFileName, const std::string& outFileName);

// Runs one waiting window message of the thread; -1003 (after posting the
// quit message again) when it was WM_QUIT.
int PumpOneMessage();

// Name helpers of the engine: '\' and ':' delimit paths.
bool HasExtension(const std::string& name);
std::string ForceExtension(const std::string& name, const std::string& ext);

}  // namespace lark

// The platform's file compression (the "SZDD" packed files of a disk set):
// LZOpenFile, LZInit, LZRead, LZCopy and LZClose read a packed file expanded
// and a plain file as it is; lz_pack and lz_unpack do the same on memory for
// the tools that make a disk set.
#pragma once

#include "../base/base.h"

#include <string>
#include <string_view>

constexpr INT LZERROR_BADINHANDLE = -1;
constexpr INT LZERROR_BADOUTHANDLE = -2;
constexpr INT LZERROR_READ = -3;
constexpr INT LZERROR_WRITE = -4;
constexpr INT LZERROR_GLOBALLOC = -5;
constexpr INT LZERROR_GLOBLOCK = -6;
constexpr INT LZERROR_BADVALUE = -7;
constexpr INT LZERROR_UNKNOWNALG = -8;

constexpr WORD OF_READ = 0x0000;
constexpr WORD OF_WRITE = 0x0001;
constexpr WORD OF_READWRITE = 0x0002;
constexpr WORD OF_SHARE_DENY_WRITE = 0x0020;
constexpr WORD OF_CREATE = 0x1000;
constexpr WORD OF_EXIST = 0x4000;

constexpr int OFS_MAXPATHNAME = 128;
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  char szPathName[OFS_MAXPATHNAME];
};
using LPOFSTRUCT = OFSTRUCT*;

// Opens a file: OF_READ for reading through LZRead (packed files expanded),
// OF_CREATE to create one for LZCopy's output. Returns an LZ handle (0 or
// more) or an LZERROR_ value; of->nErrCode holds the Win32 error.
KOV_EXPORT INT LZOpenFile(LPCSTR name, LPOFSTRUCT of, WORD style);
// Takes over an open file handle for reading; the handle is closed by LZClose.
KOV_EXPORT INT LZInit(HANDLE file);
// Reads up to n expanded bytes: the count, 0 at the end, or an LZERROR_ value
// (LZERROR_READ for a packed file that ends before its stated size).
KOV_EXPORT INT LZRead(INT h, LPSTR buf, INT n);
// Copies src (expanded) into dst; the bytes written or an LZERROR_ value.
KOV_EXPORT LONG LZCopy(INT src, INT dst);
KOV_EXPORT void LZClose(INT h);

namespace kovplat {

// Packs data into a whole SZDD file. `last` is the file name's last
// character that the packed name replaces by '_' (0 when none).
std::string lz_pack(std::string_view data, char last = 0);
// Expands a whole SZDD file (a plain one is returned as it is). At most
// `limit` bytes are made; false for a damaged or short file.
bool lz_unpack(std::string_view file, std::string* out, size_t limit = size_t(1) << 31);

}  // namespace kovplat

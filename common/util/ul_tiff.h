// KOVUL: fax page files. Each page lies in its own small little-endian TIFF:
// the 8-byte header, one fixed 484-byte IFD block per image (marked by the
// private entry 0xABCD) and a single strip of page data. The writer, the
// header reset, the reduced-image IFD, the fast and general readers and the
// page-data access functions.
#pragma once

#include "ul_context.h"

// Error numbers of the page-file functions.
#define ULERR_NOTTIFF 13100       // not a little-endian TIFF page, a bad tag, bad compression
#define ULERR_INCOMPLETE 13915    // "Data in image file is incomplete or missing"

// Compression codes of TIFFINFO.
#define TIFF_CODE_RAW 1           // uncompressed
#define TIFF_CODE_MH 2            // CCITT Group 3 one-dimensional (TIFF compression 3)

// Size of the fixed IFD block and of the file header.
#define TIFF_BLOCKSIZE 484
#define TIFF_HEADERSIZE 8

#pragma pack(push, 2)
// The page description callers fill and receive. Its layout is fixed (290
// bytes, little-endian) because it is also stored whole in document folders.
typedef struct TIFFINFO {
  SHORT width;            // 0: pixels
  SHORT length;           // 2: lines
  SHORT xres;             // 4: dots per inch
  SHORT yres;             // 6
  SHORT compression;      // 8: TIFF_CODE_RAW or TIFF_CODE_MH
  SHORT photometric;      // 10
  LONG stripbytes;        // 12: bytes of page data
  char reserved[80];      // 16: left zero
  SHORT reduced;          // 96: 256 when the IFD's subfile type is 1
  SHORT orientation;      // 98: 1 when the orientation is 2
  LONG filesize;          // 100: filled by UL_gettiff
  char software[80];      // 104
  char docname[80];       // 184
  char filetime[25];      // 264: filled by UL_gettiff
  char spare;             // 289
} TIFFINFO;
#pragma pack(pop)

// State of one open page file, owned by the caller.
typedef struct TIFFFILE {
  LONG stripoffset;
  LONG stripbytes;
  LONG ifdoffset;
  LONG walkpos;           // IFD offset reached while walking to an image
  LONG datapos;           // file offset of the next page-data byte
  HANDLE file;            // 0 when closed
  SHORT photometric;
  SHORT xres;
  SHORT yres;
  SHORT orientation;
  SHORT fillorder;
  SHORT subfiletype;
  SHORT width;
  SHORT length;
  SHORT compression;      // TIFF compression number (1, 3, ...)
  SHORT entrycount;
  char filename[80];
  char software[80];
  char docname[80];
} TIFFFILE;

#ifdef __cplusplus
static_assert(sizeof(TIFFINFO) == 290, "TIFFINFO is stored whole in folder files");
#endif

// Clear a TIFFINFO and set 1728 x 2176, 200 x 200 dpi, MH, strip bytes 0.
KOV_EXPORT ULERROR UL_deftiff(TIFFINFO* info);
KOV_EXPORT ULERROR UL_debugtiff(HULINFO ctx, const TIFFINFO* info);

// Writing: create the file with its first block (subfile type 0), or append
// a reduced-image block to an existing file; the file stays open at the
// start of the page data. Then UL_writetiffdata, then UL_resettiffheader.
KOV_EXPORT ULERROR UL_addnormalIFD(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out,
                                   const char* name);
KOV_EXPORT ULERROR UL_addreducedIFD(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out,
                                    const char* name);
KOV_EXPORT ULERROR UL_writetiffdata(HULINFO ctx, TIFFFILE* tf, const void* data, DWORD count);
KOV_EXPORT ULERROR UL_resettiffheader(HULINFO ctx, const TIFFINFO* info, TIFFFILE* tf);

// Reading. mode: low byte non-zero opens read-write, zero read-only; high
// byte is the image number (0 the first). The file stays open at the data.
KOV_EXPORT ULERROR UL_readtiffIFD(HULINFO ctx, TIFFFILE* tf, TIFFINFO* out, const char* name,
                                  WORD mode);
KOV_EXPORT ULERROR UL_gettiff(HULINFO ctx, const char* name, TIFFINFO* out, WORD mode);
KOV_EXPORT ULERROR UL_readtiffdata(HULINFO ctx, TIFFFILE* tf, void* buffer, DWORD count);
KOV_EXPORT ULERROR UL_seektiffdata(HULINFO ctx, TIFFFILE* tf, LONG offset);
KOV_EXPORT ULERROR UL_closetiff(HULINFO ctx, TIFFFILE* tf);

// kind 1: a TIFF page with data; 2: a text file.
KOV_EXPORT ULERROR UL_checkfile(HULINFO ctx, const char* name, SHORT* kind);

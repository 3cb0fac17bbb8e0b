// KOVLIB1: memory files (a line store reached through a small handle) that
// hold a picture area taken from a fax page, and the saves of such an area
// as a TIFF page, a PCX file or a logo file.
#pragma once

#include "kovce.h"

#define CXERR_LOGOHIGH 25310      // "Image is too high to be a logo file"
#define CX_LOGOMAXLINES 800

#pragma pack(push, 2)
typedef struct CXFILE {
  LONG curline;           // 1-based
  HANDLE store;           // moveable block holding the line store record
  BYTE spare[4];
} CXFILE;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(CXFILE) == 12, "the memory file record is 12 bytes");
#endif

KOV_EXPORT ULERROR CX_openmem(HULINFO ctx, CXFILE* cx);
KOV_EXPORT ULERROR CX_closemem(HULINFO ctx, CXFILE* cx);
// line counts from 0.
KOV_EXPORT ULERROR CX_seekmem(HULINFO ctx, CXFILE* cx, LONG line);
KOV_EXPORT ULERROR CX_readmem(HULINFO ctx, CXFILE* cx, BYTE* buffer, LONG count);
KOV_EXPORT ULERROR CX_writemem(HULINFO ctx, CXFILE* cx, const BYTE* data, SHORT lines,
                               SHORT length);
// first counts from 1.
KOV_EXPORT ULERROR CX_updatemem(HULINFO ctx, CXFILE* cx, const BYTE* data, LONG first,
                                SHORT lines, SHORT stride);
// Writes the memory file as a picture: each stored line's first bytes
// (bytesperline) placed at byte offset of a line of the TIFFINFO's width.
// A TIFFINFO with reduced = 256 appends a reduced picture of every second
// line to the existing file.
KOV_EXPORT ULERROR CX_savetofile(HULINFO ctx, CXFILE* cx, const char* file, SHORT bytesperline,
                                 SHORT offset, TIFFINFO* info);

// Save types of the area saves and of FI_convertfile.
#define CX_TYPE_TIFF 1
#define CX_TYPE_FAX 2
#define CX_TYPE_PCX 5
#define CX_TYPE_LOGO 6

#ifdef __cplusplus
namespace kovlib1 {

// An area of a page in page coordinates (pixels and lines); an empty
// rectangle is the whole page.
struct AreaRect {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// The area taken from a page: left edge (multiple of 8), width (multiple
// of 16), height in lines of the memory file (page lines, twice over on a
// normal page) and the page's description.
struct Area {
  int left = 0, width = 0, height = 0;
  bool doubled = false;
  TIFFINFO page{};
};

// Takes an area of page 1 of a page file into an open memory file.
ULERROR extractArea(HULINFO ctx, const char* pagefile, const AreaRect& rect, CXFILE* cx,
                    Area* area);
// Saves an area of a page file by type (TIFF, fax, PCX, logo) to target:
// the saves of the viewer's area save and of FI_convertfile's logo target.
ULERROR saveArea(HULINFO ctx, const char* pagefile, const AreaRect& rect, SHORT type,
                 const char* target);

}  // namespace kovlib1
#endif

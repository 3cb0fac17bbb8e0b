// Drawing: device contexts over in-memory images (1-bit and 32-bit), bitmaps,
// pens, brushes, raster operations, regions and fonts rendered with FreeType.
#pragma once

#include "../base/wintypes.h"

#include <string>
#include <vector>

// ---- structures ------------------------------------------------------------
constexpr int LF_FACESIZE = 32, LF_FULLFACESIZE = 64;

// Used both ways: callers fill it for CreateFontIndirectA, and font enumeration hands it to the
// callback. By Win32 convention a positive lfHeight asks for a cell height, a negative one for a
// character height without internal leading, and zero for the default size.
struct LOGFONTA {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  // lfPitchAndFamily packs two values: the pitch in the low bits and the family in the high four.
  // A fixed-pitch modern face is FIXED_PITCH | FF_MODERN = 0x01 | 0x30 = 0x31, so mask before
  // comparing either part.
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
      lfPitchAndFamily;
  // The name is stored inline and its terminator counts, leaving room for 31 characters. Bound any
  // copy into it by LF_FACESIZE.
  CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;

// In Win32 terms tmHeight is tmAscent + tmDescent and already contains tmInternalLeading, while
// tmExternalLeading is extra space between lines. With ascent 12, descent 4 and external leading
// 1, lines are spaced 17 apart.
struct TEXTMETRICA {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
      tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar, tmItalic, tmUnderlined, tmStruckOut,
      tmPitchAndFamily, tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;

// Deriving from TEXTMETRICA lets a pointer to this convert to the const TEXTMETRICA* that a
// FONTENUMPROCA takes. A callback may cast back only when the enumerator really passed this larger
// type.
struct NEWTEXTMETRICA : TEXTMETRICA {
  DWORD ntmFlags;
  UINT ntmSizeEM, ntmCellHeight, ntmAvgWidth;
};
using NEWTEXTMETRIC = NEWTEXTMETRICA;

// elfLogFont must stay the first member: a callback receives a const LOGFONTA* and may cast it to
// this type to reach the full name and style, which works only while both share one address.
struct ENUMLOGFONTA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
};
using ENUMLOGFONT = ENUMLOGFONTA;

using FONTENUMPROCA = int (*)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);
using FONTENUMPROC = FONTENUMPROCA;

// bmWidthBytes is the distance between rows in bytes, not the pixel width. Win32 bitmap rows are
// padded to 16 bits, so a 1-bit row 17 pixels wide takes 4 bytes.
struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  LPVOID bmBits;
};

// Blue comes first here, while a COLORREF keeps red in its lowest byte. Pure red is the bytes 0,
// 0, 255, 0 here but 0x000000FF as a COLORREF, so convert field by field instead of copying the
// memory.
struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };
// Describes device-independent pixels, whose rows are padded to 32 bits: ((width * bits + 31) /
// 32) * 4 bytes. A 1-bit row 33 pixels wide therefore takes 8 bytes.
struct BITMAPINFOHEADER {
  DWORD biSize;
  // The sign of biHeight gives the row order: positive means the bottom row is first in memory,
  // negative means the top row is. Take the absolute value before using it as a size.
  LONG biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter;
  DWORD biClrUsed, biClrImportant;
};
// bmiColors is declared with one entry but stands for a table as long as the format needs. A 1-bit
// image has two colours, so its header and table take 40 + 2 * 4 = 48 bytes, more than
// sizeof(BITMAPINFO); allocate accordingly.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// The meaning of lbHatch depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for
// BS_PATTERN, nothing for BS_SOLID. It is pointer-sized so that a handle fits.
struct LOGBRUSH { UINT lbStyle; COLORREF lbColor; ULONG_PTR lbHatch; };
// Only the x part of lopnWidth carries the pen's width; Win32 ignores y.
struct LOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; };
struct PALETTEENTRY { BYTE peRed, peGreen, peBlue, peFlags; };
// Like BITMAPINFO, this ends in an array that runs past its declared length: palNumEntries says
// how many entries follow, and the caller must allocate them.
struct LOGPALETTE { WORD palVersion, palNumEntries; PALETTEENTRY palPalEntry[1]; };

// ---- constants -------------------------------------------------------------
// Raster operations (ternary): the index byte of each is the truth table of
// pattern (0xF0), source (0xCC) and destination (0xAA).
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021,
                PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009,
                BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Binary raster operations of pens
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
// Stretch modes
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4, STRETCH_ANDSCANS = 1,
              STRETCH_ORSCANS = 2, STRETCH_DELETESCANS = 3, STRETCH_HALFTONE = 4;
// Background modes, polygon fill modes
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// The two modes differ where an outline crosses itself: the centre of a five-pointed star drawn in
// one stroke stays empty with ALTERNATE and is filled with WINDING.
constexpr int ALTERNATE = 1, WINDING = 2;
// Text alignment
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
               TA_BOTTOM = 8, TA_BASELINE = 24;
// ExtTextOut
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
// DrawText
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_TABSTOP = 0x0080, DT_NOCLIP = 0x0100, DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400,
               DT_NOPREFIX = 0x0800, DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000,
               DT_END_ELLIPSIS = 0x8000;
// Stock objects
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;
// Pens and brushes
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;
// Object types
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7,
                OBJ_REGION = 8, OBJ_MEMDC = 10;
// Regions
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// Fonts
constexpr LONG FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
               FW_SEMIBOLD = 600, FW_BOLD = 700, FW_EXTRABOLD = 800, FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128,
               OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_STRING_PRECIS = 1, OUT_CHARACTER_PRECIS = 2,
               OUT_STROKE_PRECIS = 3, OUT_TT_PRECIS = 4, OUT_DEVICE_PRECIS = 5, OUT_RASTER_PRECIS = 6,
               OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2;
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
               FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
// TMPF_FIXED_PITCH reads backwards in Win32: the bit is set in tmPitchAndFamily when the font has
// variable pitch and clear when it is fixed.
constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08;
constexpr DWORD RASTER_FONTTYPE = 0x0001, DEVICE_FONTTYPE = 0x0002, TRUETYPE_FONTTYPE = 0x0004;
// GetDeviceCaps
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMFONTS = 22, NUMCOLORS = 24,
              CURVECAPS = 28, LINECAPS = 30, POLYGONALCAPS = 32, TEXTCAPS = 34, CLIPCAPS = 36,
              RASTERCAPS = 38, ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44, LOGPIXELSX = 88,
              LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108,
              PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113;
// These are values of GetDeviceCaps(TECHNOLOGY), not DrawText flags, despite the shared prefix.
// DT_RASPRINTER and DT_RIGHT are both 2, so mixing them up compiles silently.
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001, RC_BANDING = 0x0002, RC_SCALING = 0x0004, RC_BITMAP64 = 0x0008,
              RC_DI_BITMAP = 0x0080, RC_PALETTE = 0x0100, RC_DIBTODEV = 0x0200, RC_STRETCHBLT = 0x0800,
              RC_STRETCHDIB = 0x2000;
// Mapping modes (only MM_TEXT draws; origins are kept)
constexpr int MM_TEXT = 1;

// ---- device contexts -------------------------------------------------------
KOV_EXPORT HDC CreateCompatibleDC(HDC hdc);
KOV_EXPORT BOOL DeleteDC(HDC hdc);
KOV_EXPORT HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode);
KOV_EXPORT int SaveDC(HDC hdc);
// A positive value names a level returned by SaveDC, a negative one counts back from the latest,
// so -1 undoes the last save. Restoring level 1 after two saves also discards level 2.
KOV_EXPORT BOOL RestoreDC(HDC hdc, int saved);
KOV_EXPORT int GetDeviceCaps(HDC hdc, int index);
// Returns the object it replaces. Keep that handle and select it back before deleting the new
// object or the DC, since an object must not be deleted while selected.
KOV_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
KOV_EXPORT HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
KOV_EXPORT BOOL DeleteObject(HGDIOBJ obj);
KOV_EXPORT HGDIOBJ GetStockObject(int index);
KOV_EXPORT int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
KOV_EXPORT DWORD GetObjectType(HGDIOBJ obj);
KOV_EXPORT BOOL UnrealizeObject(HGDIOBJ obj);
KOV_EXPORT COLORREF SetTextColor(HDC hdc, COLORREF c);
KOV_EXPORT COLORREF GetTextColor(HDC hdc);
KOV_EXPORT COLORREF SetBkColor(HDC hdc, COLORREF c);
KOV_EXPORT COLORREF GetBkColor(HDC hdc);
KOV_EXPORT int SetBkMode(HDC hdc, int mode);
KOV_EXPORT int GetBkMode(HDC hdc);
// Each R2_ code is one more than a four-bit truth table of pen (1100) and destination (1010).
// R2_XORPEN is 7: 7 - 1 = 0110, the XOR of the two; R2_COPYPEN is 13: 12 = 1100, the pen itself.
KOV_EXPORT int SetROP2(HDC hdc, int rop2);
KOV_EXPORT int GetROP2(HDC hdc);
// The mode matters when shrinking 1-bit images: BLACKONWHITE ANDs merged pixels so thin black
// lines survive, WHITEONBLACK ORs them to keep white, and COLORONCOLOR simply drops rows and
// columns.
KOV_EXPORT int SetStretchBltMode(HDC hdc, int mode);
KOV_EXPORT int GetStretchBltMode(HDC hdc);
KOV_EXPORT int SetPolyFillMode(HDC hdc, int mode);
// The values overlap: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24) contains TA_BOTTOM
// (8). Mask with the larger value and compare for equality; testing the TA_RIGHT bit alone also
// matches centred text.
KOV_EXPORT UINT SetTextAlign(HDC hdc, UINT align);
KOV_EXPORT UINT GetTextAlign(HDC hdc);
KOV_EXPORT int SetTextCharacterExtra(HDC hdc, int extra);
KOV_EXPORT int GetTextCharacterExtra(HDC hdc);
KOV_EXPORT BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
KOV_EXPORT BOOL GetBrushOrgEx(HDC hdc, POINT* pt);
KOV_EXPORT int SetMapMode(HDC hdc, int mode);
KOV_EXPORT int GetMapMode(HDC hdc);
KOV_EXPORT BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
// A device point is the logical point minus the window origin plus the viewport origin. With
// window origin (10,0) and viewport origin (100,50), logical (15,5) lands on device (105,55).
KOV_EXPORT BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
KOV_EXPORT BOOL GetViewportOrgEx(HDC hdc, POINT* pt);
KOV_EXPORT BOOL GetWindowOrgEx(HDC hdc, POINT* pt);
KOV_EXPORT BOOL DPtoLP(HDC hdc, POINT* pts, int count);
KOV_EXPORT BOOL LPtoDP(HDC hdc, POINT* pts, int count);
KOV_EXPORT COLORREF GetNearestColor(HDC hdc, COLORREF c);

// ---- clipping and regions (rectangular) ------------------------------------
KOV_EXPORT HRGN CreateRectRgn(int l, int t, int r, int b);
KOV_EXPORT HRGN CreateRectRgnIndirect(const RECT* r);
KOV_EXPORT BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
KOV_EXPORT int GetRgnBox(HRGN rgn, RECT* r);
// dst must be an existing region, which receives the result. Order matters for RGN_DIFF, which is
// a minus b; RGN_COPY uses a alone.
KOV_EXPORT int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
KOV_EXPORT int SelectClipRgn(HDC hdc, HRGN rgn);
// Can only shrink the clip area. To widen it again, select another region or bracket the change
// with SaveDC and RestoreDC.
KOV_EXPORT int IntersectClipRect(HDC hdc, int l, int t, int r, int b);
KOV_EXPORT int GetClipBox(HDC hdc, RECT* r);
KOV_EXPORT BOOL PtVisible(HDC hdc, int x, int y);
KOV_EXPORT BOOL RectVisible(HDC hdc, const RECT* r);

// ---- bitmaps ---------------------------------------------------------------
KOV_EXPORT HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits);
KOV_EXPORT HBITMAP CreateBitmapIndirect(const BITMAP* bm);
KOV_EXPORT HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
KOV_EXPORT HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits,
                                  const BITMAPINFO* bmi, UINT usage);
// Takes rows padded to 16 bits, unlike the 32-bit padding of SetDIBits: a 1-bit row 8 pixels wide
// is 2 bytes here and 4 there, so the buffers are not interchangeable.
KOV_EXPORT LONG SetBitmapBits(HBITMAP bmp, DWORD bytes, const void* bits);
KOV_EXPORT LONG GetBitmapBits(HBITMAP bmp, LONG bytes, LPVOID bits);
KOV_EXPORT int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
                         UINT usage);
// bmi is not const because it is also output: the colour table is written behind the header, so
// leave room for it. In Win32, null bits asks for the format only.
KOV_EXPORT int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage);
KOV_EXPORT int StretchDIBits(HDC hdc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                             const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
KOV_EXPORT int SetDIBitsToDevice(HDC hdc, int dx, int dy, DWORD w, DWORD h, int sx, int sy, UINT start,
                                 UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);
KOV_EXPORT COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
KOV_EXPORT COLORREF GetPixel(HDC hdc, int x, int y);
// Cannot be mistaken for a colour: an RGB COLORREF has a zero top byte, so even white is
// 0x00FFFFFF.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Bits 16 to 23 of rop choose the result. SRCINVERT holds 0x66, which is source 0xCC XOR
// destination 0xAA; drawing the same source twice that way restores the destination.
KOV_EXPORT BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
KOV_EXPORT BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                           DWORD rop);
// There is no source here, so rop must not depend on one. PATCOPY (0xF0) and PATINVERT (0x5A)
// qualify; PATPAINT (0xFB) does not, although its name suggests it.
KOV_EXPORT BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

// ---- pens, brushes and shapes ----------------------------------------------
KOV_EXPORT HPEN CreatePen(int style, int width, COLORREF c);
KOV_EXPORT HPEN CreatePenIndirect(const LOGPEN* lp);
KOV_EXPORT HBRUSH CreateSolidBrush(COLORREF c);
KOV_EXPORT HBRUSH CreatePatternBrush(HBITMAP bmp);
KOV_EXPORT HBRUSH CreateHatchBrush(int style, COLORREF c);
KOV_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
KOV_EXPORT BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
// Win32 leaves out the end pixel and makes it the new current position: from (0,0) to (5,0)
// colours x 0 to 4, so joined segments do not draw a shared point twice.
KOV_EXPORT BOOL LineTo(HDC hdc, int x, int y);
KOV_EXPORT BOOL Polyline(HDC hdc, const POINT* pts, int count);
KOV_EXPORT BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
KOV_EXPORT BOOL Ellipse(HDC hdc, int l, int t, int r, int b);
KOV_EXPORT BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h);
KOV_EXPORT BOOL Polygon(HDC hdc, const POINT* pts, int count);
KOV_EXPORT int FillRect(HDC hdc, const RECT* r, HBRUSH br);
KOV_EXPORT int FrameRect(HDC hdc, const RECT* r, HBRUSH br);
KOV_EXPORT BOOL InvertRect(HDC hdc, const RECT* r);
// Drawn by XOR, so a second call with the same rectangle erases it. Calls must be paired, with
// nothing painted over the frame in between.
KOV_EXPORT BOOL DrawFocusRect(HDC hdc, const RECT* r);

// ---- palettes (true-colour surfaces: bookkeeping only) ----------------------
KOV_EXPORT HPALETTE CreatePalette(const LOGPALETTE* lp);
KOV_EXPORT HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background);
KOV_EXPORT UINT RealizePalette(HDC hdc);

// ---- fonts and text --------------------------------------------------------
KOV_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* lf);
// The arguments follow the field order of LOGFONTA, but those from italic to pitch are DWORDs
// where the structure has BYTEs, so only values up to 255 fit.
KOV_EXPORT HFONT CreateFontA(int h, int w, int esc, int orient, int weight, DWORD italic, DWORD underline,
                             DWORD strike, DWORD charset, DWORD outprec, DWORD clipprec, DWORD quality,
                             DWORD pitch, LPCSTR face);
KOV_EXPORT BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);
KOV_EXPORT int GetTextFaceA(HDC hdc, int size, LPSTR face);
KOV_EXPORT BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int n, SIZE* sz);
KOV_EXPORT BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, SIZE* sz);
// Both ends are included, so widths needs last - first + 1 entries: 26 for 'A' to 'Z'.
KOV_EXPORT BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, int* widths);
KOV_EXPORT BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n);
KOV_EXPORT BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* r, LPCSTR s, UINT n, const int* dx);
KOV_EXPORT LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int ntabs, const int* tabs, int origin);
// Packs the size into one value, width in the low word and height in the high word: 80 by 16 gives
// 0x00100050.
KOV_EXPORT DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR s, int n, int ntabs, const int* tabs);
// r is not const because DT_CALCRECT stores the measured size in it instead of drawing. DT_VCENTER
// and DT_BOTTOM take effect only together with DT_SINGLELINE.
KOV_EXPORT int DrawTextA(HDC hdc, LPCSTR s, int n, RECT* r, UINT format);
KOV_EXPORT int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lp);
KOV_EXPORT int EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp);

// ---- printing --------------------------------------------------------------
// A printer DC (CreateDC with a printer's device name, any driver) is 1-bit
// at its destination's resolution: its (0,0) is the top-left corner of the
// printable area of a Letter page. Each page becomes a PDF page; EndDoc hands
// the job to the destination. Every failing call sets its Win32 error.
struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName, lpszOutput, lpszDatatype;
  DWORD fwType;
};
using DOCINFO = DOCINFOA;
struct ORIENT {
  DWORD Orientation;
  DWORD Reserved[4];
};
using ABORTPROC = BOOL (*)(HDC, int);
constexpr int SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5;
// Escapes
constexpr int ABORTDOC = 2, NEXTBAND = 3, FLUSHOUTPUT = 6, QUERYESCSUPPORT = 8, GETPHYSPAGESIZE = 12,
              GETPRINTINGOFFSET = 13, GETSETPRINTORIENT = 30;

// Opens the job; each page then goes between StartPage and EndPage, and EndDoc closes it. A result
// of zero or less is a failure, so test for greater than zero.
KOV_EXPORT int StartDocA(HDC hdc, const DOCINFOA* di);
KOV_EXPORT int EndDoc(HDC hdc);
KOV_EXPORT int StartPage(HDC hdc);
KOV_EXPORT int EndPage(HDC hdc);
KOV_EXPORT int AbortDoc(HDC hdc);
KOV_EXPORT int SetAbortProc(HDC hdc, ABORTPROC proc);
KOV_EXPORT int Escape(HDC hdc, int escape, int in_size, LPCSTR in, LPVOID out);
#define StartDoc StartDocA

// ---- rectangles ------------------------------------------------------------
KOV_EXPORT BOOL SetRect(RECT* r, int l, int t, int rr, int b);
KOV_EXPORT BOOL SetRectEmpty(RECT* r);
KOV_EXPORT BOOL CopyRect(RECT* d, const RECT* s);
KOV_EXPORT BOOL IsRectEmpty(const RECT* r);
// The left and top edges belong to the rectangle, the right and bottom do not: (0,0,10,10)
// contains (9,9) but not (10,10).
KOV_EXPORT BOOL PtInRect(const RECT* r, POINT pt);
KOV_EXPORT BOOL OffsetRect(RECT* r, int dx, int dy);
// Moves all four sides, so the width grows by 2 * dx and the height by 2 * dy; negative values
// shrink it.
KOV_EXPORT BOOL InflateRect(RECT* r, int dx, int dy);
KOV_EXPORT BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b);
KOV_EXPORT BOOL UnionRect(RECT* d, const RECT* a, const RECT* b);
KOV_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);

// These are plain text replacements, so they also rename any member or method called CreateDC,
// GetObject or the like in code that includes this header. Declaration and use must both see the
// macro, or their names differ.
#define CreateDC CreateDCA
#define GetObject GetObjectA
#define CreateFontIndirect CreateFontIndirectA
#define CreateFont CreateFontA
#define GetTextMetrics GetTextMetricsA
#define GetTextFace GetTextFaceA
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetCharWidth GetCharWidthA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define TabbedTextOut TabbedTextOutA
#define GetTabbedTextExtent GetTabbedTextExtentA
#define DrawText DrawTextA
#define EnumFontFamilies EnumFontFamiliesA
#define EnumFonts EnumFontsA

// ---- test seams (not Win32) ------------------------------------------------
namespace kovplat {

// Write a bitmap as PNG (1-bit bitmaps as grey-scale black and white).
bool dump_bitmap_png(HBITMAP bmp, const std::string& path);
// A bitmap's pixels as text rows, '#' for black and '.' for white (1-bit) or
// as 0x00RRGGBB values (32-bit): for compact pixel-exact test expectations.
std::vector<std::string> bitmap_rows(HBITMAP bmp);
// Colour (COLORREF) of one pixel of a bitmap, CLR_INVALID outside.
COLORREF bitmap_pixel(HBITMAP bmp, int x, int y);
// The font file that stands for a face name and weight (empty if none).
std::string font_file_for(const char* face, LONG weight, bool italic);

}  // namespace kovplat

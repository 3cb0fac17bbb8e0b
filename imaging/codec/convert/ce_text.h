// KOVCE: text rendered with the system's fonts into 1728-pixel fax lines
// (the header line of sent and received pages, text files faxed as pages).
// The renderer's state is the text expander TEXTEXP, owned by the caller.
#pragma once

#include "kovce.h"

#define CE_TEXTWIDTH 1728
#define CE_TEXTROWS 40
// Room CE_strtoimage may need in its output: 40 rows of the longest coded
// line (a caller's minimum line length adds to it when above 976).
#define CE_TEXTOUTSIZE (CE_TEXTROWS * CE_MAXCODEDLINE)

// Fonts of the expander and the layouts of CE_loadfont.
#define CE_FONT_NORMAL 0
#define CE_FONT_FINE 1
#define CE_FONT_SMALL 2
#define CE_FONT_SMALLTALL 3

typedef struct TEXTEXP {
  HBITMAP oldbitmap;      // bitmap the memory DC held before
  BYTE spare[4];
  HDC screendc;           // DC of the main window (ULINFO slot 101)
  HDC memdc;              // compatible DC holding the bitmap
  HBITMAP bitmap;         // monochrome, width x 40
  HFONT font;             // font of the selected layout
  HFONT fonts[4];         // normal, fine, small, small tall
  HANDLE bufhandle;
  BYTE* buffer;           // 8640 bytes: the bitmap's bits
  SHORT major, minor;     // system version
  SHORT oldsystem;        // 1 on version 3.0
  SHORT margin;           // left margin of the layout, pixels
  SHORT width;            // 1728
  SHORT glyphrows;        // rows coded per text line (40 until a layout is chosen)
  SHORT blankrows;        // white rows after each text line
  SHORT geometry[4][3];   // per font: margin, glyph rows, blank rows
  // value 1, top, value 3, value 4, columns, lines, value 7, value 8
  SHORT page[8];
} TEXTEXP;

// Indexes of TEXTEXP.page.
#define CE_PAGE_TOP 1
#define CE_PAGE_COLUMNS 4
#define CE_PAGE_LINES 5

KOV_EXPORT ULERROR CE_textexpandopen(HULINFO ctx, TEXTEXP* te);
KOV_EXPORT ULERROR CE_loadfont(HULINFO ctx, TEXTEXP* te, SHORT layout);
// Renders text and codes the glyph rows and blank rows of the layout into
// out (CE_TEXTOUTSIZE bytes); each coded row shorter than minlen bytes is
// padded with 0x00 bytes.
KOV_EXPORT ULERROR CE_strtoimage(HULINFO ctx, TEXTEXP* te, const char* text, BYTE* out,
                                 SHORT* length, SHORT* rows, SHORT minlen);
KOV_EXPORT ULERROR CE_linetexttoimage(HULINFO ctx, TEXTEXP* te, const char* text, SHORT layout,
                                      BYTE* out, SHORT* length);
// A text file into fax page files base.001, base.002, ...
KOV_EXPORT ULERROR CE_texttoimage(HULINFO ctx, const char* textfile, const char* base,
                                  TIFFINFO* info, SHORT* pages, SHORT layout);
KOV_EXPORT ULERROR CE_textexpandclose(HULINFO ctx, TEXTEXP* te);
KOV_EXPORT ULERROR CE_test(HULINFO ctx, TEXTEXP* te);
KOV_EXPORT ULERROR CE_test1(HULINFO ctx);
KOV_EXPORT ULERROR CE_test2(HULINFO ctx, TEXTEXP* te);
KOV_EXPORT ULERROR CE_textopen(HULINFO ctx);

// CE_texttoimage with a progress report for KOVLIB1's text conversion:
// progress(data, kind, row, rows, position) is called after every text row
// (kind 0, row of the page's rows) and after each page (kind 1), position
// being the file offset the page's loading reached; a non-zero result ends
// the conversion with that result.
typedef ULERROR (*CE_TEXTPROGRESS)(void* data, SHORT kind, SHORT row, SHORT rows,
                                   LONG position);
KOV_EXPORT ULERROR CE_texttoimageprogress(HULINFO ctx, const char* textfile, const char* base,
                                          TIFFINFO* info, SHORT* pages, SHORT layout,
                                          CE_TEXTPROGRESS progress, void* data);

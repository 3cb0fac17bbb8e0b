// The report writer of the fax desk library: named definitions of
// DATA\REPORT.INI turn records of field texts into paginated plain-text
// reports (headings, body, footings, page numbers, key groups).
#pragma once

#include "kovul.h"

#define RPERR_NOINI 20800       // "No REPORT.INI file found"
#define RPERR_NOSECTION 20801   // "No REPORT.INI section found"

struct ReportDef;  // templates, placeholders and the field table

// One report. Callers allocate it zero-filled and read the page size and
// the print flag directly.
struct REPORTCTX {
  LONG before;      // records written before the current key group
  LONG ingroup;     // records of the current key group
  HANDLE file;      // the output file while the report is open
  ReportDef* def;   // null while closed
  SHORT keyfield;   // KEY FIELD as field-table number (0 none)
  SHORT blankdup;
  SHORT state;      // -1 while the definition is sought, 0 once found
  SHORT width, length, start, page, lines, noblankfill, noformfeed, printlines, headlines, footlines;
  SHORT flags;      // RPFLAG_PRINT: the definition names no FILE
  char output[80];
  HFONT fonts[3];   // FONT's fonts: screen, fine (200 dpi), normal (100 dpi); 0 without FONT
};
#define RPFLAG_PRINT 1
#define RPFONT_SCREEN 0
#define RPFONT_FINE 1
#define RPFONT_NORMAL 2

ULERROR PD_reportopen(HULINFO ctx, const char* output, const char* name, REPORTCTX* rp);
// text: free text of the record or null with lines 0.
ULERROR PD_reportwrite(HULINFO ctx, REPORTCTX* rp, const char* text, SHORT lines, SHORT n, const char* const* fields);
ULERROR PD_reportclose(HULINFO ctx, REPORTCTX* rp);
ULERROR PD_reportfree(HULINFO ctx, REPORTCTX* rp);

// A definition loaded for its layout only (the cover sheet): the widths of
// a field's placeholders (field n > 0 the caller's field n, 0 the free text,
// -1 page, -2 date, -3 time; column of the first in the body, -1 none), the
// three line counts, and the FONT it names.
struct RPFONT {
  SHORT given;      // 0: the definition has no FONT
  char face[80];
  SHORT size;       // points (12 when absent or below 1)
  SHORT bold, italic, underline;
};
ULERROR PD_reportload(HULINFO ctx, const char* name, REPORTCTX* rp);
ULERROR PD_reportfield(HULINFO ctx, REPORTCTX* rp, SHORT field, SHORT* widest, SHORT* second, SHORT* column);
ULERROR PD_reportlines(HULINFO ctx, REPORTCTX* rp, SHORT* heading, SHORT* print, SHORT* footing);
ULERROR PD_reportfont(HULINFO ctx, REPORTCTX* rp, RPFONT* font);
// Sets field-table entry number (cut to 79 characters); 13002 at or above
// the table's field count.
ULERROR UT_updprt(HULINFO ctx, REPORTCTX* rp, const char* text, SHORT number);

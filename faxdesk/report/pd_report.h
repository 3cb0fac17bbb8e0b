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
};
#define RPFLAG_PRINT 1

ULERROR PD_reportopen(HULINFO ctx, const char* output, const char* name, REPORTCTX* rp);
// text: free text of the record or null with lines 0.
ULERROR PD_reportwrite(HULINFO ctx, REPORTCTX* rp, const char* text, SHORT lines, SHORT n, const char* const* fields);
ULERROR PD_reportclose(HULINFO ctx, REPORTCTX* rp);
ULERROR PD_reportfree(HULINFO ctx, REPORTCTX* rp);

// The transaction log of caller events: a fixed-width text line per record,
// built from the caller fields of the settings record, appended to
// DATA\OMTWR.TRC, and parsed back.
#include "omtrace.h"

#include "kovvq.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies at most width characters of text into the record at column,
// without a terminating NUL.
void put(char* record, int column, int width, const char* text) {
  // Text longer than the field is cut and shorter text leaves the record's blanks in place. The
  // caller must keep column + width within the record.
  size_t n = strnlen(text, static_cast<size_t>(width));
  std::memcpy(record + column, text, n);
}

// out needs width + 1 bytes; padding blanks are kept.
void take(const char* record, int column, int width, char* out) {
  std::memcpy(out, record + column, static_cast<size_t>(width));
  out[width] = 0;
}

}  // namespace

// record needs OM_TRCRECLEN + 1 bytes. It is filled with blanks first, so columns 14, 18 and 19
// stay blank as gaps between fields.
ULERROR VP_tracebuildrec(HULINFO ctx, char* record, SHORT function, const char* text) {
  if (function < 0 || function > OM_TRCMAXFUNC) return ULERR_OPTION;
  std::memset(record, ' ', OM_TRCRECLEN);
  record[OM_TRCRECLEN] = 0;
  TMSTRUCT now;
  UL_tmgetstruct(&now);
  char stamp[16] = {};
  if (ULERROR rc = FQ_converttimetos(ctx, &now, stamp)) return rc;
  put(record, 0, 14, stamp);
  char number[8];
  // Adding 1000 forces leading zeros: function 7 prints as 1007, and skipping the first digit
  // stores 007.
  std::snprintf(number, sizeof number, "%d", function + 1000);
  put(record, 15, 3, number + 1);
  put(record, 20, 15, OM_global.caller.callernumber);
  put(record, 35, 15, OM_global.caller.callername);
  put(record, 50, 25, text ? text : "");
  return 0;
}

// The columns must match those of VP_tracebuildrec. The record must hold at least 75 characters,
// because take copies without looking for an end. Number and name go through UL_stripstring, but
// message keeps its padding and needs 26 bytes.
ULERROR VP_traceparserec(HULINFO ctx, const char* record, TRCINFO* info) {
  char field[32];
  take(record, 0, 14, field);
  if (ULERROR rc = FQ_convertstotime(ctx, field, &info->time)) return rc;
  take(record, 15, 3, field);
  info->function = static_cast<SHORT>(OM_tonumber(field));
  take(record, 20, 15, field);
  UL_stripstring(info->number, field);
  take(record, 35, 15, field);
  UL_stripstring(info->name, field);
  take(record, 50, 25, info->message);
  UL_errdebugint(ctx, "log function=", info->function);
  return 0;
}

// Does nothing while TRACESAVE is 0. The record is built before the file is opened, so a bad
// function number never touches the log.
ULERROR VP_tracemsg(HULINFO ctx, SHORT function, const char* text) {
  if (OM_global.TRACESAVE == 0) return 0;
  char line[120];
  std::snprintf(line, sizeof line, "%d,%s", function, text ? text : "");
  UL_errdebugstring(ctx, "tracemsg=", line);
  char record[OM_TRCRECLEN + 1];
  ULERROR rc = VP_tracebuildrec(ctx, record, function, text);
  if (rc) return rc;
  char path[UL_PATHSIZE];
  if ((rc = UL_getpathname(ctx, path, ULPATH_BASE)) != 0) return rc;
  std::strncat(path, "DATA\\OMTWR.TRC", sizeof path - std::strlen(path) - 1);
  HANDLE file = 0;
  if ((rc = UL_createfile(ctx, path, 257, &file)) != 0) return rc;
  LONG pos = 0;
  rc = UL_changefilepos(ctx, file, 0, 3, &pos);
  if (!rc) rc = UL_writeline(ctx, file, record);
  // Closed even when the positioning or the write failed; that first error is what the caller
  // gets.
  UL_closefile(ctx, file);
  return rc;
}

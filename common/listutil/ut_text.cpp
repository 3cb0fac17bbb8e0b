// Text lines read from open files (the position is moved back to just
// behind the line each time, so callers may mix these with other reads),
// the tokenizer with quoting, and the hardware query.
#include "kovut.h"

#include <cstring>

namespace {

constexpr WORD kPiece = 81;
constexpr unsigned char kCtrlZ = 0x1A;

enum class LineEnd { Line, CtrlZ, NoData };

// Reads one line into buffer. tabs: keep tabs (else expand them to blanks
// up to the next multiple of 8 columns); carriage returns and the other
// control bytes are dropped either way.
LineEnd read_line(char* buffer, int size, HANDLE file, bool tabs) {
  const int room = size - 1;  // characters the buffer holds
  int held = 0;
  LONG consumed = 0;          // bytes of the file that belong to this line
  bool any = false;
  bool done = false;
  LineEnd end = LineEnd::Line;
  const LONG start = UL_lseek(file, 0, 1);
  unsigned char piece[kPiece];
  while (!done) {
    WORD n = UL_read(file, piece, kPiece);
    if (n == 0 || n > kPiece) {
      if (!any) end = LineEnd::NoData;
      break;
    }
    for (WORD i = 0; i < n && !done; i++) {
      unsigned char c = piece[i];
      if (c == kCtrlZ) {
        // The text ends here; what came before it is still a line, and the
        // next call meets the Ctrl-Z.
        if (!any) end = LineEnd::CtrlZ;
        done = true;
        break;
      }
      any = true;
      consumed++;
      if (c == '\n') {
        done = true;
      } else if (c == '\t' && !tabs) {
        if (held >= room) {
          done = true;  // the line was full: this byte is passed over
        } else {
          do buffer[held++] = ' ';
          while (held < room && held % 8 != 0);
        }
      } else if (c >= 0x20 || (c == '\t' && tabs)) {
        if (held >= room)
          done = true;  // the line was full: this byte is passed over
        else
          buffer[held++] = static_cast<char>(c);
      }
    }
  }
  if (size > 0) buffer[held < room ? held : (room > 0 ? room : 0)] = '\0';
  if (start >= 0) UL_lseek(file, start + consumed, 0);
  return end;
}

}  // namespace

KOV_EXPORT ULERROR UT_getline(HULINFO ctx, char* buffer, SHORT size, HANDLE file) {
  if (!buffer || size < 1) return ULERR_SYSTEM;
  switch (read_line(buffer, size, file, false)) {
    case LineEnd::Line: return 0;
    case LineEnd::CtrlZ:
      UL_errdebug(ctx, "UT_getline got eof");
      return ULERR_SYSTEM;
    case LineEnd::NoData: break;
  }
  UL_errdebug(ctx, "UT_getline no more data");
  return ULERR_SYSTEM;
}

KOV_EXPORT SHORT UT_gettabbedline(HULINFO ctx, char* buffer, SHORT size, HANDLE file) {
  if (!buffer || size < 1) return 2;
  switch (read_line(buffer, size, file, true)) {
    case LineEnd::Line: return 0;
    case LineEnd::CtrlZ: return 1;
    case LineEnd::NoData: break;
  }
  UL_errdebug(ctx, "UT_gettabbedline - no more data");
  return 2;
}

KOV_EXPORT ULERROR UT_tokenarray(HULINFO ctx, char* text, const char* separators, SHORT max,
                                 char** tokens, SHORT* count) {
  if (count) *count = 0;
  if (tokens)
    for (int i = 0; i < max; i++) tokens[i] = nullptr;
  if (!text || !tokens || max < 0) return ULERR_SYSTEM;
  if (!separators) separators = "";
  // The scan state lives in this call (one text at a time is split).
  int n = 0;
  char* p = text;
  if (*p == '\0') return 0;
  for (;;) {
    char* start = p;
    bool quoted = false;
    bool closed = false;  // a quoted text ended; the rest up to the separator is dropped
    while (*p) {
      if (quoted) {
        if (*p == '"' && p[1] == '"') {
          std::memmove(p, p + 1, std::strlen(p + 1) + 1);  // "" stands for one quote
          p++;
        } else if (*p == '"') {
          *p++ = '\0';
          quoted = false;
          closed = true;
        } else {
          p++;
        }
      } else if (std::strchr(separators, *p)) {
        break;
      } else if (*p == '"' && !closed) {
        quoted = true;
        start = ++p;
      } else {
        p++;
      }
    }
    if (n >= max) {
      UL_errmsg(ctx, "UT_tokenarray", UTERR_TOOMANY);
      if (count) *count = static_cast<SHORT>(n);
      return UTERR_TOOMANY;
    }
    tokens[n++] = start;
    if (*p == '\0') break;
    *p++ = '\0';  // the separator ends the token
  }
  if (count) *count = static_cast<SHORT>(n);
  return 0;
}

KOV_EXPORT ULERROR UT_hardexist(HULINFO ctx, SHORT kind, SHORT* flag) {
  if (!flag) return ULERR_SYSTEM;
  *flag = 0;
  if (kind == 15) return UL_getparm(ctx, ULPARM_NETMODE, flag);
  return 0;
}

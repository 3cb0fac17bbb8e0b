// KOVUL's buffered text reader: display lines with tabs expanded, form feeds
// as page ends and Ctrl-Z as the end of text; text pages (straight or turned
// by a quarter) built from those lines; and KEY=value parameter files.
#include <string>
#include <vector>

#include "ul_internal.h"

namespace {

// Turns the bytes of a text file into display lines, pages and parameter sections. next refills
// the block buffer and unget steps back one byte; read_line uses the pair to look past a line's
// end and report whether a line, a page or the text ended. The page functions call UL_readline
// until the block is full or the status changes. UL_parmopen reads one section into memory with
// the same reader, UL_parmread and UL_parmwrite work on that copy, and only UL_parmsave changes
// the file. An open call must come first, and its close call frees the buffer.
constexpr SHORT kBufferSize = 4096;
constexpr unsigned char kCtrlZ = 0x1A, kFormFeed = 0x0C;

// Next byte of the reader; false at the end of the file.
bool next(ULREADLINE* rl, unsigned char* c) {
  if (rl->pos >= rl->count) {
    DWORD got = 0;
    // A closed reader has no buffer and reads as ended. A read error also looks like the end of
    // the file to the callers.
    if (rl->buffer == nullptr || !ReadFile(rl->file, rl->buffer, static_cast<DWORD>(rl->size), &got, nullptr) ||
        got == 0) {
      rl->pos = rl->count = 0;
      return false;
    }
    // Fits a SHORT, as at most size (4096) bytes are asked for.
    rl->count = static_cast<SHORT>(got);
    rl->pos = 0;
  }
  *c = static_cast<unsigned char>(rl->buffer[rl->pos++]);
  return true;
}

// Put back the byte just read (it always lies in the buffer).
void unget(ULREADLINE* rl) {
  // Only one step back is certain: after a refill pos is 1, and the block before it is gone.
  if (rl->pos > 0) --rl->pos;
}

// c has a meaning only when got is true, so got is tested first.
bool end_byte(bool got, unsigned char c) { return !got || c == kCtrlZ; }

// After a line feed: a form feed ends the page, the end of text ends all.
SHORT after_linefeed(ULREADLINE* rl) {
  // Looks one byte ahead, so that the last line of a text already carries UL_LINEEND and callers
  // need no extra empty read to notice the end.
  unsigned char c = 0;
  bool got = next(rl, &c);
  if (end_byte(got, c)) return UL_LINEEND;
  if (c != kFormFeed) {
    unget(rl);
    return UL_LINE;
  }
  // A form feed that closes the text must not announce another page: "\n", form feed, end of file
  // gives UL_LINEEND, while a form feed with text after it gives UL_LINEPAGE.
  got = next(rl, &c);
  if (end_byte(got, c)) return UL_LINEEND;
  unget(rl);
  return UL_LINEPAGE;
}

ULERROR read_line(HULINFO ctx, ULREADLINE* rl, char* buffer, SHORT width, SHORT* status, SHORT* length,
                  bool tabs) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (rl == nullptr || buffer == nullptr || width < 1) return ULERR_OPTION;
  int i = 0;
  SHORT st = UL_LINE;
  bool ended = false;
  // Stops at the width or at an ending byte; ended tells the two apart, since a full line still
  // needs a look at what follows.
  while (i < width && !ended) {
    unsigned char c = 0;
    bool got = next(rl, &c);
    if (end_byte(got, c)) {
      st = UL_LINEEND;
      ended = true;
    } else if (c == '\t' && tabs) {
      // Fills to the next multiple of 8, and at least one blank: a tab at column 3 writes 5 blanks
      // and leaves i at 8, a tab at column 8 goes on to 16. The width cuts the run short.
      do buffer[i++] = ' ';
      while (i % 8 != 0 && i < width);
      if (i >= width) {
        st = after_linefeed(rl);
        ended = true;
      }
    } else if (c == '\n') {
      st = after_linefeed(rl);
      ended = true;
    } else if (c == kFormFeed) {
      st = UL_LINEPAGE;
      ended = true;
    } else if (c == '\r') {
      // carriage returns are dropped
    } else {
      // A tab gets here only when tabs are not expanded, and is kept. Other control bytes become
      // blanks, and bytes from 0x80 up pass unchanged because c is unsigned.
      buffer[i++] = (c < 0x20 && c != '\t') ? ' ' : static_cast<char>(c);
    }
  }
  // With width 3, "abc\n" fills the line before its line feed is read; taking it here keeps the
  // next call from returning an extra empty line. For "abcd" the d is put back and starts the next
  // line.
  if (!ended) {
    // The line is full: see how it goes on.
    unsigned char c = 0;
    bool got = next(rl, &c);
    if (end_byte(got, c)) {
      st = UL_LINEEND;
    } else if (c == kFormFeed) {
      st = UL_LINEPAGE;
    } else {
      // A carriage return may stand before the line feed, so the byte after it decides. The
      // carriage return itself is dropped even when the line goes on.
      if (c == '\r') got = next(rl, &c);
      if (end_byte(got, c))
        st = UL_LINEEND;
      else if (c == '\n')
        st = after_linefeed(rl);
      else
        unget(rl);  // a long line continues as the next line
    }
  }
  // Needs the extra byte: i can equal width, so buffer must hold width + 1.
  buffer[i] = '\0';
  if (status) *status = st;
  if (length) *length = static_cast<SHORT>(i);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_openreadline(HULINFO ctx, ULREADLINE* rl, const char* name) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (rl == nullptr) return ULERR_OPTION;
  // Cleared before anything can fail, so a later close finds zero handles instead of garbage.
  std::memset(rl, 0, sizeof *rl);
  void* p = nullptr;
  ULERROR rc = UL_malloc(&rl->bufhandle, kBufferSize, &p);
  if (rc == 0) {
    rl->buffer = static_cast<char*>(p);
    rl->size = kBufferSize;
    rc = UL_openreadfile(ctx, name, 1, &rl->file);
  }
  if (rc != 0) {
    UL_errdebugint(ctx, "ex[0] =", 0);
    // The buffer is allocated before the file is opened, so a failed open has to give it back
    // here.
    if (rl->bufhandle) UL_free(rl->bufhandle);
    std::memset(rl, 0, sizeof *rl);
  }
  return rc;
}

KOV_EXPORT ULERROR UL_closereadline(HULINFO ctx, ULREADLINE* rl) {
  if (rl == nullptr) return 0;
  if (rl->file != 0) UL_closefile(ctx, rl->file);
  if (rl->bufhandle != 0) UL_free(rl->bufhandle);
  // Clearing the handles makes a second close do nothing.
  std::memset(rl, 0, sizeof *rl);
  return 0;
}

KOV_EXPORT ULERROR UL_readchar(HULINFO ctx, ULREADLINE* rl, char* c, SHORT* end) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (rl == nullptr) return ULERR_OPTION;
  unsigned char b = 0;
  bool got = next(rl, &b);
  // Bytes come through raw, Ctrl-Z and carriage returns included. A zero byte in the file and the
  // end both give '\0'; only end tells them apart.
  if (c) *c = got ? static_cast<char>(b) : '\0';
  if (end) *end = got ? 0 : 1;
  return 0;
}

KOV_EXPORT ULERROR UL_readline(HULINFO ctx, ULREADLINE* rl, char* buffer, SHORT width, SHORT* status,
                               SHORT* length) {
  return read_line(ctx, rl, buffer, width, status, length, true);
}

KOV_EXPORT ULERROR UL_readlinenotab(HULINFO ctx, ULREADLINE* rl, char* buffer, SHORT width, SHORT* status,
                                    SHORT* length) {
  return read_line(ctx, rl, buffer, width, status, length, false);
}

namespace {

// A page read starts here: checks the arguments and blanks the block of
// width x lines characters.
ULERROR start_page(HULINFO ctx, SHORT width, SHORT lines, char* block, ULINFO** u) {
  *u = kovul::info(ctx);
  if (*u == nullptr) return ULERR_NOCONTEXT;
  if (block == nullptr || width < 1 || lines < 1) return ULERR_OPTION;
  // Short lines are copied over these blanks without their zero, so each row stays padded to its
  // full width.
  std::memset(block, ' ', static_cast<std::size_t>(width) * static_cast<std::size_t>(lines));
  return 0;
}

// One line of a page (line holds width + 1 characters); its length is
// traced at debug level 3.
ULERROR page_line(HULINFO ctx, const ULINFO* u, ULREADLINE* rl, std::string& line, SHORT width,
                  SHORT* st, SHORT* len) {
  // Writes into the string's own storage without changing its size, so callers must go by len and
  // not by line.size().
  ULERROR rc = UL_readline(ctx, rl, line.data(), width, st, len);
  if (rc != 0) return rc;
  if (u->debuglevel >= 3) UL_errdebugint(ctx, "readlen = ", *len);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_loadtextpage(HULINFO ctx, ULREADLINE* rl, SHORT width, SHORT lines, char* block,
                                   SHORT* count, SHORT* status) {
  ULINFO* u = nullptr;
  ULERROR rc = start_page(ctx, width, lines, block, &u);
  if (rc != 0) return rc;
  std::string line(static_cast<std::size_t>(width) + 1, '\0');
  SHORT rows = 0, st = UL_LINE;
  // When the block fills up with the status still UL_LINE, the page goes on and the next call
  // continues at the following line.
  while (rows < lines) {
    SHORT len = 0;
    rc = page_line(ctx, u, rl, line, width, &st, &len);
    if (rc != 0) return rc;
    // An empty line inside a page is a blank row, but one that only ends the page or the text adds
    // none: "A\n\nB" gives 3 rows, "A\n\n" gives 1.
    if (len > 0 || st == UL_LINE) {
      std::memcpy(block + static_cast<std::size_t>(rows) * width, line.data(), static_cast<std::size_t>(len));
      ++rows;
    }
    if (st != UL_LINE) break;
  }
  if (count) *count = rows;
  if (status) *status = st;
  return 0;
}

KOV_EXPORT ULERROR UL_loadrotatetextpage(HULINFO ctx, ULREADLINE* rl, SHORT width, SHORT lines, char* block,
                                         SHORT* count, SHORT* status) {
  ULINFO* u = nullptr;
  ULERROR rc = start_page(ctx, width, lines, block, &u);
  if (rc != 0) return rc;
  std::string line(static_cast<std::size_t>(width) + 1, '\0');
  SHORT read = 0, st = UL_LINE;
  for (SHORT i = 0; i < lines; ++i) {
    SHORT len = 0;
    rc = page_line(ctx, u, rl, line, width, &st, &len);
    if (rc != 0) return rc;
    const int column = lines - 1 - i;
    // Character j goes to row j, and the first line to the last column. With width 2 and 2 lines,
    // "AB" and "CD" fill the block as "CA" over "DB", a quarter turn clockwise.
    for (int j = 0; j < len; ++j) block[static_cast<std::size_t>(j) * lines + column] = line[j];
    if (st != UL_LINE) break;
    ++read;
  }
  if (count) *count = read;
  if (status) *status = st;
  return 0;
}

// ---- parameter files ------------------------------------------------------

namespace {

// Must equal the line size of PARMFILE, as the buffer is cast to rows of this length.
constexpr int kLine = 80;

bool is_header(std::string_view line, std::string_view section) {
  std::string_view t = kovul::trim(line);
  // The size is compared first, which also keeps front and back off an empty view. Blanks inside
  // the brackets count, so "[ A ]" is not section "A".
  return t.size() == section.size() + 2 && t.front() == '[' && t.back() == ']' &&
         kovul::iequal(t.substr(1, section.size()), section);
}

bool starts_with_key(std::string_view line, std::string_view key) {
  // An empty key would be the start of every line, so it matches none.
  return !key.empty() && line.size() >= key.size() && kovul::iequal(line.substr(0, key.size()), key);
}

ULERROR parm_key(HULINFO ctx, PARMFILE* pf, INIKEYID key, std::string& name) {
  char buf[80];
  ULERROR rc = UL_loadmessage(ctx, buf, pf->library, key);
  if (rc == 0) name = buf;
  return rc;
}

// The held line that begins with the key, or -1.
int find_key(PARMFILE* pf, std::string_view key) {
  for (int i = 0; i < pf->count; ++i) {
    // The length is bounded by the row size, so the scan can't run into the next row.
    std::string_view line(pf->lines[i], strnlen(pf->lines[i], kLine));
    if (starts_with_key(line, key)) return i;
  }
  return -1;
}

// The whole file as lines (CR LF or LF ended).
ULERROR read_lines(HULINFO ctx, const char* file, std::vector<std::string>& out) {
  HANDLE h = 0;
  ULERROR rc = UL_openreadfile(ctx, file, 1, &h);
  if (rc != 0) return rc;
  // Everything is read before it is split, so a line may cross a block border. Lines keep their
  // full length here, unlike those cut to the reader's width.
  std::string all;
  char buf[4096];
  for (;;) {
    WORD n = UL_read(h, buf, sizeof buf);
    if (n == 0) break;
    all.append(buf, n);
  }
  UL_closefile(ctx, h);
  std::string cur;
  for (char c : all) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  // Keeps a last line without a line feed: "a\r\n\r\nb" gives "a", "" and "b".
  if (!cur.empty()) out.push_back(cur);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_parmopen(HULINFO ctx, PARMFILE* pf, const char* file, const char* section,
                               const char* library) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (pf == nullptr) return ULERR_OPTION;
  // What pf held is forgotten, not freed, so an open PARMFILE must be closed before it is opened
  // again.
  std::memset(pf, 0, sizeof *pf);
  kovul::copy(pf->file, kovul::sv(file));
  kovul::copy(pf->section, kovul::sv(section));
  kovul::copy(pf->library, kovul::sv(library));
  SHORT exists = 0;
  UL_checkfileexist(file, &exists);
  if (!exists) {
    UL_errsavemsg(ctx, ULERR_PARMNOFILE, pf->file);
    return ULERR_PARMNOFILE;
  }
  void* p = nullptr;
  // 50 lines of 80 bytes make 4000 bytes, zero-filled by UL_malloc.
  ULERROR rc = UL_malloc(&pf->bufhandle, UL_PARMLINES * kLine, &p);
  if (rc != 0) return rc;
  pf->lines = static_cast<char(*)[kLine]>(p);
  pf->capacity = UL_PARMLINES;
  ULREADLINE rl;
  rc = UL_openreadline(ctx, &rl, file);
  if (rc != 0) {
    UL_parmclose(ctx, pf);
    return rc;
  }
  char line[kLine];
  SHORT st = UL_LINE, len = 0;
  bool found = false;
  while (!found) {
    UL_readline(ctx, &rl, line, kLine - 1, &st, &len);
    // Tested before the end of text, so a header on the very last line is still found; the section
    // is then empty and the loop below does not run.
    if (is_header(line, pf->section)) found = true;
    else if (st == UL_LINEEND) break;
  }
  if (!found) rc = ULERR_PARMNOSECTION;
  while (rc == 0 && st != UL_LINEEND && pf->count < pf->capacity) {
    UL_readline(ctx, &rl, line, kLine - 1, &st, &len);
    if (len == 0) break;  // the section ends at its first empty line
    // Another header with no empty line before it makes the open fail, and the lines read so far
    // are dropped with the buffer.
    if (line[0] == '[') {
      UL_errdebugstring(ctx, "buffer = ", line);
      rc = ULERR_PARMBADSECTION;
      break;
    }
    kovul::copy(pf->lines[pf->count++], kLine, line);
  }
  UL_closereadline(ctx, &rl);
  if (rc != 0) UL_parmclose(ctx, pf);
  return rc;
}

KOV_EXPORT ULERROR UL_parmread(HULINFO ctx, PARMFILE* pf, INIKEYID key, char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (pf == nullptr || pf->lines == nullptr || value == nullptr) return ULERR_OPTION;
  std::string name;
  ULERROR rc = parm_key(ctx, pf, key, name);
  if (rc != 0) return rc;
  int i = find_key(pf, name);
  if (i < 0) {
    rc = ULERR_PARMNOKEY;
  } else {
    std::string_view line(pf->lines[i], strnlen(pf->lines[i], kLine));
    // The first '=' splits the line, so a value may contain more of them. Blanks after it are
    // kept: "PORT = 2" gives " 2".
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      rc = ULERR_PARMNOEQUAL;
    else
      kovul::copy(value, kLine, line.substr(eq + 1));
  }
  if (rc != 0) {
    UL_errsavemsg(ctx, rc, name.c_str());
    UL_errmsg(ctx, "UL_parmread", rc);
  }
  return rc;
}

KOV_EXPORT ULERROR UL_parmreadint(HULINFO ctx, PARMFILE* pf, INIKEYID key, LONG* value) {
  char buf[kLine];
  ULERROR rc = UL_parmread(ctx, pf, key, buf);
  // strtol skips leading blanks, so " 12" gives 12; text without digits gives 0. On an error value
  // is left alone.
  if (rc == 0 && value) *value = static_cast<LONG>(std::strtol(buf, nullptr, 10));
  return rc;
}

KOV_EXPORT ULERROR UL_parmwrite(HULINFO ctx, PARMFILE* pf, INIKEYID key, const char* value) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (pf == nullptr || pf->lines == nullptr) return ULERR_OPTION;
  std::string name;
  ULERROR rc = parm_key(ctx, pf, key, name);
  if (rc != 0) return rc;
  int i = find_key(pf, name);
  // Only keys already in the section can be changed; a new one is refused, not added.
  if (i < 0) {
    UL_errmsg(ctx, "UL_parmwrite", ULERR_PARMWRITEKEY);
    return ULERR_PARMWRITEKEY;
  }
  // The whole line is rebuilt and cut to 79 characters, name included. The change stays in memory
  // until UL_parmsave.
  kovul::copy(pf->lines[i], kLine, name + " = " + std::string(kovul::sv(value)));
  return 0;
}

KOV_EXPORT ULERROR UL_parmsave(HULINFO ctx, PARMFILE* pf) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (pf == nullptr || pf->lines == nullptr) return ULERR_OPTION;
  std::vector<std::string> old;
  // The file is read again because only one section is held; the others must be written back as
  // they are.
  ULERROR rc = read_lines(ctx, pf->file, old);
  if (rc != 0) return rc;
  std::size_t header = 0;
  while (header < old.size() && !is_header(old[header], pf->section)) ++header;
  if (header == old.size()) {
    UL_errmsg(ctx, "UL_parmsave", ULERR_PARMSAVE);
    return ULERR_PARMSAVE;
  }
  // Finds the end of the old section by the rule UL_parmopen uses, its first empty line. For
  // "[A]", "x=1", "", "[B]" and section A, header is 0 and rest is 2: the held lines replace
  // "x=1", and the empty line stays.
  std::size_t rest = header + 1;
  while (rest < old.size() && !old[rest].empty()) ++rest;
  char temp[UL_PATHSIZE];
  rc = UL_getpathname(ctx, temp, ULPATH_TEMPFILE);
  if (rc != 0) return rc;
  HANDLE h = 0;
  rc = UL_createfile(ctx, temp, 1, &h);
  if (rc != 0) return rc;
  // The new contents go to a temporary file first, so a failed write leaves the parameter file
  // untouched. Each loop tests rc and stops at the first error.
  for (std::size_t i = 0; rc == 0 && i < header; ++i) rc = UL_writeline(ctx, h, old[i].c_str());
  if (rc == 0) rc = UL_writeline(ctx, h, old[header].c_str());
  for (int i = 0; rc == 0 && i < pf->count; ++i)
    rc = UL_writeline(ctx, h, std::string(pf->lines[i], strnlen(pf->lines[i], kLine)).c_str());
  for (std::size_t i = rest; rc == 0 && i < old.size(); ++i) rc = UL_writeline(ctx, h, old[i].c_str());
  UL_closefile(ctx, h);
  // The temporary file is already closed, and it is copied only when every line was written. It is
  // removed in either case.
  if (rc == 0) rc = UL_copyfile(ctx, pf->file, temp);
  UL_remove(temp);
  return rc;
}

KOV_EXPORT ULERROR UL_parmclose(HULINFO, PARMFILE* pf) {
  if (pf == nullptr) return 0;
  // Nothing is saved here: changes not yet passed to UL_parmsave are lost. Clearing the handle and
  // lines lets a second close pass and makes later reads return ULERR_OPTION.
  if (pf->bufhandle != 0) UL_free(pf->bufhandle);
  pf->bufhandle = 0;
  pf->lines = nullptr;
  pf->count = 0;
  return 0;
}

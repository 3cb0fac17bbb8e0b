// The report writer: reading a named definition of DATA\REPORT.INI (keyword
// lines, then the heading, body and footing template lines with their
// placeholders) and writing records through it into a text file with page
// breaks, blank fill, footings, form feeds and key groups.
#include "pd_report.h"

#include "kovut.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a definition and a series of records into a paged text file. report_load reads keyword
// lines, checks the sizes, reads the sections and records their placeholders as slots in a
// ReportDef owned by the REPORTCTX. PD_reportopen then creates the output, PD_reportwrite puts a
// record into the field table and writes the body, and PD_reportclose ends the page, makes the
// copy FILE asks for and frees all. In the field table 0 is the free text, 1 to 3 are page, date
// and time, 5 to 7 describe the key group, and record fields start at 8.
constexpr ULERROR kSystem = 13002, kOption = 13001, kUserAbort = 13000, kTooManyParms = 23131;
// A placeholder, and a value put into the field table, has at most 79 characters; a definition
// line is read into a buffer for 255 and the terminator.
constexpr int kKeywords = 19, kKeywordLen = 19, kFieldLen = 79, kLineLen = 255;
// The keyword table in its order (positions 0-18) and the strings naming it.
const WORD kKeywordIds[kKeywords] = {2350, 2351, 2352, 2354, 2353, 2355, 2363, 2364, 2365, 2356,
                                     2357, 2359, 2358, 2361, 2362, 2360, 2366, 2367, 2368};
// The order must match kKeywordIds, since a value is the index into the loaded words. keyword_line
// also relies on kHeading to kText standing together.
enum Keyword {
  kWidth, kLength, kHeadLines, kPrintLines, kFootLines, kStart, kKeyField, kBlankDup, kNoFormFeed, kFile,
  kHeading, kBody, kFooting, kTime, kDate, kPage, kText, kNoBlankFill, kFont
};
// These values index ReportDef::section as well as the two error tables below.
enum SectionId { kHead = 0, kFoot = 1, kMain = 2 };
// Given when a section that already holds lines is started again.
const ULERROR kSecondSection[3] = {20817, 20818, 20819};
// Given when a section has more non-blank lines than its keyword declared.
const ULERROR kSectionFull[3] = {20822, 20823, 20824};
constexpr WORD kAltTitle = 2306, kAltFilter = 2309;
// FILE and FONT values of this length or more are refused.
constexpr std::size_t kValueMax = 80;
constexpr ULERROR kSyntax = 20820;  // "Invalid syntax in REPORT.ini"
const WORD kStyleIds[3] = {2310, 2311, 2312};  // BOLD, ITALIC, UNDERLINE

}  // namespace

// One placeholder as scan_line found it. Column and width cover the brackets too, so "<2  >" is
// five wide and its value overwrites all five characters.
struct ReportSlot {
  SHORT field;   // field-table number (0 the free text)
  SHORT line;    // template line of its section
  SHORT column;
  SHORT width;
};

struct ReportSection {
  std::vector<std::string> lines;  // exactly the declared count
  std::vector<ReportSlot> slots;
  // Template lines filled so far; the rest of lines stays empty but is still written.
  int used = 0;
};

struct ReportDef {
  std::string keyword[kKeywords];
  ReportSection section[3];
  std::vector<std::string> fields;  // the field table; its size is the field count
  // Points into the caller's memory, so it may be read only during the PD_reportwrite that set it.
  const char* text = "";            // free text of the record being written
  SHORT textlines = 0;
  // The target named by FILE. When it is empty, PD_reportopen sets RPFLAG_PRINT instead.
  std::string copyto;
  ULERROR werr = 0;                 // the first failed write
  RPFONT font{};                    // FONT, when given
};

namespace {

std::string report_strip(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Compares without regard to case. The casts matter because toupper is undefined for the negative
// values a signed char can hold.
bool same_word(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int keyword_of(const ReportDef& d, const std::string& word) {
  for (int i = 0; i < kKeywords; i++)
    if (same_word(d.keyword[i], word)) return i;
  return -1;
}

// Leading blanks and an optional sign, then digits up to the first other character.
int report_number_of(const std::string& v) {
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') i++;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  // No further digit is taken once n reaches 100000, so n stays below 1000000 and cannot overflow.
  // A text without digits gives 0.
  long n = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && n < 100000) n = n * 10 + (v[i++] - '0');
  return static_cast<int>(neg ? -n : n);
}

// A null pointer becomes an empty string, so callers may pass missing fields.
std::string cut(const char* s, std::size_t n) {
  std::string t = s ? s : "";
  if (t.size() > n) t.resize(n);
  return t;
}

// The lines of the definition file, with one line of look-back.
class Lines {
 public:
  // The handle is only borrowed; report_load opens and closes it.
  Lines(HULINFO ctx, HANDLE f) : ctx_(ctx), f_(f) {}
  bool next(std::string& out) {
    if (held_) {
      held_ = false;
      out = last_;
      return true;
    }
    char buf[kLineLen + 1];
    // An error counts as the end of the file, and once the end was met the file is not read again.
    if (ended_ || UT_gettabbedline(ctx_, buf, sizeof buf, f_) != 0) {
      ended_ = true;
      return false;
    }
    out = last_ = buf;
    return true;
  }
  // Makes the next call of next() return the line just read once more. It holds one line, so it
  // must directly follow a successful next().
  void hold() { held_ = true; }

 private:
  HULINFO ctx_;
  HANDLE f_;
  std::string last_;
  bool held_ = false, ended_ = false;
};

// The keywords come from the language library, so a definition is written with the words of the
// installed language.
ULERROR load_keywords(HULINFO ctx, ReportDef& d) {
  for (int i = 0; i < kKeywords; i++) {
    char word[80];
    ULERROR rc = UL_loadmessage(ctx, word, "KOVLANG.DLL", kKeywordIds[i]);
    if (rc != 0) return rc;
    // keyword_line ignores longer keys, so a longer keyword could never be matched.
    if (std::strlen(word) > kKeywordLen) return kSystem;
    d.keyword[i] = word;
  }
  return 0;
}

// Leaves file, def and fonts alone; the callers make sure no earlier definition is still held. The
// state of -1 lasts until the named definition is found.
void set_defaults(REPORTCTX* rp) {
  rp->before = rp->ingroup = 0;
  rp->keyfield = rp->blankdup = 0;
  rp->width = 80;
  rp->length = 55;
  rp->printlines = rp->headlines = rp->footlines = 0;
  rp->noblankfill = rp->noformfeed = 0;
  rp->start = 1;
  rp->page = rp->lines = 0;
  rp->flags = 0;
  rp->state = -1;
}

// FONT = face, size, style; the fonts are made once the definition is read.
ULERROR font_value(HULINFO ctx, ReportDef& d, const std::string& value) {
  if (value.size() >= kValueMax) return kSyntax;
  char text[kLineLen + 1];
  std::snprintf(text, sizeof text, "%s", value.c_str());
  char* parts[4];
  SHORT n = 0;
  ULERROR rc = UT_tokenarray(ctx, text, ",", 3, parts, &n);
  if (rc != 0) return kTooManyParms;
  RPFONT& f = d.font;
  f = RPFONT{};
  f.given = 1;
  if (n > 0) std::snprintf(f.face, sizeof f.face, "%s", report_strip(parts[0]).c_str());
  f.size = n > 1 ? static_cast<SHORT>(report_number_of(parts[1])) : 0;
  // A missing, zero or negative size becomes 12.
  if (f.size < 1) f.size = 12;
  const std::string style = n > 2 ? parts[2] : "";
  char word[80];
  for (int i = 0; i < 3; i++) {
    word[0] = 0;
    UL_loadmessage(ctx, word, "KOVLANG.DLL", static_cast<UINT>(kStyleIds[i]));
    // The style words are searched in the text as they stand, case included, so one part can name
    // several. The test for an empty word is needed because an empty string is found in any text
    // and would switch the style on.
    bool on = word[0] && style.find(word) != std::string::npos;
    if (i == 0) f.bold = on;
    if (i == 1) f.italic = on;
    if (i == 2) f.underline = on;
  }
  return 0;
}

ULERROR keyword_line(HULINFO ctx, REPORTCTX* rp, ReportDef& d, std::string line) {
  // Everything from the first semicolon is a comment, even inside the value of FILE or FONT.
  std::size_t semi = line.find(';');
  if (semi != std::string::npos) line.resize(semi);
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return 0;
  std::string key = report_strip(line.substr(0, eq));
  std::string value = line.substr(eq + 1);
  // Keys that are too long or unknown are ignored, as are lines without an equals sign; they do
  // not fail the definition.
  if (key.size() > kKeywordLen) return 0;
  int pos = keyword_of(d, key);
  if (pos < 0) return 0;
  // These words name sections and placeholders and cannot be set to a value.
  if (pos >= kHeading && pos <= kText) return kOption;
  int n = report_number_of(value);
  switch (pos) {
    case kWidth: rp->width = static_cast<SHORT>(n); break;
    case kLength: rp->length = static_cast<SHORT>(n); break;
    case kHeadLines: rp->headlines = static_cast<SHORT>(n); break;
    case kPrintLines: rp->printlines = static_cast<SHORT>(n); break;
    case kFootLines: rp->footlines = static_cast<SHORT>(n); break;
    case kStart: rp->start = static_cast<SHORT>(n); break;
    // Record fields start at 8 in the field table, so key field 3 is stored as 10. Zero or less
    // turns key groups off.
    case kKeyField: rp->keyfield = static_cast<SHORT>(n > 0 ? n + 7 : 0); break;
    case kBlankDup: rp->blankdup = n != 0; break;
    case kNoFormFeed: rp->noformfeed = n != 0; break;
    case kNoBlankFill: rp->noblankfill = n != 0; break;
    case kFile:
      if (value.size() >= kValueMax) return kSyntax;
      for (char& c : value)
        if (c == '\t') c = ' ';
      d.copyto = report_strip(value.substr(0, kFieldLen));
      break;
    case kFont: return font_value(ctx, d, value);
    default: break;
  }
  return 0;
}

// Must run after all keyword lines, as the limit for body lines depends on the final width: at 80
// columns 404 lines make 32724 characters and pass, while 405 make 32805 and fail.
ULERROR check_sizes(REPORTCTX* rp) {
  if (rp->width < 0 || rp->width > 80) return 20811;
  if (rp->width == 0) rp->width = 80;
  if (rp->length < 0) return 20812;
  // An explicit 0 means 60 lines, while a definition that leaves the keyword out keeps the 55 of
  // set_defaults.
  if (rp->length == 0) rp->length = 60;
  if (rp->headlines < 0 || rp->headlines > 10) return 20813;
  if (rp->footlines < 0 || rp->footlines > 10) return 20814;
  if (rp->start < 0) return 20815;
  // The body's template block must stay below 32768 characters.
  if (rp->printlines < 0 || (rp->width + 1L) * rp->printlines >= 32768) return 20824;
  return 0;
}

// A "(name)" line: the section it starts, -1 for a name that is no keyword.
ULERROR section_line(const ReportDef& d, const std::string& line, int* current) {
  std::size_t close = line.find(')');
  if (close == std::string::npos) return 20816;
  int pos = keyword_of(d, report_strip(line.substr(1, close - 1)));
  int id = pos == kHeading ? kHead : pos == kBody ? kMain : pos == kFooting ? kFoot : -2;
  if (id == -2) {
    // A known keyword that is no section is an error. An unknown name only sets the section to -1,
    // so that its lines are skipped.
    if (pos >= 0) return 20820;
    *current = -1;
    return 0;
  }
  if (d.section[id].used > 0) return kSecondSection[id];
  *current = id;
  return 0;
}

ULERROR template_line(REPORTCTX* rp, ReportDef& d, const std::string& line, int current) {
  // The width is checked first, so an overlong line fails even in a section that is skipped.
  if (static_cast<int>(line.size()) > rp->width) return 20821;
  if (current < 0) return 0;
  ReportSection& s = d.section[current];
  if (s.used < static_cast<int>(s.lines.size())) {
    s.lines[static_cast<std::size_t>(s.used++)] = line;
    return 0;
  }
  // Blank lines beyond the declared count are let through, for instance those that separate two
  // sections.
  return report_strip(line).empty() ? 0 : kSectionFull[current];
}

ULERROR read_sections(REPORTCTX* rp, ReportDef& d, Lines& lines) {
  // Each section gets its declared number of lines at once, so template_line can only fill them
  // and lines left out are printed empty.
  d.section[kHead].lines.assign(static_cast<std::size_t>(rp->headlines), "");
  d.section[kFoot].lines.assign(static_cast<std::size_t>(rp->footlines), "");
  d.section[kMain].lines.assign(static_cast<std::size_t>(rp->printlines), "");
  int current = -1;
  std::string line;
  // A bracket in the first column starts the next definition and ends this one. A parenthesis
  // there starts a section, so a template line cannot begin with either.
  while (lines.next(line) && !(line.size() > 0 && line[0] == '[')) {
    ULERROR rc = !line.empty() && line[0] == '(' ? section_line(d, line, &current)
                                                 : template_line(rp, d, line, current);
    if (rc != 0) return rc;
  }
  return 0;
}

// The field number a placeholder's name stands for, or -1.
int report_field_of(const ReportDef& d, const std::string& name) {
  int pos = keyword_of(d, name);
  if (pos == kPage) return 1;
  if (pos == kDate) return 2;
  if (pos == kTime) return 3;
  if (pos == kText) return 0;
  // Any other keyword is no field. At most four digits are accepted, which keeps stoi below within
  // range.
  if (pos >= 0 || name.empty() || name.size() > 4) return -1;
  for (char c : name)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  int n = std::stoi(name);
  // Field 1 of a record is entry 8 of the table, field 3 is entry 10.
  return n > 0 ? n + 7 : -1;
}

// The placeholders of one template line. Doubled brackets stand for
// literal ones: the second bracket becomes a blank so the columns stay.
ULERROR scan_line(const ReportDef& d, std::string& line, int id, SHORT index, std::vector<ReportSlot>& slots,
                  bool* hastext) {
  // pos is where the search for the next '<' goes on; clean is the end of the part already
  // settled, from which a stray '>' is looked for.
  std::size_t pos = 0, clean = 0;
  for (;;) {
    std::size_t open = line.find('<', pos);
    if (open == std::string::npos) return 0;
    if (open + 1 < line.size() && line[open + 1] == '<') {
      // "<<a>>" becomes "< a> ": still five characters, so the columns behind it do not move.
      line[open + 1] = ' ';
      std::size_t gt = line.find('>', open + 2);
      if (gt == std::string::npos) return 0;  // no literal end: the search of this line ends
      if (gt + 1 < line.size() && line[gt + 1] == '>') {
        line[gt + 1] = ' ';
        clean = gt + 2;
      }
      pos = gt + 1;
      continue;
    }
    // A '>' between the settled part and this '<' closes nothing. When there is none, npos is
    // larger than any position and the test is false.
    if (line.find('>', clean) < open) return 20910;
    std::size_t close = open + 1;
    for (;;) {
      close = line.find('>', close);
      if (close == std::string::npos) return 20912;
      // A doubled '>' does not close the placeholder; the search goes on behind it, so "<1>>"
      // alone has no end and gives 20912.
      if (close + 1 < line.size() && line[close + 1] == '>') {
        line[close + 1] = ' ';
        close += 2;
        continue;
      }
      break;
    }
    if (line.find('<', open + 1) < close) return 20911;
    std::size_t width = close - open + 1;
    if (width > kFieldLen) return 20913;
    int field = report_field_of(d, report_strip(line.substr(open + 1, close - open - 1)));
    if (field < 0) return 20914;
    // Free text is allowed once and only in the body, because write_section replaces a whole line
    // by it and keeps track of a single such slot.
    if (field == 0 && (id != kMain || *hastext)) return 20915;
    if (field == 0) *hastext = true;
    slots.push_back(ReportSlot{static_cast<SHORT>(field), index, static_cast<SHORT>(open), static_cast<SHORT>(width)});
    pos = clean = close + 1;
  }
}

ULERROR find_placeholders(ReportDef& d) {
  for (int id : {kHead, kFoot, kMain}) {
    ReportSection& s = d.section[id];
    bool hastext = false;
    for (std::size_t i = 0; i < s.lines.size(); i++) {
      ULERROR rc = scan_line(d, s.lines[i], id, static_cast<SHORT>(i), s.slots, &hastext);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

void make_fields(ReportDef& d) {
  // Eight entries are reserved ahead of the record's own fields. Date and time are fixed here, so
  // all pages show the same ones.
  d.fields.assign(8, "");
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  char stamp[40] = "";
  UL_tmstructto24(stamp, &now);
  std::string s = stamp;
  std::size_t blank = s.find(' ');
  // The stamp is split at its first blank; without a blank all of it is the date and the time
  // stays empty.
  d.fields[2] = blank == std::string::npos ? s : s.substr(0, blank);
  d.fields[3] = blank == std::string::npos ? "" : s.substr(blank + 1);
}

ULERROR find_definition(HULINFO ctx, const char* name, Lines& lines) {
  // A null or empty name selects the definition [DEFAULT]. The brackets are part of the search, so
  // a name does not match a longer one that begins with it.
  std::string wanted = std::string("[") + (name && *name ? name : "DEFAULT") + "]";
  std::string line;
  while (lines.next(line))
    if (!line.empty() && line[0] == '[' && line.find(wanted) != std::string::npos) return 0;
  UL_errsavemsg(ctx, RPERR_NOSECTION, name);
  return RPERR_NOSECTION;
}

ULERROR read_definition(HULINFO ctx, const char* name, REPORTCTX* rp, ReportDef& d, HANDLE f) {
  Lines lines(ctx, f);
  ULERROR rc = find_definition(ctx, name, lines);
  if (rc != 0) return rc;
  // From here on a failure means a faulty definition, no longer a missing one.
  rp->state = 0;
  std::string line;
  while (lines.next(line)) {
    if (!line.empty() && (line[0] == '(' || line[0] == '[')) {
      lines.hold();  // the sections, or the next definition
      break;
    }
    if ((rc = keyword_line(ctx, rp, d, line)) != 0) return rc;
  }
  if ((rc = check_sizes(rp)) != 0) return rc;
  if ((rc = read_sections(rp, d, lines)) != 0) return rc;
  return find_placeholders(d);
}

// Vertical dots per inch of the screen the program's windows are on.
int screen_dpi(HULINFO ctx) {
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  // A main window handle of 0 leads to the device context of the whole screen.
  HWND w = main ? GetLastActivePopup(static_cast<HWND>(main)) : 0;
  HDC dc = GetDC(w);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(w, dc);
  return dpi > 0 ? dpi : 96;
}

// FONT's three fixed-pitch fonts: for the screen, for fine pages (200 dots
// per inch) and for normal pages (100 dots per inch, as wide as the fine
// font's characters so that a line keeps its length).
void make_fonts(HULINFO ctx, REPORTCTX* rp, const RPFONT& f) {
  const SHORT weight = f.bold ? 700 : 400;
  const SHORT flags = static_cast<SHORT>(0x100 | (f.italic ? 4 : 0) | (f.underline ? 2 : 0));
  // Points are turned into dots with rounding by whole numbers: size 12 gives (200 * 12 + 36) / 72
  // = 33 at 200 dots and 17 at 100.
  auto height = [&](int dpi) { return static_cast<SHORT>((dpi * f.size + 36) / 72); };
  UT_createfont(ctx, f.face, height(screen_dpi(ctx)), 0, weight, flags, &rp->fonts[RPFONT_SCREEN]);
  UT_createfont(ctx, f.face, height(200), 0, weight, flags, &rp->fonts[RPFONT_FINE]);
  SHORT width = 0;
  // The fine font has to exist before the normal one, whose width is taken from its average
  // character. Without it the width stays 0.
  if (rp->fonts[RPFONT_FINE]) {
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, rp->fonts[RPFONT_FINE]);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font must be selected back before the device context is deleted, since the fine font
    // is still used later.
    SelectObject(dc, old);
    DeleteDC(dc);
    width = static_cast<SHORT>(tm.tmAveCharWidth);
  }
  UT_createfont(ctx, f.face, height(100), width, weight, flags, &rp->fonts[RPFONT_NORMAL]);
}

ULERROR report_load(HULINFO ctx, const char* name, REPORTCTX* rp) {
  // The definition belongs to this function until it is complete. Any failure deletes it, so
  // rp->def is set only for a definition that can be used.
  auto* d = new ReportDef;
  set_defaults(rp);
  ULERROR rc = load_keywords(ctx, *d);
  char path[UL_PATHSIZE] = "";
  if (rc == 0) rc = UL_getpathname(ctx, path, ULPATH_REPORTINI);
  SHORT exists = 0;
  if (rc == 0) UL_checkfileexist(path, &exists);
  if (rc == 0 && !exists) {
    UL_errsavemsg(ctx, RPERR_NOINI, path);
    rc = RPERR_NOINI;
  }
  HANDLE f = 0;
  if (rc == 0) rc = UL_openreadfile(ctx, path, UL_OPEN_SHARED, &f);
  if (rc == 0) {
    rc = read_definition(ctx, name, rp, *d, f);
    UL_closefile(ctx, f);
  }
  if (rc != 0) {
    delete d;
    return rc;
  }
  make_fields(*d);
  rp->def = d;
  if (d->font.given) make_fonts(ctx, rp, d->font);
  return 0;
}

// ---- writing ------------------------------------------------------------------

void out(HULINFO ctx, REPORTCTX* rp, const std::string& line) {
  std::string l = line + "\r\n";
  ULERROR rc = UL_writedata(ctx, rp->file, l.data(), static_cast<WORD>(l.size()));
  // Only the first error is kept, and writing goes on; PD_reportwrite and PD_reportclose return
  // it.
  if (rc != 0 && rp->def->werr == 0) rp->def->werr = rc;
}

// The record's free text, cut into lines of at most PAGE WIDTH + 1
// characters; of each, width characters go behind column blanks.
void write_text(HULINFO ctx, REPORTCTX* rp, const ReportSlot& slot) {
  const char* p = rp->def->text;
  for (int n = 0; n < rp->def->textlines && *p; n++) {
    std::string piece;
    while (*p && static_cast<int>(piece.size()) < rp->width + 1) {
      char c = *p++;
      if (c == '\n') break;
      if (c == '\r') continue;
      // A tab adds at least one blank and fills up to the next multiple of eight, counted within
      // the piece.
      if (c == '\t') {
        do piece += ' ';
        while (piece.size() % 8 != 0);
      } else {
        // Control characters become blanks. Without the cast, characters from 0x80 up could be
        // negative and would be blanked too.
        piece += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
      }
    }
    out(ctx, rp, std::string(static_cast<std::size_t>(slot.column), ' ') + cut(piece.c_str(), slot.width));
  }
}

int write_section(HULINFO ctx, REPORTCTX* rp, const ReportSection& s) {
  // The slots are filled in a copy, because the template is needed again for the next record or
  // page.
  std::vector<std::string> lines = s.lines;
  const ReportSlot* text = nullptr;
  const std::vector<std::string>& f = rp->def->fields;
  for (const ReportSlot& slot : s.slots) {
    if (slot.field == 0) {
      text = &slot;
      continue;
    }
    std::string& l = lines[static_cast<std::size_t>(slot.line)];
    // A placeholder for a field beyond those the record brought is printed blank.
    std::string v = static_cast<std::size_t>(slot.field) < f.size() ? cut(f[static_cast<std::size_t>(slot.field)].c_str(), slot.width) : "";
    // The new text has exactly the width of the placeholder, so the columns of the other slots on
    // the line stay valid. "G" in "<2  >" becomes G and four blanks.
    l.replace(static_cast<std::size_t>(slot.column), static_cast<std::size_t>(slot.width),
              v + std::string(static_cast<std::size_t>(slot.width) - v.size(), ' '));
  }
  int count = 0;
  for (std::size_t i = 0; i < lines.size(); i++) {
    // The line with the free text placeholder is not written itself: the text lines take its
    // place, or nothing when the record has none.
    if (text && static_cast<SHORT>(i) == text->line) {
      if (rp->def->textlines > 0) {
        write_text(ctx, rp, *text);
        count += rp->def->textlines;
      }
      continue;
    }
    out(ctx, rp, lines[i]);
    count++;
  }
  return count;
}

void end_page(HULINFO ctx, REPORTCTX* rp) {
  // With a length of 55 and two footing lines, blank lines are added until the line count is 54.
  // The footing follows.
  if (!rp->noblankfill)
    while (rp->lines <= rp->length - rp->footlines) {
      out(ctx, rp, " ");
      rp->lines++;
    }
  const ReportSection& foot = rp->def->section[kFoot];
  // A footing is written only if it has at least one placeholder; new_page treats the heading the
  // same way.
  if (!foot.slots.empty()) rp->lines = static_cast<SHORT>(rp->lines + write_section(ctx, rp, foot));
  if (!rp->noformfeed) out(ctx, rp, "\f");
}

void new_page(HULINFO ctx, REPORTCTX* rp) {
  // PD_reportopen sets the page to one less than the start page, so the first call finds no page
  // to end.
  if (rp->page >= rp->start) end_page(ctx, rp);
  rp->page++;
  // The number must be in the table before the heading is filled in below.
  rp->def->fields[1] = std::to_string(rp->page);
  rp->lines = 0;
  const ReportSection& head = rp->def->section[kHead];
  if (!head.slots.empty()) rp->lines = static_cast<SHORT>(write_section(ctx, rp, head));
}

// The key group of the record; gives the record's key value.
std::string key_group(REPORTCTX* rp) {
  ReportDef& d = *rp->def;
  std::size_t k = static_cast<std::size_t>(rp->keyfield);
  // No key field, or one beyond the fields of this record, means no grouping.
  if (k == 0 || k >= d.fields.size()) return "";
  std::string key = d.fields[k];
  if (key != d.fields[7]) {
    d.fields[7] = cut(key.c_str(), kFieldLen);
    // before counts the records of all earlier groups: with the keys A, A, B it becomes 2 when B
    // arrives.
    rp->before += rp->ingroup;
    rp->ingroup = 0;
    d.fields[5] = std::to_string(rp->before);
    d.fields[6] = std::to_string(rp->ingroup);
  } else if (rp->blankdup) {
    // A repeated key is blanked in the table only; the return value still has it for the first
    // record of a page.
    d.fields[k].clear();
  }
  return key;
}

ULERROR copy_out(HULINFO ctx, REPORTCTX* rp) {
  char target[UL_PATHSIZE];
  std::snprintf(target, sizeof target, "%s", rp->def->copyto.c_str());
  SHORT exists = 0;
  UL_checkfileexist(target, &exists);
  if (exists) {
    SHORT answer = 0;
    ULERROR rc = UT_overwrite(ctx, target, &answer);
    if (rc != 0) return rc;
    if (answer == IDCANCEL) return kUserAbort;
    // No means another target: the file dialog puts the chosen name into target, which is then
    // used for the copy.
    if (answer == IDNO) {
      char title[80] = "", filter[80] = "";
      UL_loadmessage(ctx, title, "KOVLANG.DLL", kAltTitle);
      UL_loadmessage(ctx, filter, "KOVLANG.DLL", kAltFilter);
      if ((rc = UT_ofngetfile(ctx, filter, title, 2, target, nullptr, nullptr)) != 0) return rc;
    }
  }
  return UL_copyfile(ctx, target, rp->output);
}

}  // namespace

ULERROR PD_reportopen(HULINFO ctx, const char* output, const char* name, REPORTCTX* rp) {
  // An open report must be closed first. The REPORTCTX has to be zeroed before its first use, as
  // file and def are tested before anything is set.
  if (rp->file != 0) return kSystem;
  if (rp->def) PD_reportfree(ctx, rp);
  ULERROR rc = report_load(ctx, name, rp);
  if (rc != 0) return rc;
  if (rp->def->copyto.empty()) rp->flags |= RPFLAG_PRINT;
  std::snprintf(rp->output, sizeof rp->output, "%s", output ? output : "");
  SHORT exists = 0;
  UL_checkfileexist(rp->output, &exists);
  if (exists) {
    SHORT answer = 0;
    rc = UT_overwrite(ctx, rp->output, &answer);
    if (rc == 0 && answer != 0) rc = kUserAbort;
  }
  if (rc == 0) rc = UL_createfile(ctx, rp->output, UL_CREATE_NEW, &rp->file);
  if (rc != 0) {
    // Cleared so that PD_reportfree does not try to close a file that was not created.
    rp->file = 0;
    PD_reportfree(ctx, rp);
    return rc;
  }
  rp->lines = rp->length;  // the first record starts a page
  rp->before = rp->ingroup = 0;
  rp->page = static_cast<SHORT>(rp->start - 1);
  make_fields(*rp->def);
  return 0;
}

ULERROR PD_reportwrite(HULINFO ctx, REPORTCTX* rp, const char* text, SHORT lines, SHORT n, const char* const* fields) {
  if (rp->file == 0 || rp->def == nullptr || n < 0) return kSystem;
  ReportDef& d = *rp->def;
  // The size follows each record's own field count; the eight reserved entries keep their values.
  d.fields.resize(static_cast<std::size_t>(n) + 8);
  for (int i = 0; i < n; i++) d.fields[static_cast<std::size_t>(i) + 8] = cut(fields[i], kFieldLen);
  d.text = text && lines > 0 ? text : "";
  d.textlines = text ? lines : 0;
  // Comes before the page check, so that a heading written by new_page already shows the new
  // group.
  std::string key = key_group(rp);
  // With a length of 55 and one body line, a record still fits after 53 lines; after 54 it starts
  // a new page.
  if (rp->printlines + rp->lines + d.textlines >= rp->length) {
    new_page(ctx, rp);
    // The first record on a page shows its key even if it repeats the one before.
    if (rp->blankdup && rp->keyfield && static_cast<std::size_t>(rp->keyfield) < d.fields.size())
      d.fields[static_cast<std::size_t>(rp->keyfield)] = key;
  }
  if (rp->printlines != 0) rp->lines = static_cast<SHORT>(rp->lines + write_section(ctx, rp, d.section[kMain]));
  // Counted after the output, so key_group sees only the records already written.
  rp->ingroup++;
  return d.werr;
}

ULERROR PD_reportclose(HULINFO ctx, REPORTCTX* rp) {
  if (rp->def == nullptr) return kSystem;
  ULERROR rc = 0;
  if (rp->file != 0) {
    // The last page's footing can fail as well, so the error is read after it.
    end_page(ctx, rp);
    rc = rp->def->werr;
    UL_closefile(ctx, rp->file);
    rp->file = 0;
  }
  // The copy is made only from a completely written output, and after its file was closed above.
  if (rc == 0 && !rp->def->copyto.empty()) rc = copy_out(ctx, rp);
  PD_reportfree(ctx, rp);
  return rc;
}

// May be called repeatedly, since the file, the definition and the font handles are reset once
// released.
ULERROR PD_reportfree(HULINFO ctx, REPORTCTX* rp) {
  if (rp->file != 0) {
    UL_closefile(ctx, rp->file);
    rp->file = 0;
  }
  delete rp->def;
  rp->def = nullptr;
  for (HFONT& f : rp->fonts) {
    if (f) DeleteObject(f);
    f = 0;
  }
  return 0;
}

// Reads a definition without creating an output, for callers that only ask about its sizes, fields
// or font. PD_reportfree releases it.
ULERROR PD_reportload(HULINFO ctx, const char* name, REPORTCTX* rp) {
  if (rp->file != 0) return kSystem;
  if (rp->def) PD_reportfree(ctx, rp);
  return report_load(ctx, name, rp);
}

ULERROR PD_reportfield(HULINFO, REPORTCTX* rp, SHORT field, SHORT* widest, SHORT* second, SHORT* column) {
  *widest = 0;
  *second = rp->width;
  *column = -1;
  if (rp->def == nullptr) return 0;
  // Positive numbers are record fields, so 1 becomes 8; zero and negative ones address the
  // reserved entries, so -1 is the page number.
  const SHORT wanted = field > 0 ? static_cast<SHORT>(field + 7) : static_cast<SHORT>(-field);
  for (int id : {kHead, kFoot, kMain}) {
    for (const ReportSlot& slot : rp->def->section[id].slots) {
      if (slot.field != wanted) continue;
      if (slot.width > *widest) *widest = slot.width;
      else if (slot.width < *widest && slot.width < *second) *second = slot.width;
      // The slots are in template order, so this is the first place in the body. It stays -1 if
      // the field appears only in the heading or footing.
      if (id == kMain && *column < 0) *column = slot.column;
    }
  }
  return 0;
}

ULERROR PD_reportlines(HULINFO, REPORTCTX* rp, SHORT* heading, SHORT* print, SHORT* footing) {
  *heading = rp->headlines;
  *print = rp->printlines;
  *footing = rp->footlines;
  return 0;
}

ULERROR PD_reportfont(HULINFO, REPORTCTX* rp, RPFONT* font) {
  *font = rp->def ? rp->def->font : RPFONT{};
  return 0;
}

// Sets an entry by its number in the table, not by the record's field number, so field 1 is 8
// here. PD_reportwrite overwrites the entries from 8 on with the next record.
ULERROR UT_updprt(HULINFO ctx, REPORTCTX* rp, const char* text, SHORT number) {
  if (rp->def == nullptr || number < 0 || static_cast<std::size_t>(number) >= rp->def->fields.size()) {
    UL_errdebug(ctx, "UT_updprt error");
    return kSystem;
  }
  rp->def->fields[static_cast<std::size_t>(number)] = cut(text ? text : "", kFieldLen);
  return 0;
}

// The cover page of a send: the button Cover Sheet... of the send dialog,
// which fills the TO lines from the recipient, lets the user edit the cover
// data, makes the cover page and puts it at the head of the file list.
#include "pd_senddlg.h"

#include "ce_cover.h"
#include "ce_text.h"
#include "dp_display.h"
#include "kovlib2.h"
#include "kovux.h"
#include "pd_report.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr WORD kDlgcoverTemplate = 2027;
constexpr DWORD kDlgcoverHelpTopic = 595;
constexpr int kFrame = 30;
constexpr int kFrom1 = 403, kTo1 = 406, kNote = 416, kHeaders = 417, kFooters = 418, kTemplates = 424, kDone = 6,
              kDlgcoverHelp = 4, kNewMsg = 420, kOpenMsg = 421, kSaveMsg = 422, kPreview = 228;
constexpr WORD kDlgcoverCoverSheet = 2007, kTooManyLines = 2029, kAskSave = 2092, kTextFilter = 2108, kSelectFile = 2090,
               kPreviewTitle = 2109, kNoHeader = 2113, kNoFooter = 2114, kTextWithLogo = 2119;
constexpr ULERROR kNotText = 20270, kBadLogo = 20271, kNoEditData = 20112;
constexpr int kNoteLimit = 2048, kTemplateNoteLimit = 3199;
constexpr UINT kViewerClose = 0x1400;

// The state of one open dialog. It lives on the stack of PD_askcover and is reached through g
// while the dialog runs.
struct CoverState {
  HULINFO ctx = 0;
  PDCOVERINFO* cover = nullptr;
  // 0 is the text cover. A higher number is both the template's number and its line in the list.
  SHORT templ = 0;                 // the dialog's template number
  char header[16] = "", footer[16] = "";
  REPORTCTX rp{};
  bool loaded = false;
  SHORT columns = 80;
  // The lines the page needs besides the note, and the lines it holds. The note may have pagelines
  // - fixed lines, 52 with these defaults.
  SHORT fixed = 3, pagelines = 55;
  // Starts out as the cover's own block and is replaced by a new one in collect, so the two
  // handles have to be compared before either is freed.
  HANDLE note = 0;                 // the dialog's note block
  bool notechanged = false, notefocus = false;
  HFONT notefont = 0, ownfont = 0;
  HFONT templfont = 0;             // the chosen template's font
  RECT noterect{};                 // the note edit at the start (dialog client)
  bool previewing = false;
  bool hadlists = false;           // the template offers the template and logo lists
  int guard = 0;                   // the Enter the dialog itself gives the note
};
// Null while no cover dialog is open; the dialog procedure tests it before use.
CoverState* g = nullptr;
// Kept from one cover dialog to the next.
int g_headerline = 0, g_footerline = 0;
// The viewer may outlive the dialog that opened it, so its window is kept here and closed by the
// next preview.
HWND g_preview = 0;

std::string kovlang(WORD id) {
  char text[256] = "";
  UL_loadmessage(g->ctx, text, "KOVLANG.DLL", id);
  return text;
}

std::string note_text_of(HANDLE h) {
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0 || !p) return "";
  std::string t = static_cast<const char*>(p);
  UL_freepointer(h);
  return t;
}

// Returns a block of at least size bytes, filled with zeros behind the text, which also ends the
// string. The caller owns it; 0 means that no memory was to be had.
HANDLE new_block(const std::string& text, size_t size) {
  HANDLE h = 0;
  void* p = nullptr;
  if (UX_malloc(&h, static_cast<DWORD>(std::max(size, text.size() + 1)), &p) != 0) return 0;
  std::memset(p, 0, std::max(size, text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  UL_freepointer(h);
  return h;
}

void free_note() {
  // The cover's own block is spared: after Cancel the cover still needs it, and after Done
  // PD_askcover frees it when it puts the new one in its place.
  if (g->note && g->note != g->cover->note) UL_free(g->note);
  g->note = 0;
}

int lines_of(HWND dlg) { return static_cast<int>(PD_send(dlg, kNote, EM_GETLINECOUNT)); }

std::string edit_text(HWND dlg, int id) {
  LRESULT n = PD_send(dlg, id, WM_GETTEXTLENGTH);
  if (n <= 0) return "";
  std::string t(static_cast<size_t>(n) + 1, '\0');
  GetDlgItemTextA(dlg, id, t.data(), static_cast<int>(t.size()));
  // The length an edit control reports may be larger than the text it then copies, so the string
  // is cut at its real end.
  t.resize(std::strlen(t.c_str()));
  return t;
}

// The note's text with its soft breaks marked (CR CR LF).
ULERROR take_note(HWND dlg, std::string* out) {
  out->clear();
  // An empty note is reported as kNoEditData, which lets callers tell it from a note that was
  // read.
  if (lines_of(dlg) <= 0 || PD_send(dlg, kNote, WM_GETTEXTLENGTH) <= 0) return kNoEditData;
  PD_send(dlg, kNote, EM_FMTLINES, TRUE);
  *out = edit_text(dlg, kNote);
  // The marks are switched off again, so that later reads of the edit get the text without them.
  PD_send(dlg, kNote, EM_FMTLINES, FALSE);
  return out->empty() ? kNoEditData : 0;
}

// The text up to its k-th line: every carriage return counts, so a soft
// break counts twice.
std::string cut_lines(const std::string& text, int k) {
  int counter = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    // For "A\r\nB\r\nC" and k = 2 the first carriage return raises the counter to 2 and the second
    // ends the text after B. A k of 1 or less still leaves the first line.
    if (counter >= k) return text.substr(0, i);
    ++counter;
  }
  return text;
}

// The logo's height in dots. No name or an unreadable file gives 0, so that it takes no room from
// the note.
SHORT logo_height(const char* name) {
  if (!name[0]) return 0;
  char path[UL_PATHSIZE] = "";
  UL_getpathname(g->ctx, path, ULPATH_DATA);
  std::string full = std::string(path) + name;
  TIFFFILE tf{};
  TIFFINFO ti{};
  if (UL_readtiffIFD(g->ctx, &tf, &ti, full.c_str(), 1) != 0) return 0;
  return ti.length;
}

void compute_pagelines() {
  if (g->templ > 0) {
    // A template gives the note 18 lines whatever its fixed part, since fixed is subtracted again
    // wherever the limit is used.
    g->pagelines = static_cast<SHORT>(g->fixed + 18);
    return;
  }
  SHORT logos = static_cast<SHORT>(logo_height(g->header) + logo_height(g->footer));
  TEXTEXP te{};
  SHORT height = 40;
  if (CE_textexpandopen(g->ctx, &te) == 0) {
    if (CE_loadfont(g->ctx, &te, 2) == 0 && te.glyphrows + te.blankrows > 0)
      height = static_cast<SHORT>(te.glyphrows + te.blankrows);
    CE_textexpandclose(g->ctx, &te);
  }
  // The page has 2200 dots. With a line height of 40 that is 55 lines, and logos of 300 dots
  // together take 7 of them, leaving 48. The height of 40 also serves when the font cannot be
  // loaded.
  g->pagelines = static_cast<SHORT>(2200 / height - logos / height);
}

// The note cut to what the page holds, with a message; true when it was
// too long.
bool check_note(HWND dlg) {
  // The edit counts lines as it wraps them, so its font and width have to be set before this check
  // means anything.
  if (lines_of(dlg) + g->fixed <= g->pagelines) return false;
  MessageBeep(0);
  char caption[120] = "";
  GetWindowTextA(dlg, caption, sizeof caption);
  UT_displaymessage(g->ctx, kovlang(kTooManyLines).c_str(), caption, MB_OK | MB_ICONSTOP);
  std::string text;
  if (take_note(dlg, &text) == 0) {
    std::string cut = cut_lines(text, g->pagelines - g->fixed);
    SetDlgItemTextA(dlg, kNote, cut.c_str());
  }
  // True also after the note has been cut; the Enter key uses this to add no further line.
  return true;
}

ULERROR ask_file(bool open, char* file) {
  std::string filter = kovlang(kTextFilter), title = kovlang(kSelectFile);
  // file needs UL_PATHSIZE bytes. An abandoned choice comes back as an error, and no name is then
  // made.
  std::snprintf(file, UL_PATHSIZE, ".");
  SHORT format = 0;
  ULERROR rc = UT_dosname(g->ctx, file, filter.c_str(), title.c_str(), open ? 1 : 0, &format);
  if (rc != 0) return rc;
  std::string named = PD_withextension(file, ".TXT");
  std::snprintf(file, UL_PATHSIZE, "%s", named.c_str());
  return 0;
}

ULERROR save_note(HWND dlg) {
  std::string text;
  ULERROR rc = take_note(dlg, &text);
  if (rc != 0) return rc;
  char file[UL_PATHSIZE];
  if ((rc = ask_file(false, file)) != 0) return rc;
  if ((rc = PD_savetextfile(g->ctx, text.c_str(), file)) != 0) return rc;
  // The mark is cleared once the file is written. A failed or abandoned save keeps it, so the user
  // is asked again.
  g->notechanged = false;
  return 0;
}

ULERROR clear_note(HWND dlg) {
  if (g->notechanged) {
    SHORT answer = 1;
    ULERROR rc = UT_messagebox(g->ctx, kAskSave, "KOVLANG.DLL", MB_YESNO | MB_ICONQUESTION, &answer);
    if (rc == 0 && answer == IDYES) rc = save_note(dlg);
    // If the question or the save fails, or the file choice is abandoned, the note is left
    // untouched. The answer No goes on and discards it.
    if (rc != 0) return rc;
  }
  free_note();
  SetDlgItemTextA(dlg, kNote, "");
  g->notechanged = false;
  return 0;
}

// A note file: plain text only, at most 2048 characters (3199 for a
// template), lines broken to the note's width.
ULERROR read_note(HWND dlg, const char* file, std::string* out) {
  SHORT kind = 0;
  if (UL_checkfile(g->ctx, file, &kind) != 0 || kind != 2) return kNotText;
  std::string raw;
  ULERROR rc = PD_readwhole(g->ctx, file, 1 << 20, &raw);
  if (rc != 0) return rc;
  size_t limit = g->templ > 0 ? kTemplateNoteLimit : kNoteLimit;
  // The limit is taken from the file's raw characters, before lines are broken, so the added line
  // ends can make the result longer.
  if (raw.size() > limit) raw.resize(limit);
  HWND edit = GetDlgItem(dlg, kNote);
  RECT r{};
  GetClientRect(edit, &r);
  // The scroll bar takes its width from the text area, so it is subtracted before the lines are
  // measured.
  int width = (r.right - r.left) - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = GetDC(edit);
  // The note's font has to be selected for the measuring to match what the edit shows. The old one
  // goes back before the device context is released.
  HGDIOBJ old = g->notefont ? SelectObject(dc, g->notefont) : 0;
  auto wide = [&](const std::string& s) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz.cx > width;
  };
  out->clear();
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find('\n', at);
    std::string line = raw.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? raw.size() : end + 1;
    // Line ends of CR LF and of LF alone are both accepted; each line is written back with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    if (line.empty()) {
      *out += "\r\n";
      continue;
    }
    while (!line.empty()) {
      size_t n = line.size();
      size_t tried = line.size();
      // Goes back from blank to blank until the piece fits. If 5 characters fit, "AAA BBB CCC" is
      // tried at 11, then 7, then 3, so the first piece is "AAA" and the blank opens the rest.
      while (n > 1 && wide(line.substr(0, n))) {
        size_t blank = tried > 0 ? line.rfind(' ', tried - 1) : std::string::npos;
        // A blank at position 0 would give an empty piece and is passed over.
        if (blank != std::string::npos && blank > 0) {
          n = blank;
          tried = blank;
        } else {
          // Without another blank the word itself is shortened, one character at a time; tried = 0
          // ends the search for blanks. The test n > 1 leaves at least one character.
          --n;
          tried = 0;
        }
      }
      *out += line.substr(0, n) + "\r\n";
      line = line.substr(n);
      if (line.size() == n) break;
    }
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(edit, dc);
  return 0;
}

ULERROR open_note(HWND dlg) {
  // The old note goes first, with the question whether to save it. From here on the edit is empty
  // even if no file is chosen.
  ULERROR rc = clear_note(dlg);
  if (rc != 0) return rc;
  PD_enable(dlg, kSaveMsg, false);
  PD_enable(dlg, kNewMsg, false);
  char file[UL_PATHSIZE];
  // An abandoned choice is no error to the user and ends quietly.
  if ((rc = ask_file(true, file)) != 0) return rc == PDERR_USERABORT ? 0 : rc;
  std::string text;
  if ((rc = read_note(dlg, file, &text)) != 0) return rc;
  SetDlgItemTextA(dlg, kNote, cut_lines(text, g->pagelines - g->fixed).c_str());
  // cut_lines counts line ends in the text, while the edit may wrap further; this second check
  // goes by what it really shows.
  check_note(dlg);
  PD_enable(dlg, kOpenMsg, true);
  PD_enable(dlg, kNewMsg, true);
  PD_enable(dlg, kSaveMsg, false);
  g->notechanged = false;
  return 0;
}

std::string data_path() {
  char path[UL_PATHSIZE] = "";
  UL_getpathname(g->ctx, path, ULPATH_DATA);
  return path;
}

// The dialog into a cover record.
void collect(HWND dlg, PDCOVERINFO* c) {
  // Beyond filling c, this updates the state: template number, logo names, page lines and note
  // block. The new block stays in g->note; c->note is set by the caller, at once in preview and
  // after the dialog in PD_askcover.
  if (PD_has(dlg, kTemplates)) {
    LRESULT t = PD_send(dlg, kTemplates, CB_GETCURSEL);
    // No selection is reported as a negative number and is taken as the text cover.
    g->templ = static_cast<SHORT>(t < 0 ? 0 : t);
  }
  // Logos belong to the text cover. With a template the record's logo fields are left as they are.
  if (g->templ == 0) {
    auto logo = [&](int id, char* name, char* field) {
      LRESULT line = PD_send(dlg, id, CB_GETCURSEL);
      std::string text = line > 0 ? PD_listtext(dlg, id, static_cast<int>(line), true) : "";
      // The state keeps the bare file name, at most 15 characters, for the settings; the record
      // gets the full path, which PD_rendercover opens.
      std::snprintf(name, 16, "%.15s", text.c_str());
      std::snprintf(field, 80, "%s", text.empty() ? "" : (data_path() + text).c_str());
    };
    if (PD_has(dlg, kHeaders)) logo(kHeaders, g->header, c->headerlogo);
    else c->headerlogo[0] = '\0';
    if (PD_has(dlg, kFooters)) logo(kFooters, g->footer, c->footerlogo);
    else c->footerlogo[0] = '\0';
  }
  c->covertemplate = g->templ;
  free_note();
  // As typed: a line beginning with a blank is not the sender's own.
  for (int i = 0; i < 3; ++i) std::snprintf(c->from[i], sizeof c->from[i], "%.50s", edit_text(dlg, kFrom1 + i).c_str());
  for (int i = 0; i < 4; ++i) std::snprintf(c->to[i], sizeof c->to[i], "%.50s", edit_text(dlg, kTo1 + i).c_str());
  compute_pagelines();
  int allowed = g->pagelines - g->fixed;
  // Set before the note is read: with an empty note the function returns next, leaving no block
  // and a count of 0.
  c->notelines = 0;
  std::string text;
  if (take_note(dlg, &text) != 0) return;
  int lines = lines_of(dlg);
  if (lines > allowed) {
    char caption[120] = "";
    GetWindowTextA(dlg, caption, sizeof caption);
    UT_displaymessage(g->ctx, kovlang(kTooManyLines).c_str(), caption, MB_OK | MB_ICONSTOP);
    text = cut_lines(text, allowed);
    SetDlgItemTextA(dlg, kNote, text.c_str());
    lines = allowed;
  }
  std::vector<char> copy(text.size() + 10 * static_cast<size_t>(lines) + 1, '\0');
  PD_copynotetext(g->ctx, 0, text.c_str(), copy.data());
  // free_note ran above, so the block of an earlier collect is not lost when this one replaces it.
  g->note = new_block(copy.data(), copy.size());
  c->notelines = static_cast<SHORT>(lines);
}

void end_dialog(HWND dlg, INT_PTR result) {
  // The flag covers a dialog that ends before its report was loaded. The note block is not freed
  // here, because PD_askcover still has to decide between the old and the new one.
  if (g->loaded) PD_reportfree(g->ctx, &g->rp);
  g->loaded = false;
  if (g->ownfont) DeleteObject(g->ownfont);
  g->ownfont = 0;
  if (g->templfont) DeleteObject(g->templfont);
  g->templfont = 0;
  EndDialog(dlg, result);
}

// The note edit keeps its place and height; its width is at most the
// initial one, and frame 30 encloses it with a pixel to spare.
void place_note(HWND dlg, int width) {
  HWND note = GetDlgItem(dlg, kNote);
  if (!note) return;
  const RECT& r = g->noterect;
  // Measured against the size at the start, not the present one, so a narrow template does not
  // limit the next choice. With a start of 400 by 100 at (10, 20), a wish of 500 gives 400, and
  // the frame gets 402 by 102 at (9, 19).
  width = std::min<int>(width, r.right - r.left);
  MoveWindow(note, r.left, r.top, width, r.bottom - r.top, TRUE);
  if (HWND frame = GetDlgItem(dlg, kFrame)) MoveWindow(frame, r.left - 1, r.top - 1, width + 2, r.bottom - r.top + 2, TRUE);
}

// The note's columns as "M" characters of the note font (an even count
// where characters may take two bytes).
int column_width(HWND dlg) {
  HWND note = GetDlgItem(dlg, kNote);
  if (!note) return 0;
  HDC dc = GetDC(note);
  HGDIOBJ old = g->notefont ? SelectObject(dc, g->notefont) : 0;
  SIZE m{};
  GetTextExtentPoint32A(dc, "M", 1, &m);
  if (old) SelectObject(dc, old);
  ReleaseDC(note, dc);
  int columns = g->columns;
  if (GetSystemMetrics(SM_DBCSENABLED) && columns % 2) --columns;
  // 80 columns with an M of 8 dots make 640. Where characters may take two bytes, 81 columns count
  // as 80.
  return columns * m.cx;
}

void note_font(HWND dlg, HFONT font) {
  if (font) PD_send(dlg, kNote, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
}

// The template's note area: M, else N, else the last of A to L it has.
int note_area(const COVERFIELDS& f) {
  if (!f.absent[12]) return 12;
  if (!f.absent[13]) return 13;
  for (int i = 11; i >= 0; --i)
    if (!f.absent[i]) return i;
  // A template without any of these areas has no place for a note; select_template then refuses
  // it.
  return -1;
}

// The note edit in the template's font, as wide as its note area.
void fit_note_to(HWND dlg, const COVERFIELDS& f, const COVERPOS& area) {
  HWND note = GetDlgItem(dlg, kNote);
  HDC dc = GetDC(note);
  const int vdpi = GetDeviceCaps(dc, LOGPIXELSY), hdpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(note, dc);
  if (g->templfont) DeleteObject(g->templfont);
  g->templfont = 0;
  if (f.face[0]) {
    // Template measures are in 200ths of an inch and are converted to the screen's resolution. At
    // 96 dots per inch a height of 40 becomes 19, and an area 1200 wide becomes 576 plus the
    // scroll bar.
    const int height = f.height * vdpi / 200;
    const int weight = std::max(100, f.weight * vdpi / 200);
    UT_createfont(g->ctx, f.face, static_cast<SHORT>(height), static_cast<SHORT>(height / 2), static_cast<SHORT>(weight),
                  0, &g->templfont);
  } else {
    PD_createdlgfont(g->ctx, 12, 200, &g->templfont, 0);
  }
  note_font(dlg, g->templfont);
  // An area without a width leaves the edit as wide as it was.
  if (area.width > 0) place_note(dlg, area.width * hdpi / 200 + GetSystemMetrics(SM_CXVSCROLL));
}

ULERROR select_template(HWND dlg, SHORT n) {
  PD_send(dlg, kTemplates, CB_SETCURSEL, static_cast<WPARAM>(n));
  char file[80] = "", description[80] = "";
  ULERROR rc = PD_gettemplate(g->ctx, n, file, description);
  COVERFIELDS f{};
  if (rc == 0) rc = CE_decodetemplate(g->ctx, file, &f);
  const int area = rc == 0 ? note_area(f) : -1;
  if (rc == 0 && area < 0) rc = ULERR_SYSTEM;
  // A usable template brings its own page, so the logo lists are disabled; if it cannot be used
  // they are enabled again for the text cover.
  PD_enable(dlg, kHeaders, rc != 0);
  PD_enable(dlg, kFooters, rc != 0);
  if (rc != 0) return rc;
  fit_note_to(dlg, f, f.pos[area]);
  g->pagelines = static_cast<SHORT>(g->fixed + 18);
  return 0;
}

ULERROR preview(HWND dlg) {
  // Works on a copy of the cover, so that texts shown in a preview do not reach the send when the
  // user cancels afterwards.
  PDCOVERINFO p = *g->cover;
  collect(dlg, &p);
  p.note = g->note;
  p.covertemplate = g->templ;
  // While this is set, the dialog procedure answers commands with a beep, so a second click cannot
  // start another preview or end the dialog.
  g->previewing = true;
  SHORT n = 0;
  L2_getvalue(g->ctx, &n);
  // The user may have closed the viewer already, so the window is tested before the message is
  // sent.
  if (g_preview && IsWindow(g_preview)) SendMessageA(g_preview, kViewerClose, 0, 0);
  g_preview = 0;
  DP_showhourglass(g->ctx, -1);
  char file[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(g->ctx, file, ULPATH_TEMPFILE);
  if (rc == 0) rc = PD_coverdate(&p);
  SHORT type = 0;
  // The count passed on is the one from L2_getvalue plus one for the cover itself, as in
  // PD_apaskcover. The preview is made in fine mode whatever the send uses.
  if (rc == 0) rc = PD_makecover(g->ctx, &p, "", file, static_cast<SHORT>(n + 1), 1, &type);
  DP_showhourglass(g->ctx, 1);
  if (rc == 0) {
    HWND view = 0;
    rc = DISP_File(g->ctx, dlg, file, kovlang(kPreviewTitle).c_str(), 0, 0,
                   static_cast<SHORT>(GetSystemMetrics(SM_CXSCREEN)), static_cast<SHORT>(GetSystemMetrics(SM_CYSCREEN)),
                   &view, 0);
    // Once a viewer is open the file is left to it; if none could be opened, the file is removed
    // here.
    if (rc == 0) g_preview = view;
    else UL_unlink(file);
  }
  g->previewing = false;
  return rc;
}

ULERROR dlgcover_init(HWND dlg) {
  UX_centerwindow(g->ctx, dlg);
  g->hadlists = PD_has(dlg, kTemplates);
  if (!g->hadlists) {
    // A text cover without logos: the template offers no other.
    g->templ = 0;
    g->header[0] = g->footer[0] = '\0';
    g->cover->headerlogo[0] = g->cover->footerlogo[0] = '\0';
    g->cover->covertemplate = 0;
  }
  if (PD_has(dlg, kTemplates)) {
    PD_send(dlg, kTemplates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kovlang(kTextWithLogo).c_str()));
    for (SHORT n = 1; n < 1000; ++n) {
      char file[80] = "", description[80] = "";
      // The result is ignored on purpose of the numbering: a template whose file is missing still
      // gets its line, so line n stays template n. The first number without a name ends the list;
      // with 1, 2 and 4 defined, 4 is not offered.
      PD_gettemplate(g->ctx, n, file, description);
      if (file[0] == '\0') break;
      PD_send(dlg, kTemplates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description[0] ? description : file));
    }
    PD_send(dlg, kTemplates, CB_SETCURSEL, 0);
  }
  ULERROR rc = PD_reportload(g->ctx, kovlang(kDlgcoverCoverSheet).c_str(), &g->rp);
  if (rc != 0) return rc;
  g->loaded = true;
  SHORT heading = 0, print = 0, footing = 0;
  PD_reportlines(g->ctx, &g->rp, &heading, &print, &footing);
  // A heading of 8 lines, 1 line of print and a footing of 2 give 14 with the 3 added here. On a
  // page of 55 lines that leaves 41 for the note.
  g->fixed = static_cast<SHORT>(heading + print + footing + 3);
  SHORT widest = 0, second = 0, column = 0;
  // Field 0 is the note; its width in the report sets the columns of the edit, so lines break on
  // screen as they do on paper.
  PD_reportfield(g->ctx, &g->rp, 0, &widest, &second, &column);
  g->columns = widest;
  g->notefont = g->rp.fonts[RPFONT_SCREEN];
  if (!g->notefont) {
    PD_createdlgfont(g->ctx, 15, 200, &g->ownfont, 0x100);
    // This font is the dialog's own and is deleted in end_dialog, while the report's font is left
    // to the report.
    g->notefont = g->ownfont;
  }
  const int fields[7] = {5, 6, 7, 1, 2, 3, 4}, ids[7] = {kFrom1, kFrom1 + 1, kFrom1 + 2, kTo1, kTo1 + 1, kTo1 + 2, kTo1 + 3};
  for (int i = 0; i < 7; ++i) {
    PD_reportfield(g->ctx, &g->rp, static_cast<SHORT>(fields[i]), &widest, &second, &column);
    // At most 50 characters, the number collect keeps. A field of 30 limits the line to 30, one of
    // 60 or of unknown width to 50.
    int limit = std::min<int>(widest > 0 ? widest : 50, 50);
    PD_send(dlg, ids[i], EM_LIMITTEXT, static_cast<WPARAM>(limit));
    const char* line = i < 3 ? g->cover->from[i] : g->cover->to[i - 3];
    std::string shown(line, strnlen(line, static_cast<size_t>(limit)));
    SetDlgItemTextA(dlg, ids[i], shown.c_str());
  }
  if (PD_has(dlg, kHeaders)) {
    PD_send(dlg, kHeaders, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kovlang(kNoHeader).c_str()));
    PD_send(dlg, kFooters, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kovlang(kNoFooter).c_str()));
    WIN32_FIND_DATA fd{};
    std::string pattern = data_path() + "*.LGO";
    HANDLE h = FindFirstFile(pattern.c_str(), &fd);
    for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFile(h, &fd)) {
      std::string full = data_path() + fd.cFileName;
      TIFFFILE tf{};
      TIFFINFO ti{};
      // A file that cannot be read as an image is reported and left out, and the search goes on
      // with the next.
      if (UL_readtiffIFD(g->ctx, &tf, &ti, full.c_str(), 1) != 0) {
        UT_errdisplay(g->ctx, kBadLogo);
        UL_errdebugstring(g->ctx, "logo file format is not valid: ", full.c_str());
        continue;
      }
      PD_send(dlg, kHeaders, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fd.cFileName));
      PD_send(dlg, kFooters, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fd.cFileName));
    }
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    auto pick = [&](int id, const char* name, int* remembered) {
      // Without a stored logo the line of the previous dialog is chosen again.
      if (!name[0]) {
        PD_send(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(*remembered));
        return;
      }
      for (LRESULT i = 0, n = PD_count(dlg, id, true); i < n; ++i)
        if (strncasecmp(PD_listtext(dlg, id, static_cast<int>(i), true).c_str(), name, std::strlen(name)) == 0) {
          PD_send(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(i));
          *remembered = static_cast<int>(i);
          return;
        }
      // A stored logo that is no longer there leaves the list without a selection, which collect
      // takes as no logo. The loop above compares just the stored characters, since names are cut
      // to 15 when stored.
      PD_send(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(-1));
    };
    pick(kHeaders, g->header, &g_headerline);
    pick(kFooters, g->footer, &g_footerline);
  }
  PD_send(dlg, kNote, EM_LIMITTEXT, kNoteLimit);
  // Hidden but still there: Enter in the dialog arrives as IDOK, and command turns it into a line
  // break in the note.
  if (HWND ok = GetDlgItem(dlg, IDOK)) ShowWindow(ok, SW_HIDE);
  PD_enable(dlg, kOpenMsg, true);
  PD_enable(dlg, kNewMsg, false);
  PD_enable(dlg, kSaveMsg, false);
  g->note = g->cover->note;
  if (HWND note = GetDlgItem(dlg, kNote)) {
    // Taken before the first place_note, which uses it as the upper bound for every later width.
    // The conversion from screen to dialog coordinates is what MoveWindow needs.
    GetWindowRect(note, &g->noterect);
    MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&g->noterect), 2);
  }
  // A template that cannot be used falls back to the text cover instead of ending the dialog.
  if (g->templ > 0 && PD_has(dlg, kTemplates) && select_template(dlg, g->templ) != 0) g->templ = 0;
  if (!PD_has(dlg, kTemplates)) g->templ = 0;
  if (g->templ <= 0) {
    note_font(dlg, g->notefont);
    place_note(dlg, column_width(dlg));
  }
  compute_pagelines();
  // The guard keeps this text from being taken for the user's typing, which would mark the note as
  // changed.
  g->guard++;
  SetDlgItemTextA(dlg, kNote, note_text_of(g->note).c_str());
  g->guard--;
  // Comes after font, width and page lines are set, since all three decide how many lines fit.
  check_note(dlg);
  PD_focus(dlg, kFrom1);
  return 0;
}

ULERROR command(HWND dlg, int id, WORD code) {
  switch (id) {
    case kDone: {
      // The cover is filled before the question about saving. If the save is abandoned the dialog
      // stays open, and the next Done collects everything afresh.
      collect(dlg, g->cover);
      if (g->notechanged) {
        SHORT answer = 1;
        ULERROR rc = UT_messagebox(g->ctx, kAskSave, "KOVLANG.DLL", MB_YESNO | MB_ICONQUESTION, &answer);
        if (rc == 0 && answer == IDYES) rc = save_note(dlg);
        if (rc != 0) return rc;
      }
      end_dialog(dlg, 0);
      return 0;
    }
    case IDCANCEL: end_dialog(dlg, 1); return 0;
    case kDlgcoverHelp: return HE_helpcontext(g->ctx, dlg, kDlgcoverHelpTopic);
    case kPreview: return preview(dlg);
    case IDOK:
      if (g->guard) return 0;
      // Enter adds a line if the note has the focus and is not already too long; elsewhere it
      // beeps. Either way the focus ends up in the note.
      if (g->notefocus && !check_note(dlg)) {
        g->guard++;
        PD_send(dlg, kNote, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\n"));
        g->guard--;
      } else if (!g->notefocus) {
        MessageBeep(0);
      }
      PD_focus(dlg, kNote);
      return 0;
    case kNote:
      if (code == EN_SETFOCUS) g->notefocus = true;
      if (code == EN_KILLFOCUS) g->notefocus = false;
      if (code == EN_CHANGE && !g->guard) {
        // An emptied note counts as unchanged, so nobody is asked to save nothing.
        bool any = PD_send(dlg, kNote, WM_GETTEXTLENGTH) > 0;
        g->notechanged = any;
        PD_enable(dlg, kNewMsg, any);
        PD_enable(dlg, kSaveMsg, any);
      }
      if (code == EN_MAXTEXT) MessageBeep(0);
      return 0;
    case kNewMsg: {
      ULERROR rc = clear_note(dlg);
      PD_enable(dlg, kOpenMsg, true);
      PD_enable(dlg, kNewMsg, false);
      PD_enable(dlg, kSaveMsg, false);
      PD_focus(dlg, kNote);
      return rc;
    }
    case kOpenMsg: {
      ULERROR rc = open_note(dlg);
      PD_focus(dlg, kNote);
      return rc;
    }
    case kSaveMsg: {
      ULERROR rc = save_note(dlg);
      if (rc == 0) {
        PD_enable(dlg, kOpenMsg, true);
        PD_enable(dlg, kNewMsg, true);
        PD_enable(dlg, kSaveMsg, false);
      }
      PD_focus(dlg, kNote);
      return rc;
    }
    case kHeaders:
    case kFooters:
      if (code == CBN_SELCHANGE) {
        // Brings the chosen logo into the state first; its height changes how many lines are left
        // for the note.
        collect(dlg, g->cover);
        compute_pagelines();
        check_note(dlg);
      }
      return 0;
    case kTemplates:
      if (code == CBN_SELCHANGE) {
        g->templ = static_cast<SHORT>(PD_send(dlg, kTemplates, CB_GETCURSEL));
        ULERROR rc = 0;
        if (g->templ > 0) {
          g_headerline = static_cast<int>(PD_send(dlg, kHeaders, CB_GETCURSEL));
          g_footerline = static_cast<int>(PD_send(dlg, kFooters, CB_GETCURSEL));
          rc = select_template(dlg, g->templ);
        } else {
          note_font(dlg, g->notefont);
          place_note(dlg, column_width(dlg));
          PD_enable(dlg, kHeaders, true);
          PD_enable(dlg, kFooters, true);
          PD_send(dlg, kHeaders, CB_SETCURSEL, static_cast<WPARAM>(g_headerline < 0 ? 0 : g_headerline));
          PD_send(dlg, kFooters, CB_SETCURSEL, static_cast<WPARAM>(g_footerline < 0 ? 0 : g_footerline));
          compute_pagelines();
        }
        check_note(dlg);
        return rc;
      }
      return 0;
    default: return 0;
  }
}

}  // namespace

KOV_EXPORT INT_PTR WN_fsaskcover(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!g) break;
      // The error becomes the dialog's result, and PD_askcover passes it on. FALSE is returned
      // because the focus has already been set.
      if (ULERROR rc = dlgcover_init(dlg)) end_dialog(dlg, rc);
      return FALSE;
    case WM_PAINT: UX_PaintRect(g ? g->ctx : 0, dlg, 20, 31); break;
    case WM_ACTIVATE:
      // While the preview is being built, activation goes on to the newest popup, not to the
      // dialog's own controls.
      if (g && g->previewing) SetFocus(GetLastActivePopup(dlg));
      break;
    case WM_COMMAND:
      if (!g) break;
      if (g->previewing) {
        MessageBeep(0);
        return TRUE;
      }
      if (ULERROR rc = command(dlg, LOWORD(wp), HIWORD(wp))) {
        // A user who abandons a file choice gets neither a beep nor a message.
        if (rc != PDERR_USERABORT) {
          MessageBeep(0);
          UT_errdisplay(g->ctx, rc);
        }
      }
      return TRUE;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

ULERROR PD_askcover(HULINFO ctx, PDCOVERINFO* cover, const char*, SHORT, SHORT* status) {
  *status = 1;
  CoverState state;
  state.ctx = ctx;
  state.cover = cover;
  PDSETTINGS* s = PD_settings();
  std::snprintf(state.header, sizeof state.header, "%.15s", s->headerlogo);
  std::snprintf(state.footer, sizeof state.footer, "%.15s", s->footerlogo);
  const char* from[3] = {s->username, s->company, s->faxnumber};
  for (int i = 0; i < 3; ++i)
    if (cover->from[i][0] == '\0') std::snprintf(cover->from[i], sizeof cover->from[i], "%s", from[i]);
  std::snprintf(cover->headerlogo, sizeof cover->headerlogo, "%s", state.header);
  std::snprintf(cover->footerlogo, sizeof cover->footerlogo, "%s", state.footer);
  cover->covertemplate = state.templ = static_cast<SHORT>(s->covertemplate);
  // The former pointer is put back after the dialog, because g must not point at this state once
  // the function returns.
  CoverState* outer = g;
  g = &state;
  INT_PTR r = PD_dialogbox(ctx, kDlgcoverTemplate, PD_mainpopup(ctx), WN_fsaskcover, 0);
  g = outer;
  if (r == 0) {
    *status = 0;
    // Ownership changes hands here: the old block is freed unless the dialog kept it, and the
    // cover takes the new one, or 0 for an empty note.
    if (cover->note && cover->note != state.note) UL_free(cover->note);
    cover->note = state.note;
    for (int i = 0; i < 3; ++i) {
      char* field = i == 0 ? s->username : i == 1 ? s->company : s->faxnumber;
      // A FROM line becomes the new default in the settings unless it is empty or begins with a
      // blank: " Sales" goes on this cover alone.
      if (cover->from[i][0] != '\0' && cover->from[i][0] != ' ') std::snprintf(field, 80, "%s", cover->from[i]);
    }
    // A template without the lists offers no choice: the settings keep theirs.
    if (state.hadlists) {
      s->covertemplate = state.templ;
      // With a template chosen, the stored logos stay for the next text cover.
      if (state.templ < 1) {
        std::snprintf(s->headerlogo, sizeof s->headerlogo, "%s", state.header);
        std::snprintf(s->footerlogo, sizeof s->footerlogo, "%s", state.footer);
      }
    }
    return 0;
  }
  // After Cancel or an error the cover keeps its own block, and one that a preview or a logo
  // change made is freed.
  if (state.note && state.note != cover->note) UL_free(state.note);
  // Cancel returns 0 as well; the caller tells it from Done by *status, which is still 1.
  if (r == 1) return 0;
  if (r == -1) return PDERR_NODIALOG;
  return static_cast<ULERROR>(r);
}

KOV_ORDINAL(39, WN_fsaskcover);

ULERROR PD_apaskcover(HULINFO ctx, HWND dlg, SHORT silent) {
  PDSTATE& st = PD_state();
  PDSENDPARM* parm = PD_sendparm();
  if (parm == nullptr) return ULERR_SYSTEM;
  if (PD_getphoneentry(ctx, dlg, st.PD_dlgnum, st.PD_dlgname) == 1) {
    PDENTRY e{};
    PD_formread(dlg, &e);
    // The name and number read from the send dialog replace those of the form, so the cover shows
    // what will be dialled.
    PD_stripcopy(e.name, st.PD_dlgname, 30);
    PD_stripcopy(e.fax, st.PD_dlgnum, 30);
    PD_entrytocover(ctx, &e, &parm->cover);
  } else {
    // Without an entry the TO lines are emptied, so the last recipient does not appear on this
    // cover.
    for (auto& line : parm->cover.to) line[0] = '\0';
  }
  if (!silent) {
    SHORT status = 1;
    ULERROR rc = PD_askcover(ctx, &parm->cover, "", 0, &status);
    // Cancel ends here with 0: no cover is made and the file list stays as it was.
    if (rc != 0 || status != 0) return rc;
  }
  st.PD_cover = 1;
  char file[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_TEMPFILE);
  SHORT n = 0;
  if (rc == 0) rc = L2_getvalue(ctx, &n);
  // Dates the record kept for the send, not a copy as in the preview, right before the page is
  // made from it.
  if (rc == 0) rc = PD_coverdate(&parm->cover);
  SHORT type = 0;
  if (rc == 0)
    rc = PD_makecover(ctx, &parm->cover, st.PD_dlgname, file, static_cast<SHORT>(n + 1), parm->finemode, &type);
  if (rc != 0) return rc;
  return PD_putcoverline(ctx, dlg, file);
}

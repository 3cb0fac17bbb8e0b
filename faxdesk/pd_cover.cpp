// Cover pages of a send: a text cover written by the report writer from
// the definition "FAX COVER SHEET" (plain text, or drawn into a fax page
// with a header logo above and a footer logo below), or a cover template
// with the recipient's and sender's data merged into its fields.
#include "pd_desk.h"

#include "ce_cover.h"
#include "fi_convert.h"
#include "kovux.h"
#include "pd_report.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr WORD kCoverSheet = 2007;          // "FAX COVER SHEET"
constexpr ULERROR kNoHeaderLogo = 20231;    // "Header logo file does not exist"
constexpr ULERROR kNoFooterLogo = 20232;    // "Footer logo file does not exist"
constexpr INIKEYID kPhoneNumber = 4154, kCoverAddress1 = 4155, kCoverAddress2 = 4156;
constexpr SHORT kReducedPicture = 0x100;
constexpr size_t kNoteMax = 3199;

// A field of the merge record: the value cut to one less than the width.
template <size_t N>
void cover_put(char (&field)[N], const std::string& value) {
  // N comes from the array itself, so a plain pointer does not compile here. A value of 40
  // characters put into a field of 31 leaves its first 30 and the terminator.
  std::snprintf(field, N, "%.*s", static_cast<int>(N - 1), value.c_str());
}

// The cover's fields have a fixed width; n bounds the search for the terminator, so a field filled
// to its last byte is not read past its end.
std::string cover_text_of(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// The cover's note (movable memory), or empty.
std::string note_of(const PDCOVERINFO* cover) {
  if (!cover->note) return "";
  void* p = nullptr;
  if (UL_getpointer(cover->note, &p) != 0 || !p) return "";
  // The text is copied before the pointer is given back. The block itself stays with the cover;
  // nothing here frees it.
  std::string note = static_cast<const char*>(p);
  UL_freepointer(cover->note);
  return note;
}

bool exists(const char* name) {
  SHORT e = 0;
  UL_checkfileexist(name, &e);
  return e != 0;
}

// The pages a rendering made, removed whatever happened.
struct Rendered {
  std::string first;   // its first page
  SHORT pages = 0;
  HULINFO ctx;
  ~Rendered() {
    // An empty name means the rendering stopped before it named a page, so there is nothing to
    // remove.
    if (first.empty()) return;
    // A rendering that fails may leave pages at 0 although its first file exists, so at least page
    // 1 is tried. With 3 pages, the names of pages 1, 2 and 3 are derived from the first one and
    // removed.
    for (SHORT p = 1; p <= (pages > 0 ? pages : 1); ++p) {
      char name[UL_PATHSIZE];
      if (UL_getpageext(ctx, name, first.c_str(), p) == 0) UL_unlink(name);
    }
  }
};

// Pairs each -1 with a 1 on every way out. The pairs nest: PD_makecover holds one while
// PD_rendercover opens and closes its own.
struct Hourglass {
  HULINFO ctx;
  explicit Hourglass(HULINFO c) : ctx(c) { UL_showhourglass(ctx, -1); }
  ~Hourglass() { UL_showhourglass(ctx, 1); }
};

// Draws the text into fax pages in one of two ways: without a font through CE_texttoimage, with
// one through FI_texttofax. Both set out->first before they draw, so that the caller's Rendered
// can clean up after a failure.
ULERROR render_text(HULINFO ctx, const char* textfile, bool fine, HFONT font, Rendered* out) {
  char temp[UL_PATHSIZE] = "";
  ULERROR rc = UX_getlocaltempfile(ctx, temp, 0);
  if (rc != 0) return rc;
  TIFFINFO info;
  UL_deftiff(&info);
  if (!font) {
    char first[UL_PATHSIZE];
    if ((rc = UL_getpageext(ctx, first, temp, 1)) != 0) return rc;
    out->first = first;
    return CE_texttoimage(ctx, textfile, temp, &info, &out->pages, fine ? 2 : 1);
  }
  if (!fine) info.yres = 100;
  std::string first = temp;
  size_t dot = first.rfind('.');
  // A dot counts as an extension if no backslash follows it: C:\T\AB.TMP becomes C:\T\AB.001,
  // while C:\A.B\FAX keeps its folder and becomes C:\A.B\FAX.001.
  if (dot != std::string::npos && first.find('\\', dot) == std::string::npos) first.resize(dot);
  first += ".001";
  out->first = first;
  // The width and length are those PD_writecovertext left in the state, so the text has to be
  // written before it is drawn.
  const PDSTATE& st = PD_state();
  return FI_texttofax(ctx, textfile, first.c_str(), &info, st.coverwidth, st.coverlength, &out->pages, font);
}

// No logo name is a success that adds nothing. A named file that does not exist ends with the
// caller's code, and its name is saved for the error message.
ULERROR logo(HULINFO ctx, const char* file, ULERROR missing, const char* output, bool fine) {
  if (!file[0]) return 0;
  if (!exists(file)) {
    UL_errsavemsg(ctx, missing, file);
    return missing;
  }
  return FI_mergetiff(ctx, file, output, fine ? 0 : kReducedPicture);
}

}  // namespace

// Reads the entry templateN as "name,description"; both outputs need 80 bytes. With
// template3=LETTER,Plain letter the file is LETTER, the description is Plain letter, and
// LETTER.001 is looked for in the data folder. Both texts are filled in even when that file is
// missing, which the cover dialog relies on when it builds its list.
KOV_EXPORT ULERROR PD_gettemplate(HULINFO ctx, SHORT number, char* file, char* description) {
  file[0] = description[0] = 0;
  char ini[UL_PATHSIZE], data[UL_PATHSIZE], key[40], value[UL_INIVALUESIZE] = "";
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (rc == 0) rc = UL_getpathname(ctx, data, ULPATH_DATA);
  if (rc != 0) return rc;
  std::snprintf(key, sizeof key, "template%d", number);
  GetPrivateProfileString("TEMPLATES", key, "", value, sizeof value, ini);
  std::string v = value, name = v, about;
  size_t comma = v.find(',');
  if (comma != std::string::npos) name = v.substr(0, comma), about = v.substr(comma + 1);
  std::snprintf(file, 80, "%.79s", name.c_str());
  std::snprintf(description, 80, "%.79s", about.c_str());
  std::string full = std::string(data) + name;
  if (name.find('.') == std::string::npos) full += ".001";
  if (name.empty() || !exists(full.c_str())) {
    UL_errsavemsg(ctx, ULERR_OPENREAD, full.c_str());
    return ULERR_OPENREAD;
  }
  return 0;
}

ULERROR PD_covermerge(HULINFO ctx, const PDCOVERINFO* cover, SHORT count, COVERMERGEINFO* m) {
  std::memset(m, 0, sizeof *m);
  m->pages = count;
  char description[80];
  ULERROR rc = PD_gettemplate(ctx, cover->covertemplate, m->templatename, description);
  if (rc != 0) return rc;
  // The record was zeroed first, so whatever is not set here stays empty. Of the sender's lines
  // the first and third have fields of their own; the second heads the address block below.
  cover_put(m->recipient1, cover_text_of(cover->to[0], 80));
  cover_put(m->recipient2, cover_text_of(cover->to[1], 80));
  cover_put(m->recipient3, cover_text_of(cover->to[2], 80));
  cover_put(m->recipient4, cover_text_of(cover->to[3], 80));
  cover_put(m->sender1, cover_text_of(cover->from[0], 80));
  cover_put(m->sender3, cover_text_of(cover->from[2], 80));
  char phone[UL_INIVALUESIZE] = "", a1[UL_INIVALUESIZE] = "", a2[UL_INIVALUESIZE] = "";
  if ((rc = FQ_lowgetparmstring(ctx, 1, "GENERAL", kPhoneNumber, phone)) != 0 ||
      (rc = FQ_lowgetparmstring(ctx, 1, "GENERAL", kCoverAddress1, a1)) != 0 ||
      (rc = FQ_lowgetparmstring(ctx, 1, "GENERAL", kCoverAddress2, a2)) != 0)
    return rc;
  cover_put(m->senderphone, phone);
  cover_put(m->senderaddress, cover_text_of(cover->from[1], 80) + "\r\n" + a1 + "\r\n" + a2);
  UL_tmgetstruct(&m->sent);
  std::string note = note_of(cover);
  if (note.size() > kNoteMax) note.resize(kNoteMax);
  cover_put(m->note, note);
  return 0;
}

ULERROR PD_coverdate(PDCOVERINFO* cover) {
  char time[20] = "";
  SHORT pm = 0;
  // Writes the date into the cover record; the time and pm it also yields are dropped. It has to
  // run before PD_makecover, because PD_writecovertext prints whatever cover->date holds.
  return UL_tmttoa(cover->date, time, &pm, 1);
}

KOV_EXPORT ULERROR PD_mergetemplate(HULINFO ctx, const PDCOVERINFO* cover, const char* output, const char*,
                                    SHORT count) {
  auto m = std::make_unique<COVERMERGEINFO>();
  ULERROR rc = PD_covermerge(ctx, cover, count, m.get());
  return rc != 0 ? rc : CE_mergecover(ctx, output, m.get());
}

KOV_EXPORT ULERROR PD_writecovertext(HULINFO ctx, const PDCOVERINFO* cover, SHORT count, const char* output,
                                     WORD id) {
  char name[80] = "", pages[12];
  ULERROR rc = UL_loadmessage(ctx, name, "KOVLANG.DLL", id);
  if (rc != 0) return rc;
  std::snprintf(pages, sizeof pages, "%d", count);
  // The order is the definition's field order: 1 to 4 are the TO lines and 5 to 7 the FROM lines,
  // the numbers the cover dialog uses with PD_reportfield, followed by the page count and the
  // date.
  std::string values[9] = {cover_text_of(cover->to[0], 80),   cover_text_of(cover->to[1], 80),   cover_text_of(cover->to[2], 80),
                           cover_text_of(cover->to[3], 80),   cover_text_of(cover->from[0], 80), cover_text_of(cover->from[1], 80),
                           cover_text_of(cover->from[2], 80), pages,                       cover_text_of(cover->date, 20)};
  const char* fields[9];
  for (int i = 0; i < 9; ++i) fields[i] = values[i].c_str();
  REPORTCTX rp{};
  if ((rc = PD_reportopen(ctx, output, name, &rp)) != 0) return rc;
  PD_state().coverwidth = rp.width;
  PD_state().coverlength = rp.length;
  std::string note = note_of(cover);
  rc = PD_reportwrite(ctx, &rp, cover->note ? note.c_str() : nullptr, cover->note ? cover->notelines : 0, 9,
                      fields);
  // The report is closed even after a failed write; the write's error is then the one returned.
  ULERROR closed = PD_reportclose(ctx, &rp);
  return rc != 0 ? rc : closed;
}

KOV_EXPORT ULERROR PD_rendercover(HULINFO ctx, const PDCOVERINFO* cover, const char* textfile, const char* output,
                                  SHORT fine, SHORT logos, HFONT font) {
  Hourglass busy(ctx);
  // Destroyed before busy, so the temporary pages are gone by the time the hourglass is taken
  // back.
  Rendered page{};
  page.ctx = ctx;
  ULERROR rc = render_text(ctx, textfile, fine != 0, font, &page);
  if (rc == 0 && !logos) rc = UL_copyfile(ctx, output, page.first.c_str());
  if (rc == 0 && logos) {
    // The merges build the output up piece by piece, header, page, footer, so an older file of
    // that name has to go first.
    UL_unlink(output);
    if ((rc = logo(ctx, cover->headerlogo, kNoHeaderLogo, output, fine != 0)) == 0 &&
        (rc = FI_mergetiff(ctx, page.first.c_str(), output, 0)) == 0)
      rc = logo(ctx, cover->footerlogo, kNoFooterLogo, output, fine != 0);
  }
  if (rc != 0) UL_unlink(output);  // no half-made cover
  return rc;
}

KOV_EXPORT ULERROR PD_makecover(HULINFO ctx, const PDCOVERINFO* cover, const char*, const char* output, SHORT count,
                                SHORT fine, SHORT* type) {
  Hourglass busy(ctx);
  // Type 1 is a fax image and type 2 plain text, as PD_checkdocument reads them. On failure *type
  // is left as the caller set it.
  if (cover->covertemplate >= 1) {
    ULERROR rc = PD_mergetemplate(ctx, cover, output, "", count);
    if (rc == 0) *type = 1;
    return rc;
  }
  char name[80] = "";
  REPORTCTX rp{};
  ULERROR rc = UL_loadmessage(ctx, name, "KOVLANG.DLL", kCoverSheet);
  if (rc == 0) rc = PD_reportload(ctx, name, &rp);
  if (rc != 0) return rc;
  const bool logos = cover->headerlogo[0] || cover->footerlogo[0];
  HFONT font = rp.fonts[fine ? RPFONT_FINE : RPFONT_NORMAL];
  // Without logos and without a report font the text file itself is the cover and is written
  // straight to output. A logo or a font alone is enough to require drawing.
  const bool straight = !logos && !font;
  char text[UL_PATHSIZE] = "";
  if (straight) std::snprintf(text, sizeof text, "%s", output);
  else rc = UX_getlocaltempfile(ctx, text, 0);
  if (rc == 0) rc = PD_writecovertext(ctx, cover, count, text, kCoverSheet);
  if (rc == 0 && straight) *type = 2;
  if (rc == 0 && !straight) {
    rc = PD_rendercover(ctx, cover, text, output, fine, logos ? 1 : 0, font);
    if (rc == 0) *type = 1;
  }
  // The temporary text goes on failure too. In the straight case text names the output, which has
  // to stay.
  if (!straight && text[0]) UL_unlink(text);
  // The font belongs to the loaded report, so the report is freed after the drawing.
  PD_reportfree(ctx, &rp);
  return rc;
}

KOV_EXPORT ULERROR PD_copynotetext(HULINFO, LONG, const char* text, char* output) {
  // Line by line: every line keeps its own line end.
  const char* p = text;
  // The output needs the text's length plus one and must not overlap it. For "a\r\nb" the pieces
  // are 3 bytes and 1 byte.
  while (*p) {
    const char* e = std::strchr(p, '\n');
    size_t n = e ? static_cast<size_t>(e - p) + 1 : std::strlen(p);
    std::memcpy(output, p, n);
    output += n;
    p += n;
  }
  *output = 0;
  return 0;
}

// The text without its terminator; the file is replaced whole.
KOV_EXPORT ULERROR PD_savetextfile(HULINFO ctx, const char* text, const char* file) {
  return PD_writewhole(ctx, file, text, false);
}

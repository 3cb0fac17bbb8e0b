// Fonts and text: logical fonts are matched to font files by fontconfig and
// drawn with FreeType as one-bit glyphs (no smoothing), so text renders the
// same on every machine. The free metric-compatible faces stand in for the
// faces the suite names: "Courier New" -> Liberation Mono, "Arial" and the
// dialog faces -> Liberation Sans, "Times New Roman" -> Liberation Serif.
// Other families installed on the machine are listed after them and drawn
// when named.
#include "gdi_dc.h"

#include "../base/base.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace kovplat::gdi {

// Resolves logical fonts to FreeType faces, measures and draws text with them, and answers the
// font queries of the Win32 API. Calls on a DC look it up under the table lock and get its font
// from dc_font(), where realize() turns a face name into a fontconfig family, a file and finally a
// scaled face with metrics. Glyphs are rasterised on first use and kept with the face. Plain
// output meets in text_out(), while tabbed text and DrawTextA are built on the measuring and
// output calls. Equal requests share one RealFont through a cache.
struct Glyph {
  bool loaded = false;
  int adv = 0, left = 0, top = 0, w = 0, h = 0, pitch = 0;
  std::vector<std::uint8_t> bits;
};

// One scaled face with its metrics and glyph store. realize() fills in everything except glyphs
// and advances before handing it out; afterwards only those two change, glyphs under mu and
// advances as atomics, so tm and the line positions can be read without a lock.
struct RealFont {
  FT_Face face = nullptr;
  TEXTMETRICA tm{};
  std::string facename;
  bool underline = false, strike = false;
  int ul_pos = 0, ul_thick = 1, st_pos = 0;
  std::mutex mu;
  Glyph glyphs[256];
  // Each character's advance once its glyph is loaded (-1 before): text
  // measuring reads it without taking the lock.
  std::atomic<int> advances[256];
  RealFont() {
    for (auto& a : advances) a.store(-1, std::memory_order_relaxed);
  }
  const Glyph& glyph(unsigned char c);
  // Two threads may both find -1 here. Both then store the same number, because glyph() loads a
  // character once under mu, so the second store changes nothing.
  int advance(unsigned char c) {
    int a = advances[c].load(std::memory_order_acquire);
    if (a < 0) {
      a = glyph(c).adv;
      advances[c].store(a, std::memory_order_release);
    }
    return a;
  }
};

namespace {

// Guards the FreeType library and faces along with the caches of realize() and match_file().
// RealFont::glyph() takes it while holding a RealFont's mu, so code that holds this one must not
// go on to take a mu, or two threads could deadlock. It is not recursive: helpers that run under
// it, such as match_file() and map_face(), must not lock it again.
std::mutex g_ft_mu;
FT_Library g_ft = nullptr;

// Starts FreeType and fontconfig together on the first call; later calls only return the handle.
// Code that needs fontconfig alone calls it too, for that side effect.
FT_Library ft() {
  if (!g_ft) {
    FT_Init_FreeType(&g_ft);
    FcInit();
    std::atexit([] { FcFini(); });
  }
  return g_ft;
}

// Windows-1252 code points of the bytes 0x80-0x9F.
const unsigned short kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F need the table: 0x80 becomes 0x20AC, while 0xE9 stays 0xE9 because from 0xA0
// on Windows-1252 and Unicode agree.
unsigned ucs(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? kCp1252[c - 0x80] : c; }

// The cell of a face the stand-in draws for, where it is not the stand-in's
// own: its em and the average width of its 52 letters "A".."Z", "a".."z"
// (what dialog base units are measured from), each over its cell height.
struct CellMetrics {
  double em = 0, letters = 0;  // 0: the stand-in's own
};

// The result of map_face(). Its pointers refer to string literals or to names in the static list
// of installed_families(), so they stay valid for as long as the program runs and copies of the
// struct need no ownership.
struct FaceMap {
  const char* family;    // fontconfig family
  const char* reported;  // the face name the DC reports
  BYTE pitch_family;
  CellMetrics cell{};
};

// The dialog faces: 8 points at 96 dpi (an em of 11 pixels) are a 13-pixel
// cell whose letters average 6 pixels (dialog base units 6 x 13); the
// system font is a 16-pixel cell whose letters average 8 (base units 8 x 16).
// Liberation Sans is taller in its em and wider in its letters than either.
constexpr CellMetrics kDialogFace{11.0 / 13.0, 6.0 / 13.0};
constexpr CellMetrics kSystemFace{0, 8.0 / 16.0};

// The scalable families fontconfig knows on this machine, beyond the
// stand-ins above, sorted by name; read once. A face named after one of them
// draws with it.
struct Installed {
  std::string name;
  BYTE pitch_family;
};
// Built once on first use, so families installed later do not appear. The list is never changed
// afterwards, which is what lets map_face() and EnumFontFamiliesA hand out c_str() pointers into
// it.
const std::vector<Installed>& installed_families() {
  static const std::vector<Installed> list = [] {
    std::vector<Installed> out;
    ft();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam) continue;
      // Copied into a string because fam belongs to the font set, which is destroyed before the
      // list is returned.
      std::string name = reinterpret_cast<const char*>(fam);
      // A name of LF_FACESIZE characters or more would not fit lfFaceName with its terminator, so
      // no LOGFONTA could ask for it.
      if (name.empty() || name.size() >= LF_FACESIZE) continue;
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
      const BYTE pitch = spacing >= FC_MONO ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_DONTCARE;
      auto same = [&](const Installed& e) { return strcasecmp(e.name.c_str(), name.c_str()) == 0; };
      // fontconfig can report a family several times, once for each spacing among its faces. Names
      // are compared without case and merged into one entry, which ends up variable-pitch as soon
      // as one of its faces is.
      auto it = std::find_if(out.begin(), out.end(), same);
      if (it == out.end()) out.push_back(Installed{name, pitch});
      else if (pitch == (VARIABLE_PITCH | FF_DONTCARE)) it->pitch_family = pitch;  // a family with any proportional face
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(out.begin(), out.end(), [](const Installed& a, const Installed& b) {
      return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return out;
  }();
  return list;
}

FaceMap map_face(const char* name, BYTE pitch) {
  // The order matters: the fallbacks below pick entries 0, 5 and 12 by position, for fixed-pitch,
  // sans and roman. A row inserted before one of them shifts those indexes.
  static const struct { const char* name; FaceMap m; } table[] = {
      {"courier new", {"Liberation Mono", "Courier New", FIXED_PITCH | FF_MODERN}},
      {"courier", {"Liberation Mono", "Courier New", FIXED_PITCH | FF_MODERN}},
      {"fixedsys", {"Liberation Mono", "Courier New", FIXED_PITCH | FF_MODERN}},
      {"terminal", {"Liberation Mono", "Courier New", FIXED_PITCH | FF_MODERN}},
      {"liberation mono", {"Liberation Mono", "Liberation Mono", FIXED_PITCH | FF_MODERN}},
      {"arial", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS}},
      {"ms sans serif", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS, kDialogFace}},
      {"ms shell dlg", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS, kDialogFace}},
      {"helv", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS, kDialogFace}},
      {"helvetica", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS}},
      {"system", {"Liberation Sans", "Arial", VARIABLE_PITCH | FF_SWISS, kSystemFace}},
      {"liberation sans", {"Liberation Sans", "Liberation Sans", VARIABLE_PITCH | FF_SWISS}},
      {"times new roman", {"Liberation Serif", "Times New Roman", VARIABLE_PITCH | FF_ROMAN}},
      {"times", {"Liberation Serif", "Times New Roman", VARIABLE_PITCH | FF_ROMAN}},
      {"tms rmn", {"Liberation Serif", "Times New Roman", VARIABLE_PITCH | FF_ROMAN}},
      {"ms serif", {"Liberation Serif", "Times New Roman", VARIABLE_PITCH | FF_ROMAN}},
      {"liberation serif", {"Liberation Serif", "Liberation Serif", VARIABLE_PITCH | FF_ROMAN}},
  };
  for (auto& e : table)
    if (name && strcasecmp(name, e.name) == 0) return e.m;
  if (name)
    for (const Installed& f : installed_families())
      if (strcasecmp(name, f.name.c_str()) == 0) return FaceMap{f.name.c_str(), f.name.c_str(), f.pitch_family};
  // No face, or one we do not know: choose by pitch and family.
  if ((pitch & 3) == FIXED_PITCH || (pitch & 0xF0) == FF_MODERN) return table[0].m;
  // A pitch byte with neither a fixed nor a roman hint, including 0, ends at the Arial entry
  // below.
  if ((pitch & 0xF0) == FF_ROMAN) return table[12].m;
  return table[5].m;
}

// Asks fontconfig for the closest scalable face and returns its path, or an empty string when
// there is no match. The answer may belong to another family, since fontconfig substitutes.
// Results, empty ones included, are kept under keys such as "Liberation Sans:bi" for bold italic.
std::string match_file(const char* family, bool bold, bool italic) {
  static std::map<std::string, std::string> cache;
  std::string key = std::string(family) + (bold ? ":b" : ":r") + (italic ? "i" : "");
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  ft();
  std::string file;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both substitution steps; without them the
  // configured aliases and defaults would not take part in the match.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  if (m) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  cache[key] = file;
  return file;
}

// The average advance of the 52 letters in font units.
double letters_average(FT_Face f) {
  long sum = 0;
  for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; *c; ++c)
    if (FT_Load_Char(f, static_cast<FT_ULong>(*c), FT_LOAD_NO_SCALE) == 0) sum += f->glyph->advance.x;
  // Half an em when no letter could be loaded. realize() divides by this result, so it must not be
  // 0.
  return sum > 0 ? sum / 52.0 : f->units_per_EM / 2.0;
}

// Turns a logical font into a scaled face with metrics, or returns the cached one. It runs under
// g_ft_mu from start to end, so two threads asking for the same font cannot both build it. Cached
// entries are not dropped.
std::shared_ptr<RealFont> realize(const LOGFONTA& lf) {
  std::lock_guard<std::mutex> g(g_ft_mu);
  static std::map<std::string, std::shared_ptr<RealFont>> cache;
  FaceMap fm = map_face(lf.lfFaceName[0] ? lf.lfFaceName : nullptr, lf.lfPitchAndFamily);
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  std::string file = match_file(fm.family, bold, lf.lfItalic != 0);
  char key[512];
  // The requested weight is part of the key although the file only distinguishes bold from
  // regular: 400 and 500 load the same file but must report different tmWeight values. The cell
  // ratios are there because "Arial" and "Helv" share a file and a reported name yet scale
  // differently.
  std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%s|%g|%g", file.c_str(), static_cast<int>(lf.lfHeight),
                static_cast<int>(lf.lfWidth), static_cast<int>(lf.lfWeight), lf.lfUnderline, lf.lfStrikeOut, fm.reported,
                fm.cell.em, fm.cell.letters);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto rf = std::make_shared<RealFont>();
  rf->facename = fm.reported;
  rf->underline = lf.lfUnderline != 0;
  rf->strike = lf.lfStrikeOut != 0;
  // Without a usable file the font still works for layout: a cell of 8 x 16, and glyph() gives
  // blank characters 8 wide. The result is cached as well, so the file is not tried again for the
  // same key.
  if (file.empty() || FT_New_Face(ft(), file.c_str(), 0, &rf->face) != 0) {
    rf->face = nullptr;
    rf->tm.tmHeight = 16;
    rf->tm.tmAscent = 13;
    rf->tm.tmDescent = 3;
    rf->tm.tmAveCharWidth = 8;
    rf->tm.tmMaxCharWidth = 8;
    cache[key] = rf;
    return rf;
  }
  FT_Face f = rf->face;
  double upem = f->units_per_EM;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  // The Windows cell runs from usWinAscent down to usWinDescent. A face without an OS/2 table
  // falls back to FreeType's ascender and descender; the latter is negative below the baseline,
  // hence the sign change.
  double winA = os2 ? os2->usWinAscent : f->ascender, winD = os2 ? os2->usWinDescent : -f->descender;
  double avg = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : upem / 2;
  LONG h = lf.lfHeight == 0 ? 16 : lf.lfHeight;
  // The em over the cell: the face stood in for, or the stand-in's own.
  const double em_per_cell = fm.cell.em > 0 ? fm.cell.em : upem / (winA + winD);
  // A positive height asks for a cell, a negative one for an em. For a dialog face, 13 gives 13 *
  // 11/13 = 11 pixels of em, and -11 gives the same 11 directly, with a cell of 11 / (11/13) = 13.
  // A height of 0 has already become 16.
  double yppem = h > 0 ? h * em_per_cell : -h;
  const LONG cell = h > 0 ? h : static_cast<LONG>(std::lround(-h / em_per_cell));
  double xppem = yppem;
  // Width is scaled apart from height. An explicit lfWidth sets the average character width;
  // otherwise a face with a letter ratio is squeezed to it, so a 13-pixel dialog cell gets an
  // average of 6/13 * 13 = 6 pixels; with neither, the em is square.
  if (lf.lfWidth > 0) xppem = lf.lfWidth * upem / avg;
  else if (fm.cell.letters > 0) xppem = fm.cell.letters * cell * upem / letters_average(f);
  // Sizes are 26.6 fixed point, hence the factor 64, and at 72 dpi a point is one pixel: 11 pixels
  // are passed as 704.
  FT_Set_Char_Size(f, static_cast<FT_F26Dot6>(std::lround(xppem * 64)), static_cast<FT_F26Dot6>(std::lround(yppem * 64)), 72, 72);
  double ys = yppem / upem, xs = xppem / upem;
  TEXTMETRICA& tm = rf->tm;
  // A cell taller than the stand-in's own has the difference above the
  // letters, as internal leading.
  const LONG own = static_cast<LONG>(std::lround((winA + winD) * ys));
  tm.tmHeight = h > 0 || fm.cell.em > 0 ? cell : own;
  tm.tmAscent = static_cast<LONG>(std::lround(winA * ys)) + std::max<LONG>(0, tm.tmHeight - own);
  // Taken as the remainder instead of being rounded on its own, so that ascent and descent add up
  // to tmHeight. text_out() relies on this when it fills the cell from base - ascent to base +
  // descent.
  tm.tmDescent = tm.tmHeight - tm.tmAscent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(std::lround(yppem)));
  if (hhea) {
    // The line gap less whatever the Windows cell already covers beyond the hhea ascent and
    // descent. The clamp below keeps a roomy cell from giving a negative leading.
    double ext = hhea->Line_Gap - ((winA + winD) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = static_cast<LONG>(std::max(0L, std::lround(ext * ys)));
  }
  tm.tmAveCharWidth = static_cast<LONG>(std::lround(avg * xs));
  tm.tmMaxCharWidth = static_cast<LONG>(std::lround(f->max_advance_width * xs));
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  bool fixed = FT_IS_FIXED_WIDTH(f);
  // As on Windows, TMPF_FIXED_PITCH set means a variable-pitch font.
  tm.tmPitchAndFamily = static_cast<BYTE>((fm.pitch_family & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  // FreeType gives the underline position in font units with up as positive, so the sign is turned
  // to get pixels below the baseline. The thickness is at least 1, otherwise the line would vanish
  // at small sizes.
  rf->ul_pos = static_cast<int>(std::lround(-f->underline_position * ys));
  rf->ul_thick = std::max(1, static_cast<int>(std::lround(f->underline_thickness * ys)));
  rf->st_pos = os2 && os2->yStrikeoutPosition ? static_cast<int>(std::lround(os2->yStrikeoutPosition * ys)) : tm.tmAscent / 3;
  cache[key] = rf;
  return rf;
}

}  // namespace

// Loads a character on its first request and returns a reference into the fixed array. The
// reference stays good after the lock is released because a loaded entry is not written again.
const Glyph& RealFont::glyph(unsigned char c) {
  std::lock_guard<std::mutex> g(mu);
  Glyph& gl = glyphs[c];
  if (gl.loaded) return gl;
  // Set before the attempt, so a character that fails to load is remembered as a blank of average
  // width and not tried again.
  gl.loaded = true;
  if (!face) {
    gl.adv = tm.tmAveCharWidth;
    return gl;
  }
  std::lock_guard<std::mutex> fg(g_ft_mu);
  // Rendering overwrites the face's single glyph slot, so the shared lock must be held until the
  // bitmap has been copied out.
  if (FT_Load_Char(face, ucs(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
    gl.adv = tm.tmAveCharWidth;
    return gl;
  }
  FT_GlyphSlot s = face->glyph;
  // Unhinted advance, rounded: a fixed-pitch face keeps its average width.
  gl.adv = static_cast<int>(std::lround(s->linearHoriAdvance / 65536.0));
  gl.left = s->bitmap_left;
  gl.top = s->bitmap_top;
  gl.w = static_cast<int>(s->bitmap.width);
  gl.h = static_cast<int>(s->bitmap.rows);
  gl.pitch = std::abs(s->bitmap.pitch);
  if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && gl.w > 0 && gl.h > 0) {
    gl.bits.assign(s->bitmap.buffer, s->bitmap.buffer + static_cast<size_t>(gl.pitch) * static_cast<size_t>(gl.h));
  } else if (s->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && gl.w > 0 && gl.h > 0) {
    // Grey output is reduced to the same packed form as a mono bitmap, leftmost pixel in the top
    // bit: a width of 9 needs (9 + 7) / 8 = 2 bytes a row, and coverage of 128 or more counts as
    // ink.
    gl.pitch = (gl.w + 7) / 8;
    gl.bits.assign(static_cast<size_t>(gl.pitch) * static_cast<size_t>(gl.h), 0);
    for (int y = 0; y < gl.h; ++y)
      for (int x = 0; x < gl.w; ++x)
        if (s->bitmap.buffer[y * s->bitmap.pitch + x] >= 128)
          gl.bits[static_cast<size_t>(y * gl.pitch + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  } else {
    // An empty bitmap, as a blank has, or another pixel format leaves no rows to draw; the advance
    // set above still moves the text on.
    gl.w = gl.h = 0;
  }
  return gl;
}

// A printer's own font, which its DCs start with: the Courier of a printer,
// ten characters and six lines an inch at the printer's resolution (a page
// of 80 columns and 60 lines, as a fax's text page, fits the printable
// area). The screen's system font there, a cell of 8 x 16 dots, would print
// a text a third of its size and less.
std::shared_ptr<RealFont> printer_font(const DcObj& dc) {
  LOGFONTA lf{};
  const int ydpi = printer_caps(dc, LOGPIXELSY), xdpi = printer_caps(dc, LOGPIXELSX);
  // At 300 dpi, also assumed when the device reports none, this asks for a cell of 300 / 6 = 50
  // dots and an average width of 300 / 10 = 30. The positive height means the cell, which is what
  // gives six lines an inch.
  lf.lfHeight = (ydpi > 0 ? ydpi : 300) / 6;
  lf.lfWidth = (xdpi > 0 ? xdpi : 300) / 10;
  lf.lfWeight = FW_NORMAL;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "Courier New");
  return realize(lf);
}

// Call with the table lock held, since it works on objects inside the table. The returned
// shared_ptr keeps the font alive after the lock is released, which tabbed() and DrawTextA depend
// on.
std::shared_ptr<RealFont> dc_font(DcObj& dc) {
  // A printer DC counts as still having its initial font while either of these stock fonts is
  // selected; any other font the program selects is used as it is.
  if (dc.kind == DcObj::Printer &&
      (dc.st.font == GetStockObject(SYSTEM_FONT) || dc.st.font == GetStockObject(DEVICE_DEFAULT_FONT)))
    return printer_font(dc);
  auto* f = get<FontObj>(dc.st.font);
  if (!f) f = get<FontObj>(GetStockObject(SYSTEM_FONT));
  // The result is kept in the font object, so later calls skip the face matching and the cache
  // key.
  if (!f->real) f->real = realize(f->lf);
  return f->real;
}

namespace {

int char_width(DcObj& dc, RealFont& rf, unsigned char c) { return rf.advance(c) + dc.st.charextra; }

// Draw a run of text with its top-left cell corner at surface (sx, top).
void draw_run(DcObj& dc, RealFont& rf, int sx, int base, const char* s, int n, const int* dx, const RECT& clip) {
  Surface& surf = *dc.surf;
  std::uint32_t col = to_device(surf, dc.st.text);
  int x = sx;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const Glyph& g = rf.glyph(c);
    for (int yy = 0; yy < g.h; ++yy) {
      // base is the baseline row and top the distance up from it to the bitmap's first row: base
      // 113 and top 9 start the glyph at row 104.
      int py = base - g.top + yy;
      if (py < clip.top || py >= clip.bottom) continue;
      const std::uint8_t* row = &g.bits[static_cast<size_t>(yy * g.pitch)];
      for (int xx = 0; xx < g.w; ++xx) {
        if (!((row[xx >> 3] >> (7 - (xx & 7))) & 1)) continue;
        int px = x + g.left + xx;
        if (px < clip.left || px >= clip.right) continue;
        surf.set(px, py, col);
      }
    }
    // Entries of dx replace the advance completely, character spacing included. run_width()
    // follows the same rule and must keep to it, or the background and the alignment would no
    // longer fit the drawn text.
    x += dx ? dx[i] : g.adv + dc.st.charextra;
  }
  // By now x is the end of the run, so the lines span the full advance, blanks included, and are
  // clipped like the glyphs.
  auto hline = [&](int y, int thick) {
    for (int t = 0; t < thick; ++t)
      for (int px = std::max(sx, static_cast<int>(clip.left)); px < std::min(x, static_cast<int>(clip.right)); ++px)
        if (y + t >= clip.top && y + t < clip.bottom) surf.set(px, y + t, col);
  };
  if (rf.underline) hline(base + rf.ul_pos, rf.ul_thick);
  if (rf.strike) hline(base - rf.st_pos, rf.ul_thick);
}

int run_width(DcObj& dc, RealFont& rf, const char* s, int n, const int* dx) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += dx ? dx[i] : char_width(dc, rf, static_cast<unsigned char>(s[i]));
  return w;
}

void fill_dev(DcObj& dc, RECT r, const RECT& clip, COLORREF c) {
  // When the two do not overlap, IntersectRect leaves an empty rectangle and the loops do nothing.
  IntersectRect(&r, &r, &clip);
  std::uint32_t v = to_device(*dc.surf, c);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) dc.surf->set(x, y, v);
}

// The text output of TextOut and ExtTextOut (logical coordinates).
BOOL text_out(HDC hdc, int x, int y, UINT opts, const RECT* r, const char* s, int n, const int* dx) {
  std::lock_guard<std::recursive_mutex> g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  if (!dc || !dc->surf || n < 0) return FALSE;
  if (!s) n = 0;
  auto rf = dc_font(*dc);
  bool updatecp = dc->st.align & TA_UPDATECP;
  // With TA_UPDATECP the DC's current position replaces the caller's x and y.
  if (updatecp) x = dc->st.cur.x, y = dc->st.cur.y;
  int w = run_width(*dc, *rf, s, n, dx);
  // These constants serve as masks that cover their whole group: TA_CENTER (6) contains the bit of
  // TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8). The results must therefore be
  // compared for equality, not tested as flags.
  UINT ha = dc->st.align & TA_CENTER, va = dc->st.align & TA_BASELINE;
  int lx = x;
  if (ha == TA_CENTER) lx = x - w / 2;
  else if (ha == TA_RIGHT) lx = x - w;
  POINT p = to_surface(*dc, lx, y);
  // Turns the reference point into a baseline. With ascent 13 and descent 3, y = 100 gives 113 for
  // top alignment, 97 for bottom and 100 for baseline.
  int base = va == TA_BASELINE ? p.y : (va == TA_BOTTOM ? p.y - rf->tm.tmDescent : p.y + rf->tm.tmAscent);
  RECT clip = clip_rect(*dc);
  RECT sr{};
  if (r) {
    POINT a = to_surface(*dc, r->left, r->top);
    sr = RECT{a.x, a.y, a.x + r->right - r->left, a.y + r->bottom - r->top};
  }
  if (r && (opts & ETO_OPAQUE)) fill_dev(*dc, sr, clip, dc->st.bk);
  RECT tclip = clip;
  // Only the text and its own background are confined to the rectangle; the opaque fill above uses
  // the DC's clip.
  if (r && (opts & ETO_CLIPPED)) IntersectRect(&tclip, &tclip, &sr);
  if (dc->st.bkmode == OPAQUE && !(opts & ETO_OPAQUE))
    fill_dev(*dc, RECT{p.x, base - rf->tm.tmAscent, p.x + w, base + rf->tm.tmDescent}, tclip, dc->st.bk);
  draw_run(*dc, *rf, p.x, base, s, n, dx, tclip);
  if (updatecp) {
    // The position moves past the text in the direction it was laid out; centred text leaves it
    // where it was.
    if (ha == TA_LEFT) dc->st.cur.x = x + w;
    else if (ha == TA_RIGHT) dc->st.cur.x = x - w;
  }
  return TRUE;
}

// Tab expansion shared by TabbedTextOut and DrawText: the x of each piece.
int next_tab(int pos, int origin, int ntabs, const int* tabs, int deftab) {
  // Stops repeat from origin, and a position already on a stop moves to the next: with origin 0
  // and deftab 64, 20 goes to 64 and 64 to 128. deftab must be above 0 because it is a divisor;
  // tabbed() sees to that.
  if (ntabs <= 0 || !tabs) return origin + ((pos - origin) / deftab + 1) * deftab;
  if (ntabs == 1) {
    int t = tabs[0] > 0 ? tabs[0] : deftab;
    return origin + ((pos - origin) / t + 1) * t;
  }
  for (int i = 0; i < ntabs; ++i)
    if (origin + tabs[i] > pos) return origin + tabs[i];
  return pos + deftab / 8;  // past the last stop: one blank's width
}

// Measures, and if draw is set also draws, the pieces between tabs. Both modes run the same loop,
// so the measured and the drawn widths agree.
LONG tabbed(HDC hdc, int x, int y, const char* s, int n, int ntabs, const int* tabs, int origin, bool draw) {
  std::shared_ptr<RealFont> rf;
  int deftab;
  {
    std::lock_guard<std::recursive_mutex> g(table_lock());
    DcObj* dc = get<DcObj>(hdc);
    if (!dc) return 0;
    rf = dc_font(*dc);
    deftab = 8 * rf->tm.tmAveCharWidth;
  }
  if (deftab <= 0) deftab = 8;
  int pos = x;
  int start = 0;
  // Runs one step past the text so that the piece after the last tab is handled too; s[n] itself
  // is not read.
  for (int i = 0; i <= n; ++i) {
    if (i == n || s[i] == '\t') {
      SIZE sz{0, 0};
      GetTextExtentPoint32A(hdc, s + start, i - start, &sz);
      if (draw) TextOutA(hdc, pos, y, s + start, i - start);
      pos += sz.cx;
      if (i < n) {
        int nt = next_tab(pos, origin, ntabs, tabs, deftab);
        if (draw) {
          std::lock_guard<std::recursive_mutex> g(table_lock());
          // Looked up again because the lock was released after the font was fetched, and the DC
          // may have been deleted since.
          DcObj* dc = get<DcObj>(hdc);
          if (dc && dc->st.bkmode == OPAQUE) {
            POINT a = to_surface(*dc, pos, y);
            RECT clip = clip_rect(*dc);
            fill_dev(*dc, RECT{a.x, a.y, a.x + nt - pos, a.y + rf->tm.tmHeight}, clip, dc->st.bk);
          }
        }
        pos = nt;
      }
      start = i + 1;
    }
  }
  // Width and height share one LONG with 16 bits each, so a width of 70000 comes back as 4464.
  return MAKELONG(static_cast<WORD>(pos - x), static_cast<WORD>(rf->tm.tmHeight));
}

}  // namespace
}  // namespace kovplat::gdi

using namespace kovplat::gdi;
using Guard = std::lock_guard<std::recursive_mutex>;

KOV_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FontObj f;
  f.lf = *lf;
  // The caller's array need not be terminated, and the name is later read as a C string. No face
  // is loaded here; dc_font() does that on first use.
  f.lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return add(std::move(f));
}

KOV_EXPORT HFONT CreateFontA(int h, int w, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                             DWORD charset, DWORD outprec, DWORD clipprec, DWORD quality, DWORD pitch, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = h;
  lf.lfWidth = w;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(outprec);
  lf.lfClipPrecision = static_cast<BYTE>(clipprec);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  // A longer name is cut to fit the field. A null face leaves it empty, and realize() then chooses
  // by pitch and family.
  if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
  return CreateFontIndirectA(&lf);
}

KOV_EXPORT BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  Guard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  if (!dc || !tm) return FALSE;
  *tm = dc_font(*dc)->tm;
  return TRUE;
}

KOV_EXPORT int GetTextFaceA(HDC hdc, int size, LPSTR face) {
  Guard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  if (!dc) return 0;
  auto rf = dc_font(*dc);
  // Without a buffer the result counts the terminator, with one it does not: "Arial" gives 6 and
  // then 5. A buffer of 4 receives "Ari" and the result is 3.
  if (!face) return static_cast<int>(rf->facename.size()) + 1;
  if (size <= 0) return 0;
  std::snprintf(face, static_cast<size_t>(size), "%s", rf->facename.c_str());
  return static_cast<int>(std::strlen(face));
}

KOV_EXPORT BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, SIZE* sz) {
  Guard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  if (!dc || !sz || n < 0 || (!s && n > 0)) return FALSE;
  auto rf = dc_font(*dc);
  // The DC's extra spacing is added after each character, the last included: three characters of 8
  // with a spacing of 2 measure 30.
  sz->cx = run_width(*dc, *rf, s, n, nullptr);
  sz->cy = rf->tm.tmHeight;
  return TRUE;
}

KOV_EXPORT BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int n, SIZE* sz) { return GetTextExtentPoint32A(hdc, s, n, sz); }

KOV_EXPORT BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, int* widths) {
  Guard g(table_lock());
  DcObj* dc = get<DcObj>(hdc);
  // The limit of 255 keeps c inside the 256 glyph entries; widths must have room for last - first
  // + 1 values.
  if (!dc || !widths || last < first || last > 255) return FALSE;
  auto rf = dc_font(*dc);
  for (UINT c = first; c <= last; ++c) widths[c - first] = rf->glyph(static_cast<unsigned char>(c)).adv;
  return TRUE;
}

KOV_EXPORT BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) { return text_out(hdc, x, y, 0, nullptr, s, n, nullptr); }

KOV_EXPORT BOOL ExtTextOutA(HDC hdc, int x, int y, UINT opts, const RECT* r, LPCSTR s, UINT n, const int* dx) {
  // A count above INT_MAX turns negative in the cast and is refused by text_out(). When dx is
  // given it must hold n entries.
  return text_out(hdc, x, y, opts, r, s, static_cast<int>(n), dx);
}

KOV_EXPORT LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int ntabs, const int* tabs, int origin) {
  if (!s || n < 0) return 0;
  return tabbed(hdc, x, y, s, n, ntabs, tabs, origin, true);
}

KOV_EXPORT DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR s, int n, int ntabs, const int* tabs) {
  if (!s || n < 0) return 0;
  return static_cast<DWORD>(tabbed(hdc, 0, 0, s, n, ntabs, tabs, 0, false));
}

namespace {

struct Line {
  std::string text;
  int prefix = -1;  // index of the underlined character, -1 none
  int width = 0;
};

}  // namespace

// Works in stages: split into paragraphs and take out the prefix marks, wrap into lines, measure,
// then either report the size or draw. It returns the height of all lines, whether or not they fit
// the rectangle.
KOV_EXPORT int DrawTextA(HDC hdc, LPCSTR s, int n, RECT* r, UINT fmt) {
  if (!s || !r) return 0;
  if (n < 0) n = static_cast<int>(std::strlen(s));
  std::shared_ptr<RealFont> rf;
  {
    Guard g(table_lock());
    DcObj* dc = get<DcObj>(hdc);
    if (!dc) return 0;
    rf = dc_font(*dc);
  }
  int lineh = rf->tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? rf->tm.tmExternalLeading : 0);
  int deftab = 8 * std::max<LONG>(1, rf->tm.tmAveCharWidth);
  auto width_of = [&](const std::string& t) {
    if (fmt & DT_EXPANDTABS) return static_cast<int>(LOWORD(GetTabbedTextExtentA(hdc, t.c_str(), static_cast<int>(t.size()), 0, nullptr)));
    SIZE sz{0, 0};
    GetTextExtentPoint32A(hdc, t.c_str(), static_cast<int>(t.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  (void)deftab;
  // Split into paragraphs, resolve '&' prefixes.
  std::vector<Line> paras;
  Line cur;
  for (int i = 0; i < n; ++i) {
    char c = s[i];
    if (!(fmt & DT_SINGLELINE) && (c == '\n' || c == '\r')) {
      // A "\r\n" pair is one break, while either character alone is a break as well. Text that
      // ends in a break gets an empty last line, which counts in the height.
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
      paras.push_back(cur);
      cur = Line{};
      continue;
    }
    if ((fmt & DT_SINGLELINE) && (c == '\n' || c == '\r')) continue;
    if (c == '&' && !(fmt & DT_NOPREFIX)) {
      // "&File" becomes "File" with prefix 0, and "A&&B" becomes "A&B" with none. A lone '&' at
      // the very end is dropped, and of several marks in a paragraph the last one wins.
      if (i + 1 < n && s[i + 1] == '&') {
        cur.text += '&';
        ++i;
        continue;
      }
      if (i + 1 < n) cur.prefix = static_cast<int>(cur.text.size());
      continue;
    }
    if (c == '\t' && !(fmt & DT_EXPANDTABS)) c = ' ';
    cur.text += c;
  }
  paras.push_back(cur);
  // Word wrapping.
  int maxw = r->right - r->left;
  std::vector<Line> lines;
  for (auto& p : paras) {
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE)) {
      p.width = width_of(p.text);
      lines.push_back(p);
      continue;
    }
    size_t pos = 0;
    const std::string& t = p.text;
    if (t.empty()) {
      lines.push_back(p);
      continue;
    }
    while (pos < t.size()) {
      // end is where the next word is sought, last_fit where the line could be cut. If "aa bb"
      // fits and "aa bb cc" does not, the loop stops with last_fit 5, and the next line starts at
      // 6 once the blank is skipped.
      size_t end = pos, last_fit = std::string::npos;
      while (end < t.size()) {
        size_t next = t.find(' ', end);
        if (next == std::string::npos) next = t.size();
        // The first word is accepted even when it is too wide, so an overlong word gets a line to
        // itself and the outer loop still moves forward.
        if (width_of(t.substr(pos, next - pos)) > maxw && last_fit != std::string::npos) break;
        last_fit = next;
        end = next;
        if (end < t.size()) ++end;
        if (width_of(t.substr(pos, last_fit - pos)) > maxw) break;  // one long word
      }
      if (last_fit == std::string::npos) last_fit = t.size();
      Line l;
      l.text = t.substr(pos, last_fit - pos);
      while (!l.text.empty() && l.text.back() == ' ') l.text.pop_back();
      if (p.prefix >= static_cast<int>(pos) && p.prefix < static_cast<int>(last_fit)) l.prefix = p.prefix - static_cast<int>(pos);
      l.width = width_of(l.text);
      lines.push_back(l);
      pos = last_fit;
      while (pos < t.size() && t[pos] == ' ') ++pos;
    }
  }
  int total = static_cast<int>(lines.size()) * lineh;
  int widest = 0;
  for (auto& l : lines) widest = std::max(widest, l.width);
  // Measuring only: the top left corner stays, the right edge follows the widest line and the
  // bottom the total height. It returns before SaveDC, so the DC's state is left alone.
  if (fmt & DT_CALCRECT) {
    r->right = r->left + ((fmt & DT_WORDBREAK) ? std::min(std::max(widest, 0), std::max(maxw, widest)) : widest);
    r->bottom = r->top + total;
    return total;
  }
  int y = r->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = r->top + ((r->bottom - r->top) - lineh) / 2;
    else if (fmt & DT_BOTTOM) y = r->bottom - lineh;
  }
  // The alignment and clip changes below are for this call only. Setting the alignment also
  // switches off TA_UPDATECP, without which the x and y worked out for each line would be ignored.
  int saved = SaveDC(hdc);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  if (!(fmt & DT_NOCLIP)) IntersectClipRect(hdc, r->left, r->top, r->right, r->bottom);
  for (auto& l : lines) {
    int x = r->left;
    // A line wider than the rectangle gets a negative offset and hangs over both sides equally;
    // the clip set above trims it unless DT_NOCLIP was given.
    if (fmt & DT_CENTER) x = r->left + (maxw - l.width) / 2;
    else if (fmt & DT_RIGHT) x = r->right - l.width;
    // Passing x as the tab origin puts the stops at the same distances from the line's start as in
    // width_of(), which measures from 0.
    if (fmt & DT_EXPANDTABS) TabbedTextOutA(hdc, x, y, l.text.c_str(), static_cast<int>(l.text.size()), 0, nullptr, x);
    else TextOutA(hdc, x, y, l.text.c_str(), static_cast<int>(l.text.size()));
    // The upper bound matters: a mark directly before a line break records an index equal to the
    // text's length, where there is no character to underline.
    if (l.prefix >= 0 && l.prefix < static_cast<int>(l.text.size())) {
      SIZE a{0, 0}, b{0, 0};
      GetTextExtentPoint32A(hdc, l.text.c_str(), l.prefix, &a);
      GetTextExtentPoint32A(hdc, l.text.c_str() + l.prefix, 1, &b);
      Guard g(table_lock());
      DcObj* dc = get<DcObj>(hdc);
      if (dc) {
        POINT p = to_surface(*dc, x + a.cx, y + rf->tm.tmAscent + 1);
        RECT clip = clip_rect(*dc);
        fill_dev(*dc, RECT{p.x, p.y, p.x + b.cx - dc->st.charextra, p.y + 1}, clip, dc->st.text);
      }
    }
    y += lineh;
  }
  RestoreDC(hdc, saved);
  return total;
}

namespace {

struct FamilyInfo {
  const char* name;
  const char* family;
  BYTE pitch;
};
const FamilyInfo kFamilies[] = {
    {"Arial", "Liberation Sans", VARIABLE_PITCH | FF_SWISS},
    {"Courier New", "Liberation Mono", FIXED_PITCH | FF_MODERN},
    {"Times New Roman", "Liberation Serif", VARIABLE_PITCH | FF_ROMAN},
};

// Reports one family to proc, in its regular style only or in all four. It takes no lock of its
// own around the callback, and the structures passed are locals that proc must copy if it wants to
// keep them.
int enum_family(HDC hdc, const FamilyInfo& fi, bool all_styles, FONTENUMPROCA proc, LPARAM lp) {
  static const struct { LONG weight; BYTE italic; const char* style; } styles[] = {
      {FW_NORMAL, 0, "Regular"}, {FW_BOLD, 0, "Bold"}, {FW_NORMAL, 1, "Italic"}, {FW_BOLD, 1, "Bold Italic"}};
  int ret = 1;
  for (auto& st : styles) {
    ENUMLOGFONTA elf{};
    elf.elfLogFont.lfHeight = 16;
    elf.elfLogFont.lfWeight = st.weight;
    elf.elfLogFont.lfItalic = st.italic;
    elf.elfLogFont.lfCharSet = ANSI_CHARSET;
    elf.elfLogFont.lfOutPrecision = OUT_STROKE_PRECIS;
    elf.elfLogFont.lfQuality = DRAFT_QUALITY;
    elf.elfLogFont.lfPitchAndFamily = fi.pitch;
    std::snprintf(elf.elfLogFont.lfFaceName, LF_FACESIZE, "%s", fi.name);
    std::snprintf(reinterpret_cast<char*>(elf.elfFullName), LF_FULLFACESIZE, "%s%s%s", fi.name,
                  st.weight == FW_NORMAL && !st.italic ? "" : " ", st.weight == FW_NORMAL && !st.italic ? "" : st.style);
    std::snprintf(reinterpret_cast<char*>(elf.elfStyle), LF_FACESIZE, "%s", st.style);
    NEWTEXTMETRICA ntm{};
    auto rf = realize(elf.elfLogFont);
    static_cast<TEXTMETRICA&>(ntm) = rf->tm;
    ntm.ntmSizeEM = 2048;
    ret = proc(&elf.elfLogFont, &ntm, TRUETYPE_FONTTYPE, lp);
    // A zero from proc ends the enumeration and is passed up, so that EnumFontFamiliesA stops as
    // well.
    if (!ret || !all_styles) break;
  }
  return ret;
}

}  // namespace

KOV_EXPORT int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lp) {
  if (!proc) return 0;
  // The stand-ins first, then the machine's other families.
  std::vector<FamilyInfo> all(std::begin(kFamilies), std::end(kFamilies));
  for (const Installed& f : installed_families()) {
    auto same = [&](const FamilyInfo& e) { return strcasecmp(e.name, f.name.c_str()) == 0; };
    if (std::none_of(std::begin(kFamilies), std::end(kFamilies), same))
      all.push_back(FamilyInfo{f.name.c_str(), f.name.c_str(), f.pitch_family});
  }
  int ret = 1;
  for (auto& fi : all) {
    // A named family is reported in four styles, and without a name each family once. A name that
    // matches nothing makes no callback and returns 1.
    if (family && strcasecmp(family, fi.name) != 0) continue;
    ret = enum_family(hdc, fi, family != nullptr, proc, lp);
    if (!ret) break;
  }
  return ret;
}

KOV_EXPORT int EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp) {
  return EnumFontFamiliesA(hdc, face, proc, lp);
}

namespace kovplat {
std::string font_file_for(const char* face, LONG weight, bool italic) {
  // map_face() and match_file() use shared static data, so the lock is taken here as realize()
  // does. A null or unknown face with pitch 0 resolves as Arial, and the path is empty when
  // fontconfig finds nothing.
  std::lock_guard<std::mutex> g(g_ft_mu);
  FaceMap fm = map_face(face, 0);
  return match_file(fm.family, weight >= FW_SEMIBOLD, italic);
}
}  // namespace kovplat

// Text rendering: the text expander draws a text with one of four fonts into
// a 1728 x 40 monochrome bitmap and codes its rows as MH lines; whole text
// files become fax pages in one of six layouts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce_conv.h"
#include "ce_internal.h"
#include "ce_text.h"
#include "ul_nothrow.h"

using namespace kovconv;

namespace {

constexpr int kBufferBytes = CE_TEXTWIDTH * CE_TEXTROWS / 8;  // 8640

struct FontSize {
  LONG height, width, weight;
};
// normal, fine, small, small tall; the old system's sizes after them.
constexpr FontSize kFonts[2][4] = {
    {{20, 20, 600}, {40, 20, 600}, {12, 12, 900}, {24, 12, 900}},
    {{13, 16, 600}, {26, 16, 600}, {8, 10, 900}, {13, 12, 900}},
};

struct Layout {
  int font;  // -1: the font in force stays
  SHORT columns, lines, top;
  SHORT values[5];  // page values 1, 3, 4, 7, 8
};
constexpr Layout kLayouts[6] = {
    {CE_FONT_NORMAL, 80, 66, 52, {3, 36, 10, 12, 24}},
    {CE_FONT_FINE, 80, 66, 104, {6, 72, 10, 24, 24}},
    {-1, 60, 132, 32, {0, 0, 10, 8, 24}},
    {-1, 60, 132, 64, {0, 0, 10, 16, 24}},
    {CE_FONT_SMALL, 132, 90, 52, {2, 36, 10, 6, 24}},
    {CE_FONT_SMALLTALL, 132, 90, 104, {6, 72, 10, 12, 24}},
};

// The expander's one LOGFONT: the face and character set come from the
// system (double-byte systems name their face in the program INI).
ULERROR baseFont(HULINFO ctx, bool oldSystem, LOGFONTA& lf) {
  std::memset(&lf, 0, sizeof lf);
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::strcpy(lf.lfFaceName, oldSystem ? "Courier" : "Courier New");
  if (!GetSystemMetrics(SM_DBCSENABLED)) return 0;
  char key[80] = "FONT NAME";
  UL_loadmessage(ctx, key, "KOVLANG.DLL", 2803);
  char face[UL_INIVALUESIZE] = {};
  ULERROR rc = UL_globalgetiniparm(ctx, "GENERAL", key, face);
  if (rc == 0) {
    lf.lfCharSet = SHIFTJIS_CHARSET;
    setField(lf.lfFaceName, sizeof lf.lfFaceName, face);
    return 0;
  }
  if (rc != ULERR_NOKEY) return rc;
  GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  return 0;
}

int clampRows(LONG tm, int low, int high) {
  return static_cast<int>(std::clamp<LONG>(tm, low, high));
}

// Creates the four fonts and fills the row geometry of each.
ULERROR makeFonts(HULINFO ctx, TEXTEXP* te) {
  LOGFONTA lf;
  ULERROR rc = baseFont(ctx, te->oldsystem != 0, lf);
  if (rc) return rc;
  const bool dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
  for (int i = 0; i < 4; ++i) {
    const FontSize& f = kFonts[te->oldsystem ? 1 : 0][i];
    lf.lfHeight = f.height;
    lf.lfWidth = f.width;
    lf.lfWeight = f.weight;
    if (i == CE_FONT_FINE && dbcs && !te->oldsystem) {
      lf.lfHeight = 30;
      lf.lfWidth = 18;
    }
    te->fonts[i] = CreateFontIndirectA(&lf);
    if (!te->fonts[i]) return ULERR_NOMEMORY;
    SelectObject(te->memdc, te->fonts[i]);
    TEXTMETRICA tm{};
    GetTextMetricsA(te->memdc, &tm);
    SHORT* g = te->geometry[i];
    if (i == CE_FONT_NORMAL || i == CE_FONT_FINE) {
      long margin = (CE_TEXTWIDTH - 80L * tm.tmAveCharWidth) / 2;
      margin = margin < 1 ? 0 : margin / 32 * 32;
      g[0] = static_cast<SHORT>(margin);
      g[1] = i == CE_FONT_NORMAL ? 24 : 40;
      g[2] = 0;
    } else {
      g[0] = 0;
      g[1] = static_cast<SHORT>(i == CE_FONT_SMALL ? clampRows(tm.tmHeight, 10, 24)
                                                    : clampRows(tm.tmHeight, 20, 24));
      g[2] = static_cast<SHORT>(24 - g[1]);
    }
  }
  return 0;
}

// Pads a coded row with 0x00 bytes up to the minimum length.
long pad(BYTE* row, long n, int minlen) {
  if (n < minlen) {
    std::memset(row + n, 0, static_cast<size_t>(minlen - n));
    n = minlen;
  }
  return n;
}

// Current file offset of a line reader: the file position less what the
// buffer still holds.
LONG readerPosition(const ULREADLINE& rl) {
  LONG pos = UL_lseek(rl.file, 0, 1);
  return pos < 0 ? 0 : pos - (rl.count - rl.pos);
}

struct Expander {
  HULINFO ctx;
  TEXTEXP te{};
  bool open = false;
  ~Expander() {
    if (open) CE_textexpandclose(ctx, &te);
  }
};

struct Reader {
  HULINFO ctx;
  ULREADLINE rl{};
  bool open = false;
  ~Reader() {
    if (open) UL_closereadline(ctx, &rl);
  }
};

ULERROR textToImage(HULINFO ctx, const char* textfile, const char* base, TIFFINFO* info,
                    SHORT* pages, SHORT layout, CE_TEXTPROGRESS progress, void* data) {
  *pages = 0;
  Expander ex{ctx};
  ULERROR rc = CE_textexpandopen(ctx, &ex.te);
  if (rc) return rc;
  ex.open = true;
  rc = CE_loadfont(ctx, &ex.te, layout);
  if (rc) return rc;
  TEXTEXP& te = ex.te;
  const Layout& lay = kLayouts[layout - 1];
  const bool turned = layout >= 3;
  // Rows of one page: text lines of the layout's columns, or for the turned
  // layouts the page loaded a quarter turn (rows of the columns' width).
  const int columns = lay.columns, lines = lay.lines;
  std::vector<char> block(static_cast<size_t>(columns) * lines);
  std::vector<BYTE> coded(CE_TEXTOUTSIZE + 1024);
  std::string text(static_cast<size_t>(columns), ' ');

  Reader rd{ctx};
  rc = UL_openreadline(ctx, &rd.rl, textfile);
  if (rc) return rc;
  rd.open = true;
  for (SHORT page = 1;; ) {
    SHORT count = 0, status = UL_LINE;
    rc = turned ? UL_loadrotatetextpage(ctx, &rd.rl, static_cast<SHORT>(lines),
                                        static_cast<SHORT>(columns), block.data(), &count, &status)
                : UL_loadtextpage(ctx, &rd.rl, static_cast<SHORT>(columns),
                                  static_cast<SHORT>(lines), block.data(), &count, &status);
    if (rc) return rc;
    // A last line without a line end may be stored but not counted.
    if (count == 0 && std::any_of(block.begin(), block.end(), [](char c) { return c != ' '; }))
      count = 1;
    if (count == 0) {
      // A page of nothing but a form feed writes no page; the text goes on.
      if (status == UL_LINEPAGE) continue;
      break;
    }
    const LONG position = readerPosition(rd.rl);
    char name[UL_PATHSIZE] = {};
    rc = UL_getpageext(ctx, name, base, page);
    if (rc) return rc;
    UL_deftiff(info);
    if (layout == 1 || layout == 3) info->yres = 100;
    PageWriter out(ctx);
    rc = out.open(*info, name);
    if (rc) return rc;
    const int top = te.page[CE_PAGE_TOP];
    for (int i = 0; i < top && rc == 0; ++i) rc = out.coded(CE_blankline(), 4);
    const int rows = turned ? lines : count;
    long height = top;
    for (int r = 0; r < rows && rc == 0; ++r) {
      text.assign(block.data() + static_cast<size_t>(r) * columns, static_cast<size_t>(columns));
      SHORT n = 0, drawn = 0;
      rc = CE_strtoimage(ctx, &te, text.c_str(), coded.data(), &n, &drawn, 0);
      if (rc) break;
      if (kovce::g_traceLevel > 1) UL_errdebugint(ctx, "compressed outlen = ", n);
      rc = out.coded(coded.data(), static_cast<unsigned short>(n));
      height += drawn;
      if (rc == 0 && progress) rc = progress(data, 0, static_cast<SHORT>(r + 1),
                                             static_cast<SHORT>(rows), position);
    }
    if (rc) return rc;
    rc = out.finish(height);
    if (rc) return rc;
    *info = out.info();
    *pages = page;
    if (progress) {
      rc = progress(data, 1, 0, 0, position);
      if (rc) return rc;
    }
    if (status == UL_LINEEND) break;
    // A page file name holds pages 1 to 999: the name of a thousandth page
    // with text is refused (13001), so a longer text ends with that error
    // and its 999 pages, never as a whole text cut short.
    ++page;
  }
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR CE_textexpandopen(HULINFO ctx, TEXTEXP* te) {
  std::memset(te, 0, sizeof *te);
  te->width = CE_TEXTWIDTH;
  te->glyphrows = CE_TEXTROWS;
  void* p = nullptr;
  ULERROR rc = UL_malloc(&te->bufhandle, kBufferBytes, &p);
  if (rc) return rc;
  te->buffer = static_cast<BYTE*>(p);
  // The platform is a 32-bit Windows of version 4.
  te->major = 4;
  te->minor = 0;
  te->oldsystem = te->major == 3 && te->minor == 0;
  DWORD wnd = 0;
  UL_gethandle(ctx, &wnd, ULSLOT_MAINWND);
  te->screendc = GetDC(static_cast<HWND>(wnd));
  if (te->screendc) te->memdc = CreateCompatibleDC(te->screendc);
  if (te->memdc) te->bitmap = CreateBitmap(CE_TEXTWIDTH, CE_TEXTROWS, 1, 1, te->buffer);
  if (!te->bitmap) {
    CE_textexpandclose(ctx, te);
    return ULERR_NOMEMORY;
  }
  te->oldbitmap = SelectObject(te->memdc, te->bitmap);
  SetTextColor(te->memdc, RGB(255, 255, 255));
  SetBkColor(te->memdc, RGB(0, 0, 0));
  SetBkMode(te->memdc, OPAQUE);
  rc = makeFonts(ctx, te);
  if (rc) CE_textexpandclose(ctx, te);
  return rc;
}

KOV_EXPORT ULERROR CE_loadfont(HULINFO ctx, TEXTEXP* te, SHORT layout) {
  if (layout < 1 || layout > 6) return ULERR_OPTION;
  const Layout& l = kLayouts[layout - 1];
  if (l.font >= 0) {
    te->font = te->fonts[l.font];
    te->margin = te->geometry[l.font][0];
    te->glyphrows = te->geometry[l.font][1];
    te->blankrows = te->geometry[l.font][2];
  }
  const SHORT values[8] = {l.values[0], l.top, l.values[1], l.values[2],
                           l.columns, l.lines, l.values[3], l.values[4]};
  std::memcpy(te->page, values, sizeof values);
  return 0;
}

KOV_EXPORT ULERROR CE_strtoimage(HULINFO ctx, TEXTEXP* te, const char* text, BYTE* out,
                                 SHORT* length, SHORT* rows, SHORT minlen) {
  *length = 0;
  *rows = 0;
  if (!te->memdc || !te->buffer) return ULERR_SYSTEM;
  PatBlt(te->memdc, 0, 0, CE_TEXTWIDTH, CE_TEXTROWS, BLACKNESS);
  if (te->font) SelectObject(te->memdc, te->font);
  int x = te->margin;
  // Wide margins spread the characters so that the line fills the page.
  if (te->margin > 80) {
    int extra = (te->margin - 40) / 40;
    SetTextCharacterExtra(te->memdc, extra);
    x = te->margin - 40 * extra;
  } else {
    SetTextCharacterExtra(te->memdc, 0);
  }
  const int n = text ? static_cast<int>(std::strlen(text)) : 0;
  if (n) TextOutA(te->memdc, x, 0, text, n);
  GetBitmapBits(te->bitmap, kBufferBytes, te->buffer);
  const int glyphs = std::clamp<int>(te->glyphrows, 0, CE_TEXTROWS);
  long total = 0;
  for (int r = 0; r < glyphs; ++r) {
    SHORT k = 0;
    CE_compress(ctx, te->buffer + r * (CE_TEXTWIDTH / 8), CE_TEXTWIDTH, out + total, &k);
    total += pad(out + total, k, minlen);
  }
  for (int r = 0; r < te->blankrows; ++r) {
    std::memcpy(out + total, CE_blankline(), 4);
    total += pad(out + total, 4, minlen);
  }
  *length = static_cast<SHORT>(total);
  *rows = static_cast<SHORT>(glyphs + te->blankrows);
  return 0;
}

KOV_EXPORT ULERROR CE_linetexttoimage(HULINFO ctx, TEXTEXP* te, const char* text, SHORT layout,
                                      BYTE* out, SHORT* length) {
  ULERROR rc = CE_loadfont(ctx, te, layout);
  if (rc) return rc;
  SHORT rows = 0;
  return CE_strtoimage(ctx, te, text, out, length, &rows, 24);
}

static ULERROR CE_texttoimage_body(HULINFO ctx, const char* textfile, const char* base, TIFFINFO* info, SHORT* pages, SHORT layout) {
  return CE_texttoimageprogress(ctx, textfile, base, info, pages, layout, nullptr, nullptr);
}

KOV_EXPORT ULERROR CE_texttoimage(HULINFO ctx, const char* textfile, const char* base, TIFFINFO* info, SHORT* pages, SHORT layout) {
  return kovul::no_throw(ctx, "CE_texttoimage",
                         [&]() { return CE_texttoimage_body(ctx, textfile, base, info, pages, layout); });
}

static ULERROR CE_texttoimageprogress_body(HULINFO ctx, const char* textfile, const char* base, TIFFINFO* info, SHORT* pages, SHORT layout, CE_TEXTPROGRESS progress, void* data) {
  SHORT dummy = 0;
  if (!pages) pages = &dummy;
  if (layout < 1 || layout > 6) return ULERR_OPTION;
  return textToImage(ctx, textfile, base, info, pages, layout, progress, data);
}

KOV_EXPORT ULERROR CE_texttoimageprogress(HULINFO ctx, const char* textfile, const char* base, TIFFINFO* info, SHORT* pages, SHORT layout, CE_TEXTPROGRESS progress, void* data) {
  return kovul::no_throw(ctx, "CE_texttoimageprogress",
                         [&]() { return CE_texttoimageprogress_body(ctx, textfile, base, info, pages, layout, progress, data); });
}

KOV_EXPORT ULERROR CE_textexpandclose(HULINFO ctx, TEXTEXP* te) {
  for (HFONT& f : te->fonts) {
    if (f) DeleteObject(f);
    f = 0;
  }
  te->font = 0;
  if (te->memdc && te->oldbitmap) SelectObject(te->memdc, te->oldbitmap);
  te->oldbitmap = 0;
  if (te->bitmap) DeleteObject(te->bitmap);
  te->bitmap = 0;
  if (te->memdc) DeleteDC(te->memdc);
  te->memdc = 0;
  if (te->screendc) {
    DWORD wnd = 0;
    UL_gethandle(ctx, &wnd, ULSLOT_MAINWND);
    ReleaseDC(static_cast<HWND>(wnd), te->screendc);
  }
  te->screendc = 0;
  if (te->bufhandle) UL_free(te->bufhandle);
  te->bufhandle = 0;
  te->buffer = nullptr;
  return 0;
}

KOV_EXPORT ULERROR CE_test(HULINFO ctx, TEXTEXP* te) {
  SHORT level = 0;
  if (UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level) == 0) kovce::g_traceLevel = level;
  return CE_textexpandopen(ctx, te);
}

// The text renderer needs nothing prepared per program: these two only answer.
KOV_EXPORT ULERROR CE_test1(HULINFO) { return 0; }
KOV_EXPORT ULERROR CE_test2(HULINFO ctx, TEXTEXP* te) { return CE_textexpandclose(ctx, te); }
KOV_EXPORT ULERROR CE_textopen(HULINFO) { return 0; }

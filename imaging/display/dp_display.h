// KOVLIB1: the page display of a window (DPINFO), its preferences, loading
// and scaling, repainting, scrolling and keys, and the stand-alone viewer
// windows "imagelib1" and "ImageClass2" with DISP_File / DISP_Files.
#pragma once

#include "kovce.h"
#include "kovul.h"

// Errors of the display.
#define DPERR_NOVIEWER 25110    // the viewer window cannot be created
#define DPERR_NOTTIFF 25120     // "Can support only TIFF image file"
#define DPERR_HALFSCALE 25211   // "Scale Too Large" (half-size band)
#define DPERR_NODATA 25221      // "No image data in file"
#define DPERR_SCALE 25222       // "Scale too large" (page, or wider than the repaint line)
#define DPERR_BANDSCALE 25223   // "Scale too large" (one source band)
#define DPERR_TEXTLARGE 25231   // "Text file too large"
#define DPERR_MISSING 25240     // "Image file is missing"

// Display modes.
#define DP_FULLSIZE 1
#define DP_HALFSIZE 2
#define DP_FITWIDTH 3
#define DP_FITWINDOW 4

// Kinds of document shown (format).
#define DP_FORMAT_NONE 0
#define DP_FORMAT_IMAGE 1
#define DP_FORMAT_TEXT 2

// Limits: the scaled page and one band may not pass 4 MB; the repaint reads
// stored rows through a 1024-byte line, so the display is at most 8192
// pixels wide; a text view holds at most 32767 lines.
#define DP_MAXBYTES 4194304L
#define DP_MAXROWBYTES 1024
#define DP_MAXTEXTLINES 32767

// Messages of the viewer windows: close, and show the file.
#define DP_MSG_CLOSE 0x1400
#define DP_MSG_DISPLAY 0x1401

// Menu commands of the viewer windows.
#define DP_CMD_PRINT1 636
#define DP_CMD_NEXT 501
#define DP_CMD_PREV 502
#define DP_CMD_FIRST 505
#define DP_CMD_LAST 506
#define DP_CMD_PRINT2 641

#pragma pack(push, 2)
// The display state of one window. Another library (the page viewer control)
// reads `format` and writes `displaymode` through DP_getdpinfo, so the byte
// positions are fixed (checked below).
typedef struct DPINFO {
  SHORT vscale;          // 0: vertical scale in effect, sixteenths
  SHORT hnum;            // 2
  SHORT hden;            // 4
  SHORT vnum;            // 6
  SHORT vden;            // 8
  SHORT dispwidth;       // 10: scaled width, multiple of 16
  SHORT dispheight;      // 12: scaled height in bands of 16 rows
  SHORT xpos;            // 14
  SHORT ypos;            // 16
  SHORT xsize;           // 18: bytes per stored row
  SHORT ysize;           // 20: rows stored
  SHORT hstep;           // 22
  SHORT vstep;           // 24
  SHORT x;               // 26: position at which the page was loaded
  SHORT y;               // 28
  SHORT viswidth;        // 30
  SHORT visheight;       // 32
  SHORT clientwidth;     // 34: rounded up to 16
  SHORT clientheight;    // 36
  SHORT clearflag;       // 38
  SHORT keysflag;        // 40
  SHORT shown;           // 42
  SHORT refresh;         // 44
  SHORT method;          // 46
  SHORT displaymode;     // 48
  SHORT reverse;         // 50
  char filename[80];     // 52
  TIFFINFO page;         // 132
  SHORT format;          // 422
  SHORT rowbytes;        // 424: image row bytes; text longest line
  SHORT linecount;       // 426
  SHORT textrows;        // 428
  SHORT textcols;        // 430
  SHORT scrollflag;      // 432
  DWORD prevfont;        // 434
  BFINFO store;          // 438
  DWORD textfont;        // 460
  SHORT charheight;      // 464
  SHORT charwidth;       // 466
  SHORT aspectx;         // 468
  SHORT aspecty;         // 470
  SHORT busy;            // 472
} DPINFO;

// Display preferences (handle in KOVUL slot 6 while a display is open).
typedef struct DPPREF {
  SHORT hnum, hden, vnum, vden;
  SHORT displaymode;
  SHORT reverse;
  SHORT flag;
} DPPREF;
#pragma pack(pop)

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(DPINFO, hnum) == 2 && offsetof(DPINFO, vden) == 8, "scale fields at bytes 2-8");
static_assert(offsetof(DPINFO, displaymode) == 48, "displaymode is read by the viewer control");
static_assert(offsetof(DPINFO, filename) == 52 && offsetof(DPINFO, page) == 132, "file name and page");
static_assert(offsetof(DPINFO, format) == 422, "format is read by the viewer control");
static_assert(offsetof(DPINFO, store) == 438 && offsetof(DPINFO, busy) == 472, "store and busy flag");
static_assert(sizeof(DPINFO) == 474 && sizeof(DPPREF) == 14, "record sizes");
#endif

// ---- display state (one per window) ----------------------------------------
KOV_EXPORT ULERROR DP_open(HULINFO ctx, HWND window);
KOV_EXPORT ULERROR DP_close(HULINFO ctx, HWND window, SHORT nosave);
KOV_EXPORT ULERROR DP_readpref(HULINFO ctx, DPPREF* pref);
KOV_EXPORT ULERROR DP_writepref(HULINFO ctx, const DPPREF* pref);
KOV_EXPORT ULERROR DP_def(HULINFO ctx, DPPREF* pref);
KOV_EXPORT ULERROR DP_setdpinfo(HWND window, HANDLE handle);
KOV_EXPORT ULERROR DP_getdpinfo(HWND window, DPINFO** info, HANDLE* handle);
KOV_EXPORT ULERROR DP_unlockdpinfo(HWND window);
// codes 1, 3 off; 11, 13 on; 2, 12 accepted.
KOV_EXPORT ULERROR DP_refresh(HULINFO ctx, SHORT code, HWND window);
// item 1 scroll-action flag, 2 display mode (returns the previous one),
// other items the detail-trace level.
KOV_EXPORT ULERROR DP_adjustparm(HULINFO ctx, SHORT item, SHORT value, HWND window);
// mode -1 one level more busy, 1 one level less.
KOV_EXPORT ULERROR DP_showhourglass(HULINFO ctx, SHORT mode);
KOV_EXPORT ULERROR DP_blowup(HULINFO ctx);

// ---- loading, modes, coordinates --------------------------------------------
KOV_EXPORT ULERROR DP_dispfile(HULINFO ctx, const char* file, const char* title, HWND window);
KOV_EXPORT ULERROR DP_changedisplay(HULINFO ctx, SHORT mode, SHORT x, SHORT y, HWND window);
KOV_EXPORT ULERROR DP_toggledisplay(HULINFO ctx, POINT point, HWND window);
KOV_EXPORT ULERROR DP_imagetofile(HULINFO ctx, const POINT* in, POINT* out, HWND window);
KOV_EXPORT ULERROR DP_checkpoint(HULINFO ctx, POINT* point, SHORT* inside, HWND window);
KOV_EXPORT ULERROR DP_disp(HULINFO ctx, const PAINTSTRUCT* paint, HWND window);
KOV_EXPORT ULERROR DP_sizemove(HULINFO ctx, HWND window);
KOV_EXPORT ULERROR DP_rotate(HULINFO ctx, SHORT angle, HWND window);

// ---- scrolling and keys ------------------------------------------------------
KOV_EXPORT ULERROR DP_charinput(HULINFO ctx, HWND window, UINT key);
KOV_EXPORT ULERROR DP_trackvertical(HULINFO ctx, HWND window, SHORT position);
KOV_EXPORT ULERROR DP_trackhorizontal(HULINFO ctx, HWND window, SHORT position);
KOV_EXPORT ULERROR DP_clearwindow(HULINFO ctx, HWND window);

// ---- viewer windows -----------------------------------------------------------
KOV_EXPORT ULERROR DISP_File(HULINFO ctx, HWND parent, const char* file, const char* title, SHORT x,
                             SHORT y, SHORT width, SHORT height, HWND* out, SHORT mode);
KOV_EXPORT ULERROR DISP_Files(HULINFO ctx, HWND parent, const char* file, SHORT pages,
                              const char* title, SHORT x, SHORT y, SHORT width, SHORT height,
                              HWND* out);
KOV_EXPORT ULERROR DP_setcaption(HULINFO ctx, const char* title, HWND window);
KOV_EXPORT LRESULT WN_dispwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT WN_disp2wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The viewer's Print commands call the printing entry point PR_dosname
// (context, file, mode, window) through this hook; tests may put another in
// (a null hook answers 13998).
typedef ULERROR (*DP_PRINTHOOK)(HULINFO ctx, const char* file, SHORT mode, HWND window);
KOV_EXPORT DP_PRINTHOOK DP_setprinthook(DP_PRINTHOOK hook);

// ---- editing: the selected area to the clipboard or a file -------------------
KOV_EXPORT ULERROR ED_copy(HULINFO ctx, const RECT* selection, HWND viewer);
KOV_EXPORT ULERROR ED_save(HULINFO ctx, const RECT* selection, HWND viewer);
KOV_EXPORT ULERROR FI_savefile(HULINFO ctx, const char* source, const char* title);

#ifdef __cplusplus
namespace kovlib1::display {
// Internal seams shared by the display's files.
struct Locked {
  HWND window = 0;
  DPINFO* dp = nullptr;
  ULERROR rc = 0;
  explicit Locked(HWND w);
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};
void setranges(HULINFO ctx, DPINFO* dp, HWND window);
void recompute_visible(DPINFO* dp, HWND window);
void set_textranges(HULINFO ctx, DPINFO* dp, HWND window);
ULERROR load_text(HULINFO ctx, DPINFO* dp, const char* file, const char* title, HWND window);
ULERROR paint_text(HULINFO ctx, DPINFO* dp, HDC dc, const RECT& r);
// The grey fill of a clear left until a page's bands are drawn: only the
// part of the cleared area that they did not cover is filled, by flush() or
// at the end of the scope (both rectangles kept in the coordinates of the
// whole window). drawn() takes each band's client rectangle before it is
// drawn.
struct PendingFill {
  HWND window = 0;
  RECT area{0, 0, 0, 0};
  RECT painted{0, 0, 0, 0};
  bool active = false;
  PendingFill() = default;
  ~PendingFill();
  PendingFill(const PendingFill&) = delete;
  PendingFill& operator=(const PendingFill&) = delete;
  void drawn(const RECT& client);
  void flush();
};
// DP_clearwindow; with `later`, the fill is left to it (unless trace lines
// are drawn in a window).
ULERROR clear_display(HULINFO ctx, HWND window, PendingFill* later);
ULERROR load_page(HULINFO ctx, DPINFO* dp, HWND window, SHORT mode, SHORT x, SHORT y,
                  PendingFill* fill = nullptr);
bool no_bar(HWND window, int bar, int* maxpos);
int trace_level();
// Beeps given by the scroll operations so far (for tests).
int beep_count();
void set_scrollflag(SHORT value);
// Keeps the language library loaded while any display is open (true from
// DP_open, false from DP_close): every page load reads caption texts from it,
// and loading and unloading it each time costs more than decoding a page.
void hold_language(HULINFO ctx, bool hold);
}  // namespace kovlib1::display

// One image scroll of a display by key: code 0/1 a step up/down (left/right),
// 2/3 eight steps; a beep when there is no bar or the end is reached.
void DP_vscroll(HULINFO ctx, SHORT code, HWND window, DPINFO* dp);
void DP_hscroll(HULINFO ctx, SHORT code, HWND window, DPINFO* dp);
#endif

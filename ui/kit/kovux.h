// KOVUX: the suite's drawing and window utilities. This header is its export
// list, in the library's order: memory and strings, placement, background and
// borders, meters and digits, fonts, bitmaps, buttons, file names; then dialog
// placement, the common message hook and preferences; then the abort and
// progress dialog. Results are KOVUL error numbers (0 success) unless a line
// says otherwise.
#pragma once

#include "kovul.h"

// ---- shared values -----------------------------------------------------------------
// Platform codes of UX_getwindowversion; codes up to UX_OLDLOOK draw the old look.
#define UX_PLATFORM_95 0x390
#define UX_PLATFORM_NT 0x4000
#define UX_OLDLOOK 0x310

// Posted to the main window (WM_USER with this wParam) when a modeless dialog
// opens (lParam high word: the dialog's handle, low word the caller's flag) or
// closes (lParam high word: the caller's dialog id).
#define UXN_DLGOPEN 689
#define UXN_DLGCLOSE 692
// Posted by the hook to repaint a caption later (old look): wParam 1 = system
// menu open, lParam high word nonzero = minimise box pressed.
#define UXM_NCREPAINT (WM_USER + 133)

// Codes of UX_keyabort besides a string id.
#define KEYABORT_POLL 90
#define KEYABORT_CLOSE 91

// The owner-drawn button record that callers fill and pass by pointer.
typedef struct UXBUTTON {
  DRAWITEMSTRUCT* item;  // of the WM_DRAWITEM message; itemData = text colour
  const char* text;      // may be empty
  COLORREF face;         // -1: light grey
  COLORREF highlight;    // -1: white
  COLORREF shadow;       // -1: grey
  HICON icon;            // 32x32 face icon, 0 none
  HICON disabledicon;    // used while disabled, 0 none
  HBRUSH brush;          // 0 solid face colour, -1 no fill, else this brush
  LONG kind;             // 1 plain frame in the face colour, 2 three rings and greyed
  LONG border;           // nonzero: 3-D border (face inset 1, content 3)
  RECT textrect;         // out: where an outside text was drawn
  HFONT font;            // 0: the DC's font, scaled down when the text does not fit
} UXBUTTON;

// ---- memory and strings ------------------------------------------------------------
// A zero-filled KOVUL memory block (UL_malloc); 13002 when memory is exhausted.
KOV_EXPORT ULERROR UX_malloc(HANDLE* handle, DWORD size, void** pointer);
// A block of newsize holding the first min(oldsize, newsize) bytes of the old
// one, which is freed; the new handle replaces the old in place.
KOV_EXPORT ULERROR UX_realloc(HANDLE* handle, DWORD oldsize, DWORD newsize);
// Copies in without its leading and trailing blanks; out must hold in.
KOV_EXPORT ULERROR UX_stripstring(char* out, const char* in);
// One trace line through the last context seen; nothing before any.
KOV_EXPORT ULERROR UX_errdebug(const char* label, const char* text);
// Tests the display once: monochrome when it has 1 plane of 1 bit. Always 0.
KOV_EXPORT ULERROR UX_open(HWND window);
// Sets the display test back to "not yet tested".
KOV_EXPORT ULERROR UX_close(void);
// 0x390 Windows 95, 0x4000 NT, 0x310 otherwise, 0 when the query fails.
KOV_EXPORT WORD UX_getwindowversion(void);

// ---- window placement and conversion -----------------------------------------------
// Centres on the parent when it is visible and the window fits, else on the screen.
KOV_EXPORT ULERROR UX_centerwindow(HULINFO ctx, HWND window);
// From the child's client coordinates to its parent's.
KOV_EXPORT ULERROR UX_convertrect(HWND child, RECT* rect);
// Text of the status window (slot 103); old, when given, first gets the
// previous text (80 bytes).
KOV_EXPORT ULERROR UX_setstatustext(HULINFO ctx, const char* text, char* old);

// ---- background and borders --------------------------------------------------------
// brush 0 = the plate brush; its origin follows the window's client origin on screen.
KOV_EXPORT ULERROR UX_paintrectbkgnd(HWND window, HDC dc, HBRUSH brush, const RECT* rect);
KOV_EXPORT ULERROR UX_drawbackgnd(HWND window, HDC dc, HBRUSH brush);
KOV_EXPORT ULERROR UX_getparentbkgnd(HWND window, HDC dc, const RECT* rect);
KOV_EXPORT ULERROR UX_drawhiliterect(HWND window, HDC dc, const RECT* rect, SHORT n, HPEN pen1, HPEN pen2);
// type 0 sunken, 1 or 4096 raised, 2 all dark, 3 all light.
KOV_EXPORT ULERROR UX_drawborder(HWND window, HDC dc, const RECT* rect, SHORT n, SHORT type);
KOV_EXPORT ULERROR UX_drawdlgframe(HWND window, HDC dc, const RECT* rect, SHORT n, COLORREF colour1,
                                   COLORREF colour2);
KOV_EXPORT ULERROR UX_drawwindowborder(HWND window);
// Borders around the dialog items first .. end-1 (styles 0x100, 0x200, 0x1000).
KOV_EXPORT ULERROR UX_PaintingRect(HWND dialog, HDC dc, SHORT first, SHORT end);
KOV_EXPORT ULERROR UX_PaintRect(HULINFO ctx, HWND dialog, SHORT first, SHORT end);
// The brush answering a WM_CTLCOLOR message (0: none).
KOV_EXPORT HBRUSH UX_setdlgcolor(HULINFO ctx, HWND dialog, UINT message, HDC dc, HWND control);

// ---- meters, digits and strings ----------------------------------------------------
KOV_EXPORT ULERROR UX_drawmeter(HULINFO ctx, HWND dialog, SHORT item, SHORT percent, const char* text);
KOV_EXPORT ULERROR UX_setLEDdigit(HWND dialog, SHORT first, SHORT last, LONG value);
// Appends a tab and cuts the string until it fits width less one blank.
KOV_EXPORT ULERROR UX_fitstring(HULINFO ctx, HDC dc, char* string, SHORT width);
// Yes/No question: answer 0 Yes, 1 No, 2 not shown.
KOV_EXPORT ULERROR UX_messagebox(HULINFO ctx, HWND window, const char* library, UINT id, SHORT* answer);

// ---- fonts ----------------------------------------------------------------------------
// flags: 0x100 fixed pitch, 1 strike-out, 2 underline, 4 italic. Always 0.
KOV_EXPORT ULERROR UX_createfont(HULINFO ctx, const char* face, SHORT height, SHORT width, SHORT weight,
                                 SHORT flags, HFONT* font);
// 1 when the family exists (with the first property flags asks); face gets its spelling.
KOV_EXPORT SHORT UX_checkfont(HULINFO ctx, char* face, SHORT flags);
KOV_EXPORT int UX_efcallback(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data);
// 1 when an installed font's full name is name; out gets its family.
KOV_EXPORT SHORT UX_getfontfamilyname(HULINFO ctx, const char* name, char* out);
KOV_EXPORT int UX_efgetname(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data);

// ---- bitmaps --------------------------------------------------------------------------
// Background (copy), mask (AND) and image; stretched or centred in cx, cy.
KOV_EXPORT ULERROR UX_drawbitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP background, HBITMAP image,
                                 HBITMAP mask);
// A memory block with the bits of the rendered client-size bitmap, 0 on failure.
KOV_EXPORT HANDLE UX_paintmembmp(HULINFO ctx, HWND window, HDC dc, HBITMAP image, HBITMAP mask, HBRUSH brush,
                                 DWORD* size);
KOV_EXPORT ULERROR UX_repaintbmp(HULINFO ctx, HDC dc, int left, int top, int right, int bottom, int x, int y,
                                 int right2, int bottom2, HANDLE bits, DWORD size);
// 1 drawn, 0 the bitmap cannot be loaded.
KOV_EXPORT SHORT UX_paintbkgnd(HWND window, HDC dc, const char* name, int left, int top, int right, int bottom,
                               BOOL stretch);
// 0 drawn, 1 not.
KOV_EXPORT SHORT UX_paintbmp(HWND window, const char* name, BOOL stretch);
KOV_EXPORT ULERROR UX_readDIB(HULINFO ctx, LONG unused, const char* file, HANDLE* dib, DWORD* headersize);
KOV_EXPORT ULERROR UX_drawDIB(HWND window, HDC dc, HANDLE dib, DWORD headersize, int x, int y, int cx, int cy);

// ---- buttons ---------------------------------------------------------------------------
KOV_EXPORT ULERROR UX_drawbutton(UXBUTTON* button);
// The layout: text rectangle, icon position, DrawText format, text on the parent.
KOV_EXPORT ULERROR UX_setbuttondata(UXBUTTON* button, BOOL pressed, RECT* textrect, int* iconx, int* icony,
                                    UINT* format, BOOL* onparent);
KOV_EXPORT ULERROR UX_drawgraystring(HDC dc, const char* text, RECT* rect, UINT format, COLORREF highlight,
                                     COLORREF shadow);
// kind 0 raised, other sunken; n rings.
KOV_EXPORT ULERROR UX_draw3Dbutn(HWND window, HDC dc, int left, int top, int right, int bottom, SHORT n,
                                 HPEN light, HPEN dark, SHORT kind);

// ---- files and names --------------------------------------------------------------------
// "~" + seven digits in the local temporary folder; extension ".tmp" (n < 1)
// or the last three digits of n + 1000.
KOV_EXPORT ULERROR UX_getlocaltempfile(HULINFO ctx, char* out, SHORT n);
KOV_EXPORT ULERROR UX_cleanuplocaltempfile(HULINFO ctx);
// Page p (from 0) becomes the extension p + 1 of three digits; 13001 from page 999 on.
KOV_EXPORT ULERROR UX_makefilename(HULINFO ctx, char* name, SHORT page);

// ---- dialog placement ----------------------------------------------------------------------
// 0 placed under window 102, 1 centred instead.
KOV_EXPORT ULERROR UX_aligndlgwindow(HULINFO ctx, HWND dialog, SHORT force);
KOV_EXPORT ULERROR UX_dlgopen(HULINFO ctx, HWND dialog, SHORT flag);
KOV_EXPORT ULERROR UX_dlgclose(HULINFO ctx, SHORT id);
KOV_EXPORT ULERROR UX_sizeparent(HULINFO ctx, HWND dialog, RECT* saved, SHORT flags);
KOV_EXPORT ULERROR UX_restoreparent(HULINFO ctx, const RECT* saved);
// button 17 unfolds to item 16, any other folds to item 15; mode 1 width, else height.
KOV_EXPORT ULERROR UX_folddlg(HULINFO ctx, HWND dialog, SHORT button, SHORT mode);
KOV_EXPORT ULERROR UX_setcolorcaption(HULINFO ctx, HWND dialog, SHORT active, SHORT item);

// ---- the common hook ------------------------------------------------------------------------
// Every dialog and window procedure of the suite ends with this for what it
// did not handle and returns its result.
KOV_EXPORT LRESULT UX_ncmsgproc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// ---- preferences (program INI file, section "GENERAL") ------------------------------------
// 1 when the key is missing (out empty), else 0.
KOV_EXPORT ULERROR UX_readpref(HULINFO ctx, UINT id, char* out);
KOV_EXPORT ULERROR UX_writepref(HULINFO ctx, UINT id, const char* text);
KOV_EXPORT ULERROR UX_checkpref(HULINFO ctx, SHORT* exists);
KOV_EXPORT ULERROR UX_createpref(HULINFO ctx);
KOV_EXPORT ULERROR UX_savequestion(HULINFO ctx, HWND window);

// ---- the abort and progress dialog (one per process) -----------------------------------------
KOV_EXPORT ULERROR UX_openkeyabort(HULINFO ctx, const char* line1, const char* line2, HWND parent);
// KEYABORT_POLL: 13000 once cancelled, else 0; KEYABORT_CLOSE; else a string id to open with.
KOV_EXPORT ULERROR UX_keyabort(HULINFO ctx, SHORT code);
// type 0 title, 1 first line, 2 (and others) second line: value a text;
// 3 percent: value points to a SHORT. append: behind a blank.
KOV_EXPORT ULERROR UX_updatemessage(HULINFO ctx, SHORT type, const void* value, SHORT append);
KOV_EXPORT INT_PTR WN_uxabortdlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
// 1 while not aborted.
KOV_EXPORT BOOL WN_uxkeytest(void);

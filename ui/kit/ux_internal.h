// KOVUX's module state shared by its files: the plate brush, the platform
// code, the monochrome flag, the last context, and the picture loaders of
// the icon library.
#pragma once

#include "kovux.h"

#include <string>

namespace ux {

// The context of the latest UX_centerwindow (or the first UX_readDIB); 0 none.
HULINFO last_context();
void set_last_context(HULINFO ctx);
// The "Plate" pattern brush (0 when the picture cannot be loaded).
HBRUSH plate_brush();
// UX_getwindowversion, taken once.
WORD platform_code();
bool old_look();
// Monochrome display: tested on the first drawing call that passes a window.
bool mono(HWND window = 0);

// Pictures of KOVICON by name or number (MAKEINTRESOURCE); null when the
// library or the picture is missing.
HBITMAP load_bitmap(LPCSTR name);
HBITMAP load_bitmap_ex(LPCSTR name, HPALETTE* palette);
HICON load_icon(LPCSTR name);

// A string of the language library of the context (through KOVUL), empty on failure.
ULERROR lang_string(HULINFO ctx, UINT id, char* out);

// Colours.
constexpr COLORREF kLightGrey = 0xC0C0C0, kGrey = 0x808080, kWhite = 0xFFFFFF, kBlack = 0;

// A brush (0: the plate) over a rectangle with the pattern starting at origin.
void fill_pattern(HDC dc, HBRUSH brush, const RECT& rect, POINT origin);

// n one-pixel rings, top-left in one colour and bottom-right in another.
void rings(HDC dc, RECT r, int n, COLORREF topleft, COLORREF bottomright);
// A one-pixel ring with pens (bottom-right pen may equal top-left).
void ring(HDC dc, const RECT& r, HPEN topleft, HPEN bottomright);

// The old look's frame and caption (UX_ncmsgproc).
void paint_frame_and_caption(HWND window, bool menu_open, bool pressed);
// The old look's area inside the frame and caption, in client coordinates.
RECT old_inner_area(HWND window);

}  // namespace ux

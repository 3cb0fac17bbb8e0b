// KOVICON: the suite's bitmaps and icons. This header is its export list
// (ordinals 2-4); pictures are found by resource name or by number.
#pragma once

#include "win32.h"

// The bitmap of that name or number as a device-dependent bitmap (null when
// absent); the caller deletes it.
KOV_EXPORT HBITMAP IL_LoadBitmap(LPCSTR name);
// The icon of that name or number (null when absent).
KOV_EXPORT HICON IL_LoadIcon(LPCSTR name);
// The bitmap with a palette made from its colour table (bitmaps of 8 bits or
// less per pixel; null for deeper ones); *palette is null when the bitmap is
// absent. The caller deletes both.
KOV_EXPORT HBITMAP IL_LoadBitmapEx(LPCSTR name, HPALETTE* palette);

// The common font dialog (ChooseFont): the families the platform draws
// (EnumFontFamilies: the stand-in faces, then the machine's own), a style,
// a size in points and, with CF_EFFECTS, underline and strikeout, with a
// sample drawn in the choice. It starts from the caller's LOGFONT with
// CF_INITTOLOGFONTSTRUCT and hands the choice back in it. Hooks and
// templates of the caller are not taken. Headless with no answer it is
// cancelled; the UI answer hook may drive the live dialog.
#pragma once

#include "win.h"
#include "dlg.h"
#include "../gdi/gdi.h"

using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONTA* lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  WORD reserved;
  INT nSizeMin, nSizeMax;
};
using CHOOSEFONT = CHOOSEFONTA;

constexpr DWORD CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_BOTH = 0x3, CF_SHOWHELP = 0x4,
                CF_ENABLEHOOK = 0x8, CF_ENABLETEMPLATE = 0x10, CF_INITTOLOGFONTSTRUCT = 0x40,
                CF_USESTYLE = 0x80, CF_EFFECTS = 0x100, CF_APPLY = 0x200, CF_ANSIONLY = 0x400,
                CF_NOVECTORFONTS = 0x800, CF_LIMITSIZE = 0x2000, CF_FIXEDPITCHONLY = 0x4000,
                CF_FORCEFONTEXIST = 0x10000, CF_SCALABLEONLY = 0x20000, CF_TTONLY = 0x40000;
constexpr WORD BOLD_FONTTYPE = 0x100, ITALIC_FONTTYPE = 0x200, REGULAR_FONTTYPE = 0x400,
               SCREEN_FONTTYPE = 0x2000;
// Control ids of the dialog: the face, style and size lists, the size
// field, the two effects and the sample.
constexpr int kFontFaceList = 0x0460, kFontStyleList = 0x0461, kFontSizeList = 0x0462, kFontSizeEdit = 0x0480,
              kFontStrikeOut = 0x0410, kFontUnderline = 0x0411, kFontSample = 0x0444;
// The template number the answer hook sees (UiPrompt::type).
constexpr UINT kFontDialogTemplate = 1543;

// True when OK was pressed; CommDlgExtendedError says why not (0: cancelled).
KOV_EXPORT BOOL ChooseFontA(CHOOSEFONTA* cf);
#define ChooseFont ChooseFontA

// The button bar of the main window: its class procedure, the button
// records, and the metrics the main window takes its minimum size from.
#ifndef ORMBAR_H
#define ORMBAR_H

#include "ormshell.h"

#define ORM_BUTTONS 9
#define ORM_ABRESET 9999         // WM_COMMAND id: rebuild the bar
#define ORMERR_NOBITMAP 13072

// One button: its cell, its state (0 disabled, 1 up, 2 pressed, 3 latched)
// and its label.
typedef struct ORMBUTTON {
  SHORT x, y, cx, cy;
  SHORT state;
  WORD command;
  char label[20];
} ORMBUTTON;

// The bar's place in the main window's client area: at the top left, the
// client's full width (as the last layout set it).
extern SHORT barX, barY, barW;
extern SHORT barH;        // the bar's height; 0 while no bar window exists

LRESULT ORM_actionwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
ULERROR ORM_initbuttons(HULINFO ctx);
ULERROR ORM_createbuttons(HULINFO ctx);
ULERROR ORM_drawbutton(HULINFO ctx, SHORT index, SHORT state);
ULERROR ORM_buttonhit(HULINFO ctx, SHORT* current, WPARAM keys, LPARAM pos);
ULERROR ORM_getbuttonsize(HULINFO ctx, SHORT* width, SHORT* height);
SHORT ORM_hittest(HULINFO ctx, SHORT x, SHORT y);
SHORT ORM_getbarwidth(HULINFO ctx);
ULERROR ORM_setstatefont(HULINFO ctx);
SHORT ORM_getstateheight(HULINFO ctx, HWND window);
ULERROR ORM_createfont(HULINFO ctx, SHORT height, SHORT width, HFONT* font);
ULERROR ORM_drawborder(HWND window, HDC dc, const RECT* rect);
ULERROR ORM_buttonresethook(HULINFO ctx, LPARAM x);
// The gaps before the first cell and after each button for a screen of
// dpi logical pixels per inch.
void ORM_gaptable(int dpi, SHORT gaps[10]);
// The record of button index (0-8), or null.
const ORMBUTTON* ORM_barbutton(SHORT index);
// Sets the state of button index (no repaint).
void ORM_setbuttonstate(SHORT index, SHORT state);

#endif

// The about box (also the start-up splash), the logo, the status line's menu
// texts, the send-status check, the window-position check and the shell's
// hooks that other subsystems call at fixed points.
#pragma once

#include "ormshell.h"

#define ORM_STATUSTERMINATE 709
#define ORMERR_NOBITMAP 13072

ULERROR ORM_about(HULINFO ctx, HWND owner, SHORT modal);
INT_PTR WN_ormabout(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR ORM_aboutinit(HULINFO ctx, HWND dialog);
ULERROR ORM_aboutclosehook(HULINFO ctx, HWND dialog);
// The start-up asks for the folded splash form before opening the box.
void ORM_aboutfold(SHORT on);
// The version text of an edition (major.minor, a letter, a hyphen, a build).
const char* ORM_versiontext(SHORT edition);

ULERROR ORM_paintlogo(HULINFO ctx, HWND control, HDC dc, const RECT* rect);
ULERROR ORM_displaylogo(HULINFO ctx, HWND window);
// Where and how large a logo of w x h pixels is drawn in rect (1:1 when it
// fits, else scaled down keeping its proportions, centred).
void ORM_logoplace(int w, int h, const RECT* rect, RECT* drawn);

SHORT ORM_getstatus(HULINFO ctx);
ULERROR ORM_menuselect(HULINFO ctx, WPARAM wp, HMENU menu);
ULERROR ORM_loadmenus(HULINFO ctx, HWND window);
ULERROR ORM_checkwindowpos(HULINFO ctx);
ULERROR ORM_defaultrect(HULINFO ctx);
ULERROR ORM_checksendstatus(HULINFO ctx, SHORT force);
ULERROR ORM_viewreceivedfax(HULINFO ctx, SHORT x, SHORT y);
SHORT ORM_checkcallactive(HULINFO ctx);
ULERROR ORM_loadfilter(HULINFO ctx, char* out, UINT id);
ULERROR FX_showbusy(HULINFO ctx, SHORT* shown);
LRESULT ORM_statewndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Hooks that do nothing.
ULERROR LB_customscripthook(HULINFO ctx, LONG x);
ULERROR LV_test2(HULINFO ctx);
ULERROR LV_test3(HULINFO ctx);

// The shell's send counts, shown in the status area: the second and the
// first counter of the fax queue check.
extern SHORT sendCount, totalCount;
// The phone panel's name for the total.
inline SHORT& g_totalCount = totalCount;

// The trackbar (slider) control of the common controls, class
// "msctls_trackbar32": a thumb on a horizontal channel between a minimum and
// a maximum. It reports moves to its parent with WM_HSCROLL (the TB_ code in
// the low word, the position in the high word for TB_THUMB*, the trackbar as
// lParam).
#pragma once

#include "../base/base.h"

#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TRACKBAR_CLASS TRACKBAR_CLASSA

constexpr UINT TBM_GETPOS = 0x0400, TBM_GETRANGEMIN = 0x0401, TBM_GETRANGEMAX = 0x0402, TBM_SETPOS = 0x0405,
               TBM_SETRANGE = 0x0406, TBM_SETRANGEMIN = 0x0407, TBM_SETRANGEMAX = 0x0408,
               TBM_SETPAGESIZE = 0x0415, TBM_GETPAGESIZE = 0x0416, TBM_SETLINESIZE = 0x0417,
               TBM_GETLINESIZE = 0x0418;
constexpr WORD TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
               TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;
constexpr DWORD TBS_HORZ = 0x0000, TBS_AUTOTICKS = 0x0001;

// KOVDLG: the suite's control library. Loaded by name ("KOVDLG.DLL"); its
// load registers the seven window classes and its unload removes them. Its
// only exports are the seven window procedures (ordinals 5-13); callers talk
// to the controls through the messages below.
#pragma once

#include "win32.h"

// Every control with a property block: its handle (a 32-bit memory handle).
#define KOV_SETCTLDATA 6024
#define KOV_GETCTLDATA 6025

// KOVTEXT
#define KOVTEXT_SETCOLOR (WM_USER + 0)    // wParam 2 second, 3 third, else text colour; lParam colour
#define KOVTEXT_GETCOLOR (WM_USER + 1)
#define KOVTEXT_SETBKCOLOR (WM_USER + 2)  // lParam colour
#define KOVTEXT_GETBKCOLOR (WM_USER + 3)
#define KOVTEXT_SETBRUSH (WM_USER + 6)    // wParam brush; returns the previous one
#define KOVTEXT_GETBRUSH (WM_USER + 7)
#define KOVTEXT_REPAINT (WM_USER + 8)
#define KOVTEXT_SETENABLED (WM_USER + 9)  // returns the previous state
#define KOVTEXT_GETENABLED (WM_USER + 10)

// ICONBUTTON
#define ICONBUTTON_SETICON (WM_USER + 10)
#define ICONBUTTON_SETDOWNICON (WM_USER + 11)
#define ICONBUTTON_SETTEXTCOLOR (WM_USER + 14)
#define ICONBUTTON_SETCOLOR (WM_USER + 15)  // wParam slot: 1 checked face, 2, 3 further, else face

// KOVMETER
#define KOVMETER_SETRANGE (WM_USER + 0)
#define KOVMETER_GETRANGE (WM_USER + 1)
#define KOVMETER_SETPOS (WM_USER + 2)
#define KOVMETER_GETPOS (WM_USER + 3)
#define KOVMETER_SETCOLOR1 (WM_USER + 4)
#define KOVMETER_GETCOLOR1 (WM_USER + 5)
#define KOVMETER_SETCOLOR2 (WM_USER + 6)
#define KOVMETER_GETCOLOR2 (WM_USER + 7)
#define KOVMETER_SETCOLOR3 (WM_USER + 8)
#define KOVMETER_GETCOLOR3 (WM_USER + 9)

// KOVSPIN
#define KOVSPIN_SETRANGE (WM_USER + 0)  // lParam: minimum low word, maximum high word
#define KOVSPIN_GETRANGE (WM_USER + 1)
#define KOVSPIN_SETVALUE (WM_USER + 2)  // notifies the parent (code 1)
#define KOVSPIN_GETVALUE (WM_USER + 3)
#define KOVSPIN_STEP (WM_USER + 500)     // one step of the auto-repeat

// KOVSLIDE
#define KOVSLIDE_SETRANGE (WM_USER + 0)  // lParam: minimum low word, maximum high word
#define KOVSLIDE_GETRANGE (WM_USER + 1)
#define KOVSLIDE_SETFONT (WM_USER + 2)
#define KOVSLIDE_GETFONT (WM_USER + 3)
#define KOVSLIDE_SETPOS (WM_USER + 4)    // no notification
#define KOVSLIDE_GETPOS (WM_USER + 5)
#define KOVSLIDE_SETTHUMBCOLOR (WM_USER + 6)
#define KOVSLIDE_GETTHUMBCOLOR (WM_USER + 7)
#define KOVSLIDE_SETBKCOLOR (WM_USER + 8)
#define KOVSLIDE_GETBKCOLOR (WM_USER + 9)

// KOVVIEW
#define KOVVIEW_DISPFILE (WM_USER + 0)  // wParam display-mode bits (0 keep), lParam file name ("" clears)
#define KOVVIEW_SETMODE (WM_USER + 1)   // wParam display-mode bits: 1 half, 2 full, 4 fit width, else fit window

KOV_EXPORT LRESULT METERWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT SPINWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT ICONBUTNWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT LEDWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT KOVTEXTWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT SLIDEWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT VIEWERWndFn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// KOVDLG's shared machinery: the property block behind KOV_SETCTLDATA and
// KOV_GETCTLDATA, the text a control keeps, background snapshots, the three
// default fonts and the segment layout of meters.
#pragma once

#include "kovdlg.h"
#include "kovux.h"

#include <string>

// ---- registration and fonts (kd_load.cpp) --------------------------------------
// The window extra size E of the system STATIC and BUTTON classes (the larger).
int KD_superextra();
// The property handle's offset in the window extra bytes of each class.
inline int KD_superslot() { return KD_superextra() + 4; }
constexpr int KD_OWNSLOT = 4;
// The system class procedure behind a superclass (STATIC or BUTTON).
WNDPROC KD_staticproc();
WNDPROC KD_buttonproc();

enum class KdFont { Button, Text, Small };
HFONT KD_font(KdFont which);

// The default font size from the "CUSTOM FONT" value: face before the comma,
// height after it (16 when 0 or missing), width |height| x 6 / 16. Without
// the key (present false) the face is "Arial" and the height the system font's.
struct KdFontSpec {
  std::string face;
  int height = 0, width = 0;
};
KdFontSpec KD_fontspec(bool present, const std::string& value, int system_height);
// The value of GENERAL / "CUSTOM FONT" in the program INI file; false when
// there is no program INI or no such key.
bool KD_readcustomfont(std::string* value);

// ---- property blocks (kd_props.cpp) --------------------------------------------
// A zero-filled block of `fields` 32-bit values; its handle at `slot`.
bool KD_propcreate(HWND hwnd, int slot, int fields);
// Frees the block (and nothing it refers to); the slot becomes 0.
void KD_propdestroy(HWND hwnd, int slot);
// One field; a control without a block reads 0 and ignores writes.
DWORD KD_get(HWND hwnd, int slot, int field);
void KD_set(HWND hwnd, int slot, int field, DWORD value);
// KOV_SETCTLDATA / KOV_GETCTLDATA; true when msg was one of them.
bool KD_propmessage(HWND hwnd, int slot, UINT msg, WPARAM wp, LRESULT* result);

// The window text kept in the control's own block (handle in field `text`):
// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH; true when handled. `system` is
// the class procedure that answers when the control has no copy.
bool KD_textmessage(HWND hwnd, int slot, int text, WNDPROC system, UINT msg, WPARAM wp, LPARAM lp,
                    LRESULT* result);
std::string KD_text(HWND hwnd, int slot, int text);
void KD_textfree(HWND hwnd, int slot, int text);

// ---- background snapshots (kd_props.cpp) ---------------------------------------
// Copies the parent's pixels under `area` (control client coordinates) into a
// memory block (handle and byte count in the fields); nothing when the area
// is empty or memory is short.
void KD_snaptake(HWND hwnd, int slot, int size_field, int handle_field, const RECT& area);
// Copies the snapshot back with its top-left at `at` (client coordinates)
// clipped to `clip`; false when there is none.
bool KD_snaprestore(HWND hwnd, int slot, int size_field, int handle_field, HDC dc, POINT at, const RECT* clip);
void KD_snapfree(HWND hwnd, int slot, int size_field, int handle_field);

// ---- notifications -------------------------------------------------------------
// WM_COMMAND to the parent: code in the high word, id in the low word.
void KD_notify(HWND hwnd, WORD code);

// ---- meter layout (kd_meter.cpp) -----------------------------------------------
struct KdSegments {
  int size = 0, gap = 0, count = 0;
};
KdSegments KD_segmentlayout(int length);

// What the media's dialogs share: the messages they all answer alike, the
// device lists, the volume spinners, and small file-name helpers.
#pragma once

#include "lvmedia.h"

#include <functional>
#include <string>

// WM_ERASEBKGND (the suite's background) and the wave devices' notices
// (MM_WOM_DONE, MM_WIM_DATA set the wave flags); true when msg was one.
bool LV_mediamessage(HWND dialog, UINT msg, WPARAM wp);

void LV_enableitem(HWND dialog, int id, bool on);
// Pure green on black, or black on white where the system reports a
// double-byte character set.
void LV_greenonblack(HWND dialog, int id);

// One line of a device list: its KOVLANG text and LOCALINPUT/LOCALOUTPUT
// value, shown only when the modem or PC has the device.
struct LVDEVICELINE {
  UINT text;
  SHORT value;
  bool shown;
};
// Fills the list with the lines shown, selects the line of current (the
// first when none is); values (4) takes the value of each line.
void LV_filldevices(HULINFO ctx, HWND dialog, int id, const LVDEVICELINE* lines, int n, SHORT current,
                    SHORT* values);
// The value of the selected line into *setting.
void LV_pickdevice(HWND dialog, int id, const SHORT* values, SHORT* setting);
// A volume spinner's change notice: skipped once when *skip is set, else
// the value is shown in the value field and stored in *setting.
void LV_volumechanged(HWND dialog, int spin, int value, SHORT* skip, SHORT* setting);

// Done or Esc of a local play or record dialog: the dialog ends with 1
// (its timer killed) when no local play or record runs, else that stops.
void LV_doneorstop(HWND dialog, UINT_PTR timer);
// The bits list's choice (a modem input) into LOCALBITSPERSAMPLE.
void LV_pickbits(HWND dialog, int id);

// The name with its extension (from the last dot after the last backslash)
// replaced by ext.
std::string LV_withext(const char* name, const char* ext);
bool LV_exists(const char* name);
// fn run with the mouse captured by the window and the wait cursor shown.
ULERROR LV_waitcursor(HULINFO ctx, HWND window, const std::function<ULERROR()>& fn);

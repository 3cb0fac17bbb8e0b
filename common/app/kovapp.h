// KOVAPP: the application data of the suite that the libraries ask for by
// item number: 7103 the program name, 7104 the application title, 7105 the
// product name, 7208 the logo (a bitmap handle the caller deletes), 7209 and
// 7309 the phone panel's brush and pen (new handles the panel deletes).
#pragma once

#include "base/wintypes.h"

#define APP_PROGRAMNAME 7103
#define APP_TITLE 7104
#define APP_PRODUCT 7105
#define APP_LOGO 7208
#define APP_PANELBRUSH 7209
#define APP_PANELPEN 7309

// Copies item id into buffer (length bytes, always zero-terminated when
// length > 0). Result 0, or 13001 for an unknown item or a bad buffer.
KOV_EXPORT WORD APP_getdata(WORD id, char* buffer, SHORT length);

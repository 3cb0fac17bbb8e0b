// KOVAPP: the application data of the suite that the libraries ask for by
// item number: 7103 the program name, 7104 the application title.
#pragma once

#include "base/wintypes.h"

#define APP_PROGRAMNAME 7103
#define APP_TITLE 7104

// Copies item id into buffer (length bytes, always zero-terminated when
// length > 0). Result 0, or 13001 for an unknown item or a bad buffer.
KOV_EXPORT WORD APP_getdata(WORD id, char* buffer, SHORT length);

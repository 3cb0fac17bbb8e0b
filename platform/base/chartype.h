// Character classes of the ANSI code page (1252, Western European) that the
// suite's text checks ask for, as the window layer's IsCharAlpha answers.
#pragma once

#include "wintypes.h"

// Nonzero when c is a letter of code page 1252 (ASCII letters and the
// accented, ligature and ordinal letters above 0x80).
KOV_EXPORT BOOL IsCharAlpha(CHAR c);

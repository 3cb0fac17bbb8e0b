// KOVUX: the suite's drawing and window utilities. This header is its export
// list; so far it holds the memory and text helpers that the fax desk
// library's phone book uses.
#pragma once

#include "kovul.h"

// A zero-filled KOVUL memory block (UL_malloc); 13002 when memory is exhausted.
KOV_EXPORT ULERROR UX_malloc(HANDLE* handle, DWORD size, void** pointer);
// Copies in without its leading and trailing blanks; out must hold in.
KOV_EXPORT ULERROR UX_stripstring(char* out, const char* in);

// KOVLIB1: the display, print, memory-file and file-conversion library.
// This header is its export list; each area has its own header, included
// here when present.
#pragma once

#include "kovce.h"
#include "kovul.h"

#if __has_include("dp_linestore.h")
#include "dp_linestore.h"
#endif
#if __has_include("dp_display.h")
#include "dp_display.h"
#endif
#if __has_include("dp_print.h")
#include "dp_print.h"
#endif
#if __has_include("cx_memfile.h")
#include "cx_memfile.h"
#endif
#if __has_include("fi_convert.h")
#include "fi_convert.h"
#endif

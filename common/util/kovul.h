// KOVUL: the suite's utility library. This header is its export list; each
// area of the library has its own header, included here.
#pragma once

#include "win32.h"

#if __has_include("ul_context.h")
#include "ul_context.h"
#endif
#if __has_include("ul_error.h")
#include "ul_error.h"
#endif
#if __has_include("ul_file.h")
#include "ul_file.h"
#endif
#if __has_include("ul_share.h")
#include "ul_share.h"
#endif
#if __has_include("ul_ini.h")
#include "ul_ini.h"
#endif
#if __has_include("ul_tiff.h")
#include "ul_tiff.h"
#endif
#if __has_include("ul_wave.h")
#include "ul_wave.h"
#endif

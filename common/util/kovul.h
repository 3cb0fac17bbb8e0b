// KOVUL: the suite's utility library. This header is its export list; each
// area of the library has its own header, included here.
#pragma once

#include "win32.h"

#include "ul_context.h"
#include "ul_error.h"
#include "ul_file.h"
#include "ul_share.h"
#include "ul_ini.h"
#include "ul_tiff.h"
#include "ul_wave.h"

// KOVLIB1: the display, print, memory-file and file-conversion library.
// This header is its export list; each area has its own header, included
// here.
#pragma once

#include "kovce.h"
#include "kovul.h"

#include "dp_linestore.h"
#include "cx_memfile.h"
#include "fi_convert.h"
#include "dp_display.h"
#include "pr_print.h"

// The platform's whole Win32-shaped surface in one include.
// The suite's code includes this header and nothing below platform/ directly.
#pragma once

#include "base/wintypes.h"
#if __has_include("base/base.h")
#include "base/base.h"
#endif
#if __has_include("fs/fs.h")
#include "fs/fs.h"
#endif
#if __has_include("profile/profile.h")
#include "profile/profile.h"
#endif
#if __has_include("base/module.h")
#include "base/module.h"
#endif
#if __has_include("comm/comm.h")
#include "comm/comm.h"
#endif
#if __has_include("win/win.h")
#include "win/win.h"
#endif
#if __has_include("win/dragdrop.h")
#include "win/dragdrop.h"
#endif
#if __has_include("spool/spool.h")
#include "spool/spool.h"
#endif
#if __has_include("gdi/gdi.h")
#include "gdi/gdi.h"
#endif
#if __has_include("win/printdlg.h")
#include "win/printdlg.h"
#endif
#if __has_include("ipc/ipc.h")
#include "ipc/ipc.h"
#endif
#if __has_include("mm/mm.h")
#include "mm/mm.h"
#endif
#if __has_include("base/chartype.h")
#include "base/chartype.h"
#endif

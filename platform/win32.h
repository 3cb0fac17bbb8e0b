// The platform's whole Win32-shaped surface in one include.
// The suite's code includes this header and nothing below platform/ directly.
#pragma once

#include "base/wintypes.h"
#include "base/base.h"
#include "base/sync.h"
#include "fs/fs.h"
#include "profile/profile.h"
#include "profile/registry.h"
#include "base/module.h"
#include "base/chartype.h"
#include "comm/comm.h"
#include "win/win.h"
#include "win/dragdrop.h"
#include "win/trackbar.h"
#include "spool/spool.h"
#include "gdi/gdi.h"
#include "win/printdlg.h"
#include "ipc/ipc.h"
#include "mm/mm.h"
#include "shell/winexec.h"
#include "shell/process.h"
#include "svc/svc.h"

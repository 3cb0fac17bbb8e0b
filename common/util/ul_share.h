// KOVUL: how the suite's programs find one another (program id in window
// long 0 of the main window, class id 10000h in class long 0), post to each
// other's top-level windows, and hand over named shared memory blocks whose
// name and size travel in a global atom.
#pragma once

#include "ul_context.h"

// Class value of the suite's main windows (class long 0); broadcasts go to
// every top-level window of a class registered with it.
#define UL_SUITECLASS 0x10000L

#define ULERR_SHARENAME 901     // no free block name after 10 attempts
#define ULERR_SHAREATOM 902     // the atom could not be added
#define ULERR_SHAREVIEW 903     // the new block could not be mapped
#define ULERR_SHARECREATE 905   // the block could not be created
#define ULERR_SHAREOPEN 910     // the block named by the atom cannot be opened
#define ULERR_SHAREMAP 911      // ... or mapped (also: a size that does not fit it)
#define ULERR_SHARENOATOM 930   // the atom has no text
#define ULERR_NOTASK 13932      // "Cannot find task"

// Program ids and messages between the programs.
KOV_EXPORT ULERROR UL_programset(HULINFO ctx, LONG id);
KOV_EXPORT ULERROR UL_programcheck(HULINFO ctx, LONG id, HWND* window);
KOV_EXPORT ULERROR UL_programgethwnd(HULINFO ctx, LONG id, HWND* window, SHORT seconds);
KOV_EXPORT ULERROR UL_postwindowmsg(HULINFO ctx, LONG id, WORD message, WORD wparam, LONG lparam);
KOV_EXPORT ULERROR UL_postclassmsg(HULINFO ctx, LONG classid, WORD message, WORD wparam, LONG lparam);
KOV_EXPORT ULERROR UL_broadcast(HULINFO ctx, WORD message, LONG lparam);

// Shared blocks. SHAREATOM: the global atom that names a block; its text is
// the block name (a fresh temporary file "KOV..." of the current folder,
// without its folder) padded with blanks to 80 characters, followed by the
// size in decimal. The atom number is all another program needs to open it.
typedef ATOM SHAREATOM;
KOV_EXPORT ULERROR UL_mallocshare(HULINFO ctx, void** pointer, DWORD size, SHAREATOM* atom, HANDLE* mapping);
KOV_EXPORT ULERROR UL_getsharepointer(HULINFO ctx, SHAREATOM atom, void** pointer, HANDLE* mapping);
KOV_EXPORT ULERROR UL_freesharepointer(HANDLE mapping, void* pointer);
KOV_EXPORT ULERROR UL_freeshare(HANDLE mapping, void* pointer, SHAREATOM atom);

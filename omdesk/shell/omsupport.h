// Small routines the shell and the local voice code share: the voice side
// of the main window, the companion fax program started and stopped by
// message, voice-log queries, position stepping, the voice header check,
// greeting recording, file choosers, strings and message boxes.
#pragma once

#include "ormshell.h"

#define LVERR_HEADERREAD 48154
#define LVERR_NOTVOICE 48155
#define LVERR_STARTFAX 48250
#define LVERR_FAXSTATE 48251
#define LVERR_STOPFAX 48252

extern SHORT LV_voiceopen;
extern char LV_voiceext[9];

ULERROR LV_openvoice(HULINFO ctx);
ULERROR LV_closevoice(HULINFO ctx);
ULERROR LV_resetlocalvoice(HULINFO ctx);
ULERROR LV_startfax(HULINFO ctx);
ULERROR LV_stopfax(HULINFO ctx);
ULERROR LV_checkvq(HULINFO ctx, SHORT mailbox, SHORT* found);
ULERROR LV_prevposition(HULINFO ctx, SHORT where, const char* flags, SHORT* newwhere);
ULERROR LV_nextposition(HULINFO ctx, SHORT where, const char* flags, SHORT count, SHORT* newwhere);
ULERROR LV_checkvoiceheader(HULINFO ctx, HANDLE file, BYTE* header);
ULERROR LV_centerdialog(HULINFO ctx, HWND dialog);
ULERROR VP_centerwindow(HULINFO ctx, HWND window);
ULERROR ORM_changegreeting(HULINFO ctx, HWND owner, SHORT mailbox);
ULERROR ORM_changeannouncement(HULINFO ctx, HWND owner);
ULERROR ORM_askvoicefile(HULINFO ctx);
ULERROR ORM_askfilename(HULINFO ctx, HWND owner, SHORT mode, char* name, LONG a, LONG b);
ULERROR LV_loadstring(HULINFO ctx, char* out, UINT id);
ULERROR LV_loadimagefilter(HULINFO ctx, char* out);
ULERROR LV_askreplace(HULINFO ctx, const char* name, SHORT* answer);
ULERROR LV_msgbox(HULINFO ctx, UINT id, const char* text, UINT style, SHORT* button);
LONG LV_messagebox(HULINFO ctx, const char* text, const char* caption, UINT style);

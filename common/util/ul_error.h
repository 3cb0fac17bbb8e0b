// KOVUL: error numbers and their texts, the saved error detail, trace lines
// (the .DEB file and the debug window), the error-trace file (.TRC), string
// loading from the suite's resource libraries, message boxes, the input
// dialog, help, the wait cursor and the message pump of long loops.
#pragma once

#include "ul_context.h"

// Trace.
KOV_EXPORT ULERROR UL_errdebug(HULINFO ctx, const char* text);
KOV_EXPORT ULERROR UL_errmsg(HULINFO ctx, const char* function, ULERROR code);
KOV_EXPORT ULERROR UL_errdebugstring(HULINFO ctx, const char* label, const char* text);
// value is shown as a signed 16-bit number (65535 shows -1).
KOV_EXPORT ULERROR UL_errdebugint(HULINFO ctx, const char* label, int value);
// value is sign-extended from 16 bits and shown in lower-case hexadecimal.
KOV_EXPORT ULERROR UL_errdebugintx(HULINFO ctx, const char* label, int value);
KOV_EXPORT ULERROR UL_errdebuglong(HULINFO ctx, const char* label, LONG value);
KOV_EXPORT ULERROR UL_errdebuglongx(HULINFO ctx, const char* label, DWORD value);
KOV_EXPORT ULERROR UL_errdebugdump(HULINFO ctx, const void* bytes, int count);
KOV_EXPORT ULERROR UL_errtrace(HULINFO ctx, const char* text);

// Error texts and display. out: 79 bytes (geterrormessage), 255 (xgeterrormessage).
KOV_EXPORT ULERROR UL_geterrormessage(HULINFO ctx, ULERROR code, char* out);
KOV_EXPORT ULERROR UL_xgeterrormessage(HULINFO ctx, ULERROR code, char* out);
KOV_EXPORT ULERROR UL_errsavemsg(HULINFO ctx, ULERROR code, const char* detail);
KOV_EXPORT ULERROR UL_errdisplay(HULINFO ctx, ULERROR code);
KOV_EXPORT ULERROR UL_errprompt(const char* caption, const char* text);

// Strings of a resource library PATH + "PROGRAM\" + library (empty library:
// the program itself). The first "@@" becomes the application title.
// out holds length bytes (UL_loadmessage: 80).
KOV_EXPORT ULERROR UL_xloadmessage(HULINFO ctx, char* out, const char* library, UINT id,
                                   SHORT length);
KOV_EXPORT ULERROR UL_loadmessage(HULINFO ctx, char* out, const char* library, UINT id);
KOV_EXPORT ULERROR UL_displaymessage(HULINFO ctx, const char* library, UINT id);
// answer: 0 Yes, 1 No, 2 the box was not shown.
KOV_EXPORT ULERROR UL_messagebox(HULINFO ctx, const char* library, UINT id, SHORT* answer);
// Input dialog 1300: text holds at least 79 bytes; cancelled 0 OK, 1 Cancel.
KOV_EXPORT ULERROR UL_ask(HULINFO ctx, const char* prompt, char* text, SHORT* cancelled);
KOV_EXPORT ULERROR UL_help(HULINFO ctx, HWND window, DWORD context);
KOV_EXPORT ULERROR UL_winhelp(HULINFO ctx, HWND window, DWORD context);
// mode -1 wait cursor, 1 arrow cursor.
KOV_EXPORT ULERROR UL_showhourglass(HULINFO ctx, SHORT mode);
KOV_EXPORT ULERROR UL_keyabort(HULINFO ctx);
KOV_EXPORT ULERROR UL_keyabortsleep(HULINFO ctx);

// The one seam through which KOVUL shows message boxes and its input dialog.
// kind ULUI_MESSAGEBOX: a MessageBox(owner, text, caption, style); the result
//   is the button id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7) or 0 on failure.
// kind ULUI_ASK: dialog 1300 with prompt text; inout holds the edit text
//   (size bytes) and takes the answer on OK; the result is IDOK, IDCANCEL, or
//   -1 when the dialog cannot be created.
// With no hook installed the window layer's MessageBoxA / DialogBoxParamA are
// used when the program has them; a test installs a hook to answer instead.
#define ULUI_MESSAGEBOX 1
#define ULUI_ASK 2
typedef int (*UL_UIHOOK)(int kind, HWND owner, const char* caption, const char* text,
                         UINT style, char* inout, int size);
// Installs hook (null: back to the default); returns the previous hook.
KOV_EXPORT UL_UIHOOK UL_setuihook(UL_UIHOOK hook);

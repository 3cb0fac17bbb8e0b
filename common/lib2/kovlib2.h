// KOVLIB2: the document folder shown in the folder viewer: its documents,
// the current document, and a busy state that the main program respects.
// The suite links it by ordinal; the ordinal of each function is given.
// This build has no folder viewer window, scanner or printer of its own:
// show operations move the current document, and the operations that would
// need those devices say so by their results (below).
#pragma once

#include "kovul.h"

#define L2_MAXDOCS 100
#define L2ERR_NODEVICE 13002   // no scanner or printer in this build

KOV_EXPORT ULERROR L2_emptyfolder(HULINFO ctx);                                   // 3
KOV_EXPORT ULERROR L2_showfirst(HULINFO ctx);                                     // 6
KOV_EXPORT ULERROR L2_showlast(HULINFO ctx);                                      // 16
KOV_EXPORT ULERROR L2_shownext(HULINFO ctx);                                      // 38
KOV_EXPORT ULERROR L2_showprevious(HULINFO ctx);                                  // 41
// mode 1 also makes it the current document.
KOV_EXPORT ULERROR L2_addfile(HULINFO ctx, const char* file, SHORT mode, SHORT flags);  // 60
KOV_EXPORT ULERROR L2_afteradd(HULINFO ctx);                                      // 14
KOV_EXPORT ULERROR L2_beforeshow(HULINFO ctx);                                    // 49
KOV_EXPORT ULERROR L2_scan(HULINFO ctx, const char* file, SHORT* status);         // 68
KOV_EXPORT ULERROR L2_print(HULINFO ctx, SHORT first, SHORT last, SHORT copies);  // 42
KOV_EXPORT ULERROR L2_showfax(HULINFO ctx, const char* file, SHORT pages);        // 12
KOV_EXPORT ULERROR L2_getvalue(HULINFO ctx, SHORT* value);                        // 23
KOV_EXPORT ULERROR L2_busytest(HULINFO ctx, SHORT which, SHORT* busy);            // 48
KOV_EXPORT ULERROR L2_setbusy(HULINFO ctx, SHORT which, SHORT on);                // 55
KOV_EXPORT ULERROR L2_closequery(HULINFO ctx);                                    // 85
KOV_EXPORT ULERROR L2_close(HULINFO ctx);                                         // 86
KOV_EXPORT HWND L2_viewerwindow(HULINFO ctx);                                     // 78
KOV_EXPORT ULERROR L2_start(HULINFO ctx);                                         // 40
KOV_EXPORT ULERROR L2_shutdown(void);                                             // 10
KOV_EXPORT ULERROR L2_titlechanged(HULINFO ctx);                                  // 53
KOV_EXPORT ULERROR L2_getstate(HULINFO ctx, SHORT* value);                        // 2
KOV_EXPORT ULERROR L2_menuflag(HULINFO ctx, SHORT a, SHORT b, SHORT* flag);       // 8
KOV_EXPORT ULERROR L2_beforefax(HULINFO ctx, const char* file);                   // 24
KOV_EXPORT ULERROR L2_settingschanged(LONG value);                                // 5
KOV_EXPORT ULERROR L2_maincommand(HULINFO ctx);                                   // 15, 57, 75, 79
// Fax desk steps. 30 opens the attachment list, 47 gives document index
// (0 first) of the folder (out: the file name, 81 bytes; more = 0 after the
// last), 31 closes the list. 7, 19, 29, 43, 44, 50 and 83 take the fax
// desk's values and have nothing to do in this build.
KOV_EXPORT ULERROR L2_listbegin(HULINFO ctx);                                     // 30
KOV_EXPORT ULERROR L2_listdocument(HULINFO ctx, SHORT ask, SHORT index, char* file,
                                   SHORT* more);                                  // 47
KOV_EXPORT ULERROR L2_listend(HULINFO ctx);                                       // 31
KOV_EXPORT ULERROR L2_faxdeskstep(HULINFO ctx, LONG a, LONG b, void* data);      // 7, 19, 29, 43, 50, 83
// Prints pages page files of a fax from first (its .001 page) on.
KOV_EXPORT ULERROR L2_printfax(HULINFO ctx, const char* first, SHORT pages, SHORT flags);  // 44

// Documents in the folder and the current one (-1: none).
KOV_EXPORT SHORT L2_documentcount(HULINFO ctx);
KOV_EXPORT SHORT L2_currentdocument(HULINFO ctx, char* file);

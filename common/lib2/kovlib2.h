// KOVLIB2: the suite's door to the working folder of documents, its
// printing and its saving. The folder itself is KOVFD's (machine-wide,
// shared by every program); KOVLIB2 finds KOVFD by name when it is there
// and keeps only the busy state the main program respects. The suite links
// it by ordinal; the ordinal of each function is given. The folder viewer
// is a window of its own holding a KOVLIB1 display (handle slot 102 of the
// context that started the library); the scanner is reached through SANE.
#pragma once

#include "kovul.h"

#define L2_MAXDOCS 100
#define L2ERR_NODEVICE 13002   // no scanner or printer in this build
#define L2ERR_NOVIEWER 25110   // "Cannot open the page viewer window"

// The folder: start (slot 10 holds the folder record; the folder viewer is
// made and kept in slot 102) and end (the viewer goes too).
KOV_EXPORT ULERROR L2_start(HULINFO ctx);                                         // 40
KOV_EXPORT ULERROR L2_shutdown(void);                                             // 10
// Empties the folder (3 and 49).
KOV_EXPORT ULERROR L2_emptyfolder(HULINFO ctx);                                   // 3, 49
// Adds a file (pages 0: as many as its page files; flags as KOVFD keeps
// them) and makes it the current document.
KOV_EXPORT ULERROR L2_addfile(HULINFO ctx, const char* file, SHORT pages, WORD flags);  // 60
KOV_EXPORT ULERROR L2_getvalue(HULINFO ctx, SHORT* count);                        // 23
// The current document's file name (80 bytes).
KOV_EXPORT ULERROR L2_currentname(HULINFO ctx, char* name);                       // 24
// Makes document n (from 1) the current one.
KOV_EXPORT ULERROR L2_gotodoc(HULINFO ctx, SHORT n);                              // 29
// A walk over the documents: the first, then the next; name holds 80 bytes.
// L2_nextdoc gives 1 (and an empty name) after the last document.
KOV_EXPORT ULERROR L2_firstdoc(HULINFO ctx, char* name);                          // 30
KOV_EXPORT ULERROR L2_nextdoc(HULINFO ctx, char* name);                           // 31
// what: 1 count, 3 current position, 6 current kind (SHORT out), 5 current
// name (80 bytes).
KOV_EXPORT ULERROR L2_queryfolder(HULINFO ctx, SHORT what, void* out);            // 47
// Printing: a text file (noquestion 1: without asking for copies), and the
// pages page files of a fax from first (its .001 page) on.
KOV_EXPORT ULERROR L2_printtext(HULINFO ctx, const char* name, SHORT noquestion);  // 43
KOV_EXPORT ULERROR L2_printfax(HULINFO ctx, const char* first, SHORT pages, SHORT flags);  // 44
// The temporary files no job and no folder uses are removed.
KOV_EXPORT ULERROR L2_resetsys(HULINFO ctx);                                      // 50
// Saves count page files (names of 81 bytes one after the other) as a folder.
KOV_EXPORT ULERROR L2_savefiles(HULINFO ctx, HWND parent, const char* names, SHORT count,
                                const char* name, const char* description, WORD flags);  // 83
// Settings the fax desk asks for: item 1000 (may another phone book be
// chosen) is 1; other items leave value as it is.
KOV_EXPORT ULERROR L2_queryitem(HULINFO ctx, LONG item, SHORT* value);            // 19
// An Open dialog, then the chosen file is added (13000 when cancelled).
KOV_EXPORT ULERROR L2_openandadd(HULINFO ctx);                                    // 7

// Moving in the folder: the document reached is shown in the viewer.
KOV_EXPORT ULERROR L2_showfirst(HULINFO ctx);                                     // 6
KOV_EXPORT ULERROR L2_showlast(HULINFO ctx);                                      // 16
KOV_EXPORT ULERROR L2_shownext(HULINFO ctx);                                      // 38
KOV_EXPORT ULERROR L2_showprevious(HULINFO ctx);                                  // 41
KOV_EXPORT ULERROR L2_showfax(HULINFO ctx, const char* file, SHORT pages);        // 12
KOV_EXPORT ULERROR L2_afteradd(HULINFO ctx);                                      // 14

// The main program's steps.
// One page from the scanner (platform.ini [SCANNER] DEVICE, else SANE's
// first) into a fine fax page file 1728 wide; status: its rows. Errors
// 29100-29550 (29100: no scanner, and no file).
KOV_EXPORT ULERROR L2_scan(HULINFO ctx, const char* file, SHORT* status);         // 68
KOV_EXPORT ULERROR L2_print(HULINFO ctx, SHORT first, SHORT last, SHORT copies);  // 42
KOV_EXPORT ULERROR L2_busytest(HULINFO ctx, SHORT which, SHORT* busy);            // 48
KOV_EXPORT ULERROR L2_setbusy(HULINFO ctx, SHORT which, SHORT on);                // 55
KOV_EXPORT ULERROR L2_closequery(HULINFO ctx);                                    // 85
KOV_EXPORT ULERROR L2_close(HULINFO ctx);                                         // 86
// The folder viewer: its window (0 before ordinal 40, after 10, or when
// KOVLIB1 is missing).
KOV_EXPORT HWND L2_viewerwindow(HULINFO ctx);                                     // 78
KOV_EXPORT ULERROR L2_titlechanged(HULINFO ctx);                                  // 53
KOV_EXPORT ULERROR L2_getstate(HULINFO ctx, SHORT* value);                        // 2
KOV_EXPORT ULERROR L2_menuflag(HULINFO ctx, SHORT a, SHORT b, SHORT* flag);       // 8
KOV_EXPORT ULERROR L2_settingschanged(LONG value);                                // 5
KOV_EXPORT ULERROR L2_maincommand(HULINFO ctx);                                   // 57, 75, 79
// The folder window (the Fax menu's Attachment): the documents added,
// removed and ordered; 13000 on its Cancel, 13998 without KOVFD.
KOV_EXPORT ULERROR L2_attachments(HULINFO ctx);                                   // 15

// Documents in the folder and the current one (-1: none; from 0).
KOV_EXPORT SHORT L2_documentcount(HULINFO ctx);
KOV_EXPORT SHORT L2_currentdocument(HULINFO ctx, char* file);

// KOVDE: OMDESK's DDE command server. OMDESK's main window procedure hands
// it every DDE message from WM_DDE_INITIATE to WM_DDE_EXECUTE; other programs
// drive OMDESK's document functions with EXECUTE command texts such as
// "[FAX_DOSFILE(5551234, C:\DOCS\NOTE.TXT)]" and ask for the last result
// with REQUEST.
#pragma once

#include "kovsf.h"
#include "kovul.h"

// Errors of the server and of the command language (KOVERR texts).
#define DEERR_APPNAME 55111       // "Cannot get Application Name"
#define DEERR_CLIENT 55121        // "Cannot talk to DDE client"
#define DEERR_PARMCOUNT 55203     // "Wrong number of DDE parameters"
#define DEERR_PARM 55204          // "Wrong DDE parameter"
#define DEERR_NOLEFT 55205        // "Wrong DDE format, no left bracket"
#define DEERR_LEFTS 55206         // "Wrong DDE format, too many left brackets"
#define DEERR_NORIGHT 55207       // "Wrong format, no right bracket"
#define DEERR_RIGHTS 55208        // "Wrong format, too many right brackets"
#define DEERR_LEFTPARENS 55209    // "Wrong DDE format, too many left brackets"
#define DEERR_NORIGHTPAREN 55210  // "Wrong DDE format, no right bracket"
#define DEERR_RIGHTPARENS 55212   // "Wrong DDE format, too many right brackets"
#define DEERR_COMMAND 55214       // "Invalid DDE command"
#define DEERR_TOOMANY 55220       // "Too many DDE parameters"
#define DEERR_NOTIMPL 55310       // "DDE function not implemented"
#define DEERR_SETPARM 55410       // "Invalid DDE parameter"
#define DEERR_FORMAT 23119        // "Unsupported file format" (the viewer's error for such a file)

// The acknowledgement's status word.
#define DE_ACCEPTED 0x8000
#define DE_REJECTED 0x7FFF

// The command names are KOVLANG strings 200-222 (a command's number is its
// id - 200); the FAX_SETPARM keywords are strings 50-60.
#define DE_FIRSTNAME 200
#define DE_COMMANDS 23
#define DE_FIRSTKEYWORD 50
#define DE_KEYWORDS 11
enum {
  DE_DISP_DOSFILE, DE_DISP_FIRSTDOC, DE_DISP_LASTDOC, DE_DISP_NEXTDOC, DE_DISP_PREVDOC,
  DE_DISP_SCROLLUP, DE_DISP_SCROLLDN, DE_DISP_SCROLLLT, DE_DISP_SCROLLRT, DE_SCAN_DOSFILE,
  DE_SCAN_RESET, DE_SCAN_SETPARM, DE_PRINT_DOSFILE, DE_PRINT_FOLDER, DE_PRINT_CURDOC,
  DE_FAX_DOSFILE, DE_FAX_FOLDER, DE_FAX_SETPARM, DE_UTIL_DISPRESULT, DE_UTIL_GETRESULT,
  DE_FOLD_ADDFILE, DE_FOLD_DELFILE, DE_FOLD_EMPTY
};

// Parameters: 10 slots of 80 characters (at most 79 and the zero).
#define DE_MAXPARMS 10
#define DE_PARMSIZE 80
typedef char DEPARM[DE_PARMSIZE];

// The command block of a context (handle slot 12), made on the first
// command and freed by DE_close: the command names, then the stored fax
// send options that FAX_SETPARM changes.
#define DE_SLOT_CMDBLOCK 12
#define DE_NAMESIZE 30
typedef struct DECMDBLOCK {
  char names[DE_COMMANDS][DE_NAMESIZE];
  PDSENDPARM send;
} DECMDBLOCK;

// The REQUEST reply: flags, clipboard format 1, the text and its zero.
#define DE_REPLYSIZE 85

// The conversation.
KOV_EXPORT ULERROR DE_ddecommand(HULINFO ctx, UINT message, WPARAM wp, LPARAM lp);
KOV_EXPORT ULERROR DE_Execute(HULINFO ctx, HWND client, LPARAM lp);
KOV_EXPORT ULERROR DE_request(HULINFO ctx, HWND client, LPARAM lp);
KOV_EXPORT ULERROR DE_open(HULINFO ctx);
KOV_EXPORT ULERROR DE_close(HULINFO ctx);
KOV_EXPORT ULERROR DE_adjustparm(HULINFO ctx);

// The command language.
KOV_EXPORT ULERROR EX_runcommand(HULINFO ctx, const char* text);
KOV_EXPORT ULERROR EX_decodeparm(HULINFO ctx, const char* text, SHORT* command, SHORT* count, DEPARM* parms);
KOV_EXPORT ULERROR EX_tokenarray(HULINFO ctx, const char* text, const char* delimiters, SHORT maximum,
                                 DEPARM* parms, SHORT* count);
KOV_EXPORT ULERROR EX_fssetparm(HULINFO ctx, const char* keyword, const char* value);
// The batch flag (FAX_SETPARM FAX_PARMBATCH): nonzero, a document from the
// fax print server only joins the fax folder.
KOV_EXPORT SHORT EX_isbatch(HULINFO ctx);
// The result text that a parameter "%" stands for (80 bytes).
KOV_EXPORT const char* EX_resulttext(void);

// KOVUL: the utility context of one program (ULINFO), its handle slots and
// parameters, the installation paths read from FAX.ini, the numbered path
// options, unique temporary names and page-file names, and memory blocks.
#pragma once

#include "win32.h"

// Every exported function returns one of these: 0 success, else the number
// of a text in KOVERR.
typedef WORD ULERROR;

// Handle of a utility context. The context is a KOVUL memory block: the
// handle is a 32-bit value that fits every slot and window long, and
// UL_getpointer turns it into the ULINFO pointer.
typedef HANDLE HULINFO;

// Error numbers of this library that callers test for.
#define ULERR_USERABORT 13000     // "User abort" (never shown)
#define ULERR_OPTION 13001        // "Option out of range"
#define ULERR_SYSTEM 13002        // "General system error"
#define ULERR_NODIALOG 13071      // "Cannot create dialog box"
#define ULERR_NOMEMORY 13072      // "Out of memory"
#define ULERR_NOCONTEXT 13975     // null context handle
#define ULERR_NOTBUILT 13998      // "This function is not built in this version"

// Every path the library composes fits in this many bytes (with the zero);
// callers of UL_getpathname and UL_gettempfilename pass buffers this large.
#define UL_PATHSIZE MAX_PATH

// Handle slots (UL_gethandle / UL_sethandle).
#define ULSLOT_MAINWND 101     // owner of message boxes and dialogs
#define ULSLOT_DLGPARENT 102   // parent of the current dialog or viewer
#define ULSLOT_STATUSWND 103   // window whose text is the status line
#define ULSLOT_DEBUGWND 104    // window in which trace lines are drawn
#define ULSLOT_DISPSTATE 105   // display state word (16 bits)
#define ULSLOT_TRACEFILE2 106  // second trace file
#define ULSLOT_DEBUGFILE 107   // open .DEB file
#define ULSLOT_DEBUGLEVEL 108  // debug level (16 bits)
#define ULSLOT_TRACEFLAG 109   // trace flag (16 bits)

// Parameter types (UL_getparm / UL_setparm).
#define ULPARM_DEBUGLEVEL 1    // SHORT
#define ULPARM_TRACEFLAG 2     // SHORT: on creates the .DEB file, off deletes it
#define ULPARM_ERRTRACE 3      // SHORT: displayed errors go to the .TRC file
#define ULPARM_PATH 4          // text
#define ULPARM_DATAPATH 5      // text
#define ULPARM_DEBUGFILE 6     // text, get only
#define ULPARM_TRACEFILE 7     // text, get only
#define ULPARM_WARNINGS 8      // SHORT
#define ULPARM_USER 9          // LONG
#define ULPARM_NETMODE 10      // SHORT
#define ULPARM_HELPNAME 11     // text
#define ULPARM_PROGNAME 12     // text, get only (KOVAPP item 7103)
#define ULPARM_LANGINST 13     // HINSTANCE (32 bits)
#define ULPARM_LINE 14         // SHORT

// The context. One per program, created by UL_open. Field order as the
// other libraries of the suite know it; texts are zero-terminated.
typedef struct ULINFO {
  DWORD slot2;
  DWORD slot7;
  DWORD slot6;
  DWORD slot4;            // folder library (KOVFD) block read by others
  DWORD slot8;            // print preferences block (KOVLIB1)
  DWORD slot9;            // print state block (KOVLIB1)
  DWORD slot10;           // folder library state block
  DWORD slot13;
  DWORD slot12;           // DDE library state block
  SHORT dispstate;        // slot 105
  char document[80];      // path option 21
  char netpath[80];       // path option 53, with trailing backslash
  char module[40];        // path option 11, default "KOVIPS"
  char path[80];          // PATH with trailing backslash (option 16)
  char datapath[80];      // PATH + "DATA\" (option 17)
  char title[80];         // TITLE of FAX.ini (option 10)
  char name[80];          // NAME of FAX.ini: base name of the program INI
  SHORT debuglevel;       // > 0: trace lines also drawn in the debug window
  SHORT traceflag;        // != 0: trace lines go to the .DEB file
  HANDLE debugfile;       // slot 107
  HANDLE tracefile2;      // slot 106
  HWND debugwnd;          // slot 104
  HWND mainwnd;           // slot 101
  HWND statuswnd;         // slot 103
  HWND dlgparent;         // slot 102
  SHORT debugy;           // y of the last line drawn in the debug window
  SHORT errtrace;         // != 0: displayed errors go to the .TRC file
  SHORT warnings;         // != 0: warnings are shown (default 1)
  HINSTANCE strmodule;    // module of string lookups with an empty name: 0
  ULERROR lasterror;      // number saved by UL_errsavemsg
  char lastdetail[80];    // " - " + up to 76 characters
  HINSTANCE langinst;     // KOVLANG instance (parameter 13)
  DWORD slot15;
  SHORT netmode;          // 0 none, 1 NETPATH set, 2 per-mailbox folders
  SHORT line;             // line number (> 1 is appended to INI/.DEB names)
  LONG user;              // user or mailbox number
  char helpname[46];      // base name of the help file
} ULINFO;

// Context lifecycle.
KOV_EXPORT ULERROR UL_open(HULINFO* out);
KOV_EXPORT ULERROR UL_defulinfo(ULINFO* info);
KOV_EXPORT ULERROR UL_close(HULINFO ctx);
KOV_EXPORT ULERROR UL_setenvpath(HULINFO ctx);

// Typed parameters: value points to a SHORT, a LONG/DWORD or a text as the
// ULPARM_ list says (texts: at least UL_PATHSIZE bytes for get).
KOV_EXPORT ULERROR UL_getparm(HULINFO ctx, SHORT type, void* value);
KOV_EXPORT ULERROR UL_setparm(HULINFO ctx, SHORT type, const void* value);

// Handle slots 2, 4, 6, 7, 8, 9, 10, 12, 13, 15, 101-109.
KOV_EXPORT ULERROR UL_gethandle(HULINFO ctx, DWORD* value, SHORT slot);
KOV_EXPORT ULERROR UL_sethandle(HULINFO ctx, DWORD value, SHORT slot);
KOV_EXPORT ULERROR UL_getinfopointer(HULINFO ctx, void** pointer, SHORT slot);
KOV_EXPORT ULERROR UL_freeinfopointer(HULINFO ctx, SHORT slot);

// The path options of UL_getpathname: the numbers every caller has always
// passed, by name (P = the installation folder with its backslash; a name
// with "n" has the line number appended when above 1).
enum ULPATH : SHORT {
  ULPATH_DATFILE = 1,        // P DATA\KOV.DAT
  ULPATH_HELPFILE = 2,       // P PROGRAM\<help name>.HLP
  ULPATH_COUNTER = 4,        // P DATA\KOV.UNQ, the counter of temporary names
  ULPATH_UNIQUE = 5,         // "P" + 7 digits (no folder)
  ULPATH_USERLOG = 6,        // P <user>\KOVFAX.LOG
  ULPATH_QUEUE = 7,          // P SEND\KOVFAX.QUE
  ULPATH_BATCH = 9,          // P KOV.BCH
  ULPATH_TITLE = 10,         // the installation's title
  ULPATH_MODULE = 11,        // the module name
  ULPATH_BASE = 16,          // P
  ULPATH_LOCALDATA = 17,     // the DATA path
  ULPATH_DEBUGFILE = 20,     // P DATA\<module>n.DEB
  ULPATH_DOCUMENT = 21,      // the current document
  ULPATH_TEMPFILE = 22,      // a new temporary file (in P TEMP, or the mailbox's on a network)
  ULPATH_PRINTSPOOL = 23,    // P DATA\KOVPR.SPL
  ULPATH_DATA = 24,          // the folder P DATA
  ULPATH_TEMP = 25,          // the folder P TEMP
  ULPATH_PHONEDIR = 26,      // P DATA\KOVPHONE.DIR
  ULPATH_NAMELIST = 27,      // P DATA\KOVNAME.LST
  ULPATH_GROUPLIST = 28,     // P DATA\KOVGROUP.LST
  ULPATH_DATAUNIQUE = 30,    // P DATA\"C" + 7 digits
  ULPATH_SENDREQUEST = 31,   // "S" + 7 digits (no folder)
  ULPATH_RECVREQUEST = 32,   // "R" + 7 digits (no folder)
  ULPATH_RECVLOG = 33,       // P RECEIVE\KOVRECV.LOG
  ULPATH_QUEUE2 = 34,        // as ULPATH_QUEUE
  ULPATH_USERLOG2 = 35,      // as ULPATH_USERLOG
  ULPATH_RECVLOG2 = 36,      // as ULPATH_RECVLOG
  ULPATH_SENDSPOOL = 37,     // P SEND\KOVFAX.SPL
  ULPATH_SENDLOG = 38,       // P SEND\KOVFAX.LOG
  ULPATH_RECEIVE = 39,       // the folder P RECEIVE
  ULPATH_BASEDIR = 40,       // P, trimmed, with its backslash
  ULPATH_INI = 41,           // P DATA\<name>n.INI, the program's settings
  ULPATH_SEND = 42,          // the folder P SEND
  ULPATH_FILELIST = 43,      // P TEMP\KOVFILE.LST
  ULPATH_REPORTINI = 47,     // P DATA\REPORT.INI
  ULPATH_LOGO = 50,          // the folder P LOGO
  ULPATH_NETPATH = 53        // the network folder
};
// Paths. out holds UL_PATHSIZE bytes.
KOV_EXPORT ULERROR UL_setpathname(HULINFO ctx, const char* text, SHORT option);
KOV_EXPORT ULERROR UL_getpathname(HULINFO ctx, char* out, SHORT option);
KOV_EXPORT ULERROR UL_gettempfilename(HULINFO ctx, const char* counterfile, char* out,
                                      const char* prefix);
// A request name (R + 7 digits) that is in use: the request counter moves
// past it, so the names drawn next follow it.
KOV_EXPORT ULERROR UL_passrequestname(HULINFO ctx, const char* name);

// Page files: name + "." + three-digit page number.
KOV_EXPORT ULERROR UL_getpageext(HULINFO ctx, char* out, const char* name, SHORT page);
KOV_EXPORT ULERROR UL_getfilepages(HULINFO ctx, const char* name, SHORT* count);
KOV_EXPORT ULERROR UL_getfilesize(HULINFO ctx, const char* name, DWORD* size);

// Memory blocks: zero-filled; the handle is a 32-bit value, the pointer is
// obtained with UL_getpointer and released with UL_freepointer.
KOV_EXPORT ULERROR UL_malloc(HANDLE* handle, DWORD size, void** pointer);
KOV_EXPORT ULERROR UL_mallocmove(HANDLE* handle, DWORD size, void** pointer);
KOV_EXPORT ULERROR UL_realloc(DWORD size, HANDLE* handle);
KOV_EXPORT ULERROR UL_free(HANDLE handle);
KOV_EXPORT ULERROR UL_getpointer(HANDLE handle, void** pointer);
KOV_EXPORT ULERROR UL_freepointer(HANDLE handle);

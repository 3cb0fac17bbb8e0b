// KOVUL: settings by key number (INIKEYID, names in KOVUL's string table),
// the buffered text-line reader with text pages and turned pages, and the
// small KEY=value parameter files.
#pragma once

#include "ul_context.h"

typedef WORD INIKEYID;

#define ULERR_NOKEY 13914          // key missing in the INI file
#define ULERR_PARMNOFILE 13871
#define ULERR_PARMNOSECTION 13872
#define ULERR_PARMBADSECTION 13873
#define ULERR_PARMNOEQUAL 13831
#define ULERR_PARMNOKEY 13832
#define ULERR_PARMWRITEKEY 13833
#define ULERR_PARMSAVE 13821

// Values are read with room for 80 characters: value buffers hold 80 bytes.
#define UL_INIVALUESIZE 80

KOV_EXPORT ULERROR UL_getiniparm(HULINFO ctx, const char* section, INIKEYID key, char* value);
// key 0 removes the whole section.
KOV_EXPORT ULERROR UL_saveiniparm(HULINFO ctx, const char* section, INIKEYID key,
                                  const char* value);
KOV_EXPORT ULERROR UL_getiniparmwhich(HULINFO ctx, const char* section, INIKEYID key,
                                      SHORT number, char* value);
KOV_EXPORT ULERROR UL_saveiniparmwhich(HULINFO ctx, const char* section, INIKEYID key,
                                       SHORT number, const char* value);
KOV_EXPORT ULERROR UL_globalgetiniparm(HULINFO ctx, const char* section, const char* key,
                                       char* value);
KOV_EXPORT ULERROR UL_globalsaveiniparm(HULINFO ctx, const char* section, const char* key,
                                        const char* value);

// Buffered reader of text files (owned by the caller).
typedef struct ULREADLINE {
  HANDLE file;
  char* buffer;
  HANDLE bufhandle;
  SHORT pos;     // next byte in the buffer
  SHORT count;   // bytes in the buffer
  SHORT size;    // 4096
} ULREADLINE;

// Status of a line: 0 a line, 1 the line ends a page, 2 end of text.
#define UL_LINE 0
#define UL_LINEPAGE 1
#define UL_LINEEND 2

KOV_EXPORT ULERROR UL_openreadline(HULINFO ctx, ULREADLINE* rl, const char* name);
KOV_EXPORT ULERROR UL_closereadline(HULINFO ctx, ULREADLINE* rl);
KOV_EXPORT ULERROR UL_readchar(HULINFO ctx, ULREADLINE* rl, char* c, SHORT* end);
// buffer holds width + 1 bytes.
KOV_EXPORT ULERROR UL_readline(HULINFO ctx, ULREADLINE* rl, char* buffer, SHORT width,
                               SHORT* status, SHORT* length);
KOV_EXPORT ULERROR UL_readlinenotab(HULINFO ctx, ULREADLINE* rl, char* buffer, SHORT width,
                                    SHORT* status, SHORT* length);
// block holds width x lines bytes (rows of width characters, no zeros).
KOV_EXPORT ULERROR UL_loadtextpage(HULINFO ctx, ULREADLINE* rl, SHORT width, SHORT lines,
                                   char* block, SHORT* count, SHORT* status);
// block holds width rows of lines characters; line i is column lines - 1 - i.
KOV_EXPORT ULERROR UL_loadrotatetextpage(HULINFO ctx, ULREADLINE* rl, SHORT width, SHORT lines,
                                         char* block, SHORT* count, SHORT* status);

// KEY=value parameter file held in memory (owned by the caller).
#define UL_PARMLINES 50
typedef struct PARMFILE {
  char file[80];
  char section[80];
  char library[80];     // string library with the key names
  SHORT capacity;       // 50
  SHORT count;          // lines held
  char (*lines)[80];    // capacity lines of 80 characters
  HANDLE bufhandle;
} PARMFILE;

KOV_EXPORT ULERROR UL_parmopen(HULINFO ctx, PARMFILE* pf, const char* file, const char* section,
                               const char* library);
// value holds 80 bytes.
KOV_EXPORT ULERROR UL_parmread(HULINFO ctx, PARMFILE* pf, INIKEYID key, char* value);
KOV_EXPORT ULERROR UL_parmreadint(HULINFO ctx, PARMFILE* pf, INIKEYID key, LONG* value);
KOV_EXPORT ULERROR UL_parmwrite(HULINFO ctx, PARMFILE* pf, INIKEYID key, const char* value);
KOV_EXPORT ULERROR UL_parmsave(HULINFO ctx, PARMFILE* pf);
KOV_EXPORT ULERROR UL_parmclose(HULINFO ctx, PARMFILE* pf);

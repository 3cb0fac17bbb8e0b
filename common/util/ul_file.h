// KOVUL: time records (TMSTRUCT) and their locale texts, and the suite's one
// road to the file system: open/create with share modes and the sharing-
// violation retry, read/write/seek, copy, rename, directories, disk space,
// file times, the DOS-style find, text and path helpers, deferred deletion.
#pragma once

#include "ul_context.h"

// A point in local time, or a span for UL_tmaddtm.
typedef struct TMSTRUCT {
  SHORT year;    // in full, e.g. 1998
  SHORT month;   // 1-12
  SHORT day;     // 1-31
  SHORT hour;    // 0-23
  SHORT minute;  // 0-59
  SHORT second;  // 0-59
} TMSTRUCT;

// Open modes (low byte): 1 and 3 shared, 2 exclusive (3 reports other
// numbers than 1). UL_OPEN_READONLY with UL_openfile opens for reading only.
#define UL_OPEN_SHARED 1
#define UL_OPEN_EXCLUSIVE 2
#define UL_OPEN_SHARED3 3
#define UL_OPEN_READONLY 0x1000
// Create modes: below 256 create or truncate, 257 open or create.
#define UL_CREATE_NEW 1
#define UL_CREATE_KEEP 257

// Error numbers of the file and time functions.
#define ULERR_OPENMISSING3 801
#define ULERR_OPENMISSING 802
#define ULERR_OPENFAIL3 803
#define ULERR_OPENFAIL 804
#define ULERR_OPENREAD3 13180
#define ULERR_OPENREAD 13102       // "Cannot open file"
#define ULERR_CREATE3 13181
#define ULERR_CREATE 13103         // "Cannot create file"
#define ULERR_DISKSPACE 13076      // out of disk space
#define ULERR_BADDATE 13514        // "Incorrect date format"
#define ULERR_BADTIME 13516        // "Incorrect time format"
#define ULERR_NOTDIGITS 13547      // "Field must contain all digits"
#define ULERR_NOFILEINFO 13917     // "Cannot get file information"
#define ULERR_READ 13920           // "Error in reading file"
#define ULERR_WRITE 13921          // "Error in Writing File"
#define ULERR_SEEK 13914           // "- Cannot change file location"

// Time.
KOV_EXPORT ULERROR UL_tmgetstruct(TMSTRUCT* out);
// Texts hold 10 bytes each.
KOV_EXPORT ULERROR UL_tmgetintl(SHORT* dateorder, SHORT* hour24, char* datesep, char* timesep,
                                char* am, char* pm);
// date: 40 bytes, time: 20 bytes. mode 0: time with AM/PM, date + " " + time;
// 1: time with AM/PM, date alone; 2: neither.
KOV_EXPORT ULERROR UL_tmstructtoa(char* date, char* time, SHORT* afternoon, SHORT mode,
                                  const TMSTRUCT* tm);
KOV_EXPORT ULERROR UL_tmttoa(char* date, char* time, SHORT* afternoon, SHORT mode);
KOV_EXPORT ULERROR UL_tmstructto24(char* out, const TMSTRUCT* tm);
KOV_EXPORT ULERROR UL_tmstructto24simple(char* date, char* time, const TMSTRUCT* tm);
KOV_EXPORT ULERROR UL_tmatot(const char* date, const char* time, SHORT afternoon, TMSTRUCT* out);
KOV_EXPORT ULERROR UL_tmaddtm(TMSTRUCT* tm, const TMSTRUCT* span);
KOV_EXPORT ULERROR UL_tmtimeup(HULINFO ctx, SHORT* up, const TMSTRUCT* due);
KOV_EXPORT ULERROR UL_delay(HULINFO ctx, DWORD ms);
KOV_EXPORT ULERROR UL_sleep(HULINFO ctx, DWORD ms);

// Opening and closing.
KOV_EXPORT ULERROR UL_openfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file);
KOV_EXPORT ULERROR UL_openreadfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file);
KOV_EXPORT ULERROR UL_createfile(HULINFO ctx, const char* name, WORD mode, HANDLE* file);
KOV_EXPORT ULERROR UL_closefile(HULINFO ctx, HANDLE file);
KOV_EXPORT ULERROR UL_createfileifnotexist(HULINFO ctx, const char* name);

// Reading, writing, positioning. Counts are 16-bit.
KOV_EXPORT ULERROR UL_readdata(HULINFO ctx, HANDLE file, void* buffer, WORD count);
KOV_EXPORT ULERROR UL_writedata(HULINFO ctx, HANDLE file, const void* data, WORD count);
KOV_EXPORT WORD UL_read(HANDLE file, void* buffer, WORD count);
KOV_EXPORT int UL_write(HANDLE file, const void* data, WORD count);  // -1 on failure
KOV_EXPORT ULERROR UL_writeline(HULINFO ctx, HANDLE file, const char* text);
KOV_EXPORT ULERROR UL_getline(HULINFO ctx, char* buffer, SHORT size, HANDLE file);
// origin 1 start, 2 current, 3 end.
KOV_EXPORT ULERROR UL_changefilepos(HULINFO ctx, HANDLE file, LONG offset, SHORT origin,
                                    LONG* position);
// origin 0 start, 1 current, 2 end; new position or -1.
KOV_EXPORT LONG UL_lseek(HANDLE file, LONG offset, int origin);
KOV_EXPORT ULERROR UL_chsize(HULINFO ctx, HANDLE file, LONG size);
KOV_EXPORT ULERROR UL_lockfile(HULINFO ctx, HANDLE file, LONG offset, LONG length);
KOV_EXPORT ULERROR UL_unlockfile(HULINFO ctx, HANDLE file, LONG offset, LONG length);
// Without a context: handle, or INVALID_HANDLE_VALUE (-1).
KOV_EXPORT HANDLE UL_cOpenFile(const char* name, WORD mode);
KOV_EXPORT HANDLE UL_cCreateFile(const char* name, WORD mode);
KOV_EXPORT int UL_cCloseFile(HANDLE file);

// Whole files and directories.
KOV_EXPORT ULERROR UL_checkfileexist(const char* name, SHORT* exists);
KOV_EXPORT ULERROR UL_copyfile(HULINFO ctx, const char* destination, const char* source);
// 0, or ULERR_SYSTEM when the file could not be moved (both files are kept).
KOV_EXPORT ULERROR UL_rename(const char* oldname, const char* newname);
// As UL_rename, but never over an existing file or folder: ULERR_SYSTEM
// when the new name is taken.
KOV_EXPORT ULERROR UL_movenew(const char* oldname, const char* newname);
KOV_EXPORT ULERROR UL_remove(const char* name);  // always 0 (a failure is traced)
KOV_EXPORT int UL_unlink(const char* name);      // 0 or -1
KOV_EXPORT ULERROR UL_checkdirectory(HULINFO ctx, const char* path, SHORT* isdir);
KOV_EXPORT int UL_mkdir(const char* path);       // 0 created, 1 failure
KOV_EXPORT int UL_rmdir(const char* path);       // 0
KOV_EXPORT ULERROR UL_checkdiskspace(HULINFO ctx, const char* path, DWORD bytes);
KOV_EXPORT ULERROR UL_GetFileAttrib(HULINFO ctx, const char* name, TMSTRUCT* lastwrite,
                                    DWORD* size);
KOV_EXPORT ULERROR UL_GetFileAttribByHandle(HULINFO ctx, HANDLE file, TMSTRUCT* lastwrite,
                                            DWORD* size);
// The record holds the last-write time in UTC.
KOV_EXPORT ULERROR UL_checkfilechange(HULINFO ctx, const char* name, TMSTRUCT* seen,
                                      SHORT* changed);

// DOS-style search for files (never directories). The name field holds the
// file's whole name.
typedef struct DOSFIND {
  DWORD size;
  char name[MAX_PATH];
  HANDLE search;
} DOSFIND;
// 0 a file was found, 1 none (the search is closed).
KOV_EXPORT int UL_dos_findfirst(const char* pattern, WORD attributes, DOSFIND* find);
KOV_EXPORT int UL_dos_findnext(DOSFIND* find);
// Height in the high 16 bits, width in the low 16 bits.
KOV_EXPORT DWORD UL_GetTextExtent(HDC dc, const char* text, int length);

// Text and paths. Path buffers hold UL_PATHSIZE bytes.
KOV_EXPORT ULERROR UL_stripstring(char* out, const char* in);
// A path as one word of the command line a program is started with: in
// double quotes when it holds a blank (an installation in C:\My Fax\), so the
// program started takes it whole. `out` holds `size` bytes (the path and
// three more); 13002 when the word does not fit.
KOV_EXPORT ULERROR UL_commandword(char* out, int size, const char* path);
KOV_EXPORT SHORT UL_strcmp(HULINFO ctx, const char* a, const char* b);
KOV_EXPORT void UL_strippath(char* path);
KOV_EXPORT void UL_addpath(char* path);
KOV_EXPORT void UL_separatepath(HULINFO ctx, char* path);
KOV_EXPORT void UL_stripextension(char* name);
KOV_EXPORT SHORT UL_isrelative(const char* path);
KOV_EXPORT ULERROR UL_makeabsolute(HULINFO ctx, char* path);
KOV_EXPORT ULERROR UL_makerelative(HULINFO ctx, char* path);
KOV_EXPORT ULERROR UL_separatefile(HULINFO ctx, char* whole, char* name, char* folder,
                                   const char* path, SHORT* flag);
KOV_EXPORT ULERROR UL_getfilenamefrompathname(HULINFO ctx, const char* path, char* out);
// Each field buffer holds UL_FIELDSIZE bytes; longer fields are cut.
#define UL_FIELDSIZE 81
KOV_EXPORT ULERROR UL_commaseparate(HULINFO ctx, const char* text, SHORT maxfields,
                                    char** fields, SHORT* count);

// Deferred deletion: 128-byte records (use count, name) in a list file.
KOV_EXPORT ULERROR UL_deletefilelistadd(HULINFO ctx, const char* listfile, const char* name,
                                        SHORT count);
KOV_EXPORT ULERROR UL_deletefilelistremove(HULINFO ctx, const char* listfile, const char* name);

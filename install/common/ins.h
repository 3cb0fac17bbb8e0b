// The utility layer that setup and the uninstaller share (they link nothing of
// the suite): the utility context, memory blocks, file creation and opening
// with the saved error, the trace line, strings of the program's resource
// library, the Windows version, blank trimming, window centring and the line
// primitive of the 3-D borders; and setup's line reader for its list files.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

namespace inst {

// Error numbers of the install programs.
constexpr WORD INSERR_CANCEL = 2100;
constexpr WORD INSERR_MODE = 2101;
constexpr WORD INSERR_MEMORY = 2102;
constexpr WORD INSERR_CREATE = 2103;
constexpr WORD INSERR_OPEN = 2104;
constexpr WORD INSERR_WRITE = 13921;
constexpr WORD INSERR_READ = 13920;
constexpr WORD INSERR_GENERAL = 13002;

// The fax print service that setup installs and the uninstaller removes.
constexpr const char* kServiceName = "Quorvane Comm. Fax Server";

// The utility context, held in a zero-filled fixed block of global memory;
// its handle is what every routine takes first.
struct InsInfo {
  SHORT debuglevel;     // 1 or more: trace lines drawn in the debug window
  WORD traceflag;       // nonzero: trace lines written to the debug file
  HANDLE debugfile;     // open debug file, or 0
  HANDLE tracefile2;    // a second trace file (closed at the end when open)
  HWND debugwnd;        // window the trace lines are drawn in
  HWND mainwnd;         // the program's main window (three window slots)
  HWND framewnd;
  HWND clientwnd;
  SHORT nextline;       // y of the last trace line drawn
  HINSTANCE reslib;     // resource library the strings come from
  WORD lasterror;       // last error saved by a file routine
  char lasterrordetail[80];
  char title[81];       // the edition's display title, for "@@"
};
using HINSINFO = HGLOBAL;

WORD INS_open(HINSINFO* ctx);
WORD INS_close(HINSINFO ctx);
// A locked view of the context (nullptr when it cannot be locked); release
// it with INS_freepointer.
InsInfo* INS_lock(HINSINFO ctx);

WORD INS_malloc(void** ptr, DWORD size, HGLOBAL* handle);
void INS_free(HGLOBAL handle);
WORD INS_getpointer(HGLOBAL handle, void** ptr);
void INS_freepointer(HGLOBAL handle);
WORD INS_checkfileexist(const char* name, WORD* flag);

// Files: mode 1 or 3 shared, 2 exclusive; 256 and above opens an existing file
// (low 8 bits as its mode) and creates a missing one; bit 0x1000 of an open's
// mode opens for reading only.
WORD UL_createfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file);
WORD UL_openfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file);
WORD UL_openreadfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file);
WORD UL_writedata(HINSINFO ctx, HANDLE file, const void* data, DWORD count);

WORD INS_errsavemsg(HINSINFO ctx, WORD error, const char* detail);
WORD INS_errdebug(HINSINFO ctx, const char* text);
// Traces "<what><number>" (the trace routines' "text=" and a value).
WORD INS_errdebugint(HINSINFO ctx, const char* what, long value);
WORD INS_errdebugstring(HINSINFO ctx, const char* what, const char* value);
WORD INS_writeline(HINSINFO ctx, HANDLE file, const char* text);
WORD INS_loadmessage(HINSINFO ctx, std::string* out, const char* library, WORD id);
WORD INS_messagebox(const char* caption, const char* text);
WORD INS_winversion(HINSINFO ctx, WORD* version);
WORD INS_stripstring(std::string* out, const std::string& in);
WORD INS_centerwindow(HINSINFO ctx, HWND window);
void INS_drawhiliterect(HWND window, HDC dc, RECT r, SHORT n, HPEN first, HPEN second);

// Dispatches one waiting window message of the thread, if any.
void INS_keyabortstep();

// The error text of setup's failure dialogs: the resource library's text of
// the number (none: "Unknown Error"), followed directly by the file name saved
// with it when it is the last error a file routine saved.
std::string INS_errortext(HINSINFO ctx, WORD error);

// A Windows path as a user finds it: the name and, when it lies in the
// installation root, the host file it means ("C:\WINDOWS\X.DLL (<root>/c/WINDOWS/X.DLL)").
std::string INS_pathwords(const std::string& win);
// A path as one word of a command line a program is started with, or as one
// argument of a Program Manager command: in double quotes when it holds a
// blank (a folder such as C:\My Fax\) or one of the commands' signs ,()[].
std::string INS_quoted(const std::string& path);
// A whole file (at most 64 MB) into *out: false when it cannot be read.
bool INS_readwhole(const std::string& name, std::string* out);
// A file written anew with `text`, whole or not at all (a full drive leaves
// it as it was): 0, or the error of the create or the write.
WORD INS_writewhole(HINSINFO ctx, const std::string& name, const std::string& text);

// A text of the program's resource library: the loaded one's, else
// `library`'s found by its name (the program's own folder, then the Windows
// folder); empty when neither has it (*found tells whether the library was
// found at all).
std::string INS_librarytext(HINSINFO ctx, const char* library, WORD id, bool* found = nullptr);
// The words of an error: its text (INS_librarytext; "Unknown Error" when
// there is none, saying so when the library was found nowhere), followed
// directly by the file name saved with it when it is the last error a file
// routine saved.
std::string INS_errorwords(HINSINFO ctx, const char* library, WORD error);
// An error the program ends with, in words on standard error (its box is
// seen by no one when the program runs without a screen): "<program>:
// <number> <words>", then, when known, "<program>: looked for <what>" and
// "<program>: <why>" (what to do about it).
void INS_tellerror(HINSINFO ctx, const char* program, const char* library, WORD error, const std::string& lookedfor,
                   const std::string& why = "");
// The same in the text of its box: "<number> - <words>", then "Looked for
// <what>." and the why, each a paragraph of its own.
std::string INS_errorbox(HINSINFO ctx, const char* library, WORD error, const std::string& lookedfor,
                         const std::string& why = "");

// Whether a running program holds something of the installation at `path`
// (its own program file lies there, or it has a file there open that cannot
// be deleted while so), before either install program changes anything:
// true with the file, the program and what to do in *why ("... then " +
// `again`). The program `passover` (a Windows name; empty: none) is not
// counted: the caller stops it itself. A folder held open is no hindrance.
// A link in the tree is not followed (what is removed goes as the link);
// but a folder of `written` (names in the installation) that the caller
// writes into, and that a link leads elsewhere, is looked at as well.
bool INS_findinuse(HINSINFO ctx, const std::string& path, const std::string& passover, const std::string& again,
                   std::string* why, const std::vector<std::string>& written = {});

// Where the next trace line goes in a client area from top to bottom:
// returns the y to draw at; *scroll tells that the area scrolls up 20 first.
SHORT INS_traceline_y(SHORT* next, LONG top, LONG bottom, bool* scroll);
// The centred place of a w x h window: over the parent's rectangle when given
// (each axis falling back to the screen by itself), kept on the screen.
POINT INS_centerpoint(LONG w, LONG h, const RECT* parent, LONG sw, LONG sh);
// The lines of a 3-D border: from (x1, y1) to (x2, y2), end point excluded;
// `second` for those drawn in the second pen.
struct HiliteLine {
  LONG x1, y1, x2, y2;
  bool second;
};
std::vector<HiliteLine> INS_hilitelines(RECT r, SHORT n, bool second_pen);

// Setup's line reader for its list files: 4096-byte buffer, lines without
// CR LF, at most `max` characters each (the rest of a longer line is dropped).
class LineReader {
 public:
  ~LineReader() { close(); }
  WORD open(HINSINFO ctx, const char* name);
  // One line into *line; *got tells that one was read, *end the end of file.
  WORD next(std::string* line, size_t max, bool* got, bool* end);
  void close();

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  char buf_[4096];
  DWORD len_ = 0, pos_ = 0;
  bool eof_ = false;
  bool fill();
};

}  // namespace inst

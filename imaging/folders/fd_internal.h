// KOVFD inside: the shared block's byte positions, the state each process
// keeps, the list of the folder and the entry points of the display and print
// library, which KOVFD finds when that library is there.
#pragma once

#include "kovfd.h"
#include "kovut.h"
#include "pr_print.h"

#include <set>
#include <string>
#include <vector>

namespace fd {

// FDSHARE: the shared folder block, the named mapping "FDmemfilemap" of
// FD_SHARESIZE bytes that the first process to load the library creates
// (zero-filled) and the others open; its byte positions.
struct FDSHARE {
  static constexpr const char* kMapName = "FDmemfilemap";
  static constexpr size_t kListAt = 0;         // UTLIST, 24 bytes
  static constexpr size_t kHeaderAt = 24;      // folder header, 98 bytes
  static constexpr size_t kCurrentAt = 122;    // current-document block, 88 bytes
  static constexpr size_t kLastCmdAt = 210;    // command of the last failure above 10
  static constexpr size_t kLastErrAt = 212;    // its error
  static constexpr size_t kNamedAt = 214;      // parameter 1000
  static constexpr size_t kParm1001At = 216;
  static constexpr size_t kSlotsAt = 218;      // error slots of commands 0-10
  static constexpr size_t kCurrentSize = 88;
};

// The shared block of this process (mapped on first use), or null when it
// cannot be mapped.
BYTE* share();
WORD get16(const BYTE* p);
void put16(BYTE* p, WORD v);
DWORD get32(const BYTE* p);
void put32(BYTE* p, DWORD v);
void copytext(char* out, size_t size, const char* in);

// The folder's list. Its items are memory blocks of the process that built
// it; another process finds the head changed behind its back and gets null,
// so it never follows links that are not its own.
UTLIST* list();
// Records the head as this process left it; called after every own change.
void own_list();
// The header and the current-document block.
void read_header(FLDHEADER* h);
void write_header(const FLDHEADER* h);
void read_current(FDCURRENT* c);
// Rewrites the current-document block from the list.
void update_current(HULINFO ctx);

// Entries of the list.
bool entry_at(HULINFO ctx, SHORT position, FDENTRY* e);    // 1-based; the cursor moves there
bool current_entry(HULINFO ctx, FDENTRY* e);
ULERROR update_entry(HULINFO ctx, const FDENTRY* e);       // the current item
std::vector<FDENTRY> entries(HULINFO ctx);                 // in list order; the cursor is kept
ULERROR append_entry(HULINFO ctx, UTLIST* to, const FDENTRY* e);
SHORT position();                                          // 1-based current, 0 none

// Library state of this process.
struct State {
  SHORT trace = 0;
  bool modified = false;
  bool imported = false;
};
State& state();
void trace(HULINFO ctx, const char* text);                 // level > 1
void tracei(HULINFO ctx, const char* label, LONG value);  // level > 1
void traces(HULINFO ctx, const char* label, const char* text);

// Context helpers.
HWND main_window(HULINFO ctx);
HWND owner(HULINFO ctx);          // last active popup of the main window
HINSTANCE language(HULINFO ctx);
std::string lang_text(HULINFO ctx, UINT id);
bool window_ok(HWND w);
SHORT named_mode();
// Question in a box of the language text id; the box's result.
int ask(HULINFO ctx, UINT id, UINT style, const char* arg = nullptr);
std::string data_folder(HULINFO ctx);

// Entry points of KOVLIB1 (display and printing) found by name; null when
// that library or the function is not there.
struct Links {
  ULERROR (*dispfile)(HULINFO, const char*, const char*, HWND) = nullptr;
  ULERROR (*refresh)(HULINFO, SHORT, HWND) = nullptr;
  ULERROR (*clearwindow)(HULINFO, HWND) = nullptr;
  ULERROR (*setcaption)(HULINFO, const char*, HWND) = nullptr;
  ULERROR (*changedisplay)(HULINFO, SHORT, SHORT, SHORT, HWND) = nullptr;
  ULERROR (*getdpinfo)(HWND, void**, HANDLE*) = nullptr;
  ULERROR (*unlockdpinfo)(HWND) = nullptr;
  ULERROR (*propen)(HULINFO) = nullptr;
  ULERROR (*startjob)(HULINFO, HDC*, const char*) = nullptr;
  ULERROR (*endjob)(HULINFO, HDC) = nullptr;
  ULERROR (*imagefile)(HULINFO, HDC, const char*, SHORT, HWND) = nullptr;
  ULERROR (*textfile)(HULINFO, HDC, const char*, SHORT, HWND) = nullptr;
  ULERROR (*dosname)(HULINFO, const char*, SHORT, HWND) = nullptr;
  ULERROR (*question2)(HULINFO, PRREQUEST*, SHORT*) = nullptr;
  ULERROR (*checkactiveprinter)(HULINFO, SHORT*) = nullptr;
  ULERROR (*savefile)(HULINFO, const char*, const char*) = nullptr;
};
const Links& links();
// The viewer's display mode (0 when it has no display).
SHORT display_mode(HWND viewer);
bool printer_active(HULINFO ctx);

// Shared by the folder window and Save Folder.
ULERROR offer_save(HULINFO ctx, HWND viewer);
ULERROR clear_list(HULINFO ctx);

// The files that queue records not yet done still need: their job files and
// the page files (whole page sets) those name. TEMP is shared by the folder
// and the queue, so nothing there is deleted while a job needs it.
class JobFiles {
 public:
  explicit JobFiles(HULINFO ctx);
  // name: an absolute name (any case).
  bool holds(const std::string& name) const;

 private:
  void add(HULINFO ctx, const char* name);
  std::set<std::string> files_;  // upper-case absolute names
  std::set<std::string> sets_;   // page sets: names without the page number
};
// Deletes a file the folder owns unless a job still needs it.
void remove_own_copy(HULINFO ctx, const JobFiles& jobs, const char* name);

}  // namespace fd

// Tests put their own display and print entry points in place (null: look
// them up again).
KOV_EXPORT void FD_testlinks(const fd::Links* links);

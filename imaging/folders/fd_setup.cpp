// KOVFD: the library's state and helpers, the display and print entry
// points it finds in KOVLIB1, setup, parameters, the error words of the
// commands and the usage counters kept by KOVBD.
#include "fd_internal.h"

#include "kovbd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fd {
namespace {

// Ties the folder library to its surroundings. Display and print calls are looked up in KOVLIB1 at
// run time and reached through links(), unless a test table has been set. Parameters, command
// errors and the current-document copy live in the shared block from share(), so the exports that
// use them check for a missing block or fall back to zeros. FD_open puts a small block in handle
// slot 10 and FD_close takes it out again. The usage counters go through KOVBD instead.
constexpr WORD kCounterItem = 5231;  // KOVBD items 5231-5240, key 1
constexpr SHORT kSlotCount = 11;     // error slots of commands 0-10

// Holds the caller's pointer, not a copy, so the table must outlive its use; null brings back the
// entry points found in KOVLIB1.
const Links* g_testlinks = nullptr;

template <typename F>
void find(HMODULE lib, F& out, const char* name) {
  // A name the library does not export gives a null pointer, which is why display_mode and
  // printer_active test theirs before calling.
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

Links load_links() {
  Links l;
  // The library is not freed here, because the pointers in the table are valid only while it stays
  // loaded.
  HMODULE lib = LoadLibrary("KOVLIB1.DLL");
  if (!lib) return l;
  find(lib, l.dispfile, "DP_dispfile");
  find(lib, l.refresh, "DP_refresh");
  find(lib, l.clearwindow, "DP_clearwindow");
  find(lib, l.setcaption, "DP_setcaption");
  find(lib, l.changedisplay, "DP_changedisplay");
  find(lib, l.getdpinfo, "DP_getdpinfo");
  find(lib, l.unlockdpinfo, "DP_unlockdpinfo");
  find(lib, l.propen, "PR_open");
  find(lib, l.startjob, "PR_startjob");
  find(lib, l.endjob, "PR_endjob");
  find(lib, l.imagefile, "PR_imagefile");
  find(lib, l.textfile, "PR_textfile");
  find(lib, l.dosname, "PR_dosname");
  find(lib, l.question2, "PR_question2");
  find(lib, l.checkactiveprinter, "PR_checkactiveprinter");
  find(lib, l.savefile, "FI_savefile");
  return l;
}

}  // namespace

const Links& links() {
  // The lookup runs once, on the first call, and its result is kept for the process, even when the
  // library was not found.
  static const Links found = load_links();
  return g_testlinks ? *g_testlinks : found;
}

State& state() {
  static State s;
  return s;
}

void trace(HULINFO ctx, const char* text) {
  // Levels 0 and 1 are silent. The level is the copy FD_adjustparm took, so a changed setting
  // shows only after that call.
  if (state().trace > 1) UL_errdebug(ctx, text);
}
void tracei(HULINFO ctx, const char* label, LONG value) {
  if (state().trace > 1) UL_errdebuglong(ctx, label, value);
}
void traces(HULINFO ctx, const char* label, const char* text) {
  if (state().trace > 1) UL_errdebugstring(ctx, label, text ? text : "");
}

HWND main_window(HULINFO ctx) {
  DWORD w = 0;
  UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  return static_cast<HWND>(w);
}

HWND owner(HULINFO ctx) {
  HWND m = main_window(ctx);
  // A popup that is already open must own the next message box, or the box would belong to the
  // window beneath it.
  return m && IsWindow(m) ? GetLastActivePopup(m) : 0;
}

HINSTANCE language(HULINFO ctx) {
  DWORD inst = 0;
  UL_getparm(ctx, ULPARM_LANGINST, &inst);
  return static_cast<HINSTANCE>(inst);
}

std::string lang_text(HULINFO ctx, UINT id) {
  char text[256] = "";
  HINSTANCE lang = language(ctx);
  if (lang) LoadString(lang, id, text, sizeof text);
  return text;
}

bool window_ok(HWND w) { return w && IsWindow(w); }

SHORT named_mode() {
  const BYTE* s = share();
  return s ? static_cast<SHORT>(get16(s + FDSHARE::kNamedAt)) : 0;
}

int ask(HULINFO ctx, UINT id, UINT style, const char* arg) {
  std::string text = lang_text(ctx, id);
  // Without an argument the text is shown as it stands, so a percent sign in it is not read as a
  // format.
  if (arg) {
    char buf[512];
    std::snprintf(buf, sizeof buf, text.c_str(), arg);  // the language texts hold at most one %s
    text = buf;
  }
  char caption[UL_PATHSIZE] = "";
  UL_getpathname(ctx, caption, ULPATH_MODULE);
  return MessageBoxA(owner(ctx), text.c_str(), caption, style);
}

std::string data_folder(HULINFO ctx) {
  char data[UL_PATHSIZE] = "";
  UL_getpathname(ctx, data, ULPATH_DATA);
  return data;
}

SHORT display_mode(HWND viewer) {
  const Links& l = links();
  if (!l.getdpinfo || !window_ok(viewer)) return 0;
  void* info = nullptr;
  HANDLE h = 0;
  if (l.getdpinfo(viewer, &info, &h) != 0 || !info) return 0;
  // displaymode is the 25th 16-bit field of the display state.
  SHORT mode = static_cast<SHORT>(get16(static_cast<const BYTE*>(info) + 48));
  // The mode is copied out before the unlock, because the pointer into the display state is not to
  // be used after it.
  if (l.unlockdpinfo) l.unlockdpinfo(viewer);
  return mode;
}

bool printer_active(HULINFO ctx) {
  SHORT flag = 0;
  const Links& l = links();
  // A missing entry point or a failed query counts as no active printer.
  if (!l.checkactiveprinter || l.checkactiveprinter(ctx, &flag) != 0) return false;
  return flag != 0;
}

}  // namespace fd

using namespace fd;

KOV_EXPORT void FD_testlinks(const fd::Links* l) { g_testlinks = l; }

KOV_EXPORT ULERROR FD_open(HULINFO ctx) {
  if (!share()) return ULERR_SYSTEM;
  DWORD have = 0;
  UL_gethandle(ctx, &have, 10);
  // A filled slot means an earlier FD_open did the work, so a repeated call succeeds without a
  // second block.
  if (have) return 0;
  HANDLE block = 0;
  void* p = nullptr;
  ULERROR rc = UL_malloc(&block, 4, &p);
  if (rc) return rc;
  // The block holds where the current-document block lies; the address is
  // the shared block's, which is the same in every library of the process.
  put32(static_cast<BYTE*>(p), static_cast<DWORD>(FDSHARE::kCurrentAt));
  // The handle is still needed after this: it goes into slot 10, from where FD_close frees it.
  UL_freepointer(block);
  return UL_sethandle(ctx, block, 10);
}

KOV_EXPORT ULERROR FD_close(HULINFO ctx) {
  DWORD block = 0;
  UL_gethandle(ctx, &block, 10);
  if (!block) return 0;
  UL_free(static_cast<HANDLE>(block));
  // Emptying the slot makes a second FD_close harmless and lets a later FD_open allocate again.
  return UL_sethandle(ctx, 0, 10);
}

KOV_EXPORT ULERROR FD_adjustparm(HULINFO ctx) {
  SHORT level = 0;
  UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
  state().trace = level;
  return 0;
}

KOV_EXPORT ULERROR FD_def(HULINFO, LONG) { return 0; }

KOV_EXPORT ULERROR FD_setparm(HULINFO, SHORT number, const char* text) {
  BYTE* s = share();
  if (!s) return ULERR_SYSTEM;
  // Null or non-numeric text gives 0, and just the low 16 bits are kept: "70000" is stored as
  // 4464, while "-1" is stored as 65535 and read back by FD_getparm as -1.
  WORD v = static_cast<WORD>(std::atoi(text ? text : ""));
  if (number == 1000) put16(s + FDSHARE::kNamedAt, v);
  if (number == 1001) put16(s + FDSHARE::kParm1001At, v);
  return 0;
}

// An unknown number still returns 0 and leaves the output untouched, so the caller should set it
// beforehand.
KOV_EXPORT ULERROR FD_getparm(HULINFO, LONG, LONG, SHORT number, SHORT* value) {
  BYTE* s = share();
  if (!s || !value) return ULERR_SYSTEM;
  if (number == 1000) *value = static_cast<SHORT>(get16(s + FDSHARE::kNamedAt));
  if (number == 1001) *value = static_cast<SHORT>(get16(s + FDSHARE::kParm1001At));
  return 0;
}

KOV_EXPORT ULERROR FD_seterror(HULINFO ctx, SHORT command, ULERROR error) {
  BYTE* s = share();
  if (!s) return ULERR_SYSTEM;
  UL_errdebuglong(ctx, "FD_seterror id=", command);
  UL_errdebuglong(ctx, " error code=", error);
  // Commands 0-10 have a word each, command 3 at byte 6 of the slots. The others share one command
  // and error pair, where the latest call replaces the one before.
  if (command >= 0 && command < kSlotCount) {
    put16(s + FDSHARE::kSlotsAt + 2 * static_cast<size_t>(command), error);
  } else {
    put16(s + FDSHARE::kLastCmdAt, static_cast<WORD>(command));
    put16(s + FDSHARE::kLastErrAt, error);
  }
  return 0;
}

KOV_EXPORT ULERROR FD_geterror(HULINFO, SHORT command) {
  BYTE* s = share();
  if (!s) return 0;
  if (command >= 0 && command < kSlotCount) {
    BYTE* slot = s + FDSHARE::kSlotsAt + 2 * static_cast<size_t>(command);
    ULERROR e = get16(slot);
    // Reading uses the error up: a second query for the same command gets 0.
    put16(slot, 0);
    return e;
  }
  if (command < 0 || static_cast<SHORT>(get16(s + FDSHARE::kLastCmdAt)) != command) return 0;
  // Zero marks the pair as read. It cannot match a later query, since command 0 is answered from
  // its own slot above.
  put16(s + FDSHARE::kLastCmdAt, 0);
  return get16(s + FDSHARE::kLastErrAt);
}

// The type behind the pointer depends on the question: 80 characters for 5, one SHORT for the
// other valid numbers. The answer comes from the current-document copy, so it also works in a
// process to which list() refuses the list itself.
KOV_EXPORT ULERROR FD_queryfolder(HULINFO, SHORT what, void* out) {
  if (!out) return ULERR_OPTION;
  FDCURRENT c;
  read_current(&c);
  SHORT* v = static_cast<SHORT*>(out);
  switch (what) {
    case 1: *v = c.count; return 0;
    case 3: *v = c.position; return 0;
    case 4: *v = static_cast<SHORT>(c.flags); return 0;
    case 5: copytext(static_cast<char*>(out), 80, c.name); return 0;
    case 6: *v = c.kind; return 0;
    default: return ULERR_OPTION;
  }
}

KOV_EXPORT ULERROR FD_getdoccount(HULINFO ctx, SHORT* count) { return FD_queryfolder(ctx, 1, count); }
KOV_EXPORT ULERROR FD_getname(HULINFO ctx, char* name) { return FD_queryfolder(ctx, 5, name); }

KOV_EXPORT ULERROR FD_setflags(HULINFO ctx, SHORT n, SHORT mode) {
  if (n < 0 || n > 9) return ULERR_OPTION;
  WORD item = static_cast<WORD>(kCounterItem + n);
  WORD value = 0;
  ULERROR rc = BD_readitem(ctx, item, 1, &value);
  if (rc) return rc;
  // Counting down stops at 0, where the unsigned word would otherwise wrap to 65535. Modes 0 and 1
  // are steps, so a counter is set directly with other values: mode 5 stores 5.
  if (mode == 0) value = value > 0 ? static_cast<WORD>(value - 1) : 0;
  else if (mode == 1) value = static_cast<WORD>(value + 1);
  else value = static_cast<WORD>(mode);
  return BD_writeitem(ctx, item, 1, &value);
}

KOV_EXPORT ULERROR FD_readflags(HULINFO ctx, LONG, SHORT n, SHORT* value) {
  if (n < 0 || n > 9 || !value) return ULERR_OPTION;
  WORD v = 0;
  ULERROR rc = BD_readitem(ctx, static_cast<WORD>(kCounterItem + n), 1, &v);
  *value = static_cast<SHORT>(v);
  return rc;
}

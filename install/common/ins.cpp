// The install programs' own utility layer (see ins.h).
#include "ins.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace inst {

namespace {

// Locks the context for the length of one routine.
class Locked {
 public:
  // A null handle or a failed lock leaves p_ null, so test the object before using the arrow. The
  // destructor unlocks on each way out of the routine.
  explicit Locked(HINSINFO h) : h_(h), p_(h ? static_cast<InsInfo*>(GlobalLock(h)) : nullptr) {}
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  InsInfo* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HINSINFO h_;
  InsInfo* p_;
};

// Cuts to size - 1 characters and ends with a zero: a 16-byte buffer takes at most 15. The size
// must be at least 1, or the subtraction wraps.
void copy_cut(char* out, size_t size, const std::string& s) {
  size_t n = std::min(s.size(), size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

// Traces a file routine's failure and saves it with the file name.
WORD file_failure(HINSINFO ctx, const char* routine, WORD err, const char* name) {
  // Hands err back unchanged, so that a caller can trace, save and return in one statement.
  char line[200];
  std::snprintf(line, sizeof line, "%s error=%u file=%s", routine, unsigned(err), name ? name : "");
  INS_errdebug(ctx, line);
  INS_errsavemsg(ctx, err, name);
  return err;
}

}  // namespace

WORD INS_open(HINSINFO* ctx) {
  *ctx = 0;
  HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(InsInfo));
  if (!h) return INSERR_MEMORY;
  // Zero-filled: debug level 0, trace flag 0, no files, no windows.
  *ctx = h;
  return 0;
}

WORD INS_close(HINSINFO ctx) {
  // Closing a null context is allowed and does nothing. The trace files belong to the context and
  // are closed with it; 0 means not open, as INS_open left them.
  if (!ctx) return 0;
  InsInfo* p = static_cast<InsInfo*>(GlobalLock(ctx));
  if (!p) {
    GlobalFree(ctx);
    return INSERR_MEMORY;
  }
  if (p->debugfile) CloseHandle(p->debugfile);
  if (p->tracefile2) CloseHandle(p->tracefile2);
  p->debugfile = p->tracefile2 = 0;
  GlobalUnlock(ctx);
  GlobalFree(ctx);
  return 0;
}

// Each successful call adds a lock that the caller has to release with GlobalUnlock.
InsInfo* INS_lock(HINSINFO ctx) { return ctx ? static_cast<InsInfo*>(GlobalLock(ctx)) : nullptr; }

// Gives zero-filled memory as a locked pointer plus its handle. The caller keeps the handle, since
// INS_free takes that and not the pointer; on failure both come back null.
WORD INS_malloc(void** ptr, DWORD size, HGLOBAL* handle) {
  *ptr = nullptr;
  *handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!*handle) return INSERR_MEMORY;
  *ptr = GlobalLock(*handle);
  if (!*ptr) {
    GlobalFree(*handle);
    *handle = 0;
    return INSERR_MEMORY;
  }
  return 0;
}

void INS_free(HGLOBAL handle) {
  if (!handle) return;
  // Undoes the lock that INS_malloc took.
  GlobalUnlock(handle);
  GlobalFree(handle);
}

// Takes a further lock on the block; INS_freepointer gives it back without freeing the memory.
WORD INS_getpointer(HGLOBAL handle, void** ptr) {
  *ptr = handle ? GlobalLock(handle) : nullptr;
  return *ptr ? 0 : INSERR_MEMORY;
}

void INS_freepointer(HGLOBAL handle) {
  if (handle) GlobalUnlock(handle);
}

// Tests by opening for reading, so a file that is there but cannot be opened also gives flag 0.
// The return value is 0 either way; the answer is in the flag.
WORD INS_checkfileexist(const char* name, WORD* flag) {
  HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, 0);
  *flag = h != INVALID_HANDLE_VALUE ? 1 : 0;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return 0;
}

WORD UL_openfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file) {
  *file = INVALID_HANDLE_VALUE;
  // The low byte is the mode proper and must be 1 or 3; bit 0x1000 asks for read-only access. So
  // 0x1001 opens for reading, and 1 for reading and writing.
  WORD low = mode & 0xFF;
  if (low != 1 && low != 3) {
    char caption[16];
    std::snprintf(caption, sizeof caption, "%u", unsigned(mode));
    MessageBoxA(0, name, caption, MB_OK);
    return file_failure(ctx, "UL_openfile", INSERR_MODE, name);
  }
  DWORD access = (mode & 0x1000) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFile(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return file_failure(ctx, "UL_openfile", INSERR_OPEN, name);
  *file = h;
  return 0;
}

WORD UL_createfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file) {
  *file = INVALID_HANDLE_VALUE;
  WORD low = mode & 0xFF;
  // From 256 up, an existing file is opened with its contents kept instead of being emptied. Only
  // the low byte is passed on, so 0x101 opens it as mode 1, for reading and writing. When there is
  // no such file, creation goes on below.
  if (mode >= 256) {
    WORD exists = 0;
    INS_checkfileexist(name, &exists);
    if (exists) {
      WORD err = UL_openfile(ctx, name, low, file);
      if (err) return file_failure(ctx, "UL_createfile", err, name);
      return 0;
    }
  }
  DWORD share;
  if (low == 1 || low == 3) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (low == 2) {
    // Mode 2 shares with nobody: other opens fail until the handle is closed.
    share = 0;
  } else {
    return file_failure(ctx, "UL_createfile", INSERR_MODE, name);
  }
  HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return file_failure(ctx, "UL_createfile", INSERR_CREATE, name);
  *file = h;
  return 0;
}

WORD UL_openreadfile(HINSINFO ctx, const char* name, WORD mode, HANDLE* file) {
  *file = INVALID_HANDLE_VALUE;
  // Compares the whole mode, not its low byte, so flag bits that UL_openfile accepts are refused
  // here.
  if (mode != 1 && mode != 3) return file_failure(ctx, "UL_openreadfile", INSERR_MODE, name);
  HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return file_failure(ctx, "UL_openreadfile", INSERR_OPEN, name);
  *file = h;
  return 0;
}

WORD UL_writedata(HINSINFO ctx, HANDLE file, const void* data, DWORD count) {
  DWORD put = 0;
  // A short write counts as a failure too, as when the disk fills up. The error is traced but not
  // saved in the context, so the last saved error stays as it was.
  if (!WriteFile(file, data, count, &put, nullptr) || put != count) {
    INS_errdebug(ctx, "UL_writedata error=13921");
    return INSERR_WRITE;
  }
  return 0;
}

WORD INS_errsavemsg(HINSINFO ctx, WORD error, const char* detail) {
  Locked p(ctx);
  if (!p) return INSERR_MEMORY;
  p->lasterror = error;
  copy_cut(p->lasterrordetail, sizeof p->lasterrordetail, detail ? detail : "");
  return 0;
}

// Moves on by one 20-pixel line and returns the new position. With top 0 and bottom 200 the limit
// is 150: 140 advances to 160, and from 160 on the position stays and scroll is set. A position
// outside the window, as after a resize, starts again from the top.
SHORT INS_traceline_y(SHORT* next, LONG top, LONG bottom, bool* scroll) {
  *scroll = false;
  if (*next < top || *next > bottom) *next = SHORT(top);
  if (bottom - top - 50 > *next) {
    *next = SHORT(*next + 20);
  } else {
    *scroll = true;
  }
  return *next;
}

WORD INS_errdebug(HINSINFO ctx, const char* text) {
  // Tracing without a context is a quiet success, which lets the file routines run with ctx 0.
  if (!ctx) return 0;
  Locked p(ctx);
  if (!p) return INSERR_MEMORY;
  std::string whole = text ? text : "";
  std::string cut = whole.substr(0, 79);
  if (p->traceflag && p->debugfile) {
    // Context 0 is passed on purpose: with the real one, a failing write would trace its own
    // failure into the same file and call itself without end.
    WORD err = INS_writeline(0, p->debugfile, whole.c_str());
    if (err) return err;
  }
  if (p->debuglevel >= 1 && p->debugwnd && IsWindow(p->debugwnd)) {
    RECT rc;
    GetClientRect(p->debugwnd, &rc);
    bool scroll = false;
    SHORT next = p->nextline;
    SHORT y = INS_traceline_y(&next, rc.top, rc.bottom, &scroll);
    p->nextline = next;
    if (scroll) {
      // The 20 pixels match the line step of INS_traceline_y. UpdateWindow has the uncovered strip
      // painted at once, so that a later paint does not wipe the text drawn next.
      ScrollWindow(p->debugwnd, 0, -20, nullptr, nullptr);
      UpdateWindow(p->debugwnd);
    }
    HDC dc = GetDC(p->debugwnd);
    if (dc) {
      TextOutA(dc, 0, y, cut.c_str(), int(cut.size()));
      ReleaseDC(p->debugwnd, dc);
    }
  }
  return 0;
}

WORD INS_errdebugint(HINSINFO ctx, const char* what, long value) {
  char line[120];
  std::snprintf(line, sizeof line, "%s%ld", what, value);
  return INS_errdebug(ctx, line);
}

WORD INS_errdebugstring(HINSINFO ctx, const char* what, const char* value) {
  std::string line = std::string(what) + (value ? value : "");
  return INS_errdebug(ctx, line.c_str());
}

WORD INS_writeline(HINSINFO ctx, HANDLE file, const char* text) {
  WORD err = UL_writedata(ctx, file, text, DWORD(std::strlen(text)));
  // The line end is written only when the text went out whole.
  if (!err) err = UL_writedata(ctx, file, "\r\n", 2);
  return err;
}

WORD INS_loadmessage(HINSINFO ctx, std::string* out, const char* library, WORD id) {
  // Texts come from the context's own resource library only; naming another one is an error.
  // INS_librarytext is the routine that loads a library by name.
  if (library && *library) return INSERR_MEMORY;
  HINSTANCE lib = 0;
  std::string title;
  {
    // The title is copied inside this block, so the context is unlocked again before the text is
    // loaded.
    Locked p(ctx);
    if (!p) return INSERR_MEMORY;
    lib = p->reslib;
    title = p->title;
  }
  char buf[78] = {};
  int n = LoadString(lib, id, buf, sizeof buf);
  if (n <= 0) {
    INS_errdebugint(ctx, "n = ", 0);
    return INSERR_MEMORY;
  }
  std::string s(buf, size_t(n));
  // The first "@@" stands for the program title: with the title "Setup", "@@ is done" becomes
  // "Setup is done". Later ones stay as they are.
  size_t at = s.find("@@");
  if (at != std::string::npos) s = s.substr(0, at) + title + s.substr(at + 2);
  *out = s;
  return 0;
}

WORD INS_messagebox(const char* caption, const char* text) {
  MessageBoxA(0, text, caption, MB_OK);
  return 0;
}

WORD INS_winversion(HINSINFO ctx, WORD* version) {
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  GetVersionExA(&vi);
  // Gives 0 below major version 3, 2 on the NT platform and 1 on the others.
  if (vi.dwMajorVersion < 3) {
    *version = 0;
  } else if (vi.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    *version = 2;
  } else {
    *version = 1;
  }
  INS_errdebugint(ctx, "majorversion=", long(vi.dwMajorVersion));
  INS_errdebugint(ctx, "minorversion=", long(vi.dwMinorVersion));
  INS_errdebugint(ctx, "PlatformID=", long(vi.dwPlatformId));
  return 0;
}

WORD INS_stripstring(std::string* out, const std::string& in) {
  // The length is checked before trimming, so 80 characters are refused even if most are blanks,
  // and out is left alone. Only spaces are trimmed, not tabs; a string of spaces gives an empty
  // result and success.
  if (in.size() > 79) return INSERR_MEMORY;
  size_t b = in.find_first_not_of(' ');
  if (b == std::string::npos) {
    out->clear();
    return 0;
  }
  size_t e = in.find_last_not_of(' ');
  *out = in.substr(b, e - b + 1);
  return 0;
}

// Chooses the area for each axis on its own: the parent's extent if the window fits in it and its
// middle, measured from the parent's edge, is on the screen, else the whole screen. A 200 by 100
// window over a parent from (100,100) to (500,300) on a 640 by 480 screen lands at (200,150).
POINT INS_centerpoint(LONG w, LONG h, const RECT* parent, LONG sw, LONG sh) {
  RECT area{0, 0, sw, sh};
  if (parent) {
    LONG pw = parent->right - parent->left, ph = parent->bottom - parent->top;
    if (!(w > pw || parent->left + w / 2 > sw || parent->left + w / 2 < 0)) {
      area.left = parent->left;
      area.right = parent->right;
    }
    if (!(h > ph || parent->top + h / 2 > sh || parent->top + h / 2 < 0)) {
      area.top = parent->top;
      area.bottom = parent->bottom;
    }
  }
  POINT pt{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
  // Pushes a window that fits the screen, but would hang over an edge, back inside.
  if (pt.x < 0) pt.x = 0;
  if (pt.y < 0) pt.y = 0;
  if (pt.x + w > sw) pt.x = sw - w;
  if (pt.y + h > sh) pt.y = sh - h;
  return pt;
}

WORD INS_centerwindow(HINSINFO, HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return 0;
  LONG w = r.right - r.left, h = r.bottom - r.top;
  HWND parent = GetParent(window);
  RECT pr;
  // A hidden parent is ignored and the screen used instead. The order matters: pr is filled in
  // only when the last test is reached and succeeds.
  bool use = parent && IsWindowVisible(parent) && GetWindowRect(parent, &pr);
  POINT pt = INS_centerpoint(w, h, use ? &pr : nullptr, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  MoveWindow(window, pt.x, pt.y, w, h, TRUE);
  return 0;
}

// Works out the border without drawing it, n nested passes that each shrink the local copy of r by
// one pixel a side. A thickness reaching the height leaves just top and bottom lines, one reaching
// only the width just the sides. Bottom and right lines are marked for the second pen if there is
// one.
std::vector<HiliteLine> INS_hilitelines(RECT r, SHORT n, bool second_pen) {
  std::vector<HiliteLine> lines;
  if (n >= r.bottom - r.top) {
    for (int i = 0; i < n; ++i) {
      lines.push_back({r.left, r.top, r.right, r.top, false});
      lines.push_back({r.left, r.bottom, r.right, r.bottom, second_pen});
      ++r.top;
      --r.bottom;
    }
  } else if (n < r.right - r.left) {
    for (int i = 0; i < n; ++i) {
      lines.push_back({r.right - 1, r.top, r.left, r.top, false});
      lines.push_back({r.left, r.top, r.left, r.bottom, false});
      lines.push_back({r.left, r.bottom, r.right, r.bottom, second_pen});
      // LineTo leaves out its end point, so the line runs to top - 1 to include the pixel at top.
      lines.push_back({r.right, r.bottom, r.right, r.top - 1, second_pen});
      --r.right;
      ++r.top;
      ++r.left;
      --r.bottom;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      lines.push_back({r.left, r.top, r.left, r.bottom, false});
      lines.push_back({r.right, r.top, r.right, r.bottom, second_pen});
      ++r.left;
      --r.right;
    }
  }
  return lines;
}

void INS_drawhiliterect(HWND, HDC dc, RECT r, SHORT n, HPEN first, HPEN second) {
  int old_rop = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ old_pen = SelectObject(dc, first);
  // The first pen is the resting state: it is put back after each line drawn with the second.
  // Without a second pen no line is marked, and the first draws them all.
  for (const auto& l : INS_hilitelines(r, n, second != 0)) {
    if (l.second) SelectObject(dc, second);
    MoveToEx(dc, l.x1, l.y1, nullptr);
    LineTo(dc, l.x2, l.y2);
    if (l.second) SelectObject(dc, first);
  }
  // The old pen goes back in, so that the caller may delete its own pens afterwards.
  SelectObject(dc, old_pen);
  SetROP2(dc, old_rop);
}

void INS_keyabortstep() {
  MSG msg;
  // Handles at most one waiting message and returns at once when there is none, so a long job has
  // to call it again and again to stay responsive.
  if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

namespace {

// The file name saved with the error, when it is the last a file routine saved.
std::string with_detail(HINSINFO ctx, WORD error, std::string text) {
  Locked p(ctx);
  // The detail is added only when the saved error has the same number; otherwise it would name a
  // file from some other failure. No separator is put in, so the message text has to end in a way
  // that suits a name.
  if (p && p->lasterror == error && p->lasterrordetail[0]) text += p->lasterrordetail;
  return text;
}

}  // namespace

std::string INS_errortext(HINSINFO ctx, WORD error) {
  std::string text;
  if (INS_loadmessage(ctx, &text, "", error) != 0) text = "Unknown Error";
  return with_detail(ctx, error, text);
}

std::string INS_pathwords(const std::string& win) {
  const std::string host = kovplat::to_host_path(win);
  // The host path is added in brackets only when there is one and it differs from the Windows
  // path.
  return host.empty() || host == win ? win : win + " (" + host + ")";
}

bool INS_readwhole(const std::string& name, std::string* out) {
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(h, nullptr);
  // Files over 64 MB (67,108,864 bytes) are refused before any memory is taken.
  bool ok = size != INVALID_FILE_SIZE && size <= (64u << 20);
  if (ok) {
    out->resize(size);
    DWORD got = 0;
    // An empty file succeeds without a read; a read that gives fewer bytes than the size fails.
    ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(h);
  return ok;
}

WORD INS_writewhole(HINSINFO ctx, const std::string& name, const std::string& text) {
  // Written beside it, then put in its place: a drive that fills up on the
  // way leaves the file as it was.
  const std::string next = name + ".NEW";
  HANDLE out;
  // Mode 1 empties a .NEW file left over from an earlier run.
  WORD err = UL_createfile(ctx, next.c_str(), 1, &out);
  if (err) return err;
  err = UL_writedata(ctx, out, text.data(), DWORD(text.size()));
  // Closed before the move, since Windows does not rename a file held open without delete sharing.
  CloseHandle(out);
  if (!err && !MoveFileEx(next.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) err = INSERR_WRITE;
  if (err) DeleteFile(next.c_str());
  return err;
}

std::string INS_quoted(const std::string& path) {
  // Quotes only when one of these characters occurs: C:\A B gets quotes, C:\AB stays bare. Quotes
  // already in the path are not looked for.
  return path.find_first_of(" \t,()[]") == std::string::npos ? path : "\"" + path + "\"";
}

std::string INS_librarytext(HINSINFO ctx, const char* library, WORD id, bool* found) {
  std::string text;
  bool have = INS_loadmessage(ctx, &text, "", id) == 0, lib_found = true;
  if (!have) {
    // Before the program's library is loaded (or when it cannot be): the
    // library by its name, as the platform finds it.
    if (HINSTANCE lib = LoadLibrary(library)) {
      char buf[256] = {};
      have = LoadString(lib, id, buf, sizeof buf) > 0;
      // Copied into the string before FreeLibrary. Texts found this way keep any "@@", as only
      // INS_loadmessage puts in the title.
      if (have) text = buf;
      FreeLibrary(lib);
    } else {
      lib_found = false;
    }
  }
  // False only if loading the library by name was tried and failed. An empty result with found
  // true means that the library has no text for this id.
  if (found) *found = lib_found;
  return have ? text : std::string();
}

std::string INS_errorwords(HINSINFO ctx, const char* library, WORD error) {
  bool lib_found = true;
  std::string text = INS_librarytext(ctx, library, error, &lib_found);
  // Tells a missing text from a missing library, so that the user learns which library to look
  // for.
  if (text.empty()) {
    text = "Unknown Error";
    if (!lib_found) text += std::string(" (") + library + ", which holds the texts, was not found)";
  }
  return with_detail(ctx, error, text);
}

void INS_tellerror(HINSINFO ctx, const char* program, const char* library, WORD error, const std::string& lookedfor,
                   const std::string& why) {
  std::fprintf(stderr, "%s: %u %s\n", program, unsigned(error), INS_errorwords(ctx, library, error).c_str());
  if (!lookedfor.empty()) std::fprintf(stderr, "%s: looked for %s\n", program, lookedfor.c_str());
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", program, why.c_str());
}

std::string INS_errorbox(HINSINFO ctx, const char* library, WORD error, const std::string& lookedfor,
                         const std::string& why) {
  std::string text = std::to_string(error) + " - " + INS_errorwords(ctx, library, error);
  if (!lookedfor.empty()) text += "\n\nLooked for " + lookedfor + ".";
  if (!why.empty()) {
    std::string w = why;
    // Makes a sentence of the reason: "disk full" becomes "Disk full.", and a full stop already
    // there is not doubled. The cast is needed because toupper is undefined for negative char
    // values.
    w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    text += "\n\n" + w + (w.back() == '.' ? "" : ".");
  }
  return text;
}

WORD LineReader::open(HINSINFO ctx, const char* name) {
  // One reader can go through several files in turn. If the open fails it stays closed, and next()
  // then reports the end at once.
  close();
  HANDLE h;
  WORD err = UL_openreadfile(ctx, name, 1, &h);
  if (err) return err;
  file_ = h;
  len_ = pos_ = 0;
  eof_ = false;
  return 0;
}

bool LineReader::fill() {
  if (eof_) return false;
  DWORD got = 0;
  // A read error is treated like the end of the file. eof_ then stays set, so no further read is
  // tried until the next open().
  if (!ReadFile(file_, buf_, sizeof buf_, &got, nullptr) || got == 0) {
    eof_ = true;
    return false;
  }
  len_ = got;
  pos_ = 0;
  return true;
}

// Returns one line without its line end; carriage returns are dropped wherever they stand. A last
// line without a newline sets got and end together, so handle got before stopping on end: "A\nB"
// gives A, then B with end set, while "A\nB\n" needs a third call that gives end alone.
WORD LineReader::next(std::string* line, size_t max, bool* got, bool* end) {
  line->clear();
  *got = false;
  *end = false;
  if (file_ == INVALID_HANDLE_VALUE) {
    *end = true;
    return 0;
  }
  bool any = false;
  for (;;) {
    // Refills in the middle of a line if need be; the text gathered so far is in *line, so a line
    // may cross buffers.
    if (pos_ == len_ && !fill()) {
      *end = true;
      *got = any;
      return 0;
    }
    char c = buf_[pos_++];
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    // Characters beyond max are read but dropped, so the next call starts at the next line and not
    // in the rest of this one.
    if (line->size() < max) *line += c;
  }
  *got = true;
  return 0;
}

void LineReader::close() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  // Resetting the handle makes a second close() harmless.
  file_ = INVALID_HANDLE_VALUE;
}

}  // namespace inst

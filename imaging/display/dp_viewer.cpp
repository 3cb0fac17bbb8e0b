// The stand-alone viewer windows: class "imagelib1" (one file, DISP_File)
// and "ImageClass2" (a multi-page document, DISP_Files), their window
// procedures, system menus, page navigation and captions. Each call runs its
// own message loop until the viewer is destroyed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kovlib1.h"
#include "kovut.h"
#include "win32.h"

namespace {

constexpr char kClass1[] = "imagelib1";
constexpr char kClass2[] = "ImageClass2";
constexpr DWORD kViewerStyle = 0x90CC0000;  // popup, visible, caption, system menu, sizing frame

#pragma pack(push, 2)
struct PageList {
  char title[80];
  char base[80];
  char current[80];
  SHORT page;
  SHORT first;
  SHORT count;
};
struct Create1 {
  SHORT mode;
  char title[80];
  char file[80];
};
struct Record1 {
  DWORD ctx;
  char file[80];
  char title[80];
  DWORD quit;
};
struct Record2 {
  DWORD ctx;
  DWORD quit;
  PageList pages;
};
#pragma pack(pop)

struct ViewerModule {
  HWND viewer = 0;
  HULINFO ctx = 0;
  bool busy[2] = {false, false};
  ULERROR highest = 0;
  // A quit already waited when the viewer posted its own: the program's.
  bool quit_waiting = false;
  bool registered = false;
  DP_PRINTHOOK print = PR_dosname;  // the library's own printing; tests may put another
};
ViewerModule viewer_g;

void keep_error(ULERROR rc) {
  if (rc > viewer_g.highest) viewer_g.highest = rc;
}

void copy80(char* dst, const char* src) { std::snprintf(dst, 80, "%s", src ? src : ""); }

// Both classes name no icon or menu: the library has none.
ULERROR register_classes() {
  if (viewer_g.registered) return 0;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.cbWndExtra = 16;
  wc.hInstance = KOV_THIS_INSTANCE();
  wc.hCursor = LoadCursorA(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpfnWndProc = WN_dispwndproc;
  wc.lpszClassName = kClass1;
  bool ok = RegisterClassA(&wc) != 0;
  wc.lpfnWndProc = WN_disp2wndproc;
  wc.lpszClassName = kClass2;
  ok = RegisterClassA(&wc) != 0 && ok;
  viewer_g.registered = ok;
  return ok ? 0 : 13075;
}

// A new context for the viewer with the caller's paths and names.
ULERROR open_context(HWND hwnd, HULINFO* out) {
  ULERROR rc = UL_open(out);
  if (rc) return rc;
  void *from = nullptr, *to = nullptr;
  if (viewer_g.ctx && UL_getpointer(viewer_g.ctx, &from) == 0 && UL_getpointer(*out, &to) == 0) {
    const ULINFO* a = static_cast<const ULINFO*>(from);
    ULINFO* b = static_cast<ULINFO*>(to);
    std::memcpy(b->module, a->module, sizeof b->module);
    std::memcpy(b->path, a->path, sizeof b->path);
    std::memcpy(b->datapath, a->datapath, sizeof b->datapath);
    std::memcpy(b->title, a->title, sizeof b->title);
    std::memcpy(b->name, a->name, sizeof b->name);
    std::memcpy(b->helpname, a->helpname, sizeof b->helpname);
    b->user = a->user;
    b->netmode = a->netmode;
    b->strmodule = a->strmodule;
    b->langinst = a->langinst;
  }
  if (from) UL_freepointer(viewer_g.ctx);
  if (to) UL_freepointer(*out);
  UL_sethandle(*out, hwnd, ULSLOT_MAINWND);
  UL_sethandle(*out, hwnd, ULSLOT_DLGPARENT);
  return 0;
}

// Every page of a multi-page document must be a fax page file.
ULERROR check_pages(HULINFO ctx, const PageList& p) {
  for (int i = p.first; i < p.first + p.count; ++i) {
    char name[UL_PATHSIZE];
    std::snprintf(name, sizeof name, "%s.%03d", p.base, i);
    SHORT kind = 0;
    ULERROR rc = UL_checkfile(ctx, name, &kind);
    if (rc) return rc;
    if (kind != DP_FORMAT_IMAGE) return DPERR_NOTTIFF;
  }
  return 0;
}

template <typename R>
R* record(HWND hwnd) {
  HANDLE h = static_cast<HANDLE>(GetWindowLongA(hwnd, 0));
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0) return nullptr;
  UL_freepointer(h);
  return static_cast<R*>(p);
}

// WM_CREATE of both classes: the record, the context, the display.
LRESULT create(HWND hwnd, const CREATESTRUCTA* cs, bool multi) {
  HANDLE h = 0;
  void* p = nullptr;
  ULERROR rc = UL_malloc(&h, multi ? sizeof(Record2) : sizeof(Record1), &p);
  if (rc) {
    keep_error(rc);
    return 0;
  }
  SetWindowLongA(hwnd, 0, static_cast<LONG>(h));
  if (!multi) UL_showhourglass(viewer_g.ctx, -1);
  HULINFO ctx = 0;
  rc = open_context(hwnd, &ctx);
  if (!rc && multi) {
    auto* r = static_cast<Record2*>(p);
    r->ctx = ctx;
    r->pages = *static_cast<const PageList*>(cs->lpCreateParams);
    rc = check_pages(ctx, r->pages);
  } else if (!rc) {
    auto* r = static_cast<Record1*>(p);
    const auto* c = static_cast<const Create1*>(cs->lpCreateParams);
    r->ctx = ctx;
    copy80(r->file, c->file);
    copy80(r->title, c->title);
  }
  if (!rc) rc = DP_open(ctx, hwnd);
  if (!rc) {
    SHORT mode = multi ? DP_HALFSIZE : static_cast<const Create1*>(cs->lpCreateParams)->mode;
    DP_adjustparm(ctx, 2, mode ? mode : DP_HALFSIZE, hwnd);
    // Only a viewer made whole ends its caller's loop when it goes.
    if (multi) static_cast<Record2*>(p)->quit = hwnd;
    else static_cast<Record1*>(p)->quit = hwnd;
  }
  if (!multi) UL_showhourglass(viewer_g.ctx, 1);
  UL_freepointer(h);
  keep_error(rc);
  return 0;
}

void destroy(HWND hwnd, bool multi) {
  HANDLE h = static_cast<HANDLE>(GetWindowLongA(hwnd, 0));
  if (!h) return;
  DWORD ctx = 0, quit = 0;
  if (multi) {
    if (auto* r = record<Record2>(hwnd)) ctx = r->ctx, quit = r->quit;
  } else if (auto* r = record<Record1>(hwnd)) {
    ctx = r->ctx, quit = r->quit;
  }
  if (ctx) {
    DP_close(ctx, hwnd, 1);
    UL_close(ctx);
  }
  UL_free(h);
  SetWindowLongA(hwnd, 0, 0);
  viewer_g.ctx = 0;
  if (quit) {
    MSG m;
    viewer_g.quit_waiting = PeekMessageA(&m, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    PostQuitMessage(0);
  }
}

void paint(HWND hwnd, HULINFO ctx) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  keep_error(DP_disp(ctx, &ps, hwnd));
  EndPaint(hwnd, &ps);
}

ULERROR scroll(HULINFO ctx, HWND hwnd, UINT msg, WPARAM wp) {
  static const UINT vkeys[2][4] = {{VK_LEFT, VK_RIGHT, VK_END, VK_HOME}, {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT}};
  const bool vertical = msg == WM_VSCROLL;
  const UINT code = LOWORD(wp);
  DP_adjustparm(ctx, 1, 0, hwnd);
  ULERROR rc = 0;
  if (code <= SB_PAGEDOWN) {
    rc = DP_charinput(ctx, hwnd, vkeys[vertical ? 1 : 0][code]);
  } else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SHORT pos = static_cast<SHORT>(HIWORD(wp));
    rc = vertical ? DP_trackvertical(ctx, hwnd, pos) : DP_trackhorizontal(ctx, hwnd, pos);
  }
  DP_adjustparm(ctx, 1, 1, hwnd);
  return rc;
}

ULERROR print(HULINFO ctx, const char* file, HWND hwnd) {
  if (!viewer_g.print) return ULERR_NOTBUILT;
  return viewer_g.print(ctx, file, 1, hwnd);
}

bool showing(HWND hwnd) {
  kovlib1::display::Locked l(hwnd);
  return l.dp && l.dp->filename[0];
}

// Messages both classes handle alike; true when handled.
bool common(HWND hwnd, UINT msg, WPARAM wp, HULINFO ctx, bool* busy, LRESULT* out) {
  *out = 0;
  switch (msg) {
    case WM_SIZE:
      if ((wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED || wp == 3) && !*busy && showing(hwnd)) {
        *busy = true;
        keep_error(DP_sizemove(ctx, hwnd));
        *busy = false;
      }
      return true;
    case WM_KEYUP: keep_error(DP_charinput(ctx, hwnd, static_cast<UINT>(wp))); return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (!*busy && showing(hwnd)) {
        *busy = true;
        keep_error(scroll(ctx, hwnd, msg, wp));
        *busy = false;
      }
      return true;
    case WM_CLOSE:
    case DP_MSG_CLOSE: DestroyWindow(hwnd); return true;
    default: return false;
  }
}

// Page navigation of a multi-page viewer.
ULERROR navigate(HULINFO ctx, HWND hwnd, Record2* r, WPARAM cmd) {
  PageList& p = r->pages;
  const int last = p.first + p.count - 1;
  int page = 0;
  if (cmd == DP_CMD_NEXT && p.page < last) page = p.page + 1;
  if (cmd == DP_CMD_PREV && p.page - 1 >= p.first) page = p.page - 1;
  if (cmd == DP_CMD_FIRST && p.page != p.first) page = p.first;
  if (cmd == DP_CMD_LAST && p.page != last) page = last;
  if (page <= 0) return 0;
  std::snprintf(p.current, sizeof p.current, "%s.%03d", p.base, page);
  ULERROR rc = DP_dispfile(ctx, p.current, p.current, hwnd);
  p.page = static_cast<SHORT>(page);
  return rc;
}

// Page Down with nothing more of the page to show below (the page fits the
// window or is scrolled to its end) turns to the next page, Page Up at the
// page's top to the previous one, so that the keys reach every page of the
// document; anywhere else they scroll the page as in any display.
WPARAM page_key_command(HWND hwnd, const Record2* r, UINT key) {
  if (key != VK_NEXT && key != VK_PRIOR) return 0;
  kovlib1::display::Locked l(hwnd);
  if (!l.dp || !l.dp->filename[0] || !l.dp->refresh || !l.dp->keysflag) return 0;
  int maxpos = 0;
  const bool fits = kovlib1::display::no_bar(hwnd, SB_VERT, &maxpos);
  const PageList& p = r->pages;
  if (key == VK_NEXT && (fits || l.dp->ypos >= maxpos) && p.page < p.first + p.count - 1) return DP_CMD_NEXT;
  if (key == VK_PRIOR && (fits || l.dp->ypos <= 0) && p.page > p.first) return DP_CMD_PREV;
  return 0;
}

void init_menu(HWND hwnd, const Record2* r) {
  HMENU m = GetSystemMenu(hwnd, FALSE);
  const PageList& p = r->pages;
  UINT back = p.page > p.first ? MF_ENABLED : MF_GRAYED;
  UINT on = p.page < p.first + p.count - 1 ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(m, DP_CMD_FIRST, MF_BYCOMMAND | back);
  EnableMenuItem(m, DP_CMD_PREV, MF_BYCOMMAND | back);
  EnableMenuItem(m, DP_CMD_NEXT, MF_BYCOMMAND | on);
  EnableMenuItem(m, DP_CMD_LAST, MF_BYCOMMAND | on);
}

std::string lang(HULINFO ctx, UINT id, const char* fallback) {
  char buf[80] = {};
  if (UL_loadmessage(ctx, buf, "KOVLANG.DLL", id) == 0 && buf[0]) return buf;
  return fallback;
}

// The system menu without Restore, Move, Size, Minimize and Maximize, and
// with the viewer's items before Close.
void edit_system_menu(HULINFO ctx, HWND hwnd, bool multi) {
  HMENU m = GetSystemMenu(hwnd, FALSE);
  for (UINT sc : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(m, sc, MF_BYCOMMAND);
  if (!multi) {
    InsertMenuA(m, SC_CLOSE, MF_BYCOMMAND | MF_STRING, DP_CMD_PRINT1, lang(ctx, 2520, "Print").c_str());
    return;
  }
  const struct { UINT id, text; const char* fallback; } items[] = {
      {DP_CMD_FIRST, 2521, "View First Page"}, {DP_CMD_NEXT, 2523, "View Next Page"},
      {DP_CMD_PREV, 2524, "View Previous Page"}, {DP_CMD_LAST, 2522, "View Last Page"},
      {DP_CMD_PRINT2, 2520, "Print"}};
  for (const auto& it : items)
    InsertMenuA(m, SC_CLOSE, MF_BYCOMMAND | MF_STRING, it.id, lang(ctx, it.text, it.fallback).c_str());
  InsertMenuA(m, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
}

// Reports an error of DISP_File / DISP_Files to the trace and the user.
ULERROR report(HULINFO ctx, ULERROR rc) {
  if (!rc) return 0;
  UL_errmsg(ctx, "DISP_Files", rc);
  if (rc != ULERR_USERABORT) UT_errdisplay(ctx, rc);
  return rc;
}

// The window at the end of parent's chain of parents and owners: the
// program's own window, whose going posts the program's quit (0: none).
HWND program_window(HWND parent) {
  HWND w = parent && IsWindow(parent) ? parent : 0;
  for (int depth = 0; w && depth < 64; ++depth) {
    const HWND up = GetParent(w);
    if (!up) break;
    w = up;
  }
  return w;
}

// Whether the quit in the thread's flag is (also) the program's: it was
// already waiting when the viewer posted its own, or the program's window
// went with the viewer. The quit is one flag, so the program's must stay.
bool programs_quit(HWND program) { return viewer_g.quit_waiting || (program && !IsWindow(program)); }

// Creates the viewer, shows it and runs the loop until it is destroyed.
ULERROR run_viewer(HULINFO ctx, HWND parent, const char* cls, const void* data, int x, int y, int w, int h,
                   HWND* out, bool multi) {
  MSG msg;
  if (viewer_g.viewer && IsWindow(viewer_g.viewer)) {
    RECT r;
    GetWindowRect(viewer_g.viewer, &r);
    x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    SendMessageA(viewer_g.viewer, WM_CLOSE, 0, 0);
    // Its loop (further out) sees it gone and ends without a quit; the quit
    // it posted would end the new viewer's loop at once.
    if (!IsWindow(viewer_g.viewer)) PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  viewer_g.highest = 0;
  viewer_g.ctx = ctx;
  ULERROR rc = register_classes();
  if (rc) return rc;
  HWND hwnd = CreateWindowExA(0, cls, nullptr, kViewerStyle, x, y, w, h, parent, 0, KOV_THIS_INSTANCE(),
                              const_cast<void*>(data));
  if (!hwnd) return viewer_g.highest ? viewer_g.highest : DPERR_NOVIEWER;
  if (viewer_g.highest) {
    // A viewer that could not be made whole goes at once.
    rc = viewer_g.highest;
    DestroyWindow(hwnd);
    return rc;
  }
  viewer_g.viewer = hwnd;
  if (out) *out = hwnd;
  edit_system_menu(ctx, hwnd, multi);
  ShowWindow(hwnd, SW_SHOW);
  PostMessageA(hwnd, DP_MSG_DISPLAY, 0, 0);
  if (!multi) DP_showhourglass(ctx, 1);
  // The loop ends with the viewer, whose going posts the quit. The quit is a
  // flag of the thread, not a message of its own: a program that closes while
  // the viewer is open (its window going with the viewer, or a quit of its
  // own) must still find its quit in its own loop afterwards.
  const HWND program = program_window(parent);
  viewer_g.quit_waiting = false;
  for (;;) {
    if (!IsWindow(hwnd)) {
      // The viewer's own quit ends this loop alone, taken before any later
      // message of the program runs in here, whatever became of the window
      // the viewer was opened from (a view closed under it takes it along).
      if (!programs_quit(program)) PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
      break;
    }
    const BOOL got = GetMessageA(&msg, 0, 0, 0);
    if (got <= 0) {
      // The program's quit while the viewer is still there: its own loop
      // ends on it too. A viewer closed from outside while the loop waited
      // posted the quit just taken: that one was this loop's.
      if (got == 0 && (IsWindow(hwnd) || programs_quit(program))) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  viewer_g.viewer = 0;
  return viewer_g.highest;
}

}  // namespace

KOV_EXPORT DP_PRINTHOOK DP_setprinthook(DP_PRINTHOOK hook) {
  DP_PRINTHOOK old = viewer_g.print;
  viewer_g.print = hook;
  return old;
}

namespace {

// What both window procedures do first: creation, destruction, the default
// procedure while there is no record, and the messages they share. True
// when the message is answered (out).
template <typename R>
bool prologue(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool multi, R** rec, LRESULT* out) {
  bool& busy = viewer_g.busy[multi ? 1 : 0];
  if (msg == WM_CREATE) {
    busy = true;
    *out = create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lp), multi);
    busy = false;
    return true;
  }
  *rec = record<R>(hwnd);
  if (!*rec) {
    *out = DefWindowProcA(hwnd, msg, wp, lp);
    return true;
  }
  if (msg == WM_DESTROY) {
    destroy(hwnd, multi);
    *out = 0;
    return true;
  }
  return common(hwnd, msg, wp, (*rec)->ctx, &busy, out);
}

}  // namespace

KOV_EXPORT LRESULT WN_dispwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Record1* r = nullptr;
  LRESULT out = 0;
  if (prologue(hwnd, msg, wp, lp, false, &r, &out)) return out;
  HULINFO ctx = r->ctx;
  switch (msg) {
    case WM_PAINT:
      if (!showing(hwnd)) break;
      paint(hwnd, ctx);
      return 0;
    case WM_SYSCOMMAND:
      if (wp != DP_CMD_PRINT1) break;
      if (!viewer_g.busy[0]) {
        viewer_g.busy[0] = true;
        keep_error(print(ctx, r->file, hwnd));
        viewer_g.busy[0] = false;
      }
      return 0;
    case DP_MSG_DISPLAY:
      if (!viewer_g.busy[0]) {
        viewer_g.busy[0] = true;
        keep_error(DP_dispfile(ctx, r->file, r->title, hwnd));
        viewer_g.busy[0] = false;
      }
      return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A command of the multi-page viewer (a page move or Print), while it is idle.
void page_command(HULINFO ctx, HWND hwnd, Record2* r, WPARAM cmd) {
  if (viewer_g.busy[1]) return;
  viewer_g.busy[1] = true;
  keep_error(cmd == DP_CMD_PRINT2 ? print(ctx, r->pages.current, hwnd) : navigate(ctx, hwnd, r, cmd));
  viewer_g.busy[1] = false;
}

KOV_EXPORT LRESULT WN_disp2wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Record2* r = nullptr;
  LRESULT out = 0;
  if (msg == WM_KEYUP && (r = record<Record2>(hwnd)) != nullptr && !viewer_g.busy[1]) {
    if (WPARAM cmd = page_key_command(hwnd, r, static_cast<UINT>(wp))) {
      page_command(r->ctx, hwnd, r, cmd);
      return 0;
    }
  }
  if (prologue(hwnd, msg, wp, lp, true, &r, &out)) return out;
  HULINFO ctx = r->ctx;
  switch (msg) {
    case WM_PAINT: {
      // A scroll in progress (busy) updates the strip it uncovers at once:
      // that paint goes through too, the display itself refuses to paint
      // while a page loads.
      bool was = viewer_g.busy[1];
      viewer_g.busy[1] = true;
      paint(hwnd, ctx);
      viewer_g.busy[1] = was;
      return 0;
    }
    case WM_COMMAND:
    case WM_SYSCOMMAND: {
      WPARAM cmd = msg == WM_COMMAND ? LOWORD(wp) : wp;
      bool ours = cmd == DP_CMD_NEXT || cmd == DP_CMD_PREV || cmd == DP_CMD_FIRST || cmd == DP_CMD_LAST ||
                  cmd == DP_CMD_PRINT2;
      if (!ours) break;
      page_command(ctx, hwnd, r, cmd);
      return 0;
    }
    case WM_INITMENUPOPUP: init_menu(hwnd, r); return 0;
    case DP_MSG_DISPLAY:
      if (!viewer_g.busy[1]) {
        viewer_g.busy[1] = true;
        keep_error(DP_dispfile(ctx, r->pages.current, r->pages.current, hwnd));
        viewer_g.busy[1] = false;
      }
      return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

KOV_EXPORT ULERROR DISP_File(HULINFO ctx, HWND parent, const char* file, const char* title, SHORT x, SHORT y,
                             SHORT width, SHORT height, HWND* out, SHORT mode) {
  DP_showhourglass(ctx, -1);
  Create1 data{};
  data.mode = mode;
  copy80(data.title, title && title[0] ? title : file);
  copy80(data.file, file);
  ULERROR rc = run_viewer(ctx, parent, kClass1, &data, x, y, width, height, out, false);
  if (rc) {
    report(ctx, rc);
    DP_showhourglass(ctx, 1);
  }
  return rc;
}

KOV_EXPORT ULERROR DISP_Files(HULINFO ctx, HWND parent, const char* file, SHORT pages, const char* title,
                              SHORT x, SHORT y, SHORT width, SHORT height, HWND* out) {
  const char* dot = std::strrchr(file, '.');
  const char* slash = std::strrchr(file, '\\');
  int first = 0;
  if (dot && (!slash || dot > slash) && dot[1]) {
    char* end = nullptr;
    long n = std::strtol(dot + 1, &end, 10);
    if (end && !*end && n >= 1 && n < 1000) first = static_cast<int>(n);
  }
  if (pages < 2 || first < 1) return DISP_File(ctx, parent, file, title, x, y, width, height, out, 0);
  PageList list{};
  copy80(list.title, title && title[0] ? title : file);
  std::snprintf(list.base, sizeof list.base, "%.*s", static_cast<int>(dot - file), file);
  copy80(list.current, file);
  list.page = list.first = static_cast<SHORT>(first);
  list.count = pages;
  ULERROR rc = run_viewer(ctx, parent, kClass2, &list, x, y, width, height, out, true);
  if (rc) {
    report(ctx, rc);
    DP_showhourglass(ctx, 1);
  }
  return rc;
}

KOV_EXPORT ULERROR DP_setcaption(HULINFO ctx, const char* title, HWND window) {
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  char prog[UL_PATHSIZE] = {};
  UL_getpathname(ctx, prog, ULPATH_TITLE);
  std::string text = std::string(prog) + " - ";
  if (title && title[0]) {
    text += title;
  } else {
    kovlib1::display::Locked l(window);
    char page[DP_TITLESIZE] = {};
    if (l.dp) DP_formattitle(ctx, page, &l.dp->page);
    text += page;
  }
  if (main) SetWindowTextA(static_cast<HWND>(main), text.c_str());
  return 0;
}

// KOVUL errors and trace: trace lines to the .DEB file and the debug window,
// the error-trace file, error texts composed from KOVERR with the saved
// detail, and the display of errors and warnings.
#include <cstdio>
#include <string>

#include "ul_internal.h"

namespace {

// One line of trace text: whole in the debug file (with CR LF after it), cut
// to 79 characters in the debug window.
struct TRACELINE {
  static constexpr int kWindowChars = 79;
  // A view and not a copy, so the caller's text must outlive the TRACELINE; UL_errdebug keeps to
  // this by building and using one within a single call.
  std::string_view text;
  std::string file_line() const { return std::string(text); }
  std::string window_line() const { return std::string(kovul::cut(text, kWindowChars)); }
};

std::string number(unsigned long v) { return std::to_string(v); }

// No prefix and no leading zeros: 255 gives "ff" and 0 gives "0". A DWORD needs at most 8 digits,
// so 16 bytes are ample.
std::string hex(DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
  return buf;
}

// Draw one trace line in the debug window (window layer permitting).
void draw_line(ULINFO* u, const std::string& line) {
  using GetClientRectFn = decltype(&GetClientRect);
  using ScrollWindowFn = decltype(&ScrollWindow);
  using UpdateWindowFn = decltype(&UpdateWindow);
  using GetDCFn = decltype(&GetDC);
  using ReleaseDCFn = decltype(&ReleaseDC);
  using TextOutFn = decltype(&TextOutA);
  auto getclient = reinterpret_cast<GetClientRectFn>(kovul::window_function("GetClientRect"));
  auto scroll = reinterpret_cast<ScrollWindowFn>(kovul::window_function("ScrollWindow"));
  auto update = reinterpret_cast<UpdateWindowFn>(kovul::window_function("UpdateWindow"));
  auto getdc = reinterpret_cast<GetDCFn>(kovul::window_function("GetDC"));
  auto releasedc = reinterpret_cast<ReleaseDCFn>(kovul::window_function("ReleaseDC"));
  auto textout = reinterpret_cast<TextOutFn>(kovul::window_function("TextOutA"));
  // These four are needed to draw at all. Scrolling and updating are optional, and without them
  // the line is still written at the position worked out below.
  if (!getclient || !getdc || !releasedc || !textout) return;
  RECT rc{};
  if (!getclient(u->debugwnd, &rc)) return;
  bool up = false;
  // The new position is stored before drawing, so the next trace line continues from it.
  u->debugy = static_cast<SHORT>(kovul::debug_line_step(u->debugy, rc.top, rc.bottom, &up));
  if (up && scroll) {
    // At the bottom the position stays put and the old lines move up 20 pixels, one line step, to
    // free the strip for the new text. The update repaints that strip now; a paint left pending
    // could wipe the text drawn next.
    scroll(u->debugwnd, 0, -20, nullptr, nullptr);
    if (update) update(u->debugwnd);
  }
  HDC dc = getdc(u->debugwnd);
  if (dc == 0) return;
  textout(dc, 0, u->debugy, line.c_str(), static_cast<int>(line.size()));
  releasedc(u->debugwnd, dc);
}

ULERROR trace(HULINFO ctx, std::string_view text) { return UL_errdebug(ctx, std::string(text).c_str()); }

// Whether a trace line of the context goes anywhere (as UL_errdebug decides),
// so the labelled traces build no text for nothing; rc is UL_errdebug's
// answer when it does not.
bool traced(HULINFO ctx, ULERROR* rc) {
  // This test must match the two output conditions in UL_errdebug. A looser one only wastes work,
  // but a stricter one would lose trace lines.
  const ULINFO* u = kovul::info(ctx);
  *rc = u == nullptr ? ULERR_NOCONTEXT : 0;
  return u && ((u->traceflag != 0 && u->debugfile != 0) || (u->debuglevel >= 1 && u->debugwnd != 0));
}

}  // namespace

namespace kovul {

// Gives the y of the next line, 20 pixels further down, or the same y with *scroll set when the
// bottom is near. With top 0 and bottom 300 the limit is 250: y 240 gives 260, and the next call
// keeps 260 and asks for a scroll. A y outside the window, as after a resize, restarts at top and
// so gives 20.
int debug_line_step(int y, int top, int bottom, bool* scroll) {
  if (scroll) *scroll = false;
  if (y < top || y > bottom) y = top;
  if (y < (bottom - top) - 50) return y + 20;
  if (scroll) *scroll = true;
  return y;
}

}  // namespace kovul

KOV_EXPORT ULERROR UL_errdebug(HULINFO ctx, const char* text) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  const TRACELINE line{kovul::sv(text)};
  if (u->traceflag != 0 && u->debugfile != 0) {
    // A failed write is itself reported through UL_errmsg, which comes back to UL_errdebug; that
    // report carries context 0 instead of ctx.
    ULERROR rc = UL_writeline(0, u->debugfile, line.file_line().c_str());
    // A file error ends the call here, so the line is not drawn in the window either.
    if (rc != 0) return rc;
  }
  if (u->debuglevel >= 1 && u->debugwnd != 0) draw_line(u, line.window_line());
  return 0;
}

// The result tells whether the trace worked; it is not the code passed in. Callers return their
// own error number afterwards.
KOV_EXPORT ULERROR UL_errmsg(HULINFO ctx, const char* function, ULERROR code) {
  return trace(ctx, "Error in " + std::string(kovul::cut(kovul::sv(function), 60)) + " = " + number(code));
}

KOV_EXPORT ULERROR UL_errdebugstring(HULINFO ctx, const char* label, const char* text) {
  if (ULERROR rc = 0; !traced(ctx, &rc)) return rc;
  // 20 characters of label and 59 of text make 79, exactly what the debug window shows of a line.
  return trace(ctx, std::string(kovul::cut(kovul::sv(label), 20)) + std::string(kovul::cut(kovul::sv(text), 59)));
}

KOV_EXPORT ULERROR UL_errdebugint(HULINFO ctx, const char* label, int value) {
  if (ULERROR rc = 0; !traced(ctx, &rc)) return rc;
  return trace(ctx, std::string(kovul::cut(kovul::sv(label), 60)) + std::to_string(static_cast<SHORT>(value)));
}

KOV_EXPORT ULERROR UL_errdebugintx(HULINFO ctx, const char* label, int value) {
  if (ULERROR rc = 0; !traced(ctx, &rc)) return rc;
  // The value goes through SHORT before it is widened, so the sign bit of the low 16 bits fills
  // the upper half: 65535 shows ffffffff, while 32767 shows 7fff.
  DWORD v = static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(value)));
  return trace(ctx, std::string(kovul::cut(kovul::sv(label), 60)) + hex(v));
}

KOV_EXPORT ULERROR UL_errdebuglong(HULINFO ctx, const char* label, LONG value) {
  if (ULERROR rc = 0; !traced(ctx, &rc)) return rc;
  return trace(ctx, std::string(kovul::cut(kovul::sv(label), 60)) + std::to_string(value));
}

KOV_EXPORT ULERROR UL_errdebuglongx(HULINFO ctx, const char* label, DWORD value) {
  if (ULERROR rc = 0; !traced(ctx, &rc)) return rc;
  return trace(ctx, std::string(kovul::cut(kovul::sv(label), 60)) + hex(value));
}

// Writes 16 bytes to a line, each as two digits and a blank. That is at most 48 characters, within
// the 59 UL_errdebugstring keeps, so no byte is cut off. 20 bytes give a line of 16 and a line of
// 4; null or empty input gives one line with the label alone.
KOV_EXPORT ULERROR UL_errdebugdump(HULINFO ctx, const void* bytes, int count) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (count <= 0 || b == nullptr) return UL_errdebugstring(ctx, "MSG = ", "");
  for (int i = 0; i < count; i += 16) {
    std::string line;
    for (int j = i; j < count && j < i + 16; ++j) {
      // Two digits, the blank and the closing null fill these 4 bytes exactly.
      char two[4];
      std::snprintf(two, sizeof two, "%02x ", b[j]);
      line += two;
    }
    ULERROR rc = UL_errdebugstring(ctx, "MSG = ", line.c_str());
    if (rc != 0) return rc;
  }
  return 0;
}

// Opens, extends and closes the file on each call, so no handle is kept between calls. After the
// open, the first failure skips the remaining writes, but the file is still closed and that first
// error is returned.
KOV_EXPORT ULERROR UL_errtrace(HULINFO ctx, const char* text) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (u->errtrace == 0) return 0;
  char name[UL_PATHSIZE];
  ULERROR rc = UL_getparm(ctx, ULPARM_TRACEFILE, name);
  if (rc != 0) return rc;
  HANDLE h = 0;
  // UL_CREATE_KEEP is 257, which UL_createfile takes as open or create, so earlier entries
  // survive.
  rc = UL_createfile(ctx, name, UL_CREATE_KEEP, &h);
  if (rc != 0) return rc;
  kovplat::restrict_to_owner(h);
  LONG pos = 0;
  // Origin 3 is the end of the file. A freshly opened file stands at its start, where the new
  // lines would overwrite the oldest ones.
  rc = UL_changefilepos(ctx, h, 0, 3, &pos);
  char date[40] = {}, time[20] = {};
  SHORT pm = 0;
  // In mode 0 the date buffer receives date and time together, which is why only date is written
  // below.
  if (rc == 0) rc = UL_tmttoa(date, time, &pm, 0);
  if (rc == 0) rc = UL_writeline(ctx, h, date);
  if (rc == 0) rc = UL_writeline(ctx, h, text ? text : "");
  UL_closefile(ctx, h);
  return rc;
}

namespace {

// The text of an error number within room characters (used by every display).
ULERROR compose(HULINFO ctx, ULINFO* u, ULERROR code, std::size_t room, std::string& out) {
  // Builds the message first, then adds the saved detail, then cuts to room. Code 0 leaves out
  // empty and counts as success.
  out.clear();
  if (code == 0) return 0;
  char buf[256] = {};
  if (UL_xloadmessage(ctx, buf, "KOVERR.DLL", code, 256) == 0) {
    out = buf;
  } else {
    // Without a text of its own the error gets the general message 13020, or the fixed words if
    // that cannot be loaded either, and then its number, since nothing else would identify it.
    char undoc[250] = {};
    if (UL_xloadmessage(ctx, undoc, "KOVERR.DLL", 13020, 250) == 0)
      out = undoc;
    else
      out = "Undocumented Error=";
    out += number(code);
  }
  // The detail belongs to the last code given to UL_errsavemsg. After saving 13102 with "A.TXT",
  // the text for 13102 ends in " - A.TXT", while other codes get no detail.
  if (code == u->lasterror) out += u->lastdetail;
  if (out.size() > room) out.resize(room);
  return 0;
}

// room counts characters without the closing null, so out must hold room + 1 bytes. On an error
// return out is left untouched.
ULERROR geterror(HULINFO ctx, ULERROR code, char* out, std::size_t room) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (out == nullptr) return ULERR_OPTION;
  std::string text;
  ULERROR rc = compose(ctx, u, code, room, text);
  if (rc != 0) return rc;
  kovul::copy(out, room + 1, text);
  return 0;
}

void focus_main(ULINFO* u) {
  using PopupFn = decltype(&GetLastActivePopup);
  using FocusFn = decltype(&SetFocus);
  auto popup = reinterpret_cast<PopupFn>(kovul::window_function("GetLastActivePopup"));
  auto focus = reinterpret_cast<FocusFn>(kovul::window_function("SetFocus"));
  // GetLastActivePopup gives the main window itself when it has no popup, so the focus goes to an
  // open dialog if there is one and otherwise to the main window.
  if (u->mainwnd != 0 && popup && focus) focus(popup(u->mainwnd));
}

}  // namespace

KOV_EXPORT ULERROR UL_geterrormessage(HULINFO ctx, ULERROR code, char* out) { return geterror(ctx, code, out, 78); }

KOV_EXPORT ULERROR UL_xgeterrormessage(HULINFO ctx, ULERROR code, char* out) {
  return geterror(ctx, code, out, 254);
}

KOV_EXPORT ULERROR UL_errsavemsg(HULINFO ctx, ULERROR code, const char* detail) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  u->lasterror = code;
  // The separator is stored with the detail, so compose can append it as it stands. 3 characters
  // and 76 make at most 79.
  kovul::copy(u->lastdetail, " - " + std::string(kovul::cut(kovul::sv(detail), 76)));
  UL_errdebuglong(ctx, "save error = ", code);
  UL_errdebugstring(ctx, "error msg = ", u->lastdetail);
  return 0;
}

// The line is traced before any box appears, so a warning that is switched off still leaves its
// mark in the trace. The trace results are ignored: a failing trace must not keep the error from
// the user.
KOV_EXPORT ULERROR UL_errdisplay(HULINFO ctx, ULERROR code) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (code == 0) return 0;
  std::string text, title;
  ULERROR rc = compose(ctx, u, code, 78, text);
  if (rc == 0) rc = kovul::app_title(title);
  if (rc != 0) return rc;
  const std::string caption = title + " Error=" + number(code);
  const std::string line(kovul::cut(caption + " " + text, 78));
  UL_errdebug(ctx, line.c_str());
  UL_errtrace(ctx, line.c_str());
  ULERROR result = 0;
  // The last two digits decide the severity: 13180 gives 80 and is an error, 13102 gives 2 and is
  // a warning. Errors are shown whatever the warnings setting and return their own code.
  if (code % 100 >= 70) {
    kovul::show_box(u->mainwnd, text.c_str(), caption.c_str(), 0x10 | 0x2000 | 0x10000);  // error, task-modal
    result = code;
  } else if (u->warnings != 0) {
    int answer = kovul::show_box(u->mainwnd, text.c_str(), caption.c_str(), 0x30 | 0x2000 | 0x10000);
    // Anything but OK, including 0 from a box that could not be shown, counts as an abort by the
    // user. With warnings switched off the result stays 0 and the caller goes on.
    result = answer == 1 /* IDOK */ ? 0 : ULERR_USERABORT;
  }
  focus_main(u);
  return result;
}

// Needs no context, so it can serve before one exists; the box then has no owner window.
KOV_EXPORT ULERROR UL_errprompt(const char* caption, const char* text) {
  kovul::show_box(0, text ? text : "", caption ? caption : "", 0x10000 /* foreground */);
  return 0;
}

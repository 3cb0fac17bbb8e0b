// KOVLIB1 printing of plain text files: lines in the printer's default font,
// centred on the page, a new page at a form feed or when a page is full,
// and the page number shown in the "Printing" dialog.
#include "pr_internal.h"

#include <algorithm>
#include <cstring>

namespace pr {
namespace {

// The line buffer holds 256 bytes: a line never takes more than 255
// characters, however small the printer's font.
constexpr SHORT kMaxLine = 255;

struct Layout {
  int lineheight = 1, perpage = 1, left = 0, top = 0;
  SHORT perline = 1;
};

Layout layout(HDC dc) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  POINT off{};
  Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &off);
  Layout l;
  l.lineheight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  l.perpage = std::max(1, (vert - 2 * static_cast<int>(off.y)) / l.lineheight);
  int avg = std::max<int>(1, tm.tmAveCharWidth);
  l.perline = static_cast<SHORT>(std::clamp(horz / avg, 1, static_cast<int>(kMaxLine)));
  l.left = (horz - l.perline * avg) / 2;
  l.top = (vert - l.perpage * l.lineheight) / 2;
  return l;
}

class Lines {
 public:
  ~Lines() {
    if (open_) UL_closereadline(ctx_, &rl_);
  }
  ULERROR open(HULINFO ctx, const char* name) {
    ctx_ = ctx;
    ULERROR rc = UL_openreadline(ctx, &rl_, name);
    open_ = rc == 0;
    return rc;
  }
  ULERROR next(char* buf, SHORT width, SHORT* status, SHORT* length) {
    return UL_readline(ctx_, &rl_, buf, width, status, length);
  }

 private:
  HULINFO ctx_ = 0;
  ULREADLINE rl_{};
  bool open_ = false;
};

// The pages of the file; *open tells whether a page is still open.
ULERROR textpages(HULINFO ctx, PRSTATE* st, Lines& text, bool* open) {
  HDC dc = st->printer;
  Layout l = layout(dc);
  char buf[kMaxLine + 1];
  int page = 1, count = 0, y = l.top;
  bool pageend = false;
  for (;;) {
    if (!PR_testabort(dc, 0)) return ULERR_USERABORT;
    SHORT status = UL_LINE, length = 0;
    if (ULERROR rc = text.next(buf, l.perline, &status, &length)) return rc;
    if (status == UL_LINEEND && length == 0) break;
    if (pageend || count >= l.perpage) {
      progress(100);
      *open = false;
      if (ULERROR rc = checkprinter(ctx, EndPage(dc))) return rc;
      ++page;
      y = l.top;
      count = 0;
    }
    if (!*open) {
      if (ULERROR rc = checkprinter(ctx, StartPage(dc))) return rc;
      *open = true;
      dialogtexts(ctx, st->filename, page);
      progress(0);
    }
    TextOutA(dc, l.left, y, buf, length);
    y += l.lineheight;
    ++count;
    progress(std::min(100, count * 100 / l.perpage));
    pageend = status == UL_LINEPAGE;
    if (status == UL_LINEEND) break;
  }
  return 0;
}

}  // namespace

ULERROR printtext(HULINFO ctx, PRSTATE* st, const char* name) {
  HDC dc = st->printer;
  Lines text;
  ULERROR rc = text.open(ctx, name);
  if (rc) return rc;
  std::snprintf(st->filename, sizeof st->filename, "%s", name);
  dialogtexts(ctx, name, 1);
  rc = checkprinter(ctx, StartPage(dc));
  bool open = rc == 0;
  if (!rc) rc = textpages(ctx, st, text, &open);
  if (!rc) {
    progress(100);
    if (open) rc = checkprinter(ctx, EndPage(dc));
  }
  if (rc || state().aborted) AbortDoc(dc);
  return rc ? rc : state().aborted ? ULERR_USERABORT : 0;
}

}  // namespace pr

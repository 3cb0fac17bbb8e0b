// The fax printer's print stream into fax page files. The stream is read
// strictly in order: a fixed prefix, the paper command, then page bodies of
// raster lines (ESC L normal, ESC Z fine), white lines (LF, ESC J n) and form
// feeds, each body ended by ESC P CR (another follows) or ESC ! CR (end of
// the job). Every printed page becomes one MH-coded page file with white
// margins above and below and RTC at the end.
#include "pmon.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr BYTE kPrefix[16] = {0x1B, 0x40, 0x0D, 0x1B, 0x74, 0x01, 0x1B, 0x36,
                              0x1B, 0x52, 0x00, 0x1B, 0x78, 0x01, 0x1B, 0x50};
constexpr BYTE kEsc = 0x1B, kLf = 0x0A, kFf = 0x0C, kCr = 0x0D;
constexpr int kLineBytes = 216, kWidth = 1728;
constexpr size_t kNameSize = 80;  // 79 characters and the zero
constexpr int kMaxLines = 32767;  // the page description's length is 16 bits
constexpr DWORD kProgressMs = 500;

struct Paper {
  int length[2];  // normal, fine
  int top, bottom, xoffset;
};
constexpr Paper kPaper[3] = {{{1100, 2200}, 36, 50, 7}, {{1400, 2800}, 33, 33, 7}, {{1169, 2338}, 33, 33, 5}};

enum Res { kNone = 0, kNormal = 1, kFine = 2 };

// Buffered reading of the spool file.
class Reader {
 public:
  Reader(HANDLE f, DWORD size) : file_(f), size_(size), buf_(64 * 1024) {}
  bool get(BYTE& b) {
    if (pos_ == end_ && !fill()) return false;
    b = buf_[pos_++];
    ++read_;
    return true;
  }
  // Reads n bytes into out (null: skips them); false when the file ends first.
  bool get(BYTE* out, size_t n) {
    while (n) {
      if (pos_ == end_ && !fill()) return false;
      size_t k = std::min(n, end_ - pos_);
      if (out) {
        std::memcpy(out, &buf_[pos_], k);
        out += k;
      }
      pos_ += k;
      read_ += k;
      n -= k;
    }
    return true;
  }
  int percent() const { return size_ ? static_cast<int>(read_ * 100 / size_) : 100; }

 private:
  bool fill() {
    DWORD got = 0;
    if (!ReadFile(file_, buf_.data(), static_cast<DWORD>(buf_.size()), &got, nullptr) || got == 0) return false;
    pos_ = 0;
    end_ = got;
    return true;
  }
  HANDLE file_;
  unsigned long long size_, read_ = 0;
  std::vector<BYTE> buf_;
  size_t pos_ = 0, end_ = 0;
};

// One conversion's state.
struct Conversion {
  HULINFO ctx;
  int paper = 0;
  std::string base;
  int first_index = 0, next_index = 0;
  // The open page.
  TIFFINFO info{};
  TIFFFILE tf{};
  bool open = false;
  Res res = kNone;
  bool closed_by_ff = false;  // the body's page ended with FF
  long lines = 0, coded = 0;
  long pending = 0;  // white lines from ESC J
  int pages = 0;
  std::vector<BYTE> out;  // coded bytes not yet written to the page file
  std::string page_name;

  const Paper& geo() const { return kPaper[paper]; }

  ULERROR flush() {
    if (out.empty()) return 0;
    ULERROR rc = UL_writetiffdata(ctx, &tf, out.data(), static_cast<DWORD>(out.size()));
    out.clear();
    return rc ? PMERR_WRITE : 0;
  }

  // Codes the line once and appends it count times.
  ULERROR DAE_WriteLines(const BYTE* line, long count) {
    if (count <= 0) return 0;
    if (lines + count > kMaxLines) return PMERR_WRITE;
    BYTE code[1024];
    SHORT n = 0;
    ULERROR rc = CE_compress(ctx, line, kWidth, code, &n);
    if (rc) return rc;
    for (long i = 0; i < count; ++i) {
      out.insert(out.end(), code, code + n);
      if (out.size() >= 64 * 1024 && (rc = flush()) != 0) return rc;
    }
    lines += count;
    coded += static_cast<long>(n) * count;
    return 0;
  }
  ULERROR white(long count) {
    static const BYTE blank[kLineBytes] = {};
    return DAE_WriteLines(blank, count);
  }

  ULERROR DAE_StartFile(Res r) {
    page_name = base + ".";
    if (next_index > 998) return PMERR_WRITE;  // no three-digit extension is left
    std::vector<char> name(page_name.size() + 8);
    std::memcpy(name.data(), page_name.c_str(), page_name.size() + 1);
    UX_makefilename(ctx, name.data(), static_cast<SHORT>(next_index));
    page_name = name.data();
    ++next_index;
    if (page_name.size() >= kNameSize) return PMERR_WRITE;
    info.length = static_cast<SHORT>(geo().length[r == kFine ? 1 : 0]);
    info.yres = r == kFine ? 200 : 100;
    tf = TIFFFILE{};
    if (UL_addnormalIFD(ctx, &info, &tf, page_name.c_str())) return PMERR_WRITE;
    open = true;
    res = r;
    lines = 0;
    coded = 0;
    return white(geo().top);
  }

  ULERROR DAE_EndFie() {
    ULERROR rc = white(geo().bottom);
    if (!rc) {
      out.insert(out.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
      rc = flush();
    }
    if (rc) return rc;
    info.stripbytes = coded + CE_RTCSIZE;
    info.length = static_cast<SHORT>(lines);
    if (UL_resettiffheader(ctx, &info, &tf)) return PMERR_WRITE;
    UL_closetiff(ctx, &tf);
    open = false;
    ++pages;
    return 0;
  }

  // Form feed: fill to the paper length and finish the page.
  ULERROR form_feed() {
    ULERROR rc = 0;
    if (!open && (rc = DAE_StartFile(res == kNone ? kNormal : res)) != 0) return rc;
    long target = geo().length[res == kFine ? 1 : 0];
    if (lines < target && (rc = white(target - lines)) != 0) return rc;
    pending = 0;
    closed_by_ff = true;
    return DAE_EndFie();
  }

  ULERROR raster(Reader& in, Res r) {
    BYTE c[2];
    if (!in.get(c, 2)) return PMERR_READ;
    int n = static_cast<SHORT>(c[0] | (c[1] << 8));
    ULERROR rc = 0;
    // The first raster command of a body opens its page; after a form feed
    // only a line with data opens the next one.
    if (!open && (!closed_by_ff || n > 0)) {
      if ((rc = DAE_StartFile(res == kNone ? r : res)) != 0) return rc;
      closed_by_ff = false;
    }
    if (n <= 0) return 0;
    if (pending) {
      if ((rc = white(pending)) != 0) return rc;
      pending = 0;
    }
    BYTE line[kLineBytes] = {};
    // The whole count is consumed; what falls beyond the line is dropped.
    const int x = geo().xoffset;
    const int keep = std::min(n, kLineBytes - x);
    if (!in.get(line + x, static_cast<size_t>(keep))) return PMERR_READ;
    if (n > keep && !in.get(nullptr, static_cast<size_t>(n - keep))) return PMERR_READ;
    return DAE_WriteLines(line, 1);
  }

  // A body ends: its open page is finished as it stands; ESC J lines still
  // pending end with it.
  ULERROR end_body() {
    ULERROR rc = open ? DAE_EndFie() : 0;
    pending = 0;
    res = kNone;
    closed_by_ff = false;
    return rc;
  }

  void remove_pages() {
    if (open) {
      UL_closetiff(ctx, &tf);
      open = false;
    }
    for (int i = first_index; i < next_index; ++i) {
      std::vector<char> name(base.size() + 8);
      std::snprintf(name.data(), name.size(), "%s.", base.c_str());
      UX_makefilename(ctx, name.data(), static_cast<SHORT>(i));
      DeleteFile(name.data());
    }
  }
};

// The name without surrounding blanks; false when empty or too long.
bool trimmed(const char* in, std::string& out) {
  std::string s(in);
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return false;
  out = s.substr(a, b - a + 1);
  return out.size() < kNameSize;
}

class Progress {
 public:
  explicit Progress(HULINFO ctx) : ctx_(ctx) {}
  ULERROR open() {
    char text[UL_PATHSIZE] = "";
    if (UL_loadmessage(ctx_, text, "KOVLANG", 16001) || !text[0])
      std::snprintf(text, sizeof text, "Converting printed image to fax format");
    ULERROR rc = UX_openkeyabort(ctx_, PM_SERVICENAME, text, 0);
    open_ = rc == 0;
    // A service shows nothing on the desktop: its box, the only window of
    // the service's process, exists hidden (hidden before this thread takes
    // a message, so it is never drawn).
    if (open_)
      EnumWindows(
          [](HWND w, LPARAM) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == static_cast<DWORD>(::getpid()) && IsWindowVisible(w)) ShowWindow(w, SW_HIDE);
            return TRUE;
          },
          0);
    last_ = GetTickCount();
    return rc;
  }
  void show(int percent, bool now) {
    if (!open_) return;
    if (!now && GetTickCount() - last_ <= kProgressMs) return;
    last_ = GetTickCount();
    SHORT p = static_cast<SHORT>(percent > 100 || percent < 0 ? 100 : percent);
    UX_updatemessage(ctx_, 3, &p, 0);
  }
  // 13000 once Cancel was pressed or the service is stopping.
  ULERROR poll() {
    if (pm_stopping()) return ULERR_USERABORT;
    return open_ && UX_keyabort(ctx_, KEYABORT_POLL) ? ULERR_USERABORT : 0;
  }
  void close() {
    if (open_) UX_keyabort(ctx_, KEYABORT_CLOSE);
    open_ = false;
  }

 private:
  HULINFO ctx_;
  bool open_ = false;
  DWORD last_ = 0;
};

// Reads and runs one page body; cmd receives the command that ended it
// ('P' another body follows, '!' the job ends).
ULERROR convert_body(Conversion& cv, Reader& in, Progress& progress, BYTE& cmd) {
  for (;;) {
    progress.show(in.percent(), false);
    ULERROR rc = progress.poll();
    if (rc) return rc;
    BYTE b;
    if (!in.get(b)) return PMERR_READ;
    switch (b) {
      case kLf:
        if (cv.open) rc = cv.white(1);
        break;
      case kFf:
        if (!cv.open) cv.closed_by_ff = false;  // FF after FF starts a new page
        rc = cv.form_feed();
        break;
      case kEsc: {
        BYTE c;
        if (!in.get(c)) return PMERR_READ;
        if (c == '!' || c == 'P') {
          BYTE t;
          if (!in.get(t)) return PMERR_READ;
          if (t != kCr) break;  // consumed and ignored
          cmd = c;
          return cv.end_body();
        }
        if (c == '@') return ULERR_USERABORT;  // the job was cancelled
        if (c == 'J') {
          BYTE n;
          if (!in.get(n)) return PMERR_READ;
          cv.pending += 2L * n;
        } else if (c == 'L' || c == 'Z') {
          rc = cv.raster(in, c == 'Z' ? kFine : kNormal);
        }
        break;
      }
      default: break;  // CR and anything else
    }
    if (rc) return rc;
  }
}

}  // namespace

PmState& pm_state() {
  static PmState state;
  return state;
}

ULERROR DAE_Convert(HULINFO ctx, const char* spoolfile, const char* basename, SHORT* count) {
  if (!spoolfile || !basename || !count) return 0;
  *count = 0;
  std::string spool;
  if (!trimmed(spoolfile, spool)) return 0;
  HANDLE f = 0;
  ULERROR orc = UL_openfile(ctx, spool.c_str(), UL_OPEN_EXCLUSIVE, &f);
  if (orc) return orc;
  const DWORD size = GetFileSize(f, nullptr);
  // An empty spool file is a job without pages.
  if (size == 0 || size == INVALID_FILE_SIZE) {
    CloseHandle(f);
    return size == 0 ? 0 : PMERR_READ;
  }
  Progress progress(ctx);
  Conversion cv{ctx};
  Reader in(f, size);
  ULERROR rc = progress.open();
  BYTE head[16 + 5 + 3];
  if (!rc) {
    size_t got = 0;
    while (got < sizeof head && in.get(head[got])) ++got;
    if (std::memcmp(head, kPrefix, std::min(got, sizeof kPrefix)) != 0) rc = PMERR_BADSTREAM;
    else if (got < sizeof head) rc = PMERR_READ;
  }
  if (!rc) {
    static const BYTE paper[4] = {0x1B, 0x32, 0x1B, 0x43};
    if (std::memcmp(head + 16, paper, 4) == 0) cv.paper = head[20] == 'T' ? 1 : head[20] == 'F' ? 2 : 0;
    std::string base;
    if (!trimmed(basename, base)) {
      progress.close();
      CloseHandle(f);
      return 0;
    }
    // A numeric extension gives the first page's number.
    size_t dot = base.find_last_of('.'), sep = base.find_last_of("\\/:");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
      cv.first_index = std::max(0, std::atoi(base.c_str() + dot + 1) - 1);
      base.erase(dot);
    }
    cv.base = base;
    cv.next_index = cv.first_index;
    cv.info.width = kWidth;
    cv.info.compression = TIFF_CODE_MH;
    cv.info.xres = 200;
    BYTE cmd = head[22];
    while (!rc && cmd == 'P') {
      if (pm_stopping()) rc = ULERR_USERABORT;  // the rest of the job must not be lost
      else rc = convert_body(cv, in, progress, cmd);
    }
  }
  if (rc) {
    UL_errmsg(ctx, "DAE_Convert", rc);
    cv.remove_pages();
    CloseHandle(f);
    progress.close();
    return rc;
  }
  *count = static_cast<SHORT>(cv.pages);
  progress.show(in.percent(), true);
  // The spool file stays whole: it goes only once the document was handed over.
  CloseHandle(f);
  DWORD attr = GetFileAttributes(spool.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) SetFileAttributes(spool.c_str(), attr & ~FILE_ATTRIBUTE_ARCHIVE);
  progress.close();
  return 0;
}

// The fax queue window: one owner-drawn line per listed queue record, the
// newest scanned first, with an icon for sent and for failed faxes, and the
// commands on the selected records (hold, resume, send now, resubmit,
// delete, view, save, print, details). It follows every change of the
// queue file it is told of.
#include "pd_desk.h"
#include "pd_dialog.h"

#include "kovlib2.h"
#include "kovux.h"
#include "ormmsg.h"
#include "fs/folder_names.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr WORD kDlgqueueTemplate = 2044, kDetail = 2045;
constexpr DWORD kDlgqueueHelpTopic = 597;
constexpr UINT kPrintedTo = 3045;
// Done and Cancel run the same close; closeflag decides which of the two is visible. kSetButtons
// changes nothing in the queue, it has the buttons worked out again.
constexpr int kList = 110, kDlgqueueDone = 1, kCancel = 2, kDlgqueueHelp = 4, kDlgqueueSave = 12, kPrint = 13, kDetails = 14,
              kDelete = 11, kPrintList = 200, kView = 228, kResubmit = 250, kHold = 251, kSendAll = 252,
              kClearAll = 253, kSendNow = 254, kResume = 255, kResubmitAll = 256, kToFolder = 257,
              kClearFolder = 258, kSetButtons = ORM_CMDPASSON, kCaption = 99;
constexpr WORD kAskDelete = 2234, kAskClear = 2020, kTooMany = 2094;
// What fill_lines returns when no record is listed. It takes the error path, so refresh selects
// nothing and hands it to show_error.
constexpr ULERROR kNoEntry = 20310;
// Counts listed records, not scanned ones: hidden records do not use up the limit.
constexpr int kMaxLines = 1000;
// An upper bound on the steps of a scan, so that a queue file that never reports its end cannot
// hold the window in a loop.
constexpr LONG kMaxScan = 100000;

// One listed record, without its data: record is the position read_record reads it back from, and
// status is a copy that must be changed together with the one in the file.
struct Line {
  LONG record;
  SHORT status;
  SHORT mark;  // 'A': added to the working folder, or its job file is gone
};

// What a line shows of its record, and the text made of it.
struct KeptText {
  SHORT status = 0, month = 0, day = 0, hour = 0, minute = 0;
  char to[sizeof QUEUEREC::to] = "", number[sizeof QUEUEREC::faxnumber] = "";
  std::string text;
  unsigned fill = 0;  // the last fill that showed it
};

// The state of the one queue window, shared by the code below. lines is in scan order while the
// list box and shown run top down, so line numbers go through entry_of. lines, shown and the list
// box must change together: drawing looks up the icon in lines, and the next fill compares its
// texts with shown.
struct QueueWindow {
  HWND wnd = 0;
  HULINFO ctx = 0;
  // A shared buffer: each read_record overwrites it, and the details dialog shows what it holds.
  // Read the record anew before changing and writing it.
  QUEUEREC rec{};
  std::vector<Line> lines;
  int failed = 0, transmitting = 0, queued = 0;
  // current and selected hold list line numbers, counted from the top, not indexes into lines.
  // on_command takes both from the list box before it runs a command.
  int current = 0;
  std::vector<int> selected;
  // busy is set while a command or a fill runs; commands, timer ticks and change messages that
  // come in meanwhile, for instance under a message box, are dropped. changed makes WM_DESTROY
  // announce the change of the queue.
  bool busy = false, changed = false;
  // 0 until a command has taken effect, 1 once one has, 2 after on_command has put Done in
  // Cancel's place, so the swap is made once per window.
  int closeflag = 0;
  TMSTRUCT seen{};
  HICON happy = 0, sad = 0;
  bool waitcursor = false;
  // The left edges of name, number, status and time, in dialog units. The space before the first
  // is left for the icon. The name, for instance, has 126 - 12 = 114 units.
  int stops[4] = {12, 126, 216, 260};
  // The line texts of the last fill by record: an unchanged record is not
  // measured again. Made with the date settings in style.
  std::unordered_map<LONG, struct KeptText> texts;
  std::string style;
  unsigned fill = 0;
  // The list's texts, top first, as this window put them there.
  std::vector<std::string> shown;
};
QueueWindow dlgqueue_g;

// Deleting a fax from the window sets its record to 'D' and leaves it in the file, so this filter
// is what keeps it out of the next fill.
bool listed(SHORT status) { return status != 'D' && status != 'a' && status != 'e'; }

// Line i of the list shows entry count-1-i.
Line* entry_of(int line) {
  // Null comes back for an empty list and in no other case; a line out of range gets entry 0, the
  // bottom line.
  if (dlgqueue_g.lines.empty()) return nullptr;
  int n = static_cast<int>(dlgqueue_g.lines.size());
  int at = line >= 0 && line < n ? n - 1 - line : 0;
  return &dlgqueue_g.lines[static_cast<size_t>(at)];
}

// Splits the stored dial string and keeps the number part; prefix and suffix are dropped, so the
// list and the details dialog show the bare number.
std::string number_of(HULINFO ctx, const char* dial) {
  char prefix[80] = "", suffix[80] = "", number[80] = "";
  PD_decodephonenum(ctx, dial, prefix, suffix, number);
  return number;
}

// A tab stop in pixels: the stops are in the window's own dialog units (a
// quarter of its font's average character width), as its headings are.
int stop_px(int stop) {
  RECT r{0, 0, stop, 0};
  if (dlgqueue_g.wnd && MapDialogRect(dlgqueue_g.wnd, &r)) return r.right;
  // Used while there is no window to map with. With a base width of 8 pixels, stop 126 lies at 126
  // * 8 / 4 = 252 pixels.
  return stop * LOWORD(static_cast<DWORD>(GetDialogBaseUnits())) / 4;
}

// File names compared as the file system of the installation compares
// them: without regard to case.
struct NoCase {
  using is_transparent = void;
  // FNV-1a over the upper-cased bytes. Names that the comparison below calls equal must hash
  // alike, or a lookup would search the wrong bucket; a change to one operator needs the same
  // change in the other.
  size_t operator()(std::string_view s) const {
    size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)))) * 1099511628211ull;
    return h;
  }
  // The lengths are compared first, since strncasecmp looks at a.size() characters and would take
  // a name for equal to a longer one that begins with it.
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  }
};

// The names of a folder's files, read once per list fill: the job files of a
// queue lie in a few folders. Folders are kept by the name the records give
// them (relative to the installation or not).
struct FolderNames {
  using Names = std::unordered_set<std::string, NoCase, NoCase>;
  // A map keeps its nodes in place when folders are added, so last may point into it.
  std::map<std::string, Names, std::less<>> folders;
  const Names* last = nullptr;
  std::string last_dir;
  // Tells whether a job file is there by looking up its name in the folder's listing, which is
  // read at the first record that names the folder. Files that come or go later in the same fill
  // are not noticed.
  bool exists(HULINFO ctx, const char* jobfile) {
    const std::string_view path = jobfile;
    const size_t slash = path.rfind('\\');
    // The folder keeps its trailing backslash: "Q\A.FAX" splits into "Q\" and "A.FAX". A path
    // without a backslash has an empty folder.
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    // Neighbouring records often share a folder, so the last one is tried before the map. The test
    // for null is needed at the start: last_dir is empty then and would match a path without a
    // folder.
    if (!last || dir != last_dir) {
      auto it = folders.find(dir);
      if (it == folders.end()) {
        char where[UL_PATHSIZE];
        std::snprintf(where, sizeof where, "%.*s", static_cast<int>(dir.size()), dir.data());
        UL_makeabsolute(ctx, where);
        // An empty name after UL_makeabsolute stands for the current folder.
        std::vector<std::string> listed = kovplat::folder_names(*where ? where : ".");
        Names names(listed.size());
        for (std::string& n : listed) names.insert(std::move(n));
        it = folders.emplace(std::string(dir), std::move(names)).first;
      }
      last = &it->second;
      last_dir.assign(dir);
    }
    return last->find(slash == std::string_view::npos ? path : path.substr(slash + 1)) != last->end();
  }
};

// The window's DC with the list's font selected: a column's text is cut in
// the font the list draws it with, whose units its width is given in (the
// DC's own font is the wider system font).
class ListDC {
 public:
  // Without a font set for the list, WM_GETFONT gives null and the DC keeps its own; old_ then
  // stays null and the destructor has nothing to put back.
  explicit ListDC(HWND wnd) : wnd_(wnd), dc_(GetDC(wnd)) {
    if (HFONT f = static_cast<HFONT>(SendDlgItemMessageA(wnd, kList, WM_GETFONT, 0, 0))) old_ = SelectObject(dc_, f);
  }
  ~ListDC() {
    // The list's font belongs to the list, so the DC gets its old font back before it is released.
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(wnd_, dc_);
  }
  // A copy would release the same DC a second time.
  ListDC(const ListDC&) = delete;
  ListDC& operator=(const ListDC&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
  HGDIOBJ old_ = 0;
};

// What a list fill reads once for all its lines: the window's DC and the
// date settings of WIN.INI [intl].
struct FillStyle {
  HDC dc = 0;
  SHORT order = 0;
  char datesep[10] = "/", timesep[10] = ":";
};

// The schedule as "MM/DD HH:MM" (day first in the day-month order), as
// UL_tmstructto24simple writes it.
std::string short_time(const TMSTRUCT& t, const FillStyle* style) {
  char date[40] = "", time[20] = "";
  // Without a style, for a single line changed in place, the library reads the date settings
  // itself; a fill passes them in, so they are read once and not per line.
  if (!style) {
    UL_tmstructto24simple(date, time, &t);
  } else {
    // With month 3 and day 5 this gives "03/05", and "05/03" when order is 1. A schedule of all
    // zeros, as due_now leaves it in network mode, reads "00/00".
    int first = style->order == 1 ? t.day : t.month, second = style->order == 1 ? t.month : t.day;
    std::snprintf(date, 20, "%02d%s%02d", first, style->datesep, second);
    std::snprintf(time, 20, "%02d%s%02d", t.hour, style->timesep, t.minute);
  }
  return std::string(date) + " " + time;
}

// Builds the text of one list line: a blank and a tab to pass the icon, then name, number and
// status, each cut to its column, then the time. It measures with the fill's DC if there is a
// style, else with one of its own.
std::string line_text(HWND wnd, const QUEUEREC& r, const FillStyle* style = nullptr) {
  std::string out = " \t";
  char to[40];
  PD_stripcopy(to, r.to, 33);
  char status[40] = "";
  FQ_queuegetstatusdesc(dlgqueue_g.ctx, r.status, status);
  std::string columns[3] = {to, number_of(dlgqueue_g.ctx, r.faxnumber), status};
  std::optional<ListDC> own;
  if (!style) own.emplace(wnd);
  HDC dc = style ? style->dc : own->dc();
  for (int k = 0; k < 3; ++k) {
    char cell[200];
    std::snprintf(cell, sizeof cell, "%s", columns[k].c_str());
    // Both stops are turned into pixels before subtracting, so the width matches the tab positions
    // draw_item uses; converting the difference could round otherwise.
    int width = stop_px(dlgqueue_g.stops[k + 1]) - stop_px(dlgqueue_g.stops[k]);
    UX_fitstring(dlgqueue_g.ctx, dc, cell, static_cast<SHORT>(width));
    out += cell;
  }
  out += short_time(r.schedtime, style);
  // At most 159 characters, which fits the 200-byte buffer that draw_item reads the line back
  // into.
  return out.substr(0, 159);
}

// A line's text as the last fill made it for the same name, number, status
// and time, else made anew; marks it as shown by this fill.
const std::string& kept_text(HWND wnd, const QUEUEREC& r, const FillStyle* style) {
  // Creates an empty entry for a record not seen before; its fill of 0 marks it as new, so the
  // comparison below cannot take it for a match.
  KeptText& k = dlgqueue_g.texts[r.recordnum];
  const TMSTRUCT& t = r.schedtime;
  const bool same = k.fill != 0 && k.status == r.status && k.month == t.month && k.day == t.day && k.hour == t.hour &&
                    k.minute == t.minute && std::strncmp(k.to, r.to, sizeof k.to) == 0 &&
                    std::strncmp(k.number, r.faxnumber, sizeof k.number) == 0;
  if (!same) {
    k.status = r.status, k.month = t.month, k.day = t.day, k.hour = t.hour, k.minute = t.minute;
    // The fields are kept at their full size and compared with the same bound, so they need no
    // terminating null.
    std::strncpy(k.to, r.to, sizeof k.to);
    std::strncpy(k.number, r.faxnumber, sizeof k.number);
    k.text = line_text(wnd, r, style);
  }
  // fill_lines drops the texts that do not carry the current fill number.
  k.fill = dlgqueue_g.fill;
  return k.text;
}

// Makes the list show want (top first): the lines that differ from what it
// shows are replaced, the others stay (their owner hears of no deletion).
// A list that refused a line is filled anew from the top: the lines it
// shows are then the newest ones, and false is returned with the count it
// took.
bool show_lines(HWND wnd, const std::vector<const std::string*>& want, size_t* taken) {
  HWND list = GetDlgItem(wnd, kList);
  std::vector<std::string>& shown = dlgqueue_g.shown;
  const size_t n = want.size();
  *taken = n;
  // The comparison holds only if shown mirrors the list box. If the counts differ, the list is
  // filled anew below.
  if (static_cast<size_t>(SendMessageA(list, LB_GETCOUNT, 0, 0)) == shown.size()) {
    // Counts the equal lines at both ends; just the middle is replaced. If the list shows b, a and
    // wants c, b, a, then head is 0 and tail is 2: nothing is deleted and c goes in at 0. The
    // bounds n - head and size - head keep a line from being counted at both ends, as when a, a
    // becomes a.
    size_t head = 0, tail = 0;
    while (head < n && head < shown.size() && *want[head] == shown[head]) ++head;
    while (tail < n - head && tail < shown.size() - head && *want[n - 1 - tail] == shown[shown.size() - 1 - tail]) ++tail;
    // The index stays at head, because the following lines move up after each deletion.
    for (size_t k = shown.size() - tail; k-- > head;) SendMessageA(list, LB_DELETESTRING, head, 0);
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(head), shown.end() - static_cast<std::ptrdiff_t>(tail));
    bool refused = false;
    for (size_t k = head; k < n - tail && !refused; ++k) {
      // A negative answer is LB_ERR or LB_ERRSPACE. The list then holds part of the new middle and
      // the old tail, so it falls through to the full refill.
      refused = SendMessageA(list, LB_INSERTSTRING, k, reinterpret_cast<LPARAM>(want[k]->c_str())) < 0;
      if (!refused) shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(k), *want[k]);
    }
    if (!refused) {
      // As after a fill: nothing selected, the first line at the top.
      SendMessageA(list, LB_SETSEL, FALSE, -1);
      SendMessageA(list, LB_SETANCHORINDEX, static_cast<WPARAM>(-1), 0);
      if (n) SendMessageA(list, LB_SETTOPINDEX, 0, 0);
      return true;
    }
  }
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  shown.clear();
  for (size_t k = 0; k < n; ++k) {
    if (SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(want[k]->c_str())) < 0) {
      *taken = k;
      return false;
    }
    shown.push_back(*want[k]);
  }
  return true;
}

// Ends the hourglass if a command still has it up, then shows the error. Success and a user's
// abort show nothing, so callers may pass their result on unchecked.
void show_error(ULERROR rc) {
  if (dlgqueue_g.waitcursor) {
    UL_showhourglass(dlgqueue_g.ctx, 1);
    dlgqueue_g.waitcursor = false;
  }
  if (rc == 0 || rc == PDERR_USERABORT) return;
  MessageBeep(0);
  UT_errdisplay(dlgqueue_g.ctx, rc);
}

// Scans the queue file into lines and the three counts, gathers the texts, and gives them to
// show_lines top first. On a read error the lines read so far stay in the list and the error is
// returned.
ULERROR fill_lines(HWND wnd) {
  UL_showhourglass(dlgqueue_g.ctx, -1);
  dlgqueue_g.lines.clear();
  dlgqueue_g.failed = dlgqueue_g.transmitting = dlgqueue_g.queued = 0;
  QUEUEFIND find{};
  FolderNames names;
  ListDC list(wnd);
  FillStyle style;
  style.dc = list.dc();
  UL_tmgetintl(&style.order, nullptr, style.datesep, style.timesep, nullptr, nullptr);
  // The null characters keep the parts apart: without them separators "/:" and "" would give the
  // same string as "/" and ":".
  const std::string settings = std::to_string(style.order) + '\0' + style.datesep + '\0' + style.timesep;
  // Kept texts hold dates written with the old settings, and kept_text does not compare settings,
  // so a change must empty them.
  if (settings != dlgqueue_g.style) dlgqueue_g.texts.clear(), dlgqueue_g.style = settings;
  // 0 means never shown, so a counter that wraps around skips it and starts again at 1 with no
  // kept texts.
  if (++dlgqueue_g.fill == 0) dlgqueue_g.texts.clear(), dlgqueue_g.fill = 1;
  // The texts in scan order; line i shows entry count-1-i.
  std::vector<const std::string*> texts;
  texts.reserve(static_cast<size_t>(kMaxLines));
  ULERROR rc = FQ_queuefindopen(dlgqueue_g.ctx, &find);
  for (LONG i = 0; rc == 0 && i < kMaxScan; ++i) {
    QUEUEREC r;
    SHORT found = 0;
    rc = FQ_queuefindnext(dlgqueue_g.ctx, &find, &r, &found);
    if (rc != 0 || !found) break;
    // Checked before the limit and the counts, so hidden records take part in neither.
    if (!listed(r.status)) continue;
    // Scanning stops here without an error: after the message the window goes on with the first
    // 1000 listed records in scan order.
    if (static_cast<int>(dlgqueue_g.lines.size()) >= kMaxLines) {
      UL_displaymessage(dlgqueue_g.ctx, "KOVLANG.DLL", kTooMany);
      break;
    }
    // Pointers into the kept texts stay valid while more are added, since an unordered_map does
    // not move its elements. Nothing may be erased from it until show_lines is done.
    texts.push_back(&kept_text(wnd, r, &style));
    // These counts switch the buttons for the whole queue: failed for resubmit all, transmitting
    // for clear all, queued for send all.
    if (r.status == 'A' || r.status == 'E') ++dlgqueue_g.failed;
    if (r.status == 'I') ++dlgqueue_g.transmitting;
    if (r.status == 'Q' || r.status == 'W') ++dlgqueue_g.queued;
    dlgqueue_g.lines.push_back(Line{r.recordnum, r.status, static_cast<SHORT>(names.exists(dlgqueue_g.ctx, r.jobfile) ? 0 : 'A')});
  }
  std::reverse(texts.begin(), texts.end());
  size_t taken = 0;
  if (!show_lines(wnd, texts, &taken)) {
    // The list took no more: the lines it shows are the newest ones.
    UL_displaymessage(dlgqueue_g.ctx, "KOVLANG.DLL", kTooMany);
    dlgqueue_g.lines.erase(dlgqueue_g.lines.begin(), dlgqueue_g.lines.end() - static_cast<std::ptrdiff_t>(taken));
  }
  // Runs after show_lines, which still reads the texts through pointers. Only if more are kept
  // than were shown can there be old ones to drop.
  if (dlgqueue_g.texts.size() > texts.size()) std::erase_if(dlgqueue_g.texts, [](const auto& kv) { return kv.second.fill != dlgqueue_g.fill; });
  // The scan is closed only if the open got as far as a file.
  if (find.file) FQ_queuefindclose(dlgqueue_g.ctx, &find);
  UL_showhourglass(dlgqueue_g.ctx, 1);
  if (rc != 0) return rc;
  int n = static_cast<int>(dlgqueue_g.lines.size());
  if (n == 0) return kNoEntry;
  // The queue may have shrunk: with 3 lines left, a current line of 7 becomes 2.
  dlgqueue_g.current = std::clamp(dlgqueue_g.current, 0, n - 1);
  return 0;
}

// While drawing is off, lines and the list box may disagree; a line drawn in between could get the
// icon of another record.
ULERROR fill_list(HWND wnd) {
  // The list is drawn once, when it is full.
  SendDlgItemMessageA(wnd, kList, WM_SETREDRAW, FALSE, 0);
  ULERROR rc = fill_lines(wnd);
  SendDlgItemMessageA(wnd, kList, WM_SETREDRAW, TRUE, 0);
  // Turning drawing back on repaints nothing by itself.
  InvalidateRect(GetDlgItem(wnd, kList), nullptr, TRUE);
  return rc;
}

void show(HWND wnd, int id, bool on) {
  if (HWND w = GetDlgItem(wnd, id)) ShowWindow(w, on ? SW_SHOW : SW_HIDE);
}

// Sets the buttons from the current line alone, even if several are selected, and the commands for
// the whole queue from the counts of the last fill. A status that is in no offer leaves the
// single-record buttons as they were.
ULERROR set_buttons(HWND wnd) {
  Line* e = entry_of(dlgqueue_g.current);
  // The buttons by the current line's status: 14 and 11, Hold, Resubmit,
  // Send Now (only while the line is free), Resume; a queued record shows
  // Send Now in Resubmit's place while the line is free, a held one Resume
  // in Hold's.
  struct Offer {
    const char* statuses;
    bool entry, hold, resubmit, sendnow, resume, queued;
  };
  static const Offer kOffers[] = {
      {"AES", true, false, true, false, false, false}, {"QW", true, true, false, true, false, true},
      {"X", true, true, false, false, false, true},     {"U", true, false, false, false, true, false},
      {"I", false, false, false, false, false, false}};
  const Offer* o = nullptr;
  for (const Offer& x : kOffers)
    if (e && e->status != 0 && std::strchr(x.statuses, e->status)) o = &x;
  if (o) {
    bool available = PD_checklinestate(dlgqueue_g.ctx) != 0;
    PD_enable(wnd, kDetails, o->entry);
    PD_enable(wnd, kDelete, o->entry);
    PD_enable(wnd, kHold, o->hold);
    PD_enable(wnd, kResubmit, o->resubmit);
    PD_enable(wnd, kSendNow, o->sendnow && available);
    PD_enable(wnd, kResume, o->resume);
    // Send Now and Resubmit share a place, so exactly one of them is shown; the same goes for Hold
    // and Resume below.
    bool now = o->queued && available;
    show(wnd, kSendNow, now);
    show(wnd, kResubmit, !now);
    show(wnd, kHold, !o->resume);
    show(wnd, kResume, o->resume);
  }
  PD_enable(wnd, kClearAll, dlgqueue_g.transmitting < 1);
  PD_enable(wnd, kSendAll, dlgqueue_g.queued > 0);
  PD_enable(wnd, kResubmitAll, dlgqueue_g.failed > 0);
  SHORT docs = 0;
  ULERROR rc = L2_getvalue(dlgqueue_g.ctx, &docs);
  if (rc != 0) return rc;
  bool fits = e && std::strchr("AESQWXU", e->status) && e->status != 0;
  // A marked line is refused while the working folder holds something, which keeps a fax from
  // being added twice. Once the folder is empty the mark no longer counts.
  PD_enable(wnd, kToFolder, fits && (e->mark != 'A' || docs == 0));
  PD_enable(wnd, kClearFolder, docs > 0);
  return 0;
}

// Fills the list again and restores selection and buttons. It does nothing while busy is set, so a
// command that wants a refresh must clear the flag around the call.
void refresh(HWND wnd) {
  if (dlgqueue_g.busy) return;
  dlgqueue_g.busy = true;
  ULERROR rc = fill_list(wnd);
  if (rc == 0) {
    // A fill may leave nothing selected. Without a remembered selection the top line is taken,
    // else the remembered line numbers are selected again.
    if (dlgqueue_g.selected.empty()) {
      dlgqueue_g.current = 0;
      SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, 0);
    } else {
      for (int i : dlgqueue_g.selected) SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, i);
    }
    rc = set_buttons(wnd);
    PD_focus(wnd, kList);
  }
  dlgqueue_g.busy = false;
  if (rc != 0) {
    dlgqueue_g.selected.clear();
    show_error(rc);
  }
  UX_dlgopen(dlgqueue_g.ctx, wnd, 0);
}

// The files that the print jobs of a command wrote (a PDF printer writes one
// per job instead of paper), so that the user learns where they went.
class PrintedFiles {
 public:
  // Runs one print; the file of a job it ended is kept.
  ULERROR run(const std::function<ULERROR()>& print) {
    const kovplat::spool::JobOutputWatch watch;
    ULERROR rc = print();
    // The file is noted even if the print returned an error, so a job that did write one is still
    // reported.
    if (std::string file = watch.file(); !file.empty()) files_.push_back(file);
    return rc;
  }
  // One line per file, KOVLANG 3045 "Printed to %s", in a box over owner.
  void tell(HULINFO ctx, HWND owner) const {
    if (files_.empty()) return;
    char format[UL_PATHSIZE] = "Printed to %s";
    UL_loadmessage(ctx, format, "KOVLANG.DLL", kPrintedTo);
    std::string text;
    for (const std::string& f : files_) {
      char line[2 * UL_PATHSIZE + 80];
      std::snprintf(line, sizeof line, format, f.c_str());
      text += (text.empty() ? "" : "\n") + std::string(line);
    }
    char title[UL_PATHSIZE] = "";
    UL_getpathname(ctx, title, ULPATH_TITLE);
    MessageBoxA(owner, text.c_str(), title, MB_OK | MB_ICONINFORMATION);
  }

 private:
  std::vector<std::string> files_;
};

void close_window(HWND wnd) {
  // Posted, not sent: the window must outlive the command that asks for this, since on_command
  // still works with it afterwards.
  PostMessageA(wnd, WM_CLOSE, 0, 0);
  UX_dlgclose(dlgqueue_g.ctx, 0);
}

ULERROR read_record(const Line& e) { return FQ_queuesearchbypos(dlgqueue_g.ctx, e.record, &dlgqueue_g.rec); }

// Hold and Resume: the record's status and its line change in place.
ULERROR set_status(HWND wnd, int line, SHORT status) {
  Line* e = entry_of(line);
  ULERROR rc = read_record(*e);
  if (rc != 0) return rc;
  dlgqueue_g.rec.status = status;
  e->status = status;
  if ((rc = PD_updatequeuerec(dlgqueue_g.ctx, &dlgqueue_g.rec)) != 0) return rc;
  std::string text = line_text(wnd, dlgqueue_g.rec);
  // A list box cannot change a string in place, so the line is deleted and inserted at the same
  // index. The numbers of the other selected lines stay right while the caller goes through them.
  SendDlgItemMessageA(wnd, kList, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
  SendDlgItemMessageA(wnd, kList, LB_INSERTSTRING, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.c_str()));
  // Keeps shown equal to the list box. The kept text needs no care: its status no longer matches,
  // so the next fill makes it anew.
  if (line >= 0 && static_cast<size_t>(line) < dlgqueue_g.shown.size()) dlgqueue_g.shown[static_cast<size_t>(line)] = text;
  SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, line);
  return set_buttons(wnd);
}

// In network mode the schedule is left all zeros; otherwise it becomes the current time.
void due_now(QUEUEREC* r) {
  SHORT network = 0;
  UL_getparm(dlgqueue_g.ctx, ULPARM_NETMODE, &network);
  r->schedtime = TMSTRUCT{};
  if (network == 0) UL_tmgetstruct(&r->schedtime);
}

ULERROR send_now(int line) {
  ULERROR rc = read_record(*entry_of(line));
  if (rc != 0) return rc;
  due_now(&dlgqueue_g.rec);
  if ((rc = PD_updatequeuerec(dlgqueue_g.ctx, &dlgqueue_g.rec)) != 0) return rc;
  return PD_postqueuechanged(dlgqueue_g.ctx);
}

ULERROR send_all_now() {
  UL_showhourglass(dlgqueue_g.ctx, -1);
  ULERROR rc = 0;
  for (const Line& e : dlgqueue_g.lines) {
    if (e.status != 'Q' && e.status != 'W') continue;
    // The first error ends the loop. Records written before it keep their new time, but the change
    // is announced only if all went through.
    if ((rc = read_record(e)) != 0) break;
    due_now(&dlgqueue_g.rec);
    if ((rc = PD_updatequeuerec(dlgqueue_g.ctx, &dlgqueue_g.rec)) != 0) break;
  }
  UL_showhourglass(dlgqueue_g.ctx, 1);
  return rc != 0 ? rc : PD_postqueuechanged(dlgqueue_g.ctx);
}

// Requeues the failed records one at a time; a record that cannot be
// requeued ends it (a rescan would find it again).
ULERROR resubmit_all() {
  for (LONG round = 0; round < kMaxScan; ++round) {
    QUEUEFIND find{};
    ULERROR rc = FQ_queuefindopen(dlgqueue_g.ctx, &find);
    if (rc != 0) return rc;
    QUEUEREC r{};
    bool any = false;
    for (LONG i = 0; i < kMaxScan; ++i) {
      SHORT found = 0;
      rc = FQ_queuefindnext(dlgqueue_g.ctx, &find, &r, &found);
      if (rc != 0 || !found) break;
      if (r.status == 'E' || r.status == 'A') {
        any = true;
        break;
      }
    }
    // The scan is closed before the record is requeued, and the next round starts a new one, so no
    // scan is open while the queue is changed. r is a copy and outlives it.
    FQ_queuefindclose(dlgqueue_g.ctx, &find);
    if (rc != 0) return rc;
    if (!any) return 0;
    if ((rc = PD_requeuerecord(dlgqueue_g.ctx, &r)) != 0) return rc;
  }
  return 0;
}

ULERROR delete_selected(HWND wnd) {
  // Starts as a refusal: only an answer of 0 lets the deletion go on.
  SHORT answer = 1;
  ULERROR rc = UX_messagebox(dlgqueue_g.ctx, wnd, "KOVLANG.DLL", kAskDelete, &answer);
  if (rc != 0 || answer != 0) return rc;
  std::vector<int> lines = dlgqueue_g.selected;
  std::sort(lines.begin(), lines.end());
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    int line = *it;
    int n = static_cast<int>(dlgqueue_g.lines.size());
    if (line < 0 || line >= n) continue;
    const Line e = *entry_of(line);
    if ((rc = read_record(e)) != 0) return rc;
    // A batch that cannot be deleted is reported, but its record is still marked 'D' and leaves
    // the list.
    if (ULERROR d = PD_deletebatch(dlgqueue_g.ctx, dlgqueue_g.rec.jobfile)) UL_errmsg(dlgqueue_g.ctx, "PD_deletebatch", d);
    dlgqueue_g.rec.status = 'D';
    if ((rc = PD_updatequeuerec(dlgqueue_g.ctx, &dlgqueue_g.rec)) != 0) return rc;
    dlgqueue_g.lines.erase(dlgqueue_g.lines.begin() + (n - 1 - line));
    SendDlgItemMessageA(wnd, kList, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    if (static_cast<size_t>(line) < dlgqueue_g.shown.size()) dlgqueue_g.shown.erase(dlgqueue_g.shown.begin() + line);
    dlgqueue_g.changed = true;
    if (dlgqueue_g.closeflag == 0) dlgqueue_g.closeflag = 1;
  }
  if (dlgqueue_g.lines.empty()) {
    // With no line left there is nothing to select. The change is announced by WM_DESTROY, because
    // changed is set.
    close_window(wnd);
    return 0;
  }
  dlgqueue_g.current = 0;
  dlgqueue_g.selected.clear();
  SendDlgItemMessageA(wnd, kList, LB_SETSEL, FALSE, -1);
  SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, 0);
  if ((rc = set_buttons(wnd)) != 0) return rc;
  return PD_postqueuechanged(dlgqueue_g.ctx);
}

// Declared ahead because its body names the dialog procedure, which stands outside this namespace
// and further down.
ULERROR detail(HWND wnd);

void changed_flags() {
  dlgqueue_g.changed = true;
  if (dlgqueue_g.closeflag == 0) dlgqueue_g.closeflag = 1;
}
void close_flag() {
  if (dlgqueue_g.closeflag == 0) dlgqueue_g.closeflag = 1;
}

// Runs one command on the selection that on_command has stored, with busy set. It returns the
// error to be shown, and clears handled for numbers it does not know.
ULERROR dlgqueue_command(HWND wnd, int id, WORD code, bool* handled) {
  HULINFO ctx = dlgqueue_g.ctx;
  *handled = true;
  ULERROR rc = 0;
  switch (id) {
    case kDlgqueueDone:
    case kCancel: close_window(wnd); return 0;
    case kDlgqueueHelp: return HE_helpcontext(ctx, wnd, kDlgqueueHelpTopic);
    case kDelete: return delete_selected(wnd);
    case kDlgqueueSave:
      if ((rc = read_record(*entry_of(dlgqueue_g.current))) == 0) rc = PD_savefax(ctx, wnd, &dlgqueue_g.rec);
      close_flag();
      return rc;
    case kPrint: {
      PrintedFiles printed;
      for (int line : dlgqueue_g.selected) {
        if ((rc = read_record(*entry_of(line))) != 0) break;
        char name[UL_PATHSIZE] = "";
        SHORT pages = 0;
        if ((rc = PD_copyqueuefax(ctx, &dlgqueue_g.rec, name, &pages)) != 0) break;
        // A failed print ends the loop, but the files written until then are still told of below.
        if ((rc = printed.run([&] { return L2_printfax(ctx, name, pages, 0); })) != 0) break;
      }
      printed.tell(ctx, wnd);
      if (rc) return rc;
      close_flag();
      return 0;
    }
    case kDetails:
      rc = detail(wnd);
      SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, dlgqueue_g.current);
      return rc;
    case kList:
      if (code == LBN_SELCHANGE) return set_buttons(wnd);
      // A double click runs the command that adds the selection to the working folder.
      if (code == LBN_DBLCLK) return dlgqueue_command(wnd, kToFolder, 0, handled);
      return 0;
    case kPrintList: {
      PrintedFiles printed;
      UL_showhourglass(ctx, -1);
      dlgqueue_g.waitcursor = true;
      rc = printed.run([&] { return PD_printqueue(ctx); });
      UL_showhourglass(ctx, 1);
      dlgqueue_g.waitcursor = false;
      printed.tell(ctx, wnd);
      close_flag();
      return rc;
    }
    case kView:
      if ((rc = read_record(*entry_of(dlgqueue_g.current))) == 0) rc = PD_viewfax(ctx, wnd, &dlgqueue_g.rec);
      close_flag();
      return rc;
    case kResubmit:
      for (int line : dlgqueue_g.selected) {
        if ((rc = read_record(*entry_of(line))) != 0) break;
        if ((rc = PD_changequeuephone(ctx, wnd, &dlgqueue_g.rec)) != 0) break;
      }
      // An abort skips the refresh. After other errors it is still made, since some of the
      // selected records may already be changed.
      if (rc == PDERR_USERABORT) return rc;
      PD_postqueuechanged(ctx);
      changed_flags();
      // refresh does nothing while busy is set, so the flag is lifted for the call and set again
      // for the rest of the command.
      dlgqueue_g.busy = false;
      refresh(wnd);
      dlgqueue_g.busy = true;
      return rc;
    case kHold:
    case kResume:
      for (int line : dlgqueue_g.selected) {
        Line* e = entry_of(line);
        // A selection can mix statuses: Hold turns 'Q' into 'U', Resume turns 'U' into 'Q', and
        // other lines are passed over.
        if (e->status != (id == kHold ? 'Q' : 'U')) continue;
        if ((rc = set_status(wnd, line, id == kHold ? 'U' : 'Q')) != 0) return rc;
      }
      if (id == kHold) PD_focus(wnd, kList);
      changed_flags();
      return 0;
    case kSendAll:
      rc = send_all_now();
      if (rc == 0) rc = set_buttons(wnd);
      PD_focus(wnd, kList);
      changed_flags();
      return rc;
    case kClearAll: {
      SHORT answer = 1;
      rc = UX_messagebox(ctx, wnd, "KOVLANG.DLL", kAskClear, &answer);
      if (rc != 0 || answer != 0) return rc;
      if ((rc = PD_clearqueue(ctx)) != 0) return rc;
      PD_postqueuechanged(ctx);
      changed_flags();
      close_window(wnd);
      return 0;
    }
    case kSendNow:
      for (int line : dlgqueue_g.selected) {
        if (entry_of(line)->status != 'Q') continue;
        if ((rc = send_now(line)) != 0) return rc;
      }
      rc = set_buttons(wnd);
      PD_focus(wnd, kList);
      changed_flags();
      return rc;
    case kResubmitAll:
      rc = resubmit_all();
      PD_postqueuechanged(ctx);
      changed_flags();
      dlgqueue_g.busy = false;
      refresh(wnd);
      dlgqueue_g.busy = true;
      return rc;
    case kToFolder: {
      // Starts at the number already in the folder and counts each fax added, so the last one is
      // opened: 2 there and 3 selected give 5.
      SHORT count = 0;
      if ((rc = L2_getvalue(ctx, &count)) != 0) return rc;
      for (int line : dlgqueue_g.selected) {
        if ((rc = read_record(*entry_of(line))) != 0) return rc;
        if ((rc = PD_addqueuetofolder(ctx, &dlgqueue_g.rec)) != 0) return rc;
        ++count;
      }
      L2_gotodoc(ctx, count);
      L2_afteradd(ctx);
      if (Line* e = entry_of(dlgqueue_g.current)) e->mark = 'A';
      rc = set_buttons(wnd);
      PD_focus(wnd, kList);
      close_flag();
      return rc;
    }
    case kClearFolder: {
      DWORD main = 0;
      UL_gethandle(ctx, &main, ULSLOT_MAINWND);
      // Posted, so the command does not wait for the main window to do the clearing.
      if (main) PostMessageA(static_cast<HWND>(main), WM_USER, ORM_CMDCLEARFOLDER, 0);
      for (Line& e : dlgqueue_g.lines) e.mark = 0;
      close_flag();
      PD_focus(wnd, kList);
      return set_buttons(wnd);
    }
    case kSetButtons: return set_buttons(wnd);
    default: *handled = false; return 0;
  }
}

void on_command(HWND wnd, int id, WORD code) {
  if (dlgqueue_g.busy) return;
  dlgqueue_g.busy = true;
  dlgqueue_g.selected.clear();
  // A list without a selection, or an error, gives a count of 0 or less; the selection is then
  // empty and the current line is the top one.
  LRESULT n = SendDlgItemMessageA(wnd, kList, LB_GETSELCOUNT, 0, 0);
  if (n > 0) {
    std::vector<int> sel(static_cast<size_t>(n));
    SendDlgItemMessageA(wnd, kList, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(sel.data()));
    dlgqueue_g.selected = sel;
    // The current line is the one with the caret, so with several selected the single-record
    // commands act on the line last moved to.
    dlgqueue_g.current = static_cast<int>(SendDlgItemMessageA(wnd, kList, LB_GETCARETINDEX, 0, 0));
    if (dlgqueue_g.current < 0) dlgqueue_g.current = 0;
  } else {
    dlgqueue_g.current = 0;
  }
  bool handled = true;
  ULERROR rc = dlgqueue_command(wnd, id, code, &handled);
  // Cleared before the error is shown, so the window follows queue changes again while the message
  // is up.
  dlgqueue_g.busy = false;
  if (!handled) return;
  if (rc != 0) {
    dlgqueue_g.selected.clear();
    show_error(rc);
  }
  // A command may have destroyed the window, so it is tested before its buttons are touched.
  if (dlgqueue_g.closeflag == 1 && IsWindow(wnd)) {
    show(wnd, kDlgqueueDone, true);
    PD_enable(wnd, kDlgqueueDone, true);
    show(wnd, kCancel, false);
    dlgqueue_g.closeflag = 2;
  }
}

void draw_item(const DRAWITEMSTRUCT* d) {
  // An empty list asks for its focus to be drawn with item -1; there is no text to fetch.
  if (d->itemID == static_cast<UINT>(-1)) return;
  char text[200] = "";
  SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
  bool sel = (d->itemState & ODS_SELECTED) != 0, focus = (d->itemState & ODS_FOCUS) != 0;
  COLORREF back = !sel ? RGB(255, 255, 255) : focus ? RGB(0, 0, 255) : RGB(0, 0, 128);
  COLORREF fore = sel ? RGB(255, 255, 255) : RGB(0, 0, 0);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(d->hDC, &d->rcItem, brush);
  DeleteObject(brush);
  SetBkColor(d->hDC, back);
  SetTextColor(d->hDC, fore);
  int tabs[4];
  // The stops are converted here because TabbedTextOut takes pixels, measured from the left edge
  // of the item.
  for (int k = 0; k < 4; ++k) tabs[k] = stop_px(dlgqueue_g.stops[k]);
  TabbedTextOutA(d->hDC, d->rcItem.left, d->rcItem.top, text, static_cast<int>(std::strlen(text)), 4, tabs,
                 d->rcItem.left);
  if (sel && focus) DrawFocusRect(d->hDC, &d->rcItem);
  Line* e = entry_of(static_cast<int>(d->itemID));
  HICON icon = !e ? 0 : e->status == 'S' ? dlgqueue_g.happy : (e->status == 'A' || e->status == 'E') ? dlgqueue_g.sad : 0;
  if (icon) {
    // Within the line: a 32-pixel icon drawn whole would lie over the
    // lines below, which a repaint of one line does not cover again.
    const int saved = SaveDC(d->hDC);
    IntersectClipRect(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
    DrawIcon(d->hDC, d->rcItem.left, d->rcItem.top, icon);
    RestoreDC(d->hDC, saved);
  }
}

HICON load_icon(const char* name) {
  // Loaded at the first call and kept for the life of the process. A failed load is kept too, and
  // the lines are then drawn without icons.
  static HMODULE lib = LoadLibrary("KOVICON.DLL");
  if (!lib) return 0;
  using Loader = HICON (*)(LPCSTR);
  auto f = reinterpret_cast<Loader>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "IL_LoadIcon")));
  return f ? f(name) : 0;
}

void dlgqueue_init(HWND wnd) {
  // Set before the list is filled, because stop_px maps the columns with this window.
  dlgqueue_g.wnd = wnd;
  // The kept texts were cut to the columns and font of an earlier window, and the new list box is
  // empty, so both records of the old list go.
  dlgqueue_g.texts.clear();
  dlgqueue_g.shown.clear();
  dlgqueue_g.closeflag = 0;
  dlgqueue_g.selected.clear();
  dlgqueue_g.happy = load_icon("KOVHAPPY");
  dlgqueue_g.sad = load_icon("KOVSAD");
  dlgqueue_g.seen = TMSTRUCT{};
  SHORT changed = 0;
  // Gives seen its starting value; the answer is dropped, since the list is filled below in any
  // case.
  FQ_queuecheckchange(dlgqueue_g.ctx, &dlgqueue_g.seen, &changed);
  dlgqueue_g.changed = false;
  show(wnd, kDlgqueueDone, false);
  PD_enable(wnd, kDlgqueueDone, false);
  show(wnd, kCancel, true);
  PD_enable(wnd, kCancel, true);
  SHORT value = 0;
  if (ULERROR rc = L2_queryitem(dlgqueue_g.ctx, 1000, &value)) {
    show_error(rc);
    return;
  }
  // Double-byte systems get closer columns. This must come before the tab stops are set and the
  // first texts are cut.
  if (GetSystemMetrics(SM_DBCSENABLED)) {
    const int dbcs[4] = {12, 76, 156, 210};
    std::copy(dbcs, dbcs + 4, dlgqueue_g.stops);
  }
  dlgqueue_g.lines.reserve(kMaxLines);
  SendDlgItemMessageA(wnd, kList, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(dlgqueue_g.stops));
  dlgqueue_g.current = 0;
  refresh(wnd);
}

}  // namespace

// Shows the record that detail has just read into the shared buffer; it changes nothing in the
// queue.
KOV_EXPORT INT_PTR WN_fsdispqueuerec(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      UX_centerwindow(dlgqueue_g.ctx, dlg);
      const QUEUEREC& r = dlgqueue_g.rec;
      auto put = [&](int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); };
      auto num = [](unsigned long v) { return std::to_string(v); };
      // Lines count from 0, the user from 1.
      put(124, num(static_cast<unsigned>(dlgqueue_g.current + 1)));
      put(116, r.reqid[0] ? r.reqid : "0");
      put(125, num(static_cast<unsigned long>(static_cast<unsigned>(r.recordnum))));
      put(128, r.to);
      put(120, number_of(dlgqueue_g.ctx, r.faxnumber));
      put(127, r.from);
      char when[40] = "";
      UL_tmstructto24(when, &r.schedtime);
      put(117, when);
      // The casts to WORD show the counters as unsigned 16-bit values: -1 would read 65535.
      put(113, num(static_cast<WORD>(r.duration)));
      char status[40] = "";
      FQ_queuegetstatusdesc(dlgqueue_g.ctx, r.status, status);
      put(114, status);
      put(129, num(static_cast<WORD>(r.pagessent)));
      put(121, num(static_cast<WORD>(r.maxretries)));
      put(122, num(static_cast<WORD>(r.retries)));
      // Without a condition code both fields stay as the template has them.
      if (r.condcode != 0) {
        put(118, num(r.condcode));
        char text[256] = "";
        UL_xgeterrormessage(dlgqueue_g.ctx, r.condcode, text);
        put(119, text);
      }
      put(126, r.jobfile);
      put(112, r.subject);
      return TRUE;
    }
    case WM_PAINT: UX_PaintRect(dlgqueue_g.ctx, dlg, 20, 37); break;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

namespace {
// The record must be read before the dialog opens, as its fields are filled from the buffer. busy
// stays set while the dialog is up, so no other command can overwrite it.
ULERROR detail(HWND wnd) {
  Line* e = entry_of(dlgqueue_g.current);
  if (!e) return 0;
  ULERROR rc = read_record(*e);
  if (rc != 0) return rc;
  return PD_dialogbox(dlgqueue_g.ctx, kDetail, wnd, WN_fsdispqueuerec, 0) == -1 ? PDERR_NODIALOG : 0;
}
}  // namespace

KOV_EXPORT INT_PTR WN_fsqueue(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // FALSE keeps Windows from moving the focus to the first control, since the fill has already
    // put it on the list.
    case WM_INITDIALOG: dlgqueue_init(wnd); return FALSE;
    case WM_COMMAND: {
      on_command(wnd, LOWORD(wp), HIWORD(wp));
      return TRUE;
    }
    case WM_DRAWITEM:
      if (wp == kList) {
        draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
      }
      break;
    case WM_TIMER: {
      if (dlgqueue_g.busy) return TRUE;
      SHORT changed = 0;
      if (FQ_queuecheckchange(dlgqueue_g.ctx, &dlgqueue_g.seen, &changed) == 0 && changed) refresh(wnd);
      return TRUE;
    }
    case ORM_QUEUECHANGED:
      // A message that arrives during a command is dropped here.
      if (!dlgqueue_g.busy) refresh(wnd);
      return TRUE;
    case WM_ACTIVATE: UX_setcolorcaption(dlgqueue_g.ctx, wnd, LOWORD(wp) != WA_INACTIVE, kCaption); break;
    case WM_PAINT: UX_PaintRect(dlgqueue_g.ctx, wnd, 20, 22); break;
    case WM_ERASEBKGND:
      if (UX_drawbackgnd(wnd, static_cast<HDC>(wp), 0) == 0) return TRUE;
      break;
    // The window is modeless, so it is destroyed directly and not ended with EndDialog.
    case WM_CLOSE: DestroyWindow(wnd); return TRUE;
    case WM_DESTROY:
      dlgqueue_g.lines.clear();
      dlgqueue_g.selected.clear();
      if (dlgqueue_g.changed) PD_postqueuechanged(dlgqueue_g.ctx);
      // Cleared only for the window on record, so that a late message of another one cannot disown
      // it.
      if (dlgqueue_g.wnd == wnd) dlgqueue_g.wnd = 0;
      break;
    default: break;
  }
  return UX_ncmsgproc(wnd, msg, wp, lp);
}

KOV_EXPORT ULERROR PD_wndqueue(HULINFO ctx, HWND* out) {
  *out = 0;
  // The state has room for one window, so an open one is destroyed first. This must come before
  // ctx is replaced: its WM_DESTROY still announces changes with the old context and empties the
  // lines.
  if (dlgqueue_g.wnd && IsWindow(dlgqueue_g.wnd)) DestroyWindow(dlgqueue_g.wnd);
  dlgqueue_g.wnd = 0;
  dlgqueue_g.ctx = ctx;
  DWORD main = 0, inst = 0;
  ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  if (rc == 0) rc = UL_getparm(ctx, ULPARM_LANGINST, &inst);
  if (rc != 0) return rc;
  HWND w = CreateDialogParamA(static_cast<HINSTANCE>(inst), MAKEINTRESOURCE(kDlgqueueTemplate), static_cast<HWND>(main),
                              WN_fsqueue, 0);
  if (!w) return PDERR_NODIALOG;
  ShowWindow(w, SW_SHOW);
  dlgqueue_g.wnd = w;
  *out = w;
  return 0;
}

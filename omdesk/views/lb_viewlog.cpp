// The transaction log dialog (1025, "Display transaction log"): logging on
// or off, the log deleted, and the listing DATA\OMTWR.TXT of all functions
// or one, opened with the program for text files.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shows a dialog over the transaction log and turns the log's fixed-length records into text
// listings. LB_wndviewlog opens the dialog, viewlog_command handles its buttons, and view has
// LB_writetranslog write the listing before it is opened. The three listing writers share one
// pattern: a Listing takes the header, each_record feeds parsed records to a callback, and
// Listing::close reports whether the writing worked. LB_writestatlog chooses between the two
// writers that count records instead of listing them. OM_global.TRACESAVE is changed while the
// dialog is open and put back if it is cancelled.
constexpr WORD kEnable = 111, kAll = 103, kSelect = 104, kFunctions = 105, kViewlogView = 228, kViewlogDelete = 203;
// The order matters: WN_lbviewlog fills the combo box in this order and view uses the selected
// index to look the number up again, so index 1 means function 9. A sorted combo box would break
// that match.
constexpr SHORT kOffered[3] = {21, 9, 3};
constexpr size_t kRecord = OM_TRCRECLEN + 2;  // the columns, CR LF
// The last field of a line starts at column 65 and is 12 wide, which ends at 77. Buffers need one
// more byte for the terminator.
constexpr size_t kLine = 77;

HULINFO g_viewlog_ctx = 0;

std::string data_file(HULINFO ctx, const char* name) {
  char base[UL_PATHSIZE] = {};
  UL_getpathname(ctx, base, ULPATH_BASE);
  return std::string(base) + "DATA\\" + name;
}

// Copies no terminator, so the blanks around the text survive as padding. Longer text is cut at
// most characters; the caller must make sure that column plus most stays within the line.
void put(char* line, size_t column, const char* text, size_t most) {
  const size_t n = std::min(std::strlen(text), most);
  std::memcpy(line + column, text, n);
}

ULERROR view(HULINFO ctx, HWND d) {
  // The logging choice takes effect as soon as the listing is requested, not only on OK.
  // LB_wndviewlog undoes it if the dialog is then cancelled.
  OM_global.TRACESAVE = IsDlgButtonChecked(d, kEnable) ? 1 : 0;
  SHORT filter = 0;
  if (IsDlgButtonChecked(d, kSelect)) {
    const LRESULT at = SendDlgItemMessage(d, kFunctions, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 without a selection. The test also keeps the index inside kOffered.
    if (at < 0 || at > 2) return 0;
    filter = kOffered[at];
  }
  const std::string listing = data_file(ctx, "OMTWR.TXT");
  LONG count = 0;
  if (ULERROR rc = LB_writetranslog(ctx, listing.c_str(), filter, &count)) return rc;
  // The listing already exists with its header at this point, but with no matching record a
  // message is shown instead of opening it.
  if (count == 0) return UL_displaymessage(ctx, "KOVLANG", IDS_LOGNOMATCH);
  return LV_openwithprogram(ctx, d, listing.c_str());
}

ULERROR viewlog_command(HULINFO ctx, HWND d, WORD id) {
  switch (id) {
    case kEnable:
      // The box is flipped by code here, so it must not be a control that toggles itself, or each
      // click would cancel out.
      CheckDlgButton(d, kEnable, IsDlgButtonChecked(d, kEnable) ? BST_UNCHECKED : BST_CHECKED);
      return 0;
    case kAll:
    case kSelect:
      // CheckRadioButton clears the whole id range from kAll to kSelect, so the two ids must stay
      // next to each other with no other control between them.
      CheckRadioButton(d, kAll, kSelect, id);
      LV_enableitem(d, kFunctions, id == kSelect);
      return 0;
    case kViewlogView:
      return view(ctx, d);
    case kViewlogDelete: {
      // Starts at 1 so that only an explicit answer of 0 deletes the log.
      SHORT answer = 1;
      if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_LOGDELETEALL, &answer)) return rc;
      if (answer == 0) UL_remove(data_file(ctx, "OMTWR.TRC").c_str());
      return 0;
    }
    case 1:
      OM_global.TRACESAVE = IsDlgButtonChecked(d, kEnable) ? 1 : 0;
      EndDialog(d, 0);
      return 0;
    case 2:
      // The nonzero result is what makes LB_wndviewlog restore the old logging setting.
      EndDialog(d, 1);
      return 0;
    case 4:
      return UL_winhelp(ctx, d, 1204);
    default:
      return 0;
  }
}

}  // namespace

// Function 35 lies outside the named range and comes out as "35", as does a number whose message
// is missing or empty. The result is cut to size, and the return value is 0 in both cases.
ULERROR LB_functionname(HULINFO ctx, SHORT function, char* name, size_t size) {
  char text[UL_PATHSIZE] = {};
  if (function >= 0 && function <= 30 && UL_loadmessage(ctx, text, "KOVLANG", static_cast<UINT>(IDS_FUNCTIONFIRST + function)) == 0 &&
      text[0]) {
    std::snprintf(name, size, "%s", text);
  } else {
    std::snprintf(name, size, "%d", function);  // a function without a name: its number
  }
  return 0;
}

// The caller's buffer must hold kLine + 1 characters. The line is blanked first and the fields are
// laid over it from left to right, so a date and time reaching past column 14 is overwritten by
// the function name.
ULERROR LB_formattransline(HULINFO ctx, char* line, const TRCINFO* info) {
  std::memset(line, ' ', kLine);
  line[kLine] = 0;
  char date[16] = {}, time[16] = {};
  UL_tmstructto24simple(date, time, &info->time);
  const std::string when = std::string(date) + " " + time;
  put(line, 0, when.c_str(), kLine);
  char name[UL_PATHSIZE] = {};
  if (ULERROR rc = LB_functionname(ctx, info->function, name, sizeof name)) return rc;
  put(line, 15, name, 20);
  put(line, 35, info->message, 15);
  put(line, 50, info->number, 15);
  put(line, 65, info->name, 12);
  line[kLine] = 0;
  return 0;
}

namespace {

constexpr size_t kStatLine = 78;
constexpr size_t kMostDocuments = 1000;

// A listing: the header of two texts, each followed by a blank line, then
// one line per call of add. Created anew.
class Listing {
 public:
  Listing(HULINFO ctx, const char* name) : ctx_(ctx), out_(kovplat::to_host_path(name)) {
    if (!out_.empty()) f_.open(out_, std::ios::binary | std::ios::trunc);
  }
  ULERROR header(UINT title, UINT columns) {
    if (out_.empty() || !f_) return LVERR_OPENFILE;
    for (UINT id : {title, 0u, columns, 0u}) {
      // A zero id loads no message and keeps this single space, which makes the separating line.
      char text[UL_PATHSIZE] = " ";
      if (id)
        if (ULERROR rc = UL_loadmessage(ctx_, text, "KOVLANG", id)) return rc;
      f_ << text << "\r\n";
    }
    return 0;
  }
  void add(const std::string& line) { f_ << line << "\r\n"; }
  // add does not check its writes, but a stream keeps its error state, so testing once after the
  // flush covers all lines before it. Writers must therefore end with this call.
  ULERROR close() {
    f_.flush();
    return f_ ? 0 : LVERR_OPENFILE;
  }

 private:
  HULINFO ctx_;
  std::string out_;
  std::ofstream f_;
};

// Every record of the transaction log, parsed, in file order.
template <typename Each>
ULERROR each_record(HULINFO ctx, Each each) {
  std::ifstream in(kovplat::to_host_path(data_file(ctx, "OMTWR.TRC")), std::ios::binary);
  char record[kRecord + 1] = {};
  // A missing log gives no records and counts as success. An incomplete record at the end makes
  // the read fail and is left out.
  while (in && in.read(record, kRecord)) {
    // Overwrites the CR, so the parser gets a string of the columns alone.
    record[OM_TRCRECLEN] = 0;
    TRCINFO info{};
    if (ULERROR rc = VP_traceparserec(ctx, record, &info)) return rc;
    // Stopping early still returns 0, so a callback that stops because of an error has to keep
    // that error itself, as LB_writetranslog does with failed.
    if (!each(info)) break;
  }
  return 0;
}

}  // namespace

ULERROR LB_writetranslog(HULINFO ctx, const char* listing, SHORT filter, LONG* count) {
  *count = 0;
  Listing out(ctx, listing);
  if (ULERROR rc = out.header(IDS_LOGTITLE, IDS_LOGCOLUMNS)) return rc;
  ULERROR failed = 0;
  if (ULERROR rc = each_record(ctx, [&](const TRCINFO& info) {
        // Filter 0 lets every function through. Skipped records return true, because false would
        // end the reading.
        if (filter != 0 && info.function != filter) return true;
        char line[kLine + 1];
        failed = LB_formattransline(ctx, line, &info);
        if (failed) return false;
        out.add(line);
        ++*count;
        return true;
      }))
    return rc;
  return failed ? failed : out.close();
}


ULERROR LB_writestatlog(HULINFO ctx, const char* listing, SHORT filter, LONG* count) {
  const SHORT functions = filter ? 1 : 0;  // the dialog's filter holds at most one function
  UL_errdebugint(ctx, "formatstat=", functions);
  // Filter 21 goes to LB_writefodstat; 0, 9 and 3 go to LB_writefuncstat.
  return functions == 0 || filter != 21 ? LB_writefuncstat(ctx, listing, filter, count)
                                        : LB_writefodstat(ctx, listing, filter, count);
}

ULERROR LB_writefuncstat(HULINFO ctx, const char* listing, SHORT, LONG* count) {
  *count = 0;
  Listing out(ctx, listing);
  if (ULERROR rc = out.header(IDS_LOGBYFUNCTION, IDS_LOGFUNCTIONCOLUMNS)) return rc;
  LONG totals[31] = {};
  if (ULERROR rc = each_record(ctx, [&](const TRCINFO& info) {
        // Clamping keeps the index inside totals: function 0 is counted under 1 and function 45
        // under 30. Element 0 stays unused.
        ++totals[std::clamp<SHORT>(info.function, 1, 30)];
        return true;
      }))
    return rc;
  for (SHORT n = 1; n <= 30; ++n) {
    if (totals[n] == 0) continue;
    std::string line(kStatLine, ' ');
    char name[UL_PATHSIZE] = {};
    LB_functionname(ctx, n, name, sizeof name);
    // Replaces as many blanks as it inserts characters, at most 35, so the line keeps its length
    // and the total still starts at column 35.
    line.replace(0, std::min(std::strlen(name), size_t{35}), name, std::min(std::strlen(name), size_t{35}));
    const std::string total = std::to_string(totals[n]);
    line.replace(35, total.size(), total);
    out.add(line);
    ++*count;
  }
  return out.close();
}

ULERROR LB_writefodstat(HULINFO ctx, const char* listing, SHORT, LONG* count) {
  *count = 0;
  Listing out(ctx, listing);
  if (ULERROR rc = out.header(IDS_LOGFOD, IDS_LOGFODCOLUMNS)) return rc;
  // Document numbers in the order they first appear, with their counts.
  std::vector<std::pair<LONG, LONG>> documents;
  if (ULERROR rc = each_record(ctx, [&](const TRCINFO& info) {
        // Text that does not start with a number gives 0, so such records are counted together
        // under document 0. Messages 12, 7, 12 give the pairs (12, 2) and (7, 1).
        const LONG number = std::atol(info.message);
        auto known = std::find_if(documents.begin(), documents.end(), [&](const auto& d) { return d.first == number; });
        if (known != documents.end()) {
          ++known->second;
        } else {
          documents.emplace_back(number, 1);
        }
        // Reading ends once kMostDocuments different numbers are held, which bounds both the
        // memory and the linear search above.
        return documents.size() < kMostDocuments;
      }))
    return rc;
  for (const auto& [number, total] : documents) {
    char line[kStatLine + 1];
    // the number from column 5, the count ending at column 19
    std::snprintf(line, sizeof line, "     %-9ld%6ld", static_cast<long>(number), static_cast<long>(total));
    std::string text(line);
    text.resize(kStatLine, ' ');
    out.add(text);
    ++*count;
  }
  return out.close();
}

INT_PTR WN_lbviewlog(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_viewlog_ctx;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(ctx, d);
      for (SHORT f : kOffered) {
        char name[UL_PATHSIZE] = {};
        LB_functionname(ctx, f, name, sizeof name);
        SendDlgItemMessage(d, kFunctions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
      SendDlgItemMessage(d, kFunctions, CB_SETCURSEL, 0, 0);
      CheckDlgButton(d, kEnable, OM_global.TRACESAVE ? BST_CHECKED : BST_UNCHECKED);
      CheckRadioButton(d, kAll, kSelect, kAll);
      LV_enableitem(d, kFunctions, false);
      return TRUE;
    case WM_COMMAND:
      // Only notification code 0, a button click, goes further. Selection changes in the combo box
      // carry other codes and need no action, since view reads the selection when it runs.
      if (HIWORD(wp) != 0) return TRUE;
      if (ULERROR rc = viewlog_command(ctx, d, LOWORD(wp))) {
        if (rc != LVERR_CANCELLED) UT_errdisplay(ctx, rc);
        SetFocus(GetDlgItem(d, 2));
      }
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

ULERROR LB_wndviewlog(HULINFO ctx, HWND parent) {
  g_viewlog_ctx = ctx;
  const SHORT before = OM_global.TRACESAVE;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_VIEWLOG), parent, WN_lbviewlog, 0);
  if (r == -1) {
    UL_errmsg(ctx, "LB_wndviewlog", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  // Any result other than OK's 0 restores the setting, including a change already made by view.
  if (r != 0) OM_global.TRACESAVE = before;
  return 0;
}

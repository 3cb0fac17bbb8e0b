// The pick dialog: recipients of a fax chosen from the phone book's names
// and groups, or from a distribution-list file, into a working copy of the
// send dialog's recipient list that OK hands back and Cancel drops.
#include "pd_dialog.h"
#include "kovux.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr WORD kDlgpickTemplate = 2074, kNoFax = 2130;
constexpr DWORD kDlgpickHelpTopic = 608;
constexpr int kBookName = 301, kNames = 302, kDlgpickGroups = 303, kChosen = 304, kDlgpickAdd = 246, kDlgpickRemove = 245,
              kFaxList = 312, kUp = 308, kDown = 309, kDlgpickInfo = 14, kOtherBook = 307;

HULINFO g_dlgpick_ctx = 0;
// Points at the local list in PD_wndgetfromphonebk and is null once the dialog has closed. Row i
// of the chosen box stands for item i + 1 of this list, and dlgpick_move counts on that.
UTLIST* g_work = nullptr;  // the working list of the dialog running

// Two entries are the same recipient when name and fax number are equal
// without regard to case.
bool same_recipient(const PDENTRY& a, const PDENTRY& b) {
  return strcasecmp(a.name, b.name) == 0 && strcasecmp(a.fax, b.fax) == 0;
}

// Items of another length are skipped, so the cast is made only on data the size of a full entry.
bool holds(UTLIST* list, const PDENTRY& e) {
  void* data = nullptr;
  SHORT len = 0;
  for (SHORT more = UT_getfirstitem(g_dlgpick_ctx, list, &data, &len); more; more = UT_getnextitem(g_dlgpick_ctx, list, &data, &len))
    if (len == sizeof(PDENTRY) && same_recipient(*static_cast<PDENTRY*>(data), e)) return true;
  return false;
}

// Appends the items of from that to does not hold yet; added gets each.
ULERROR merge(HULINFO ctx, UTLIST* from, UTLIST* to, std::vector<PDENTRY>* added) {
  // The items are copied first, so the walk through from has ended before holds starts walking
  // through to.
  std::vector<PDENTRY> items;
  void* data = nullptr;
  SHORT len = 0;
  for (SHORT more = UT_getfirstitem(ctx, from, &data, &len); more; more = UT_getnextitem(ctx, from, &data, &len))
    if (len == sizeof(PDENTRY)) items.push_back(*static_cast<PDENTRY*>(data));
  for (const PDENTRY& e : items) {
    // Since to grows as the loop runs, a recipient that occurs twice in from is also added just
    // once.
    if (holds(to, e)) continue;
    ULERROR rc = UT_additem(ctx, to, &e, sizeof e);
    // Items added before the error stay in to, and added lists exactly those.
    if (rc != 0) return rc;
    if (added) added->push_back(e);
  }
  return 0;
}

// Replaces the contents of to, with repeated recipients folded into one. After an error to may
// hold a part of them.
ULERROR copy_list(HULINFO ctx, UTLIST* from, UTLIST* to) {
  UT_clearlist(ctx, to);
  return merge(ctx, from, to, nullptr);
}

bool chosen(HWND dlg, const char* name) {
  // Searches the whole box for the name without regard to case. The fax number plays no part here,
  // unlike in same_recipient.
  return PD_send(dlg, kChosen, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) >= 0;
}

LRESULT dlgpick_count(HWND dlg, int id) {
  LRESULT n = PD_send(dlg, id, LB_GETCOUNT);
  return n < 0 ? 0 : n;
}

// The name is put in place of %s by joining strings, so other percent signs in the message or the
// name are shown as they are. "No fax for %s." with "Depot" becomes "No fax for Depot." A message
// without %s is shown unchanged.
void no_fax(HWND dlg, const char* name) {
  char fmt[256] = "", text[300], title[256] = "";
  UL_loadmessage(g_dlgpick_ctx, fmt, "KOVLANG.DLL", kNoFax);
  std::string f = fmt;
  std::size_t s = f.find("%s");
  std::snprintf(text, sizeof text, "%s", s == std::string::npos ? f.c_str() : (f.substr(0, s) + name + f.substr(s + 2)).c_str());
  GetWindowTextA(dlg, title, sizeof title);
  MessageBoxA(dlg, text, title, MB_OK | MB_ICONSTOP);
}

// One recipient into the working list and the chosen names.
ULERROR take(HWND dlg, PDENTRY& e) {
  char fax[31];
  PD_stripcopy(fax, e.fax, 30);
  // A recipient without a fax number is reported but gives 0, so add_members goes on with the rest
  // of the group.
  if (fax[0] == '\0') {
    no_fax(dlg, e.name);
    return 0;
  }
  if (chosen(dlg, e.name)) return 0;
  // The list comes first and the box follows only on success, which keeps the rows and the items
  // in step.
  ULERROR rc = UT_additem(g_dlgpick_ctx, g_work, &e, sizeof e);
  if (rc == 0) PD_send(dlg, kChosen, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  return rc;
}

ULERROR add_name(HWND dlg, const std::string& name) {
  PDENTRY e{};
  ULERROR rc = PD_getentrybyname(g_dlgpick_ctx, name.c_str(), &e);
  return rc != 0 ? rc : take(dlg, e);
}

// Takes the members one after the other until the group ends or an error occurs. PD_epilog runs in
// both cases.
ULERROR add_members(HWND dlg, const std::string& group) {
  PDENTRY e{};
  SHORT found = 0;
  ULERROR rc = PD_getfirstmemberentry(g_dlgpick_ctx, group.c_str(), &e, &found);
  while (rc == 0 && found) {
    rc = take(dlg, e);
    if (rc == 0) rc = PD_getnextmemberentry(g_dlgpick_ctx, group.c_str(), &e, &found);
  }
  PD_epilog(g_dlgpick_ctx);
  return rc;
}

// Returns the texts of the selected rows as copies, so the caller can change the selection
// afterwards. A count of 0 or an error gives an empty result.
std::vector<std::string> selected(HWND dlg, int id) {
  std::vector<std::string> out;
  LRESULT n = PD_send(dlg, id, LB_GETSELCOUNT);
  if (n <= 0) return out;
  std::vector<int> at(static_cast<std::size_t>(n));
  // The answer is the number of indexes really stored, and the loop goes by that.
  n = PD_send(dlg, id, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(at.data()));
  for (LRESULT i = 0; i < n; i++) out.push_back(PD_listtext(dlg, id, at[static_cast<std::size_t>(i)], false));
  return out;
}

void dlgpick_update_buttons(HWND dlg) {
  LRESULT cur = PD_send(dlg, kChosen, LB_GETCURSEL), n = dlgpick_count(dlg, kChosen);
  PD_enable(dlg, kDlgpickAdd, PD_send(dlg, kNames, LB_GETSELCOUNT) > 0 || PD_send(dlg, kDlgpickGroups, LB_GETSELCOUNT) > 0);
  PD_enable(dlg, kDlgpickRemove, cur >= 0);
  PD_enable(dlg, kDlgpickInfo, cur >= 0);
  PD_enable(dlg, kUp, cur > 0);
  // Up needs a row above and Down a row below. With three rows and row 2 selected, Up is on and
  // Down is off.
  PD_enable(dlg, kDown, cur >= 0 && cur < n - 1);
  HWND focus = GetFocus();
  // A disabled control that keeps the focus would leave the keyboard without effect, so the focus
  // moves to the names or to OK.
  if (focus && GetParent(focus) == dlg && !IsWindowEnabled(focus)) PD_focus(dlg, n == 0 ? kNames : IDOK);
}

// Adds the selected names or, only when no name is selected, the members of the selected groups.
// The first error ends the adding, but the selection is cleared and the buttons are set all the
// same.
ULERROR dlgpick_cmd_add(HWND dlg) {
  ULERROR rc = 0;
  std::vector<std::string> names = selected(dlg, kNames);
  if (!names.empty()) {
    for (std::size_t i = 0; i < names.size() && rc == 0; i++) rc = add_name(dlg, names[i]);
    // The index -1 applies the call to every row.
    PD_send(dlg, kNames, LB_SETSEL, FALSE, -1);
  } else {
    std::vector<std::string> groups = selected(dlg, kDlgpickGroups);
    for (std::size_t i = 0; i < groups.size() && rc == 0; i++) rc = add_members(dlg, groups[i]);
    PD_send(dlg, kDlgpickGroups, LB_SETSEL, FALSE, -1);
  }
  if (PD_send(dlg, kChosen, LB_GETCURSEL) < 0 && dlgpick_count(dlg, kChosen) > 0) PD_send(dlg, kChosen, LB_SETCURSEL, 0);
  dlgpick_update_buttons(dlg);
  return rc;
}

ULERROR cmd_remove(HWND dlg) {
  LRESULT i = PD_send(dlg, kChosen, LB_GETCURSEL);
  ULERROR rc = PD_removelistline(g_dlgpick_ctx, dlg, kChosen, g_work);
  LRESULT n = dlgpick_count(dlg, kChosen);
  // Selects the row that took the removed one's place, or the last: removing row 2 of three
  // selects row 1.
  if (i >= 0 && n > 0) PD_send(dlg, kChosen, LB_SETCURSEL, static_cast<WPARAM>(i < n ? i : n - 1));
  dlgpick_update_buttons(dlg);
  return rc;
}

// Moves recipient i (from 0) of the list and of the box by one place.
ULERROR dlgpick_move(HWND dlg, int by) {
  LRESULT i = PD_send(dlg, kChosen, LB_GETCURSEL), n = dlgpick_count(dlg, kChosen);
  if (i < 0) return 0;
  if ((by < 0 && i == 0) || (by > 0 && i >= n - 1)) {
    // At either end there is nowhere to move, so it beeps and changes nothing.
    MessageBeep(0);
    return 0;
  }
  void* data = nullptr;
  SHORT len = 0;
  if (!UT_locateitem(g_dlgpick_ctx, g_work, static_cast<SHORT>(i + 1), &data, &len)) return 13002;
  // The bytes are copied because data points to the item that the next step deletes.
  std::vector<char> copy(static_cast<char*>(data), static_cast<char*>(data) + len);
  // Rows count from 0 and items from 1. Moving row 2 up deletes item 3 and inserts after item 1,
  // which makes it item 2, row 1. Moving row 0 down deletes item 1 and inserts after the new item
  // 1, again row 1.
  ULERROR rc = UT_delitem(g_dlgpick_ctx, g_work, static_cast<SHORT>(i + 1));
  // The insert goes after the item at the given position.
  if (rc == 0) rc = UT_insertitem(g_dlgpick_ctx, g_work, copy.data(), len, static_cast<SHORT>(i + by));
  if (rc != 0) return rc;
  // The box is changed only after the list has been, so an error above leaves the rows as they
  // were.
  std::string text = PD_listtext(dlg, kChosen, static_cast<int>(i), false);
  PD_send(dlg, kChosen, LB_DELETESTRING, static_cast<WPARAM>(i));
  PD_send(dlg, kChosen, LB_INSERTSTRING, static_cast<WPARAM>(i + by), reinterpret_cast<LPARAM>(text.c_str()));
  PD_send(dlg, kChosen, LB_SETCURSEL, static_cast<WPARAM>(i + by));
  dlgpick_update_buttons(dlg);
  return 0;
}

// Merges the recipients of a distribution-list file into the working list. Just the ones really
// added get a row, also when the merge stopped halfway, so box and list still agree.
ULERROR fax_list(HWND dlg) {
  UTLIST loaded{};
  ULERROR rc = PD_getfromcsv(g_dlgpick_ctx, &loaded);
  std::vector<PDENTRY> added;
  LRESULT cur = PD_send(dlg, kChosen, LB_GETCURSEL);
  if (rc == 0) rc = merge(g_dlgpick_ctx, &loaded, g_work, &added);
  for (const PDENTRY& e : added) PD_send(dlg, kChosen, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
  LRESULT n = dlgpick_count(dlg, kChosen);
  // The selection moves one row down, but not past the end: no selection gives row 0, row 1 of
  // five gives row 2, and the last row stays.
  if (n > 0) PD_send(dlg, kChosen, LB_SETCURSEL, static_cast<WPARAM>(cur < 0 ? 0 : cur + 1 < n ? cur + 1 : n - 1));
  UT_clearlist(g_dlgpick_ctx, &loaded);
  dlgpick_update_buttons(dlg);
  return rc;
}

ULERROR info(HWND dlg) {
  LRESULT i = PD_send(dlg, kChosen, LB_GETCURSEL);
  if (i < 0) return 0;
  std::string name = PD_listtext(dlg, kChosen, static_cast<int>(i), false);
  void* data = nullptr;
  SHORT len = 0;
  for (SHORT more = UT_getfirstitem(g_dlgpick_ctx, g_work, &data, &len); more; more = UT_getnextitem(g_dlgpick_ctx, g_work, &data, &len)) {
    const auto* e = static_cast<const PDENTRY*>(data);
    if (len == sizeof(PDENTRY) && strcasecmp(e->name, name.c_str()) == 0) {
      // The dialog gets its own copy, not a pointer into the working list.
      PDENTRY copy = *e;
      return PD_wnddisplayphone(g_dlgpick_ctx, &copy);
    }
  }
  return 0;
}

// Fills the three lists at the opening and again after another book is chosen. The chosen names
// come from the working list and not from the book, so recipients already picked survive the
// change of book.
ULERROR dlgpick_fill(HWND dlg) {
  for (int id : {kNames, kDlgpickGroups, kChosen}) PD_send(dlg, id, LB_RESETCONTENT);
  char path[80] = "", name[31];
  ULERROR rc = PD_getphonebookpath(g_dlgpick_ctx, path);
  const char* slash = std::strrchr(path, '\\');
  // Shows the file name without its folders, or the whole path when it has no backslash.
  SetDlgItemTextA(dlg, kBookName, slash ? slash + 1 : path);
  SHORT found = 0;
  if (rc == 0) rc = PD_getfirstname(g_dlgpick_ctx, name, &found);
  for (; rc == 0 && found; rc = PD_getnextname(g_dlgpick_ctx, name, &found))
    PD_send(dlg, kNames, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (rc == 0) rc = PD_getfirstgroup(g_dlgpick_ctx, name, &found);
  for (; rc == 0 && found; rc = PD_getnextgroup(g_dlgpick_ctx, name, &found))
    PD_send(dlg, kDlgpickGroups, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  PD_epilog(g_dlgpick_ctx);
  void* data = nullptr;
  SHORT len = 0;
  // Runs even after a read error, so the recipients are still shown.
  for (SHORT more = UT_getfirstitem(g_dlgpick_ctx, g_work, &data, &len); more; more = UT_getnextitem(g_dlgpick_ctx, g_work, &data, &len))
    PD_send(dlg, kChosen, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<PDENTRY*>(data)->name));
  dlgpick_update_buttons(dlg);
  return rc;
}

// A choice in the names or the groups list clears the other one.
ULERROR list_choice(HWND dlg, int id, WORD code) {
  dlgpick_update_buttons(dlg);
  if (PD_send(dlg, id, LB_GETSELCOUNT) > 0) {
    // Clearing a selection from the program sends no LBN_SELCHANGE, so the buttons are set again
    // by hand.
    PD_send(dlg, id == kNames ? kDlgpickGroups : kNames, LB_SETSEL, FALSE, -1);
    dlgpick_update_buttons(dlg);
  }
  return code == LBN_DBLCLK ? dlgpick_cmd_add(dlg) : 0;
}

ULERROR dlgpick_command(HWND dlg, int id, WORD code) {
  switch (id) {
    case kDlgpickAdd: return dlgpick_cmd_add(dlg);
    case kDlgpickRemove: return cmd_remove(dlg);
    case kUp: return dlgpick_move(dlg, -1);
    case kDown: return dlgpick_move(dlg, 1);
    case kFaxList: return fax_list(dlg);
    case kDlgpickInfo: return info(dlg);
    case kOtherBook: {
      ULERROR rc = PD_choosephonebook(g_dlgpick_ctx, 1);
      return rc != 0 ? rc : dlgpick_fill(dlg);
    }
    // The results 0 and 1 decide in PD_wndgetfromphonebk whether the working list is copied back.
    case IDOK: EndDialog(dlg, 0); return 0;
    case IDCANCEL: EndDialog(dlg, 1); return 0;
    case 4: return HE_helpcontext(g_dlgpick_ctx, dlg, kDlgpickHelpTopic);
    case kNames:
    case kDlgpickGroups:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) return list_choice(dlg, id, code);
      return 0;
    case kChosen:
      if (code == LBN_SELCHANGE) dlgpick_update_buttons(dlg);
      return 0;
    default: return 0;
  }
}

void dlgpick_init(HWND dlg) {
  UX_centerwindow(g_dlgpick_ctx, dlg);
  bool offered = true;
  ULERROR rc = PD_bookchoiceoffered(g_dlgpick_ctx, &offered);
  if (rc == 0 && !offered) ShowWindow(GetDlgItem(dlg, kOtherBook), SW_HIDE);
  PD_showerror(g_dlgpick_ctx, rc);
  PD_showerror(g_dlgpick_ctx, dlgpick_fill(dlg));
}

}  // namespace

KOV_EXPORT INT_PTR WN_getfromphonebk(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      dlgpick_init(dlg);
      return TRUE;
    case WM_COMMAND:
      // Without a working list the command functions would have nothing to work on, so such
      // messages go to the default handling.
      if (g_work == nullptr) break;
      PD_showerror(g_dlgpick_ctx, dlgpick_command(dlg, LOWORD(wp), HIWORD(wp)));
      return TRUE;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

// Lets the user edit a copy of the list. The caller's list is replaced only when the dialog ends
// with OK; Cancel gives PDERR_USERABORT and a dialog that cannot open gives PDERR_NODIALOG, and
// both leave it untouched.
ULERROR PD_wndgetfromphonebk(HULINFO ctx, UTLIST* list) {
  UTLIST work{};
  ULERROR rc = copy_list(ctx, list, &work);
  if (rc != 0) {
    // A failed copy may already have added items, which are released here.
    UT_clearlist(ctx, &work);
    return rc;
  }
  g_dlgpick_ctx = ctx;
  g_work = &work;
  INT_PTR r = PD_dialogbox(ctx, kDlgpickTemplate, PD_mainpopup(ctx), WN_getfromphonebk, reinterpret_cast<LPARAM>(&work));
  // Reset at once, because the list is a local variable and ends with this call.
  g_work = nullptr;
  if (r == -1) rc = PDERR_NODIALOG;
  else if (r != 0) rc = PDERR_USERABORT;
  else rc = copy_list(ctx, &work, list);
  // Releases the items of the working list whichever way the dialog ended.
  UT_clearlist(ctx, &work);
  return rc;
}

KOV_ORDINAL(70, WN_getfromphonebk);

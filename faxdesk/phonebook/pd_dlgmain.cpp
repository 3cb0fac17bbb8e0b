// The phone book maintenance dialog: browse the names, add, change and
// delete entries, choose the phone book file, and (with a template that has
// their controls, or by command id) groups, printing, import, export and
// handing a chosen entry back to the caller.
#include "pd_dialog.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr WORD kDlgmainTemplate = 2070;
constexpr DWORD kDlgmainHelpTopic = 591;
// Controls.
constexpr int kDlgmainName = 171, kDlgmainCompany = 172, kDlgmainVoice = 173, kDlgmainStreet = 174, kDlgmainCity = 175, kDlgmainFax = 176, kDlgmainRemark = 177,
              kGroups = 178, kDlgmainNameGroups = 181, kDlgmainData = 193, kDlgmainPager = 194;
// Commands.
constexpr int kDlgmainDone = 6, kNewName = 190, kAdd = 201, kUpdate = 202, kDlgmainDelete = 11, kDlgmainHelp = 4, kOpen = 196,
              kDlgmainPrint = 13, kMembers = 195, kImport = 226, kExport = 227, kToGroup = 229, kFromGroup = 230,
              kAddGroup = 231, kDeleteGroup = 232, kSelect = 238;
// These repeat kByName and kByGroup of the print-order dialog, which come back as its result. The
// two pairs must keep the same values.
constexpr int kPrintByName = 191, kPrintByGroup = 192;
// Texts.
constexpr WORD kAskChanged = 2230, kAskAdd = 2231, kAskChangedExit = 2232, kAskAddExit = 2233, kDlgmainAskDelete = 2234,
               kDlgmainBadNumber = 2032;
// The ring the Enter key walks.
const int kRing[] = {kDlgmainName, kDlgmainCompany, kDlgmainStreet, kDlgmainCity, kDlgmainFax, kDlgmainVoice, kDlgmainData, kDlgmainPager, kDlgmainRemark};

// What has just happened, as update_buttons needs to know it. Changed and Group compare the fields
// with the loaded entry, while Fresh and Deleted take what is shown as stored.
enum class Trigger { Fresh, Deleted, Changed, Added, Updated, Group };

// The dialog's state, one dialog at a time: the shared entry fields and
// what only the maintenance dialog keeps.
struct MainState : PDFORM {
  // The value 1 enables Select and makes PD_phonemain empty the caller's entry at the start.
  SHORT mode = 0;
  PDENTRY* caller = nullptr;  // the caller's buffer
  PDENTRY offered{};          // the entry the caller offered
  // True when the caller's entry had a field filled in; fill_dialog clears it as it shows the
  // offer.
  bool offer = false;
  // False until init_dialog is through. Until then notify ignores what the controls send while
  // they are being filled.
  bool init = false;
  // 0 means no field has been used yet, and Enter then goes to the Done button.
  int lastfield = 0;          // the field that last sent a command
};
// Points at the state on the stack of PD_phonemain, and is null when no such dialog runs. The
// functions below rely on it being set.
MainState* dlgmain_g = nullptr;

// The shared entry fields on the dialog's state.
void read_fields(HWND dlg, PDENTRY& e) { PD_formread(dlg, &e); }
void clear_fields(HWND dlg) { PD_formclear(dlgmain_g, dlg); }
void show_fields(HWND dlg, PDENTRY& e) { PD_formshow(dlgmain_g, dlg, e); }
ULERROR load(HWND dlg, int index) { return PD_formload(dlgmain_g, dlg, index); }
int name_index(HWND dlg, const char* name) { return PD_formnameindex(dlg, name); }
LRESULT count(HWND dlg, int id, bool combo) { return PD_count(dlg, id, combo); }
ULERROR add_entry(HWND dlg) { return PD_formadd(dlgmain_g, dlg); }
ULERROR update_entry(HWND dlg) { return PD_formupdate(dlgmain_g, dlg); }










// Tells whether the shown name belongs to the group, judged by the list of its groups on the
// dialog and not by reading the book.
bool group_of_name(HWND dlg, const std::string& group) {
  for (LRESULT i = 0, n = count(dlg, kDlgmainNameGroups, true); i < n; i++)
    if (PD_strcmp(PD_listtext(dlg, kDlgmainNameGroups, static_cast<int>(i), true).c_str(), group.c_str()) == 0) return true;
  return false;
}

// The first or second record of a group names a member.
bool has_members(const std::string& group) {
  char m[31];
  SHORT found = 0;
  bool any = false;
  ULERROR rc = PD_getfirstmember(dlgmain_g->ctx, group.c_str(), m, &found);
  // Two looks are enough because a group made by the add dialog holds one blank record. A blank
  // record followed by a named one gives true; a blank record alone gives false.
  for (int i = 0; i < 2 && rc == 0 && found && !any; i++) {
    any = !PD_blank(m);
    // The next record is read only after a blank one, so a named first record ends the search
    // without another read.
    if (!any) rc = PD_getnextmember(dlgmain_g->ctx, group.c_str(), m, &found);
  }
  PD_epilog(dlgmain_g->ctx);
  return any;
}

// Sets the buttons that depend on the two group lists. Without a selected group, only the button
// for leaving a group and the case of an empty group list are dealt with.
void update_group_buttons(HWND dlg, Trigger t, bool listed) {
  PD_enable(dlg, kFromGroup, PD_send(dlg, kDlgmainNameGroups, CB_GETCURSEL) >= 0);
  LRESULT groups = count(dlg, kGroups, false);
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (groups == 0)
    for (int id : {kMembers, kToGroup, kDeleteGroup}) PD_enable(dlg, id, false);
  if (sel < 0) return;
  PD_enable(dlg, kDeleteGroup, true);
  std::string group = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  // has_members reads the book. Doing this for Fresh and Group alone keeps keystrokes, which come
  // as Changed, from starting a walk through the group.
  if (t == Trigger::Group || t == Trigger::Fresh) {
    PD_enable(dlg, kToGroup, listed && !group_of_name(dlg, group));
    PD_enable(dlg, kMembers, has_members(group));
  } else if (listed && count(dlg, kDlgmainNameGroups, true) == 0) {
    PD_enable(dlg, kToGroup, true);
  }
}

// Decides from the name in the edit field whether the dialog shows a stored entry, a new one or
// nothing. It also records pending work: newentry and changed are set here and later make
// ask_to_save put its question.
void update_buttons(HWND dlg, Trigger t) {
  std::string n = PD_gettext(dlg, kDlgmainName, 30);
  bool listed = name_index(dlg, n.c_str()) >= 0;
  bool any = count(dlg, kDlgmainName, true) > 0;
  PD_enable(dlg, kDlgmainPrint, any);
  PD_enable(dlg, kExport, any);
  switch (t) {
    case Trigger::Fresh:
    case Trigger::Deleted:
      PD_enable(dlg, kAdd, false);
      PD_enable(dlg, kUpdate, false);
      PD_enable(dlg, kDlgmainDelete, listed);
      // Focus must not stay on a button that has just been disabled, so it goes to the name field
      // when no listed name is left.
      if (t == Trigger::Deleted) PD_focus(dlg, listed ? kDlgmainDelete : kDlgmainName);
      break;
    case Trigger::Changed:
    case Trigger::Group:
      // A name that is not in the list is a new entry. Typing "Depot" when no such row exists
      // turns Add on and Update and Delete off; erasing the name turns Add off and drops the
      // pending mark.
      if (!listed) {
        PD_enable(dlg, kUpdate, false);
        PD_enable(dlg, kDlgmainDelete, false);
        PD_enable(dlg, kAdd, !n.empty());
        dlgmain_g->newentry = !n.empty();
        break;
      }
      PD_enable(dlg, kDlgmainDelete, true);
      PD_enable(dlg, kAdd, false);
      // The fields are compared only while the name is still that of the loaded entry. Otherwise
      // they would be measured against a different entry.
      if (PD_strcmp(n.c_str(), dlgmain_g->loaded->name) == 0) {
        PDENTRY now;
        read_fields(dlg, now);
        // The snapshot then takes the new field values, so the next call compares with the last
        // state seen. Changing a fax number from 12 to 123 and back to 12 leaves changed set,
        // because it is cleared by storing or deleting and not by a match.
        if (!PD_formsame(now, *dlgmain_g->loaded)) {
          PD_enable(dlg, kUpdate, true);
          dlgmain_g->changed = true;
          *dlgmain_g->loaded = now;
        }
      }
      break;
    case Trigger::Added:
      PD_enable(dlg, kAdd, false);
      PD_enable(dlg, kDlgmainDelete, true);
      break;
    case Trigger::Updated: PD_enable(dlg, kUpdate, false); break;
  }
  update_group_buttons(dlg, t, listed);
}





// Stores the shown fields as a new entry. Add is switched off and the pending mark dropped whether
// or not this worked; the next edit of the fields sets both again.
ULERROR cmd_add(HWND dlg) {
  dlgmain_g->refused = false;
  ULERROR rc = add_entry(dlg);
  if (rc != 0) dlgmain_g->refused = true;
  PD_enable(dlg, kAdd, false);
  dlgmain_g->newentry = false;
  // Success needs both rc 0 and refused still false, as the flag is part of the state that
  // add_entry works on too.
  if (rc == 0 && !dlgmain_g->refused) {
    update_buttons(dlg, Trigger::Added);
    PD_focus(dlg, kDlgmainName);
  }
  return rc;
}


// Stores the changed fields. It leaves the other buttons to its caller, because ask_to_save uses
// it just before another entry is shown or the dialog closes.
ULERROR cmd_update(HWND dlg) {
  dlgmain_g->refused = false;
  ULERROR rc = update_entry(dlg);
  if (rc != 0) dlgmain_g->refused = true;
  PD_enable(dlg, kUpdate, false);
  dlgmain_g->changed = false;
  if (!dlgmain_g->refused) PD_focus(dlg, kDlgmainName);
  return rc;
}

// Before leaving an entry: offer to store what is pending. False when a
// store was asked for and did not succeed.
bool ask_to_save(HWND dlg, bool exiting) {
  ULERROR rc = 0;
  // Cleared first so that an earlier failure does not count against this question.
  dlgmain_g->refused = false;
  // A new entry goes before a changed one, so at most one question is put.
  if (dlgmain_g->newentry) {
    // Answering no counts as settled: nothing is stored and the caller may go on.
    if (!PD_askyes(dlgmain_g->ctx, exiting ? kAskAddExit : kAskAdd)) return true;
    rc = cmd_add(dlg);
    dlgmain_g->newentry = false;
  } else if (dlgmain_g->changed) {
    if (!PD_askyes(dlgmain_g->ctx, exiting ? kAskChangedExit : kAskChanged)) return true;
    rc = cmd_update(dlg);
    dlgmain_g->changed = false;
  }
  PD_showerror(dlgmain_g->ctx, rc);
  return !dlgmain_g->refused;
}

ULERROR cmd_delete(HWND dlg) {
  if (!PD_askyes(dlgmain_g->ctx, kDlgmainAskDelete)) return 0;
  std::string name = PD_gettext(dlg, kDlgmainName, 30);
  // The name leaves its groups before the entry itself is deleted. If the first step fails, the
  // entry is kept and the dialog still shows it.
  ULERROR rc = PD_removenamefromgroups(dlgmain_g->ctx, name.c_str());
  if (rc == 0) rc = PD_deletephone(dlgmain_g->ctx, name.c_str());
  if (rc != 0) return rc;
  int at = name_index(dlg, name.c_str());
  if (at >= 0) PD_send(dlg, kDlgmainName, CB_DELETESTRING, static_cast<WPARAM>(at));
  clear_fields(dlg);
  LRESULT n = count(dlg, kDlgmainName, true);
  if (n > 0) {
    // The entry that moved into the freed place is shown next, or the last one when the end was
    // deleted. With three names, deleting row 1 leaves two and shows row 1; deleting row 2 also
    // shows row 1.
    int next = at >= 0 && at < n ? at : static_cast<int>(n) - 1;
    PD_send(dlg, kDlgmainName, CB_SETCURSEL, static_cast<WPARAM>(next));
    rc = load(dlg, next);
  }
  update_buttons(dlg, Trigger::Deleted);
  // What was pending belonged to the deleted entry.
  dlgmain_g->changed = false;
  return rc;
}

// Puts the path after the first hyphen of the title, so a second call replaces the old path and
// does not append another. "Book - old" with the path "new" keeps the first 7 characters, "Book -
// ", and becomes "Book - new". The title text itself must therefore have no hyphen before that
// one.
void set_title(HWND dlg, const char* path) {
  char title[256] = "";
  GetWindowTextA(dlg, title, sizeof title);
  std::string t = title;
  std::size_t dash = t.find('-');
  t = dash == std::string::npos ? t + " - " + path : t.substr(0, dash + 2) + path;
  SetWindowTextA(dlg, t.c_str());
}

// Adds the names and groups of the book to their lists and selects the first row of both. The
// lists must have been emptied before. PD_epilog follows after both walks, also after an error.
ULERROR list_book(HWND dlg) {
  char name[31];
  SHORT found = 0;
  ULERROR rc = PD_getfirstname(dlgmain_g->ctx, name, &found);
  for (; rc == 0 && found; rc = PD_getnextname(dlgmain_g->ctx, name, &found))
    if (!PD_blank(name)) PD_send(dlg, kDlgmainName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (rc == 0 && count(dlg, kDlgmainName, true) > 0) PD_send(dlg, kDlgmainName, CB_SETCURSEL, 0);
  // An error from the names is carried into the start of this loop and skips the groups.
  for (rc = rc == 0 ? PD_getfirstgroup(dlgmain_g->ctx, name, &found) : rc; rc == 0 && found;
       rc = PD_getnextgroup(dlgmain_g->ctx, name, &found))
    PD_send(dlg, kGroups, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (count(dlg, kGroups, false) > 0) PD_send(dlg, kGroups, LB_SETCURSEL, 0);
  PD_epilog(dlgmain_g->ctx);
  return rc;
}

// The offered entry: a stored name is shown with the offered fax number
// for updating, a new one for adding.
ULERROR show_offer(HWND dlg) {
  // Works on a copy, so the offered entry in the state is not altered by the stripping.
  PDENTRY e = dlgmain_g->offered;
  PD_stripcopy(e.name, e.name, 30);
  PD_stripcopy(e.fax, e.fax, 30);
  ULERROR rc = 0;
  int at = name_index(dlg, e.name);
  // An offer without a name gets an empty row of its own, so the combo box has something selected
  // while the other fields are shown.
  if (e.name[0] == '\0') {
    at = static_cast<int>(PD_send(dlg, kDlgmainName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("")));
    PD_send(dlg, kDlgmainName, CB_SETCURSEL, static_cast<WPARAM>(at));
    show_fields(dlg, e);
  } else if (at >= 0) {
    PD_send(dlg, kDlgmainName, CB_SETCURSEL, static_cast<WPARAM>(at));
    rc = load(dlg, at);
    // While busy is raised, notify ignores the EN_CHANGE that setting the text causes. The one
    // update_buttons call below then compares the new fax number with the loaded entry and enables
    // Update if they differ.
    dlgmain_g->busy++;
    SetDlgItemTextA(dlg, kDlgmainFax, e.fax);
    dlgmain_g->busy--;
  } else {
    show_fields(dlg, e);
  }
  update_buttons(dlg, Trigger::Changed);
  PD_focus(dlg, e.name[0] ? kDlgmainCompany : kDlgmainName);
  return rc;
}

// Fills the dialog from the current phone book, at the opening and again after Open or Import.
// Resetting and filling the lists is done with busy raised, so their notifications do not start
// entry changes.
ULERROR fill_dialog(HWND dlg) {
  dlgmain_g->busy++;
  PD_send(dlg, kDlgmainName, CB_RESETCONTENT);
  PD_send(dlg, kGroups, LB_RESETCONTENT);
  dlgmain_g->busy--;
  clear_fields(dlg);
  char path[80] = "";
  ULERROR rc = PD_getphonebookpath(dlgmain_g->ctx, path);
  set_title(dlg, path);
  SHORT exists = 0;
  // A book file that does not exist yet is no error: exists stays 0 and the dialog opens with
  // empty lists.
  if (rc == 0 && path[0]) UL_checkfileexist(path, &exists);
  dlgmain_g->busy++;
  if (rc == 0 && exists) rc = list_book(dlg);
  dlgmain_g->busy--;
  if (rc != 0) return rc;
  if (dlgmain_g->offer) {
    dlgmain_g->offer = false;  // offered once, at the opening
    return show_offer(dlg);
  }
  if (count(dlg, kDlgmainName, true) > 0) rc = load(dlg, 0);
  // Remembers whose entry is shown; choose_name compares the next choice with it.
  PD_stripcopy(dlgmain_g->name, PD_gettext(dlg, kDlgmainName, 30).c_str(), 30);
  PD_focus(dlg, kDlgmainName);
  update_buttons(dlg, Trigger::Fresh);
  return rc;
}

// Changes to the entry just chosen in the list, after offering to store what is pending for the
// old one.
ULERROR choose_name(HWND dlg) {
  LRESULT at = PD_send(dlg, kDlgmainName, CB_GETCURSEL);
  if (at < 0) return 0;
  std::string chosen = PD_listtext(dlg, kDlgmainName, static_cast<int>(at), true);
  dlgmain_g->lastfield = kDlgmainName;  // Enter goes on to the company
  // Choosing the name already shown returns here, so typed changes are not overwritten by a
  // reload.
  if (strcasecmp(chosen.c_str(), dlgmain_g->name) == 0) return 0;
  ask_to_save(dlg, false);
  // Selects the row again, because storing the old entry may have moved the selection.
  PD_send(dlg, kDlgmainName, CB_SETCURSEL, static_cast<WPARAM>(at));
  PD_stripcopy(dlgmain_g->name, chosen.c_str(), 30);
  ULERROR rc = load(dlg, static_cast<int>(at));
  update_buttons(dlg, Trigger::Changed);
  return rc;
}

// Moves the focus to the next field of the ring that the template has. From the company, index 1,
// it goes to index 2, the street; from the remark, index 8, (8 + 1) % 9 leads back to the name.
void enter_key(HWND dlg) {
  if (dlgmain_g->lastfield == 0) {
    PD_focus(dlg, kDlgmainDone);
    return;
  }
  const int n = sizeof kRing / sizeof kRing[0];
  int at = 0;
  while (at < n && kRing[at] != dlgmain_g->lastfield) at++;
  for (int step = 1; step <= n; step++) {
    int id = kRing[(at + step) % n];
    // Fields without a control in this template are stepped over.
    if (PD_has(dlg, id)) {
      PD_focus(dlg, id);
      dlgmain_g->lastfield = id;
      return;
    }
  }
}

ULERROR print_book(HWND dlg) {
  INT_PTR order = kPrintByName;
  // The order is asked for only when there are groups; without them the printout goes by name.
  if (count(dlg, kGroups, false) > 0) order = PD_wndprintorder(dlgmain_g->ctx, dlg);
  if (order == -1) return PDERR_NODIALOG;
  SHORT status = 0;
  if (order == kPrintByName) return PD_listbyname(dlgmain_g->ctx, 1, &status);
  if (order == kPrintByGroup) return PD_listbygroup(dlgmain_g->ctx, 1, &status);
  // Reached with the result 1 for Cancel or 0 for no choice: nothing is printed.
  return 0;
}

std::string selected_group(HWND dlg) {
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  return sel < 0 ? "" : PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
}

// The members dialog takes its group from the shared buffer, so the name must be copied there
// before the dialog opens.
ULERROR show_members(HWND dlg) {
  std::string grp = selected_group(dlg);
  if (grp.empty()) return 0;
  PD_stripcopy(PD_sharedgroup(), grp.c_str(), 30);
  ULERROR rc = PD_wndgroupmembers(dlgmain_g->ctx, dlg);
  if (PD_takememberschanged()) {
    int at = name_index(dlg, dlgmain_g->name);
    // Reloads the shown entry, since it may be the one that was removed from the group. An error
    // from the dialog is kept in preference to one from loading.
    if (at >= 0) rc = rc != 0 ? rc : load(dlg, at);
    update_buttons(dlg, Trigger::Group);
  }
  return rc;
}

ULERROR to_group(HWND dlg) {
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (sel < 0) return 0;
  std::string grp = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  ULERROR rc = PD_addmember(dlgmain_g->ctx, PD_gettext(dlg, kDlgmainName, 30).c_str(), grp.c_str());
  if (rc != 0) return rc;
  // The selection moves on to the next group and wraps at the end: with three groups, row 2 gives
  // (2 + 1) % 3 = 0. The group's name was taken before this.
  PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>((sel + 1) % count(dlg, kGroups, false)));
  LRESULT at = PD_send(dlg, kDlgmainNameGroups, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(grp.c_str()));
  PD_enable(dlg, kDlgmainNameGroups, true);
  PD_send(dlg, kDlgmainNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at));
  PD_enable(dlg, kToGroup, false);
  // The button just used is now disabled and must not keep the focus.
  PD_focus(dlg, kDlgmainDone);
  return 0;
}

ULERROR from_group(HWND dlg) {
  LRESULT at = PD_send(dlg, kDlgmainNameGroups, CB_GETCURSEL);
  // With nothing selected, the first group of the name is taken.
  if (at < 0) at = 0;
  std::string grp = PD_listtext(dlg, kDlgmainNameGroups, static_cast<int>(at), true);
  if (grp.empty()) return 0;
  ULERROR rc = PD_removemember(dlgmain_g->ctx, PD_gettext(dlg, kDlgmainName, 30).c_str(), grp.c_str());
  if (rc != 0) return rc;
  PD_send(dlg, kDlgmainNameGroups, CB_DELETESTRING, static_cast<WPARAM>(at));
  LRESULT n = count(dlg, kDlgmainNameGroups, true);
  PD_enable(dlg, kDlgmainNameGroups, n > 0);
  // Selects the row that moved up, or the last one: removing row 2 of three leaves two rows and
  // selects row 1.
  if (n > 0) PD_send(dlg, kDlgmainNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at < n ? at : n - 1));
  PD_enable(dlg, kFromGroup, false);
  PD_focus(dlg, kDlgmainDone);
  return 0;
}

void add_group(HWND dlg) {
  INT_PTR r = PD_wndaddgroup(dlgmain_g->ctx, dlg);
  if (r == -1) {
    PD_showerror(dlgmain_g->ctx, PDERR_NODIALOG);
    return;
  }
  if (r != 0 || PD_sharedgroup()[0] == '\0') return;
  // The returned position is used for the selection because a sorted list box may place the name
  // anywhere.
  LRESULT at = PD_send(dlg, kGroups, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PD_sharedgroup()));
  PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>(at));
}

ULERROR delete_group(HWND dlg) {
  if (!PD_askyes(dlgmain_g->ctx, kDlgmainAskDelete)) return 0;
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (sel < 0) return 0;
  std::string grp = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  ULERROR rc = PD_deletegroup(dlgmain_g->ctx, grp.c_str());
  if (rc != 0) return rc;
  PD_send(dlg, kGroups, LB_DELETESTRING, static_cast<WPARAM>(sel));
  LRESULT n = count(dlg, kGroups, false);
  if (n > 0) PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>(sel < n ? sel : n - 1));
  // The shown name may have been in the deleted group, so its own group list is searched as well.
  // The start -1 makes the search cover the whole list.
  LRESULT at = PD_send(dlg, kDlgmainNameGroups, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(grp.c_str()));
  if (at >= 0) {
    PD_send(dlg, kDlgmainNameGroups, CB_DELETESTRING, static_cast<WPARAM>(at));
    PD_send(dlg, kDlgmainNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at > 0 ? at - 1 : 0));
  }
  return 0;
}

// Select: the shown entry goes back to the caller, its voice number as a
// dial string.
ULERROR select_entry(HWND dlg) {
  // Select works only in mode 1 and with a caller's buffer to fill.
  if (dlgmain_g->caller == nullptr || dlgmain_g->mode != 1) return 0;
  read_fields(dlg, dlgmain_g->current);
  PD_stripcopy(dlgmain_g->current.voice, dlgmain_g->current.voice, 30);
  SHORT code = 0;
  // Both the return value and the code must be 0; otherwise the dialog stays open and the user can
  // correct the number.
  if (PD_checkphonenum(dlgmain_g->current.voice, &code) != 0 || code != 0) {
    PD_stopbox(dlgmain_g->ctx, dlg, kDlgmainBadNumber, PD_CAPTION_BOOK);
    return 0;
  }
  char dial[160] = "";
  PDSETTINGS* s = PD_settings();
  ULERROR rc = PD_encodephonenum(dlgmain_g->ctx, dlgmain_g->current.voice, s->prefix, s->suffix, dial, ' ');
  if (rc != 0) return rc;
  // The dial string is built in a larger buffer, and this copy cuts it to the size of the field,
  // terminator included.
  std::snprintf(dlgmain_g->current.voice, sizeof dlgmain_g->current.voice, "%s", dial);
  // The caller gets the name of the entry last chosen, not the text that may have been typed over
  // it since. Both arrays must have the same size.
  std::memcpy(dlgmain_g->current.name, dlgmain_g->name, sizeof dlgmain_g->name);
  std::memcpy(dlgmain_g->caller, &dlgmain_g->current, sizeof *dlgmain_g->caller);
  if (ask_to_save(dlg, true)) EndDialog(dlg, 0);
  return 0;
}

// Runs one command and returns its error, which WN_fsphonemain passes to PD_showerror. An id added
// here must also go into is_command, or it will not get this far.
ULERROR dlgmain_command(HWND dlg, int id, WORD code) {
  switch (id) {
    case kDlgmainDone:
      // The dialog stays open when storing was wanted and failed.
      if (ask_to_save(dlg, true)) EndDialog(dlg, 0);
      return 0;
    // Cancel closes without asking about pending changes.
    case IDCANCEL: EndDialog(dlg, 1); return 0;
    // Windows sends IDOK for the Enter key when no other button is the default, so Enter walks the
    // fields here and closing has its own id.
    case IDOK: enter_key(dlg); return 0;
    case kAdd: return cmd_add(dlg);
    case kUpdate: {
      ULERROR rc = cmd_update(dlg);
      if (!dlgmain_g->refused) update_buttons(dlg, Trigger::Updated);
      return rc;
    }
    case kDlgmainDelete: return cmd_delete(dlg);
    case kNewName:
      ask_to_save(dlg, false);
      clear_fields(dlg);
      update_buttons(dlg, Trigger::Fresh);
      PD_focus(dlg, kDlgmainName);
      return 0;
    case kDlgmainHelp: return HE_helpcontext(dlgmain_g->ctx, dlg, kDlgmainHelpTopic);
    case kOpen: {
      ULERROR rc = PD_choosephonebook(dlgmain_g->ctx, 0);
      // A failed choice returns before the refill, so the lists keep their contents.
      return rc != 0 ? rc : fill_dialog(dlg);
    }
    case kDlgmainPrint: return print_book(dlg);
    case kMembers: return show_members(dlg);
    case kImport: {
      ULERROR rc = PD_askimportfile(dlgmain_g->ctx);
      return rc != 0 ? rc : fill_dialog(dlg);
    }
    case kExport: return PD_askexportfile(dlgmain_g->ctx);
    case kToGroup: return to_group(dlg);
    case kFromGroup: return from_group(dlg);
    case kAddGroup: add_group(dlg); return 0;
    case kDeleteGroup: return delete_group(dlg);
    case kSelect: return select_entry(dlg);
    default: break;
  }
  return 0;
}

// Notifications of the fields and lists.
void notify(HWND dlg, int id, WORD code) {
  // Drops what the controls send while the dialog is being opened or filled by the program.
  if (!dlgmain_g->init || dlgmain_g->busy) return;
  if (id == kDlgmainName && code == CBN_SELCHANGE) {
    PD_showerror(dlgmain_g->ctx, choose_name(dlg));
    return;
  }
  bool field = false;
  for (const PDFORMFIELD& f : PD_formfields) field = field || f.id == id;
  if (field) dlgmain_g->lastfield = id;
  bool number = id == kDlgmainFax || id == kDlgmainVoice || id == kDlgmainData || id == kDlgmainPager;
  // Edits in the name or another field, focus on a number field and selections in the group lists
  // lead to the same check.
  if ((id == kDlgmainName && (code == CBN_EDITUPDATE || code == CBN_EDITCHANGE)) || (field && id != kDlgmainName && code == EN_CHANGE) ||
      (number && code == EN_SETFOCUS) || ((id == kGroups && code == LBN_SELCHANGE) || (id == kDlgmainNameGroups && code == CBN_SELCHANGE)))
    update_buttons(dlg, Trigger::Changed);
}

// Separates commands from fields and lists, whose ids go to notify. The list has to match the
// cases of dlgmain_command.
bool is_command(int id) {
  for (int c : {kDlgmainDone, IDCANCEL, IDOK, kAdd, kUpdate, kDlgmainDelete, kNewName, kDlgmainHelp, kOpen, kDlgmainPrint, kMembers, kImport,
                kExport, kToGroup, kFromGroup, kAddGroup, kDeleteGroup, kSelect})
    if (c == id) return true;
  return false;
}

void init_dialog(HWND dlg) {
  UX_centerwindow(dlgmain_g->ctx, dlg);
  PD_send(dlg, kDlgmainName, CB_LIMITTEXT, 30);
  for (const PDFORMFIELD& f : PD_formfields)
    if (f.id != kDlgmainName) PD_send(dlg, f.id, EM_LIMITTEXT, static_cast<WPARAM>(f.max));
  std::memset(dlgmain_g->loaded, 0, sizeof *dlgmain_g->loaded);
  dlgmain_g->newentry = dlgmain_g->changed = false;
  dlgmain_g->lastfield = 0;
  bool offered = true;
  ULERROR rc = PD_bookchoiceoffered(dlgmain_g->ctx, &offered);
  if (rc != 0) {
    PD_showerror(dlgmain_g->ctx, rc);
    // After this error the lists are not filled and init stays false, so notify goes on ignoring
    // the fields.
    return;
  }
  if (!offered && PD_has(dlg, kOpen)) {
    // Help takes the place of Open...
    RECT r;
    GetWindowRect(GetDlgItem(dlg, kOpen), &r);
    // Treats the rectangle as two points and turns screen into dialog coordinates, which
    // SetWindowPos expects for a child window.
    MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&r), 2);
    ShowWindow(GetDlgItem(dlg, kOpen), SW_HIDE);
    SetWindowPos(GetDlgItem(dlg, kDlgmainHelp), 0, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  PD_showerror(dlgmain_g->ctx, fill_dialog(dlg));
  // Repeated here because fill_dialog returns before recording the name when it shows an offered
  // entry.
  PD_stripcopy(dlgmain_g->name, PD_gettext(dlg, kDlgmainName, 30).c_str(), 30);
  PD_enable(dlg, kSelect, dlgmain_g->mode == 1);
  // Set last, so that everything sent during the filling has been ignored.
  dlgmain_g->init = true;
}

}  // namespace

KOV_EXPORT INT_PTR WN_fsphonemain(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (dlgmain_g) init_dialog(dlg);
      return FALSE;  // the focus is set
    case WM_ERASEBKGND:
      if (UX_drawbackgnd(dlg, static_cast<HDC>(wp), 0) == 0) return TRUE;
      break;
    case WM_COMMAND: {
      if (!dlgmain_g) break;
      int id = LOWORD(wp);
      WORD code = HIWORD(wp);
      // A nonzero lp means the message comes from a control. With lp 0 it comes from a menu, an
      // accelerator or a caller sending the id, which is how commands without a button can be
      // reached.
      if (lp != 0 && !is_command(id)) {
        notify(dlg, id, code);
        return TRUE;
      }
      // From a control, only a click counts as a command; other notifications of these buttons
      // fall through.
      if (is_command(id) && (lp == 0 || code == BN_CLICKED)) {
        PD_showerror(dlgmain_g->ctx, dlgmain_command(dlg, id, code));
        return TRUE;
      }
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

// Runs the dialog and returns once it is closed. The result is 0 after Done or Select,
// PDERR_USERABORT after Cancel and PDERR_NODIALOG when the dialog could not be opened. entry may
// be null.
KOV_EXPORT ULERROR PD_phonemain(HULINFO ctx, PDENTRY* entry, SHORT mode) {
  HANDLE mem = 0;
  void* p = nullptr;
  if (UX_malloc(&mem, sizeof(PDENTRY), &p) != 0) return 13002;
  MainState state;
  state.ctx = ctx;
  state.mode = mode;
  state.caller = entry;
  // The loaded entry lives in the allocated block, which must stay until the dialog has ended and
  // is freed below.
  state.loaded = static_cast<PDENTRY*>(p);
  if (entry) {
    state.current = state.offered = *entry;
    state.offer = PD_entryfieldcount(ctx, entry) > 0;
    // Emptied only after the copies above are made. In mode 1 a cancelled dialog thus leaves the
    // caller an empty entry unless Select had already filled it.
    if (mode == 1) std::memset(entry, 0, sizeof *entry);
  }
  // Keeps the state of a dialog already running, so a nested call gives it back at the end.
  MainState* outer = dlgmain_g;
  dlgmain_g = &state;
  INT_PTR r = PD_dialogbox(ctx, kDlgmainTemplate, PD_mainpopup(ctx), WN_fsphonemain, 0);
  dlgmain_g = outer;
  PD_epilog(ctx);
  UL_free(mem);
  if (r == -1) return PDERR_NODIALOG;
  return r == 1 ? PDERR_USERABORT : 0;
}

KOV_ORDINAL(18, PD_phonemain);
KOV_ORDINAL(42, WN_fsphonemain);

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

constexpr WORD kTemplate = 2070;
constexpr DWORD kHelpTopic = 591;
// Controls.
constexpr int kName = 171, kCompany = 172, kVoice = 173, kStreet = 174, kCity = 175, kFax = 176, kRemark = 177,
              kGroups = 178, kNameGroups = 181, kData = 193, kPager = 194;
// Commands.
constexpr int kDone = 6, kNewName = 190, kAdd = 201, kUpdate = 202, kDelete = 11, kHelp = 4, kOpen = 196,
              kPrint = 13, kMembers = 195, kImport = 226, kExport = 227, kToGroup = 229, kFromGroup = 230,
              kAddGroup = 231, kDeleteGroup = 232, kSelect = 238;
constexpr int kPrintByName = 191, kPrintByGroup = 192;
// Texts.
constexpr WORD kAskChanged = 2230, kAskAdd = 2231, kAskChangedExit = 2232, kAskAddExit = 2233, kAskDelete = 2234,
               kBadNumber = 2032;
// The ring the Enter key walks.
const int kRing[] = {kName, kCompany, kStreet, kCity, kFax, kVoice, kData, kPager, kRemark};

enum class Trigger { Fresh, Deleted, Changed, Added, Updated, Group };

// The dialog's state, one dialog at a time: the shared entry fields and
// what only the maintenance dialog keeps.
struct MainState : PDFORM {
  SHORT mode = 0;
  PDENTRY* caller = nullptr;  // the caller's buffer
  PDENTRY offered{};          // the entry the caller offered
  bool offer = false;
  bool init = false;
  int lastfield = 0;          // the field that last sent a command
};
MainState* g = nullptr;

// The shared entry fields on the dialog's state.
void read_fields(HWND dlg, PDENTRY& e) { PD_formread(dlg, &e); }
void clear_fields(HWND dlg) { PD_formclear(g, dlg); }
void show_fields(HWND dlg, PDENTRY& e) { PD_formshow(g, dlg, e); }
ULERROR load(HWND dlg, int index) { return PD_formload(g, dlg, index); }
int name_index(HWND dlg, const char* name) { return PD_formnameindex(dlg, name); }
LRESULT count(HWND dlg, int id, bool combo) { return PD_count(dlg, id, combo); }
ULERROR add_entry(HWND dlg) { return PD_formadd(g, dlg); }
ULERROR update_entry(HWND dlg) { return PD_formupdate(g, dlg); }










bool group_of_name(HWND dlg, const std::string& group) {
  for (LRESULT i = 0, n = count(dlg, kNameGroups, true); i < n; i++)
    if (PD_strcmp(PD_listtext(dlg, kNameGroups, static_cast<int>(i), true).c_str(), group.c_str()) == 0) return true;
  return false;
}

// The first or second record of a group names a member.
bool has_members(const std::string& group) {
  char m[31];
  SHORT found = 0;
  bool any = false;
  ULERROR rc = PD_getfirstmember(g->ctx, group.c_str(), m, &found);
  for (int i = 0; i < 2 && rc == 0 && found && !any; i++) {
    any = !PD_blank(m);
    if (!any) rc = PD_getnextmember(g->ctx, group.c_str(), m, &found);
  }
  PD_epilog(g->ctx);
  return any;
}

void update_group_buttons(HWND dlg, Trigger t, bool listed) {
  PD_enable(dlg, kFromGroup, PD_send(dlg, kNameGroups, CB_GETCURSEL) >= 0);
  LRESULT groups = count(dlg, kGroups, false);
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (groups == 0)
    for (int id : {kMembers, kToGroup, kDeleteGroup}) PD_enable(dlg, id, false);
  if (sel < 0) return;
  PD_enable(dlg, kDeleteGroup, true);
  std::string group = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  if (t == Trigger::Group || t == Trigger::Fresh) {
    PD_enable(dlg, kToGroup, listed && !group_of_name(dlg, group));
    PD_enable(dlg, kMembers, has_members(group));
  } else if (listed && count(dlg, kNameGroups, true) == 0) {
    PD_enable(dlg, kToGroup, true);
  }
}

void update_buttons(HWND dlg, Trigger t) {
  std::string n = PD_gettext(dlg, kName, 30);
  bool listed = name_index(dlg, n.c_str()) >= 0;
  bool any = count(dlg, kName, true) > 0;
  PD_enable(dlg, kPrint, any);
  PD_enable(dlg, kExport, any);
  switch (t) {
    case Trigger::Fresh:
    case Trigger::Deleted:
      PD_enable(dlg, kAdd, false);
      PD_enable(dlg, kUpdate, false);
      PD_enable(dlg, kDelete, listed);
      if (t == Trigger::Deleted) PD_focus(dlg, listed ? kDelete : kName);
      break;
    case Trigger::Changed:
    case Trigger::Group:
      if (!listed) {
        PD_enable(dlg, kUpdate, false);
        PD_enable(dlg, kDelete, false);
        PD_enable(dlg, kAdd, !n.empty());
        g->newentry = !n.empty();
        break;
      }
      PD_enable(dlg, kDelete, true);
      PD_enable(dlg, kAdd, false);
      if (PD_strcmp(n.c_str(), g->loaded->name) == 0) {
        PDENTRY now;
        read_fields(dlg, now);
        if (!PD_formsame(now, *g->loaded)) {
          PD_enable(dlg, kUpdate, true);
          g->changed = true;
          *g->loaded = now;
        }
      }
      break;
    case Trigger::Added:
      PD_enable(dlg, kAdd, false);
      PD_enable(dlg, kDelete, true);
      break;
    case Trigger::Updated: PD_enable(dlg, kUpdate, false); break;
  }
  update_group_buttons(dlg, t, listed);
}





ULERROR cmd_add(HWND dlg) {
  g->refused = false;
  ULERROR rc = add_entry(dlg);
  if (rc != 0) g->refused = true;
  PD_enable(dlg, kAdd, false);
  g->newentry = false;
  if (rc == 0 && !g->refused) {
    update_buttons(dlg, Trigger::Added);
    PD_focus(dlg, kName);
  }
  return rc;
}


ULERROR cmd_update(HWND dlg) {
  g->refused = false;
  ULERROR rc = update_entry(dlg);
  if (rc != 0) g->refused = true;
  PD_enable(dlg, kUpdate, false);
  g->changed = false;
  if (!g->refused) PD_focus(dlg, kName);
  return rc;
}

// Before leaving an entry: offer to store what is pending. False when a
// store was asked for and did not succeed.
bool ask_to_save(HWND dlg, bool exiting) {
  ULERROR rc = 0;
  g->refused = false;
  if (g->newentry) {
    if (!PD_askyes(g->ctx, exiting ? kAskAddExit : kAskAdd)) return true;
    rc = cmd_add(dlg);
    g->newentry = false;
  } else if (g->changed) {
    if (!PD_askyes(g->ctx, exiting ? kAskChangedExit : kAskChanged)) return true;
    rc = cmd_update(dlg);
    g->changed = false;
  }
  PD_showerror(g->ctx, rc);
  return !g->refused;
}

ULERROR cmd_delete(HWND dlg) {
  if (!PD_askyes(g->ctx, kAskDelete)) return 0;
  std::string name = PD_gettext(dlg, kName, 30);
  ULERROR rc = PD_removenamefromgroups(g->ctx, name.c_str());
  if (rc == 0) rc = PD_deletephone(g->ctx, name.c_str());
  if (rc != 0) return rc;
  int at = name_index(dlg, name.c_str());
  if (at >= 0) PD_send(dlg, kName, CB_DELETESTRING, static_cast<WPARAM>(at));
  clear_fields(dlg);
  LRESULT n = count(dlg, kName, true);
  if (n > 0) {
    int next = at >= 0 && at < n ? at : static_cast<int>(n) - 1;
    PD_send(dlg, kName, CB_SETCURSEL, static_cast<WPARAM>(next));
    rc = load(dlg, next);
  }
  update_buttons(dlg, Trigger::Deleted);
  g->changed = false;
  return rc;
}

void set_title(HWND dlg, const char* path) {
  char title[256] = "";
  GetWindowTextA(dlg, title, sizeof title);
  std::string t = title;
  std::size_t dash = t.find('-');
  t = dash == std::string::npos ? t + " - " + path : t.substr(0, dash + 2) + path;
  SetWindowTextA(dlg, t.c_str());
}

ULERROR list_book(HWND dlg) {
  char name[31];
  SHORT found = 0;
  ULERROR rc = PD_getfirstname(g->ctx, name, &found);
  for (; rc == 0 && found; rc = PD_getnextname(g->ctx, name, &found))
    if (!PD_blank(name)) PD_send(dlg, kName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (rc == 0 && count(dlg, kName, true) > 0) PD_send(dlg, kName, CB_SETCURSEL, 0);
  for (rc = rc == 0 ? PD_getfirstgroup(g->ctx, name, &found) : rc; rc == 0 && found;
       rc = PD_getnextgroup(g->ctx, name, &found))
    PD_send(dlg, kGroups, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (count(dlg, kGroups, false) > 0) PD_send(dlg, kGroups, LB_SETCURSEL, 0);
  PD_epilog(g->ctx);
  return rc;
}

// The offered entry: a stored name is shown with the offered fax number
// for updating, a new one for adding.
ULERROR show_offer(HWND dlg) {
  PDENTRY e = g->offered;
  PD_stripcopy(e.name, e.name, 30);
  PD_stripcopy(e.fax, e.fax, 30);
  ULERROR rc = 0;
  int at = name_index(dlg, e.name);
  if (e.name[0] == '\0') {
    at = static_cast<int>(PD_send(dlg, kName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("")));
    PD_send(dlg, kName, CB_SETCURSEL, static_cast<WPARAM>(at));
    show_fields(dlg, e);
  } else if (at >= 0) {
    PD_send(dlg, kName, CB_SETCURSEL, static_cast<WPARAM>(at));
    rc = load(dlg, at);
    g->busy++;
    SetDlgItemTextA(dlg, kFax, e.fax);
    g->busy--;
  } else {
    show_fields(dlg, e);
  }
  update_buttons(dlg, Trigger::Changed);
  PD_focus(dlg, e.name[0] ? kCompany : kName);
  return rc;
}

ULERROR fill_dialog(HWND dlg) {
  g->busy++;
  PD_send(dlg, kName, CB_RESETCONTENT);
  PD_send(dlg, kGroups, LB_RESETCONTENT);
  g->busy--;
  clear_fields(dlg);
  char path[80] = "";
  ULERROR rc = PD_getphonebookpath(g->ctx, path);
  set_title(dlg, path);
  SHORT exists = 0;
  if (rc == 0 && path[0]) UL_checkfileexist(path, &exists);
  g->busy++;
  if (rc == 0 && exists) rc = list_book(dlg);
  g->busy--;
  if (rc != 0) return rc;
  if (g->offer) {
    g->offer = false;  // offered once, at the opening
    return show_offer(dlg);
  }
  if (count(dlg, kName, true) > 0) rc = load(dlg, 0);
  PD_stripcopy(g->name, PD_gettext(dlg, kName, 30).c_str(), 30);
  PD_focus(dlg, kName);
  update_buttons(dlg, Trigger::Fresh);
  return rc;
}

ULERROR choose_name(HWND dlg) {
  LRESULT at = PD_send(dlg, kName, CB_GETCURSEL);
  if (at < 0) return 0;
  std::string chosen = PD_listtext(dlg, kName, static_cast<int>(at), true);
  g->lastfield = kName;  // Enter goes on to the company
  if (strcasecmp(chosen.c_str(), g->name) == 0) return 0;
  ask_to_save(dlg, false);
  PD_send(dlg, kName, CB_SETCURSEL, static_cast<WPARAM>(at));
  PD_stripcopy(g->name, chosen.c_str(), 30);
  ULERROR rc = load(dlg, static_cast<int>(at));
  update_buttons(dlg, Trigger::Changed);
  return rc;
}

void enter_key(HWND dlg) {
  if (g->lastfield == 0) {
    PD_focus(dlg, kDone);
    return;
  }
  const int n = sizeof kRing / sizeof kRing[0];
  int at = 0;
  while (at < n && kRing[at] != g->lastfield) at++;
  for (int step = 1; step <= n; step++) {
    int id = kRing[(at + step) % n];
    if (PD_has(dlg, id)) {
      PD_focus(dlg, id);
      g->lastfield = id;
      return;
    }
  }
}

ULERROR print_book(HWND dlg) {
  INT_PTR order = kPrintByName;
  if (count(dlg, kGroups, false) > 0) order = PD_wndprintorder(g->ctx, dlg);
  if (order == -1) return PDERR_NODIALOG;
  SHORT status = 0;
  if (order == kPrintByName) return PD_listbyname(g->ctx, 1, &status);
  if (order == kPrintByGroup) return PD_listbygroup(g->ctx, 1, &status);
  return 0;
}

std::string selected_group(HWND dlg) {
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  return sel < 0 ? "" : PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
}

ULERROR show_members(HWND dlg) {
  std::string grp = selected_group(dlg);
  if (grp.empty()) return 0;
  PD_stripcopy(PD_sharedgroup(), grp.c_str(), 30);
  ULERROR rc = PD_wndgroupmembers(g->ctx, dlg);
  if (PD_takememberschanged()) {
    int at = name_index(dlg, g->name);
    if (at >= 0) rc = rc != 0 ? rc : load(dlg, at);
    update_buttons(dlg, Trigger::Group);
  }
  return rc;
}

ULERROR to_group(HWND dlg) {
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (sel < 0) return 0;
  std::string grp = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  ULERROR rc = PD_addmember(g->ctx, PD_gettext(dlg, kName, 30).c_str(), grp.c_str());
  if (rc != 0) return rc;
  PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>((sel + 1) % count(dlg, kGroups, false)));
  LRESULT at = PD_send(dlg, kNameGroups, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(grp.c_str()));
  PD_enable(dlg, kNameGroups, true);
  PD_send(dlg, kNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at));
  PD_enable(dlg, kToGroup, false);
  PD_focus(dlg, kDone);
  return 0;
}

ULERROR from_group(HWND dlg) {
  LRESULT at = PD_send(dlg, kNameGroups, CB_GETCURSEL);
  if (at < 0) at = 0;
  std::string grp = PD_listtext(dlg, kNameGroups, static_cast<int>(at), true);
  if (grp.empty()) return 0;
  ULERROR rc = PD_removemember(g->ctx, PD_gettext(dlg, kName, 30).c_str(), grp.c_str());
  if (rc != 0) return rc;
  PD_send(dlg, kNameGroups, CB_DELETESTRING, static_cast<WPARAM>(at));
  LRESULT n = count(dlg, kNameGroups, true);
  PD_enable(dlg, kNameGroups, n > 0);
  if (n > 0) PD_send(dlg, kNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at < n ? at : n - 1));
  PD_enable(dlg, kFromGroup, false);
  PD_focus(dlg, kDone);
  return 0;
}

void add_group(HWND dlg) {
  INT_PTR r = PD_wndaddgroup(g->ctx, dlg);
  if (r == -1) {
    PD_showerror(g->ctx, PDERR_NODIALOG);
    return;
  }
  if (r != 0 || PD_sharedgroup()[0] == '\0') return;
  LRESULT at = PD_send(dlg, kGroups, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PD_sharedgroup()));
  PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>(at));
}

ULERROR delete_group(HWND dlg) {
  if (!PD_askyes(g->ctx, kAskDelete)) return 0;
  LRESULT sel = PD_send(dlg, kGroups, LB_GETCURSEL);
  if (sel < 0) return 0;
  std::string grp = PD_listtext(dlg, kGroups, static_cast<int>(sel), false);
  ULERROR rc = PD_deletegroup(g->ctx, grp.c_str());
  if (rc != 0) return rc;
  PD_send(dlg, kGroups, LB_DELETESTRING, static_cast<WPARAM>(sel));
  LRESULT n = count(dlg, kGroups, false);
  if (n > 0) PD_send(dlg, kGroups, LB_SETCURSEL, static_cast<WPARAM>(sel < n ? sel : n - 1));
  LRESULT at = PD_send(dlg, kNameGroups, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(grp.c_str()));
  if (at >= 0) {
    PD_send(dlg, kNameGroups, CB_DELETESTRING, static_cast<WPARAM>(at));
    PD_send(dlg, kNameGroups, CB_SETCURSEL, static_cast<WPARAM>(at > 0 ? at - 1 : 0));
  }
  return 0;
}

// Select: the shown entry goes back to the caller, its voice number as a
// dial string.
ULERROR select_entry(HWND dlg) {
  if (g->caller == nullptr || g->mode != 1) return 0;
  read_fields(dlg, g->current);
  PD_stripcopy(g->current.voice, g->current.voice, 30);
  SHORT code = 0;
  if (PD_checkphonenum(g->current.voice, &code) != 0 || code != 0) {
    PD_stopbox(g->ctx, dlg, kBadNumber, PD_CAPTION_BOOK);
    return 0;
  }
  char dial[160] = "";
  PDSETTINGS* s = PD_settings();
  ULERROR rc = PD_encodephonenum(g->ctx, g->current.voice, s->prefix, s->suffix, dial, ' ');
  if (rc != 0) return rc;
  std::snprintf(g->current.voice, sizeof g->current.voice, "%s", dial);
  std::memcpy(g->current.name, g->name, sizeof g->name);
  std::memcpy(g->caller, &g->current, sizeof *g->caller);
  if (ask_to_save(dlg, true)) EndDialog(dlg, 0);
  return 0;
}

ULERROR command(HWND dlg, int id, WORD code) {
  switch (id) {
    case kDone:
      if (ask_to_save(dlg, true)) EndDialog(dlg, 0);
      return 0;
    case IDCANCEL: EndDialog(dlg, 1); return 0;
    case IDOK: enter_key(dlg); return 0;
    case kAdd: return cmd_add(dlg);
    case kUpdate: {
      ULERROR rc = cmd_update(dlg);
      if (!g->refused) update_buttons(dlg, Trigger::Updated);
      return rc;
    }
    case kDelete: return cmd_delete(dlg);
    case kNewName:
      ask_to_save(dlg, false);
      clear_fields(dlg);
      update_buttons(dlg, Trigger::Fresh);
      PD_focus(dlg, kName);
      return 0;
    case kHelp: return HE_helpcontext(g->ctx, dlg, kHelpTopic);
    case kOpen: {
      ULERROR rc = PD_choosephonebook(g->ctx, 0);
      return rc != 0 ? rc : fill_dialog(dlg);
    }
    case kPrint: return print_book(dlg);
    case kMembers: return show_members(dlg);
    case kImport: {
      ULERROR rc = PD_askimportfile(g->ctx);
      return rc != 0 ? rc : fill_dialog(dlg);
    }
    case kExport: return PD_askexportfile(g->ctx);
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
  if (!g->init || g->busy) return;
  if (id == kName && code == CBN_SELCHANGE) {
    PD_showerror(g->ctx, choose_name(dlg));
    return;
  }
  bool field = false;
  for (const PDFORMFIELD& f : PD_formfields) field = field || f.id == id;
  if (field) g->lastfield = id;
  bool number = id == kFax || id == kVoice || id == kData || id == kPager;
  if ((id == kName && (code == CBN_EDITUPDATE || code == CBN_EDITCHANGE)) || (field && id != kName && code == EN_CHANGE) ||
      (number && code == EN_SETFOCUS) || ((id == kGroups && code == LBN_SELCHANGE) || (id == kNameGroups && code == CBN_SELCHANGE)))
    update_buttons(dlg, Trigger::Changed);
}

bool is_command(int id) {
  for (int c : {kDone, IDCANCEL, IDOK, kAdd, kUpdate, kDelete, kNewName, kHelp, kOpen, kPrint, kMembers, kImport,
                kExport, kToGroup, kFromGroup, kAddGroup, kDeleteGroup, kSelect})
    if (c == id) return true;
  return false;
}

void init_dialog(HWND dlg) {
  UX_centerwindow(g->ctx, dlg);
  PD_send(dlg, kName, CB_LIMITTEXT, 30);
  for (const PDFORMFIELD& f : PD_formfields)
    if (f.id != kName) PD_send(dlg, f.id, EM_LIMITTEXT, static_cast<WPARAM>(f.max));
  std::memset(g->loaded, 0, sizeof *g->loaded);
  g->newentry = g->changed = false;
  g->lastfield = 0;
  bool offered = true;
  ULERROR rc = PD_bookchoiceoffered(g->ctx, &offered);
  if (rc != 0) {
    PD_showerror(g->ctx, rc);
    return;
  }
  if (!offered && PD_has(dlg, kOpen)) {
    // Help takes the place of Open...
    RECT r;
    GetWindowRect(GetDlgItem(dlg, kOpen), &r);
    MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&r), 2);
    ShowWindow(GetDlgItem(dlg, kOpen), SW_HIDE);
    SetWindowPos(GetDlgItem(dlg, kHelp), 0, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  PD_showerror(g->ctx, fill_dialog(dlg));
  PD_stripcopy(g->name, PD_gettext(dlg, kName, 30).c_str(), 30);
  PD_enable(dlg, kSelect, g->mode == 1);
  g->init = true;
}

}  // namespace

KOV_EXPORT INT_PTR WN_fsphonemain(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      if (g) init_dialog(dlg);
      return FALSE;  // the focus is set
    case WM_ERASEBKGND:
      if (UX_drawbackgnd(dlg, static_cast<HDC>(wp), 0) == 0) return TRUE;
      break;
    case WM_COMMAND: {
      if (!g) break;
      int id = LOWORD(wp);
      WORD code = HIWORD(wp);
      if (lp != 0 && !is_command(id)) {
        notify(dlg, id, code);
        return TRUE;
      }
      if (is_command(id) && (lp == 0 || code == BN_CLICKED)) {
        PD_showerror(g->ctx, command(dlg, id, code));
        return TRUE;
      }
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

KOV_EXPORT ULERROR PD_phonemain(HULINFO ctx, PDENTRY* entry, SHORT mode) {
  HANDLE mem = 0;
  void* p = nullptr;
  if (UX_malloc(&mem, sizeof(PDENTRY), &p) != 0) return 13002;
  MainState state;
  state.ctx = ctx;
  state.mode = mode;
  state.caller = entry;
  state.loaded = static_cast<PDENTRY*>(p);
  if (entry) {
    state.current = state.offered = *entry;
    state.offer = PD_entryfieldcount(ctx, entry) > 0;
    if (mode == 1) std::memset(entry, 0, sizeof *entry);
  }
  MainState* outer = g;
  g = &state;
  INT_PTR r = PD_dialogbox(ctx, kTemplate, PD_mainpopup(ctx), WN_fsphonemain, 0);
  g = outer;
  PD_epilog(ctx);
  UL_free(mem);
  if (r == -1) return PDERR_NODIALOG;
  return r == 1 ? PDERR_USERABORT : 0;
}

KOV_ORDINAL(18, PD_phonemain);
KOV_ORDINAL(42, WN_fsphonemain);

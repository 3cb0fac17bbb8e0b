// The small dialogs of the phone book: adding a group, the members of a
// group, the order of the printout, and one entry shown read-only.
#include "pd_dialog.h"
#include "kovux.h"

#include <cstring>

namespace {

constexpr WORD kAddGroupDlg = 2071, kPrintDlg = 2072, kMembersDlg = 2073, kInfoDlg = 2075;
constexpr int kGroupName = 178, kCount = 195, kMemberLabel = 90, kMembersLabel = 91, kMemberList = 171,
              kRemove = 11, kInfo = 14, kByName = 191, kByGroup = 192;
constexpr WORD kDuplicateGroup = 2045, kDlggroupCannotUpdate = 2046;
constexpr SHORT kDlggroupFrameFirst = 20;

// Carries a group name in both directions: the caller of PD_wndgroupmembers puts the group here
// through PD_sharedgroup, and the add dialog leaves the new group's name here. It has room for 30
// characters and the terminator.
char g_group[31] = "";
// Set by remove_member, and cleared when the members dialog opens or when PD_takememberschanged
// reads it.
bool g_memberschanged = false;
// Must be set before PD_dialogbox is called, because the WM_INITDIALOG handlers already use it.
HULINFO g_dlggroup_ctx = 0;  // context of the dialog running

// Walks the group names until one matches. A read error ends the walk like the end of the list
// does, so the result is then false unless a match came first.
bool group_exists(HULINFO ctx, const char* name) {
  char g[31];
  SHORT found = 0;
  bool dup = false;
  for (ULERROR rc = PD_getfirstgroup(ctx, g, &found); rc == 0 && found && !dup; rc = PD_getnextgroup(ctx, g, &found))
    dup = PD_strcmp(g, name) == 0;
  PD_epilog(ctx);
  return dup;
}

void add_group_ok(HWND dlg) {
  PD_stripcopy(g_group, PD_gettext(dlg, kGroupName, 30).c_str(), 30);
  // An empty name leaves the dialog open with no message.
  if (g_group[0] == '\0') return;
  if (group_exists(g_dlggroup_ctx, g_group)) {
    PD_stopbox(g_dlggroup_ctx, dlg, kDuplicateGroup, PD_CAPTION_BOOK);
    return;
  }
  // A group comes into being by storing a member with an empty name in it. This is why
  // fill_members skips blank members and has_members in the main dialog looks past a blank record.
  if (PD_addmember(g_dlggroup_ctx, "", g_group) != 0) {
    PD_stopbox(g_dlggroup_ctx, dlg, kDlggroupCannotUpdate, PD_CAPTION_BOOK);
    return;
  }
  // The result 0 tells the caller that g_group now names a stored group; Cancel gives 1.
  EndDialog(dlg, 0);
}

// Shows one of two labels by the count: 0 or 1 member shows kMemberLabel, 2 or more show
// kMembersLabel. An LB_ERR answer counts as 0. The selection goes back to the first row, so Remove
// and Info have a row to work on while members remain.
void refresh_count(HWND dlg) {
  LRESULT n = PD_send(dlg, kMemberList, LB_GETCOUNT);
  if (n < 0) n = 0;
  SetDlgItemInt(dlg, kCount, static_cast<UINT>(n), FALSE);
  ShowWindow(GetDlgItem(dlg, kMemberLabel), n < 2 ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dlg, kMembersLabel), n < 2 ? SW_HIDE : SW_SHOW);
  if (n > 0) PD_send(dlg, kMemberList, LB_SETCURSEL, 0);
}

ULERROR fill_members(HWND dlg) {
  SetDlgItemTextA(dlg, kGroupName, g_group);
  char m[31];
  SHORT found = 0;
  ULERROR rc = PD_getfirstmember(g_dlggroup_ctx, g_group, m, &found);
  for (; rc == 0 && found; rc = PD_getnextmember(g_dlggroup_ctx, g_group, m, &found))
    if (!PD_blank(m)) PD_send(dlg, kMemberList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m));
  PD_epilog(g_dlggroup_ctx);
  refresh_count(dlg);
  return rc;
}

// Takes the member out of the book first and out of the list box after that, so a failed removal
// leaves the row in place.
void remove_member(HWND dlg) {
  LRESULT i = PD_send(dlg, kMemberList, LB_GETCURSEL);
  if (i < 0) return;
  std::string name = PD_listtext(dlg, kMemberList, static_cast<int>(i), false);
  ULERROR rc = PD_removemember(g_dlggroup_ctx, name.c_str(), g_group);
  if (rc != 0) {
    // The error code becomes the dialog result, which PD_wndgroupmembers casts back and returns.
    EndDialog(dlg, rc);
    return;
  }
  PD_send(dlg, kMemberList, LB_DELETESTRING, static_cast<WPARAM>(i));
  g_memberschanged = true;
  refresh_count(dlg);
}

// Declared here because WN_pdgroupmembers calls it ahead of its definition further down.
ULERROR display_by_name(HULINFO ctx, const char* name);

// The background and 3-D frames of the members and print-order dialogs.
bool paint_message(HWND dlg, UINT msg, WPARAM wp, SHORT lastframe, bool background) {
  if (msg == WM_PAINT) {
    UX_PaintRect(g_dlggroup_ctx, dlg, kDlggroupFrameFirst, lastframe);
    return false;  // the dialog paints the rest
  }
  // A result of 0 from UX_drawbackgnd makes this true. The dialog procedure then returns TRUE and
  // Windows does not erase the background itself.
  if (msg == WM_ERASEBKGND && background) return UX_drawbackgnd(dlg, static_cast<HDC>(wp), 0) == 0;
  return false;
}

}  // namespace

// Hands out the buffer itself, not a copy. Callers may write up to 30 characters and a terminator,
// and the next PD_wndaddgroup empties it.
char* PD_sharedgroup() { return g_group; }

// Reading the flag resets it, so one change is reported once.
bool PD_takememberschanged() {
  bool c = g_memberschanged;
  g_memberschanged = false;
  return c;
}

KOV_EXPORT INT_PTR WN_fsaddgroup(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      UX_centerwindow(g_dlggroup_ctx, dlg);
      PD_send(dlg, kGroupName, EM_LIMITTEXT, 30);
      PD_enable(dlg, IDOK, false);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kGroupName:
          // OK stays enabled after the first edit even if the text is erased again; add_group_ok
          // deals with the empty name.
          if (HIWORD(wp) == EN_CHANGE) PD_enable(dlg, IDOK, true);
          return TRUE;
        case IDOK: add_group_ok(dlg); return TRUE;
        case IDCANCEL: EndDialog(dlg, 1); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

KOV_EXPORT INT_PTR WN_pdgroupmembers(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (paint_message(dlg, msg, wp, 21, true)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG: {
      UX_centerwindow(g_dlggroup_ctx, dlg);
      ULERROR rc = fill_members(dlg);
      // Ending the dialog during WM_INITDIALOG closes it before it is shown, with the read error
      // as its result.
      if (rc != 0) EndDialog(dlg, rc);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kRemove: remove_member(dlg); return TRUE;
        case kInfo: {
          LRESULT i = PD_send(dlg, kMemberList, LB_GETCURSEL);
          // The temporary string lives until the whole statement ends, so the name stays valid
          // while the nested dialog is open.
          if (i >= 0) PD_showerror(g_dlggroup_ctx, display_by_name(g_dlggroup_ctx, PD_listtext(dlg, kMemberList, static_cast<int>(i), false).c_str()));
          return TRUE;
        }
        case IDOK:
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

KOV_EXPORT INT_PTR WN_pdprint(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (paint_message(dlg, msg, wp, 21, true)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      UX_centerwindow(g_dlggroup_ctx, dlg);
      CheckRadioButton(dlg, kByName, kByGroup, kByName);
      return TRUE;
    case WM_COMMAND: {
      WORD id = LOWORD(wp);
      if (id == kByName || id == kByGroup) {
        CheckRadioButton(dlg, kByName, kByGroup, id);
        // A double click on a radio button both chooses the order and closes the dialog.
        if (HIWORD(wp) == BN_DOUBLECLICKED) EndDialog(dlg, id);
        return TRUE;
      }
      if (id == IDOK) {
        // The result is the id of the checked button, 191 or 192, or 0 when neither is checked.
        // Cancel gives 1, which is neither id, so the caller can tell the cases apart.
        EndDialog(dlg, IsDlgButtonChecked(dlg, kByName) ? kByName : IsDlgButtonChecked(dlg, kByGroup) ? kByGroup : 0);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, 1);
        return TRUE;
      }
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

KOV_EXPORT INT_PTR WN_displayphone(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (paint_message(dlg, msg, wp, 29, false)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG: {
      UX_centerwindow(g_dlggroup_ctx, dlg);
      // The entry is read during WM_INITDIALOG and SetDlgItemTextA copies the texts, so the
      // pointer is not kept.
      const auto* e = reinterpret_cast<const PDENTRY*>(lp);
      if (e) {
        const struct { int id; const char* text; } show[] = {
            {171, e->name}, {172, e->company}, {174, e->address1}, {175, e->address2}, {173, e->voice},
            {176, e->fax},  {193, e->data},    {194, e->pager},    {177, e->remark}};
        for (const auto& s : show) SetDlgItemTextA(dlg, s.id, s.text);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp) == IDOK ? 0 : 1);
        return TRUE;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(dlg, msg, wp, lp);
}

ULERROR PD_wnddisplayphone(HULINFO ctx, const PDENTRY* entry) {
  g_dlggroup_ctx = ctx;
  INT_PTR r = PD_dialogbox(ctx, kInfoDlg, PD_mainpopup(ctx), WN_displayphone, reinterpret_cast<LPARAM>(entry));
  // OK and Cancel both count as success here; -1 means that the dialog could not be opened.
  return r == -1 ? PDERR_NODIALOG : 0;
}

ULERROR PD_displayphonebyname(HULINFO ctx, const char* name) { return display_by_name(ctx, name); }

namespace {
ULERROR display_by_name(HULINFO ctx, const char* name) {
  char info[PDINFO_SIZE];
  ULERROR rc = PD_nametophone(ctx, name, info);
  // Ends the phone book access before the dialog opens, and also when the lookup failed.
  PD_epilog(ctx);
  if (rc != 0) return rc;
  PDENTRY e{};
  // With an empty info text the entry stays zeroed and the dialog shows the name alone.
  if (info[0] != '\0') PD_infotoentry(ctx, info, &e);
  // Done after the parsing, so the name asked for is shown whatever PD_infotoentry put there.
  PD_stripcopy(e.name, name, 30);
  return PD_wnddisplayphone(ctx, &e);
}
}  // namespace

// Gives 0 when a group was stored, 1 on Cancel and -1 when the dialog could not be opened. The
// name is emptied first so that an earlier one cannot pass for a new one.
INT_PTR PD_wndaddgroup(HULINFO ctx, HWND owner) {
  g_dlggroup_ctx = ctx;
  g_group[0] = '\0';
  return PD_dialogbox(ctx, kAddGroupDlg, owner, WN_fsaddgroup, 0);
}

// The group must be in the shared buffer before this call. The change flag is reset here, so
// afterwards it speaks for this run alone.
ULERROR PD_wndgroupmembers(HULINFO ctx, HWND owner) {
  g_dlggroup_ctx = ctx;
  g_memberschanged = false;
  INT_PTR r = PD_dialogbox(ctx, kMembersDlg, owner, WN_pdgroupmembers, 0);
  return r == -1 ? PDERR_NODIALOG : static_cast<ULERROR>(r);
}

INT_PTR PD_wndprintorder(HULINFO ctx, HWND owner) {
  g_dlggroup_ctx = ctx;
  return PD_dialogbox(ctx, kPrintDlg, owner, WN_pdprint, 0);
}

KOV_ORDINAL(38, WN_pdprint);
KOV_ORDINAL(43, WN_pdgroupmembers);
KOV_ORDINAL(46, WN_fsaddgroup);
KOV_ORDINAL(71, WN_displayphone);

// The bulletin-board files of the mailbox logged on (template 4828): its
// send folder MBOX<nnn>\DSEND\ listed with sizes and descriptions (kept as
// name/description line pairs in DATA\MBOX<n>.DES), files added with a
// description, removed, or opened with their program; the mailbox's BBS
// password. The files are only kept here: no call sends them.
#include "lvviews.h"
#include "lvdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps a per-mailbox folder of files together with a text file of their descriptions, and shows
// both in a list dialog. LV_wndbbssend opens the list, bbs_command runs its buttons, and bbs_fill
// rebuilds the list from disk after a file is added or removed. Descriptions are changed by
// reading all pairs, altering them in memory and writing the whole file anew through write_pairs.
// The dialogs exchange data through the globals below: g_bbs_ctx must be set before a dialog
// opens, and g_description carries the text into the description dialog and back to add.
constexpr WORD kBbsList = 101, kBbsView = 228, kAdd = 201, kRemove = 203, kPassword = 210;
constexpr size_t kDescMax = 40, kPasswordMax = 10;

HULINFO g_bbs_ctx = 0;
// Zero-based list index that outlives a refill, so that the selection stays near a removed line.
SHORT g_selection = 0;
SHORT g_count = 0;
char g_descfile[80] = "";   // the file the description dialog is about
// Preloaded by LV_wndaskdesc and replaced only when WN_lvaskdesc ends with OK; add reads it
// afterwards.
char g_description[80] = "";

using Pairs = std::vector<std::pair<std::string, std::string>>;

SHORT current_user(HULINFO ctx) {
  LONG user = 0;
  UL_getparm(ctx, ULPARM_USER, &user);
  return static_cast<SHORT>(user);
}

std::string base_dir(HULINFO ctx) {
  char base[UL_PATHSIZE] = {};
  UL_getpathname(ctx, base, ULPATH_BASE);
  return base;
}

// The number is not padded here, unlike in LV_bbsdir: mailbox 7 has DATA\MBOX7.DES but the folder
// MBOX007\DSEND\.
std::string desc_file(HULINFO ctx) {
  return base_dir(ctx) + "DATA\\MBOX" + std::to_string(current_user(ctx)) + ".DES";
}

// Ignores case, so that a file and its description still match when they are spelled differently.
// The casts are needed because toupper is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Only the last extension counts: NOTES.DES is a description file, NOTES.DES.TXT is not.
bool is_des(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && same_name(name.substr(dot + 1), "DES");
}

// The pairs of the description file (none when it is not there); a line
// counts up to 79 characters.
Pairs read_pairs(HULINFO ctx) {
  Pairs pairs;
  std::ifstream in(kovplat::to_host_path(desc_file(ctx)), std::ios::binary);
  std::string name, desc;
  // The file is opened in binary mode, so getline leaves the CR in place and it is removed here.
  // Without that, names would not compare equal to those found in the folder.
  auto line = [&](std::string* out) {
    if (!std::getline(in, *out)) return false;
    if (!out->empty() && out->back() == '\r') out->pop_back();
    if (out->size() > 79) out->resize(79);
    return true;
  };
  while (line(&name)) {
    // A name on the last line without a partner gets an empty description, which LV_bbsloaddesc
    // passes over and write_pairs drops.
    if (!line(&desc)) desc.clear();
    pairs.emplace_back(name, desc);
  }
  return pairs;
}

// Writes to a temporary file first and renames it afterwards, so a failed write leaves the
// existing descriptions untouched. Pairs with an empty description are not written, which is how
// clearing a description deletes its entry.
ULERROR write_pairs(HULINFO ctx, const Pairs& pairs) {
  const std::string temp = base_dir(ctx) + "DATA\\MBOX.DES";
  {
    // The inner block closes the stream before the rename, since Windows refuses to rename a file
    // that is still open this way.
    std::ofstream out(kovplat::to_host_path(temp), std::ios::binary | std::ios::trunc);
    if (!out) return LVERR_OPENFILE;
    for (const auto& p : pairs)
      if (!p.second.empty()) out << p.first << "\r\n" << p.second << "\r\n";
    out.flush();
    if (!out) return LVERR_OPENFILE;
  }
  return UL_rename(temp.c_str(), desc_file(ctx).c_str());
}

// Cuts first and strips blanks second, so leading blanks use up part of the limit: three blanks
// and "ab" with a limit of 4 give "a". Text of blanks alone gives an empty string.
std::string trimmed(const std::string& s, size_t most) {
  std::string t = s.substr(0, most);
  const size_t a = t.find_first_not_of(' ');
  const size_t b = t.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

void bbs_fill(HULINFO ctx, HWND d) {
  SetCursor(LoadCursor(0, IDC_WAIT));
  INT tabs[2] = {80, 120};
  SendDlgItemMessage(d, kBbsList, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
  SendDlgItemMessage(d, kBbsList, LB_RESETCONTENT, 0, 0);
  g_count = 0;
  char folder[UL_PATHSIZE] = {};
  LV_bbsdir(ctx, current_user(ctx), folder);
  DOSFIND find{};
  for (int r = UL_dos_findfirst((std::string(folder) + "*.*").c_str(), 0x27, &find); r == 0;
       r = UL_dos_findnext(&find)) {
    // Description files are left out of the list, in line with add, which refuses them.
    if (is_des(find.name)) continue;
    char desc[80] = {};
    LV_bbsloaddesc(ctx, current_user(ctx), find.name, desc);
    // The name must come first and be followed by a tab, because selected_name and add recover it
    // by cutting the line at the first tab.
    const std::string line = std::string(find.name) + "\t" + std::to_string(find.size) + "\t" + desc;
    SendDlgItemMessage(d, kBbsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    ++g_count;
  }
  LV_enableitem(d, kBbsView, g_count != 0);
  LV_enableitem(d, kRemove, g_count != 0);
  if (g_count) {
    // Removing the last of three lines leaves g_selection at 2 with two lines left, so it is
    // pulled back to 1.
    if (g_selection > g_count - 1) g_selection = static_cast<SHORT>(g_count - 1);
    if (g_selection < 0) g_selection = 0;
    SendDlgItemMessage(d, kBbsList, LB_SETCURSEL, static_cast<WPARAM>(g_selection), 0);
  }
  // The button that had the focus may just have been disabled, so the focus goes to a control that
  // bbs_fill does not disable.
  SetFocus(GetDlgItem(d, 2));
  SetCursor(LoadCursor(0, IDC_ARROW));
}

// The selected line's file name (up to its first tab); 48201 without one.
ULERROR selected_name(HWND d, std::string* name) {
  const LRESULT at = SendDlgItemMessage(d, kBbsList, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives a negative value when no line is selected, and there is then no text to
  // fetch.
  if (at < 0) return 48201;
  char line[256] = {};
  SendDlgItemMessage(d, kBbsList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  *name = line;
  name->resize(name->find('\t') == std::string::npos ? name->size() : name->find('\t'));
  return 0;
}

// All checks and the description dialog come before the copy, so refusing or cancelling leaves the
// folder and the description file unchanged. The list is refilled only after both the copy and the
// description have succeeded.
ULERROR add(HULINFO ctx, HWND d) {
  char title[UL_PATHSIZE] = "Select BBS Send File";
  LV_loadstring(ctx, title, IDS_BBSSENDFILE);
  char chosen[VP_FILENAMELEN] = {};
  std::snprintf(chosen, sizeof chosen, "%sDATA", base_dir(ctx).c_str());
  ULERROR rc = ORM_askfilename(ctx, d, 2, chosen, 0, 0);
  if (rc) return rc;
  // A description file is the mailbox's own bookkeeping, never a BBS file.
  std::string upper = chosen;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find(".DES") != std::string::npos) return LVERR_DESFILE;
  const char* slash = std::strrchr(chosen, '\\');
  // Keeps the part after the last backslash, which is the name used in both the folder and the
  // description file.
  const std::string name = slash ? slash + 1 : chosen;
  const LRESULT n = SendDlgItemMessage(d, kBbsList, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char line[256] = {};
    SendDlgItemMessage(d, kBbsList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    std::string listed = line;
    listed.resize(listed.find('\t') == std::string::npos ? listed.size() : listed.find('\t'));
    // The duplicate is reported here; if the message itself is shown without error, the command
    // counts as done and the dialog carries on.
    if (same_name(listed, name)) return UL_displaymessage(ctx, "KOVLANG", IDS_DUPLICATENAME);
  }
  SHORT cancelled = 1;
  // Covers two exits: an error is passed on, while cancelling returns 0 and so shows nothing.
  if ((rc = LV_wndaskdesc(ctx, d, name.c_str(), &cancelled)) != 0 || cancelled) return rc;
  char folder[UL_PATHSIZE] = {};
  LV_bbsdir(ctx, current_user(ctx), folder);
  // The description is kept only for a file that is there.
  if ((rc = UL_copyfile(ctx, (std::string(folder) + name).c_str(), chosen)) != 0) return rc;
  if ((rc = LV_bbssavedesc(ctx, name.c_str(), g_description)) != 0) return rc;
  bbs_fill(ctx, d);
  return 0;
}

ULERROR remove_selected(HULINFO ctx, HWND d) {
  std::string name;
  if (ULERROR rc = selected_name(d, &name)) return rc;
  // Preset to 1, so nothing is removed unless the answer comes back as 0.
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", IDS_BBSREMOVE, &answer)) return rc;
  if (answer != 0) return 0;
  char folder[UL_PATHSIZE] = {};
  LV_bbsdir(ctx, current_user(ctx), folder);
  UL_remove((std::string(folder) + name).c_str());
  if (ULERROR rc = LV_bbsremovedesc(ctx, name.c_str())) return rc;
  // Has to be read before bbs_fill empties the list. The line after the removed one then moves up
  // into the selection.
  g_selection = static_cast<SHORT>(SendDlgItemMessage(d, kBbsList, LB_GETCURSEL, 0, 0));
  bbs_fill(ctx, d);
  return 0;
}

ULERROR bbs_view_selected(HULINFO ctx, HWND d) {
  std::string name;
  if (ULERROR rc = selected_name(d, &name)) return rc;
  char folder[UL_PATHSIZE] = {};
  LV_bbsdir(ctx, current_user(ctx), folder);
  return LV_openwithprogram(ctx, d, (std::string(folder) + name).c_str());
}

ULERROR bbs_command(HULINFO ctx, HWND d, WORD id, WORD code) {
  switch (id) {
    case kAdd:
      return add(ctx, d);
    case kRemove:
      return remove_selected(ctx, d);
    case kBbsList:
      // The list box also sends other notifications, which must not open the file.
      return code == LBN_DBLCLK ? bbs_view_selected(ctx, d) : 0;
    case kBbsView:
      return bbs_view_selected(ctx, d);
    case kPassword:
      return LV_wndaskbbspassword(ctx, d);
    case 4:
      return UL_winhelp(ctx, d, 1023);
    case 1:
      EndDialog(d, 0);
      return 0;
    case 2:
      EndDialog(d, 1);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The caller's buffer must hold UL_PATHSIZE characters. The result ends in a backslash, so callers
// append the file name directly.
ULERROR LV_bbsdir(HULINFO ctx, SHORT mailbox, char* folder) {
  std::snprintf(folder, UL_PATHSIZE, "%sMBOX%03d\\DSEND\\", base_dir(ctx).c_str(), mailbox);
  return 0;
}

ULERROR LV_bbsloaddesc(HULINFO ctx, SHORT, const char* file, char* description) {
  // Cleared first, so a file without a description yields an empty string. The buffer must hold 80
  // characters, and the first non-empty pair with a matching name wins.
  description[0] = 0;
  for (const auto& p : read_pairs(ctx)) {
    if (p.second.empty() || !same_name(p.first, file)) continue;
    std::snprintf(description, 80, "%s", p.second.c_str());
    break;
  }
  return 0;
}

ULERROR LV_bbssavedesc(HULINFO ctx, const char* file, const char* description) {
  Pairs pairs = read_pairs(ctx);
  Pairs kept;
  // Drops every pair of this name, so repeated entries shrink to one. The new pair is appended,
  // which moves a changed description to the end of the file.
  for (auto& p : pairs)
    if (!same_name(p.first, file)) kept.push_back(std::move(p));
  // A changed description replaces the file's pair; an empty one removes it.
  kept.emplace_back(file, trimmed(description, kDescMax));
  return write_pairs(ctx, kept);
}

ULERROR LV_bbsremovedesc(HULINFO ctx, const char* file) {
  // Without a description file there is nothing to remove, and returning here avoids creating an
  // empty one.
  if (!LV_exists(kovplat::to_host_path(desc_file(ctx)).c_str())) return 0;
  Pairs kept;
  for (auto& p : read_pairs(ctx))
    if (!same_name(p.first, file)) kept.push_back(std::move(p));
  return write_pairs(ctx, kept);
}

INT_PTR WN_lvaskdesc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemText(d, 111, g_descfile);
      // The limit holds for typing only; text set by the program may be longer and is cut by
      // trimmed on OK.
      SendDlgItemMessage(d, 112, EM_LIMITTEXT, kDescMax, 0);
      SetDlgItemText(d, 112, g_description);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == 1) {
        char text[80] = {};
        GetDlgItemText(d, 112, text, sizeof text);
        std::snprintf(g_description, sizeof g_description, "%s", trimmed(text, kDescMax).c_str());
        EndDialog(d, 0);
      } else if (LOWORD(wp) == 2) {
        EndDialog(d, 1);
      } else if (LOWORD(wp) == 4) {
        UL_winhelp(g_bbs_ctx, d, 1028);
      }
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

// Loads the stored description first, so the dialog opens with the current text. The caller's
// cancelled flag is cleared only when the dialog ends with 0, so errors and Cancel both leave it
// at 1.
ULERROR LV_wndaskdesc(HULINFO ctx, HWND owner, const char* file, SHORT* cancelled) {
  *cancelled = 1;
  g_bbs_ctx = ctx;
  std::snprintf(g_descfile, sizeof g_descfile, "%s", file);
  LV_bbsloaddesc(ctx, current_user(ctx), file, g_description);
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_BBSDESCRIPTION), owner, WN_lvaskdesc, 0);
  if (r == -1) {
    UL_errmsg(ctx, "LV_wndaskdesc", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  if (r == 0) *cancelled = 0;
  return 0;
}

INT_PTR WN_lvaskbbspassword(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_bbs_ctx;
  const SHORT mailbox = current_user(ctx);
  switch (msg) {
    case WM_INITDIALOG: {
      char name[24] = {};
      char value[UL_INIVALUESIZE] = {};
      ULERROR rc = LV_mailboxname(ctx, mailbox, name);
      // The value is read only if the name was found. A failure is reported but the dialog still
      // opens, with the fields holding what was loaded so far.
      if (!rc) rc = VQ_mbgetparmstring(ctx, mailbox, static_cast<INIKEYID>(4334), value);
      if (rc) UL_errmsg(ctx, "WN_lvaskbbspassword", rc);
      SetDlgItemText(d, 120, name);
      SetDlgItemText(d, 121, value);
      SendDlgItemMessage(d, 121, EM_LIMITTEXT, kPasswordMax, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == 1) {
        char text[UL_INIVALUESIZE] = {};
        GetDlgItemText(d, 121, text, sizeof text);
        const std::string value = trimmed(text, kPasswordMax);
        if (ULERROR rc = VQ_mbwriteparmstring(ctx, mailbox, static_cast<INIKEYID>(4334), value.c_str())) {
          UL_errmsg(ctx, "WN_lvaskbbspassword", rc);
          // Leaves the dialog open after a failed write, so the typed text is not lost and OK can
          // be pressed again.
          return TRUE;
        }
        EndDialog(d, 0);
      } else if (LOWORD(wp) == 2) {
        EndDialog(d, 1);
      } else if (LOWORD(wp) == 4) {
        UL_winhelp(ctx, d, 1053);
      }
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

ULERROR LV_wndaskbbspassword(HULINFO ctx, HWND owner) {
  // WN_lvaskbbspassword reads the context at the start of each message, so it must be set before
  // the dialog is created.
  g_bbs_ctx = ctx;
  if (DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_BBSPASSWORD), owner, WN_lvaskbbspassword, 0) == -1) {
    UL_errmsg(ctx, "LV_wndaskbbspassword", LVERR_NODIALOG);
    return LVERR_NODIALOG;
  }
  return 0;
}

INT_PTR WN_lvbbssend(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  HULINFO ctx = g_bbs_ctx;
  switch (msg) {
    case WM_INITDIALOG:
      g_selection = 0;
      bbs_fill(ctx, d);
      // bbs_fill has already set the focus; returning FALSE stops Windows from moving it to the
      // default control.
      return FALSE;
    case WM_COMMAND:
      if (ULERROR rc = bbs_command(ctx, d, LOWORD(wp), HIWORD(wp))) {
        // A command may fail while the wait cursor is showing, so the arrow is restored before the
        // error appears. Cancellation takes the same path but shows no message.
        SetCursor(LoadCursor(0, IDC_ARROW));
        if (rc != LVERR_CANCELLED) UT_errdisplay(ctx, rc);
        SetFocus(GetDlgItem(d, 2));
      }
      return TRUE;
    default:
      return UX_ncmsgproc(d, msg, wp, lp);
  }
}

ULERROR LV_wndbbssend(HULINFO ctx, HWND parent) {
  g_bbs_ctx = ctx;
  if (DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_BBSINFO), parent, WN_lvbbssend, 0) == -1) return LVERR_NODIALOG;
  return 0;
}

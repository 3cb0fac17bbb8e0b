// The mailboxes: the owner's remote-retrieval password dialog, the
// answering machine's greeting, and the upkeep of a mailbox (its record,
// parameters, folders and greeting) for a mailbox form.
#include "lbdialog.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "omviews.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Edits a mailbox's password, owner and parameters, and makes, checks and removes its folders and
// greeting files. The password dialog works on mailbox 0: load fills g_edit, LV_showmailbox draws
// it, and done checks and stores the password. The form functions take the mailbox number from the
// kNumber field or as an argument. OM_global.setupmailbox says which mailbox the parameter calls
// read and write, so it must be set before them. g_edit is shared by both uses and holds one
// mailbox at a time.
HULINFO g_mailbox_ctx = 0;
constexpr int kPasswordField = 112;

constexpr int kName = 110, kNumber = 111, kOwner = 113, kPbx = 114, kPager = 116, kPagerOnly = 117,
              kType0 = 118, kType1 = 119, kUpdate = 183, kAdd = 201, kDelete = 203, kMore = 185;
constexpr INIKEYID kKeyPager = 4331, kKeyPbx = 4333, kKeyType = 4335;
constexpr size_t kNameChars = 20, kOwnerChars = 29, kPbxChars = 19;

// The mailbox being edited: its record and its parameters.
struct MailboxEdit {
  char name[VQ_MBOXRECSIZE] = {};
  // 0 means no password, which is why LV_checkpassword refuses 0000.
  LONG password = 0;
  // Holds the owner text, shown in the kOwner field and passed back to VQ_updatepassword.
  char extra[VQ_MBOXRECSIZE] = {};
  char pbx[20] = {};
  SHORT pager = 0;
  SHORT type = 0;
} g_edit;

SHORT setup_mailbox() { return static_cast<SHORT>(OM_global.setupmailbox); }

// The mailbox number is set first because LV_getmailboxparms reads it, and the display comes last
// because it draws from g_edit. Clearing g_edit keeps a previous mailbox's values from showing
// through if a read fails.
ULERROR load(HWND d) {
  OM_global.setupmailbox = 0;
  g_edit = MailboxEdit{};
  if (ULERROR rc = VQ_getuseridinfo(g_mailbox_ctx, 0, g_edit.name, &g_edit.password, g_edit.extra)) return rc;
  if (ULERROR rc = LV_getmailboxparms(g_mailbox_ctx)) return rc;
  return LV_showmailbox(g_mailbox_ctx, d);
}

// Mailbox 5 gives the base path plus MBOX005. The remainder keeps the number to three digits, and
// the path is usable just when *rc is 0.
std::string mailbox_dir(HULINFO ctx, SHORT n, ULERROR* rc) {
  char base[UL_PATHSIZE] = "";
  *rc = UL_getpathname(ctx, base, ULPATH_BASE);
  char dir[16];
  std::snprintf(dir, sizeof dir, "MBOX%03d", (n + 1000) % 1000);
  return std::string(base) + dir;
}

// The number is not padded here, unlike in the folder names: "5" and ".TXT" give GREET5.TXT. No
// separator is added, so folder must already end in one.
std::string greeting(const char* folder, const char* which, const char* ext) {
  return std::string(folder) + "GREET" + which + ext;
}

// Cuts after UL_stripstring has run, so whatever that takes off does not count against the limit.
std::string trimmed(HWND d, int id, size_t most) {
  char text[UL_PATHSIZE] = "", out[UL_PATHSIZE] = "";
  LB_readtext(d, id, text, sizeof text);
  UL_stripstring(out, text);
  std::string s = out;
  if (s.size() > most) s.resize(most);
  return s;
}

// The casts matter: std::tolower is undefined for a negative char, which accented letters can be.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

// The number typed in 111: 0-999, else refused at the field.
bool typed_number(HWND d, SHORT* n) {
  LONG v = 0;
  ULERROR rc = LB_readnumber(d, kNumber, &v);
  if (!rc && v > 999) rc = 13001;  // "Option out of range"
  if (rc) {
    LB_refuseerror(g_mailbox_ctx, d, rc, kNumber);
    return false;
  }
  *n = static_cast<SHORT>(v);
  return true;
}

// Done: a refused password keeps the dialog open at the field; else the
// question, and on Yes the record is rewritten.
void done(HWND d) {
  char text[16] = "";
  GetDlgItemText(d, kPasswordField, text, sizeof text);
  LONG value = 0;
  if (UINT refused = LV_checkpassword(text, &value)) {
    UL_displaymessage(g_mailbox_ctx, "KOVLANG", refused);
    SetFocus(GetDlgItem(d, kPasswordField));
    return;
  }
  // 0 is Yes. Any other answer skips the write but still closes the dialog below.
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(g_mailbox_ctx, "KOVLANG", 4449, &answer)) {
    UT_errdisplay(g_mailbox_ctx, rc);
    return;
  }
  if (answer == 0) {
    // The typed text is passed, not the number, so leading zeros reach the call: "0420" goes as
    // typed, while value is 420.
    if (ULERROR rc = VQ_updatepassword(g_mailbox_ctx, static_cast<SHORT>(OM_global.setupmailbox), g_edit.name, text,
                                       g_edit.extra)) {
      UT_errdisplay(g_mailbox_ctx, rc);
      return;
    }
    g_edit.password = value;
  }
  EndDialog(d, 0);
}

// The name just labels the error message, so the two public entry points can share this code.
ULERROR open(HULINFO ctx, HWND owner, const char* name) {
  g_mailbox_ctx = ctx;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4837), owner, WN_lvsetupmailbox, 0);
  if (r == -1) {
    UL_errmsg(ctx, name, LBERR_NODIALOG);
    return LBERR_NODIALOG;
  }
  return 0;
}

}  // namespace

// Returns 0 when the text is accepted, else the number of the message to show. *value is set to 0
// first and stays so on a refusal. "0420" gives 420; "42" and "12a4" are refused with 4439.
UINT LV_checkpassword(const char* text, LONG* value) {
  *value = 0;
  const size_t n = std::strlen(text);
  // An empty field is accepted and means no password.
  if (n == 0) return 0;
  if (n != 4) return 4439;
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 4439;
  // Stored as a number, 0000 would read back as no password at all.
  if (std::strcmp(text, "0000") == 0) return 4440;
  *value = std::atol(text);
  return 0;
}

// Needs setupmailbox set beforehand. It stops at the first failed read, and the fields after that
// keep what they held.
ULERROR LV_getmailboxparms(HULINFO ctx) {
  char value[UL_INIVALUESIZE] = "";
  if (ULERROR rc = VQ_mbgetparmstring(ctx, setup_mailbox(), kKeyPbx, value)) return rc;
  std::snprintf(g_edit.pbx, sizeof g_edit.pbx, "%s", value);
  if (ULERROR rc = VQ_mbgetparmstring(ctx, setup_mailbox(), kKeyPager, value)) return rc;
  g_edit.pager = static_cast<SHORT>(std::atoi(value));
  if (ULERROR rc = VQ_mbgetparmstring(ctx, setup_mailbox(), kKeyType, value)) return rc;
  g_edit.type = static_cast<SHORT>(std::atoi(value));
  return 0;
}

ULERROR LV_showmailbox(HULINFO, HWND d) {
  char text[16] = "";
  // Restores the leading zeros lost in the number: 420 is shown as 0420. The remainder keeps the
  // text to four digits, and 0 leaves the field empty.
  if (g_edit.password != 0) std::snprintf(text, sizeof text, "%04ld", static_cast<long>((g_edit.password + 10000) % 10000));
  SetDlgItemText(d, kPasswordField, text);
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(OM_global.setupmailbox));
  SetDlgItemText(d, kNumber, text);
  SetDlgItemText(d, kOwner, g_edit.extra);
  SetDlgItemText(d, kPbx, g_edit.pbx);
  CheckDlgButton(d, kPager, g_edit.pager ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(d, kType0, kType1, g_edit.type ? kType1 : kType0);
  return 0;
}

// The pager and type come from the form, but the PBX text comes from g_edit, so the caller must
// copy it there first. A failed write does not stop the later ones; the first error is returned.
ULERROR LV_savemailboxparms(HULINFO ctx, HWND d) {
  // Neither radio checked (a form without them) keeps the type read.
  if (checked(d, kType0)) g_edit.type = 0;
  else if (checked(d, kType1)) g_edit.type = 1;
  const std::string type = std::to_string(g_edit.type);
  ULERROR first = VQ_mbwriteparmstring(ctx, setup_mailbox(), kKeyPbx, g_edit.pbx);
  ULERROR rc = VQ_mbwriteparmstring(ctx, setup_mailbox(), kKeyPager, checked(d, kPager) ? "1" : "0");
  if (!first) first = rc;
  rc = VQ_mbwriteparmstring(ctx, setup_mailbox(), kKeyType, type.c_str());
  return first ? first : rc;
}

ULERROR LV_newmailbox(HULINFO ctx, HWND d) {
  SHORT n = -1;
  if (ULERROR rc = VQ_getnextavailmbox(ctx, &n)) return rc;
  // A number still below 0 after a successful call means no mailbox is free.
  if (n < 0) return UL_displaymessage(ctx, "KOVLANG", 5914);  // "Too many items have been used"
  OM_global.setupmailbox = static_cast<WORD>(n);
  g_edit.password = 0;
  g_edit.extra[0] = 0;
  g_edit.pbx[0] = 0;
  g_edit.pager = 0;
  SetDlgItemText(d, kName, "");
  if (ULERROR rc = LV_showmailbox(ctx, d)) return rc;
  if (ULERROR rc = LV_mailboxbuttons(ctx, d)) return rc;
  // The name field was just emptied, so typing starts there.
  SetFocus(GetDlgItem(d, kName));
  return 0;
}

// Works from the number typed in the form, not from setupmailbox. Update, delete and more need a
// mailbox that has both its record and its folders; otherwise Add is offered instead. A number
// that cannot be read or exceeds 999 counts as unknown.
ULERROR LV_mailboxbuttons(HULINFO ctx, HWND d) {
  LONG v = 0;
  bool known = false;
  if (LB_readnumber(d, kNumber, &v) == 0 && v <= 999) {
    SHORT named = 0;
    if (ULERROR rc = VQ_passmailboxcheck(ctx, static_cast<SHORT>(v), &named)) return rc;
    known = named && LV_checkdir(ctx, static_cast<SHORT>(v)) == 0;
  }
  for (int id : {kUpdate, kDelete, kMore}) EnableWindow(GetDlgItem(d, id), known);
  EnableWindow(GetDlgItem(d, kAdd), !known);
  CheckRadioButton(d, kType0, kType1, g_edit.type ? kType1 : kType0);
  EnableWindow(GetDlgItem(d, kPagerOnly), checked(d, kPager));
  return 0;
}

// A return of 0 does not mean saved: a refused field or a No also gives 0, with *done left at 0.
// Field checks come before the first write, so a refusal leaves the stored mailbox unchanged.
ULERROR LV_updatemailbox(HULINFO ctx, HWND d, SHORT* done) {
  *done = 0;
  SHORT n = 0;
  if (!typed_number(d, &n)) return 0;
  const std::string name = trimmed(d, kName, kNameChars);
  if (name.empty()) {
    LB_refuse(ctx, d, 4431, kName);  // "Invalid mailbox name"
    return 0;
  }
  // Fetches the stored name, against which the typed one is compared to detect a rename.
  if (ULERROR rc = VQ_getuseridinfo(ctx, n, g_edit.name, &g_edit.password, g_edit.extra)) return rc;
  // A change of case alone, such as Anna to ANNA, skips the question and the search.
  // CB_FINDSTRINGEXACT ignores case, so it would find the mailbox's own entry and report a
  // duplicate.
  if (!same_ignoring_case(name, g_edit.name)) {
    SHORT answer = 1;
    if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", 4433, &answer)) return rc;
    if (answer != 0) return 0;
    if (SendDlgItemMessage(d, kName, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())) >= 0) {
      LB_refuse(ctx, d, 4430, kName);  // "Duplicate mailbox name"
      return 0;
    }
  }
  const std::string owner = trimmed(d, kOwner, kOwnerChars);
  char password[UL_PATHSIZE] = "";
  // Four characters and the terminating null.
  LB_readtext(d, kPasswordField, password, 5);
  LONG value = 0;
  if (UINT refused = LV_checkpassword(password, &value)) {
    LB_refuse(ctx, d, refused, kPasswordField);
    return 0;
  }
  char pbx[UL_PATHSIZE] = "";
  LB_readtext(d, kPbx, pbx, static_cast<int>(kPbxChars) + 1);
  // The folders are checked before the record is written, so a mailbox lacking them is not
  // updated.
  if (ULERROR rc = LV_checkdir(ctx, n)) return rc;
  if (ULERROR rc = VQ_updatepassword(ctx, n, name.c_str(), password, owner.c_str())) return rc;
  std::snprintf(g_edit.name, sizeof g_edit.name, "%s", name.c_str());
  std::snprintf(g_edit.extra, sizeof g_edit.extra, "%s", owner.c_str());
  std::snprintf(g_edit.pbx, sizeof g_edit.pbx, "%s", pbx);
  g_edit.password = value;
  // Must come before LV_savemailboxparms, which writes to the mailbox this names.
  OM_global.setupmailbox = static_cast<WORD>(n);
  if (ULERROR rc = LV_savemailboxparms(ctx, d)) return rc;
  UL_displaymessage(ctx, "KOVLANG", 4435);  // "Record has been updated"
  *done = 1;
  return 0;
}

// *done is 1 when the answer is not Yes, so the caller may go on without saving. After Yes it is 1
// just when LV_updatemailbox finished; a refused field gives 0.
ULERROR LV_asksavemailbox(HULINFO ctx, HWND d, SHORT* done) {
  *done = 1;
  SHORT answer = 1;
  if (ULERROR rc = UL_messagebox(ctx, "KOVLANG", 4449, &answer)) return rc;
  if (answer != 0) return 0;
  return LV_updatemailbox(ctx, d, done);
}

// A failed check counts the same as an absent folder. FOD is not required here, although
// LV_createmailboxdirs makes it.
ULERROR LV_checkdir(HULINFO ctx, SHORT n) {
  ULERROR rc = 0;
  const std::string dir = mailbox_dir(ctx, n, &rc);
  if (rc) return rc;
  for (const std::string& path : {dir, dir + "\\DSEND", dir + "\\DRECV"}) {
    SHORT isdir = 0;
    if (UL_checkdirectory(ctx, path.c_str(), &isdir) != 0 || !isdir) {
      UL_errdebugstring(ctx, "LV_checkdir=", path.c_str());
      return LBERR_SYSTEM;
    }
  }
  return 0;
}

// An existing folder is a success, so the call can be repeated. After creating, the folder is
// looked up again, and the result rests on that second look.
ULERROR LV_createdir(HULINFO ctx, const char* path) {
  UL_errdebugstring(ctx, "try to create dir = ", path);
  SHORT isdir = 0;
  if (UL_checkdirectory(ctx, path, &isdir) == 0 && isdir) {
    UL_errdebug(ctx, "dir already exists");
    return 0;
  }
  if (UL_mkdir(path) != 0) return LBERR_SYSTEM;
  isdir = 0;
  if (UL_checkdirectory(ctx, path, &isdir) != 0 || !isdir) return LBERR_SYSTEM;
  return 0;
}

ULERROR LV_createmailboxdirs(HULINFO ctx, SHORT n) {
  ULERROR rc = 0;
  const std::string dir = mailbox_dir(ctx, n, &rc);
  if (rc) return rc;
  // The mailbox folder comes first, because a folder cannot be made inside one that does not
  // exist. A failure stops here and leaves the folders already made.
  for (const std::string& path : {dir, dir + "\\DSEND", dir + "\\DRECV", dir + "\\FOD"})
    if ((rc = LV_createdir(ctx, path.c_str())) != 0) return rc;
  return 0;
}

// Removes the files directly in the folder, not those in folders below it. Single failures are
// ignored and the result is 0 either way.
ULERROR LV_deletefiles(HULINFO, const char* directory) {
  char folder[UL_PATHSIZE] = "";
  std::snprintf(folder, sizeof folder, "%s", directory);
  UL_addpath(folder);
  for (const std::string& file : LB_findfiles((std::string(folder) + "*.*").c_str(), 100000))
    UL_remove((std::string(folder) + file).c_str());
  return 0;
}

ULERROR LV_deletemailboxdirs(HULINFO ctx, SHORT n) {
  ULERROR rc = 0;
  const std::string dir = mailbox_dir(ctx, n, &rc);
  if (rc) return rc;
  // The inner folders go before the mailbox folder, since a folder must be empty to be removed.
  for (const std::string& path : {dir + "\\DSEND", dir + "\\DRECV", dir + "\\FOD", dir}) {
    UL_errdebugstring(ctx, "try to delete dir = ", path.c_str());
    LV_deletefiles(ctx, path.c_str());
    UL_rmdir(path.c_str());
  }
  return 0;
}

// Gives a mailbox its first greeting by copying the MB files: for mailbox 5, GREETMB.TXT becomes
// GREET5.TXT. The first failed copy ends the work, and copies already made stay.
ULERROR LV_addmailboxfiles(HULINFO ctx, SHORT n) {
  char folder[UL_PATHSIZE] = "";
  if (ULERROR rc = LB_scriptfolder(ctx, folder)) return rc;
  const std::string which = std::to_string(n);
  std::vector<std::pair<std::string, std::string>> copies = {
      {greeting(folder, which.c_str(), LV_voiceext), greeting(folder, "MB", LV_voiceext)},
      {greeting(folder, which.c_str(), ".TXT"), greeting(folder, "MB", ".TXT")}};
  // These copies take mailbox 0's files and go into the new mailbox's FOD folder, so
  // LV_createmailboxdirs has to run first.
  if (OM_global.edition > 1) {
    ULERROR rc = 0;
    const std::string owner = mailbox_dir(ctx, 0, &rc), dir = mailbox_dir(ctx, n, &rc);
    if (rc) return rc;
    for (const char* file : {"\\FOD\\FODDIGIT.TXT", "\\FOD\\FODMDOC.TXT"}) copies.push_back({dir + file, owner + file});
  }
  for (const auto& [to, from] : copies)
    if (ULERROR rc = UL_copyfile(ctx, to.c_str(), from.c_str())) return rc;
  return 0;
}

// The record goes first; if that fails, the greeting files stay. Once it is gone, trouble with the
// files no longer counts as an error.
ULERROR LV_deletemailboxfiles(HULINFO ctx, SHORT n) {
  if (ULERROR rc = VQ_deletemailbox(ctx, n)) return rc;
  char folder[UL_PATHSIZE] = "";
  if (LB_scriptfolder(ctx, folder) != 0) return 0;
  const std::string which = std::to_string(n);
  UL_remove(greeting(folder, which.c_str(), LV_voiceext).c_str());
  UL_remove(greeting(folder, which.c_str(), ".TXT").c_str());
  return 0;
}

INT_PTR WN_lvsetupmailbox(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_mailbox_ctx, d, msg, wp, 1036)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_mailbox_ctx, d);
      // Matches the four digits LV_checkpassword asks for.
      SendDlgItemMessage(d, kPasswordField, EM_LIMITTEXT, 4, 0);
      if (ULERROR rc = load(d)) UT_errdisplay(g_mailbox_ctx, rc);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1: done(d); return TRUE;
        default: break;
      }
      break;
    default:
      break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LB_wndsetmailbox(HULINFO ctx, HWND owner) { return open(ctx, owner, "LB_wndsetmailbox"); }
ULERROR LV_wndsetmailbox(HULINFO ctx, HWND owner) { return open(ctx, owner, "LV_wndsetmailbox"); }

// Records the GREETSA file in the script folder, which belongs to no numbered mailbox, so
// setupmailbox plays no part.
ULERROR LV_recordgreeting(HULINFO ctx, HWND owner) {
  char folder[UL_PATHSIZE] = "";
  if (ULERROR rc = LB_scriptfolder(ctx, folder)) return rc;
  const std::string path = std::string(folder) + "GREETSA" + LV_voiceext;
  return LB_recordfile(ctx, owner, path.c_str());
}

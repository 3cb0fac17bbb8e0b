// The entry fields that the maintenance dialog and the send dialog share:
// reading them into an entry, clearing them, showing a name's entry, and
// adding or updating the shown entry in the phone book.
#include "pd_dialog.h"

#include <cstring>
#include <string>

namespace {

constexpr int kDlgformName = 171, kDlgformCompany = 172, kDlgformVoice = 173, kStreet = 174, kCity = 175, kDlgformFax = 176, kDlgformRemark = 177,
              kNameGroups = 181, kDlgformData = 193, kDlgformPager = 194;
// Text numbers for PD_stopbox, which shows each under the phone book caption.
constexpr WORD kBadNumber = 2032, kCannotUpdate = 2033, kNoGroup = 2035;

// The table holds byte offsets, so this works only for text stored in PDENTRY itself, not for text
// reached through a pointer.
char* field_of(PDENTRY& e, const PDFORMFIELD& f) { return reinterpret_cast<char*>(&e) + f.at; }

// Rebuilds the group list from a scan of the book. Blank groups belong to plain entries and are
// skipped. A name that is not in the book counts as one without groups: the list ends empty and
// disabled, and the result is 0.
ULERROR fill_groups_of_name(PDFORM* f, HWND dlg, const char* name) {
  if (!PD_has(dlg, kNameGroups)) return 0;
  PD_send(dlg, kNameGroups, CB_RESETCONTENT);
  char grp[31];
  SHORT found = 0;
  ULERROR rc = PD_getfirstgroupofname(f->ctx, name, grp, &found);
  for (; rc == 0 && found; rc = PD_getnextgroupofname(f->ctx, name, grp, &found))
    if (!PD_blank(grp)) PD_send(dlg, kNameGroups, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(grp));
  PD_epilog(f->ctx);
  bool any = PD_count(dlg, kNameGroups, true) > 0;
  PD_enable(dlg, kNameGroups, any);
  if (any) PD_send(dlg, kNameGroups, CB_SETCURSEL, 0);
  return rc == PDERR_NOTINBOOK ? 0 : rc;
}

// The callers return 0 after a refusal, so only the refused flag tells it from success. Nothing
// here resets the flag; a dialog that tests it must clear it before the command.
void refuse(PDFORM* f, HWND dlg, WORD text, int focus) {
  PD_stopbox(f->ctx, dlg, text, PD_CAPTION_BOOK);
  PD_focus(dlg, focus);
  f->refused = true;
}

// The numbers of an entry; Add tests the fax number from two characters
// on, Update from one. The first failing field, or 0.
int bad_number(PDENTRY& e, std::size_t faxfrom) {
  // The order decides which field gets the focus when several numbers are bad: fax first, pager
  // last.
  struct { char* text; int id; } nums[] = {{e.fax, kDlgformFax}, {e.voice, kDlgformVoice}, {e.data, kDlgformData}, {e.pager, kDlgformPager}};
  for (auto& n : nums) {
    // Strips in place, so the caller's entry is later stored with the stripped numbers.
    PD_stripcopy(n.text, n.text, 30);
    std::size_t from = n.id == kDlgformFax ? faxfrom : 1;
    SHORT code = 0;
    // An empty number passes, as from is at least 1. A fax number "5" has length 1: Add (from 2)
    // skips the check, Update (from 1) makes it.
    if (std::strlen(n.text) >= from && (PD_checkphonenum(n.text, &code) != 0 || code != 0)) return n.id;
  }
  return 0;
}

// Takes the groups from the lines of the list on screen, not from the book. An empty line ends the
// loop with a message and result 0; groups joined before it stay joined.
ULERROR join_groups(PDFORM* f, HWND dlg, const char* name) {
  for (LRESULT i = 0, n = PD_count(dlg, kNameGroups, true); i < n; i++) {
    std::string grp = PD_listtext(dlg, kNameGroups, static_cast<int>(i), true);
    if (grp.empty()) {
      PD_stopbox(f->ctx, dlg, kNoGroup, PD_CAPTION_BOOK);
      return 0;
    }
    ULERROR rc = PD_addmember(f->ctx, name, grp.c_str());
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

// The last number is the longest text without its terminator. PD_formread writes up to one byte
// more into the field, and its 256-byte buffer must stay larger than every limit.
const PDFORMFIELD PD_formfields[9] = {
    {kDlgformName, offsetof(PDENTRY, name), 30},        {kDlgformCompany, offsetof(PDENTRY, company), 60},
    {kDlgformVoice, offsetof(PDENTRY, voice), 30},      {kDlgformData, offsetof(PDENTRY, data), 30},
    {kDlgformPager, offsetof(PDENTRY, pager), 30},      {kStreet, offsetof(PDENTRY, address1), 60},
    {kCity, offsetof(PDENTRY, address2), 60},    {kDlgformFax, offsetof(PDENTRY, fax), 30},
    {kDlgformRemark, offsetof(PDENTRY, remark), 80},
};

LRESULT PD_count(HWND dlg, int id, bool combo) {
  LRESULT n = PD_send(dlg, id, combo ? CB_GETCOUNT : LB_GETCOUNT);
  // Without the control PD_send gives LB_ERR, which is negative; it becomes 0 so that loops over
  // the lines do not run.
  return n < 0 ? 0 : n;
}

int PD_formnameindex(HWND dlg, const char* name) {
  if (!*name) return -1;
  // Starting at -1 searches the whole list. The match ignores case, so "smith" finds the line
  // "SMITH".
  return static_cast<int>(PD_send(dlg, kDlgformName, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)));
}

void PD_formshow(PDFORM* f, HWND dlg, PDENTRY& e) {
  // Setting an edit control's text notifies the dialog at once; busy marks such changes as not
  // typed by the user. It is a counter, so nested use works.
  f->busy++;
  for (const PDFORMFIELD& x : PD_formfields) SetDlgItemTextA(dlg, x.id, field_of(e, x));
  f->busy--;
}

void PD_formread(HWND dlg, PDENTRY* e) {
  // Fields whose control is missing stay empty.
  std::memset(e, 0, sizeof *e);
  for (const PDFORMFIELD& f : PD_formfields) {
    char buf[256] = "";
    if (PD_has(dlg, f.id)) GetDlgItemTextA(dlg, f.id, buf, sizeof buf);
    buf[f.max] = '\0';
    std::memcpy(field_of(*e, f), buf, std::strlen(buf) + 1);
  }
}

// Compares up to the terminators and with case, so leftover bytes behind a text do not make
// entries differ.
bool PD_formsame(const PDENTRY& a, const PDENTRY& b) {
  for (const PDFORMFIELD& f : PD_formfields)
    if (std::strcmp(reinterpret_cast<const char*>(&a) + f.at, reinterpret_cast<const char*>(&b) + f.at) != 0)
      return false;
  return true;
}

void PD_formclear(PDFORM* f, HWND dlg) {
  f->busy++;
  SetDlgItemTextA(dlg, kDlgformName, "");
  PD_send(dlg, kDlgformName, CB_SETCURSEL, static_cast<WPARAM>(-1));
  for (const PDFORMFIELD& x : PD_formfields)
    if (x.id != kDlgformName) SetDlgItemTextA(dlg, x.id, "");
  PD_send(dlg, kNameGroups, CB_RESETCONTENT);
  f->busy--;
  // The loaded pointer starts as null, so the dialog must set it before clearing or loading. The
  // zeroed entry equals what PD_formread gets from an empty form.
  std::memset(f->loaded, 0, sizeof *f->loaded);
  f->newentry = f->changed = false;
}

ULERROR PD_formload(PDFORM* f, HWND dlg, int index) {
  std::string text = PD_listtext(dlg, kDlgformName, index, true);
  if (text.empty()) {
    PD_formclear(f, dlg);
    return 0;
  }
  char info[PDINFO_SIZE];
  ULERROR rc = PD_nametophone(f->ctx, text.c_str(), info);
  PD_epilog(f->ctx);
  if (rc != 0) return rc;
  PDENTRY e{};
  if (info[0] != '\0') PD_infotoentry(f->ctx, info, &e);
  // The name comes from the list line, as an empty info text leaves the whole entry zeroed.
  PD_stripcopy(e.name, text.c_str(), 30);
  PD_formshow(f, dlg, e);
  f->busy++;
  rc = fill_groups_of_name(f, dlg, e.name);
  f->busy--;
  *f->loaded = e;
  // The form state is set even if filling the groups failed, so it matches the fields already
  // shown; the error is still returned.
  f->current = e;
  std::memcpy(f->name, e.name, sizeof f->name);
  f->newentry = f->changed = false;
  return rc;
}

ULERROR PD_formadd(PDFORM* f, HWND dlg) {
  PD_formread(dlg, &f->current);
  if (int bad = bad_number(f->current, 2)) {
    refuse(f, dlg, kBadNumber, bad);
    return 0;
  }
  PD_stripcopy(f->current.name, f->current.name, 30);
  if (f->current.name[0] == '\0') {
    refuse(f, dlg, kCannotUpdate, kDlgformName);
    return 0;
  }
  PDPHONEREC rec{};
  std::memcpy(rec.name, f->current.name, sizeof rec.name);
  PD_entrytoinfo(f->ctx, &f->current, rec.text);
  ULERROR rc = PD_addphone(f->ctx, rec.name, &rec);
  if (rc != 0) return rc;
  int at = PD_formnameindex(dlg, rec.name);
  // The index comes from the control because a sorted list may insert the name anywhere.
  if (at < 0) at = static_cast<int>(PD_send(dlg, kDlgformName, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rec.name)));
  PD_send(dlg, kDlgformName, CB_SETCURSEL, static_cast<WPARAM>(at));
  // An entry typed over a shown one keeps the groups listed for it.
  rc = join_groups(f, dlg, rec.name);
  if (rc != 0) return rc;
  PD_stripcopy(f->name, rec.name, 30);
  // Must follow join_groups: loading empties the group list and refills it from the book.
  return PD_formload(f, dlg, at);
}

ULERROR PD_formupdate(PDFORM* f, HWND dlg) {
  PD_stripcopy(f->name, PD_gettext(dlg, kDlgformName, 30).c_str(), 30);
  PD_formread(dlg, &f->current);
  // Replaces the name as typed with the stripped one, so the record and the key passed to
  // PD_updatephone agree.
  std::memcpy(f->current.name, f->name, sizeof f->name);
  if (int bad = bad_number(f->current, 1)) {
    refuse(f, dlg, kBadNumber, bad);
    return 0;
  }
  if (f->name[0] == '\0') {
    refuse(f, dlg, kCannotUpdate, kDlgformName);
    return 0;
  }
  char info[PDINFO_SIZE];
  PD_entrytoinfo(f->ctx, &f->current, info);
  return PD_updatephone(f->ctx, f->name, info);
}

// Which phone book file is in use (kept for the life of the library and in
// the program INI under PHONE BOOK), the conversions between an entry's nine
// fields and the fixed columns of its stored data text, entries read by name
// or as the members of a group, and the count of an entry's filled fields.
#include "pd_book.h"

#include <cstring>

namespace {

constexpr WORD kKeyPhoneBook = 2206;  // "PHONE BOOK"
const char kSection[] = "FAX OPERATION";

char g_path[80] = "";

// Where each data field of an entry lies in the data text.
struct Column {
  std::size_t field;  // offset in PDENTRY
  int at;
  int width;
};
const Column kColumns[] = {
    {offsetof(PDENTRY, fax), 0, 30},        {offsetof(PDENTRY, company), 120, 60},
    {offsetof(PDENTRY, address1), 180, 60}, {offsetof(PDENTRY, address2), 240, 60},
    {offsetof(PDENTRY, voice), 30, 30},     {offsetof(PDENTRY, remark), 300, 80},
    {offsetof(PDENTRY, data), 60, 30},      {offsetof(PDENTRY, pager), 90, 30},
};

void keep(const char* path) { PD_stripcopy(g_path, path, 79); }

// The next member of a group with a real name, as an entry; the book stays
// open for the scan to go on.
ULERROR member_entry(HULINFO ctx, const char* group, PDENTRY* entry, SHORT* found, ULERROR rc, char* name) {
  while (rc == 0 && *found && PD_blank(name)) rc = PD_getnextmember(ctx, group, name, found);
  if (rc == 0 && *found) {
    char info[PDINFO_SIZE];
    std::memset(info, ' ', sizeof info);
    rc = PD_nametophone(ctx, name, info);
    std::memset(entry, 0, sizeof *entry);
    if (rc == 0 && info[0] != '\0') PD_infotoentry(ctx, info, entry);
    std::memcpy(entry->name, name, sizeof entry->name);
  }
  if (rc != 0) {
    *found = 0;
    PD_epilog(ctx);
  }
  return rc;
}

}  // namespace

void PD_stripcopy(char* out, const char* in, int width) {
  const char* s = in ? in : "";
  std::size_t n = strnlen(s, static_cast<std::size_t>(width) + 4096);
  while (n > 0 && *s == ' ') s++, n--;
  while (n > 0 && s[n - 1] == ' ') n--;
  if (n > static_cast<std::size_t>(width)) n = static_cast<std::size_t>(width);
  std::memmove(out, s, n);
  out[n] = '\0';
}

void PD_forgetphonebookpath() { g_path[0] = '\0'; }

KOV_EXPORT ULERROR PD_getphonebookpath(HULINFO ctx, char* path) {
  if (g_path[0] == '\0') {
    char value[UL_INIVALUESIZE + 1] = {};
    if (PD_getoperationparm(ctx, kSection, kKeyPhoneBook, value) == 0) keep(value);
    if (g_path[0] == '\0') {
      char def[UL_PATHSIZE];
      ULERROR rc = UL_getpathname(ctx, def, ULPATH_DATA);
      if (rc != 0) return rc;
      UL_addpath(def);
      std::strncat(def, "personal.pbk", sizeof def - std::strlen(def) - 1);
      rc = PD_setphonebookpath(ctx, def);
      if (rc != 0) return rc;
    }
  }
  std::memcpy(path, g_path, sizeof g_path);
  return 0;
}

ULERROR PD_setphonebookpath(HULINFO ctx, const char* path) {
  keep(path);
  return PD_saveoperationparm(ctx, kSection, kKeyPhoneBook, g_path);
}

KOV_EXPORT ULERROR PD_entrytoinfo(HULINFO, const PDENTRY* entry, char* info) {
  std::memset(info, ' ', PDINFO_SIZE);
  const char* base = reinterpret_cast<const char*>(entry);
  for (const Column& c : kColumns) {
    char field[81];
    PD_stripcopy(field, base + c.field, c.width);
    std::memcpy(info + c.at, field, std::strlen(field));
  }
  return 0;
}

KOV_EXPORT ULERROR PD_infotoentry(HULINFO, const char* info, PDENTRY* entry) {
  std::memset(entry, 0, sizeof *entry);
  char* base = reinterpret_cast<char*>(entry);
  for (const Column& c : kColumns) {
    char field[81];
    std::memcpy(field, info + c.at, static_cast<std::size_t>(c.width));
    field[c.width] = '\0';
    PD_stripcopy(base + c.field, field, c.width);
  }
  return 0;
}

ULERROR PD_getentrybyname(HULINFO ctx, const char* name, PDENTRY* entry) {
  char info[PDINFO_SIZE];
  std::memset(info, ' ', sizeof info);
  ULERROR rc = PD_nametophone(ctx, name, info);
  std::memset(entry, 0, sizeof *entry);
  if (rc == 0) {
    if (info[0] != '\0') PD_infotoentry(ctx, info, entry);
    PD_stripcopy(entry->name, name, 30);
  }
  PD_epilog(ctx);
  return rc;
}

ULERROR PD_getfirstmemberentry(HULINFO ctx, const char* group, PDENTRY* entry, SHORT* found) {
  char name[31] = {};
  ULERROR rc = PD_getfirstmember(ctx, group, name, found);
  return member_entry(ctx, group, entry, found, rc, name);
}

ULERROR PD_getnextmemberentry(HULINFO ctx, const char* group, PDENTRY* entry, SHORT* found) {
  char name[31] = {};
  ULERROR rc = PD_getnextmember(ctx, group, name, found);
  return member_entry(ctx, group, entry, found, rc, name);
}

SHORT PD_entryfieldcount(HULINFO, const PDENTRY* e) {
  const char* fields[] = {e->fax, e->name, e->company, e->address1, e->address2,
                          e->voice, e->remark, e->data, e->pager};
  SHORT n = 0;
  for (const char* f : fields)
    if (f[0] != '\0') n++;
  return n;
}

KOV_ORDINAL(89, PD_getphonebookpath);
KOV_ORDINAL(90, PD_entrytoinfo);
KOV_ORDINAL(91, PD_infotoentry);

// The two small stores of the send dialog: the recipients of the fax being
// prepared (phonelst) and the five last-dialled numbers kept in the program
// INI's [FAX OPERATION] as LAST FAX NUMBER1-5 = name;number.
#include "pd_desk.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps two lists in the shared PDSTATE: the redial slots, newest first, and the recipients of the
// fax in preparation. The slots are read from the INI into memory, reordered there when a number
// is stored, and reach the INI again only through the save. Recipients are appended unless already
// present, then handed out one at a time by a position counter that moves on with each successful
// fetch. Clearing the list also resets that counter, so the next fetch starts at the first
// recipient again.
const char kStoresSection[] = "FAX OPERATION";

// LAST FAX NUMBER without its blanks, then the slot digit.
ULERROR slot_key(HULINFO ctx, int slot, char* key) {
  char word[80] = "";
  ULERROR rc = UL_loadmessage(ctx, word, "KOVLANG.DLL", PDKEY_LASTNUMBER);
  if (rc != 0) return rc;
  // At most 70 characters of the word are kept, so the slot digit and the terminator fit the
  // 80-byte key. The digit is formed from '0' + slot, which works for slots 1 to 9.
  size_t n = 0;
  for (const char* p = word; *p && n < 70; ++p)
    if (*p != ' ') key[n++] = *p;
  key[n++] = static_cast<char>('0' + slot);
  key[n] = 0;
  return 0;
}

bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Copies at most 30 characters of text; a longer part is cut (traced).
void put30(HULINFO ctx, char* field, const char* text, size_t length) {
  // The length is given by the caller because the name part ends at a semicolon, not at a
  // terminator. The field must hold 31 bytes.
  if (length > 30) {
    UL_errdebugstring(ctx, "last fax number cut: ", text);
    length = 30;
  }
  std::memcpy(field, text, length);
  field[length] = 0;
}

}  // namespace

ULERROR PD_getlastnumbers(HULINFO ctx) {
  PDSTATE& st = PD_state();
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_INI);
  if (rc != 0) return rc;
  for (int slot = 1; slot <= PD_LASTSLOTS; ++slot) {
    PDLASTNUMBER& s = st.last[slot - 1];
    s = PDLASTNUMBER{};
    char key[80], value[80] = "";
    rc = slot_key(ctx, slot, key);
    if (rc != 0) return rc;
    // The odd default tells a missing key from one with an empty value. A missing key leaves the
    // slot as it was just reset, empty.
    GetPrivateProfileString(kStoresSection, key, "@#$%", value, 80, file);
    if (std::strcmp(value, "@#$%") == 0) continue;
    // The last semicolon divides the value, so a name may contain one: "Smith; Co;555" gives the
    // name "Smith; Co" and the number "555".
    const char* semi = std::strrchr(value, ';');
    if (semi) {
      put30(ctx, s.name, value, static_cast<size_t>(semi - value));
      put30(ctx, s.number, semi + 1, std::strlen(semi + 1));
    } else {
      put30(ctx, s.name, value, std::strlen(value));
    }
  }
  return 0;
}

ULERROR PD_savelastnumbers(HULINFO ctx) {
  PDSTATE& st = PD_state();
  char file[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, file, ULPATH_INI);
  if (rc != 0) return rc;
  for (int slot = 1; slot <= PD_LASTSLOTS; ++slot) {
    const PDLASTNUMBER& s = st.last[slot - 1];
    char key[80];
    rc = slot_key(ctx, slot, key);
    if (rc != 0) return rc;
    BOOL ok;
    // A null value deletes the key, so an emptied slot does not leave its old number in the INI.
    if (s.number[0] == 0) {
      ok = WritePrivateProfileString(kStoresSection, key, nullptr, file);
    } else {
      char value[80];
      std::snprintf(value, sizeof value, "%s;%s", s.name, s.number);
      ok = WritePrivateProfileString(kStoresSection, key, value, file);
    }
    if (!ok) return PDERR_INIWRITE;
  }
  return 0;
}

KOV_EXPORT ULERROR PD_storelastnumber(HULINFO, const char* name, const char* number) {
  PDSTATE& st = PD_state();
  name = name ? name : "";
  number = number ? number : "";
  // With no match the oldest slot is given up. A match by name, or by number when no name is
  // given, gives up its own slot instead, so a repeated recipient moves to the front without
  // pushing another out.
  int drop = PD_LASTSLOTS - 1;
  for (int i = 0; i < PD_LASTSLOTS; ++i) {
    const PDLASTNUMBER& s = st.last[i];
    if (*name ? same(s.name, name) : (*number && same(s.number, number))) {
      drop = i;
      break;
    }
  }
  // Copying runs from the given-up slot down to 1, so no slot is overwritten before it has been
  // copied. With drop 2, slots 0 and 1 move to 1 and 2, while 3 and 4 stay.
  for (int i = drop; i > 0; --i) st.last[i] = st.last[i - 1];
  st.last[0] = PDLASTNUMBER{};
  std::snprintf(st.last[0].name, sizeof st.last[0].name, "%.30s", name);
  std::snprintf(st.last[0].number, sizeof st.last[0].number, "%.30s", number);
  return 0;
}

KOV_EXPORT ULERROR PD_getalastnumber(HULINFO, HWND, WORD id, char* number, char* name) {
  // The first redial id gives slot 1. The arithmetic is done in int, so a lower id gives zero or
  // less and is refused.
  const int slot = id - PD_REDIAL1 + 1;
  if (slot < 1 || slot > PD_LASTSLOTS) return ULERR_OPTION;
  const PDLASTNUMBER& s = PD_state().last[slot - 1];
  if (number) std::snprintf(number, 31, "%s", s.number);
  if (name) std::snprintf(name, 31, "%s", s.name);
  return 0;
}

namespace {

// The slot (1-5) whose name (or number) is text, case ignored, with the
// slot's other field copied to other; 0 for none.
SHORT find_slot(const char* text, bool byname, char* other) {
  // Without this test an empty text would match the first unused slot.
  if (!text || !*text) return 0;
  for (int i = 0; i < PD_LASTSLOTS; ++i) {
    const PDLASTNUMBER& s = PD_state().last[i];
    if (same(byname ? s.name : s.number, text)) {
      if (other) std::snprintf(other, 31, "%s", byname ? s.number : s.name);
      return static_cast<SHORT>(i + 1);
    }
  }
  return 0;
}

}  // namespace

KOV_EXPORT SHORT PD_findnameinlastnumbers(HULINFO, const char* name, char* number) {
  return find_slot(name, true, number);
}

KOV_EXPORT SHORT PD_findnumberinlastnumbers(HULINFO, const char* number, char* name) {
  return find_slot(number, false, name);
}

// Recipients.

KOV_EXPORT SHORT PD_findentry(HULINFO ctx, const char* name, const char* number, UTLIST* list) {
  void* data = nullptr;
  SHORT length = 0;
  for (SHORT ok = UT_getfirstitem(ctx, list, &data, &length); ok; ok = UT_getnextitem(ctx, list, &data, &length)) {
    const PDENTRY* e = static_cast<const PDENTRY*>(data);
    if (same(e->name, name ? name : "") && same(e->fax, number ? number : "")) return 1;
  }
  return 0;
}

KOV_EXPORT ULERROR PD_addentrytolist(HULINFO ctx, const char* number, const char* name,
                                     const char* company, const char* voice, UTLIST* list) {
  if (PD_findentry(ctx, name, number, list)) return 0;
  PDENTRY e{};
  PD_stripcopy(e.fax, number ? number : "", 30);
  // An entry without a number is dropped with return value 0, just like a duplicate, so the result
  // does not tell whether the list grew.
  if (e.fax[0] == 0) return 0;
  PD_stripcopy(e.name, name ? name : "", 30);
  PD_stripcopy(e.company, company ? company : "", 60);
  PD_stripcopy(e.voice, voice ? voice : "", 30);
  return UT_additem(ctx, list, &e, sizeof e);
}

KOV_EXPORT ULERROR PD_getphone(HULINFO ctx, PDENTRY* entry, SHORT* notfound) {
  PDSTATE& st = PD_state();
  *notfound = 1;
  void* data = nullptr;
  SHORT length = 0;
  // Items count from 1 and phonepos is the last one handed out. At the end it stays put and
  // notfound stays 1, while the return value is still 0.
  SHORT next = static_cast<SHORT>(st.phonepos + 1);
  if (UT_locateitem(ctx, &st.phonelst, next, &data, &length) && data) {
    std::memcpy(entry, data, sizeof *entry);
    st.phonepos = next;
    *notfound = 0;
  }
  return 0;
}

KOV_EXPORT ULERROR PD_clearphonelist(HULINFO ctx) {
  PDSTATE& st = PD_state();
  UT_clearlist(ctx, &st.phonelst);
  st.phonelst = UTLIST{};
  st.phonepos = 0;
  return 0;
}

KOV_EXPORT UTLIST* PD_phonelist(HULINFO) { return &PD_state().phonelst; }

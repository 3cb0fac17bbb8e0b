// The caller-ID lookup: a walk over every record of the phone book in name
// order that finds the entry whose voice, fax or data number is the number
// the modem reported for an incoming call.
#include "pd_book.h"

#include <cctype>
#include <cstring>

namespace {

// The record at the cursor as an entry: its data text and its name.
ULERROR current_entry(HULINFO ctx, PDENTRY* entry) {
  char name[31], group[31], text[PDINFO_SIZE];
  PD_getcurrentphone(ctx, name, group, text);
  if (text[0] == '\0') std::memset(text, ' ', sizeof text);
  PD_infotoentry(ctx, text, entry);
  std::memcpy(entry->name, name, sizeof entry->name);
  return 0;
}

// A failed move is the end of the book, unless the file is damaged.
ULERROR damage(const PDBOOKSTATE* s) { return PD_pbdamaged(&s->ix) ? PDERR_CORRUPT : 0; }

bool same_number(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

KOV_EXPORT ULERROR PD_getfirstpbrec(HULINFO ctx, PDENTRY* entry, SHORT* found) {
  *found = 0;
  void* state = nullptr;
  ULERROR rc = PD_prolog(ctx, &state, 'E');
  if (rc != 0) return rc;
  PDBOOKSTATE* s = static_cast<PDBOOKSTATE*>(state);
  if (PD_pbmove(ctx, &s->ix, PD_BYNAME, 3) != 0) return damage(s);
  bool named = PD_pbread(ctx, &s->ix, s->fields) == 0;
  // Group heads (empty names) come first in name order.
  while (named && PD_blank(s->rec.name))
    named = PD_pbmove(ctx, &s->ix, PD_BYNAME, 1) == 0 && PD_pbread(ctx, &s->ix, s->fields) == 0;
  if (!named && PD_pbdamaged(&s->ix)) return PDERR_CORRUPT;
  current_entry(ctx, entry);
  if (named) *found = 1;
  return 0;
}

KOV_EXPORT ULERROR PD_getnextpbrec(HULINFO ctx, PDENTRY* entry, SHORT* found) {
  *found = 0;
  PDBOOKSTATE* s = PD_bookstate();
  if (s == nullptr || s->open == 0) {
    UL_errdebug(ctx, "PD_getnextpbrec system error");
    return ULERR_SYSTEM;
  }
  if (PD_pbmove(ctx, &s->ix, PD_BYNAME, 1) != 0) return damage(s);
  if (PD_pbread(ctx, &s->ix, s->fields) != 0) return PD_pbdamaged(&s->ix) ? PDERR_CORRUPT : ULERR_SYSTEM;
  current_entry(ctx, entry);
  *found = 1;
  return 0;
}

KOV_EXPORT ULERROR PD_cidnumbertorec(HULINFO ctx, const char* number, SHORT* mode, PDENTRY* entry) {
  UL_errdebugstring(ctx, "PD_cidnumbertorec #=", number);
  *mode = -1;
  SHORT found = 0;
  ULERROR rc = PD_getfirstpbrec(ctx, entry, &found);
  while (rc == 0 && found) {
    UL_errdebugstring(ctx, "voice #=", entry->voice);
    UL_errdebugstring(ctx, "name   =", entry->name);
    if (same_number(number, entry->voice))
      *mode = 0;
    else if (same_number(number, entry->fax))
      *mode = 1;
    else if (same_number(number, entry->data))
      *mode = 2;
    if (*mode != -1) break;
    rc = PD_getnextpbrec(ctx, entry, &found);
  }
  if (rc != 0) {
    UL_errmsg(ctx, "PD_cidnumebrtorec", rc);
    PD_epilog(ctx);
    return rc;
  }
  UL_errdebugint(ctx, "whichmode=", *mode);
  PD_epilog(ctx);
  return 0;
}

KOV_ORDINAL(73, PD_getfirstpbrec);
KOV_ORDINAL(74, PD_getnextpbrec);
KOV_ORDINAL(75, PD_cidnumbertorec);

// The phone book listings: every name with its groups and data (by name),
// or every group with its members (by group), written through the report
// writer's definitions "PHONE BOOK BY NAME" and "PHONE BOOK BY GROUP" and
// then printed or copied to the definition's file.
#include "pd_book.h"
#include "pd_report.h"
#include "kovlib2.h"
#include "kovux.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr WORD kByNameReport = 2005, kByGroupReport = 2006;
constexpr int kTexts = 10, kTextSize = 120;
enum Text { kName, kGroup, kFax, kVoice, kCompany, kAddress1, kAddress2, kRemark, kData, kPager };

// One allocation for the life of a listing.
struct ListWork {
  REPORTCTX rp;
  char text[kTexts][kTextSize];
  char report[80];
};

// The key fields of one record of the book.
struct Key {
  std::string name, group;
};

// Every record of an index in its order (name and group only). The walk
// is read out first because filling a line reads other records by name.
ULERROR walk(HULINFO ctx, SHORT index, std::vector<Key>& out) {
  void* state = nullptr;
  ULERROR rc = PD_prolog(ctx, &state, 'E');
  if (rc != 0) return rc;
  auto* s = static_cast<PDBOOKSTATE*>(state);
  for (rc = PD_pbmove(ctx, &s->ix, index, 3); rc == 0; rc = PD_pbmove(ctx, &s->ix, index, 1)) {
    if (PD_pbread(ctx, &s->ix, s->fields) != 0) return PDERR_CORRUPT;
    out.push_back(Key{s->rec.name, s->rec.group});
  }
  return PD_pbdamaged(&s->ix) ? PDERR_CORRUPT : 0;
}

void set(ListWork& w, int i, const char* text) { PD_stripcopy(w.text[i], text, kTextSize - 1); }

// The line of a name in a group; the data comes from the name's plain
// entry whatever record of the name came first.
ULERROR fill(HULINFO ctx, ListWork& w, const std::string& name, const std::string& group, bool data) {
  std::memset(w.text, 0, sizeof w.text);
  set(w, kName, name.c_str());
  set(w, kGroup, group.c_str());
  if (!data) return 0;
  char info[PDINFO_SIZE];
  ULERROR rc = PD_nametophone(ctx, name.c_str(), info);
  if (rc != 0 || info[0] == '\0') return rc == PDERR_NOTINBOOK ? 0 : rc;
  PDENTRY e{};
  PD_infotoentry(ctx, info, &e);
  const char* from[kTexts] = {nullptr, nullptr, e.fax, e.voice, e.company, e.address1, e.address2, e.remark, e.data, e.pager};
  for (int i = kFax; i < kTexts; i++) set(w, i, from[i]);
  return 0;
}

ULERROR write(HULINFO ctx, ListWork& w) {
  const char* texts[kTexts];
  for (int i = 0; i < kTexts; i++) texts[i] = w.text[i];
  return PD_reportwrite(ctx, &w.rp, nullptr, 0, kTexts, texts);
}

// Groups of a name in record order; a repeat of the group just seen is one.
ULERROR lines_of_name(HULINFO ctx, ListWork& w, const std::string& name, const std::vector<std::string>& groups) {
  if (groups.empty()) {
    ULERROR rc = fill(ctx, w, name, "", true);
    return rc != 0 ? rc : write(ctx, w);
  }
  for (std::size_t i = 0; i < groups.size(); i++) {
    if (i > 0 && PD_strcmp(groups[i].c_str(), groups[i - 1].c_str()) == 0) continue;
    ULERROR rc = fill(ctx, w, name, groups[i], true);
    if (rc == 0) rc = write(ctx, w);
    if (rc != 0) return rc;
  }
  return 0;
}

ULERROR by_name(HULINFO ctx, ListWork& w, const std::vector<Key>& keys, bool* any) {
  for (std::size_t i = 0; i < keys.size();) {
    if (PD_blank(keys[i].name.c_str())) {  // group heads
      i++;
      continue;
    }
    std::vector<std::string> groups;
    std::size_t j = i;
    for (; j < keys.size() && PD_strcmp(keys[j].name.c_str(), keys[i].name.c_str()) == 0; j++)
      if (!PD_blank(keys[j].group.c_str())) groups.push_back(keys[j].group);
    ULERROR rc = lines_of_name(ctx, w, keys[i].name, groups);
    if (rc != 0) return rc;
    *any = true;
    i = j;
  }
  return 0;
}

// Every member gives a line without data; a group without members one
// line with an empty name.
ULERROR by_group(HULINFO ctx, ListWork& w, const std::vector<Key>& keys, bool* any) {
  for (std::size_t i = 0; i < keys.size();) {
    if (PD_blank(keys[i].group.c_str())) {  // plain entries
      i++;
      continue;
    }
    std::size_t j = i;
    bool members = false;
    const std::string* last = nullptr;
    ULERROR rc = 0;
    for (; j < keys.size() && PD_strcmp(keys[j].group.c_str(), keys[i].group.c_str()) == 0 && rc == 0; j++) {
      if (PD_blank(keys[j].name.c_str())) continue;
      if (last && PD_strcmp(last->c_str(), keys[j].name.c_str()) == 0) continue;
      last = &keys[j].name;
      members = true;
      fill(ctx, w, keys[j].name, keys[i].group, false);
      rc = write(ctx, w);
    }
    if (rc == 0 && !members) {
      fill(ctx, w, "", keys[i].group, false);
      rc = write(ctx, w);
    }
    if (rc != 0) return rc;
    *any = true;
    i = j;
  }
  return 0;
}

ULERROR listing(HULINFO ctx, WORD report, SHORT* status) {
  *status = 1;
  HANDLE mem = 0;
  void* p = nullptr;
  ULERROR rc = UX_malloc(&mem, sizeof(ListWork), &p);
  if (rc != 0) return rc;
  auto* w = static_cast<ListWork*>(p);
  std::memset(w, 0, sizeof *w);
  char temp[UL_PATHSIZE] = "";
  rc = UL_getpathname(ctx, temp, ULPATH_TEMPFILE);
  if (rc == 0) rc = UL_loadmessage(ctx, w->report, "KOVLANG.DLL", report);
  bool open = false;
  if (rc == 0) open = (rc = PD_reportopen(ctx, temp, w->report, &w->rp)) == 0;
  std::vector<Key> keys;
  if (rc == 0) rc = walk(ctx, report == kByNameReport ? PD_BYNAME : PD_BYGROUP, keys);
  bool any = false;
  if (rc == 0) rc = report == kByNameReport ? by_name(ctx, *w, keys, &any) : by_group(ctx, *w, keys, &any);
  PD_epilog(ctx);
  if (rc == 0 && any) {
    // An empty book lists nothing: the report is dropped, not printed.
    open = false;
    rc = PD_reportclose(ctx, &w->rp);
    if (rc == 0 && (w->rp.flags & RPFLAG_PRINT)) rc = L2_printtext(ctx, temp, 0);
    if (rc == 0) *status = 0;
  }
  if (open) PD_reportfree(ctx, &w->rp);
  if (temp[0]) UL_remove(temp);
  UL_free(mem);
  return rc;
}

}  // namespace

ULERROR PD_listbyname(HULINFO ctx, SHORT, SHORT* status) { return listing(ctx, kByNameReport, status); }
ULERROR PD_listbygroup(HULINFO ctx, SHORT, SHORT* status) { return listing(ctx, kByGroupReport, status); }

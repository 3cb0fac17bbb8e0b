// Phone lists (.CSV, and the library's own .LST export with every field
// quoted) and group files (.GLS beside them, "group","member" lines): the
// reader that fills entry lists, the import into the phone book and the
// export of the whole book.
#include "pd_book.h"

#include <cstring>
#include <string>

namespace {

constexpr int kListLine = 511;   // characters of a phone list line
constexpr int kGroupLine = 255;  // characters of a group file line
constexpr unsigned char kCtrlZ = 0x1A;
// PD_decodegls: a group name longer than a record holds; the line is refused.
constexpr ULERROR kGroupTooLong = 1;

// Lines of a text file: tabs become blanks up to the next multiple of 8
// columns, carriage returns and other control bytes are dropped, a line
// feed or the end of the file ends a line, Ctrl-Z ends the text (and the
// unfinished line before it).
class LineReader {
 public:
  explicit LineReader(HANDLE f) : f_(f) {}
  // False at the end of the text; *toolong when the line held more than
  // max characters (the rest of it is passed over).
  bool next(std::string& out, int max, bool* toolong) {
    out.clear();
    *toolong = false;
    bool any = false;
    for (;;) {
      int c = get();
      if (c < 0) return any;
      if (c == kCtrlZ) {
        ended_ = true;
        return false;
      }
      any = true;
      if (c == '\n') return true;
      if (c == '\t') {
        do add(out, ' ', max, toolong);
        while (out.size() % 8 != 0 && !*toolong);
      } else if (c >= 0x20) {
        add(out, static_cast<char>(c), max, toolong);
      }
    }
  }

 private:
  static void add(std::string& out, char c, int max, bool* toolong) {
    if (static_cast<int>(out.size()) >= max)
      *toolong = true;
    else
      out += c;
  }
  int get() {
    if (ended_) return -1;
    if (pos_ == count_) {
      count_ = UL_read(f_, buf_, sizeof buf_);
      pos_ = 0;
      if (count_ == 0 || count_ > sizeof buf_) {
        ended_ = true;
        return -1;
      }
    }
    return buf_[pos_++];
  }
  HANDLE f_;
  unsigned char buf_[4096];
  WORD pos_ = 0, count_ = 0;
  bool ended_ = false;
};

// A file that is closed when the scope ends.
struct OpenFile {
  HULINFO ctx;
  HANDLE h = 0;
  ~OpenFile() {
    if (h) UL_closefile(ctx, h);
  }
};

std::string quoted(const char* text) {
  std::string q = "\"";
  for (const char* c = text; *c; c++) {
    if (*c == '"') q += '"';  // a quote inside a field is doubled
    q += *c;
  }
  return q + "\"";
}

ULERROR write_line(HULINFO ctx, HANDLE f, const std::string& line) {
  std::string l = line + "\r\n";
  return UL_writedata(ctx, f, l.data(), static_cast<WORD>(l.size()));
}

void too_long_line(HULINFO ctx, const char* label, const std::string& start) {
  UL_errdebugstring(ctx, label, start.substr(0, 40).c_str());
}

// Hands each line of a file to fn until fn fails; lines longer than max
// are refused with a trace line, empty lines are passed over (they do not
// end the file).
template <typename Fn>
ULERROR each_line(HULINFO ctx, const char* file, int max, const char* toolong_label, Fn fn) {
  OpenFile in{ctx};
  ULERROR rc = UL_openreadfile(ctx, file, UL_OPEN_SHARED, &in.h);
  if (rc != 0) return rc;
  LineReader lines(in.h);
  std::string line;
  bool toolong = false;
  while (lines.next(line, max, &toolong)) {
    if (toolong) {
      too_long_line(ctx, toolong_label, line);
      continue;
    }
    if (line.empty()) continue;
    rc = fn(line);
    if (rc != 0) return rc;
  }
  return 0;
}

// The nine fields of a phone list line in file order: where each goes and
// the longest text kept, with the trace message of a longer one.
struct CsvField {
  std::size_t field;
  int kept;
  ULERROR message;  // 0: a longer text is dropped without a trace
};
const CsvField kCsv[9] = {
    {offsetof(PDENTRY, name), 30, 20213},     {offsetof(PDENTRY, fax), 30, 0},
    {offsetof(PDENTRY, company), 60, 20214},  {offsetof(PDENTRY, address1), 60, 20215},
    {offsetof(PDENTRY, address2), 60, 20216}, {offsetof(PDENTRY, voice), 30, 20217},
    {offsetof(PDENTRY, remark), 80, 20218},   {offsetof(PDENTRY, data), 30, 20219},
    {offsetof(PDENTRY, pager), 30, 20220},
};

std::string entry_line(const PDENTRY& e) {
  const char* base = reinterpret_cast<const char*>(&e);
  std::string line;
  for (int i = 0; i < 9; i++) {
    if (i) line += ',';
    line += quoted(base + kCsv[i].field);
  }
  return line;
}

ULERROR export_entries(HULINFO ctx, HANDLE f) {
  char name[31];
  SHORT found = 0;
  ULERROR rc = PD_getfirstname(ctx, name, &found);
  while (rc == 0 && found) {
    if (!PD_blank(name)) {
      // The data comes from the name's plain entry, whichever of its records
      // comes first in name order.
      char info[PDINFO_SIZE];
      rc = PD_nametophone(ctx, name, info);
      if (rc != 0) return rc;
      PDENTRY e{};
      if (info[0] != '\0') PD_infotoentry(ctx, info, &e);
      std::memcpy(e.name, name, sizeof e.name);
      rc = write_line(ctx, f, entry_line(e));
      if (rc != 0) return rc;
    }
    rc = PD_getnextname(ctx, name, &found);
  }
  return rc;
}

ULERROR export_groups(HULINFO ctx, const std::string& gls) {
  OpenFile out{ctx};
  char group[31], member[31];
  SHORT found = 0, more = 0;
  ULERROR rc = PD_getfirstgroup(ctx, group, &found);
  while (rc == 0 && found) {
    std::string g = group;
    rc = PD_getfirstmember(ctx, g.c_str(), member, &more);
    while (rc == 0 && more) {
      if (!PD_blank(member)) {
        if (out.h == 0 && (rc = UL_createfile(ctx, gls.c_str(), UL_CREATE_NEW, &out.h)) != 0) return rc;
        rc = write_line(ctx, out.h, quoted(g.c_str()) + "," + quoted(member));
        if (rc != 0) return rc;
      }
      rc = PD_getnextmember(ctx, g.c_str(), member, &more);
    }
    if (rc == 0) rc = PD_getnextgroup(ctx, group, &found);
  }
  return rc;
}

}  // namespace

std::string PD_withextension(const char* path, const char* ext) {
  std::string p(path ? path : "");
  std::size_t slash = p.find_last_of("\\/");
  std::size_t dot = p.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
  return p + ext;
}

ULERROR PD_decodecsv(HULINFO ctx, char* line, PDENTRY* entry) {
  std::memset(entry, 0, sizeof *entry);
  char* tokens[9];
  SHORT n = 0;
  ULERROR rc = UT_tokenarray(ctx, line, ",", 9, tokens, &n);
  if (rc != 0) return rc;
  char* base = reinterpret_cast<char*>(entry);
  for (int i = 0; i < n && i < 9; i++) {
    const CsvField& f = kCsv[i];
    std::string text = tokens[i] ? tokens[i] : "";
    if (i == 1) {
      // A fax number is taken only whole.
      if (text.empty() || text.size() > 30) continue;
    } else if (static_cast<int>(text.size()) > f.kept) {
      UL_errmsg(ctx, "PD_decodecsv", f.message);
      text.resize(static_cast<std::size_t>(f.kept));
    }
    PD_stripcopy(base + f.field, text.c_str(), f.kept);
  }
  return 0;
}

ULERROR PD_readcsv(HULINFO ctx, UTLIST* list, const char* file, SHORT, SHORT* count) {
  *count = 0;
  ULERROR rc = each_line(ctx, file, kListLine, "PD_readcsv line too long: ", [&](std::string& line) {
    PDENTRY e;
    if (PD_decodecsv(ctx, line.data(), &e) != 0) return ULERROR{0};  // skipped
    return UT_additem(ctx, list, &e, sizeof e);
  });
  if (rc != 0) return rc;
  *count = UT_getitemcount(ctx, list);
  return 0;
}

ULERROR PD_importfile(HULINFO ctx, const char* file) {
  UTLIST list{};
  SHORT count = 0;
  ULERROR rc = PD_readcsv(ctx, &list, file, 0, &count);
  void* data = nullptr;
  SHORT length = 0;
  for (SHORT more = rc == 0 ? UT_getfirstitem(ctx, &list, &data, &length) : 0; more && rc == 0;
       more = UT_getnextitem(ctx, &list, &data, &length)) {
    const PDENTRY* e = static_cast<const PDENTRY*>(data);
    if (e->name[0] == '\0') {
      // An entry without a name would land among the group heads.
      UL_errdebug(ctx, "PD_importfile entry without a name skipped");
      continue;
    }
    PDPHONEREC rec{};
    std::memcpy(rec.name, e->name, sizeof rec.name);
    PD_entrytoinfo(ctx, e, rec.text);
    rc = PD_addphone(ctx, rec.name, &rec);
  }
  UT_clearlist(ctx, &list);
  if (rc != 0) return rc;
  return PD_importgroups(ctx, PD_withextension(file, ".GLS").c_str());
}

ULERROR PD_decodegls(HULINFO ctx, char* line, char* group, char* member) {
  group[0] = member[0] = '\0';
  char* tokens[2];
  SHORT n = 0;
  ULERROR rc = UT_tokenarray(ctx, line, ",", 2, tokens, &n);
  if (rc != 0) return rc;
  std::string g = n > 0 && tokens[0] ? tokens[0] : "";
  std::string m = n > 1 && tokens[1] ? tokens[1] : "";
  char stripped[kGroupLine + 1];
  PD_stripcopy(stripped, g.c_str(), kGroupLine);
  if (stripped[0] == '\0') return PDERR_NOGROUP;
  if (std::strlen(stripped) > 30) return kGroupTooLong;
  if (m.size() > 30) return PDERR_MEMBERLONG;
  std::memcpy(group, stripped, std::strlen(stripped) + 1);
  PD_stripcopy(member, m.c_str(), 30);
  return 0;
}

ULERROR PD_importgroups(HULINFO ctx, const char* file) {
  SHORT exists = 0;
  UL_checkfileexist(file, &exists);
  if (!exists) return 0;
  return each_line(ctx, file, kGroupLine, "PD_importgroups line too long: ", [&](std::string& line) {
    char group[31], member[31];
    ULERROR rc = PD_decodegls(ctx, line.data(), group, member);
    if (rc == kGroupTooLong) {
      too_long_line(ctx, "PD_importgroups group name too long: ", line);
      return ULERROR{0};
    }
    return rc != 0 ? rc : PD_addmember(ctx, member, group);
  });
}

ULERROR PD_exportfile(HULINFO ctx, const char* file) {
  ULERROR rc = 0;
  {
    OpenFile out{ctx};
    if (UL_createfile(ctx, file, UL_CREATE_NEW, &out.h) != 0) return ULERR_CREATE;
    rc = export_entries(ctx, out.h);
  }
  std::string gls = PD_withextension(file, ".GLS");
  if (rc == 0) {
    SHORT exists = 0;
    UL_checkfileexist(gls.c_str(), &exists);
    if (exists && UL_unlink(gls.c_str()) != 0) rc = ULERR_CREATE;
  }
  if (rc == 0) rc = export_groups(ctx, gls);
  PD_epilog(ctx);
  return rc;
}

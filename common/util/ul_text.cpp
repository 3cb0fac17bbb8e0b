// KOVUL text and path helpers, the comma splitter of record lines, and the
// deferred-delete list of files still in use by other parts of the suite.
#include <string>

#include "ul_internal.h"

namespace {

// The text and path helpers work on caller-supplied buffers, with UL_PATHSIZE as the capacity
// where a path is written back. UL_isrelative decides for both UL_makeabsolute and UL_makerelative
// whether there is anything to convert against the context's folder. The deferred-delete list is a
// binary file of fixed records, each a two-byte little-endian count followed by a name.
// UL_deletefilelistadd writes into the first record whose count is 0 or appends one;
// UL_deletefilelistremove counts a record down and deletes the named file at 0, which frees the
// record for reuse.
constexpr int kRecord = 128;  // one deferred-delete record
constexpr int kRecordName = 80;

std::size_t last_backslash(std::string_view p) { return p.rfind('\\'); }

}  // namespace

KOV_EXPORT ULERROR UL_stripstring(char* out, const char* in) {
  std::string_view s = kovul::sv(in);
  // The limit applies before trimming, so 80 characters are refused even when some of them are
  // outer blanks.
  if (s.size() > 79) return ULERR_SYSTEM;
  if (out == nullptr) return ULERR_SYSTEM;
  kovul::copy(out, 80, kovul::trim(s));
  return 0;
}

KOV_EXPORT ULERROR UL_commandword(char* out, int size, const char* path) {
  const std::string_view p = kovul::sv(path);
  // Only a blank splits a command line; a name with a quote of its own is
  // taken as it was written.
  const bool quote = p.find(' ') != std::string_view::npos && p.find('"') == std::string_view::npos;
  const std::string word = quote ? "\"" + std::string(p) + "\"" : std::string(p);
  // The word needs room for its closing zero, and added quotes count: a 10-character path with a
  // blank becomes 12 and needs a size of at least 13.
  if (out == nullptr || size <= 0 || word.size() >= static_cast<std::size_t>(size)) return ULERR_SYSTEM;
  kovul::copy(out, static_cast<std::size_t>(size), word);
  return 0;
}

// The result is only equal (0) or different (1), with no ordering, so it cannot serve for sorting.
KOV_EXPORT SHORT UL_strcmp(HULINFO, const char* a, const char* b) {
  return kovul::iequal(kovul::trim(kovul::sv(a)), kovul::trim(kovul::sv(b))) ? 0 : 1;
}

KOV_EXPORT void UL_strippath(char* path) {
  if (path == nullptr) return;
  std::size_t n = std::strlen(path);
  while (n > 0 && (path[n - 1] == ' ' || path[n - 1] == '\\')) --n;
  path[n] = '\0';
}

KOV_EXPORT void UL_addpath(char* path) {
  if (path == nullptr) return;
  // A copy is needed because the trimmed view points into the buffer that is overwritten below.
  std::string p(kovul::trim(path));
  if (p.empty() || p.back() != '\\') p += '\\';
  kovul::copy(path, UL_PATHSIZE, p);
}

KOV_EXPORT void UL_separatepath(HULINFO, char* path) {
  if (path == nullptr) return;
  std::size_t at = last_backslash(path);
  // Without a backslash the text stays whole, so "C:A.TIF" is unchanged here, although
  // UL_separatefile would split it at the colon.
  if (at != std::string_view::npos) path[at + 1] = '\0';
}

KOV_EXPORT void UL_stripextension(char* name) {
  if (name == nullptr) return;
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
}

// A path such as "\DATA\A.TIF" counts as relative, because it names neither a drive nor a "\\"
// share; UL_makeabsolute drops that leading backslash before joining.
KOV_EXPORT SHORT UL_isrelative(const char* path) {
  std::string_view p = kovul::sv(path);
  if (p.size() >= 2 && p[1] == ':') return 0;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return 0;
  return 1;
}

KOV_EXPORT ULERROR UL_makeabsolute(HULINFO ctx, char* path) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (path == nullptr) return ULERR_OPTION;
  if (!UL_isrelative(path)) return 0;
  std::string_view rel = path;
  if (!rel.empty() && rel.front() == '\\') rel.remove_prefix(1);
  // Nothing is put between the parts, so u->path must end in a backslash: "C:\SUITE\" and
  // "DATA\A.TIF" give "C:\SUITE\DATA\A.TIF". The result is built apart because rel still views
  // path, which also leaves path untouched if it is too long.
  std::string r = std::string(u->path) + std::string(rel);
  if (r.size() >= UL_PATHSIZE) return ULERR_OPTION;
  kovul::copy(path, UL_PATHSIZE, r);
  return 0;
}

KOV_EXPORT ULERROR UL_makerelative(HULINFO ctx, char* path) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (path == nullptr) return ULERR_OPTION;
  if (UL_isrelative(path)) return 0;
  std::size_t cut = std::strlen(u->path);
  std::size_t n = std::strlen(path);
  if (cut > n) cut = n;
  // The ranges overlap, hence memmove, and the extra byte carries the closing zero: removing 9
  // characters from a path of 14 moves 6 bytes.
  std::memmove(path, path + cut, n - cut + 1);
  return 0;
}

KOV_EXPORT ULERROR UL_separatefile(HULINFO, char* whole, char* name, char* folder, const char* path,
                                   SHORT* flag) {
  std::string_view p = kovul::sv(path);
  // Texts are single-byte here: every ':' and '\' is a separator.
  std::size_t at = p.find_last_of(":\\");
  if (whole) kovul::copy(whole, UL_PATHSIZE, p);
  if (at == std::string_view::npos) {
    if (folder) folder[0] = '\0';
    if (name) kovul::copy(name, UL_PATHSIZE, p);
  } else {
    // The separator stays with the folder, so folder and name joined give the path again:
    // "C:A.TIF" splits into "C:" and "A.TIF".
    if (folder) kovul::copy(folder, UL_PATHSIZE, p.substr(0, at + 1));
    if (name) kovul::copy(name, UL_PATHSIZE, p.substr(at + 1));
  }
  if (flag) *flag = 0;
  return 0;
}

KOV_EXPORT ULERROR UL_getfilenamefrompathname(HULINFO ctx, const char* path, char* out) {
  if (out == nullptr) return ULERR_OPTION;
  std::string_view p = kovul::sv(path);
  std::size_t at = last_backslash(p);
  kovul::copy(out, UL_PATHSIZE, at == std::string_view::npos ? p : p.substr(at + 1));
  UL_errdebugstring(ctx, "filename=", out);
  return 0;
}

// Splits a,"b,c",d into a / b,c / d with count 3. Outer quotes are dropped and a doubled quote
// yields one: "say ""hi""" becomes say "hi". Fields beyond maxfields are ignored.
KOV_EXPORT ULERROR UL_commaseparate(HULINFO, const char* text, SHORT maxfields, char** fields, SHORT* count) {
  if (count) *count = 0;
  if (fields == nullptr || maxfields <= 0) return 0;
  std::string_view t = kovul::sv(text);
  SHORT n = 0;
  std::string cur;
  bool quoted = false;
  auto flush = [&]() {
    // A null entry in fields skips that column, which is still counted so that later fields keep
    // their positions.
    if (n < maxfields && fields[n]) kovul::copy(fields[n], UL_FIELDSIZE, cur);
    ++n;
    cur.clear();
  };
  for (std::size_t i = 0; i < t.size() && n < maxfields; ++i) {
    char c = t[i];
    if (c == '"') {
      const bool pair = i + 1 < t.size() && t[i + 1] == '"';
      // A whole field of two quotes is an empty quoted text, not a quote.
      const bool empty_field = pair && !quoted && cur.empty() && (i == 0 || t[i - 1] == ',') &&
                               (i + 2 == t.size() || t[i + 2] == ',');
      if (pair && !empty_field) {
        cur += '"';
        ++i;
      } else if (empty_field) {
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      flush();
    } else {
      cur += c;
    }
  }
  // The last field has no comma behind it to flush it. An empty text thus gives one empty field,
  // and "a," gives two.
  if (n < maxfields) flush();
  if (count) *count = n;
  return 0;
}

namespace {

// Read the record at index i; false at the end of the list.
bool read_record(HANDLE h, LONG i, BYTE (&rec)[kRecord]) {
  if (UL_lseek(h, i * kRecord, 0) < 0) return false;
  // A partial record at the end counts as the end of the list, so the next add writes over it.
  return UL_read(h, rec, kRecord) == kRecord;
}

void record_name(const BYTE (&rec)[kRecord], std::string& name) {
  const char* s = reinterpret_cast<const char*>(rec + 2);
  // The length is bounded because a name filling all 80 bytes would have no closing zero.
  name.assign(s, strnlen(s, kRecordName));
}

}  // namespace

KOV_EXPORT ULERROR UL_deletefilelistadd(HULINFO ctx, const char* listfile, const char* name, SHORT count) {
  std::string n(kovul::trim(kovul::sv(name)));
  if (n.empty() || n.size() >= kRecordName) return ULERR_OPTION;
  HANDLE h = 0;
  ULERROR rc = UL_createfile(ctx, listfile, UL_CREATE_KEEP, &h);
  if (rc != 0) return rc;
  LONG slot = 0;
  BYTE rec[kRecord];
  while (read_record(h, slot, rec)) {
    if ((rec[0] | (rec[1] << 8)) == 0) break;
    ++slot;
  }
  // The zero fill supplies the name's terminator; the size check above leaves at least one byte
  // for it.
  BYTE out[kRecord] = {};
  // Low byte first, as the readers expect: 300 is stored as 2C 01.
  out[0] = static_cast<BYTE>(count & 0xFF);
  out[1] = static_cast<BYTE>((count >> 8) & 0xFF);
  std::memcpy(out + 2, n.data(), n.size());
  LONG pos = 0;
  rc = UL_changefilepos(ctx, h, slot * kRecord, 1, &pos);
  if (rc == 0) rc = UL_writedata(ctx, h, out, kRecord);
  UL_closefile(ctx, h);
  return rc;
}

KOV_EXPORT ULERROR UL_deletefilelistremove(HULINFO ctx, const char* listfile, const char* name) {
  std::string n(kovul::trim(kovul::sv(name)));
  HANDLE h = 0;
  ULERROR rc = UL_createfile(ctx, listfile, UL_CREATE_KEEP, &h);
  if (rc != 0) return rc;
  UL_errdebugstring(ctx, "delete list file = ", listfile);
  BYTE rec[kRecord];
  for (LONG slot = 0; read_record(h, slot, rec); ++slot) {
    // The cast restores the sign, so FF FF reads as -1 and is skipped along with free records.
    int cnt = static_cast<SHORT>(rec[0] | (rec[1] << 8));
    if (cnt <= 0) continue;
    std::string rn;
    record_name(rec, rn);
    UL_errdebugstring(ctx, "delete file = ", rn.c_str());
    if (!kovul::iequal(rn, n)) continue;
    UL_errdebugint(ctx, "delete count = ", cnt);
    --cnt;
    BYTE c2[2] = {static_cast<BYTE>(cnt & 0xFF), static_cast<BYTE>((cnt >> 8) & 0xFF)};
    LONG pos = 0;
    // Reading has moved the position past this record, so it must go back before the new count is
    // written over the old one. Only those two bytes change.
    rc = UL_changefilepos(ctx, h, slot * kRecord, 1, &pos);
    if (rc == 0) rc = UL_writedata(ctx, h, c2, 2);
    // The file is deleted only after its zero count has been stored; a failed write leaves it in
    // place.
    if (rc != 0) break;
    if (cnt == 0) {
      UL_remove(rn.c_str());
      break;
    }
  }
  UL_closefile(ctx, h);
  return rc;
}

// Mailboxes: the file DATA\PARM.DAT (1000 records of 70 bytes), the
// process-wide cache of names and passwords, lookups by number, name and
// password, updates, and the per-mailbox settings MB<n> with MBDEFAULT.
#include "vq_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vq;

namespace {

const char* kMboxLang = "KOVLANG.DLL";

// An empty name marks the mailbox as free, and password 0 means it has none. The record's third
// text is not kept here, so methods that return it read the file again.
struct CacheEntry {
  char name[21];
  LONG password;
};

// The cache of this process (VQ_open .. VQ_close).
CacheEntry* g_cache = nullptr;

// Nothing is put between directory and file name, so the path from UL_getpathname has to end in
// its separator. out must hold UL_PATHSIZE bytes.
ULERROR parm_name(HULINFO ctx, char* out) {
  char data[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, data, ULPATH_DATA);
  if (rc) return rc;
  std::snprintf(out, UL_PATHSIZE, "%sPARM.DAT", data);
  return 0;
}

// Guards both uses of a mailbox number: the index into g_cache and the record's offset in the
// file.
bool valid(SHORT mailbox) { return mailbox >= 0 && mailbox < VQ_MAXMBOX; }

// The value of an entered password: blanks skipped, an optional sign, the
// digits up to the first other character; beyond 32 bits it wraps.
LONG password_value(const char* digits) {
  // A null entry counts as 0, the same value as no password.
  if (!digits) return 0;
  const char* s = digits;
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  // Unsigned, because wrapping is defined there and signed overflow is not. " -12x" gives 12 here
  // and -12 after the negation; 4294967297 gives 1.
  DWORD v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + static_cast<DWORD>(*s++ - '0');
  if (neg) v = 0u - v;
  return static_cast<LONG>(v);
}

// Builds the first PARM.DAT: record 0 gets the two loaded texts and password 0, and the other
// records stay zero.
ULERROR create_file(HULINFO ctx, const char* name) {
  char manager[UL_PATHSIZE], extra[UL_PATHSIZE];
  // Both texts are loaded before the disk is touched, so a failure here leaves no file behind.
  ULERROR rc = UL_loadmessage(ctx, manager, kMboxLang, 4023);
  if (!rc) rc = UL_loadmessage(ctx, extra, kMboxLang, 4024);
  if (rc) return fail(ctx, "VQ_createpasswordfile", rc);
  // The file is made whole under a name of its own and then linked into
  // place in one step: lines that start together never read it half
  // written, and only the first of them puts its file there.
  char temp[UL_PATHSIZE];
  // The process id keeps two processes that start together from writing to the same temporary
  // file.
  std::snprintf(temp, sizeof temp, "%s.%ld", name, static_cast<long>(::getpid()));
  const std::string host = kovplat::to_host_path(name), host_temp = kovplat::to_host_path(temp);
  ::unlink(host_temp.c_str());
  HANDLE file = 0;
  rc = UL_createfile(ctx, temp, UL_CREATE_NEW, &file);
  if (rc) return fail(ctx, "VQ_createpasswordfile", rc);
  // Done before the first byte is written. The link made below names this same file, so the
  // restriction holds under the final name too.
  kovplat::restrict_to_owner(file);  // it holds the mailbox passwords
  // Static keeps the 70000 bytes off the stack. The buffer outlives the call, hence the memset
  // before each use.
  static BYTE block[VQ_MBOXRECSIZE * VQ_MAXMBOX];
  std::memset(block, 0, sizeof block);
  mbox_encode(manager, 0, extra, block);
  // Written in pieces: one write moves at most 65535 bytes.
  for (size_t off = 0; off < sizeof block && !rc; off += 7000)
    rc = UL_writedata(ctx, file, block + off, 7000);
  UL_closefile(ctx, file);
  // link() never replaces an existing file, where a rename would. EEXIST therefore means another
  // process was first, and its file is used as success.
  if (!rc && ::link(host_temp.c_str(), host.c_str()) != 0 && errno != EEXIST) rc = ULERR_WRITE;
  ::unlink(host_temp.c_str());
  return fail(ctx, "VQ_createpasswordfile", rc);
}

// The caller has checked the mailbox number. The offset is computed as int, so mailbox 999 gives
// 69930, which would not fit a SHORT.
ULERROR read_record(HULINFO ctx, SHORT mailbox, BYTE* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = parm_name(ctx, name);
  if (rc) return rc;
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  rc = read_at(ctx, f.file, mailbox * VQ_MBOXRECSIZE, rec, VQ_MBOXRECSIZE);
  if (rc) UL_errsavemsg(ctx, rc, name);
  return rc;
}

}  // namespace

// Must succeed before any method that uses g_cache; those return ULERR_SYSTEM until then. Repeated
// calls return at once and are not counted, so a single VQ_close drops the cache for all callers.
KOV_EXPORT ULERROR VQ_open(HULINFO ctx) {
  if (g_cache) return 0;
  char name[UL_PATHSIZE];
  ULERROR rc = parm_name(ctx, name);
  if (rc) return rc;
  if (!file_exists(name)) {
    rc = create_file(ctx, name);
    if (rc) return rc;
  }
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  // Filled through a local pointer and stored in g_cache only after the last record is read. A
  // failure thus leaves g_cache null, and VQ_open can be called again.
  auto* cache = new CacheEntry[VQ_MAXMBOX]();
  MBOXREC rec;
  for (int i = 0; i < VQ_MAXMBOX; ++i) {
    // A file shorter than 1000 records is refused whole rather than read in
    // part; nothing is written to it.
    rc = read_at(ctx, f.file, i * VQ_MBOXRECSIZE, rec, VQ_MBOXRECSIZE);
    if (rc) {
      UL_errsavemsg(ctx, rc, name);
      delete[] cache;
      return fail(ctx, "VQ_open", rc);
    }
    mbox_decode(rec, cache[i].name, &cache[i].password, nullptr);
  }
  g_cache = cache;
  return 0;
}

// May be called twice or without VQ_open, as delete[] accepts null. Clearing the pointer lets a
// later VQ_open load the file afresh.
KOV_EXPORT ULERROR VQ_close(HULINFO) {
  delete[] g_cache;
  g_cache = nullptr;
  return 0;
}

KOV_EXPORT ULERROR VQ_passmailboxcheck(HULINFO ctx, SHORT mailbox, SHORT* exists) {
  *exists = 0;
  if (!g_cache) {
    UL_errdebug(ctx, "NULL handle in VQ_passmailboxcheck");
    return ULERR_SYSTEM;
  }
  if (!valid(mailbox)) return ULERR_OPTION;
  *exists = g_cache[mailbox].name[0] ? 1 : 0;
  return 0;
}

KOV_EXPORT ULERROR VQ_passwordneed(HULINFO ctx, SHORT mailbox, SHORT* need) {
  *need = 0;
  if (!g_cache) return ULERR_SYSTEM;
  if (!valid(mailbox)) return ULERR_OPTION;
  *need = g_cache[mailbox].password != 0 ? 1 : 0;
  return 0;
}

// Numbers are compared, not texts, so "0123" matches 123. wrong starts at 1, so a caller that
// overlooks an error code still sees a refusal.
KOV_EXPORT ULERROR VQ_passwordcheck(HULINFO ctx, SHORT mailbox, const char* digits,
                                    SHORT* wrong) {
  *wrong = 1;
  if (!g_cache) return ULERR_SYSTEM;
  if (!valid(mailbox)) return ULERR_OPTION;
  *wrong = password_value(digits) == g_cache[mailbox].password ? 0 : 1;
  return 0;
}

// Returns the name as stored, whatever case was typed; storedname needs 21 bytes. If two mailboxes
// share a name, the lower number wins. The outputs are left untouched on failure.
KOV_EXPORT ULERROR VQ_getnameinfo(HULINFO ctx, const char* name, char* storedname,
                                  SHORT* mailbox, LONG* password) {
  if (!g_cache) return fail(ctx, "VQ_getnameinfo", ULERR_SYSTEM);
  size_t len = std::strlen(name);
  for (int i = 0; i < VQ_MAXMBOX; ++i) {
    if (std::strlen(g_cache[i].name) != len || !iequal(g_cache[i].name, name)) continue;
    std::snprintf(storedname, 21, "%s", g_cache[i].name);
    *mailbox = static_cast<SHORT>(i);
    *password = g_cache[i].password;
    UL_errdebugstring(ctx, "VQ name=", name);
    UL_errdebugstring(ctx, "VQ orig name=", storedname);
    UL_errdebugint(ctx, "VQ userid=", i);
    return 0;
  }
  UL_errdebugstring(ctx, "input name = ", name);
  return fail(ctx, "VQ_getnameinfo", VQERR_MBNAME);
}

// No match is not an error: the result is 0 with found at 0. Among equal passwords the lowest
// mailbox number is taken.
KOV_EXPORT ULERROR VQ_getpasswordinfo(HULINFO ctx, char* name, const char* digits, char* extra,
                                      SHORT* mailbox, SHORT* found) {
  *found = 0;
  if (!g_cache) return fail(ctx, "VQ_getpassinfo", ULERR_SYSTEM);
  LONG value = password_value(digits);
  // A mailbox without a password is never found by a password: an empty or
  // all-zero entry must not open the first such box.
  if (value == 0) return 0;
  for (int i = 0; i < VQ_MAXMBOX; ++i) {
    if (!g_cache[i].name[0] || g_cache[i].password == 0 || g_cache[i].password != value) continue;
    MBOXREC rec;
    // The cache only locates the mailbox; name and extra come from its record on disk.
    ULERROR rc = read_record(ctx, static_cast<SHORT>(i), rec);
    if (rc) return fail(ctx, "VQ_getpassinfo", rc);
    mbox_decode(rec, name, nullptr, extra);
    *mailbox = static_cast<SHORT>(i);
    *found = 1;
    return 0;
  }
  return 0;
}

// Reads the file and not the cache, so it works without VQ_open and sees changes that other
// processes have written.
KOV_EXPORT ULERROR VQ_getuseridinfo(HULINFO ctx, SHORT mailbox, char* name, LONG* password,
                                    char* extra) {
  if (!valid(mailbox)) return fail(ctx, "VQ_getuseridinfo", ULERR_OPTION);
  MBOXREC rec;
  ULERROR rc = read_record(ctx, mailbox, rec);
  if (rc) return fail(ctx, "VQ_getuseridinfo", rc);
  mbox_decode(rec, name, password, extra);
  return 0;
}

KOV_EXPORT ULERROR VQ_passgetmboxinfo(HULINFO ctx, SHORT mailbox, MBOXINFO* info) {
  std::memset(info, 0, sizeof *info);
  char name[21], extra[47];
  LONG password = 0;
  ULERROR rc = VQ_getuseridinfo(ctx, mailbox, name, &password, extra);
  if (rc) return rc;
  info->mailbox = mailbox;
  info->password = password;
  std::memcpy(info->name, name, 20);
  std::memcpy(info->extra, extra, 46);
  return 0;
}

// A full table gives -1 with return code 0, so callers must test the number. The mailbox is not
// reserved; it stays free until VQ_updatepassword stores a name.
KOV_EXPORT ULERROR VQ_getnextavailmbox(HULINFO ctx, SHORT* mailbox) {
  *mailbox = -1;
  if (!g_cache) return fail(ctx, "VQ_getnextavailmbox", ULERR_SYSTEM);
  for (int i = 0; i < VQ_MAXMBOX; ++i)
    if (!g_cache[i].name[0]) {
      *mailbox = static_cast<SHORT>(i);
      break;
    }
  return 0;
}

KOV_EXPORT ULERROR VQ_getmaxmboxdigits(HULINFO ctx, SHORT* digits) {
  *digits = 0;
  if (!g_cache) return fail(ctx, "VQ_getmaxmboxdigits", ULERR_SYSTEM);
  int n = 0;
  // No break here: the last hit, the highest number in use, decides the width. Highest 7 gives 1,
  // 42 gives 2 and 100 gives 3; 0 results when only mailbox 0 or none is in use.
  for (int i = 0; i < VQ_MAXMBOX; ++i)
    if (g_cache[i].name[0]) n = i;
  *digits = n > 99 ? 3 : n > 9 ? 2 : n > 0 ? 1 : 0;
  return 0;
}

// The file is written first and the cache follows, so a failed write leaves the cache as it was.
// Other processes keep their old cache until they reopen it.
KOV_EXPORT ULERROR VQ_updatepassword(HULINFO ctx, SHORT mailbox, const char* name,
                                     const char* digits, const char* extra) {
  if (!g_cache) {
    UL_errdebug(ctx, "NULL handle in VQ_updatepassword");
    return fail(ctx, "VQ_updatepassword", ULERR_SYSTEM);
  }
  if (!valid(mailbox)) return fail(ctx, "VQ_updatepassword", ULERR_OPTION);
  LONG value = password_value(digits);
  UL_errdebugint(ctx, "update mailbox num = ", mailbox);
  UL_errdebugstring(ctx, "update mailbox name = ", name);
  // The password itself is never traced.
  UL_errdebugstring(ctx, "update mailbox phone = ", extra);
  char file[UL_PATHSIZE];
  ULERROR rc = parm_name(ctx, file);
  if (rc) return fail(ctx, "VQ_updatepassword", rc);
  MBOXREC rec;
  mbox_encode(name, value, extra, rec);
  {
    FileGuard f(ctx);
    rc = open_update(ctx, file, &f.file, false);
    if (rc) return fail(ctx, "VQ_updatepassword", rc);
    RecordLock lock;
    // Locks just this mailbox's record, for example bytes 840 to 909 for mailbox 12, so updates of
    // other mailboxes can go on.
    rc = lock.lock(ctx, file, mailbox * VQ_MBOXRECSIZE, VQ_MBOXRECSIZE);
    if (!rc) rc = write_at(ctx, f.file, mailbox * VQ_MBOXRECSIZE, rec, VQ_MBOXRECSIZE);
    if (rc) return fail(ctx, "VQ_updatepassword", rc);
  }
  // Decoded from the bytes just written instead of copied from the arguments, so the cache holds
  // what a later VQ_open would load.
  mbox_decode(rec, g_cache[mailbox].name, &g_cache[mailbox].password, nullptr);
  return 0;
}

KOV_EXPORT ULERROR VQ_deletemailbox(HULINFO ctx, SHORT mailbox) {
  // The record stays in place, since its position is the mailbox number. The empty name frees it
  // and the empty digits give password 0.
  return VQ_updatepassword(ctx, mailbox, "", "", "");
}

// ---------------------------------------------------------------------------
// Mailbox settings.

namespace {

// MBPARMS: where a mailbox's parameters stand in the program INI: its own
// section, "MB" and the mailbox number in decimal (MB0, MB12 ...), and the
// section MBDEFAULT for the keys missing there.
struct MBPARMS {
  static constexpr const char* fallback = "MBDEFAULT";
  char section[24];
  explicit MBPARMS(SHORT mailbox) { std::snprintf(section, sizeof section, "MB%d", mailbox); }
};

ULERROR mb_read(HULINFO ctx, const char* section, const char* key, char* value, bool* present) {
  return ini_read(ctx, section, key, "ZXZX", value, present);
}

}  // namespace

KOV_EXPORT ULERROR VQ_mbgetparmstring(HULINFO ctx, SHORT mailbox, INIKEYID key, char* value) {
  value[0] = 0;
  char name[UL_PATHSIZE];
  ULERROR rc = key_name(ctx, key, name);
  if (rc) return rc;
  const MBPARMS parms(mailbox);
  bool present = false;
  rc = mb_read(ctx, parms.section, name, value, &present);
  // MBDEFAULT is consulted only when the first read worked and the key was absent; a read error is
  // returned as it is.
  if (!rc && !present) rc = mb_read(ctx, MBPARMS::fallback, name, value, &present);
  return rc;
}

// Reads numbered keys: index 3 appends "3" to the key's name. Unlike VQ_mbgetparmstring it does
// not turn to MBDEFAULT; a missing key is traced and is no error.
KOV_EXPORT ULERROR VQ_mbgetparmstringwhich(HULINFO ctx, SHORT mailbox, INIKEYID key, SHORT index,
                                           char* value) {
  value[0] = 0;
  // The 8 extra bytes take the index, at most six characters as in -32768.
  char base[UL_PATHSIZE], name[UL_PATHSIZE + 8];
  ULERROR rc = key_name(ctx, key, base);
  if (rc) return rc;
  std::snprintf(name, sizeof name, "%s%d", base, index);
  const MBPARMS parms(mailbox);
  bool present = false;
  rc = mb_read(ctx, parms.section, name, value, &present);
  if (!rc && !present) {
    UL_errdebugstring(ctx, "appname = ", parms.section);
    UL_errdebugstring(ctx, "keyname = ", name);
  }
  return rc;
}

KOV_EXPORT ULERROR VQ_mbwriteparmstring(HULINFO ctx, SHORT mailbox, INIKEYID key,
                                        const char* value) {
  char name[UL_PATHSIZE];
  ULERROR rc = key_name(ctx, key, name);
  if (rc) return rc;
  // Writes the mailbox's own section only, so from then on its value hides the one in MBDEFAULT.
  // The temporary MBPARMS lives until ini_write returns, which keeps section valid.
  return ini_write(ctx, MBPARMS(mailbox).section, name, value) ? 0 : VQERR_MBWRITE;
}

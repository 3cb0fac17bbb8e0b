// The voice log VOICE.LOG: one log for every mailbox (each record carries
// its mailbox), appends, scans, the message list of a mailbox, deletion of
// a message with its recordings, and compaction.
#include "vq_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace vq;

namespace {

// Every voice log function, the clean-up included, uses the one VOICE.LOG:
// with the network flag the one in the network folder of mailbox 0.
ULERROR voice_log_name(HULINFO ctx, SHORT network, char* out) {
  return log_file_name(ctx, network, "VOICE.LOG", out);
}

void set_vlog_number(BYTE* image, LONG num, void* arg) {
  auto* rec = static_cast<VLOGREC*>(arg);
  rec->recordnum = num;
  VQ_encodevlog(rec, image);
}

// Opens VOICE.LOG (its name in name) for reading and writing, creating it
// when missing.
ULERROR open_vlog_update(HULINFO ctx, SHORT network, FileGuard& f, char* name) {
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return rc;
  return open_update(ctx, name, &f.file, true);
}

SHORT vlog_mailbox(const BYTE* image) { return static_cast<SHORT>(get_num(image, 66, 5)); }
void vlog_name(const BYTE* image, char* out) { get_text(image, 81, 20, out, 80); }

ULERROR vlog_find(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec, SHORT* found,
                  bool first) {
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return fail(ctx, "VQ_vlogfind", rc);
  BYTE image[VQ_LOGRECSIZE];
  rc = log_scan(ctx, name, find, first, image, found, vlog_mailbox, "userid =");
  tracei(ctx, 1, "find found=", *found);
  if (!rc && *found) VQ_decodevlog(image, rec);
  return fail(ctx, "VQ_vlogfind", rc);
}

ULERROR read_vlog(HULINFO ctx, HANDLE file, LONG recordnum, VLOGREC* rec) {
  BYTE image[VQ_LOGRECSIZE];
  ULERROR rc = read_log_image(ctx, file, recordnum, image);
  if (rc) return rc;
  VQ_decodevlog(image, rec);
  return 0;
}

ULERROR write_vlog(HULINFO ctx, const char* name, HANDLE& file, const VLOGREC* rec) {
  BYTE image[VQ_LOGRECSIZE];
  VQ_encodevlog(rec, image);
  return write_log_image(ctx, name, file, rec->recordnum, image);
}

}  // namespace

KOV_EXPORT ULERROR VQ_defvlog(HULINFO, VLOGREC* rec) {
  default_log_record(rec);
  return 0;
}

KOV_EXPORT ULERROR VQ_vlogadd(HULINFO ctx, SHORT network, VLOGREC* rec) {
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  return append_record(ctx, name, VQ_LOGRECSIZE, image, set_vlog_number, rec, nullptr);
}

KOV_EXPORT ULERROR VQ_vlogchangestatus(HULINFO ctx, SHORT network, VLOGREC* rec) {
  FileGuard f(ctx);
  char name[UL_PATHSIZE];
  ULERROR rc = open_vlog_update(ctx, network, f, name);
  if (rc) return rc;
  return write_vlog(ctx, name, f.file, rec);
}

// The voice log opened for reading, made empty first where there is none.
static ULERROR open_vlog_read(HULINFO ctx, SHORT network, FileGuard& f) {
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (!rc) rc = UL_createfileifnotexist(ctx, name);
  if (rc) return rc;
  return open_read(ctx, name, &f.file);
}

KOV_EXPORT ULERROR VQ_findrecord(HULINFO ctx, SHORT network, LONG recordnum, VLOGREC* rec) {
  FileGuard f(ctx);
  ULERROR rc = open_vlog_read(ctx, network, f);
  if (rc) return rc;
  return read_vlog(ctx, f.file, recordnum, rec);
}

KOV_EXPORT ULERROR VQ_vlogfindfirst(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                    SHORT* found) {
  return vlog_find(ctx, network, find, rec, found, true);
}

KOV_EXPORT ULERROR VQ_vlogfindnext(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                   SHORT* found) {
  return vlog_find(ctx, network, find, rec, found, false);
}

KOV_EXPORT ULERROR VQ_vlogfindlast(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                   LONG* count) {
  *count = 0;
  LOGFIND scan = *find;
  scan.direction = 0;
  VLOGREC r;
  SHORT found = 0;
  ULERROR rc = vlog_find(ctx, network, &scan, &r, &found, true);
  while (!rc && found) {
    *rec = r;
    ++*count;
    rc = vlog_find(ctx, network, &scan, &r, &found, false);
  }
  return rc;
}

KOV_EXPORT ULERROR VQ_findallopen(HULINFO ctx, SHORT network, LOGLIST* list, SHORT mailbox) {
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return rc;
  return log_list(ctx, name, list, mailbox, vlog_mailbox, vlog_name, "VQ_findallopen userid = ");
}

KOV_EXPORT ULERROR VQ_findallclose(HULINFO, LOGLIST* list) {
  free_list(list);
  return 0;
}

KOV_EXPORT ULERROR VQ_findnumrecvvoice(HULINFO ctx, SHORT network, SHORT* count, SHORT mailbox) {
  *count = 0;
  LOGLIST list;
  if (VQ_findallopen(ctx, network, &list, mailbox) == 0) {
    *count = list.count;
    free_list(&list);
  }
  return 0;
}

namespace {

// The recordings of a logged message: its folder and name without the
// extension (.WAV or .VOX goes after it).
ULERROR recording_base(HULINFO ctx, SHORT network, const VLOGREC& rec, char* base, size_t size) {
  char folder[UL_PATHSIZE];
  const ULERROR rc = FQ_getrecvdir(ctx, network, rec.mailbox, folder);
  if (rc) return rc;
  std::snprintf(base, size, "%s%s", folder, rec.voicefile);
  // Cut at the last dot of the name part only.
  char* dot = std::strrchr(base, '.');
  char* slash = std::strrchr(base, '\\');
  if (dot && (!slash || dot > slash)) *dot = 0;
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR VQ_deleterecord(HULINFO ctx, SHORT network, LONG recordnum) {
  FileGuard f(ctx);
  char name[UL_PATHSIZE];
  ULERROR rc = open_vlog_update(ctx, network, f, name);
  if (rc) return rc;
  VLOGREC rec;
  rc = read_vlog(ctx, f.file, recordnum, &rec);
  if (rc) return rc;
  char base[UL_PATHSIZE * 2], file[UL_PATHSIZE * 2 + 8];
  rc = recording_base(ctx, network, rec, base, sizeof base);
  if (rc) return rc;
  for (const char* ext : {".WAV", ".VOX"}) {
    std::snprintf(file, sizeof file, "%s%s", base, ext);
    UL_errdebugstring(ctx, "removing ", file);
    UL_remove(file);
  }
  rec.status = 'D';
  rec.flag[0] = 'X';
  rec.recordnum = recordnum;
  return write_vlog(ctx, name, f.file, &rec);
}

namespace {

bool keep_vlog(HULINFO ctx, BYTE* image, bool whole, LONG newnum, void* arg) {
  if (!whole || !log_record_ok(image)) return true;
  VLOGREC r;
  VQ_decodevlog(image, &r);
  char l[2] = {static_cast<char>(r.flag[0]), 0};
  trace(ctx, 1, "vlog status = ", l);
  // A deleted message's record goes once its recording is gone. One whose
  // file could not be removed when it was deleted (held open at that
  // moment) keeps its record: a start would take the file for a message
  // without its record and bring it back.
  char base[UL_PATHSIZE * 2];
  if (r.status == 'D' &&
      (recording_base(ctx, *static_cast<const SHORT*>(arg), r, base, sizeof base) != 0 ||
       (!file_exists((std::string(base) + ".WAV").c_str()) && !file_exists((std::string(base) + ".VOX").c_str()))))
    return false;
  r.recordnum = newnum;
  VQ_encodevlog(&r, image);
  return true;
}

}  // namespace

KOV_EXPORT ULERROR VQ_cleanlog(HULINFO ctx, SHORT network) {
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return fail(ctx, "VQ_cleanlog", rc);
  if (!file_exists(name)) return 0;
  LONG kept = 0;
  rc = compact(ctx, name, VQ_LOGRECSIZE, keep_vlog, &network, &kept);
  UL_errdebuglong(ctx, "num of voice records save = ", kept);
  return fail(ctx, "VQ_cleanlog", rc);
}

KOV_EXPORT ULERROR VQ_vloginit(HULINFO ctx, SHORT network, LONG* count) {
  // Counts the records whose first flag is D; the file is left unchanged.
  *count = 0;
  char name[UL_PATHSIZE];
  ULERROR rc = voice_log_name(ctx, network, name);
  if (rc) return rc;
  if (!file_exists(name)) return 0;
  FileGuard f(ctx);
  rc = open_read(ctx, name, &f.file);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  for (LONG n = 0; read_at(ctx, f.file, n * VQ_LOGRECSIZE, image, VQ_LOGRECSIZE) == 0; ++n)
    if (log_record_ok(image) && image[161] == 'D') ++*count;
  return 0;
}

KOV_EXPORT ULERROR VQ_vlogreadall(HULINFO ctx, SHORT network, void (*each)(const VLOGREC* rec, void* arg), void* arg) {
  FileGuard f(ctx);
  ULERROR rc = open_vlog_read(ctx, network, f);
  if (rc) return rc;
  BYTE image[VQ_LOGRECSIZE];
  for (LONG n = 0; read_at(ctx, f.file, n * VQ_LOGRECSIZE, image, VQ_LOGRECSIZE) == 0; ++n) {
    if (!log_record_ok(image)) continue;
    VLOGREC rec;
    VQ_decodevlog(image, &rec);
    each(&rec, arg);
  }
  return 0;
}

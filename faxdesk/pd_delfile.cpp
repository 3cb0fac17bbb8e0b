// The documents of a send shared by several queued jobs: DATA\delfile.lis
// counts the jobs that still use each file and deletes the file with the
// last one. Also the disposal of a job file, the emptying of the queue and
// the checks of a document before it is faxed.
#include "pd_desk.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// 2 bytes for the uses, 1 for the state and 81 for the name make 84. Record n starts at byte n *
// 84, so a change of this layout makes existing lists unreadable.
constexpr WORD kRecord = 84;          // uses (i16), state, name[81]
constexpr DWORD kMaxRecords = 20000;  // a scan reads at most this many
constexpr SHORT kTextWidth = 80;
constexpr int kPageLines = 60;
constexpr SHORT kFromStart = 1, kFromEnd = 3;  // UL_changefilepos origins

// Takes blanks off both ends but keeps those inside, which PD_copiedname needs to find its cut.
// Null and all-blank input give an empty string.
std::string strip(const char* in) {
  std::string s = in ? in : "";
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// State 0 marks a free slot, so a default DelRec written over a record releases it. Records in use
// carry 'n'.
struct DelRec {
  SHORT uses = 0;
  char state = 0;
  char name[81] = "";
};

void encode(const DelRec& r, BYTE* b) {
  std::memset(b, 0, kRecord);
  // The low byte comes first whatever the machine: 300 uses are stored as 2C 01, and decode puts
  // them together again.
  b[0] = static_cast<BYTE>(r.uses & 0xFF);
  b[1] = static_cast<BYTE>((r.uses >> 8) & 0xFF);
  b[2] = static_cast<BYTE>(r.state);
  std::memcpy(b + 3, r.name, 81);
  b[83] = 0;
}

void decode(const BYTE* b, DelRec* r) {
  r->uses = static_cast<SHORT>(b[0] | (b[1] << 8));
  r->state = static_cast<char>(b[2]);
  std::memcpy(r->name, b + 3, 81);
  // A name read from a damaged file may lack its end, so the last byte is forced to zero before it
  // is used as a string.
  r->name[80] = 0;
}

// The list open for exclusive use; a partial last record is cut off.
struct DelList {
  HULINFO ctx;
  HANDLE file = 0;
  DWORD records = 0;
  explicit DelList(HULINFO c) : ctx(c) {}
  ~DelList() {
    if (file) UL_closefile(ctx, file);
  }
  ULERROR open(const char* path, bool create) {
    SHORT exists = 0;
    UL_checkfileexist(path, &exists);
    // 1 stands for "no list yet" and is not a failure to the caller: PD_delfileremove goes on with
    // the name as an unlisted one.
    if (!exists && !create) return 1;
    ULERROR rc = exists ? UL_openfile(ctx, path, 2, &file) : UL_createfile(ctx, path, 1, &file);
    if (rc != 0) return rc;
    LONG size = 0;
    rc = UL_changefilepos(ctx, file, 0, kFromEnd, &size);
    if (rc != 0) return rc;
    records = static_cast<DWORD>(size) / kRecord;
    // A file of 200 bytes holds 2 whole records; the 32 bytes after byte 168 are what an
    // interrupted write left and are cut off.
    if (static_cast<DWORD>(size) % kRecord != 0) {
      UL_errdebuglong(ctx, "delfile.lis: partial record dropped at ", static_cast<LONG>(records * kRecord));
      rc = UL_chsize(ctx, file, static_cast<LONG>(records * kRecord));
    }
    if (records > kMaxRecords) records = kMaxRecords;
    return rc;
  }
  // Seeks from the start each time, so reads and writes may follow one another in any order. A
  // write at n equal to records makes the file one record longer.
  ULERROR read(DWORD n, DelRec* r) {
    LONG pos = 0;
    BYTE b[kRecord];
    ULERROR rc = UL_changefilepos(ctx, file, static_cast<LONG>(n * kRecord), kFromStart, &pos);
    if (rc == 0) rc = UL_readdata(ctx, file, b, kRecord);
    if (rc == 0) decode(b, r);
    return rc;
  }
  ULERROR write(DWORD n, const DelRec& r) {
    LONG pos = 0;
    BYTE b[kRecord];
    encode(r, b);
    ULERROR rc = UL_changefilepos(ctx, file, static_cast<LONG>(n * kRecord), kFromStart, &pos);
    if (rc == 0) rc = UL_writedata(ctx, file, b, kRecord);
    return rc;
  }
};

// True when name lies directly in the TEMP folder of the installation.
bool in_temp(HULINFO ctx, const std::string& name) {
  // The name's folder is compared with its backslash and without regard to case. A file in a
  // folder below TEMP does not match, and a failed path lookup answers false, so that nothing is
  // deleted on a guess.
  char temp[UL_PATHSIZE] = "";
  if (UL_getpathname(ctx, temp, ULPATH_TEMP) != 0) return false;
  size_t slash = name.rfind('\\');
  if (slash == std::string::npos) return false;
  std::string folder = name.substr(0, slash + 1);
  return strcasecmp(folder.c_str(), temp) == 0;
}

}  // namespace

ULERROR PD_delfilepath(HULINFO ctx, char* name) {
  char dir[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, dir, ULPATH_DATA);
  if (rc != 0) return rc;
  UL_addpath(dir);
  std::snprintf(name, 80, "%sdelfile.lis", dir);
  return 0;
}

// A copy's name is TEMP\P<7 digits>.<3 digits> followed by a blank and the
// original's name; only that blank cuts the name.
std::string PD_copiedname(const char* entryname) {
  std::string s = strip(entryname);
  // In TEMP\P0000012.001 LETTER.DOC the P stands at 5, the dot at 13 and the blank at 17, so the
  // first 17 characters are returned. The bound i + 13 keeps the test for the blank inside the
  // string; a copy's name without anything behind it is returned whole and comes to the same.
  for (size_t i = 0; i + 13 <= s.size(); ++i) {
    // The P has to open the file name, at the start or right after a backslash; one inside a
    // longer name does not count.
    if (s[i] != 'P' || (i > 0 && s[i - 1] != '\\')) continue;
    bool match = true;
    for (size_t k = 1; k <= 7 && match; ++k) match = std::isdigit(static_cast<unsigned char>(s[i + k])) != 0;
    match = match && s[i + 8] == '.';
    for (size_t k = 9; k <= 11 && match; ++k) match = std::isdigit(static_cast<unsigned char>(s[i + k])) != 0;
    if (match && s[i + 12] == ' ') return s.substr(0, i + 12);
  }
  return s;
}

KOV_EXPORT ULERROR PD_delfileadd(HULINFO ctx, const char* name, SHORT uses) {
  std::string n = strip(name);
  // The record's name field holds 80 characters and the terminator. A longer name is refused,
  // because a cut one would later stand for another file.
  if (n.empty() || n.size() > 80) return ULERR_OPTION;
  char path[80];
  ULERROR rc = PD_delfilepath(ctx, path);
  if (rc != 0) return rc;
  DelList list(ctx);
  if ((rc = list.open(path, true)) != 0) return rc;
  // The value records means that no free slot has been found. The search cannot stop at the first
  // free one, as the name may still be listed further on.
  DWORD freeslot = list.records;
  for (DWORD i = 0; i < list.records; ++i) {
    DelRec r;
    if ((rc = list.read(i, &r)) != 0) return rc;
    if (r.state == 0) {
      if (freeslot == list.records) freeslot = i;
      continue;
    }
    // A listed name gets the new uses on top: 2 jobs waiting and 3 more make 5. Case is ignored,
    // as in Windows file names.
    if (strcasecmp(r.name, n.c_str()) == 0) {
      r.uses = static_cast<SHORT>(r.uses + uses);
      return list.write(i, r);
    }
  }
  DelRec r;
  r.uses = uses;
  r.state = 'n';
  std::snprintf(r.name, sizeof r.name, "%s", n.c_str());
  return list.write(freeslot, r);
}

// Unlisted files are deleted (with the flag) only when they lie in TEMP:
// a document of the user's own folders is never removed for a job.
KOV_EXPORT ULERROR PD_delfileremove(HULINFO ctx, const char* name, SHORT deleteunlisted) {
  std::string n = strip(name);
  if (n.empty()) return 0;
  char path[80];
  ULERROR rc = PD_delfilepath(ctx, path);
  if (rc != 0) return rc;
  {
    // The inner block closes the list before an unlisted file is deleted below.
    DelList list(ctx);
    rc = list.open(path, false);
    if (rc == 0) {
      for (DWORD i = 0; i < list.records; ++i) {
        DelRec r;
        if ((rc = list.read(i, &r)) != 0) return rc;
        if (r.state == 0 || strcasecmp(r.name, n.c_str()) != 0) continue;
        r.uses = static_cast<SHORT>(r.uses - 1);
        // From 3 uses the count goes to 2 and the file stays; from 1 it goes to 0, the file is
        // deleted and the slot becomes free. The flag deleteunlisted has no say over a listed
        // file.
        if (r.uses < 1) {
          UL_remove(r.name);
          r = DelRec{};
        }
        return list.write(i, r);
      }
    } else if (rc != 1) {
      return rc;
    }
  }
  if (deleteunlisted && in_temp(ctx, n)) UL_remove(n.c_str());
  return 0;
}

KOV_EXPORT ULERROR PD_delfileaddlist(HULINFO ctx, const PDFILEENTRY* list, SHORT count, SHORT cover,
                                     SHORT uses) {
  // With a cover, entry 0 is the page made for this send and is not shared, so counting starts at
  // entry 1. An error ends the loop, and the entries before it keep the uses they were given.
  for (SHORT i = cover ? 1 : 0; i < count; ++i) {
    std::string n = PD_copiedname(list[i].name);
    if (n.empty()) continue;
    ULERROR rc = PD_delfileadd(ctx, n.c_str(), uses);
    if (rc != 0) return rc;
  }
  return 0;
}

KOV_EXPORT ULERROR PD_delfileremovelist(HULINFO ctx, const PDFILEENTRY* list, SHORT count) {
  for (SHORT i = 0; i < count; ++i) {
    std::string n = PD_copiedname(list[i].name);
    if (n.empty()) continue;
    char abs[UL_PATHSIZE];
    std::snprintf(abs, sizeof abs, "%s", n.c_str());
    // The full path is needed for the comparison with the TEMP folder. The flag 1 then lets an
    // unlisted copy there be deleted.
    ULERROR rc = UL_makeabsolute(ctx, abs);
    if (rc == 0) rc = PD_delfileremove(ctx, abs, 1);
    if (rc != 0) return rc;
  }
  return 0;
}

KOV_EXPORT ULERROR PD_deletebatch(HULINFO ctx, const char* jobfile) {
  BATCHINFO info{};
  ULERROR rc = FQ_batchinforead(ctx, jobfile, &info, 0);
  if (rc != 0) return rc;
  // A document that cannot be released does not hold up the others; its result is dropped. The job
  // file goes last, after its data has been closed.
  for (SHORT i = 0; i < info.count && info.entries; ++i)
    PD_delfileremove(ctx, info.entries[i].filename, info.entries[i].deletemode != 0 ? 1 : 0);
  rc = FQ_batchinfoclose(ctx, &info);
  if (rc != 0) return rc;
  UL_remove(jobfile);
  return 0;
}

namespace {

// Record n of the open queue file, its frame checked, decoded into q.
ULERROR PD_readqueuerec(HULINFO ctx, HANDLE f, LONG n, QUEUEREC* q) {
  BYTE image[VQ_QUEUERECSIZE];
  LONG pos = 0;
  ULERROR rc = UL_changefilepos(ctx, f, n * VQ_QUEUERECSIZE, kFromStart, &pos);
  if (rc == 0) rc = UL_readdata(ctx, f, image, VQ_QUEUERECSIZE);
  if (rc != 0) return rc;
  // The frame is checked on the raw bytes before they are decoded, so a damaged record never
  // reaches the list of jobs to delete.
  if (!FQ_recordframeok(image, VQ_QUEUERECSIZE)) {
    UL_errdebuglong(ctx, "PD_clearqueue: bad record ", n);
    return VQERR_QUEUECORRUPT;
  }
  FQ_decodequeue(image, q);
  return 0;
}

}  // namespace

// Every record is read and checked before anything is deleted: a damaged
// queue file is reported and left as it is.
KOV_EXPORT ULERROR PD_clearqueue(HULINFO ctx) {
  ULERROR rc = FQ_open(ctx);
  if (rc != 0) return rc;
  char path[UL_PATHSIZE];
  if ((rc = UL_getpathname(ctx, path, ULPATH_QUEUE)) != 0) return rc;
  SHORT exists = 0;
  UL_checkfileexist(path, &exists);
  // No queue file is an empty queue and counts as success.
  if (!exists) return 0;
  HANDLE f = 0;
  if ((rc = UL_openfile(ctx, path, 1, &f)) != 0) return rc;
  LONG size = 0;
  rc = UL_changefilepos(ctx, f, 0, kFromEnd, &size);
  std::vector<QUEUEREC> recs;
  const LONG count = size / VQ_QUEUERECSIZE;
  // The first bad record ends the loop with its error, and the deletion below is then skipped as a
  // whole.
  for (LONG n = 0; rc == 0 && n < count; ++n) {
    QUEUEREC q{};
    rc = PD_readqueuerec(ctx, f, n, &q);
    if (rc == 0) recs.push_back(q);
  }
  if (rc == 0) {
    for (const QUEUEREC& q : recs) {
      if (q.jobfile[0] == 0) continue;
      char job[UL_PATHSIZE];
      std::snprintf(job, sizeof job, "%s", q.jobfile);
      UL_makeabsolute(ctx, job);
      PD_deletebatch(ctx, job);
      // Removes the job file once more for the case that PD_deletebatch could not read it and
      // returned early.
      UL_remove(job);
    }
    // The records are dropped after the job files, so during the deletion the queue still names
    // what is being removed.
    rc = UL_chsize(ctx, f, 0);
  }
  UL_closefile(ctx, f);
  if (rc != 0) UL_errmsg(ctx, "PD_clearqueue", rc);
  return rc;
}

// Counts pages of 60 lines, or fewer where a page break comes earlier. 61 lines give one full page
// and one line left over, so 2 pages; an empty file gives 0. After a read error *pages holds the
// count so far.
KOV_EXPORT ULERROR PD_counttextpages(HULINFO ctx, const char* name, SHORT* pages) {
  *pages = 0;
  ULREADLINE rl{};
  ULERROR rc = UL_openreadline(ctx, &rl, name);
  if (rc != 0) return rc;
  char line[kTextWidth + 1];
  int lines = 0;
  long count = 0;
  for (;;) {
    SHORT status = UL_LINE, length = 0;
    rc = UL_readline(ctx, &rl, line, kTextWidth, &status, &length);
    if (rc != 0) break;
    // An end without characters is no line of its own. Without this test a file of exactly 60
    // lines ending in a line break would count as 2 pages.
    if (status == UL_LINEEND && length == 0) break;
    ++lines;
    if (lines >= kPageLines || status == UL_LINEPAGE) {
      ++count;
      lines = 0;
    }
    if (status == UL_LINEEND) break;
    // The result is a SHORT, so counting stops at its largest value.
    if (count >= 32767) break;
  }
  UL_closereadline(ctx, &rl);
  if (lines > 0) ++count;
  *pages = static_cast<SHORT>(count > 32767 ? 32767 : count);
  return rc;
}

KOV_EXPORT ULERROR PD_checkdocument(HULINFO ctx, const char* name, SHORT type, SHORT* pages,
                                    char* software, char* document) {
  // Each output may be null. The texts need 80 bytes, and pages stays 1 for an image.
  if (pages) *pages = 1;
  if (software) software[0] = 0;
  if (document) document[0] = 0;
  if (type == 1) {
    TIFFINFO info{};
    ULERROR rc = UL_gettiff(ctx, name, &info, 0);
    if (rc != 0) return rc;
    // A fax line is 1728 dots wide and coded in MH; an image of another width or coding is refused
    // here, before it is queued.
    if (info.compression != TIFF_CODE_MH || info.width != 1728) return PDERR_BADIMAGE;
    if (software) std::snprintf(software, 80, "%s", info.software);
    if (document) std::snprintf(document, 80, "%s", info.docname);
    return 0;
  }
  if (type == 2) {
    SHORT n = 0;
    ULERROR rc = PD_counttextpages(ctx, name, &n);
    if (pages) *pages = n;
    return rc;
  }
  return 0;
}

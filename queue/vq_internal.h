// Internal helpers of KOVVQ shared by its source files: the record-file
// codec pieces, the library's string tables and trace level, and the file
// and record-lock helpers every record file goes through.
#pragma once

#include "kovvq.h"

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vq {

// ---- record-file convention (vq_format.cpp) ------------------------------
void rec_frame(BYTE* buf, int size, std::initializer_list<int> separators);
bool rec_frame_ok(const BYTE* buf, int size);
void put_bytes(BYTE* buf, int col, const char* text, size_t len);
void put_text(BYTE* buf, int col, const char* text, size_t cap);
void put_num(BYTE* buf, int col, long long value, int maxdigits = 0);
void put_char(BYTE* buf, int col, SHORT letter);
void put_time(BYTE* buf, int col, const TMSTRUCT* tm);
void put_code5(BYTE* buf, int col, WORD value);
void get_text(const BYTE* buf, int col, int width, char* out, size_t cap);
long long get_num(const BYTE* buf, int col, int width);
SHORT get_char(const BYTE* buf, int col);
void get_time(const BYTE* buf, int col, TMSTRUCT* tm);
void time_text(const TMSTRUCT* tm, char* out15);
void text_time(const char* text, TMSTRUCT* tm);

// A record is whole when its quoted-line frame is intact and its time text
// is 14 digits; a damaged record is never decoded into a caller's record.
bool queue_record_ok(const BYTE* image);
bool request_record_ok(const BYTE* image);
bool rlog_record_ok(const BYTE* image);
bool log_record_ok(const BYTE* image);  // DATA.LOG and VOICE.LOG

void mbox_encode(const char* name, LONG password, const char* extra, BYTE* rec70);
// name: 21 bytes, extra: 47 bytes (either may be null).
void mbox_decode(const BYTE* rec70, char* name, LONG* password, char* extra);

// ---- library state (vq_queue.cpp) ----------------------------------------
extern SHORT g_trace;                // program debug level, read by FQ_open
extern char g_status[29][21];        // KOVLANG 4051-4079
extern char g_words[25][21];         // KOVLANG 3930-3954
extern bool g_words_loaded;

// Trace lines written only when the library trace level exceeds level.
void trace(HULINFO ctx, int level, const char* label, const char* text);
void tracei(HULINFO ctx, int level, const char* label, long value);
// UL_errmsg(name, rc) when rc is non-zero; returns rc.
ULERROR fail(HULINFO ctx, const char* name, ULERROR rc);

// Rewrite of a queue record for the line result check (request ids compared
// whole, case ignored).
ULERROR updaterecord(HULINFO ctx, QUEUEREC* rec);

// Posts the queue-changed message to the suite's main windows.
ULERROR post_queue_changed(HULINFO ctx);

// The pages sent that mark a job taken (I) whose last page the far end
// confirmed (FQ_queuesetconfirmed): the total pages, at least 1 and at most
// the three digits the queue keeps.
SHORT confirmed_pages(const QUEUEREC& rec);
// Whether a record taken (I) by a line had its last page confirmed: such a
// job is sent, whatever became of its line afterwards.
bool confirmed(const QUEUEREC& rec);
// The outcome a job of a line that is gone gets: sent (S) when the far end
// confirmed it whole, else queued again (Q). The image is rewritten.
void recover_gone(BYTE* image, QUEUEREC* rec);

// ---- jobs held by the line running them (vq_hold.cpp) --------------------
// The hold file of the queue file queue (Windows name): its host name with
// the extension .HLD.
std::string hold_file(const char* queue);
// Takes this process's hold on the record number: false when another
// process holds it (true when this one already does).
bool hold_take(const std::string& hold, LONG recordnum);
// Gives this process's hold on the record number up (nothing when none).
void hold_release(const std::string& hold, LONG recordnum);
// Whether a live process, this one included, holds the record number.
bool hold_live(const std::string& hold, LONG recordnum);
// Whether a live process holds any record of the queue.
bool any_hold_live(const std::string& hold);

// ---- files (vq_file.cpp) --------------------------------------------------
bool file_exists(const char* name);
// Open shared for reading and writing, creating an empty file first when it
// is missing (create = true) or failing as UL_openfile does.
ULERROR open_update(HULINFO ctx, const char* name, HANDLE* file, bool create);
ULERROR open_read(HULINFO ctx, const char* name, HANDLE* file);
void close_file(HULINFO ctx, HANDLE& file);
LONG file_size(HANDLE file);
// Read exactly n bytes at offset: 0, or 13920 for a short read (the end).
ULERROR read_at(HULINFO ctx, HANDLE file, LONG offset, BYTE* buf, int n);
ULERROR write_at(HULINFO ctx, HANDLE file, LONG offset, const BYTE* buf, int n);

// Closes a file handle at scope end.
struct FileGuard {
  HULINFO ctx;
  HANDLE file = 0;
  explicit FileGuard(HULINFO c) : ctx(c) {}
  ~FileGuard() { close_file(ctx, file); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
};

// An exclusive byte-range lock on a record file, shared by every process of
// the installation (open-file-description locks on the file itself). The
// lock waits a bounded time for another holder; it is released by unlock()
// or at scope end, and by the system if the holder dies.
class RecordLock {
 public:
  RecordLock() = default;
  ~RecordLock() { unlock(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  // 0, or VQERR_RECLOCK when the lock could not be had.
  ULERROR lock(HULINFO ctx, const char* name, long long offset, long long length);
  void unlock();
  bool held() const { return fd_ >= 0 && locked_; }

 private:
  // One try to open host and lock the range until the deadline.
  bool take(const std::string& host, long long offset, long long length,
            std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  bool locked_ = false;
};

// After a lock on name is held: when a compaction replaced the file since
// file was opened, file is reopened (for update) on the file named now.
ULERROR reopen_if_replaced(HULINFO ctx, const char* name, HANDLE& file);

// Region of a record file that stands for "the end of the file": appends and
// compactions take it so that two writers never pick the same new record.
constexpr long long kAppendGuard = 0x3FFFFFFF00LL;

// Appends one record: takes the append guard, drops a partial record left
// at the end by an interrupted writer, writes the image at the record number
// size / record size, which it returns. The file is created when missing.
ULERROR append_record(HULINFO ctx, const char* name, int recsize, BYTE* image,
                      void (*set_number)(BYTE* image, LONG number, void* arg), void* arg,
                      LONG* number);

// Compaction of a record file (read index i, write index j). keep() decides
// for each whole record (and may change it, renumbering included); damaged
// records are kept unchanged. Returns the number of records kept. All or
// nothing: the new file replaces the old one by a rename once it is on disk.
using KeepFn = bool (*)(HULINFO ctx, BYTE* image, bool whole, LONG newnum, void* arg);
ULERROR compact(HULINFO ctx, const char* name, int recsize, KeepFn keep, void* arg, LONG* kept);

// The scan of DATA.LOG and VOICE.LOG (320-byte records): from the scan's
// current record in its direction, the next whole record that passes the
// mailbox filter, is not deleted (D) and whose first flag is allowed.
ULERROR log_scan(HULINFO ctx, const char* name, LOGFIND* find, bool first, BYTE* image,
                 SHORT* found, SHORT (*mailbox_of)(const BYTE*), const char* userlabel);
ULERROR log_list(HULINFO ctx, const char* name, LOGLIST* list, SHORT mailbox,
                 SHORT (*mailbox_of)(const BYTE*), void (*name_of)(const BYTE*, char*),
                 const char* label);
void free_list(LOGLIST* list);

// DATA.LOG and VOICE.LOG are one file for every mailbox: with the network
// flag the one in the network folder of mailbox 0 (file is "DATA.LOG" or
// "VOICE.LOG").
ULERROR log_file_name(HULINFO ctx, SHORT network, const char* file, char* out);
// Record recordnum of DATA.LOG or VOICE.LOG: ULERR_OPTION for a negative
// number, VQERR_RLOGCORRUPT for a damaged record.
ULERROR read_log_image(HULINFO ctx, HANDLE file, LONG recordnum, BYTE* image);
// Rewrites record recordnum of the file name in place under the record's
// lock (a clean-up replacing the file meanwhile is waited for and the new
// file written): ULERR_OPTION when it is not in the file.
ULERROR write_log_image(HULINFO ctx, const char* name, HANDLE& file, LONG recordnum,
                        const BYTE* image);

// A new DATA.LOG or VOICE.LOG record: status and flags R, the time now.
template <class Rec>
void default_log_record(Rec* rec) {
  std::memset(rec, 0, sizeof *rec);
  rec->status = 'R';
  for (auto& f : rec->flag) f = 'R';
  UL_tmgetstruct(&rec->time);
}

// ---- program INI (vq_ini.cpp) --------------------------------------------
ULERROR key_name(HULINFO ctx, INIKEYID key, char* out);
ULERROR ini_name(HULINFO ctx, char* out);
// Reads key with marker as the default; present tells whether it was there
// (a missing key gives an empty value).
ULERROR ini_read(HULINFO ctx, const char* section, const char* key, const char* marker,
                 char* value, bool* present);
// key null removes the whole section.
bool ini_write(HULINFO ctx, const char* section, const char* key, const char* value);

// Case-insensitive equality of two texts.
bool iequal(const char* a, const char* b);

}  // namespace vq

// The record-file convention shared by the queue, the request files and the
// logs: records of 4, 5 or 6 quoted lines of 80 bytes, fields at fixed
// columns, 14-digit times, five-digit codes. Also the 426-byte memory image
// of a queue record that goes to the line hand-off file. Everything here is
// byte arithmetic on caller buffers; no file is touched.
#include "vq_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vq {

namespace {

// Last usable column of the line that holds col: a field never runs into
// the line's closing quote.
int line_limit(int col) { return (col / 80) * 80 + 76; }

}  // namespace

// Lays out an empty record, and has to run before any put_ call because it blanks the whole
// buffer. Each separator column s receives quote, comma, quote at s to s + 2, so the next field
// starts at s + 3: separator 11 puts the next field at column 14. size must be a multiple of 80
// and at least 80 for the result to pass rec_frame_ok.
void rec_frame(BYTE* buf, int size, std::initializer_list<int> separators) {
  std::memset(buf, ' ', static_cast<size_t>(size));
  buf[0] = '"';
  // One pass closes a line and opens the next. For 480 bytes k runs 77, 157, 237, 317, 397. The
  // last line end is written after the loop, because its k + 3 would be 480, one byte past the
  // buffer.
  for (int k = 77; k < size - 3; k += 80) {
    buf[k] = '"';
    buf[k + 1] = '\r';
    buf[k + 2] = '\n';
    buf[k + 3] = '"';
  }
  buf[size - 3] = '"';
  buf[size - 2] = '\r';
  buf[size - 1] = '\n';
  for (int s : separators) {
    buf[s] = '"';
    buf[s + 1] = ',';
    buf[s + 2] = '"';
  }
}

// Checks the line quotes and line ends but not the commas between fields, so it does not tell
// apart two record kinds of equal size. The size test comes first and keeps the later indexes
// inside the buffer; a zero or negative size fails there.
bool rec_frame_ok(const BYTE* buf, int size) {
  if (size < 80 || size % 80 != 0) return false;
  if (buf[0] != '"') return false;
  for (int k = 77; k < size - 3; k += 80)
    if (buf[k] != '"' || buf[k + 1] != '\r' || buf[k + 2] != '\n' || buf[k + 3] != '"')
      return false;
  return buf[size - 3] == '"' && buf[size - 2] == '\r' && buf[size - 1] == '\n';
}

// Text that would pass column 76 of its line is cut without notice. From column 241 the limit is
// 316, so at most 76 bytes are stored. The limit is the line's end, not the next separator, so
// keeping a short field inside its columns is up to the caller.
void put_bytes(BYTE* buf, int col, const char* text, size_t len) {
  int limit = line_limit(col);
  for (size_t i = 0; i < len; ++i) {
    int c = col + static_cast<int>(i);
    if (c > limit) break;
    buf[c] = static_cast<BYTE>(text[i]);
  }
}

// cap is the size of the source array. At most cap - 1 characters are taken, so an array without a
// terminator is not read past its end, and a cap of 0 writes nothing.
void put_text(BYTE* buf, int col, const char* text, size_t cap) {
  put_bytes(buf, col, text, strnlen(text, cap > 0 ? cap - 1 : 0));
}

// Numbers are left-aligned without leading zeros; the blanks from rec_frame fill the rest of the
// field. A positive maxdigits keeps that many leading characters, a minus sign included, and 0
// means no limit. The 24-byte buffer holds the longest 64-bit value, 20 characters with its sign.
void put_num(BYTE* buf, int col, long long value, int maxdigits) {
  char tmp[24];
  int n = std::snprintf(tmp, sizeof tmp, "%lld", value);
  if (maxdigits > 0 && n > maxdigits) n = maxdigits;
  put_bytes(buf, col, tmp, static_cast<size_t>(n));
}

// Stores the low byte directly, without the line limit of put_bytes, so col must be a valid field
// column.
void put_char(BYTE* buf, int col, SHORT letter) {
  buf[col] = static_cast<BYTE>(letter & 0xFF);
}

// out needs 15 bytes, 14 digits and the terminator. Folding means a month of 112 is written as 12
// and a part of -1 as 99.
void time_text(const TMSTRUCT* tm, char* out) {
  // (year + 10000) and (part + 100) with the first character dropped: four
  // digits of year, two of every other part. Values outside the calendar are
  // folded into their last digits so the text keeps its 14 characters.
  auto two = [](int v) { v %= 100; return v < 0 ? v + 100 : v; };
  // The remainder of a negative year is negative too; adding 10000 brings it back to 0 to 9999 so
  // that no sign takes up a digit.
  int year = tm->year % 10000;
  if (year < 0) year += 10000;
  std::snprintf(out, 15, "%04d%02d%02d%02d%02d%02d", year, two(tm->month), two(tm->day),
                two(tm->hour), two(tm->minute), two(tm->second));
}

void put_time(BYTE* buf, int col, const TMSTRUCT* tm) {
  char text[16];
  time_text(tm, text);
  put_bytes(buf, col, text, 14);
}

// Padded with zeros, unlike put_num: 42 becomes 00042. The largest 16-bit value, 65535, fills the
// five columns exactly.
void put_code5(BYTE* buf, int col, WORD value) {
  char tmp[8];
  std::snprintf(tmp, sizeof tmp, "%05u", static_cast<unsigned>(value));
  put_bytes(buf, col, tmp, 5);
}

// out must have room for width + 1 bytes. Nothing is trimmed, and the caller must keep col + width
// inside the record.
void get_raw(const BYTE* buf, int col, int width, char* out) {
  std::memcpy(out, buf + col, static_cast<size_t>(width));
  out[width] = 0;
}

// Blanks are removed at both ends, so leading blanks of a stored value do not survive a round
// trip, while inner blanks do. width may be at most 127 because of tmp, and cap must be at least
// 1, since cap - 1 would wrap around at 0. Text that is still too long after trimming is cut to
// cap - 1.
void get_text(const BYTE* buf, int col, int width, char* out, size_t cap) {
  char tmp[128];
  get_raw(buf, col, width, tmp);
  const char* s = tmp;
  while (*s == ' ') ++s;
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') --n;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(out, s, n);
  out[n] = 0;
}

// width may be at most 31 because of tmp. A blank field gives 0, leading blanks are skipped and a
// minus sign is accepted. Stopping at the first non-digit also lets a width reach into a following
// separator: the quote ends the number.
long long get_num(const BYTE* buf, int col, int width) {
  char tmp[32];
  get_raw(buf, col, width, tmp);
  // Decimal conversion that stops at the first character that is not a digit.
  return std::strtoll(tmp, nullptr, 10);
}

SHORT get_char(const BYTE* buf, int col) { return static_cast<SHORT>(buf[col]); }

// Splits 14 characters by position, four for the year and two for each other part. Nothing is
// validated: a blank part becomes 0, and time_ok is the separate test for digits.
void text_time(const char* text, TMSTRUCT* tm) {
  auto part = [&](int off, int len) {
    char tmp[8];
    std::memcpy(tmp, text + off, static_cast<size_t>(len));
    tmp[len] = 0;
    return static_cast<SHORT>(std::atoi(tmp));
  };
  tm->year = part(0, 4);
  tm->month = part(4, 2);
  tm->day = part(6, 2);
  tm->hour = part(8, 2);
  tm->minute = part(10, 2);
  tm->second = part(12, 2);
}

void get_time(const BYTE* buf, int col, TMSTRUCT* tm) {
  char tmp[16];
  get_raw(buf, col, 14, tmp);
  text_time(tmp, tm);
}

// Tests for digits only, not for a real calendar time. A month of 99 passes, which fits time_text,
// as its folding can produce such values.
bool time_ok(const BYTE* buf, int col) {
  for (int i = 0; i < 14; ++i)
    if (buf[col + i] < '0' || buf[col + i] > '9') return false;
  return true;
}

// Little-endian helpers of the memory image.
void le16(BYTE* p, int v) {
  // Masking the two's complement value keeps negatives intact: -2 is stored as FE FF, and rd16
  // turns that back into -2.
  p[0] = static_cast<BYTE>(v & 0xFF);
  p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}
void le32(BYTE* p, long v) {
  // The cast to an unsigned type comes before the shifts, so negative values shift predictably and
  // a wider long is reduced to its low 32 bits.
  auto u = static_cast<DWORD>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>((u >> (8 * i)) & 0xFF);
}
// The cast to SHORT restores the sign, so fields of type WORD must be cast back by the caller.
SHORT rd16(const BYTE* p) { return static_cast<SHORT>(p[0] | (p[1] << 8)); }
LONG rd32(const BYTE* p) {
  return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}
// Uses the full cap, so a source that fills it is stored without a terminator. unchars makes up
// for this by ending the string in its last byte.
void chars(BYTE* p, const char* s, size_t cap) {
  size_t n = strnlen(s, cap);
  std::memcpy(p, s, n);
  if (n < cap) std::memset(p + n, 0, cap - n);
}
// Copies exactly cap bytes, so the target array must be at least that large. At most cap - 1
// characters survive.
void unchars(char* s, const BYTE* p, size_t cap) {
  std::memcpy(s, p, cap);
  s[cap - 1] = 0;
}

// The frame is checked before the time columns are read, so a record with a bad size or broken
// lines is rejected first. The other fields are not examined.
bool record_ok(const BYTE* buf, int size, std::initializer_list<int> timecols) {
  if (!rec_frame_ok(buf, size)) return false;
  for (int c : timecols)
    if (!time_ok(buf, c)) return false;
  return true;
}

}  // namespace vq

using namespace vq;

// ---------------------------------------------------------------------------
// QUEUEREC, 480 bytes.
KOV_EXPORT void FQ_encodequeue(const QUEUEREC* r, BYTE* b) {
  // Each separator stands three columns before the field it introduces, such as 24 before status
  // at 27. Fields at 81, 161, 241, 321 and 401 need none, because the opening quote of their line
  // serves. A column changed here must be changed in FQ_decodequeue too. doccount has no place in
  // this record.
  rec_frame(b, VQ_QUEUERECSIZE, {11, 24, 28, 42, 59, 64, 84, 90, 98, 104, 112, 137, 142, 437});
  put_text(b, 1, r->userreqid, sizeof r->userreqid);
  put_text(b, 14, r->reqid, sizeof r->reqid);
  put_char(b, 27, r->status);
  put_num(b, 31, r->totalpages);
  put_time(b, 45, &r->schedtime);
  put_num(b, 62, r->board);
  put_num(b, 67, r->userid);
  put_num(b, 81, r->maxretries);
  put_num(b, 87, r->retries);
  put_num(b, 93, r->condcode);
  // The field has just the three columns 101 to 103 before the separator at 104, hence the digit
  // limit.
  put_num(b, 101, r->pagessent, 3);
  put_num(b, 107, r->duration);
  put_text(b, 115, r->remoteid, sizeof r->remoteid);
  put_num(b, 140, r->jobtype);
  // Queue number and record number share one decimal field. 12 and 345 become 1200345, which the
  // decoder splits with / and % 100000. recordnum must therefore stay from 0 to 99999. Widening
  // before the multiplication avoids 32-bit overflow.
  put_num(b, 145, static_cast<long long>(r->userqueuenum) * 100000LL + r->recordnum);
  put_text(b, 161, r->faxnumber, sizeof r->faxnumber);
  put_text(b, 241, r->jobfile, sizeof r->jobfile);
  put_text(b, 321, r->subject, sizeof r->subject);
  put_text(b, 401, r->from, sizeof r->from);
  put_text(b, 440, r->to, sizeof r->to);
}

// Does not check the buffer; queue_record_ok does that for the frame and the schedule time.
// Clearing the record first leaves doccount at 0, as the text form does not carry it.
KOV_EXPORT void FQ_decodequeue(const BYTE* b, QUEUEREC* r) {
  std::memset(r, 0, sizeof *r);
  get_text(b, 1, 10, r->userreqid, sizeof r->userreqid);
  get_text(b, 14, 10, r->reqid, sizeof r->reqid);
  r->status = get_char(b, 27);
  r->totalpages = static_cast<SHORT>(get_num(b, 31, 5));
  get_time(b, 45, &r->schedtime);
  r->board = static_cast<SHORT>(get_num(b, 62, 2));
  r->userid = static_cast<LONG>(get_num(b, 67, 10));
  r->maxretries = static_cast<SHORT>(get_num(b, 81, 2));
  r->retries = static_cast<SHORT>(get_num(b, 87, 2));
  r->condcode = static_cast<WORD>(get_num(b, 93, 5));
  r->pagessent = static_cast<SHORT>(get_num(b, 101, 3));
  r->duration = static_cast<SHORT>(get_num(b, 107, 5));
  get_text(b, 115, 20, r->remoteid, sizeof r->remoteid);
  r->jobtype = static_cast<SHORT>(get_num(b, 140, 2));
  // Read as a 64-bit number because twelve digits exceed 32 bits.
  long long combined = get_num(b, 145, 12);
  r->userqueuenum = static_cast<LONG>(combined / 100000);
  r->recordnum = static_cast<LONG>(combined % 100000);
  get_text(b, 161, 50, r->faxnumber, sizeof r->faxnumber);
  get_text(b, 241, 60, r->jobfile, sizeof r->jobfile);
  get_text(b, 321, 70, r->subject, sizeof r->subject);
  get_text(b, 401, 32, r->from, sizeof r->from);
  get_text(b, 440, 32, r->to, sizeof r->to);
}

bool vq::queue_record_ok(const BYTE* b) { return record_ok(b, VQ_QUEUERECSIZE, {45}); }

// The memory image of QUEUEREC, 426 bytes little-endian.
KOV_EXPORT void FQ_queuetoimage(const QUEUEREC* r, BYTE* p) {
  // Clearing first gives the unassigned gaps, such as bytes 216 to 217 and 348 to 413, a fixed
  // content of zero.
  std::memset(p, 0, VQ_QUEUEIMAGESIZE);
  // Offsets and lengths are written out as numbers instead of taken from the struct, so compiler
  // padding cannot shift the image. FQ_imagetoqueue must use the same ones.
  chars(p + 0, r->userreqid, 12);
  chars(p + 12, r->reqid, 12);
  le16(p + 24, r->status);
  le16(p + 26, r->board);
  le32(p + 28, r->userid);
  le16(p + 32, r->maxretries);
  le16(p + 34, r->retries);
  le16(p + 36, r->condcode);
  le16(p + 38, r->duration);
  chars(p + 40, r->remoteid, 22);
  le16(p + 62, r->jobtype);
  le32(p + 64, r->recordnum);
  le16(p + 68, r->schedtime.year);
  le16(p + 70, r->schedtime.month);
  le16(p + 72, r->schedtime.day);
  le16(p + 74, r->schedtime.hour);
  le16(p + 76, r->schedtime.minute);
  le16(p + 78, r->schedtime.second);
  chars(p + 80, r->jobfile, 62);
  chars(p + 142, r->subject, 72);
  le16(p + 214, r->totalpages);
  chars(p + 218, r->faxnumber, 52);
  chars(p + 270, r->from, 34);
  chars(p + 304, r->to, 34);
  // Kept apart from recordnum at offset 64, so the 100000 limit of the text form does not apply to
  // the image.
  le32(p + 338, r->userqueuenum);
  le16(p + 346, r->doccount);
  le16(p + 414, r->pagessent);
}

KOV_EXPORT void FQ_imagetoqueue(const BYTE* p, QUEUEREC* r) {
  std::memset(r, 0, sizeof *r);
  unchars(r->userreqid, p + 0, 12);
  unchars(r->reqid, p + 12, 12);
  r->status = rd16(p + 24);
  r->board = rd16(p + 26);
  r->userid = rd32(p + 28);
  r->maxretries = rd16(p + 32);
  r->retries = rd16(p + 34);
  // rd16 returns a signed value; the cast restores codes above 32767, so 65535 does not stay -1.
  r->condcode = static_cast<WORD>(rd16(p + 36));
  r->duration = rd16(p + 38);
  unchars(r->remoteid, p + 40, 22);
  r->jobtype = rd16(p + 62);
  r->recordnum = rd32(p + 64);
  r->schedtime.year = rd16(p + 68);
  r->schedtime.month = rd16(p + 70);
  r->schedtime.day = rd16(p + 72);
  r->schedtime.hour = rd16(p + 74);
  r->schedtime.minute = rd16(p + 76);
  r->schedtime.second = rd16(p + 78);
  unchars(r->jobfile, p + 80, 62);
  unchars(r->subject, p + 142, 72);
  r->totalpages = rd16(p + 214);
  unchars(r->faxnumber, p + 218, 52);
  unchars(r->from, p + 270, 34);
  unchars(r->to, p + 304, 34);
  r->userqueuenum = rd32(p + 338);
  r->doccount = rd16(p + 346);
  r->pagessent = rd16(p + 414);
}

// ---------------------------------------------------------------------------
// Request file, 400 bytes.
KOV_EXPORT void FQ_encodebatch(const BATCHREC* r, BYTE* b) {
  // Same rule as the queue record: a field starts three columns after its separator, or right
  // after a line's opening quote, as at 81, 161, 241 and 321. FQ_decodebatch reads the same
  // columns.
  rec_frame(b, VQ_REQUESTSIZE, {11, 28, 41, 45, 49, 53, 91, 297, 357});
  put_text(b, 1, r->userreqid, sizeof r->userreqid);
  put_time(b, 14, &r->schedtime);
  put_num(b, 31, r->userid);
  put_num(b, 44, r->maxretries);
  put_char(b, 48, r->status);
  put_num(b, 52, r->jobtype);
  put_num(b, 56, r->board);
  put_num(b, 81, r->reqvalue);
  put_text(b, 94, r->jobfile, sizeof r->jobfile);
  put_text(b, 161, r->subject, sizeof r->subject);
  put_text(b, 241, r->faxnumber, sizeof r->faxnumber);
  put_char(b, 300, r->reqletter);
  put_text(b, 321, r->from, sizeof r->from);
  put_text(b, 360, r->to, sizeof r->to);
}

KOV_EXPORT void FQ_decodebatch(const BYTE* b, BATCHREC* r) {
  std::memset(r, 0, sizeof *r);
  get_text(b, 1, 10, r->userreqid, sizeof r->userreqid);
  get_time(b, 14, &r->schedtime);
  r->userid = static_cast<LONG>(get_num(b, 31, 10));
  r->maxretries = static_cast<SHORT>(get_num(b, 44, 2));
  r->status = get_char(b, 48);
  r->jobtype = static_cast<SHORT>(get_num(b, 52, 2));
  r->board = static_cast<SHORT>(get_num(b, 56, 2));
  r->reqvalue = static_cast<LONG>(get_num(b, 81, 10));
  get_text(b, 94, 60, r->jobfile, sizeof r->jobfile);
  get_text(b, 161, 70, r->subject, sizeof r->subject);
  get_text(b, 241, 50, r->faxnumber, sizeof r->faxnumber);
  r->reqletter = get_char(b, 300);
  get_text(b, 321, 32, r->from, sizeof r->from);
  get_text(b, 360, 32, r->to, sizeof r->to);
}

bool vq::request_record_ok(const BYTE* b) { return record_ok(b, VQ_REQUESTSIZE, {14}); }

namespace {

// The head every log record shares (RLOGREC, DLOGREC, VLOGREC): id, status,
// time, duration, result, four flags, line, the text at column 182 (remote
// id or caller text) and the record number.
template <class Rec>
void put_log_head(const Rec* r, BYTE* b, const char* text, size_t cap) {
  // The caller must have run rec_frame first, with separators that match these columns; it would
  // otherwise erase what is written here.
  put_text(b, 1, r->id, sizeof r->id);
  put_char(b, 14, r->status);
  put_time(b, 41, &r->time);
  put_num(b, 58, r->duration);
  put_code5(b, 20, r->result);
  put_char(b, 161, r->flag[0]);
  put_char(b, 165, r->flag[1]);
  put_char(b, 169, r->flag[2]);
  put_char(b, 173, r->flag[3]);
  put_num(b, 177, r->line);
  put_text(b, 182, text, cap);
  put_num(b, 230, r->recordnum);
}

// Clears the whole record, then reads the shared head back.
template <class Rec>
void get_log_head(const BYTE* b, Rec* r, char* text, size_t cap) {
  // Must come before the reads: text points into the same record at each of the three callers, so
  // clearing later would wipe it.
  std::memset(r, 0, sizeof *r);
  get_text(b, 1, 10, r->id, sizeof r->id);
  r->status = get_char(b, 14);
  get_time(b, 41, &r->time);
  // The width of five suits the two 320-byte logs, whose next separator is at 63. In RLOGREC a
  // separator is set at 61, and get_num stops at its quote, so a stored 120 still reads as 120.
  r->duration = static_cast<LONG>(get_num(b, 58, 5));
  r->result = static_cast<WORD>(get_num(b, 20, 5));
  r->flag[0] = get_char(b, 161);
  r->flag[1] = get_char(b, 165);
  r->flag[2] = get_char(b, 169);
  r->flag[3] = get_char(b, 173);
  r->line = static_cast<SHORT>(get_num(b, 177, 2));
  get_text(b, 182, 30, text, cap);
  r->recordnum = static_cast<LONG>(get_num(b, 230, 10));
}

}  // namespace

// ---------------------------------------------------------------------------
// RLOGREC, 480 bytes.
KOV_EXPORT void FQ_encoderlog(const RLOGREC* r, BYTE* b) {
  rec_frame(b, VQ_QUEUERECSIZE, {11, 17, 38, 55, 61, 86, 162, 166, 170, 174, 179, 227});
  put_log_head(r, b, r->remoteid, sizeof r->remoteid);
  put_num(b, 81, r->pages);
  // Only the part of the page file name after the last backslash is kept.
  const char* name = r->filename;
  size_t n = strnlen(r->filename, sizeof r->filename - 1);
  // Each backslash moves name forward, so the last one wins. For pages\a.tif n is 11 and name
  // starts at offset 6, leaving 5 characters. Without a backslash the whole text is kept; with one
  // at the end nothing is written.
  for (size_t i = 0; i < n; ++i)
    if (r->filename[i] == '\\') name = r->filename + i + 1;
  put_bytes(b, 89, name, n - static_cast<size_t>(name - r->filename));
  put_text(b, 241, r->remark, sizeof r->remark);
  // Status letters copied as they stand, 50 to a line.
  size_t nl = strnlen(r->letters, 100);
  // A line cannot hold 100 letters, so 60 letters are stored as 50 from column 321 and 10 from
  // column 401.
  put_bytes(b, 321, r->letters, nl < 50 ? nl : 50);
  if (nl > 50) put_bytes(b, 401, r->letters + 50, nl - 50);
  put_num(b, 64, r->mailbox);
}

KOV_EXPORT void FQ_decoderlog(const BYTE* b, RLOGREC* r) {
  get_log_head(b, r, r->remoteid, sizeof r->remoteid);
  r->pages = static_cast<SHORT>(get_num(b, 81, 5));
  get_text(b, 89, 60, r->filename, sizeof r->filename);
  get_text(b, 241, 70, r->remark, sizeof r->remark);
  // Copied without trimming, because get_text would drop blanks and shift letters from their
  // positions. The result is therefore 100 characters long, padded with the record's blanks when
  // fewer were stored.
  std::memcpy(r->letters, b + 321, 50);
  std::memcpy(r->letters + 50, b + 401, 50);
  r->letters[100] = 0;
  r->mailbox = static_cast<LONG>(get_num(b, 64, 5));
}

bool vq::rlog_record_ok(const BYTE* b) { return record_ok(b, VQ_QUEUERECSIZE, {41}); }

// ---------------------------------------------------------------------------
// DLOGREC, 320 bytes.
KOV_EXPORT void DQ_encoderlog(const DLOGREC* r, BYTE* b) {
  // Differs from the RLOGREC frame in the separator at 63, which moves mailbox to column 66, and
  // in having none at 86, as filename starts the second line. The file name is stored with its
  // path here.
  rec_frame(b, VQ_LOGRECSIZE, {11, 17, 38, 55, 63, 162, 166, 170, 174, 179, 227});
  put_log_head(r, b, r->remoteid, sizeof r->remoteid);
  put_text(b, 81, r->filename, sizeof r->filename);
  put_text(b, 241, r->remark, sizeof r->remark);
  put_num(b, 66, r->mailbox);
}

KOV_EXPORT void DQ_decoderlog(const BYTE* b, DLOGREC* r) {
  get_log_head(b, r, r->remoteid, sizeof r->remoteid);
  get_text(b, 81, 60, r->filename, sizeof r->filename);
  get_text(b, 241, 70, r->remark, sizeof r->remark);
  r->mailbox = static_cast<SHORT>(get_num(b, 66, 5));
}

// ---------------------------------------------------------------------------
// VLOGREC, 320 bytes.
KOV_EXPORT void VQ_encodevlog(const VLOGREC* r, BYTE* b) {
  rec_frame(b, VQ_LOGRECSIZE, {11, 17, 38, 55, 63, 162, 166, 170, 174, 179, 227});
  put_log_head(r, b, r->callertext, sizeof r->callertext);
  put_text(b, 81, r->voicefile, sizeof r->voicefile);
  put_text(b, 241, r->remark, sizeof r->remark);
  put_num(b, 66, r->mailbox);
  // No separator stands between voicefile and this field. The decoder tells them apart by column
  // alone, 81 to 100 and 102 to 121.
  put_text(b, 102, r->callernumber, sizeof r->callernumber);
}

KOV_EXPORT void VQ_decodevlog(const BYTE* b, VLOGREC* r) {
  get_log_head(b, r, r->callertext, sizeof r->callertext);
  get_text(b, 81, 20, r->voicefile, sizeof r->voicefile);
  get_text(b, 241, 70, r->remark, sizeof r->remark);
  r->mailbox = static_cast<SHORT>(get_num(b, 66, 5));
  get_text(b, 102, 20, r->callernumber, sizeof r->callernumber);
}

// Serves DLOGREC and VLOGREC alike, since both have the same size and time column; it cannot tell
// which of the two a record is.
bool vq::log_record_ok(const BYTE* b) { return record_ok(b, VQ_LOGRECSIZE, {41}); }

// Tests the frame alone, so a record with a damaged time still gives 1.
KOV_EXPORT SHORT FQ_recordframeok(const BYTE* image, SHORT size) {
  return rec_frame_ok(image, size) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// PARM.DAT record, 70 bytes: name 20, password (LE int32), extra text 46.
void vq::mbox_encode(const char* name, LONG password, const char* extra, BYTE* p) {
  std::memset(p, 0, VQ_MBOXRECSIZE);
  // Taking at most 19 characters leaves byte 19 at zero from the memset, and the limit of 45 below
  // does the same for byte 69. Longer text is cut.
  size_t n = strnlen(name, 19);
  std::memcpy(p, name, n);
  le32(p + 20, password);
  n = strnlen(extra, 45);
  std::memcpy(p + 24, extra, n);
}

// Each output pointer may be null to skip that part. name needs 21 bytes and extra 47, because the
// full stored width is copied and a terminator is added behind it.
void vq::mbox_decode(const BYTE* p, char* name, LONG* password, char* extra) {
  if (name) {
    std::memcpy(name, p, 20);
    name[20] = 0;
  }
  if (password) *password = rd32(p + 20);
  if (extra) {
    std::memcpy(extra, p + 24, 46);
    extra[46] = 0;
  }
}

// dBase III tables and their memo files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "xbase.h"

namespace kovxbase {

namespace {

// Reads a dBase III table into memory, uses that as the working copy and writes changes through to
// the table, memo and index files. One record at a time sits in a buffer: load or blank fills it,
// the field getters and setters work on it, and post copies it back to memory and disk. Post and
// pack then rebuild the entries of the loaded tags, from which an indexed order of records is
// read. The table stays locked for as long as the object lives. Numbers in the table and memo
// headers are little-endian, and record numbers start at 1.
constexpr std::size_t kMemoBlock = 512;
constexpr std::uint8_t kEnd = 0x1A;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::string sys_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// pwrite may store less than asked or be interrupted, so the loop carries on from what was stored.
// Writing at a given offset leaves the descriptor's file position out of it.
void write_all(int fd, const void* data, std::size_t n, std::uint64_t at, const std::string& path) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      throw XbaseError(sys_text("cannot write", path));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<std::uint64_t>(w);
  }
}

std::vector<std::uint8_t> read_file(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw XbaseError(sys_text("cannot read", path));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw XbaseError(sys_text("cannot read", path));
    got += static_cast<std::size_t>(r);
  }
  return out;
}

void write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw XbaseError(sys_text("cannot create", path));
  try {
    write_all(fd, bytes.data(), bytes.size(), 0, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// The file name with its extension replaced, keeping the case of the name's
// extension (PLK.DBF -> PLK.CDX, t.dbf -> t.cdx).
std::string with_ext(const std::string& path, const char* ext_upper) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? path
                         : path.substr(0, dot);
  bool lower = dot != std::string::npos && dot + 1 < path.size() &&
               std::islower(static_cast<unsigned char>(path[dot + 1]));
  std::string ext = ext_upper;
  if (lower)
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base + "." + ext;
}

void stamp_date(std::uint8_t* p) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  p[0] = static_cast<std::uint8_t>(tm.tm_year % 256);  // years since 1900
  p[1] = static_cast<std::uint8_t>(tm.tm_mon + 1);
  p[2] = static_cast<std::uint8_t>(tm.tm_mday);
}

bool valid_name(std::string_view n) {
  // At most 10 characters, so that a name in the 11 bytes before the type letter still ends in a
  // zero.
  if (n.empty() || n.size() > 10 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool has_memo(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
}

}  // namespace

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Checks the whole definition before touching the disk, then writes the memo file first and the
// table last, both replacing files of the same name. A table with memo fields cannot be opened
// without its memo file, so the table is written only once that exists.
void Table::create(const std::string& path, const std::vector<FieldSpec>& specs) {
  if (specs.empty() || specs.size() > 255) throw XbaseError("a table needs 1 to 255 fields: " + path);
  std::set<std::string> names;
  std::size_t reclen = 1;
  bool memo = false;
  for (const FieldSpec& s : specs) {
    std::string n = upper(s.name);
    if (!valid_name(n) || !names.insert(n).second)
      throw XbaseError("field name not valid or given twice: " + s.name);
    int w = s.width, d = s.decimals;
    switch (s.type) {
      case 'C': if (w < 1 || w > 254 || d != 0) throw XbaseError("bad width of field " + n); break;
      case 'L': if (w != 1 || d != 0) throw XbaseError("a logical field is 1 wide: " + n); break;
      case 'D': if (w != 8 || d != 0) throw XbaseError("a date field is 8 wide: " + n); break;
      case 'M': if (w != 10 || d != 0) throw XbaseError("a memo field is 10 wide: " + n); memo = true; break;
      case 'N':
        // Decimals leave room for the point and one digit before it: a width of 6 allows up to 4,
        // as in 1.2345.
        if (w < 1 || w > 19 || d < 0 || (d > 0 && d > w - 2)) throw XbaseError("bad width of field " + n);
        break;
      default: throw XbaseError(std::string("field type not known: ") + s.type + " (" + n + ")");
    }
    reclen += static_cast<std::size_t>(w);
  }
  if (reclen > 4000) throw XbaseError("record too long: " + path);
  // 32 bytes of header, 32 for each field and the mark that ends the field list: 2 fields give 97.
  // The extra byte allocated below is the file's end mark, which follows directly as there are no
  // records.
  const std::size_t hlen = 32 + 32 * specs.size() + 1;
  std::vector<std::uint8_t> h(hlen + 1, 0);
  h[0] = memo ? 0x83 : 0x03;
  stamp_date(&h[1]);
  put16(&h[8], static_cast<std::uint16_t>(hlen));
  put16(&h[10], static_cast<std::uint16_t>(reclen));
  std::uint8_t* p = &h[32];
  for (const FieldSpec& s : specs) {
    std::string n = upper(s.name);
    std::memcpy(p, n.data(), n.size());
    p[11] = static_cast<std::uint8_t>(s.type);
    p[16] = static_cast<std::uint8_t>(s.width);
    p[17] = static_cast<std::uint8_t>(s.decimals);
    p += 32;
  }
  h[hlen - 1] = 0x0D;
  h[hlen] = kEnd;
  if (memo) {
    std::vector<std::uint8_t> m(kMemoBlock, 0);
    put32(&m[0], 1);  // next free block
    m[16] = 0x03;
    write_new_file(with_ext(path, "DBT"), m);
  }
  write_new_file(path, h);
}

// Opens, locks, parses and loads, in that order. The lock comes before the read so that the copy
// in memory is not taken while another holder of the lock is writing, and the index comes last
// because checking it needs fields and records.
Table::Table(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw XbaseError(sys_text("cannot open table", path));
  try {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw XbaseError("table is in use: " + path);
    std::vector<std::uint8_t> all = read_file(fd_, path);
    read_header(all, all.size());
    data_.assign(all.begin() + static_cast<std::ptrdiff_t>(header_len_),
                 all.begin() + static_cast<std::ptrdiff_t>(header_len_ + count_ * reclen_));
    if (has_memo(fields_)) {
      std::string mp = memo_path();
      memo_fd_ = ::open(mp.c_str(), O_RDWR | O_CLOEXEC);
      if (memo_fd_ < 0) throw XbaseError(sys_text("cannot open memo file", mp));
      std::uint8_t mh[4];
      if (::pread(memo_fd_, mh, 4, 0) != 4) throw XbaseError("memo file too short: " + mp);
    }
    buf_.assign(reclen_, ' ');
    open_index();
  } catch (...) {
    // A constructor that throws runs no destructor for its object, so the descriptors are closed
    // here.
    if (memo_fd_ >= 0) ::close(memo_fd_);
    ::close(fd_);
    throw;
  }
}

Table::~Table() {
  if (memo_fd_ >= 0) ::close(memo_fd_);
  if (fd_ >= 0) ::close(fd_);
}

// Validates the numbers that later code uses as offsets and sizes: header length, field widths,
// record length and count. The constructor slices the file by them right after this call, so the
// checks must stay ahead of that.
void Table::read_header(const std::vector<std::uint8_t>& all, std::uint64_t file_size) {
  if (all.size() < 32 + 32 + 1) throw XbaseError("table file too short: " + path_);
  version_ = all[0];
  if (version_ != 0x03 && version_ != 0x83)
    throw XbaseError("not a dBase III table (version byte " + std::to_string(version_) + "): " + path_);
  count_ = le32(&all[4]);
  header_len_ = le16(&all[8]);
  reclen_ = le16(&all[10]);
  if (header_len_ < 65 || header_len_ > all.size())
    throw XbaseError("table header length past the end of the file: " + path_);
  std::size_t pos = 32;
  std::size_t offset = 1;
  std::set<std::string> names;
  while (pos < header_len_ && all[pos] != 0x0D) {
    if (pos + 32 > header_len_) throw XbaseError("field list runs past the header: " + path_);
    const std::uint8_t* p = &all[pos];
    Field f;
    std::size_t n = 0;
    while (n < 11 && p[n] != 0) ++n;
    f.name = upper(std::string(reinterpret_cast<const char*>(p), n));
    f.type = static_cast<char>(p[11]);
    f.width = p[16];
    f.decimals = p[17];
    f.offset = offset;
    if (f.name.empty() || !names.insert(f.name).second)
      throw XbaseError("field without a name or given twice: " + path_);
    bool ok = f.width > 0;
    switch (f.type) {
      case 'C': case 'N': break;
      case 'L': ok = ok && f.width == 1; break;
      case 'D': ok = ok && f.width == 8; break;
      case 'M': ok = ok && f.width == 10; break;
      default: throw XbaseError("field type not known: " + std::string(1, f.type) + " (" + f.name + ")");
    }
    if (!ok) throw XbaseError("bad width of field " + f.name + ": " + path_);
    offset += static_cast<std::size_t>(f.width);
    fields_.push_back(f);
    pos += 32;
  }
  if (fields_.empty() || pos >= header_len_) throw XbaseError("field list without its end mark: " + path_);
  // With widths of 20 and 8 the record must be 1 + 20 + 8 = 29 long, the 1 being the deletion
  // mark. Equality here is what keeps field offsets inside a record.
  if (offset != reclen_) throw XbaseError("record length does not match the fields: " + path_);
  if (has_memo(fields_) && version_ != 0x83) throw XbaseError("memo field in a table without memo file: " + path_);
  // Widened to 64 bits first, since a large count times the record length can overflow 32. Extra
  // bytes after the last record are accepted.
  if (static_cast<std::uint64_t>(count_) * reclen_ + header_len_ > file_size)
    throw XbaseError("record count past the end of the file: " + path_);
}

int Table::field_index(std::string_view name) const {
  std::string n = upper(name);
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == n) return static_cast<int>(i);
  return -1;
}

const Field& Table::field(std::string_view name) const {
  int i = field_index(name);
  if (i < 0) throw XbaseError("no field " + std::string(name) + " in " + path_);
  return fields_[static_cast<std::size_t>(i)];
}

// The pointer leads into data_, so it is good only until a post that appends, or a pack, changes
// that vector.
const std::uint8_t* Table::record(std::uint32_t recno) const {
  if (recno < 1 || recno > count_) throw XbaseError("no record " + std::to_string(recno) + " in " + path_);
  return &data_[(recno - 1) * reclen_];
}

void Table::load(std::uint32_t recno) {
  const std::uint8_t* r = record(recno);
  buf_.assign(r, r + reclen_);
  recno_ = recno;
  appending_ = false;
}

void Table::blank() {
  buf_.assign(reclen_, ' ');
  recno_ = count_ + 1;
  appending_ = true;
}

std::string Table::get(const Field& f) const {
  std::string s(reinterpret_cast<const char*>(&buf_[f.offset]), static_cast<std::size_t>(f.width));
  std::size_t end = s.find_last_not_of(' ');
  s = end == std::string::npos ? std::string() : s.substr(0, end + 1);
  // Numbers and memo block numbers are right-aligned, so their leading blanks go as well. For an
  // empty string the search gives npos, which min() turns into 0.
  if (f.type == 'N' || f.type == 'M') s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  if (f.type == 'L') {
    if (s == "T" || s == "t" || s == "Y" || s == "y") return "T";
    if (s == "F" || s == "f" || s == "N" || s == "n") return "F";
    return "";
  }
  return s;
}

void Table::set(const Field& f, std::string_view text) {
  const auto w = static_cast<std::size_t>(f.width);
  std::string out;
  switch (f.type) {
    case 'C':
      out = std::string(text.substr(0, w));
      out.resize(w, ' ');
      break;
    case 'L': {
      std::string u = upper(text);
      if (u.empty() || u == "?") out = " ";
      else if (u == "T" || u == "Y" || u == "TRUE") out = "T";
      else if (u == "F" || u == "N" || u == "FALSE") out = "F";
      else throw XbaseError("not a logical value for " + f.name + ": " + std::string(text));
      break;
    }
    case 'D':
      if (text.empty()) {
        out.assign(8, ' ');
      } else {
        if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
          throw XbaseError("not a date (YYYYMMDD) for " + f.name + ": " + std::string(text));
        out = std::string(text);
      }
      break;
    case 'N': {
      std::string t(text);
      t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      bool ok = true, digit = false, dot = false;
      for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !dot) dot = true;
        else if (!(c == '-' && i == 0)) ok = false;
      }
      if (!t.empty() && (!ok || !digit)) throw XbaseError("not a number for " + f.name + ": " + std::string(text));
      if (t.size() > w) throw XbaseError("number too wide for " + f.name + ": " + std::string(text));
      // Right-aligned: 12.5 in a field of 8 gets 4 blanks in front. Blank text leaves the whole
      // field blank.
      out = std::string(w - t.size(), ' ') + t;
      break;
    }
    default: throw XbaseError("field " + f.name + " is a memo");
  }
  std::memcpy(&buf_[f.offset], out.data(), w);
}

std::string Table::memo_path() const { return with_ext(path_, "DBT"); }

std::string Table::memo(const Field& f) const {
  if (f.type != 'M') throw XbaseError("field " + f.name + " is not a memo");
  std::string n = get(f);
  if (n.empty()) return {};
  // Nine digits at most keep stoul's result inside 32 bits: 999999999 is below 4294967295.
  if (!std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) || n.size() > 9)
    throw XbaseError("memo block number not valid in " + f.name + ": " + path_);
  std::uint32_t block = static_cast<std::uint32_t>(std::stoul(n));
  return block == 0 ? std::string() : read_memo(block);
}

// Block n starts at byte n * 512, and the text runs over as many blocks as it needs up to the
// first end mark. Reaching the end of the file without one is an error, not a shorter memo.
std::string Table::read_memo(std::uint32_t block) const {
  struct stat st {};
  if (::fstat(memo_fd_, &st) != 0) throw XbaseError(sys_text("cannot read", memo_path()));
  const std::uint64_t at = static_cast<std::uint64_t>(block) * kMemoBlock;
  if (at >= static_cast<std::uint64_t>(st.st_size))
    throw XbaseError("memo block " + std::to_string(block) + " out of range: " + memo_path());
  std::string out;
  char chunk[kMemoBlock];
  std::uint64_t pos = at;
  for (;;) {
    ssize_t r = ::pread(memo_fd_, chunk, sizeof chunk, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw XbaseError("memo without its end mark: " + memo_path());
    const char* e = static_cast<const char*>(std::memchr(chunk, kEnd, static_cast<std::size_t>(r)));
    if (e) {
      out.append(chunk, static_cast<std::size_t>(e - chunk));
      return out;
    }
    out.append(chunk, static_cast<std::size_t>(r));
    pos += static_cast<std::uint64_t>(r);
  }
}

// Returns the block where the text now starts, which the caller must store in the record: the old
// one when it was rewritten in place, otherwise a new one at the end. Text holding the end mark is
// refused, because reading would stop there.
std::uint32_t Table::write_memo(std::string_view data, std::uint32_t old_block) {
  if (data.find(static_cast<char>(kEnd)) != std::string_view::npos)
    throw XbaseError("a memo cannot hold the byte 1A (its end mark): " + memo_path());
  std::uint8_t h[4];
  if (::pread(memo_fd_, h, 4, 0) != 4) throw XbaseError("memo file too short: " + memo_path());
  std::uint32_t next = le32(h);
  struct stat st {};
  ::fstat(memo_fd_, &st);
  const auto file_blocks = static_cast<std::uint32_t>((static_cast<std::uint64_t>(st.st_size) + kMemoBlock - 1) / kMemoBlock);
  // The larger of the header's number and the file's real size wins, so a header that lags behind
  // the file does not hand out blocks already there. A size of 1100 bytes counts as 3 blocks; the
  // 1 keeps block 0, the header, out of reach.
  next = std::max({next, file_blocks, 1u});
  // Two end marks are added before rounding up: 510 bytes need 1 block, 511 need 2.
  const std::size_t need = (data.size() + 2 + kMemoBlock - 1) / kMemoBlock;
  // Rewrite in place when the new text fits the old one's blocks.
  std::uint32_t block = next;
  if (old_block > 0 && old_block < next) {
    std::string old = read_memo(old_block);
    if ((old.size() + 2 + kMemoBlock - 1) / kMemoBlock >= need) block = old_block;
  }
  std::string bytes(data);
  bytes.push_back(static_cast<char>(kEnd));
  bytes.push_back(static_cast<char>(kEnd));
  bytes.resize(need * kMemoBlock, '\0');
  // The text goes out before the header's next free block moves, so a failed write leaves the
  // header as it was.
  write_all(memo_fd_, bytes.data(), bytes.size(), static_cast<std::uint64_t>(block) * kMemoBlock, memo_path());
  if (block == next) {
    put32(h, next + static_cast<std::uint32_t>(need));
    write_all(memo_fd_, h, 4, 0, memo_path());
  }
  return block;
}

// Puts the block number into the record buffer, so post() is still needed. An old number that is
// not valid counts as none. Empty text only blanks the reference; the old blocks stay in the file
// until pack().
void Table::set_memo(const Field& f, std::string_view data) {
  if (f.type != 'M') throw XbaseError("field " + f.name + " is not a memo");
  std::string n = get(f);
  std::uint32_t old = 0;
  if (!n.empty() && n.size() <= 9 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
    old = static_cast<std::uint32_t>(std::stoul(n));
  std::string text;
  if (!data.empty()) {
    std::uint32_t block = write_memo(data, old);
    text = std::to_string(block);
    text = std::string(10 - text.size(), ' ') + text;
  } else {
    text.assign(10, ' ');
  }
  std::memcpy(&buf_[f.offset], text.data(), 10);
}

// Only the first 12 bytes are written, so the field list behind them stays as it is.
void Table::write_header() {
  std::uint8_t h[12];
  h[0] = version_;
  stamp_date(&h[1]);
  put32(&h[4], count_);
  put16(&h[8], static_cast<std::uint16_t>(header_len_));
  put16(&h[10], static_cast<std::uint16_t>(reclen_));
  write_all(fd_, h, sizeof h, 0, path_);
}

void Table::write_record(std::uint32_t recno) {
  write_all(fd_, record(recno), reclen_, header_len_ + (recno - 1) * static_cast<std::uint64_t>(reclen_), path_);
}

// Makes the buffer the stored record, in memory and on disk, then rebuilds the loaded tags in
// full, so the cost of one change grows with the table's size.
void Table::post() {
  if (appending_) {
    data_.insert(data_.end(), buf_.begin(), buf_.end());
    ++count_;
    recno_ = count_;
    appending_ = false;
    // Record and end mark are written before the header's count. An append that stops halfway
    // leaves the old count, which the file still covers; the other order could leave a count that
    // read_header() refuses.
    write_record(recno_);
    const std::uint8_t end = kEnd;
    write_all(fd_, &end, 1, header_len_ + static_cast<std::uint64_t>(count_) * reclen_, path_);
    write_header();
  } else {
    if (recno_ < 1 || recno_ > count_) throw XbaseError("no current record to write: " + path_);
    std::memcpy(&data_[(recno_ - 1) * reclen_], buf_.data(), reclen_);
    write_record(recno_);
    write_header();
  }
  if (!tags_.empty()) {
    for (CdxTag& t : tags_) t.entries = build_entries(t);
    save_index();
  }
}

void Table::set_deleted(bool on) {
  buf_[0] = on ? '*' : ' ';
  post();
}

// Removes deleted records for good and closes the gaps, which renumbers those behind: when 2 of 4
// goes, 3 and 4 become 2 and 3. Afterwards no record is loaded, and the caller has to load one
// before reading or changing fields.
void Table::pack() {
  std::vector<std::uint8_t> kept;
  kept.reserve(data_.size());
  std::uint32_t n = 0;
  for (std::uint32_t r = 1; r <= count_; ++r) {
    const std::uint8_t* p = record(r);
    if (p[0] == '*') continue;
    kept.insert(kept.end(), p, p + reclen_);
    ++n;
  }
  // A fresh memo file with the remaining records' memos only.
  if (memo_fd_ >= 0) {
    std::vector<std::uint8_t> next(kept);
    // load() and memo() work on data_ and count_, so the kept records are swapped in before their
    // memos are read; next then holds the old data for the way back on failure.
    data_.swap(next);
    std::uint32_t old_count = count_;
    count_ = n;
    std::vector<std::vector<std::string>> texts(n);
    try {
      for (std::uint32_t r = 1; r <= n; ++r) {
        load(r);
        for (const Field& f : fields_)
          if (f.type == 'M') texts[r - 1].push_back(memo(f));
      }
    } catch (...) {
      data_.swap(next);
      count_ = old_count;
      throw;
    }
    std::vector<std::uint8_t> m(kMemoBlock, 0);
    put32(&m[0], 1);
    m[16] = 0x03;
    // Truncated only now that the texts are in memory, since the old blocks are their only source.
    if (::ftruncate(memo_fd_, 0) != 0) throw XbaseError(sys_text("cannot write", memo_path()));
    write_all(memo_fd_, m.data(), m.size(), 0, memo_path());
    for (std::uint32_t r = 1; r <= n; ++r) {
      load(r);
      std::size_t i = 0;
      for (const Field& f : fields_) {
        if (f.type != 'M') continue;
        // The old block number refers to the file as it was; left in place, write_memo() could try
        // to read it from the new one.
        std::memcpy(&buf_[f.offset], "          ", 10);
        set_memo(f, texts[r - 1][i++]);
      }
      std::memcpy(&data_[(r - 1) * reclen_], buf_.data(), reclen_);
    }
  } else {
    data_.swap(kept);
    count_ = n;
  }
  std::vector<std::uint8_t> out(data_);
  out.push_back(kEnd);
  // The shorter data overwrite the old and the rest is cut off: header 97 and 3 records of 29
  // leave 97 + 87 + 1 = 185 bytes.
  write_all(fd_, out.data(), out.size(), header_len_, path_);
  if (::ftruncate(fd_, static_cast<off_t>(header_len_ + out.size())) != 0)
    throw XbaseError(sys_text("cannot write", path_));
  write_header();
  buf_.assign(reclen_, ' ');
  recno_ = 0;
  appending_ = false;
  if (!tags_.empty()) {
    for (CdxTag& t : tags_) t.entries = build_entries(t);
    save_index();
  }
}

// ---- production index ----

std::string Table::index_path() const { return with_ext(path_, "CDX"); }

// Evaluates key and condition for each record, deleted ones included unless the condition drops
// them. Records are visited by number and the sort is stable, so equal keys stay in record order;
// open_index() relies on that fixed sequence when it compares.
std::vector<IndexEntry> Table::build_entries(const CdxTag& tag) const {
  Expr key = Expr::key(tag.def.key, fields_);
  Expr cond = Expr::condition(tag.def.cond);
  std::vector<IndexEntry> out;
  for (std::uint32_t r = 1; r <= count_; ++r) {
    const std::uint8_t* p = record(r);
    if (cond.eval_cond(p)) out.push_back({key.eval_key(p), r});
  }
  std::stable_sort(out.begin(), out.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  return out;
}

// Takes the tag definitions from the index file but computes the entries afresh from the records,
// and writes the file again where they differ. This catches changes made while the index was not
// loaded. The first tag becomes the current order.
void Table::open_index() {
  const std::string ip = index_path();
  int fd = ::open(ip.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // no production index
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_file(fd, ip);
  } catch (const XbaseError&) {
  }
  ::close(fd);
  bool stale = false;
  try {
    tags_ = cdx_read(bytes);
    for (CdxTag& t : tags_) {
      Expr key = Expr::key(t.def.key, fields_);
      if (key.length() != t.key_length) throw XbaseError("key length does not match the expression");
      std::vector<IndexEntry> want = build_entries(t);
      if (want != t.entries) {
        t.entries = std::move(want);
        stale = true;
      }
    }
  } catch (const XbaseError&) {
    // Unreadable: drop it; the owner creates its tags again.
    tags_.clear();
    ::unlink(ip.c_str());
    index_rebuilt_ = true;
    return;
  }
  if (stale) {
    save_index();
    index_rebuilt_ = true;
  }
  order_ = tags_.empty() ? 0 : 1;
}

void Table::save_index() {
  const std::string ip = index_path();
  // Written beside the index and renamed over it, so the index name refers to a complete file, old
  // or new.
  const std::string tmp = ip + ".new";
  write_new_file(tmp, cdx_write(tags_));
  if (::rename(tmp.c_str(), ip.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw XbaseError(sys_text("cannot write", ip));
  }
}

void Table::index_tag(const TagDef& def) {
  CdxTag t;
  t.def = def;
  t.def.name = upper(def.name);
  if (!valid_name(t.def.name)) throw XbaseError("tag name not valid: " + def.name);
  Expr key = Expr::key(def.key, fields_);
  Expr::condition(def.cond);
  t.key_length = key.length();
  t.entries = build_entries(t);
  auto it = std::find_if(tags_.begin(), tags_.end(), [&](const CdxTag& x) { return x.def.name == t.def.name; });
  if (it != tags_.end()) *it = std::move(t);
  else tags_.push_back(std::move(t));
  // Order numbers follow the tags' names, as the file's directory does.
  std::sort(tags_.begin(), tags_.end(), [](const CdxTag& a, const CdxTag& b) { return a.def.name < b.def.name; });
  save_index();
  // Sorting may have shifted the numbers: adding BORN to a table with NAME moves NAME from 1 to 2,
  // so the new tag is looked up by name.
  order_ = tag_order(def.name);
}

int Table::tag_order(std::string_view name) const {
  std::string n = upper(name);
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].def.name == n) return static_cast<int>(i + 1);
  return 0;
}

void Table::set_order(int order) {
  if (order < 0 || order > static_cast<int>(tags_.size()))
    throw XbaseError("no index order " + std::to_string(order) + " in " + path_);
  order_ = order;
}

// Forgets the tags but leaves the file. With no tags loaded post() skips the index, and the next
// opening of the table brings the file up to date.
void Table::close_indexes() {
  tags_.clear();
  order_ = 0;
}

std::vector<std::uint32_t> Table::ordered() const {
  std::vector<std::uint32_t> out;
  if (order_ == 0) {
    out.reserve(count_);
    for (std::uint32_t r = 1; r <= count_; ++r) out.push_back(r);
    return out;
  }
  const CdxTag& t = tags_[static_cast<std::size_t>(order_ - 1)];
  out.reserve(t.entries.size());
  for (const IndexEntry& e : t.entries) out.push_back(e.recno);
  // Entries are kept ascending, so descending is a plain reversal; records with equal keys then
  // come with the highest number first.
  if (t.def.descending) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace kovxbase

// kovxbase: our xBase engine. dBase III tables (version 03, 83 with memo
// fields; fields C, L, D, N, M; a deleted mark per record), dBase III memo
// files (.DBT, 512-byte blocks, each text ended by 1A 1A) and one compound
// index per table (.CDX, compact layout: a tag directory, then per tag a
// header and a B-tree of prefix-compressed leaf nodes).
//
// A table is opened for exclusive use and mirrored in memory; every change is
// written through at once, and the production index is rewritten with it, so
// the files on disk are always a table another xBase reader can open.
// Damaged files raise XbaseError and nothing is written; a damaged or stale
// index file is rebuilt from the table (or dropped when its tags cannot be
// read, so the caller creates them again).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovxbase {

class XbaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FieldSpec {
  std::string name;  // up to 10 characters
  char type = 'C';   // C L D N M
  int width = 1;
  int decimals = 0;
};

struct Field {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  std::size_t offset = 0;  // in the record, after the deleted mark
};

struct TagDef {
  std::string name;  // up to 10 characters, upper case
  std::string key;   // field names joined by '+', DTOS(<date field>)
  std::string cond;  // empty, ".not. deleted()" or "deleted()"
  bool descending = false;
};

// A compiled key or condition expression over a table's fields.
class Expr {
 public:
  // Key expression: character result of fixed length. Throws XbaseError on
  // what the engine does not know.
  static Expr key(std::string_view text, const std::vector<Field>& fields);
  // Condition: "", ".t.", "deleted()", ".not. deleted()" (any case, blanks free).
  static Expr condition(std::string_view text);

  std::size_t length() const { return length_; }
  std::string eval_key(const std::uint8_t* record) const;
  bool eval_cond(const std::uint8_t* record) const;

 private:
  struct Part {
    std::size_t offset, width;
  };
  std::vector<Part> parts_;
  std::size_t length_ = 0;
  int cond_ = 0;  // 0 always true, 1 deleted(), 2 .not. deleted()
};

// One entry of a tag: key and record number, kept in stored (ascending) order.
struct IndexEntry {
  std::string key;
  std::uint32_t recno = 0;
  bool operator==(const IndexEntry&) const = default;
};

struct CdxTag {
  TagDef def;
  std::size_t key_length = 0;
  std::vector<IndexEntry> entries;  // ascending by key, then record number
};

// Reading and writing a compound index file's bytes.
std::vector<std::uint8_t> cdx_write(const std::vector<CdxTag>& tags);
// Throws XbaseError on anything out of place.
std::vector<CdxTag> cdx_read(const std::vector<std::uint8_t>& bytes);

class Table {
 public:
  // Writes a new, empty table (and its memo file when a field is M). Throws
  // when the fields are not valid or the file cannot be written.
  static void create(const std::string& path, const std::vector<FieldSpec>& fields);

  // Opens for exclusive use (another open of the same file fails) and reads
  // the production index (<base>.CDX) when there is one.
  explicit Table(const std::string& path);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<Field>& fields() const { return fields_; }
  int field_index(std::string_view name) const;  // -1 when absent
  const Field& field(std::string_view name) const;  // throws when absent
  std::uint32_t record_count() const { return count_; }
  std::size_t record_length() const { return reclen_; }

  // Record buffer: load() fills it from a record; blank() starts a new one
  // (record number count+1) that post() appends.
  void load(std::uint32_t recno);
  void blank();
  std::uint32_t recno() const { return recno_; }
  bool appending() const { return appending_; }
  const std::uint8_t* buffer() const { return buf_.data(); }
  const std::uint8_t* record(std::uint32_t recno) const;

  bool is_deleted() const { return buf_[0] == '*'; }
  // Field text of the buffer: C trailing blanks cut, N blanks cut on both
  // sides, D "YYYYMMDD" or "", L "T", "F" or "".
  std::string get(const Field& f) const;
  // Sets a field of the buffer from text in the same form (N: a number);
  // throws when the text does not fit the field.
  void set(const Field& f, std::string_view text);

  // Memo of the buffer's field ("" when none); set_memo writes the memo file
  // now and the block number into the buffer (post() stores it).
  std::string memo(const Field& f) const;
  void set_memo(const Field& f, std::string_view data);

  // Writes the buffer (appending when blank() started it) and keeps the
  // index in step.
  void post();
  // Marks or clears the deleted mark of the buffer's record and posts it.
  void set_deleted(bool on);
  // Removes the records marked deleted; the memo file keeps only the memos of
  // the remaining records; the indexes are rebuilt.
  void pack();

  // Production index.
  std::string index_path() const;
  bool index_was_rebuilt() const { return index_rebuilt_; }
  // Creates (or replaces) a tag and makes it the current order.
  void index_tag(const TagDef& def);
  // 1-based order number of a tag, 0 when there is none.
  int tag_order(std::string_view name) const;
  int order() const { return order_; }
  void set_order(int order);  // 0: natural order
  const std::vector<CdxTag>& tags() const { return tags_; }
  // Closes the index file: the tags are forgotten (the file stays).
  void close_indexes();
  // Record numbers in the current order: natural order lists all records,
  // a tag the records passing its condition.
  std::vector<std::uint32_t> ordered() const;

 private:
  void read_header(const std::vector<std::uint8_t>& head, std::uint64_t file_size);
  void write_header();
  void write_record(std::uint32_t recno);
  void open_index();
  void save_index();
  std::vector<IndexEntry> build_entries(const CdxTag& tag) const;
  std::string memo_path() const;
  std::string read_memo(std::uint32_t block) const;
  std::uint32_t write_memo(std::string_view data, std::uint32_t old_block);

  std::string path_;
  int fd_ = -1;
  int memo_fd_ = -1;
  std::vector<Field> fields_;
  std::uint8_t version_ = 3;
  std::size_t header_len_ = 0;
  std::size_t reclen_ = 0;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> data_;  // all records
  std::vector<std::uint8_t> buf_;
  std::uint32_t recno_ = 0;
  bool appending_ = false;
  std::vector<CdxTag> tags_;
  int order_ = 0;
  bool index_rebuilt_ = false;
};

// Folds a name to upper case (field and tag names).
std::string upper(std::string_view s);

}  // namespace kovxbase

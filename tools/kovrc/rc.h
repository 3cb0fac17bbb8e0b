// kovrc: shared declarations of the preprocessor, tokenizer and parser.
#pragma once

#include "resblob.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrc {

struct Token {
  enum Kind { kName, kNumber, kString, kPunct, kEnd } kind = kEnd;
  std::string text;   // name, punctuation, or the decoded string
  long long value = 0;  // number
  std::string file;
  int line = 0;
  std::string where() const { return file + ":" + std::to_string(line); }
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Upper-case copy (names and keywords match without regard to case).
std::string upper(std::string s);

// A number a script names with `#define NAME number`, and where.
struct NamedId {
  long long value = 0;
  std::string where;
};

// Preprocess and tokenize the scripts (macros expanded). `deps` collects
// every file read; `names`, when given, the numbers the scripts themselves
// name (not their headers), for the header of ids the code includes.
std::vector<Token> tokenize(const std::vector<std::string>& files, const std::vector<std::string>& include_dirs,
                            std::set<std::string>& deps, std::map<std::string, NamedId>* names = nullptr);

// The parser state that statement handlers work on.
class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : toks_(std::move(toks)) {}

  const Token& peek(size_t ahead = 0) const;
  Token next();
  bool at_end() const { return peek().kind == Token::kEnd; }
  bool accept(const std::string& punct_or_keyword);  // case-insensitive for names
  void expect(const std::string& punct_or_keyword);
  bool is_begin() const;
  bool is_end() const;
  void expect_begin();
  void expect_end();
  long long expr();  // number with + - | ~ NOT and parentheses; the system's style and key names count
  long long term();  // one operand of expr (a number, a name, -x, ~x, (expr))
  // A style list: `base`, or-ed with each operand; "NOT x" takes x away.
  long long style(long long base);
  std::string string_literal();  // one or more adjacent strings, joined
  [[noreturn]] void fail(const Token& at, const std::string& msg) const;

  void add(kovres::Entry e, const Token& at);  // duplicate ids are errors
  const std::vector<kovres::Entry>& entries() const { return entries_; }
  // Skips memory options (DISCARDABLE ...) after a resource keyword.
  void skip_options();
  // The resource's name token as the entry's id or name.
  void name_entry(kovres::Entry& e, const Token& name) const;

  void run();

  // Folders searched for data files, and the files read (for the depfile).
  void set_include_dirs(std::vector<std::string> dirs) { include_dirs_ = std::move(dirs); }
  const std::vector<std::string>& include_dirs() const { return include_dirs_; }
  void note_dependency(const std::string& file) { data_files_.insert(file); }
  const std::set<std::string>& data_files() const { return data_files_; }
  static bool is_option(const Token& t);  // DISCARDABLE, MOVEABLE ...

 private:
  std::vector<std::string> include_dirs_;
  std::set<std::string> data_files_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::vector<kovres::Entry> entries_;
  std::map<std::pair<int, std::string>, std::string> seen_;  // (type, id or name) -> where
};

// Statement handlers. Top-level: a keyword that starts a statement
// (STRINGTABLE). Named: "<id> KEYWORD ..." (DIALOG, MENU, ICON ...), called
// after the id and the keyword were read.
using TopHandler = void (*)(Parser& p, const Token& keyword);
using NamedHandler = void (*)(Parser& p, const Token& name, const Token& keyword);
const std::map<std::string, TopHandler>& top_handlers();
const std::map<std::string, NamedHandler>& named_handlers();
// "<id> TYPE file" or "<id> TYPE BEGIN data END" for any type without a
// handler of its own: a user-defined (or RCDATA) resource.
void user_resource(Parser& p, const Token& name, const Token& type);

// The system's names that scripts use without a header (WS_CHILD, BS_*,
// VK_F1, IDOK ...); false when the name is not one of them.
bool builtin_value(const std::string& upper_name, long long* value);
std::string upper(std::string s);

// Handlers of the named statements, one file each.
void dialog(Parser& p, const Token& name, const Token& keyword);
void menu(Parser& p, const Token& name, const Token& keyword);
void accelerators(Parser& p, const Token& name, const Token& keyword);
void icon(Parser& p, const Token& name, const Token& keyword);
void bitmap(Parser& p, const Token& name, const Token& keyword);

// Pieces of the output layouts, little-endian.
void put_wstring(std::string& out, const std::string& text);  // each byte a 16-bit unit, then 0
void align4(std::string& out);

// Art files: a packed DIB (header, colour table, rows bottom-up) from an XPM
// or BMP file, depth kept for BMP; for icons the image with its AND mask.
// Errors name `at`.
std::string load_bitmap_dib(const std::string& path, const Token& at);
std::string load_icon_image(const std::string& path, const Token& at);

}  // namespace kovrc

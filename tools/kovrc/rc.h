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

// Preprocess and tokenize the scripts (macros expanded). `deps` collects
// every file read.
std::vector<Token> tokenize(const std::vector<std::string>& files, const std::vector<std::string>& include_dirs,
                            std::set<std::string>& deps);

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
  long long expr();  // number with + - | ~ and parentheses
  std::string string_literal();  // one or more adjacent strings, joined
  [[noreturn]] void fail(const Token& at, const std::string& msg) const;

  void add(kovres::Entry e, const Token& at);  // duplicate ids are errors
  const std::vector<kovres::Entry>& entries() const { return entries_; }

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

}  // namespace kovrc

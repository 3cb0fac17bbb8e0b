// kovrc parser: the statement loop, shared helpers and the statement handlers.
#include "rc.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace kovrc {

// toupper needs a value in unsigned char range; a negative char passed straight in is undefined
// behaviour.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

namespace {

// Memory and load options that may follow a resource keyword; they mean
// nothing here.
bool option_keyword(const Token& t) {
  static const std::set<std::string> opts = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"};
  return t.kind == Token::kName && opts.count(upper(t.text));
}

// STRINGTABLE [options] [LANGUAGE a, b | VERSION n | CHARACTERISTICS n] BEGIN id [,] "text" ... END
void stringtable(Parser& p, const Token&) {
  // Options and settings may come in any order; their values are parsed to move past them and then
  // dropped.
  for (;;) {
    const Token& t = p.peek();
    if (option_keyword(t)) {
      p.next();
    } else if (t.kind == Token::kName && upper(t.text) == "LANGUAGE") {
      p.next();
      p.expr();
      p.expect(",");
      p.expr();
    } else if (t.kind == Token::kName && (upper(t.text) == "VERSION" || upper(t.text) == "CHARACTERISTICS")) {
      p.next();
      p.expr();
    } else {
      break;
    }
  }
  p.expect_begin();
  while (!p.is_end()) {
    if (p.at_end()) p.fail(p.peek(), "STRINGTABLE without END");
    // A copy taken before expr() moves on; add() records its place and reports duplicates there.
    Token at = p.peek();
    long long id = p.expr();
    if (id < 0 || id > 0xFFFF) p.fail(at, "string id " + std::to_string(id) + " out of range 0-65535");
    p.accept(",");
    // Checked before string_literal(), which would fail too but could not name the id.
    if (p.peek().kind != Token::kString) p.fail(p.peek(), "string expected after id " + std::to_string(id));
    kovres::Entry e;
    e.type = kovres::kTypeString;
    e.id = static_cast<std::uint32_t>(id);
    e.data = p.string_literal();
    p.add(std::move(e), at);
  }
  p.expect_end();
}

// LANGUAGE a, b at the top level: no effect (one language per library).
void language(Parser& p, const Token&) {
  p.expr();
  p.expect(",");
  p.expr();
}

}  // namespace

const std::map<std::string, TopHandler>& top_handlers() {
  static const std::map<std::string, TopHandler> h = {
      {"STRINGTABLE", stringtable},
      {"LANGUAGE", language},
  };
  return h;
}

// Resource kinds no script of the suite uses: refused by name, so a script
// that needs one fails at its line instead of losing it.
void refused(Parser& p, const Token&, const Token& keyword) {
  p.fail(keyword, upper(keyword.text) + " resources are not supported");
}

// The refused rows matter: run() hands a keyword missing from this map to user_resource, which
// would take DIALOGEX for a user-defined type.
const std::map<std::string, NamedHandler>& named_handlers() {
  static const std::map<std::string, NamedHandler> h = {
      {"DIALOG", dialog},   {"MENU", menu},         {"ACCELERATORS", accelerators},
      {"ICON", icon},       {"BITMAP", bitmap},     {"DIALOGEX", refused},
      {"MENUEX", refused},  {"VERSIONINFO", refused}, {"CURSOR", refused},
  };
  return h;
}

bool Parser::is_option(const Token& t) { return option_keyword(t); }
void Parser::skip_options() {
  while (is_option(peek())) next();
}

// Names are stored in upper case, so `main MENU` is kept as MAIN; numbers must fit 16 bits.
void Parser::name_entry(kovres::Entry& e, const Token& name) const {
  if (name.kind == Token::kNumber) {
    if (name.value < 0 || name.value > 0xFFFF) fail(name, "resource id " + std::to_string(name.value) + " out of range 0-65535");
    e.id = static_cast<std::uint32_t>(name.value);
  } else {
    e.named = true;
    e.name = upper(name.text);
  }
}

// Looking past the end yields the last token, so the list must not be empty (size() - 1 would
// wrap) and has to finish with kEnd, on which at_end() relies.
const Token& Parser::peek(size_t ahead) const {
  size_t i = std::min(pos_ + ahead, toks_.size() - 1);
  return toks_[i];
}

Token Parser::next() {
  Token t = peek();
  // Stops on the last token instead of running off the list, so repeated calls at the end keep
  // returning it.
  if (pos_ < toks_.size() - 1) ++pos_;
  return t;
}

bool Parser::accept(const std::string& s) {
  const Token& t = peek();
  // A kString token matches neither test, so a quoted "NOT" is not taken for the keyword.
  if ((t.kind == Token::kPunct && t.text == s) || (t.kind == Token::kName && upper(t.text) == upper(s))) {
    next();
    return true;
  }
  return false;
}

void Parser::expect(const std::string& s) {
  if (!accept(s)) fail(peek(), "'" + s + "' expected");
}

// The two spellings are checked independently of is_end(), so a block opened with BEGIN may be
// closed with }.
bool Parser::is_begin() const {
  const Token& t = peek();
  return (t.kind == Token::kPunct && t.text == "{") || (t.kind == Token::kName && upper(t.text) == "BEGIN");
}

bool Parser::is_end() const {
  const Token& t = peek();
  return (t.kind == Token::kPunct && t.text == "}") || (t.kind == Token::kName && upper(t.text) == "END");
}

void Parser::expect_begin() {
  if (!is_begin()) fail(peek(), "BEGIN expected");
  next();
}

void Parser::expect_end() {
  if (!is_end()) fail(peek(), "END expected");
  next();
}

long long Parser::term() {
  Token t = next();
  if (t.kind == Token::kNumber) return t.value;
  // The sign covers one operand: -2 + 3 is 1.
  if (t.kind == Token::kPunct && t.text == "-") return -term();
  // Masked to 32 bits, so ~1 is 0xFFFFFFFE and not the 64-bit -2.
  if (t.kind == Token::kPunct && t.text == "~") return ~term() & 0xFFFFFFFFLL;
  if (t.kind == Token::kPunct && t.text == "(") {
    long long v = expr();
    expect(")");
    return v;
  }
  long long v = 0;
  if (t.kind == Token::kName && builtin_value(upper(t.text), &v)) return v;
  if (t.kind == Token::kName) fail(t, "undefined name " + t.text);
  fail(t, "number expected");
}

long long Parser::expr() { return style(0); }

// Within one operand + and - bind before |, so 1 | 2 + 4 is 1 | 6 = 7. NOT applies to the whole
// sum that follows it. With base 0x50800000, the list 0x80 | NOT WS_BORDER goes to 0x50800080 and
// then to 0x50000080.
long long Parser::style(long long base) {
  long long v = base;
  bool first = true;
  for (;;) {
    bool negate = accept("NOT");
    long long x = term();
    while (peek().kind == Token::kPunct && (peek().text == "+" || peek().text == "-")) {
      bool plus = next().text == "+";
      x = plus ? x + term() : x - term();
    }
    if (negate) v &= ~x & 0xFFFFFFFFLL;
    else if (first && base == 0) v = x;
    else v |= x;
    first = false;
    if (!accept("|")) return v;
  }
}

std::string Parser::string_literal() {
  Token t = next();
  if (t.kind != Token::kString) fail(t, "string expected");
  std::string s = t.text;
  while (peek().kind == Token::kString) s += next().text;
  return s;
}

// Throws, so the first error ends the parse; handlers rely on this and do not return after calling
// it.
void Parser::fail(const Token& at, const std::string& msg) const {
  throw Error(at.where() + ": error: " + msg);
}

void Parser::add(kovres::Entry e, const Token& at) {
  // The id is keyed by value, so 0x1 and 1 clash; the type is part of the key, so a menu and a
  // dialog may share an id.
  auto key = std::make_pair(static_cast<int>(e.type), e.named ? upper(e.name) : std::to_string(e.id));
  auto it = seen_.find(key);
  if (it != seen_.end()) {
    std::string what = e.type == kovres::kTypeString ? "string id " : "resource ";
    fail(at, "duplicate " + what + (e.named ? e.name : std::to_string(e.id)) + " (first defined at " + it->second + ")");
  }
  seen_[key] = at.where();
  entries_.push_back(std::move(e));
}

void Parser::run() {
  while (!at_end()) {
    Token t = next();
    if (t.kind == Token::kName) {
      // Top-level keywords are tried first, so a statement beginning with STRINGTABLE is one
      // whatever follows.
      auto top = top_handlers().find(upper(t.text));
      if (top != top_handlers().end()) {
        top->second(*this, t);
        continue;
      }
    }
    if ((t.kind == Token::kName || t.kind == Token::kNumber) && peek().kind == Token::kName) {
      auto named = named_handlers().find(upper(peek().text));
      if (named != named_handlers().end()) {
        Token kw = next();
        named->second(*this, t, kw);
        continue;
      }
      // An unlisted type is not an error here: user_resource reads the rest and decides from what
      // follows.
      Token kw = next();
      user_resource(*this, t, kw);
      continue;
    }
    fail(t, "unsupported statement " + t.text);
  }
}

}  // namespace kovrc

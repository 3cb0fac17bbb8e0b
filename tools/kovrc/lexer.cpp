// kovrc preprocessor and tokenizer.
#include "rc.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace kovrc {
namespace {

// Body tokens are stored after the macros known at the #define have been expanded. After "#define
// A 1" and "#define B A", B holds the number 1 and keeps it if A later changes. A name not defined
// yet stays a name, and emit() looks it up at each use.
struct Macro {
  std::vector<Token> body;
};

// Turns one script and its includes into a flat token list. file() splits a file into lines,
// directive() handles those starting with '#', and scan() appends the tokens of the rest to out_,
// passing names through emit() for macro expansion. Temporary Lexers with a copy of the macros
// read #define bodies and #if expressions, so those tokens never land in the main list. An
// instance is spent after take().
class Lexer {
 public:
  // Both arguments are held by reference and must outlive the Lexer.
  Lexer(const std::vector<std::string>& dirs, std::set<std::string>& deps) : dirs_(dirs), deps_(deps) {}

  // With directives_only the file's directives still run, but its other lines give no tokens. from
  // is the #include that led here, used to place the error, and is null for a top-level script.
  void file(const std::string& path, bool directives_only, const Token* from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (from) throw Error(from->where() + ": error: cannot open include file " + path);
      throw Error(path + ": error: cannot open file");
    }
    // The script itself counts as level 1, so 31 includes can nest below it. A file that keeps
    // including itself ends here.
    if (++depth_ > 32) throw Error(path + ": error: includes nested too deeply");
    // file() calls itself through include(), so the includer's setting is put back at the end.
    const bool outer_script = in_script_;
    in_script_ = !directives_only;
    deps_.insert(path);
    std::stringstream ss;
    ss << in.rdbuf();
    // Done on the whole text, before it is split, because a block comment can span lines.
    std::string text = strip_comments(ss.str());
    std::istringstream lines(text);
    std::string line;
    int lineno = 0;
    // Conditions opened by the includer are already on the stack, so the check at the end compares
    // with this depth and not with zero.
    size_t cond_depth = conds_.size();
    while (std::getline(lines, line)) {
      ++lineno;
      // Backslash-newline joins lines.
      while (!line.empty() && (line.back() == '\\' || (line.back() == '\r' && line.size() > 1 && line[line.size() - 2] == '\\'))) {
        while (!line.empty() && line.back() != '\\') line.pop_back();
        line.pop_back();
        std::string more;
        if (!std::getline(lines, more)) break;
        // Joined lines still count, so later lines keep their true numbers. Tokens of the joined
        // line carry the number of its last part.
        ++lineno;
        line += more;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t i = line.find_first_not_of(" \t");
      // Directives are passed on even in a switched-off region, since nested #if and #endif must
      // still be matched there.
      if (i != std::string::npos && line[i] == '#') {
        directive(path, lineno, line.substr(i + 1));
        continue;
      }
      if (directives_only || !active()) continue;
      scan(path, lineno, line);
    }
    if (conds_.size() != cond_depth) throw Error(path + ": error: #if without #endif");
    --depth_;
    in_script_ = outer_script;
  }

  // The end token borrows the position of the last real token, so an error at the end of input
  // still names a place.
  std::vector<Token> take() {
    Token end;
    end.kind = Token::kEnd;
    if (!out_.empty()) {
      end.file = out_.back().file;
      end.line = out_.back().line;
    }
    out_.push_back(end);
    return std::move(out_);
  }

 private:
  // One open #if. For "#if 1 ... #elif 1", taken is already true at the #elif, so the second
  // branch stays off although its condition holds.
  struct Cond {
    bool active;      // this branch is taken
    bool taken;       // some branch was taken
    bool parent;      // the enclosing region is active
  };

  // Looking at the top entry is enough, because each entry's active flag was already combined with
  // that of its parent.
  bool active() const { return conds_.empty() || conds_.back().active; }

  // Quoted strings are tracked so that "//" inside one, as in a URL, is kept.
  static std::string strip_comments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    bool in_str = false;
    while (i < s.size()) {
      char c = s[i];
      if (in_str) {
        out += c;
        if (c == '"') {
          // A doubled quote stands for a quote character and does not end the string.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            out += s[++i];
          } else {
            in_str = false;
          }
        } else if (c == '\\' && i + 1 < s.size() && s[i + 1] != '\n') {
          out += s[++i];
        } else if (c == '\n') {
          // An unclosed quote ends with its line, so it cannot hide comments on the lines below.
          // scan() reports it later.
          in_str = false;
        }
        ++i;
      } else if (c == '"') {
        in_str = true;
        out += c;
        ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        i += 2;
        while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
          if (s[i] == '\n') out += '\n';  // keep line numbers
          ++i;
        }
        i += 2;
        out += ' ';
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

  void directive(const std::string& path, int lineno, const std::string& rest) {
    Token at;
    at.file = path;
    at.line = lineno;
    std::istringstream is(rest);
    std::string word;
    is >> word;
    std::string arg;
    std::getline(is, arg);
    size_t b = arg.find_first_not_of(" \t");
    arg = b == std::string::npos ? std::string() : arg.substr(b);
    while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();

    if (word == "ifdef" || word == "ifndef") {
      bool def = macros_.count(first_word(arg)) > 0;
      bool on = word == "ifdef" ? def : !def;
      // The region's state is read before the push. Afterwards active() would look at the new
      // entry.
      conds_.push_back({active() && on, on, active()});
    } else if (word == "if") {
      bool on = eval_if(arg, at);
      conds_.push_back({active() && on, on, active()});
    } else if (word == "elif") {
      if (conds_.empty()) throw Error(at.where() + ": error: #elif without #if");
      auto& c = conds_.back();
      // Once a branch was taken the expression is not evaluated at all.
      bool on = !c.taken && eval_if(arg, at);
      c.active = c.parent && on;
      c.taken = c.taken || on;
    } else if (word == "else") {
      if (conds_.empty()) throw Error(at.where() + ": error: #else without #if");
      auto& c = conds_.back();
      c.active = c.parent && !c.taken;
      c.taken = true;
    } else if (word == "endif") {
      if (conds_.empty()) throw Error(at.where() + ": error: #endif without #if");
      conds_.pop_back();
    } else if (!active()) {
      // The conditionals above had to run in any region; everything below takes effect only in an
      // active one.
      return;
    } else if (word == "define") {
      std::string name = first_word(arg);
      if (name.empty()) throw Error(at.where() + ": error: #define without a name");
      // Only a parenthesis directly after the name counts. "#define X (1)" has a space there and
      // is stored as an ordinary macro with three tokens.
      if (arg.size() > name.size() && arg[name.size()] == '(') return;  // function-like macros play no part
      Macro m;
      Lexer sub(dirs_, deps_);
      sub.macros_ = macros_;
      sub.scan(path, lineno, arg.substr(name.size()));
      m.body = std::move(sub.out_);
      // Must run before the body is moved away below. "#define ID 100" is recorded, while "#define
      // ID (100)" is not, as it has three tokens. A body that expands to a single number also
      // counts.
      if (in_script_ && names_ && m.body.size() == 1 && m.body[0].kind == Token::kNumber) name_id(name, m.body[0].value, at);
      macros_[name] = std::move(m);
    } else if (word == "undef") {
      macros_.erase(first_word(arg));
    } else if (word == "include") {
      include(arg, path, at);
    } else if (word == "error") {
      throw Error(at.where() + ": error: #error " + arg);
    } else if (word == "pragma" || word == "line" || word.empty()) {
      // nothing to do
    } else {
      throw Error(at.where() + ": error: unknown directive #" + word);
    }
  }

  // Gives an empty string when the text does not start with a letter, digit or underscore.
  static std::string first_word(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    return s.substr(0, i);
  }

  bool eval_if(const std::string& arg, const Token& at) {
    // defined(X), defined X, !, && , ||, numbers and macros: enough for headers.
    std::string s;
    // defined is resolved on the text first, because scanning would replace X by its value. With X
    // as 5, "defined(X) && X" becomes " 1 && X", then the tokens 1 && 5, which is true.
    for (size_t i = 0; i < arg.size();) {
      if (arg.compare(i, 7, "defined") == 0) {
        i += 7;
        while (i < arg.size() && (arg[i] == ' ' || arg[i] == '(')) ++i;
        std::string n = first_word(arg.substr(i));
        i += n.size();
        while (i < arg.size() && (arg[i] == ' ' || arg[i] == ')')) ++i;
        s += macros_.count(n) ? " 1 " : " 0 ";
      } else {
        s += arg[i++];
      }
    }
    Lexer sub(dirs_, deps_);
    sub.macros_ = macros_;
    sub.scan(at.file, at.line, s);
    // The end token from take() matches no operator and no operand, so the parser stops or throws
    // there and pos never runs past the list.
    auto toks = sub.take();
    size_t pos = 0;
    // Recursive descent, loosest operator first: orx calls andx, andx calls unary, and unary calls
    // orx again for parentheses. They are declared together because of that cycle.
    std::function<long long()> orx, andx, unary;
    unary = [&]() -> long long {
      const Token& t = toks[pos];
      if (t.kind == Token::kPunct && t.text == "!") {
        ++pos;
        return !unary();
      }
      if (t.kind == Token::kPunct && t.text == "(") {
        ++pos;
        long long v = orx();
        // The closing parenthesis is optional, since the loop above drops those that follow
        // defined X: "(defined(X))" arrives here as "( 1".
        if (toks[pos].text == ")") ++pos;
        return v;
      }
      if (t.kind == Token::kNumber) {
        ++pos;
        return t.value;
      }
      if (t.kind == Token::kName) {
        ++pos;
        return 0;  // an undefined name is 0
      }
      throw Error(at.where() + ": error: cannot read #if expression");
    };
    andx = [&]() -> long long {
      long long v = unary();
      while (toks[pos].kind == Token::kPunct && toks[pos].text == "&&") {
        ++pos;
        // The right side is parsed into its own variable first. Writing v && unary() would skip
        // its tokens when v is 0 and leave pos in the wrong place.
        long long r = unary();
        v = v && r;
      }
      return v;
    };
    orx = [&]() -> long long {
      long long v = andx();
      while (toks[pos].kind == Token::kPunct && toks[pos].text == "||") {
        ++pos;
        long long r = andx();
        v = v || r;
      }
      return v;
    };
    return orx() != 0;
  }

  // The quoted form looks beside the including file first, then in the include directories in
  // order; the angle form uses only the directories. The first file that opens wins.
  void include(const std::string& arg, const std::string& from_path, const Token& at) {
    if (arg.size() < 2) throw Error(at.where() + ": error: bad #include");
    bool system = arg[0] == '<';
    char close = system ? '>' : '"';
    size_t end = arg.find(close, 1);
    if ((arg[0] != '"' && !system) || end == std::string::npos) throw Error(at.where() + ": error: bad #include");
    std::string name = arg.substr(1, end - 1);
    std::vector<std::string> search;
    if (!system) {
      auto slash = from_path.find_last_of('/');
      // "res/app.rc" gives "res", and a bare "app.rc" gives ".".
      search.push_back(slash == std::string::npos ? "." : from_path.substr(0, slash));
    }
    for (const auto& d : dirs_) search.push_back(d);
    for (const auto& d : search) {
      std::string p = d + "/" + name;
      if (std::ifstream(p).good()) {
        // C and C++ sources and headers supply only their directives, as their declarations are
        // not resource statements. Any other ending is read as script text.
        bool header = p.size() > 2 && (p.substr(p.size() - 2) == ".h" || p.substr(p.size() - 2) == ".c" ||
                                       (p.size() > 4 && p.substr(p.size() - 4) == ".hpp"));
        file(p, header, &at);
        return;
      }
    }
    // The system's own headers (windows.h, winres.h) are not needed here.
    if (system) return;
    throw Error(at.where() + ": error: cannot find include file " + name);
  }

  void scan(const std::string& path, int lineno, const std::string& line) {
    size_t i = 0;
    while (i < line.size()) {
      // The <cctype> functions need a non-negative value, and a plain char above 127 may be
      // negative.
      unsigned char c = static_cast<unsigned char>(line[i]);
      Token t;
      t.file = path;
      t.line = lineno;
      if (std::isspace(c)) {
        ++i;
        continue;
      }
      if (std::isalpha(c) || c == '_') {
        size_t j = i;
        while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
        t.kind = Token::kName;
        t.text = line.substr(i, j - i);
        i = j;
        emit(t, 0);
      } else if (std::isdigit(c)) {
        size_t j = i;
        long long v = 0;
        // Without the x a leading zero has no effect: 010 is ten.
        if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
          j = i + 2;
          if (j >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[j])))
            throw Error(t.where() + ": error: bad hexadecimal number");
          while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) {
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(line[j])) ? line[j] - '0' : (std::tolower(line[j]) - 'a' + 10));
            // Checked after each digit, so v stays far below the limit of long long however many
            // digits follow.
            if (v > 0xFFFFFFFFLL) throw Error(t.where() + ": error: number too large");
            ++j;
          }
        } else {
          while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
            v = v * 10 + (line[j] - '0');
            if (v > 0xFFFFFFFFLL) throw Error(t.where() + ": error: number too large");
            ++j;
          }
        }
        while (j < line.size() && (line[j] == 'L' || line[j] == 'l' || line[j] == 'U' || line[j] == 'u')) ++j;
        // "12ab" is refused here instead of splitting into 12 and ab, while "10L" has had its
        // suffix skipped and passes.
        if (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
          throw Error(t.where() + ": error: bad number");
        t.kind = Token::kNumber;
        t.value = v;
        t.text = line.substr(i, j - i);
        i = j;
        out_.push_back(t);
      } else if (c == '"') {
        t.kind = Token::kString;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char ch = line[i];
          if (ch == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
              t.text += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (ch == '\\' && i + 1 < line.size()) {
            char e = line[i + 1];
            i += 2;
            switch (e) {
              case 'n': t.text += '\n'; break;
              case 't': t.text += '\t'; break;
              case 'r': t.text += '\r'; break;
              case 'a': t.text += '\a'; break;
              case 'b': t.text += '\b'; break;
              case 'f': t.text += '\f'; break;
              case 'v': t.text += '\v'; break;
              case '\\': t.text += '\\'; break;
              case '"': t.text += '"'; break;
              case '\'': t.text += '\''; break;
              case '?': t.text += '?'; break;
              case 'x': {
                int v = 0, n = 0;
                // At most two digits are taken, so \x41B is the byte 0x41 followed by the letter
                // B.
                while (n < 2 && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                  v = v * 16 + (std::isdigit(static_cast<unsigned char>(line[i])) ? line[i] - '0' : std::tolower(line[i]) - 'a' + 10);
                  ++i;
                  ++n;
                }
                if (!n) throw Error(t.where() + ": error: \\x without hexadecimal digits");
                t.text += static_cast<char>(v);
                break;
              }
              default:
                if (e >= '0' && e <= '7') {
                  int v = e - '0', n = 1;
                  // The first digit is already in v, so up to two more follow: \101 gives 65.
                  // Three digits can reach 511, hence the mask to one byte.
                  while (n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') {
                    v = v * 8 + (line[i++] - '0');
                    ++n;
                  }
                  t.text += static_cast<char>(v & 0xFF);
                } else {
                  // A single backslash in a path such as "c:\dir" ends up here, and must be
                  // written doubled.
                  throw Error(t.where() + ": error: unknown escape \\" + std::string(1, e));
                }
            }
            continue;
          }
          t.text += ch;
          ++i;
        }
        if (!closed) throw Error(t.where() + ": error: string not closed on its line");
        out_.push_back(t);
      } else {
        static const char* two[] = {"&&", "||", "<<", ">>", "==", "!="};
        t.kind = Token::kPunct;
        t.text = std::string(1, static_cast<char>(c));
        // A two-character operator replaces the single character, and i then moves by the length
        // of whichever text was chosen.
        for (const char* tw : two)
          if (line.compare(i, 2, tw) == 0) t.text = tw;
        i += t.text.size();
        out_.push_back(t);
      }
    }
  }

  void emit(const Token& t, int depth) {
    auto it = macros_.find(t.text);
    // The depth limit ends the expansion of a macro that names itself; the name then goes out as
    // it is.
    if (it == macros_.end() || depth > 32) {
      out_.push_back(t);
      return;
    }
    // Each body token is copied so it can take the position of the use. Errors then point to where
    // the macro was used, not to its #define.
    for (Token b : it->second.body) {
      b.file = t.file;
      b.line = t.line;
      if (b.kind == Token::kName) emit(b, depth + 1);
      else out_.push_back(b);
    }
  }

  // A number the script itself names (#define NAME number in a script, not
  // in a header it includes): the names the library's code may use. One
  // value per name across the library's scripts.
  void name_id(const std::string& name, long long value, const Token& at) {
    // emplace() leaves an existing entry alone, so the first place is kept for the message.
    // Repeating a name with the same value is accepted.
    auto [it, fresh] = names_->emplace(name, NamedId{value, at.where()});
    if (!fresh && it->second.value != value)
      throw Error(at.where() + ": error: " + name + " is " + std::to_string(value) + " here but " +
                  std::to_string(it->second.value) + " at " + it->second.where);
  }

  const std::vector<std::string>& dirs_;
  std::set<std::string>& deps_;

 public:
  // Stays null in the temporary Lexers, and recording is skipped when it is null.
  std::map<std::string, NamedId>* names_ = nullptr;

 private:
  std::map<std::string, Macro> macros_;
  // Shared by a script and its includes, so an included file starts in the state of its includer.
  std::vector<Cond> conds_;
  std::vector<Token> out_;
  int depth_ = 0;
  bool in_script_ = false;
};

}  // namespace

// Macros are separate for each script, but deps and names collect over all of them, which is how a
// name with two values in different scripts is found.
std::vector<Token> tokenize(const std::vector<std::string>& files, const std::vector<std::string>& include_dirs,
                            std::set<std::string>& deps, std::map<std::string, NamedId>* names) {
  // Each script starts with no macros, as it would on its own.
  std::vector<Token> all;
  for (const auto& f : files) {
    Lexer lx(include_dirs, deps);
    lx.names_ = names;
    lx.file(f, false, nullptr);
    auto toks = lx.take();
    // Drops this script's end token, which take() always adds, so that the joined list has a
    // single one at its very end.
    toks.pop_back();
    all.insert(all.end(), toks.begin(), toks.end());
  }
  Token end;
  all.push_back(end);
  return all;
}

}  // namespace kovrc

// TWriter and TReader: a component's defined properties as a text block.
#include "filer.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace {

// A carriage return counts as blank here, so a block with CRLF line ends reads like one with plain
// newlines.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool IsName(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
  return !std::isdigit(static_cast<unsigned char>(s[0]));
}

}  // namespace

// ---- TWriter ----------------------------------------------------------------

void TWriter::WriteComponent(TComponent& c) {
  out_ << "object " << c.Name() << "\n";
  c.DefineProperties(*this);
  out_ << "end\n";
}

// On writing, the read proc is ignored. The test comes before the name is put out, so a property
// without data leaves no line at all, and the reader then simply finds no value for it.
void TWriter::DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& write, bool hasData) {
  if (!hasData || !write) return;
  out_ << "  " << name << " = ";
  write(*this);
  out_ << "\n";
}

void TWriter::WriteInteger(std::int32_t v) { out_ << v; }

// A string in quotes, a quote doubled; a control character outside the
// quotes as #<code>, so a value keeps to its line.
void TWriter::WriteString(const std::string& s) {
  // quoted tells whether a quote is open at this point of the output. For a, newline, b the result
  // is 'a'#10'b': the control character closes the quote and the next ordinary one opens it again.
  bool quoted = false;
  for (unsigned char ch : s) {
    if (ch < 0x20) {
      if (quoted) out_ << '\'';
      quoted = false;
      out_ << '#' << static_cast<int>(ch);
      continue;
    }
    if (!quoted) out_ << '\'';
    quoted = true;
    if (ch == '\'') out_ << '\'';
    out_ << ch;
  }
  // An empty string still needs its two quotes, because ReadString refuses an empty value text.
  if (quoted || s.empty()) out_ << (s.empty() ? "''" : "'");
}

// ---- TReader ----------------------------------------------------------------

bool TReader::Fail(const std::string& why) {
  // The first reason is kept, so a later failure that follows from it cannot hide it.
  if (error_.empty()) error_ = why;
  return false;
}

// The block's header, its "name = value" lines and its end.
bool TReader::Parse() {
  std::string line;
  while (std::getline(in_, line) && Trim(line).empty()) {
  }
  line = Trim(line);
  // The word must stand alone or be followed by a space: "object" passes with an empty name,
  // "objects" is refused.
  if (line.rfind("object", 0) != 0 || (line.size() > 6 && line[6] != ' '))
    return Fail("not a component block: '" + line + "'");
  name_ = Trim(line.substr(6));
  if (!name_.empty() && !IsName(name_)) return Fail("invalid component name '" + name_ + "'");
  while (std::getline(in_, line)) {
    line = Trim(line);
    if (line.empty()) continue;
    if (line == "end") return true;
    // The first equals sign splits the line, so a value may contain more of them. Without one the
    // key is empty and IsName refuses it, which keeps eq + 1 below from being worked out on npos.
    size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
    if (!IsName(key)) return Fail("invalid property line '" + line + "'");
    if (values_.count(key)) return Fail("property " + key + " given twice");
    values_[key] = Trim(line.substr(eq + 1));
  }
  return Fail("component block without its end");
}

bool TReader::ReadComponent(TComponent& c) {
  error_.clear();
  values_.clear();
  defined_.clear();
  if (!Parse()) return false;
  // First what the component defines, so a block naming anything else reads nothing.
  current_ = nullptr;
  // The first of two passes: with defined_ empty, DefineProperty only notes each name as false and
  // runs no read proc.
  c.DefineProperties(*this);
  for (auto& [key, text] : values_)
    if (!defined_.count(key)) return Fail("property " + key + " does not exist");
  // All checks of names are done by now, so a refused block never gets this far. A bad value found
  // later does not stop the loading; it only makes the result false.
  c.BeginLoading();
  if (!name_.empty()) c.SetName(name_);
  for (auto& [key, read] : defined_) read = true;  // now the read procs run
  reading_ = true;
  c.DefineProperties(*this);
  reading_ = false;
  current_ = nullptr;
  c.EndLoading();
  return error_.empty();
}

void TReader::DefineProperty(const std::string& name, const TReaderProc& read, const TWriterProc&, bool) {
  // Unknown names are noted and nothing else. A name that turns up only in the second pass is
  // therefore noted too, but not read, so a component has to define the same names both times.
  auto d = defined_.find(name);
  if (d == defined_.end()) {
    defined_[name] = false;
    return;
  }
  auto v = values_.find(name);
  if (!d->second || v == values_.end() || !read) return;
  current_ = &v->second;
  read(*this);
  current_ = nullptr;
}

std::int32_t TReader::ReadInteger() {
  if (!current_) {
    Fail("no value to read");
    return 0;
  }
  const std::string& t = *current_;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // The end pointer must reach the terminator, so "12x" fails. ERANGE catches what strtoll had to
  // clamp, and the limits catch what fits 64 bits but not 32, such as 3000000000.
  if (t.empty() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
    Fail("'" + t + "' is not a valid integer value");
    return 0;
  }
  return static_cast<std::int32_t>(v);
}

std::string TReader::ReadString() {
  const std::string t = current_ ? *current_ : std::string();
  std::string s;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '#') {
      size_t j = i + 1;
      int code = 0;
      while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])) && code < 256) code = code * 10 + (t[j++] - '0');
      // No digits after the sign, or a code above 255, leaves the loop with i still on the sign,
      // so the check after the loop reports the text.
      if (j == i + 1 || code > 255) break;
      s += static_cast<char>(code);
      i = j;
    } else if (t[i] == '\'') {
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= t.size()) {
          Fail("'" + t + "' is not a string value");
          return "";
        }
        if (t[j] != '\'') {
          s += t[j];
        } else if (j + 1 < t.size() && t[j + 1] == '\'') {
          // Two quotes in a row stand for one, and the extra step passes the second: 'it''s' gives
          // it's. A single quote ends this run.
          s += '\'';
          ++j;
        } else {
          break;
        }
      }
      i = j + 1;
    } else {
      break;
    }
  }
  // Text left over means a piece that is neither quoted nor a code. An empty text covers a call
  // with no current value as well.
  if (t.empty() || i < t.size()) {
    Fail("'" + t + "' is not a string value");
    return "";
  }
  return s;
}

// Key and condition expressions: what the tables' tags use. A key is a
// character value: field names joined by '+', a date field through DTOS().
#include <cctype>

#include "xbase.h"

namespace kovxbase {

namespace {

// Turns the text of a tag's key or condition into a small compiled form and applies that to raw
// record bytes. Text first loses its blanks and its case, so matching is plain string comparison.
// Compiling a key resolves each term to a field's offset and width, copied so that evaluation no
// longer needs the field list; a condition becomes one of three codes that test the deletion mark.
std::string squeeze(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace

Expr Expr::key(std::string_view text, const std::vector<Field>& fields) {
  Expr e;
  std::string s = upper(squeeze(text));
  if (s.empty()) throw XbaseError("empty key expression");
  std::size_t pos = 0;
  // The bound includes s.size() so that a trailing '+' is seen: NAME+ yields an empty last term,
  // which names no field and throws.
  while (pos <= s.size()) {
    std::size_t plus = s.find('+', pos);
    std::string term = s.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
    bool dtos = false;
    if (term.size() > 6 && term.compare(0, 5, "DTOS(") == 0 && term.back() == ')') {
      // DTOS(BORN) is 10 long, so 10 - 6 = 4 characters from position 5 leave BORN.
      term = term.substr(5, term.size() - 6);
      dtos = true;
    }
    const Field* f = nullptr;
    for (const Field& x : fields)
      if (x.name == term) f = &x;
    if (!f) throw XbaseError("key expression names no field of the table: " + std::string(text));
    if (dtos ? f->type != 'D' : (f->type != 'C')) {
      throw XbaseError(dtos ? "DTOS() takes a date field: " + std::string(text)
                            : "key expression field is not a character field: " + std::string(text));
    }
    e.parts_.push_back({f->offset, static_cast<std::size_t>(f->width)});
    e.length_ += static_cast<std::size_t>(f->width);
    if (plus == std::string::npos) break;
    pos = plus + 1;
  }
  if (e.length_ > 240) throw XbaseError("key longer than 240 characters: " + std::string(text));
  return e;
}

Expr Expr::condition(std::string_view text) {
  Expr e;
  std::string s = squeeze(text);
  if (s.empty() || s == ".t.") e.cond_ = 0;
  else if (s == "deleted()") e.cond_ = 1;
  else if (s == ".not.deleted()" || s == "!deleted()") e.cond_ = 2;
  else throw XbaseError("condition not known: " + std::string(text));
  return e;
}

std::string Expr::eval_key(const std::uint8_t* record) const {
  std::string out;
  out.reserve(length_);
  // Blanks that pad a field stay in the key, so keys of one expression have equal length and
  // compare column by column.
  for (const Part& p : parts_) out.append(reinterpret_cast<const char*>(record + p.offset), p.width);
  return out;
}

bool Expr::eval_cond(const std::uint8_t* record) const {
  const bool deleted = record[0] == '*';
  return cond_ == 0 || (cond_ == 1 ? deleted : !deleted);
}

}  // namespace kovxbase

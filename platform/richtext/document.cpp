// The rich-text document: positions, editing and the word walk.
#include "richtext.h"

#include <algorithm>

namespace richtext {

// Keeps the text as paragraphs made of runs and maps linear positions onto them. A text byte
// counts one unit, a field one unit whatever its visible text, and a paragraph end one unit. An
// edit finds its place with Locate, cuts runs there with SplitRunAt so that it works on whole
// runs, and calls Normalize where equal neighbours may be left. At least one paragraph must exist,
// which Clear sets up and Delete keeps.
int TParagraph::Units() const {
  int n = 0;
  for (const TRun& r : Runs) n += r.Units();
  return n;
}

TRichDocument::TRichDocument() { Clear(); }

void TRichDocument::Clear() {
  paras_.assign(1, TParagraph{});
}

// The last paragraph's end is not counted: "ab" and "cd" give 3 + 3 - 1 = 5.
int TRichDocument::Length() const {
  int n = 0;
  for (const TParagraph& p : paras_) n += p.Units() + 1;
  return n - 1;
}

// Clamps to the document at both ends. A position on a paragraph end belongs to the paragraph it
// closes: with "ab" and "cd", 2 is paragraph 0 offset 2, and 3 is paragraph 1 offset 0.
void TRichDocument::Locate(int pos, int& para, int& offset) const {
  if (pos < 0) pos = 0;
  for (size_t i = 0; i < paras_.size(); ++i) {
    int u = paras_[i].Units();
    if (pos <= u || i + 1 == paras_.size()) {
      para = static_cast<int>(i);
      offset = std::min(pos, u);
      return;
    }
    pos -= u + 1;
  }
}

int TRichDocument::PositionOf(int para, int offset) const {
  int pos = 0;
  for (int i = 0; i < para && i < static_cast<int>(paras_.size()); ++i) pos += paras_[i].Units() + 1;
  return pos + offset;
}

std::string TRichDocument::Text(const std::string& separator) const {
  std::string out;
  for (size_t i = 0; i < paras_.size(); ++i) {
    if (i) out += separator;
    for (const TRun& r : paras_[i].Runs) out += r.Text;
  }
  return out;
}

// Returns the index of the run that begins at the offset, cutting one in two if needed, or
// Runs.size() at or past the end. With "abc" and "de", offset 4 leaves "abc", "d", "e" and returns
// 2. A field, one unit long, is never cut. The insertion may move the runs, so earlier references
// to them are void.
size_t TRichDocument::SplitRunAt(TParagraph& p, int offset) {
  size_t i = 0;
  for (; i < p.Runs.size(); ++i) {
    int u = p.Runs[i].Units();
    if (offset == 0) return i;
    if (offset < u) {
      TRun tail = p.Runs[i];
      tail.Text = p.Runs[i].Text.substr(static_cast<size_t>(offset));
      p.Runs[i].Text.resize(static_cast<size_t>(offset));
      p.Runs.insert(p.Runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return i + 1;
    }
    offset -= u;
  }
  return i;
}

// Finds the run of the unit after the position, so a paragraph end gives null.
const TRun* TRichDocument::RunAt(int pos, int* offsetInRun) const {
  int para = 0, off = 0;
  Locate(pos, para, off);
  for (const TRun& r : paras_[static_cast<size_t>(para)].Runs) {
    if (off < r.Units()) {
      if (offsetInRun) *offsetInRun = off;
      return &r;
    }
    off -= r.Units();
  }
  return nullptr;
}

// Takes the attributes of the unit before the position, or of the first run at a paragraph start.
// A field's colour is reset, so text typed after it does not inherit kFieldColor.
TCharAttr TRichDocument::AttrAt(int pos) const {
  int para = 0, off = 0;
  Locate(pos, para, off);
  const TParagraph& p = paras_[static_cast<size_t>(para)];
  auto plain = [](const TRun& r) {
    TCharAttr a = r.Attr;
    if (r.IsField) a.Color = 0;
    return a;
  };
  if (p.Runs.empty()) return p.EndAttr;
  if (off == 0) return plain(p.Runs.front());
  for (const TRun& r : p.Runs) {
    if (off <= r.Units()) return plain(r);
    off -= r.Units();
  }
  return plain(p.Runs.back());
}

int TRichDocument::InsertText(int pos, const std::string& text, const TCharAttr& attr) {
  if (text.empty()) return pos;
  int para = 0, off = 0;
  Locate(pos, para, off);
  TParagraph& p = paras_[static_cast<size_t>(para)];
  size_t at = SplitRunAt(p, off);
  TRun run;
  run.Attr = attr;
  run.Text = text;
  p.Runs.insert(p.Runs.begin() + static_cast<std::ptrdiff_t>(at), run);
  Normalize();
  return PositionOf(para, off + static_cast<int>(text.size()));
}

int TRichDocument::InsertField(int pos, const TTextField& field, const std::string& visible, const TCharAttr& attr) {
  int para = 0, off = 0;
  Locate(pos, para, off);
  TParagraph& p = paras_[static_cast<size_t>(para)];
  size_t at = SplitRunAt(p, off);
  TRun run;
  run.Attr = attr;
  run.Attr.Color = kFieldColor;
  run.Text = visible;
  run.IsField = true;
  run.Field = field;
  p.Runs.insert(p.Runs.begin() + static_cast<std::ptrdiff_t>(at), run);
  // Normalize is not needed: the field stands between the two halves of a cut run.
  return PositionOf(para, off + 1);
}

int TRichDocument::SplitParagraph(int pos, bool pageBreak) {
  int para = 0, off = 0;
  Locate(pos, para, off);
  TParagraph& p = paras_[static_cast<size_t>(para)];
  TCharAttr at = AttrAt(pos);
  size_t cut = SplitRunAt(p, off);
  TParagraph next;
  next.Attr = p.Attr;
  next.EndAttr = at;
  next.PageBreakBefore = pageBreak;
  next.Runs.assign(p.Runs.begin() + static_cast<std::ptrdiff_t>(cut), p.Runs.end());
  p.Runs.resize(cut);
  if (p.Runs.empty()) p.EndAttr = at;
  paras_.insert(paras_.begin() + para + 1, next);
  // The insertion above voids p, so the result is worked out from indices. Splitting "abcd" at 2
  // returns 3.
  return PositionOf(para + 1, 0);
}

void TRichDocument::Delete(int from, int to) {
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  to = std::min(to, Length());
  if (from >= to) return;
  int pa = 0, oa = 0, pb = 0, ob = 0;
  Locate(from, pa, oa);
  Locate(to, pb, ob);
  TParagraph& first = paras_[static_cast<size_t>(pa)];
  // AttrAt looks backwards, so from + 1 gives the attributes of the first deleted unit. They are
  // read before the cut, for a paragraph left empty.
  TCharAttr keep = AttrAt(from + 1);
  // Cut the last paragraph's head and the first paragraph's tail, then join.
  TParagraph& last = paras_[static_cast<size_t>(pb)];
  // The tail is copied before the first paragraph is cut, since both may be the same one: deleting
  // 2 to 4 of "abcdef" saves "ef", cuts to "ab" and joins "abef".
  size_t cutB = SplitRunAt(last, ob);
  std::vector<TRun> tail(last.Runs.begin() + static_cast<std::ptrdiff_t>(cutB), last.Runs.end());
  size_t cutA = SplitRunAt(first, oa);
  first.Runs.resize(cutA);
  first.Runs.insert(first.Runs.end(), tail.begin(), tail.end());
  if (first.Runs.empty()) first.EndAttr = keep;
  paras_.erase(paras_.begin() + pa + 1, paras_.begin() + pb + 1);
  Normalize();
}

void TRichDocument::ChangeAttr(int from, int to, const std::function<void(TCharAttr&)>& change) {
  if (from > to) std::swap(from, to);
  int pa = 0, oa = 0, pb = 0, ob = 0;
  Locate(from, pa, oa);
  Locate(to, pb, ob);
  for (int i = pa; i <= pb; ++i) {
    TParagraph& p = paras_[static_cast<size_t>(i)];
    int a = i == pa ? oa : 0, b = i == pb ? ob : p.Units();
    size_t ra = SplitRunAt(p, a);
    // Cutting at b second leaves ra valid, as b is not below a and new runs go in behind it. For 2
    // to 4 of "abcdef", ra is 1 and rb is 2.
    size_t rb = SplitRunAt(p, b);
    for (size_t k = ra; k < rb; ++k) change(p.Runs[k].Attr);
    // An empty paragraph or an empty selection has no run to change, so EndAttr carries the
    // change.
    if (p.Runs.empty() || (from == to)) change(p.EndAttr);
  }
  Normalize();
}

void TRichDocument::ChangeParaAttr(int from, int to, const std::function<void(TParaAttr&)>& change) {
  if (from > to) std::swap(from, to);
  int pa = 0, oa = 0, pb = 0, ob = 0;
  Locate(from, pa, oa);
  Locate(to, pb, ob);
  for (int i = pa; i <= pb; ++i) change(paras_[static_cast<size_t>(i)].Attr);
}

void TRichDocument::ForEachField(const std::function<void(TRun&)>& fn) {
  for (TParagraph& p : paras_)
    for (TRun& r : p.Runs)
      if (r.IsField) fn(r);
}

void TRichDocument::Normalize() {
  for (TParagraph& p : paras_) {
    std::vector<TRun> out;
    for (TRun& r : p.Runs) {
      if (!r.IsField && r.Text.empty()) continue;
      if (!out.empty() && !r.IsField && !out.back().IsField && out.back().Attr == r.Attr)
        out.back().Text += r.Text;
      else
        out.push_back(std::move(r));
    }
    // When every run was empty, none has been moved from, so the first still holds the attributes
    // to keep.
    if (out.empty() && !p.Runs.empty()) p.EndAttr = p.Runs.front().Attr;
    p.Runs = std::move(out);
  }
}

namespace {

bool IsLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// The document's units as characters: a field is 0 (never part of a word),
// a paragraph end '\n'.
std::string UnitChars(const TRichDocument& doc) {
  std::string s;
  const auto& paras = doc.Paragraphs();
  for (size_t i = 0; i < paras.size(); ++i) {
    if (i) s += '\n';
    // Exactly one byte per unit keeps string indices equal to document positions, so NextWord can
    // return its indices unconverted.
    for (const TRun& r : paras[i].Runs) s += r.IsField ? std::string(1, '\0') : r.Text;
  }
  return s;
}

}  // namespace

// A found word always ends beyond pos, so passing the last end back in walks the document. An
// apostrophe joins only if a letter follows: "don't" is one word, while "dogs' " gives "dogs".
bool NextWord(const TRichDocument& doc, int pos, int& start, int& end, std::string& word) {
  std::string s = UnitChars(doc);
  size_t i = static_cast<size_t>(std::max(pos, 0));
  // A position inside a word starts at the word's end.
  while (i > 0 && i < s.size() && IsLetter(static_cast<unsigned char>(s[i - 1])) &&
         IsLetter(static_cast<unsigned char>(s[i])))
    ++i;
  while (i < s.size() && !IsLetter(static_cast<unsigned char>(s[i]))) ++i;
  if (i >= s.size()) return false;
  size_t j = i;
  while (j < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[j]);
    if (IsLetter(c)) {
      ++j;
    } else if ((c == '\'' || c == 0x92) && j + 1 < s.size() && IsLetter(static_cast<unsigned char>(s[j + 1]))) {
      ++j;
    } else {
      break;
    }
  }
  start = static_cast<int>(i);
  end = static_cast<int>(j);
  word = s.substr(i, j - i);
  return true;
}

int ReplaceText(TRichDocument& doc, int from, int to, const std::string& text) {
  // Read before the deletion, so the new text looks like the first unit replaced. from must be the
  // lower end: Delete swaps the two, but the insertion uses from as given.
  TCharAttr attr = doc.AttrAt(from + 1);
  doc.Delete(from, to);
  return doc.InsertText(from, text, attr);
}

}  // namespace richtext

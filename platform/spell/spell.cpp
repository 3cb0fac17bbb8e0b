// Spelling over libhunspell.
#include "spell.h"

#include <hunspell.h>

#include <fstream>
#include <sys/stat.h>

namespace spell {

namespace {

// Unicode code points of the bytes 0x80 to 0x9F, indexed by byte - 0x80; 0 marks a byte the page
// leaves undefined. Outside this range a byte equals its code point, so no table is needed.
constexpr unsigned short kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool Exists(const std::string& f) {
  struct stat st;
  return stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    unsigned u = c;
    // The euro byte 0x80 reads kHigh[0] = 0x20AC and takes the three-byte branch below: E2 82 AC.
    // An undefined byte such as 0x81 becomes '?'.
    if (c >= 0x80 && c < 0xA0) u = kHigh[c - 0x80] ? kHigh[c - 0x80] : '?';
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned u;
    // The lead byte gives the length. A stray continuation byte or an invalid lead counts as one
    // byte and comes out as '?'.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (len == 1) {
      u = c < 0x80 ? c : '?';
    } else {
      u = c & (0x7F >> len);
      // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9. Bytes missing at the string's end count as zero bits,
      // so nothing is read past it.
      for (int k = 1; k < len; ++k) u = (u << 6) | (i + static_cast<size_t>(k) < s.size() ? s[i + static_cast<size_t>(k)] & 0x3F : 0);
    }
    i += static_cast<size_t>(len);
    int b = -1;
    // U+0000 is settled here, so the zeros in kHigh can't match it in the search below. U+0080 to
    // U+009F are left to that search and end as '?'.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) b = static_cast<int>(u);
    for (int k = 0; k < 32 && b < 0; ++k)
      if (kHigh[k] == u) b = 0x80 + k;
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

TSpeller::~TSpeller() { Close(); }

// Forgets the user's list too, so Add returns false afterwards until OpenUser is called again.
void TSpeller::Close() {
  if (handle_) Hunspell_destroy(handle_);
  handle_ = nullptr;
  userFile_.clear();
}

// Closes what was open first, even if the new dictionary then fails to open. OpenUser has to come
// after this call, or its words and file name are lost.
bool TSpeller::OpenMain(const std::string& nameFile, const std::string& fallback) {
  Close();
  std::string name;
  std::ifstream f(nameFile);
  if (f) std::getline(f, name);
  name = Trim(name);
  if (name.empty()) name = fallback;
  std::vector<std::string> bases;
  if (name.find('/') != std::string::npos) {
    bases.push_back(name);
  } else {
    for (const char* dir : {"/usr/share/hunspell/", "/usr/share/myspell/", "/usr/share/myspell/dicts/"})
      bases.push_back(dir + name);
  }
  for (const std::string& b : bases) {
    // The first folder holding both files of the pair wins; half a pair is passed over.
    if (!Exists(b + ".aff") || !Exists(b + ".dic")) continue;
    handle_ = Hunspell_create((b + ".aff").c_str(), (b + ".dic").c_str());
    if (!handle_) continue;
    const char* enc = Hunspell_get_dic_encoding(handle_);
    std::string e = enc ? enc : "";
    utf8_ = e == "UTF-8" || e == "utf-8" || e == "UTF8";
    dicPath_ = b;
    return true;
  }
  return false;
}

// Loads the words into the open dictionary's memory only. Without a dictionary the file name is
// just remembered for Add. On failure the earlier user file stays in use.
int TSpeller::OpenUser(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::ofstream make(file, std::ios::binary);
    if (!make) return -1;
  } else if (handle_) {
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (!line.empty()) Hunspell_add(handle_, ToDic(line).c_str());
    }
  }
  userFile_ = file;
  return 0;
}

std::string TSpeller::ToDic(const std::string& w) const { return utf8_ ? Cp1252ToUtf8(w) : w; }
std::string TSpeller::FromDic(const std::string& w) const { return utf8_ ? Utf8ToCp1252(w) : w; }

bool TSpeller::Check(const std::string& word) {
  // With no dictionary each word passes, so callers mark nothing as wrong.
  if (!handle_) return true;
  return Hunspell_spell(handle_, ToDic(word).c_str()) != 0;
}

std::vector<std::string> TSpeller::Suggest(const std::string& word, size_t max) {
  std::vector<std::string> out;
  if (!handle_) return out;
  char** list = nullptr;
  int n = Hunspell_suggest(handle_, &list, ToDic(word).c_str());
  for (int i = 0; i < n && out.size() < max; ++i) out.push_back(FromDic(list[i]));
  // The library owns the list and needs its full count n back, even when max cut the copying
  // short.
  if (list) Hunspell_free_list(handle_, &list, n);
  return out;
}

bool TSpeller::Add(const std::string& word) {
  std::string w = Trim(word);
  // A line break inside the word would make two entries in the list, which holds one word a line.
  if (w.empty() || w.find('\n') != std::string::npos) return false;
  // The word is accepted in the open dictionary even when there is no user file and the answer is
  // false.
  if (handle_) Hunspell_add(handle_, ToDic(w).c_str());
  if (userFile_.empty()) return false;
  std::ofstream out(userFile_, std::ios::binary | std::ios::app);
  out << w << "\n";
  return static_cast<bool>(out);
}

}  // namespace spell

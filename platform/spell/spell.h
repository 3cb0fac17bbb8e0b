// Spelling: a main dictionary (a Hunspell dictionary named by a small file)
// and the user's own word list. Words come and go in code page 1252 and are
// passed to the dictionary in its own encoding.
#pragma once

#include <string>
#include <vector>

struct Hunhandle;

namespace spell {

class TSpeller {
 public:
  TSpeller() = default;
  ~TSpeller();
  TSpeller(const TSpeller&) = delete;
  TSpeller& operator=(const TSpeller&) = delete;

  // The file's first line names the dictionary: a bare name (for example
  // "en_US") is looked up in the system's dictionary folders, a name with a
  // slash is the path of the .aff/.dic pair without extension. A missing or
  // empty file names `fallback`. False when no dictionary could be opened.
  bool OpenMain(const std::string& nameFile, const std::string& fallback = "en_US");
  // Opens the user's word list, making it empty when it is missing: 0 on
  // success, -1 when it can be neither read nor made.
  int OpenUser(const std::string& file);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& DictionaryPath() const { return dicPath_; }

  bool Check(const std::string& word);
  std::vector<std::string> Suggest(const std::string& word, size_t max = 10);
  // Accepts the word from now on and appends it to the user's list.
  bool Add(const std::string& word);

 private:
  std::string ToDic(const std::string& w) const;
  std::string FromDic(const std::string& w) const;
  Hunhandle* handle_ = nullptr;
  bool utf8_ = false;
  std::string dicPath_, userFile_;
};

// Code page 1252 to UTF-8 and back ('?' for what the page lacks).
std::string Cp1252ToUtf8(const std::string& s);
std::string Utf8ToCp1252(const std::string& s);

}  // namespace spell

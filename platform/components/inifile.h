// TIniFile: a settings file read and written with the platform's
// private-profile rules. A key that is missing or cannot be read as the
// asked type yields the default; numbers are written in decimal, Booleans
// as 1 and 0 (any non-zero number reads as true).
#pragma once

#include <string>

class TIniFile {
 public:
  explicit TIniFile(std::string file_name) : file_(std::move(file_name)) {}
  const std::string& FileName() const { return file_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void EraseSection(const std::string& section);

 private:
  std::string file_;
};

/*
 * Reads and writes settings through the platform's private-profile calls, naming the file anew on
 * each call and keeping no values in memory. Integers and Booleans pass through the string
 * methods, so the text in the file is their only form.
 */
#include "inifile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "win32.h"

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  std::vector<char> buf(2048);
  DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                    static_cast<DWORD>(buf.size()), file_.c_str());
  // The count returned leaves out the terminator; a value longer than 2047 characters arrives cut
  // to that length.
  return std::string(buf.data(), n);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const std::string s = ReadString(section, key, "");
  // The empty default makes a missing key and an empty value look alike, and both give def.
  if (s.empty()) return def;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // The whole text must be a number, blanks aside: "12 " gives 12, "12x" gives def.
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) return def;
  return static_cast<int>(v);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file_.c_str());
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section) {
  // A null key removes the section with all its keys.
  WritePrivateProfileString(section.c_str(), nullptr, nullptr, file_.c_str());
}

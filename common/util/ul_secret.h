// The one rule of the suite's libraries for values kept out of traces: a
// key whose name contains PASSWORD in any case, numbered or not
// (BBSPASSWORD2, PASSWORD_OLD, VFWDPASSWORD).
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

namespace kovul {

inline bool secret_key(std::string_view key) {
  constexpr std::string_view word = "PASSWORD";
  for (std::size_t i = 0; i + word.size() <= key.size(); ++i) {
    std::size_t j = 0;
    while (j < word.size() && std::toupper(static_cast<unsigned char>(key[i + j])) == word[j]) ++j;
    if (j == word.size()) return true;
  }
  return false;
}

}  // namespace kovul

// IsCharAlpha over code page 1252: every byte value against the letters the
// code page defines.
#include "win32.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(IsCharAlpha, EveryByteOfCodePage1252) {
  std::set<int> letters;
  for (int c = 'A'; c <= 'Z'; c++) letters.insert(c);
  for (int c = 'a'; c <= 'z'; c++) letters.insert(c);
  for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA}) letters.insert(c);
  // 0xD7 and 0xF7 are the multiplication and division signs, set among the accented letters.
  for (int c = 0xC0; c <= 0xFF; c++)
    if (c != 0xD7 && c != 0xF7) letters.insert(c);
  // Where char is signed, bytes from 0x80 up reach IsCharAlpha as negative values.
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(IsCharAlpha(static_cast<CHAR>(c)) != 0, letters.count(c) == 1) << "byte " << c;
}

TEST(IsCharAlpha, DigitsBlanksAndSignsAreNotLetters) {
  // The last four characters border A-Z and a-z, so a range one too wide fails here.
  for (char c : std::string("0123456789 -+#*,.|\t@[`{")) EXPECT_FALSE(IsCharAlpha(c)) << c;
}

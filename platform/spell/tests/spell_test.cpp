// Spelling: the walk's verdicts equal the hunspell program's, the user's
// list is made when missing and keeps added words, words pass in code page
// 1252, and no dictionary leaves checking off.
#include "spell.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace spell;

namespace {

// The words the hunspell program rejects, in text order: -l prints only the misspelled ones, one a
// line. Empty when the program can't be started.
std::vector<std::string> Hunspell(const std::string& dir, const std::string& text) {
  std::string in = dir + "/in.txt";
  kovtest::write_file(in, text);
  std::vector<std::string> out;
  FILE* p = popen(("hunspell -d en_US -l < " + in + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) {
    std::string w(buf);
    while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
    out.push_back(w);
  }
  pclose(p);
  return out;
}

}  // namespace

TEST(Spell, VerdictsEqualTheHunspellProgram) {
  if (std::system("command -v hunspell >/dev/null 2>&1") != 0) GTEST_SKIP() << "hunspell is not installed";
  kovtest::TempDir dir("spell");
  TSpeller s;
  ASSERT_TRUE(s.OpenMain(dir.path() + "/plk.dct"));  // missing: en_US
  // No punctuation here: the loop below splits at blanks only, so both sides must see the same
  // words.
  std::string text = "The qick brown foxx jumped over teh lazy dog while Zorblat watched recieve it";
  std::vector<std::string> ours;
  std::istringstream is(text);
  for (std::string w; is >> w;)
    if (!s.Check(w)) ours.push_back(w);
  EXPECT_EQ(ours, Hunspell(dir.path(), text + "\n"));
  // Two empty lists would be equal as well; this makes sure that something was really rejected.
  EXPECT_FALSE(ours.empty());
  std::vector<std::string> sug = s.Suggest("teh");
  EXPECT_NE(std::find(sug.begin(), sug.end(), "the"), sug.end());
}

TEST(Spell, UserListIsMadeAndKeepsAddedWords) {
  kovtest::TempDir dir("spell");
  std::string user = dir.path() + "/plku.dct";
  {
    // This speller is gone before the second one opens, so the word can reach that one only
    // through the file.
    TSpeller s;
    ASSERT_TRUE(s.OpenMain(dir.path() + "/plk.dct"));
    EXPECT_EQ(s.OpenUser(user), 0);
    EXPECT_EQ(kovtest::slurp(user), "");
    // Unknown before Add, so the acceptance below is Add's doing.
    EXPECT_FALSE(s.Check("Zorblat"));
    EXPECT_TRUE(s.Add("Zorblat"));
    EXPECT_TRUE(s.Check("Zorblat"));
  }
  TSpeller again;
  ASSERT_TRUE(again.OpenMain(dir.path() + "/plk.dct"));
  EXPECT_EQ(again.OpenUser(user), 0);
  EXPECT_TRUE(again.Check("Zorblat"));
  // With its folder missing the file can be neither read nor created.
  EXPECT_EQ(again.OpenUser(dir.path() + "/no/such/folder/plku.dct"), -1);
}

TEST(Spell, WordsPassInCodePage1252) {
  kovtest::TempDir dir("spell");
  // A small UTF-8 dictionary of our own, named by its path.
  kovtest::write_file(dir.path() + "/mini.aff", "SET UTF-8\nTRY ea\xc3\xa9\n");
  // The first line is the word count that a .dic file starts with.
  kovtest::write_file(dir.path() + "/mini.dic", "3\ncaf\xc3\xa9\nna\xc3\xafve\nprice\n");
  // The slash in the name makes OpenMain take it as a path instead of searching the system's
  // folders.
  kovtest::write_file(dir.path() + "/plk.dct", dir.path() + "/mini\n");
  TSpeller s;
  ASSERT_TRUE(s.OpenMain(dir.path() + "/plk.dct"));
  // Byte E9 must reach the dictionary as C3 A9 to match its entry.
  EXPECT_TRUE(s.Check("caf\xe9"));  // in code page 1252
  EXPECT_TRUE(s.Check("na\xefve"));
  EXPECT_FALSE(s.Check("cafe"));
  std::vector<std::string> sug = s.Suggest("cafe");
  // The suggestion has to come back converted, as the single byte E9.
  EXPECT_NE(std::find(sug.begin(), sug.end(), "caf\xe9"), sug.end());
  ASSERT_EQ(s.OpenUser(dir.path() + "/plku.dct"), 0);
  // 0x80 is the euro sign, one of the bytes that go through the kHigh table.
  EXPECT_TRUE(s.Add("\x80uro"));
  EXPECT_TRUE(s.Check("\x80uro"));
  // The list on disk keeps code page 1252, although this dictionary is UTF-8.
  EXPECT_EQ(kovtest::slurp(dir.path() + "/plku.dct"), "\x80uro\n");
  EXPECT_EQ(Cp1252ToUtf8("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
  // E4 B8 80 is one character the page lacks, so its three bytes give a single '?'.
  EXPECT_EQ(Utf8ToCp1252("caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\x80"), "caf\xe9 \x80 ?");
}

TEST(Spell, NoDictionaryLeavesCheckingOff) {
  kovtest::TempDir dir("spell");
  // A name that is given but not found doesn't lead to the fallback; only a missing or empty one
  // does.
  kovtest::write_file(dir.path() + "/plk.dct", "xx_NOWHERE\n");
  TSpeller s;
  EXPECT_FALSE(s.OpenMain(dir.path() + "/plk.dct"));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_TRUE(s.Check("anythingx"));
  EXPECT_TRUE(s.Suggest("anythingx").empty());
  // A path names the pair without extension.
  kovtest::write_file(dir.path() + "/plk.dct", "/usr/share/hunspell/en_US\n");
  // The same object can be opened again after a failed try.
  EXPECT_TRUE(s.OpenMain(dir.path() + "/plk.dct"));
  EXPECT_EQ(s.DictionaryPath(), "/usr/share/hunspell/en_US");
}

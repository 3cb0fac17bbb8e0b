// Prompt paths by kind and number, and the read-backs, the yes/no question
// and the spoken date and time, on a scripted line.
#include "vm_line.h"

#include <algorithm>

namespace {

using vmtest::CallTest;

struct PathCase {
  SHORT n;
  SHORT kind;
  SHORT wave;
  const char* path;  // after C:\ORMENTEL\Script1\ ; null: 13001
};

const PathCase kPaths[] = {
    {25, VP_KNUMBER, 0, "NUMBER11.VOX"},  {3, VP_KNUMBERTEXT, 0, "NUMBER3.TXT"},  {10, VP_KNUMBER, 1, "NUMBER10.WAV"},
    {-1, VP_KNUMBER, 0, nullptr},         {1200, VP_KGREET, 0, "GREET999.VOX"}, {5, VP_KGREETTEXT, 0, "GREET5.TXT"},
    {4, VP_KFODTEXT, 0, "FOD4.TXT"},      {1000, VP_KFOD, 0, "FOD999.VOX"},     {-2, VP_KFOD, 0, nullptr},
    {5, VP_KDAYTEXT, 0, "DAY5.TXT"},      {0, VP_KDAY, 0, nullptr},             {32, VP_KDAY, 0, nullptr},
    {31, VP_KDAY, 0, "DAY31.VOX"},        {59, VP_KDIGIT, 0, "DIGIT59.VOX"},    {60, VP_KDIGIT, 0, nullptr},
    {0, VP_KTIME, 0, "TIME0.VOX"},        {60, VP_KTIMETEXT, 0, nullptr},       {103, VP_KPROMPT, 0, "FBNUMC.VOX"},
    {-1, VP_KPROMPT, 0, nullptr},         {14, VP_KPROMPT, 0, "MAINMENU.VOX"},  {58, VP_KPROMPTTEXT, 0, "GREETSA.TXT"},
    {61, VP_KPROMPT, 0, ".VOX"},          {62, VP_KPROMPT, 0, nullptr},         {110, VP_KPROMPT, 0, "MULTIPLE.VOX"},
    {111, VP_KPROMPT, 0, nullptr},        {1, 2, 0, nullptr},                   {1, 17, 0, nullptr},
};

TEST_F(CallTest, PromptPaths) {
  for (const PathCase& c : kPaths) {
    OM_global.WAVESUPPORT = c.wave;
    char path[VP_PROMPTPATHLEN] = "x";
    ULERROR rc = VP_getvoicename(ctx, path, c.n, c.kind);
    if (!c.path) {
      EXPECT_EQ(rc, ULERR_OPTION) << c.n << " " << c.kind;
      continue;
    }
    EXPECT_EQ(rc, 0) << c.n << " " << c.kind;
    EXPECT_EQ(std::string(path), std::string("C:\\ORMENTEL\\Script1\\") + c.path);
  }
  // The script folder follows the call's current script.
  OM_global.WAVESUPPORT = 0;
  OM_global.curscript = 3;
  char path[VP_PROMPTPATHLEN];
  ASSERT_EQ(VP_getvoicename(ctx, path, 27, VP_KPROMPT), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\Script3\\EXIT.VOX");
}

TEST_F(CallTest, PromptTexts) {
  Prompt("EXIT", "Goodbye now");
  char text[VP_PROMPTTEXTLEN] = "old";
  ASSERT_EQ(VP_getvoicetext(ctx, VP_PEXIT, text), 0);
  EXPECT_STREQ(text, "Goodbye now");
  // A missing side file: an empty text for a table prompt, an error for a number.
  ASSERT_EQ(VP_getvoicetext(ctx, VP_PINVALID, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_NE(VP_getnumbertext(ctx, 4, text), 0);
  // The status line shows the text while the prompt plays.
  Say({""});
  ASSERT_EQ(VP_goodbye(ctx), 0);
  EXPECT_EQ(line.played, std::vector<std::string>{"EXIT"});
}

struct TimeCase {
  SHORT month, day, hour, minute;
  std::vector<std::string> said;
};

TEST_F(CallTest, SpeakTime) {
  const TimeCase cases[] = {
      {3, 14, 13, 5, {"MONTH3", "DAY14", "TIMESIL", "TIME1", "TIMEOH", "TIME5", "TIMEPM"}},
      {1, 1, 0, 0, {"MONTH1", "DAY1", "TIMESIL", "TIME12", "TIMEAM"}},
      {12, 31, 12, 30, {"MONTH12", "DAY31", "TIMESIL", "TIME12", "TIME30", "TIMEPM"}},
      {7, 9, 9, 10, {"MONTH7", "DAY9", "TIMESIL", "TIME9", "TIME10", "TIMEAM"}},
      {7, 9, 23, 59, {"MONTH7", "DAY9", "TIMESIL", "TIME11", "TIME59", "TIMEPM"}},
  };
  for (const TimeCase& c : cases) {
    line.played.clear();
    TMSTRUCT t{2026, c.month, c.day, c.hour, c.minute, 42};
    char keys[VP_PROMPTTEXTLEN];
    Say({""});
    ASSERT_EQ(VP_speaktime(ctx, &t, 0, keys), 0);
    EXPECT_EQ(line.played, c.said) << c.hour << ":" << c.minute;
  }
  TMSTRUCT bad{2026, 13, 1, 0, 0, 0};
  char keys[VP_PROMPTTEXTLEN];
  EXPECT_EQ(VP_speaktime(ctx, &bad, 0, keys), ULERR_OPTION);
}

TEST_F(CallTest, SpeakClockSaysTheCurrentTime) {
  // The virtual clock stands at 5 January, 9:00.
  Say({""});
  EXPECT_EQ(VP_speakclock(ctx), 0);
  EXPECT_EQ(line.played, (std::vector<std::string>{"MONTH1", "DAY5", "TIMESIL", "TIME9", "TIMEAM"}));
  // A hang-up and an error while it is said end the menu.
  Say({"b"});
  EXPECT_EQ(VP_speakclock(ctx), VPR_HUNGUP);
  Say({"!8111"});
  EXPECT_EQ(VP_speakclock(ctx), 8111);
  Say({"*"});
  EXPECT_EQ(VP_speakfixedtime(ctx), VPR_MAINMENU);
}

TEST_F(CallTest, ReadBacks) {
  // Digits after a prompt: non-digits refuse after the prompt, none gives 900.
  Say({""});
  EXPECT_EQ(VP_speakdigits(ctx, "12a", "C:\\ORMENTEL\\SCRIPT1\\SDTMFC1"), ULERR_SYSTEM);
  EXPECT_EQ(line.played, std::vector<std::string>{"SDTMFC1"});
  Say({""});
  EXPECT_EQ(VP_speakdigits(ctx, "", "C:\\ORMENTEL\\SCRIPT1\\SDTMFC1"), 900);
  line.played.clear();
  Say({"", ""});
  EXPECT_EQ(VP_speakdigits(ctx, "407", "C:\\ORMENTEL\\SCRIPT1\\SDTMFC1"), 0);
  EXPECT_EQ(line.played, (std::vector<std::string>{"SDTMFC1", "DIGIT4", "DIGIT0", "DIGIT7"}));
  // The caller's number: YOURNUM, then the digits only.
  line.played.clear();
  Say({"", ""});
  EXPECT_EQ(VP_saynumber(ctx, "55-12"), 0);
  EXPECT_EQ(line.played, (std::vector<std::string>{"YOURNUM", "DIGIT5", "DIGIT5", "DIGIT1", "DIGIT2"}));
  Say({"*"});
  EXPECT_EQ(VP_saynumber(ctx, "1"), VPR_MAINMENU);
}

struct YesNoCase {
  std::vector<const char*> keys;
  ULERROR rc;
  SHORT yes;
  int invalid;
};

TEST_F(CallTest, AskYesNo) {
  const YesNoCase cases[] = {
      {{"1"}, 0, 1, 0},           {{"2"}, 0, 0, 0},          {{"3", "", "2"}, 0, 0, 1},
      {{""}, VPR_NOINPUT, 1, 0},  {{"*"}, VPR_MAINMENU, 1, 0}, {{"b"}, VPR_HUNGUP, 1, 0},
      {{"5", "", "6", "", "7", "", "8"}, VPR_TOOMANY, 1, 3},
  };
  for (const YesNoCase& c : cases) {
    line.played.clear();
    line.answers.clear();
    for (const char* k : c.keys) line.answers.push_back(k);
    SHORT yes = -1;
    EXPECT_EQ(VP_askyesno(ctx, VP_PFBNUMC, &yes), c.rc) << c.keys.front();
    EXPECT_EQ(yes, c.yes) << c.keys.front();
    EXPECT_EQ(line.count("INVALID"), c.invalid) << c.keys.front();
  }
}

TEST_F(CallTest, DigitEntriesForTheTransactionLog) {
  Ini("[SAVEDTMF]\r\nMAXDIGITS1=4\r\nMINDIGITS1=1\r\nMAXDIGITS2=-1\r\n");
  OM_global.TRACESAVE = 1;
  // The entry, its read-back, "no", the entry again, "yes".
  Say({"12", "", "", "2", "34", "", "", "1"});
  EXPECT_EQ(VP_savedtmf(ctx), VPR_LASTOP);
  EXPECT_EQ(line.count("SDTMF1"), 2);
  std::string log = root.read("c/ORMENTEL/DATA/OMTWR.TRC");
  // One record: the confirmed entry.
  EXPECT_NE(log.find("34"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  // A first entry below 0: no entries, 900.
  Ini("[SAVEDTMF]\r\nMAXDIGITS1=-1\r\n");
  EXPECT_EQ(VP_savedtmf(ctx), 900);
}

}  // namespace

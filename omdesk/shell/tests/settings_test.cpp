// The settings record against the golden program INI file: presets, every
// reading rule, COUNTRY.INI, and the save at the end read back with crudini.
#include "omsettings.h"

#include "shell_install.h"
#include "kovvq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using kovtest::slurp;
using kovtest::write_file;

// The keys and values as crudini, a reader we did not write, sees them: one
// run for the whole file, as each run starts a Python (about 0.1 s of a core,
// seconds on a loaded machine).
class Crudini {
 public:
  // Reads the file once, at construction, so an object made before a save does not see what the
  // save wrote. If the command cannot be started, read_ stays false and get() answers with its
  // marker.
  explicit Crudini(const fs::path& file) {
    std::string cmd = "crudini --get --format=lines '" + file.string() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return;
    // "[ section ] key = value"
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // For "[ VOICE ] SCRIPTFUNCTION = 19" close is 7, so the section is the 5 characters from
      // index 2 and the rest starts at index 10. There " =" is at 14, which gives the map key
      // "VOICE|SCRIPTFUNCTION" and the value "19". Lines of another shape are skipped.
      const std::size_t close = line.find(" ] ");
      if (line.rfind("[ ", 0) != 0 || close == std::string::npos) continue;
      std::string rest = line.substr(close + 3);
      const std::size_t eq = rest.find(" =");
      std::string value = eq == std::string::npos ? "" : rest.substr(eq + 2);
      // Just the separator's own blank goes, so blanks that belong to the value stay visible to
      // the test.
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      values_[line.substr(2, close - 2) + "|" + rest.substr(0, eq)] = value;
    }
    // Lines read before a failure do not count: unless the command exits with 0, get() refuses
    // them all.
    read_ = pclose(p) == 0;
  }
  // The two markers keep a failed run apart from an absent key, and both apart from an empty
  // value. A test that expects "<missing>" thus also proves that crudini ran.
  std::string get(const std::string& section, const std::string& key) const {
    if (!read_) return "<no crudini>";
    auto it = values_.find(section + "|" + key);
    return it == values_.end() ? "<missing>" : it->second;
  }

 private:
  bool read_ = false;
  std::map<std::string, std::string> values_;
};

class Settings : public ::testing::Test {
 protected:
  fs::path root, ini, country;
  HULINFO ctx = 0;
  std::string golden;

  void SetUp() override {
    // The test's name goes into the folder name beside the process id, so tests running at the
    // same time in separate processes do not share files.
    root = MakeShellInstall(std::string("omset.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "c/ORMENTEL/PROGRAM");
    std::string fixtures = std::string(std::getenv("KOV_SOURCE_DIR")) + "/testing/fixtures/omdesk/";
    golden = slurp(fixtures + "OMDESK.INI");
    ini = root / "c/ORMENTEL/DATA/OMDESK.INI";
    country = root / "c/ORMENTEL/DATA/COUNTRY.INI";
    write_file(ini, golden);
    write_file(country, slurp(fixtures + "COUNTRY.INI"));
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    // This global outlives a test and would carry over into the next one. A test that saves twice
    // and expects a question each time has to set it back to -1 itself.
    OM_saveanswer = -1;
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
  }
  void TearDown() override {
    // The settings are closed before the context they were opened with. This also runs after a
    // failed load or after a test has closed the settings itself, so OM_globalclose has to bear
    // both.
    OM_globalclose(ctx);
    UL_close(ctx);
    fs::remove_all(root);
  }
  // The golden file with one key set (added to the section when missing).
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string text = slurp(ini);
    // The leading line break and the "=" make the match a whole key, so TAPI does not hit a longer
    // name ending or starting with it. The section is not looked at here: the first line with this
    // key is changed, and the section matters just when the key is absent.
    std::size_t at = text.find("\r\n" + key + "=");
    if (at != std::string::npos) {
      // The search starts after the break in front of the key, or it would find that same break
      // again. With "WINDOWX=10" between two breaks and at = 0, end is 12 and the 10 characters
      // from index 2 are replaced, leaving both breaks in place.
      std::size_t end = text.find("\r\n", at + 2);
      text.replace(at + 2, end - at - 2, key + "=" + value);
    } else {
      std::size_t s = text.find("[" + section + "]\r\n");
      // The 4 stands for the two brackets and the line break, so for HARDWARE the key goes in 12
      // characters after the heading's start, as the section's first line.
      if (s == std::string::npos) text += "[" + section + "]\r\n" + key + "=" + value + "\r\n";
      else text.insert(s + section.size() + 4, key + "=" + value + "\r\n");
    }
    write_file(ini, text);
  }
  void Remove(const std::string& key) {
    std::string text = slurp(ini);
    std::size_t at = text.find("\r\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    text.erase(at + 2, text.find("\r\n", at + 2) - at);
    write_file(ini, text);
  }
};

TEST_F(Settings, GoldenFileLoads) {
  ASSERT_EQ(OM_globalopen(ctx), 0);
  const OMGLOBAL& g = *pOM_global;
  EXPECT_NE(g.langinst, 0u);
  EXPECT_EQ(g.COMPORT, 1);
  EXPECT_EQ(g.xferdone, -1);
  EXPECT_EQ(g.xfersend, 1);
  EXPECT_EQ(g.curscript, 1);
  EXPECT_EQ(g.edition, 1);
  EXPECT_EQ(g.writemode, 1);
  EXPECT_EQ(g.SAVEDEBUG, 1);
  EXPECT_EQ(OM_iconflag, 0);
  EXPECT_EQ(g.MAXFAXSENDRATE, 6);  // 9 in the file
  EXPECT_EQ(g.MAXFAXRECVRATE, 4);
  EXPECT_STREQ(g.INITSTRING, "AT&F");
  EXPECT_STREQ(g.FAXNUMBER, "+1 555 0100");
  EXPECT_STREQ(g.USERNAME, "Ormentel Desk");
  EXPECT_EQ(g.FAXBACKPASSWORD, 4321);
  EXPECT_EQ(g.WAVESAMPLINGRATE, 11025);
  EXPECT_STREQ(g.FAXFWDTONAME, "Requestor of Fax Information");
  const SHORT tabs[OM_LVTABS] = {46, 67, 120, 150, 46, 76, 104, 135, 45, 97, 134, 162};
  for (int i = 0; i < OM_LVTABS; ++i) EXPECT_EQ(g.LVTABS[i], tabs[i]) << i;
  EXPECT_EQ(g.DCBAUDRATE, 19200);  // no [DATACOMM]
  EXPECT_EQ(g.PAGERMETHOD, 1);
  EXPECT_EQ(g.CALLSCREENINGSUPPORT, 1);
  EXPECT_EQ(g.WAVESUPPORT, 0);
  EXPECT_EQ(g.WINDOWX, 10);
  EXPECT_EQ(g.WINDOWY, 20);
  EXPECT_EQ(g.VENDOR, 3);
  EXPECT_EQ(g.SCRIPTFUNCTION, 26);
  EXPECT_EQ(g.COUNTRYPARM[CM_PARMFREESPACE], 5);
  EXPECT_EQ(g.COUNTRYPARM[3], 0);  // "YYYY" is the missing-key marker
  EXPECT_EQ(g.COUNTRYPARM[CM_PARMRECORDLIMIT], 120);
  EXPECT_EQ(g.TIMESILENCE, 0);  // edition 2 only
}

// One key changed in the golden file and what the load makes of it.
TEST_F(Settings, ReadingRules) {
  // Each row names the field to look at by a pointer to member; with nullptr just the return code
  // is checked. The rows show limits (0 and -3 become 1, a window place of -5 or 99999 becomes 0)
  // and number reading: "  -7x" gives -7 and "many" gives 0.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    ULERROR rc;
    SHORT OMGLOBAL::*field;
    SHORT expect;
  } cases[] = {
      {"KOVFAX1", "MAXFAXSENDRATE", "0", 0, &OMGLOBAL::MAXFAXSENDRATE, 1},
      {"KOVFAX1", "MAXFAXSENDRATE", "-3", 0, &OMGLOBAL::MAXFAXSENDRATE, 1},
      {"KOVFAX1", "MAXFAXRECVRATE", "6", 0, &OMGLOBAL::MAXFAXRECVRATE, 6},
      {"GENERAL", "WINDOWX", "-5", 0, &OMGLOBAL::WINDOWX, 0},
      {"GENERAL", "WINDOWX", "99999", 0, &OMGLOBAL::WINDOWX, 0},
      {"GENERAL", "WINDOWY", "12", 0, &OMGLOBAL::WINDOWY, 12},
      {"KOVFAX1", "DIALRETRY", "2abc", 0, &OMGLOBAL::DIALRETRY, 2},
      {"KOVFAX1", "DIALRETRY", "many", 0, &OMGLOBAL::DIALRETRY, 0},
      {"KOVFAX1", "DIALRETRY", "  -7x", 0, &OMGLOBAL::DIALRETRY, -7},
      {"KOVFAX1", "DIALRETRY", "YYYY", OMERR_MISSINGPARM, nullptr, 0},
      {"HARDWARE", "VENDOR", "YYYY", OMERR_MISSINGPARM, nullptr, 0},
      {"GENERAL", "LVTABS", "1,2,3,", ULERR_SYSTEM, nullptr, 0},
      {"GENERAL", "LVTABS", "1,2,3,4,5,6,7,8,9,10,11,12,13,junk", 0, nullptr, 0},
      {"HARDWARE", "CALLSCREENINGSUPPORT", "0", 0, &OMGLOBAL::CALLSCREENINGSUPPORT, 0},
      {"HARDWARE", "WAVESUPPORT", "1", 0, &OMGLOBAL::WAVESUPPORT, 1},
      // With DISTINCTIVERING 0 the ring keys are not read.
      {"VOICE", "DRINGENABLE", "1", 0, &OMGLOBAL::DRINGENABLE, 0},
      {"HARDWARE", "TAPI", "0", 0, &OMGLOBAL::TAPIENABLE, 0},
  };
  // Every row starts again from the golden file, so a value that makes one load fail cannot spoil
  // the next.
  for (const Case& c : cases) {
    write_file(ini, golden);
    Set(c.section, c.key, c.value);
    EXPECT_EQ(OM_globalopen(ctx), c.rc) << c.key << "=" << c.value;
    if (c.field) {
      EXPECT_EQ(pOM_global->*(c.field), c.expect) << c.key << "=" << c.value;
    }
    OM_globalclose(ctx);
  }
  // Anything after the twelfth comma is ignored.
  write_file(ini, golden);
  // Twelve numbers fill LVTABS[0] to LVTABS[11], so the last holds 12 and the thirteenth is not
  // stored. Too short a list is an error instead, as the "1,2,3," row above shows.
  Set("GENERAL", "LVTABS", "1,2,3,4,5,6,7,8,9,10,11,12,13,junk");
  ASSERT_EQ(OM_globalopen(ctx), 0);
  EXPECT_EQ(OM_global.LVTABS[11], 12);
}

// Overlong texts are cut without failing the load: 13 characters become 9, 45 become 39 and 4
// become 3. The baud rate shows a different rule: a written 0 is kept, while a missing section
// gives 19200.
TEST_F(Settings, TextsAreCutToTheirFields) {
  Set("VOICE", "SEARCHPREFIX", "1234567890123");
  Set("GENERAL", "USERNAME", std::string(45, 'u'));
  Set("SPEAKERPHONE", "DETECTMASK", "tdbx");
  Set("DATACOMM", "DCBAUDRATE", "0");
  ASSERT_EQ(OM_globalopen(ctx), 0);
  EXPECT_STREQ(OM_global.SEARCHPREFIX, "123456789");
  EXPECT_EQ(std::string(OM_global.USERNAME), std::string(39, 'u'));
  EXPECT_STREQ(OM_global.DETECTMASK, "tdb");
  EXPECT_EQ(OM_global.DCBAUDRATE, 0);
}

// DISTINCTIVERING has to be 1 for the ring keys to count; the table above has DRINGENABLE=1 read
// as 0 without it. DRING2 is left unset here and loads as 0 between its two set neighbours.
TEST_F(Settings, DistinctiveRingAndTapiKeys) {
  Set("HARDWARE", "DISTINCTIVERING", "1");
  Set("VOICE", "DRINGENABLE", "1");
  Set("VOICE", "DRING1", "19");
  Set("VOICE", "DRING3", "7");
  Set("HARDWARE", "DRING2ONHIGH", "800");
  Set("HARDWARE", "TAPI", "1");
  Set("TAPI", "enable", "1");
  ASSERT_EQ(OM_globalopen(ctx), 0);
  EXPECT_EQ(OM_global.DRINGENABLE, 1);
  EXPECT_EQ(OM_global.DRING1, 19);
  EXPECT_EQ(OM_global.DRING2, 0);
  EXPECT_EQ(OM_global.DRING3, 7);
  EXPECT_EQ(OM_global.DRING2ONHIGH, 800);
  EXPECT_EQ(OM_global.TAPIENABLE, 1);
}

TEST_F(Settings, MissingFilesAndSections) {
  fs::remove(country);
  std::string text = golden;
  // Cuts from this heading to the end of the file, so sections after it would go too. PAGERMETHOD
  // then falls from the golden 1 to 0, and neither this nor the missing COUNTRY.INI makes the load
  // fail.
  text.erase(text.find("[MBDEFAULT]"));
  write_file(ini, text);
  ASSERT_EQ(OM_globalopen(ctx), 0);
  EXPECT_EQ(OM_global.PAGERMETHOD, 0);
  for (int i = 0; i < OM_COUNTRYPARMS; ++i) EXPECT_EQ(OM_global.COUNTRYPARM[i], 0);
  OM_globalclose(ctx);
  // Unlike COUNTRY.INI, the program INI is required, and its absence ends the load with
  // ULERR_SYSTEM.
  fs::remove(ini);
  EXPECT_EQ(OM_globalopen(ctx), ULERR_SYSTEM);
  // The start failed before the snapshot: the save writes nothing.
  EXPECT_EQ(OM_globalsave(ctx), 0);
  EXPECT_FALSE(fs::exists(ini));
}

// The save compares the values at the end with those loaded, so a field changed and put back
// counts as unchanged. Texts are compared without regard to case or outer blanks. The byte
// comparison with the golden text would also catch a rewrite of equal values.
TEST_F(Settings, NothingChangedWritesNothingAndAsksNothing) {
  ASSERT_EQ(OM_globalopen(ctx), 0);
  std::strcpy(OM_global.USERNAME, "  ORMENTEL desk ");  // case and blanks only
  OM_global.SCRIPT = 5;
  OM_global.SCRIPT = 1;                             // changed back
  OM_global.DEBUG = 3;                              // never saved
  OM_global.LVTABS[0] = 1;                          // never saved
  EXPECT_EQ(OM_globalsave(ctx), 0);
  EXPECT_EQ(slurp(ini), golden);
  EXPECT_TRUE(kovplat::ui_prompts().empty());
}

TEST_F(Settings, ChangedKeysAreWrittenAfterOneYes) {
  ASSERT_EQ(OM_globalopen(ctx), 0);
  OM_global.SCRIPTFUNCTION = 19;  // as a line timer changes it
  std::strcpy(OM_global.USERNAME, "Night Desk");
  OM_global.FAXBACKPASSWORD = 98765;
  OM_global.SENDRECVOPTION = 2;
  OM_global.WINDOWX = 33;
  OM_global.TIMESILENCE = 9;      // edition 2 only: never written
  OM_global.DRING1 = 4;           // DRINGENABLE 0: not written
  // The answer is queued first because the question comes up inside OM_globalsave. Five changed
  // keys are due for writing, yet one prompt covers them all.
  kovplat::ui_push_answer(IDYES);
  EXPECT_EQ(OM_globalsave(ctx), 0);
  EXPECT_EQ(kovplat::ui_prompts().size(), 1u);
  EXPECT_NE(kovplat::ui_prompts()[0].text.find("Ormentel Desk's settings"), std::string::npos);
  const Crudini saved(ini);
  EXPECT_EQ(saved.get("VOICE", "SCRIPTFUNCTION"), "19");
  EXPECT_EQ(saved.get("GENERAL", "USERNAME"), "Night Desk");
  EXPECT_EQ(saved.get("VOICE", "FAXBACKPASSWORD"), "98765");
  EXPECT_EQ(saved.get("KOVFAX1", "SENDRECVOPTION"), "2");
  EXPECT_EQ(saved.get("GENERAL", "WINDOWX"), "33");
  EXPECT_EQ(saved.get("KOVFAX1", "DIALRETRY"), "2");  // untouched keys stay
  // The values were changed in memory, so their absence from the file shows that the save applies
  // the same conditions as the load: edition for TIMESILENCE, DRINGENABLE for DRING1.
  EXPECT_EQ(saved.get("PBX", "TIMESILENCE"), "<missing>");
  EXPECT_EQ(saved.get("VOICE", "DRING1"), "<missing>");
}

TEST_F(Settings, NoWritesNothingAndLocalOutputOneKeepsBits) {
  ASSERT_EQ(OM_globalopen(ctx), 0);
  OM_global.SCRIPT = 2;
  OM_global.ANSWERRING = 4;
  // A No is a normal outcome: the save still returns 0, and the file stays as it was byte for
  // byte.
  kovplat::ui_push_answer(IDNO);
  EXPECT_EQ(OM_globalsave(ctx), 0);
  EXPECT_EQ(kovplat::ui_prompts().size(), 1u);
  EXPECT_EQ(slurp(ini), golden);
  OM_globalclose(ctx);

  OM_saveanswer = -1;
  Set("VOICE", "LOCALOUTPUT", "1");
  ASSERT_EQ(OM_globalopen(ctx), 0);
  // With LOCALOUTPUT at 1 the changed 8 is not written and the file keeps 4. MICVOLUME is changed
  // in the same save to show that the rest still goes out.
  OM_global.LOCALBITSPERSAMPLE = 8;
  OM_global.MICVOLUME = 7;
  kovplat::ui_push_answer(IDYES);
  EXPECT_EQ(OM_globalsave(ctx), 0);
  const Crudini saved(ini);
  EXPECT_EQ(saved.get("VOICE", "LOCALBITSPERSAMPLE"), "4");
  EXPECT_EQ(saved.get("SPEAKERPHONE", "MICVOLUME"), "7");
}

// A failed write is reported, and the other keys are still written.
TEST_F(Settings, WriteFailureIsReported) {
  // Permission bits do not hold back root, so the save would succeed and the test would fail for
  // no reason in the code.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(OM_globalopen(ctx), 0);
  OM_global.SCRIPT = 2;
  // Without write permission on the folder no entry can be created, renamed or removed in it,
  // though an existing file could still be written in place. The expected failure therefore
  // depends on the save needing a new entry beside the INI.
  fs::permissions(ini.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  kovplat::ui_push_answer(IDYES);
  EXPECT_NE(OM_globalsave(ctx), 0);
  // Has to run before TearDown, which could not delete the folder's files otherwise. The check
  // above is an EXPECT for that reason: an ASSERT would return past this line.
  fs::permissions(ini.parent_path(), fs::perms::owner_all);
}

// The fax-back password never reaches the trace, even at the highest level.
TEST_F(Settings, PasswordStaysOutOfTheTrace) {
  // Tracing is turned on before the queue library and the settings are opened, so that the load
  // itself is traced.
  SHORT on = 1, level = 3;
  UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
  UL_setparm(ctx, ULPARM_DEBUGLEVEL, &level);
  Set("KOVFAX1", "DEBUG", "3");
  Set("VOICE", "FAXBACKPASSWORD", "271828");
  ASSERT_EQ(FQ_open(ctx), 0);  // the queue library's front end traces at the context's level
  ASSERT_EQ(OM_globalopen(ctx), 0);
  FQ_close(ctx);
  // Shows that the password was really read, so its absence from the trace is not due to a load
  // that skipped it.
  EXPECT_EQ(OM_global.FAXBACKPASSWORD, 271828);
  char trace[UL_PATHSIZE] = {};
  UL_getparm(ctx, ULPARM_DEBUGFILE, trace);
  std::string text = slurp(kovplat::to_host_path(trace));
  // The key's name has to be there, or the next check would pass on an empty trace. The password
  // is a number unlikely to turn up in the trace by chance.
  EXPECT_NE(text.find("FAXBACKPASSWORD"), std::string::npos);
  EXPECT_EQ(text.find("271828"), std::string::npos);
}

}  // namespace

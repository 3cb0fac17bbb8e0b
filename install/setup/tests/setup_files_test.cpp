#include "setup.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

using namespace inst;

// A setup state over a fresh root: source D:\ (the package folder), target
// C:\ORMENTEL\, Windows folder C:\WINDOWS\.
struct Fixture {
  kovtest::TempRoot root;
  SetupState s;
  Fixture() {
    root.write("platform.ini", "[DRIVES]\nD=" + root.host("pkg") + "\n");
    EXPECT_EQ(INS_open(&s.ctx), 0);
    s.sourcedir = "C:\\PKG\\";
    s.windir = "C:\\WINDOWS\\";
    s.path = "C:\\ORMENTEL\\";
    s.whichprogram = 5;
  }
  ~Fixture() {
    if (s.sblib) FreeLibrary(s.sblib);
    INS_close(s.ctx);
  }
  void pkg(const std::string& rel, const std::string& data, bool pack = true) {
    root.write("c/pkg/" + rel, pack ? kovplat::lz_pack(data) : data);
  }
};

TEST(SetupLists, CountriesAndSelectionList) {
  Fixture f;
  std::string lst;
  for (int i = 0; i < 25; ++i) lst += "C" + std::to_string(i) + ",Country " + std::to_string(i) + "\r\n";
  lst = "no comma here\r\nLONGCODE123,Cut code\r\n" + lst;
  f.root.write("c/pkg/COUNTRY/COUNTRY.LST", lst);
  std::vector<Country> cs;
  ASSERT_EQ(INS_readcountries(f.s.ctx, "C:\\PKG\\COUNTRY\\COUNTRY.LST", &cs), 0);
  ASSERT_EQ(cs.size(), 20u);
  EXPECT_EQ(cs[0].code, "LONGCODE1");
  EXPECT_EQ(cs[0].name, "Cut code");
  EXPECT_EQ(cs[1].code, "C0");
  EXPECT_EQ(cs[19].name, "Country 18");
  // A missing list offers nothing (the country step is skipped).
  EXPECT_EQ(INS_readcountries(f.s.ctx, "C:\\PKG\\NONE.LST", &cs), 0);
  EXPECT_TRUE(cs.empty());

  std::vector<ListEntry> es;
  EXPECT_EQ(INS_readselectionlist(f.s.ctx, "C:\\PKG\\FAX.LST", &es), SETERR_NOFAXLST);
  f.root.write("c/pkg/FAX.LST", "    1 Detect my modem\r\n    2 Fax only, no detection\r\n");
  ASSERT_EQ(INS_readselectionlist(f.s.ctx, "C:\\PKG\\FAX.LST", &es), 0);
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(es[1].number, 2);
  EXPECT_EQ(es[1].text, "Fax only, no detection");
  f.root.write("c/pkg/FAX.LST", "    1 Fine\r\n   x2 Bad number\r\n");
  EXPECT_EQ(INS_readselectionlist(f.s.ctx, "C:\\PKG\\FAX.LST", &es), INSERR_MEMORY);
}

TEST(SetupTables, DirectoriesAndChipsetCodes) {
  auto e0 = INS_directorytable(0);
  EXPECT_EQ(std::count(e0.begin(), e0.end(), "SDK"), 0);
  EXPECT_EQ(std::count(e0.begin(), e0.end(), "SCRIPT2"), 0);
  auto e5 = INS_directorytable(5);
  EXPECT_EQ(e5.size(), 19u);
  EXPECT_EQ(e5[5], "SDK");
  EXPECT_EQ(e5.back(), "MBOX000\\FOD");

  struct Row {
    int vendor, variant;
    const char *file, *family;
    bool rockwell;
    const char* firstpg;
  } rows[] = {
      {0, 0, "ROC", "ROC", true, "ROCKPG"},   {3, 0, "PB", "ROC", true, "ROCKPG"},   {5, 3, "AC1", "ACF", true, "ACFPG"},
      {5, 0, "ACF", "ACF", true, "ACFPG"},    {8, 0, "MB", "ROC", true, "ROCKPG"},   {11, 0, "CIR", "CIR", false, "CIRPG"},
      {12, 0, "CUX", "CIR", false, "CIRUPG"}, {13, 0, "C01", "C01", false, "CIRPG"}, {18, 0, "MBP", "ROC", true, "MBPPG"},
      {22, 0, "SI4", "SIE", false, "SIEPG"},  {31, 0, "USR", "USR", false, "USRPG"}, {41, 4, "AT4", "AT4", false, "ATTPG"},
      {41, 5, "ATT", "ATT", false, "ATTPG"},  {52, 0, "Z28", "ZYX", false, "ZYXPG"}, {98, 8, "FA8", "FAX", false, "FAXPG"},
      {98, 0, "FAX", "FAX", false, "FAXPG"},  {77, 0, "ROC", "ROC", false, "FAXPG"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.vendor);
    EXPECT_EQ(INS_filecode(r.vendor, r.variant), r.file);
    EXPECT_EQ(INS_familycode(r.vendor, r.variant), r.family);
    EXPECT_EQ(INS_isrockwell(r.vendor), r.rockwell);
    EXPECT_EQ(INS_chipsettable(r.vendor)[0].source, r.firstpg);
  }
  EXPECT_EQ(INS_chipsettable(8)[4].source, "RCKSC2");
  EXPECT_EQ(INS_chipsettable(98).size(), 2u);
}

TEST(SetupPaint, BandsAndTitle) {
  auto b = INS_bands(600);
  ASSERT_EQ(b.size(), 240u);
  EXPECT_EQ(b[0].height, 2);
  EXPECT_EQ(b[1].height, 3);
  EXPECT_EQ(b[0].blue, 255);
  EXPECT_EQ(b.back().blue, 16);
  int sum = 0;
  for (const auto& x : b) sum += x.height;
  EXPECT_EQ(sum, 600);
  // 512: two pixels each, none taller.
  b = INS_bands(512);
  ASSERT_EQ(b.size(), 256u);
  for (const auto& x : b) EXPECT_EQ(x.height, 2);
  EXPECT_EQ(b.back().blue, 0);
  // 300: one pixel a band, every band two pixels; 900: three, none taller.
  EXPECT_EQ(INS_bands(300)[0].height, 2);
  EXPECT_EQ(INS_bands(900)[10].height, 3);
  EXPECT_FALSE(INS_bands(100).empty());
  // 700: the rule's k would be 0 (a division by zero); every band is taller.
  b = INS_bands(700);
  sum = 0;
  for (const auto& x : b) sum += x.height;
  EXPECT_GE(sum, 700);  // the last band may pass the bottom (clipped)
  EXPECT_LT(sum, 703);
  EXPECT_EQ(b[0].height, 3);

  TitleSizes t = INS_titlesizes(800);
  EXPECT_EQ(t.height, 39);
  EXPECT_EQ(t.shadow, 4);
  EXPECT_EQ(INS_titlesizes(640).height, 30);
  EXPECT_EQ(INS_titlesizes(1024).width, 26);
}

std::string entry(const std::string& name, const std::string& data, int32_t len = -1) {
  if (len < 0) len = int32_t(data.size());
  std::string e;
  for (int i = 0; i < 4; ++i) e += char((uint32_t(len) >> (8 * i)) & 0xFF);
  std::string n = name;
  n.resize(13, '\0');
  return e + n + data;
}

TEST(SetupPack, UnpacksUntilTheEndAndRefusesDamagedEntries) {
  struct Row {
    const char* what;
    std::string pack;
    WORD err;
    std::vector<std::string> made;
  } rows[] = {
      {"two entries", entry("A.TXT", "first") + entry("B.TXT", "second"), 0, {"A.TXT", "B.TXT"}},
      {"second of length 0", entry("A.TXT", "first") + entry("B.TXT", "", 0) + entry("C.TXT", "x"), 0, {"A.TXT"}},
      {"empty name ends", entry("A.TXT", "first") + entry("", "zz"), 0, {"A.TXT"}},
      {"path in the name", entry("A.TXT", "first") + entry("..\\EVIL.TXT", "x") + entry("C.TXT", "x"), INSERR_MEMORY, {"A.TXT"}},
      {"long name", entry("ABCDEFGHIJ.TXT", "x"), INSERR_MEMORY, {}},
      {"name without end", entry("A.TXT", "y") + entry("ABCDEFGH.TXTXX", "x"), INSERR_MEMORY, {"A.TXT"}},
      {"length beyond the file", entry("A.TXT", "first") + entry("B.TXT", "short", 5000), INSERR_MEMORY, {"A.TXT"}},
      {"cut inside a header", entry("A.TXT", "first") + std::string("\x05\0\0\0AB", 6), INSERR_MEMORY, {"A.TXT"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fixture f;
    f.root.write("c/pkg/txt.pck", r.pack);
    f.root.write("c/ORMENTEL/SCRIPT1/.keep", "");
    EXPECT_EQ(INS_unpackfile(&f.s, "C:\\PKG\\txt.pck", "C:\\ORMENTEL\\SCRIPT1"), r.err);
    std::vector<std::string> made;
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile("C:\\ORMENTEL\\SCRIPT1\\*.TXT", &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do made.push_back(fd.cFileName);
      while (FindNextFile(h, &fd));
      FindClose(h);
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, r.made);
    EXPECT_FALSE(f.root.exists("c/ORMENTEL/EVIL.TXT"));
  }
  Fixture f;
  EXPECT_EQ(INS_unpackfile(&f.s, "C:\\PKG\\NONE.PCK", "C:\\ORMENTEL\\SCRIPT1"), 0);
}

TEST(SetupExpand, DiskSetWithPromptsAndCancel) {
  Fixture f;
  f.s.vendor = 3;
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  f.pkg("PROGRAM/KOVPMON.EXE", "service program");
  f.pkg("ROCKSC1/HELLO.WAV", "wave");
  f.pkg("PBDAT/PB.DAT", "pb data");
  f.pkg("FAXPG/OTHER.EXE", "not for this chipset");
  f.pkg("FOD/FOD1.TIF", "fod");
  f.pkg("1.txt", "", false);
  std::vector<int> asked;
  int confirms = 0;
  // Disk 2 is confirmed first while disk 1 is still in: the prompt stays;
  // then disk 2 goes in; at disk 3 the user cancels.
  f.s.askdisk = [&](int n) {
    asked.push_back(n);
    if (n == 2 && ++confirms == 2) {
      f.pkg("2.txt", "", false);
      f.pkg("DATA/ON2.DAT", "second disk");
    }
    return n == 2;
  };
  EXPECT_EQ(INS_expanddiskset(&f.s), INSERR_CANCEL);
  EXPECT_EQ(asked, (std::vector<int>{2, 2, 3}));
  EXPECT_EQ(f.root.read("c/ORMENTEL/PROGRAM/KOVPMON.EXE"), "service program");
  EXPECT_EQ(f.root.read("c/ORMENTEL/SCRIPT1/HELLO.WAV"), "wave");
  EXPECT_EQ(f.root.read("c/ORMENTEL/DATA/PB.DAT"), "pb data");
  EXPECT_EQ(f.root.read("c/ORMENTEL/MBOX000/FOD/FOD1.TIF"), "fod");
  EXPECT_EQ(f.root.read("c/ORMENTEL/DATA/ON2.DAT"), "second disk");
  EXPECT_FALSE(f.root.exists("c/ORMENTEL/PROGRAM/OTHER.EXE"));

  // With lastdisk.txt no prompt comes.
  asked.clear();
  f.pkg("lastdisk.txt", "", false);
  EXPECT_EQ(INS_expanddiskset(&f.s), 0);
  EXPECT_TRUE(asked.empty());
}

TEST(SetupExpand, CdRunsTheCdTableFirstAndAsksNothing) {
  Fixture f;
  f.s.cdrom = 1;
  f.s.vendor = 98;
  f.s.sourcedir = "C:\\PKG\\CD\\";
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  f.pkg("32PG/OMDESK.EXE", "from the cd table");
  f.pkg("CD/PROGRAM/OMDESK.EXE", "from the common table");
  bool asked = false;
  f.s.askdisk = [&](int) { return asked = true; };
  EXPECT_EQ(INS_expanddiskset(&f.s), 0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(f.root.read("c/ORMENTEL/PROGRAM/OMDESK.EXE"), "from the common table");
}

TEST(SetupExpand, ErrorsOfTheExpandingCopy) {
  Fixture f;
  f.pkg("GOOD.DAT", "good");
  std::string cut = kovplat::lz_pack(std::string(4000, 'c'));
  f.pkg("CUT.DAT", cut.substr(0, cut.size() - 4), false);
  EXPECT_EQ(INS_expandfile(&f.s, "C:\\OUT.DAT", "C:\\PKG\\MISSING.DAT"), 905);
  EXPECT_EQ(INS_expandfile(&f.s, "C:\\NOFOLDER\\OUT.DAT", "C:\\PKG\\GOOD.DAT"), 906);
  EXPECT_EQ(INS_expandfile(&f.s, "C:\\OUT.DAT", "C:\\PKG\\CUT.DAT"), SETERR_COPY);
  f.s.poll = [] { return INSERR_CANCEL; };
  EXPECT_EQ(INS_expandfile(&f.s, "C:\\OUT.DAT", "C:\\PKG\\GOOD.DAT"), INSERR_CANCEL);
  f.s.poll = [] { return WORD(0); };
  f.s.progress = 0;
  EXPECT_EQ(INS_expandfile(&f.s, "C:\\OUT.DAT", "C:\\PKG\\GOOD.DAT"), 0);
  EXPECT_EQ(f.s.progress, 4u);
}

// A copy that the target's drive cannot take whole (a full drive, or a file
// that may grow no further): the error names the target, not the source,
// with the reason, and no part of the file is left behind.
TEST(SetupExpand, ACopyThatCannotBeWrittenWholeNamesTheTargetAndLeavesNoPart) {
  struct Row {
    const char* what;
    const char* target;  // its folder is made first
    std::string reason;
  } rows[] = {
      {"a full drive", "C:\\FULL\\OMDESK.EXE", "there is no space left on its drive"},
      {"the size a file may grow to", "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE", "system error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Fixture f;
    std::string program(400000, '\0');
    uint32_t x = 1;
    for (auto& c : program) c = char((x = x * 1103515245u + 12345u) >> 24);  // packs no smaller
    f.pkg("PROGCHIP/OMDESK.EXE", program);
    std::string folder = row.target;
    folder.resize(folder.rfind('\\'));
    std::filesystem::create_directories(kovplat::to_host_path(folder));
    const std::string host = kovplat::to_host_path(row.target);
    WORD err = 0;
    if (std::string(row.what) == "a full drive") {
      // A drive of 64 KB of its own (the machine's administrator may mount),
      // in a mount namespace of this process alone, which nothing else sees
      // and which goes with the process however it ends (a test that fails
      // or is killed leaves no drive mounted on the machine).
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", kovplat::to_host_path(folder).c_str(), "tmpfs", 0, "size=64k") != 0) {
        std::printf("no drive of its own can be mounted here: case skipped\n");
        continue;
      }
      err = INS_expandfile(&f.s, row.target, "C:\\PKG\\PROGCHIP\\OMDESK.EXE");
      EXPECT_FALSE(std::filesystem::exists(host));
      umount2(kovplat::to_host_path(folder).c_str(), MNT_DETACH);
    } else {
      // A process limit on a file's size: past it writes fail (the signal
      // that would end the process is ignored meanwhile).
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = 65536;
      auto previous = signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      err = INS_expandfile(&f.s, row.target, "C:\\PKG\\PROGCHIP\\OMDESK.EXE");
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, previous);
      EXPECT_FALSE(std::filesystem::exists(host));
    }
    EXPECT_EQ(err, SETERR_COPY);
    // The file saved with the error (the failure dialog's text) is the target.
    InsInfo* p = INS_lock(f.s.ctx);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->lasterrordetail, row.target);
    GlobalUnlock(f.s.ctx);
    EXPECT_EQ(f.s.why.rfind(std::string(row.target) + " (" + host + ") cannot be written whole (" + row.reason, 0), 0u)
        << f.s.why;
    EXPECT_NE(f.s.why.find("copied from C:\\PKG\\PROGCHIP\\OMDESK.EXE"), std::string::npos) << f.s.why;
    EXPECT_NE(f.s.why.find("what was written of it has been removed"), std::string::npos) << f.s.why;
  }
}

// Each path of the installation that a setting holds must fit it (79
// characters): the longest is PROGRAM\ORMCOMM.EXE under the folder, so a
// folder of 60 characters with its backslash is the longest taken.
TEST(SetupSettings, TheTargetFolderMustFitTheSettings) {
  struct Row {
    size_t length;  // of the folder with its backslash
    WORD err;
  } rows[] = {{12, 0}, {60, 0}, {61, SETERR_LONGPATH}, {81, SETERR_LONGPATH}};
  for (const auto& row : rows) {
    Fixture f;
    f.s.path = "C:\\" + std::string(row.length - 4, 'A') + "\\";
    ASSERT_EQ(f.s.path.size(), row.length);
    EXPECT_EQ(INS_checkpathlength(&f.s), row.err) << row.length;
    if (!row.err) continue;
    EXPECT_EQ(f.s.why, "the folder " + f.s.path + " (" + std::to_string(row.length) + " characters with its backslash) makes " +
                           f.s.path + "PROGRAM\\ORMCOMM.EXE (" + std::to_string(row.length + 19) +
                           " characters), longer than the 79 characters a setting holds (COMMPROGRAMNAME0= of " +
                           f.s.path + "DATA\\OMDESK.INI): choose a folder of at most 60 characters; nothing has been "
                           "installed");
  }
  // What the settings files get from a folder that fits is whole.
  Fixture f;
  f.s.path = "C:\\" + std::string(56, 'B') + "\\";
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  ASSERT_EQ(INS_writeprogramini(&f.s), 0);
  char buf[200];
  GetPrivateProfileString("GENERAL", "COMMPROGRAMNAME0", "", buf, sizeof buf, (f.s.path + "DATA\\OMDESK.ini").c_str());
  EXPECT_EQ(std::string(buf), f.s.path + "PROGRAM\\ORMCOMM.EXE");
}

TEST(SetupSettings, ProgramIniAndFaxIni) {
  Fixture f;
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  f.s.username = "Ann Example";
  f.s.faxnumber = "555 0100";
  f.s.comport = 2;
  f.s.vendor = 31;
  f.s.usrflag = 1;
  ASSERT_EQ(INS_writeprogramini(&f.s), 0);
  std::string ini = "C:\\ORMENTEL\\DATA\\OMDESK.ini";
  char buf[100];
  GetPrivateProfileString("GENERAL", "USERNAME", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "Ann Example");
  GetPrivateProfileString("GENERAL", "COMMPROGRAMNAME0", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "C:\\ORMENTEL\\PROGRAM\\ORMCOMM.EXE");
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "COMPORT", 0, ini.c_str()), 2u);
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "MAXRATE", 0, ini.c_str()), 3u);
  EXPECT_EQ(GetPrivateProfileInt("HARDWARE", "VERSION", 9, ini.c_str()), 1u);
  GetPrivateProfileString("VOICE", "FAXBACK2", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "C:\\ORMENTEL\\DATA\\PRICE");

  // FAX.INI without PROGRAM keeps it absent; with one it points at the path.
  f.root.write("c/WINDOWS/FAX.INI", "[FAX]\nNAME=OMDESK\n");
  ASSERT_EQ(INS_writefaxini(&f.s), 0);
  GetPrivateProfileString("FAX", "PROGRAM", "none", buf, sizeof buf, "C:\\WINDOWS\\FAX.INI");
  EXPECT_STREQ(buf, "none");
  GetPrivateProfileString("FAX", "PATH", "", buf, sizeof buf, "C:\\WINDOWS\\FAX.INI");
  EXPECT_STREQ(buf, "C:\\ORMENTEL\\");
  f.root.write("c/WINDOWS/FAX.INI", "[FAX]\nNAME=OMDESK\nPROGRAM=X\n");
  ASSERT_EQ(INS_writefaxini(&f.s), 0);
  GetPrivateProfileString("FAX", "PROGRAM", "none", buf, sizeof buf, "C:\\WINDOWS\\FAX.INI");
  EXPECT_STREQ(buf, "C:\\ORMENTEL\\PROGRAM\\KOVTASK.EXE");
}

TEST(SetupGroup, ListOfTwelveAddsTen) {
  Fixture f;
  std::string lst = "#OMDESK.EXE\n\nOMDESK\n#OMDESK.EXE\n";
  lst += "*README.TXT\n-r\nRead me\n\n";
  for (int i = 0; i < 10; ++i) lst += "P" + std::to_string(i) + ".EXE\nA\nItem " + std::to_string(i) + "\nI.ICO\n";
  f.root.write("c/pkg/ICONS.LST", lst);
  std::vector<GroupItem> items;
  ASSERT_EQ(INS_readgrouplist(&f.s, &items), 0);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0].program, "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE");
  EXPECT_EQ(items[0].icon, "C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE");
  EXPECT_EQ(items[1].program, "C:\\ORMENTEL\\DATA\\README.TXT");
  EXPECT_EQ(items[1].icon, "");
  auto cmds = INS_groupcommands("Ormentel", items);
  ASSERT_EQ(cmds.size(), 12u);
  EXPECT_EQ(cmds[0], "[DeleteGroup(Ormentel)]");
  EXPECT_EQ(cmds[1], "[CreateGroup(Ormentel)]");
  EXPECT_EQ(cmds[3], "[AddItem(C:\\ORMENTEL\\DATA\\README.TXT -r,Read me,)]");
  // A folder whose name holds the commands' own signs: each path is one
  // argument of the command, the icon's too.
  const std::string p = "C:\\Fax,1 [old]\\PROGRAM\\OMDESK.EXE";
  cmds = INS_groupcommands("Ormentel", {GroupItem{p, "1", "OMDESK", p}});
  EXPECT_EQ(cmds[2], "[AddItem(\"" + p + "\" 1,OMDESK,\"" + p + "\")]");
}

TEST(SetupChip, Vendor5Variant3TakesItsBuildsAndLoadsTheLibrary) {
  Fixture f;
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  f.s.vendor = 5;
  f.s.variant = 3;
  f.s.winversion = 1;
  f.pkg("DATACHIP/OMDESK.AC1", "[HARDWARE]\nVENDOR=5\n");
  f.pkg("PROGCHIP/OMDESK.EXE", "main program");
  const char* bin = std::getenv("KOV_BIN_DIR");
  ASSERT_TRUE(bin);
  f.root.write("c/pkg/PROGCHIP/KOVSB95.ACF", kovtest::slurp(std::string(bin) + "/libkovsb95_adpcm.so"));
  ASSERT_EQ(INS_choosechipfiles(&f.s), 0);
  EXPECT_EQ(f.root.read("c/ORMENTEL/DATA/OMDESK.INI"), "[HARDWARE]\nVENDOR=5\n");
  EXPECT_EQ(f.root.read("c/ORMENTEL/PROGRAM/OMDESK.EXE"), "main program");
  EXPECT_NE(f.s.sblib, 0u);
  // On NT a Rockwell vendor takes the PCT build: not in this set, so 905.
  FreeLibrary(f.s.sblib);
  f.s.sblib = 0;
  f.s.winversion = 2;
  EXPECT_EQ(INS_choosechipfiles(&f.s), 905);
  // A build that is no library: 900.
  f.root.write("c/pkg/PROGCHIP/KOVSB95.PCT", "not a library");
  EXPECT_EQ(INS_choosechipfiles(&f.s), 900);
  EXPECT_EQ(f.s.sblib, 0u);
  ASSERT_EQ(INS_movecompressionlibrary(&f.s), 0);
  EXPECT_TRUE(f.root.exists("c/ORMENTEL/PROGRAM/KOVSB95.DLL"));
  EXPECT_FALSE(f.root.exists("c/WINDOWS/KOVSB95.DLL"));
}

// The service tool of the disk set lies beside the programs: it is made a
// program there, and the start with the machine (a systemd unit of the user)
// runs that one, not the one of whatever ran setup.
TEST(SetupService, TheMachinesStartRunsTheInstalledTool) {
  Fixture f;
  ASSERT_EQ(INS_makedirectories(&f.s), 0);
  const char* bin = std::getenv("KOV_BIN_DIR");
  ASSERT_TRUE(bin);
  const std::string build = bin;
  f.root.write("c/ORMENTEL/PROGRAM/kovsvc", kovtest::slurp(build + "/kovsvc"));  // as the copy leaves it: no program
  // The user's systemd instance (its socket is all that is looked at).
  f.root.write("run/systemd/private", "");
  const char* run_was = std::getenv("XDG_RUNTIME_DIR");
  const char* config_was = std::getenv("XDG_CONFIG_HOME");
  const std::string old_run = run_was ? run_was : "", old_config = config_was ? config_was : "";
  setenv("XDG_RUNTIME_DIR", f.root.host("run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", f.root.host("config").c_str(), 1);
  EXPECT_EQ(INS_installservice(&f.s), 0);
  std::string unit;
  for (const auto& e : std::filesystem::directory_iterator(f.root.host("config/systemd/user")))
    if (e.path().extension() == ".service") unit = kovtest::slurp(e.path().string());
  EXPECT_EQ(INS_removeservice(&f.s), 0);
  run_was ? setenv("XDG_RUNTIME_DIR", old_run.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  config_was ? setenv("XDG_CONFIG_HOME", old_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  const std::string tool = std::filesystem::canonical(f.root.host("c/ORMENTEL/PROGRAM")).string() + "/kovsvc";
  EXPECT_NE(unit.find("\nExecStart=\"" + tool + "\" \"boot\"\n"), std::string::npos) << unit;
  EXPECT_EQ(::access(tool.c_str(), X_OK), 0);
  // The suite's program folder of this process is as it was.
  EXPECT_EQ(std::string(std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : ""), build);
}

TEST(SetupService, InstallThenRemove) {
  Fixture f;
  ASSERT_EQ(INS_installservice(&f.s), 0);
  EXPECT_EQ(INS_installservice(&f.s), WORD(ERROR_SERVICE_EXISTS));
  EXPECT_EQ(INS_removeservice(&f.s), 0);
  EXPECT_EQ(INS_removeservice(&f.s), WORD(ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace

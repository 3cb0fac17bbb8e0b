#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using kovtest::TempRoot;

namespace {

const char kIni[] =
    "; settings\r\n"
    "orphan=before any section\r\n"
    "[KOVFAX1]\r\n"
    "  ComPort = 2  \r\n"
    "COMPORT=3\r\n"
    "InitString=\"ATZ \"\r\n"
    "Quoted='x'\r\n"
    "Empty=\r\n"
    "this line has no equals sign\r\n"
    "Number=  -12abc\r\n"
    "Hex=0x1F\r\n"
    "Word=abc\r\n"
    "\r\n"
    "[ General ]\r\n"
    "Name=first\r\n"
    "[general]\r\n"
    "Name=second\r\n"
    "Other=only in the second\r\n"
    "[Broken\r\n"
    "Key=in broken\r\n";

std::string get(const char* section, const char* key, const char* def = "DEF", DWORD size = 256) {
  char buf[256];
  DWORD n = GetPrivateProfileString(section, key, def, buf, size, "C:\\DATA\\TEST.INI");
  EXPECT_EQ(n, std::string(buf).size());
  return buf;
}

std::string list(const char* section, DWORD size = 256) {
  char buf[256];
  DWORD n = GetPrivateProfileString(section, nullptr, "", buf, size, "C:\\DATA\\TEST.INI");
  std::string out(buf, n);
  for (auto& c : out)
    if (!c) c = '|';
  return out;
}

}  // namespace

TEST(Profile, ReadsWithWindowsRules) {
  TempRoot root;
  root.write("c/DATA/TEST.INI", kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"kovfax1", "comport", "2"},           // case-insensitive, trimmed, first key wins
      {"KOVFAX1", "InitString", "ATZ "},     // quotes removed, inner blank kept
      {"KOVFAX1", "Quoted", "x"},
      {"KOVFAX1", "Empty", ""},              // present but empty: not the default
      {"KOVFAX1", "Missing", "DEF"},
      {"KOVFAX1", "this line has no equals sign", "DEF"},
      {"KOVFAX1", "orphan", "DEF"},          // keys before the first section belong to none
      {"GENERAL", "Name", "first"},          // first section of that name wins
      {"GENERAL", "Other", "DEF"},
      {"Broken", "Key", "in broken"},        // a header without its bracket still opens a section
      {"NoSection", "Name", "DEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;
  EXPECT_EQ(get("KOVFAX1", "Missing", "trailing   "), "trailing");  // the default loses trailing blanks
  EXPECT_EQ(get("KOVFAX1", "Missing", nullptr), "");
  EXPECT_EQ(get("KOVFAX1", "InitString", "", 3), "AT");  // cut to the buffer

  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "ComPort", 9, "C:\\DATA\\TEST.INI"), 2u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("KOVFAX1", "Number", 9, "C:\\DATA\\TEST.INI")), -12);
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "Hex", 9, "C:\\DATA\\TEST.INI"), 31u);
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "Word", 9, "C:\\DATA\\TEST.INI"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "Empty", 9, "C:\\DATA\\TEST.INI"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("KOVFAX1", "Missing", 9, "C:\\DATA\\TEST.INI"), 9u);

  EXPECT_EQ(list(nullptr), "KOVFAX1|General|Broken|");
  EXPECT_EQ(list("kovfax1"), "ComPort|InitString|Quoted|Empty|Number|Hex|Word|");
  EXPECT_EQ(list("nosuch"), "");
  // A list that does not fit is cut and ends with two zeros; the count is size - 2.
  char buf[10];
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "C:\\DATA\\TEST.INI"), 8u);
  EXPECT_EQ(std::string(buf, 10), std::string("KOVFAX1\0G\0", 10).replace(8, 2, std::string("\0\0", 2)));

  char sec[256];
  DWORD n = GetPrivateProfileSection("GENERAL", sec, sizeof sec, "C:\\DATA\\TEST.INI");
  EXPECT_EQ(std::string(sec, n), std::string("Name=first\0", 11));
  // A missing file gives the default.
  EXPECT_EQ(GetPrivateProfileString("A", "B", "dflt", sec, sizeof sec, "C:\\DATA\\NONE.INI"), 4u);
}

// The three list reads (a section's lines, section names, a section's key
// names) at every buffer size: nothing is written past the buffer; a list
// that fits comes whole, one that does not is cut, ends with two zeros and
// counts size - 2.
TEST(Profile, ListReadsStayInsideTheBufferAtEverySize) {
  TempRoot root;
  root.write("c/DATA/LIST.INI", "[S]\r\na=\r\nb=\r\n[ab]\r\nk=1\r\n[c]\r\n");
  const char* f = "C:\\DATA\\LIST.INI";
  struct Case {
    const char* what;
    const std::string whole;  // the full list, each item ended by a zero
    DWORD (*read)(LPSTR out, DWORD size, LPCSTR file);
  } cases[] = {
      {"section S", std::string("a=\0b=\0", 6),
       [](LPSTR o, DWORD n, LPCSTR file) { return GetPrivateProfileSection("S", o, n, file); }},
      {"section names", std::string("S\0ab\0c\0", 7),
       [](LPSTR o, DWORD n, LPCSTR file) { return GetPrivateProfileSectionNames(o, n, file); }},
      {"keys of S", std::string("a\0b\0", 4),
       [](LPSTR o, DWORD n, LPCSTR file) { return GetPrivateProfileString("S", nullptr, "", o, n, file); }},
  };
  for (const auto& c : cases) {
    for (DWORD size = 1; size <= 12; ++size) {
      std::string buf(size + 8, '\x7f');
      DWORD n = c.read(buf.data(), size, f);
      EXPECT_EQ(buf.substr(size), std::string(8, '\x7f')) << c.what << " size " << size;
      if (c.whole.size() + 1 <= size) {
        EXPECT_EQ(n, c.whole.size()) << c.what << " size " << size;
        EXPECT_EQ(buf.substr(0, n + 1), c.whole + '\0') << c.what << " size " << size;
      } else if (size >= 2) {
        EXPECT_EQ(n, size - 2) << c.what << " size " << size;
        EXPECT_EQ(buf.substr(0, size - 2), c.whole.substr(0, size - 2)) << c.what << " size " << size;
        EXPECT_EQ(buf.substr(size - 2, 2), std::string(2, '\0')) << c.what << " size " << size;
      }
    }
  }
  // The cases first reported: the items so far fill size - 1 bytes.
  char buf[8];
  EXPECT_EQ(GetPrivateProfileSection("S", buf, 4, f), 2u);
  EXPECT_EQ(std::string(buf, 4), std::string("a=\0\0", 4));
  EXPECT_EQ(GetPrivateProfileSectionNames(buf, 6, f), 4u);
  EXPECT_EQ(std::string(buf, 6), std::string("S\0ab\0\0", 6));
}

TEST(Profile, WritesReplaceAddAndDelete) {
  TempRoot root;
  root.write("c/DATA/TEST.INI", kIni);
  const char* f = "C:\\DATA\\TEST.INI";
  ASSERT_TRUE(WritePrivateProfileString("kovfax1", "COMPORT", "4", f));  // the first match is replaced
  EXPECT_EQ(get("KOVFAX1", "ComPort"), "4");
  ASSERT_TRUE(WritePrivateProfileString("KOVFAX1", "NewKey", "new value", f));
  EXPECT_EQ(get("KOVFAX1", "newkey"), "new value");
  ASSERT_TRUE(WritePrivateProfileString("Fresh", "A", "1", f));
  EXPECT_EQ(get("FRESH", "a"), "1");
  ASSERT_TRUE(WritePrivateProfileString("KOVFAX1", "Word", nullptr, f));  // null value deletes the key
  EXPECT_EQ(get("KOVFAX1", "Word"), "DEF");
  ASSERT_TRUE(WritePrivateProfileString("general", nullptr, nullptr, f));  // null key deletes the section
  EXPECT_EQ(list(nullptr), "KOVFAX1|Broken|Fresh|");
  ASSERT_TRUE(WritePrivateProfileString("NoSuch", nullptr, nullptr, f));

  const std::string text = root.read("c/DATA/TEST.INI");
  // Untouched lines stay as they were, and the new key follows the section's last line.
  EXPECT_NE(text.find("; settings\r\norphan=before any section\r\n[KOVFAX1]\r\nComPort=4\r\nCOMPORT=3\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Hex=0x1F\r\nNewKey=new value\r\n\r\n[Broken"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n[Fresh]\r\nA=1\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[general]"), std::string::npos);
}

TEST(Profile, WinIniLivesInTheWindowsDirectoryAndFailuresLeaveTheFileWhole) {
  TempRoot root;
  ASSERT_TRUE(WriteProfileString("intl", "sDate", "."));
  EXPECT_EQ(root.read("c/WINDOWS/WIN.INI"), "[intl]\r\nsDate=.\r\n");
  char buf[16];
  EXPECT_EQ(GetProfileString("INTL", "sdate", "/", buf, sizeof buf), 1u);
  EXPECT_STREQ(buf, ".");
  EXPECT_EQ(GetProfileInt("intl", "iTime", 1), 1u);
  ASSERT_TRUE(WritePrivateProfileString("FAX", "PATH", "C:\\ORMENTEL", "FAX.ini"));  // bare name: Windows directory
  EXPECT_TRUE(root.exists("c/WINDOWS/FAX.ini"));

  EXPECT_FALSE(WritePrivateProfileString("A", "B", "C", "C:\\NODIR\\X.INI"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Held without write sharing by another open: refused, the file unchanged.
  HANDLE h = CreateFile("C:\\WINDOWS\\WIN.INI", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteProfileString("intl", "sDate", "-"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  EXPECT_EQ(root.read("c/WINDOWS/WIN.INI"), "[intl]\r\nsDate=.\r\n");
  // No temporary file is left behind.
  WIN32_FIND_DATA d;
  HANDLE f = FindFirstFile("C:\\WINDOWS\\*.tmp", &d);
  EXPECT_EQ(f, INVALID_HANDLE_VALUE);
}

TEST(Profile, ConcurrentWritersFromTwoProcessesLoseNoKey) {
  TempRoot root;
  auto writer = [](const char* prefix) {
    for (int i = 0; i < 25; ++i) {
      std::string key = std::string(prefix) + std::to_string(i);
      if (!WritePrivateProfileString("S", key.c_str(), "v", "C:\\DATA.INI")) return 1;
    }
    return 0;
  };
  kovtest::Child child([&] { return writer("child"); });
  EXPECT_EQ(writer("parent"), 0);
  EXPECT_EQ(child.wait(), 0);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(GetPrivateProfileInt("S", ("child" + std::to_string(i)).c_str(), 7, "C:\\DATA.INI"), 0u);
    char buf[4];
    GetPrivateProfileString("S", ("parent" + std::to_string(i)).c_str(), "", buf, sizeof buf, "C:\\DATA.INI");
    EXPECT_STREQ(buf, "v");
  }
}

// A deletion kept for the next start can be taken back, for one file or for
// whatever lies in a folder (names compared as the files they mean); moves
// and other deletions keep their order.
TEST(Profile, KeptDeletionsAreTakenBackByFileOrFolder) {
  TempRoot root;
  kovplat::registry_set_machine_writable(true);
  ASSERT_TRUE(MoveFileEx("C:\\WINDOWS\\OMUNINST.EXE", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\OTHER.TMP", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\APP\\DATA\\A.INI", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\APP\\OLD.EXE", "C:\\APP\\NEW.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\APPX\\B.INI", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(kovplat::pending_deletions_withdraw("C:\\WINDOWS\\OMUNINST.EXE"), 1u);
  EXPECT_EQ(kovplat::pending_deletions_withdraw("C:\\APP\\"), 1u);
  EXPECT_EQ(kovplat::pending_deletions_withdraw("C:\\NONE.TXT"), 0u);
  EXPECT_EQ(kovplat::pending_renames_take(),
            (std::vector<std::pair<std::string, std::string>>{
                {"C:\\OTHER.TMP", ""}, {"C:\\APP\\OLD.EXE", "C:\\APP\\NEW.EXE"}, {"C:\\APPX\\B.INI", ""}}));
  kovplat::registry_set_machine_writable(false);
}

// A setup killed while it takes back a deletion (here by the size limit
// it is given, at the first record it writes beyond it: each limit up to the
// record's size in turn): the other kept moves are never lost on the way.
TEST(Profile, TakingBackADeletionKilledPartWayLosesNoOtherMove) {
  TempRoot root;
  kovplat::registry_set_machine_writable(true);
  ASSERT_TRUE(MoveFileEx("C:\\APP\\OLD.EXE", "C:\\APP\\NEW.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\WINDOWS\\OMUNINST.EXE", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileEx("C:\\APP\\A.DLL", "C:\\APP\\B.DLL", MOVEFILE_DELAY_UNTIL_REBOOT));
  const std::string record = kovplat::install_root() + "/registry-machine.ini", kept = kovtest::slurp(record);
  const size_t size = kept.size();
  for (size_t less = 1; less < size; less += 3) {
    kovtest::write_file(record, kept);
    const pid_t child = fork();
    if (child == 0) {
      rlimit small{};
      getrlimit(RLIMIT_FSIZE, &small);
      small.rlim_cur = size - less;
      setrlimit(RLIMIT_FSIZE, &small);
      kovplat::pending_deletions_withdraw("C:\\WINDOWS\\OMUNINST.EXE");
      _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenames", 0,
                            KEY_READ, &k), ERROR_SUCCESS) << less;
    int found = 0;
    for (int i = 1; i <= 3; ++i) {
      char buf[200] = {};
      DWORD n = sizeof buf - 1, type = 0;
      if (RegQueryValueExA(k, std::to_string(i).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &n) == ERROR_SUCCESS)
        found += std::string(buf) == "C:\\APP\\OLD.EXE|C:\\APP\\NEW.EXE" || std::string(buf) == "C:\\APP\\A.DLL|C:\\APP\\B.DLL";
    }
    RegCloseKey(k);
    EXPECT_EQ(found, 2) << "killed " << less << " bytes short";
  }
  kovplat::pending_renames_take();
  kovplat::registry_set_machine_writable(false);
}

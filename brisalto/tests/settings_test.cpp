// Settings of the application name, the registry stand-in beneath them, and
// the about window's system-information lookup.
#include "brisalto.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Checks the settings calls, the registry functions beneath them and the brisalto windows that
// read them, all against a temporary root. The machine part of the registry refuses writing until
// a test switches it on, and TearDown switches it off again so that a test that stops early can't
// leave it open for the next. The system-information tests first plant a script and a machine key
// that leads to it, then call StartSysInfo and judge the outcome by the script's mark file and the
// list of prompts.
class Settings : public ::testing::Test {
 protected:
  void TearDown() override { kovplat::registry_set_machine_writable(false); }
  kovtest::TempRoot root_;
};

TEST_F(Settings, ValuesComeBackExactlyAndStayPerUser) {
  // The texts hold what a line-based store could mangle: equals signs, outer blanks, quotes, a
  // semicolon, brackets and a backslash. The default "x" matches none of them, so a failed lookup
  // can't pass for a stored value.
  const std::string values[] = {"AT#CLS=8#VLS=6", "  blanks at both ends  ", "\"quoted\"", "a=b;c[d]\\e", ""};
  for (const std::string& v : values) {
    ASSERT_TRUE(forms::SaveSetting("Vostra", "Modem", "IntString", v));
    EXPECT_EQ(forms::GetSetting("Vostra", "Modem", "IntString", "x"), v);
  }
  EXPECT_EQ(forms::GetSetting("Vostra", "Modem", "Missing", "dflt"), "dflt");
  EXPECT_EQ(forms::GetSetting("Other", "Modem", "IntString", "dflt"), "dflt");
  EXPECT_TRUE(root_.exists("registry-user.ini"));
  // Written by replacing the file: no temporary file is left beside it.
  int files = 0;
  // rfind with position 0 is a starts-with test, so other files in the root don't count and a
  // leftover beside registry-user.ini would make the sum 2.
  for (const auto& e : std::filesystem::directory_iterator(root_.path()))
    files += e.path().filename().string().rfind("registry", 0) == 0 ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(Settings, MachineKeysOpenForReadingOnly) {
  HKEY k = 0;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  kovplat::registry_set_machine_writable(true);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Four different bytes, so a wrong byte order would show in the text "&h01020304" expected
  // below.
  const DWORD number = 0x01020304;
  ASSERT_EQ(RegSetValueExA(k, "N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  // The 10 bytes are "text", a zero, "rest" and the closing zero. Reading must stop at the first
  // zero, which gives "text" here and a size of 5 in the query at the end.
  ASSERT_EQ(RegSetValueExA(k, "S", 0, REG_SZ, reinterpret_cast<const BYTE*>("text\0rest"), 10), ERROR_SUCCESS);
  RegCloseKey(k);
  kovplat::registry_set_machine_writable(false);
  // An ordinary user: all access is refused, reading works.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_ALL_ACCESS, &k),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  std::string v;
  // The key was created as SOFTWARE\Test; the lower-case path checks that key names match without
  // regard to case.
  ASSERT_TRUE(brisalto::GetKeyValue(HKEY_LOCAL_MACHINE, "software\\test", "S", &v));
  EXPECT_EQ(v, "text");
  ASSERT_TRUE(brisalto::GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "N", &v));
  EXPECT_EQ(v, "&h01020304");
  EXPECT_FALSE(brisalto::GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Missing", &v));
  EXPECT_FALSE(brisalto::GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\None", "S", &v));
  // A value too big for the caller's buffer.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_READ, &k), ERROR_SUCCESS);
  BYTE small[2];
  DWORD size = sizeof small, type = 0;
  // Besides the error, the call must put the needed size into size: four letters and the zero make
  // 5, although only 2 bytes were offered.
  EXPECT_EQ(RegQueryValueExA(k, "S", nullptr, &type, small, &size), static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 5u);
  RegCloseKey(k);
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper: the calling
// test goes on, and machine keys stay writable until TearDown.
void set_machine_value(const char* key, const char* name, const std::string& value) {
  kovplat::registry_set_machine_writable(true);
  HKEY k = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  kovplat::registry_set_machine_writable(false);
}

// A program (a shell script) that leaves a mark when it runs.
void write_marking_program(const std::string& path, const std::string& mark) {
  {
    // The inner block closes the stream, so the script is completely written and no longer open
    // for writing before it can be started.
    std::ofstream f(path);
    f << "#!/bin/sh\ntouch '" << mark << "'\n";
  }
  chmod(path.c_str(), 0755);
}

TEST_F(Settings, SystemInformationStartsWhatTheKeyNames) {
  brisalto::Program program;
  kovplat::ui_clear_prompts();
  program.about.StartSysInfo();
  // Must be an ASSERT, since the next line indexes the first prompt. With neither key set, the one
  // prompt is the whole visible result.
  ASSERT_EQ(kovplat::ui_prompts().size(), 1u);
  EXPECT_EQ(kovplat::ui_prompts()[0].text, "System Information Is Unavailable At This Time");

  // The key names a program (a script here) that leaves a mark when it runs.
  const std::string script = root_.host("sysinfo.sh"), mark = root_.host("started");
  write_marking_program(script, mark);
  set_machine_value("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", script);
  kovplat::ui_clear_prompts();
  program.about.StartSysInfo();
  // The script runs as a process of its own, so its mark may appear only after StartSysInfo has
  // returned; hence the wait instead of a direct check.
  EXPECT_TRUE(kovtest::wait_until([&] { return std::filesystem::exists(mark); }));
  EXPECT_TRUE(kovplat::ui_prompts().empty());
}

TEST_F(Settings, SystemInformationFromTheLocationKey) {
  brisalto::Program program;
  std::filesystem::create_directories(root_.host("c/TOOLS"));
  const std::string mark = root_.host("started2");
  write_marking_program(root_.host("c/TOOLS/MSINFO32.EXE"), mark);
  // Unlike the PATH value of the test before, this one names only a folder. The lookup has to add
  // MSINFO32.EXE itself, and C:\TOOLS has to lead to c/TOOLS under the root.
  set_machine_value("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", "C:\\TOOLS");
  kovplat::ui_clear_prompts();
  program.about.StartSysInfo();
  EXPECT_TRUE(kovtest::wait_until([&] { return std::filesystem::exists(mark); }));
  EXPECT_TRUE(kovplat::ui_prompts().empty());
}

TEST_F(Settings, AboutAndSplashShowVersionAndPlatform) {
  brisalto::Program program;
  program.about.Show();
  EXPECT_EQ(program.about.lblVersion.Text(), "Version 1.0.0");
  EXPECT_EQ(program.about.CaptionText(), "About Brisalto");
  program.about.cmdOK.Press();
  EXPECT_FALSE(program.about.IsLoaded());
  program.splash.Show();
  EXPECT_EQ(program.splash.lblPlatform.Text(), "Windows NT, ver. 4.0");
  // Written only after the splash label was checked, because that check relies on the platform
  // reported without this file. The next call must then pick up the new content.
  root_.write("platform.ini", "[Version]\nPlatform=1\nMajor=4\nMinor=0\n");
  EXPECT_EQ(brisalto::frmSplash::PlatformText(), "Windows 95");
}

TEST_F(Settings, PhoneBookEntriesJoinTheirTwoKeys) {
  forms::SaveSetting("Vostra", "PhoneBook", "1", "Anna");
  forms::SaveSetting("Vostra", "PhoneBook", "1a", "555-1234");
  forms::SaveSetting("Vostra", "PhoneBook", "12", "Zeno");
  forms::SaveSetting("Vostra", "Modem", "IntString", "AT");
  forms::SaveSetting("Vostra", "Modem", "Port", "4");  // no such port: the box is answered
  root_.write("platform.ini", "[COMM]\nCOM4=" + root_.host("no-such-port") + "\n");
  brisalto::Program program;
  program.phone.Load();
  // Labels count from 0 and keys from 1: label 0 joins "1" and "1a", label 11 reads "12". As "12a"
  // was never saved, the joining blank stays at the end of "Zeno ".
  EXPECT_EQ(program.phone.lblPhoneBook(0).Text(), "Anna 555-1234");
  EXPECT_EQ(program.phone.lblPhoneBook(11).Text(), "Zeno ");
  EXPECT_EQ(program.phone.WidthTwips(), brisalto::frmPhone::kNarrowWidth);
  program.phone.cmdPB.Press();
  EXPECT_EQ(program.phone.WidthTwips(), brisalto::frmPhone::kWideWidth);
  // Two presses in a row show that the buttons exclude each other: 7 becomes the selected entry
  // and 4 must come up again.
  program.phone.ribPhoneBook(4).Press();
  program.phone.ribPhoneBook(7).Press();
  EXPECT_EQ(program.phone.SelectedEntry, 7);
  EXPECT_FALSE(program.phone.ribPhoneBook(4).Value());
}

}  // namespace

#include "win32.h"
#include "kovtestfix.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(Modules, StringLookupThroughALoadedResourceLibrary) {
  kovtest::TempRoot root;
  HMODULE err = LoadLibrary("KOVERR.DLL");
  ASSERT_NE(err, 0u) << GetLastError();
  char buf[256];
  EXPECT_EQ(LoadString(err, 13000, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "User abort");
  EXPECT_GT(LoadString(err, 13072, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "Out of memory");
  // Cut to the buffer, terminated.
  EXPECT_EQ(LoadString(err, 13000, buf, 5), 4);
  EXPECT_STREQ(buf, "User");
  // A number without a text.
  EXPECT_EQ(LoadString(err, 12999, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_STREQ(buf, "");

  // The export of ordinal 1, by ordinal and by name.
  FARPROC byord = GetProcAddress(err, MAKEINTRESOURCE(1));
  ASSERT_NE(byord, nullptr);
  EXPECT_EQ(byord, GetProcAddress(err, "ERR_getdesc"));
  // Called with its own type (through void (*)(), the neutral function pointer).
  EXPECT_EQ(reinterpret_cast<LONG (*)()>(reinterpret_cast<void (*)()>(byord))(), 0);
  EXPECT_EQ(GetProcAddress(err, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // The same library under another spelling is the same module.
  HMODULE again = LoadLibrary("koverr");
  EXPECT_EQ(again, err);
  EXPECT_EQ(GetModuleHandle("KOVERR.DLL"), err);
  char name[MAX_PATH];
  ASSERT_GT(GetModuleFileName(err, name, sizeof name), 0u);
  EXPECT_NE(std::string(name).find("libkoverr.so"), std::string::npos) << name;
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(LoadString(err, 13000, buf, sizeof buf), 10);  // still loaded once
  EXPECT_TRUE(FreeLibrary(err));
  EXPECT_EQ(LoadString(err, 13000, buf, sizeof buf), 0);  // unloaded: the handle is gone
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Modules, LoadByPathUnderTheRootFallsBackToTheProgramFolder) {
  kovtest::TempRoot root;
  std::filesystem::create_directories(root.host("c/ORMENTEL/PROGRAM"));
  HMODULE lang = LoadLibrary("C:\\ORMENTEL\\PROGRAM\\KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  FARPROC desc = GetProcAddress(lang, MAKEINTRESOURCE(1));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc, GetProcAddress(lang, "LA_getdesc"));
  EXPECT_TRUE(FreeLibrary(lang));

  EXPECT_EQ(LoadLibrary("NOSUCHLIB.DLL"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary(""), 0u);
  EXPECT_FALSE(FreeLibrary(0x12345678u));
}

// A library loaded already answers to its name, with or without a folder or
// an extension, without a search: here a search would look for the build that
// platform.ini now names, which does not exist. Once unloaded, the name is
// searched for again.
TEST(Modules, ALoadedLibraryIsFoundWithoutASearch) {
  kovtest::TempRoot root;
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  root.write("platform.ini", "[Modules]\nKOVLANG=kovlang_missing\n");
  for (const char* name : {"KOVLANG.DLL", "kovlang", "C:\\ORMENTEL\\PROGRAM\\KovLang.dll"}) {
    EXPECT_EQ(LoadLibrary(name), lang) << name;
    EXPECT_TRUE(FreeLibrary(lang));
  }
  EXPECT_TRUE(FreeLibrary(lang));
  EXPECT_EQ(LoadLibrary("KOVLANG.DLL"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, TheProgramsOwnStringsAndInstance) {
  char buf[64];
  EXPECT_GT(LoadString(0, 42, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "the program's own string");
  EXPECT_EQ(KOV_THIS_INSTANCE(), GetModuleHandle(nullptr));
  EXPECT_GT(LoadString(KOV_THIS_INSTANCE(), 43, buf, 9), 0);
  EXPECT_STREQ(buf, "a longer");
  char name[MAX_PATH];
  ASSERT_GT(GetModuleFileName(0, name, sizeof name), 0u);
  EXPECT_NE(std::string(name).find("platform_module_test"), std::string::npos);
  EXPECT_EQ(GetModuleFileName(0, name, 4), 4u);  // cut and terminated
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(name), 3u);

  HRSRC r = FindResource(0, MAKEINTRESOURCE(42), RT_STRING);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(SizeofResource(0, r), 24u);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(0, r)), "the program's", 13), 0);
  EXPECT_EQ(FindResource(0, MAKEINTRESOURCE(44), RT_STRING), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// The program's own resources listed by type: numbered strings come back as
// MAKEINTRESOURCE names, a stop from the callback ends the walk, and a type
// the table lacks is an error.
TEST(Modules, EnumResourceNamesListsOneType) {
  struct Seen {
    std::vector<UINT> ids;
    size_t stop_after = 100;
  } seen;
  auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
    auto* s = reinterpret_cast<Seen*>(param);
    if (IS_INTRESOURCE(name)) s->ids.push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    return s->ids.size() < s->stop_after;
  };
  ASSERT_TRUE(EnumResourceNames(0, RT_STRING, collect, reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(seen.ids, (std::vector<UINT>{42, 43}));
  seen = Seen{{}, 1};
  ASSERT_TRUE(EnumResourceNames(0, RT_STRING, collect, reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(seen.ids.size(), 1u);
  EXPECT_FALSE(EnumResourceNames(0, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// A program whose folder holds <NAME>.DLL loads that one for the bare name:
// this program copied into a folder with KOVERR's build as MYTEXTS.dll runs
// the child half below.
TEST(Modules, ABareNameIsFirstTheDllInTheProgramsFolder) {
  if (std::getenv("KOV_MODULE_CHILD")) {
    HMODULE m = LoadLibrary("MYTEXTS");
    ASSERT_NE(m, 0u);
    char buf[64];
    EXPECT_EQ(LoadString(m, 13000, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "User abort");
    EXPECT_EQ(LoadLibrary("MYTEXTS.DLL"), m);
    return;
  }
  kovtest::TempRoot root;
  std::string bin = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  std::string dir = root.make_sub("prog");
  std::filesystem::copy_file("/proc/self/exe", dir + "/modtest");
  std::filesystem::permissions(dir + "/modtest", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  std::filesystem::copy_file(bin + "/libkoverr.so", dir + "/MYTEXTS.dll");
  std::string cmd = "KOV_MODULE_CHILD=1 LD_LIBRARY_PATH='" + bin + "' '" + dir +
                    "/modtest' --gtest_filter=Modules.ABareNameIsFirstTheDllInTheProgramsFolder > '" + dir + "/out' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << kovtest::slurp(dir + "/out");
  // Not in the program's folder: nothing of that name.
  EXPECT_EQ(LoadLibrary("MYTEXTS"), 0u);
}

// Then the Windows folder: where setup keeps a library for a while.
TEST(Modules, ABareNameIsNextTheDllInTheWindowsFolder) {
  kovtest::TempRoot root;
  std::string bin = std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : "";
  EXPECT_EQ(LoadLibrary("WINTEXTS"), 0u);
  std::filesystem::create_directories(root.host("c/WINDOWS"));
  std::filesystem::copy_file(bin + "/libkoverr.so", root.host("c/WINDOWS/WinTexts.dll"));
  HMODULE m = LoadLibrary("WINTEXTS");
  ASSERT_NE(m, 0u);
  char buf[64];
  EXPECT_EQ(LoadString(m, 13000, buf, sizeof buf), 10);
  FreeLibrary(m);
}

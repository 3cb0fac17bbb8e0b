#include "resblob.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Kovrc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kovrc-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs kovrc on the scripts; returns its exit status, the table in `blob`
  // and what it printed in `messages`.
  int run(const std::string& scripts) {
    const char* bin = std::getenv("KOV_BIN_DIR");
    std::string cmd = std::string(bin ? bin : ".") + "/kovrc -o " + (dir_ / "out.cpp").string() + " -b " +
                      (dir_ / "out.bin").string() + " -I " + (dir_ / "inc").string() + " --name t";
    std::istringstream is(scripts);
    std::string s;
    while (is >> s) cmd += " " + (dir_ / s).string();
    cmd += " 2>" + (dir_ / "err.txt").string();
    int rc = std::system(cmd.c_str());
    std::ifstream e(dir_ / "err.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    messages = ss.str();
    std::ifstream b(dir_ / "out.bin", std::ios::binary);
    std::stringstream bs;
    bs << b.rdbuf();
    blob = bs.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string str(unsigned id) {
    kovres::BlobView v;
    EXPECT_TRUE(v.parse(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
    const auto* it = v.find(kovres::kTypeString, id);
    return it ? std::string(it->data) : std::string("<missing>");
  }

  fs::path dir_;
  std::string blob, messages;
};

}  // namespace

TEST_F(Kovrc, StringTablesWithDefinesIncludesEscapesAndComments) {
  fs::create_directories(dir_ / "inc");
  write("inc/ids.h",
        "#ifndef IDS_H\n#define IDS_H\n"
        "/* ids of the strings */\n"
        "#define IDS_BASE 0x100\n"
        "#define IDS_NEXT (IDS_BASE + 1) // the next one\n"
        "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
        "extern int ignored_in_a_header;\n"
        "#endif\n");
  write("a.rc",
        "#include \"ids.h\"\n"
        "#include <windows.h>\n"
        "// strings\n"
        "STRINGTABLE DISCARDABLE\n"
        "BEGIN\n"
        "  IDS_BASE, \"Base\"\n"
        "  IDS_NEXT  \"Tab\\there\\nnew line \"\"quoted\"\" \\\\ \\x41\\101\"\n"
        "  13000, \"User abort\" /* trailing */\n"
        "  0xFFFF, \"last\"\n"
        "END\n"
        "#if 0\nSTRINGTABLE BEGIN 5, \"skipped\" END\n#else\n"
        "STRINGTABLE { 6, \"kept\" \" and joined\" }\n#endif\n");
  write("b.rc", "LANGUAGE 9, 1\nstringtable begin\n 7, \"\"\n end\n");
  ASSERT_EQ(run("a.rc b.rc"), 0) << messages;
  EXPECT_EQ(str(0x100), "Base");
  EXPECT_EQ(str(0x101), "Tab\there\nnew line \"quoted\" \\ AA");
  EXPECT_EQ(str(13000), "User abort");
  EXPECT_EQ(str(65535), "last");
  EXPECT_EQ(str(5), "<missing>");
  EXPECT_EQ(str(6), "kept and joined");
  EXPECT_EQ(str(7), "");
  // A define of one script does not leak into the next.
  write("c.rc", "STRINGTABLE BEGIN IDS_BASE, \"x\" END\n");
  EXPECT_EQ(run("a.rc c.rc"), 1);
  EXPECT_NE(messages.find("c.rc:1: error: undefined name IDS_BASE"), std::string::npos) << messages;
}

TEST_F(Kovrc, BadScriptsAreErrorsWithTheirPlace) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"STRINGTABLE BEGIN\n 1, \"a\"\n 2, \"b\"\n 0x1, \"again\"\nEND\n",
       "x.rc:4: error: duplicate string id 1 (first defined at "},
      {"STRINGTABLE BEGIN\n 1, \"open\nEND\n", "x.rc:2: error: string not closed"},
      {"STRINGTABLE BEGIN\n 70000, \"big\"\nEND\n", "x.rc:2: error: string id 70000 out of range"},
      {"STRINGTABLE BEGIN\n 1, \"a\"\n", "error: STRINGTABLE without END"},
      {"STRINGTABLE BEGIN\n 1, \"\\q\"\nEND\n", "x.rc:2: error: unknown escape \\q"},
      {"#include \"missing.h\"\n", "x.rc:1: error: cannot find include file missing.h"},
      {"100 WIDGET\n", "error: BEGIN expected"},
      {"FONT LARKDATA \"absent.bin\"\n", "x.rc:1: error: cannot open data file absent.bin"},
      {"#ifdef X\n", "error: #if without #endif"},
  };
  for (const auto& c : cases) {
    write("x.rc", c.script);
    EXPECT_EQ(run("x.rc"), 1) << c.script;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.script << "\n" << messages;
  }
  // Duplicates across two scripts of one library are caught too.
  write("y.rc", "STRINGTABLE BEGIN 9, \"one\" END\n");
  write("z.rc", "STRINGTABLE BEGIN 9, \"two\" END\n");
  EXPECT_EQ(run("y.rc z.rc"), 1);
  EXPECT_NE(messages.find("z.rc:1: error: duplicate string id 9 (first defined at "), std::string::npos) << messages;
}

TEST_F(Kovrc, UserDefinedResourcesFromFilesAndDataBlocks) {
  std::string bytes("\x00\x01\xFF\x1A", 4);
  write("font.bin", bytes);
  write("x.rc",
        "FAXFONT LarkFaxFont \"font.bin\"\n"
        "7 WIDGET DISCARDABLE BEGIN 0x0201, \"ab\" END\n"
        "9 RCDATA BEGIN 3 END\n");
  ASSERT_EQ(run("x.rc"), 0) << messages;
  kovres::BlobView v;
  ASSERT_TRUE(v.parse(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
  const auto* font = v.find_typed("LARKFAXFONT", true, 0, "faxfont");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(std::string(font->data), bytes);
  const auto* widget = v.find_typed("widget", false, 7, {});
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(std::string(widget->data), std::string("\x01\x02" "ab", 4));
  const auto* rc = v.find(kovres::kTypeRcData, 9);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(std::string(rc->data), std::string("\x03\x00", 2));
  // Tables with only numbered types read as before.
  EXPECT_EQ(v.find_typed("LARKFAXFONT", false, 0, {}), nullptr);
}

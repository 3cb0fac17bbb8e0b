/*
 * Runs the kovrc program as a separate process on small scripts and checks what it writes. Each
 * test puts its scripts and art into a private folder, calls run(), and then reads two results the
 * fixture keeps: the resource table, in `blob`, and the printed errors, in `messages`. Good
 * scripts are checked by parsing the table with kovres::BlobView and comparing strings or exact
 * bytes, bad ones by exit status 1 and a piece of the message. Each run() replaces both results,
 * so checks belong before the next call.
 */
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
    // Process id and test name together keep parallel runs of the test binary apart.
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
    // A tool that dies from a signal gives -1, which no test expects, so a crash is not mistaken
    // for the error status 1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string str(unsigned id) {
    kovres::BlobView v;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(v.parse(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
    const auto* it = v.find(kovres::kTypeString, id);
    // The marker keeps an absent id apart from a string that is present but empty.
    return it ? std::string(it->data) : std::string("<missing>");
  }

  fs::path dir_;
  std::string blob, messages;
};

}  // namespace

TEST_F(Kovrc, StringTablesWithDefinesIncludesEscapesAndComments) {
  // write() does not make folders, and run() passes this one with -I.
  fs::create_directories(dir_ / "inc");
  write("inc/ids.h",
        "#ifndef IDS_H\n#define IDS_H\n"
        "/* ids of the strings */\n"
        "#define IDS_BASE 0x100\n"
        "#define IDS_NEXT (IDS_BASE + 1) // the next one\n"
        "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
        "extern int ignored_in_a_header;\n"
        "#endif\n");
  // IDS_NEXT expands to (0x100 + 1) = 0x101, and its string mixes a tab, a new line, a doubled
  // quote, a backslash and the hex and octal forms of A. 0xFFFF is the highest id allowed. Under
  // #if 0 id 5 must vanish, while the #else branch keeps id 6 and joins its two strings.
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
  // a.rc includes the header and c.rc does not, so the use of IDS_BASE in c.rc must fail at its
  // own line.
  EXPECT_EQ(run("a.rc c.rc"), 1);
  EXPECT_NE(messages.find("c.rc:1: error: undefined name IDS_BASE"), std::string::npos) << messages;
}

TEST_F(Kovrc, BadScriptsAreErrorsWithTheirPlace) {
  // `message` is a fragment: the tool gets a full path, which differs from run to run, so the text
  // starts at the file name or later.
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
  // EXPECT lets the loop go on after a failure, and the script is printed to show which case
  // failed. The first case needs 0x1 and 1 to count as the same id.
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
  // The length is given because the first byte is zero, where a plain literal would end.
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
  // The number 0x0201 is two bytes, low one first, and the string adds its characters with no
  // closing zero. The literal is split because \x02ab would be read as one long escape.
  EXPECT_EQ(std::string(widget->data), std::string("\x01\x02" "ab", 4));
  const auto* rc = v.find(kovres::kTypeRcData, 9);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(std::string(rc->data), std::string("\x03\x00", 2));
  // Tables with only numbered types read as before.
  EXPECT_EQ(v.find_typed("LARKFAXFONT", false, 0, {}), nullptr);
}

namespace {

std::string hex(std::string_view data) {
  static const char* d = "0123456789abcdef";
  std::string s;
  // Unsigned bytes keep the index within 0-15; a negative char would index outside the digits.
  for (unsigned char c : data) s += d[c >> 4], s += d[c & 15];
  return s;
}

// The data of one resource of the table, as hex ("<missing>" when absent).
std::string resource_hex(const std::string& blob, std::uint16_t type, std::uint32_t id, const char* name = nullptr) {
  kovres::BlobView v;
  if (!v.parse(reinterpret_cast<const unsigned char*>(blob.data()), blob.size())) return "<bad table>";
  const auto* it = name ? v.find(type, name) : v.find(type, id);
  return it ? hex(it->data) : "<missing>";
}

}  // namespace

// The layouts of dialog templates, menus and accelerator tables, byte by byte.
TEST_F(Kovrc, DialogMenuAndAcceleratorGoldenBytes) {
  // Covers a control class implied by the keyword, given as BUTTON or given as a free name, a
  // style removed with NOT, a nested menu and three kinds of accelerator key.
  write("t.rc",
        "#define IDD_ASK 100\n"
        "IDD_ASK DIALOG DISCARDABLE 10, 20, 100, 50\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Hi\"\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n"
        "  LTEXT \"Name:\", 101, 4, 4, 30, 8\n"
        "  EDITTEXT 102, 40, 4, 50, 12, ES_AUTOHSCROLL | NOT WS_BORDER\n"
        "  CONTROL \"\", 103, \"KOVTEXT\", 0, 1, 2, 3, 4\n"
        "  DEFPUSHBUTTON \"OK\", IDOK, 4, 30, 40, 14\n"
        "END\n"
        "main MENU BEGIN POPUP \"&File\" BEGIN MENUITEM \"&Open\", 10 MENUITEM SEPARATOR\n"
        "  MENUITEM \"E&xit\", 11, GRAYED END END\n"
        "ACC ACCELERATORS BEGIN VK_F1, 100, VIRTKEY \"^C\", 12 \"a\", 13, ALT END\n"
        "7 DIALOG 0, 0, 10, 10 BEGIN ICON 5, 9, 1, 2 CONTROL \"x\", 8, BUTTON, BS_OWNERDRAW | WS_TABSTOP, 1, 2, 3, 4, 0x200 END\n");
  ASSERT_EQ(run("t.rc"), 0) << messages;
  // The style is 0x80C000C0: the three listed give 0x80C00080, and FONT adds DS_SETFONT, 0x40.
  // EDITTEXT ends as 0x50010080, with ES_AUTOHSCROLL in and WS_BORDER taken out.
  EXPECT_EQ(resource_hex(blob, kovres::kTypeDialog, 100),
            // header: style, exstyle, 4 items, 10 20 100 50, no menu, no class, "Hi", 8 "MS Sans Serif"
            "c000c08000000000" "0400" "0a00140064003200" "0000" "0000" "480069000000"
            "0800" "4d0053002000530061006e0073002000530065007200690066000000" "0000"
            // LTEXT: static (0x82), "Name:", no creation data
            "0000025000000000" "040004001e000800" "6500" "ffff8200" "4e0061006d0065003a000000" "0000"
            // EDITTEXT: edit (0x81), no text; then padding to 4 bytes
            "8000015000000000" "2800040032000c00" "6600" "ffff8100" "0000" "0000" "0000"
            // CONTROL of a class by name
            "0000005000000000" "0100020003000400" "6700" "4b004f00560054004500580054000000" "0000" "0000" "0000"
            // DEFPUSHBUTTON: button (0x80) "OK"
            "0100015000000000" "04001e0028000e00" "0100" "ffff8000" "4f004b000000" "0000");
  // Without FONT there is no 0x40 in the style and no font data. In CONTROL, 0xB | 0x10000 joins
  // 0x50000000 to make 0x5001000B, and the trailing 0x200 is the extended style.
  EXPECT_EQ(resource_hex(blob, kovres::kTypeDialog, 7),
            // default style WS_POPUP | WS_BORDER | WS_SYSMENU, 2 items, no caption
            "0000888000000000" "0200" "000000000a000a00" "0000" "0000" "0000"
            // ICON by number: static SS_ICON, size 0, text 0xFFFF 5
            "0300005000000000" "0100020000000000" "0900" "ffff8200" "ffff0500" "0000"
            // CONTROL BUTTON: ordinal class, style or-ed onto WS_CHILD | WS_VISIBLE, exstyle
            "0b000150" "00020000" "0100020003000400" "0800" "ffff8000" "78000000" "0000");
  // The script says `main`, but names are stored in upper case. The pop-up has the flags 0x10 |
  // 0x80 = 0x90, and the grayed last item 0x1 | 0x80 = 0x81.
  EXPECT_EQ(resource_hex(blob, kovres::kTypeMenu, 0, "MAIN"),
            "00000000" "9000" "2600460069006c0065000000"  // POPUP (last of its level)
            "0000" "0a00" "26004f00700065006e000000"       // &Open, 10
            "0000" "0000" "0000"                           // separator
            "8100" "0b00" "450026007800690074000000");    // E&xit, 11, grayed, last
  EXPECT_EQ(resource_hex(blob, kovres::kTypeAccelerator, 0, "acc"),
            "0100" "7000" "6400" "0000"   // F1, virtual key
            "0000" "0300" "0c00" "0000"   // Ctrl+C as the character 3
            "9000" "6100" "0d00" "0000");  // Alt+a, the last entry
}

// BITMAP from XPM art: the packed DIB holds the same pixels as netpbm's
// xpmtoppm reads from the file; a BMP keeps its depth; an icon has its mask.
TEST_F(Kovrc, ArtFromXpmAndBmp) {
  write("a.xpm",
        "/* XPM */\nstatic char *a[] = {\n\"5 3 3 1\",\n\"# c #000000\",\n\"r c #FF0000\",\n\"w c white\",\n"
        "\"#rw#r\",\n\"wwwww\",\n\"r#r#r\"\n};\n");
  write("t.rc", "5 BITMAP \"a.xpm\"\nICO ICON \"b.xpm\"\n6 BITMAP \"m.bmp\"\n");
  // Two characters stand for one pixel here, so the key of the clear colour is two spaces and the
  // row holds one clear pixel and one of #102030.
  write("b.xpm", "/* XPM */\nstatic char *b[] = {\"2 1 2 2\", \"   c None\", \"## c #102030\", \"  ##\"};\n");
  // A 1-bit BMP, 9 x 2: file header, info header, two colours, rows of 4 bytes.
  std::string bmp = "BM";
  // Whole file size: 14 bytes of file header, 40 of info header, 8 for two colours and 8 for two
  // rows, 70 in all.
  kovres::put32(bmp, 14 + 40 + 8 + 8);
  kovres::put32(bmp, 0);
  kovres::put32(bmp, 14 + 40 + 8);
  std::string dib;
  kovres::put32(dib, 40), kovres::put32(dib, 9), kovres::put32(dib, 2), kovres::put16(dib, 1), kovres::put16(dib, 1);
  // The last field, the number of important colours, is 2. The colours-used field stays 0, which
  // at 1 bit means the full two.
  for (int i = 0; i < 6; ++i) kovres::put32(dib, i == 5 ? 2 : 0);
  // Explicit lengths, because the data holds zero bytes. Nine 1-bit pixels take two bytes, padded
  // to four for each row.
  dib += std::string("\0\0\0\0\xff\xff\xff\0", 8) + std::string("\xaa\x80\0\0\x55\x00\0\0", 8);
  write("m.bmp", bmp + dib);
  ASSERT_EQ(run("t.rc"), 0) << messages;
  EXPECT_EQ(resource_hex(blob, kovres::kTypeBitmap, 6), hex(dib));

  kovres::BlobView v;
  ASSERT_TRUE(v.parse(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
  std::string d(v.find(kovres::kTypeBitmap, 5)->data);
  ASSERT_GE(d.size(), 40u);
  EXPECT_EQ(hex(d.substr(0, 16)), "28000000050000000300000001000400");  // 5 x 3, 4 bits
  // Read the DIB back to RGB, top row first.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
  // Offset 32 is the colours-used field; its low byte is enough for a 4-bit image.
  unsigned colours = byte(32);
  // Pixels follow the colour table of 4-byte entries. Five 4-bit pixels are 20 bits, rounded up to
  // a row of 4 bytes.
  size_t bits = 40 + colours * 4, row = 4;
  std::string rgb;
  for (int y = 2; y >= 0; --y)
    for (int x = 0; x < 5; ++x) {
      unsigned b = byte(bits + static_cast<size_t>(y) * row + static_cast<size_t>(x) / 2);
      // The left pixel of a pair is in the high half: x = 2 is the high half of byte 1, x = 3 the
      // low half.
      unsigned idx = x % 2 ? b & 15 : b >> 4;
      // Colour entries are stored blue, green, red, so the offsets run 2, 1, 0 to get RGB.
      rgb += static_cast<char>(byte(40 + idx * 4 + 2)), rgb += static_cast<char>(byte(40 + idx * 4 + 1)),
          rgb += static_cast<char>(byte(40 + idx * 4));
    }
  // An independent reader gives the expected pixels; xpmtoppm has to be on the PATH or the test
  // fails.
  std::string cmd = "xpmtoppm " + (dir_ / "a.xpm").string() + " > " + (dir_ / "a.ppm").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream pf(dir_ / "a.ppm", std::ios::binary);
  std::stringstream ps;
  ps << pf.rdbuf();
  std::string ppm = ps.str();
  ASSERT_EQ(ppm.substr(0, 11), "P6\n5 3\n255\n");
  EXPECT_EQ(hex(ppm.substr(11)), hex(rgb));

  // Icon: doubled height, 32-bit colours (clear pixels zero), then the mask.
  EXPECT_EQ(resource_hex(blob, kovres::kTypeIcon, 0, "ICO"),
            "28000000020000000200000001002000" "00000000" "0c000000" "00000000000000000000000000000000"
            "00000000" "302010ff"  // clear, then #102030
            "80000000");           // mask: the first pixel is clear
}

TEST_F(Kovrc, BadResourceStatementsAreErrorsWithTheirPlace) {
  // Each art file breaks one rule: a colour that is not hex, a second row promised and left out,
  // and a header size field of 0.
  write("bad.xpm", "/* XPM */\nstatic char *b[] = {\"2 1 1 1\", \"# c #zz0000\", \"##\"};\n");
  write("short.xpm", "/* XPM */\nstatic char *b[] = {\"2 2 1 1\", \"# c #000000\", \"##\"};\n");
  write("rle.bmp", std::string("BM") + std::string(60, '\0'));
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN END\n", "x.rc:1: error: DIALOGEX resources are not supported"},
      {"1 MENUEX BEGIN END\n", "x.rc:1: error: MENUEX resources are not supported"},
      {"1 VERSIONINFO\n", "x.rc:1: error: VERSIONINFO resources are not supported"},
      {"1 CURSOR \"a.cur\"\n", "x.rc:1: error: CURSOR resources are not supported"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  WIDGET \"a\", 1, 0, 0, 1, 1\nEND\n", "x.rc:3: error: unknown control statement WIDGET"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1\nEND\n", "x.rc:4: error: ',' expected"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1, 1\n", "error: DIALOG without END"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN END\n1 DIALOG 0, 0, 5, 5 BEGIN END\n", "x.rc:3: error: duplicate resource 1"},
      {"1 MENU BEGIN\n MENUITEM \"a\", 70000\nEND\n", "x.rc:2: error: menu id 70000 out of range"},
      {"1 MENU BEGIN\n POPUP \"a\" BEGIN END\nEND\n", "x.rc:2: error: POPUP without items"},
      {"1 ACCELERATORS BEGIN\n \"ab\", 1\nEND\n", "x.rc:2: error: accelerator key must be one character"},
      {"1 ACCELERATORS BEGIN\n \"a\", 1, SHIFT\nEND\n", "x.rc:2: error: SHIFT or CONTROL needs VIRTKEY"},
      {"1 BITMAP \"none.xpm\"\n", "x.rc:1: error: cannot open art file"},
      {"1 BITMAP \"bad.xpm\"\n", "bad.xpm: unknown colour in line"},
      {"1 BITMAP \"short.xpm\"\n", "short.xpm: XPM file is short of lines"},
      {"1 BITMAP \"rle.bmp\"\n", "rle.bmp: unsupported BMP header size"},
  };
  // x.rc is rewritten for each case, while the art files above stay in place for all of them.
  for (const auto& c : cases) {
    write("x.rc", c.script);
    EXPECT_EQ(run("x.rc"), 1) << c.script;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.script << "\n" << messages;
  }
}

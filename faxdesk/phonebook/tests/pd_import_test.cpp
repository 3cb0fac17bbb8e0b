// Phone lists and group files: the reader's quoting and limits, import into
// the book, export, and an export that imports back to the same book.
#include "pd_fixture.h"

namespace {

using pdtest::entry;

// Runs small lists through the reader, the import and the export, and compares the outcome with
// literal entries, exact file text or a dump of the book. read_list copies the entries out of the
// reader's list, and dump flattens the book to one string so that two books can be compared at
// once. The fixture's file helpers take paths relative to the installation with forward slashes,
// while the calls under test get full C:\ORMENTEL paths with backslashes.
class Lists : public pdtest::Book {
 protected:
  std::vector<PDENTRY> read_list(const std::string& rel) {
    UTLIST list{};
    SHORT count = 0;
    EXPECT_EQ(PD_readcsv(ctx, &list, ("C:\\ORMENTEL\\" + rel).c_str(), 0, &count), 0);
    std::vector<PDENTRY> out;
    void* data = nullptr;
    SHORT len = 0;
    // The entries are copied by value, because the list that holds them is cleared before the
    // vector is returned.
    for (SHORT more = UT_getfirstitem(ctx, &list, &data, &len); more; more = UT_getnextitem(ctx, &list, &data, &len))
      out.push_back(*static_cast<PDENTRY*>(data));
    EXPECT_EQ(count, static_cast<SHORT>(out.size()));
    UT_clearlist(ctx, &list);
    return out;
  }
  // The whole book: each name with its groups and data.
  std::string dump() {
    std::string out;
    // names() has finished its walk before the loop starts, so the walks that groups_of makes
    // inside do not disturb it.
    for (const std::string& n : names()) {
      PDENTRY e = byname(n.c_str());
      out += n + "|" + e.fax + "|" + e.company + "|" + e.address1 + "|" + e.address2 + "|" + e.voice + "|" +
             e.remark + "|" + e.data + "|" + e.pager + "|";
      for (const std::string& g : groups_of(n.c_str())) out += "[" + g + "]";
      out += "\n";
    }
    return out;
  }
};

TEST_F(Lists, ReaderQuotingAndLimits) {
  // Each is over its field's limit: 35 against 30 for the name, 31 against 30 for the fax, 90
  // against 80 for the remark.
  std::string longname(35, 'n'), longfax(31, '1'), longremark(90, 'r');
  write("DATA/in.csv",
        "Plain,123\r\n"
        "\"Quoted, Inc\",\"45\"\"6\",  \"Co\"\r\n"
        "  drop\"Kept\"after,1\r\n" +
            longname + "," + longfax + ",,,,," + longremark + "\r\n"
        "a,b,c,d,e,f,g,h,i,j\r\n"
        "\r\n"
        "Plain,123\r\n"
        "Tab\tbed,9\r\n"
        "Last,7\x1A" "ignored,1\r\n");
  auto list = read_list("DATA\\in.csv");
  // Nine lines give five entries: the line with ten fields, the empty line, the second "Plain" and
  // the line broken off by the 0x1A end mark add nothing.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_STREQ(list[0].name, "Plain");
  EXPECT_STREQ(list[0].fax, "123");
  EXPECT_STREQ(list[0].company, "");
  EXPECT_STREQ(list[1].name, "Quoted, Inc");
  EXPECT_STREQ(list[1].fax, "45\"6");
  EXPECT_STREQ(list[1].company, "Co");
  // Once a field has a quoted part, the text before and after the quotes is dropped.
  EXPECT_STREQ(list[2].name, "Kept");
  EXPECT_EQ(std::string(list[3].name), std::string(30, 'n'));
  // A fax number that is too long is dropped whole, while the name and the remark are cut to their
  // limits.
  EXPECT_STREQ(list[3].fax, "");
  EXPECT_EQ(std::string(list[3].remark), std::string(80, 'r'));
  // "Tab" fills three columns and the tab runs to column 8, which makes five blanks.
  EXPECT_STREQ(list[4].name, "Tab     bed");  // the duplicate "Plain" line is one entry
}

TEST_F(Lists, OverlongLinesAreRefusedAndEmptyLinesSkipped) {
  // The second line has 514 characters. It is skipped as a whole, without failing the read and
  // without its tail turning up as an entry.
  write("DATA/long.csv", "First,1\r\n" + std::string(512, 'x') + ",2\r\n\r\n" + std::string(511, 'y') + "\r\nAfter,3\r\n");
  auto list = read_list("DATA\\long.csv");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0].name, "First");
  EXPECT_EQ(std::string(list[1].name), std::string(30, 'y'));  // 511 characters is a line
  EXPECT_STREQ(list[2].name, "After");
}

TEST_F(Lists, ImportWithGroupsAndItsRefusals) {
  ASSERT_EQ(add(entry("Ann", "old")), 0);
  // The third line has no name and must leave no entry behind.
  write("LISTS.V2/book.csv", "Ann,1,Co\r\nBob,2\r\n,3\r\n");
  // The group file is found by the list's own name with the extension GLS. Its last line names a
  // group of 31 characters, which is passed over without failing the import.
  write("LISTS.V2/book.GLS", "\"Sales\",\"Ann\"\r\nSales,Bob\r\n\r\nEmpty\r\n" + std::string(31, 'g') + ",Ann\r\n");
  ASSERT_EQ(PD_importfile(ctx, "C:\\ORMENTEL\\LISTS.V2\\book.csv"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_STREQ(byname("Ann").fax, "1");  // replaced
  EXPECT_EQ(members_of("Sales"), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(members_of("Empty"), (std::vector<std::string>{""}));
  // Memberships that exist stop the group import at once.
  EXPECT_EQ(PD_importfile(ctx, "C:\\ORMENTEL\\LISTS.V2\\book.csv"), PDERR_DUPLICATE);
  // Unlike the overlong group name above, a member of 31 characters is an error, and so are a
  // missing group and a third field.
  struct Case { std::string line; ULERROR rc; } cases[] = {
      {",Ann", PDERR_NOGROUP}, {"G," + std::string(31, 'm'), PDERR_MEMBERLONG}, {"G,a,b", 23131},
  };
  for (const Case& c : cases) {
    write("DATA/g.GLS", c.line + "\r\n");
    EXPECT_EQ(PD_importgroups(ctx, "C:\\ORMENTEL\\DATA\\g.GLS"), c.rc) << c.line;
  }
  // A missing group file counts as success, since a list may come without one; a missing list is
  // an error.
  EXPECT_EQ(PD_importgroups(ctx, "C:\\ORMENTEL\\DATA\\none.GLS"), 0);
  EXPECT_EQ(PD_importfile(ctx, "C:\\ORMENTEL\\DATA\\none.csv"), ULERR_OPENREAD);
}

TEST_F(Lists, ExportWritesQuotedFieldsAndReimportsToTheSameBook) {
  // Quotes in the name and a comma in the company would break the fields apart if the export did
  // not quote and double them.
  PDENTRY a = entry("O'Brien \"Ob\"", "555 1", "", "Comma, Ltd", "Remark");
  std::snprintf(a.address1, sizeof a.address1, "%s", "1 Main St");
  ASSERT_EQ(add(a), 0);
  ASSERT_EQ(add(entry("Zed", "9")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Zed", "Friends"), 0);
  ASSERT_EQ(PD_addmember(ctx, "O'Brien \"Ob\"", "Friends"), 0);
  // The old content must be replaced, not added to.
  write("DATA/out.GLS", "stale");
  ASSERT_EQ(PD_exportfile(ctx, "C:\\ORMENTEL\\DATA\\out.LST"), 0);
  EXPECT_EQ(read("DATA/out.LST"),
            "\"O'Brien \"\"Ob\"\"\",\"555 1\",\"Comma, Ltd\",\"1 Main St\",\"\",\"\",\"Remark\",\"\",\"\"\r\n"
            "\"Zed\",\"9\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(read("DATA/out.GLS"), "\"Friends\",\"Zed\"\r\n\"Friends\",\"O'Brien \"\"Ob\"\"\"\r\n");
  std::string before = dump();
  // Into a fresh book.
  PD_close(ctx);
  // The book is closed first, so the import below starts from no file instead of the entries
  // already there.
  std::remove(host("DATA/personal.pbk").c_str());
  ASSERT_EQ(PD_importfile(ctx, "C:\\ORMENTEL\\DATA\\out.LST"), 0);
  EXPECT_EQ(dump(), before);
}

TEST_F(Lists, ExportTakesTheDataOfThePlainEntry) {
  // Updating Ann frees her first number; the membership added afterwards
  // reuses it and sorts before the plain entry.
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Ann", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  ASSERT_EQ(PD_exportfile(ctx, "C:\\ORMENTEL\\DATA\\ann.LST"), 0);
  // Ann has a plain entry and a membership, yet she is exported once, with the number from the
  // second add.
  EXPECT_EQ(read("DATA/ann.LST"), "\"Ann\",\"2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(Lists, OnlyTheFileNamesExtensionIsReplaced) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  // The folder has a dot and the file name has none, so a search for the last dot in the whole
  // path would produce LISTS.GLS.
  ASSERT_EQ(PD_exportfile(ctx, "C:\\ORMENTEL\\LISTS.V2\\plain"), 0);
  EXPECT_TRUE(exists("LISTS.V2/plain"));
  EXPECT_TRUE(exists("LISTS.V2/plain.GLS"));
  EXPECT_FALSE(exists("LISTS.GLS"));
  // A book without memberships leaves no group file, and removes an old one.
  ASSERT_EQ(PD_removenamefromgroups(ctx, "Ann"), 0);
  ASSERT_EQ(PD_exportfile(ctx, "C:\\ORMENTEL\\LISTS.V2\\plain"), 0);
  EXPECT_FALSE(exists("LISTS.V2/plain.GLS"));
}

}  // namespace

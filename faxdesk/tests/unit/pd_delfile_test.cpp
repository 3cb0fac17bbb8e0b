// DATA\delfile.lis, the disposal of jobs and the queue, and the checks of
// documents.
#include "pd_desk_fixture.h"

#include <cstring>

namespace {

using pdtest::Desk;

// The records of delfile.lis: uses, state, name.
struct DelfileRow {
  // Counts how many holders still need the file; the file goes when this reaches 0.
  int uses;
  // 'n' in a row that is in use, 0 in a free slot.
  char state;
  std::string name;
  bool operator==(const DelfileRow&) const = default;
};

class DelFile : public Desk {
 protected:
  // A record is 84 bytes: a two-byte count, one state byte and 81 bytes of name. Free slots are
  // returned too, so a test sees the position of each row. A partial tail fails the size check and
  // is left out of the result.
  std::vector<DelfileRow> rows() {
    std::vector<DelfileRow> out;
    const std::string b = read("DATA/delfile.lis");
    EXPECT_EQ(b.size() % 84, 0u);
    for (size_t at = 0; at + 84 <= b.size(); at += 84) {
      // The count is stored low byte first. The unsigned casts keep a byte of 0x80 or more from
      // spreading its sign into the other half.
      int uses = static_cast<SHORT>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
      std::string name = b.substr(at + 3, 81);
      out.push_back({uses, b[at + 2], name.substr(0, name.find('\0'))});
    }
    return out;
  }
};

TEST_F(DelFile, UsesCountUpAndTheLastRemovalDeletesTheFile) {
  write("TEMP/P0000001.001", "x");
  const char* name = "C:\\ORMENTEL\\TEMP\\P0000001.001";
  // Blanks around the name are trimmed and its case is kept. The next call differs only in case
  // and finds the same row, so the count becomes 2 + 1 = 3.
  ASSERT_EQ(PD_delfileadd(ctx, "  c:\\ormentel\\temp\\p0000001.001 ", 2), 0);
  ASSERT_EQ(PD_delfileadd(ctx, name, 1), 0);
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{3, 'n', "c:\\ormentel\\temp\\p0000001.001"}}));
  // The stored row, byte for byte.
  std::string row = read("DATA/delfile.lis");
  EXPECT_EQ(row.substr(0, 3), std::string("\x03\x00n", 3));
  // The name has 29 characters, so its terminator is at offset 32 and the 51 bytes from 33 on must
  // be zero.
  EXPECT_EQ(row.substr(3 + 30), std::string(84 - 33, '\0'));
  ASSERT_EQ(PD_delfileremove(ctx, name, 0), 0);
  ASSERT_EQ(PD_delfileremove(ctx, name, 0), 0);
  EXPECT_TRUE(exists("TEMP/P0000001.001"));
  // The third removal takes the count from 1 to 0, which deletes the file although the flag is 0.
  ASSERT_EQ(PD_delfileremove(ctx, name, 0), 0);
  EXPECT_FALSE(exists("TEMP/P0000001.001"));
  // The record is zeroed in place, so the list keeps its length.
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{0, 0, ""}}));
  // The free slot is taken by the next name.
  ASSERT_EQ(PD_delfileadd(ctx, "C:\\ORMENTEL\\TEMP\\P0000002.001", 1), 0);
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{1, 'n', "C:\\ORMENTEL\\TEMP\\P0000002.001"}}));
}

TEST_F(DelFile, UnlistedFilesAreDeletedOnlyInTempAndOnlyWithTheFlag) {
  write("TEMP/P0000003.001", "x");
  write("DOCS/MINE.TIF", "x");
  ASSERT_EQ(PD_delfileremove(ctx, "C:\\ORMENTEL\\TEMP\\P0000003.001", 0), 0);
  EXPECT_TRUE(exists("TEMP/P0000003.001"));
  ASSERT_EQ(PD_delfileremove(ctx, "C:\\ORMENTEL\\TEMP\\P0000003.001", 1), 0);
  EXPECT_FALSE(exists("TEMP/P0000003.001"));
  ASSERT_EQ(PD_delfileremove(ctx, "C:\\ORMENTEL\\DOCS\\MINE.TIF", 1), 0);
  EXPECT_TRUE(exists("DOCS/MINE.TIF"));
}

TEST_F(DelFile, APartialLastRecordIsDroppedBeforeTheNextAppend) {
  ASSERT_EQ(PD_delfileadd(ctx, "A", 1), 0);
  // The list is now 84 + 40 = 124 bytes long. Appending there would put B off the 84-byte grid, so
  // the tail has to be cut first.
  write("DATA/delfile.lis", read("DATA/delfile.lis") + std::string(40, 'q'));
  ASSERT_EQ(PD_delfileadd(ctx, "B", 2), 0);
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{1, 'n', "A"}, {2, 'n', "B"}}));
}

// A copy's name is cut at the blank PD_makecopy put there, and only there:
// a folder name with a blank is kept whole.
TEST_F(DelFile, ListsRegisterTheCopyNotTheOriginal) {
  PDFILEENTRY list[3] = {};
  list[0].type = 2;
  std::strcpy(list[0].name, "C:\\ORMENTEL\\TEMP\\P0000010.001");  // the cover page
  list[1].type = 1;
  std::strcpy(list[1].name, "C:\\ORMENTEL\\TEMP\\P0000011.001 MY FAX.TIF");
  list[2].type = 2;
  std::strcpy(list[2].name, "C:\\MY DOCS\\LETTER.TXT");
  ASSERT_EQ(PD_delfileaddlist(ctx, list, 3, 1, 2), 0);
  // The cover page gets no row, though its type is the same as the letter's. The last argument, 2,
  // is the count given to each row.
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{2, 'n', "C:\\ORMENTEL\\TEMP\\P0000011.001"}, {2, 'n', "C:\\MY DOCS\\LETTER.TXT"}}));
  write("TEMP/P0000011.001", "x");
  // Passes the copy's entry alone. Its row has two uses, so the file goes only with the second
  // call.
  ASSERT_EQ(PD_delfileremovelist(ctx, list + 1, 1), 0);
  ASSERT_EQ(PD_delfileremovelist(ctx, list + 1, 1), 0);
  EXPECT_FALSE(exists("TEMP/P0000011.001"));
}

TEST_F(DelFile, ClearingTheQueueDisposesOfJobsAndTheirPages) {
  ASSERT_EQ(PD_open(ctx), 0);
  PDSENDPARM parm{};
  for (int i = 1; i <= 2; ++i) {
    std::string page = "TEMP/P000002" + std::to_string(i) + ".001";
    write(page, "II*\0");
    PDFILEENTRY e{};
    e.type = 2;
    std::snprintf(e.name, sizeof e.name, "C:\\ORMENTEL\\%s", page.c_str());
    for (char& c : e.name)
      if (c == '/') c = '\\';
    parm.deleteafter = 1;
    ASSERT_EQ(PD_sendfax(ctx, &e, 1, "1", &parm), 0);
    // One use per page, so a single removal while the queue is cleared is enough to delete it.
    ASSERT_EQ(PD_delfileadd(ctx, e.name, 1), 0);
  }
  ASSERT_EQ(PD_clearqueue(ctx), 0);
  EXPECT_EQ(read("SEND/KOVFAX.QUE"), "");
  EXPECT_FALSE(exists("TEMP/P0000021.001"));
  EXPECT_FALSE(exists("TEMP/P0000022.001"));
  EXPECT_EQ(rows(), (std::vector<DelfileRow>{{0, 0, ""}, {0, 0, ""}}));
}

TEST_F(DelFile, ADamagedQueueIsReportedAndLeftAlone) {
  write("SEND/KOVFAX.QUE", std::string(480, 'z'));
  EXPECT_EQ(PD_clearqueue(ctx), VQERR_QUEUECORRUPT);
  // Clearing must stop at the error before it truncates the file.
  EXPECT_EQ(read("SEND/KOVFAX.QUE").size(), 480u);
}

TEST_F(DelFile, TextPages) {
  auto text = [](int lines, const char* end = "\r\n") {
    std::string t;
    for (int i = 0; i < lines; ++i) t += "line " + std::to_string(i) + end;
    return t;
  };
  struct Case {
    std::string content;
    // A page holds 60 lines: 60 exactly fill one, 61 start a second, and 125 make 60 + 60 + 5. A
    // form feed ends a page early, and a last line without a line end still counts.
    SHORT pages;
  } cases[] = {{"", 0}, {text(60), 1}, {text(61), 2}, {text(125), 3}, {text(3) + "\f" + text(2), 2}, {"no end", 1}};
  for (const Case& c : cases) {
    write("DOCS/T.TXT", c.content);
    // Starts at -1 so that a call that never sets the count also fails the case expecting 0.
    SHORT pages = -1;
    EXPECT_EQ(PD_counttextpages(ctx, "C:\\ORMENTEL\\DOCS\\T.TXT", &pages), 0);
    EXPECT_EQ(pages, c.pages) << c.content.size();
  }
  SHORT pages = 0;
  // The file still holds "no end" from the last case, hence one page. As type 2 it is accepted, as
  // type 1 refused.
  EXPECT_EQ(PD_checkdocument(ctx, "C:\\ORMENTEL\\DOCS\\T.TXT", 2, &pages, nullptr, nullptr), 0);
  EXPECT_EQ(pages, 1);
  EXPECT_NE(PD_checkdocument(ctx, "C:\\ORMENTEL\\DOCS\\T.TXT", 1, &pages, nullptr, nullptr), 0);
}

}  // namespace

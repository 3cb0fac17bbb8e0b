// Faxes from rich text: file names, joining LKF files, the empty test, the
// header line, the render zoom and the cover's fields.
#include "plk_faxfile.h"
#include "plk_settings.h"

#include "kovtestfix.h"
#include "lark_exceptions.h"
#include "lk_faxcvt.h"
#include "lk_file.h"

#include <gtest/gtest.h>

using namespace richtext;

namespace {

// A text fax of `pages` pages in the program folder.
std::string TextFax(const kovtest::TempRoot& root, const std::string& name, int pages, const std::string& station) {
  std::string text;
  // The form feed goes in front of each page but the first, so no empty page trails: two pages of
  // A give "A page 1", a form feed, then "A page 2".
  for (int i = 1; i <= pages; ++i) text += (i > 1 ? "\f" : "") + name + " page " + std::to_string(i) + "\r\n";
  // The test root's c/PAPERLARK is the folder ProgramFolder() names, so files written through one
  // are found through the other.
  root.write("c/PAPERLARK/" + name + ".TXT", text);
  lark::TLarkFaxConverter c;
  c.SetInputDocumentType(lark::idText);
  c.SetFontType(lark::ffSmall);
  c.StationID = station;
  c.SetDocumentFile(ProgramFolder() + name + ".TXT");
  c.ConvertDocument();
  // No output name was given to the converter; the fax is expected beside its text file, with the
  // extension LKF.
  return ProgramFolder() + name + ".LKF";
}

// A negative result from ReadLkfHeader is recorded as a failure of the calling test.
lark::TLkfFileHeader Header(const std::string& file) {
  lark::TLkfFileHeader h;
  EXPECT_GE(lark::ReadLkfHeader(file, h), 0);
  return h;
}

}  // namespace

TEST(FaxFile, NewNamesSkipWhatExistsAndNeverOverwrite) {
  kovtest::TempRoot root;
  EXPECT_EQ(NewFaxFileName(), ProgramFolder() + "PLK_1.LKF");
  root.write("c/PAPERLARK/PLK_1.LKF", "x");
  root.write("c/PAPERLARK/PLK_2.LKF", "x");
  EXPECT_EQ(NewFaxFileName(), ProgramFolder() + "PLK_3.LKF");
  // With 1 to 1000 all taken, the search has to go on to a fourth digit's end and beyond, to 1001,
  // instead of falling back to a used name.
  for (int k = 3; k <= 1000; ++k) root.write("c/PAPERLARK/PLK_" + std::to_string(k) + ".LKF", "x");
  // This name has no underscore, so it is no part of the numbered series and its content must
  // survive.
  root.write("c/PAPERLARK/PLK1.LKF", "keep");
  EXPECT_EQ(NewFaxFileName(), ProgramFolder() + "PLK_1001.LKF");
  EXPECT_EQ(root.read("c/PAPERLARK/PLK1.LKF"), "keep");
}

TEST(FaxFile, AppendSumsPagesAndKeepsTheHeader) {
  kovtest::TempRoot root;
  std::string a = TextFax(root, "A", 2, "FIRST"), b = TextFax(root, "B", 1, "SECOND");
  // Both the header and B's bytes are read before the append, as the append changes A in place.
  lark::TLkfFileHeader before = Header(a);
  std::string bData = root.read("c/PAPERLARK/B.LKF");
  AppendFaxFile(a, b);
  lark::TLkfFileHeader after = Header(a);
  EXPECT_EQ(after.PageCount, 3);
  EXPECT_EQ(after.FaxStamp, before.FaxStamp);
  // The station text is compared as a fixed field of 21 bytes, so padding counts too and no
  // terminator is needed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.StationText), 21),
            std::string(reinterpret_cast<const char*>(before.StationText), 21));
  EXPECT_EQ(after.FirstPageOffset, before.FirstPageOffset);
  // The source's pages follow unchanged.
  std::string all = root.read("c/PAPERLARK/A.LKF");
  lark::TLkfFileHeader bh = Header(b);
  // B's page data is everything from its FirstPageOffset on. The last bytes of A, as many as that
  // data has, must equal it, which also shows that B's header was not copied along.
  EXPECT_EQ(all.substr(all.size() - (bData.size() - bh.FirstPageOffset)), bData.substr(bh.FirstPageOffset));
  lark::TLarkFaxUnpacker u;
  u.SetInFileName(a);
  EXPECT_EQ(u.ReadPageCount(), 3);
  // Pages count from 1, so page 3 is the one that came from B and it must still decode.
  EXPECT_NE(u.PageToBitmap(3), nullptr);
  // Joining: pages into the first file, the others deleted.
  std::string c = TextFax(root, "C", 1, "");
  EXPECT_EQ(JoinFaxFiles({a, c}), a);
  EXPECT_EQ(Header(a).PageCount, 4);
  EXPECT_FALSE(root.exists("c/PAPERLARK/C.LKF"));
  // A list of one file has nothing to join: the name comes back and the count stays 4.
  EXPECT_EQ(JoinFaxFiles({a}), a);
  EXPECT_EQ(Header(a).PageCount, 4);
}

TEST(FaxFile, MissingOrDamagedFilesRaiseAndLeaveTheDestination) {
  kovtest::TempRoot root;
  std::string a = TextFax(root, "A", 1, "X"), b = TextFax(root, "B", 2, "Y");
  std::string aData = root.read("c/PAPERLARK/A.LKF");
  // Caught by hand because the error code is checked as well as the type.
  try {
    AppendFaxFile(a, ProgramFolder() + "NONE.LKF");
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), lark::ecFileNotFound);
  }
  EXPECT_THROW(AppendFaxFile(ProgramFolder() + "NONE.LKF", b), EInOutError);
  // A source cut inside its second page, and one that is no LKF file.
  std::string bData = root.read("c/PAPERLARK/B.LKF");
  root.write("c/PAPERLARK/CUT.LKF", bData.substr(0, bData.size() - 40));
  EXPECT_THROW(AppendFaxFile(a, ProgramFolder() + "CUT.LKF"), EInOutError);
  root.write("c/PAPERLARK/JUNK.LKF", std::string(200, 'j'));
  EXPECT_THROW(AppendFaxFile(a, ProgramFolder() + "JUNK.LKF"), ELarkException);
  // Three of the failed calls had A as destination. Equal bytes mean that neither its page count
  // nor a part of the cut source's pages was left behind in it.
  EXPECT_EQ(root.read("c/PAPERLARK/A.LKF"), aData);
}

TEST(FaxFile, EmptyDocuments) {
  kovtest::TempRoot root;
  struct Case {
    std::vector<std::string> paras;
    bool empty;
  };
  // Blanks count as empty only while they are few: 250 spaces are empty, 300 are not. A visible
  // character in a later paragraph is enough to make a document non-empty.
  std::vector<Case> cases = {
      {{""}, true},
      {{"   ", "", "  "}, true},
      {{std::string(300, ' ')}, false},  // 256 characters or more
      {{"", "x"}, false},
      {{std::string(250, ' ')}, true},
  };
  for (const Case& c : cases) {
    TRichText ed;
    int pos = 0;
    for (size_t i = 0; i < c.paras.size(); ++i) {
      // pos is carried from call to call, so each paragraph is added at the end of the one before.
      if (i) pos = ed.Document().SplitParagraph(pos);
      pos = ed.Document().InsertText(pos, c.paras[i], TCharAttr{});
    }
    EXPECT_EQ(IsRichTextEmpty(ed), c.empty) << c.paras.size() << " " << c.paras[0].size();
  }
  // A document of more than 201 blank lines counts only the first 201.
  TRichText many;
  int pos = 0;
  // 230 splits make 231 paragraphs, and the x goes into the last one, beyond the counted lines, so
  // the document passes as empty despite its text.
  for (int i = 0; i < 230; ++i) pos = many.Document().SplitParagraph(pos);
  many.Document().InsertText(pos, "x", TCharAttr{});
  EXPECT_TRUE(IsRichTextEmpty(many));
}

TEST(FaxFile, HeaderLineAndZoomAndDefaultFont) {
  kovtest::TempRoot root;
  TDateTime t = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 0, 0);
  EXPECT_EQ(BuildHeader("Ann", "555 1234", t), "Page $P of $N, Sent by Ann, $I  on 5 Mar 2026 at 02:07pm");
  EXPECT_EQ(BuildHeader("", "555 1234", t), "Page $P of $N, Sent by  $I  on 5 Mar 2026 at 02:07pm");
  EXPECT_EQ(BuildHeader("Ann", "", t), "Page $P of $N, Sent by Ann, on 5 Mar 2026 at 02:07pm");
  EXPECT_EQ(BuildHeader("", "", t), "Page $P of $N, Sent  on 5 Mar 2026 at 02:07pm");
  EXPECT_EQ(BuildHeader(" ", "", EncodeDate(2026, 12, 25) + EncodeTime(0, 30, 0, 0)),
            "Page $P of $N, Sent  , on 25 Dec 2026 at 12:30am");  // a blank name is a name
  // Both results match 20000 divided by the argument with the fraction dropped: 208.33 gives 208
  // and 166.67 gives 166.
  EXPECT_EQ(RenderZoom(96), 208);
  EXPECT_EQ(RenderZoom(120), 166);
  Settings().FontName = "Courier New";
  Settings().FontSize = 14;
  Settings().FontBold = true;
  TRichText ed;
  // Applied before the text goes in, so that the inserted run takes the font from the settings.
  ApplyDefaultFont(ed);
  ed.InsertText("abc");
  const TRun& r = ed.Document().Paragraphs()[0].Runs[0];
  EXPECT_EQ(r.Attr.Face, "Courier New");
  // Sizes are kept in half points, so 14 points are 28.
  EXPECT_EQ(r.Attr.HalfPoints, 28);
  EXPECT_TRUE(r.Attr.Bold);
  EXPECT_FALSE(r.Attr.Italic);
  // The settings are shared by the whole process; they are put back to defaults so that later
  // tests do not see this font.
  Settings() = TPlkSettings{};
}

TEST(FaxFile, CoverFieldsTakeTheRecipientPageAndTheClock) {
  kovtest::TempRoot root;
  TRichText cover;
  static const char* const kText[] = {"[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"};
  cover.InsertText("To: ");
  for (int tag = 1; tag <= 5; ++tag) {
    cover.InsertField(TTextField{'*', tag}, kText[tag - 1]);
    cover.InsertText(" ");
  }
  // Tag 9 is outside the 1 to 5 that the merge fills, so this field must keep its text.
  cover.InsertField(TTextField{'*', 9}, "[OTHER]");
  TCoverValues v;
  // Longer than the merge lets through: the expected text holds 100 of these 120 letters.
  v.Recipient = std::string(120, 'r');
  v.FaxNumber = "555 0100";
  v.Subject = "Quarterly figures";
  v.When = EncodeDate(2026, 7, 4) + EncodeTime(9, 5, 3, 0);
  MergeCoverFields(cover, v);
  EXPECT_EQ(cover.Document().Text("|"),
            "To: " + std::string(100, 'r') + " 555 0100 Quarterly figures 7/4/2026 9:05:03 am [OTHER]");
  // The fields keep their tags: they are still fields after a save and load.
  TRichText back;
  back.LoadRtf(cover.SaveRtf());
  int n = 0;
  back.Document().ForEachField([&](TRun&) { ++n; });
  // Five merged fields and the untouched one make six.
  EXPECT_EQ(n, 6);
}

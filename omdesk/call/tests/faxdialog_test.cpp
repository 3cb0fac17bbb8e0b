// The fax services' dialogues on a scripted line: document choice of fax on
// demand (an unknown number is a failed try, a full list, a repeat), the
// fax-back documents, the same-call-or-later question and the fax number a
// caller types.
#include "vm_line.h"
#include "vpfaxsvc.h"
#include "vpvoicesvc.h"

namespace {

using vmtest::CallTest;

class FaxDialog : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    root.write("c/ORMENTEL/MBOX000/FOD/007.001", "page");
    root.write("c/ORMENTEL/MBOX000/FOD/008.001", "page");
    OM_global.MINDIGITS = 7;
    OM_global.MAXDIGITS = 11;
    for (int d = 0; d < VP_FAXBACKDOCS; ++d) VP_faxbackdocs[d] = d == 3 || d == 5 ? 2 : 0;
  }
  void TearDown() override {
    for (SHORT& d : VP_faxbackdocs) d = 0;
    CallTest::TearDown();
  }
  std::vector<std::string> Played() const { return line.played; }
};

TEST_F(FaxDialog, FodDocumentChoice) {
  LONG choices[VP_FODCHOICES];
  // 007 read back and confirmed, then "that is all".
  Say({"007", "", "", "1", "1"});
  ASSERT_EQ(VP_fodselect(ctx, 3, 2, choices), 0);
  EXPECT_EQ(choices[0], 7);
  EXPECT_EQ(choices[1], -1);
  EXPECT_EQ(Played(), (std::vector<std::string>{"FOD0", "FBYOUR", "DIGIT0", "DIGIT0", "DIGIT7", "FBNUMC", "FBNUMNOW"}));
  // "2" at the read-back asks again without counting.
  line = vmtest::Line{};
  Say({"008", "", "", "2", "007", "", "", "1", "1"});
  ASSERT_EQ(VP_fodselect(ctx, 3, 2, choices), 0);
  EXPECT_EQ(choices[0], 7);
  // A document that does not exist is a failed try: the fourth ends it.
  line = vmtest::Line{};
  for (int i = 0; i < 4; ++i) Say({"009", "", "", "1", ""});
  EXPECT_EQ(VP_fodselect(ctx, 3, 2, choices), VPR_TOOMANY);
  EXPECT_EQ(line.count("INVALID"), 3);
  // A repeat plays INVALID2; a full list INVALID3, then FBNUMNOW again.
  line = vmtest::Line{};
  Say({"007", "", "", "1", "2", "007", "", "", "1", "", "2", "008", "", "", "1", "2", "007", "", "", "1", "", "1"});
  ASSERT_EQ(VP_fodselect(ctx, 3, 2, choices), 0);
  EXPECT_EQ(line.count("INVALID2"), 1);
  EXPECT_EQ(line.count("INVALID3"), 1);
  EXPECT_EQ(choices[0], 7);
  EXPECT_EQ(choices[1], 8);
  EXPECT_EQ(choices[2], -1);
  // No key, '*', a hang-up at the announcement.
  for (auto [key, rc] : {std::pair{"", VPR_NOINPUT}, {"*", VPR_MAINMENU}, {"b", VPR_HUNGUP}}) {
    line = vmtest::Line{};
    Say({key});
    EXPECT_EQ(VP_fodselect(ctx, 3, 2, choices), rc) << key;
  }
}

TEST_F(FaxDialog, FaxBackDocuments) {
  SHORT docs[VP_FAXBACKDOCS], nothing = 0;
  // 0 is never offered, '#' with nothing chosen is wrong, 3 again is INVALID2.
  Say({"0", "", "#", "", "3", "1", "3", "", "5", "#"});
  ASSERT_EQ(VP_asksingle(ctx, docs, &nothing), 0);
  EXPECT_EQ(nothing, 0);
  EXPECT_EQ(docs[0], 3);
  EXPECT_EQ(docs[1], 5);
  EXPECT_EQ(docs[2], 0);
  EXPECT_EQ(line.count("INVALID"), 2);
  EXPECT_EQ(line.count("INVALID2"), 1);
  // A key that is no document counts toward MAXERRORLOOP.
  line = vmtest::Line{};
  Say({"7", "", "A", "", "9", "", "0", ""});
  EXPECT_EQ(VP_asksingle(ctx, docs, &nothing), VPR_TOOMANY);
  EXPECT_EQ(nothing, 1);
}

TEST_F(FaxDialog, NowOrLaterAndTheFaxNumber) {
  SHORT later = -1;
  for (SHORT option : {1, 2}) {
    OM_global.FODOPTION = option;
    line = vmtest::Line{};
    ASSERT_EQ(VP_askfaxbackorfwd(ctx, &later), 0);
    EXPECT_EQ(later, option == 2);
    EXPECT_TRUE(line.played.empty());
  }
  OM_global.FODOPTION = 0;
  line = vmtest::Line{};
  Say({"3", "", "2"});
  ASSERT_EQ(VP_askfaxbackorfwd(ctx, &later), 0);
  EXPECT_EQ(later, 1);
  // Six digits, seven without '#', twelve digits: wrong; then seven digits,
  // read back, "enter again", and eleven digits confirmed.
  line = vmtest::Line{};
  Say({"123456#", "", "5551234", "", "123456789012#", "", "5551234#", "", "", "2", "14085551234#", "", "", "1"});
  char number[80] = {};
  ASSERT_EQ(VP_askfaxnumber(ctx, number), 0);
  EXPECT_STREQ(number, "14085551234");
  EXPECT_EQ(line.count("INVALID"), 3);
  EXPECT_EQ(line.count("YOURNUM"), 2);
  EXPECT_EQ(line.count("FAXFWDC"), 2);
  for (auto [key, rc] : {std::pair{"", VPR_NOINPUT}, {"*5#", VPR_MAINMENU}, {"b", VPR_HUNGUP}}) {
    line = vmtest::Line{};
    Say({key});
    EXPECT_EQ(VP_askfaxnumber(ctx, number), rc) << key;
  }
}

// A product's pages later: the caller's number becomes the call's pending
// job of documents with every page of the product; the job is submitted
// after the call. A product without pages asks nothing.
TEST_F(FaxDialog, ProductFaxLaterBecomesThePendingJob) {
  root.write("c/ORMENTEL/DATA/7.001", "page");
  root.write("c/ORMENTEL/DATA/7.002", "page");
  OM_global.FODOPTION = 2;  // the setting says later
  Say({"5551234#", "", "", "1"});
  ASSERT_EQ(VP_prodfod(ctx, 7), VPR_LASTOP);
  EXPECT_EQ(VP_call.faxbackkind, 1);
  ASSERT_EQ(VP_call.faxbackcount, 2);
  EXPECT_STREQ(VP_call.faxbacknumber, "5551234");
  const auto* pages = reinterpret_cast<const FAXPAGEREF*>(VP_call.faxbackpages);
  EXPECT_STREQ(pages[0].name, "C:\\ORMENTEL\\DATA\\7.001");
  EXPECT_STREQ(pages[1].name, "C:\\ORMENTEL\\DATA\\7.002");
  EXPECT_EQ(line.played.back(), "FAXFWDEX");
  line = vmtest::Line{};
  EXPECT_EQ(VP_prodfaxfwd(ctx, 8), VP_ERR_NOPAGES);
  EXPECT_TRUE(line.played.empty());
  OM_global.FODOPTION = 0;
}

}  // namespace

// Job files of PD_sendfax, private copies, and the rewrite of a job's DIAL
// line.
#include "pd_desk_fixture.h"
#include "ux_standins.h"

#include <cstring>
#include <filesystem>

namespace {

using pdtest::Desk;

// Opens the library for the tests that need a desk and fills the parm they share. PD_sendfax
// carries its remark, sender and recipient into the queue record as subject, from and to.
class Job : public Desk {
 protected:
  void SetUp() override {
    Desk::SetUp();
    ASSERT_EQ(PD_open(ctx), 0);
    parm.finemode = 1;
    std::strcpy(parm.remark, "Quarterly");
    std::strcpy(parm.sender, "Test User");
    std::strcpy(parm.recipient, "Far End");
  }
  // Names found in TEMP apart from the .keep placeholder, so a test can compare the result with an
  // empty list or with the one file it expects.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const auto& f : std::filesystem::directory_iterator(host("TEMP")))
      if (f.path().filename() != ".keep") out.push_back(f.path().filename().string());
    return out;
  }
  // Value-initialised, so the fields SetUp leaves alone are zero or empty: a job made with it gets
  // DELETE  0 and has no prefix or suffix until a test sets one.
  PDSENDPARM parm{};
};

std::string Dialogs_text(HWND d, int id) {
  char buf[256] = "";
  GetDlgItemTextA(d, id, buf, sizeof buf);
  return buf;
}

// The type picks the job line's keyword: 1 gives SENDIMAGE, 2 SENDTEXT (SENDRTEXT when wide text
// is asked for), 5 SENDPCX, and -1 gives no line. A name too long for the entry is cut to fit.
PDFILEENTRY doc(SHORT type, const std::string& name) {
  PDFILEENTRY e{};
  e.type = type;
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  return e;
}

TEST_F(Job, OneDocumentGivesFiveLinesAndAQueuedRecord) {
  write("DOCS/NOTE.TXT", "note\r\n");
  PDSETTINGS& s = *PD_settings();
  s.cardon = 1;
  std::strcpy(s.accesscode, "*1800");
  // Puts the access code in front of the number, right behind the prefix: 9 and *1800 join before
  // the first bar, and the account 4321 follows the second.
  s.accessbefore = 1;
  std::strcpy(s.account, "4321");
  std::strcpy(parm.prefix, "9");
  PDFILEENTRY list[] = {doc(2, "C:\\ORMENTEL\\DOCS\\NOTE.TXT")};
  ASSERT_EQ(PD_sendfax(ctx, list, 1, "555 0199", &parm), 0);
  auto q = queue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].status, 'Q');
  EXPECT_STREQ(q[0].subject, "Quarterly");
  // The queue takes the record's number from the job's DIAL line.
  EXPECT_STREQ(q[0].faxnumber, "9*1800|555 0199|4321");
  EXPECT_STREQ(q[0].from, "Test User");
  EXPECT_STREQ(q[0].to, "Far End");
  const std::string job = rel_of(q[0].jobfile);
  EXPECT_EQ(lines(job), (std::vector<std::string>{"DIAL 9*1800|555 0199|4321", "DELETE  0", "FINEMODE  1",
                                                   "SENDTEXT C:\\ORMENTEL\\DOCS\\NOTE.TXT", "DONE"}));
  // The job file holds a dial string with the card's account, so its owner alone may read and
  // write it.
  EXPECT_EQ(mode_of(job), 0600u);
  SHORT flag = 0;
  LONG count = 0;
  PD_getsubmitted(ctx, &flag, &count, 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(count, 1);
}

// The job text for lists of every kind.
TEST_F(Job, GoldenJobTexts) {
  const std::string path = "C:\\ORMENTEL\\DOCS\\";
  // The path is 17 characters, so 51 letters are added and the name is 68 long. The line end is
  // not counted in the 78.
  const std::string name78 = path + std::string(78 - 10 - path.size(), 'A');  // "SENDIMAGE " + name = 78
  // wide, del and fine go into widetext, deleteafter and finemode. A refused case expects an error
  // in rc and an empty text.
  struct Case {
    const char* what;
    std::vector<PDFILEENTRY> list;
    std::string number;
    SHORT wide, del, fine;
    ULERROR rc;
    std::string text;
  } cases[] = {
      {"skipped entries", {doc(-1, "X"), doc(-1, "Y")}, "1", 0, 0, 1, 0,
       "DIAL 1\r\nDELETE  0\r\nFINEMODE  1\r\nDONE\r\n"},
      {"text, wide text, PCX", {doc(2, "a.txt"), doc(0, "b.txt"), doc(5, "c.pcx")}, "2", 1, 1, 0, 0,
       "DIAL 2\r\nDELETE  1\r\nFINEMODE  0\r\nSENDRTEXT a.txt\r\nSENDRTEXT b.txt\r\nSENDPCX c.pcx\r\nDONE\r\n"},
      {"plain text", {doc(2, "a.txt")}, "3", 0, 0, 0, 0,
       "DIAL 3\r\nDELETE  0\r\nFINEMODE  0\r\nSENDTEXT a.txt\r\nDONE\r\n"},
      {"a copy's name keeps its blank", {doc(1, "C:\\ORMENTEL\\TEMP\\P0000001.002 MY DOC.TIF")}, "4", 0, 0, 0, 0,
       "DIAL 4\r\nDELETE  0\r\nFINEMODE  0\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\P0000001.002 MY DOC.TIF\r\nDONE\r\n"},
      {"line of 78", {doc(1, name78)}, "5", 0, 0, 0, 0,
       "DIAL 5\r\nDELETE  0\r\nFINEMODE  0\r\nSENDIMAGE " + name78 + "\r\nDONE\r\n"},
      {"line of 79", {doc(1, name78 + "B")}, "5", 0, 0, 0, PDERR_NAMELONG, ""},
      {"dial of 49", {}, std::string(49, '7'), 0, 0, 0, 0,
       "DIAL " + std::string(49, '7') + "\r\nDELETE  0\r\nFINEMODE  0\r\nDONE\r\n"},
      {"dial of 50", {}, std::string(50, '7'), 0, 0, 0, PDERR_NUMBERLONG, ""},
  };
  for (const Case& c : cases) {
    PDSENDPARM p{};
    p.widetext = c.wide;
    p.deleteafter = c.del;
    p.finemode = c.fine;
    // A fresh string for each case, so nothing from the case before can pass for this one's
    // result, and a refusal must leave it empty.
    std::string text;
    EXPECT_EQ(PD_jobtext(ctx, c.list.data(), static_cast<SHORT>(c.list.size()), c.number.c_str(), &p, &text), c.rc)
        << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST_F(Job, ARefusedJobLeavesNoFileAndNothingQueued) {
  PDFILEENTRY gone[] = {doc(2, "C:\\ORMENTEL\\DOCS\\GONE.TXT")};
  EXPECT_EQ(PD_sendfax(ctx, gone, 1, "1", &parm), ULERR_OPENREAD);  // the queue refuses missing pages
  // 17 characters of path and 70 letters make 87, while an image's name may have 68 at most.
  PDFILEENTRY list[] = {doc(1, "C:\\ORMENTEL\\DOCS\\" + std::string(70, 'Z'))};
  EXPECT_EQ(PD_sendfax(ctx, list, 1, "1", &parm), PDERR_NAMELONG);
  // The count of 0 leaves the list out of it: the number is refused by itself, being one longer
  // than the 49 characters the job text accepts.
  EXPECT_EQ(PD_sendfax(ctx, list, 0, std::string(50, '1').c_str(), &parm), PDERR_NUMBERLONG);
  EXPECT_TRUE(queue().empty());
  // Looked at after all three refusals, so a file left behind by any of them would show here.
  EXPECT_TRUE(temp_files().empty());
}

// The calling card goes into the dial string; only the DIAL line changes
// when the number is rewritten, whatever the case of the other lines.
TEST_F(Job, RewritingTheNumberChangesOnlyTheDialLine) {
  // Near matches on purpose: a keyword in lower case, a path with dial inside it, and a line whose
  // first word merely begins with DIAL. The first of them is the one to change.
  write("TEMP/JOB", "dial 9|555|\r\ndelete  0\r\nfinemode  1\r\nsendimage c:\\dial\\page.001\r\nDIALTONE x\r\ndone\r\n");
  // An empty buffer asks for the job's present dial string; a filled one, as in the second call,
  // replaces it.
  char dial[80] = "";
  ASSERT_EQ(PD_changebatchphone(ctx, "C:\\ORMENTEL\\TEMP\\JOB", dial), 0);
  EXPECT_STREQ(dial, "9|555|");
  std::strcpy(dial, "8|777|");
  ASSERT_EQ(PD_changebatchphone(ctx, "C:\\ORMENTEL\\TEMP\\JOB", dial), 0);
  // The rewritten line gets its keyword in capitals; the other lines keep their bytes and their
  // case.
  EXPECT_EQ(read("TEMP/JOB"),
            "DIAL 8|777|\r\ndelete  0\r\nfinemode  1\r\nsendimage c:\\dial\\page.001\r\nDIALTONE x\r\ndone\r\n");
  EXPECT_EQ(temp_files(), std::vector<std::string>{"JOB"});
  char missing[80] = "1";
  EXPECT_NE(PD_changebatchphone(ctx, "C:\\ORMENTEL\\TEMP\\NONE", missing), 0);
}

TEST_F(Job, CopiesTakeANewBaseAndNeverOverwrite) {
  write("DOCS/LETTER.TIF", "letter");
  write("DOCS/NOTE.TXT", "note");
  char name[80] = "C:\\ORMENTEL\\TEMP\\P0000009.001";
  // Starts at 9 so that the 0 expected below must have been written by the call.
  SHORT copied = 9;
  // The path in TEMP is enough for the name to be left alone; this test never creates that file.
  ASSERT_EQ(PD_makecopy(ctx, name, 1, &copied), 0);
  EXPECT_EQ(copied, 0);  // already in TEMP
  EXPECT_STREQ(name, "C:\\ORMENTEL\\TEMP\\P0000009.001");
  const std::string base = PD_state().copybase;
  std::strcpy(name, "C:\\ORMENTEL\\DOCS\\LETTER.TIF");
  ASSERT_EQ(PD_makecopy(ctx, name, 3, &copied), 0);
  EXPECT_EQ(copied, 1);
  // The name handed back carries the original file name after a blank. The file on disk is named
  // by the part before the blank, which is what the next check reads.
  EXPECT_EQ(std::string(name), base + ".003 LETTER.TIF");
  EXPECT_EQ(read(rel_of(base + ".003")), "letter");
  // A set that starts at 2 takes a base of its own: the queued .003 stays.
  std::strcpy(name, "C:\\ORMENTEL\\DOCS\\NOTE.TXT");
  // Asks for page 3 again, which would land on the letter's copy if the base were reused.
  ASSERT_EQ(PD_makecopy(ctx, name, 3, &copied), 0);
  EXPECT_NE(std::string(name).substr(0, base.size()), base);
  EXPECT_EQ(read(rel_of(base + ".003")), "letter");
  EXPECT_EQ(PD_copiedname(name), std::string(name).substr(0, std::string(name).find(' ')));
}

}  // namespace

namespace {

// What traces show of a dial string: the number between the bars only.
TEST(DialNumber, OnlyTheNumberBetweenTheBars) {
  // Without bars the whole string is the number; with a single bar it is what follows the bar.
  const std::pair<const char*, const char*> cases[] = {
      {"555 0199", "555 0199"}, {"9*1800|555 0199|4321", "555 0199"}, {"|555|", "555"}, {"9|555", "555"}, {"", ""}};
  for (const auto& [dial, number] : cases) {
    char out[80];
    FQ_dialnumber(dial, out);
    EXPECT_STREQ(out, number) << dial;
  }
}

}  // namespace

namespace {

// The queue window's retry with another number: the question shows the
// recipient and the job's own number; OK rewrites the DIAL line with the
// settings' prefix (the job's own prefix and suffix are not kept) and
// requeues; Cancel changes nothing.
TEST_F(Job, RetryWithAnotherNumber) {
  use_language();
  uxtest::controls();
  std::strcpy(parm.prefix, "8");
  std::strcpy(parm.suffix, "#");
  write("DOCS/NOTE.TXT", "note\r\n");
  PDFILEENTRY list[] = {doc(2, "C:\\ORMENTEL\\DOCS\\NOTE.TXT")};
  ASSERT_EQ(PD_sendfax(ctx, list, 1, "555 0199", &parm), 0);
  QUEUEREC rec = queue().at(0);
  // A failed record with retries used up, so that the later Q and 0 can come from the requeue
  // alone.
  rec.status = 'E';
  rec.retries = 3;
  ASSERT_EQ(PD_updatequeuerec(ctx, &rec), 0);
  const std::string job = rel_of(rec.jobfile);
  const auto before = lines(job);

  std::string shown, note;
  // The hook reads this by reference at each question: null answers Cancel, a text is typed into
  // the field and confirmed with OK.
  const char* typed = "555 7777";
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    // Read before anything is typed, so it holds what the dialog itself put there.
    shown = Dialogs_text(p.dialog, 102);
    note = Dialogs_text(p.dialog, 103);
    if (!typed) return IDCANCEL;
    SetDlgItemTextA(p.dialog, 102, typed);
    return IDOK;
  });
  typed = nullptr;
  EXPECT_EQ(PD_changequeuephone(ctx, 0, &rec), PDERR_USERABORT);
  EXPECT_EQ(shown, "555 0199");
  EXPECT_EQ(note, "Retry sending fax to \"Far End\". If you do not want to change fax number, hit enter");
  EXPECT_EQ(lines(job), before);
  EXPECT_EQ(queue().at(0).status, 'E');

  typed = "555 7777";
  ASSERT_EQ(PD_changequeuephone(ctx, 0, &rec), 0);
  // The hook refers to this test's local variables and must not outlive them.
  kovplat::ui_set_answer_hook(nullptr);
  auto after = lines(job);
  // The job began as 8|555 0199|#, so neither the 8 nor the # survives.
  EXPECT_EQ(after.at(0), "DIAL 9|555 7777|");
  after.erase(after.begin());
  EXPECT_EQ(after, std::vector<std::string>(before.begin() + 1, before.end()));
  QUEUEREC q = queue().at(0);
  EXPECT_EQ(q.status, 'Q');
  EXPECT_EQ(q.retries, 0);
  // After the rewrite the record holds the bare number, whereas PD_sendfax stores the whole dial
  // string with its bars.
  EXPECT_STREQ(q.faxnumber, "555 7777");
  EXPECT_STREQ(q.jobfile, rec.jobfile);
}

TEST_F(Job, DialogFontInDialogUnits) {
  HFONT font = 0;
  ASSERT_EQ(PD_createdlgfont(ctx, 12, 200, &font, 0x100), 0);
  ASSERT_NE(font, 0u);
  LOGFONTA lf{};
  ASSERT_GT(GetObjectA(font, sizeof lf, &lf), 0);
  const long h = HIWORD(static_cast<DWORD>(GetDialogBaseUnits()));
  // The size is scaled by the square of the base unit height and cut to a whole number before the
  // sign: with a height of 20, 12 * 400 / 256 gives 18, so -18. A negative height asks for
  // character height, not cell height.
  EXPECT_EQ(lf.lfHeight, -(12 * h * h / 256));
  EXPECT_EQ(lf.lfWeight, 200);
  // Zero leaves the width to the font mapper, which picks it to suit the height.
  EXPECT_EQ(lf.lfWidth, 0);
  // The font belongs to the caller, who has to delete it.
  DeleteObject(font);
}

}  // namespace

// The prompt and document dialogs: Voice Over File's list and Record/Play,
// Setup Fax On Demand's documents (added from fax pages, described,
// removed, the catalogue), the new-number checks, and the fax-back places
// on a template of their controls.
#include "setup_fixture.h"

#include "kovdlg.h"
#include "kovvq.h"
#include "omviews.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using setuptest::Dialogs;

// The hook functions below are plain functions that cannot see the fixture, so they share these
// globals with the tests. SetUp sets the root and empties the other two before each test.
fs::path g_root;         // the test's root folder (drive C is its c/)
std::string g_recorded;
std::string g_image;  // what the fax page file dialog answers ("" cancels)

// Nothing is recorded: the path asked for is kept and success returned. An empty g_recorded
// afterwards means that the dialog never got as far as recording.
ULERROR record(HULINFO, HWND, const char* name) {
  g_recorded = name;
  return 0;
}
ULERROR read_text(HULINFO, const char* voice, char* title, char* text, SHORT) {
  // The side file as the media read it: title line, then the text.
  std::string path = voice;
  // The voice file's path becomes a path below the root with the extension replaced:
  // C:\ORMENTEL\Script1\A1.VOX gives c/ORMENTEL/Script1/A1.TXT. It needs a drive prefix of three
  // characters and a dot in the file name.
  path = "c/" + path.substr(3, path.rfind('.') - 3) + ".TXT";
  for (char& c : path)
    if (c == '\\') c = '/';
  std::ifstream f(g_root / path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t lf = all.find("\r\n");
  // Both results are emptied first, so a file that is absent or has no line end gives two empty
  // strings and still returns 0.
  title[0] = text[0] = 0;
  if (lf == std::string::npos) return 0;
  std::snprintf(title, 80, "%s", all.substr(0, lf).c_str());
  // Everything after the title line is handed over, further lines included, so choosing the first
  // text line is left to the dialog. The caller's buffers must hold 80 and 1024 bytes.
  std::snprintf(text, 1024, "%s", all.substr(lf + 2).c_str());
  return 0;
}
ULERROR pick_image(HULINFO, HWND, char* file, const char*, SHORT* index) {
  *index = 1;
  // The answer is whatever g_image holds at the moment of the click, so a script can change it
  // between two clicks. An empty one returns ULERR_USERABORT, as if the user had cancelled.
  std::snprintf(file, UL_PATHSIZE, "%s", g_image.c_str());
  return g_image.empty() ? ULERR_USERABORT : 0;
}

class Documents : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    g_root = root_;
    before_ = OM_viewhooks;
    OM_viewhooks.recordfile = record;
    OM_viewhooks.readtextfile = read_text;
    OM_viewhooks.openimagefile = pick_image;
    g_recorded.clear();
    g_image.clear();
    Ini("[VOICE]\r\nSCRIPT=1\r\n");
    ASSERT_EQ(VQ_open(ctx_), 0);
  }
  void TearDown() override {
    // The voice part is closed while ctx_ still stands, before the base class takes its own setup
    // down.
    VQ_close(ctx_);
    OM_viewhooks = before_;
    Dialogs::TearDown();
  }
  std::string Host(const std::string& rel) { return (root_ / rel).string(); }
  // The rows are copied into strings so that the tests can compare them after the dialog has
  // closed. LB_GETTEXT takes no buffer size, so a row must fit in 256 bytes with its end. A list
  // that is not there gives a negative count and thus no rows.
  static std::vector<std::string> Lines(HWND d, int id) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessage(d, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char t[256] = "";
      SendDlgItemMessage(d, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
      out.push_back(t);
    }
    return out;
  }
  // A fax page file of a few rows (the rows differ by page).
  void Page(const std::string& winpath, int tag) {
    // A page has 8 rows of 216 bytes, or 1728 dots across. The tag places one black byte: tag 3
    // blackens byte 3 of row 3. Tags must lie from 0 to 215, and different tags give different
    // pages, so a copy of the wrong page is noticed.
    std::vector<std::string> rows(8, std::string(216, '\0'));
    rows[static_cast<size_t>(tag % 8)][static_cast<size_t>(tag)] = '\xff';
    cmtest::WriteRowsPage(ctx_, winpath, rows, 0);
  }
  // A file that cannot be opened reads as an empty string, so the tests use fs::exists where
  // absence matters.
  static std::string Bytes(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  OMVIEWHOOKS before_{};
};

// ---- Voice Over File -----------------------------------------------------------

TEST_F(Documents, VoiceOverListsEveryPromptWithItsFirstTextLine) {
  // 100 characters are more than a list row takes, so this prompt shows where the text is cut.
  const std::string longtext(100, 'x');
  WriteFile("c/ORMENTEL/Script1/GREETSA.TXT", "Greeting\r\nThank you for calling.\r\nSecond line\r\n");
  WriteFile("c/ORMENTEL/Script1/A1.TXT", "Only a title\r\n");
  WriteFile("c/ORMENTEL/Script1/LONGPROMPT.TXT", "Long\r\n" + longtext + "\r\n");
  WriteFile("c/ORMENTEL/Script1/GREETSA.VOX", "");  // A1 and LONGPROMPT have no voice file yet
  std::vector<std::string> lines;
  scripts[4826] = [&](HWND d) {
    lines = Lines(d, 101);
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 1, 0);  // GREETSA (sorted)
    cmd(d, 209);
    EXPECT_EQ(g_recorded, "C:\\ORMENTEL\\Script1\\GREETSA.VOX");
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 0, 0);  // A1: its voice file comes new
    cmd(d, 209);
    EXPECT_EQ(g_recorded, "C:\\ORMENTEL\\Script1\\A1.VOX");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndvoiceoveer(ctx_, 0), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "A1\t");
  EXPECT_EQ(lines[1], "GREETSA\tThank you for calling.");
  // A row ends at 79 characters: the name LONGPROMPT takes 10 and the tab 1, which leaves 68 of
  // the 100 x's.
  EXPECT_EQ(lines[2], "LONGPROMPT\t" + longtext.substr(0, 79 - 11));
  EXPECT_EQ(lines[2].size(), 79u);
}

TEST_F(Documents, VoiceOverWithoutPromptsHasNothingToRecord) {
  fs::create_directories(root_ / "c/ORMENTEL/SCRIPT1");
  scripts[4826] = [&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 0);
    cmd(d, 209);
    // Record with no line selected gives a message and leaves the dialog open, so the script has
    // to end it with Cancel.
    EXPECT_TRUE(setuptest::Open(d));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndvoiceoveer(ctx_, 0), 0);
  EXPECT_TRUE(g_recorded.empty());
  EXPECT_TRUE(Boxed("No item has been selected"));
}

// ---- Setup Fax On Demand ----------------------------------------------------------

TEST_F(Documents, FodListsDocumentsOfTheDigitCountAndAddsCopiesOfThePages) {
  WriteFile("c/ORMENTEL/MBOX000/FOD/FODDIGIT.TXT", "3\r\n");
  WriteFile("c/ORMENTEL/MBOX000/FOD/FODMDOC.TXT", "2\r\n");
  Page("C:\\ORMENTEL\\MBOX000\\FOD\\007.001", 1);
  WriteFile("c/ORMENTEL/MBOX000/FOD/007.TXT", "Price list\r\n");
  Page("C:\\ORMENTEL\\MBOX000\\FOD\\0007.001", 2);  // four digits: not a document here
  // The source: pages 1-3, then a gap before page 5.
  for (int p : {1, 2, 3, 5}) Page("C:\\ORMENTEL\\DATA\\SRC.00" + std::to_string(p), p);
  g_image = "C:\\ORMENTEL\\DATA\\SRC.001";
  std::vector<std::string> before, after;
  // This script runs inside the click on 201 below. Refused numbers leave the dialog open, so one
  // visit can try a short number, one with a letter and a duplicate before the good one.
  scripts[1005] = [&](HWND d) {
    EXPECT_EQ(text(d, 101), "000");
    type(d, 101, "12");
    cmd(d, 1);  // too short
    type(d, 101, "12x");
    cmd(d, 1);  // not only digits
    type(d, 101, "007");
    cmd(d, 1);  // already there
    EXPECT_TRUE(setuptest::Open(d));
    type(d, 101, "012");
    // The blanks around the description are there to be dropped: the list and 012.TXT both hold
    // "Opening hours" without them.
    type(d, 102, "  Opening hours  ");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  scripts[4865] = [&](HWND d) {
    before = Lines(d, 101);
    EXPECT_TRUE(enabled(d, 202) && enabled(d, 228) && enabled(d, 203));
    cmd(d, 201);
    // The click on 201 returns only after the new-number dialog has closed, so the list already
    // holds the added document here.
    after = Lines(d, 101);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndsetupfod(ctx_, 0), 0);
  EXPECT_EQ(before, (std::vector<std::string>{"  007\t1\tPrice list"}));
  // Numbers are set to the right in five columns, hence two blanks before three digits. The page
  // count is 3 because counting stops at the gap, although SRC.005 exists.
  EXPECT_EQ(after, (std::vector<std::string>{"  007\t1\tPrice list", "  012\t3\tOpening hours"}));
  EXPECT_TRUE(Boxed("Insufficient digits entered"));
  EXPECT_TRUE(Boxed("Invalid Fax On Demand number"));
  EXPECT_TRUE(Boxed("Duplicate Fax On Demand number"));
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(Bytes(Host("c/ORMENTEL/MBOX000/FOD/012.00" + std::to_string(p))),
              Bytes(Host("c/ORMENTEL/DATA/SRC.00" + std::to_string(p))));
  // Page 5 of the source must neither close the gap as 012.004 nor keep its own number as 012.005.
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX000/FOD/012.004"));
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX000/FOD/012.005"));
  EXPECT_EQ(Bytes(Host("c/ORMENTEL/MBOX000/FOD/012.TXT")), "Opening hours\r\n");
  // Nothing changed the digit count or the maximum: nothing rewritten.
  EXPECT_EQ(Bytes(Host("c/ORMENTEL/MBOX000/FOD/FODMDOC.TXT")), "2\r\n");
}

TEST_F(Documents, FodRefusesFilesThatAreNoFaxPages) {
  WriteFile("c/ORMENTEL/MBOX000/FOD/FODDIGIT.TXT", "2\r\n");
  WriteFile("c/ORMENTEL/DATA/NOTE.TXT", "text\r\n");
  WriteFile("c/ORMENTEL/DATA/BAD.001", "not a page");
  // The first file fails by its extension. The second has a page's extension but not its contents,
  // so the extension alone is not enough to be accepted.
  const struct {
    const char* file;
    const char* error;
  } cases[] = {{"C:\\ORMENTEL\\DATA\\NOTE.TXT", "Invalid file extension"},
               {"C:\\ORMENTEL\\DATA\\BAD.001", "Invalid Fax On Demand number"}};
  for (const auto& c : cases) {
    boxes.clear();
    g_image = c.file;
    scripts[1005] = [&](HWND d) {
      type(d, 101, "42");
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    scripts[4865] = [&](HWND d) {
      cmd(d, 201);
      // A refusal returns to the list dialog, which is still open and still empty.
      EXPECT_TRUE(setuptest::Open(d));
      EXPECT_EQ(SendDlgItemMessage(d, 101, LB_GETCOUNT, 0, 0), 0);
      cmd(d, 1);
      return kovplat::kUiNoAnswer;
    };
    ASSERT_EQ(LB_wndsetupfod(ctx_, 0), 0);
    EXPECT_TRUE(Boxed(c.error)) << c.file;
    EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX000/FOD/42.001"));
  }
  // A cancelled file dialog is no error at all.
  boxes.clear();
  g_image.clear();
  // The number script of the last pass is still in place. It does not matter here, since the
  // cancelled file choice ends the adding without a message.
  scripts[4865] = [&](HWND d) {
    cmd(d, 201);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndsetupfod(ctx_, 0), 0);
  EXPECT_TRUE(boxes.empty());
}

// The bands of rows with ink in a binary PBM page (the text lines printed).
int InkBands(const std::string& pbm) {
  int w = 0, h = 0, at = 0;
  // %n stores how many characters were read and is not counted in the result, so a good header
  // gives 2.
  if (std::sscanf(pbm.c_str(), "P4 %d %d%n", &w, &h, &at) != 2) return -1;
  // Rows are padded to whole bytes: 827 dots take (827 + 7) / 8 = 104 bytes. A single blank
  // character stands between the header and the dots, hence the 1 added to the start.
  const size_t stride = static_cast<size_t>(w + 7) / 8, start = static_cast<size_t>(at) + 1;
  // A file cut short gives -1, which keeps it apart from the 0 of a blank page.
  if (pbm.size() < start + stride * static_cast<size_t>(h)) return -1;
  int bands = 0;
  bool inked = false;
  for (int y = 0; y < h; ++y) {
    bool row = false;
    // A set bit is black in this format, so one byte other than 0 is enough to mark the row as
    // inked.
    for (size_t i = 0; i < stride && !row; ++i) row = pbm[start + static_cast<size_t>(y) * stride + i] != 0;
    // A band is counted where ink begins after a blank row: blank, ink, ink, blank, ink makes 2.
    if (row && !inked) ++bands;
    inked = row;
  }
  return bands;
}

TEST_F(Documents, FodChangesDescriptionsDeletesAndWritesTheCatalogue) {
  WriteFile("c/ORMENTEL/MBOX000/FOD/FODDIGIT.TXT", "3\r\n");
  for (int p : {1, 2}) Page("C:\\ORMENTEL\\MBOX000\\FOD\\005.00" + std::to_string(p), p);
  WriteFile("c/ORMENTEL/MBOX000/FOD/005.TXT", "Menu\r\n");
  Page("C:\\ORMENTEL\\MBOX000\\FOD\\120.001", 3);
  WriteFile("c/ORMENTEL/MBOX000/FOD/120.TXT", "Map\r\n");
  ASSERT_EQ(LB_fodstart(ctx_, 0), 0);
  scripts[1004] = [&](HWND d) {
    EXPECT_EQ(text(d, 101), "005");
    EXPECT_EQ(text(d, 102), "Menu");
    type(d, 102, "Lunch menu");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  std::vector<std::string> changed, left;
  scripts[4865] = [&](HWND d) {
    cmd(d, 202);
    changed = Lines(d, 101);
    // The report is written while both documents are still there, so CAT.TXT lists two and the
    // later printout only one.
    EXPECT_EQ(LB_writefodreport(ctx_, "C:\\ORMENTEL\\TEMP\\CAT.TXT"), 0);
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 1, 0);
    // Each question takes the answer queued just before its click. After No the selection is still
    // on document 120, so the second click deletes it without selecting again.
    replies.push_back(IDNO);
    cmd(d, 203);  // not deleted
    replies.push_back(IDYES);
    cmd(d, 203);
    left = Lines(d, 101);
    cmd(d, 200);  // Print
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  // The scripts above are only stored so far. The folder for the report and the print text has to
  // be there before LB_wndsetupfod runs them.
  fs::create_directories(root_ / "c/ORMENTEL/TEMP");
  // The catalogue goes to the "PDF file" printer, whose pages are pictures.
  WriteFile("c/WINDOWS/WIN.INI", "[windows]\r\ndevice=PDF file,kovpdf,PDF:\r\n");
  ASSERT_EQ(LB_wndsetupfod(ctx_, 0), 0);
  EXPECT_EQ(changed, (std::vector<std::string>{"  005\t2\tLunch menu", "  120\t1\tMap"}));
  EXPECT_EQ(left, (std::vector<std::string>{"  005\t2\tLunch menu"}));
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX000/FOD/120.001"));
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/MBOX000/FOD/120.TXT"));
  // The report shows numbers without leading zeros, set to the right in ten columns: 005 becomes 5
  // after nine blanks.
  EXPECT_EQ(Bytes(Host("c/ORMENTEL/TEMP/CAT.TXT")),
            "     Document Number     Pages     Description\r\n \r\n"
            "         5          2          Lunch menu\r\n"
            "       120          1          Map\r\n");
  // Printed: one page whose ink lies in two text lines (the heading and the
  // one document left; the line between them is blank), and the text file
  // printed from is gone.
  EXPECT_FALSE(fs::exists(root_ / "c/ORMENTEL/TEMP/FODPRINT.TXT"));
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(root_ / "c/PRINTED")) pdfs.push_back(e.path());
  ASSERT_EQ(pdfs.size(), 1u);
  // Without pdftoppm the test ends here without failing; the checks on the files and the single
  // PDF have been made by then.
  if (std::system("command -v pdftoppm >/dev/null") != 0) return;
  const std::string out = (root_ / "page").string();
  ASSERT_EQ(std::system(("pdftoppm -r 100 -mono '" + pdfs[0].string() + "' '" + out + "'").c_str()), 0);
  // The tool writes one picture per page, so an absent second picture shows that the catalogue
  // took one page.
  EXPECT_FALSE(fs::exists(out + "-2.pbm"));
  EXPECT_EQ(InkBands(Bytes(out + "-1.pbm")), 2);
}

TEST_F(Documents, FodSpinChoosesTheDigitCountOfTheList) {
  WriteFile("c/ORMENTEL/MBOX000/FOD/FODDIGIT.TXT", "3\r\n");
  Page("C:\\ORMENTEL\\MBOX000\\FOD\\0042.001", 1);
  // This test opens the dialog directly instead of through LB_wndsetupfod, so it calls LB_fodstart
  // itself beforehand.
  ASSERT_EQ(LB_fodstart(ctx_, 0), 0);
  std::vector<std::string> three, four;
  scripts[4866] = [&](HWND d) {
    three = Lines(d, 101);
    EXPECT_FALSE(enabled(d, 200));
    // Setting the spin is enough to refill the list: with 3 digits 0042 is left out and Print is
    // grey, with 4 it appears and Print can be used.
    SendDlgItemMessage(d, 111, KOVSPIN_SETVALUE, 4, 0);
    four = Lines(d, 101);
    EXPECT_EQ(text(d, 110), "4");
    EXPECT_TRUE(enabled(d, 200));
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  // The result is 1 although the script ends the dialog with Cancel.
  EXPECT_EQ(DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4866), 0, WN_lbsetupfodn, 0), 1);
  EXPECT_TRUE(three.empty());
  // There is no 0042.TXT, so the row keeps its last tab with nothing after it.
  EXPECT_EQ(four, (std::vector<std::string>{" 0042\t1\t"}));
}

TEST_F(Documents, FodGreetingIsTheMailboxPromptOfTheScript) {
  scripts[4865] = [&](HWND d) {
    cmd(d, 204);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndsetupfod(ctx_, 0), 0);
  // Only the file name is compared, not the folder. If nothing was recorded, rfind finds no
  // backslash, the added 1 wraps to 0, and the check fails without an exception.
  EXPECT_EQ(g_recorded.substr(g_recorded.rfind('\\') + 1), "FOD0.VOX");
}

// ---- Fax-back places ------------------------------------------------------------

// The fax-back procedure's controls (the language library holds no
// template for it).
std::vector<WORD> FaxBackTemplate() {
  // 0x83 and 0x80 are the Windows template codes for a list box and a button. The list needs
  // LBS_NOTIFY to report a changed selection to the dialog.
  return setuptest::Template("Fax Back", {{130, 0x83, LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP, ""},
                                          {102, 0x80, WS_TABSTOP, "Assign"},
                                          {103, 0x80, WS_TABSTOP, "Clear"},
                                          {228, 0x80, WS_TABSTOP, "View"},
                                          {145, 0x80, WS_TABSTOP, "Greeting"},
                                          {1, 0x80, WS_TABSTOP, "Done"},
                                          {2, 0x80, WS_TABSTOP, "Cancel"}});
}

TEST_F(Documents, FaxBackTemplateIsMissingSoNothingChanges) {
  // The missing template must come back as an error, and the trace must name the function but show
  // no board reset.
  EXPECT_EQ(LV_wndchangefaxback(ctx_, 0), LBERR_NODIALOG);
  EXPECT_NE(Trace().find("LV_wndchangefaxback"), std::string::npos);
  EXPECT_EQ(Trace().find("reset board"), std::string::npos);
}

TEST_F(Documents, FaxBackPlacesAssignClearAndNone) {
  // Place 1 names a file that is never created and place 3 a document of two pages; the other
  // places have no entry.
  Ini("[VOICE]\r\nFAXBACK1=C:\\ORMENTEL\\DATA\\GONE.001\r\nFAXBACK3=C:\\ORMENTEL\\DATA\\DOC.001\r\n");
  for (int p : {1, 2}) Page("C:\\ORMENTEL\\DATA\\DOC.00" + std::to_string(p), p);
  Page("C:\\ORMENTEL\\DATA\\NEW.001", 4);
  WriteFile("c/ORMENTEL/DATA/NOTE.TXT", "text\r\n");
  // The call fails as in the test above and its result is ignored. It is made for the context it
  // leaves for the procedure, which is run below on a template built in memory.
  LV_wndchangefaxback(ctx_, 0);  // the procedure's context (the template is missing)
  std::vector<std::string> first, assigned, cleared;
  bool none_disabled = false, doc_enabled = false;
  // The template built in memory has no resource number, so its script stands under 0.
  scripts[0] = [&](HWND d) {
    first = Lines(d, 130);
    none_disabled = !enabled(d, 228) && !enabled(d, 103);  // place 1: its file is gone
    SendDlgItemMessage(d, 130, LB_SETCURSEL, 2, 0);
    // LB_SETCURSEL does not notify the dialog, so the change is sent by hand. Without it the
    // buttons would keep the state they had for place 1.
    SendMessage(d, WM_COMMAND, MAKELONG(130, LBN_SELCHANGE), 0);
    doc_enabled = enabled(d, 228) && enabled(d, 103);
    cmd(d, 103);  // clear place 3
    cleared = Lines(d, 130);
    SendDlgItemMessage(d, 130, LB_SETCURSEL, 4, 0);
    g_image = "C:\\ORMENTEL\\DATA\\NOTE.TXT";
    cmd(d, 102);  // refused
    g_image = "C:\\ORMENTEL\\DATA\\NEW.001";
    cmd(d, 102);
    assigned = Lines(d, 130);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  const std::vector<WORD> t = FaxBackTemplate();
  EXPECT_EQ(setuptest::RunTemplate(t, WN_lvchangefaxback), 0);
  ASSERT_EQ(first.size(), 9u);
  // A place whose file is gone reads as None, just like one without an entry.
  EXPECT_EQ(first[0], "    1\t\tNone");
  EXPECT_EQ(first[2], "    3\t2\tC:\\ORMENTEL\\DATA\\DOC.001");
  EXPECT_TRUE(none_disabled);
  EXPECT_TRUE(doc_enabled);
  EXPECT_EQ(cleared[2], "    3\t\tNone");
  EXPECT_EQ(assigned[4], "    5\t1\tC:\\ORMENTEL\\DATA\\NEW.001");
  EXPECT_TRUE(Boxed("File must be of extension .001"));
  char v[UL_INIVALUESIZE] = "";
  GetPrivateProfileString("VOICE", "FAXBACK3", "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
  // Clearing leaves the key in the file with an empty value; a removed key would give "<missing>".
  EXPECT_STREQ(v, "");
  GetPrivateProfileString("VOICE", "FAXBACK5", "<missing>", v, sizeof v, "C:\\ORMENTEL\\DATA\\OMDESK.INI");
  EXPECT_STREQ(v, "C:\\ORMENTEL\\DATA\\NEW.001");
}

}  // namespace

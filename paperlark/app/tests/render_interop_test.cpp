// A fax rendered from rich text, checked with netpbm's g3topbm: each LKF
// page decodes to the bitmap the editor paints, placed by the converter's
// fit rule (the converter's left margin, no centring). A build that fails
// leaves none of its files behind. The viewer's Print to the "PDF file"
// printer, read back with poppler's pdftoppm, shows each page as g3topbm
// decodes it, fitted between the header and footer lines. The spell check
// stops at the words the hunspell program lists, in order.
#include "plk_faxfile.h"
#include "plk_settings.h"
#include "plk_editors.h"
#include "plk_viewer.h"

#include "bitmap.h"
#include "kovcommand.h"
#include "kovtestfix.h"
#include "lark_exceptions.h"
#include "lk_faxcvt.h"
#include "lk_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace richtext;

namespace {

// A decoded page as raw PBM stores it, with (w + 7) / 8 bytes to a row. A width of 0 means that
// nothing was decoded, and callers check the size before they read pixels.
struct Pbm {
  int w = 0, h = 0;
  std::vector<std::string> rows;  // packed, a set bit black
  // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5. There is no range
  // check, so x and y must lie inside the page.
  bool black(int x, int y) const {
    return (static_cast<unsigned char>(rows[static_cast<size_t>(y)][static_cast<size_t>(x / 8)]) >> (7 - x % 8)) & 1;
  }
};

// Takes page n, counted from 1, out of an LKF file and has g3topbm decode it. It steps over the
// file header and the earlier pages by their lengths. A page that is not there, or a decoder that
// fails, gives an empty Pbm. p.g3 and p.pbm in dir are overwritten by each call.
Pbm DecodePage(const std::string& lkf, int n, const std::string& dir) {
  std::string b = kovtest::slurp(lkf);
  // The first page header follows a file header of 64 bytes; each page header takes 16 bytes, and
  // its data come right after it.
  size_t pos = 64;
  Pbm p;
  for (int i = 1; i <= n && pos + 16 <= b.size(); ++i) {
    auto byte = [&](size_t k) { return static_cast<size_t>(static_cast<unsigned char>(b[k])); };
    // The length is stored lowest byte first: 10 27 00 00 in hex is 0x2710, or 10000 bytes. The
    // cast to unsigned char in byte keeps values above 127 from turning negative.
    size_t len = byte(pos) | byte(pos + 1) << 8 | byte(pos + 2) << 16 | byte(pos + 3) << 24;
    if (i == n) {
      // The page data are records of a 16-bit length and coded bytes; the
      // coded bytes alone are the T.4 stream.
      std::string g3;
      // Runs while a whole length field fits both in the page's data and in the file, so a file
      // cut short ends the loop instead of reading past its end.
      for (size_t at = pos + 16; at + 2 <= pos + 16 + len && at + 2 <= b.size();) {
        // This n is the record's length and hides the page number outside. A record of 5 bytes
        // moves the position on by 7, its two length bytes included.
        size_t n = byte(at) | byte(at + 1) << 8;
        g3 += b.substr(at + 2, n);
        at += 2 + n;
      }
      kovtest::write_file(dir + "/p.g3", g3);
      // The coded bytes hold their first bit lowest, the opposite of what g3topbm expects by
      // default, hence -reversebits.
      if (std::system(("g3topbm -reversebits " + dir + "/p.g3 > " + dir + "/p.pbm 2>/dev/null").c_str()) != 0) return p;
      std::istringstream in(kovtest::slurp(dir + "/p.pbm"));
      std::string magic;
      in >> magic >> p.w >> p.h;
      // Skips the single whitespace byte between the PBM header and the pixels. Left in, it would
      // shift each row by eight pixels.
      in.get();
      for (int y = 0; y < p.h; ++y) {
        std::string row(static_cast<size_t>((p.w + 7) / 8), '\0');
        in.read(row.data(), static_cast<std::streamsize>(row.size()));
        p.rows.push_back(row);
      }
      return p;
    }
    // Not the wanted page yet: on past its header and data to the next page header.
    pos += 16 + len;
  }
  return p;
}

// Breaks go between the texts and not before the first, so three texts that each fit a page make
// three pages, with no empty one in front.
void Fill(TRichText& ed, const std::vector<std::string>& pages) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i) ed.InsertPageBreak();
    ed.InsertText(pages[i]);
  }
}

}  // namespace

TEST(RenderInterop, PagesDecodeToWhatTheEditorPaints) {
  if (std::system("command -v g3topbm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm is not installed";
  kovtest::TempRoot root;
  std::string dir = root.make_sub("g3");
  TRichText cover, doc;
  // Both editors get the same page and resolution, because the comparison below paints them into
  // one and the same rectangle.
  for (TRichText* e : {&cover, &doc}) {
    e->PixelsPerInch = 96;
    e->SetPage(12240, 15840, 720, 720, 720, 720);
  }
  TCharAttr big;
  big.HalfPoints = 48;
  big.Bold = true;
  // Set before the text goes in, so that the inserted text takes it on.
  cover.SetCurrentAttr(big);
  Fill(cover, {"FAX COVER\nTo: [RECIPIENT]"});
  Fill(doc, {"The first page of the document, with a line long enough to wrap at the right margin of the page "
             "at least once or twice when it is painted at two hundred pixels per inch.",
             "The second page."});
  lark::TLarkFaxConverter converter;
  std::vector<std::string> list;
  // Both calls add to one list, and the file names follow the position in it: the cover becomes
  // PLK_1, the two document pages PAPLK2 and PAPLK3.
  RenderRichTextToFax(cover, list, converter);
  RenderRichTextToFax(doc, list, converter);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], ProgramFolder() + "PLK_1.LKF");
  EXPECT_EQ(list[1], ProgramFolder() + "PAPLK2.LKF");
  EXPECT_FALSE(root.exists("c/PAPERLARK/_TMP.BMP"));
  std::vector<std::string> hostPages = {root.host("c/PAPERLARK/PLK_1.LKF"), root.host("c/PAPERLARK/PAPLK2.LKF"),
                                        root.host("c/PAPERLARK/PAPLK3.LKF")};
  // Paint the same pages ourselves and compare with what g3topbm decodes.
  struct Want {
    // The editor and the text position its page starts at. PageStart counts from 0, so
    // PageStart(1) is the second page.
    TRichText* ed;
    int start;
  };
  std::vector<Want> wants = {{&cover, 0}, {&doc, 0}, {&doc, doc.Layout().PageStart(1)}};
  for (size_t i = 0; i < wants.size(); ++i) {
    TBitmap bmp;
    bmp.SetMonochrome(true);
    bmp.SetWidth(kFaxBitmapWidth);
    bmp.SetHeight(kFaxBitmapHeight);
    PatBlt(bmp.Canvas(), 0, 0, kFaxBitmapWidth, kFaxBitmapHeight, WHITENESS);
    // The rectangle has to match the one the renderer paints into: the pages are compared pixel by
    // pixel, and an offset of one would show as a difference.
    wants[i].ed->PaintPage(bmp.Canvas(), RECT{49, 49, 1615, 2107}, wants[i].start);
    // The comparison takes in this corner too, so the rendered page must carry the same black dot
    // at its lower right.
    SetPixel(bmp.Canvas(), kFaxBitmapWidth - 1, kFaxBitmapHeight - 1, RGB(0, 0, 0));
    // Before the joining each file holds one page, so the page number stays 1 for all three.
    Pbm got = DecodePage(hostPages[i], 1, dir);
    ASSERT_EQ(got.w, 1728) << i;
    // The rows are read without a range check below, so a page that came out short has to stop the
    // test here.
    ASSERT_GE(got.h, kFaxBitmapHeight) << i;
    // The converter puts the bitmap this many pixels from the left edge: pixel x of the bitmap is
    // x + left in the fax.
    const int left = static_cast<int>(converter.LeftMargin());
    long differ = 0, ink = 0;
    for (int y = 0; y < kFaxBitmapHeight; ++y)
      for (int x = 0; x < kFaxBitmapWidth; ++x) {
        bool want = GetPixel(bmp.Canvas(), x, y) == 0;
        // Ink is counted as well because two blank pages would also agree in full.
        ink += want;
        differ += want != got.black(x + left, y);
      }
    EXPECT_EQ(differ, 0) << "page " << i + 1;
    EXPECT_GT(ink, 500) << "page " << i + 1;
  }
  // Joined: one file of three pages, the page files gone.
  std::string fax = JoinFaxFiles(list);
  lark::TLkfFileHeader h;
  ASSERT_GE(lark::ReadLkfHeader(fax, h), 0);
  EXPECT_EQ(h.PageCount, 3);
  EXPECT_FALSE(root.exists("c/PAPERLARK/PAPLK2.LKF"));
  EXPECT_FALSE(root.exists("c/PAPERLARK/PAPLK3.LKF"));
  Pbm third = DecodePage(root.host("c/PAPERLARK/PLK_1.LKF"), 3, dir);
  EXPECT_EQ(third.w, 1728);
}

TEST(RenderInterop, AFailedBuildLeavesNoFilesBehind) {
  kovtest::TempRoot root;
  TRichText doc;
  doc.PixelsPerInch = 96;
  doc.SetPage(12240, 15840, 720, 720, 720, 720);
  Fill(doc, {"one", "two", "three"});
  // The third page file cannot be made: a folder stands in its place.
  ASSERT_TRUE(CreateDirectory((ProgramFolder() + "PAPLK3.LKF").c_str(), nullptr));
  lark::TLarkFaxConverter converter;
  // The entry already there takes the first place, so the document's pages would become PAPLK2,
  // PAPLK3 and PAPLK4. The first is written, the second meets the folder, and the third is never
  // reached.
  std::vector<std::string> list = {"kept"};
  EXPECT_THROW(RenderRichTextToFax(doc, list, converter), ELarkException);
  // The throw must also leave the list as it was: the entry for the page that did succeed is taken
  // back, and the caller's own one stays.
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
  EXPECT_FALSE(root.exists("c/PAPERLARK/PAPLK2.LKF"));
  EXPECT_FALSE(root.exists("c/PAPERLARK/_TMP.BMP"));
  // The first page here is the list's second, so it is PAPLK2; nothing of
  // this build is left, and PLK_1.LKF was never made.
  EXPECT_FALSE(root.exists("c/PAPERLARK/PLK_1.LKF"));
}

namespace {

// Reads a raw PBM as pdftoppm writes it. Another magic than P4 gives an empty page, which the
// caller's check of the width reports.
Pbm ReadPbm(const std::string& path) {
  Pbm p;
  std::istringstream in(kovtest::slurp(path));
  std::string magic;
  in >> magic >> p.w >> p.h;
  in.get();
  if (magic != "P4") return Pbm{};
  for (int y = 0; y < p.h; ++y) {
    std::string row(static_cast<size_t>((p.w + 7) / 8), '\0');
    in.read(row.data(), static_cast<std::streamsize>(row.size()));
    p.rows.push_back(row);
  }
  return p;
}


}  // namespace

// The fax goes through the viewer to a PDF, and pdftoppm turns that back into pixels at the
// printer's own resolution. The test then works out from the fax page what each pixel between the
// two rules should be.
TEST(RenderInterop, PrintToPdfShowsThePagesBetweenHeaderAndFooter) {
  if (std::system("command -v g3topbm >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "netpbm or poppler-utils is not installed";
  kovtest::TempRoot root;
  // Points CUPS at a socket the test never makes, so that the machine's own printers stay out of
  // the test. It has to be set before printing is first used.
  setenv("CUPS_SERVER", (root.path() + "/no-cups.sock").c_str(), 1);
  // The value is the resolution, as the check of LOGPIXELSX below confirms. It equals the -r 100
  // given to pdftoppm, so one printer pixel is one pixel of the sheet.
  root.write("platform.ini", "[PRINTERS]\nPDF file=100\n");
  std::string dir = root.make_sub("g3");
  TRichText doc;
  doc.PixelsPerInch = 96;
  doc.SetPage(12240, 15840, 720, 720, 720, 720);
  TCharAttr big;
  big.HalfPoints = 72;
  big.Bold = true;
  doc.SetCurrentAttr(big);
  Fill(doc, {"PRINTED PAGE ONE\nwith a second line", "AND PAGE TWO"});
  lark::TLarkFaxConverter converter;
  std::vector<std::string> list;
  RenderRichTextToFax(doc, list, converter);
  std::string fax = JoinFaxFiles(list);
  TFaxViewer viewer;
  viewer.FileName = fax;
  viewer.SetFaxFile();
  ASSERT_TRUE(viewer.Loaded);
  std::vector<std::string> boxes;
  // Installed before the click because printing ends in a message box, which would otherwise wait
  // for a user. Other prompts are answered too, but just the boxes' texts are kept.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) boxes.push_back(p.text);
    return IDOK;
  });
  viewer.PrintButtonClick();
  // The hook refers to a local variable, so it is taken out as soon as printing is done.
  kovplat::ui_set_answer_hook({});
  std::vector<std::string> pdfs;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty list rather than an exception,
  // and the check of the count reports it.
  for (auto& e : std::filesystem::directory_iterator(root.host("c/PRINTED"), ec)) pdfs.push_back(e.path().string());
  ASSERT_EQ(pdfs.size(), 1u);
  // The user is told where the fax went.
  EXPECT_EQ(boxes, std::vector<std::string>{"Printed to " + kovplat::to_win_path(pdfs[0])});
  // A second device context on the same printer, opened just to ask for its measures: the sheet is
  // the whole paper, while the program draws inside the printable part.
  HDC dc = CreateDC("kovpdf", "PDF file", nullptr, nullptr);
  ASSERT_NE(dc, 0u);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX), offx = GetDeviceCaps(dc, PHYSICALOFFSETX),
            offy = GetDeviceCaps(dc, PHYSICALOFFSETY), pagew = GetDeviceCaps(dc, HORZRES);
  DeleteDC(dc);
  ASSERT_EQ(dpi, 100);
  std::string out = dir + "/sheet";
  ASSERT_EQ(std::system(("pdftoppm -mono -r 100 '" + pdfs[0] + "' '" + out + "'").c_str()), 0);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    Pbm sheet = ReadPbm(out + "-" + std::to_string(page) + ".pbm");
    Pbm fax_page = DecodePage(kovplat::to_host_path(fax), page, dir);
    ASSERT_GT(sheet.w, 0);
    ASSERT_EQ(fax_page.w, 1728);
    // The header and footer rules: the only rows black across the sheet.
    std::vector<int> rules;
    for (int y = 0; y < sheet.h; ++y) {
      int ink = 0;
      for (int x = 0; x < sheet.w; ++x) ink += sheet.black(x, y);
      // Nine tenths of the printable width is more than a line of text blackens: with 800 pixels a
      // row needs over 720. Exactly two such rows are expected, so each rule is one pixel thick.
      if (ink > pagew * 9 / 10) rules.push_back(y);
    }
    ASSERT_EQ(rules.size(), 2u);
    // Text above the header rule and below the footer rule.
    auto inked = [&](int y0, int y1) {
      for (int y = std::max(y0, 0); y < y1 && y < sheet.h; ++y)
        for (int x = 0; x < sheet.w; ++x)
          if (sheet.black(x, y)) return true;
      return false;
    };
    EXPECT_TRUE(inked(offy, rules[0]));
    EXPECT_TRUE(inked(rules[1] + 1, sheet.h));
    // The page fitted into the rest, stretched so black wins.
    const int left = offx + 2, top = rules[0] + 1, rw = pagew - 4, rh = rules[1] - 1 - top;
    const int bw = fax_page.w, bh = fax_page.h;
    // Tries the full height first. A page of 1728 by 2200 in 948 rows comes out 744 wide; if just
    // 700 columns were free, the width would become 700 and the height 891.
    int w = static_cast<int>(static_cast<long long>(bw) * rh / bh), h = rh;
    if (w >= rw) {
      w = rw;
      h = static_cast<int>(static_cast<long long>(bh) * rw / bw);
    }
    // The range of source pixels behind target pixel i, its end not included. From 1728 to 744,
    // pixel 0 covers 0 and 1, and pixel 3 covers 6 to 8. The max keeps the range from being empty
    // when the page is enlarged.
    auto block = [](int i, int src, int dst) {
      long long a = static_cast<long long>(i) * src / dst, e = static_cast<long long>(i + 1) * src / dst;
      return std::pair<int, int>(static_cast<int>(a), static_cast<int>(std::max(e, a + 1)));
    };
    long differ = 0, ink = 0;
    // Covers the whole space between the rules, not just the fitted page. Outside the page want
    // stays false, so stray ink or a centred page counts as a difference.
    for (int y = top; y < rules[1]; ++y)
      for (int x = left; x < offx + pagew - 2; ++x) {
        bool want = false;
        if (x - left < w && y - top < h) {
          auto [ya, ye] = block(y - top, bh, h);
          auto [xa, xe] = block(x - left, bw, w);
          // One black source pixel is enough to make the target black, so thin strokes survive the
          // shrinking.
          for (int sy = ya; sy < ye && !want; ++sy)
            for (int sx = xa; sx < xe && !want; ++sx) want = fax_page.black(sx, sy);
        }
        ink += want;
        differ += want != sheet.black(x, y);
      }
    EXPECT_GT(ink, 500);
    EXPECT_EQ(differ, 0);
  }
}

// The expected words come from the hunspell program itself at run time, so the test does not
// depend on what the installed dictionary holds. Three walks follow: a plain one, one that adds a
// word, and one that must pass over it.
TEST(RenderInterop, SpellWalkStopsWhereHunspellDoes) {
  if (std::system("command -v hunspell >/dev/null 2>&1 && test -f /usr/share/hunspell/en_US.dic") != 0)
    GTEST_SKIP() << "hunspell or its en_US dictionary is not installed";
  kovtest::TempRoot root;
  // Besides the misspellings the text has apostrophes, numbers, an abbreviation, a hyphen and a
  // second paragraph, places where two ways of splitting words could part.
  const std::string text =
      "Teh quick brown fox jumpd over the lazy dog's kennel. It's 3 o'clock, and the recieve queue holds "
      "12 faxes from Mr. Smithe.\nSecond paragraph: adress labels, well-known zorblat machines, "
      "and the qick fax.";
  const std::string plain = root.host("walk.txt");
  kovtest::write_file(plain, text + "\n");
  std::vector<std::string> listed;
  {
    std::istringstream in(kovtest::command_output("hunspell -d en_US -l < '" + plain + "'"));
    for (std::string w; std::getline(in, w);)
      if (!w.empty()) listed.push_back(w);
  }
  // Without this, a hunspell that printed nothing would agree with a dialog that never stopped.
  ASSERT_FALSE(listed.empty());
  TForm host;
  auto& ed = *new TRichText(&host);
  std::vector<std::string> stops;
  bool add = false;
  // Plays the user inside ShowModal: it notes the word shown, then moves on until the dialog
  // closes or hides. Other forms are left alone.
  SetModalHook([&](TForm& f) {
    auto* d = dynamic_cast<TSpellCheckDialog*>(&f);
    if (!d) return;
    // The limit of 50 turns a walk that never ends into a wrong list of stops rather than a
    // hanging test.
    for (int i = 0; d->ModalResult == mrNone && d->Visible() && i < 50; ++i) {
      stops.push_back(d->Word->Text());
      // Adding has to move on to the next word by itself: the second walk is compared with the
      // full list, where a repeated stop would show.
      if (add && d->Word->Text() == "zorblat") d->AddClick();
      else d->NextError();
    }
  });
  // Each walk uses a new dialog, so a word passed in the third cannot be something the dialog
  // object remembered.
  const auto walk = [&] {
    stops.clear();
    TSpellCheckDialog dlg(&host, &ed);
    dlg.ShowModal();
  };
  ed.InsertText(text);
  walk();
  EXPECT_EQ(stops, listed);
  // Added to the user's list, the word passes the next walk, and hunspell
  // reads the list as a personal dictionary to the same verdict.
  add = true;
  walk();
  // The added word is still among the stops, since it is added only once the walk has reached it.
  EXPECT_EQ(stops, listed);
  add = false;
  walk();
  std::vector<std::string> without = listed;
  // Removes the word wherever it occurs and keeps the order of the rest, which the comparison
  // depends on.
  without.erase(std::remove(without.begin(), without.end(), "zorblat"), without.end());
  EXPECT_EQ(stops, without);
  std::vector<std::string> withUser;
  {
    // Here hunspell takes the program's own word list through -p, so the file must also be valid
    // as a hunspell personal dictionary.
    std::istringstream in(
        kovtest::command_output("hunspell -d en_US -p '" + root.host("c/PAPERLARK/plku.dct") + "' -l < '" + plain + "'"));
    for (std::string w; std::getline(in, w);)
      if (!w.empty()) withUser.push_back(w);
  }
  EXPECT_EQ(withUser, without);
  // The hook holds references to this test's locals and must not outlive them.
  SetModalHook({});
}

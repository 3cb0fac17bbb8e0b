// The converter and unpacker components: property rules, events and errors
// as exceptions.
#include "engine_fixture.h"

#include "lark_exceptions.h"
#include "lk_faxcvt.h"

using namespace larktest;
using namespace lark;

TEST(FaxConverter, PropertyRules) {
  TLarkFaxConverter c;
  EXPECT_EQ(c.Options(), coDoubleWidth | coCenterImage | coYield);
  // Asking for coYieldOften alone brings coYield with it.
  c.SetOptions(coYieldOften);
  EXPECT_EQ(c.Options(), coYield | coYieldOften);
  c.SetDocumentFile("C:\\FAX\\PAGE.BMP");
  EXPECT_EQ(c.OutFileName(), "C:\\FAX\\PAGE.LKF");
  c.SetOutFileName("X");
  // Setting the same document name again keeps the output name chosen by hand; the different name
  // below replaces it with a derived one.
  c.SetDocumentFile("C:\\FAX\\PAGE.BMP");
  EXPECT_EQ(c.OutFileName(), "X");
  c.SetDocumentFile("C:\\FAX\\NOTE");
  EXPECT_EQ(c.OutFileName(), "C:\\FAX\\NOTE.LKF");
  {
    // While the component is loading, a new document name does not touch the output name.
    LoadingScope loading(c);
    c.SetDocumentFile("C:\\OTHER.TXT");
  }
  EXPECT_EQ(c.OutFileName(), "C:\\FAX\\NOTE.LKF");
}

TEST(FaxConverter, ConvertsTextAndReportsProgress) {
  std::string dir = ScratchDir();
  // The form feed splits the text into two pages, which the page count below confirms.
  std::string text = "Hello\r\n\fPage two\r\n";
  WriteAll(dir + "/a.txt", Bytes(text.begin(), text.end()));
  TLarkFaxConverter c;
  c.SetInputDocumentType(idText);
  c.SetFontType(ffSmall);
  c.SetDocumentFile(dir + "/a.txt");
  c.StationID = "STATION";
  int starts = 0, ends = 0, lines = 0;
  c.OnStatus = [&](TComponent*, bool s, bool e, int, int, std::uint32_t, std::uint32_t, bool& abort) {
    // Counts calls by their flags: one start, one end, and as line calls those with neither flag.
    starts += s, ends += e, lines += !s && !e;
    abort = false;
  };
  c.ConvertDocument();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(lines, 8);
  TLarkFaxUnpacker u;
  u.SetInFileName(dir + "/a.LKF");
  EXPECT_EQ(u.ReadPageCount(), 2);
  EXPECT_FALSE(u.FirstPageHighRes());
  EXPECT_FALSE(u.FirstPageWide());
  auto bmp = u.PageToBitmap(1);
  EXPECT_GT(bmp->Width(), 0);
  EXPECT_EQ(bmp->Height(), 32);  // two text lines (the second empty before the form feed), doubled
}

TEST(FaxConverter, ErrorsRaiseAndLeaveNoFile) {
  std::string dir = ScratchDir();
  TLarkFaxConverter c;
  // No x.bmp is written, yet the expected error is EBadArgument for both document types, and no
  // output file may appear.
  c.SetDocumentFile(dir + "/x.bmp");
  c.SetInputDocumentType(idBitmap);
  EXPECT_THROW(c.ConvertDocument(), EBadArgument);
  c.SetInputDocumentType(idNone);
  EXPECT_THROW(c.ConvertDocument(), EBadArgument);
  EXPECT_FALSE(Exists(dir + "/x.LKF"));
  std::string text = "one\r\ntwo\r\n";
  WriteAll(dir + "/b.txt", Bytes(text.begin(), text.end()));
  c.SetInputDocumentType(idText);
  c.SetDocumentFile(dir + "/b.txt");
  // Requests an abort at every status call, so the conversion must throw and remove its output.
  c.OnStatus = [](TComponent*, bool, bool, int, int, std::uint32_t, std::uint32_t, bool& abort) { abort = true; };
  EXPECT_THROW(c.ConvertDocument(), EConvertAbort);
  EXPECT_FALSE(Exists(dir + "/b.LKF"));
  // Without this reset the next conversion would end in the abort and not in the format error.
  c.OnStatus = nullptr;
  // A TIFF file starts with II or MM, so these two bytes cannot pass as one.
  WriteAll(dir + "/c.tif", Bytes{'X', 'X'});
  c.SetInputDocumentType(idTiff);
  c.SetDocumentFile(dir + "/c.tif");
  // Caught by hand instead of with EXPECT_THROW, so that the error code and the message can be
  // checked too.
  try {
    c.ConvertDocument();
    ADD_FAILURE() << "no exception";
  } catch (const EBadGraphicsFormat& e) {
    EXPECT_EQ(e.ErrorCode(), ecBadGraphicsFormat);
    EXPECT_STREQ(e.what(), "Unsupported graphics file format");
  }
  // While loading, results pass unchanged.
  LoadingScope loading(c);
  EXPECT_EQ(CheckFaxResult(ecBadGraphicsFormat, &c), ecBadGraphicsFormat);
}

TEST(FaxConverter, UserDocumentsComeThroughEvents) {
  std::string dir = ScratchDir();
  TLarkFaxConverter c;
  c.SetInputDocumentType(idUser);
  // The extension is cut to three characters and added because the document name has none, hence
  // u.ABC below.
  c.SetDefUserExtension("ABCD");
  c.SetDocumentFile(dir + "/u");
  c.SetOutFileName(dir + "/u.lkf");
  std::string opened;
  int rows = 0, closed = 0;
  c.OnOpenUserFile = [&](TComponent*, const std::string& n) { opened = n; };
  c.OnCloseUserFile = [&](TComponent*) { ++closed; };
  c.OnReadUserLine = [&](TComponent*, std::uint8_t* data, int& len, bool& eop, bool& more) {
    // The end of page is reported on the fourth call, when rows is 3. The line delivered with that
    // call is not coded, which leaves three lines in the file.
    eop = rows == 3;
    more = false;
    data[0] = 0xFF;
    len = 1;
    ++rows;
  };
  c.ConvertDocument();
  EXPECT_EQ(opened, dir + "/u.ABC");
  // The close event must come exactly once for the one opened file.
  EXPECT_EQ(closed, 1);
  Lines lines;
  ASSERT_EQ(DecodePage(dir + "/u.lkf", 1, lines), 0);
  EXPECT_EQ(lines.size(), 3u);
}

TEST(FaxUnpacker, PropertyRules) {
  TLarkFaxUnpacker u;
  // A divisor of 0 is turned into 1 instead of being stored.
  u.SetHorizDiv(0);
  EXPECT_EQ(u.HorizDiv(), 1u);
  u.SetHorizDiv(3);
  EXPECT_EQ(u.HorizDiv(), 3u);
  u.SetInFileName("C:\\FAX\\A.LKF");
  EXPECT_EQ(u.OutFileName(), "C:\\FAX\\A");
  u.SetOutFileName("kept");
  // The same name in lower case comes back in upper case, and the output name set by hand stays.
  u.SetInFileName("c:\\fax\\a.lkf");
  EXPECT_EQ(u.InFileName(), "C:\\FAX\\A.LKF");
  EXPECT_EQ(u.OutFileName(), "kept");
  // The count is 0 here without an exception, while asking for the first page's width throws.
  EXPECT_EQ(u.ReadPageCount(), 0);
  EXPECT_THROW(u.FirstPageWide(), ELarkException);
  u.WhitespaceCompression = true;
  u.WhitespaceFrom = 1;
  u.WhitespaceTo = 5;
  // The range 1 to 5 is refused only when a page is unpacked; the assignments to the plain fields
  // raise nothing.
  EXPECT_THROW(u.UnpackPage(1), EBadArgument);
}

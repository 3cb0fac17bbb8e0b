// Printer DCs and the spooler, headless: page metrics and escapes, the
// document calls with their errors, bands, the "PDF file" folder, FILE:
// ports, EnumPrinters, DeviceCapabilities and WIN.INI [devices].
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test builds a new fixture and so a new TempRoot; files written under root_ belong to one
// test, while the name hook and the job counter belong to the process.
class Spool : public ::testing::Test {
 protected:
  void SetUp() override {
    // No CUPS server: only "PDF file" and WIN.INI file entries are there.
    setenv("CUPS_SERVER", (root_.path() + "/no-cups.sock").c_str(), 1);
    // The hook outlives the fixture object. FilePortAsksForTheName installs a lambda that holds a
    // local by reference, so it has to be gone before another test prints to FILE:.
    kovplat::spool::set_output_name_hook({});
  }
  // The text is whole lines for the [PRINTERS] section, each with its own line end:
  // "name=dpi,words" for a destination or "FOLDER=path" for the place finished jobs go.
  void settings(const std::string& text) { root_.write("platform.ini", "[PRINTERS]\n" + text); }
  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    // With an error code a missing folder gives an empty list instead of an exception, so a test
    // can check that nothing was printed even when the folder was never made.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(root_.host("c/PRINTED"), ec)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorted names let the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads at most four bytes, the length of "%PDF". A file that cannot be opened gives an empty
  // string, so the comparison fails instead of the test crashing.
  static std::string head(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    char b[5] = {};
    size_t n = std::fread(b, 1, 4, f);
    std::fclose(f);
    return std::string(b, n);
  }
  kovtest::TempRoot root_;
};

HDC pdf_dc() { return CreateDC("kovpdf", "PDF file", "PDF:", nullptr); }

// A result above 0 means the whole job went through, as EndDoc's own result is handed back. The
// codes -10, -11 and -12 tell which earlier call failed; on those paths the document is not ended
// here, and the callers go on to delete the DC.
int one_page(HDC dc, const char* title) {
  DOCINFO di{sizeof(DOCINFO), title, nullptr, nullptr, 0};
  if (StartDoc(dc, &di) <= 0) return -10;
  if (StartPage(dc) <= 0) return -11;
  PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
  if (EndPage(dc) <= 0) return -12;
  return EndDoc(dc);
}

TEST_F(Spool, PageMetricsFollowResolutionAndOrientation) {
  // Two files make this printer: the WIN.INI entry lists it with its driver and port, and this
  // line gives its resolution and banding. Both must be written before CreateDC.
  settings("Big=600,banding\n");
  root_.write("c/WINDOWS/WIN.INI", "[devices]\nBig=kovpdf,FILE:\n");
  // Letter paper at 300 dpi is 8.5 * 300 = 2550 by 11 * 300 = 3300. The printable 2400 by 3200
  // sits centred, so the offsets are (2550 - 2400) / 2 = 75 and (3300 - 3200) / 2 = 50. Landscape
  // swaps each pair, and 600 dpi doubles each number.
  struct Case {
    const char* device;
    bool landscape;
    int dpi, horz, vert, physw, physh, offx, offy;
    bool banding;
  } cases[] = {
      {"PDF file", false, 300, 2400, 3200, 2550, 3300, 75, 50, false},
      {"PDF file", true, 300, 3200, 2400, 3300, 2550, 50, 75, false},
      {"Big", false, 600, 4800, 6400, 5100, 6600, 150, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.landscape ? " landscape" : ""));
    HDC dc = CreateDC("kovpdf", c.device, nullptr, nullptr);
    ASSERT_NE(dc, 0u);
    ORIENT o{static_cast<DWORD>(c.landscape ? 2 : 1), {}};
    // Setting returns the orientation that was in force before, so 1 (portrait) is right for the
    // landscape case too: the DC is new.
    EXPECT_EQ(Escape(dc, GETSETPRINTORIENT, sizeof o, reinterpret_cast<LPCSTR>(&o), nullptr), 1);
    // Without input the escape changes nothing and returns the current orientation. The metrics
    // are read after this, which shows that they follow a change made on a live DC.
    EXPECT_EQ(Escape(dc, GETSETPRINTORIENT, 0, nullptr, nullptr), c.landscape ? 2 : 1);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horz);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vert);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physw);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physh);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offx);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), c.offy);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING) != 0, c.banding);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
    // The older escapes must report the same sheet size and margins as GetDeviceCaps, since
    // programs may use either way.
    POINT size{}, off{};
    EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
    EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &off), 1);
    EXPECT_EQ(size.x, c.physw);
    EXPECT_EQ(size.y, c.physh);
    EXPECT_EQ(off.x, c.offx);
    EXPECT_EQ(off.y, c.offy);
    // Compatible bitmaps of a printer are monochrome.
    HBITMAP b = CreateCompatibleBitmap(dc, 8, 8);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(b);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(Spool, EscapeSupportIsReported) {
  HDC dc = pdf_dc();
  // The input of QUERYESCSUPPORT is the number of the escape asked about, passed by address as an
  // int.
  for (int esc : {ABORTDOC, NEXTBAND, FLUSHOUTPUT, GETPHYSPAGESIZE, GETPRINTINGOFFSET, GETSETPRINTORIENT})
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof esc, reinterpret_cast<LPCSTR>(&esc), nullptr), 1) << esc;
  int odd = 4242;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof odd, reinterpret_cast<LPCSTR>(&odd), nullptr), 0);
  EXPECT_EQ(Escape(dc, 4242, 0, nullptr, nullptr), 0);
  DeleteDC(dc);
}

TEST_F(Spool, JobsLandInThePdfFolderUnderTheirTitle) {
  HDC dc = pdf_dc();
  ASSERT_NE(dc, 0u);
  EXPECT_GT(one_page(dc, "Fax 12"), 0);
  EXPECT_GT(one_page(dc, "Fax 12"), 0);
  EXPECT_GT(one_page(dc, "../x/y"), 0);  // no path escapes the folder
  EXPECT_GT(one_page(dc, nullptr), 0);
  DeleteDC(dc);
  // In sorted order "Fax 12 (2).pdf" comes before "Fax 12.pdf", as a space sorts before a dot. A
  // null title gives "Document", and "../x/y" becomes one plain file name.
  std::vector<std::string> want{"Document.pdf", "Fax 12 (2).pdf", "Fax 12.pdf", "_x_y.pdf"};
  EXPECT_EQ(printed(), want);
  EXPECT_EQ(head(root_.host("c/PRINTED/Fax 12.pdf")), "%PDF");
  // Finished jobs leave no working files behind. is_empty throws on a missing path, so the spool
  // folder itself must still be there.
  EXPECT_TRUE(fs::is_empty(root_.host(".kovrun/spool")));
}

// After each job the thread learns where it went: the file in the folder
// (numbered when the name was taken), the file a FILE: port was given, or
// nothing for a job that failed.
TEST_F(Spool, TheThreadLearnsWhereItsLastJobWent) {
  kovplat::spool::set_output_name_hook([](const std::string&) { return std::string("C:\\OUT.PDF"); });
  struct Case {
    const char* port;
    const char* title;
    bool fails;
    const char* file;
  } cases[] = {
      {"PDF:", "Fax 12", false, "C:\\PRINTED\\Fax 12.pdf"},
      {"PDF:", "Fax 12", false, "C:\\PRINTED\\Fax 12 (2).pdf"},
      {"FILE:", "t", false, "C:\\OUT.PDF"},
      {"PDF:", "lost", true, ""},
  };
  // The job number runs on through the process, so the test counts from its present value and does
  // not expect to start at zero.
  unsigned long before = kovplat::spool::last_job_output().job;
  for (const Case& c : cases) {
    if (c.fails) {
      // A folder cannot be made below a regular file, so this job has nowhere to go. The setting
      // stays in force afterwards, which is why the failing case is the last row.
      root_.write("blocker", "a file, not a folder");
      settings("FOLDER=" + root_.host("blocker") + "/sub\n");
    }
    HDC dc = CreateDC("kovpdf", "PDF file", c.port, nullptr);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(one_page(dc, c.title) > 0, !c.fails) << c.title;
    DeleteDC(dc);
    kovplat::spool::JobOutput out = kovplat::spool::last_job_output();
    // A failed job takes a number too. The new number with an empty file name tells a failure from
    // the result of the job before it.
    EXPECT_EQ(out.job, ++before) << c.title;
    EXPECT_EQ(out.file, c.file) << c.title;
  }
  kovplat::spool::set_output_name_hook({});
}

TEST_F(Spool, BandsComeWholePageFirstThenStripsThenEmpty) {
  settings("Banded=300,banding\n");
  root_.write("c/WINDOWS/WIN.INI", "[devices]\nBanded=kovpdf,FILE:\n");
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding);
    HDC dc = banding ? CreateDC("kovpdf", "Banded", nullptr, nullptr) : pdf_dc();
    std::string out = root_.host("bands.pdf");
    // A file named in the DOCINFO decides where the output goes, so neither the PDF folder nor the
    // name hook of the FILE: port plays a part.
    DOCINFO di{sizeof(DOCINFO), "bands", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    std::vector<RECT> bands;
    // The limit of 20 ends the loop if the empty rectangle never comes; the size check below then
    // fails.
    for (int i = 0; i < 20; ++i) {
      RECT r{};
      // NEXTBAND alone drives the page here: there is no StartPage or EndPage between StartDoc and
      // EndDoc.
      ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &r), 0);
      bands.push_back(r);
      if (IsRectEmpty(&r)) break;
    }
    // With banding, a page of 3200 rows in strips of 400 gives 8 strips; with the whole page
    // before them and the empty band after them that is 10. Without banding there are just the
    // whole page and the empty band.
    ASSERT_EQ(bands.size(), banding ? 10u : 2u);
    EXPECT_EQ(bands[0].bottom - GetDeviceCaps(dc, VERTRES), bands[0].top);  // the text band
    if (banding) {
      EXPECT_EQ(bands[1].top, 0);
      EXPECT_EQ(bands[1].bottom, 400);
      EXPECT_EQ(bands[8].bottom, 3200);
      // Drawing is clipped to the band handed out.
      RECT clip{};
      GetClipBox(dc, &clip);
      EXPECT_EQ(clip.bottom, 3200);
    }
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_EQ(head(root_.host("bands.pdf")), "%PDF");
    DeleteDC(dc);
  }
}

// Every failing call sets its error: cancelled jobs report
// ERROR_PRINT_CANCELLED, calls out of order an error of their own, never 0.
TEST_F(Spool, FailingCallsAlwaysSetTheirError) {
  // The steps share this DC and run in order, each relying on the state left by those before it.
  // Moving or dropping one changes what the later ones should return.
  HDC dc = pdf_dc();
  DOCINFO di{sizeof(DOCINFO), "aborted", nullptr, nullptr, 0};
  struct Step {
    const char* what;
    std::function<int()> call;
    DWORD error;  // 0: the call succeeds
  } steps[] = {
      {"StartPage before StartDoc", [&] { return StartPage(dc); }, ERROR_INVALID_PARAMETER},
      {"EndDoc before StartDoc", [&] { return EndDoc(dc); }, ERROR_INVALID_PARAMETER},
      {"AbortDoc before StartDoc", [&] { return AbortDoc(dc); }, ERROR_INVALID_PARAMETER},
      {"StartDoc", [&] { return StartDoc(dc, &di); }, 0},
      {"StartPage", [&] { return StartPage(dc); }, 0},
      {"ABORTDOC", [&] { return Escape(dc, ABORTDOC, 0, nullptr, nullptr); }, 0},
      {"FLUSHOUTPUT", [&] { return Escape(dc, FLUSHOUTPUT, 0, nullptr, nullptr); }, 0},
      {"EndPage after abort", [&] { return EndPage(dc); }, ERROR_PRINT_CANCELLED},
      {"StartPage after abort", [&] { return StartPage(dc); }, ERROR_PRINT_CANCELLED},
      {"EndDoc after abort", [&] { return EndDoc(dc); }, ERROR_PRINT_CANCELLED},
      {"StartDoc again", [&] { return StartDoc(dc, &di); }, 0},
      {"EndDoc", [&] { return EndDoc(dc); }, 0},
      {"EndPage on a screen DC", [&] { return EndPage(GetDC(0)); }, ERROR_INVALID_HANDLE},
  };
  for (const Step& s : steps) {
    // Cleared before each step, so that an error left by an earlier one cannot pass for this
    // one's.
    SetLastError(0);
    int r = s.call();
    if (s.error == 0) {
      EXPECT_GT(r, 0) << s.what;
    } else {
      EXPECT_LE(r, 0) << s.what;
      EXPECT_EQ(GetLastError(), s.error) << s.what;
    }
  }
  DeleteDC(dc);
  // The second document has the same title and gets it without a number, so the aborted one left
  // no file. A document ended without a page still gives a PDF.
  EXPECT_EQ(printed(), std::vector<std::string>{"aborted.pdf"});
  SetLastError(0);
  EXPECT_EQ(CreateDC("kovpdf", "No Such Printer", "LPT1:", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// An abort procedure that returns FALSE cancels the job; TRUE lets it go on.
BOOL refuse(HDC, int) { return FALSE; }
BOOL allow(HDC, int) { return TRUE; }

TEST_F(Spool, AbortProcedureDecidesAtEachPage) {
  HDC dc = pdf_dc();
  DOCINFO di{sizeof(DOCINFO), "t", nullptr, nullptr, 0};
  EXPECT_GT(SetAbortProc(dc, allow), 0);
  ASSERT_GT(StartDoc(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  // Replaced in the middle of the document: the first page passed under allow, and the next
  // EndPage must ask the procedure now installed.
  SetAbortProc(dc, refuse);
  ASSERT_GT(StartPage(dc), 0);
  SetLastError(0);
  EXPECT_EQ(EndPage(dc), SP_APPABORT);
  EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
  EXPECT_LE(EndDoc(dc), 0);
  EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
  DeleteDC(dc);
  // The page already accepted is dropped with the rest; a cancelled job leaves no partial file.
  EXPECT_TRUE(printed().empty());
}

TEST_F(Spool, UnwritableFolderFailsTheJobWithWriteFault) {
  root_.write("blocker", "a file, not a folder");
  settings("FOLDER=" + root_.host("blocker") + "/sub\n");
  HDC dc = pdf_dc();
  SetLastError(0);
  EXPECT_LE(one_page(dc, "lost"), 0);
  // one_page makes no further call after the one that fails, so the error read here is that call's
  // own.
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  DeleteDC(dc);
  EXPECT_TRUE(fs::is_empty(root_.host(".kovrun/spool")));
}

TEST_F(Spool, FilePortAsksForTheName) {
  HDC dc = CreateDC("kovpdf", "PDF file", "FILE:", nullptr);
  ASSERT_NE(dc, 0u);
  DOCINFO di{sizeof(DOCINFO), "t", nullptr, nullptr, 0};
  SetLastError(0);
  // SetUp left the hook empty, so no name can be had, and StartDoc itself fails before there is a
  // page.
  EXPECT_LE(StartDoc(dc, &di), 0);  // nobody answers: cancelled
  EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
  std::string asked;
  kovplat::spool::set_output_name_hook([&](const std::string& dev) {
    asked = dev;
    return std::string("C:\\OUT.PDF");
  });
  // The same DC is used again: a cancelled StartDoc leaves it ready for the next document.
  EXPECT_GT(one_page(dc, "t"), 0);
  // The hook is given the device name, not the title of the document.
  EXPECT_EQ(asked, "PDF file");
  EXPECT_EQ(head(root_.host("c/OUT.PDF")), "%PDF");
  DeleteDC(dc);
}

TEST_F(Spool, EnumPrintersLevelTwo) {
  root_.write("c/WINDOWS/WIN.INI", "[devices]\nSaved=kovpdf,FILE:\n");
  DWORD needed = 0, n = 0;
  // The usual first call without a buffer: it fails, but reports the bytes needed for the second
  // call.
  EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &n));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // More than the two structures, because the strings they point to are stored in the same buffer.
  // The pointers in p are therefore good only while buf lives.
  ASSERT_GT(needed, 2 * sizeof(PRINTER_INFO_2));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &n));
  ASSERT_EQ(n, 2u);
  auto* p = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(p[0].pPrinterName, "PDF file");
  EXPECT_STREQ(p[0].pPortName, "PDF:");
  EXPECT_STREQ(p[0].pDriverName, "kovpdf");
  EXPECT_NE(p[0].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
  EXPECT_STREQ(p[1].pPrinterName, "Saved");
  EXPECT_STREQ(p[1].pPortName, "FILE:");
  // The buffer is large enough here, so the refusal comes from the level alone.
  EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 1, buf.data(), needed, &needed, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(Spool, DeviceCapabilitiesOfThePapers) {
  // With no output buffer the call returns just the number of entries. The filling calls take no
  // buffer size, so the arrays below must have room for all three.
  EXPECT_EQ(DeviceCapabilities("PDF file", "PDF:", DC_PAPERS, nullptr, nullptr), 3);
  WORD papers[3] = {};
  DeviceCapabilities("PDF file", "PDF:", DC_PAPERS, reinterpret_cast<LPSTR>(papers), nullptr);
  EXPECT_EQ(papers[0], DMPAPER_LETTER);
  EXPECT_EQ(papers[1], DMPAPER_LEGAL);
  EXPECT_EQ(papers[2], DMPAPER_A4);
  POINT size[3]{};
  EXPECT_EQ(DeviceCapabilities("PDF file", "PDF:", DC_PAPERSIZE, reinterpret_cast<LPSTR>(size), nullptr), 3);
  // Sizes are in tenths of a millimetre: 8.5 inches is 215.9 mm, so 2159, and A4's 210 mm is 2100.
  EXPECT_EQ(size[0].x, 2159);
  EXPECT_EQ(size[0].y, 2794);
  EXPECT_EQ(size[2].x, 2100);
  EXPECT_EQ(size[2].y, 2970);
  char names[3 * 64] = {};
  EXPECT_EQ(DeviceCapabilities("PDF file", "PDF:", DC_PAPERNAMES, names, nullptr), 3);
  EXPECT_STREQ(names, "Letter");
  // Each name fills a fixed 64 characters, so the third starts at 2 * 64 = 128.
  EXPECT_STREQ(names + 128, "A4");
  // A destination's own paper: a DC without a device mode gets it.
  root_.write("platform.ini", "[PRINTERS]\nPDF file=300,a4\n");
  HDC dc = CreateDC("kovpdf", "PDF file", nullptr, nullptr);
  // A4 at 300 dpi, rounded to the nearest dot: 210 / 25.4 * 300 = 2480.3 gives 2480, and 297 /
  // 25.4 * 300 = 3507.9 gives 3508.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3508);
  DeleteDC(dc);
  // One resolution is a pair of LONGs, across and down, so a count of 1 fills two elements.
  LONG res[2] = {};
  EXPECT_EQ(DeviceCapabilities("PDF file", "PDF:", DC_ENUMRESOLUTIONS, reinterpret_cast<LPSTR>(res), nullptr), 1);
  EXPECT_EQ(res[0], 300);
  EXPECT_EQ(DeviceCapabilities("PDF file", "PDF:", DC_ORIENTATION, nullptr, nullptr), 90);
  EXPECT_EQ(DeviceCapabilities("Nobody", "LPT1:", DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(Spool, WinIniDevicesFollowTheDestinations) {
  root_.write("c/WINDOWS/WIN.INI",
              "[windows]\nDevice=Gone,kovpdf,CUPS:\n"
              "[devices]\nKOV-Printer=kovfax,FAX:\nSaved=kovpdf,FILE:\nGone=kovpdf,CUPS:\n");
  char buf[256] = {};
  GetProfileString("windows", "Device", "", buf, sizeof buf);
  // The stored default named a CUPS: printer that is no longer there, so the default falls to "PDF
  // file".
  EXPECT_STREQ(buf, "PDF file,kovpdf,PDF:");
  GetProfileString("devices", "PDF file", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "kovpdf,PDF:");
  GetProfileString("devices", "KOV-Printer", "", buf, sizeof buf);
  // An entry of another driver is kept as written, and so is the FILE: entry below; the CUPS:
  // entry without a destination is the one dropped.
  EXPECT_STREQ(buf, "kovfax,FAX:");
  GetProfileString("devices", "Saved", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "kovpdf,FILE:");
  GetProfileString("devices", "Gone", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  // A Device naming a listed printer is the user's choice and stays.
  WriteProfileString("windows", "Device", "KOV-Printer,kovfax,FAX:");
  GetProfileString("windows", "Device", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "KOV-Printer,kovfax,FAX:");
}

}  // namespace

namespace {

// SetPort level 3 keeps a port's status for every process of the root; a
// cleared status is gone; other levels and servers are refused.
TEST(SpoolPorts, SetPortKeepsTheStatus) {
  kovtest::TempRoot root("kovports");
  PORT_INFO_3 offline{PORT_STATUS_OFFLINE, nullptr, PORT_STATUS_TYPE_ERROR};
  // The port is set as "fax" and read back as "FAX", and "OTHER" as "other": port names match
  // whatever their case. They are arrays because SetPort takes a pointer to non-const characters.
  char fax[] = "fax", other[] = "OTHER";
  ASSERT_TRUE(SetPort(nullptr, fax, 3, reinterpret_cast<LPBYTE>(&offline)));
  char text[] = "paper jam";
  // Status 0 with a text is a status to keep. Compare the clearing call below, which has neither
  // status nor text.
  PORT_INFO_3 warn{0, text, PORT_STATUS_TYPE_WARNING};
  ASSERT_TRUE(SetPort(nullptr, other, 3, reinterpret_cast<LPBYTE>(&warn)));
  // Values that no expected result uses, so an output left unwritten shows up.
  DWORD status = 9, severity = 9;
  std::string said;
  ASSERT_TRUE(kovplat::spool::port_status("FAX", &status, &severity, &said));
  EXPECT_EQ(status, PORT_STATUS_OFFLINE);
  EXPECT_EQ(severity, PORT_STATUS_TYPE_ERROR);
  EXPECT_EQ(said, "");
  ASSERT_TRUE(kovplat::spool::port_status("other", &status, &severity, &said));
  EXPECT_EQ(said, "paper jam");
  EXPECT_EQ(severity, PORT_STATUS_TYPE_WARNING);
  PORT_INFO_3 clear{0, nullptr, 0};
  ASSERT_TRUE(SetPort(nullptr, fax, 3, reinterpret_cast<LPBYTE>(&clear)));
  EXPECT_FALSE(kovplat::spool::port_status("FAX", &status, &severity, &said));
  char server[] = "far", bad[] = "a=b";
  // Each row has a single thing wrong: the level, the server or the port name. The status passed
  // is the one accepted at the start, so it cannot be the cause of the refusal.
  const struct {
    LPSTR server, port;
    DWORD level;
    DWORD error;
  } refused[] = {{nullptr, fax, 2, ERROR_INVALID_LEVEL}, {server, fax, 3, ERROR_INVALID_NAME},
                 {nullptr, bad, 3, ERROR_INVALID_PARAMETER}};
  for (const auto& r : refused) {
    SetLastError(0);
    EXPECT_FALSE(SetPort(r.server, r.port, r.level, reinterpret_cast<LPBYTE>(&offline)));
    EXPECT_EQ(GetLastError(), r.error);
  }
}

}  // namespace

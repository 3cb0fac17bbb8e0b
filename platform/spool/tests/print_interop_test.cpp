// Printed pages checked by programs we did not write: pdftoppm renders each
// PDF page back to 1-bit pixels, which must equal the printer DC's raster
// bit for bit; a private, unprivileged cupsd takes a job on a raw queue and
// writes the very PDF bytes we handed over.
#include "win32.h"
#include "kovtestfix.h"
#include "pbm.h"
#include "private_cupsd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kovpbm::Pbm;
using kovpbm::read_pbm;

// The printer DC's page as rows of bits (1-bit bitmap, 1 = white).
struct Raster {
  // stride is the bitmap's own row length in bytes, which can exceed (w + 7) / 8 because GDI pads
  // the rows of a bitmap to 16 bits, so rows must be stepped by stride.
  int w = 0, h = 0, stride = 0;
  std::vector<unsigned char> bits;
  bool black(int x, int y) const {
    // The opposite polarity of Pbm::black: a clear bit is black here. Pixel x = 10 sits in byte 1
    // of its row and is moved down by 7 - 2 = 5 bits.
    return !((bits[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1);
  }
};

// Copies the printable area of an open page into a bitmap of the same pixel size, so SRCCOPY moves
// the bits without scaling. Call it between drawing and EndPage, while the DC still holds that
// page.
Raster grab(HDC printer) {
  Raster r;
  r.w = GetDeviceCaps(printer, HORZRES);
  r.h = GetDeviceCaps(printer, VERTRES);
  HBITMAP b = CreateBitmap(r.w, r.h, 1, 1, nullptr);
  HDC mem = CreateCompatibleDC(printer);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, r.w, r.h, printer, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before the DC is deleted; it lives on, since its bits are
  // read below.
  SelectObject(mem, old);
  DeleteDC(mem);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  r.stride = bm.bmWidthBytes;
  r.bits.resize(static_cast<size_t>(r.stride) * static_cast<size_t>(r.h));
  GetBitmapBits(b, static_cast<LONG>(r.bits.size()), r.bits.data());
  DeleteObject(b);
  return r;
}

// Text, lines, shapes and a stretched bitmap: edges at every phase of a byte.
void draw_page(HDC dc, int seed) {
  int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  HFONT f = CreateFont(-60, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ of = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  // 26 is the length of the text, which TextOut takes instead of stopping at the terminator. The
  // seed moves the start, so pages with different seeds differ.
  TextOut(dc, 13 + seed, 7, "Fax page printed by kovpdf", 26);
  SelectObject(dc, of);
  DeleteObject(f);
  for (int i = 0; i < 40; ++i) {
    // 37 leaves 5 when divided by 8, so with seed 0 the first eight lines start at bit 0, 5, 2, 7,
    // 4, 1, 6 and 3 of a byte: every bit position gets an edge.
    MoveToEx(dc, (i * 37 + seed) % w, 100 + i * 7, nullptr);
    LineTo(dc, (i * 91) % w, h - 1 - i * 11);
  }
  Rectangle(dc, 101, 503, 777, 901);
  Ellipse(dc, 1001, 1203, 1999, 2005);
  PatBlt(dc, w - 3, 0, 3, h, BLACKNESS);  // the last columns of the printable area
  // The last two rows do the same for the bottom edge: a raster cut short or shifted by a row
  // shows up in the comparison.
  PatBlt(dc, 0, h - 2, w, 2, BLACKNESS);
  HBITMAP chk = CreateBitmap(8, 8, 1, 1, nullptr);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ ob = SelectObject(mem, chk);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(mem, x, y, ((x + y + seed) & 1) ? RGB(255, 255, 255) : 0);
  // 413 and 211 are no multiples of 8, so the checkerboard's cells come out uneven and their edges
  // fall off byte boundaries.
  StretchBlt(dc, 300, 2300, 413, 211, mem, 0, 0, 8, 8, SRCCOPY);
  SelectObject(mem, ob);
  DeleteDC(mem);
  DeleteObject(chk);
}

int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  // A shell that cannot find the program exits with 127, so a missing pdftoppm fails the caller's
  // check for 0. A command ended by a signal gives -1.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class PrintInterop : public ::testing::Test {
 protected:
  // Points CUPS at a socket that does not exist, so the queues of the host machine stay out of the
  // printer list. PrivateCupsd::start() later replaces the value with its own socket.
  void SetUp() override { setenv("CUPS_SERVER", (root_.path() + "/no-cups.sock").c_str(), 1); }
  kovtest::TempRoot root_;
};

TEST_F(PrintInterop, PdftoppmRendersEachPageBitForBit) {
  root_.write("platform.ini", "[PRINTERS]\nFine=600\n");
  root_.write("c/WINDOWS/WIN.INI", "[devices]\nFine=kovpdf,FILE:\n");
  struct Case {
    const char* device;
    bool landscape;
  } cases[] = {{"PDF file", false}, {"PDF file", true}, {"Fine", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.landscape ? " landscape" : ""));
    HDC dc = CreateDC("kovpdf", c.device, nullptr, nullptr);
    ASSERT_NE(dc, 0u);
    ORIENT o{static_cast<DWORD>(c.landscape ? 2 : 1), {}};
    Escape(dc, GETSETPRINTORIENT, sizeof o, reinterpret_cast<LPCSTR>(&o), nullptr);
    std::string pdf = root_.host("page.pdf");
    // The output name in DOCINFO sends each case to a known file. It also spares "Fine" on its
    // FILE: port the question for a name, which is cancelled when no hook is set.
    DOCINFO di{sizeof(DOCINFO), "interop", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    std::vector<Raster> pages;
    for (int page = 0; page < 2; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      draw_page(dc, page);
      // The raster is taken before EndPage ends the page. The two pages are drawn with different
      // seeds, so pages swapped or repeated in the PDF would differ from their rasters.
      pages.push_back(grab(dc));
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    // Read before the DC is deleted. The physical size and offsets are needed because the PDF page
    // covers the whole sheet, while the raster holds only its printable part.
    int dpi = GetDeviceCaps(dc, LOGPIXELSX), offx = GetDeviceCaps(dc, PHYSICALOFFSETX),
        offy = GetDeviceCaps(dc, PHYSICALOFFSETY), pw = GetDeviceCaps(dc, PHYSICALWIDTH),
        ph = GetDeviceCaps(dc, PHYSICALHEIGHT);
    DeleteDC(dc);
    std::string out = root_.host("render");
    // At the DC's own resolution one device pixel becomes one rendered pixel; another value of -r
    // would resample the page and make an exact comparison impossible.
    ASSERT_EQ(run("pdftoppm -mono -r " + std::to_string(dpi) + " '" + pdf + "' '" + out + "'"), 0);
    for (size_t page = 0; page < pages.size(); ++page) {
      Pbm pbm;
      ASSERT_TRUE(read_pbm(out + "-" + std::to_string(page + 1) + ".pbm", &pbm));
      ASSERT_EQ(pbm.w, pw);
      ASSERT_EQ(pbm.h, ph);
      const Raster& r = pages[page];
      long diffs = 0, blacks = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
          // Outside the printable area the sheet must be white. On portrait Letter at 300 dpi
          // (2550 x 3300, offsets 75 and 50) sheet pixel (75, 50) is raster pixel (0, 0), and x =
          // 74 is margin.
          bool inside = x >= offx && y >= offy && x < offx + r.w && y < offy + r.h;
          bool want = inside && r.black(x - offx, y - offy);
          blacks += want;
          diffs += pbm.black(x, y) != want;
        }
      // Without this a blank PDF page would pass against a blank raster with no differences.
      EXPECT_GT(blacks, 1000);
      EXPECT_EQ(diffs, 0) << "page " << page + 1;
    }
  }
}

}  // namespace

namespace {

using kovcups::PrivateCupsd;
using kovcups::slurp;

TEST_F(PrintInterop, PrivateCupsdTakesThePdfByteForByte) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal. The short
  // path also keeps cups.sock within the length limit of a Unix socket address.
  char tmpl[] = "/tmp/kovcups.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    PrivateCupsd cupsd(dir);
    if (!cupsd.start()) {
      // GTEST_SKIP returns from the test, so the daemon and its folder are cleared away first.
      cupsd.stop();
      fs::remove_all(dir);
      GTEST_SKIP() << "cupsd could not start here";
    }
    // Listed: EnumPrinters and WIN.INI [devices].
    DWORD needed = 0, n = 0;
    // The first call only asks for the size and its result is ignored. The strings of the entries
    // lie in the same buffer, so buf must outlive info.
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &n);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &n));
    auto* info = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
    bool listed = false;
    for (DWORD i = 0; i < n; ++i) listed = listed || std::string(info[i].pPrinterName) == "Pass";
    EXPECT_TRUE(listed);
    char dev[64] = {};
    GetProfileString("devices", "Pass", "", dev, sizeof dev);
    EXPECT_STREQ(dev, "kovpdf,CUPS:");

    std::string sent;
    // Keeps the PDF's bytes at the moment of the hand-over, to compare with what cupsd delivers.
    kovplat::spool::set_submit_hook([&](const std::string& pdf, const kovplat::spool::Destination&) { sent = slurp(pdf); });
    HDC dc = CreateDC("kovpdf", "Pass", nullptr, nullptr);
    ASSERT_NE(dc, 0u);
    DOCINFO di{sizeof(DOCINFO), "cups job", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    draw_page(dc, 3);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0) << GetLastError();
    ASSERT_GT(sent.size(), 1000u);
    std::string got;
    // EndDoc returns once the job is handed over and cupsd writes the file afterwards, so the test
    // polls until the file has reached full length before comparing contents.
    kovtest::wait_until(
        [&] {
          got = slurp(cupsd.out() + "/job.pdf");
          return got.size() >= sent.size();
        },
        20000, 50);
    EXPECT_TRUE(got == sent) << got.size() << " bytes of " << sent.size();

    // CUPS gone while a job is open: EndDoc fails with an error, in time.
    ASSERT_GT(StartDoc(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    // stop() waits for the process to end, so EndDoc surely finds no server.
    cupsd.stop();
    auto t0 = std::chrono::steady_clock::now();
    // Cleared so that the code checked below comes from EndDoc and not from an earlier call.
    SetLastError(0);
    EXPECT_LE(EndDoc(dc), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    DeleteDC(dc);
    // The hook refers to the local string sent and must not outlive it.
    kovplat::spool::set_submit_hook({});
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A CUPS queue shows its make and model as driver; a kovfax: device that
// writes into the Windows system folder shows the port file's name as port.
TEST_F(PrintInterop, CupsQueuesShowTheirModelAndTheFaxPort) {
  char tmpl[] = "/tmp/kovcups.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    // A stand-in backend of the scheme: only its name matters here.
    std::ofstream(dir + "/kovfax") << "#!/bin/sh\nexit 0\n";
    fs::permissions(dir + "/kovfax", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    kovcups::PrivateCupsd cupsd(dir);
    // Has to come before start(), which builds the private ServerBin from the programs added so
    // far.
    cupsd.add_program("backend", dir + "/kovfax");
    if (!cupsd.start()) {
      cupsd.stop();
      fs::remove_all(dir);
      GTEST_SKIP() << "cupsd could not start here";
    }
    // Writing a file creates the system folder that the URI of "Fax" points into. "Elsewhere" uses
    // the same scheme with a path outside it and so keeps the port CUPS:.
    root_.write("c/WINDOWS/SYSTEM/x", "");
    ASSERT_TRUE(cupsd.add_queue("Fax", "kovfax:" + root_.host("c/WINDOWS/SYSTEM") + "/FAX", dir + "/pass.ppd"))
        << kovcups::slurp(dir + "/log/error_log");
    ASSERT_TRUE(cupsd.add_queue("Elsewhere", "kovfax:" + dir + "/FAX", dir + "/pass.ppd"));
    DWORD needed = 0, n = 0;
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &n);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &n));
    auto* info = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
    // Keyed by name, so the order of enumeration does not matter, while a missing or extra printer
    // still fails the comparison.
    std::map<std::string, std::pair<std::string, std::string>> seen;
    for (DWORD i = 0; i < n; ++i) seen[info[i].pPrinterName] = {info[i].pDriverName, info[i].pPortName};
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"PDF file", {"kovpdf", "PDF:"}},
        {"Pass", {"pass", "CUPS:"}},
        {"Fax", {"pass", "FAX"}},
        {"Elsewhere", {"pass", "CUPS:"}},
    };
    EXPECT_EQ(seen, want);
    // The suite still prints to the queue through CUPS.
    char dev[64] = {};
    GetProfileString("devices", "Fax", "", dev, sizeof dev);
    EXPECT_STREQ(dev, "kovpdf,CUPS:");
  }
  fs::remove_all(dir);
}

}  // namespace

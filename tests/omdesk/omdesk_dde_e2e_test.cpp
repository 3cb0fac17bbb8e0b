// A script drives a running OMDESK over DDE: kovddeclient, a program of its
// own, shows a text in the folder viewer (which comes into sight), fills the
// working folder (KOVFD's shared block counts it), moves and scrolls in it,
// prints a page file twice and then the folder to the "PDF file" printer
// (pages read back by poppler); a bad command is rejected and its number
// comes back by REQUEST; in batch mode a printed document only joins the
// folder; after TERMINATE an EXECUTE is not answered. Apart from that, each
// with its own OMDESK and simulated far end: the fax options (fine, a quoted
// remark with a comma) and a page file faxed; a text file and the folder
// faxed.
#include "omdesk_process.h"

#include "kovlib2.h"
#include "kovxvfb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace omtest;

std::string run(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

std::string client() {
  const char* bin = std::getenv("KOV_BIN_DIR");
  return bin ? std::string(bin) + "/kovddeclient" : (fs::read_symlink("/proc/self/exe").parent_path() / "kovddeclient").string();
}

std::string quoted(const std::string& arg) {
  std::string q = "'";
  for (char ch : arg) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// What kovddeclient printed for the given arguments. This process answers
// its windows' messages meanwhile: the client's INITIATE goes to every
// top-level window, this process's too, and waits for each answer.
std::string ddeclient(const std::vector<std::string>& args) {
  std::string cmd = client();
  for (const std::string& a : args) cmd += " " + quoted(a);
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((cmd + " 2>&1").c_str(), "r"), pclose);
  std::string out;
  if (!p) return out;
  const int fd = fileno(p.get());
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 10) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EAGAIN) break;
  }
  return out;
}

class Dde : public OmdeskProcess {
 protected:
  void SetUp() override {
    OmdeskProcess::SetUp();
    sim1 = std::make_unique<e2e::SimLine>(4, "family2");
    ASSERT_TRUE(sim1->ctl().connected());
    Platform();
    std::string ini = slurp(Data("OMDESK.INI"));
    ini.replace(ini.find("VENDOR=3"), 8, "VENDOR=98");
    write_file(Data("OMDESK.INI"), ini);
    ASSERT_TRUE(sim1->ctl().ok("IDENT FAR END 42"));
    write_file(root / "c/WINDOWS/WIN.INI", "[windows]\r\ndevice=PDF file,kovpdf,PDF:\r\n");
    // OMDESK draws on an X server where there is one, so the viewer's
    // picture can be taken; without one it runs headless and the picture
    // is left out.
    if (std::system("command -v xwd >/dev/null && command -v xdotool >/dev/null && command -v xwdtopnm >/dev/null") == 0 &&
        xvfb.start()) {
      setenv("DISPLAY", xvfb.display().c_str(), 1);
      unsetenv("KOV_HEADLESS");
    }
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    setenv("KOV_HEADLESS", "1", 1);
    OmdeskProcess::TearDown();
  }
  // The picture of the shown window with the given caption, as the X server
  // has it (a PPM file); false without an X server.
  bool Picture(const std::string& caption, const std::string& ppm, kovtest::Ppm* out) {
    if (xvfb.display().empty()) return false;
    const std::string id = run("DISPLAY=" + xvfb.display() + " timeout 20 xdotool search --onlyvisible --name '^" + caption +
                               "$' 2>/dev/null | head -1");
    if (id.empty()) return false;
    return std::system(("xwd -silent -display " + xvfb.display() + " -id " + id.substr(0, id.find('\n')) +
                        " | xwdtopnm > '" + ppm + "' 2>/dev/null")
                           .c_str()) == 0 &&
           kovtest::read_ppm(ppm, out);
  }
  kovtest::Xvfb xvfb;
  // The PDF files of the "PDF file" printer's folder.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "c/PRINTED", ec))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    return out;
  }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }
  static int PdfPages(const std::string& pdf) {
    std::string info;
    if (!kovtest::wait_until([&] { return (info = run("pdfinfo '" + pdf + "' 2>&1")).find("Pages:") != std::string::npos; },
                             20000, 100))
      return -1;
    return std::atoi(info.c_str() + info.find("Pages:") + 6);
  }
  // One page of a PDF as poppler renders it in black and white (a PBM file).
  std::string Mono(const std::string& pdf, int page, const char* name) {
    const std::string base = (root / name).string(), n = std::to_string(page);
    run("pdftoppm -mono -r 100 -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + base + "' 2>&1");
    return slurp(base + ".pbm");
  }
  // The far end has answered the given number of calls, holds the given
  // number of pages in all, and wrote the last call's pages to rx.
  void FarEndDone(int calls, int pages, const std::string& rx, std::string* st) {
    ASSERT_TRUE(kovtest::wait_until(
        [&] {
          *st = sim1->ctl().request("STATUS");
          return Field(*st, "calls") == std::to_string(calls) && Field(*st, "far") == "done" &&
                 Field(*st, "farpagesall") == std::to_string(pages) && fs::exists(rx);
        },
        120000, 200))
        << *st << slurp(Data("OMDESK.DEB"));
    EXPECT_EQ(Field(*st, "farstatus"), "0") << *st;
  }
  // OMDESK ready on its line, and the documents the scripts use.
  void Documents(demo::Program& desk) {
    ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
    fs::create_directories(root / "c/ORMENTEL/DOCS");
    ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 300, 3), 0);
    write_file(root / "c/ORMENTEL/DOCS/NOTE.TXT", "A note for the folder.\r\n");
  }
  void Stop(demo::Program& desk) {
    kill(desk.pid(), SIGTERM);
    EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
  }
};

TEST_F(Dde, AScriptShowsPrintsAndFillsTheFolder) {
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(Documents(desk));
  std::string lines;
  for (int i = 1; i <= 45; ++i) lines += "Line " + std::to_string(i) + " of a text longer than the viewer.\r\n";
  write_file(root / "c/ORMENTEL/DOCS/LONG.TXT", lines);

  // A bare file name shows it: the folder viewer comes into sight with the
  // text's first lines (black on white; KOV_VIEWER_SHOT keeps a PNG).
  std::string out = ddeclient({"[FOLD_EMPTY]", "C:\\ORMENTEL\\DOCS\\LONG.TXT"});
  EXPECT_NE(out.find("EXECUTE [FOLD_EMPTY]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE C:\\ORMENTEL\\DOCS\\LONG.TXT: accepted"), std::string::npos) << out;
  HWND viewer = FindWindow("KOVLIB2:VIEWER", nullptr);  // OMDESK's: this process has none yet
  ASSERT_NE(viewer, 0u);
  EXPECT_TRUE(IsWindowVisible(viewer));
  char caption[200] = "";
  GetWindowTextA(viewer, caption, sizeof caption);
  kovtest::Ppm shot;
  const std::string ppm = (root / "viewer.ppm").string();
  if (Picture(caption, ppm, &shot)) {
    long black = 0, white = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
      black += shot.rgb[i] == 0 && shot.rgb[i + 1] == 0 && shot.rgb[i + 2] == 0;
      white += shot.rgb[i] == 255 && shot.rgb[i + 1] == 255 && shot.rgb[i + 2] == 255;
    }
    EXPECT_GT(shot.w, 300);
    EXPECT_GT(shot.h, 200);
    EXPECT_GT(white, static_cast<long>(shot.w) * shot.h / 2);  // the page
    EXPECT_GT(black, 1000);                                    // its text
    if (const char* keep = std::getenv("KOV_VIEWER_SHOT"))
      std::system(("pnmtopng '" + ppm + "' > '" + keep + "'").c_str());
  }

  out = ddeclient({
      "[FOLD_ADDFILE(C:\\ORMENTEL\\DOCS\\NOTE.TXT)]",
      "[fold_addfile( C:\\ORMENTEL\\DOCS\\PAGE.001 )]",
      "[DISP_FIRSTDOC]",
      "[DISP_SCROLLDN]",
      "[DISP_NEXTDOC]",
      "request",
      "[NO_SUCH_COMMAND]",
      "request",
  });
  EXPECT_NE(out.find("INITIATE OMDESK|System: answered"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [fold_addfile( C:\\ORMENTEL\\DOCS\\PAGE.001 )]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [NO_SUCH_COMMAND]: rejected\nREQUEST: 55214 Invalid DDE command\n"), std::string::npos)
      << out;
  // The viewer moves and scrolls, the last result is 0.
  for (const char* cmd : {"[DISP_FIRSTDOC]", "[DISP_SCROLLDN]"})
    EXPECT_NE(out.find(std::string("EXECUTE ") + cmd + ": accepted"), std::string::npos) << cmd << "\n" << out;
  EXPECT_NE(out.find("EXECUTE [DISP_NEXTDOC]: accepted\nREQUEST: 00000"), std::string::npos) << out;
  EXPECT_TRUE(IsWindowVisible(viewer));

  // The folder is machine-wide: this process sees the three documents and
  // the current one, the second.
  ASSERT_EQ(L2_start(ctx), 0);
  SHORT count = 0;
  EXPECT_EQ(L2_getvalue(ctx, &count), 0);
  EXPECT_EQ(count, 3);
  char current[UL_PATHSIZE] = "";
  EXPECT_EQ(L2_currentname(ctx, current), 0);
  EXPECT_STREQ(current, "C:\\ORMENTEL\\DOCS\\NOTE.TXT");

  // Printing: a page file twice, then the folder (the long text, the note
  // and the page), read back by poppler: the folder's last page is the page
  // file's print, bit for bit.
  out = ddeclient({"[PRINT_DOSFILE(C:\\ORMENTEL\\DOCS\\PAGE.001, 2)]"});
  EXPECT_NE(out.find("EXECUTE [PRINT_DOSFILE(C:\\ORMENTEL\\DOCS\\PAGE.001, 2)]: accepted"), std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));
  std::vector<std::string> pdf;
  ASSERT_TRUE(kovtest::wait_until([&] { return (pdf = Printed()).size() == 1; }, 20000, 100));
  const std::string twice = pdf[0];
  EXPECT_EQ(PdfPages(twice), 2);
  out = ddeclient({"[PRINT_FOLDER]", "request"});
  EXPECT_NE(out.find("EXECUTE [PRINT_FOLDER]: accepted\nREQUEST: 00000"), std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(kovtest::wait_until([&] { return (pdf = Printed()).size() == 2; }, 20000, 100));
  const std::string folder = pdf[0] == twice ? pdf[1] : pdf[0];
  ASSERT_EQ(PdfPages(folder), 3);
  const std::string a = Mono(twice, 1, "twice"), b = Mono(folder, 3, "folder");
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the folder's page differs from the page file's print";
  EXPECT_NE(Mono(folder, 1, "text").find_first_not_of('\0', 16), std::string::npos);  // the text has ink
  // The page at its own size (rendered at 100 dots an inch): its bars run
  // across the printable width (1728 dots are 8.5 inches, less the printer's
  // margins), and its 300 lines of 200 an inch are 1.5 inches tall, less
  // the lines the printer's top margin takes at actual size.
  int w = 0, h = 0, at = 0;
  ASSERT_EQ(std::sscanf(a.c_str(), "P4 %d %d%n", &w, &h, &at), 2);
  const size_t bits = static_cast<size_t>(at) + 1, stride = static_cast<size_t>((w + 7) / 8);
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bits + y * stride + x / 8 < a.size() && (a[bits + y * stride + x / 8] & (0x80 >> (x % 8)))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_GE(right - left, 780) << "ink " << left << ".." << right << " of " << w;
  EXPECT_NEAR(bottom - top, 140, 20) << "ink " << top << ".." << bottom << " of " << h;

  // Batch mode: a printed document handed over only joins the emptied
  // folder; no send dialog opens.
  out = ddeclient({"[FOLD_EMPTY]", "[FAX_SETPARM(FAX_PARMBATCH,1)]"});
  EXPECT_NE(out.find("EXECUTE [FAX_SETPARM(FAX_PARMBATCH,1)]: accepted"), std::string::npos) << out;
  L2_getvalue(ctx, &count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\SEND\\PRINTED.001", 240, 5), 0);
  const std::vector<e2e::Page> printed = e2e::read_tiff((root / "c/ORMENTEL/SEND/PRINTED.001").string());
  ASSERT_EQ(printed.size(), 1u);
  ATOM atom = GlobalAddAtom("C:\\ORMENTEL\\SEND\\PRINTED");
  ASSERT_TRUE(PostMessage(MainWindow(1), ORM_SPOOLDOC, 1, atom));
  EXPECT_TRUE(TraceShows("OMDESK.DEB", "hand-over of C:\\ORMENTEL\\SEND\\PRINTED.001"));
  ASSERT_TRUE(kovtest::wait_until([&] { return L2_getvalue(ctx, &count) == 0 && count == 1; }, 10000, 50));
  EXPECT_EQ(FindWindow(nullptr, "Send Fax"), 0u);
  GlobalDeleteAtom(atom);

  // A second conversation: after TERMINATE an EXECUTE is not answered.
  out = ddeclient({"-w", "2000", "terminate", "[FOLD_EMPTY]"});
  EXPECT_NE(out.find("TERMINATE: answered\nEXECUTE [FOLD_EMPTY]: no ACK within 2000 ms\n"), std::string::npos) << out;
  count = 0;
  L2_getvalue(ctx, &count);
  EXPECT_EQ(count, 1);
  L2_emptyfolder(ctx);
  L2_shutdown();

  Stop(desk);
}

// While the phone panel shows (it holds the dialog parent's slot), a bare
// file name still shows the file in the folder viewer.
TEST_F(Dde, AFileIsShownWhileThePhonePanelShows) {
  demo::Program desk("", {"--show", "1"});
  ASSERT_NO_FATAL_FAILURE(Documents(desk));
  HWND panel = 0;
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return (panel = FindWindow(nullptr, "Ormentel Desk Phone")) != 0 && IsWindowVisible(panel); }, 20000, 50))
      << desk.output();
  std::string out = ddeclient({"C:\\ORMENTEL\\DOCS\\NOTE.TXT"});
  EXPECT_NE(out.find("EXECUTE C:\\ORMENTEL\\DOCS\\NOTE.TXT: accepted"), std::string::npos) << out;
  HWND viewer = FindWindow("KOVLIB2:VIEWER", nullptr);
  ASSERT_NE(viewer, 0u);
  EXPECT_TRUE(kovtest::wait_until([&] { return IsWindowVisible(viewer) != FALSE; }, 10000, 50));
  Stop(desk);
}

TEST_F(Dde, AScriptFaxesAPageWithItsOptions) {
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(Documents(desk));
  std::string rx = sim1->dir() + "/far.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));
  std::string out = ddeclient({
      "[FAX_SETPARM(FAX_PARMSENDFINE,1)]",
      "[FAX_SETPARM(FAX_PARMREMARK,\"Hello, far end\")]",
      "[FAX_DOSFILE(5551234, C:\\ORMENTEL\\DOCS\\PAGE.001)]",
  });
  EXPECT_NE(out.find("EXECUTE [FAX_SETPARM(FAX_PARMREMARK,\"Hello, far end\")]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [FAX_DOSFILE(5551234, C:\\ORMENTEL\\DOCS\\PAGE.001)]: accepted"), std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));

  // OMDESK sends the job at once; the far end gets the page below the
  // header line, and the queue's record carries the remark as its subject.
  std::string st;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        st = sim1->ctl().request("STATUS");
        return Field(st, "far") == "done";
      },
      120000, 200))
      << st << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(Field(st, "farstatus"), "0") << st;
  EXPECT_EQ(Field(st, "farpages"), "1") << st;
  EXPECT_EQ(Field(st, "dialled").find("5551234") != std::string::npos, true) << st;
  std::vector<e2e::Page> want = e2e::read_tiff((root / "c/ORMENTEL/DOCS/PAGE.001").string());
  std::vector<e2e::Page> got = e2e::read_tiff(rx);
  ASSERT_EQ(want.size(), 1u);
  ASSERT_EQ(got.size(), 1u);
  int header = static_cast<int>(got[0].rows.size()) - static_cast<int>(want[0].rows.size());
  EXPECT_GT(header, 0);
  EXPECT_EQ(e2e::compare(want[0], got[0], header), "");
  ASSERT_EQ(FQ_open(ctx), 0);
  QUEUEFIND f{};
  ASSERT_EQ(FQ_queuefindopen(ctx, &f), 0);
  QUEUEREC r{};
  SHORT found = 0;
  std::vector<QUEUEREC> recs;
  while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) recs.push_back(r);
  FQ_queuefindclose(ctx, &f);
  FQ_close(ctx);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_STREQ(recs[0].subject, "Hello, far end");

  Stop(desk);
}

// A file of two pages as netpbm and libtiff make it (ppm2tiff's pages,
// most significant bit first with no bit order tag, joined by tiffcp):
// both pages reach the far end as they were, and the queue records the job
// sent with two pages.
TEST_F(Dde, AScriptFaxesAPageSetOtherProgramsWrote) {
  if (std::system("command -v ppm2tiff >/dev/null && command -v tiffcp >/dev/null") != 0)
    GTEST_SKIP() << "netpbm's ppm2tiff or libtiff's tiffcp not installed";
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(Documents(desk));
  const std::vector<e2e::Page> pages = {e2e::make_page(160, 2), e2e::make_page(120, 5)};
  const std::string docs = (root / "c/ORMENTEL/DOCS").string();
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string base = docs + "/p" + std::to_string(i + 1);
    e2e::write_pbm(pages[i], base + ".pbm");
    ASSERT_EQ(std::system(("ppm2tiff -c g3 '" + base + ".pbm' '" + base + ".tif'").c_str()), 0);
  }
  ASSERT_EQ(std::system(("tiffcp '" + docs + "/p1.tif' '" + docs + "/p2.tif' '" + docs + "/TWO.TIF'").c_str()), 0);
  const std::string rx = sim1->dir() + "/two.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));
  // In fine mode: the pages have 200 lines an inch, sent line for line.
  std::string out = ddeclient({"[FAX_SETPARM(FAX_PARMSENDFINE,1)]", "[FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\TWO.TIF)]", "request"});
  EXPECT_NE(out.find("EXECUTE [FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\TWO.TIF)]: accepted\nREQUEST: 00000"),
            std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));
  std::string st;
  ASSERT_NO_FATAL_FAILURE(FarEndDone(1, 2, rx, &st));
  const std::vector<e2e::Page> got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const int header = static_cast<int>(got[i].rows.size()) - static_cast<int>(pages[i].rows.size());
    EXPECT_GT(header, 0) << "page " << i + 1;
    EXPECT_EQ(e2e::compare(pages[i], got[i], header), "") << "page " << i + 1;
  }
  // The queue's record: sent, with both pages.
  ASSERT_EQ(FQ_open(ctx), 0);
  QUEUEREC r{};
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        QUEUEFIND f{};
        SHORT found = 0;
        if (FQ_queuefindopen(ctx, &f) != 0) return false;
        bool sent = FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found && r.status == 'S';
        FQ_queuefindclose(ctx, &f);
        return sent;
      },
      30000, 100));
  FQ_close(ctx);
  EXPECT_EQ(r.totalpages, 2);
  EXPECT_EQ(r.pagessent, 2);
  // A second page coded two-dimensionally, which this system does not
  // send: the command is refused in words, with the page named.
  ASSERT_EQ(std::system(("tiffcp -c g3:2d '" + docs + "/p2.tif' '" + docs + "/p2d.tif' && tiffcp '" + docs + "/p1.tif' '" +
                         docs + "/p2d.tif' '" + docs + "/MIXED.TIF'")
                            .c_str()),
            0);
  out = ddeclient({"[FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\MIXED.TIF)]", "request"});
  EXPECT_NE(out.find("EXECUTE [FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\MIXED.TIF)]: rejected\nREQUEST: 23119 Unsupported file format"),
            std::string::npos)
      << out;
  Stop(desk);
}

TEST_F(Dde, AScriptFaxesATextAndTheFolder) {
  demo::Program desk("");
  ASSERT_NO_FATAL_FAILURE(Documents(desk));
  // In fine mode, a text file, then the folder with a page file, each to
  // the far end.
  const std::string rx2 = sim1->dir() + "/far2.tif", rx3 = sim1->dir() + "/far3.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx2));
  std::string out = ddeclient({"[FAX_SETPARM(FAX_PARMSENDFINE,1)]", "[FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\NOTE.TXT)]"});
  EXPECT_NE(out.find("EXECUTE [FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\NOTE.TXT)]: accepted"), std::string::npos)
      << out;
  std::string st;
  ASSERT_NO_FATAL_FAILURE(FarEndDone(1, 1, rx2, &st));
  std::vector<e2e::Page> got = e2e::read_tiff(rx2);
  ASSERT_EQ(got.size(), 1u);
  bool ink = false;
  for (size_t y = 80; y < got[0].rows.size() && !ink; ++y) ink = got[0].rows[y].find_first_not_of('\0') != std::string::npos;
  EXPECT_TRUE(ink) << "the text page is blank";
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PRINTED.001", 240, 5), 0);
  const std::vector<e2e::Page> printed = e2e::read_tiff((root / "c/ORMENTEL/DOCS/PRINTED.001").string());
  ASSERT_EQ(printed.size(), 1u);
  ASSERT_TRUE(sim1->ctl().ok("FARCLEAR"));
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx3));
  out = ddeclient({"[FOLD_EMPTY]", "[FOLD_ADDFILE(C:\\ORMENTEL\\DOCS\\PRINTED.001)]", "[FAX_FOLDER(5551234)]"});
  EXPECT_NE(out.find("EXECUTE [FAX_FOLDER(5551234)]: accepted"), std::string::npos) << out << slurp(Data("OMDESK.DEB"));
  ASSERT_NO_FATAL_FAILURE(FarEndDone(2, 2, rx3, &st));
  got = e2e::read_tiff(rx3);
  ASSERT_EQ(got.size(), 1u);
  const int header = static_cast<int>(got[0].rows.size()) - static_cast<int>(printed[0].rows.size());
  EXPECT_GT(header, 0);
  EXPECT_EQ(e2e::compare(printed[0], got[0], header), "");
  Stop(desk);
}

}  // namespace

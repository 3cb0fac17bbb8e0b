// The fax desk library beside a running OMDESK: the test process faxes the
// working folder (a page file and a three-page text) to two numbers through
// the library; OMDESK sends both jobs to the simulated far end, which gets
// the page file and the queue's rendering of the text below the header line.
// And received faxes print themselves to the "PDF file" printer, read back
// with poppler's tools.
#include "omdesk_process.h"

#include "ce_text.h"
#include "kovlib2.h"
#include "kovsf.h"
#include "pd_book.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace omtest;

// The first page of each file of a page set (base.001, .002, ...), by libtiff.
std::vector<e2e::Page> page_set(const fs::path& base, SHORT pages) {
  std::vector<e2e::Page> out;
  for (SHORT p = 1; p <= pages; ++p) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", p);
    auto got = e2e::read_tiff(base.string() + ext);
    if (!got.empty()) out.push_back(got[0]);
  }
  return out;
}

// Records of DATA\delfile.lis: the uses of each shared document.
std::vector<int> delfile_uses(const std::string& bytes) {
  std::vector<int> uses;
  for (size_t at = 0; at + 84 <= bytes.size(); at += 84)
    uses.push_back(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  return uses;
}

std::string run(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

class FaxDesk : public OmdeskProcess {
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
  }
  std::string Status() { return sim1->ctl().request("STATUS"); }
  // A DOS name of the installation as a host path.
  std::string Host(const std::string& dos) {
    std::string r = dos.substr(3);
    for (char& c : r)
      if (c == '\\') c = '/';
    return (root / "c" / r).string();
  }
  // The page count pdfinfo reports.
  static int PdfPages(const std::string& info) {
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
  // The PDF files of the "PDF file" printer's folder.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "c/PRINTED", ec))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The one PDF the printer's folder holds, once it is whole: two pages.
  void OnePdfOfTwoPages(std::vector<std::string>* pdf) {
    ASSERT_TRUE(kovtest::wait_until([&] { return (*pdf = Printed()).size() == 1; }, 20000, 100));
    std::string info;
    ASSERT_TRUE(kovtest::wait_until(
        [&] { return (info = run("pdfinfo '" + (*pdf)[0] + "' 2>&1")).find("Pages:") != std::string::npos; }, 20000,
        100));
    EXPECT_EQ(PdfPages(info), 2) << info;
  }
  // OMDESK prints received faxes itself, to "PDF file"; deleteafter: DELETE
  // AFTER AUTOPRINT.
  void AutoPrint(bool deleteafter) {
    std::string ini = slurp(Data("OMDESK.INI"));
    ini.replace(ini.find("AUTOPRINT=0"), 11, "AUTOPRINT=1");
    ini += std::string("\r\n[FAX OPERATION]\r\nDELETE AFTER AUTOPRINT=") + (deleteafter ? "1" : "0") + "\r\n";
    write_file(Data("OMDESK.INI"), ini);
    write_file(root / "c/WINDOWS/WIN.INI", "[windows]\r\ndevice=PDF file,kovpdf,PDF:\r\n");
  }
  // The far end calls and faxes two pages; the receive log's record once
  // OMDESK has printed it (print flag X).
  RLOGREC ReceiveAndPrint() {
    std::string page = sim1->dir() + "/caller.tif";
    EXPECT_TRUE(e2e::write_fax_tiff({e2e::make_page(500, 3), e2e::make_page(300, 4)}, page));
    EXPECT_TRUE(sim1->ctl().ok("FAXSEND " + page));
    EXPECT_TRUE(sim1->ctl().ok("RING 5559876 CALLER"));
    RLOGREC log{};
    EXPECT_EQ(FQ_open(ctx), 0);
    bool printed = kovtest::wait_until(
        [&] {
          LONG count = 0;
          FQ_rloggetnumber(ctx, 0, 0, &count);
          return count > 0 && FQ_rlogsearchbypos(ctx, 0, count - 1, &log) == 0 && log.flag[1] == 'X';
        },
        120000, 200);
    FQ_close(ctx);
    EXPECT_TRUE(printed) << slurp(Data("OMDESK.DEB"));
    return log;
  }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }
};

TEST_F(FaxDesk, FolderFaxedToTwoNumbersArrivesIntact) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);

  // The folder: a page file and a text of three pages (form feeds).
  fs::create_directories(root / "c/ORMENTEL/DOCS");
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 400, 2), 0);
  write_file(root / "c/ORMENTEL/DOCS/LETTER.TXT",
             "Page one of the letter.\r\n\fPage two of the letter.\r\n\fPage three, the last.\r\n");
  ASSERT_EQ(PD_open(ctx), 0);
  ASSERT_EQ(L2_start(ctx), 0);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 1, 0), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\LETTER.TXT", 1, 0), 0);
  // What the far end must see: the page file, then the text as the queue
  // renders it (fine: layout 2), drawn before the main window is
  // OMDESK's.
  std::vector<e2e::Page> want = e2e::read_tiff((root / "c/ORMENTEL/DOCS/PAGE.001").string());
  ASSERT_EQ(want.size(), 1u);
  TIFFINFO ti{};
  SHORT pages = 0;
  ASSERT_EQ(CE_texttoimage(ctx, "C:\\ORMENTEL\\DOCS\\LETTER.TXT", "C:\\ORMENTEL\\TEMP\\WANT", &ti, &pages, 2), 0);
  ASSERT_EQ(pages, 3);
  for (const e2e::Page& p : page_set(root / "c/ORMENTEL/TEMP/WANT", pages)) want.push_back(p);
  ASSERT_EQ(want.size(), 4u);

  // The library posts the queue change to OMDESK's main window.
  ASSERT_EQ(UL_sethandle(ctx, static_cast<DWORD>(main), ULSLOT_MAINWND), 0);

  // Prefix and calling card; the jobs are due tomorrow, so that the test
  // lets them go one at a time.
  PDSETTINGS& s = *PD_settings();
  s.cardon = 1;
  std::strcpy(s.accesscode, "1800");
  s.accessbefore = 1;
  std::strcpy(s.account, "4321");
  s.accountbefore = 0;
  PDSENDPARM parm{};
  parm.finemode = 1;
  parm.deleteafter = 1;
  std::strcpy(parm.prefix, "9");
  std::strcpy(parm.remark, "Folder");
  std::strcpy(parm.recipient, "Far End");
  UL_tmgetstruct(&parm.sendtime);
  parm.sendtime.year = static_cast<SHORT>(parm.sendtime.year + 1);
  const char* numbers[] = {"5550101", "5550102"};
  ASSERT_EQ(PD_faxfolder(ctx, numbers, 2, &parm), 0) << slurp(Data("OMDESK.DEB"));

  // Both documents are shared by the two jobs.
  EXPECT_EQ(delfile_uses(slurp(Data("delfile.lis"))), (std::vector<int>{2, 2}));

  ASSERT_EQ(FQ_open(ctx), 0);
  std::vector<QUEUEREC> recs;
  QUEUEFIND f{};
  ASSERT_EQ(FQ_queuefindopen(ctx, &f), 0);
  QUEUEREC r{};
  SHORT found = 0;
  while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) recs.push_back(r);
  FQ_queuefindclose(ctx, &f);
  ASSERT_EQ(recs.size(), 2u);

  for (size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(numbers[i]);
    std::string rx = sim1->dir() + "/far" + std::to_string(i) + ".tif";
    ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));
    ASSERT_EQ(PD_requeuerecord(ctx, &recs[i]), 0);
    ASSERT_TRUE(PostMessage(main, ORM_QUEUECHANGED, 0, 0));
    std::string st;
    ASSERT_TRUE(kovtest::wait_until(
        [&] {
          st = Status();
          return Field(st, "calls") == std::to_string(i + 1) && Field(st, "far") == "done";
        },
        120000, 200))
        << st << slurp(Data("OMDESK.DEB"));
    EXPECT_EQ(Field(st, "farstatus"), "0") << st;
    EXPECT_EQ(Field(st, "farpages"), "4") << st;
    // The dial string: prefix and access code, the number, the account.
    EXPECT_EQ(Field(st, "dialled"), std::string("91800") + numbers[i] + "4321") << st;
    QUEUEREC done{};
    kovtest::wait_until([&] { return FQ_queuesearchbypos(ctx, recs[i].recordnum, &done), done.status == VQ_SENT; },
                        30000, 100);
    EXPECT_EQ(done.status, VQ_SENT);
    std::vector<e2e::Page> got = e2e::read_tiff(rx);
    ASSERT_EQ(got.size(), 4u);
    for (size_t p = 0; p < got.size(); ++p) {
      int header = static_cast<int>(got[p].rows.size()) - static_cast<int>(want[p].rows.size());
      EXPECT_GT(header, 0) << p;
      EXPECT_EQ(e2e::compare(want[p], got[p], header), "") << "page " << p + 1;
    }
  }
  FQ_close(ctx);
  L2_emptyfolder(ctx);
  L2_shutdown();
  PD_close(ctx);

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// A fax composed in the send dialog: Acme picked from the phone book, a
// cover page with a typed note, Send. OMDESK sends it; the far end gets the
// cover as the queue renders it and the document; the queue window lists
// it sent with the happy face.
TEST_F(FaxDesk, ComposedInTheDialogReachesTheFarEnd) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  HWND main = MainWindow(1);
  ASSERT_NE(main, 0u);
  HMODULE lang = LoadLibrary("KOVLANG.DLL"), controls = LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(lang, 0u);
  ASSERT_NE(controls, 0u);
  DWORD inst = lang;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);

  fs::create_directories(root / "c/ORMENTEL/DOCS");
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 400, 2), 0);
  ASSERT_EQ(PD_open(ctx), 0);
  ASSERT_EQ(L2_start(ctx), 0);
  ASSERT_EQ(L2_emptyfolder(ctx), 0);
  ASSERT_EQ(L2_addfile(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 1, 0), 0);
  PDENTRY acme{};
  std::strcpy(acme.name, "Acme");
  std::strcpy(acme.fax, "5550177");
  std::strcpy(acme.company, "Acme Supplies");
  PDPHONEREC rec{};
  std::strcpy(rec.name, "Acme");
  ASSERT_EQ(PD_entrytoinfo(ctx, &acme, rec.text), 0);
  ASSERT_EQ(PD_addphone(ctx, "Acme", &rec), 0);
  PD_epilog(ctx);
  ASSERT_EQ(UL_sethandle(ctx, static_cast<DWORD>(main), ULSLOT_MAINWND), 0);
  std::string rx = sim1->dir() + "/composed.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));

  auto cmd = [](HWND d, int id) {
    SendMessageA(d, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(d, id)));
  };
  std::vector<std::string> files;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) return IDNO;  // the note is not saved to a file
    if (p.type == 2027) {
      SetDlgItemTextA(p.dialog, 416, "Please call back.\r\nThe price list follows.");
      SendMessageA(p.dialog, WM_COMMAND, MAKELONG(416, EN_CHANGE), static_cast<LPARAM>(GetDlgItem(p.dialog, 416)));
      cmd(p.dialog, 6);
    } else if (p.type == 2020) {
      HWND d = p.dialog;
      LRESULT at = SendDlgItemMessageA(d, 171, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("Acme"));
      SendDlgItemMessageA(d, 171, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      SendMessageA(d, WM_COMMAND, MAKELONG(171, CBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(d, 171)));
      cmd(d, 120);
      for (LRESULT i = 0, n = SendDlgItemMessageA(d, 145, LB_GETCOUNT, 0, 0); i < n; ++i) {
        char line[200] = "";
        SendDlgItemMessageA(d, 145, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        files.push_back(line);
      }
      cmd(d, IDOK);
    }
    return kovplat::kUiNoAnswer;
  });
  ULERROR sent = PD_wndsend(ctx, 3);
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_EQ(sent, 0) << slurp(Data("OMDESK.DEB"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].substr(0, 15), "FAX COVER SHEET");
  EXPECT_EQ(files[0][79], 'C');

  ASSERT_EQ(FQ_open(ctx), 0);
  QUEUEFIND f{};
  ASSERT_EQ(FQ_queuefindopen(ctx, &f), 0);
  QUEUEREC r{};
  SHORT found = 0;
  ASSERT_EQ(FQ_queuefindnext(ctx, &f, &r, &found), 0);
  FQ_queuefindclose(ctx, &f);
  ASSERT_TRUE(found);
  EXPECT_STREQ(r.to, "Acme");
  EXPECT_STREQ(r.faxnumber, "5550177");
  // The job's cover page: its text, rendered as the queue renders it.
  std::string job = slurp(Host(r.jobfile[1] == ':' ? r.jobfile : std::string("C:\\ORMENTEL\\") + r.jobfile));
  size_t at = job.find("SENDTEXT ");
  ASSERT_NE(at, std::string::npos) << job;
  std::string cover = job.substr(at + 9, job.find("\r\n", at) - at - 9);
  std::string text = slurp(Host(cover));
  EXPECT_NE(text.find("Please call back."), std::string::npos) << text;
  EXPECT_NE(text.find("Acme Supplies"), std::string::npos) << text;
  // From here the library's windows are this process's: the text expander
  // draws on the main window's screen, the queue window is owned by it.
  ASSERT_EQ(UL_sethandle(ctx, 0, ULSLOT_MAINWND), 0);
  TIFFINFO ti{};
  SHORT pages = 0;
  ASSERT_EQ(CE_texttoimage(ctx, cover.c_str(), "C:\\ORMENTEL\\TEMP\\WANTC", &ti, &pages, 2), 0);
  ASSERT_EQ(pages, 1);
  std::vector<e2e::Page> want = page_set(root / "c/ORMENTEL/TEMP/WANTC", 1);
  for (const e2e::Page& p : e2e::read_tiff((root / "c/ORMENTEL/DOCS/PAGE.001").string())) want.push_back(p);
  ASSERT_EQ(want.size(), 2u);

  std::string st;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        st = Status();
        return Field(st, "calls") == "1" && Field(st, "far") == "done";
      },
      120000, 200))
      << st << slurp(Data("OMDESK.DEB"));
  EXPECT_EQ(Field(st, "farpages"), "2") << st;
  EXPECT_EQ(Field(st, "dialled"), "5550177") << st;
  std::vector<e2e::Page> got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), 2u);
  for (size_t p = 0; p < got.size(); ++p) {
    int header = static_cast<int>(got[p].rows.size()) - static_cast<int>(want[p].rows.size());
    EXPECT_GT(header, 0) << p;
    EXPECT_EQ(e2e::compare(want[p], got[p], header), "") << "page " << p + 1;
  }

  // The queue window lists it sent.
  QUEUEREC done{};
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return FQ_queuesearchbypos(ctx, r.recordnum, &done) == 0 && done.status == VQ_SENT; }, 30000, 100));
  HWND queue = 0;
  ASSERT_EQ(PD_wndqueue(ctx, &queue), 0);
  ASSERT_NE(queue, 0u);
  char line[200] = "";
  ASSERT_EQ(SendDlgItemMessageA(queue, 110, LB_GETCOUNT, 0, 0), 1);
  SendDlgItemMessageA(queue, 110, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_NE(std::string(line).find("Acme"), std::string::npos) << line;
  // The status text "Send OK", fitted to its column.
  EXPECT_NE(std::string(line).find("\tSend"), std::string::npos) << line;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(queue, 250)));  // Resubmit for a sent fax
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(queue, 251)));
  // The line as drawn: the sent icon at its left, then the texts. Read back
  // by netpbm; KOV_QUEUE_SHOT keeps a copy to look at.
  HWND list = GetDlgItem(queue, 110);
  RECT item{};
  ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  UpdateWindow(queue);
  const std::string png = (root / "queue.png").string(), ppm = (root / "queue.ppm").string();
  ASSERT_TRUE(kovplat::dump_window_png(list, png));
  if (const char* keep = std::getenv("KOV_QUEUE_SHOT")) std::system(("cp '" + png + "' '" + keep + "'").c_str());
  ASSERT_EQ(std::system(("pngtopnm '" + png + "' > '" + ppm + "'").c_str()), 0);
  std::string image = slurp(ppm);
  int w = 0, h = 0, maxval = 0, used = 0;
  ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used), 3);
  ASSERT_GT(h, item.bottom);
  const unsigned char* px = reinterpret_cast<const unsigned char*>(image.data()) + used + 1;
  // Distinct colours within the line's left 24 pixels (the icon: several),
  // and right of the icon the pixels that are not the line's background
  // (its commonest colour there): the texts.
  auto colour = [&](int x, int y) {
    const unsigned char* p = px + 3 * (y * w + x);
    return p[0] << 16 | p[1] << 8 | p[2];
  };
  std::set<int> icon;
  std::map<int, int> counts;
  for (int y = item.top; y < item.bottom; ++y) {
    for (int x = item.left; x < item.left + 24 && x < w; ++x) icon.insert(colour(x, y));
    for (int x = item.left + 40; x < item.right && x < w; ++x) ++counts[colour(x, y)];
  }
  ASSERT_FALSE(counts.empty());
  auto background = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  int written = 0;
  for (const auto& [c, n] : counts) written += c == background->first ? 0 : n;
  EXPECT_GE(icon.size(), 3u);
  EXPECT_GT(written, 100);

  // The listing: printed to "PDF file" (one page; the printer's pages are
  // pictures, so pdftotext finds no text there), and the same definition
  // written to a file through FILE holds the record's line.
  write_file(root / "c/WINDOWS/WIN.INI", "[windows]\r\ndevice=PDF file,kovpdf,PDF:\r\n");
  kovplat::ui_set_answer_hook([](const kovplat::UiPrompt& p) { return p.dialog ? IDOK : kovplat::kUiNoAnswer; });
  ASSERT_EQ(PD_printqueue(ctx), 0);
  kovplat::ui_set_answer_hook(nullptr);
  std::vector<std::string> pdf;
  ASSERT_TRUE(kovtest::wait_until([&] { return (pdf = Printed()).size() == 1; }, 20000, 100));
  std::string info;
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return PdfPages(info = run("pdfinfo '" + pdf[0] + "' 2>&1")) > 0; }, 20000, 100));
  EXPECT_EQ(PdfPages(info), 1) << info;
  EXPECT_EQ(run("pdftotext '" + pdf[0] + "' - 2>&1").find("Acme"), std::string::npos);
  std::string report = slurp(Data("REPORT.INI"));
  size_t def = report.find("[FAX QUEUE]");
  ASSERT_NE(def, std::string::npos);
  report.insert(report.find('\n', def) + 1, "FILE=C:\\ORMENTEL\\DATA\\QUEUE.TXT\r\n");
  write_file(Data("REPORT.INI"), report);
  ASSERT_EQ(PD_printqueue(ctx), 0);
  std::string listing = slurp(Data("QUEUE.TXT"));
  EXPECT_NE(listing.find("FAX QUEUE"), std::string::npos) << listing;
  EXPECT_NE(listing.find("5550177"), std::string::npos) << listing;
  EXPECT_NE(listing.find("To: Acme"), std::string::npos) << listing;
  EXPECT_EQ(Printed().size(), 1u);
  SendMessageA(queue, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(queue));

  FQ_close(ctx);
  L2_emptyfolder(ctx);
  L2_shutdown();
  PD_close(ctx);
  FreeLibrary(controls);
  FreeLibrary(lang);
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// OMDESK prints a received fax by itself: two PDF pages equal to the same
// pages printed in the test process; the record's print flag is X and its
// pages stay. The phone book's listing by name prints to the same printer.
TEST_F(FaxDesk, ReceivedFaxPrintsItself) {
  AutoPrint(false);
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  RLOGREC log = ReceiveAndPrint();
  ASSERT_EQ(log.flag[1], 'X');
  EXPECT_EQ(log.pages, 2);
  EXPECT_NE(log.status, 'D');
  std::vector<std::string> pdf;
  ASSERT_NO_FATAL_FAILURE(OnePdfOfTwoPages(&pdf));

  // The same pages printed here.
  char dir[UL_PATHSIZE] = "", first[UL_PATHSIZE] = "";
  ASSERT_EQ(FQ_getrecvdir(ctx, 0, 0, dir), 0);
  ASSERT_EQ(UL_getpageext(ctx, first, (std::string(dir) + log.filename).c_str(), 1), 0);
  EXPECT_TRUE(fs::exists(Host(first))) << first;
  // Printing here shows its progress window from the language library.
  HMODULE lang = LoadLibrary("KOVLANG.DLL"), dlg = LoadLibrary("KOVDLG.DLL");
  ASSERT_NE(lang, 0u);
  ASSERT_NE(dlg, 0u);
  DWORD inst = lang;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  ASSERT_EQ(L2_start(ctx), 0);
  ASSERT_EQ(L2_printfax(ctx, first, log.pages, 0), 0);
  std::vector<std::string> both;
  ASSERT_TRUE(kovtest::wait_until([&] { return (both = Printed()).size() == 2; }, 20000, 100));
  std::string mine = both[0] == pdf[0] ? both[1] : both[0];
  std::string out = (root / "ppm").string();
  ASSERT_EQ(std::system(("pdftoppm -mono '" + pdf[0] + "' '" + out + "a'").c_str()), 0);
  ASSERT_EQ(std::system(("pdftoppm -mono '" + mine + "' '" + out + "b'").c_str()), 0);
  for (const char* n : {"-1.pbm", "-2.pbm"}) {
    std::string a = slurp(out + "a" + n), b = slurp(out + "b" + n);
    EXPECT_FALSE(a.empty()) << n;
    EXPECT_TRUE(a == b) << n;
  }

  // The listing by name, printed through KOVLIB2 after the print question.
  ASSERT_EQ(PD_open(ctx), 0);
  for (const char* name : {"Acme Supplies", "Brown Legal"}) {
    PDENTRY e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.fax, sizeof e.fax, "555 01%02d", static_cast<int>(std::strlen(name)));
    PDPHONEREC r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    ASSERT_EQ(PD_entrytoinfo(ctx, &e, r.text), 0);
    ASSERT_EQ(PD_addphone(ctx, name, &r), 0);
  }
  kovplat::ui_set_answer_hook([](const kovplat::UiPrompt& p) { return p.dialog ? IDOK : kovplat::kUiNoAnswer; });
  SHORT status = -1;
  ASSERT_EQ(PD_listbyname(ctx, 0, &status), 0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(status, 0);
  std::vector<std::string> all;
  ASSERT_TRUE(kovtest::wait_until([&] { return (all = Printed()).size() == 3; }, 20000, 100));
  // The printer's pages are pictures (no text layer for pdftotext): the
  // listing is one page with the book's two lines on it.
  std::string listing;
  for (const std::string& f : all)
    if (f != pdf[0] && f != mine) listing = f;
  EXPECT_EQ(PdfPages(run("pdfinfo '" + listing + "' 2>&1")), 1);
  ASSERT_EQ(std::system(("pdftoppm -mono '" + listing + "' '" + out + "l'").c_str()), 0);
  std::string page = slurp(out + "l-1.pbm");
  EXPECT_GT(std::count_if(page.begin() + 20, page.end(), [](char c) { return c != 0; }), 100);
  PD_close(ctx);
  L2_shutdown();

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

// With DELETE AFTER AUTOPRINT the printed fax is marked deleted and its
// pages are gone.
TEST_F(FaxDesk, DeleteAfterAutoPrint) {
  AutoPrint(true);
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 60000)) << desk.output();
  RLOGREC log = ReceiveAndPrint();
  ASSERT_EQ(log.flag[1], 'X');
  EXPECT_EQ(log.status, 'D');
  std::vector<std::string> pdf;
  ASSERT_NO_FATAL_FAILURE(OnePdfOfTwoPages(&pdf));
  char dir[UL_PATHSIZE] = "";
  ASSERT_EQ(FQ_getrecvdir(ctx, 0, 0, dir), 0);
  for (SHORT p = 1; p <= 2; ++p) {
    char page[UL_PATHSIZE] = "";
    ASSERT_EQ(UL_getpageext(ctx, page, (std::string(dir) + log.filename).c_str(), p), 0);
    EXPECT_FALSE(fs::exists(Host(page))) << page;
  }
  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace

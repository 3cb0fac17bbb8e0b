// A script drives a running OMDESK over DDE: kovddeclient, a program of its
// own, fills the working folder, sets the fax options (fine, a quoted
// remark with a comma) and faxes a page file to the simulated far end, which
// gets the page; it prints a page file twice to the "PDF file" printer; a bad
// command is rejected and its number comes back by
// REQUEST; after TERMINATE an EXECUTE is not answered.
#include "omdesk_process.h"

#include "kovlib2.h"

#include <cstdio>
#include <cstring>
#include <vector>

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

std::string ddeclient(const std::vector<std::string>& args) {
  std::string cmd = client();
  for (const std::string& a : args) cmd += " " + quoted(a);
  return run(cmd + " 2>&1");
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
  }
  // The PDF files of the "PDF file" printer's folder.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "c/PRINTED", ec))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    return out;
  }
  static std::string Field(const std::string& st, const char* key) { return modemsim::ControlClient::field(st, key); }
};

TEST_F(Dde, AScriptFillsTheFolderAndFaxesAPage) {
  demo::Program desk("");
  ASSERT_TRUE(desk.WaitFor("line 1 ready", 30000)) << desk.output();
  fs::create_directories(root / "c/ORMENTEL/DOCS");
  ASSERT_EQ(demo::write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 300, 3), 0);
  write_file(root / "c/ORMENTEL/DOCS/NOTE.TXT", "A note for the folder.\r\n");
  std::string rx = sim1->dir() + "/far.tif";
  ASSERT_TRUE(sim1->ctl().ok("FAXRECV " + rx));

  std::string out = ddeclient({
      "[FOLD_EMPTY]",
      "[FOLD_ADDFILE(C:\\ORMENTEL\\DOCS\\NOTE.TXT)]",
      "[fold_addfile( C:\\ORMENTEL\\DOCS\\PAGE.001 )]",
      "[FAX_SETPARM(FAX_PARMSENDFINE,1)]",
      "[FAX_SETPARM(FAX_PARMREMARK,\"Hello, far end\")]",
      "[FAX_DOSFILE(5551234, C:\\ORMENTEL\\DOCS\\PAGE.001)]",
      "[NO_SUCH_COMMAND]",
      "request",
      "[DISP_SCROLLDN]",
      "request",
  });
  EXPECT_NE(out.find("INITIATE OMDESK|System: answered"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [FOLD_EMPTY]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [fold_addfile( C:\\ORMENTEL\\DOCS\\PAGE.001 )]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [FAX_SETPARM(FAX_PARMREMARK,\"Hello, far end\")]: accepted"), std::string::npos) << out;
  EXPECT_NE(out.find("EXECUTE [FAX_DOSFILE(5551234, C:\\ORMENTEL\\DOCS\\PAGE.001)]: accepted"), std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));
  EXPECT_NE(out.find("EXECUTE [NO_SUCH_COMMAND]: rejected\nREQUEST: 55214 Invalid DDE command\n"), std::string::npos)
      << out;
  // The folder's viewer scrolls; the last result is 0.
  EXPECT_NE(out.find("EXECUTE [DISP_SCROLLDN]: accepted\nREQUEST: 00000"), std::string::npos) << out;

  // The folder is machine-wide: this process sees the two documents.
  ASSERT_EQ(L2_start(ctx), 0);
  SHORT count = 0;
  EXPECT_EQ(L2_getvalue(ctx, &count), 0);
  EXPECT_EQ(count, 2);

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

  // Printing: a page file twice, read back by poppler's pdfinfo. The folder's
  // printing needs the folder viewer this build lacks: refused in words.
  out = ddeclient({"[PRINT_DOSFILE(C:\\ORMENTEL\\DOCS\\PAGE.001, 2)]", "[PRINT_FOLDER]", "request"});
  EXPECT_NE(out.find("EXECUTE [PRINT_DOSFILE(C:\\ORMENTEL\\DOCS\\PAGE.001, 2)]: accepted"), std::string::npos)
      << out << slurp(Data("OMDESK.DEB"));
  EXPECT_NE(out.find("EXECUTE [PRINT_FOLDER]: rejected\nREQUEST: 13002 General system error\n"), std::string::npos)
      << out;
  std::vector<std::string> pdf;
  ASSERT_TRUE(kovtest::wait_until([&] { return (pdf = Printed()).size() == 1; }, 20000, 100));
  std::string info;
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return (info = run("pdfinfo '" + pdf[0] + "' 2>&1")).find("Pages:") != std::string::npos; }, 20000, 100));
  EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 2) << info;

  // A second conversation: after TERMINATE an EXECUTE is not answered.
  out = ddeclient({"-w", "2000", "terminate", "[FOLD_EMPTY]"});
  EXPECT_NE(out.find("TERMINATE: answered\nEXECUTE [FOLD_EMPTY]: no ACK within 2000 ms\n"), std::string::npos) << out;
  count = 0;
  L2_getvalue(ctx, &count);
  EXPECT_EQ(count, 2);
  L2_emptyfolder(ctx);
  L2_shutdown();

  kill(desk.pid(), SIGTERM);
  EXPECT_EQ(desk.WaitExit(60000), 0) << desk.output();
}

}  // namespace

// Paperlark's fax components on the simulated line: sending and receiving
// in Class 1 (spandsp's T.31 far end), Class 2 and 2.0 (the simulator's DCE),
// pages compared pixel for pixel with what the far end got or sent, dial
// outcomes and far-end failures each ending with its code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <memory>

#include "e2e_support.h"
#include "engine_fixture.h"
#include "kovtestfix.h"
#include "lk_faxcomp.h"
#include "win/win.h"

using namespace lark;

namespace {

// The line speed the tests run at (KOV_FAX_SPEED overrides it).
double Speed(double fallback) {
  const char* s = std::getenv("KOV_FAX_SPEED");
  return s ? std::atof(s) : fallback;
}

larktest::Lines ToLines(const e2e::Page& p) {
  larktest::Lines out;
  for (const auto& r : p.rows) out.emplace_back(r.begin(), r.end());
  return out;
}

e2e::Page ToPage(const larktest::Lines& lines, int width = 1728) {
  e2e::Page p;
  p.width = width;
  for (const auto& l : lines) {
    std::string row(size_t(width / 8), '\0');
    for (size_t i = 0; i < row.size() && i < l.size(); ++i) row[i] = static_cast<char>(l[i]);
    p.rows.push_back(row);
  }
  return p;
}

class FaxLine : public ::testing::Test {
 protected:
  void Start(const std::string& personality, double speed) {
    sim_ = std::make_unique<e2e::SimLine>(speed, personality);
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    root_.write("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() + ".ctl\n");
    root_.write("c/OUT/keep", "");
    root_.write("c/IN/keep", "");
    form_ = std::make_unique<TComponent>();
    port_ = new TLarkComPort(form_.get());
    port_->ComNumber = 1;
    port_->Tracing = true;
    port_->TraceName = "";
    log_ = new TLarkFaxLog(form_.get());
    log_->SetFaxHistoryName("C:\\LARKFAX.HIS");
  }

  void Watch(TLarkCustomAbstractFax* fax) {
    fax->OnFaxFinish = [this](TLarkCustomAbstractFax*, int code) {
      ++finishes_;
      finishCode_ = code;
    };
    fax->OnFaxLog = [this](TLarkCustomAbstractFax*, std::uint8_t code) { logs_.push_back(code); };
    fax->OnFaxError = [this](TLarkCustomAbstractFax*, int code) { errors_.push_back(code); };
  }

  // The user-interface thread: pumps messages until done() (real time bound).
  bool PumpUntil(const std::function<bool()>& done, int seconds) {
    return kovtest::wait_until(
        [&] {
          MSG m;
          while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
          return done();
        },
        seconds * 1000, 2);
  }

  // The user-interface thread: pumps messages until the finish came.
  bool PumpUntilFinished(int seconds) {
    kovtest::pump_until([&] { return finishes_ > 0; }, seconds * 1000, 2);
    // Late messages (none expected) would show as a second finish: they
    // are let in for a short while (a wait for something that must not come).
    kovtest::pump_until([] { return false; }, 100, 2);
    return finishes_ > 0;
  }

  // The end of the port's trace, page data left out.
  std::string Trace() {
    std::string t = port_->TraceText(), out;
    for (size_t at = 0; at < t.size();) {
      size_t end = t.find('\n', at);
      std::string line = t.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      if (line.find("[00][00][00][00]") == std::string::npos) out += line.substr(0, 160) + (line.size() > 160 ? "\n" : "");
      at = end == std::string::npos ? t.size() : end + 1;
    }
    return out.size() > 4000 ? out.substr(out.size() - 4000) : out;
  }

  std::string Request(const std::string& r) { return sim_->ctl().request(r, 20000); }
  std::string History() { return root_.exists("c/LARKFAX.HIS") ? root_.read("c/LARKFAX.HIS") : ""; }
  int Count(std::uint8_t code) { return static_cast<int>(std::count(logs_.begin(), logs_.end(), code)); }
  void ExpectOnHook() {
    e2e::SimLine& s = *sim_;
    EXPECT_TRUE(kovtest::wait_until([&] { return e2e::status_of(s, "hook") == "on"; }, 20000))
        << Request("STATUS");
  }

  void TearDown() override {
    form_.reset();
    sim_.reset();
  }

  kovtest::TempRoot root_;
  std::unique_ptr<e2e::SimLine> sim_;
  std::unique_ptr<TComponent> form_;
  TLarkComPort* port_ = nullptr;
  TLarkFaxLog* log_ = nullptr;
  int finishes_ = 0;
  int finishCode_ = 1;
  std::vector<std::uint8_t> logs_;
  std::vector<int> errors_;
};

struct ClassCase {
  TFaxClass cls;
  const char* name;
  double speed;
};

class FaxSend : public FaxLine, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(FaxSend, PagesReachTheFarEndBelowTheHeader) {
  const ClassCase& c = GetParam();
  Start("fax", Speed(c.speed));
  std::vector<e2e::Page> pages{e2e::make_page(300, 3), e2e::make_page(260, 9)};
  larktest::WriteLkf("C:\\OUT\\TWO.LKF", {ToLines(pages[0]), ToLines(pages[1])});
  std::string got = sim_->dir() + "/got.tif";
  ASSERT_EQ(Request("FAXRECV " + got).substr(0, 2), "OK");
  Request("IDENT FAR END");
  Request("DIAL answer");
  auto* fax = new TLarkSendFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetPhoneNumber("5551234");
  fax->SetFaxFile("C:\\OUT\\TWO.LKF");
  fax->SetStationID("paperlark");
  fax->SetHeaderLine("Page $P of $N");
  fax->SetExitOnError(true);
  fax->BeginSending();
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS") << "\n" << sim_->log().substr(0, 3000);
  EXPECT_EQ(finishes_, 1);
  EXPECT_EQ(finishCode_, 0) << History() << Trace();
  EXPECT_EQ(Count(lgTransmitOk), 1);
  EXPECT_FALSE(port_->BusyWithFax());
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> far = e2e::read_tiff(got);
  ASSERT_EQ(far.size(), 2u);
  // Eight synchronisation lines and the 8 rows of the header line lead each page.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(e2e::compare(pages[i], far[i], 16), "") << "page " << i + 1;
  // Class 1 shows the whole 20-character ID field (blanks as '_').
  EXPECT_EQ(e2e::status_of(*sim_, "farremote").substr(0, 9), "PAPERLARK");
  EXPECT_EQ(fax->GetRemoteStation(), "FAR END");
  EXPECT_NE(History().find("Transmit to FAR END finished OK at "), std::string::npos) << History();
  ExpectOnHook();
}

// A text cover before a fine page, to a far end that has only V.27ter:
// the fine page arrives whole below its (doubled) header rows.
TEST_P(FaxSend, TextCoverAndFinePageAtV27) {
  const ClassCase& c = GetParam();
  Start("fax", Speed(c.speed));
  e2e::Page fine = e2e::make_page(360, 13);
  larktest::WriteLkf("C:\\OUT\\FINE.LKF", {ToLines(fine)}, true);
  root_.write("c/OUT/COVER.TXT", "To: $R\r\nFrom: $F\r\n\r\nTwo pages.\r\n");
  std::string got = sim_->dir() + "/got.tif";
  Request("FAXRECV " + got);
  Request("FARCAPS v27");
  Request("DIAL answer");
  auto* fax = new TLarkSendFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetPhoneNumber("5551234");
  fax->SetFaxFile("C:\\OUT\\FINE.LKF");
  fax->SetCoverFile("C:\\OUT\\COVER.TXT");
  fax->SetHeaderRecipient("Far");
  fax->SetHeaderSender("Lark");
  fax->SetHeaderLine("Page $P of $N");
  fax->SetDesiredBPS(14400);
  fax->BeginSending();
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS");
  EXPECT_EQ(finishCode_, 0) << History();
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> far = e2e::read_tiff(got);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_GT(far[0].rows.size(), 8u * 2 + 16 * 4);  // header and four text lines
  EXPECT_EQ(e2e::compare(fine, far[1], 8 + 16), "");
  EXPECT_EQ(e2e::status_of(*sim_, "farrate"), "4800") << Request("STATUS");
}

// An LKF cover before the fax's pages.
TEST_P(FaxSend, LkfCoverBeforeThePages) {
  const ClassCase& c = GetParam();
  Start("fax", Speed(c.speed));
  e2e::Page cover = e2e::make_page(120, 21), page = e2e::make_page(150, 22);
  larktest::WriteLkf("C:\\OUT\\COVER.LKF", {ToLines(cover)});
  larktest::WriteLkf("C:\\OUT\\BODY.LKF", {ToLines(page)});
  std::string got = sim_->dir() + "/got.tif";
  Request("FAXRECV " + got);
  Request("DIAL answer");
  auto* fax = new TLarkSendFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetPhoneNumber("5551234");
  fax->SetFaxFile("C:\\OUT\\BODY");  // the extension is added
  fax->SetCoverFile("C:\\OUT\\COVER.LKF");
  fax->SetHeaderLine("Page $P of $N");
  fax->BeginSending();
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS");
  EXPECT_EQ(finishCode_, 0) << History() << port_->TraceText();
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> far = e2e::read_tiff(got);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(e2e::compare(cover, far[0], 16), "");
  EXPECT_EQ(e2e::compare(page, far[1], 16), "");
}

// The data of page n of an LKF file as g3topbm reads it (bits in line
// order), decoded to rows.
e2e::Page G3ToPbm(const std::string& lkf, int n, const std::string& dir) {
  larktest::Bytes b = larktest::ReadAll(lkf);
  size_t pos = 64;
  e2e::Page p;
  for (int i = 1; i <= n && pos + 16 <= b.size(); ++i) {
    size_t len = b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | size_t(b[pos + 3]) << 24;
    if (i == n) {
      std::string g3 = dir + "/page.g3", pbm = dir + "/page.pbm";
      larktest::WriteAll(g3, larktest::Bytes(b.begin() + long(pos + 16), b.begin() + long(pos + 16 + len)));
      if (std::system(("g3topbm -reversebits " + g3 + " > " + pbm + " 2>/dev/null").c_str()) != 0) return p;
      std::string data = e2e::SimLine::slurp(pbm);
      std::istringstream in(data);
      std::string magic;
      int w = 0, h = 0;
      in >> magic >> w >> h;
      in.get();
      p.width = w;
      for (int y = 0; y < h; ++y) {
        std::string row(size_t((w + 7) / 8), '\0');
        in.read(row.data(), long(row.size()));
        p.rows.push_back(row);
      }
      return p;
    }
    pos += 16 + len;
  }
  return p;
}

class FaxReceive : public FaxLine, public ::testing::WithParamInterface<ClassCase> {
 protected:
  // The far end calls with two pages, after the control requests given; both must
  // arrive in FAX0001.LKF with the far end's pixels.
  void ReceiveTwoPages(const std::vector<std::string>& requests);
};

TEST_P(FaxReceive, PagesDecodeToTheFarEndsPixels) { ReceiveTwoPages({}); }

void FaxReceive::ReceiveTwoPages(const std::vector<std::string>& requests) {
  const ClassCase& c = GetParam();
  Start("fax", Speed(c.speed));
  std::vector<e2e::Page> pages{e2e::make_page(280, 5), e2e::make_page(240, 11)};
  std::string tif = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tif));
  ASSERT_EQ(Request("FAXSEND " + tif).substr(0, 2), "OK");
  Request("IDENT FAR SENDER");
  for (const std::string& r : requests) ASSERT_EQ(Request(r).substr(0, 2), "OK") << r;
  auto* fax = new TLarkReceiveFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetStationID("PAPERLARK");
  fax->SetDestinationDir("C:\\IN");
  fax->SetOneFax(true);
  fax->SetExitOnError(true);
  fax->SetAnswerOnRing(2);
  fax->BeginReceiving();
  ASSERT_TRUE(PumpUntil([&] { return fax->GetSessionStatus() == 20 || finishes_ > 0; }, 60)) << Request("STATUS");
  ASSERT_EQ(finishes_, 0) << finishCode_;
  Request("RING");
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS") << "\n" << sim_->log().substr(0, 3000);
  EXPECT_EQ(finishes_, 1);
  EXPECT_EQ(finishCode_, 0) << History();
  EXPECT_EQ(Count(lgReceiveStart), 1);
  EXPECT_EQ(Count(lgReceiveOk), 1);
  EXPECT_FALSE(port_->BusyWithFax());
  std::string lkf = root_.host("c/IN/FAX0001.LKF");
  TLkfFileHeader h;
  ASSERT_EQ(ReadLkfHeader("C:\\IN\\FAX0001.LKF", h), 0);
  ASSERT_EQ(h.PageCount, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.StationText + 1), 10), "FAR SENDER");
  for (int i = 1; i <= 2; ++i) {
    larktest::Lines lines;
    ASSERT_GE(larktest::DecodePage("C:\\IN\\FAX0001.LKF", i, lines), 0);
    EXPECT_EQ(e2e::compare(pages[size_t(i - 1)], ToPage(lines)), "") << "page " << i;
    EXPECT_EQ(e2e::compare(pages[size_t(i - 1)], G3ToPbm(lkf, i, sim_->dir())), "") << "g3topbm page " << i;
  }
  EXPECT_NE(History().find("Receive C:\\IN\\FAX0001.LKF from FAR SENDER started at"), std::string::npos) << History();
  ExpectOnHook();
}

INSTANTIATE_TEST_SUITE_P(Classes, FaxReceive,
                         ::testing::Values(ClassCase{fcClass1, "Class1", 4}, ClassCase{fcClass2, "Class2", 8},
                                           ClassCase{fcClass2_0, "Class20", 8}),
                         [](const auto& i) { return std::string(i.param.name); });

// Line noise under the first page: the modem's copy check answers it with RTN and
// reports +FPTS:2 (+FPS:2); the page is cut from the file and comes again whole.
// (A Class 1 receiver answers every page with MCF: it has no line check.)
class FaxReceiveNoisy : public FaxReceive {};

TEST_P(FaxReceiveNoisy, ADamagedPageIsCutAndReceivedAgain) { ReceiveTwoPages({"NOISE 1000 3000 1"}); }

INSTANTIATE_TEST_SUITE_P(Classes, FaxReceiveNoisy,
                         ::testing::Values(ClassCase{fcClass2, "Class2", 8}, ClassCase{fcClass2_0, "Class20", 8}),
                         [](const auto& i) { return std::string(i.param.name); });

// efax, an outside sender, sends the same page through the same far end in
// the same class; below each sender's header the far end's pixels must be
// the same for both.
class FaxEfax : public FaxLine, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(FaxEfax, SendsTheSamePixelsAsEfax) {
  if (!e2e::have_program("/usr/bin/efax")) GTEST_SKIP() << "efax is not installed";
  const ClassCase& c = GetParam();
  // efax reports its rate as bytes over the whole seconds the page took and
  // dies on a division by zero when that is 0: the page is long enough to
  // take seconds of wall time even with the terminal's buffer filled at once.
  e2e::Page page = e2e::make_page(1100, 5);
  Start("fax", Speed(c.speed));
  std::string theirs = sim_->dir() + "/efax.tif", tif = sim_->dir() + "/page.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(std::vector<e2e::Page>{page}, tif));
  ASSERT_EQ(Request("FAXRECV " + theirs).substr(0, 2), "OK");
  const char* opt = c.cls == fcClass1 ? "1" : c.cls == fcClass2 ? "2" : "0";
  int rc = e2e::run_bounded("efax -d " + sim_->link() + " -o" + opt + " -v ewinchr -t 5551234 " + tif + ".0.tif", 120,
                            sim_->dir() + "/efax.log");
  ASSERT_EQ(rc, 0) << e2e::SimLine::slurp(sim_->dir() + "/efax.log");
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> byEfax = e2e::read_tiff(theirs);
  ASSERT_EQ(byEfax.size(), 1u);

  larktest::WriteLkf("C:\\OUT\\ONE.LKF", {ToLines(page)});
  std::string ours = sim_->dir() + "/ours.tif";
  ASSERT_EQ(Request("FAXRECV " + ours).substr(0, 2), "OK");
  Request("DIAL answer");
  auto* fax = new TLarkSendFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetPhoneNumber("5551234");
  fax->SetFaxFile("C:\\OUT\\ONE.LKF");
  fax->SetHeaderLine("Page $P of $N");
  fax->BeginSending();
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS");
  EXPECT_EQ(finishCode_, 0) << History() << Trace();
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> byLark = e2e::read_tiff(ours);
  ASSERT_EQ(byLark.size(), 1u);
  int theirHeader = static_cast<int>(byEfax[0].rows.size()) - static_cast<int>(page.rows.size());
  int ourHeader = static_cast<int>(byLark[0].rows.size()) - static_cast<int>(page.rows.size());
  ASSERT_GE(theirHeader, 0);
  ASSERT_GE(ourHeader, 0);
  EXPECT_EQ(e2e::compare(page, byEfax[0], theirHeader), "");
  EXPECT_EQ(e2e::compare(page, byLark[0], ourHeader), "");
}

INSTANTIATE_TEST_SUITE_P(Classes, FaxEfax,
                         ::testing::Values(ClassCase{fcClass1, "Class1", 4}, ClassCase{fcClass2, "Class2", 4},
                                           ClassCase{fcClass2_0, "Class20", 4}),
                         [](const auto& i) { return std::string(i.param.name); });

// efax and Paperlark each receive the same page from the same far end in the
// same class: the page efax wrote (read with libtiff) and the page in our LKF
// file (decoded by netpbm's g3topbm) must hold the same pixels, the sent ones.
struct EfaxReceiveCase {
  TFaxClass cls;
  const char* name;
  double speed;
  const char* personality;
};

class FaxEfaxReceive : public FaxLine, public ::testing::WithParamInterface<EfaxReceiveCase> {};

TEST_P(FaxEfaxReceive, ReceivesTheSamePixelsAsEfax) {
  if (!e2e::have_program("/usr/bin/efax")) GTEST_SKIP() << "efax is not installed";
  const EfaxReceiveCase& c = GetParam();
  e2e::Page page = e2e::make_page(300, 8);
  Start(c.personality, Speed(c.speed));
  std::string tif = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(std::vector<e2e::Page>{page}, tif));
  ASSERT_EQ(Request("FAXSEND " + tif).substr(0, 2), "OK");
  const char* opt = c.cls == fcClass1 ? "1" : c.cls == fcClass2 ? "2" : "0";
  int rc = e2e::run_bounded("efax -d " + sim_->link() + " -o" + opt + " -v ewinchr -r " + sim_->dir() + "/in", 120,
                            sim_->dir() + "/efax.log");
  ASSERT_EQ(rc, 0) << e2e::SimLine::slurp(sim_->dir() + "/efax.log");
  std::string st = Request("WAIT farend 30000");
  ASSERT_EQ(st.substr(0, 2), "OK") << st;
  EXPECT_EQ(modemsim::ControlClient::field(st, "farstatus"), "0") << st;
  std::vector<e2e::Page> byEfax = e2e::read_tiff(sim_->dir() + "/in.001");
  ASSERT_EQ(byEfax.size(), 1u) << e2e::SimLine::slurp(sim_->dir() + "/efax.log");

  ASSERT_EQ(Request("FAXSEND " + tif).substr(0, 2), "OK");
  auto* fax = new TLarkReceiveFax(form_.get());
  Watch(fax);
  fax->SetFaxClass(c.cls);
  fax->SetDestinationDir("C:\\IN");
  fax->SetOneFax(true);
  fax->SetExitOnError(true);
  fax->BeginReceiving();
  ASSERT_TRUE(PumpUntil([&] { return fax->GetSessionStatus() == 20 || finishes_ > 0; }, 60)) << Request("STATUS");
  ASSERT_EQ(finishes_, 0) << finishCode_;
  Request("RING");
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS");
  EXPECT_EQ(finishCode_, 0) << History();
  e2e::Page byLark = G3ToPbm(root_.host("c/IN/FAX0001.LKF"), 1, sim_->dir());
  EXPECT_EQ(e2e::compare(page, byEfax[0]), "");
  EXPECT_EQ(e2e::compare(page, byLark), "");
  EXPECT_EQ(e2e::compare(byEfax[0], byLark), "");
}

// efax's Class 2.0 receiver runs against the DCE of the class2 modem.
INSTANTIATE_TEST_SUITE_P(Classes, FaxEfaxReceive,
                         ::testing::Values(EfaxReceiveCase{fcClass1, "Class1", 4, "fax"},
                                           EfaxReceiveCase{fcClass2, "Class2", 4, "fax"},
                                           EfaxReceiveCase{fcClass2_0, "Class20", 4, "class2"}),
                         [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Classes, FaxSend,
                         ::testing::Values(ClassCase{fcClass1, "Class1", 4}, ClassCase{fcClass2, "Class2", 8},
                                           ClassCase{fcClass2_0, "Class20", 8}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

class FaxFail : public FaxLine {
 protected:
  TLarkSendFax* Sender(TFaxClass cls, const std::string& lkf) {
    auto* fax = new TLarkSendFax(form_.get());
    Watch(fax);
    fax->SetFaxClass(cls);
    fax->SetPhoneNumber("5551234");
    fax->SetFaxFile(lkf);
    fax->SetDialRetryWait(1);
    return fax;
  }
  // The common end of every failure: its code, one failed entry, one
  // finish, the port free and the modem on hook.
  void ExpectFailedOnce(int code, std::uint8_t failCode) {
    EXPECT_EQ(finishes_, 1);
    EXPECT_EQ(finishCode_, code) << History() << "\n" << Trace();
    EXPECT_EQ(Count(failCode), 1) << History();
    EXPECT_FALSE(port_->BusyWithFax());
    std::string text = "(" + ErrorCodeText(code) + ")";
    EXPECT_NE(History().find(text), std::string::npos) << History();
    ExpectOnHook();
  }
};

struct DialCase {
  const char* outcome;
  TFaxClass cls;
  int code, dials;
};

TEST_F(FaxFail, DialOutcomesEndWithTheirCodes) {
  Start("fax", Speed(8));
  larktest::WriteLkf("C:\\OUT\\ONE.LKF", {ToLines(e2e::make_page(40, 1))});
  const DialCase cases[] = {
      {"busy", fcClass1, ecFaxBusy, 2},       {"noanswer", fcClass2, ecFaxBusy, 2},
      {"nodialtone", fcClass1, ecFaxNoDialTone, 1}, {"nodialtone", fcClass2_0, ecFaxNoDialTone, 1},
      {"nocarrier", fcClass1, ecFaxNoCarrier, 1},
  };
  // Each answer reaches the port 100 ms after its command (800 ms of line
  // time): the reply to one call's hang-up, which nothing reads, must not
  // pass for an answer in the next call's set-up.
  Request("REPLIES 0 800");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.outcome) + " class " + std::to_string(c.cls));
    finishes_ = 0;
    logs_.clear();
    root_.write("c/LARKFAX.HIS", "");
    Request(std::string("DIAL ") + c.outcome);
    std::string before = e2e::status_of(*sim_, "calls");
    TLarkSendFax* fax = Sender(c.cls, "C:\\OUT\\ONE.LKF");
    fax->SetDialAttempts(2);
    fax->BeginSending();
    ASSERT_TRUE(PumpUntilFinished(120)) << Request("STATUS");
    ExpectFailedOnce(c.code, lgTransmitFail);
    EXPECT_EQ(std::stoi(e2e::status_of(*sim_, "calls")) - std::stoi(before.empty() ? "0" : before), c.dials)
        << Request("STATUS");
    delete fax;
  }
}

TEST_F(FaxFail, ClassDetection) {
  struct Case {
    const char* personality;
    TFaxClassSet offered;
    TFaxClass picked;
  } cases[] = {{"fax", {fcClass1, fcClass2, fcClass2_0}, fcClass2_0},
               {"class2", {fcClass2, fcClass2_0}, fcClass2_0},
               {"class1", {fcClass1}, fcClass1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.personality);
    form_.reset();
    sim_.reset();
    finishes_ = 0;
    logs_.clear();
    Start(c.personality, Speed(8));
    larktest::WriteLkf("C:\\OUT\\ONE.LKF", {ToLines(e2e::make_page(40, 1))});
    Request("DIAL nodialtone");
    TLarkSendFax* fax = Sender(fcDetect, "C:\\OUT\\ONE.LKF");
    EXPECT_EQ(fax->QueryFaxClasses(), c.offered);
    fax->BeginSending();
    ASSERT_TRUE(PumpUntilFinished(120)) << Request("STATUS");
    EXPECT_EQ(fax->FaxClass(), c.picked);
    EXPECT_EQ(finishCode_, ecFaxNoDialTone) << port_->TraceText();
  }
}

TEST_F(FaxFail, RefusedCallLeavesNoFile) {
  Start("fax", Speed(8));
  for (TFaxClass cls : {fcClass1, fcClass2}) {
    SCOPED_TRACE(int(cls));
    finishes_ = 0;
    logs_.clear();
    std::string tif = sim_->dir() + "/send.tif";
    ASSERT_TRUE(e2e::write_fax_tiff(e2e::make_page(100, 2), tif));
    Request("FAXSEND " + tif);
    auto* fax = new TLarkReceiveFax(form_.get());
    Watch(fax);
    fax->SetFaxClass(cls);
    fax->SetDestinationDir("C:\\IN");
    fax->SetExitOnError(true);
    fax->OnFaxAccept = [](TLarkCustomAbstractFax*, bool& accept) { accept = false; };
    fax->BeginReceiving();
    ASSERT_TRUE(PumpUntil([&] { return fax->GetSessionStatus() == 20 || finishes_ > 0; }, 60));
    Request("RING");
    ASSERT_TRUE(PumpUntilFinished(120)) << Request("STATUS");
    EXPECT_EQ(finishCode_, ecFileRejected);
    EXPECT_EQ(Count(lgReceiveSkip), 1);
    EXPECT_EQ(Count(lgReceiveStart), 0);
    EXPECT_FALSE(root_.exists("c/IN/FAX0001.LKF"));
    EXPECT_FALSE(port_->BusyWithFax());
    ExpectOnHook();
    Request("HANGUP");
    delete fax;
  }
}

// The far end hangs up, or the user aborts, while a long page is under
// way: each ends with a code, one failed entry and the modem on hook.
struct MidPageCase {
  const char* name;
  TFaxClass cls;
  bool userAbort;
};

class FaxMidPage : public FaxFail, public ::testing::WithParamInterface<MidPageCase> {};

TEST_P(FaxMidPage, SendEndsWithACode) {
  const MidPageCase& c = GetParam();
  Start("fax", Speed(4));
  larktest::WriteLkf("C:\\OUT\\LONG.LKF", {ToLines(e2e::make_page(2200, 4))});
  Request("FAXRECV " + sim_->dir() + "/got.tif");
  Request("DIAL answer");
  TLarkSendFax* fax = Sender(c.cls, "C:\\OUT\\LONG.LKF");
  fax->BeginSending();
  ASSERT_TRUE(PumpUntil([&] { return fax->GetSessionStatus() == 4 || finishes_ > 0; }, 120)) << Request("STATUS");
  PumpUntil([] { return false; }, 1);
  if (c.userAbort) fax->AbortSession();
  else Request("HANGUP");
  ASSERT_TRUE(PumpUntilFinished(240)) << Request("STATUS");
  EXPECT_EQ(finishes_, 1);
  EXPECT_LT(finishCode_, 0);
  if (c.userAbort) {
    EXPECT_EQ(finishCode_, ecCancelRequested) << History() << port_->TraceText().substr(0, 6000);
  } else {
    // The modem's NO CARRIER or hang-up report, or the carrier line, ends
    // the page at once, never the page's time-out.
    EXPECT_NE(finishCode_, ecTimeout) << History() << port_->TraceText().substr(0, 6000);
  }
  EXPECT_EQ(Count(lgTransmitFail), 1) << History();
  EXPECT_FALSE(port_->BusyWithFax());
  ExpectOnHook();
}

INSTANTIATE_TEST_SUITE_P(Cases, FaxMidPage,
                         ::testing::Values(MidPageCase{"Class1Hangup", fcClass1, false},
                                           MidPageCase{"Class2Hangup", fcClass2, false},
                                           MidPageCase{"Class20Hangup", fcClass2_0, false},
                                           MidPageCase{"Class1Abort", fcClass1, true},
                                           MidPageCase{"Class2Abort", fcClass2, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

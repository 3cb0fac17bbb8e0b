// Receive mode on the simulated line in Class 1, 2 and 2.0: the third ring
// is answered, the far end's two pages become a file in the receive folder
// and a record of PLKREC.DBF that dbfread reads and that is listed first;
// the sound is asked for. A hang-up mid-page leaves no record and no file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "e2e_support.h"
#include "kovtestfix.h"
#include "lk_file.h"
#include "plk_receive.h"
#include "plk_settings.h"
#include "plk_tables.h"

namespace {

// The name becomes the end of the test's name, where googletest takes letters, digits and
// underscores, hence "Class20" without a dot.
struct ClassCase {
  int fax_class;  // as in PLK.INI: 1 Class 1, 2 Class 2, 3 Class 2.0
  const char* name;
  double speed;
};

// Each test gets its own simulated line, root folder and received table holding one old record.
// The receiver reports through two callbacks, a sound for a fax that arrived and a box for a
// failure, and the tests wait for either.
class Receive : public ::testing::TestWithParam<ClassCase> {
 protected:
  void SetUp() override {
    const ClassCase& c = GetParam();
    // The line comes first because its device path has to be in platform.ini before a test starts
    // the receiver and the port is opened.
    sim_ = std::make_unique<e2e::SimLine>(c.speed, "fax");
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    root_.write("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() + ".ctl\n");
    // The settings are one object shared by the whole process, so they are reset before this
    // test's values go in.
    Settings() = TPlkSettings{};
    // Counted from 0, so 0 is the COM1 written above. The ReceiveStart test shows the same rule
    // with 1 and Com2.
    Settings().ComPort = 0;
    Settings().FaxClass = c.fax_class;
    Settings().AnswerOnRing = 3;
    Settings().UserFax = "PAPERLARK";
    // A bare component stands in for the main form and owns the database objects made below.
    form_ = std::make_unique<TComponent>();
    new TApolloEnv(form_.get());
    rec_ = new TApolloTable(form_.get());
    apollo_ = new TApollo(form_.get());
    apollo_->SetDataSet(rec_);
    ASSERT_TRUE(OpenTable(ReceivedTable(), *rec_, *apollo_, true));
    // An older fax, so the new one must come first.
    rec_->Append();
    // A date before any test run. FROM and PAGES stay unset, which is why the Python listing shows
    // an empty text and None for this record.
    rec_->FieldByName("DATEREC")->SetAsString("20200101");
    rec_->FieldByName("TIMEREC")->SetAsString("08:00");
    rec_->FieldByName("FAXFILE")->SetAsString("OLD.LKF");
    rec_->Post();
    receiver_ = std::make_unique<TPlkReceiver>(form_.get(), rec_, apollo_);
    receiver_->OnReceivedSound = [this] { ++sounds_; };
    receiver_->OnInformation = [this](const std::string& s) { boxes_.push_back(s); };
  }
  // The receiver goes first because it was given the table pointers, which belong to form_. The
  // simulated line goes last, so the port never outlives its other end.
  void TearDown() override {
    receiver_.reset();
    form_.reset();
    sim_.reset();
  }

  // Runs the message queue before each check of the condition, so that the program's window
  // messages are handled while the test waits in the same thread. The limit is given in seconds,
  // 60 becoming 60000 milliseconds, and false means it ran out.
  bool Pump(const std::function<bool()>& done, int seconds) {
    return kovtest::wait_until(
        [&] {
          ProcessMessages();
          return done();
        },
        seconds * 1000, 2);
  }
  std::string Request(const std::string& r) { return sim_->ctl().request(r, 20000); }

  kovtest::TempRoot root_;
  std::unique_ptr<e2e::SimLine> sim_;
  std::unique_ptr<TComponent> form_;
  // Plain pointers to objects owned by form_; they are dangling once TearDown has reset it.
  TApolloTable* rec_ = nullptr;
  TApollo* apollo_ = nullptr;
  std::unique_ptr<TPlkReceiver> receiver_;
  int sounds_ = 0;
  std::vector<std::string> boxes_;
};

}  // namespace

TEST_P(Receive, TwoPagesBecomeARecordListedFirst) {
  std::vector<e2e::Page> pages{e2e::make_page(200, 5), e2e::make_page(160, 11)};
  const std::string tif = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tif));
  // The pages are handed to the far end before the call. Of its reply just the leading "OK"
  // counts; whatever follows is ignored.
  ASSERT_EQ(Request("FAXSEND " + tif).substr(0, 2), "OK");
  Request("IDENT FAR SENDER");
  std::string msg;
  ASSERT_TRUE(receiver_->Start(msg)) << msg;
  ASSERT_TRUE(receiver_->ReceiveMode());
  // The ring is sent only after the session has reached this status, so the call cannot come
  // before the receiver is waiting for it.
  ASSERT_TRUE(Pump([&] { return receiver_->Fax()->GetSessionStatus() == 20; }, 60)) << Request("STATUS");
  Request("RING");
  // Waiting for a box as well ends the test at once on a failed fax, with the box's text in the
  // message, instead of after 240 seconds.
  ASSERT_TRUE(Pump([&] { return sounds_ > 0 || !boxes_.empty(); }, 240)) << Request("STATUS");
  ASSERT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_EQ(sounds_, 1);
  // The third ring was answered: the modem's RINGs before the program's ATA
  // in the port's trace ("R" lines received bytes, "T" lines sent ones).
  const std::string trace = receiver_->Port()->TraceText();
  // The received pieces are joined before RING is counted, since one RING may be spread over two
  // trace lines: "R RI" and "R NG" give "RING".
  std::string received;
  bool answered = false;
  // Stops at the first sent line that holds ATA, so nothing received after the answer is counted.
  // A last line without a line feed ends at the size of the trace, and the step past it ends the
  // loop.
  for (std::size_t at = 0; at < trace.size() && !answered;) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    std::string line = trace.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind with position 0 tests for a prefix. The two characters of "R " are cut off, so the
    // joined text holds received bytes alone.
    if (line.rfind("R ", 0) == 0) received += line.substr(2);
    if (line.rfind("T ", 0) == 0 && line.find("ATA") != std::string::npos) answered = true;
    at = end + 1;
  }
  ASSERT_TRUE(answered);
  std::size_t rings = 0;
  for (std::size_t at = received.find("RING"); at != std::string::npos; at = received.find("RING", at + 1)) ++rings;
  EXPECT_EQ(rings, 3u) << received;
  // Listed first, and in the file for an outside reader.
  rec_->First();
  // First has to land on the new fax although the old record was added before it, so the table is
  // read in its sorted order.
  EXPECT_EQ(rec_->FieldByName("FROM")->AsString(), "FAR SENDER");
  EXPECT_EQ(rec_->FieldByName("PAGES")->AsInteger(), 2);
  const std::string file = rec_->FieldByName("FAXFILE")->AsString();
  lark::TLkfFileHeader h;
  ASSERT_EQ(lark::ReadLkfHeader(TPlkReceiver::ReceiveFolder() + "\\" + file, h), 0) << file;
  EXPECT_EQ(h.PageCount, 2);
  // The receiver is stopped before its table is closed, and the table is closed before another
  // process reads the file.
  receiver_->Stop();
  EXPECT_FALSE(receiver_->ReceiveMode());
  rec_->Close();
  // dbfread goes through the records as they lie in the file, so the old fax comes first here, the
  // reverse of the order the program lists them in.
  const std::string py = "import dbfread\nfor r in dbfread.DBF('" + root_.host("c/PAPERLARK/PLKREC.DBF") +
                         "'): print(r['FROM'], r['PAGES'], r['FAXFILE'])\n";
  kovtest::write_file(sim_->dir() + "/read.py", py);
  EXPECT_EQ(e2e::run_bounded("/usr/bin/python3 " + sim_->dir() + "/read.py", 30, sim_->dir() + "/py.out"), 0);
  EXPECT_EQ(kovtest::slurp(sim_->dir() + "/py.out"), " None OLD.LKF\nFAR SENDER 2 " + file + "\n");
}

// The pages are 1400 rows long, against 200 and 160 in the other test, so that the line can drop
// while a page is still under way.
TEST_P(Receive, AHangUpMidPageLeavesNoRecordAndNoFile) {
  std::vector<e2e::Page> pages{e2e::make_page(1400, 5), e2e::make_page(1400, 11)};
  const std::string tif = sim_->dir() + "/send.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tif));
  ASSERT_EQ(Request("FAXSEND " + tif).substr(0, 2), "OK");
  std::string msg;
  ASSERT_TRUE(receiver_->Start(msg)) << msg;
  ASSERT_TRUE(Pump([&] { return receiver_->Fax()->GetSessionStatus() == 20; }, 60)) << Request("STATUS");
  Request("RING");
  // The fault is asked for only once a page is being received. Earlier, the hang-up could fall
  // into the call's opening exchange and test something else.
  ASSERT_TRUE(Pump([&] { return receiver_->ReceivingAFax() && receiver_->PageNumber() >= 1; }, 120))
      << Request("STATUS");
  Request("FAULT hangup 300");
  ASSERT_TRUE(Pump([&] { return !boxes_.empty() || sounds_ > 0; }, 120)) << Request("STATUS");
  EXPECT_EQ(sounds_, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  // The box has to begin with the fixed heading and then give a reason. The next check refuses
  // "Unknown error", so the hang-up needs a text of its own.
  EXPECT_EQ(boxes_[0].rfind("Failed to receive incoming fax:\r\r", 0), 0u) << boxes_[0];
  EXPECT_EQ(boxes_[0].find("Unknown error"), std::string::npos) << boxes_[0];
  // The one record left is the old fax from SetUp.
  EXPECT_EQ(apollo_->sx_RecCount(), 1);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((TPlkReceiver::ReceiveFolder() + "\\*.LKF").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << fd.cFileName;
  // A valid handle means that a file was found, which has already failed the check above; it is
  // still closed so that the search does not leak.
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  receiver_->Stop();
}

// The lambda turns each case into a readable suffix, such as Class20, in place of a running
// number.
INSTANTIATE_TEST_SUITE_P(Classes, Receive,
                         ::testing::Values(ClassCase{1, "Class1", 4}, ClassCase{2, "Class2", 8},
                                           ClassCase{3, "Class20", 8}),
                         [](const auto& i) { return std::string(i.param.name); });

// Neither table object is opened here: the refusal has to come from the port, with the reason in
// msg and receive mode left off.
TEST(ReceiveStart, APortThatCannotOpenSaysSo) {
  kovtest::TempRoot root;
  root.write("platform.ini", "[COMM]\nCOM2=/nonexistent/tty\n");
  Settings() = TPlkSettings{};
  Settings().ComPort = 1;
  TComponent form;
  TApolloTable rec;
  TApollo apollo;
  TPlkReceiver r(&form, &rec, &apollo);
  std::string msg;
  EXPECT_FALSE(r.Start(msg));
  EXPECT_EQ(msg, "Unable to open the specified communications port ( Com2 )");
  EXPECT_FALSE(r.ReceiveMode());
}

// A name that fits comes back unchanged, without its folder. A long one is renamed on disk to the
// first free R number: R00001 is taken, so it becomes R00002, and the file already there is not
// overwritten.
TEST(ReceiveNames, LongNamesAreRenamedToFitTheTable) {
  kovtest::TempRoot root;
  root.write("c/IN/A_VERY_LONG_NAME.LKF", "x");
  root.write("c/IN/R00001.LKF", "taken");
  EXPECT_EQ(TPlkReceiver::FittingName("C:\\IN\\FAX0001.LKF"), "FAX0001.LKF");
  EXPECT_EQ(TPlkReceiver::FittingName("C:\\IN\\A_VERY_LONG_NAME.LKF"), "R00002.LKF");
  EXPECT_EQ(root.read("c/IN/R00002.LKF"), "x");
  EXPECT_FALSE(root.exists("c/IN/A_VERY_LONG_NAME.LKF"));
}

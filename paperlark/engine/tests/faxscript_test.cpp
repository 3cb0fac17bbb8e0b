// The fax components against a scripted modem on a pty, on the virtual
// clock: the paths the simulator cannot make (RTN then MCF, RTN every time,
// +FPTS:2 three times, a silent modem).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "engine_fixture.h"
#include "kovptymodem.h"
#include "kovtestfix.h"
#include "lk_faxcomp.h"
#include "win/win.h"

using namespace lark;

namespace {

// Result codes in word form, with a line break on both sides as a modem sends them after V1.
const std::string kOk = "\r\nOK\r\n";
const std::string kConnect = "\r\nCONNECT\r\n";

// Appends DLE ETX, the end mark of a Class 1 data block. It does not double 0x10 bytes, so the
// values passed in must not contain one.
std::string Frame(std::initializer_list<int> bytes) {
  std::string f;
  for (int b : bytes) f += static_cast<char>(b);
  return f + "\x10\x03";
}

class Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(modem_.ok());
    // COM1 is mapped to the slave end of the pty, so the port component opens the scripted modem
    // as if it were a real port.
    root_.write("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\n");
    // Writing a file creates its folder; the faxes need OUT and IN to exist.
    root_.write("c/OUT/keep", "");
    root_.write("c/IN/keep", "");
    // Input that no responder claims gets an empty answer, so an unexpected command shows up as a
    // time-out and not as a false OK.
    modem_.otherwise("");
    port_ = new TLarkComPort(&form_);
    port_->ComNumber = 1;
    larktest::WriteLkf("C:\\OUT\\ONE.LKF", {{larktest::LineWith(1728, {{100, 300}}), larktest::Bytes(216, 0)}});
  }

  TLarkSendFax* Sender(TFaxClass cls) {
    auto* fax = new TLarkSendFax(&form_);
    Watch(fax);
    fax->SetFaxClass(cls);
    fax->SetPhoneNumber("5551234");
    fax->SetFaxFile("C:\\OUT\\ONE.LKF");
    return fax;
  }

  // Both handlers write into the fixture, so one test can watch a sender and then a receiver. The
  // finish count has to be set back to 0 between the two, or the next Pump returns at once.
  void Watch(TLarkCustomAbstractFax* fax) {
    fax->OnFaxFinish = [this](TLarkCustomAbstractFax*, int code) {
      ++finishes_;
      code_ = code;
    };
    fax->OnFaxLog = [this](TLarkCustomAbstractFax*, std::uint8_t code) { logs_.push_back(code); };
  }

  // Returns at the first finish report. The limit is counted in virtual milliseconds, so a minute
  // of modem waiting need not take a minute.
  bool Pump(int seconds = 60) { return kovtest::pump_until([&] { return finishes_ > 0; }, seconds * 1000, 1); }

  int Count(std::uint8_t code) { return static_cast<int>(std::count(logs_.begin(), logs_.end(), code)); }
  int Commands(const std::string& c) {
    // One copy of the list is taken, because both iterators must come from the same container.
    auto all = modem_.commands();
    return static_cast<int>(std::count(all.begin(), all.end(), c));
  }

  kovtest::TempRoot root_;
  kovtest::PtyModem modem_;
  kovtest::VirtualClock clock_;
  // Members are destroyed in reverse order, so the form and the components it owns go before the
  // clock, the modem and the folders they use.
  TComponent form_;
  TLarkComPort* port_ = nullptr;
  // The code starts at 1, so a check for 0 cannot pass unless a handler has really stored it.
  int finishes_ = 0, code_ = 1;
  std::vector<std::uint8_t> logs_;
};

// A Class 1 modem whose far end answers each page with the verdicts given
// (0x4C RTN, 0x8C MCF), the last one repeated.
class Class1Far {
 public:
  explicit Class1Far(std::vector<int> verdicts) : verdicts_(std::move(verdicts)) {}
  std::string operator()(const std::string& in) {
    std::lock_guard<std::mutex> lock(mu_);
    // Data blocks are recognised by their closing DLE ETX before any command is compared, because
    // their content is binary.
    if (in.size() >= 2 && in[in.size() - 2] == '\x10' && in.back() == '\x03') return Block(in);
    if (in.rfind("ATD", 0) == 0) return kConnect + Frame({0xFF, 0x13, 0x80, 0x00, 0x4E, 0xF9, 0x00}) + kOk;
    // This query also begins with "AT+FTM=", so it has to be tested before the prefix below;
    // otherwise "?" would be recorded as a rate.
    if (in == "AT+FTM=?") return "\r\n24,48,72,96\r\n" + kOk;
    if (in == "AT+FTH=3") return kConnect;
    if (in.rfind("AT+FTM=", 0) == 0) {
      rates.push_back(in.substr(7));
      return kConnect;
    }
    if (in == "AT+FRH=3") {
      if (!afterPage_) return kConnect + Frame({0xFF, 0x13, 0x84}) + kOk;  // CFR after training
      afterPage_ = false;
      // The page count picks the verdict and the last one repeats: with {RTN, MCF} page 1 gets
      // RTN, and pages 2 and later get MCF.
      int v = verdicts_[std::min(pages - 1, static_cast<int>(verdicts_.size()) - 1)];
      return kConnect + Frame({0xFF, 0x13, v}) + kOk;
    }
    if (in.rfind("AT", 0) == 0) return kOk;
    return kotNone();
  }
  int pages = 0;
  std::vector<std::string> rates;

 private:
  static std::string kotNone() { return kovtest::kNotMine; }
  std::string Block(const std::string& in) {
    size_t ff = in.find('\xFF');
    if (ff != std::string::npos && ff + 2 < in.size()) {
      auto fcf = static_cast<std::uint8_t>(in[ff + 2]);
      bool final = (static_cast<std::uint8_t>(in[ff + 1]) & 0x10) != 0;
      // EOP (0x2F) or MPS (0x4F) closes a page, so the next request for a frame gets a verdict and
      // not another CFR.
      if (fcf == 0x2F || fcf == 0x4F) afterPage_ = true;
      // A frame without the final bit is followed by another on the same carrier, so the modem
      // stays connected; after the final one it reports OK.
      return final ? kOk : kConnect;
    }
    // Training or page data: the first block after each DCS is the training.
    if (trained_) ++pages;
    // Training and page data alternate, and a resend after RTN trains again, so the flip stays in
    // step and pages counts page blocks alone.
    trained_ = !trained_;
    return kOk;
  }
  std::mutex mu_;
  std::vector<int> verdicts_;
  bool afterPage_ = false, trained_ = false;
};

TEST_F(Scripted, RtnRetrainsAndResendsThePage) {
  // The responder stays in the fixture's modem after this body ends, so the script is held by a
  // shared pointer that the lambda copies.
  auto far = std::make_shared<Class1Far>(std::vector<int>{0x4C, 0x8C});
  modem_.respond([far](const std::string& in) { return (*far)(in); });
  TLarkSendFax* fax = Sender(fcClass1);
  fax->BeginSending();
  ASSERT_TRUE(Pump());
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(Count(lgTransmitOk), 1);
  EXPECT_EQ(far->pages, 2);
  // Trained at 9600, after the RTN at 7200 (training and page each).
  EXPECT_EQ(far->rates, (std::vector<std::string>{"96", "96", "72", "72"}));
}

TEST_F(Scripted, RtnEveryTimeEndsAfterTheRetries) {
  auto far = std::make_shared<Class1Far>(std::vector<int>{0x4C});
  modem_.respond([far](const std::string& in) { return (*far)(in); });
  TLarkSendFax* fax = Sender(fcClass1);
  fax->BeginSending();
  ASSERT_TRUE(Pump());
  EXPECT_EQ(code_, ecFaxSessionError);
  EXPECT_EQ(far->pages, 3);  // the page and its two resends
  EXPECT_EQ(Count(lgTransmitFail), 1);
  EXPECT_EQ(Count(lgTransmitOk), 0);
  EXPECT_TRUE(modem_.saw(std::string("\xFF\x13\xFB\x10\x03", 5)));  // DCN
}

TEST_F(Scripted, Class2PageRefusedThreeTimes) {
  modem_.respond([](const std::string& in) -> std::string {
    if (in.rfind("ATD", 0) == 0) return "\r\n+FCON\r\n+FDIS:0,3,0,2,0,0,0,0\r\n" + kOk;
    // The closing 0x11 is XON, with which a Class 2 modem says it is ready for page data; CONNECT
    // alone does not release the page.
    if (in == "AT+FDT") return "\r\n+FDCS:0,3,0,2,0,0,0,0\r\nCONNECT\r\n\x11";
    if (in.size() >= 2 && in.back() == '\x03') return kOk;  // page data ends
    // +FPTS:2 reports the page as badly received, so each AT+FET= leads to another AT+FDT until
    // the retries run out.
    if (in.rfind("AT+FET=", 0) == 0) return "\r\n+FPTS:2\r\n" + kOk;
    if (in.rfind("AT", 0) == 0) return kOk;
    return kovtest::kNotMine;
  });
  TLarkSendFax* fax = Sender(fcClass2);
  fax->BeginSending();
  ASSERT_TRUE(Pump());
  EXPECT_EQ(code_, ecFaxSessionError);
  // The page and two resends, the same limit as in Class 1.
  EXPECT_EQ(Commands("AT+FDT"), 3);
  // The hang-up command may still be on its way to the scripted modem.
  kovtest::wait_until([&] { return Commands("AT+FKS") >= 1; }, 5000);
  // The wait ends at one or more hang-ups; this check then rules out a second one.
  EXPECT_EQ(Commands("AT+FKS"), 1);
  EXPECT_EQ(Count(lgTransmitFail), 1);
}

TEST_F(Scripted, SilentModemEndsBothStarts) {
  modem_.mute(true);
  TLarkSendFax* send = Sender(fcClass1);
  // Measured on the virtual clock, the same one the engine's time-outs run on.
  std::int64_t before = kovplat::clock_now_ms();
  send->BeginSending();
  ASSERT_TRUE(Pump());
  EXPECT_EQ(code_, ecFaxBadModemResult);
  EXPECT_GE(kovplat::clock_now_ms() - before, 9000);  // the initialisation's reply time-out
  // A failed start has to give the port back, or the receiver below could not use it.
  EXPECT_FALSE(port_->BusyWithFax());
  delete send;
  finishes_ = 0;
  auto* recv = new TLarkReceiveFax(&form_);
  Watch(recv);
  recv->SetFaxClass(fcClass2);
  recv->BeginReceiving();
  ASSERT_TRUE(Pump());  // reported, never left armed for nothing
  EXPECT_EQ(code_, ecFaxBadModemResult);
  // No call was ever made or answered, so neither start may leave a log entry.
  EXPECT_TRUE(logs_.empty());
}

}  // namespace

namespace {

// A Class 1 caller that sends two documents in one call: one page, EOM, a
// second page, EOP. It answers at once: the training burst and the page
// follow their CONNECT in the same write.
class Class1Caller {
 public:
  // The page must arrive with its DLE bytes already doubled, because it is sent as it stands
  // between CONNECT and DLE ETX.
  explicit Class1Caller(std::string page) : page_(std::move(page)) {}
  std::string operator()(const std::string& in) {
    std::lock_guard<std::mutex> lock(mu_);
    if (in.size() >= 2 && in[in.size() - 2] == '\x10' && in.back() == '\x03') return Block(in);
    if (in == "AT+FRM=?") return "\r\n24,48,72,96\r\n" + kOk;
    if (in == "ATA" || in == "AT+FTH=3") return kConnect;
    if (in == "AT+FRH=3") {
      // With no frame queued the caller stays silent, and the receiver has to live with its own
      // time-out.
      if (frames_.empty()) return kovtest::kNotMine;
      std::string f = frames_.front();
      frames_.erase(frames_.begin());
      return kConnect + f + kOk;
    }
    if (in.rfind("AT+FRM=", 0) == 0) {
      if (!trained_) {
        trained_ = true;
        // 1728 zero bytes are the training burst for 9600; zeros need no DLE doubling.
        return kConnect + std::string(1728, '\0') + "\x10\x03" + "\r\nNO CARRIER\r\n";
      }
      trained_ = false;
      frames_.push_back(Frame({0xFF, 0x13, docs_++ == 0 ? 0x8F : 0x2F}));  // EOM, then EOP
      return kConnect + page_ + "\x10\x03" + "\r\nNO CARRIER\r\n";
    }
    if (in.rfind("AT", 0) == 0) return kOk;
    return kovtest::kNotMine;
  }

 private:
  std::string Block(const std::string& in) {
    size_t ff = in.find('\xFF');
    if (ff == std::string::npos || ff + 2 >= in.size()) return kovtest::kNotMine;
    auto fcf = static_cast<std::uint8_t>(in[ff + 2]);
    bool final = (static_cast<std::uint8_t>(in[ff + 1]) & 0x10) != 0;
    if (fcf == 0x80) {  // our DIS: the caller's TSI and DCS follow
      // The frame carries the ID reversed: 14 blanks and "RELLAC" make the 20 characters that read
      // back as "CALLER". Its control byte 0x03 says that the DCS follows.
      std::string tsi = "\xFF\x03\x43" + std::string(14, ' ') + "RELLAC";
      // Assigned, not appended: a repeated DIS starts the pair afresh. The DIS after the EOM
      // brings the second document in through the same path.
      frames_ = {tsi + "\x10\x03", Frame({0xFF, 0x13, 0x83, 0x00, 0x04, 0x88 | 0x70, 0x00})};
    }
    // docs_ is 2 once both pages are out, so the MCF for the EOM queues nothing and the one for
    // the EOP queues the sign-off.
    if (fcf == 0x8C && docs_ == 2) frames_.push_back(Frame({0xFF, 0x13, 0xFB}));  // MCF to EOP: DCN
    return final ? kOk : kConnect;
  }
  std::mutex mu_;
  std::string page_;
  std::vector<std::string> frames_;
  bool trained_ = false;
  int docs_ = 0;
};

TEST_F(Scripted, EomStartsANewDocumentInANewFile) {
  larktest::Lines lines{larktest::LineWith(1728, {{0, 64}, {900, 1000}}), larktest::LineWith(1728, {{5, 6}})};
  larktest::WriteLkf("C:\\OUT\\PAGE.LKF", {lines});
  larktest::Bytes raw = larktest::ReadAll(root_.host("c/OUT/PAGE.LKF"));
  // The file header takes 64 bytes and the page header 16, beginning with the data length, low
  // byte first. The last byte is widened before its shift by 24, which could overflow an int.
  size_t len = raw[64] | raw[65] << 8 | raw[66] << 16 | size_t(raw[67]) << 24;
  std::string data = DleStuff(raw.data() + 80, len);
  auto caller = std::make_shared<Class1Caller>(data);
  modem_.respond([caller](const std::string& in) { return (*caller)(in); });
  auto* recv = new TLarkReceiveFax(&form_);
  Watch(recv);
  recv->SetFaxClass(fcClass1);
  recv->SetDestinationDir("C:\\IN");
  recv->SetOneFax(true);
  recv->SetExitOnError(true);
  recv->BeginReceiving();
  // The ring must come after the receiver has finished its set-up and waits for calls, so the
  // status is awaited first and then asserted.
  kovtest::pump_until([&] { return recv->GetSessionStatus() == 20; }, 20000, 1);
  ASSERT_EQ(recv->GetSessionStatus(), 20);
  modem_.send("\r\nRING\r\n");
  ASSERT_TRUE(Pump(30));
  EXPECT_EQ(code_, 0);
  // One call gives a single finish report, yet each document logs its own start and end.
  EXPECT_EQ(logs_, (std::vector<std::uint8_t>{lgReceiveStart, lgReceiveOk, lgReceiveStart, lgReceiveOk}));
  for (const char* name : {"C:\\IN\\FAX0001.LKF", "C:\\IN\\FAX0002.LKF"}) {
    TLkfFileHeader h;
    ASSERT_EQ(ReadLkfHeader(name, h), 0) << name;
    EXPECT_EQ(h.PageCount, 1) << name;
    larktest::Lines got;
    ASSERT_GE(larktest::DecodePage(name, 1, got), 0);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], lines[0]);
    EXPECT_EQ(got[1], lines[1]);
  }
  EXPECT_EQ(recv->GetRemoteStation(), "CALLER");
}

}  // namespace

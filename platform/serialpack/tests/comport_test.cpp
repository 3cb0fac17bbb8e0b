// TLarkComPort against a scripted modem on a pty, on the virtual clock:
// opening errors, bytes both ways, the dispatcher's triggers and messages,
// flow settings and the trace file.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "base/clock.h"
#include "kovptymodem.h"
#include "kovtestfix.h"
#include "lark_comport.h"

namespace {

class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(modem_.ok());
    root_.write("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\nCOM2=/nonexistent/tty\n");
    port_.ComNumber = 1;
    port_.OutSize = 8192;
  }
  kovtest::TempRoot root_;
  kovtest::PtyModem modem_;
  kovtest::VirtualClock clock_;
  TLarkComPort port_;
};

TEST_F(ComPortTest, OpenErrors) {
  TLarkComPort none;
  none.ComNumber = 0;
  EXPECT_EQ(none.Open(), ecBadPortNumber);
  TLarkComPort missing;
  missing.ComNumber = 2;
  EXPECT_EQ(missing.Open(), ecBadPortNumber);
  ASSERT_EQ(port_.Open(), 0);
  TLarkComPort second;
  second.ComNumber = 1;
  EXPECT_EQ(second.Open(), ecAlreadyOpen);
  port_.Close();
  EXPECT_EQ(second.Open(), 0);
}

TEST_F(ComPortTest, CommandAndReply) {
  modem_.on("ATE0", "\r\nOK\r\n");
  ASSERT_EQ(port_.Open(), 0);
  EXPECT_EQ(port_.PutString("ATE0\r"), 0);
  EXPECT_TRUE(port_.WaitForString("OK\r\n", 182));
  EXPECT_TRUE(modem_.received("ATE0"));
  // Nothing more comes: the wait ends on its time-out, on the platform clock.
  std::int64_t before = kovplat::clock_now_ms();
  EXPECT_FALSE(port_.WaitForString("RING", 18));
  EXPECT_GE(kovplat::clock_now_ms() - before, 980);
  EXPECT_EQ(port_.PutBlock(std::string(8193, 'x').data(), 8193), ecOutputBufferTooSmall);
  EXPECT_EQ(port_.GetChar(), -1);
}

TEST_F(ComPortTest, DispatcherCallsHandlerOnItsThread) {
  ASSERT_EQ(port_.Open(), 0);
  std::atomic<int> data{0}, timer{0}, status{0}, queued{0}, off_thread{0};
  std::string got;  // written on the dispatcher thread only
  std::atomic<bool> ring{false};
  int data_id = port_.AddDataTrigger(1);
  int timer_id = port_.AddTimerTrigger();
  int free_id = port_.AddStatusTrigger(stOutFree);
  ASSERT_GT(data_id, 0);
  ASSERT_GT(timer_id, 0);
  std::atomic<std::int64_t> fired_at{0};
  std::int64_t armed_at = kovplat::clock_now_ms();
  ASSERT_EQ(port_.RegisterEventHandler([&](unsigned msg, int id, std::intptr_t value) {
    if (!port_.InDispatcher()) ++off_thread;
    if (msg == lkTriggerAvail && id == data_id) {
      while (port_.CharReady()) got += static_cast<char>(port_.GetChar());
      if (got.find("RING\r\n") != std::string::npos) ring = true;
      ++data;
    } else if (msg == lkTriggerTimer && id == timer_id) {
      fired_at = kovplat::clock_now_ms();
      ++timer;
    } else if (msg == lkTriggerStatus && id == free_id) {
      ++status;
    } else if (msg == 0x7EA0 && value == 7) {
      ++queued;
    }
  }), 0);
  EXPECT_EQ(port_.SetTimerTrigger(timer_id, 182, true), 0);
  EXPECT_EQ(port_.SetStatusTrigger(free_id, 4096, true), 0);
  port_.PostToDispatcher(0x7EA0, 7);
  modem_.send("RING\r\n");
  ASSERT_TRUE(kovtest::wait_until([&] { return ring.load(); }));
  ASSERT_TRUE(kovtest::wait_until([&] { return timer.load() == 1; }));
  EXPECT_EQ(status.load(), 1);  // one-shot until armed again
  EXPECT_EQ(queued.load(), 1);
  EXPECT_EQ(off_thread.load(), 0);
  // 182 ticks of 55 ms are ten seconds (the test clock runs on while a busy
  // machine keeps the dispatcher waiting, so late by up to a second passes).
  EXPECT_GE(fired_at - armed_at, 9990);
  EXPECT_LT(fired_at - armed_at, 11000);
  port_.DeregisterEventHandler();
  EXPECT_EQ(port_.RemoveTrigger(timer_id), 0);
  EXPECT_EQ(port_.RemoveTrigger(timer_id), ecBadTriggerHandle);
}

TEST_F(ComPortTest, TriggerSlotsRunOut) {
  int last = 0;
  for (int i = 0; i < 40 && last >= 0; ++i) last = port_.AddTimerTrigger();
  EXPECT_EQ(last, ecNoMoreTriggers);
}

TEST_F(ComPortTest, SettingsReachTheDriver) {
  port_.HWFlowOptions = hfUseRTS | hfRequireCTS;
  port_.InSize = 8192;
  ASSERT_EQ(port_.Open(), 0);
  ASSERT_EQ(port_.SetBaud(38400), 0);
  ASSERT_EQ(port_.SetSWFlowOptions(swfReceive, 6144, 2048), 0);
  DCB d{};
  ASSERT_TRUE(GetCommState(port_.Handle(), &d));
  EXPECT_EQ(d.BaudRate, 38400u);
  EXPECT_EQ(d.fOutxCtsFlow, 1u);
  EXPECT_EQ(d.fRtsControl, RTS_CONTROL_HANDSHAKE);
  EXPECT_EQ(d.fInX, 1u);
  EXPECT_EQ(d.fOutX, 0u);
  EXPECT_EQ(d.XoffLim, 8192 - 6144);
  EXPECT_EQ(d.XonLim, 2048);
  ASSERT_EQ(port_.SetSWFlowOptions(swfTransmit), 0);
  ASSERT_TRUE(GetCommState(port_.Handle(), &d));
  EXPECT_EQ(d.fOutX, 1u);
  EXPECT_EQ(d.fInX, 0u);
}

TEST_F(ComPortTest, TraceIsWrittenOnClose) {
  port_.Tracing = true;
  port_.TraceName = "C:\\PLK.TRC";
  modem_.on("AT", "OK\r\n");
  ASSERT_EQ(port_.Open(), 0);
  port_.PutString("AT\r");
  ASSERT_TRUE(port_.WaitForString("OK", 182));
  port_.Close();
  std::string trace = root_.read("c/PLK.TRC");
  EXPECT_NE(trace.find("T AT[0D]\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("R O"), std::string::npos) << trace;
}

}  // namespace

namespace {

// Input that comes while the handler runs is a new event, even when the
// handler had left the earlier input unread.
TEST_F(ComPortTest, InputDuringTheHandlerIsANewEvent) {
  ASSERT_EQ(port_.Open(), 0);
  int data_id = port_.AddDataTrigger(1);
  std::atomic<int> events{0};
  ASSERT_EQ(port_.RegisterEventHandler([&](unsigned msg, int id, std::intptr_t) {
    if (msg != lkTriggerAvail || id != data_id) return;
    if (++events == 1) {
      modem_.send("B");
      kovtest::wait_until([&] { return port_.InBuffUsed() >= 2; }, 2000);
    }
  }), 0);
  modem_.send("A");
  EXPECT_TRUE(kovtest::wait_until([&] { return events.load() >= 2; }, 3000));
  port_.DeregisterEventHandler();
}

}  // namespace

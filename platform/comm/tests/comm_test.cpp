// The serial-port calls on a pty: the test holds the master side and plays the
// modem; platform.ini in a temporary installation root maps COM1 to the slave.
#include "win32.h"
#include "base/clock.h"
#include "comm/comm_partner.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under $TMPDIR when it is set.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kovcommXXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    setenv("KOV_ROOT", root_.c_str(), 1);
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slave_name_ = name;
    // Keep the slave side open here too, so the master never sees a hang-up.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    write_settings("");
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE && port_ != 0) CloseHandle(port_);
    close(master_);
    close(slave_);
    kovplat::clock_use_real();
    fs::remove_all(root_);
  }
  void write_settings(const std::string& extra) {
    std::ofstream f(root_ + "/platform.ini");
    f << "[COMM]\nCOM1=" << slave_name_ << "\n" << extra;
  }
  HANDLE open_com1() {
    port_ = CreateFile("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, 0);
    return port_;
  }
  void immediate_reads() {
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 5000};
    ASSERT_TRUE(SetCommTimeouts(port_, &t));
  }
  // COM1 open with immediate reads and XON/XOFF output flow.
  void open_with_xon_xoff() {
    ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
    immediate_reads();
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.fOutX = 1;
    ASSERT_TRUE(SetCommState(port_, &dcb));
  }
  std::string master_read() {
    std::string s;
    char buf[512];
    for (int i = 0; i < 50; ++i) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        s.append(buf, static_cast<size_t>(n));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
    }
    return s;
  }
  // The "modem" answers OK 30 ms of real time after it read a command.
  std::thread answer_ok_later() {
    return std::thread([this] {
      std::string got;
      for (int i = 0; i < 200 && got.find('\r') == std::string::npos; ++i) got += master_read();
      usleep(30000);
      EXPECT_EQ(write(master_, "OK\r\n", 4), 4);
    });
  }
  // Bytes waiting on the slave side, not yet taken in by the port.
  int slave_waiting() {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
  }
  // The modem sends s; returns once the tty layer has passed it to the slave
  // side (the port is read on this thread only, so nothing takes it meanwhile).
  void master_write(const std::string& s) {
    int before = slave_waiting();
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    ASSERT_TRUE(kovtest::wait_until([&] { return slave_waiting() >= before + static_cast<int>(s.size()); }, 5000))
        << "the tty layer did not pass " << s.size() << " bytes on";
  }
  DWORD in_queue() {
    COMSTAT st{};
    DWORD err = 0;
    EXPECT_TRUE(ClearCommError(port_, &err, &st));
    return st.cbInQue;
  }

  std::string root_, slave_name_;
  int master_ = -1, slave_ = -1;
  HANDLE port_ = 0;
};

TEST_F(PtyPort, OpensByNameExclusivelyAndReportsMissingPorts) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  // A second open of a port in use is refused, as the system refuses it.
  HANDLE again = CreateFile("\\\\.\\com1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // COM2 is not in the settings: its default device /dev/ttyS1 is tried; map
  // it to a missing device to get a definite answer.
  write_settings("COM2=" + root_ + "/nosuchtty\n");
  HANDLE missing = CreateFile("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  EXPECT_EQ(missing, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // After closing, the port opens again.
  EXPECT_TRUE(CloseHandle(port_));
  port_ = 0;
  EXPECT_NE(open_com1(), INVALID_HANDLE_VALUE);
}

TEST_F(PtyPort, DefaultMappingIsTtySOfThePortNumber) {
  fs::remove(root_ + "/platform.ini");
  EXPECT_EQ(kovplat::comm_mapping(3).device, "/dev/ttyS2");
  EXPECT_TRUE(kovplat::comm_mapping(3).control.empty());
  write_settings("com3 = /dev/ttyUSB7\nCOM3CONTROL=/run/x.ctl\nCOM3=/dev/other\n[OTHER]\nCOM4=/x\n");
  EXPECT_EQ(kovplat::comm_mapping(3).device, "/dev/ttyUSB7");  // first entry wins
  EXPECT_EQ(kovplat::comm_mapping(3).control, "/run/x.ctl");
  EXPECT_EQ(kovplat::comm_mapping(4).device, "/dev/ttyS3");  // other sections do not count
}

TEST_F(PtyPort, CommStateGoesToTheTerminalSettings) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.BaudRate = 38400;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(port_, &dcb));
  termios t{};
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));  // raw: every byte passes as it is
  // (A pty keeps 8 data bits without parity whatever it is told.)
  DCB back{};
  ASSERT_TRUE(GetCommState(port_, &back));
  EXPECT_EQ(back.BaudRate, 38400u);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.Parity, EVENPARITY);
  EXPECT_EQ(back.DCBlength, 28u);
  // Nonsense is refused and changes nothing.
  DCB bad = back;
  bad.ByteSize = 9;
  EXPECT_FALSE(SetCommState(port_, &bad));
  ASSERT_TRUE(GetCommState(port_, &back));
  EXPECT_EQ(back.ByteSize, 7);
}

TEST_F(PtyPort, BytesFlowBothWaysAndQueuesCount) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  OVERLAPPED ov{};
  DWORD done = 0;
  const char cmd[] = "AT\r";
  BOOL ok = WriteFile(port_, cmd, 3, &done, &ov);
  if (!ok) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
  }
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(master_read(), "AT\r");

  master_write("\r\nOK\r\n");
  EXPECT_EQ(in_queue(), 6u);
  char buf[16] = {};
  OVERLAPPED rov{};
  ASSERT_TRUE(ReadFile(port_, buf, 4, &done, &rov));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buf, 4), "\r\nOK");
  EXPECT_EQ(in_queue(), 2u);
  // A read with nothing waiting returns at once with nothing.
  ASSERT_TRUE(ReadFile(port_, buf, 16, &done, &rov));
  EXPECT_EQ(done, 2u);
  ASSERT_TRUE(ReadFile(port_, buf, 16, &done, &rov));
  EXPECT_EQ(done, 0u);

  // Closed and opened again: what the line sent meanwhile is not read as a
  // reply to what is sent next.
  ASSERT_TRUE(CloseHandle(port_));
  port_ = 0;
  master_write("\r\nOK\r\n");
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  EXPECT_EQ(in_queue(), 0u);
  ASSERT_TRUE(ReadFile(port_, buf, 16, &done, &rov));
  EXPECT_EQ(done, 0u);

  // Purging the input drops what came.
  master_write("RING\r\n");
  EXPECT_EQ(in_queue(), 6u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR));
  EXPECT_EQ(in_queue(), 0u);
}

// A purge of the output keeps what a real line at the port's speed would
// have sent by then, though the other end has not read it yet (a busy modem
// reads late; a pty would drop what it still holds).
TEST_F(PtyPort, OutputPurgeKeepsWhatHasGoneOut) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.BaudRate = 1200;  // 120 characters a second
  ASSERT_TRUE(SetCommState(port_, &dcb));
  auto write = [&](const std::string& bytes) {
    OVERLAPPED ov{};
    DWORD done = 0;
    if (!WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &ov)) {
      ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
      ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
    }
  };
  // A short command is in the UART's FIFO at once: a purge right after keeps it.
  write("AT+VSM=");
  write("2\r");
  ASSERT_TRUE(PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR));
  EXPECT_EQ(master_read(), "AT+VSM=2\r");
  // Longer, once the line has had the time to send it.
  write(std::string(24, 'y'));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_TRUE(PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR));
  EXPECT_EQ(master_read(), std::string(24, 'y'));
}

TEST_F(PtyPort, XonXoffHoldsOutputAndIsNotDelivered) {
  ASSERT_NO_FATAL_FAILURE(open_with_xon_xoff());
  master_write("A\x13" "B");
  COMSTAT st{};
  DWORD err = 0;
  ASSERT_TRUE(ClearCommError(port_, &err, &st));
  EXPECT_EQ(st.cbInQue, 2u);
  EXPECT_TRUE(st.fXoffHold);

  OVERLAPPED ov{};
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(port_, "data", 4, &done, &ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
  ASSERT_TRUE(ClearCommError(port_, &err, &st));
  EXPECT_EQ(st.cbOutQue, 4u);
  EXPECT_EQ(master_read(), "");

  master_write("\x11");
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(master_read(), "data");
  char buf[8];
  OVERLAPPED rov{};
  ASSERT_TRUE(ReadFile(port_, buf, 8, &done, &rov));
  EXPECT_EQ(std::string(buf, done), "AB");

  // SETXOFF holds the output as if XOFF had come; SETXON lets it go.
  ASSERT_TRUE(EscapeCommFunction(port_, SETXOFF));
  EXPECT_FALSE(WriteFile(port_, "xy", 2, &done, &ov));
  EXPECT_EQ(master_read(), "");
  ASSERT_TRUE(EscapeCommFunction(port_, SETXON));
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
  EXPECT_EQ(master_read(), "xy");
}

// An XON that has arrived but was not yet taken in when the program purges
// its input still releases the output; the data beside it is dropped.
TEST_F(PtyPort, InputPurgeKeepsTheXonThatArrivedWithIt) {
  ASSERT_NO_FATAL_FAILURE(open_with_xon_xoff());
  master_write("\x13");
  COMSTAT st{};
  DWORD err = 0;
  ASSERT_TRUE(ClearCommError(port_, &err, &st));
  ASSERT_TRUE(st.fXoffHold);

  master_write("VCON\x11" "Z");
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port_, &err, &st));
  EXPECT_FALSE(st.fXoffHold);
  EXPECT_EQ(st.cbInQue, 0u);
  OVERLAPPED ov{};
  DWORD done = 0;
  WriteFile(port_, "AT\r", 3, &done, &ov);
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(master_read(), "AT\r");
}

TEST_F(PtyPort, HeldWriteEndsAtItsTimeOutOrWhenPurged) {
  kovplat::clock_use_virtual(2026, 1, 5, 10, 0, 0);
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  ASSERT_TRUE(EscapeCommFunction(port_, SETXOFF));
  OVERLAPPED ov{};
  DWORD done = 99;
  EXPECT_FALSE(WriteFile(port_, "held", 4, &done, &ov));
  DWORD t0 = GetTickCount();
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &done, TRUE));
  EXPECT_EQ(done, 0u);
  EXPECT_GE(GetTickCount() - t0, 5000u);
  COMSTAT st{};
  DWORD err = 0;
  ASSERT_TRUE(ClearCommError(port_, &err, &st));
  EXPECT_EQ(st.cbOutQue, 0u);

  EXPECT_FALSE(WriteFile(port_, "gone", 4, &done, &ov));
  ASSERT_TRUE(PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR));
  EXPECT_TRUE(HasOverlappedIoCompleted(&ov));
  EXPECT_FALSE(GetOverlappedResult(port_, &ov, &done, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  ASSERT_TRUE(EscapeCommFunction(port_, SETXON));
  EXPECT_EQ(master_read(), "");
}

TEST_F(PtyPort, VirtualClockWaitsGiveThePeerTimeToAnswer) {
  kovplat::clock_use_virtual(2026, 1, 5, 10, 0, 0);
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  std::thread modem = answer_ok_later();
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(port_, "AT\r", 3, &done, nullptr));
  DWORD start = GetTickCount();
  std::string reply;
  // Sleep(1) runs the virtual clock the port's waits are measured on.
  while (reply.find("OK\r\n") == std::string::npos && GetTickCount() - start < 5000) {
    char buf[32];
    OVERLAPPED rov{};
    ReadFile(port_, buf, sizeof buf, &done, &rov);
    reply.append(buf, done);
    Sleep(1);
  }
  modem.join();
  EXPECT_EQ(reply, "OK\r\n");
  EXPECT_LT(GetTickCount() - start, 5000u);
}

// A partner in this process that reports its progress: the port waits for
// its answer however long it takes in real time, and not at all once the
// partner has dealt with everything and stays silent.
TEST_F(PtyPort, VirtualClockWaitsForALinePartnerUntilItIsThrough) {
  kovplat::clock_use_virtual(2026, 1, 5, 10, 0, 0);
  int partner = kovplat::comm_partner_attach(slave_name_);
  ASSERT_NE(partner, 0);
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 100, 0, 5000};  // first byte within 100 ms
  ASSERT_TRUE(SetCommTimeouts(port_, &t));
  unsigned long long read = 0, written = 0;
  // Answers the first command after 600 ms of real time (longer than any
  // fixed settle), stays silent to the second.
  std::thread modem([&] {
    for (int command = 0; command < 2; ++command) {
      std::string got;
      kovtest::wait_until(
          [&] {
            got += master_read();
            return got.find('\r') != std::string::npos;
          },
          10000, 1);
      read += got.size();
      if (command == 0) {
        usleep(600000);
        ASSERT_EQ(write(master_, "OK\r\n", 4), 4);
        written += 4;
      }
      kovplat::comm_partner_progress(partner, read, written);
    }
  });
  auto exchange = [&](const char* command) {
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(port_, command, static_cast<DWORD>(std::strlen(command)), &done, nullptr));
    std::string reply;
    for (;;) {
      char buf[32];
      OVERLAPPED rov{};
      ReadFile(port_, buf, sizeof buf, &done, &rov);
      if (done == 0) break;
      reply.append(buf, done);
    }
    return reply;
  };
  EXPECT_EQ(exchange("AT\r"), "OK\r\n");
  auto real0 = std::chrono::steady_clock::now();
  std::int64_t virt0 = kovplat::clock_now_ms();
  EXPECT_EQ(exchange("ATS0?\r"), "");
  EXPECT_GE(kovplat::clock_now_ms() - virt0, 100);
  modem.join();
  EXPECT_LT(std::chrono::steady_clock::now() - real0, std::chrono::seconds(5));
  kovplat::comm_partner_detach(partner);
}

// A stand-in for the simulator's control socket: answers LINES and DTR.
class FakeControl {
 public:
  explicit FakeControl(const std::string& path) : path_(path) {
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    thread_ = std::thread([this] { run(); });
  }
  ~FakeControl() {
    stop_ = true;
    thread_.join();
    close(listen_);
    unlink(path_.c_str());
  }
  std::atomic<int> dtr{1};
  std::atomic<int> dcd{0};
  std::atomic<int> stall_ms{0};  // a starved simulator: the next LINES answer comes this late

 private:
  void run() {
    int c = -1;
    std::string in;
    while (!stop_) {
      pollfd p{c >= 0 ? c : listen_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      if (c < 0) {
        c = accept(listen_, nullptr, nullptr);
        continue;
      }
      char buf[128];
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = in.find('\n')) != std::string::npos) {
        std::string line = in.substr(0, nl);
        in.erase(0, nl + 1);
        std::string reply = "ERR";
        if (line == "LINES") {
          std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms.exchange(0)));
          reply = "OK DTR=" + std::to_string(dtr.load()) + " DCD=" + std::to_string(dcd.load()) +
                  " RI=0 CTS=1 DSR=1";
        }
        if (line == "DTR 0" || line == "DTR 1") {
          dtr = line[4] - '0';
          reply = "OK";
        }
        reply += "\n";
        (void)!write(c, reply.data(), reply.size());
      }
    }
    if (c >= 0) close(c);
  }
  std::string path_;
  int listen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(PtyPort, SimulatedLineTakesControlLinesFromTheSocket) {
  std::string sock = root_ + "/line.ctl";
  FakeControl ctl(sock);
  write_settings("COM1CONTROL=" + sock + "\n");
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  DWORD st = 0;
  ASSERT_TRUE(GetCommModemStatus(port_, &st));
  EXPECT_EQ(st & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON);
  ctl.dcd = 1;
  // The port keeps the line state a short while: the change shows once that has passed.
  EXPECT_TRUE(kovtest::wait_until([&] { return GetCommModemStatus(port_, &st) && (st & MS_RLSD_ON); }, 5000));
  ASSERT_TRUE(EscapeCommFunction(port_, CLRDTR));
  EXPECT_EQ(ctl.dtr.load(), 0);
  ASSERT_TRUE(EscapeCommFunction(port_, SETDTR));
  EXPECT_EQ(ctl.dtr.load(), 1);
}

// A reply that comes after the port gave up on it is skipped when it does
// come: the next request gets its own reply, not the late one.
TEST_F(PtyPort, SimulatedLineSkipsALateReply) {
  std::string sock = root_ + "/line.ctl";
  FakeControl ctl(sock);
  write_settings("COM1CONTROL=" + sock + "\n");
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  DWORD st = 0;
  ASSERT_TRUE(GetCommModemStatus(port_, &st));
  ctl.stall_ms = 2600;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Unanswered in time: the last state stands.
  ASSERT_TRUE(GetCommModemStatus(port_, &st));
  EXPECT_EQ(st & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON);
  ctl.dcd = 1;
  ASSERT_TRUE(EscapeCommFunction(port_, CLRDTR));
  EXPECT_EQ(ctl.dtr.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(GetCommModemStatus(port_, &st));
  EXPECT_EQ(st & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
}

TEST_F(PtyPort, SimulatedLineWithoutItsSocketDoesNotOpen) {
  write_settings("COM1CONTROL=" + root_ + "/absent.ctl\n");
  EXPECT_EQ(open_com1(), INVALID_HANDLE_VALUE);
}

TEST(CommHandles, CallsOnOtherHandlesFail) {
  DCB dcb{};
  EXPECT_FALSE(GetCommState(0x12345, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(PurgeComm(0x12345, PURGE_RXCLEAR));
}

}  // namespace

// ---- comm_wait: the port's blocking wait ----------------------------------

kovplat::CommWaitFor for_input() {
  kovplat::CommWaitFor w;
  w.input = true;
  return w;
}

kovplat::CommWaitFor for_sent() {
  kovplat::CommWaitFor w;
  w.out_at_most = 0;
  return w;
}

TEST_F(PtyPort, WaitSleepsUntilBytesArrive) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  std::thread modem([this] {
    // Once the port is asleep in its wait (it reads nothing meanwhile).
    usleep(50000);
    EXPECT_EQ(write(master_, "RING\r\n", 6), 6);
  });
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 60000), kovplat::CommWaitEnd::ready);
  modem.join();
  EXPECT_GT(in_queue(), 0u);
}

TEST_F(PtyPort, WaitSleepsThroughItsTimeWithoutLookingAgain) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  const long before = kovtest::voluntary_switches();
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 300), kovplat::CommWaitEnd::elapsed);
  EXPECT_GE(GetTickCount() - t0, 300u);
  // A look every millisecond would have slept some 300 times.
  EXPECT_LE(kovtest::voluntary_switches() - before, 5);
}

// An event given to the wait (a wave device's, set as its block is done)
// ends it when another thread sets it; the wait resets it, as
// WaitForSingleObject does. Bytes that came before take precedence.
TEST_F(PtyPort, WaitEndsWhenItsEventIsSet) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  kovplat::CommWaitFor what = for_input();
  what.event = event;
  std::thread device([event] {
    usleep(50000);
    SetEvent(event);
  });
  const long before = kovtest::voluntary_switches();
  EXPECT_EQ(kovplat::comm_wait(port_, what, 60000), kovplat::CommWaitEnd::signaled);
  EXPECT_LE(kovtest::voluntary_switches() - before, 5);
  device.join();
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(kovplat::comm_wait(port_, what, 20), kovplat::CommWaitEnd::elapsed);
  SetEvent(event);
  EXPECT_EQ(write(master_, "RING\r\n", 6), 6);
  EXPECT_TRUE(kovtest::wait_until([&] { return in_queue() > 0; }, 5000, 1));
  EXPECT_EQ(kovplat::comm_wait(port_, what, 60000), kovplat::CommWaitEnd::ready);
  EXPECT_EQ(kovplat::comm_wait(0, what, 60000), kovplat::CommWaitEnd::signaled);  // no port: the event alone
  CloseHandle(event);
}

// The output queue empties when XON lets the held bytes go: the wait wakes
// for the XON that comes in.
TEST_F(PtyPort, WaitForAnEmptyOutputQueueWakesWhenXonReleasesIt) {
  open_with_xon_xoff();
  master_write("\x13");
  EXPECT_EQ(in_queue(), 0u);
  OVERLAPPED ov{};
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(port_, "held", 4, &done, &ov));
  EXPECT_EQ(kovplat::comm_wait(port_, for_sent(), 20), kovplat::CommWaitEnd::elapsed);
  std::thread modem([this] {
    usleep(50000);
    EXPECT_EQ(write(master_, "\x11", 1), 1);
  });
  EXPECT_EQ(kovplat::comm_wait(port_, for_sent(), 60000), kovplat::CommWaitEnd::ready);
  modem.join();
  EXPECT_EQ(master_read(), "held");
}

// A message posted to the waiting thread ends the wait; one that was there
// before the thread last looked into its queue does not.
TEST_F(PtyPort, WaitEndsForAMessagePostedToTheThread) {
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "CommWaitTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("CommWaitTest", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(window, static_cast<HWND>(0));
  MSG m{};
  std::thread user([window] {
    usleep(50000);
    EXPECT_TRUE(PostMessage(window, WM_USER + 7, 0, 0));
  });
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 60000), kovplat::CommWaitEnd::message);
  user.join();
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
  // Seen and left in the queue: the next wait runs its time.
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 30), kovplat::CommWaitEnd::elapsed);
  // Posted after the last look: the wait ends at once.
  EXPECT_TRUE(PostMessage(window, WM_USER + 8, 0, 0));
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 60000), kovplat::CommWaitEnd::message);
  // A timer of the thread that comes due ends the wait, so its WM_TIMER runs
  // in time; one already due is the caller's to take and ends nothing.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
  }
  ASSERT_NE(SetTimer(window, 1, 100, nullptr), 0u);
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 60000), kovplat::CommWaitEnd::message);
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 30), kovplat::CommWaitEnd::elapsed);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  KillTimer(window, 1);
  DestroyWindow(window);
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
  }
}

// On the virtual clock the wait moves program time on as a Sleep(1) loop
// does: a silent line takes exactly the wait's time; a peer that answers is
// given real time to do so and its bytes end the wait at once.
TEST_F(PtyPort, WaitOnTheVirtualClock) {
  kovplat::clock_use_virtual(2026, 1, 5, 10, 0, 0);
  ASSERT_NE(open_com1(), INVALID_HANDLE_VALUE);
  immediate_reads();
  DWORD t0 = GetTickCount();
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 5000), kovplat::CommWaitEnd::elapsed);
  EXPECT_EQ(GetTickCount() - t0, 5000u);

  std::thread modem = answer_ok_later();
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(port_, "AT\r", 3, &done, nullptr));
  t0 = GetTickCount();
  EXPECT_EQ(kovplat::comm_wait(port_, for_input(), 60000), kovplat::CommWaitEnd::ready);
  modem.join();
  EXPECT_LT(GetTickCount() - t0, 5000u);
  EXPECT_EQ(in_queue(), 4u);
}

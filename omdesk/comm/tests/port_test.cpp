// The serial port of the line, against a scripted modem on a pty.
#include "cm_fixture.h"
#include "kovtestfix.h"
#include "base/clock.h"

#include <cstring>
#include <functional>

namespace {

using Port = cmtest::Bench;
using cmtest::Elapsed;

TEST_F(Port, OpensOnceAndClosesWithAtz) {
  Open();
  char* buf = CM_buffer;
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(CM_where, 0);
  EXPECT_EQ(CM_devopen(ctx_), 0);  // already open: nothing changes
  EXPECT_EQ(CM_buffer, buf);
  EXPECT_EQ(CM_devisopen(ctx_), 0);
  EXPECT_EQ(CM_devclose(ctx_), 0);
  EXPECT_EQ(CM_buffer, nullptr);
  EXPECT_TRUE(modem_.received("ATZ"));
  EXPECT_EQ(CM_devclose(ctx_), 0);  // closed: still 0
  EXPECT_EQ(CM_devisopen(ctx_), CMERR_CLOSED);
}

TEST_F(Port, MissingPortGives900AndStaysClosed) {
  WriteFile("platform.ini", "[COMM]\nCOM1=/nonexistent/tty\n");
  EXPECT_EQ(CM_devopen(ctx_), CMERR_PORTOPEN);
  EXPECT_EQ(CM_buffer, nullptr);
  EXPECT_EQ(CM_devisopen(ctx_), CMERR_CLOSED);
  CM_portnum = 12;  // a port number that cannot be named
  EXPECT_EQ(CM_devopen(ctx_), CMERR_PORTOPEN);
  EXPECT_EQ(CM_buffer, nullptr);
}

TEST_F(Port, OperationsOnAClosedPortGive8141) {
  char c = 0;
  char buf[4];
  SHORT n = 0, code = 0;
  LONG speed = 0;
  struct Case {
    const char* name;
    ULERROR rc;
  } cases[] = {
      {"purge", CM_devpurge(ctx_)},
      {"purgeinput", CM_devpurgeinput(ctx_)},
      {"purgeoutput", CM_devpurgeoutput(ctx_)},
      {"clearerror", CM_devclearerror(ctx_)},
      {"readqueue", CM_devreadqueue(ctx_)},
      {"readbyte", CM_devreadbyte(ctx_, &c)},
      {"read", CM_devread(ctx_, buf, 4, &n)},
      {"write", CM_devwrite(ctx_, "AT", 2)},
      {"writequeued", CM_devwritequeued(ctx_, "AT", 2)},
      {"rxcount", CM_devgetrxcount(ctx_, &n)},
      {"txcount", CM_devgettxcount(ctx_, &n)},
      {"txfree", CM_devgettxfree(ctx_, &n)},
      {"txpending", CM_devtxpending(ctx_, &n)},
      {"event", CM_devgetevent(ctx_, &n)},
      {"setcommparm", CM_devsetcommparm(ctx_, 19200, 1)},
      {"getcommparm", CM_devgetcommparm(ctx_, &speed, &n)},
      {"setxon", CM_devsetxon(ctx_, 1)},
      {"dropdtr", CM_devdropdtr(ctx_)},
      {"switchdtr", CM_devswitchdtr(ctx_, 1)},
      {"resetdevice", CM_devresetdevice(ctx_)},
      {"resetmodem", CM_devresetmodem(ctx_)},
  };
  for (const auto& k : cases) EXPECT_EQ(k.rc, CMERR_CLOSED) << k.name;
  // These need no open port.
  EXPECT_EQ(CM_devopenwriteslots(ctx_), 0);
  EXPECT_EQ(CM_devclosewriteslots(ctx_), 0);
  EXPECT_EQ(CM_devcheckport(ctx_, 1, &code), 0);
  EXPECT_EQ(CM_devraisepriority(), 0);
}

TEST_F(Port, CheckPortTellsFreeBusyAndMissing) {
  SHORT code = -1;
  EXPECT_EQ(CM_devcheckport(ctx_, 1, &code), 0);
  EXPECT_EQ(code, 0);
  Open();
  EXPECT_EQ(CM_devcheckport(ctx_, 1, &code), 0);
  EXPECT_EQ(code, CMERR_PORTBUSY);  // held by ourselves
  WriteFile("platform.ini", "[COMM]\nCOM1=" + modem_.slave() + "\nCOM2=/nonexistent/tty\n");
  EXPECT_EQ(CM_devcheckport(ctx_, 2, &code), 0);
  EXPECT_EQ(code, CMERR_NOPORT);
  EXPECT_EQ(CM_devisopen(ctx_), 0);  // the open port stays as it was
}

TEST_F(Port, ProbeFindsAnsweringModemAndLeavesPortClosed) {
  SHORT flag = -1;
  EXPECT_EQ(CM_devprobemodem(ctx_, 1, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(CM_devisopen(ctx_), CMERR_CLOSED);
  EXPECT_TRUE(modem_.received("AT"));
  modem_.mute(true);
  EXPECT_EQ(CM_devprobemodem(ctx_, 1, &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST_F(Port, ReadQueueCollectsAndAFullBufferKeepsTheNewestHalf) {
  Open();
  modem_.send(std::string(CM_BUFSIZE, 'x'));
  kovtest::wait_until(
      [&] {
        EXPECT_EQ(CM_devreadqueue(ctx_), 0);
        return CM_where >= CM_BUFSIZE;
      },
      5000, 30);
  ASSERT_EQ(CM_where, CM_BUFSIZE);
  // A reply after the flood is still found: the wait is not blocked by the
  // full buffer, and no search runs past CM_where.
  modem_.send("OK\r\n");
  SHORT found = 0;
  EXPECT_EQ(CM_match(ctx_, "OK\r\n", 2, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_LE(CM_where, CM_BUFSIZE);
  // After a purge it collects from the start again.
  EXPECT_EQ(CM_devpurge(ctx_), 0);
  EXPECT_EQ(CM_where, 0);
  EXPECT_EQ(CM_buffer[0], 0);
}

TEST_F(Port, ReadByteDeliversHeldBytesThenRefillsAndTimesOut) {
  Open();
  Fill("AB");
  char c = 0;
  EXPECT_EQ(CM_devreadbyte(ctx_, &c), 0);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(CM_devreadbyte(ctx_, &c), 0);
  EXPECT_EQ(c, 'B');
  modem_.send("CD");
  EXPECT_EQ(CM_devreadbyte(ctx_, &c), 0);
  EXPECT_EQ(c, 'C');
  EXPECT_EQ(CM_readpos, 1);
  EXPECT_EQ(CM_devreadbyte(ctx_, &c), 0);
  EXPECT_EQ(c, 'D');
  // A silent modem: 8125 after 10 s.
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_devreadbyte(ctx_, &c), CMERR_FAXCOMM); });
  EXPECT_GE(t, 10000u);
  EXPECT_LT(t, 12000u);
}

TEST_F(Port, SetCommParmChecksTheFlowMode) {
  Open();
  for (SHORT flow : {0, 4}) EXPECT_EQ(CM_devsetcommparm(ctx_, 38400, flow), ULERR_OPTION) << flow;
  for (SHORT flow : {1, 2, 3}) {
    EXPECT_EQ(CM_devsetcommparm(ctx_, 38400, flow), 0) << flow;
    LONG speed = 0;
    SHORT now = 0;
    ASSERT_EQ(CM_devgetcommparm(ctx_, &speed, &now), 0);
    EXPECT_EQ(speed, 38400);
    EXPECT_EQ(now, flow);
  }
  EXPECT_NE(Trace().find("commparm=38400 RTSCTS"), std::string::npos);
  EXPECT_NE(Trace().find("CM_devsetcommparm ofr = 4"), std::string::npos);
}

TEST_F(Port, WriteReachesTheModemAndQueueCountsAreReported) {
  Open();
  EXPECT_EQ(CM_devwrite(ctx_, "AT\r", 3), 0);
  SHORT n = -1;
  EXPECT_EQ(CM_devgettxcount(ctx_, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(CM_devgettxfree(ctx_, &n), 0);
  EXPECT_EQ(n, CM_QUEUESIZE);
  EXPECT_TRUE(modem_.saw("AT\r"));
}

// Mend: a write whose output the modem holds ends within a time limit
// instead of waiting for ever, and the user's abort ends it at once. The
// limit is the stall limit of 30 s without headway, not a time per write.
TEST_F(Port, HeldWriteEndsWithAnErrorAndHonoursTheAbort) {
  Open();
  ASSERT_EQ(CM_devsetxon(ctx_, 0), 0);  // output held as if XOFF had come
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_devwrite(ctx_, "ATH\r", 4), CMERR_WRITE); });
  EXPECT_GE(t, 30000u);
  EXPECT_LT(t, 60000u);
  EXPECT_NE(Trace().find("timeout in write to buffer"), std::string::npos);
  // The failed write is gone: the modem never gets it once the hold ends.
  ASSERT_EQ(CM_devsetxon(ctx_, 1), 0);
  EXPECT_EQ(CM_devwrite(ctx_, "AT\r", 3), 0);
  EXPECT_TRUE(modem_.saw("AT\r"));
  EXPECT_EQ(modem_.raw().find("ATH"), std::string::npos);
  ASSERT_EQ(CM_devsetxon(ctx_, 0), 0);

  // More than the write limit queued through the ring: the next plain write
  // waits for room, and Cancel ends that wait with 13000.
  ASSERT_EQ(CM_devopenwriteslots(ctx_), 0);
  std::string block(CM_SLOTSIZE, 'p');
  for (int i = 0; i < 8; ++i) ASSERT_EQ(CM_devwritequeued(ctx_, block.data(), CM_SLOTSIZE), 0);
  SHORT queued = 0;
  CM_devgettxcount(ctx_, &queued);
  EXPECT_GT(queued, CM_WRITELIMIT);
  CancelAt(3);
  EXPECT_EQ(CM_devwrite(ctx_, "x", 1), ULERR_USERABORT);
  EXPECT_EQ(CM_devpurgeoutput(ctx_), 0);
  EXPECT_EQ(CM_devclosewriteslots(ctx_), 0);
  ASSERT_EQ(CM_devsetxon(ctx_, 1), 0);
}

namespace {
// The modem lets the output go (XON) at this platform time, seen by the
// waits' abort polls.
HULINFO g_release_ctx = 0;
DWORD g_release_at = 0;
void release_hook(SHORT) {
  if (g_release_ctx && GetTickCount() >= g_release_at) {
    CM_devsetxon(g_release_ctx, 1);
    g_release_ctx = 0;
  }
}
}  // namespace

// A write that flow control holds longer than a few seconds is no failure:
// a voice play paced by XOFF waits while the modem's buffer plays out. The
// plain write and a ring write that waits for its slot's earlier write both
// go on once the modem lets go, 8 s later, and every byte arrives in order.
TEST_F(Port, WriteHeldSecondsByFlowControlGoesOnWhenLetGo) {
  Open();
  struct Row {
    const char* name;
    std::function<ULERROR()> write;
    std::string arrives;
  };
  std::string ring;
  for (int i = 0; i < 9; ++i) ring += "slot" + std::to_string(i) + ";";
  const Row rows[] = {
      {"plain", [&] { return CM_devwrite(ctx_, "ATH\r", 4); }, "ATH\r"},
      {"ring",
       [&] {
         // Nine writes through the ring of eight: the ninth waits for the first.
         for (int i = 0; i < 9; ++i) {
           const std::string w = "slot" + std::to_string(i) + ";";
           if (ULERROR rc = CM_devwritequeued(ctx_, w.data(), static_cast<SHORT>(w.size()))) return rc;
         }
         return ULERROR{0};
       },
       ring},
  };
  ASSERT_EQ(CM_devopenwriteslots(ctx_), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    modem_.clear();
    ASSERT_EQ(CM_devsetxon(ctx_, 0), 0);
    g_release_ctx = ctx_;
    g_release_at = GetTickCount() + 8000;
    OM_setpollhook(&release_hook);
    DWORD t = Elapsed([&] { EXPECT_EQ(r.write(), 0); });
    OM_setpollhook(nullptr);
    EXPECT_GE(t, 8000u);
    EXPECT_LT(t, 30000u);
    EXPECT_TRUE(modem_.saw(r.arrives)) << modem_.raw();
  }
  EXPECT_EQ(CM_devclosewriteslots(ctx_), 0);
  EXPECT_EQ(Trace().find("timeout in write to buffer"), std::string::npos);
}

namespace {
// The modem goes away (its pty closed) at this platform time, seen by the
// waits' abort polls.
cmtest::FakeModem* g_unplug_modem = nullptr;
DWORD g_unplug_at = 0;
void unplug_hook(SHORT) {
  if (g_unplug_modem && GetTickCount() >= g_unplug_at) {
    g_unplug_modem->unplug();
    g_unplug_modem = nullptr;
  }
}
}  // namespace

// A modem that goes away while it holds a write: the wait ends at once with
// the lost port, not after the stall limit.
TEST_F(Port, HeldWriteEndsAtOnceWhenTheModemGoesAway) {
  Open();
  ASSERT_EQ(CM_devsetxon(ctx_, 0), 0);
  g_unplug_modem = &modem_;
  g_unplug_at = GetTickCount() + 2000;
  OM_setpollhook(&unplug_hook);
  DWORD t = Elapsed([&] { EXPECT_EQ(CM_devwrite(ctx_, "ATH\r", 4), CMERR_CLOSED); });
  OM_setpollhook(nullptr);
  EXPECT_GE(t, 2000u);
  EXPECT_LT(t, 5000u);
  EXPECT_NE(Trace().find("port lost"), std::string::npos);
}

TEST_F(Port, QueuedWritesRefuseMoreThanASlot) {
  Open();
  std::string big(CM_SLOTSIZE + 1, 'p');
  EXPECT_EQ(CM_devwritequeued(ctx_, big.data(), static_cast<SHORT>(big.size())), ULERR_OPTION);
  ASSERT_EQ(CM_devopenwriteslots(ctx_), 0);
  EXPECT_EQ(CM_devwritequeued(ctx_, "page", 4), 0);
  EXPECT_EQ(CM_devclosewriteslots(ctx_), 0);
  EXPECT_TRUE(modem_.saw("page"));
}

// Mend: the reset keeps answering 0 as its callers expect, but the failure
// is in the trace as an error line.
TEST_F(Port, ResetModemReopensAndTracesAFailure) {
  Open();
  modem_.mute(true);
  EXPECT_EQ(CM_devresetmodem(ctx_), 0);
  EXPECT_EQ(CM_devisopen(ctx_), 0);
  std::string trace = Trace();
  EXPECT_NE(trace.find("CM_devresetmodem devclose"), std::string::npos);
  EXPECT_NE(trace.find("CM_devresetmodem fail"), std::string::npos);
  EXPECT_NE(trace.find("Error in CM_devresetmodem = 8120"), std::string::npos);
  modem_.mute(false);
  EXPECT_EQ(CM_devresetmodem(ctx_), 0);
  EXPECT_NE(Trace().find("CM_devresetmodem ok"), std::string::npos);
}

TEST_F(Port, BusyWaitAndDrainLetTheClockRun) {
  Open();
  DWORD t = Elapsed([&] { CM_busywait(ctx_, 50); });
  EXPECT_GE(t, 50u);
  modem_.send("abc");
  // The bytes have passed the tty layer.
  ASSERT_TRUE(kovtest::wait_until([&] {
    SHORT q = 0;
    CM_devgetrxcount(ctx_, &q);
    return q >= 3;
  }));
  SHORT n = 0;
  DWORD waited = Elapsed([&] {
    kovtest::wait_until(
        [&] {
          EXPECT_EQ(CM_drainread(ctx_, &n), 0);
          return n != 0;
        },
        500, 5);
  });
  EXPECT_EQ(n, 3);
  EXPECT_LT(waited, 1000u);
}

// On the real clock a wait for the modem sleeps until it sends: a reply
// waited for in vain costs a few wake-ups, not one a millisecond, and the
// reply that comes ends the wait.
TEST_F(Port, WaitsForTheModemSleepOnTheRealClock) {
  kovplat::clock_use_real();
  Open();
  modem_.mute(true);
  ASSERT_EQ(CM_devpurge(ctx_), 0);
  SHORT found = 1;
  const long before = kovtest::voluntary_switches();
  EXPECT_EQ(CM_match(ctx_, "RING", 1, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_LE(kovtest::voluntary_switches() - before, 20);
  modem_.send("RING\r\n");
  EXPECT_EQ(CM_match(ctx_, "RING", 30, &found), 0);
  EXPECT_EQ(found, 1);
}

}  // namespace

// The phone window on the simulated voice line (family 3), driven through
// the forms runtime in process: setup on the first run, the init string, the
// dial prefixes, touch-tones the far end hears, the sliders, hold, mute,
// flash, hang-up, caller ID, answering and power off; and the bad cases: no
// such port, a port another process holds, replies in pieces, garbage, a
// modem that never answers, a number too long for the display.
#include "brisalto.h"

#include "e2e_support.h"
#include "kovtestfix.h"

#include "base/clock.h"

#include <sys/file.h>

#include <gtest/gtest.h>

namespace {

using brisalto::Program;

class Phone : public ::testing::Test {
 protected:
  void SetUp() override {
    kovplat::clock_use_real();
    sim_ = std::make_unique<e2e::SimLine>(4, "family3");
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    root_.write("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() +
                                    ".ctl\nCOM2=" + root_.host("no-such-port") +
                                    "\nCOM3=" + root_.host("no-such-port") + "\n");
    kovplat::ui_clear_prompts();
  }
  void TearDown() override {
    program_.reset();
    sim_.reset();
  }

  // Settings of a phone that was set up before (COM1, init with caller ID).
  void StoreSetup(const std::string& autoOn = "False") {
    Save("Port", "1");
    Save("IntString", "AT#CLS=8#VLS=6");
    Save("AutoOn", autoOn);
    Save("CallerID", "True");
    Save("CallerIDString", "#CID=1");
  }
  static void Save(const std::string& key, const std::string& value) {
    forms::SaveSetting("Vostra", "Modem", key, value);
  }
  static std::string Get(const std::string& key) { return forms::GetSetting("Vostra", "Modem", key, "<none>"); }

  Program& Start() {
    program_ = std::make_unique<Program>();
    program_->Start();
    return *program_;
  }
  brisalto::frmPhone& phone() { return program_->phone; }

  // Lets the window's messages run until done() or the time runs out (real time).
  static bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return kovtest::wait_until(
        [&] {
          forms::DoEvents();
          return done();
        },
        ms, 10);
  }
  std::string Request(const std::string& r, int ms = 5000) { return sim_->ctl().request(r, ms); }
  std::string Status(const std::string& key) { return modemsim::ControlClient::field(Request("STATUS"), key); }
  bool SimSays(const std::string& key, const std::string& value, int ms = 10000) {
    return PumpUntil([&] { return Status(key) == value; }, ms);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& p : kovplat::ui_prompts())
      if (p.kind == kovplat::UiPrompt::MessageBox) out.push_back(p.text);
    return out;
  }
  // The phone on the line, its init string answered.
  void PowerOn() {
    StoreSetup();
    Start();
    ASSERT_TRUE(PumpUntil([&] { return phone().Connected; })) << sim_->log();  // the speaker line's VCON
    ASSERT_TRUE(phone().ModemReady);
    // The phone window up, the splash window is gone, not left behind it.
    EXPECT_TRUE(phone().Visible());
    EXPECT_FALSE(program_->splash.IsLoaded());
  }
  // Runs an action and lets the modem's reply come in (the program, as the
  // user, does not wait for replies; a command typed while the modem is busy
  // is not taken).
  void AndReply(const std::function<void()>& action) {
    PumpUntil([] { return false; }, 300);  // replies of earlier commands come in first
    phone().LastInput.clear();
    action();
    ASSERT_TRUE(PumpUntil([&] { return phone().LastInput.find("OK") != std::string::npos; })) << Request("STATUS");
  }
  void Dial(const std::string& number) {
    phone().txtNumberOut.SetText(number);
    phone().Connected = false;  // the speaker line's VCON of the init string
    phone().cmdSend.Press();
    ASSERT_TRUE(SimSays("state", "call")) << Request("STATUS");
    ASSERT_TRUE(PumpUntil([&] { return phone().Connected; }));
  }

  kovtest::TempRoot root_;
  std::unique_ptr<e2e::SimLine> sim_;
  std::unique_ptr<Program> program_;
};

TEST_F(Phone, FirstRunOffersSetupAndExitStoresThePort) {
  Start();
  ASSERT_TRUE(program_->setup.IsLoaded());
  EXPECT_TRUE(program_->setup.Visible());
  EXPECT_FALSE(phone().Visible());
  EXPECT_EQ(program_->setup.txtModem.Text(), "AT#CLS=8#VLS=6");
  EXPECT_EQ(program_->setup.txtCallerIDstring.Text(), "#CID=1");
  EXPECT_TRUE(program_->setup.optPort(0).Value());
  program_->setup.optPort(2).Press();
  program_->setup.chkCallerID.Press();
  program_->setup.cmdExit.Press();
  EXPECT_EQ(Get("Port"), "3");
  EXPECT_EQ(Get("IntString"), "AT#CLS=8#VLS=6");
  EXPECT_EQ(Get("CallerID"), "True");
  EXPECT_EQ(Get("CallerIDString"), "#CID=1");
  EXPECT_EQ(Get("AutoOn"), "False");
  EXPECT_FALSE(program_->setup.IsLoaded());
  EXPECT_TRUE(phone().Visible());
}

TEST_F(Phone, CancelInSetupStoresNothing) {
  StoreSetup();
  const std::string before = root_.read("registry-user.ini");
  Start();
  phone().modem_setup->Click();
  ASSERT_TRUE(program_->setup.Visible());
  program_->setup.optPort(3).Press();
  program_->setup.chkAuto.Press();
  program_->setup.txtModem.SetText("ATZ");
  program_->setup.cmdCancel.Press();
  EXPECT_EQ(root_.read("registry-user.ini"), before);
  EXPECT_FALSE(program_->setup.IsLoaded());
}

// The first run's setup closed by its close box is its Cancel: the phone
// window shows and the splash window, which waited beside the setup window,
// goes; closing the phone then leaves nothing of the program.
TEST_F(Phone, SetupClosedByItsBoxShowsThePhoneAndThePhoneTakesTheSplash) {
  Start();
  ASSERT_TRUE(program_->setup.Visible());
  ASSERT_TRUE(program_->splash.Visible());
  SendMessageA(program_->setup.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(program_->setup.IsLoaded());
  EXPECT_TRUE(phone().Visible());
  EXPECT_FALSE(program_->splash.IsLoaded());
  SendMessageA(phone().Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(phone().IsLoaded());
  EXPECT_FALSE(program_->splash.IsLoaded());
  EXPECT_EQ(forms::Form::LoadedCount(), 0);
  // The last form gone, the program's loop ends (the quit is taken here, so
  // that the next case's loop runs).
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Phone, PowerOnSendsTheInitStringWithCallerId) {
  PowerOn();
  EXPECT_EQ(Status("class"), "8");
  EXPECT_EQ(Status("vls"), "6");
  EXPECT_TRUE(phone().picPower(1).Visible());
  EXPECT_FALSE(phone().picPower(0).Visible());
  // Caller ID was switched on by the init string: a ring brings the number.
  Request("RING 5551234 ANNA");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblNumber.Text() == "555-1234"; })) << phone().LastInput;
  EXPECT_EQ(phone().lblName.Text(), "ANNA");
}

TEST_F(Phone, DialPrefixesFollowDisCidAndDisCw) {
  PowerOn();
  struct Case {
    const char *cid, *cw, *dialled;
  } const cases[] = {{"False", "False", "5551234"},
                     {"True", "False", "*675551234"},
                     {"False", "True", "*705551234"},
                     {"True", "True", "*67*705551234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialled);
    Save("DisCID", c.cid);
    Save("DisCW", c.cw);
    phone().modem_int();  // reads the settings again
    Dial("5551234");
    EXPECT_EQ(Status("dialled"), c.dialled);
    EXPECT_EQ(Get("LastDialed"), "5551234");
    EXPECT_EQ(phone().pnlStatus.Caption(), "In Use");
    EXPECT_TRUE(phone().picHook(1).Visible());
    EXPECT_TRUE(SimSays("spk", ",5,,")) << Request("STATUS");
    phone().cmdEnd.Press();
    EXPECT_TRUE(SimSays("hook", "on"));
    EXPECT_TRUE(phone().picHook(0).Visible());
    EXPECT_FALSE(phone().InCall);
    EXPECT_EQ(phone().pnlStatus.Caption(), "");
  }
}

TEST_F(Phone, CallButtonsReachTheLine) {
  PowerOn();
  Dial("5551234");
  // Keypad index 10 is "0": shown, and heard as a touch-tone by the far end.
  AndReply([&] { phone().cmdNumber(10).Press(); });
  EXPECT_EQ(phone().txtNumberOut.Text(), "55512340");
  EXPECT_TRUE(PumpUntil([&] { return Status("heard").find('0') != std::string::npos; })) << Request("STATUS");

  // The speaker slider moved by the keyboard from 5 to 3.
  phone().Slider1.SetFocus();
  for (int i = 0; i < 2; ++i) SendMessageA(phone().Slider1.Handle(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(SimSays("spk", ",3,,")) << Request("STATUS");
  EXPECT_EQ(Get("Speaker"), "3");

  phone().cmdHold.Press();
  EXPECT_TRUE(SimSays("spk", "0,16,,"));
  EXPECT_EQ(phone().pnlStatus.Caption(), "HOLD");
  phone().cmdHold.Press();
  EXPECT_TRUE(SimSays("spk", "1,3,0"));
  EXPECT_EQ(phone().pnlStatus.Caption(), "In Use");

  phone().cmdMute.Press();
  EXPECT_TRUE(SimSays("spk", "0,,,"));
  EXPECT_EQ(phone().pnlStatus.Caption(), "MUTE");
  phone().cmdMute.Press();
  EXPECT_TRUE(SimSays("spk", "1,,,"));

  Request("EVENTS");
  AndReply([&] { phone().cmdFlash.Press(); });
  EXPECT_NE(Request("EVENTS").find("flash"), std::string::npos);

  phone().Slider2.SetFocus();
  SendMessageA(phone().Slider2.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(SimSays("spk", ",,1")) << Request("STATUS") << " " << phone().LastInput;

  phone().cmdEnd.Press();
  EXPECT_TRUE(SimSays("hook", "on"));
  EXPECT_FALSE(phone().Connected);
  EXPECT_EQ(phone().pnlStatus.Caption(), "");  // not the "MUTE" or "In Use" of the call
}

TEST_F(Phone, IncomingCallShowsCallerIdAndSendAnswers) {
  PowerOn();
  Request("RING P");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblNumber.Text() == "Private"; })) << phone().LastInput;
  Request("HANGUP");
  Request("RING O");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblNumber.Text() == "Out of Area"; }));
  EXPECT_NE(phone().lblNumber.ForeColor(), RGB(0, 0, 0));
  Request("HANGUP");
  Request("RING 6175551234 BERT");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblNumber.Text() == "617 555-1234"; }));
  EXPECT_EQ(phone().lblName.Text(), "BERT");
  ASSERT_TRUE(phone().Incoming);
  ASSERT_EQ(phone().txtNumberOut.Text(), "");
  phone().Connected = false;  // the speaker line's VCON of the init string
  phone().cmdSend.Press();
  EXPECT_TRUE(SimSays("state", "call")) << Request("STATUS");
  EXPECT_TRUE(PumpUntil([&] { return phone().Connected; }));
  EXPECT_TRUE(phone().picHook(1).Visible());
  phone().cmdEnd.Press();
  EXPECT_TRUE(SimSays("hook", "on"));
}

TEST_F(Phone, AutoAnswerTakesTheCallOnCallerId) {
  Save("AutoAns", "True");
  PowerOn();
  Request("RING 5550000 CARLA");
  EXPECT_TRUE(SimSays("state", "call")) << Request("STATUS");
  EXPECT_TRUE(phone().InCall);
}

TEST_F(Phone, PowerOffHangsUpResetsAndClosesThePort) {
  PowerOn();
  Dial("5551234");
  phone().cmdOnOff.Press();
  EXPECT_TRUE(SimSays("hook", "on"));
  EXPECT_TRUE(SimSays("class", "0"));  // ATZ
  EXPECT_FALSE(phone().comModem.PortOpen());
  EXPECT_FALSE(phone().ModemReady);
  EXPECT_TRUE(phone().picPower(0).Visible());
  EXPECT_EQ(phone().txtNumberOut.Text(), "");
  // A closed port: commands are refused quietly (8018), nothing is stored.
  phone().Slider1.SetFocus();
  SendMessageA(phone().Slider1.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(Get("Speaker"), "<none>");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Phone, MissingPortGivesError8002) {
  StoreSetup("True");
  Save("Port", "2");
  Start();
  std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "8002\rInvalid port number");
  EXPECT_FALSE(phone().ModemReady);
  EXPECT_EQ(Get("AutoOn"), "True");
}

TEST_F(Phone, PortHeldByAnotherProcessGivesError8005AndStopsAutoOn) {
  StoreSetup("True");
  kovtest::Gate held, release;
  kovtest::Child holder([&] {
    int fd = ::open(sim_->link().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    held.signal();
    release.wait(60000);
    return 0;
  });
  ASSERT_TRUE(held.wait());
  Start();
  release.signal();
  std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "8005\rPort already open");
  EXPECT_EQ(Get("AutoOn"), "False");
  EXPECT_FALSE(phone().ModemReady);
  EXPECT_TRUE(phone().picPower(0).Visible());
  EXPECT_EQ(holder.wait(), 0);
}

TEST_F(Phone, RepliesInPiecesStillGiveVconAndTheCaller) {
  Request("REPLIES 3 30");
  PowerOn();
  Request("RING 5551234 DORA");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblName.Text() == "DORA"; }, 20000)) << phone().LastInput;
  EXPECT_EQ(phone().lblNumber.Text(), "555-1234");
  Request("HANGUP");
  Dial("5550001");
  EXPECT_TRUE(phone().Connected);
}

TEST_F(Phone, GarbageIsOnlyShown) {
  PowerOn();
  phone().Connected = false;
  Request("GARBAGE \\x01\\x02#*junk NMBR\\r\\n");
  EXPECT_TRUE(PumpUntil([&] { return phone().lblModem.Text().find("junk") != std::string::npos; }));
  EXPECT_FALSE(phone().Connected);
  EXPECT_FALSE(phone().InCall);
  EXPECT_EQ(phone().lblNumber.Text(), "");
}

TEST_F(Phone, SilentModemNeverHangsTheWindow) {
  PowerOn();
  Request("REFUSE DT5551234 silent");
  // The user gives up while the dial command waits for a reply.
  phone().txtNumberOut.SetText("5551234");
  static brisalto::frmPhone* waiting;
  waiting = &phone();
  UINT_PTR t = SetTimer(0, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (waiting && waiting->InCall) {
      brisalto::frmPhone* phone = waiting;
      waiting = nullptr;
      phone->cmdEnd.Press();
    }
  });
  const ULONGLONG start = GetTickCount64();
  phone().cmdSend.Press();
  KillTimer(0, t);
  EXPECT_LT(GetTickCount64() - start, 10000u);
  EXPECT_FALSE(phone().InCall);
}

// End pressed while the modem dials: the modem ends the dial (NO CARRIER) and
// is back on hook, the window shows that answer and on-hook, and the dial's
// own wait sends nothing more (no speaker setting after the call). End comes
// from a timer while the dial's wait lets messages run, and (as a click
// handled there) while the receive event of the dial's echo runs, which does
// not run again inside itself.
brisalto::frmPhone* g_dialling = nullptr;  // the phone whose End is still to be pressed

void PressEndOnceDialling() {
  if (g_dialling && g_dialling->InCall) {
    brisalto::frmPhone* phone = g_dialling;
    g_dialling = nullptr;
    phone->cmdEnd.Press();
  }
}

TEST_F(Phone, EndWhileDiallingHangsUpAndShowsTheAnswer) {
  PowerOn();
  for (const bool in_event : {false, true}) {
    SCOPED_TRACE(in_event ? "in the receive event" : "from a timer");
    ASSERT_TRUE(SimSays("hook", "on"));
    const std::string spk = Status("spk");
    // Pauses in the number keep the modem dialling for seconds of line time.
    phone().txtNumberOut.SetText("555,,,,1234");
    g_dialling = &phone();
    const std::function<void()> receive = phone().comModem.OnComm;
    UINT_PTR t = 0;
    if (in_event)
      phone().comModem.OnComm = [&] {
        PressEndOnceDialling();
        receive();
      };
    else
      t = SetTimer(0, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { PressEndOnceDialling(); });
    Request("EVENTS");
    phone().cmdSend.Press();
    if (t) KillTimer(0, t);
    phone().comModem.OnComm = receive;
    ASSERT_EQ(g_dialling, nullptr) << "End was not pressed during the dial";
    EXPECT_FALSE(phone().InCall);
    EXPECT_TRUE(phone().picHook(0).Visible());
    EXPECT_FALSE(phone().picHook(1).Visible());
    EXPECT_EQ(phone().lblModem.Text(), "NO CARRIER");
    EXPECT_EQ(Status("hook"), "on") << Request("STATUS");
    const std::string events = Request("EVENTS");
    EXPECT_NE(events.find("dial aborted"), std::string::npos) << events;
    // Past the time the far end would have answered: still on hook, no call.
    PumpUntil([] { return false; }, 4000);
    EXPECT_EQ(Status("state"), "idle") << Request("STATUS");
    EXPECT_EQ(Status("hook"), "on");
    EXPECT_FALSE(phone().Connected);
    EXPECT_EQ(Status("spk"), spk);  // no AT#SPK after End
  }
}

// End pressed in the short wait between Send's first command and the dial
// (from a timer the wait's message loop runs): the call is over before it
// began, and Send, going on after the wait, dials nothing.
brisalto::frmPhone* g_waiting = nullptr;  // the phone whose End is still to be pressed

TEST_F(Phone, EndBeforeTheDialStopsIt) {
  PowerOn();
  for (const UINT ms : {1u, 100u, 300u}) {
    SCOPED_TRACE(ms);
    ASSERT_TRUE(SimSays("hook", "on"));
    phone().txtNumberOut.SetText("5550105");
    g_waiting = &phone();
    const UINT_PTR t = SetTimer(0, 0, ms, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(0, id);
      if (brisalto::frmPhone* phone = g_waiting) {
        g_waiting = nullptr;
        phone->cmdEnd.Press();
      }
    });
    Request("EVENTS");
    phone().cmdSend.Press();
    KillTimer(0, t);
    ASSERT_EQ(g_waiting, nullptr) << "End was not pressed during Send";
    EXPECT_FALSE(phone().InCall);
    EXPECT_TRUE(phone().picHook(0).Visible());
    EXPECT_NE(phone().pnlStatus.Caption(), "In Use");
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(Status("state"), "idle") << Request("STATUS");
    EXPECT_EQ(Status("hook"), "on");
    const std::string events = Request("EVENTS");
    EXPECT_EQ(events.find("dial"), std::string::npos) << events;
  }
}

TEST_F(Phone, LongNumberKeepsItsFirst14Characters) {
  PowerOn();
  // Typed: the characters go through the dial pad.
  phone().txtNumberOut.SetFocus();
  for (char c : std::string("12345678901234567890")) PostMessageA(phone().txtNumberOut.Handle(), WM_CHAR, c, 0);
  PumpUntil([&] { return false; }, 300);
  EXPECT_EQ(phone().txtNumberOut.Text(), "12345678901234");
  // Pasted.
  phone().cmdClear.Press();
  if (OpenClipboard(0)) {
    EmptyClipboard();
    const char text[] = "98765432109876543210";
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(mem), text, sizeof text);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
    CloseClipboard();
  }
  SendMessageA(phone().txtNumberOut.Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(phone().txtNumberOut.Text(), "98765432109876");
}

TEST_F(Phone, KeysDriveTheDialPad) {
  PowerOn();
  ::SetFocus(phone().Handle());
  for (char c : std::string("5*#0/")) PostMessageA(phone().Handle(), WM_CHAR, c, 0);
  PostMessageA(phone().Handle(), WM_CHAR, '+', 0);
  PumpUntil([&] { return false; }, 300);
  EXPECT_EQ(phone().txtNumberOut.Text(), "5*#0");
  EXPECT_EQ(phone().Slider1.Value(), 6);
  EXPECT_EQ(Get("Speaker"), "6");
}

}  // namespace

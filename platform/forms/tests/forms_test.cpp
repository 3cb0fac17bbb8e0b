// The forms runtime: events of controls and control arrays, load and unload
// and load again, key preview, the slider on the trackbar (user moves give
// events, moves in code do not), and the serial control's errors.
#include "forms.h"

#include "kovtestfix.h"

#include <gtest/gtest.h>

namespace {

class TestForm : public forms::Form {
 public:
  TestForm()
      : cmd(this, 4, 4, 60, 22, "Go"),
        frame(this, 4, 30, 200, 80, "Frame"),
        text(this, 4, 120, 100, 20),
        slider(this, 4, 150, 120, 24, 0, 10) {
    // The three buttons are children of the frame, not of the form, so they form one group; their
    // tops are 16, 36 and 56.
    for (int i = 0; i < 3; ++i) opt.Add(&frame, 8, 16 + i * 20, 80, 18, "Opt " + std::to_string(i));
    // The index is captured by value, so each handler logs its own number after the loop has
    // ended.
    for (int i = 0; i < 3; ++i) opt(i).Click = [this, i] { clicked.push_back(i); };
    cmd.Click = [this] { ++presses; };
    text.Change = [this] { ++changes; };
    slider.Change = [this] { ++slider_changes; };
    KeyPreview = true;
  }
  forms::CommandButton cmd;
  forms::Frame frame;
  forms::ControlArray<forms::OptionButton> opt;
  forms::TextBox text;
  forms::Slider slider;
  std::vector<int> clicked;
  int presses = 0, changes = 0, slider_changes = 0, loads = 0, unloads = 0;
  std::string keys;

 protected:
  void Form_Load() override { ++loads; }
  void Form_Unload() override { ++unloads; }
  void Form_KeyPress(int& k) override {
    keys += static_cast<char>(k);
    // Setting the key to 0 takes it away from the control; it is already in keys by then.
    if (k == 'x') k = 0;
  }
};

TEST(Forms, EventsReachTheirProceduresWithTheIndex) {
  TestForm f;
  f.Show();
  EXPECT_EQ(f.loads, 1);
  f.cmd.Press();
  f.opt(2).Press();
  // Choosing a button in code runs its Click too, so the log gets 0 after the 2 of the press, and
  // button 2 loses its check.
  f.opt(0).SetValue(true);
  EXPECT_EQ(f.presses, 1);
  EXPECT_EQ(f.clicked, (std::vector<int>{2, 0}));
  EXPECT_FALSE(f.opt(2).Value());
  // The whole text is set in one step and counts as one change, not three.
  f.text.SetText("abc");
  EXPECT_EQ(f.changes, 1);
  f.Unload();
  EXPECT_EQ(f.unloads, 1);
  EXPECT_FALSE(f.IsLoaded());
  // Loaded again: the controls have new windows and still answer.
  f.Show();
  EXPECT_EQ(f.loads, 2);
  f.cmd.Press();
  EXPECT_EQ(f.presses, 2);
  EXPECT_TRUE(IsWindow(f.cmd.Handle()));
  f.Unload();
}

TEST(Forms, KeyPreviewSeesKeysFirstAndMayTakeThem) {
  TestForm f;
  f.Show();
  SetFocus(f.text.Handle());
  // The keys are posted, so they wait in the queue until DoEvents takes them out.
  for (char c : std::string("axb")) PostMessageA(f.text.Handle(), WM_CHAR, static_cast<WPARAM>(c), 0);
  forms::DoEvents();
  EXPECT_EQ(f.keys, "axb");
  // The form saw all three keys, but the x was set to 0 in Form_KeyPress and did not reach the
  // text box.
  EXPECT_EQ(f.text.Text(), "ab");
  f.Unload();
}

// The menus are the kit's menu bar: a command reaches its item's Click, also
// after the form was unloaded and loaded again.
TEST(Forms, MenusAreTheKitsMenuBar) {
  TestForm f;
  forms::MenuItem& setup = f.AddMenu("&Setup");
  forms::MenuItem& modem = setup.Add("&Modem Setup...");
  setup.Add("-");
  forms::MenuItem& about = f.AddMenu("&Help").Add("&About...");
  std::vector<std::string> log;
  modem.Click = [&] { log.push_back("modem"); };
  about.Click = [&] { log.push_back("about"); };
  // The second round uses the same items with a new window, so ids and Click handlers must outlive
  // the unload.
  for (int round = 0; round < 2; ++round) {
    f.Show();
    HMENU bar = GetMenu(f.Handle());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar, f.Menu()->Handle());
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    char text[64] = "";
    GetMenuStringA(GetSubMenu(bar, 0), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Modem Setup...");
    // The separator counts as an item beside Modem Setup.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 2);
    // A menu choice arrives as WM_COMMAND with the item's id and a zero lParam; sending it
    // directly needs no open menu.
    SendMessageA(f.Handle(), WM_COMMAND, modem.Id(), 0);
    SendMessageA(f.Handle(), WM_COMMAND, about.Id(), 0);
    f.Unload();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"modem", "about", "modem", "about"}));
}

TEST(Forms, SliderEventsComeFromTheUserOnly) {
  TestForm f;
  f.Show();
  f.slider.SetValue(4);
  EXPECT_EQ(f.slider.Value(), 4);
  EXPECT_EQ(f.slider_changes, 0);
  HWND h = f.slider.Handle();
  SendMessageA(h, WM_KEYDOWN, VK_RIGHT, 0);
  // The right arrow moves by SmallChange, from 4 to 5.
  EXPECT_EQ(f.slider.Value(), 5);
  SendMessageA(h, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(f.slider.Value(), 10);
  // One Change for 4 to 5 and one for 5 to 10.
  EXPECT_EQ(f.slider_changes, 2);
  SendMessageA(h, WM_KEYDOWN, VK_END, 0);  // no move, no change
  EXPECT_EQ(f.slider_changes, 2);
  // A click left of the thumb pages toward it; the range holds.
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, 12));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELONG(2, 12));
  // The page is LargeChange, 5, so the thumb goes from 10 to 5.
  EXPECT_EQ(f.slider.Value(), 5);
  f.slider.SetValue(99);
  // SetValue limits 99 to the maximum of 10.
  EXPECT_EQ(f.slider.Value(), 10);
  f.Unload();
}

TEST(Forms, SerialControlErrors) {
  kovtest::TempRoot root;
  // COM2 is mapped to a path where nothing exists, so opening it fails as a missing port and not
  // as one in use.
  root.write("platform.ini", "[COMM]\nCOM2=" + root.host("missing") + "\n");
  forms::MSComm comm;
  // Returns the number of the error thrown by the call, or 0 when nothing was thrown.
  auto number = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const forms::Error& e) {
      return e.Number;
    }
    return 0;
  };
  // 0 and 17 are the nearest values outside the accepted 1 to 16.
  EXPECT_EQ(number([&] { comm.SetCommPort(0); }), 8002);
  EXPECT_EQ(number([&] { comm.SetCommPort(17); }), 8002);
  EXPECT_EQ(number([&] { comm.Output("AT\r"); }), 8018);
  EXPECT_EQ(number([&] { comm.Input(); }), 8018);
  comm.SetCommPort(2);
  EXPECT_EQ(number([&] { comm.SetPortOpen(true); }), 8002);
  // The failed open must leave the control closed, so that another port can be chosen.
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(forms::MSComm::ErrorText(8005), "Port already open");
}

}  // namespace

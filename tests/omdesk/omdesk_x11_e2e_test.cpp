// OMDESK shown on a real X server (Xvfb, no window manager): the program on
// the simulated line opens its phone panel at the first show; the main
// window brought back shows its menu bar (checked by area in screenshots),
// the Fax menu opens under a mouse click, and its Exit, chosen by its key,
// ends the program with 0. A click on the panel's Exit ends it too. The push
// buttons of Send Fax and the fax queue show their captions whole inside
// them. The last test runs under a window manager in miniature.
#include "omdesk_process.h"

#include "kovxvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <vector>

// Xlib last: its macros would break the headers above.
#include "kovwm.h"

namespace {

using namespace omtest;

// What a shell command printed (its first line), empty when it failed.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) return "";
  return out;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The X window's place on the screen (xdotool's shell form).
bool Geometry(const std::string& window, Rect* r) {
  std::string g = Capture("xdotool getwindowgeometry --shell " + window);
  auto value = [&](const char* key) {
    size_t at = g.find(key);
    return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(key));
  };
  *r = Rect{value("X="), value("Y="), value("WIDTH="), value("HEIGHT=")};
  return r->w > 0 && r->h > 0;
}

// The visible windows a search finds, with their places.
struct Shown {
  std::string id;
  Rect r;
};

std::vector<Shown> Visible(const std::string& search) {
  std::vector<Shown> out;
  std::string ids = Capture(search);
  size_t at = 0;
  while (at < ids.size()) {
    size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    Shown w{ids.substr(at, end - at), {}};
    if (!w.id.empty() && Geometry(w.id, &w.r)) out.push_back(w);
    at = end + 1;
  }
  return out;
}

// Shares of light-grey and dark pixels of an area of the screen.
struct Area {
  double grey = 0, dark = 0;
};

Area Measure(const kovtest::Ppm& shot, int x0, int y0, int x1, int y1) {
  long grey = 0, dark = 0, all = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, shot.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, shot.w); ++x) {
      const unsigned char* p = &shot.rgb[(static_cast<size_t>(y) * static_cast<size_t>(shot.w) + static_cast<size_t>(x)) * 3];
      grey += p[0] == 192 && p[1] == 192 && p[2] == 192;
      dark += p[0] < 64 && p[1] < 64 && p[2] < 64;
      ++all;
    }
  return all ? Area{double(grey) / double(all), double(dark) / double(all)} : Area{};
}

// The share of pixels of an area that differ between two screenshots.
double Changed(const kovtest::Ppm& a, const kovtest::Ppm& b, int x0, int y0, int x1, int y1) {
  long diff = 0, all = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, a.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, a.w); ++x) {
      size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)) * 3;
      diff += std::memcmp(&a.rgb[at], &b.rgb[at], 3) != 0;
      ++all;
    }
  return all ? double(diff) / double(all) : 0;
}

// The share of pixels that differ between an area of one screenshot and an
// area of the same size (at r's place) in another.
double Differs(const kovtest::Ppm& a, const Rect& ra, const kovtest::Ppm& b, const Rect& rb) {
  long diff = 0, all = 0;
  for (int y = 0; y < ra.h; ++y)
    for (int x = 0; x < ra.w; ++x) {
      const int ax = ra.x + x, ay = ra.y + y, bx = rb.x + x, by = rb.y + y;
      if (ax < 0 || ay < 0 || bx < 0 || by < 0 || ax >= a.w || ay >= a.h || bx >= b.w || by >= b.h) continue;
      const size_t i = (static_cast<size_t>(ay) * static_cast<size_t>(a.w) + static_cast<size_t>(ax)) * 3;
      const size_t j = (static_cast<size_t>(by) * static_cast<size_t>(b.w) + static_cast<size_t>(bx)) * 3;
      diff += std::memcmp(&a.rgb[i], &b.rgb[j], 3) != 0;
      ++all;
    }
  return all ? double(diff) / double(all) : 1;
}

// The share of an area that its most common colour covers, where that
// colour is not a grey (a button's face, not the panel's picture).
double FaceShare(const kovtest::Ppm& shot, const Rect& r) {
  std::map<unsigned long, long> count;
  long all = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, shot.h); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, shot.w); ++x) {
      const unsigned char* p = &shot.rgb[(static_cast<size_t>(y) * static_cast<size_t>(shot.w) + static_cast<size_t>(x)) * 3];
      ++all;
      if (p[0] == p[1] && p[1] == p[2]) continue;
      ++count[(static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2]];
    }
  long most = 0;
  for (const auto& [colour, n] : count) most = std::max(most, n);
  return all ? double(most) / double(all) : 0;
}

// The phone panel's SendFax button on the screen (dialog units 15, 154,
// 33 x 33 of the panel's client area).
Rect SendFaxButton(const Rect& panel) {
  const LONG base = GetDialogBaseUnits();
  const int ux = LOWORD(base), uy = HIWORD(base), f = GetSystemMetrics(SM_CXDLGFRAME);
  return Rect{panel.x + f + 15 * ux / 4, panel.y + f + GetSystemMetrics(SM_CYCAPTION) + 154 * uy / 8, 33 * ux / 4,
              33 * uy / 8};
}

bool Screenshot(const std::string& display, const fs::path& file, kovtest::Ppm* shot) {
  std::string cmd = "xwd -root -silent -display " + display + " | xwdtopnm > '" + file.string() + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && kovtest::read_ppm(file.string(), shot);
}

class OmdeskOnX : public OmdeskProcess {
 protected:
  kovtest::Xvfb xvfb;
  void SetUp() override {
    if (std::system("command -v xdotool >/dev/null && command -v xwdtopnm >/dev/null") != 0 || !xvfb.start())
      GTEST_SKIP() << "Xvfb, xdotool or netpbm missing";
    OmdeskProcess::SetUp();
    // The program draws on the X server: not headless.
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("KOV_HEADLESS");
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    setenv("KOV_HEADLESS", "1", 1);
    if (!IsSkipped()) OmdeskProcess::TearDown();
  }
  // xdotool, bounded: a window that never shows fails the step.
  // Keeps a screenshot where OMDESK_X11_SHOTS names a folder.
  void Keep(const fs::path& shot) {
    if (const char* keep = std::getenv("OMDESK_X11_SHOTS"))
      fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
  }
  std::string X(const std::string& args) { return "DISPLAY=" + xvfb.display() + " timeout 20 xdotool " + args; }
  // One click at a point of the screen (0: done).
  int ClickAt(int x, int y) {
    return std::system(X("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str());
  }
  // The panel's SendFax button drawn, in a screenshot kept in shot: its
  // face, a colour that is no grey of the panel's picture, covers most of
  // its place. (The picture under it, drawn first, has dark pixels too.)
  bool FirstSendFax(const Rect& panel, const fs::path& file, kovtest::Ppm* shot) {
    const Rect b = SendFaxButton(panel);
    return kovtest::wait_until([&] { return Screenshot(xvfb.display(), file, shot) && FaceShare(*shot, b) > 0.4; },
                               10000, 100);
  }
  // The SendFax button looks as it did in first (the focus frame aside):
  // it is drawn over the panel's picture, not painted over by it.
  void ExpectSendFaxAsBefore(const Rect& was, const kovtest::Ppm& first, const Rect& panel, const fs::path& file,
                             const char* when) {
    kovtest::Ppm now;
    double diff = 1;
    EXPECT_TRUE(kovtest::wait_until(
        [&] {
          if (!Screenshot(xvfb.display(), file, &now)) return false;
          diff = Differs(first, SendFaxButton(was), now, SendFaxButton(panel));
          return diff < 0.1;
        },
        10000, 200))
        << "the SendFax button is not drawn " << when << ": " << diff * 100 << " % of it differs";
    Keep(file);
  }
  // The only shown window whose name the pattern matches, once it shows
  // (within 10 s); false when it does not.
  bool ShownOnce(const std::string& name, Rect* r) {
    std::vector<Shown> shown;
    const bool one = kovtest::wait_until(
        [&] {
          shown = Visible(X("search --onlyvisible --name '" + name + "'"));
          return shown.size() == 1;
        },
        10000, 50);
    if (one) *r = shown[0].r;
    return one;
  }
};

TEST_F(OmdeskOnX, MainWindowAndMenuShownAndExitEndsTheProgram) {
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  // The first show opens the phone panel and hides the main window.
  std::vector<Shown> shown;
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        shown = Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'"));
        return shown.size() == 1;
      },
      10000, 50))
      << program.output();
  const Rect pr = shown[0].r;
  kovtest::Ppm shot;
  fs::path panel = root / "omdesk_panel.ppm";
  ASSERT_TRUE(Screenshot(xvfb.display(), panel, &shot));
  Keep(panel);
  EXPECT_LT(Measure(shot, pr.x, pr.y + pr.h / 4, pr.x + pr.w, pr.y + pr.h).grey, 0.5) << "the panel's own picture";
  EXPECT_TRUE(Visible(X("search --onlyvisible --name '^Ormentel Desk - Manager$'")).empty());
  // The panel put away, the main window shown again. Its caption names the
  // mailbox logged on (0, "Manager").
  HWND phone = FindWindow(nullptr, "Ormentel Desk Phone");
  HWND main = FindWindow(nullptr, "Ormentel Desk - Manager");
  ASSERT_NE(phone, 0u);
  ASSERT_NE(main, 0u);
  ShowWindow(phone, SW_HIDE);
  ShowWindow(main, SW_RESTORE);
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        shown = Visible(X("search --onlyvisible --name '^Ormentel Desk - Manager$'"));
        return shown.size() == 1 && Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'")).empty();
      },
      10000, 50))
      << program.output();
  std::string window = shown[0].id;
  Rect r = shown[0].r;
  // The window keeps its smallest size: the bar's width with the frames.
  EXPECT_GE(r.w, 500);
  EXPECT_GE(r.h, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));

  // The frame and caption are drawn by the window itself (no window
  // manager): the menu bar lies under the caption.
  int top = r.y + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION);
  int menuH = GetSystemMetrics(SM_CYMENU);
  fs::path file = root / "omdesk_shown.ppm";
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return Screenshot(xvfb.display(), file, &shot) && Measure(shot, r.x, top + menuH, r.x + r.w, r.y + r.h).grey > 0.6; },
      5000, 100));
  Area client = Measure(shot, r.x, top + menuH, r.x + r.w, r.y + r.h);
  EXPECT_GT(client.grey, 0.6) << "the work and status areas are light grey";
  Area menu = Measure(shot, r.x, top, r.x + r.w / 2, top + menuH);
  EXPECT_GT(menu.dark, 0.02) << "the menu bar shows its titles";
  EXPECT_LT(menu.dark, 0.5);
  // Beside the window the screen is not the window's grey.
  EXPECT_LT(Measure(shot, r.x + r.w + 20, r.y, r.x + r.w + 120, r.y + r.h).grey, 0.1);

  // A click on "Fax" opens its menu below the bar.
  int fx = r.x + GetSystemMetrics(SM_CXBORDER) + 12, fy = top + menuH / 2;
  ASSERT_EQ(std::system(X("mousemove --sync " + std::to_string(fx) + " " + std::to_string(fy) + " click 1").c_str()), 0);
  // The menu is a window of its own under the bar: the screen there
  // changes.
  fs::path opened = root / "omdesk_menu.ppm";
  int below = top + menuH + 2;
  kovtest::Ppm before = shot;
  bool shotOk = true;
  bool open = kovtest::wait_until(
      [&] {
        shotOk = Screenshot(xvfb.display(), opened, &shot);
        return !shotOk || Changed(before, shot, fx, below, fx + 60, below + 120) > 0.3;
      },
      5000, 50);
  ASSERT_TRUE(shotOk);
  Keep(file);
  Keep(opened);
  ASSERT_TRUE(open) << "no menu opened";
  EXPECT_GT(Measure(shot, fx, below, fx + 60, below + 120).dark, 0.02) << "the menu shows its items";

  // Exit is the item with the mnemonic E.
  ASSERT_EQ(std::system(X("key --delay 50 e").c_str()), 0);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
  EXPECT_EQ(LineState(1), 0);
  EXPECT_NE(slurp(Data("OMDESK.DEB")).find("Got WM_CLOSE"), std::string::npos);
}

// A ringing call shows the status window at the corner of the screen that
// the window manager leaves to windows (its task bar, 25 pixels along the
// bottom, would hide the buttons); its Handset button (Cancel) ends the wait
// for the rings, and the window goes. Exit on the phone panel then ends the
// program with 0 and frees the line.
TEST_F(OmdeskOnX, CancelInTheStatusWindowThenExitOnThePanel) {
  const int work_bottom = GetSystemMetrics(SM_CYSCREEN) - 25;
  ASSERT_EQ(std::system(("DISPLAY=" + xvfb.display() + " xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, " +
                         std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ", " + std::to_string(work_bottom) + "'")
                            .c_str()),
            0);
  std::string ini = slurp(Data("OMDESK.INI"));
  // Nine rings (about 13 s on the simulated line): the click is taken
  // before the call is answered even where a loaded machine takes seconds
  // to pass it from the X server to the window.
  ini.replace(ini.find("ANSWERRING=1"), 12, "ANSWERRING=9");
  write_file(Data("OMDESK.INI"), ini);
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  std::vector<Shown> shown;
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'")).size() == 1; }, 10000, 50))
      << program.output();
  ASSERT_TRUE(sim1->ctl().ok("RING 5559876 CALLER"));
  ASSERT_TRUE(kovtest::wait_until(
      [&] {
        shown = Visible(X("search --onlyvisible --name '^Incoming Call Status$'"));
        return shown.size() == 1;
      },
      15000, 50))
      << slurp(Data("OMDESK.DEB"));
  const Rect sr = shown[0].r;
  // At the lower right corner of the work area.
  EXPECT_EQ(sr.x + sr.w, GetSystemMetrics(SM_CXSCREEN) - 1);
  EXPECT_EQ(sr.y + sr.h, work_bottom + 1);
  fs::path status = root / "omdesk_status.ppm";
  kovtest::Ppm shot;
  ASSERT_TRUE(Screenshot(xvfb.display(), status, &shot));
  Keep(status);
  // Handset: dialog units (110, 45) to (140, 55) of a client of 144 x 57.
  const int frame = GetSystemMetrics(SM_CXDLGFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  const int cw = sr.w - 2 * frame, ch = sr.h - 2 * frame - caption;
  const int bx = sr.x + frame + cw * 125 / 144, by = sr.y + frame + caption + ch * 50 / 57;
  // One click. (Clicking again at the same place is no retry: xdotool's
  // mousemove --sync to where the pointer already is never returns.)
  ASSERT_EQ(std::system(X("mousemove --sync " + std::to_string(bx) + " " + std::to_string(by) + " click 1").c_str()), 0);
  ASSERT_TRUE(TraceShows("OMDESK.DEB", "Error in VP_phoneringing = 13000", 30000)) << slurp(Data("OMDESK.DEB"));
  ASSERT_TRUE(sim1->ctl().ok("HANGUP"));  // the caller stops ringing
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Incoming Call Status$'")).empty(); }, 10000, 50));
  EXPECT_EQ(slurp(Data("OMDESK.DEB")).find("Got Ringing"), std::string::npos) << "the call was answered";

  shown = Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'"));
  ASSERT_EQ(shown.size(), 1u);
  // Exit sits at the lower right: dialog units (200, 154) to (233, 187) of
  // the client area under the caption.
  const Rect pr = shown[0].r;
  const LONG base = GetDialogBaseUnits();
  const int ux = LOWORD(base), uy = HIWORD(base);
  const int cx = pr.x + GetSystemMetrics(SM_CXFRAME) + (200 + 16) * ux / 4;
  const int cy = pr.y + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + (154 + 16) * uy / 8;
  ASSERT_EQ(std::system(X("mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy) + " click 1").c_str()), 0);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
  EXPECT_EQ(LineState(1), 0);
}

// The windows the phone panel opens take the mouse and are named for a task
// bar (the viewers, which have no caption, by their title): a click on the voice
// viewer's Done closes it (the panel, which goes behind it, no longer
// catches clicks meant for the window over it), the panel then opens the fax
// viewer, which Esc closes, the phone book it opens takes a click into a
// field, Backspace and Tab, and the panel's Exit still ends the program.
TEST_F(OmdeskOnX, WindowsOpenedFromThePanelTakeTheMouse) {
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  Rect pr{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk Phone$", &pr)) << program.output();
  const LONG base = GetDialogBaseUnits();
  const int ux = LOWORD(base), uy = HIWORD(base);
  auto click_at = [&](int x, int y) { return ClickAt(x, y); };
  // A button of the panel by the dialog units of its centre.
  auto panel_click = [&](int dx, int dy) {
    return click_at(pr.x + GetSystemMetrics(SM_CXDLGFRAME) + dx * ux / 4,
                    pr.y + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) + dy * uy / 8);
  };
  // Every shown window (no window manager: each is the program's own).
  auto all = [&] { return Visible(X("search --onlyvisible --maxdepth 1 --name ''")); };
  const size_t before = all().size();
  // The newest window the panel opened: the X server numbers a client's
  // windows as it makes them.
  auto newest = [&](Shown* out) {
    std::vector<Shown> now = all();
    if (now.size() <= before) return false;
    *out = *std::max_element(now.begin(), now.end(),
                             [](const Shown& a, const Shown& b) { return std::stoul(a.id) < std::stoul(b.id); });
    return true;
  };
  auto gone = [&](const Shown& w) {
    return kovtest::wait_until(
        [&] {
          for (const Shown& s : all())
            if (s.id == w.id) return false;
          return true;
        },
        10000, 50);
  };
  // A viewer (no caption, a dialog frame, 302 x 150 dialog units): a click
  // at the centre of its Done.
  auto viewer_click = [&](const Shown& v, int x, int y) {
    const int f = GetSystemMetrics(SM_CXDLGFRAME);
    return click_at(v.r.x + f + (v.r.w - 2 * f) * x / 302, v.r.y + f + (v.r.h - 2 * f) * y / 150);
  };
  kovtest::Ppm shot;
  // VoiceMsg, its viewer's Done at (267, 108), 22 x 22; then FaxMsg, Done at
  // (215, 110), 30 x 30.
  for (int dx : {38, 85}) {
    ASSERT_EQ(panel_click(dx, 104), 0);
    Shown viewer;
    ASSERT_TRUE(kovtest::wait_until([&] { return newest(&viewer); }, 10000, 50)) << program.output();
    // A task bar lists it by its title.
    const std::string title = dx == 38 ? "Incoming Voice Messages" : "Incoming Fax Messages";
    EXPECT_EQ(Capture(X("getwindowname " + viewer.id)), title + "\n");
    EXPECT_NE(Capture("DISPLAY=" + xvfb.display() + " xprop -id " + viewer.id + " _NET_WM_NAME").find('"' + title + '"'),
              std::string::npos);
    fs::path file = root / (std::string("omdesk_panel_viewer") + (dx == 38 ? "1" : "2") + ".ppm");
    ASSERT_TRUE(Screenshot(xvfb.display(), file, &shot));
    Keep(file);
    if (dx == 38) {
      ASSERT_EQ(viewer_click(viewer, 278, 119), 0);
      ASSERT_TRUE(gone(viewer)) << "the viewer's Done did not take the click";
    } else {
      // A click on its list, then Esc: its Cancel.
      ASSERT_EQ(viewer_click(viewer, 190, 60), 0);
      ASSERT_EQ(std::system(X("key Escape").c_str()), 0);
      ASSERT_TRUE(gone(viewer)) << "Esc did not close the viewer";
    }
  }

  // The phone book (modal, owned by the panel): a click into Company, a
  // typing mistake mended with Backspace, Tab to Street.
  ASSERT_EQ(panel_click(99, 170), 0);
  Rect br{};
  ASSERT_TRUE(ShownOnce("^Phone Book Maintenance", &br)) << program.output();
  const int bf = GetSystemMetrics(SM_CXDLGFRAME), bc = GetSystemMetrics(SM_CYCAPTION);
  const int bw = br.w - 2 * bf, bh = br.h - 2 * bf - bc;
  auto book = [&](int dx, int dy) { return std::pair<int, int>{br.x + bf + bw * dx / 300, br.y + bf + bc + bh * dy / 196}; };
  const std::pair<int, int> street0 = book(72, 45), street1 = book(218, 55);
  const int sx0 = street0.first, sy0 = street0.second, sx1 = street1.first, sy1 = street1.second;
  fs::path typed = root / "omdesk_panel_book.ppm";
  ASSERT_TRUE(Screenshot(xvfb.display(), typed, &shot));
  const kovtest::Ppm empty = shot;
  const auto [cx, cy] = book(145, 32);
  ASSERT_EQ(click_at(cx, cy), 0);
  ASSERT_EQ(std::system(X("type --delay 80 Acmx").c_str()), 0);
  ASSERT_EQ(std::system(X("key --delay 80 BackSpace e Tab").c_str()), 0);
  ASSERT_EQ(std::system(X("type --delay 80 Main").c_str()), 0);
  // Street shows what was typed after the Tab.
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Screenshot(xvfb.display(), typed, &shot) && Changed(empty, shot, sx0, sy0, sx1, sy1) > 0.01; }, 10000,
      100))
      << "Tab did not move to Street";
  Keep(typed);
  // Done (232, 6), 60 x 24.
  const auto [dx, dy] = book(262, 18);
  ASSERT_EQ(click_at(dx, dy), 0);
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Phone Book Maintenance'")).empty(); }, 10000, 50));

  // Exit (200, 154), 33 x 33.
  ASSERT_EQ(panel_click(216, 170), 0);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
  EXPECT_EQ(LineState(1), 0);
}

// The first click on a window that is not active does its work: the menu
// bar of the main window opens its menu at once while the panel is active.
// The caption's boxes where the style asks for them: the phone book's close
// box ends it as its Cancel, the panel's minimise box puts it away.
TEST_F(OmdeskOnX, FirstClickOnAnInactiveWindowAndTheCaptionBoxes) {
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  Rect pr{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk Phone$", &pr)) << program.output();
  HWND main = FindWindow(nullptr, "Ormentel Desk - Manager");
  ASSERT_NE(main, 0u);
  // The main window beside the panel, which stays active.
  ShowWindow(main, SW_SHOWNOACTIVATE);
  Rect r{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk - Manager$", &r)) << program.output();
  auto click_at = [&](int x, int y) { return ClickAt(x, y); };
  const int top = r.y + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION), menuH = GetSystemMetrics(SM_CYMENU);
  const int fx = r.x + GetSystemMetrics(SM_CXBORDER) + 12, fy = top + menuH / 2, below = top + menuH + 2;
  kovtest::Ppm panel_first;
  ASSERT_TRUE(FirstSendFax(pr, root / "omdesk_inactive_panel.ppm", &panel_first));
  kovtest::Ppm before, shot;
  fs::path file = root / "omdesk_inactive.ppm";
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return Screenshot(xvfb.display(), file, &before) && Measure(before, r.x, top + menuH, r.x + r.w, r.y + r.h).grey > 0.6; },
      5000, 100));
  ASSERT_EQ(click_at(fx, fy), 0);
  bool shotOk = true;
  const bool open = kovtest::wait_until(
      [&] {
        shotOk = Screenshot(xvfb.display(), file, &shot);
        return !shotOk || Changed(before, shot, fx, below, fx + 60, below + 120) > 0.3;
      },
      5000, 50);
  Keep(file);
  ASSERT_TRUE(shotOk);
  EXPECT_TRUE(open) << "the first click on the inactive window's menu bar opened no menu";
  ASSERT_EQ(std::system(X("key Escape Escape").c_str()), 0);
  // The panel, no longer active, still shows its buttons.
  ExpectSendFaxAsBefore(pr, panel_first, pr, root / "omdesk_inactive_panel_after.ppm", "once the main window is active");

  // The phone book from the panel; its close box.
  const LONG base = GetDialogBaseUnits();
  const int ux = LOWORD(base), uy = HIWORD(base);
  const int f = GetSystemMetrics(SM_CXDLGFRAME);
  ASSERT_EQ(click_at(pr.x + f + 99 * ux / 4, pr.y + f + GetSystemMetrics(SM_CYCAPTION) + 170 * uy / 8), 0);
  Rect br{};
  ASSERT_TRUE(ShownOnce("^Phone Book Maintenance", &br)) << program.output();
  fs::path boxes = root / "omdesk_caption_boxes.ppm";
  ASSERT_TRUE(Screenshot(xvfb.display(), boxes, &shot));
  Keep(boxes);
  // The close box: the caption's last 16 x 14 pixels, 2 in from the frame.
  const int closeX = br.x + br.w - f - 10, closeY = br.y + f + 9;
  EXPECT_GT(Measure(shot, closeX - 4, closeY - 4, closeX + 4, closeY + 4).dark, 0.2) << "no close box drawn";
  ASSERT_EQ(click_at(closeX, closeY), 0);
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Phone Book Maintenance'")).empty(); }, 10000, 50))
      << "the close box did not end the phone book";

  // The panel's minimise box (left of the disabled maximise box).
  const int minX = pr.x + pr.w - f - 44, minY = pr.y + f + 9;
  ASSERT_EQ(click_at(minX, minY), 0);
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'")).empty(); }, 10000, 50))
      << "the minimise box did not put the panel away";
  EXPECT_TRUE(kovtest::wait_until([&] { return IsIconic(main) != FALSE; }, 10000, 50));
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
}

// A push button of a window as its template places it, in pixels of the
// window's client area, with its caption's extent in the button's font and
// where the caption starts: after the face, 32 pixels wide, that sits a gap
// (a quarter of an "M", 3 at most) inside the 3-pixel border.
struct Button {
  int id = 0;
  RECT r{};
  std::string text;
  int need = 0, x0 = 0;
};

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The template made into a dialog in this process (headless, not shown):
// its client size and its push buttons with a caption.
bool Template(UINT id, SIZE* client, std::vector<Button>* out) {
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  if (!lang || LoadLibrary("KOVDLG.DLL") <= 32) return false;
  HWND d = CreateDialogParam(lang, MAKEINTRESOURCE(id), 0, Quiet, 0);
  if (!d) return false;
  RECT cr;
  GetClientRect(d, &cr);
  *client = SIZE{cr.right, cr.bottom};
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = "", text[80] = "";
    GetClassName(c, cls, sizeof cls);
    GetWindowText(c, text, sizeof text);
    if (strcasecmp(cls, "ICONBUTTON") != 0 || !text[0] || (GetWindowLong(c, GWL_STYLE) & 0xFFFF) != 0x0800) continue;
    Button b;
    b.id = GetDlgCtrlID(c);
    b.text = text;
    GetWindowRect(c, &b.r);
    MapWindowPoints(0, d, reinterpret_cast<POINT*>(&b.r), 2);
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(SendMessage(c, WM_GETFONT, 0, 0)));
    RECT t{0, 0, 0, 0};
    DrawText(dc, text, -1, &t, DT_SINGLELINE | DT_CALCRECT);
    SIZE m{};
    GetTextExtentPoint32(dc, "M", 1, &m);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    b.need = t.right - t.left;
    b.x0 = 3 + std::min<int>(m.cx / 4, 3) + 32;
    out->push_back(b);
  }
  DestroyWindow(d);
  return true;
}

// The caption's ink in a button on the screen: the pixels right of the face,
// in the rows inside the focus frame, that are not the button's face colour
// (the colour most of them have).
struct Ink {
  int left = -1, right = -1;  // columns, -1: none
  bool at_edge = false;       // ink in the last column inside the border
};

Ink CaptionInk(const kovtest::Ppm& shot, int x, int y, const Button& b) {
  auto colour = [&](int px, int py) {
    const unsigned char* p = &shot.rgb[(static_cast<size_t>(py) * static_cast<size_t>(shot.w) + static_cast<size_t>(px)) * 3];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  };
  const int right = x + b.r.right - 4;  // the border's three columns lie right of it
  const int x0 = x + b.r.left + b.x0, y0 = y + b.r.top + 5, y1 = y + b.r.bottom - 5;
  if (x0 >= right || y0 >= y1 || right >= shot.w || y1 > shot.h) return Ink{};
  std::map<unsigned, int> counts;
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px <= right; ++px) ++counts[colour(px, py)];
  const unsigned face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& c) { return a.second < c.second; })->first;
  Ink k;
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px <= right; ++px) {
      if (px == right - 1 || colour(px, py) == face) continue;  // right - 1: the focus frame's column
      if (k.left < 0 || px < k.left) k.left = px;
      k.right = std::max(k.right, px);
      k.at_edge = k.at_edge || px == right;
    }
  return k;
}

// Send Fax and the fax queue on the X server: each push button shows its
// caption inside itself, whole (as wide as the caption is in the button's
// font) and not cut at the button's edge. Buttons that share a place show
// one of them.
TEST_F(OmdeskOnX, PushButtonCaptionsLieWholeInsideTheirButtons) {
  struct Window {
    UINT id;
    const char* name;
    int panel_x;  // the panel's button that opens it (dialog units)
  };
  const Window windows[] = {{2020, "^Send Fax$", 32}, {2044, "^Fax Queue$", 65}};
  // A sent job, for the queue window to list (an empty queue opens none).
  write_file(root / "c/ORMENTEL/SEND/PAGE.BCH", "DIAL 5551234\r\nDONE\r\n");
  BATCHREC job{};
  std::snprintf(job.userreqid, sizeof job.userreqid, "Job Test");
  std::snprintf(job.jobfile, sizeof job.jobfile, "C:\\ORMENTEL\\SEND\\PAGE.BCH");
  job.status = VQ_SENT;
  UL_tmgetstruct(&job.schedtime);
  LONG recnum = 0;
  ASSERT_EQ(FQ_open(ctx), 0);
  ASSERT_EQ(FQ_submitrecord(ctx, &job, &recnum), 0);
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  Rect pr{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk Phone$", &pr)) << program.output();
  const LONG base = GetDialogBaseUnits();
  const int ux = LOWORD(base), uy = HIWORD(base), f = GetSystemMetrics(SM_CXDLGFRAME);
  for (const Window& w : windows) {
    SIZE client{};
    std::vector<Button> buttons;
    ASSERT_TRUE(Template(w.id, &client, &buttons)) << w.name;
    ASSERT_FALSE(buttons.empty());
    ASSERT_EQ(ClickAt(pr.x + f + w.panel_x * ux / 4, pr.y + f + GetSystemMetrics(SM_CYCAPTION) + 170 * uy / 8), 0);
    Rect r{};
    ASSERT_TRUE(ShownOnce(w.name, &r)) << Capture(X("search --onlyvisible --name '' getwindowname %@")) << program.output();
    // The client area within the frame the window draws itself: frames of
    // equal width, the caption above.
    const int frame = (r.w - client.cx) / 2, x = r.x + frame, y = r.y + r.h - frame - client.cy;
    ASSERT_GE(frame, 0) << w.name << ": shown narrower than its template";
    fs::path file = root / (std::string("omdesk_captions_") + std::to_string(w.id) + ".ppm");
    kovtest::Ppm shot;
    // The buttons painted: the caption of the first one has its ink.
    ASSERT_TRUE(kovtest::wait_until(
        [&] { return Screenshot(xvfb.display(), file, &shot) && CaptionInk(shot, x, y, buttons[0]).left >= 0; }, 10000, 100))
        << w.name;
    Keep(file);
    for (const Button& b : buttons) {
      std::string why;
      bool shown_whole = false;
      for (const Button& at : buttons) {
        if (!EqualRect(&at.r, &b.r)) continue;
        const Ink k = CaptionInk(shot, x, y, at);
        char line[200];
        std::snprintf(line, sizeof line, " \"%s\": ink %d..%d of %d px needed%s;", at.text.c_str(), k.left - x,
                      k.right - x, at.need, k.at_edge ? ", cut at the edge" : "");
        why += line;
        // Whole: as wide as the caption (less the blank columns a glyph may
        // keep at either end), and, where it touches the border, no narrower
        // than its letters' advances less the last blank column.
        const int width = k.right - k.left + 1;
        shown_whole = shown_whole || (k.left >= 0 && width >= at.need - 4 && (!k.at_edge || width >= at.need - 1));
      }
      EXPECT_TRUE(shown_whole) << w.name << " button " << b.id << " at " << b.r.left << "," << b.r.top << ":" << why;
    }
    // Its Cancel closes it.
    const auto cancel = std::find_if(buttons.begin(), buttons.end(), [](const Button& b) { return b.id == IDCANCEL; });
    ASSERT_NE(cancel, buttons.end());
    ASSERT_EQ(ClickAt(x + (cancel->r.left + cancel->r.right) / 2, y + (cancel->r.top + cancel->r.bottom) / 2), 0);
    ASSERT_TRUE(kovtest::wait_until([&] { return Visible(X("search --onlyvisible --name '" + std::string(w.name) + "'")).empty(); },
                                    10000, 50))
        << w.name << " did not close on its Cancel";
  }
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
}

// Under a window manager (the one in miniature): the panel's minimise box
// puts the panel away and leaves the main window an icon; the window manager
// giving the main window back brings the panel back while the main window
// stays an icon. With the main window open, Send Log fits it around the fax
// queue, which lies at the top of its client area; closing the queue gives
// the window its size back.
TEST_F(OmdeskOnX, UnderAWindowManagerThePanelComesBackAndSendLogKeepsTheSize) {
  kovtest::IconKeeper keeper;
  keeper.focus_mapped = true;
  ASSERT_TRUE(keeper.start());
  demo::Program program("", {"--show", "1"});
  ASSERT_TRUE(program.WaitFor("line 1 ready", 60000)) << program.output();
  Rect pr{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk Phone$", &pr)) << program.output();
  HWND main = FindWindow(nullptr, "Ormentel Desk - Manager");
  HWND phone = FindWindow(nullptr, "Ormentel Desk Phone");
  ASSERT_NE(main, 0u);
  ASSERT_NE(phone, 0u);
  const int f = GetSystemMetrics(SM_CXDLGFRAME);
  // The SendFax button as first drawn: it has the focus, and the panel's
  // picture lies under it.
  kovtest::Ppm first, again;
  const fs::path first_file = root / "omdesk_wm_panel.ppm", again_file = root / "omdesk_wm_panel_again.ppm";
  ASSERT_TRUE(FirstSendFax(pr, first_file, &first));
  ASSERT_EQ(ClickAt(pr.x + pr.w - f - 44, pr.y + f + 9), 0);  // the minimise box
  ASSERT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Ormentel Desk Phone$'")).empty() && IsIconic(main); },
      10000, 50))
      << "the minimise box did not put the panel away";
  const std::string icon = Capture(X("search --name '^Ormentel Desk - Manager$'"));
  ASSERT_FALSE(icon.empty());
  keeper.give_back(std::stoul(icon));
  const Rect was = pr;
  EXPECT_TRUE(ShownOnce("^Ormentel Desk Phone$", &pr)) << "the main window given back did not bring the panel back";
  // Every button is drawn again over the panel's picture.
  ExpectSendFaxAsBefore(was, first, pr, again_file, "on the panel given back");
  Keep(first_file);
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return IsIconic(main) && Visible(X("search --onlyvisible --name '^Ormentel Desk - Manager$'")).empty(); },
      10000, 50))
      << "the main window left its icon";

  // The main window open, the panel put away; Send Log (Ctrl+Q) on an empty
  // queue: the box that says so, then the queue.
  ShowWindow(phone, SW_HIDE);
  ShowWindow(main, SW_RESTORE);
  Rect before{};
  ASSERT_TRUE(ShownOnce("^Ormentel Desk - Manager$", &before)) << program.output();
  // Keys go to the window that has the X focus: each window is given it
  // first (a loaded program may not have done so yet).
  auto keys_to = [&](const std::string& name, const std::string& keys) {
    std::vector<Shown> w;
    if (!kovtest::wait_until([&] { return (w = Visible(X("search --onlyvisible --name '" + name + "'"))).size() == 1; },
                             10000, 50))
      return false;
    return std::system(X("windowfocus --sync " + w[0].id + " key --clearmodifiers " + keys).c_str()) == 0;
  };
  ASSERT_TRUE(keys_to("^Ormentel Desk - Manager$", "ctrl+q"));
  ASSERT_TRUE(keys_to("^Error$", "Return")) << program.output();
  Rect queue{}, fitted{};
  ASSERT_TRUE(ShownOnce("^Fax Queue$", &queue)) << program.output();
  ASSERT_TRUE(ShownOnce("^Ormentel Desk - Manager$", &fitted));
  // The queue, given the focus as it opens, is the active window: the keys
  // typed next go to it, not to the main window.
  const std::vector<Shown> queue_shown = Visible(X("search --onlyvisible --name '^Fax Queue$'"));
  ASSERT_EQ(queue_shown.size(), 1u);
  EXPECT_TRUE(kovtest::wait_until([&] { return Capture(X("getwindowfocus")) == queue_shown[0].id + "\n"; }, 10000, 50))
      << "the queue did not take the focus; it is on " << Capture(X("getwindowfocus getwindowname")) << " " << Capture(X("getwindowfocus"));
  // Under the main window's menu bar, not where the hidden panel was.
  const int client_top = before.y + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
  EXPECT_LE(std::abs(queue.y - client_top), 6) << queue.y << " against " << client_top;
  EXPECT_GE(queue.x, before.x);
  kovtest::Ppm shot;
  fs::path file = root / "omdesk_wm_queue.ppm";
  ASSERT_TRUE(Screenshot(xvfb.display(), file, &shot));
  Keep(file);
  ASSERT_TRUE(keys_to("^Fax Queue$", "Escape"));  // its Cancel
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return Visible(X("search --onlyvisible --name '^Fax Queue$'")).empty(); }, 10000, 50))
      << "Esc did not close the queue";
  Rect after{};
  EXPECT_TRUE(kovtest::wait_until(
      [&] { return ShownOnce("^Ormentel Desk - Manager$", &after) && after.w == before.w && after.h == before.h; }, 10000,
      100))
      << "the main window stayed at " << after.w << "x" << after.h << ", was " << before.w << "x" << before.h;
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(30000), 0) << program.output();
}

}  // namespace

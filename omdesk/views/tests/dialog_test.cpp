// The media's dialogs driven through the dialog hook, on the file sound
// device and the virtual clock: the pick-up notice, the record dialog's
// states and a recording made in it, the play panel, the wave record window,
// the WAV import and export with their questions, and the WAVE twins of new
// voice messages.
#include "lv_fixture.h"

#include "kovux.h"
#include "kovvq.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

namespace {

using namespace lvtest;

constexpr char kFamily9[] = "ROCK \x02\0\0\0\0\x04\0\0\0\0\0";

class Dialogs : public Media {
 protected:
  void SetUp() override {
    Media::SetUp();
    if (!lang_) lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, 0u);
    LoadLibrary("KOVDLG.DLL");
    OM_global.langinst = lang_;
    DWORD inst = lang_;
    UL_setparm(ctx_, ULPARM_LANGINST, &inst);
    OM_global.WAVESUPPORT = 0;
    OM_global.ASKPICKUPTIME = 0;
    OM_global.HANDSETSUPPORT = 1;
    OM_global.MODEMEXTSPEAKER = 1;
    OM_global.MODEMEXTMIC = 0;
    OM_global.wavecard = 1;
    OM_global.PLAYVOLUME = 100;
    OM_global.RECORDVOLUME = -1;
    OM_global.PLAYVOLUMESUPPORT = 1;
    OM_global.RECORDVOLUMESUPPORT = 0;
    OM_global.SCRIPT = 1;
    FX_busy = 0;
    install_.WriteFile("c/V/.keep", "");
    install_.WriteFile("c/ORMENTEL/SCRIPT1/.keep", "");
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) { return answer(p); });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    std::string path;
    while (kovplat::ui_take_path(&path)) {
    }
    Media::TearDown();
  }
  int answer(const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
      if (replies.empty()) return kovplat::kUiNoAnswer;
      const int r = replies.front();
      replies.pop_front();
      return r;
    }
    if (p.kind == kovplat::UiPrompt::FileDialog) return kovplat::kUiNoAnswer;  // the pushed paths answer
    templates.push_back(p.type);
    auto it = scripts.find(p.type);
    if (it == scripts.end()) return kovplat::kUiNoAnswer;
    return it->second(p.dialog);
  }

  static void cmd(HWND d, int id, WORD code = BN_CLICKED) {
    SendMessage(d, WM_COMMAND, MAKELONG(id, code), static_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static void choose(HWND d, int id, int line) {
    SendDlgItemMessage(d, id, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
    cmd(d, id, CBN_SELCHANGE);
  }
  static std::string text(HWND d, int id) {
    char buf[256] = "";
    GetDlgItemText(d, id, buf, sizeof buf);
    return buf;
  }
  static std::string line(HWND d, int id, int at) {
    char buf[64] = "";
    SendDlgItemMessage(d, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  static LRESULT count(HWND d, int id) { return SendDlgItemMessage(d, id, CB_GETCOUNT, 0, 0); }
  static bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  static std::string caption(HWND d) {
    char buf[256] = "";
    GetWindowText(d, buf, sizeof buf);
    return buf;
  }

  static inline HINSTANCE lang_ = 0;
  std::map<UINT, std::function<int(HWND)>> scripts;
  std::deque<int> replies;
  std::vector<std::string> boxes;
  std::vector<UINT> templates;
};

// Presses a button of the dialog from a timer, as the user would while a
// play or recording runs.
HWND g_pressdialog = 0;
int g_pressbutton = 0;
void CALLBACK press_later(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  SendMessage(g_pressdialog, WM_COMMAND, MAKELONG(g_pressbutton, BN_CLICKED),
              static_cast<LPARAM>(GetDlgItem(g_pressdialog, g_pressbutton)));
}
void press_after(HWND d, int button, UINT ms) {
  g_pressdialog = d;
  g_pressbutton = button;
  SetTimer(0, 0, ms, press_later);
}

TEST_F(Dialogs, PickupNoticeGoesOnByItselfAtEnterOrCancelsAtEsc) {
  SHORT cancelled = 9;
  ASSERT_EQ(LV_askhandset(ctx_, 0, &cancelled), 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(templates.empty());  // ASKPICKUPTIME 0: nothing shown

  OM_global.ASKPICKUPTIME = 3;
  struct Case {
    int key;  // 0: nobody answers, the seconds run out
    SHORT cancelled;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}};
  for (const Case& c : cases) {
    std::string shown;
    scripts[4868] = [&](HWND d) {
      shown = caption(d);
      if (!c.key) return kovplat::kUiRunLoop;
      cmd(d, c.key);
      return kovplat::kUiNoAnswer;
    };
    const DWORD start = GetTickCount();
    ASSERT_EQ(LV_askhandset(ctx_, 0, &cancelled), 0);
    EXPECT_EQ(cancelled, c.cancelled) << c.key;
    EXPECT_NE(shown.find("Play/Record voice file"), std::string::npos);
    if (!c.key) {
      EXPECT_GE(GetTickCount() - start, 3000u);
    }
  }
}

TEST_F(Dialogs, RecordDialogFollowsTheInputDevice) {
  VP_devdata.nbits = 2;
  VP_devdata.bitschoice[0] = 2;
  VP_devdata.bitschoice[1] = 4;
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALOUTPUT = 2;
  OM_global.LOCALBITSPERSAMPLE = 4;
  bool ran = false;
  scripts[4804] = [&](HWND d) {
    ran = true;
    EXPECT_EQ(caption(d), "Record File - C:\\V\\New.vox");  // as given; the name itself is upper-cased
    EXPECT_FALSE(enabled(d, 236));  // no file yet: nothing to play
    EXPECT_FALSE(enabled(d, 237));
    EXPECT_FALSE(enabled(d, 160));
    EXPECT_FALSE(enabled(d, 115));  // no record volume on this modem
    EXPECT_EQ(count(d, 120), 2);    // handset, sound card (no microphone)
    EXPECT_EQ(line(d, 120, 1), "Sound Card");
    EXPECT_EQ(count(d, 121), 3);
    EXPECT_EQ(SendDlgItemMessage(d, 121, CB_GETCURSEL, 0, 0), 2);  // the modem speaker
    EXPECT_EQ(count(d, 126), 2);
    EXPECT_EQ(SendDlgItemMessage(d, 126, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text(d, 112), "100");

    choose(d, 120, 1);  // the sound card records WAVE, 16 bits only
    EXPECT_STREQ(LV_filename, "C:\\V\\NEW.WAV");
    EXPECT_EQ(count(d, 126), 1);
    EXPECT_EQ(line(d, 126, 0), "16");
    EXPECT_FALSE(enabled(d, 126));
    OM_global.LOCALBITSPERSAMPLE = 16;
    choose(d, 120, 0);  // the handset again: voice file, bits capped
    EXPECT_STREQ(LV_filename, "C:\\V\\NEW.VOX");
    EXPECT_EQ(OM_global.LOCALBITSPERSAMPLE, 4);
    EXPECT_TRUE(enabled(d, 126));
    choose(d, 126, 0);
    EXPECT_EQ(OM_global.LOCALBITSPERSAMPLE, 2);

    SetDlgItemText(d, 101, "Welcome");
    SetDlgItemText(d, 102, "Our hours");
    EXPECT_TRUE(enabled(d, 160));
    cmd(d, 160);
    EXPECT_FALSE(enabled(d, 160));
    cmd(d, 5);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_recordvoicefile(ctx_, 0, "C:\\V\\New.vox"), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(Read("c/V/NEW.TXT"), "Welcome\r\nOur hours\r\n");
  EXPECT_EQ(FX_busy, 0);

  // One bits choice: the dialog without the list.
  VP_devdata.nbits = 1;
  templates.clear();
  ASSERT_EQ(LV_recordvoicefile(ctx_, 0, "C:\\V\\NEW.VOX"), 0);
  EXPECT_EQ(templates, std::vector<UINT>{4867});
  // Busy: nothing at all.
  FX_busy = 1;
  templates.clear();
  EXPECT_EQ(LV_recordvoicefile(ctx_, 0, "C:\\V\\NEW.VOX"), 0);
  EXPECT_TRUE(templates.empty());
  FX_busy = 0;
}

TEST_F(Dialogs, RecordingInTheDialogBecomesTheVoiceFileAndDoneFirstStops) {
  std::vector<int16_t> ramp(40000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((i % 200) * 100 - 10000);
  install_.WriteFile("snd/IN.WAV", wave16(ramp, 11025));
  install_.WriteFile("c/V/G.TXT", "Old title\r\nOld text\r\n");
  OM_global.LOCALINPUT = 1;
  bool stayed = false;
  scripts[4867] = [&](HWND d) {
    EXPECT_EQ(text(d, 101), "Old title");
    EXPECT_EQ(text(d, 102), "Old text");
    press_after(d, 5, 2000);  // Done during the recording stops it
    cmd(d, 105);
    stayed = IsWindow(d) && enabled(d, 236) && !enabled(d, 237);
    cmd(d, 5);
    return kovplat::kUiNoAnswer;
  };
  VP_devdata.nbits = 1;
  ASSERT_EQ(LV_recordvoicefile(ctx_, 0, "C:\\V\\G.VOX"), 0);
  EXPECT_TRUE(stayed);
  // The recording was made through the sound card and converted when the
  // dialog closed; the side file is untouched.
  const std::vector<int16_t> got = samples16(Read("c/V/G.WAV"));
  EXPECT_NEAR(static_cast<double>(got.size()), 2 * 11025.0, 1200.0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ramp.begin()));
  const std::string vox = Read("c/V/G.VOX");
  ASSERT_GT(vox.size(), 16u);
  EXPECT_EQ(vox.substr(0, 5), "ROCK ");
  EXPECT_EQ(Read("c/V/G.TXT"), "Old title\r\nOld text\r\n");
  EXPECT_EQ(LV_usesoundcard, 0);
}

TEST_F(Dialogs, RecordWithoutANameAsksUntilCancelled) {
  VP_devdata.nbits = 1;
  OM_global.LOCALINPUT = 0;
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\ONE");
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\TWO.VOX");
  std::vector<std::string> names;
  scripts[4867] = [&](HWND) {
    names.push_back(LV_filename);
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_recordvoicefile(ctx_, 0, ""), LVERR_CANCELLED);
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\ORMENTEL\\SCRIPT1\\ONE.VOX", "C:\\ORMENTEL\\SCRIPT1\\TWO.VOX"}));
  EXPECT_EQ(FX_busy, 0);
}

TEST_F(Dialogs, PlayPanelShowsTheFileAndPlaysItOnReplay) {
  VP_devdata.samplerate = 8000;
  // Two seconds of a 4-bit family-9 voice file: 8000 bytes.
  install_.WriteFile("c/V/M.VOX", std::string(kFamily9, 16) + std::string(8000, '\x37'));
  OM_global.LOCALOUTPUT = 0;
  bool played = false;
  scripts[4801] = [&](HWND d) {
    EXPECT_EQ(text(d, 104), "C:\\V\\M.VOX");
    EXPECT_EQ(text(d, 117), "8000");
    EXPECT_EQ(text(d, 115), "2");
    EXPECT_FALSE(enabled(d, 237));
    EXPECT_FALSE(Exists("snd/OUT1.WAV"));  // nothing plays before Replay
    choose(d, 116, 1);                     // the sound card
    EXPECT_EQ(OM_global.LOCALOUTPUT, 1);
    cmd(d, 236);
    played = Exists("snd/OUT1.WAV");
    EXPECT_TRUE(enabled(d, 236));
    EXPECT_EQ(FX_busy, 0);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndplayfile(ctx_, 0, "C:\\V\\M.VOX"), 0);
  EXPECT_TRUE(played);
  EXPECT_TRUE(Exists("c/V/M.WAV"));  // the WAVE twin stays

  // A WAVE file on the handset switches to the sound card.
  OM_global.WAVESUPPORT = 1;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".WAV");
  OM_global.LOCALOUTPUT = 0;
  install_.WriteFile("c/V/W.WAV", wave16(std::vector<int16_t>(11025, 5), 11025));
  scripts[4801] = [&](HWND d) {
    EXPECT_EQ(text(d, 117), "11025");
    EXPECT_EQ(text(d, 115), "1");
    EXPECT_EQ(SendDlgItemMessage(d, 116, CB_GETCURSEL, 0, 0), 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndplayfile(ctx_, 0, "C:\\V\\W.WAV"), 0);
  EXPECT_EQ(OM_global.LOCALOUTPUT, 1);
  // A header of zero bits: no duration, no crash.
  install_.WriteFile("c/V/Z.WAV", riff(fmt(1, 1, 11025, 0), "", 0));
  scripts[4801] = [&](HWND d) {
    EXPECT_EQ(text(d, 115), "0");
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndplayfile(ctx_, 0, "C:\\V\\Z.WAV"), 0);
}

TEST_F(Dialogs, CancelDuringAPlayStopsItAndCloses) {
  install_.WriteFile("c/V/L.WAV", wave16(std::vector<int16_t>(11025 * 20, 9), 11025));
  OM_global.WAVESUPPORT = 1;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".WAV");
  OM_global.LOCALOUTPUT = 1;
  int panels = 0;
  scripts[4801] = [&](HWND d) {
    ++panels;
    press_after(d, 2, 1500);
    cmd(d, 236);  // the panel ends here: nobody presses anything more
    return kovplat::kUiNoAnswer;
  };
  const DWORD start = GetTickCount();
  ASSERT_EQ(LV_wndplayfile(ctx_, 0, "C:\\V\\L.WAV"), 0);
  EXPECT_EQ(panels, 1);
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_LT(samples16(Read("snd/OUT1.WAV")).size(), 11025u * 20);
}

TEST_F(Dialogs, PlayWithoutANameAsksInTheScriptFolderUntilCancelled) {
  install_.WriteFile("c/ORMENTEL/SCRIPT1/A.VOX", std::string(kFamily9, 16) + "abcd");
  kovplat::ui_push_path("A.VOX");
  int panels = 0;
  scripts[4801] = [&](HWND d) {
    ++panels;
    EXPECT_EQ(text(d, 104), "C:\\ORMENTEL\\SCRIPT1\\A.VOX");
    return kovplat::kUiNoAnswer;
  };
  EXPECT_EQ(LV_wndplayfile(ctx_, 0, ""), LVERR_CANCELLED);
  EXPECT_EQ(panels, 1);
}

TEST_F(Dialogs, WaveRecordWindowRecordsAndPlaysByItsButtons) {
  install_.WriteFile("snd/IN.WAV", wave16(std::vector<int16_t>(30000, 321), 11025));
  static std::vector<int> steps;
  steps = {105, 237, 236, 2};  // Rec, Stop, Play, Esc
  struct Step {
    static void CALLBACK next(HWND, UINT, UINT_PTR, DWORD) {
      HWND w = FindWindow(nullptr, "Record File - C:\\V\\WR.WAV");
      if (!w || steps.empty()) return;
      const int id = steps.front();
      if (id == 2 && VP_devdata.localbusy) return;  // Esc once the play has ended
      steps.erase(steps.begin());
      SendMessage(w, WM_COMMAND, MAKELONG(id, BN_CLICKED), 0);
    }
  };
  const UINT_PTR timer = SetTimer(0, 0, 1000, Step::next);
  ASSERT_EQ(LV_recordwave(ctx_, "C:\\V\\WR.WAV"), 0);
  KillTimer(0, timer);
  EXPECT_TRUE(steps.empty());
  const std::vector<int16_t> got = samples16(Read("c/V/WR.WAV"));
  EXPECT_NEAR(static_cast<double>(got.size()), 11025.0, 1200.0);
  EXPECT_EQ(samples16(Read("snd/OUT1.WAV")), got);
  EXPECT_FALSE(FindWindow(nullptr, "Record File - C:\\V\\WR.WAV"));
}

TEST_F(Dialogs, ImportAndExportAskForFilesBitsAndOverwrite) {
  VP_devdata.nbits = 2;
  VP_devdata.bitschoice[0] = 2;
  VP_devdata.bitschoice[1] = 4;
  std::vector<int16_t> s(11025);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(6000 * ((i / 15) % 2 ? 1 : -1));
  install_.WriteFile("c/V/S.WAV", wave16(s, 11025));
  kovplat::ui_push_path("C:\\V\\S.WAV");
  kovplat::ui_push_path("C:\\V\\S");
  scripts[4844] = [&](HWND d) {
    EXPECT_TRUE(IsDlgButtonChecked(d, 102));  // 4 bits preselected
    cmd(d, 101);
    EXPECT_FALSE(IsDlgButtonChecked(d, 102));
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_importwave(ctx_, 0), 0);
  std::string vox = Read("c/V/S.VOX");
  ASSERT_GT(vox.size(), 16u);
  EXPECT_EQ(vox[10], 2);

  // Export: an existing output is asked about once, by the Save dialog
  // when it names the file, else by 4808 (the extension put behind a name
  // typed without one); No keeps it.
  install_.WriteFile("c/V/E.WAV", "keep");
  struct Ask {
    const char* what;
    const char* typed;
    int reply;
    ULERROR rc;           // No in the Save dialog leaves nothing chosen
    const char* asked;    // words of the one question
  };
  const Ask asks[] = {
      {"the Save dialog's question, No", "C:\\V\\E.WAV", IDNO, LVERR_CANCELLED, "already exists"},
      {"4808 for the name without extension, No", "C:\\V\\E", IDNO, 0, "overwrite"},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.what);
    boxes.clear();
    kovplat::ui_push_path("C:\\V\\S.VOX");
    kovplat::ui_push_path(a.typed);
    replies = {a.reply};
    EXPECT_EQ(LV_exportwave(ctx_, 0), a.rc);
    EXPECT_EQ(Read("c/V/E.WAV"), "keep");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(a.asked), std::string::npos) << boxes[0];
  }
  boxes.clear();
  kovplat::ui_push_path("C:\\V\\S.VOX");
  kovplat::ui_push_path("C:\\V\\E.WAV");
  replies = {IDYES};
  ASSERT_EQ(LV_exportwave(ctx_, 0), 0);
  EXPECT_EQ(boxes.size(), 1u);
  const std::string e = Read("c/V/E.WAV");
  EXPECT_EQ(e.substr(24, 4), u32(11025));
  EXPECT_EQ(e.substr(34, 2), u16(16));
  EXPECT_NEAR(static_cast<double>(samples16(e).size()), 11025.0, 80.0);

  // Cancel in the bits question: nothing converted. A single bits choice
  // does not ask.
  std::remove((install_.root / "c/V/S.VOX").c_str());
  kovplat::ui_push_path("C:\\V\\S.WAV");
  kovplat::ui_push_path("C:\\V\\S.VOX");
  scripts[4844] = [&](HWND d) {
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_importwave(ctx_, 0), 0);
  EXPECT_FALSE(Exists("c/V/S.VOX"));
  VP_devdata.nbits = 1;
  templates.clear();
  kovplat::ui_push_path("C:\\V\\S.WAV");
  kovplat::ui_push_path("C:\\V\\S.VOX");
  ASSERT_EQ(LV_importwave(ctx_, 0), 0);
  EXPECT_TRUE(templates.empty());
  EXPECT_EQ(Read("c/V/S.VOX")[10], 2);
  // Cancelling the Open dialog: 13000.
  EXPECT_EQ(LV_exportwave(ctx_, 0), LVERR_CANCELLED);
}

// A conversion that fails keeps the file it was to replace, byte for byte,
// leaves no new file behind and says in words what failed: through a
// converter that cannot be started (it is named), and in the program from a
// WAVE file that is not one. A good conversion still replaces the file, and
// the side text of the greeting it replaced (the words the status window
// showed for it) is emptied; a failed one keeps that text too.
// The Manager's Import and Export while the phone panel (its owned window)
// was active last: both file dialogs belong to the Manager the command came
// from and hold it disabled, the second as the first.
TEST_F(Dialogs, ImportAndExportFileDialogsBelongToTheCommandsWindow) {
  HWND main = CreateWindowA("STATIC", "Manager", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HWND panel = CreateWindowA("STATIC", "Panel", WS_POPUP, 0, 0, 200, 100, main, 0, 0, nullptr);
  ShowWindow(main, SW_SHOW);
  ShowWindow(panel, SW_SHOW);
  SetActiveWindow(panel);
  SetActiveWindow(main);  // the user works in the Manager
  UL_sethandle(ctx_, static_cast<DWORD>(main), ULSLOT_MAINWND);
  std::vector<std::pair<HWND, bool>> seen;  // each file dialog's owner, and the Manager enabled
  std::deque<std::string> typed = {"C:\\V\\O.WAV", "C:\\V\\O.VOX", "C:\\V\\O.VOX", "C:\\V\\P.WAV"};
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::FileDialog || typed.empty()) return answer(p);
    seen.emplace_back(p.owner, IsWindowEnabled(main) != 0);
    SetDlgItemTextA(p.dialog, 0x480, typed.front().c_str());  // the name field
    typed.pop_front();
    SendMessage(p.dialog, WM_COMMAND, IDOK, 0);
    return kovplat::kUiNoAnswer;
  });
  std::vector<int16_t> s(2000, 3000);
  install_.WriteFile("c/V/O.WAV", wave16(s, 11025));
  VP_devdata.nbits = 1;
  EXPECT_EQ(LV_importwave(ctx_, main), 0);
  EXPECT_EQ(LV_exportwave(ctx_, main), 0);
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& [owner, enabled] : seen) {
    EXPECT_EQ(owner, main);
    EXPECT_FALSE(enabled);
  }
  EXPECT_TRUE(IsWindowEnabled(main));
  UL_sethandle(ctx_, 0, ULSLOT_MAINWND);
  DestroyWindow(panel);
  DestroyWindow(main);
}

TEST_F(Dialogs, AFailedImportOrExportKeepsTheFileItWasToReplace) {
  const std::string greeting = std::string("ROCK \x02\0\0\0\0\x04\0\0\0\0\0", 16) + std::string(900, '\x5a');
  std::vector<int16_t> s(11025);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(5000 * ((i / 12) % 2 ? 1 : -1));
  const std::string wave = wave16(s, 11025);
  install_.WriteFile("c/ORMENTEL/SCRIPT1/GREETSA.VOX", greeting);
  install_.WriteFile("c/ORMENTEL/SCRIPT1/GREETSA.WAV", wave);
  const std::string said = "Old greeting\r\nHello, you have reached the old greeting.\r\n";
  install_.WriteFile("c/ORMENTEL/SCRIPT1/GREETSA.TXT", said);
  auto folder = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(install_.root / "c/ORMENTEL/SCRIPT1"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = folder();
  auto words = [&](ULERROR rc) {
    char text[256] = "";
    UL_xgeterrormessage(ctx_, rc, text);
    return std::string(text);
  };
  VP_devdata.nbits = 1;
  VP_devdata.bitschoice[0] = 4;

  // The converter of family 3 is not where it is looked for.
  if (UX_getwindowversion() == UX_PLATFORM_NT) {
    install_.WriteFile("platform.ini", Read("platform.ini") + "\n[programs]\nKOVWAVE=/nonexistent/kovwave\n");
    VP_devtype = 3;
    RVP_devinitdata(ctx_);
    VP_devdata.nbits = 1;
    VP_devdata.bitschoice[0] = 4;
    struct Row {
      const char* what;
      ULERROR (*command)(HULINFO, HWND);
      const char* input;
      const char* output;
    };
    for (const Row& r : {Row{"import", LV_importwave, "C:\\ORMENTEL\\SCRIPT1\\GREETSA.WAV", "C:\\ORMENTEL\\SCRIPT1\\GREETSA.VOX"},
                         Row{"export", LV_exportwave, "C:\\ORMENTEL\\SCRIPT1\\GREETSA.VOX", "C:\\ORMENTEL\\SCRIPT1\\GREETSA.WAV"}}) {
      kovplat::ui_push_path(r.input);
      kovplat::ui_push_path(r.output);
      replies = {IDYES, IDYES};
      const ULERROR rc = r.command(ctx_, 0);
      EXPECT_EQ(rc, LVERR_EXECBASE + ERROR_FILE_NOT_FOUND) << r.what;
      EXPECT_EQ(words(rc), "Cannot load program - file not found - KOVWAVE, the wave converter") << r.what;
      EXPECT_TRUE(Read("c/ORMENTEL/SCRIPT1/GREETSA.VOX") == greeting) << r.what;
      EXPECT_TRUE(Read("c/ORMENTEL/SCRIPT1/GREETSA.WAV") == wave) << r.what;
      EXPECT_EQ(folder(), before) << r.what;
    }
  }

  // In the program: a WAVE file that is not one.
  VP_devtype = 9;
  PP_devinitdata(ctx_);
  VP_devdata.nbits = 1;
  VP_devdata.bitschoice[0] = 4;
  install_.WriteFile("c/ORMENTEL/SCRIPT1/BAD.WAV", "not a wave file at all");
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\BAD.WAV");
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\GREETSA.VOX");
  replies = {IDYES, IDYES};
  EXPECT_EQ(LV_importwave(ctx_, 0), LVERR_WAVRIFF);
  EXPECT_TRUE(Read("c/ORMENTEL/SCRIPT1/GREETSA.VOX") == greeting);
  EXPECT_EQ(Read("c/ORMENTEL/SCRIPT1/GREETSA.TXT"), said);
  std::filesystem::remove(install_.root / "c/ORMENTEL/SCRIPT1/BAD.WAV");
  EXPECT_EQ(folder(), before);
  // A good one replaces it.
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\GREETSA.WAV");
  kovplat::ui_push_path("C:\\ORMENTEL\\SCRIPT1\\GREETSA.VOX");
  replies = {IDYES, IDYES};
  ASSERT_EQ(LV_importwave(ctx_, 0), 0);
  const std::string made = Read("c/ORMENTEL/SCRIPT1/GREETSA.VOX");
  EXPECT_TRUE(made != greeting);
  EXPECT_EQ(made.substr(0, 5), std::string(reinterpret_cast<const char*>(VP_devdata.voicehdr), 5));
  EXPECT_EQ(folder(), before);
  char title[LV_TITLELEN] = "x", text[LV_TEXTLEN] = "x";
  ASSERT_EQ(LV_readtextfile(ctx_, "C:\\ORMENTEL\\SCRIPT1\\GREETSA.VOX", title, text, 0), 0);
  EXPECT_STREQ(title, "");
  EXPECT_STREQ(text, "");
}

TEST_F(Dialogs, ImportAndExportOfAModemThatPlaysWaveFiles) {
  OM_global.WAVESUPPORT = 1;
  VP_devdata.samplerate = 8000;
  EXPECT_EQ(LV_importwave(ctx_, 0), 0);
  EXPECT_EQ(LV_exportwave(ctx_, 0), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("do not need"), std::string::npos);

  VP_devdata.samplerate = 7200;
  std::string bytes(11025, '\x90');
  install_.WriteFile("c/V/P.WAV", riff(fmt(1, 1, 11025, 8), bytes, 11025));
  boxes.clear();
  replies = {IDYES};
  kovplat::ui_push_path("C:\\V\\P.WAV");
  kovplat::ui_push_path("C:\\V\\Q.WAV");
  ASSERT_EQ(LV_importwave(ctx_, 0), 0);
  const std::string q = Read("c/V/Q.WAV");
  EXPECT_EQ(q.substr(24, 4), u32(7200));
  EXPECT_EQ(q.substr(34, 2), u16(8));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find("To import"), std::string::npos);
  // No to the question: nothing asked further.
  replies = {IDNO};
  EXPECT_EQ(LV_exportwave(ctx_, 0), 0);
}

TEST_F(Dialogs, NewMessagesGetWaveTwinsBackToTheFirstThatHasOne) {
  // The installation's folders under the root ("C:\\X\\" is "c/X/").
  auto host = [](const char* win) {
    std::string d = win;
    std::replace(d.begin(), d.end(), '\\', '/');
    return "c" + d.substr(2);
  };
  char folder[UL_PATHSIZE] = "", receive[UL_PATHSIZE] = "";
  ASSERT_EQ(UL_getpathname(ctx_, receive, ULPATH_RECEIVE), 0);
  install_.WriteFile(host(receive) + ".keep", "");
  ASSERT_EQ(FQ_getrecvdir(ctx_, 0, 1, folder), 0);
  const std::string dir = host(folder);
  std::vector<int16_t> s(11025);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(3000 * ((i / 9) % 2 ? 1 : -1));
  install_.WriteFile("c/V/S.WAV", wave16(s, 11025));
  ASSERT_EQ(LV_scaleratio(ctx_, "C:\\V\\S.WAV", "C:\\V\\S.VOX", 4), 0);
  const std::string vox = Read("c/V/S.VOX");
  for (const char* id : {"M1", "M2", "M3"}) {
    install_.WriteFile(dir + id + ".VOX", vox);
    VLOGREC rec{};
    VQ_defvlog(ctx_, &rec);
    std::snprintf(rec.voicefile, sizeof rec.voicefile, "%s.VOX", id);
    rec.mailbox = 1;
    ASSERT_EQ(VQ_vlogadd(ctx_, 0, &rec), 0);
  }
  install_.WriteFile(dir + "M2.WAV", "made before");
  ASSERT_EQ(LV_convertwave(ctx_), 0);
  EXPECT_TRUE(Exists(dir + "M3.WAV"));
  EXPECT_EQ(Read(dir + "M2.WAV"), "made before");
  EXPECT_FALSE(Exists(dir + "M1.WAV"));
}

TEST_F(Dialogs, TheShellReachesTheCommands) {
  LV_registerhooks();
  EXPECT_EQ(OM_viewhooks.playfile, &LV_wndplayfile);
  EXPECT_EQ(OM_viewhooks.recordfile, &LV_recordvoicefile);
  EXPECT_EQ(OM_viewhooks.importwave, &LV_importwave);
  EXPECT_EQ(OM_viewhooks.exportwave, &LV_exportwave);
  EXPECT_EQ(OM_viewhooks.convertwave, &LV_convertwave);
  // The shell's greeting question records through the dialog.
  VP_devdata.nbits = 1;
  std::string shown;
  scripts[4867] = [&](HWND d) {
    shown = caption(d);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(ORM_changegreeting(ctx_, 0, 3), 0);
  EXPECT_EQ(shown, "Record File - C:\\ORMENTEL\\Script1\\GREET3.VOX");
  OM_viewhooks = OMVIEWHOOKS{};
}

}  // namespace

namespace {

using namespace lvtest;

TEST_F(Dialogs, SaveFileAppendsTheExtensionOnlyToANameWithoutADot) {
  install_.WriteFile("c/V.D/.keep", "");
  struct Case {
    const char* typed;
    const char* chosen;
  } cases[] = {
      {"C:\\V\\NEW", "C:\\V\\NEW.VOX"},
      {"C:\\V\\NEW.ABC", "C:\\V\\NEW.ABC"},
      {"C:\\V.D\\NEW", "C:\\V.D\\NEW"},  // the folder's dot counts
  };
  for (const Case& c : cases) {
    kovplat::ui_push_path(c.typed);
    char file[VP_FILENAMELEN] = "C:\\V\\X.VOX";
    SHORT index = 0;
    ASSERT_EQ(LV_savefile(ctx_, 0, file, ".VOX", "Record File", 4817, &index), 0) << c.typed;
    EXPECT_STREQ(file, c.chosen);
  }
  char file[VP_FILENAMELEN] = "";
  SHORT index = 0;
  EXPECT_EQ(LV_savefile(ctx_, 0, file, ".VOX", "Record File", 4817, &index), LVERR_CANCELLED);
}

TEST_F(Dialogs, RingingSoundPlaysOnceThenWaitsASecond) {
  OM_global.curscript = 1;
  std::string bytes(4000, '\x60');
  install_.WriteFile("c/ORMENTEL/SCRIPT1/RINGING.WAV", riff(fmt(1, 1, 8000, 8), bytes, 4000));
  const DWORD start = GetTickCount();
  ASSERT_EQ(VP_playwave(ctx_), 0);
  EXPECT_GE(GetTickCount() - start, 1500u);  // half a second of sound, a second of wait
  const std::string out = Read("snd/OUT1.WAV");
  EXPECT_EQ(out.substr(44), bytes);
  install_.WriteFile("c/ORMENTEL/SCRIPT1/RINGING.WAV", wave16({1, 2, 3}, 8000));
  EXPECT_EQ(VP_playwave(ctx_), LVERR_WAVREAD);  // 8-bit only
}

}  // namespace

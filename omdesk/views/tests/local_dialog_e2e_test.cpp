// The record dialog on the simulated voice modem (default family), driven by
// the dialog hook: after the pick-up notice, Rec records a phrase spoken
// into the handset until the handset's '#', and Play sends the recording to
// the modem's speaker, where the modem's capture hears it; then the play
// panel's Replay plays it to the speaker again.
#include "lvmedia.h"
#include "omsupport.h"
#include "ormshell.h"
#include "voice_line.h"

namespace {

using namespace vpline;

class DialogLine : public VoiceLine {};

void cmd(HWND d, int id, WORD code = BN_CLICKED) {
  SendMessage(d, WM_COMMAND, MAKELONG(id, code), static_cast<LPARAM>(GetDlgItem(d, id)));
}

TEST_P(DialogLine, RecordFromTheHandsetThenReplayToTheSpeaker) {
  if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0) GTEST_SKIP();
  Start();
  const Family& f = GetParam();
  HINSTANCE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  LoadLibrary("KOVDLG.DLL");
  OM_global.langinst = lang;
  OM_global.WAVESUPPORT = 0;
  std::snprintf(LV_voiceext, sizeof LV_voiceext, ".VOX");
  OM_global.HANDSETSUPPORT = 1;
  OM_global.MODEMEXTSPEAKER = 1;
  OM_global.MODEMEXTMIC = 0;
  OM_global.wavecard = 0;
  OM_global.LOCALINPUT = 0;
  OM_global.LOCALOUTPUT = 2;
  OM_global.LOCALBITSPERSAMPLE = 4;
  OM_global.LOCALRECORDTIMEOUT = 8;
  OM_global.ASKPICKUPTIME = 1;
  FX_busy = 0;

  const std::string phrase = "Remember to call the printer about the invoice.";
  const std::string said = Speech(dir_, "memo", phrase, f.rate);
  ASSERT_FALSE(said.empty());
  ASSERT_EQ(Request("LOCALSAY " + dir_ + "/memo.wav").rfind("OK", 0), 0u);
  ASSERT_EQ(Request("HANDSET keys #").rfind("OK", 0), 0u);

  std::vector<UINT> shown;
  bool played = false;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
    shown.push_back(p.type);
    if (p.type == 4868) return kovplat::kUiRunLoop;  // the notice goes on by itself after a second
    if (p.type != 4804 && p.type != 4867) return kovplat::kUiNoAnswer;
    HWND d = p.dialog;
    cmd(d, 105);  // Rec: until the handset's '#'
    EXPECT_EQ(Request("LOCALHEARD " + dir_ + "/speaker.wav").rfind("OK", 0), 0u);
    cmd(d, 236);  // Play on the modem speaker
    EXPECT_EQ(Request("LOCALHEARD off").rfind("OK", 0), 0u);
    played = IsWindowEnabled(GetDlgItem(d, 236)) != 0;
    cmd(d, 5);
    return kovplat::kUiNoAnswer;
  });
  const ULERROR rc = LV_recordvoicefile(ctx_, 0, "C:\\ORMENTEL\\DATA\\MEMO.VOX");
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(played);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[1], 4868u);  // the pick-up notice before the handset records

  // The recording decodes to speech as long as the phrase (within the
  // modem's start and the '#').
  const std::string pcm = Decode(install_.root.string() + "/c/ORMENTEL/DATA/MEMO.VOX");
  ASSERT_GT(pcm.size(), said.size() / 2);
  EXPECT_GT(Rms(pcm), 300.0);
  // The speaker heard it back.
  const std::string heard = Slurp(dir_ + "/speaker.wav");
  ASSERT_GT(heard.size(), 44u + said.size() / 2);
  EXPECT_GT(Rms(heard.substr(44)), 300.0);
  EXPECT_EQ(modemsim::ControlClient::field(Request("STATUS"), "hook"), "on");

  // The play panel: Replay to the modem speaker.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 4801) return kovplat::kUiNoAnswer;
    EXPECT_EQ(Request("LOCALHEARD " + dir_ + "/replay.wav").rfind("OK", 0), 0u);
    cmd(p.dialog, 236);
    EXPECT_EQ(Request("LOCALHEARD off").rfind("OK", 0), 0u);
    return kovplat::kUiNoAnswer;
  });
  OM_global.LOCALOUTPUT = 2;
  ASSERT_EQ(LV_wndplayfile(ctx_, 0, "C:\\ORMENTEL\\DATA\\MEMO.VOX"), 0);
  kovplat::ui_set_answer_hook(nullptr);
  const std::string replayed = Slurp(dir_ + "/replay.wav");
  ASSERT_GT(replayed.size(), 44u + said.size() / 2);
  EXPECT_GT(Rms(replayed.substr(44)), 300.0);
}

INSTANTIATE_TEST_SUITE_P(Family3, DialogLine, ::testing::Values(kFamilies[0]),
                         [](const auto& info) { return std::string(info.param.personality); });

}  // namespace

// The fax editor on a real X server (Xvfb), driven by xdotool: the Fax
// Document page chosen with its button, a paragraph typed, a word selected
// with Shift+Left and made bold with Ctrl+B, a second paragraph after Enter,
// then Cancel.
// The document holds what was typed, and the screen equals the editor window
// drawn headless, pixel for pixel (the screenshot is kept when
// KOV_E2E_KEEP_SHOTS names a folder).
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "plk_editors.h"
#include "plk_mainscreen.h"
#include "plk_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct OnDisplay {
  explicit OnDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("KOV_HEADLESS");
  }
  ~OnDisplay() { setenv("KOV_HEADLESS", "1", 1); }
};

}  // namespace

TEST(EditorXvfb, TypingAndBoldOnTheScreen) {
  if (std::system("command -v xdotool >/dev/null && command -v xwd >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
  kovtest::Xvfb xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "Xvfb missing";
  kovtest::TempRoot root;
  root.write("c/PAPERLARK/PLK.INI", "[Modem]\nComPort=0\n");
  OnDisplay on(xvfb.display());
  TMainScreen main;
  TFaxEditor ed(&main);
  ed.SetBounds(20, 20, 760, 560);
  RECT doc, cancel;
  GetWindowRect(ed.DocumentButton->Handle(), &doc);
  GetWindowRect(ed.CancelButton->Handle(), &cancel);
  kovtest::ModalDriver driver(xvfb.display(), root.host("editor.ppm"));
  std::vector<std::string> steps = {
      "search --sync --name '^Fax Editor$' sleep 0.3",
      "mousemove --sync " + kovtest::screen_point(doc, 20, 12) + " click 1 sleep 0.3",
      // A click into the page, then the text.
      "mousemove --sync 300 300 click 1 sleep 0.2",
      "type --delay 20 'Fax from Paperlark today'",
      // The modifiers stay down until the keys they change have been handled
      // (the control asks for their state when it handles a key).
      "keydown shift key --delay 50 Left Left Left Left Left sleep 0.5 keyup shift",
      "keydown ctrl key b sleep 0.5 keyup ctrl key End Return",
      "type --delay 20 'Second line'",
      "sleep 0.3",
      "SHOT",
      "mousemove --sync " + kovtest::screen_point(cancel, 20, 12) + " click 1"};
  std::string docText;
  bool bold = false;
  SetModalHook([&](TForm& f) {
    if (&f != &ed) return;
    driver.start(steps, ed.Handle());
  });
  ed.OnCloseQuery = [&](TComponent*, bool&) {
    docText = ed.WPDoc->Document().Text("|");
    for (const richtext::TRun& r : ed.WPDoc->Document().Paragraphs()[0].Runs)
      if (r.Text == "today") bold = r.Attr.Bold;
  };
  // Cancel ends the editor; the driver's steps then finish.
  ed.ShowModal();
  EXPECT_EQ(driver.finish(), 0);
  SetModalHook({});
  if (docText.empty()) {
    docText = ed.WPDoc->Document().Text("|");
    for (const richtext::TRun& r : ed.WPDoc->Document().Paragraphs()[0].Runs)
      if (r.Text == "today") bold = r.Attr.Bold;
  }
  EXPECT_EQ(docText, "Fax from Paperlark today|Second line");
  EXPECT_TRUE(bold);
  ASSERT_EQ(driver.diffs.size(), 1u);
  EXPECT_EQ(driver.diffs[0], 0);
  if (const char* keep = std::getenv("KOV_E2E_KEEP_SHOTS"))
    std::filesystem::copy_file(root.host("editor.ppm"), std::string(keep) + "/fax_editor.ppm",
                               std::filesystem::copy_options::overwrite_existing);
}

// The fax editor on a real X server (Xvfb), driven by xdotool: the Fax
// Document page chosen with its button, a paragraph typed, a word selected
// with Shift+Left and made bold with Ctrl+B, a second paragraph after Enter,
// then Cancel. A page break through its button and question, and the spell
// check's Replace, Skip Word and Add Word. A field put into a cover template
// from the Insert menu.
// The documents hold what was typed, and the screen equals the editor window
// drawn headless, pixel for pixel (the screenshots are kept when
// KOV_E2E_KEEP_SHOTS names a folder).
#include "kovcommand.h"
#include "kovtestfix.h"
#include "kovxvfb.h"
#include "plk_editors.h"
#include "plk_mainscreen.h"
#include "plk_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

// A window manager in miniature that gives each new window the keyboard
// (wm_keeper.cpp: Xlib's names clash with the kit's).
std::shared_ptr<void> StartFocusingWindowManager();

namespace {

struct OnDisplay {
  explicit OnDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("KOV_HEADLESS");
  }
  ~OnDisplay() { setenv("KOV_HEADLESS", "1", 1); }
};

// Each test: its own Xvfb, installation root (Paperlark configured) and
// display for the platform.
class EditorXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xdotool >/dev/null && command -v xwd >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb missing";
    root.write("c/PAPERLARK/PLK.INI", "[Modem]\nComPort=0\n");
    on = std::make_unique<OnDisplay>(xvfb.display());
  }
  kovtest::Xvfb xvfb;
  kovtest::TempRoot root;
  std::unique_ptr<OnDisplay> on;
};

void KeepShot(const std::string& shot, const std::string& name) {
  if (const char* keep = std::getenv("KOV_E2E_KEEP_SHOTS"))
    std::filesystem::copy_file(shot, std::string(keep) + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

// A control's place inside its form's window, for xdotool's
// "mousemove --window" (the form is found by its caption).
std::string InForm(TWinControl& form, TWinControl& control, int dx, int dy) {
  RECT f, c;
  GetWindowRect(form.Handle(), &f);
  GetWindowRect(control.Handle(), &c);
  return std::to_string(c.left - f.left + dx) + " " + std::to_string(c.top - f.top + dy);
}

// hunspell's first suggestion for a word.
std::string FirstSuggestion(const std::string& word) {
  const std::string out = kovtest::command_output("echo '" + word + "' | hunspell -d en_US -a 2>/dev/null");
  size_t colon = out.find(": ");
  if (out.find("& " + word) == std::string::npos || colon == std::string::npos) return "";
  size_t end = out.find_first_of(",\n", colon + 2);
  return out.substr(colon + 2, end - colon - 2);
}

}  // namespace

TEST_F(EditorXvfb, TypingAndBoldOnTheScreen) {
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

TEST_F(EditorXvfb, PageBreakAndSpellCheckOnTheScreen) {
  if (std::system("command -v hunspell >/dev/null && test -f /usr/share/hunspell/en_US.dic") != 0)
    GTEST_SKIP() << "hunspell or its en_US dictionary is not installed";
  const std::string replacement = FirstSuggestion("recieve");
  ASSERT_FALSE(replacement.empty());
  TMainScreen main;
  TFaxEditor ed(&main);
  ed.SetBounds(20, 20, 760, 560);
  // Where the spell check's buttons sit in its window.
  std::string replace, skip, add;
  {
    TSpellCheckDialog probe(&ed, ed.WPDoc);
    replace = InForm(probe, *probe.Replace, 20, 10);
    skip = InForm(probe, *probe.GetNextWordButton, 20, 10);
    add = InForm(probe, *probe.Addbutton, 20, 10);
  }
  kovtest::ModalDriver driver(xvfb.display(), root.host("editor.ppm"));
  const std::string spell = "search --sync --onlyvisible --name '^Spell Check$' sleep 0.3 mousemove --window %1 --sync ";
  std::string docText;
  bool brokeBefore = false;
  SetModalHook([&](TForm& f) {
    if (&f != &ed) return;
    RECT doc, brk, check, cancel;
    GetWindowRect(ed.DocumentButton->Handle(), &doc);
    GetWindowRect(ed.CancelButton->Handle(), &cancel);
    GetWindowRect(ed.Doc.PageBreak->Handle(), &brk);
    GetWindowRect(ed.Doc.Tool->Button("Spell")->Handle(), &check);
    driver.start(
        {"search --sync --name '^Fax Editor$' sleep 0.3",
         "mousemove --sync " + kovtest::screen_point(doc, 20, 12) + " click 1 sleep 0.3",
         "mousemove --sync 300 300 click 1 sleep 0.2", "type --delay 20 'Please recieve this'",
         // The break asks first (No is the default): Tab to Yes, Enter.
         "mousemove --sync " + kovtest::screen_point(brk, 10, 10) + " click 1",
         "search --sync --onlyvisible --name '^Page Break$' sleep 0.3 key Tab sleep 0.2 key Return", "GONE ^Page Break$",
         // Each activation of the editor shows the Recipient page: back to
         // the document, to its end.
         "sleep 0.3 mousemove --sync " + kovtest::screen_point(doc, 20, 12) + " click 1 sleep 0.3",
         "mousemove --sync 300 300 click 1 sleep 0.2", "keydown ctrl key End sleep 0.5 keyup ctrl",
         "type --delay 20 'qick zorblat'", "sleep 0.3", "SHOT",
         "mousemove --sync " + kovtest::screen_point(check, 10, 10) + " click 1",
         // recieve: Replace with the first suggestion; qick: Skip Word;
         // zorblat: Add Word; then the end of the check.
         spell + replace + " click 1 sleep 0.5", spell + skip + " click 1 sleep 0.5", spell + add + " click 1",
         "search --sync --onlyvisible --name '^Information$' sleep 0.3 key Return", "GONE ^Spell Check$",
         "sleep 0.3 mousemove --sync " + kovtest::screen_point(doc, 20, 12) + " click 1", "sleep 0.3", "SHOT", "mousemove --sync " + kovtest::screen_point(cancel, 20, 12) + " click 1"},
        ed.Handle());
  });
  ed.ShowModal();
  EXPECT_EQ(driver.finish(), 0);
  SetModalHook({});
  // Cancel only hides the editor; its documents are still there.
  docText = ed.WPDoc->Document().Text("|");
  brokeBefore = ed.WPDoc->Document().Paragraphs().size() == 2 && ed.WPDoc->Document().Paragraphs()[1].PageBreakBefore;
  EXPECT_EQ(docText, "Please " + replacement + " this|qick zorblat");
  EXPECT_TRUE(brokeBefore);
  EXPECT_NE(root.read("c/PAPERLARK/plku.dct").find("zorblat"), std::string::npos);
  ASSERT_EQ(driver.diffs.size(), 2u);
  EXPECT_EQ(driver.diffs[0], 0);
  EXPECT_EQ(driver.diffs[1], 0);
  KeepShot(root.host("editor.ppm"), "fax_editor_spelled.ppm");
}

TEST_F(EditorXvfb, FieldIntoACoverTemplateOnTheScreen) {
  TCoverEditor ed;
  ed.SetBounds(20, 20, 760, 560);
  kovtest::ModalDriver driver(xvfb.display(), root.host("cover.ppm"));
  SetModalHook([&](TForm& f) {
    if (&f != &ed) return;
    RECT insert, ok;
    GetWindowRect(ed.ExplorerButton1->Handle(), &insert);
    GetWindowRect(ed.OKbutton->Handle(), &ok);
    driver.start({"search --sync --name '^Cover Sheet Template Editor$' sleep 0.3",
                  "mousemove --sync 300 300 click 1 sleep 0.2", "type --delay 20 'To: '",
                  // The Insert menu drops down; its first field goes in.
                  "mousemove --sync " + kovtest::screen_point(insert, 20, 12) + " click 1 sleep 0.5",
                  "key Down sleep 0.2 key Return sleep 0.3", "type --delay 20 ' today'", "sleep 0.3", "SHOT",
                  "mousemove --sync " + kovtest::screen_point(ok, 20, 12) + " click 1"},
                 ed.Handle());
  });
  EXPECT_EQ(ed.ShowModal(), mrOk);
  EXPECT_EQ(driver.finish(), 0);
  SetModalHook({});
  const auto& runs = ed.WPCover->Document().Paragraphs()[0].Runs;
  std::string shape;
  for (const richtext::TRun& r : runs) shape += r.IsField ? "[" + std::to_string(r.Field.Tag) + ":" + r.Text + "]" : r.Text;
  EXPECT_EQ(shape, std::string("To: [") + std::to_string(kCoverFields[0].tag) + ":" + kCoverFields[0].text + "] today");
  ASSERT_EQ(driver.diffs.size(), 1u);
  EXPECT_EQ(driver.diffs[0], 0);
  KeepShot(root.host("cover.ppm"), "cover_field.ppm");
}

// A window manager that gives every new window the keyboard: the Insert
// menu is no window of its, and the keys after a chosen field go on into the
// template (they were lost once the manager had given the menu the
// keyboard). Ctrl+A in the description selects its text for what is typed.
TEST_F(EditorXvfb, KeysAfterAFieldUnderAWindowManager) {
  std::shared_ptr<void> wm = StartFocusingWindowManager();
  ASSERT_TRUE(wm);
  TCoverEditor ed;
  ed.CoverDescription->SetText("{description}");
  ed.SetBounds(20, 20, 760, 560);
  kovtest::ModalDriver driver(xvfb.display(), root.host("cover.ppm"));
  SetModalHook([&](TForm& f) {
    if (&f != &ed) return;
    RECT insert, desc, ok;
    GetWindowRect(ed.ExplorerButton1->Handle(), &insert);
    GetWindowRect(ed.CoverDescription->Handle(), &desc);
    GetWindowRect(ed.OKbutton->Handle(), &ok);
    const std::string menu = "mousemove --sync " + kovtest::screen_point(insert, 20, 12) + " click 1 sleep 0.5 ";
    driver.start({"search --sync --name '^Cover Sheet Template Editor$' sleep 0.3",
                  "mousemove --sync 300 300 click 1 sleep 0.2", "type --delay 20 'Sent '",
                  // Date (the fourth item), then a new line and the recipient.
                  menu + "key Down Down Down Down sleep 0.2 key Return sleep 0.3",
                  "key Return sleep 0.2 type --delay 20 'To: '", menu + "key Down sleep 0.2 key Return sleep 0.3",
                  "mousemove --sync " + kovtest::screen_point(desc, 30, 8) + " click 1 sleep 0.2",
                  "key ctrl+a sleep 0.2 type --delay 20 'Standard'", "sleep 0.3",
                  "mousemove --sync " + kovtest::screen_point(ok, 20, 12) + " click 1"},
                 ed.Handle());
  });
  EXPECT_EQ(ed.ShowModal(), mrOk);
  EXPECT_EQ(driver.finish(), 0);
  SetModalHook({});
  std::string shape;
  for (const auto& p : ed.WPCover->Document().Paragraphs()) {
    if (!shape.empty()) shape += "|";
    for (const richtext::TRun& r : p.Runs) shape += r.IsField ? "[" + std::to_string(r.Field.Tag) + "]" : r.Text;
  }
  EXPECT_EQ(shape, "Sent [4]|To: [1]");
  EXPECT_EQ(ed.CoverDescription->Text(), "Standard");
}

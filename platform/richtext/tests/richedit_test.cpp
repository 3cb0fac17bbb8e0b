// The editor control driven by window messages: typing, Enter, Backspace and
// Delete, a selection by keys and its bold through the toolbar, fields as one
// unit, page breaks, the clipboard, a click placing the caret.
#include "richedit.h"
#include "richtool.h"

#include <gtest/gtest.h>

using namespace richtext;

namespace {

void Type(HWND h, const std::string& s) {
  for (char c : s) SendMessageA(h, WM_CHAR, static_cast<unsigned char>(c), 0);
}
void Key(HWND h, UINT vk, bool shift = false, bool ctrl = false) {
  kovplat::input_set_key(VK_SHIFT, shift);
  kovplat::input_set_key(VK_CONTROL, ctrl);
  SendMessageA(h, WM_KEYDOWN, vk, 0);
  kovplat::input_set_key(VK_SHIFT, false);
  kovplat::input_set_key(VK_CONTROL, false);
}

}  // namespace

TEST(RichEdit, TypingKeysToolbarAndClipboard) {
  TForm form;
  form.SetBounds(0, 0, 800, 600);
  TRichText& ed = *new TRichText(&form);  // the form owns it
  ed.SetParent(&form);
  ed.SetBounds(0, 40, 780, 520);
  TRichToolBar bar(&form, &ed);
  ed.SetPage(12240, 15840, 720, 720, 720, 720);
  HWND h = ed.Handle();
  Type(h, "Hello wordl");
  Key(h, VK_BACK);
  Key(h, VK_BACK);
  Type(h, "ld");
  EXPECT_EQ(ed.Document().Text("|"), "Hello world");
  // Select "world" with Shift+Left and make it bold with the toolbar.
  for (int i = 0; i < 5; ++i) Key(h, VK_LEFT, true);
  EXPECT_EQ(ed.SelectedText(), "world");
  bar.Button("B")->Click();
  const auto& runs = ed.Document().Paragraphs()[0].Runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].Text, "world");
  EXPECT_TRUE(runs[1].Attr.Bold);
  EXPECT_TRUE(bar.Button("B")->Down());
  // Copy, then paste at the end after Enter.
  Key(h, 'C', false, true);
  Key(h, VK_END);
  Type(h, "\r");
  Key(h, 'V', false, true);
  EXPECT_EQ(ed.Document().Text("|"), "Hello world|world");
  // A field is one unit: one Backspace takes it.
  ed.InsertField(TTextField{'*', 4}, "[DATE]");
  EXPECT_EQ(ed.Document().Text("|"), "Hello world|world[DATE]");
  Key(h, VK_BACK);
  EXPECT_EQ(ed.Document().Text("|"), "Hello world|world");
  // Delete at the end of the first paragraph joins the two.
  ed.SetCaretPos(11);
  Key(h, VK_DELETE);
  EXPECT_EQ(ed.Document().Text("|"), "Hello worldworld");
  // A page break makes a second page.
  ed.InsertPageBreak();
  EXPECT_EQ(ed.Layout().PageCount(), 2);
  EXPECT_TRUE(ed.Document().Paragraphs()[1].PageBreakBefore);
  // A click at a character's left half puts the caret before it.
  RECT r;
  ASSERT_TRUE(ed.CaretRect(3, r));
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(r.left + 1, r.top + 2)));
  SendMessageA(h, WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(r.left + 1, r.top + 2)));
  EXPECT_EQ(ed.CaretPos(), 3);
  // Up from the second page's line goes back to the first page.
  ed.SetCaretPos(ed.Document().Length());
  Key(h, VK_UP);
  EXPECT_LE(ed.CaretPos(), 11);
  // The size box sets the typing size.
  ed.SetCaretPos(0);
  ed.SetSelection(0, 5);
  bar.FontSize()->SetItemIndex(4);  // 12
  SendMessageA(bar.Handle(), WM_COMMAND, MAKELONG(0, CBN_SELCHANGE), static_cast<LPARAM>(bar.FontSize()->Handle()));
  EXPECT_EQ(ed.Document().Paragraphs()[0].Runs[0].Attr.HalfPoints, 24);
}

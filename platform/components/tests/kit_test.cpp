// The kit's menus, alignment, panels, notebook, tab set, explorer button,
// the form's close and the application's hints.
#include <gtest/gtest.h>

#include "application.h"
#include "extctrls.h"
#include "menus.h"

TEST(Menus, ItemsMakeThePlatformMenuAndAnswerCommandsAndShortcuts) {
  TForm form;
  TMainMenu menu(&form);
  int clicks = 0;
  TMenuItem* file = menu.Items()->Add("File");
  TMenuItem* send = file->Add("Send Fax", [&](TComponent*) { ++clicks; }, "Send it", ShortCut('S', scCtrl));
  file->Add("-");
  // VK_F1 + 3 is F4. The menu text checked below gets the shortcut appended after a tab, with
  // Shift named before Alt.
  TMenuItem* quit = file->Add("E&xit", {}, "", ShortCut(VK_F1 + 3, scAlt | scShift));
  form.SetMenu(&menu);
  HMENU sub = GetSubMenu(GetMenu(form.Handle()), 0);
  ASSERT_TRUE(sub);
  // The separator counts as an item, which puts Exit at position 2.
  EXPECT_EQ(GetMenuItemCount(sub), 3);
  char text[64] = {};
  GetMenuStringA(sub, 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "E&xit\tShift+Alt+F4");
  EXPECT_EQ(ShortCutToText(send->ShortCut()), "Ctrl+S");
  // A command of the menu reaches its item through the form.
  SendMessageA(form.Handle(), WM_COMMAND, send->Command(), 0);
  EXPECT_EQ(clicks, 1);
  // Disabled: greyed in the platform's menu and no click.
  send->SetEnabled(false);
  // Fetched again after the change, so the check does not rely on the earlier submenu handle still
  // being the current one.
  sub = GetSubMenu(GetMenu(form.Handle()), 0);
  EXPECT_EQ(GetMenuState(sub, send->Command(), MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // Click() called from code must respect the disabled state too, not just the platform's menu.
  send->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(menu.FindShortCut('S' | scCtrl), send);
  // The modifiers must match exactly: a bare S finds nothing.
  EXPECT_EQ(menu.FindShortCut('S'), nullptr);
  EXPECT_EQ(menu.FindItem(quit->Command()), quit);
  // Ctrl+S as the messages report it runs the item (once enabled).
  send->SetEnabled(true);
  form.Show();
  // Hand-made messages, as a message loop would see them. The S message carries no modifier, so
  // the preview has to remember Ctrl from the key messages before it; it returns true only for the
  // one it used up.
  MSG ctrl{form.Handle(), WM_KEYDOWN, VK_CONTROL, 0, 0, {}};
  MSG s{form.Handle(), WM_KEYDOWN, 'S', 0, 0, {}};
  MSG up{form.Handle(), WM_KEYUP, VK_CONTROL, 0, 0, {}};
  EXPECT_FALSE(KitPreviewMessage(ctrl));
  EXPECT_TRUE(KitPreviewMessage(s));
  EXPECT_FALSE(KitPreviewMessage(up));
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(KitPreviewMessage(s));  // Ctrl is up again
  // The item's hint while the menu shows it.
  SendMessageA(form.Handle(), WM_MENUSELECT, send->Command(), 0);
  EXPECT_EQ(Application().Hint(), "Send it");
}

TEST(Layout, AlignedChildrenShareTheClientArea) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  // The widths of 10 are placeholders that alignment replaces; the heights of 40 and 20 are kept
  // for the top and bottom panels.
  TPanel top(&form, 0, 0, 10, 40), bottom(&form, 0, 0, 10, 20), client(&form);
  top.SetAlign(alTop);
  bottom.SetAlign(alBottom);
  client.SetAlign(alClient);
  form.Show();
  RECT r;
  // The form's 400 by 300 may include its frame, so the expected sizes are worked out from the
  // client area.
  GetClientRect(form.Handle(), &r);
  EXPECT_EQ(top.Width(), r.right);
  EXPECT_EQ(bottom.Top(), r.bottom - 20);
  EXPECT_EQ(client.Top(), 40);
  // 40 for the top panel and 20 for the bottom one leave the client 60 less than the full height.
  EXPECT_EQ(client.Height(), r.bottom - 60);
  // A hidden one gives its room to the client.
  bottom.SetVisible(false);
  EXPECT_EQ(client.Height(), r.bottom - 40);
}

TEST(Panels, NotebookShowsOnePageAndTheTabSetChoosesIt) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  TNotebook book(&form, {"Sent", "Received"});
  book.SetAlign(alClient);
  TTabSet tabs(&form, 0, 0, 400, 22);
  tabs.SetAlign(alBottom);
  tabs.SetTabs({"Sent", "Received"});
  tabs.SetTabIndex(0);
  // Attached after the first tab was chosen, so a page change seen below can only come from the
  // click.
  tabs.OnClick = [&](TComponent*) { book.SetPageIndex(tabs.TabIndex()); };
  form.Show();
  EXPECT_TRUE(book.Page(0)->Visible());
  EXPECT_FALSE(book.Page(1)->Visible());
  // A click on the second tab.
  int x = 0;
  while (x < 400 && tabs.TabAt(x, 5) != 1) ++x;
  // The loop above looks for the second tab pixel by pixel, which keeps the test free of tab
  // widths; reaching 400 would mean there is none.
  ASSERT_LT(x, 400);
  SendMessageA(tabs.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(x, 5)));
  EXPECT_EQ(tabs.TabIndex(), 1);
  EXPECT_EQ(book.PageIndex(), 1);
  EXPECT_FALSE(book.Page(0)->Visible());
  EXPECT_TRUE(book.Page(1)->Visible());
  EXPECT_EQ(book.PageName(1), "Received");
}

TEST(Panels, ExplorerButtonClicksOnlyWhenEnabled) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  TExplorerButton b(&form, "&New", 10, 10, 60, 30);
  int clicks = 0;
  b.OnClick = [&](TComponent*) { ++clicks; };
  form.Show();
  SendMessageA(b.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(5, 5)));
  SendMessageA(b.Handle(), WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(5, 5)));
  EXPECT_EQ(clicks, 1);
  // Released outside: no click.
  SendMessageA(b.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(5, 5)));
  // x 100 lies outside the button's width of 60, so the press is abandoned.
  SendMessageA(b.Handle(), WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(100, 5)));
  EXPECT_EQ(clicks, 1);
  b.SetEnabled(false);
  b.Click();
  EXPECT_EQ(clicks, 1);
}

TEST(Forms, CloseAsksThenHidesOrFrees) {
  TForm form;
  form.Show();
  bool allow = false;
  TCloseAction action = caHide;
  // Both handlers read allow and action by reference, so the later assignments change the answers
  // without new handlers.
  form.OnCloseQuery = [&](TComponent*, bool& can) { can = allow; };
  form.OnClose = [&](TComponent*, TCloseAction& a) { a = action; };
  // The window's own close message must ask the same query as Close().
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.Visible());  // the query said no
  allow = true;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Released());
  form.Show();
  action = caFree;
  form.Close();
  EXPECT_TRUE(form.Released());
  // The form is a local variable here, so caFree may only mark it as released; a Close that
  // deleted it would free it twice.
  EXPECT_TRUE(IsWindow(form.Handle()));  // the owner deletes it
}

TEST(Forms, ScreenCentredFormComesUpInTheMiddleEachTimeItIsShown) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  TForm designed, centred;
  designed.SetBounds(10, 20, 300, 200);
  centred.SetBounds(10, 20, 300, 200);
  centred.Position = poScreenCenter;
  designed.Show();
  centred.Show();
  EXPECT_EQ(designed.Left(), 10);
  EXPECT_EQ(designed.Top(), 20);
  // Half of what the form leaves free: a screen of 1024 by 768 would give left (1024 - 300) / 2 =
  // 362 and top (768 - 200) / 2 = 284.
  EXPECT_EQ(centred.Left(), (sw - 300) / 2);
  EXPECT_EQ(centred.Top(), (sh - 200) / 2);
  // Moved while up, it stays; hidden and shown again, it is centred again.
  centred.SetBounds(5, 5, 300, 200);
  // Show on a form that is already up is not a new showing, so it must not centre again.
  centred.Show();
  EXPECT_EQ(centred.Left(), 5);
  centred.Hide();
  centred.Show();
  EXPECT_EQ(centred.Left(), (sw - 300) / 2);
  EXPECT_TRUE(centred.Ctl3D);
}

TEST(Panels, ExplorerButtonDropsDownItsMenu) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  TExplorerButton b(&form, "Send", 10, 10, 60, 30);
  TPopupMenu menu(&form);
  std::vector<std::string> log;
  menu.OnPopup = [&](TComponent*) { log.push_back("popup"); };
  menu.Items()->Add("&Now", [&](TComponent*) { log.push_back("now"); });
  menu.Items()->Add("&Later", [&](TComponent*) { log.push_back("later"); });
  b.OnClick = [&](TComponent*) { log.push_back("click"); };
  b.DropDownMenu = &menu;
  form.Show();
  // The menu takes the keys the user gives it: down twice and Enter.
  for (WPARAM k : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(form.Handle(), WM_KEYDOWN, k, 0);
  // The keys were posted beforehand because the menu runs its own message loop inside the release
  // below and takes them from the queue there. The first Down marks Now, the second Later, and
  // Enter picks it.
  SendMessageA(b.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(5, 5)));
  SendMessageA(b.Handle(), WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(5, 5)));
  // The button's own click comes first, then OnPopup, which can still adjust the menu, and last
  // the chosen item.
  EXPECT_EQ(log, (std::vector<std::string>{"click", "popup", "later"}));
  // Nothing chosen (headless, no keys): the menu closes, no item runs.
  log.clear();
  b.Click();
  EXPECT_EQ(log, (std::vector<std::string>{"click", "popup"}));
  // Disabled: neither the click nor the menu.
  log.clear();
  b.SetEnabled(false);
  b.Click();
  EXPECT_TRUE(log.empty());
}

TEST(Dialogs, FontDialogOffersTheScreensFontsAndKeepsTheChoice) {
  const std::vector<std::string> fonts = Screen().Fonts();
  ASSERT_GE(fonts.size(), 3u);
  // The hook below picks the face by position 1, so this pins down which font that is.
  EXPECT_EQ(fonts[1], "Courier New");
  TFontDialog d;
  d.FontName = "Times New Roman";
  d.FontSize = 12;
  d.Bold = true;
  std::string listed, shown_size;
  // Called while Execute has its dialog open. It first reads what the dialog shows, then plays the
  // user: changes the fields and presses OK. Since that click already settles the dialog, it
  // returns no answer of its own.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    char text[64] = "";
    const int at = static_cast<int>(SendDlgItemMessageA(p.dialog, kFontFaceList, LB_GETCURSEL, 0, 0));
    SendDlgItemMessageA(p.dialog, kFontFaceList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    listed = text;
    GetDlgItemTextA(p.dialog, kFontSizeEdit, text, sizeof text);
    shown_size = text;
    EXPECT_EQ(SendDlgItemMessageA(p.dialog, kFontFaceList, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(fonts.size()));
    SendDlgItemMessageA(p.dialog, kFontFaceList, LB_SETCURSEL, 1, 0);
    SendDlgItemMessageA(p.dialog, kFontStyleList, LB_SETCURSEL, 3, 0);  // bold italic
    SetDlgItemTextA(p.dialog, kFontSizeEdit, "16");
    SendDlgItemMessageA(p.dialog, kFontUnderline, BM_CLICK, 0, 0);
    SendDlgItemMessageA(p.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  const bool chosen = d.Execute();
  // Removed before the assertion, which can leave the test early: the hook refers to local
  // variables and would otherwise outlive them. The last Execute also needs it gone, so that
  // nobody answers.
  kovplat::ui_set_answer_hook(nullptr);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(listed, "Times New Roman");
  EXPECT_EQ(shown_size, "12");
  EXPECT_EQ(d.FontName, "Courier New");
  EXPECT_EQ(d.FontSize, 16);
  EXPECT_TRUE(d.Bold);
  EXPECT_TRUE(d.Italic);
  EXPECT_TRUE(d.Underline);
  // Cancelled (headless, nobody answers): the fields stay.
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.FontName, "Courier New");
}

// The kit's standard controls: events from the platform's controls through
// the form's pass-on, values kept before and after the window, modal forms.
#include <gtest/gtest.h>

#include "datetime.h"
#include "stdctrls.h"

namespace {

struct Form : ::testing::Test {
  TForm form;
  Form() { form.SetBounds(0, 0, 400, 300); }
  void pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

}  // namespace

TEST_F(Form, EditTellsEveryChangeAndKeepsToItsMaxLength) {
  TEdit edit(&form, 10, 10, 100, 21);
  edit.SetMaxLength(5);
  int changes = 0;
  edit.OnChange = [&](TComponent* s) {
    EXPECT_EQ(s, &edit);
    ++changes;
  };
  form.Handle();
  for (char c : std::string("abcdefg")) SendMessageA(edit.Handle(), WM_CHAR, static_cast<WPARAM>(c), 0);
  EXPECT_EQ(edit.Text(), "abcde");
  EXPECT_EQ(changes, 5);
  edit.SetText("xy");
  EXPECT_EQ(changes, 6);
}

TEST_F(Form, CheckBoxComboListAndRadioGroupFollowTheUser) {
  TCheckBox box(&form, "Speaker on", 10, 10);
  TComboBox combo(&form, 10, 40);
  TListBox list(&form, 10, 80);
  TRadioGroup group(&form, "Class", 200, 10, 180, 80);
  combo.SetItems({"COM1", "COM2", "COM3"});
  combo.SetItemIndex(1);  // kept until the window exists
  list.SetItems({"a", "b"});
  group.SetColumns(2);
  group.SetItems({"Class 1", "Class 2", "Class 2.0"});
  group.SetItemIndex(0);
  std::vector<std::string> log;
  box.OnClick = [&](TComponent*) { log.push_back(box.Checked() ? "box on" : "box off"); };
  combo.OnChange = [&](TComponent*) { log.push_back("combo " + combo.ItemText()); };
  list.OnClick = [&](TComponent*) { log.push_back("list " + std::to_string(list.ItemIndex())); };
  list.OnDblClick = [&](TComponent*) { log.push_back("list double"); };
  group.OnClick = [&](TComponent*) { log.push_back("group " + std::to_string(group.ItemIndex())); };
  form.Handle();
  EXPECT_EQ(combo.ItemIndex(), 1);
  SendMessageA(box.Handle(), BM_CLICK, 0, 0);
  SendMessageA(combo.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(list.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(list.Handle(), WM_LBUTTONDBLCLK, 0, static_cast<LPARAM>(5 | (5 << 16)));
  SendMessageA(group.Button(2)->Handle(), BM_CLICK, 0, 0);
  box.SetChecked(false);
  EXPECT_EQ(log, (std::vector<std::string>{"box on", "combo COM3", "list 1", "list double", "group 2", "box off"}));
  // Columns: the third item starts the second column.
  EXPECT_EQ(group.Button(0)->Left(), group.Button(1)->Left());
  EXPECT_GT(group.Button(2)->Left(), group.Button(0)->Left());
  EXPECT_EQ(SendMessageA(group.Button(0)->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  group.SetItemIndex(1);
  EXPECT_EQ(SendMessageA(group.Button(1)->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(group.Button(2)->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The mouse over an item reaches the item, not the group's frame.
  form.Show();
  RECT r;
  GetWindowRect(group.Button(2)->Handle(), &r);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 4, r.top + 4}), group.Button(2)->Handle());
}

TEST_F(Form, ModalFormEndsOnItsButtonsEnterEscapeAndClose) {
  TEdit edit(&form, 10, 10);
  TBitBtn ok(&form, "OK", 10, 50);
  ok.Default = true;
  ok.ModalResult = mrOk;
  TBitBtn cancel(&form, "Cancel", 100, 50);
  cancel.Cancel = true;
  cancel.ModalResult = mrCancel;
  TBitBtn yes(&form, "Yes", 200, 50);
  yes.ModalResult = mrYes;
  int clicks = 0;
  ok.OnClick = [&](TComponent*) { ++clicks; };
  form.Handle();
  PostMessageA(edit.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(IsWindowVisible(form.Handle()));
  PostMessageA(edit.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  PostMessageA(yes.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form.ShowModal(), mrYes);
  PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_TRUE(IsWindow(form.Handle()));
  ok.Default = false;  // no default button: Enter is the edit's
  PostMessageA(edit.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(clicks, 1);
}

// A modal form is owned by the window it holds disabled while it is up, so
// it stays above that window (a window manager keeps a transient there too);
// afterwards its owner is as before.
TEST_F(Form, ModalFormIsOwnedByAndAboveTheWindowItDisables) {
  TForm prefs;
  prefs.SetBounds(50, 50, 300, 200);
  prefs.Show();
  SetActiveWindow(prefs.Handle());
  HWND owner_then = 0, top_then = 0;
  SetModalHook([&](TForm& f) {
    owner_then = GetWindow(f.Handle(), GW_OWNER);
    top_then = GetTopWindow(0);
    PostMessageA(f.Handle(), WM_CLOSE, 0, 0);
  });
  form.Handle();
  EXPECT_EQ(form.ShowModal(), mrCancel);
  SetModalHook(nullptr);
  EXPECT_EQ(owner_then, prefs.Handle());
  EXPECT_EQ(top_then, form.Handle());
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), 0u);
  EXPECT_TRUE(IsWindowEnabled(prefs.Handle()));
}

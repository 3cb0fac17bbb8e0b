// Paperlark's windows driven in process, headless, on a fresh installation
// root: start-up and the first run's preferences, the rules that enable the
// commands, delete, the phone book, the preferences, the index rebuild, the
// close and the application's private messages.
#include <gtest/gtest.h>

#include "kovptymodem.h"
#include "kovtestfix.h"
#include "plk_mainscreen.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "plk_editors.h"
#include "win32.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace {

// Drives each modal window as it opens: the first function that takes the
// window (returns true) handles it.
struct ModalScript {
  // Tried in order for each window. A step may open another window and so enter the hook's loop
  // again, which is why no step may add to or clear this list while it runs: the loop's iterators
  // would become invalid.
  std::vector<std::function<bool(TForm&)>> steps;
  std::vector<std::string> seen;
  // The hook keeps this object's address, so a ModalScript must stay where it was made for as long
  // as the hook is set.
  ModalScript() {
    SetModalHook([this](TForm& f) {
      // Noted before the steps are tried, so a window that no step takes is recorded too.
      seen.push_back(f.ClassName);
      for (auto& s : steps)
        if (s(f)) return;
    });
  }
  // Takes the hook away before the captured address goes out of use.
  ~ModalScript() { SetModalHook({}); }
};

// Turns a handler for one window class into a step. F has to be named by the caller, since a
// lambda gives the compiler nothing to deduce it from. The dynamic_cast decides: another class
// returns false and the window passes to the next step.
template <class F>
std::function<bool(TForm&)> on(std::function<void(F&)> fn) {
  return [fn](TForm& f) {
    auto* w = dynamic_cast<F*>(&f);
    if (!w) return false;
    fn(*w);
    return true;
  };
}

// Looks through the prompts kept since the last ui_clear_prompts(), not just the newest. A test
// that expects the same text twice has to clear the list in between.
bool prompted(const std::string& text) {
  for (const auto& p : kovplat::ui_prompts())
    if (p.text == text) return true;
  return false;
}

struct WindowsTest : ::testing::Test {
  kovtest::TempRoot root;
  // Declared after root, so it is destroyed first and the modal hook is gone before the folder is.
  ModalScript script;
  // Prompts and queued answers belong to the whole process; what an earlier test left would
  // otherwise answer or satisfy this one.
  WindowsTest() {
    kovplat::ui_clear_prompts();
    kovplat::ui_clear_answers();
  }
  ~WindowsTest() override { kovplat::ui_clear_answers(); }
  // A settings file that names a port keeps the first run's preferences window from opening. It
  // has to be written before TMainScreen is constructed.
  void configured() { root.write("c/PAPERLARK/PLK.INI", "[Modem]\nComPort=0\n"); }
  // Writes straight into the table, past the window's own commands. The buttons do not follow by
  // themselves here, so tests call SetButtons() afterwards. SENT is left empty.
  static void add_sent(TMainScreen& m, const char* subject, const char* date, const char* time) {
    m.FaxTable->Append();
    m.FaxTable->FieldByName("SUBJECT")->SetAsString(subject);
    m.FaxTable->FieldByName("DATESENT")->SetAsString(date);
    m.FaxTable->FieldByName("TIMESENT")->SetAsString(time);
    m.FaxTable->Post();
  }
  // Adds the record alone; a test that needs the fax file in the receive folder writes it
  // separately. The date and time are fixed because the tests tell these records apart by sender.
  static void add_received(TMainScreen& m, const char* from, const char* file) {
    m.RecTable->Append();
    m.RecTable->FieldByName("DATEREC")->SetAsString("20260105");
    m.RecTable->FieldByName("TIMEREC")->SetAsString("09:00");
    m.RecTable->FieldByName("FROM")->SetAsString(from);
    m.RecTable->FieldByName("FAXFILE")->SetAsString(file);
    m.RecTable->Post();
  }
};

}  // namespace

TEST_F(WindowsTest, FirstStartMakesTablesAndOpensThePreferencesOnce) {
  int preferences = 0;
  // The step is put in place before the window is shown, because the preferences open from within
  // Show() and have to be closed by the script for it to return.
  script.steps.push_back(on<TPreferences>([&](TPreferences& p) {
    ++preferences;
    EXPECT_EQ(p.ComPort->ItemIndex(), 0);  // the first run's port
    EXPECT_EQ(p.TransferRate->ItemText(), "9600");
    p.Name->SetText("Ada");
    p.OkButton->Click();
  }));
  TMainScreen main;
  // The constructor has already made the tables and the receive folder, while the preferences wait
  // for Show().
  EXPECT_TRUE(main.FirstRun());
  EXPECT_TRUE(root.exists("c/PAPERLARK/PLK.DBF"));
  EXPECT_TRUE(root.exists("c/PAPERLARK/PLKREC.CDX"));
  EXPECT_TRUE(root.exists("c/PAPERLARK/receive"));
  main.Show();
  EXPECT_EQ(preferences, 1);
  // The flag drops once the preferences have been shown, and that is what keeps the second
  // activation below quiet.
  EXPECT_FALSE(main.FirstRun());
  EXPECT_TRUE(prompted(
      "Please enter information about yourself and your\rfaxmodem in the Preferences screen. These values\rwill be "
      "saved for future use.\r\rBE SURE TO VERIFY THE PORT AND FAX CLASS\rSETTINGS BEFORE CONTINUING"));
  const std::string ini = root.read("c/PAPERLARK/PLK.INI");
  EXPECT_NE(ini.find("Name=Ada"), std::string::npos) << ini;
  // The test changed the name alone. The port is in the file because accepting the window stores
  // its other values with it.
  EXPECT_NE(ini.find("ComPort=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[TMainScreen_Placement]"), std::string::npos) << ini;
  // Activated again: nothing more opens.
  main.mnuPreferences->SetEnabled(true);
  SendMessageA(main.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(preferences, 1);
}

TEST_F(WindowsTest, CommandsFollowThePageTheListsAndReceiveMode) {
  configured();
  kovtest::PtyModem modem;
  ASSERT_TRUE(modem.ok());
  // Any command without a scripted reply gets OK, so receive mode can start without the test
  // knowing the modem's command sequence.
  modem.otherwise("\r\nOK\r\n");
  root.write("platform.ini", "[COMM]\nCOM1=" + modem.slave() + "\n");
  TMainScreen main;
  main.Show();
  // Puts the commands into one string: seven digits for New, Edit, Clone, Delete, Send, Receive
  // and View, then r for the index rebuild and p for the preferences, or a dash where one is off.
  // "1000010rp" has the first and sixth buttons on.
  auto state = [&] {
    std::string s;
    for (TExplorerButton* b : {main.Newbutton, main.EditButton, main.CloneButton, main.DeleteButton, main.SendButton,
                               main.ReceiveButton, main.ViewFaxButton})
      s += b->Enabled() ? '1' : '0';
    s += main.mnuRebuildIndexes->Enabled() ? 'r' : '-';
    s += main.mnuPreferences->Enabled() ? 'p' : '-';
    return s;
  };
  EXPECT_EQ(state(), "1000010rp");  // empty Sent page: New and Receive
  EXPECT_FALSE(main.FaxGrid->Enabled());
  add_sent(main, "Two", "20260105", "09:15");
  // The record went in behind the window's back, so the states are worked out again by hand.
  main.SetButtons();
  EXPECT_EQ(state(), "1111111rp");
  EXPECT_TRUE(main.FaxGrid->Enabled());
  main.TabSet1->SetTabIndex(1);  // Received page, empty
  EXPECT_EQ(main.NoteBook->PageIndex(), 1);
  EXPECT_EQ(state(), "0000010rp");
  add_received(main, "FAR END", "F0001.LKF");
  main.SetButtons();
  // A received fax can be edited, deleted and viewed, but New, Clone and Send stay off on this
  // page even with a record present.
  EXPECT_EQ(state(), "0101011rp");
  // The same button starts and stops: the second call further down ends receive mode and brings
  // the caption back. If the port does not open, the status text is shown with the failure.
  main.ReceiveButtonClick();
  ASSERT_TRUE(main.ReceiveMode()) << main.status->Caption();
  EXPECT_EQ(main.ReceiveButton->Caption(), "STOP");
  EXPECT_EQ(main.ReceiveButton->Hint, "Stop receiving faxes");
  EXPECT_EQ(state(), "0000011--");  // Edit and Delete off, View stays
  main.TabSet1->SetTabIndex(0);
  // The page still decides the rest while receiving: the Sent page gets New, Edit, Clone and
  // Delete back, and the rebuild and preferences stay off on both.
  EXPECT_EQ(state(), "1111011--");  // no Send while receiving
  main.ReceiveButtonClick();
  EXPECT_FALSE(main.ReceiveMode());
  EXPECT_EQ(main.ReceiveButton->Caption(), "&Receive");
  EXPECT_EQ(state(), "1111111rp");
}

TEST_F(WindowsTest, ListsShowNewestFirstAndDeleteAsksFirst) {
  configured();
  TMainScreen main;
  main.Show();
  add_sent(main, "Morning", "20260105", "09:15");
  add_sent(main, "Evening", "20260105", "18:40");
  add_sent(main, "Older", "20260104", "23:59");
  // Reopening reads the three new records in index order: Evening, Morning, Older. They were
  // appended in another order.
  TableCloseAndOpen(*main.FaxTable, *main.FaxApollo);
  main.SetButtons();
  ASSERT_EQ(main.FaxGrid->Rows().size(), 3u);
  EXPECT_EQ(main.FaxGrid->Titles(), (std::vector<std::string>{"Sent", "Date Sent", "Time Sent", "Recipient", "Phone",
                                                              "Pages", "Subject", "Last Attempt"}));
  EXPECT_EQ(main.FaxGrid->Rows()[0][6], "Evening");
  // add_sent() leaves SENT empty, and an empty value is shown as "No " with its trailing blank.
  // The date is stored as 20260105 and shown as 01/05/2026.
  EXPECT_EQ(main.FaxGrid->Rows()[0][0], "No ");
  EXPECT_EQ(main.FaxGrid->Rows()[0][1], "01/05/2026");
  EXPECT_EQ(main.FaxGrid->Rows()[2][6], "Older");
  // The grid's keys move the record.
  main.FaxTable->First();
  // From the first row, Evening, one key press down leads to Morning, and the table's record and
  // the grid's row have to move together.
  SendMessageA(main.FaxGrid->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(main.FaxTable->FieldByName("SUBJECT")->AsString(), "Morning");
  EXPECT_EQ(main.FaxGrid->CurrentRow(), 1);
  // No keeps it; Yes deletes it.
  kovplat::ui_push_answer(IDNO);
  main.DeleteButtonClick();
  EXPECT_EQ(main.FaxGrid->Rows().size(), 3u);
  EXPECT_TRUE(prompted("Delete the current fax?\r\n(subject: \"Morning\")"));
  // The second button, No, is the default, so a stray Enter does not delete a fax.
  EXPECT_EQ(kovplat::ui_prompts().back().type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  kovplat::ui_push_answer(IDYES);
  main.DeleteButtonClick();
  ASSERT_EQ(main.FaxGrid->Rows().size(), 2u);
  // Evening stays in row 0; Older moves up into the row that Morning had.
  EXPECT_EQ(main.FaxGrid->Rows()[1][6], "Older");
  // A received fax takes its file with it.
  main.TabSet1->SetTabIndex(1);
  root.write("c/PAPERLARK/receive/F0001.LKF", "fax");
  add_received(main, "FAR END", "F0001.LKF");
  kovplat::ui_push_answer(IDYES);
  main.DeleteButtonClick();
  EXPECT_TRUE(prompted("Delete the current fax?\r\n(from: \"FAR END\")"));
  // The record and its file go together; the sent fax above had no file to remove.
  EXPECT_FALSE(root.exists("c/PAPERLARK/receive/F0001.LKF"));
  EXPECT_EQ(main.RecFaxGrid->Rows().size(), 0u);
  EXPECT_FALSE(main.DeleteButton->Enabled());
}

TEST_F(WindowsTest, NotesOfAReceivedFaxAreEdited) {
  configured();
  TMainScreen main;
  main.Show();
  main.TabSet1->SetTabIndex(1);
  add_received(main, "FAR END", "F0001.LKF");
  // Edit is off on an empty list, so the states have to be refreshed before the button is clicked
  // below.
  main.SetButtons();
  script.steps.push_back(on<TEditReceiveNotes>([](TEditReceiveNotes& n) {
    EXPECT_EQ(n.Descript->Caption(), "From: FAR END");
    // The limit of the edit box, checked at 60 characters.
    EXPECT_EQ(n.Notes->MaxLength(), 60);
    n.Notes->SetText("invoice");
    n.OKButton->Click();
  }));
  main.EditButton->Click();
  // The note is looked for in the record and in the grid, since the list must show the change
  // without being reopened.
  EXPECT_EQ(main.RecTable->FieldByName("NOTES")->AsString(), "invoice");
  EXPECT_EQ(main.RecFaxGrid->Rows()[0][4], "invoice");
}

TEST_F(WindowsTest, PhoneBookAddsEditsAndDeletesEntries) {
  configured();
  TMainScreen main;
  main.Show();
  std::vector<std::string> names;
  // This step runs for the whole life of the phone book. Each Add or Modify click opens an editor
  // inside it, which the second step takes while this one is still waiting.
  script.steps.push_back(on<TPhoneBook>([&](TPhoneBook& book) {
    EXPECT_FALSE(book.Modifybutton->Enabled());  // empty book
    EXPECT_FALSE(book.Deletebutton->Enabled());
    for (int k = 0; k < 2; ++k) book.Addbutton->Click();
    EXPECT_TRUE(book.Modifybutton->Enabled());
    // The names are read in the grid's order. Zeno is entered first and Abel second, so finding
    // Abel in front shows that the list is sorted by name.
    for (const auto& row : book.PhoneGrid->Rows()) names.push_back(row[0]);
    // Moves to Abel, the first by name, so that both the change and the deletion below hit a known
    // record.
    book.PhoneTable->First();
    book.Modifybutton->Click();
    kovplat::ui_push_answer(IDYES);
    book.Deletebutton->Click();
    book.Closebutton->Click();
  }));
  // Tells the three openings of the editor apart: 0 makes Zeno with 555-0100, 1 makes Abel with
  // 555-0101, and the third is the Modify click, which leaves the counter at 2.
  int added = 0;
  script.steps.push_back(on<TPhoneBookEditor>([&](TPhoneBookEditor& e) {
    if (added < 2) {
      e.Name->SetText(added == 0 ? "Zeno" : "Abel");
      e.Number->SetText("555-010" + std::to_string(added));
      ++added;
    } else {
      EXPECT_EQ(e.Name->Text(), "Abel");  // the first by name
      e.Number->SetText("555-0199");
    }
    e.OKButton->Click();
  }));
  // Both steps run inside this click; it returns after the book has been closed, and the lists
  // they fill are complete from here on.
  main.mnuPhoneBook->Click();
  EXPECT_EQ(names, (std::vector<std::string>{"Abel", "Zeno"}));
  EXPECT_TRUE(prompted("Delete the current phone book entry?:\rAbel"));
  // The table holds Zeno only (Abel is marked deleted), and is closed again.
  TComponent owner;
  auto* t = new TApolloTable(&owner);
  auto* a = new TApollo(&owner);
  a->SetDataSet(t);
  ASSERT_TRUE(OpenTable(PhoneTable(), *t, *a, false));
  // sx_QueryRecCount() leaves out records marked deleted, so it gives 1 although Abel has not been
  // physically removed.
  ASSERT_EQ(a->sx_QueryRecCount(), 1);
  t->First();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Zeno");
  // Zeno keeps the number given at first: the later 555-0199 went to Abel.
  EXPECT_EQ(t->FieldByName("PHONE")->AsString(), "555-0100");
  t->Close();
}

TEST_F(WindowsTest, PreferencesStoreOnlyWholeNumbers) {
  configured();
  // No main window is made here, so the settings have to be read by hand before Fill() copies them
  // into the controls.
  ReadSettings();
  TPreferences p;
  p.Fill();
  EXPECT_EQ(p.DialAttempts->Text(), "3");
  // The list starts at one ring, so the index is one less than the setting: 1 ring is index 0, and
  // index 2 below is stored as 3.
  EXPECT_EQ(p.AnswerOnRing->ItemIndex(), 0);
  p.Name->SetText("Bea");
  p.RetryWait->SetText("1x");
  const std::string before = root.read("c/PAPERLARK/PLK.INI");
  // The check covers the whole window before anything is taken over. One bad number also holds
  // back the valid name, both in memory and in the file.
  EXPECT_FALSE(p.Store());
  EXPECT_TRUE(prompted("'1x' is not a valid integer value"));
  EXPECT_EQ(Settings().UserName, "");  // nothing stored
  EXPECT_EQ(root.read("c/PAPERLARK/PLK.INI"), before);
  p.RetryWait->SetText("90");
  p.AnswerOnRing->SetItemIndex(2);
  // Index 5 of the speed list stands for 14400.
  p.TransferRate->SetItemIndex(5);
  // Choose: the open dialog's file when it is a wave file.
  root.write("c/PAPERLARK/DING.WAV", "RIFF");
  // Stands in for the user's choice in the file dialog that the next click opens.
  kovplat::ui_push_path("C:\\PAPERLARK\\DING.WAV");
  p.SelectWavButton->Click();
  EXPECT_EQ(p.WaveFileEdit->Text(), "C:\\PAPERLARK\\DING.WAV");
  p.BitBtn1->Click();  // None
  EXPECT_TRUE(p.Store());
  EXPECT_EQ(Settings().RetryWait, 90);
  EXPECT_EQ(Settings().AnswerOnRing, 3);
  EXPECT_EQ(Settings().MaximumBPS, 14400);
  const std::string ini = root.read("c/PAPERLARK/PLK.INI");
  EXPECT_NE(ini.find("Name=Bea"), std::string::npos);
  EXPECT_NE(ini.find("AnswerOnRing=3"), std::string::npos);
  // The file began with the plain \n line ends written by configured(), and this search relies on
  // them being kept; a file made from nothing gets \r\n. The empty value comes from the None
  // button, after a path had been chosen.
  EXPECT_NE(ini.find("Wav=\n"), std::string::npos) << ini;
  // The test ports' trace and log go into the program folder.
  EXPECT_EQ(p.LarkComPort1->TraceName, ProgramFolder() + "PLK2.TRC");
}

TEST_F(WindowsTest, RebuildDropsDeletedRecordsAndShowsItsSteps) {
  configured();
  TMainScreen main;
  main.Show();
  add_sent(main, "Keep", "20260105", "09:15");
  add_sent(main, "Drop", "20260105", "10:00");
  // Brings the list into its index order, so First() below finds the record of 10:00 and not that
  // of 09:15.
  main.SetButtons();  // the list in its order, newest first
  main.FaxTable->First();
  main.FaxTable->Delete();  // "Drop", the newest
  std::vector<std::string> steps;
  // The steps are copied out while the window exists, because the object may be gone once the
  // click returns.
  script.steps.push_back(on<TRebuildInd>([&](TRebuildInd& r) {
    // The work ran at activation; the window closes itself by message.
    steps = r.Steps;
  }));
  main.mnuRebuildIndexes->Click();
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "Removing FAX file records marked for deletion", "Rebuilding FAX file indexes",
                       "Removing Received FAX records marked for deletion", "Rebuilding Received FAX indexes",
                       "Removing PHONE file records marked for deletion", "Rebuilding PHONE file indexes",
                       "Removing COVER file records marked for deletion", "Rebuilding COVER file indexes"}));
  // This count includes records merely marked deleted, so 1 means that "Drop" has really left the
  // file.
  EXPECT_EQ(main.FaxApollo->sx_RecCount(), 1);
  ASSERT_EQ(main.FaxGrid->Rows().size(), 1u);
  EXPECT_EQ(main.FaxGrid->Rows()[0][6], "Keep");
  // The test never opened the cover templates, yet the rebuild covers them too and leaves their
  // index behind.
  EXPECT_TRUE(root.exists("c/PAPERLARK/PLKCOV.CDX"));
}

TEST_F(WindowsTest, MenusHelpAboutAndTheNewCommand) {
  configured();
  TMainScreen main;
  // The application keeps a bare pointer to a window that lives on this test's stack. It is set
  // back to null at the end, before the window is destroyed.
  Application().MainForm = &main;
  main.Show();
  // Shortcuts and hints come from the items.
  EXPECT_EQ(main.MainMenu1->FindShortCut('R' | scCtrl), main.mnuReceive);
  EXPECT_EQ(main.MainMenu1->FindShortCut('S' | scCtrl), main.mnuSend);
  char text[64] = {};
  HMENU file = GetSubMenu(GetMenu(main.Handle()), 0);
  // Read by position from the real menu: the shortcut is part of the item's text, set off by a
  // tab.
  GetMenuStringA(file, 5, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Send Fax\tCtrl+S");
  // The sent list is empty, so the menu item has to be greyed just as the button is.
  EXPECT_EQ(GetMenuState(file, main.mnuSend->Command(), MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // What the system sends when the pointer rests on a menu item; the status line then shows that
  // item's hint.
  SendMessageA(main.Handle(), WM_MENUSELECT, main.mnuPhoneBook->Command(), 0);
  EXPECT_EQ(main.status->Caption(), "Create or modify phone book entries");
  main.Contents1->Click();
  main.HWDSoftwareProducts1->Click();
  const auto& help = kovplat::help_calls();
  ASSERT_GE(help.size(), 2u);
  // The calls are counted from the end of the list, so help calls recorded earlier make no
  // difference to the two just made.
  EXPECT_EQ(help[help.size() - 2].data, 1009u);
  EXPECT_NE(help.back().file.find("HWDSOFT.HLP"), std::string::npos);
  EXPECT_EQ(help.back().command, static_cast<UINT>(HELP_CONTENTS));
  EXPECT_NE(Application().HelpFile.find("plk.hlp"), std::string::npos);
  bool about = false;
  script.steps.push_back(on<TSplashform>([&](TSplashform& s) {
    about = true;
    EXPECT_EQ(s.Version->Caption(), "Version 2.2K");
    EXPECT_TRUE(s.StayOnTop);
    s.Okbutton->Click();
  }));
  main.About1->Click();
  EXPECT_TRUE(about);
  // New opens the fax editor; Cancel stores nothing.
  bool editor = false;
  // The step for the about box is still in the list. That does no harm, as each step lets windows
  // of other classes pass.
  script.steps.push_back(on<TFaxEditor>([&](TFaxEditor& e) {
    editor = true;
    e.CancelButton->Click();
  }));
  main.Newbutton->Click();
  EXPECT_TRUE(editor);
  EXPECT_EQ(main.FaxApollo->sx_QueryRecCount(), 0);
  Application().MainForm = nullptr;
}

TEST_F(WindowsTest, CloseAppMessageClosesTheWindowAndStoresItsPlace) {
  configured();
  TMainScreen main;
  main.Show();
  // The stored right edge is 10 + 500 = 510, the value looked for in the file below.
  main.SetBounds(10, 20, 500, 300);
  // Posted and not sent, so nothing happens until ProcessMessages() takes it from the queue.
  PostMessageA(main.Handle(), UM_CLOSEAPP, 0, 0);
  ProcessMessages();
  // The window is marked as released but the object lives on this test's stack, so its members can
  // still be read.
  EXPECT_TRUE(main.Released());
  EXPECT_FALSE(main.FaxTable->Active());
  const std::string ini = root.read("c/PAPERLARK/PLK.INI");
  EXPECT_NE(ini.find("Right=510"), std::string::npos) << ini;
}

TEST_F(WindowsTest, InputFormAnswersOkAndCancelByKey) {
  TInputQueryForm f;
  EXPECT_EQ(f.BitBtn1->Text(), "Ok");
  EXPECT_EQ(f.BitBtn2->Text(), "Cancel");
  WPARAM key = VK_RETURN;
  // A plain step without on<>: it takes whatever window opens. It reads key by reference, which
  // lets the same step press Enter the first time and Escape the second.
  script.steps.push_back([&](TForm&) {
    f.InputText->SetText("42");
    // Posting leaves the key in the queue until the step has returned and the window takes
    // messages again.
    PostMessageA(f.InputText->Handle(), WM_KEYDOWN, key, 0);
    return true;
  });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(f.InputText->Text(), "42");
  key = VK_ESCAPE;
  EXPECT_EQ(f.ShowModal(), mrCancel);
}

TEST(EnterEdit, EnterMovesOnAsTabDoes) {
  // The editor is made without the fixture, but it still needs a root of its own for the program
  // folder.
  kovtest::TempRoot root;
  TPhoneBookEditor e;
  e.Show();
  e.Name->SetFocus();
  ASSERT_EQ(GetFocus(), e.Name->Handle());
  // Sent directly to the edit, so the edit has to move the focus itself; no dialog message loop is
  // there to do it.
  SendMessageA(e.Name->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(GetFocus(), e.Number->Handle());
  // Enter never reaches the edit as a character.
  SendMessageA(e.Number->Handle(), WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(e.Number->Text(), "");
}

TEST_F(WindowsTest, SetDefaultFontStoresTheChoiceAtOnce) {
  configured();
  ReadSettings();
  TPreferences p;
  p.Fill();
  std::string preset;
  // The hook works on the font dialog while it is open. Other prompts are passed on by returning
  // kUiNoAnswer.
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& q) {
    if (q.type != kFontDialogTemplate) return kovplat::kUiNoAnswer;
    char text[64] = "";
    // The selected face and size are read before anything is changed, to show what the dialog was
    // preset with.
    const auto at = SendDlgItemMessageA(q.dialog, kFontFaceList, LB_GETCURSEL, 0, 0);
    SendDlgItemMessageA(q.dialog, kFontFaceList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    preset = text;
    GetDlgItemTextA(q.dialog, kFontSizeEdit, text, sizeof text);
    preset += std::string(" ") + text;
    // Starting at -1 searches the list from its beginning, and the exact form avoids a longer name
    // that begins the same way.
    const auto courier = SendDlgItemMessageA(q.dialog, kFontFaceList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>("Courier New"));
    SendDlgItemMessageA(q.dialog, kFontFaceList, LB_SETCURSEL, static_cast<WPARAM>(courier), 0);
    SendDlgItemMessageA(q.dialog, kFontStyleList, LB_SETCURSEL, 2, 0);  // bold
    SetDlgItemTextA(q.dialog, kFontSizeEdit, "12");
    SendDlgItemMessageA(q.dialog, kFontUnderline, BM_CLICK, 0, 0);
    // Clicking OK ends the dialog, which is why the hook itself gives no answer afterwards.
    SendDlgItemMessageA(q.dialog, IDOK, BM_CLICK, 0, 0);
    return kovplat::kUiNoAnswer;
  });
  p.ExplorerButton1->Click();  // Set Default Font
  // The hook refers to locals of this test and must not outlast them. Its absence is also what
  // leaves the second dialog below unanswered.
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(preset, "Arial 10");  // the default font to start from
  EXPECT_EQ(Settings().FontName, "Courier New");
  EXPECT_EQ(Settings().FontSize, 12);
  EXPECT_TRUE(Settings().FontBold);
  EXPECT_FALSE(Settings().FontItalic);
  EXPECT_TRUE(Settings().FontUnderline);
  // Stored at once, before the preferences are accepted.
  const std::string ini = root.read("c/PAPERLARK/PLK.INI");
  // One search for the whole run of keys, so their order and the section they stand in are checked
  // along with the values.
  EXPECT_NE(ini.find("[Default Font]\nName=Courier New\nSize=12\nBold=1\nItalic=0\nUnderline=1\n"), std::string::npos)
      << ini;
  // Cancelled (nobody answers): nothing changes.
  p.ExplorerButton1->Click();
  EXPECT_EQ(root.read("c/PAPERLARK/PLK.INI"), ini);
}

// 0x42B plays the wave file of the preferences; the sound card is a file
// here (ALSA's file output), which then holds the wave's samples.
TEST_F(WindowsTest, ReceivedFaxSoundPlaysTheChosenWave) {
  std::string samples;
  // A pattern from 0x40 to 0x7F that repeats after 64 samples. It holds no zero bytes, so an
  // output of silence could not match it.
  for (int i = 0; i < 400; ++i) samples += static_cast<char>(0x40 + i % 64);
  // Writes a number as four bytes, lowest first, as the RIFF format wants. The braces make a
  // string of exactly four characters, so zero bytes are kept.
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // Describes mono PCM with 8 bits a sample at 8000 samples a second. The explicit length 4 is
  // needed because the literals contain zero bytes, at which a plain conversion would stop.
  const std::string fmt = std::string("fmt ") + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(8000) +
                          std::string("\x01\x00\x08\x00", 4);
  const std::string data = std::string("data") + u32(400) + samples;
  // The RIFF size counts what follows it: 4 for "WAVE", 24 for the format chunk and 408 for the
  // data chunk, together 436.
  root.write("c/PAPERLARK/DING.WAV", "RIFF" + u32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" +
                                         fmt + data);
  const std::string out = root.host("played.raw");
  root.write("platform.ini", "[MM]\nCard=file:FILE=" + out + ",FORMAT=raw\n");
  root.write("c/PAPERLARK/PLK.INI", "[Receive]\nWav=C:\\PAPERLARK\\DING.WAV\n[Modem]\nComPort=0\n");
  TMainScreen main;
  main.Show();
  main.Receiver->OnReceivedSound();  // as after a fax came in: the message is posted
  EXPECT_FALSE(root.exists("played.raw"));  // played when the message is taken
  ProcessMessages();
  // The sound is written by the player in its own time, so the test waits until at least the 400
  // samples are there.
  ASSERT_TRUE(kovtest::wait_until([&] { return root.exists("played.raw") && root.read("played.raw").size() >= 400; }))
      << "no sound";
  // Compares the first 400 bytes alone, since the output may run on beyond the samples.
  EXPECT_EQ(root.read("played.raw").substr(0, 400), samples);
  // No such file: nothing plays.
  sndPlaySoundA(nullptr, 0);
  std::remove(out.c_str());
  // Changed in memory alone, which shows that the path is looked up when the message is handled
  // and not kept from the start.
  Settings().ReceiveWav = "C:\\PAPERLARK\\GONE.WAV";
  PostMessageA(main.Handle(), UM_RECEIVEDSOUND, 0, 0);
  ProcessMessages();
  EXPECT_FALSE(root.exists("played.raw"));
}

TEST_F(WindowsTest, CloseAsksFirstWhileAFaxComesIn) {
  configured();
  TMainScreen main;
  main.Show();
  bool accept = false;
  // Raises the fax component's event directly, so the receiver believes a call has been accepted
  // without a modem or a line.
  main.Receiver->Fax()->OnFaxAccept(main.Receiver->Fax(), accept);  // a call answered
  ASSERT_TRUE(main.Receiver->ReceivingAFax());
  kovplat::ui_push_answer(IDNO);
  main.Close();
  EXPECT_TRUE(prompted("You are receiving a fax. Exit the program?"));
  // After No the window has to be fully usable: not released, still visible and with its tables
  // open.
  EXPECT_FALSE(main.Released());
  EXPECT_TRUE(main.Visible());
  EXPECT_TRUE(main.FaxTable->Active());
  // Without this the question from the first attempt would still be in the list and would satisfy
  // the check after the second.
  kovplat::ui_clear_prompts();
  kovplat::ui_push_answer(IDYES);
  main.Close();
  EXPECT_TRUE(prompted("You are receiving a fax. Exit the program?"));
  EXPECT_TRUE(main.Released());
  EXPECT_FALSE(main.FaxTable->Active());
}

TEST_F(WindowsTest, StartsMinimisedWhenTheStarterSaysSo) {
  configured();
  ::setenv("KOV_SHOWWINDOW", std::to_string(SW_SHOWMINNOACTIVE).c_str(), 1);
  // Takes the variable away when the test ends, also when it ends early, so later tests start with
  // normal windows. It is declared before the window and is therefore destroyed after it.
  struct Unset {
    ~Unset() { ::unsetenv("KOV_SHOWWINDOW"); }
  } unset;
  TMainScreen main;
  Application().MainForm = &main;
  main.Show();
  // Only the application's window is left, minimised.
  EXPECT_FALSE(main.Visible());
  EXPECT_TRUE(IsIconic(Application().Handle()));
  // Restored from there (as a second copy does): the main window comes back.
  ShowWindow(Application().Handle(), SW_RESTORE);
  // The main window comes back through messages that the restore leaves behind, so they are
  // processed before the check.
  ProcessMessages();
  EXPECT_TRUE(main.Visible());
  EXPECT_FALSE(IsIconic(Application().Handle()));
  Application().MainForm = nullptr;
}

// ---- the rich-text windows, the send form and the viewer -----------------

#include "plk_editors.h"
#include "plk_faxfile.h"
#include "plk_send.h"
#include "plk_viewer.h"

TEST_F(WindowsTest, ParagraphDialogUnits) {
  EXPECT_EQ(PointsToTwips(12), 240);
  // 1.5 / 2.54 * 1440 is 850.4, which rounds to 850.
  EXPECT_EQ(CentimetresToTwips(1.5), 850);
  EXPECT_EQ(PointsToTwips(0.025), 0);  // 0.5 twips: the even neighbour
  EXPECT_EQ(PointsToTwips(0.075), 2);  // 1.5 twips
  EXPECT_EQ(InchesToTwips(0.5), 720);
  TForm host;
  // Made with host as its owner and not deleted by the test.
  richtext::TRichText& ed = *new richtext::TRichText(&host);
  ed.InsertText("para");
  TParagraphPropDlg dlg(&host, &ed);
  dlg.Show();  // the edits report changes once they are windows
  EXPECT_EQ(dlg.FirstIndentCombo->ItemIndex(), 0);
  // Index 0 ties the first line to the left indent, so its own edit is off until another entry is
  // chosen.
  EXPECT_FALSE(dlg.FirstIndent->Enabled());
  dlg.ComboBox1->SetItemIndex(1);  // Cm
  // Shows the current values in the newly chosen unit before the test types new ones in
  // centimetres.
  dlg.ShowValues();
  dlg.LeftIndent->SetText("1.5");
  dlg.SpaceBeforePts->SetText("12");
  dlg.SpaceAfterPts->SetText("");
  dlg.LineHeightPts->SetText("18");
  dlg.RightIndent->SetText("1");
  // Values holds twips: first line, left, right, space before, space after and line height, from 0
  // to 5. Points count 20 twips each, so 12 gives 240 and 18 gives 360.
  EXPECT_EQ(dlg.Values[1], 850);
  EXPECT_EQ(dlg.Values[0], 850);  // same as the left indent
  EXPECT_EQ(dlg.Values[3], 240);
  EXPECT_EQ(dlg.Values[5], 360);
  EXPECT_EQ(dlg.Values[2], 567);
  dlg.SpaceAfterPts->SetText("x");  // not a number: said, nothing changes
  EXPECT_TRUE(prompted("'x' is not a valid number"));
  // The earlier empty text already left this at 0, and the refused text does not alter it.
  EXPECT_EQ(dlg.Values[4], 0);
  dlg.FirstIndentCombo->SetItemIndex(1);
  dlg.FirstIndent->SetText("2.5");
  dlg.OKButtonClick();
  richtext::TParaAttr a = ed.CurrentParaAttr();
  EXPECT_EQ(a.LeftIndent, 850);
  // The dialog takes the first indent from the margin, while the paragraph keeps it relative to
  // the left indent: 2.5 cm is 1417 twips, less 850 leaves 567.
  EXPECT_EQ(a.FirstIndent, CentimetresToTwips(2.5) - 850);
  EXPECT_EQ(a.RightIndent, 567);
  EXPECT_EQ(a.SpaceBefore, 240);
  EXPECT_EQ(a.LineHeight, 360);
}

TEST_F(WindowsTest, ViewerZoomSteps) {
  EXPECT_EQ(ViewerStartZoom(560, 1728), 50);  // 48 falls to 50
  EXPECT_EQ(ViewerStartZoom(1800, 1728), 100);
  EXPECT_EQ(ViewerStartZoom(300, 1728), 25);
  // The figures beside these lines fit width * 1.5 / 1728: 1000 gives 86.8, and 300 gives 26,
  // which goes to 25. 1800 would give 156 but starts at 100.
  EXPECT_EQ(ViewerStartZoom(1000, 1728), 75);  // 86.8: 86
  EXPECT_EQ(ViewerZoomStep(86), 75);
  // The nearest step wins: 126 is 24 away from 150 and 26 from 100.
  EXPECT_EQ(ViewerZoomStep(126), 150);
  EXPECT_EQ(ViewerZoomStep(176), 200);
  EXPECT_EQ(ViewerZoomIn(150), 200);
  // At either end of the steps zooming further keeps the value, here 200 and below 25.
  EXPECT_EQ(ViewerZoomIn(200), 200);
  EXPECT_EQ(ViewerZoomOut(25), 25);
  EXPECT_EQ(ViewerZoomOut(100), 75);
}

TEST_F(WindowsTest, NewFaxWithACoverFromATemplateThenCloneAndView) {
  configured();
  TMainScreen main;
  // A template with all five fields.
  ASSERT_TRUE(OpenTable(CoverTable(), *main.CoverTable, *main.CoverApollo, false));
  {
    richtext::TRichText tpl;
    tpl.InsertText("To ");
    for (const TCoverFieldKind& k : kCoverFields) {
      tpl.InsertField(richtext::TTextField{'*', k.tag}, k.text);
      tpl.InsertText(" ");
    }
    main.CoverTable->Append();
    main.CoverTable->FieldByName("DESCRIPT")->SetAsString("Plain");
    SaveRichText(tpl, main.CoverTable->FieldByName("COVER"));
    main.CoverTable->Post();
  }
  // Closed again so that the template browser finds the table as it would in normal use and opens
  // it itself.
  main.CoverTable->Close();
  // The date and time fields are filled from this fixed clock, which makes the merged text
  // predictable down to the second.
  SetNowForTests(EncodeDate(2026, 2, 3) + EncodeTime(16, 4, 5, 0));
  std::string merged;
  script.steps.push_back(on<TCoverBrowse>([](TCoverBrowse& b) {
    // Opened from the fax editor the browser is there to pick a template, so it offers Accept in
    // place of Close. From the main menu it is the other way round.
    EXPECT_TRUE(b.Acceptbutton->Visible());
    EXPECT_FALSE(b.CloseButton->Visible());
    b.Acceptbutton->Click();
  }));
  script.steps.push_back(on<TFaxEditor>([&](TFaxEditor& e) {
    EXPECT_EQ(e.Notebook->PageIndex(), 2);  // the Recipient page first
    e.Recipient->SetText("Ann Other");
    e.FaxNumber->SetText("555 0101");
    e.Subject->SetText("Figures");
    // Opens the browser, which the step above answers, and then fills the template's fields from
    // the texts typed so far.
    e.LoadCoverButtonClick();
    merged = e.WPCover->Document().Text("|");
    e.Recipient->SetText("Later");  // the cover keeps what it merged
    e.WPDoc->InsertText("Body text");
    e.OKButton->Click();
  }));
  main.NewbuttonClick();
  EXPECT_EQ(merged, "To Ann Other 555 0101 Figures 2/3/2026 4:04:05 pm ");
  ASSERT_EQ(main.FaxApollo->sx_QueryRecCount(), 1);
  main.FaxTable->First();
  EXPECT_EQ(main.FaxTable->FieldByName("RECIPIENT")->AsString(), "Later");
  EXPECT_EQ(main.FaxTable->FieldByName("SUBJECT")->AsString(), "Figures");
  // The record's own recipient is "Later" while the cover still says "Ann Other": merging puts in
  // plain text and keeps no link to the edits.
  EXPECT_NE(main.FaxTable->FieldByName("RTFCOVER")->AsString().find("Ann Other"), std::string::npos);
  EXPECT_NE(main.FaxTable->FieldByName("RTFDOC")->AsString().find("Body text"), std::string::npos);
  // Clone: "[clone]" before the subject, the same cover and document.
  script.steps.clear();
  script.steps.push_back(on<TFaxEditor>([](TFaxEditor& e) {
    // Checked in the editor before it is accepted: the clone becomes a second record and the
    // original keeps its subject.
    EXPECT_EQ(e.Subject->Text(), "[clone]Figures");
    EXPECT_EQ(e.WPDoc->Document().Text("|"), "Body text");
    e.OKButton->Click();
  }));
  main.CloneButtonClick();
  EXPECT_EQ(main.FaxApollo->sx_QueryRecCount(), 2);
  // Viewing a sent fax builds its file, shows two pages, leaves no file.
  script.steps.clear();
  std::string shown;
  bool pageButtons = false;
  script.steps.push_back(on<TFaxViewer>([&](TFaxViewer& v) {
    shown = v.StatusPanel->Caption();
    pageButtons = v.NextButton->Visible();
    v.CloseButton->Click();
  }));
  // The Sent page is in front, so there is no stored file to show; one is made from the cover and
  // the document, one page each.
  main.mnuViewPrintClick();
  EXPECT_EQ(shown, "Page 1 of 2");
  EXPECT_TRUE(pageButtons);
  EXPECT_EQ(main.PageCount, 2);
  // Both working files have to be gone once the viewer has closed.
  EXPECT_FALSE(root.exists("c/PAPERLARK/PLK_1.LKF"));
  EXPECT_FALSE(root.exists("c/PAPERLARK/_TMP.BMP"));
  SetNowForTests(0);
}

TEST_F(WindowsTest, CoverTemplateBrowserNewCloneEditAndDelete) {
  configured();
  TMainScreen main;
  // Each cover editor that opens takes the next action; what it opened
  // with is kept.
  std::vector<std::function<void(TCoverEditor&)>> editors;
  std::vector<std::string> opened;
  script.steps.push_back(on<TCoverEditor>([&](TCoverEditor& e) {
    opened.push_back(e.CoverDescription->Text() + "|" + e.WPCover->Document().Text("/"));
    // An editor that opens without a planned action fails here. That is how the clicks on the
    // empty list below are shown to open nothing.
    ASSERT_FALSE(editors.empty());
    auto next = editors.front();
    // Taken out of the list before it runs, so the next editor to open finds its own action in
    // front.
    editors.erase(editors.begin());
    next(e);
  }));
  // Makes an action that sets the description, adds text to the cover and accepts. The texts are
  // captured by copy, since the action runs later.
  auto accept = [](const std::string& desc, const std::string& more) {
    return [desc, more](TCoverEditor& e) {
      e.CoverDescription->SetText(desc);
      e.WPCover->InsertText(more);
      e.OKbutton->Click();
    };
  };
  std::vector<std::string> rows;
  // -1 cannot be a record count, so a failure shows whether the browser step was reached at all.
  int rowsAfterCancel = -1, rowsAfterNo = -1;
  script.steps.push_back(on<TCoverBrowse>([&](TCoverBrowse& b) {
    EXPECT_TRUE(b.CloseButton->Visible());
    EXPECT_FALSE(b.Acceptbutton->Visible());
    // On an empty list Edit, Clone and Delete open nothing.
    b.ModifyButton->Click();
    b.CloneButton->Click();
    b.DeleteButton->Click();
    // One action for each opening, in this order: New, Clone, Modify and a New that is cancelled.
    // The clicks below have to keep to it.
    editors = {accept("Letters", "Dear"), accept("Copy of letters", " too"),
               [](TCoverEditor& e) {
                 e.CoverDescription->SetText("Edited");
                 e.OKbutton->Click();
               },
               [](TCoverEditor& e) {
                 e.CoverDescription->SetText("Dropped");
                 e.CancelButton->Click();
               }};
    b.NewButton->Click();
    b.CloneButton->Click();  // of Letters, the current record
    // The grid follows every move; it rests while the test walks the table.
    main.CoverTable->DisableControls();
    // After cloning, the current record need not be Letters, so it is looked up by its description
    // before Modify is clicked.
    main.CoverTable->First();
    while (!main.CoverTable->Eof() && main.CoverTable->FieldByName("DESCRIPT")->AsString() != "Letters")
      main.CoverTable->Next();
    main.CoverTable->EnableControls();
    b.ModifyButton->Click();
    b.NewButton->Click();  // cancelled
    rowsAfterCancel = static_cast<int>(main.CoverApollo->sx_QueryRecCount());
    kovplat::ui_push_answer(IDNO);
    b.DeleteButton->Click();
    rowsAfterNo = static_cast<int>(main.CoverApollo->sx_QueryRecCount());
    main.CoverTable->DisableControls();
    for (main.CoverTable->First(); !main.CoverTable->Eof(); main.CoverTable->Next()) {
      std::string rtf = main.CoverTable->FieldByName("COVER")->AsString();
      // Marks what the stored cover contains: + for the text of the first template and * for the
      // text added to the clone. The clone should have both.
      rows.push_back(main.CoverTable->FieldByName("DESCRIPT")->AsString() + (rtf.find("Dear") != std::string::npos ? "+" : "") +
                     (rtf.find("too") != std::string::npos ? "*" : ""));
    }
    // Delete asks with the description, and Yes removes the current one.
    main.CoverTable->First();
    main.CoverTable->EnableControls();
    kovplat::ui_push_answer(IDYES);
    b.DeleteButton->Click();
    b.CloseButton->Click();
  }));
  main.mnuCoverClick();
  // A new template opens with a placeholder description and an empty cover; a clone and an edit
  // open with the text of Letters.
  EXPECT_EQ(opened, (std::vector<std::string>{"{description}|", "[clone]Letters|Dear", "Letters|Dear", "{description}|"}));
  EXPECT_EQ(rowsAfterCancel, 2);
  EXPECT_EQ(rowsAfterNo, 2);
  // Sorted, so the test does not depend on the order in which the table lists its templates.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Copy of letters+*", "Edited+"}));
  // Which of the two comes first in the table is left open, so either name will do in the
  // question.
  EXPECT_TRUE(prompted("Delete the current cover template?:\rCopy of letters") ||
              prompted("Delete the current cover template?:\rEdited"));
  ASSERT_TRUE(OpenTable(CoverTable(), *main.CoverTable, *main.CoverApollo, false));
  EXPECT_EQ(main.CoverApollo->sx_QueryRecCount(), 1);
}

// The cover template browser comes up centred over the main window, and
// owned by it (kept above it).
TEST_F(WindowsTest, CoverTemplateBrowserIsCentredOverTheMainWindow) {
  configured();
  TMainScreen main;
  main.SetBounds(100, 50, 760, 560);
  main.Show();
  RECT r{}, m{};
  HWND owner = 0;
  script.steps.push_back(on<TCoverBrowse>([&](TCoverBrowse& b) {
    // Position and owner are read while the browser is open, because its window is gone after the
    // click returns.
    GetWindowRect(b.Handle(), &r);
    owner = GetWindow(b.Handle(), GW_OWNER);
    b.CloseButton->Click();
  }));
  main.mnuCoverClick();
  GetWindowRect(main.Handle(), &m);
  EXPECT_EQ(owner, main.Handle());
  // One pixel is allowed because halving an odd width or height loses the remainder.
  EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 1);
}

TEST_F(WindowsTest, EditorZoomMenuAndPageBreakAskFirst) {
  configured();
  TMainScreen main;
  TFaxEditor ed(&main);
  // Brings the document page to the front; the zoom items act on whichever editor is in front.
  ed.ShowPage(1);
  ed.WPDoc->InsertText("one");
  // The zoom menu: each item sets the front editor's zoom and the button's
  // caption; the menu checks the current value as it drops down.
  struct Step {
    TMenuItem* item;
    int zoom;
  } steps[] = {{ed.Zoom70, 70}, {ed.Zoom80, 80}, {ed.Zoom100, 100}};
  for (const Step& st : steps) {
    st.item->Click();
    EXPECT_EQ(ed.WPDoc->Zoom(), st.zoom);
    EXPECT_EQ(ed.Zoombutton->Caption(), std::to_string(st.zoom) + "%");
    // No menu really drops down in this test, so its handler is called directly to bring the check
    // marks up to date.
    ed.ZoomMenu->OnPopup(ed.ZoomMenu);
    for (TMenuItem* i : {ed.Zoom70, ed.Zoom80, ed.Zoom100}) EXPECT_EQ(i->Checked(), i == st.item) << st.zoom;
  }
  EXPECT_EQ(ed.WPCover->Zoom(), 100);  // only the front editor changed
  // The page break asks; No leaves the document as it was.
  kovplat::ui_push_answer(IDNO);
  ed.Doc.PageBreak->Click();
  EXPECT_TRUE(prompted("Add a page break here?"));
  // Still one paragraph after No. After Yes the break begins a second one, which carries
  // PageBreakBefore.
  ASSERT_EQ(ed.WPDoc->Document().Paragraphs().size(), 1u);
  kovplat::ui_push_answer(IDYES);
  ed.Doc.PageBreak->Click();
  ed.WPDoc->InsertText("two");
  ASSERT_EQ(ed.WPDoc->Document().Paragraphs().size(), 2u);
  EXPECT_TRUE(ed.WPDoc->Document().Paragraphs()[1].PageBreakBefore);
  EXPECT_EQ(ed.WPDoc->Layout().PageCount(), 2);
}

// Every button of the editors' toolbars is within its toolbar at the
// editors' first size (Load Cover and Wrap went off the end of one row),
// and stays so when the window is made narrower; the editor below the
// toolbar starts where the toolbar ends.
TEST_F(WindowsTest, EditorToolbarsShowEveryButton) {
  configured();
  TMainScreen main;
  TFaxEditor ed(&main);
  TCoverEditor cover;
  struct Pane {
    const char* name;
    TForm* form;
    richtext::TRichToolBar* tool;
    richtext::TRichText* editor;
    // The buttons most at risk at the end of the row; the toolbar's other buttons are not looked
    // at.
    std::vector<TExplorerButton*> own;
  } panes[] = {{"cover sheet", &ed, ed.Cover.Tool, ed.WPCover, {ed.LoadCoverButton, ed.Cover.WordWrap}},
               {"document", &ed, ed.Doc.Tool, ed.WPDoc, {ed.Doc.WordWrap}},
               {"template", &cover, cover.Pane.Tool, cover.WPCover, {cover.Pane.WordWrap}}};
  // 0 stands for the size the editor opens with; 420 makes it narrow enough to force the buttons
  // to wrap.
  for (int width : {0, 420}) {
    for (Pane& p : panes) {
      if (width) p.form->SetBounds(p.form->Left(), p.form->Top(), width, p.form->Height());
      // The page has to be in front for its toolbar to be measured. For the template editor, which
      // is a separate window, the call makes no difference.
      ed.ShowPage(p.editor == ed.WPDoc ? 1 : 0);
      RECT bar;
      GetWindowRect(p.tool->Handle(), &bar);
      for (TExplorerButton* b : p.own) {
        RECT r;
        GetWindowRect(b->Handle(), &r);
        EXPECT_TRUE(r.left >= bar.left && r.right <= bar.right && r.top >= bar.top && r.bottom <= bar.bottom)
            << p.name << " " << b->Caption() << " at width " << width;
      }
      RECT e;
      GetWindowRect(p.editor->Handle(), &e);
      // The toolbar grows as its buttons wrap, so the editor has to start at the toolbar's present
      // lower edge and not at a fixed height.
      EXPECT_EQ(e.top, bar.bottom) << p.name;
    }
  }
}

// The template editor keeps its place: closing it stores it.
TEST_F(WindowsTest, CoverEditorKeepsItsPlacement) {
  configured();
  {
    TCoverEditor ed;
    ed.SetBounds(40, 50, 700, 500);
    // Closes the window as Cancel does: the place is stored even when the template is not.
    script.steps.push_back(on<TCoverEditor>([](TCoverEditor& f) { f.ModalResult = mrCancel; }));
    ed.ShowModal();
  }
  // The second editor is never shown, so the stored place must already be applied by its
  // constructor.
  TCoverEditor again;
  EXPECT_EQ(again.Left(), 40);
  EXPECT_EQ(again.Top(), 50);
  EXPECT_EQ(again.Width(), 700);
  EXPECT_EQ(again.Height(), 500);
}

TEST_F(WindowsTest, SpellCheckReplacesSkipsAndAddsWords) {
  if (std::system("test -f /usr/share/hunspell/en_US.dic") != 0) GTEST_SKIP() << "hunspell-en-us is not installed";
  TForm host;
  richtext::TRichText& ed = *new richtext::TRichText(&host);
  ed.InsertText("Teh quick Zorblat jumps over qick dogs.");
  std::vector<std::string> words;
  script.steps.push_back(on<TSpellCheckDialog>([&](TSpellCheckDialog& d) {
    EXPECT_TRUE(d.Addbutton->Enabled());
    words.push_back(d.Word->Text());
    // There should be several suggestions to choose from, although the test then types its own.
    EXPECT_GT(d.WordList->Items().size(), 1u);
    d.ReplaceAs->SetText("The");
    // Replacing moves on to the next unknown word by itself, and so does adding one; the word is
    // read again after each to see this.
    d.ReplaceClick();
    words.push_back(d.Word->Text());
    d.AddClick();  // Zorblat
    words.push_back(d.Word->Text());
    d.NextError();  // skip qick
  }));
  TSpellCheckDialog dlg(&host, &ed);
  dlg.ShowModal();
  EXPECT_EQ(words, (std::vector<std::string>{"Teh", "Zorblat", "qick"}));
  EXPECT_EQ(ed.Document().Text("|"), "The quick Zorblat jumps over qick dogs.");
  EXPECT_TRUE(prompted("Spell check complete"));
  EXPECT_NE(root.read("c/PAPERLARK/plku.dct").find("Zorblat"), std::string::npos);
  // No dictionary: checking is off, and said so.
  root.write("c/PAPERLARK/plk.dct", "xx_NONE\n");
  // The old step would try to work through errors that this dialog cannot find.
  script.steps.clear();
  // A new dialog is needed, as the dictionary is looked up when one is constructed; the first
  // keeps the one it has.
  TSpellCheckDialog off(&host, &ed);
  EXPECT_FALSE(off.DictionaryOpen);
  off.ShowModal();
  EXPECT_TRUE(prompted("Spell checking is off: no dictionary was found (plk.dct names none that is installed)."));
}

TEST_F(WindowsTest, SendFormInitTextAndStoredSettings) {
  EXPECT_EQ(SendModemInit("&K3"), "AT&K3");
  // A text that already has "at" somewhere, in either case, is left alone; AT is put in front of
  // one without it.
  EXPECT_EQ(SendModemInit("S7=60 at&k3"), "S7=60 at&k3");
  configured();
  ReadSettings();
  TSendFaxForm f;
  f.Fill();
  f.sfDialAttempts->SetText("5");
  f.sfRetryWait->SetText("soon");
  f.sfTimeOut->SetText("90");
  f.sfFaxClass->SetItemIndex(2);
  f.StoreSettings();
  EXPECT_EQ(Settings().DialAttempts, 5);
  // A bad number costs just its own field here: the values before and after it are stored. The
  // preferences window refuses the lot instead.
  EXPECT_EQ(Settings().RetryWait, 60);  // not a number: kept
  EXPECT_EQ(Settings().Timeout, 90);
  EXPECT_EQ(Settings().FaxClass, 2);
  // The result before any send, so closing the form at once records a cancelled fax.
  EXPECT_EQ(f.ResultText, "Cancelled");
}

// The end of a send comes up over the send form, whatever window the send
// left active (the fax status window, gone soon after): the box belongs to
// the form, which it holds disabled while it is up.
TEST_F(WindowsTest, SendFinishBoxBelongsToTheSendForm) {
  configured();
  ReadSettings();
  TSendFaxForm f;
  f.Show();
  HWND status = CreateWindowExA(0, "STATIC", "status", WS_POPUP | WS_VISIBLE, 0, 0, 100, 40, 0, 0, 0, nullptr);
  ASSERT_NE(status, 0u);
  // Takes the activation away from the form, so a box that simply went to the active window would
  // get the wrong owner.
  SetActiveWindow(status);
  HWND owner = 0;
  bool form_enabled = true;
  std::string text;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& q) {
    if (q.kind != kovplat::UiPrompt::MessageBox) return kovplat::kUiNoAnswer;
    owner = q.owner;
    text = q.text;
    // Read while the box is up, as the form is enabled again once the box has been answered.
    form_enabled = IsWindowEnabled(f.Handle()) != 0;
    return IDOK;
  });
  // No OnInformation handler is set, so a real message box appears and reaches the hook above.
  f.FaxFinish(0);
  kovplat::ui_set_answer_hook(nullptr);
  EXPECT_EQ(text, "Finished: Sent");
  EXPECT_EQ(owner, f.Handle());
  EXPECT_FALSE(form_enabled);
  EXPECT_TRUE(IsWindowEnabled(f.Handle()));
  DestroyWindow(status);
}

// The end of a send in words, also for a code without a text of its own.
TEST_F(WindowsTest, SendFinishSaysWhatHappened) {
  configured();
  ReadSettings();
  // Zero is success, a known negative code has its own text, and an unknown one is given with its
  // number. The stored result is the box's text without "Finished: ".
  const struct {
    int code;
    const char* box;
    const char* result;
  } cases[] = {{0, "Finished: Sent", "Sent"},
               {-8074, "Finished: Called fax number was busy", "Called fax number was busy"},
               {-9999, "Finished: Error -9999 (no text for this code)", "Error -9999 (no text for this code)"}};
  for (const auto& c : cases) {
    // A new form for each case, so a result left by the one before cannot pass for this one's.
    TSendFaxForm f;
    std::vector<std::string> boxes;
    f.OnInformation = [&](const std::string& s) { boxes.push_back(s); };
    f.FaxFinish(c.code);
    // Compares the whole list, so a second box for the same finish would fail as well.
    EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.code;
    EXPECT_EQ(f.ResultText, c.result) << c.code;
  }
}

// Paperlark's smaller windows.
#include "plk_forms.h"

#include <cctype>

#include "win32.h"
#include "plk_mainscreen.h"
#include "plk_settings.h"
#include "plk_tables.h"

namespace {

// Builds Paperlark's smaller windows control by control and handles what the user does in them.
// The windows derive from a base that owns their controls and turns each activation into a call of
// Activated, where the modem tests and the index rebuild start their work, once. Dialogs hand
// results back through ModalResult or public fields, which the caller reads after ShowModal and
// before the form is destroyed. The phone book edits its table directly, while the preferences
// move values between their controls and the shared settings through Fill and Store. Long work
// reports through callbacks that process messages, so other handlers can run while it is in
// progress.
constexpr COLORREF kStatusBlue = RGB(0, 0, 255), kSilver = RGB(192, 192, 192);

bool file_exists(const std::string& name) {
  // The empty name is ruled out first, so a blank edit field counts as no file without asking
  // Windows.
  return !name.empty() && GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string forms_upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 may be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- the base --------------------------------------------------------------

TPlkForm::TPlkForm(TComponent* owner, const std::string& class_name, const std::string& caption, int width,
                   int height, bool status_line)
    : TForm(owner) {
  ClassName = class_name;
  Caption = caption;
  Color = kSilver;
  SetBounds(0, 0, width, height);
  // Without a status line both status and scope_ stay null, so code that writes to status must
  // know which kind of window it has.
  if (status_line) {
    auto* bar = Add<TPanel>(this, 0, 0, width, 20);
    bar->BevelOuter = bvLowered;
    bar->Color = kSilver;
    bar->SetAlign(alBottom);
    status = Add<TPZLabel>(bar, 2, 2, width - 4, 16);
    status->SetAlign(alClient);
    status->Font.Color = kStatusBlue;
    status->SetHorzAlignment(haCenter);
    status->SetVertAlignment(vaCenter);
    scope_ = std::make_unique<TStatusLineScope>(status);
  }
  // Activated is virtual and is called from here rather than from the constructor, so the derived
  // window is complete by then. first_ is cleared before the call because Activated may process
  // messages or show a box; an activation that arrives in the meantime then gets false and does
  // not start the work a second time.
  OnActivate = [this](TComponent*) {
    if (scope_) scope_->Activate();
    const bool first = first_;
    first_ = false;
    Activated(first);
  };
}

// Controls are destroyed last to first. A parent is added before the controls placed on it, so
// each child goes before its parent; a vector left to itself promises no such order. Derived
// destructors have run by now, and they could still use the controls.
TPlkForm::~TPlkForm() {
  while (!owned_.empty()) owned_.pop_back();
}

TPZLabel* TPlkForm::Label(TWinControl* parent, const std::string& text, int left, int top, int width, int height) {
  // "&x" underlines its letter (the control's mnemonic), "&&" is an ampersand.
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      shown += text[i] == '&' ? std::string("&") : std::string("\\U") + text[i] + "\\u";
    } else {
      shown += text[i];
    }
  }
  auto* l = Add<TPZLabel>(parent, left, top, width, height);
  l->SetCaption(shown);
  return l;
}

// The button gets no modal result, so a click does nothing until OnClick is set, and a button that
// closes its window has to set the form's ModalResult there.
TExplorerButton* TPlkForm::Button(TWinControl* parent, const std::string& caption, const std::string& hint, int left,
                                  int top, int width, int height) {
  auto* b = Add<TExplorerButton>(parent, caption, left, top, width, height);
  b->Hint = hint;
  return b;
}

// The result goes on the button itself, so closing a modal window needs no OnClick. With mrNone
// the window stays open, which is what the Help buttons use.
TBitBtn* TPlkForm::BitBtn(TWinControl* parent, const std::string& caption, int result, int left, int top) {
  auto* b = Add<TBitBtn>(parent, caption, left, top);
  b->ModalResult = result;
  return b;
}

// ---- input form ------------------------------------------------------------

TInputQueryForm::TInputQueryForm(TComponent* owner) : TPlkForm(owner, "TInputQueryForm", "", 320, 130, false) {
  BorderStyle = bsDialog;
  MessageLabel = Label(this, "", 10, 10, 290, 17);
  InputText = Add<TEdit>(this, 10, 32, 290, 21);
  BitBtn1 = BitBtn(this, "Ok", mrOk, 140, 66);
  // Enter presses the Default button and Esc the Cancel one, so the form can be answered from the
  // keyboard while the edit has the focus.
  BitBtn1->Default = true;
  BitBtn2 = BitBtn(this, "Cancel", mrCancel, 225, 66);
  BitBtn2->Cancel = true;
}

// ---- notes of a received fax -----------------------------------------------

TEditReceiveNotes::TEditReceiveNotes(TComponent* owner)
    : TPlkForm(owner, "TEditReceiveNotes", "Received Fax Notes", 460, 150, true) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  // Empty until the code that shows the form fills it in; the same goes for the text of Notes.
  Descript = Label(this, "", 10, 8, 430);
  Label(this, "Notes", 10, 36, 40);
  Notes = Add<TEnterEdit>(this, 56, 34, 384, 21);
  Notes->SetMaxLength(60);
  Cancelbutton = BitBtn(this, "Cance&l", mrCancel, 200, 70);
  Cancelbutton->Hint = "Cancel changes made and exit";
  Cancelbutton->Cancel = true;
  OKButton = BitBtn(this, "&Accept", mrOk, 282, 70);
  OKButton->Hint = "Accept changes made and exit";
  Helpbutton = BitBtn(this, "&Help", mrNone, 364, 70);
  // Its help tells about the received fax list.
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1009); };
}

// ---- phone book ------------------------------------------------------------

TPhoneBookEditor::TPhoneBookEditor(TComponent* owner)
    : TPlkForm(owner, "TPhoneBookEditor", "Phone Book Editor", 420, 160, true) {
  BorderStyle = bsDialog;
  // No title bar buttons: the user leaves by Accept or Cancel, and ModalResult tells which. The
  // editor itself touches no table; TPhoneBook copies the two texts in and out.
  BorderIcons = 0;
  Label(this, "Name", 10, 12, 80);
  Name = Add<TEnterEdit>(this, 96, 10, 300, 21);
  Name->SetMaxLength(35);
  Name->Hint = "Type the recipient's name here";
  Label(this, "Fax Number", 10, 42, 80);
  Number = Add<TEnterEdit>(this, 96, 40, 200, 21);
  Number->SetMaxLength(25);
  Number->Hint = "Type the fax number here";
  Cancelbutton = BitBtn(this, "Cance&l", mrCancel, 150, 78);
  Cancelbutton->Hint = "Cancel changes made and exit";
  Cancelbutton->Cancel = true;
  OKButton = BitBtn(this, "&Accept", mrOk, 232, 78);
  OKButton->Hint = "Accept changes made and exit";
  Helpbutton = BitBtn(this, "&Help", mrNone, 314, 78);
  Helpbutton->Hint = "Get Windows help for Phone Book Editor";
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1020); };
}

// The table is set up here but not opened. Until it is open HasEntries is false, and Edit, Delete
// and the grid are disabled. Accept and Cancel start hidden, which leaves a plain browser with
// Close; to have an entry chosen, they must be made visible before the form is shown.
TPhoneBook::TPhoneBook(TComponent* owner) : TPlkForm(owner, "TPhoneBook", "Phone Book Browser", 480, 360, true) {
  BorderStyle = bsDialog;
  PhoneTable = new TApolloTable(this);
  PhoneTable->SetName("PhoneTable");
  PhoneDataSource = new TDataSource(this);
  PhoneDataSource->SetDataSet(PhoneTable);
  PhoneApollo = new TApollo(this);
  PhoneApollo->SetDataSet(PhoneTable);
  auto* name = new TField(this, PhoneTable, "NAME");
  name->SetDisplayLabel("Name");
  name->SetDisplayWidth(50);
  auto* phone = new TField(this, PhoneTable, "PHONE");
  phone->SetDisplayLabel("Fax #");
  phone->SetDisplayWidth(25);
  auto* bar = Add<TPanel>(this, 0, 0, 480, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  Closebutton = Button(bar, "C&lose", "Close the Phone Book Browser", 2, 4);
  Cancelbutton = Button(bar, "Cance&l", "Cancel - do not use any of these phone book entries", 68, 4);
  Cancelbutton->SetVisible(false);
  Addbutton = Button(bar, "&New", "Create a new phone book entry", 134, 4);
  Modifybutton = Button(bar, "&Edit", "Edit the currently selected phone book entry", 200, 4);
  Deletebutton = Button(bar, "&Delete", "Delete the currently selected phone book entry", 266, 4);
  OKButton = Button(bar, "&Accept", "Use this phone book entry", 332, 4);
  OKButton->SetVisible(false);
  Helpbutton = Button(bar, "&Help", "Get Windows help for Phonebook Browser", 398, 4);
  PhoneGrid = Add<TDBGrid>(this);
  PhoneGrid->SetAlign(alClient);
  PhoneGrid->SetDataSource(PhoneDataSource);
  // Close and Cancel give the same result, so a caller has to look only for mrOk to know that an
  // entry was chosen.
  Closebutton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Cancelbutton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Addbutton->OnClick = [this](TComponent*) { AddbuttonClick(); };
  Modifybutton->OnClick = [this](TComponent*) { ModifyButtonClick(); };
  Deletebutton->OnClick = [this](TComponent*) { DeleteButtonClick(); };
  OKButton->OnClick = [this](TComponent*) { AcceptbuttonClick(); };
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1019); };
}

// The grid is cut off from its data source before the table closes, so it cannot draw from a
// closed table. This runs ahead of the base destructor, while PhoneGrid still exists.
TPhoneBook::~TPhoneBook() {
  PhoneGrid->SetDataSource(nullptr);
  PhoneTable->Close();
}

// The order matters: the record count is asked for only when the table is open.
bool TPhoneBook::HasEntries() { return PhoneTable->Active() && PhoneApollo->sx_QueryRecCount() > 0; }

// To be called after anything that may change whether the book is empty. Accept is touched only
// while it is visible, so a window used just for browsing leaves it alone.
void TPhoneBook::UpdateButtons() {
  const bool any = HasEntries();
  Modifybutton->SetEnabled(any);
  Deletebutton->SetEnabled(any);
  if (OKButton->Visible()) OKButton->SetEnabled(any);
  PhoneGrid->SetEnabled(any);
}

void TPhoneBook::Activated(bool) {
  ProcessMessages();
  UpdateButtons();
}

void TPhoneBook::AddbuttonClick() {
  {
    // The editor lives in its own block, so it is gone before the messages are processed and the
    // buttons updated. Nothing is appended unless Accept was pressed, which means cancelling
    // leaves no blank record behind.
    TPhoneBookEditor editor(this);
    CenterForm(editor, editor.ClassName, Application().MainForm);
    if (editor.ShowModal() == mrOk) {
      PhoneTable->Append();
      PhoneTable->FieldByName("NAME")->SetAsString(editor.Name->Text());
      PhoneTable->FieldByName("PHONE")->SetAsString(editor.Number->Text());
      PhoneTable->Post();
    }
  }
  ProcessMessages();
  // The first entry added to an empty book turns Edit, Delete and the grid on.
  UpdateButtons();
}

// Works on the table's current record. The record count does not change, so the buttons need no
// update afterwards.
void TPhoneBook::ModifyButtonClick() {
  if (!HasEntries()) {
    MessageBeep(0);
    return;
  }
  TPhoneBookEditor editor(this);
  editor.Name->SetText(PhoneTable->FieldByName("NAME")->AsString());
  editor.Number->SetText(PhoneTable->FieldByName("PHONE")->AsString());
  CenterForm(editor, editor.ClassName, Application().MainForm);
  if (editor.ShowModal() == mrOk) {
    // The record enters edit mode only after Accept, so it is not held in that state while the
    // dialog is open and Cancel has nothing to undo.
    PhoneTable->Edit();
    PhoneTable->FieldByName("NAME")->SetAsString(editor.Name->Text());
    PhoneTable->FieldByName("PHONE")->SetAsString(editor.Number->Text());
    PhoneTable->Post();
  }
}

void TPhoneBook::DeleteButtonClick() {
  if (!HasEntries()) {
    MessageBeep(0);
    return;
  }
  if (ConfirmYesNo("Delete the current phone book entry?:\r" + PhoneTable->FieldByName("NAME")->AsString(), "Delete",
                   true))
    PhoneTable->Delete();
  // Runs after a No as well, which only reads the table again. After the last entry is deleted,
  // UpdateButtons turns Edit, Delete and the grid off.
  PhoneTable->Refresh();
  ProcessMessages();
  UpdateButtons();
}

// Copies the entry into plain strings, because the destructor closes the table. The caller reads
// them after ShowModal returns mrOk.
void TPhoneBook::AcceptbuttonClick() {
  ChosenName = PhoneTable->FieldByName("NAME")->AsString();
  ChosenPhone = PhoneTable->FieldByName("PHONE")->AsString();
  ModalResult = mrOk;
}

// ---- modem tests -----------------------------------------------------------

TFindModemForm::TFindModemForm(TComponent* owner, TLarkComPort* port)
    : TPlkForm(owner, "TFindModemForm", "Finding Modem...Please wait", 420, 260, false), port_(port) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  Label(this, "Communications Ports:", 10, 8, 200);
  // Lines[0] belongs to Com 1, so a port number is always one more than its index. The sixth line
  // sits at 30 + 18 * 5 = 120, above Label7 at 146.
  for (int i = 0; i < 6; ++i) Lines[i] = Label(this, "Com " + std::to_string(i + 1) + ":", 20, 30 + 18 * i, 380);
  Label7 = Label(this, "Testing Communications ports...please wait.", 10, 146, 400, 48);
  OkButton = BitBtn(this, "Ok", mrOk, 170, 200);
}

void TFindModemForm::Activated(bool first) {
  if (first) Search();
}

// Runs to its end inside the first activation. Ok stays hidden meanwhile and the title bar has no
// buttons, so the user is not offered a way out halfway. Result keeps its -1 until the search is
// over.
void TFindModemForm::Search() {
  OkButton->SetVisible(false);
  TFindModemResult r;
  {
    THourGlass wait;
    // The callback counts ports from 1, hence i - 1. Processing messages here lets each line
    // appear while the search is still blocking this handler.
    r = FindModem(*port_, [this](int i, const std::string& line) {
      Lines[i - 1]->SetCaption(line);
      ProcessMessages();
    });
  }
  // The final texts replace whatever the progress callback left in the lines.
  for (int i = 0; i < 6; ++i) Lines[i]->SetCaption(r.lines[i]);
  Result = r.found;
  Label7->SetCaption(r.result);
  OkButton->SetVisible(true);
  SetCaption("Find Modem");
  MessageBeep(0);
}

TCheckFaxClassForm::TCheckFaxClassForm(TComponent* owner, TLarkComPort* port, lark::TLarkCustomAbstractFax* fax,
                                       int port_number)
    : TPlkForm(owner, "TCheckFaxClassForm", "Finding Fax Class...Please wait", 440, 240, false),
      port_(port), fax_(fax), port_number_(port_number) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  for (int i = 0; i < 3; ++i) Lines[i] = Label(this, "", 20, 10 + 20 * i, 400);
  Status = Label(this, "", 10, 80, 420, 90);
  OkButton = BitBtn(this, "Ok", mrOk, 180, 180);
}

void TCheckFaxClassForm::Activated(bool first) {
  if (first) CheckTheFaxClasses();
}

void TCheckFaxClassForm::CheckTheFaxClasses() {
  OkButton->SetVisible(false);
  // The leading :: is needed: without it the name would find this method, not the test function.
  // The callback shows progress in Status and lets the window repaint.
  Check = ::CheckTheFaxClasses(*port_, *fax_, port_number_, [this](const std::string& s) {
    Status->SetCaption(s);
    ProcessMessages();
  });
  // Class 2.0 first, as the window lists them.
  const int order[3] = {2, 1, 0};
  for (int i = 0; i < 3; ++i) {
    std::string line = Check.lines[order[i]];
    // The \B and \b marks set the class 2.0 line in bold; SetCaption takes them directly, since
    // Label's "&" handling is not involved.
    if (order[i] == 2 && Check.bold_class20) line = "\\B" + line + "\\b";
    Lines[i]->SetCaption(line);
  }
  Status->SetCaption(Check.status);
  MessageBeep(0);
  OkButton->SetVisible(true);
  SetCaption("Check Fax Class");
}

void RunFindModem(TPlkForm& owner, TLarkComPort& port, TComboBox& com_port) {
  // The combo's index is one less than the port number. The block below destroys the search window
  // before the question is asked, so the result is copied out first.
  const int item = com_port.ItemIndex();
  int found = -1;
  {
    TFindModemForm f(&owner, &port);
    CenterForm(f, f.ClassName, Application().MainForm);
    f.ShowModal();
    found = f.Result;
  }
  // The search worked on this same port object, so its number is set again from the combo, whether
  // or not a modem was found.
  port.ComNumber = item + 1;
  // Asks only when a modem was found on another port than the selected one. With Com1 selected
  // (item 0) and found 3, the question names Com 3 and Yes selects item 2. With -1 nothing is
  // asked. Only the combo changes; saving is left to the owner window.
  if (found > 0 && found != item + 1 &&
      ConfirmYesNo("Set Com Port to Com " + std::to_string(found), "Com Port"))
    com_port.SetItemIndex(found - 1);
}

void RunCheckFaxClass(TPlkForm& owner, TLarkComPort& port, lark::TLarkCustomAbstractFax& fax, TComboBox& com_port,
                      TRadioGroup& fax_class) {
  TFaxClassCheck check;
  {
    TCheckFaxClassForm f(&owner, &port, &fax, com_port.ItemIndex() + 1);
    CenterForm(f, f.ClassName, Application().MainForm);
    f.ShowModal();
    // Copied out because the form, and its Check with it, ends with this block.
    check = f.Check;
  }
  // The group's item 0 is "auto detect", so the classes sit one further on: recommended 0 is item
  // 1, "class 1", and 2 is item 3, "class 2.0". A negative value means there is nothing to offer,
  // and a class already selected is not asked about.
  if (check.recommended >= 0 && check.recommended + 1 != fax_class.ItemIndex() &&
      ConfirmYesNo("Set fax class as " + check.name + " ?", "Fax Class"))
    fax_class.SetItemIndex(check.recommended + 1);
}

// ---- index rebuild ---------------------------------------------------------

TRebuildInd::TRebuildInd(TMainScreen* main)
    : TPlkForm(main, "TRebuildInd", "Rebuild Indexes", 360, 120, false), main_(main) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  Label1 = Label(this, "Please wait...", 10, 14, 330);
  Step = Label(this, "", 10, 44, 330);
  Step->SetVisible(false);
}

void TRebuildInd::Activated(bool first) {
  // Later activations must not start the rebuild again while it runs or while the close message is
  // waiting.
  if (!first) return;
  try {
    Work();
  } catch (const std::exception&) {
    // A failed step ends the rebuild; the window closes all the same.
  }
  // Posted rather than closed directly, so this activation handler returns first and the window
  // closes from its message loop. It is reached after a failed step too.
  PostMessageA(Handle(), UM_CLOSEAPP, 0, 0);
}

// Takes the private close message and passes everything else on to the base.
LRESULT TRebuildInd::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UM_CLOSEAPP) {
    Close();
    return 0;
  }
  return TPlkForm::WndProc(msg, wp, lp);
}

void TRebuildInd::Work() {
  // Each rebuild reports through this: the text is recorded, shown, and painted at once by
  // processing messages, since Work does not return in between.
  auto step = [this](const std::string& s) {
    Steps.push_back(s);
    Step->SetCaption(s);
    Step->SetVisible(true);
    ProcessMessages();
  };
  // The sent and received tables are rebuilt through the main window's objects without being
  // opened here, unlike the two below, which are opened for the rebuild and closed after it.
  RebuildTableIndex(SentTable(), *main_->FaxApollo, step);
  RebuildTableIndex(ReceivedTable(), *main_->RecApollo, step);
  // A phone book that cannot be opened is skipped, and the cover table still gets its turn.
  if (OpenTable(::PhoneTable(), *main_->PhoneTable, *main_->PhoneApollo, false)) {
    RebuildTableIndex(::PhoneTable(), *main_->PhoneApollo, step);
    main_->PhoneTable->Close();
  }
  if (!OpenTable(::CoverTable(), *main_->CoverTable, *main_->CoverApollo, false)) return;
  RebuildTableIndex(::CoverTable(), *main_->CoverApollo, step);
  main_->CoverTable->Close();
}

// Works on the shared settings, not on any window's controls. A cancelled dialog leaves them as
// they were; otherwise the font is written to storage at once, so cancelling the Preferences
// afterwards does not bring the old one back.
void ChooseDefaultFont() {
  TPlkSettings& s = Settings();
  TFontDialog d;
  d.FontName = s.FontName;
  d.FontSize = s.FontSize;
  d.Bold = s.FontBold, d.Italic = s.FontItalic, d.Underline = s.FontUnderline;
  if (!d.Execute()) return;
  s.FontName = d.FontName;
  s.FontSize = d.FontSize;
  s.FontBold = d.Bold, s.FontItalic = d.Italic, s.FontUnderline = d.Underline;
  WriteSettings();
}

// ---- about -----------------------------------------------------------------

TSplashform::TSplashform(TComponent* owner) : TPlkForm(owner, "TSplashform", "About Paperlark", 340, 230, false) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  StayOnTop = true;
  auto* picture = Add<TPanel>(this, 10, 10, 314, 70);
  picture->Color = RGB(0, 0, 128);
  picture->FontColor = RGB(255, 255, 255);
  picture->SetCaption("Paperlark");
  Label(this, "Faxes from your PC, sent and received.", 10, 90, 314);
  Label(this, "A Holmwood product.", 10, 110, 314);
  Version = Label(this, "Version 2.2K", 10, 132, 314);
  Platform = Label(this, "", 10, 150, 314);
  Platform->SetCaption("32-bit version for Windows 95");
  Okbutton = BitBtn(this, "OK", mrOk, 132, 174);
  // Enter presses OK, which is the one button here, as the title bar has none.
  Okbutton->Default = true;
}

// ---- preferences -----------------------------------------------------------

TPreferences::TPreferences(TComponent* owner) : TPlkForm(owner, "TPreferences", "Preferences", 600, 470, true) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  auto* bar = Add<TPanel>(this, 0, 0, 600, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  OkButton = Button(bar, "&Accept", "Save changes to preferences", 2, 4);
  Cancelbutton = Button(bar, "Cance&l", "Cancel changes to preferences", 68, 4);
  Helpbutton = Button(bar, "&Help", "Get Windows help for Preferences", 134, 4);
  ExplorerButton1 = Button(bar, "Set Default Font", "Set the default font to use for new Faxes and Cover Sheets", 200,
                           4, 100);
  CheckFaxClassButton = Button(bar, "Check Fax Class",
                               "Click here to have the program test the modem to see which fax classes it supports",
                               302, 4, 100);
  FindModemButton = Button(bar, "Find Modem",
                           "Click here to have the program attempt to find which port your faxmodem is on", 404, 4,
                           80);
  auto* body = Add<TPanel>(this, 0, 44, 600, 386);
  body->SetAlign(alClient);
  body->BevelOuter = bvNone;
  Label(body, "Your &name", 10, 8, 120);
  Name = Add<TEnterEdit>(body, 10, 26, 220, 21);
  Name->SetMaxLength(35);
  Name->Hint = "Enter your name here";
  Label(body, "Your &fax number (Station ID#)", 250, 8, 220);
  FaxNumber = Add<TEnterEdit>(body, 250, 26, 180, 21);
  FaxNumber->SetMaxLength(20);
  FaxNumber->Hint = "Enter your own fax number here";
  Label(body, "Com port", 450, 8, 80);
  ComPort = Add<TComboBox>(body, 450, 26, 120, 120);
  ComPort->SetItems({"Com1", "Com2", "Com3", "Com4", "Com5", "Com6"});
  FaxClass = Add<TRadioGroup>(body, "Fax &class", 10, 56, 140, 96);
  // RunCheckFaxClass counts on "auto detect" being first and the classes following in this order,
  // and the index itself is what the settings keep.
  FaxClass->SetItems({"auto detect", "class 1", "class 2", "class 2.0"});
  ToneOrPulse = Add<TRadioGroup>(body, "Dialing", 160, 56, 100, 60);
  ToneOrPulse->SetItems({"Tone", "Pulse"});
  AnswerOnRing = Add<TRadioGroup>(body, "Answer on ring", 270, 56, 170, 44);
  AnswerOnRing->SetItems({"1", "2", "3"});
  AnswerOnRing->SetColumns(3);
  AnswerOnRing->Hint = "Select which ring Paperlark should answer on, when in receive mode";
  Label(body, "Transfer Rate (BPS)", 450, 56, 130);
  TransferRate = Add<TComboBox>(body, 450, 74, 120, 120);
  // The order has to agree with BpsToBaudIndex and BaudIndexToBps, which translate between these
  // rows and the stored rate.
  TransferRate->SetItems({"2400", "4800", "7200", "9600", "12000", "14400"});
  Label(body, "Dial attempts", 10, 162, 100);
  DialAttempts = Add<TEnterEdit>(body, 110, 160, 50, 21);
  Label(body, "Retry wait (sec)", 170, 162, 110);
  RetryWait = Add<TEnterEdit>(body, 280, 160, 50, 21);
  Label(body, "Timeout (sec)", 340, 162, 100);
  TimeOut = Add<TEnterEdit>(body, 440, 160, 50, 21);
  Label(body, "Dial prefix", 10, 192, 100);
  DialPrefix = Add<TEnterEdit>(body, 110, 190, 120, 21);
  CheckBlindDial = Add<TCheckBox>(body, "Blind Dial", 250, 192, 100);
  CheckIgnoreBusy = Add<TCheckBox>(body, "Ignore Busy", 360, 192, 110);
  Label(body, "&Modem initialization string:", 10, 222, 200);
  ModemInit = Add<TEnterEdit>(body, 210, 220, 220, 21);
  Label(body, "Select &WAV File to play when receiving a fax:", 10, 254, 330);
  WaveFileEdit = Add<TEnterEdit>(body, 10, 272, 330, 21);
  WaveFileEdit->Hint = "Type in the path and name of the .WAV file";
  SelectWavButton = Button(body, "&Choose", "", 350, 268, 60, 28);
  SelectWavButton->Color = RGB(0, 128, 128);
  BitBtn2 = Button(body, "Play &Now", "Play the .WAV file you have selected", 414, 268, 70, 28);
  BitBtn2->Color = RGB(0, 128, 128);
  BitBtn1 = Button(body, "None", "Play the .WAV file you have selected", 488, 268, 60, 28);
  BitBtn1->Color = RGB(0, 128, 128);
  ReceiveAtStartup = Add<TCheckBox>(body, "Start Receiving at program startup", 10, 306, 280);
  ReceiveAtStartup->Hint = "Check this box to have Paperlark start receiving faxes \ras soon as it starts up";
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Filter = "WAVE files|*.wav";
  LarkComPort1 = new TLarkComPort(this);
  LarkComPort1->ComNumber = 1;
  LarkComPort1->InSize = 8192;
  LarkComPort1->OutSize = 8192;
  LarkComPort1->AutoOpen = false;
  // The two marks are nine tenths and one tenth of the 8192-byte size, rounded down (7372.8 and
  // 819.2), so they should change along with it.
  LarkComPort1->BufferFull = 7372;
  LarkComPort1->BufferResume = 819;
  LarkComPort1->Tracing = true;
  LarkComPort1->Logging = true;
  // Kept in the program folder: the working folder may be anywhere.
  LarkComPort1->TraceName = ProgramFolder() + "PLK2.TRC";
  LarkComPort1->LogName = ProgramFolder() + "PLK2.LOG";
  // Here for the fax class check, which needs a fax object tied to the same port as the test.
  LarkSendFax1 = new lark::TLarkSendFax(this);
  LarkSendFax1->SetComPort(LarkComPort1);
  LarkSendFax1->SetFaxFileExt("LKF");

  OkButton->OnClick = [this](TComponent*) {
    // ModalResult is set only if Store succeeded; otherwise the window stays open with the user's
    // entries.
    if (Store()) ModalResult = mrOk;
  };
  Cancelbutton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1022); };
  ExplorerButton1->OnClick = [](TComponent*) { ChooseDefaultFont(); };
  SelectWavButton->OnClick = [this](TComponent*) { ChooseWav(); };
  BitBtn2->OnClick = [this](TComponent*) {
    // The file is checked first because sndPlaySound plays the default system sound when it cannot
    // find the one named.
    if (file_exists(WaveFileEdit->Text())) sndPlaySound(WaveFileEdit->Text().c_str(), SND_ASYNC);
  };
  BitBtn1->OnClick = [this](TComponent*) { WaveFileEdit->SetText(""); };
  FindModemButton->OnClick = [this](TComponent*) { RunFindModem(*this, *LarkComPort1, *ComPort); };
  CheckFaxClassButton->OnClick = [this](TComponent*) {
    RunCheckFaxClass(*this, *LarkComPort1, *LarkSendFax1, *ComPort, *FaxClass);
  };
}

// Mirror of Store: a setting added to one needs its line in the other. The port and fax class are
// kept as item indexes, but the ring is kept as a number from 1, so ring 2 selects item 1, and the
// rate is kept in BPS.
void TPreferences::Fill() {
  const TPlkSettings& s = Settings();
  TransferRate->SetItemIndex(BpsToBaudIndex(s.MaximumBPS));
  WaveFileEdit->SetText(s.ReceiveWav);
  FaxNumber->SetText(s.UserFax);
  Name->SetText(s.UserName);
  DialPrefix->SetText(s.DialPrefix);
  ModemInit->SetText(s.InitString);
  DialAttempts->SetText(std::to_string(s.DialAttempts));
  RetryWait->SetText(std::to_string(s.RetryWait));
  TimeOut->SetText(std::to_string(s.Timeout));
  ComPort->SetItemIndex(s.ComPort);
  FaxClass->SetItemIndex(s.FaxClass);
  ReceiveAtStartup->SetChecked(s.ReceiveAtStartup);
  AnswerOnRing->SetItemIndex(s.AnswerOnRing - 1);
  CheckBlindDial->SetChecked(s.BlindDial);
  CheckIgnoreBusy->SetChecked(s.IgnoreBusy);
  ToneOrPulse->SetItemIndex(s.ToneOrPulse);
}

bool TPreferences::Store() {
  // The three numbers are checked before anything is stored; a bad one
  // keeps the window open with the conversion's message.
  TEdit* edits[3] = {DialAttempts, RetryWait, TimeOut};
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::string t = edits[i]->Text();
    std::size_t used = 0;
    // Blank text is refused without being converted. Text with no number in it and a number too
    // large for an int both make stoi throw, and end as not ok.
    bool ok = !TrimBlanks(t).empty();
    try {
      if (ok) numbers[i] = std::stoi(t, &used);
    } catch (const std::exception&) {
      ok = false;
    }
    // stoi stops at the first character it cannot use, so used must reach the end of the text:
    // "12a" converts to 12 with used 2, but the size is 3, so it is refused. Leading blanks are
    // skipped and counted, so " 12" passes.
    if (!ok || used != t.size()) {
      InformationBox("'" + t + "' is not a valid integer value");
      // The focus goes to the refused field, and the fields after it are not looked at until the
      // next try.
      edits[i]->SetFocus();
      return false;
    }
  }
  // From here on nothing is refused, so the settings are changed together or not at all.
  TPlkSettings& s = Settings();
  s.ReceiveWav = WaveFileEdit->Text();
  s.UserFax = FaxNumber->Text();
  s.UserName = Name->Text();
  s.DialPrefix = DialPrefix->Text();
  s.InitString = ModemInit->Text();
  s.DialAttempts = numbers[0];
  s.RetryWait = numbers[1];
  s.Timeout = numbers[2];
  s.ComPort = ComPort->ItemIndex();
  s.FaxClass = FaxClass->ItemIndex();
  s.ReceiveAtStartup = ReceiveAtStartup->Checked();
  // Back from item index to ring number: item 0 is ring 1.
  s.AnswerOnRing = AnswerOnRing->ItemIndex() + 1;
  s.BlindDial = CheckBlindDial->Checked();
  s.IgnoreBusy = CheckIgnoreBusy->Checked();
  s.ToneOrPulse = ToneOrPulse->ItemIndex();
  s.MaximumBPS = BaudIndexToBps(TransferRate->ItemIndex());
  WriteSettings();
  return true;
}

void TPreferences::ChooseWav() {
  OpenDialog1->InitialDir = ProgramFolder();
  // A name that no longer exists is not offered, so the dialog then starts with an empty name in
  // the program folder.
  OpenDialog1->FileName = file_exists(WaveFileEdit->Text()) ? WaveFileEdit->Text() : "";
  // Only the comparison uses the upper-case copy, so ".wav" is accepted too and the edit gets the
  // name as it was chosen. A cancelled dialog leaves the edit alone.
  if (OpenDialog1->Execute() && forms_upper(OpenDialog1->FileName).find(".WAV") != std::string::npos)
    WaveFileEdit->SetText(OpenDialog1->FileName);
}

void TPreferences::Activated(bool first) {
  // FirstRun has to be set before the window is first shown; setting it later has no effect,
  // because first is true only once.
  if (first && FirstRun) {
    FirstRun = false;
    InformationBox(
        "Please enter information about yourself and your\rfaxmodem in the Preferences screen. These values\rwill "
        "be saved for future use.\r\rBE SURE TO VERIFY THE PORT AND FAX CLASS\rSETTINGS BEFORE CONTINUING");
  }
}

// The main window.
#include "plk_mainscreen.h"

#include "win32.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "plk_editors.h"
#include "plk_faxfile.h"
#include "plk_send.h"
#include "plk_viewer.h"
#include "lk_faxcvt.h"
#include "lark_exceptions.h"

namespace {

constexpr COLORREF kBar = RGB(0, 0, 128);

// An empty name is turned away before the system is asked. A folder with that name also counts as
// existing, since only the attribute lookup has to succeed.
bool mainscreen_file_exists(const std::string& name) {
  return !name.empty() && GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates a field that `owner` owns and returns it. A width of 0 leaves the display width as it
// was, which suits the hidden fields that the code reads by name but the grids do not show.
TField* field(TComponent* owner, TApolloTable* t, const char* name, const char* title, int width,
              bool visible = true) {
  auto* f = new TField(owner, t, name);
  f->SetDisplayLabel(title);
  if (width) f->SetDisplayWidth(width);
  f->SetVisible(visible);
  return f;
}

}  // namespace

// Builds everything in dependency order: menus, buttons, pages, tables, receiver, hidden editors,
// then FormCreate. The menu handlers capture `this` and read the button pointers when they are
// clicked, so the menus can be built before the buttons exist.
TMainScreen::TMainScreen() : TPlkForm(nullptr, "TMainScreen", "Paperlark ", 640, 440, true) {
  // Menus.
  MainMenu1 = new TMainMenu(this);
  File1 = MainMenu1->Items()->Add("File");
  // The item clicks the matching button instead of calling the handler, so the button's OnClick is
  // the one place where the command is bound.
  mnuNew = File1->Add("&New", [this](TComponent*) { Newbutton->Click(); }, "Create a new fax");
  mnuEdit = File1->Add("&Edit", [this](TComponent*) { EditButton->Click(); }, "Edit the currently selected fax");
  mnuClone = File1->Add("Clone", [this](TComponent*) { CloneButton->Click(); }, "Clone the currently selected fax");
  mnuDelete =
      File1->Add("Delete", [this](TComponent*) { DeleteButton->Click(); }, "Delete the currently selected fax");
  File1->Add("-");
  mnuSend = File1->Add("Send Fax", [this](TComponent*) { SendButton->Click(); }, "Send the currently selected fax",
                       ShortCut('S', scCtrl));
  mnuReceive = File1->Add("Receive Faxes", [this](TComponent*) { ReceiveButtonClick(); }, "", ShortCut('R', scCtrl));
  mnuViewPrint = File1->Add("View/Print Fax", [this](TComponent*) { mnuViewPrintClick(); },
                            "See a preview of and optionally  print the fax", ShortCut('V', scCtrl));
  File1->Add("-");
  mnuCover = File1->Add("C&over Sheets", [this](TComponent*) { mnuCoverClick(); },
                        "Create or modify cover page templates");
  mnuPhoneBook = File1->Add("&Phone Book", [this](TComponent*) { mnuPhoneBookClick(); },
                            "Create or modify phone book entries");
  mnuRebuildIndexes = File1->Add("Rebuild &Indexes", [this](TComponent*) { mnuRebuildIndexesClick(); },
                                 "Do this every 2 weeks ");
  mnuPreferences = File1->Add("P&references", [this](TComponent*) { mnuPreferencesClick(); },
                              "Set Paperlark preferences");
  File1->Add("-");
  Exit1 = File1->Add("E&xit", [this](TComponent*) { Close(); }, "Exit to Windows", ShortCut('X', scCtrl));
  Help1 = MainMenu1->Items()->Add("Help");
  Contents1 = Help1->Add("Contents", [](TComponent*) { Application().HelpContext(1009); },
                         "Open the Paperlark help file");
  About1 = Help1->Add("About", [this](TComponent*) { About1Click(); }, "Information about Paperlark");
  TroubleshootingTips1 = Help1->Add("Troubleshooting Tips", [](TComponent*) { Application().HelpContext(1026); });
  Help1->Add("-");
  HWDSoftwareProducts1 =
      Help1->Add("Holmwood Products", [this](TComponent*) { HWDSoftwareProducts1Click(); });
  SetMenu(MainMenu1);

  // Button bar, lists, tabs.
  ButtonBar = Add<TPanel>(this, 0, 0, 640, 44);
  ButtonBar->SetAlign(alTop);
  ButtonBar->BevelOuter = bvNone;
  ButtonBar->BorderSingle = true;
  ButtonBar->Color = kBar;
  struct B {
    TExplorerButton** button;
    const char* caption;
    const char* hint;
  };
  // Pairs the address of each button member with its texts, so the loop below can both create the
  // button and store its pointer. The array order is the order on the bar.
  const B buttons[] = {{&Newbutton, "&New", "Create a new fax"},
                       {&EditButton, "&Edit", "Edit the currently selected fax"},
                       {&CloneButton, "&Clone", "Clone the currently selected fax"},
                       {&DeleteButton, "&Delete", "Delete  the currently selected fax"},
                       {&SendButton, "&Send", "Send the currently selected fax"},
                       {&ReceiveButton, "&Receive", "Start receiving faxes"},
                       {&ViewFaxButton, "&View", "See a preview of and optionally  print the fax"},
                       {&Exitbutton, "E&xit", "Exit the program"}};
  int x = 4;
  // Buttons are 64 wide at a step of 68, leaving gaps of 4. The eighth starts at 4 + 7 * 68 = 480
  // and ends at 544, inside the 640 of the bar.
  for (const B& b : buttons) {
    *b.button = Button(ButtonBar, b.caption, b.hint, x, 4, 64, 36);
    (*b.button)->Color = kBar;
    x += 68;
  }
  // The handlers can be attached only now, because the loop above is what fills the button
  // pointers.
  Newbutton->OnClick = [this](TComponent*) { NewbuttonClick(); };
  EditButton->OnClick = [this](TComponent*) { EditButtonClick(); };
  CloneButton->OnClick = [this](TComponent*) { CloneButtonClick(); };
  DeleteButton->OnClick = [this](TComponent*) { DeleteButtonClick(); };
  SendButton->OnClick = [this](TComponent*) { SendButtonClick(); };
  ReceiveButton->OnClick = [this](TComponent*) { ReceiveButtonClick(); };
  ViewFaxButton->OnClick = [this](TComponent*) { mnuViewPrintClick(); };
  Exitbutton->OnClick = [this](TComponent*) { Close(); };

  TabSet1 = Add<TTabSet>(this, 0, 0, 640, 22);
  TabSet1->SetAlign(alBottom);
  TabSet1->SetTabs({"Sent", "Received"});
  BrowsePanel = Add<TPanel>(this);
  BrowsePanel->BevelOuter = bvLowered;
  // The pages must stay in the order of the tabs: TabSet1Click copies the tab index straight to
  // the page index, and the commands take page 0 as sent and page 1 as received.
  NoteBook = Add<TNotebook>(BrowsePanel, std::vector<std::string>{"Sent", "Received"});
  NoteBook->SetAlign(alClient);
  FaxGrid = Add<TDBGrid>(NoteBook->Page(0));
  RecFaxGrid = Add<TDBGrid>(NoteBook->Page(1));

  // Tables.
  ApolloEnv1 = new TApolloEnv(this);
  ApolloEnv1->SetShowDeleted(false);
  // Creates a table with its data source and its TApollo, and stores them through references to
  // the member pointers. Both helpers are attached to the same table, so index and record calls on
  // the TApollo concern the table that the grid shows.
  auto data = [this](const char* name, TApolloTable*& t, TDataSource*& src, TApollo*& apollo) {
    t = new TApolloTable(this);
    t->SetName(name);
    src = new TDataSource(this);
    src->SetDataSet(t);
    apollo = new TApollo(this);
    apollo->SetDataSet(t);
  };
  data("FaxTable", FaxTable, FaxDataSource, FaxApollo);
  data("RecTable", RecTable, RecDataSource, RecApollo);
  data("CoverTable", CoverTable, CoverDataSource, CoverApollo);
  data("PhoneTable", PhoneTable, PhoneDataSource, PhoneApollo);
  // This must stay the first field created for FaxTable, because the next two lines reach it as
  // Fields(0). It has no stored column: OnCalcFields derives its text from SENT.
  new TField(this, FaxTable, "SENTCALC", fkCalculated);
  FaxTable->Fields(0)->SetDisplayLabel("Sent");
  FaxTable->Fields(0)->SetDisplayWidth(3);
  field(this, FaxTable, "DATESENT", "Date Sent", 10);
  field(this, FaxTable, "TIMESENT", "Time Sent", 9);
  field(this, FaxTable, "RECIPIENT", "Recipient", 20);
  field(this, FaxTable, "PHONE", "Phone", 15);
  field(this, FaxTable, "PAGES", "Pages", 5);
  field(this, FaxTable, "SUBJECT", "Subject", 20);
  field(this, FaxTable, "LASTRESULT", "Last Attempt", 35);
  field(this, FaxTable, "SENT", "SENT", 0, false);
  field(this, FaxTable, "RTFCOVER", "RTFCOVER", 0, false);
  field(this, FaxTable, "RTFDOC", "RTFDOC", 0, false);
  // Turns the stored boolean into words for the list. The blank after "No" makes both texts three
  // characters long, the display width given to the column.
  FaxTable->OnCalcFields = [](TApolloTable* t) {
    t->FieldByName("SENTCALC")->SetAsString(t->FieldByName("SENT")->AsBoolean() ? "Yes" : "No ");
  };
  field(this, RecTable, "DATEREC", "Date Rec'd", 10);
  field(this, RecTable, "TIMEREC", "Time Rec'd", 9);
  field(this, RecTable, "FROM", "From", 20);
  field(this, RecTable, "PAGES", "Pages", 5);
  field(this, RecTable, "NOTES", "Notes", 60);
  field(this, RecTable, "FAXFILE", "FAXFILE", 0, false);
  field(this, CoverTable, "DESCRIPT", "Description", 100);
  field(this, CoverTable, "COVER", "COVER", 0, false);
  field(this, PhoneTable, "NAME", "Name", 31);
  field(this, PhoneTable, "PHONE", "Fax #", 25);
  // The receiver is handed these two pointers and adds records through them, so the received table
  // and its TApollo have to exist first.
  Receiver = std::make_unique<TPlkReceiver>(this, RecTable, RecApollo);
  Receiver->OnStatus = [this](const std::string& s) { status->SetCaption(s); };
  Receiver->OnInformation = [](const std::string& s) { InformationBox(s); };
  // Posting returns at once, so the receiver can finish its work on the fax; WndProc plays the
  // sound when the message comes round.
  Receiver->OnReceivedSound = [this] { PostMessageA(Handle(), UM_RECEIVEDSOUND, 0, 0); };
  Receiver->OnSetButtons = [this] { SetButtons(); };

  Panel1 = Add<TPanel>(this, 0, 0, 200, 100);
  Panel1->SetVisible(false);
  WPCover = new richtext::TRichText(this);
  WPCover->SetParent(Panel1);
  WPDoc = new richtext::TRichText(this);
  WPDoc->SetParent(Panel1);
  LarkFaxConverter1 = new lark::TLarkFaxConverter(this);

  FaxGrid->OnDblClick = [this](TComponent*) { mnuViewPrintClick(); };
  RecFaxGrid->OnDblClick = [this](TComponent*) { mnuViewPrintClick(); };
  TabSet1->OnClick = [this](TComponent*) { TabSet1Click(); };
  OnCloseQuery = [this](TComponent*, bool& can) { FormCloseQuery(can); };
  OnClose = [this](TComponent*, TCloseAction& a) { FormClose(a); };
  // Must come last: it opens the tables, connects the grids and selects the page, so all of those
  // have to exist.
  FormCreate();
}

// Takes things down in reverse order of use. The grids let go of the data first, then receive mode
// ends, then the tables close.
TMainScreen::~TMainScreen() {
  FaxGrid->SetDataSource(nullptr);
  RecFaxGrid->SetDataSource(nullptr);
  // Stop calls back into SetButtons, which reads Receiver, so it has to run while the pointer is
  // still set and the tables and controls still exist.
  if (Receiver->ReceiveMode()) Receiver->Stop();
  Receiver.reset();
  for (TApolloTable* t : {FaxTable, RecTable, CoverTable, PhoneTable}) t->Close();
}

// Opens the two list tables, connects the grids and reads the settings. It runs inside the
// constructor, before the window is first activated.
void TMainScreen::FormCreate() {
  FaxApollo->sx_SysProp(1009, 0);
  BrowsePanel->SetAlign(alClient);
  RecFaxGrid->SetAlign(alClient);
  FaxGrid->SetAlign(alClient);
  NoteBook->SetPageIndex(0);
  TabSet1->SetTabIndex(0);
  if (!OpenTable(SentTable(), *FaxTable, *FaxApollo, true)) {
    InformationBox("Unable to open/create the FAX datafile - closing program");
    // The close is posted, not called, because the constructor is still running. The rest of the
    // setup goes on, and the window closes once messages are handled.
    PostMessageA(Handle(), UM_CLOSEAPP, 0, 0);
  }
  if (!OpenTable(ReceivedTable(), *RecTable, *RecApollo, true)) {
    InformationBox("Unable to open/create the FAX RECEIVE datafile - closing program");
    PostMessageA(Handle(), UM_CLOSEAPP, 0, 0);
  }
  FaxGrid->SetDataSource(FaxDataSource);
  RecFaxGrid->SetDataSource(RecDataSource);
  ReadSettings();
  // ComPort counts from 0, so 0 stands for COM1 and the users of the setting add 1. The value -1
  // means that no port has been chosen; it is remembered as a first run and replaced by 0, so that
  // adding 1 gives a real port number.
  if (Settings().ComPort == -1) {
    first_run_ = true;
    Settings().ComPort = 0;
  }
  Application().HelpFile = ProgramFolder() + "plk.hlp";
  InstallHintHandler();
  // The result is ignored because the call also fails when the folder is already there.
  CreateDirectory((ProgramFolder() + "receive").c_str(), nullptr);
}

// The start-up steps that need a finished window. Later activations return at once, so placement,
// preferences and automatic receiving happen a single time.
void TMainScreen::Activated(bool first) {
  if (!first) return;
  RestoreFormPlacement(*this, ClassName, false, this);
  SetButtons();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  // wShowWindow holds a meaningful value only when the flag is set; without it the window opens
  // normally. A shortcut set to run minimized ends up in the first branch below.
  const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : SW_SHOWNORMAL;
  if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE) {
    Application().Minimize();
  } else {
    ShowWindow(Handle(), SW_SHOW);
    BringWindowToTop(Handle());
  }
  // Lets the window draw itself before a modal dialog may cover it. Preferences come before
  // automatic receiving, so on a first run the receiver starts with what was entered there.
  ProcessMessages();
  if (first_run_) mnuPreferencesClick();
  if (Settings().ReceiveAtStartup) ReceiveButtonClick();
}

// Handles the two messages this window posts to itself, to close and to play the sound, and passes
// the others to the base form.
LRESULT TMainScreen::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UM_CLOSEAPP: Close(); return 0;
    case UM_RECEIVEDSOUND: {
      const std::string& wav = Settings().ReceiveWav;
      // SND_ASYNC returns while the sound is still playing, so a long wave file does not hold up
      // the window.
      if (mainscreen_file_exists(wav)) sndPlaySound(wav.c_str(), SND_ASYNC);
      return 0;
    }
    default: return TPlkForm::WndProc(msg, wp, lp);
  }
}

// A table that is not open counts as empty, and the test order keeps the record count from being
// asked of a closed table. Commands check this themselves, besides the enabling done in
// SetButtons.
bool TMainScreen::SentEmpty() { return !FaxTable->Active() || FaxApollo->sx_QueryRecCount() == 0; }
bool TMainScreen::ReceivedEmpty() { return !RecTable->Active() || RecApollo->sx_QueryRecCount() == 0; }

// Works out the state of the commands afresh from the page shown, receive mode and whether each
// list has records. It keeps nothing between calls, so it has to be called after a change to one
// of these. The receiver calls it too, through OnSetButtons.
void TMainScreen::SetButtons() {
  struct List {
    TApolloTable* table;
    TApollo* apollo;
    const char* tag;
    TDBGrid* grid;
    // Starts as true so that a closed table, or a count that throws, disables the commands that
    // need a record.
    bool empty = true;
  };
  List lists[] = {{FaxTable, FaxApollo, "DATESENT", FaxGrid}, {RecTable, RecApollo, "DATETIME", RecFaxGrid}};
  for (List& l : lists) {
    if (!l.table->Active()) {
      l.grid->SetEnabled(false);
      continue;
    }
    // An EXBaseError from the count or the order change is swallowed. The list keeps what was
    // found up to then, and the buttons are still updated.
    try {
      l.empty = l.apollo->sx_QueryRecCount() == 0;
      // An empty table is put in natural order, and the index comes back when records appear.
      // Example: after the first fax is added the count is 1 and the order 0, so the tag is
      // selected and the cursor goes to the first record. A filled list that already has an order
      // is left alone, which keeps the user's current record.
      if (l.empty && l.apollo->sx_IndexOrd() != 0) {
        l.apollo->sx_SetOrder(0);
        l.table->Refresh();
      } else if (!l.empty && l.apollo->sx_IndexOrd() == 0) {
        l.apollo->sx_SetOrder(l.apollo->sx_TagArea(l.tag));
        l.table->First();
      }
    } catch (const EXBaseError&) {
    }
    l.grid->SetEnabled(!l.empty);
  }
  const bool sent_page = NoteBook->PageIndex() == 0;
  const bool receiving = Receiver->ReceiveMode();
  const bool sent_empty = lists[0].empty, rec_empty = lists[1].empty;
  Newbutton->SetEnabled(sent_page);
  mnuNew->SetEnabled(sent_page);
  CloneButton->SetEnabled(sent_page && !sent_empty);
  mnuClone->SetEnabled(sent_page && !sent_empty);
  // Sending is off in receive mode because both use the port chosen in the settings.
  SendButton->SetEnabled(sent_page && !receiving && !sent_empty);
  mnuSend->SetEnabled(sent_page && !receiving && !sent_empty);
  mnuRebuildIndexes->SetEnabled(!receiving);
  mnuPreferences->SetEnabled(!receiving);
  // Sent faxes can be changed during receive mode. Received ones cannot, because the receiver
  // appends to that table and reopens it when a fax arrives, which would disturb the record being
  // edited or deleted.
  const bool edit = sent_page ? !sent_empty : (!receiving && !rec_empty);
  for (TExplorerButton* b : {EditButton, DeleteButton}) b->SetEnabled(edit);
  for (TMenuItem* i : {mnuEdit, mnuDelete}) i->SetEnabled(edit);
  // Viewing a received fax only reads its record and file, so receive mode does not block it.
  const bool view = sent_page ? !sent_empty : !rec_empty;
  ViewFaxButton->SetEnabled(view);
  mnuViewPrint->SetEnabled(view);
  // Stays enabled on both pages and in both modes, since the same button also stops receiving.
  ReceiveButton->SetEnabled(true);
  mnuReceive->SetEnabled(true);
  ReceiveButton->SetCaption(receiving ? "STOP" : "&Receive");
  ReceiveButton->Hint = receiving ? "Stop receiving faxes" : "Start receiving faxes";
}

// Copies the current sent record into the editor, so it must run before Append moves the table to
// a new record. A clone has its subject marked: "Offer" becomes "[clone]Offer".
void TMainScreen::FillEditor(TFaxEditor& ed, bool clone) {
  LoadRichText(*ed.WPCover, FaxTable->FieldByName("RTFCOVER"));
  LoadRichText(*ed.WPDoc, FaxTable->FieldByName("RTFDOC"));
  ed.Recipient->SetText(FaxTable->FieldByName("RECIPIENT")->AsString());
  ed.Subject->SetText((clone ? "[clone]" : "") + FaxTable->FieldByName("SUBJECT")->AsString());
  ed.FaxNumber->SetText(FaxTable->FieldByName("PHONE")->AsString());
}

// Writes the editor to the current record and posts it. The caller must already have called Append
// or Edit; that choice alone decides between a new fax and a changed one.
void TMainScreen::StoreEditor(TFaxEditor& ed) {
  SaveRichText(*ed.WPCover, FaxTable->FieldByName("RTFCOVER"));
  ProcessMessages();
  SaveRichText(*ed.WPDoc, FaxTable->FieldByName("RTFDOC"));
  FaxTable->FieldByName("RECIPIENT")->SetAsString(ed.Recipient->Text());
  // Subjects are cut to 50 characters. A clone of a 48-character subject is 55 long with its
  // prefix, so if left as it is it loses its last 5.
  FaxTable->FieldByName("SUBJECT")->SetAsString(ed.Subject->Text().substr(0, 50));
  FaxTable->FieldByName("PHONE")->SetAsString(ed.FaxNumber->Text());
  FaxTable->Post();
  ProcessMessages();
}

// Serves both New and Clone, told apart by clone_. The record is appended only after the user
// confirms, so cancelling leaves the table untouched.
void TMainScreen::NewbuttonClick() {
  {
    TFaxEditor ed(this);
    if (clone_) {
      FillEditor(ed, true);
    } else {
      ApplyDefaultFont(*ed.WPCover);
      ApplyDefaultFont(*ed.WPDoc);
    }
    if (OnFaxEditor) OnFaxEditor(ed);
    if (ed.ShowModal() == mrOk) {
      FaxTable->Append();
      StoreEditor(ed);
      TableCloseAndOpen(*FaxTable, *FaxApollo);
    }
  }
  // Cleared after a cancel as well; otherwise the next New would open with a copy of the current
  // fax.
  clone_ = false;
  SetButtons();
}

// Sets the flag for NewbuttonClick to read. The empty check comes first, so the flag is not left
// set when there is nothing to copy.
void TMainScreen::CloneButtonClick() {
  if (SentEmpty()) {
    MessageBeep(0);
    return;
  }
  clone_ = true;
  NewbuttonClick();
}

void TMainScreen::EditButtonClick() {
  if (NoteBook->PageIndex() == 1) {
    EditReceivedFax();
    return;
  }
  EditSentFax();
}

// Changes the current record in place. StoreEditor does not touch the sent mark, date or last
// result, so an edited fax that was already sent still shows as sent. The record count stays the
// same, so SetButtons is not needed.
void TMainScreen::EditSentFax() {
  if (SentEmpty()) {
    MessageBeep(0);
    return;
  }
  TFaxEditor ed(this);
  FillEditor(ed, false);
  if (OnFaxEditor) OnFaxEditor(ed);
  if (ed.ShowModal() == mrOk) {
    FaxTable->Edit();
    StoreEditor(ed);
  }
}

// Loads the current record into the hidden editors, renders the parts that are not empty and joins
// their pages into one file. An empty name tells the caller that nothing was built. The file
// belongs to the caller, who deletes it after use.
std::string TMainScreen::CreateFaxFile() {
  THourGlass hourglass;
  // Keeps further commands off the bar while ProcessMessages lets clicks through. Each way out
  // below enables it again.
  ButtonBar->SetEnabled(false);
  status->SetCaption("Creating fax file");
  ProcessMessages();
  LoadRichText(*WPCover, FaxTable->FieldByName("RTFCOVER"));
  LoadRichText(*WPDoc, FaxTable->FieldByName("RTFDOC"));
  const bool noCover = IsRichTextEmpty(*WPCover), noDoc = IsRichTextEmpty(*WPDoc);
  std::string name;
  if (noCover && noDoc) {
    ButtonBar->SetEnabled(true);
    status->SetCaption("");
    MessageBoxA(Handle(), "Fax has no contents or cover sheet", "", MB_OK);
    return name;
  }
  std::vector<std::string> list;
  status->SetCaption("Creating fax file....");
  ProcessMessages();
  try {
    // The cover is rendered first because the order of the list is the page order of the fax. An
    // empty part adds nothing.
    if (!noCover) RenderRichTextToFax(*WPCover, list, *LarkFaxConverter1);
    if (!noDoc) RenderRichTextToFax(*WPDoc, list, *LarkFaxConverter1);
    // Counted from the separate pages: a cover of 1 page and a document of 2 give 3.
    // SendButtonClick later stores this in the record; a build that fails before this point leaves
    // the earlier count.
    PageCount = static_cast<int>(list.size());
    status->SetCaption("Creating fax file........");
    ProcessMessages();
    name = JoinFaxFiles(list);
  } catch (const std::exception& e) {
    // Pages already built are of no use without the rest.
    for (const std::string& f : list) DeleteFile(f.c_str());
    name.clear();
    InformationBox(e.what());
  }
  ButtonBar->SetEnabled(true);
  status->SetCaption("");
  return name;
}

// Builds the fax file, lets the send form do the call, then deletes the file and records the
// outcome in the same record.
void TMainScreen::SendButtonClick() {
  if (SentEmpty()) {
    MessageBeep(0);
    return;
  }
  std::string result;
  TDateTime finished = 0;
  {
    THourGlass hourglass;
    status->SetCaption("Preparing files for viewing...");
    ProcessMessages();
    std::string file = CreateFaxFile();
    if (file.empty()) {
      InformationBox("Error creating fax file");
      status->SetCaption("");
      return;
    }
    {
      TSendFaxForm form(this);
      form.FaxFile = file;
      form.SetCaption("Send Fax: [" + FaxTable->FieldByName("RECIPIENT")->AsString() + " - " +
                      FaxTable->FieldByName("SUBJECT")->AsString() + "]");
      form.PhoneNumber = FaxTable->FieldByName("PHONE")->AsString();
      form.Fill();
      // From the setting that counts from 0 to the COM number: 0 gives COM1.
      form.LarkComPort1->ComNumber = Settings().ComPort + 1;
      CenterForm(form, form.ClassName, this);
      status->SetCaption("");
      ProcessMessages();
      if (OnSendForm) OnSendForm(form);
      form.ShowModal();
      // The outcome is copied out here because the form is destroyed at the end of this block,
      // while the record is updated after it.
      result = form.ResultText;
      finished = form.FinishedAt;
      ButtonBar->SetEnabled(true);
      form.StoreSettings();
    }
    // Done after the form is gone, so the form no longer has the file in use. It goes whatever the
    // result was; another attempt builds it again from the record.
    DeleteFile(file.c_str());
    FaxTable->Edit();
    // The page count and the result text are stored for failures too. The sent mark and its date
    // change only on success, so a failed resend keeps those of an earlier success.
    FaxTable->FieldByName("PAGES")->SetAsString(std::to_string(PageCount));
    FaxTable->FieldByName("LASTRESULT")->SetAsString(result.substr(0, 100));
    std::string up = result;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compared in capitals, so "Sent" and "ok" both count. The test uses the whole result, not the
    // 100 characters that are stored.
    if (up == "SENT" || up == "OK") {
      // When the fax went, not when the user closed the form after it.
      const TDateTime sent = finished != 0 ? finished : Now();
      FaxTable->FieldByName("SENT")->SetAsBoolean(true);
      FaxTable->FieldByName("DATESENT")->SetAsString(FormatDateTime("yyyymmdd", sent));
      FaxTable->FieldByName("TIMESENT")->SetAsString(FormatDateTime("hh:mm", sent));
    }
    FaxTable->Post();
  }
  status->SetCaption("");
  SetButtons();
}

// Shows the selected fax of either page. A received fax is opened from its stored file; a sent one
// is built for the occasion and removed afterwards.
void TMainScreen::mnuViewPrintClick() {
  const bool sent = NoteBook->PageIndex() == 0;
  if (sent ? SentEmpty() : ReceivedEmpty()) {
    MessageBeep(0);
    return;
  }
  THourGlass hourglass;
  status->SetCaption("Preparing files for viewing...");
  ProcessMessages();
  std::string file;
  if (!sent) {
    file = TPlkReceiver::ReceiveFolder() + "\\" + RecTable->FieldByName("FAXFILE")->AsString();
    DWORD a = GetFileAttributes(file.c_str());
    // The folder test also catches a record with no file name: the path is then the receive folder
    // itself, which exists but is no fax.
    if (a == 0xFFFFFFFFu || (a & FILE_ATTRIBUTE_DIRECTORY)) {
      status->SetCaption("");
      InformationBox("Fax file is missing");
      return;
    }
  } else {
    file = CreateFaxFile();
    if (file.empty()) {
      status->SetCaption("");
      InformationBox("Error creating fax file");
      return;
    }
  }
  status->SetCaption("Loading viewer...");
  ProcessMessages();
  {
    TFaxViewer viewer(this);
    viewer.FileName = file;
    if (sent) {
      viewer.FaxPrinter->FaxHeader.Caption =
          FaxTable->FieldByName("RECIPIENT")->AsString() + " - " + FaxTable->FieldByName("SUBJECT")->AsString();
    } else {
      // The notes are joined on only when there are some, so the header does not end in a dangling
      // dash.
      std::string notes = RecTable->FieldByName("NOTES")->AsString();
      viewer.FaxPrinter->FaxHeader.Caption =
          RecTable->FieldByName("FROM")->AsString() + (notes.empty() ? "" : " - " + notes);
    }
    status->SetCaption("");
    if (OnViewer) OnViewer(viewer);
    viewer.ShowModal();
  }
  ButtonBar->SetEnabled(true);
  // Only the built file is removed, after the viewer has been destroyed. A received fax's file
  // must stay, since its record points to it.
  if (sent) DeleteFile(file.c_str());
  status->SetCaption("");
}

void TMainScreen::mnuCoverClick() {
  // The `::` is needed because the member CoverTable hides the function of the same name. The
  // table is open only while the browser is shown.
  if (!OpenTable(::CoverTable(), *CoverTable, *CoverApollo, false)) return;
  {
    TCoverBrowse browse(this, false);
    CenterForm(browse, browse.ClassName, this);
    browse.ShowModal();
  }
  CoverTable->Close();
}

void TMainScreen::DeleteButtonClick() {
  if (NoteBook->PageIndex() == 0) {
    if (SentEmpty()) {
      MessageBeep(0);
      return;
    }
    if (ConfirmYesNo("Delete the current fax?\r\n(subject: \"" + FaxTable->FieldByName("SUBJECT")->AsString() + "\")",
                     "Delete", true)) {
      FaxTable->Delete();
      FaxTable->Refresh();
    }
  } else {
    if (ReceivedEmpty()) {
      MessageBeep(0);
      return;
    }
    if (ConfirmYesNo("Delete the current fax?\r\n(from: \"" + RecTable->FieldByName("FROM")->AsString() + "\")",
                     "Delete", true)) {
      // The file name is read before the delete, because afterwards the table no longer stands on
      // this record.
      const std::string name = RecTable->FieldByName("FAXFILE")->AsString();
      // The same folder as ReceiveFolder, as Windows file names ignore case.
      const std::string file = ProgramFolder() + "RECEIVE\\" + name;
      RecTable->Delete();
      RecTable->Refresh();
      if (!name.empty()) DeleteFile(file.c_str());
    }
  }
  // Deleting the last record empties the list, so the commands and the grid have to be disabled.
  SetButtons();
}

void TMainScreen::EditReceivedFax() {
  if (ReceivedEmpty()) {
    MessageBeep(0);
    return;
  }
  const int recno = RecTable->RecNo();
  TEditReceiveNotes notes(this);
  CenterForm(notes, notes.ClassName, this);
  notes.Notes->SetText(RecTable->FieldByName("NOTES")->AsString());
  notes.Descript->SetCaption("From: " + RecTable->FieldByName("FROM")->AsString());
  if (notes.ShowModal() == mrOk) {
    // Goes back to the record the dialog was opened for, so the notes land on that fax even if the
    // table has moved meanwhile. A record number of 0 or less is not used.
    if (recno > 0) RecApollo->sx_Go(recno);
    RecTable->Edit();
    RecTable->FieldByName("NOTES")->SetAsString(notes.Notes->Text());
    RecTable->Post();
  }
}

// Switches receive mode on or off by its present state. A failed start is reported only when the
// receiver gave a reason.
void TMainScreen::ReceiveButtonClick() {
  THourGlass wait;
  if (Receiver->ReceiveMode()) {
    Receiver->Stop();
  } else {
    std::string message;
    if (!Receiver->Start(message) && !message.empty()) InformationBox(message);
  }
  SetButtons();
}

void TMainScreen::mnuPhoneBookClick() {
  TPhoneBook book(this);
  // Opens the phone book form's own table, not the PhoneTable of this window.
  if (!OpenTable(::PhoneTable(), *book.PhoneTable, *book.PhoneApollo, false)) return;
  CenterForm(book, book.ClassName, this);
  book.ShowModal();
}

void TMainScreen::mnuRebuildIndexesClick() {
  // The grids are cut off from the tables while the rebuild runs. The second loop must name the
  // same tables, so that each disable is matched by an enable.
  for (TApolloTable* t : {CoverTable, FaxTable, RecTable}) t->DisableControls();
  {
    TRebuildInd rebuild(this);
    CenterForm(rebuild, rebuild.ClassName, this);
    rebuild.ShowModal();
  }
  for (TApolloTable* t : {CoverTable, FaxTable, RecTable}) t->EnableControls();
  SetButtons();
}

void TMainScreen::mnuPreferencesClick() {
  TPreferences prefs(this);
  // Passed on before it is cleared, so only the first opening of the dialog is told that this is a
  // first run.
  prefs.FirstRun = first_run_;
  first_run_ = false;
  prefs.Fill();
  CenterForm(prefs, prefs.ClassName, this);
  prefs.ShowModal();
}

void TMainScreen::About1Click() {
  TSplashform about(this);
  CenterForm(about, about.ClassName, this);
  about.ShowModal();
}

void TMainScreen::HWDSoftwareProducts1Click() {
  const std::string keep = Application().HelpFile;
  // The help call works on the application's current help file, so it is swapped for this call and
  // put back; otherwise Contents would open the wrong help.
  Application().HelpFile = ProgramFolder() + "HWDSOFT.HLP";
  Application().HelpCommand(HELP_CONTENTS, 0);
  Application().HelpFile = keep;
}

void TMainScreen::TabSet1Click() {
  NoteBook->SetPageIndex(TabSet1->TabIndex());
  SetButtons();
}

// Asks only while a fax is coming in, not when merely waiting for one. A refusal returns with the
// tables still open, so the program can carry on.
void TMainScreen::FormCloseQuery(bool& can_close) {
  if (Receiver->ReceivingAFax() && !ConfirmYesNo("You are receiving a fax. Exit the program?", "Exit")) {
    can_close = false;
    return;
  }
  ProcessMessages();
  FaxTable->Close();
  RecTable->Close();
  ProcessMessages();
}

void TMainScreen::FormClose(TCloseAction& action) {
  // ReceiveButtonClick is a toggle, so without this test closing would start receive mode instead
  // of ending it.
  if (Receiver->ReceiveMode()) ReceiveButtonClick();
  action = caFree;
  SetButtons();
  // Saved under the same class name that Activated uses to restore the placement.
  SaveFormPlacement(*this, ClassName);
}

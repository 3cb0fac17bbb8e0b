// The rich-text windows of Paperlark.
#include "plk_editors.h"

#include "plk_faxfile.h"
#include "plk_mainscreen.h"
#include "plk_settings.h"
#include "plk_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace richtext;

// Edits faxes and cover sheet templates as rich text and keeps the templates in a table.
// TCoverBrowse shows that table and opens a TCoverEditor for a new, cloned or changed record;
// TFaxEditor opens the same browser to fetch a template and merges its fields with the recipient
// data. The field tags below tie the two editors together: one inserts them, the other looks them
// up. MakePane gives both their toolbar and connects the paragraph and spelling dialogs. In both
// editors Accept and Cancel just set ModalResult, and storing the text is left to the caller of
// ShowModal.
const TCoverFieldKind kCoverFields[5] = {{"Recipient", 1, "[RECIPIENT]"},
                                         {"Fax Number", 2, "[FAX#]"},
                                         {"Subject", 3, "[SUBJECT]"},
                                         {"Date", 4, "[DATE]"},
                                         {"Time", 5, "[TIME]"}};

void LoadRichText(TRichText& editor, ::TField* memo) {
  // Cleared before the memo is looked at, so a null field or an empty memo gives an empty document
  // and not the text of the one before.
  editor.Clear();
  std::string rtf = memo ? memo->AsString() : "";
  if (rtf.empty()) return;
  editor.LoadRtf(rtf);
}

// The field's table must be in Append or Edit state when this runs; the callers below follow it
// with Post. A null field is passed over.
void SaveRichText(TRichText& editor, ::TField* memo) {
  if (memo) memo->SetAsString(editor.SaveRtf());
}

namespace {

const char kWrapOn[] = "Toggle word wrap on", kWrapOff[] = "Toggle word wrap off";

// The editor pane: toolbar on top, editor filling the rest; the own buttons
// page break, paragraph and word wrap with their actions.
TEditorPane MakePane(TPlkForm& form, TWinControl* parent, bool cover) {
  TEditorPane p;
  p.Panel = form.Add<TPanel>(parent, 0, 0, 600, 400);
  p.Panel->SetAlign(alClient);
  p.Panel->BevelOuter = bvNone;
  p.Editor = new TRichText(&form);
  p.Editor->SetParent(p.Panel);
  p.Tool = form.Add<TRichToolBar>(p.Panel, p.Editor);
  p.Tool->SetAlign(alTop);
  p.Editor->SetAlign(alClient);
  p.PageBreak = p.Tool->AddButton("Break", "Insert Page Break");
  p.Paragraph = p.Tool->AddButton("Para", "Paragraph properties");
  p.WordWrap = p.Tool->AddButton("Wrap", kWrapOn);
  // The handlers outlive this function while p is a local that is returned by value, so they copy
  // the two pointers and do not refer to p.
  TRichText* ed = p.Editor;
  TExplorerButton* wrap = p.WordWrap;
  p.PageBreak->OnClick = [ed](TComponent*) {
    if (!ConfirmYesNo("Add a page break here?", "Page Break", true)) return;
    ed->InsertPageBreak();
  };
  p.Paragraph->OnClick = [&form, ed](TComponent*) {
    TParagraphPropDlg dlg(&form, ed);
    dlg.ShowModal();
  };
  p.WordWrap->OnClick = [ed, wrap](TComponent*) {
    ed->SetWordWrap(!ed->WordWrap());
    wrap->Hint = ed->WordWrap() ? kWrapOff : kWrapOn;
    wrap->SetDown(ed->WordWrap());
  };
  wrap->SetDown(ed->WordWrap());
  ed->OnStartSpellCheck = [&form](TRichText& e) {
    TSpellCheckDialog dlg(&form, &e);
    dlg.ShowModal();
  };
  ed->SetPage(12240, 15840, 720, 720, 720, 720);
  (void)cover;
  return p;
}

// items must have room for three entries. The percentage is stored in Tag as well as in the
// handler, so that OnPopup in the windows can tick the entry equal to the editor's zoom.
TPopupMenu* MakeZoomMenu(TComponent* owner, TMenuItem** items, const std::function<void(int)>& set) {
  auto* menu = new TPopupMenu(owner);
  const int values[3] = {70, 80, 100};
  for (int i = 0; i < 3; ++i) {
    int v = values[i];
    items[i] = menu->Items()->Add(std::to_string(v) + "%", [set, v](TComponent*) { set(v); });
    items[i]->Tag = v;
  }
  return menu;
}

}  // namespace

// ---- spell check ------------------------------------------------------------

TSpellCheckDialog::TSpellCheckDialog(TComponent* owner, TRichText* editor)
    : TPlkForm(owner, "TSpellCheckDialog", "Spell Check", 420, 260, true), editor_(editor) {
  BorderStyle = bsDialog;
  Label(this, "Possible spelling error", 8, 8, 180);
  Word = Add<TEdit>(this, 8, 26, 180, 21);
  Word->Hint = "The spell checker does not have this word in its dictionary";
  Label(this, "Replace with", 8, 54, 180);
  ReplaceAs = Add<TEdit>(this, 8, 72, 180, 21);
  ReplaceAs->Hint = "The spelling error will be replaced with this word if you click Replace";
  Label(this, "Possible replacements", 8, 100, 180);
  WordList = Add<TListBox>(this, 8, 118, 180, 100);
  WordList->Hint = "Click one of these suggested replacements to move it into the Replace With box";
  // No modal result here or on Skip and Add: those buttons work on a word and leave the dialog
  // open.
  Replace = BitBtn(this, "Replace ", mrNone, 210, 26);
  Replace->Default = true;
  Replace->Hint = "Replace the word";
  Cancelbutton = BitBtn(this, "Cancel", mrCancel, 210, 60);
  Cancelbutton->Hint = "Cancel the spell check";
  GetNextWordButton = BitBtn(this, "&Skip Word", mrNone, 210, 94);
  GetNextWordButton->Hint = "Skip the word";
  Addbutton = BitBtn(this, "&Add Word", mrNone, 210, 128);
  Addbutton->Hint = "Add the word to the user dictionary";
  auto pick = [this](TComponent*) {
    int i = WordList->ItemIndex();
    if (i >= 0) ReplaceAs->SetText(WordList->Items()[static_cast<size_t>(i)]);
  };
  WordList->OnClick = pick;
  WordList->OnDblClick = pick;
  Replace->OnClick = [this](TComponent*) { ReplaceClick(); };
  GetNextWordButton->OnClick = [this](TComponent*) { NextError(); };
  Addbutton->OnClick = [this](TComponent*) { AddClick(); };
  // The speller reads host files: the program folder's names are mapped.
  DictionaryOpen = AcropSpell1.OpenMain(kovplat::to_host_path(ProgramFolder() + "plk.dct"));
  if (DictionaryOpen) UserHandle = AcropSpell1.OpenUser(kovplat::to_host_path(ProgramFolder() + "plku.dct"));
  Addbutton->SetEnabled(UserHandle != -1);
}

TSpellCheckDialog::~TSpellCheckDialog() {
  if (editor_) editor_->SetCaretPos(editor_->SelEnd());
  AcropSpell1.Close();
}

// Starts the check at the first activation alone; a later one, such as after a message box, must
// not send the search back to the top of the document.
void TSpellCheckDialog::Activated(bool first) {
  if (!first) return;
  if (!DictionaryOpen) {
    // Without a dictionary there is nothing to check against.
    Hide();
    InformationBox("Spell checking is off: no dictionary was found (plk.dct names none that is installed).");
    // Posted, not called: the window closes from its message loop after this activation has
    // finished.
    PostMessage(Handle(), UM_CLOSEAPP, 0, 0);
    return;
  }
  walk_ = 0;
  NextError();
}

// Looks for the next unknown word from walk_ on. walk_ is moved to the word's end before the
// check, so a known word is not found again, and Skip Word is just another call. A word at 10 to
// 15 leaves walk_ at 15. markStart_ and markEnd_ keep its range for ReplaceClick.
void TSpellCheckDialog::NextError() {
  int s = 0, e = 0;
  std::string w;
  while (NextWord(editor_->Document(), walk_, s, e, w)) {
    walk_ = e;
    if (AcropSpell1.Check(w)) continue;
    markStart_ = s;
    markEnd_ = e;
    std::vector<std::string> sug = AcropSpell1.Suggest(w);
    WordList->SetItems(sug);
    editor_->SetSelection(s, e);
    Word->SetText(w);
    // With no suggestion the word itself is offered, so Replace then leaves the text unchanged
    // unless the user types something else.
    ReplaceAs->SetText(sug.empty() ? w : sug[0]);
    return;
  }
  // The document is finished. The same posted message as in Activated ends the dialog, since this
  // may run inside Activated or a button's handler.
  Hide();
  InformationBox("Spell check complete");
  PostMessage(Handle(), UM_CLOSEAPP, 0, 0);
}

void TSpellCheckDialog::ReplaceClick() {
  if (markEnd_ > markStart_) {
    // The search resumes from the position ReplaceText returns, not from markEnd_, which belongs
    // to the text before the change. Replacing the 6 letters at 10 to 16 with 7 moves what follows
    // from 16 to 17.
    walk_ = ReplaceText(editor_->Document(), markStart_, markEnd_, ReplaceAs->Text());
    editor_->Reformat();
    editor_->SetCaretPos(walk_);
  }
  NextError();
  editor_->Repaint();
}

void TSpellCheckDialog::AddClick() {
  if (!Word->Text().empty()) AcropSpell1.Add(Word->Text());
  NextError();
}

LRESULT TSpellCheckDialog::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UM_CLOSEAPP) {
    ModalResult = mrCancel;
    Close();
    return 0;
  }
  return TPlkForm::WndProc(msg, wp, lp);
}

// ---- paragraph properties ---------------------------------------------------

int PointsToTwips(double v) { return static_cast<int>(std::nearbyint(v * 1440.0 / 72.0)); }
int InchesToTwips(double v) { return static_cast<int>(std::nearbyint(v * 1440.0)); }
// 2.54 cm give 1439.9997, which rounds to the same 1440 twips as one inch.
int CentimetresToTwips(double v) { return static_cast<int>(std::nearbyint(v * 566.929)); }

TParagraphPropDlg::TParagraphPropDlg(TComponent* owner, TRichText* editor)
    : TPlkForm(owner, "TParagraphPropDlg", "Paragraph Properties", 400, 250, false), editor_(editor) {
  BorderStyle = bsDialog;
  const char* captions[6] = {"First Indent", "Left Indent", "Right Indent", "Space before (pts)", "Space after (pts)",
                             "Line Height (pts)"};
  for (int i = 0; i < 6; ++i) {
    int col = i / 3, row = i % 3;
    Label(this, captions[i], 8 + col * 190, 12 + row * 44, 120);
    edits_[i] = Add<TEdit>(this, 8 + col * 190, 30 + row * 44, 80, 21);
    edits_[i]->OnChange = [this, i](TComponent*) { Edited(i); };
  }
  FirstIndent = edits_[0], LeftIndent = edits_[1], RightIndent = edits_[2];
  SpaceBeforePts = edits_[3], SpaceAfterPts = edits_[4], LineHeightPts = edits_[5];
  SpaceBeforePts->Hint = "Specify spacing before paragraph in points (1 point=1/72 inch)";
  SpaceAfterPts->Hint = "Specify spacing after paragraph in points (1 point=1/72 inch)";
  LineHeightPts->Hint = "Specify spacing between lines of paragraph in points (1 point=1/72 inch)";
  Label(this, "Units", 8, 148, 60);
  ComboBox1 = Add<TComboBox>(this, 8, 166, 90, 80);
  ComboBox1->SetItems({"Inch", "Cm"});
  ComboBox1->Hint = "Change unit of measurement to inches or centimeters";
  FirstIndentCombo = Add<TComboBox>(this, 100, 30, 80, 80);
  FirstIndentCombo->SetItems({"Same as Left Indent", "Indented by"});
  FirstIndentCombo->Hint = "Specify special handling for first line indent";
  OKButton = BitBtn(this, "OK", mrNone, 200, 166);
  OKButton->Default = true;
  CancelButton = BitBtn(this, "Cancel", mrCancel, 290, 166);
  CancelButton->Cancel = true;
  OKButton->OnClick = [this](TComponent*) { OKButtonClick(); };
  ComboBox1->OnChange = [this](TComponent*) { ShowValues(); };
  FirstIndentCombo->OnChange = [this](TComponent*) {
    // The first line then has the left indent's value and cannot be edited on its own; Edited
    // keeps it in step when the left indent changes.
    if (FirstIndentCombo->ItemIndex() == 0) FirstIndent->SetText(LeftIndent->Text());
    FirstIndent->SetEnabled(FirstIndentCombo->ItemIndex() == 1);
  };
  TParaAttr a = editor_->CurrentParaAttr();
  // FirstIndent is relative to the left indent, while the dialog shows the sum. With a left indent
  // of 720 and a first indent of -360 the edit stands at 360 twips, and OKButtonClick subtracts
  // 720 again.
  Values[0] = a.LeftIndent + a.FirstIndent;
  Values[1] = a.LeftIndent;
  Values[2] = a.RightIndent;
  Values[3] = a.SpaceBefore;
  Values[4] = a.SpaceAfter;
  Values[5] = a.LineHeight;
  ComboBox1->SetItemIndex(0);
  FirstIndentCombo->SetItemIndex(Values[0] != Values[1] ? 1 : 0);
  FirstIndent->SetEnabled(Values[0] != Values[1]);
  ShowValues();
}

void TParagraphPropDlg::Activated(bool) {}

// Writes Values, which is in twips, into the edits in the chosen unit. A change of unit converts
// from Values and not from the shown text, so no rounding builds up: 1000 twips show as 0.69 inch
// or 1.76 cm and remain 1000.
void TParagraphPropDlg::ShowValues() {
  // While set, Edited ignores the change events of the SetText calls, which would otherwise turn
  // the rounded text back into Values.
  filling_ = true;
  bool cm = ComboBox1->ItemIndex() == 1;
  char buf[32];
  for (int i = 0; i < 6; ++i) {
    if (i >= 3) {
      std::snprintf(buf, sizeof buf, "%ld", std::lround(Values[i] / 1440.0 * 72.0));
    } else {
      std::snprintf(buf, sizeof buf, "%.2f", cm ? Values[i] / 566.929 : Values[i] / 1440.0);
    }
    edits_[i]->SetText(buf);
  }
  const char* unit = cm ? "centimeters" : "inches";
  LeftIndent->Hint = std::string("Specify left indent for the paragraph in ") + unit;
  RightIndent->Hint = std::string("Specify right indent for the paragraph in ") + unit;
  FirstIndent->Hint = std::string("Specify first line indent for the paragraph in ") + unit;
  filling_ = false;
}

void TParagraphPropDlg::Edited(int which) {
  if (filling_) return;
  std::string text = edits_[which]->Text();
  double v = 0;
  // An empty edit counts as 0, so the user can clear it and type anew without a message.
  if (!text.empty()) {
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // The whole text must be a number, so 1.5x is refused, as are inf and nan. The bound keeps the
    // conversion within int: 1e6 inches make 1,440,000,000 twips, below 2,147,483,647. A refused
    // text leaves Values as it was.
    if (end == text.c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 1e6) {
      InformationBox("'" + text + "' is not a valid number");
      return;
    }
  }
  bool cm = ComboBox1->ItemIndex() == 1;
  // The last three edits are in points in either unit: 6 points give 120 twips, while 0.5 inch in
  // one of the others gives 720.
  Values[which] = which >= 3 ? PointsToTwips(v) : cm ? CentimetresToTwips(v) : InchesToTwips(v);
  if (which == 1 && FirstIndentCombo->ItemIndex() == 0) FirstIndent->SetText(text);
}

// Starts from the paragraph's present attributes and overwrites the six shown here, so others are
// kept. Up to this point the dialog has not touched the text, which is why Cancel needs no undo.
void TParagraphPropDlg::OKButtonClick() {
  TParaAttr a = editor_->CurrentParaAttr();
  a.SpaceBefore = Values[3];
  a.LineHeight = Values[5];
  a.SpaceAfter = Values[4];
  a.LeftIndent = Values[1];
  a.FirstIndent = Values[0] - Values[1];
  a.RightIndent = Values[2];
  editor_->SetCurrentParaAttr(a);
  ModalResult = mrOk;
}

// ---- the fax editor -----------------------------------------------------------

TFaxEditor::TFaxEditor(TMainScreen* main) : TPlkForm(main, "TFaxEditor", "Fax Editor", 760, 560, true), main_(main) {
  auto* bar = Add<TPanel>(this, 0, 0, 760, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  Helpbutton = Button(bar, "&Help", "", 2, 4);
  OKButton = Button(bar, "&Accept", "Ok - save changes to this fax", 68, 4);
  CancelButton = Button(bar, "Cance&l", "Cancel - do not save changes to this fax", 134, 4);
  CoverButton = Button(bar, "&Cover Sheet", "Edit the optional fax cover sheet", 210, 4, 84);
  DocumentButton = Button(bar, "&Fax Document", "Edit the fax document", 296, 4, 90);
  RecipientButton = Button(bar, "&Recipient Info", "Edit the recipient information", 388, 4, 96);
  Zoombutton = Button(bar, "100%", "Set the view percentage for the current editor", 500, 4);
  Zoombutton->SetVisible(false);
  Notebook = Add<TNotebook>(this, std::vector<std::string>{"Cover Sheet", "Fax Document", "Recipient"});
  Notebook->SetAlign(alClient);
  Cover = MakePane(*this, Notebook->Page(0), true);
  Doc = MakePane(*this, Notebook->Page(1), false);
  WPCover = Cover.Editor;
  WPDoc = Doc.Editor;
  LoadCoverButton = Cover.Tool->AddButton("Load", "Load Cover Sheet from Template");
  TPanel* rp = Notebook->Page(2);
  Label(rp, "Recipient", 20, 24, 90);
  Recipient = Add<TEnterEdit>(rp, 120, 20, 260, 21);
  Recipient->SetMaxLength(35);
  Recipient->Hint = "Enter recipient name here";
  Label(rp, "Fax Number", 20, 56, 90);
  FaxNumber = Add<TEnterEdit>(rp, 120, 52, 200, 21);
  FaxNumber->SetMaxLength(25);
  FaxNumber->Hint = "Enter recipient fax number here";
  Label(rp, "Subject", 20, 88, 90);
  Subject = Add<TEnterEdit>(rp, 120, 84, 360, 21);
  Subject->SetMaxLength(50);
  Subject->Hint = "Enter subject (topic) of fax here";
  AddressButton = Button(rp, "&Phonebook", "Click here to access the Phone Book", 400, 14, 80);
  AddressButton->Color = RGB(192, 192, 192);
  AddressButton->FontColor = RGB(0, 0, 0);
  TMenuItem* items[3];
  ZoomMenu = MakeZoomMenu(this, items, [this](int v) { SetZoom(v); });
  Zoom70 = items[0], Zoom80 = items[1], Zoom100 = items[2];
  ZoomMenu->OnPopup = [this](TComponent*) {
    for (TMenuItem* i : {Zoom70, Zoom80, Zoom100}) i->SetChecked(i->Tag == Front()->Zoom());
  };
  Zoombutton->DropDownMenu = ZoomMenu;
  OKButton->OnClick = [this](TComponent*) { ModalResult = mrOk; };
  CancelButton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1015); };
  CoverButton->OnClick = [this](TComponent*) { ShowPage(0); };
  DocumentButton->OnClick = [this](TComponent*) { ShowPage(1); };
  RecipientButton->OnClick = [this](TComponent*) { ShowPage(2); };
  LoadCoverButton->OnClick = [this](TComponent*) { LoadCoverButtonClick(); };
  AddressButton->OnClick = [this](TComponent*) { AddressButtonClick(); };
  WPCover->OnGetTextToInsert = [this](TRichText&, const TTextField& f, std::string& text) {
    std::string v;
    // The tags are those of kCoverFields. An unknown tag returns with text untouched, so it does
    // not become an empty string.
    switch (f.Tag) {
      case 1: v = Recipient->Text(); break;
      case 2: v = FaxNumber->Text(); break;
      case 3: v = Subject->Text(); break;
      case 4: v = ShortDateText(Now()); break;
      case 5: v = LongTimeText(Now()); break;
      default: return;
    }
    // At most 100 characters and the closing zero are written, so TextBuffer needs at least 101
    // bytes.
    size_t n = std::min<size_t>(v.size(), 100);
    std::memcpy(TextBuffer, v.data(), n);
    TextBuffer[n] = 0;
    text = TextBuffer;
  };
  RestoreFormPlacement(*this, ClassName, false, main);
  ShowPage(2);
}

// Decides by the button that is down, so it also gives the cover editor while the recipient page
// shows.
TRichText* TFaxEditor::Front() { return DocumentButton->Down() ? WPDoc : WPCover; }

void TFaxEditor::ShowPage(int page) {
  Notebook->SetPageIndex(page);
  // The buttons are set before Front is asked below, which reads DocumentButton: done later, the
  // zoom caption would come from the editor shown before.
  CoverButton->SetDown(page == 0);
  DocumentButton->SetDown(page == 1);
  RecipientButton->SetDown(page == 2);
  if (page == 2) {
    Zoombutton->SetVisible(false);
    return;
  }
  Zoombutton->SetCaption(std::to_string(Front()->Zoom()) + "%");
  Zoombutton->SetVisible(true);
}

void TFaxEditor::SetZoom(int percent) {
  Front()->SetZoom(percent);
  Zoombutton->SetCaption(std::to_string(percent) + "%");
}

void TFaxEditor::Activated(bool) {
  ShowPage(2);
  for (TRichText* e : {WPCover, WPDoc}) e->ScrollToTopLeft();
}

void TFaxEditor::LoadCoverButtonClick() {
  if (!OpenTable(::CoverTable(), *main_->CoverTable, *main_->CoverApollo, false)) return;
  {
    // The browser lives in its own block so that it is gone before the table under its grid is
    // closed. The record it leaves current is the chosen one, so the memo is read while the table
    // is still open.
    TCoverBrowse browse(main_, true);
    CenterForm(browse, browse.ClassName, main_);
    if (browse.ShowModal() == mrOk) {
      LoadRichText(*WPCover, main_->CoverTable->FieldByName("COVER"));
      WPCover->Reformat();
      // The template's fields get their text here, through OnGetTextToInsert, from the recipient
      // page as it is at this moment.
      WPCover->MergeFields();
    }
  }
  main_->CoverTable->Close();
}

void TFaxEditor::AddressButtonClick() {
  TPhoneBook book(this);
  if (!OpenTable(::PhoneTable(), *book.PhoneTable, *book.PhoneApollo, false)) return;
  // The phone book serves here as a chooser: Close gives way to OK and Cancel, and the picked name
  // and number are copied before book goes out of scope.
  book.Closebutton->SetVisible(false);
  book.OKButton->SetVisible(true);
  book.Cancelbutton->SetVisible(true);
  if (book.ShowModal() == mrOk) {
    Recipient->SetText(book.ChosenName);
    FaxNumber->SetText(book.ChosenPhone);
  }
}

// ---- cover sheets ---------------------------------------------------------------

TCoverEditor::TCoverEditor() : TPlkForm(nullptr, "TCoverEditor", "Cover Sheet Template Editor", 760, 560, true) {
  auto* bar = Add<TPanel>(this, 0, 0, 760, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  HelpButton = Button(bar, "&Help", "Get Windows help for Cover Sheet Template Editor", 2, 4);
  OKbutton = Button(bar, "&Accept", "Ok - save changes to this template", 68, 4);
  CancelButton = Button(bar, "Cance&l", "Cancel - do not save changes to this template", 134, 4);
  TPZLabel* desc = Label(bar, "Description", 206, 14, 70);
  desc->Font.Color = RGB(255, 255, 255);
  CoverDescription = Add<TEdit>(bar, 280, 10, 220, 21);
  CoverDescription->SetMaxLength(35);
  CoverDescription->Hint = "Enter a description for this cover sheet template here";
  ExplorerButton1 = Button(bar, "&Insert", "Insert a field from the recipient data, or the current date and time", 510, 4);
  Zoombutton = Button(bar, "100%", "Set the view percentage for the current editor", 576, 4);
  auto* body = Add<TPanel>(this, 0, 44, 760, 480);
  body->SetAlign(alClient);
  body->BevelOuter = bvNone;
  Pane = MakePane(*this, body, true);
  WPCover = Pane.Editor;
  PopupMenu1 = new TPopupMenu(this);
  for (const TCoverFieldKind& k : kCoverFields) {
    std::string caption = k.caption;
    PopupMenu1->Items()->Add(caption, [this, caption](TComponent*) { MenuItemClick(caption); });
  }
  ExplorerButton1->DropDownMenu = PopupMenu1;
  TMenuItem* items[3];
  ZoomMenu = MakeZoomMenu(this, items, [this](int v) { SetZoom(v); });
  // Copies the three pointers, because the array is local to the constructor and the menu opens
  // later.
  ZoomMenu->OnPopup = [this, items0 = items[0], items1 = items[1], items2 = items[2]](TComponent*) {
    for (TMenuItem* i : {items0, items1, items2}) i->SetChecked(i->Tag == WPCover->Zoom());
  };
  Zoombutton->DropDownMenu = ZoomMenu;
  OKbutton->OnClick = [this](TComponent*) { ModalResult = mrOk; };
  CancelButton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  HelpButton->OnClick = [](TComponent*) { Application().HelpContext(1018); };
  OnClose = [this](TComponent*, TCloseAction&) { SaveFormPlacement(*this, ClassName); };
  RestoreFormPlacement(*this, ClassName);
}

void TCoverEditor::Activated(bool) { WPCover->ScrollToTopLeft(); }

void TCoverEditor::MenuItemClick(const std::string& caption) {
  std::string up = caption;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TCoverFieldKind& k : kCoverFields) {
    std::string name = k.caption;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The tag decides what is filled in later, and the bracketed text goes in with it: Fax Number
    // inserts tag 2 with [FAX#], and TFaxEditor answers tag 2 with its fax number edit.
    if (name == up) WPCover->InsertField(TTextField{'*', k.tag}, k.text);
  }
}

void TCoverEditor::SetZoom(int percent) {
  WPCover->SetZoom(percent);
  Zoombutton->SetCaption(std::to_string(percent) + "%");
}

// Works in two modes on the cover table, which is expected to be open. With choosing, Accept
// returns mrOk and leaves the record selected for the caller; without it, Close ends the window
// with mrCancel, as there is nothing to hand back.
TCoverBrowse::TCoverBrowse(TMainScreen* main, bool choosing)
    : TPlkForm(main, "TCoverBrowse", "Cover Sheet Template Browser", 520, 360, true), main_(main) {
  BorderStyle = bsDialog;
  BorderIcons = 0;
  auto* bar = Add<TPanel>(this, 0, 0, 520, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  CancelButton = Button(bar, "Cance&l", "Cancel - do not use any of these templates", 2, 4);
  CloseButton = Button(bar, "C&lose", "Close the Cover Sheet Template Browser", 68, 4);
  NewButton = Button(bar, "&New", "Create a new fax cover template", 134, 4);
  ModifyButton = Button(bar, "&Edit", "Edit the currently selected fax cover template", 200, 4);
  CloneButton = Button(bar, "&Clone", "Clone the currently selected fax cover template", 266, 4);
  DeleteButton = Button(bar, "&Delete", "Delete  the currently selected fax cover template", 332, 4);
  Acceptbutton = Button(bar, "&Accept", "Use this cover sheet template", 398, 4);
  HelpButton = Button(bar, "&Help", "Get Windows help for Cover Sheet Template Browser", 464, 4);
  CancelButton->SetVisible(choosing);
  Acceptbutton->SetVisible(choosing);
  CloseButton->SetVisible(!choosing);
  CoverGrid = Add<TDBGrid>(this);
  CoverGrid->SetAlign(alClient);
  CoverGrid->SetDataSource(main_->CoverDataSource);
  CancelButton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  CloseButton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Acceptbutton->OnClick = [this](TComponent*) {
    if (Empty()) {
      MessageBeep(0);
      return;
    }
    ModalResult = mrOk;
  };
  NewButton->OnClick = [this](TComponent*) { NewButtonClick(); };
  ModifyButton->OnClick = [this](TComponent*) { ModifyButtonClick(); };
  CloneButton->OnClick = [this](TComponent*) { CloneButtonClick(); };
  DeleteButton->OnClick = [this](TComponent*) { DeleteButtonClick(); };
  HelpButton->OnClick = [](TComponent*) { Application().HelpContext(1017); };
}

// Active is tested first, so a closed table is not asked for its record count.
bool TCoverBrowse::Empty() { return !main_->CoverTable->Active() || main_->CoverApollo->sx_QueryRecCount() == 0; }

// Serves New and Clone. The source record is read before Append, which moves the table to a new
// record, and Append waits for Accept, so a cancelled window leaves the table as it was.
void TCoverBrowse::NewButtonClick() {
  {
    TCoverEditor ed;
    if (Clone) {
      ed.CoverDescription->SetText("[clone]" + main_->CoverTable->FieldByName("DESCRIPT")->AsString());
      LoadRichText(*ed.WPCover, main_->CoverTable->FieldByName("COVER"));
    } else {
      ed.CoverDescription->SetText("{description}");
      ApplyDefaultFont(*ed.WPCover);
    }
    if (ed.ShowModal() == mrOk) {
      TApolloTable& t = *main_->CoverTable;
      t.Append();
      // Cut again because [clone] adds 7 characters to a description: one of 30 becomes 37 and
      // loses its last 2.
      t.FieldByName("DESCRIPT")->SetAsString(ed.CoverDescription->Text().substr(0, 35));
      SaveRichText(*ed.WPCover, t.FieldByName("COVER"));
      t.Post();
    }
  }
  // Reset after Accept and Cancel alike, or the next New would start as a clone.
  Clone = false;
}

void TCoverBrowse::CloneButtonClick() {
  if (Empty()) {
    MessageBeep(0);
    return;
  }
  Clone = true;
  NewButtonClick();
}

void TCoverBrowse::ModifyButtonClick() {
  if (Empty()) {
    MessageBeep(0);
    return;
  }
  TCoverEditor ed;
  TApolloTable& t = *main_->CoverTable;
  ed.CoverDescription->SetText(t.FieldByName("DESCRIPT")->AsString());
  LoadRichText(*ed.WPCover, t.FieldByName("COVER"));
  if (ed.ShowModal() == mrOk) {
    // Edit starts after Accept, so the record is not held in edit state while the window is open.
    t.Edit();
    t.FieldByName("DESCRIPT")->SetAsString(ed.CoverDescription->Text().substr(0, 35));
    SaveRichText(*ed.WPCover, t.FieldByName("COVER"));
    t.Post();
  }
}

// With a record present, Refresh follows either answer. No is the default button, so a stray Enter
// deletes nothing.
void TCoverBrowse::DeleteButtonClick() {
  if (Empty()) {
    MessageBeep(0);
    return;
  }
  TApolloTable& t = *main_->CoverTable;
  if (ConfirmYesNo("Delete the current cover template?:\r" + t.FieldByName("DESCRIPT")->AsString(), "Delete", true))
    t.Delete();
  t.Refresh();
}

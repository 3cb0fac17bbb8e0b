// The rich-text windows: the fax editor (cover sheet, document, recipient),
// the cover-sheet template browser and editor, and the spell-check and
// paragraph-properties dialogs they open.
#pragma once

#include "menus.h"
#include "plk_forms.h"
#include "richtool.h"
#include "spell.h"

class TMainScreen;

// A memo field's RTF into an editor (empty when the memo is), and back.
void LoadRichText(richtext::TRichText& editor, TField* memo);
void SaveRichText(richtext::TRichText& editor, TField* memo);

// An editor with its toolbar on a panel, the page set to Letter with
// half-inch margins.
struct TEditorPane {
  TPanel* Panel = nullptr;
  richtext::TRichText* Editor = nullptr;
  richtext::TRichToolBar* Tool = nullptr;
  TExplorerButton *PageBreak = nullptr, *Paragraph = nullptr, *WordWrap = nullptr;
};

class TSpellCheckDialog : public TPlkForm {
 public:
  TSpellCheckDialog(TComponent* owner, richtext::TRichText* editor);
  ~TSpellCheckDialog() override;
  TEdit *Word, *ReplaceAs;
  TListBox* WordList;
  TBitBtn *Replace, *Cancelbutton, *GetNextWordButton, *Addbutton;
  spell::TSpeller AcropSpell1;
  int UserHandle = -1;
  bool DictionaryOpen = false;
  void NextError();
  void ReplaceClick();
  void AddClick();

 protected:
  void Activated(bool first) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  richtext::TRichText* editor_;
  int walk_ = 0, markStart_ = 0, markEnd_ = 0;
};

class TParagraphPropDlg : public TPlkForm {
 public:
  TParagraphPropDlg(TComponent* owner, richtext::TRichText* editor);
  TEdit *FirstIndent, *LeftIndent, *RightIndent, *SpaceBeforePts, *SpaceAfterPts, *LineHeightPts;
  TComboBox *ComboBox1, *FirstIndentCombo;
  TBitBtn *OKButton, *CancelButton;
  // First-line indent (from the page's text edge, as shown), left, right,
  // space before, space after, line height, in twips.
  int Values[6] = {};
  void ShowValues();
  void OKButtonClick();

 protected:
  void Activated(bool first) override;

 private:
  void Edited(int which);
  richtext::TRichText* editor_;
  TEdit* edits_[6] = {};
  bool filling_ = false;
};

// Twips of a value typed in points, inches or centimetres (an exact half
// to the even number).
int PointsToTwips(double v);
int InchesToTwips(double v);
int CentimetresToTwips(double v);

class TFaxEditor : public TPlkForm {
 public:
  explicit TFaxEditor(TMainScreen* main);
  TExplorerButton *Helpbutton, *OKButton, *CancelButton, *CoverButton, *DocumentButton, *RecipientButton, *Zoombutton;
  TNotebook* Notebook;
  TEditorPane Cover, Doc;
  richtext::TRichText *WPCover, *WPDoc;
  TExplorerButton* LoadCoverButton;
  TEnterEdit *Recipient, *FaxNumber, *Subject;
  TExplorerButton* AddressButton;
  TPopupMenu* ZoomMenu;
  TMenuItem *Zoom70, *Zoom80, *Zoom100;
  char TextBuffer[101] = {};

  void ShowPage(int page);  // 0 cover, 1 document, 2 recipient
  void SetZoom(int percent);
  void LoadCoverButtonClick();
  void AddressButtonClick();
  richtext::TRichText* Front();

 protected:
  void Activated(bool first) override;

 private:
  TMainScreen* main_;
};

class TCoverEditor : public TPlkForm {
 public:
  TCoverEditor();
  TExplorerButton *HelpButton, *OKbutton, *CancelButton, *ExplorerButton1, *Zoombutton;
  TEdit* CoverDescription;
  TPopupMenu *PopupMenu1, *ZoomMenu;
  TEditorPane Pane;
  richtext::TRichText* WPCover;
  void MenuItemClick(const std::string& caption);
  void SetZoom(int percent);

 protected:
  void Activated(bool first) override;
};

class TCoverBrowse : public TPlkForm {
 public:
  TCoverBrowse(TMainScreen* main, bool choosing);
  TDBGrid* CoverGrid;
  TExplorerButton *CancelButton, *CloseButton, *NewButton, *ModifyButton, *CloneButton, *DeleteButton, *Acceptbutton,
      *HelpButton;
  bool Clone = false;
  void NewButtonClick();
  void ModifyButtonClick();
  void CloneButtonClick();
  void DeleteButtonClick();

 private:
  bool Empty();
  TMainScreen* main_;
};

// The five fields a template may hold, by their menu captions.
struct TCoverFieldKind {
  const char* caption;
  int tag;
  const char* text;
};
extern const TCoverFieldKind kCoverFields[5];

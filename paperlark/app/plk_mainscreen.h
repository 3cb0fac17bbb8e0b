// Paperlark's main window: the lists of sent and received faxes on two
// pages, the button bar, the menus, the rules that enable the commands,
// delete, the phone book, the index rebuild, preferences, about, receive
// mode and the orderly close; writing, cloning and editing faxes, building
// their fax files, sending, viewing and the cover sheets.
#pragma once

#include <memory>
#include <string>

#include "menus.h"
#include "plk_forms.h"
#include "plk_receive.h"
#include "richedit.h"

namespace lark {
class TLarkCustomFaxConverter;
}
class TFaxEditor;
class TSendFaxForm;
class TFaxViewer;

class TMainScreen : public TPlkForm {
 public:
  TMainScreen();
  ~TMainScreen() override;

  TMainMenu* MainMenu1;
  TMenuItem *File1, *Help1;
  TMenuItem *mnuNew, *mnuEdit, *mnuClone, *mnuDelete, *mnuSend, *mnuReceive, *mnuViewPrint, *mnuCover,
      *mnuPhoneBook, *mnuRebuildIndexes, *mnuPreferences, *Exit1;
  TMenuItem *Contents1, *About1, *TroubleshootingTips1, *HWDSoftwareProducts1;
  TPanel* ButtonBar;
  TExplorerButton *Newbutton, *EditButton, *CloneButton, *DeleteButton, *SendButton, *ReceiveButton,
      *ViewFaxButton, *Exitbutton;
  TPanel* BrowsePanel;
  TNotebook* NoteBook;
  TDBGrid *FaxGrid, *RecFaxGrid;
  TTabSet* TabSet1;

  TApolloEnv* ApolloEnv1;
  TApolloTable *FaxTable, *RecTable, *CoverTable, *PhoneTable;
  TDataSource *FaxDataSource, *RecDataSource, *CoverDataSource, *PhoneDataSource;
  TApollo *FaxApollo, *RecApollo, *CoverApollo, *PhoneApollo;
  std::unique_ptr<TPlkReceiver> Receiver;
  // The hidden editors a fax's cover sheet and document are loaded into
  // when its fax file is built, and the converter that builds it.
  TPanel* Panel1;
  richtext::TRichText *WPCover, *WPDoc;
  lark::TLarkCustomFaxConverter* LarkFaxConverter1;
  // Pages of the fax file last built.
  int PageCount = 0;
  // Tests: run with the send form, the fax editor or the viewer before it
  // is shown (the modal hook drives them once shown).
  std::function<void(TSendFaxForm&)> OnSendForm;
  std::function<void(TFaxEditor&)> OnFaxEditor;
  std::function<void(TFaxViewer&)> OnViewer;

  bool FirstRun() const { return first_run_; }
  bool ReceiveMode() const { return Receiver->ReceiveMode(); }

  // The commands.
  void SetButtons();
  void NewbuttonClick();
  void CloneButtonClick();
  void EditButtonClick();
  void DeleteButtonClick();
  void SendButtonClick();
  void ReceiveButtonClick();
  void mnuViewPrintClick();
  void mnuCoverClick();
  void mnuPhoneBookClick();
  void mnuRebuildIndexesClick();
  void mnuPreferencesClick();
  void About1Click();
  void HWDSoftwareProducts1Click();
  void TabSet1Click();
  void EditReceivedFax();
  void EditSentFax();
  // Builds the current sent fax's file: its name, or "" when nothing was built.
  std::string CreateFaxFile();

 protected:
  void Activated(bool first) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void FormCreate();
  void FormCloseQuery(bool& can_close);
  void FormClose(TCloseAction& action);
  void FillEditor(TFaxEditor& ed, bool clone);
  void StoreEditor(TFaxEditor& ed);
  bool clone_ = false;
  bool SentEmpty();
  bool ReceivedEmpty();
  bool first_run_ = false;
};

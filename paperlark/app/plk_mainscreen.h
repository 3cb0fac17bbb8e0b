// Paperlark's main window: the lists of sent and received faxes on two
// pages, the button bar, the menus, the rules that enable the commands,
// delete, the phone book, the index rebuild, preferences, about, receive
// mode and the orderly close. Writing, sending and viewing faxes and the
// cover sheets are not built yet: their commands say so.
#pragma once

#include <memory>
#include <string>

#include "menus.h"
#include "plk_forms.h"
#include "plk_receive.h"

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

 protected:
  void Activated(bool first) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void FormCreate();
  void FormCloseQuery(bool& can_close);
  void FormClose(TCloseAction& action);
  void NotBuilt(const std::string& what);
  bool SentEmpty();
  bool ReceivedEmpty();
  bool first_run_ = false;
};

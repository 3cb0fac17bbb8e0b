// The fax viewer window: pages through a fax, zooms in fixed steps,
// rotates, and prints through the fax printer.
#pragma once

#include "lk_faxprn.h"
#include "lk_faxview.h"
#include "menus.h"
#include "plk_forms.h"
#include "printer.h"

// The start zoom of a page `pagePixels` wide in a control `width` wide, as
// the step it falls to (25, 50, 75, 100, 150 or 200).
int ViewerStartZoom(int width, int pagePixels);
int ViewerZoomStep(int value);
// The next step up or down from a step; the same step at either end.
int ViewerZoomIn(int zoom);
int ViewerZoomOut(int zoom);

class TFaxViewer : public TPlkForm {
 public:
  explicit TFaxViewer(TComponent* owner = nullptr);
  ~TFaxViewer() override;
  lark::TLarkFaxViewer* FaxViewer;
  TExplorerButton *FirstButton, *PrevButton, *NextButton, *LastButton, *ZoomInButton, *ZoomOutButton,
      *PrinterSetupButton, *Printbutton, *CloseButton, *Helpbutton;
  TPZLabel* StatusPanel;
  TMainMenu* MainMenu;
  TMenuItem *ViewItem, *ZoomItems[6], *RotateItems[4];
  lark::TLarkFaxPrinter* FaxPrinter;
  lark::TLarkFaxPrinterStatus* PrinterStatus;
  TPrinterSetupDialog PrinterSetupDialog1;
  std::string FileName;
  int Zoom = 100;
  bool Loaded = false;

  void SetFaxFile();
  void ZoomTo(int z);
  void Rotate(int step);
  void PageChange();
  void PrintButtonClick();
  // Shown instead of a message box (tests).
  std::function<void(const std::string&)> OnError;

 protected:
  void Activated(bool first) override;
};

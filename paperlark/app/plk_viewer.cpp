// The fax viewer window.
#include "plk_viewer.h"

#include "plk_controls.h"
#include "plk_settings.h"
#include "win32.h"

#include <cstdio>

namespace {

// Ascending order matters: ViewerZoomIn takes the first larger entry from the front, ViewerZoomOut
// the first smaller one from the back. ZoomItems is filled and checked by the same index, so
// adding a step also means changing that array's size and the loops that count to 6.
const int kSteps[6] = {25, 50, 75, 100, 150, 200};

// Asks with no buffer, so the call copies nothing and reports the bytes it would need; a count
// above zero means at least one local printer is installed.
bool HavePrinter() {
  DWORD needed = 0, returned = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  return needed > 0;
}

}  // namespace

int ViewerZoomStep(int v) {
  // The limits lie about halfway between neighbouring steps, and a value on a limit takes the
  // lower step: 125 gives 100, 126 gives 150.
  if (v <= 36) return 25;
  if (v <= 62) return 50;
  if (v <= 87) return 75;
  if (v <= 125) return 100;
  if (v <= 175) return 150;
  return 200;
}

int ViewerStartZoom(int width, int pagePixels) {
  // A page width of zero or less is caught here, before it can be a divisor.
  if (pagePixels <= 0 || width >= pagePixels) return 100;
  // For example, a control 600 wide and a page of 1728 pixels give 600 / 1728 * 150 = 52.08, cut
  // to 52, which falls to step 50.
  return ViewerZoomStep(static_cast<int>(static_cast<double>(width) / pagePixels * 150.0));
}

int ViewerZoomIn(int zoom) {
  for (int s : kSteps)
    if (s > zoom) return s;
  return zoom;
}

int ViewerZoomOut(int zoom) {
  for (int i = 5; i >= 0; --i)
    if (kSteps[i] < zoom) return kSteps[i];
  return zoom;
}

TFaxViewer::TFaxViewer(TComponent* owner) : TPlkForm(owner, "TFaxViewer", "Fax Viewer ", 640, 520, true) {
  KeyPreview = true;
  auto* bar = Add<TPanel>(this, 0, 0, 640, 44);
  bar->SetAlign(alTop);
  bar->Color = RGB(0, 0, 128);
  bar->BevelOuter = bvNone;
  FirstButton = Button(bar, "|<", "First page", 2, 4, 40);
  PrevButton = Button(bar, "<", "Previous page", 44, 4, 40);
  NextButton = Button(bar, ">", "Next page", 86, 4, 40);
  LastButton = Button(bar, ">|", "Last page", 128, 4, 40);
  ZoomInButton = Button(bar, "+", "Zoom in", 176, 4, 40);
  ZoomOutButton = Button(bar, "-", "Zoom out", 218, 4, 40);
  PrinterSetupButton = Button(bar, "Setup", "Printer setup", 266, 4, 50);
  Printbutton = Button(bar, "Print", "Print", 318, 4, 50);
  CloseButton = Button(bar, "C&lose", "Close the Fax Viewer", 376, 4);
  Helpbutton = Button(bar, "&Help", "Get Windows help for Fax Viewer", 442, 4);
  // Hidden until SetFaxFile has found a fax with more than one page.
  for (TExplorerButton* b : {FirstButton, PrevButton, NextButton, LastButton}) b->SetVisible(false);
  StatusPanel = Label(status->Parent(), "Loading...", 440, 2, 190, 16);
  StatusPanel->SetAlign(alRight);
  StatusPanel->SetHorzAlignment(haRight);
  FaxViewer = new lark::TLarkFaxViewer(this);
  FaxViewer->SetParent(this);
  FaxViewer->SetAlign(alClient);
  FaxViewer->SetAutoScaleMode(lark::asHalfWidth);
  FaxViewer->OnPageChange = [this](TComponent*) { PageChange(); };
  FaxViewer->OnViewerError = [this](TComponent*, int code) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Viewer error %d", code);
    if (OnError)
      OnError(buf);
    else
      MessageBoxA(Handle(), buf, "Error", MB_OK | MB_ICONERROR);
  };
  MainMenu = new TMainMenu(this);
  ViewItem = MainMenu->Items()->Add("&View");
  for (int i = 0; i < 6; ++i) {
    int z = kSteps[i];
    // z is captured by value, because the loop's variable is gone when the item is clicked.
    ZoomItems[i] = ViewItem->Add(std::to_string(z) + "%", [this, z](TComponent*) { ZoomTo(z); });
  }
  ViewItem->Add("-");
  const char* rot[4] = {"No rotation", "Rotate 90 degrees", "Rotate 180 degrees", "Rotate 270 degrees"};
  for (int i = 0; i < 4; ++i) RotateItems[i] = ViewItem->Add(rot[i], [this, i](TComponent*) { Rotate(i); });
  SetMenu(MainMenu);
  FaxPrinter = new lark::TLarkFaxPrinter(this);
  FaxPrinter->SetCaption("Lark Fax Printer");
  FaxPrinter->FaxFooter.Caption = "Page: $P of $N";
  FaxPrinter->FaxHeader.Caption = "FILE: $F";
  PrinterStatus = new lark::TLarkFaxPrinterStatus(this);
  FaxPrinter->SetStatusDisplay(PrinterStatus);
  FirstButton->OnClick = [this](TComponent*) { FaxViewer->ShowFirstPage(); };
  PrevButton->OnClick = [this](TComponent*) { FaxViewer->ShowPrevPage(); };
  NextButton->OnClick = [this](TComponent*) { FaxViewer->ShowNextPage(); };
  LastButton->OnClick = [this](TComponent*) { FaxViewer->ShowLastPage(); };
  ZoomInButton->OnClick = [this](TComponent*) {
    // At 200 ViewerZoomIn would return the same step and ZoomTo would do nothing, so the beep
    // tells the user the end is reached.
    if (Zoom == 200) MessageBeep(0);
    else ZoomTo(ViewerZoomIn(Zoom));
  };
  ZoomOutButton->OnClick = [this](TComponent*) {
    if (Zoom == 25) MessageBeep(0);
    else ZoomTo(ViewerZoomOut(Zoom));
  };
  PrinterSetupButton->OnClick = [this](TComponent*) { PrinterSetupDialog1.Execute(Handle()); };
  Printbutton->OnClick = [this](TComponent*) { PrintButtonClick(); };
  CloseButton->OnClick = [this](TComponent*) { ModalResult = mrCancel; };
  Helpbutton->OnClick = [](TComponent*) { Application().HelpContext(1021); };
  OnClose = [this](TComponent*, TCloseAction&) { SaveFormPlacement(*this, ClassName); };
  // Reads the placement under the same ClassName that OnClose saves it with; if the two differ,
  // the saved placement is not found.
  RestoreFormPlacement(*this, ClassName);
}

// The handler holds this form's pointer, so it is dropped first: a page change raised while the
// viewer is torn down must not reach PageChange on a half-destroyed form.
TFaxViewer::~TFaxViewer() { FaxViewer->OnPageChange = nullptr; }

void TFaxViewer::Activated(bool first) {
  // FileName must be set before the form is first shown. Later activations return here, so showing
  // another fax takes a direct call of SetFaxFile.
  if (!first) return;
  SetFaxFile();
  if (!HavePrinter()) {
    Printbutton->SetEnabled(false);
    PrinterSetupButton->SetEnabled(false);
  }
  Screen().SetCursor(crDefault);
}

void TFaxViewer::SetFaxFile() {
  FaxViewer->SuspendRedraw();
  FaxViewer->SetScaling(false);
  FaxViewer->SetHorizMult(1);
  FaxViewer->SetHorizDiv(1);
  FaxViewer->SetVertMult(1);
  FaxViewer->SetVertDiv(1);
  FaxViewer->ResumeRedraw();
  // Cleared before the file is set, so that a page change raised during loading finds no loaded
  // fax and PageChange does not ask for page numbers.
  Loaded = false;
  try {
    FaxViewer->SetFileName(FileName);
    Loaded = FaxViewer->GetPageCount() > 0;
  } catch (const std::exception&) {
    // An exception ends up on the same path as a file without pages: one error text and hidden
    // page buttons.
    Loaded = false;
  }
  if (!Loaded) {
    FaxViewer->SetFileName("");
    if (OnError)
      OnError("Error opening fax file");
    else
      MessageBoxA(Handle(), "Error opening fax file", "Error", MB_OK | MB_ICONERROR);
    StatusPanel->SetCaption("No file loaded");
    for (TExplorerButton* b : {FirstButton, PrevButton, NextButton, LastButton}) b->SetVisible(false);
    return;
  }
  int start = ViewerStartZoom(FaxViewer->Width(), FaxViewer->GetPageWidthPixels());
  // No step is 0, so ZoomTo cannot take its early return. Without this, a start zoom of 100 on a
  // new form, where Zoom is already 100, would leave the 100% menu item unchecked.
  Zoom = 0;
  ZoomTo(start);
  PageChange();
  const bool many = FaxViewer->GetPageCount() > 1;
  for (TExplorerButton* b : {FirstButton, PrevButton, NextButton, LastButton}) b->SetVisible(many);
}

void TFaxViewer::ZoomTo(int z) {
  if (z == Zoom) return;
  Zoom = z;
  // Full size needs no fraction, so scaling is just switched off; the other steps set z/100 in
  // both directions, with redraw held back until all four numbers agree.
  if (z == 100) {
    FaxViewer->SetScaling(false);
  } else {
    FaxViewer->SuspendRedraw();
    FaxViewer->SetScaling(true);
    FaxViewer->SetHorizMult(static_cast<unsigned>(z));
    FaxViewer->SetVertMult(static_cast<unsigned>(z));
    FaxViewer->SetHorizDiv(100);
    FaxViewer->SetVertDiv(100);
    FaxViewer->ResumeRedraw();
  }
  for (int i = 0; i < 6; ++i) ZoomItems[i]->SetChecked(kSteps[i] == z);
}

// step counts quarter turns from 0 to 3 and is also the index of the menu item to check, so 2
// turns the page by 180 degrees.
void TFaxViewer::Rotate(int step) {
  FaxViewer->SetRotationStep(step);
  for (int i = 0; i < 4; ++i) RotateItems[i]->SetChecked(i == step);
}

void TFaxViewer::PageChange() {
  if (!Loaded) {
    StatusPanel->SetCaption("No file loaded");
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "Page %d of %d", FaxViewer->GetShownPage(), FaxViewer->GetPageCount());
  StatusPanel->SetCaption(buf);
}

void TFaxViewer::PrintButtonClick() {
  if (!Loaded) return;
  FaxPrinter->PrintScale = lark::psFitToPage;
  // The fax printer has a printer object of its own, so the name selected in the shared one is
  // copied over; an empty name leaves the fax printer's own choice.
  if (!Printer()->PrinterName.empty()) FaxPrinter->PrinterObject().PrinterName = Printer()->PrinterName;
  // Taken from the viewer and not from FileName, so the fax on screen is printed even if FileName
  // was changed since loading.
  FaxPrinter->SetFileName(FaxViewer->FileName());
  // Must exist before PrintFile starts the job, since its file() is asked afterwards for what that
  // job wrote.
  const kovplat::spool::JobOutputWatch watch;
  FaxPrinter->PrintFile();
  // A printer that writes files (the "PDF file" printer) put the fax into
  // one instead of on paper: the user is told where.
  if (std::string file = watch.file(); !file.empty()) InformationBox("Printed to " + file, Handle());
}

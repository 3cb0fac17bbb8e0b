// The kit's printer object: one print job at a time on the platform's
// printer DC, with the document, page and abort calls forms expect.
#pragma once

#include "win32.h"

#include <string>

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter {
 public:
  TPrinter() = default;
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  std::string Title;
  TPrinterOrientation Orientation = poPortrait;
  // The destination's device name; empty: WIN.INI [windows] Device, else
  // the "PDF file" destination.
  std::string PrinterName;

  bool Printing() const { return dc_ != 0; }
  bool Aborted() const { return aborted_; }
  // The printer canvas while a document is open, else 0.
  HDC Canvas() const { return dc_; }
  int PageWidth() const;
  int PageHeight() const;
  int PageNumber() const { return page_; }

  // False (with the Win32 error set) when the document cannot be started.
  bool BeginDoc();
  void NewPage();
  // False when the job could not be handed to its destination.
  bool EndDoc();
  void Abort();

 private:
  std::string Device() const;
  void Close();
  HDC dc_ = 0;
  bool aborted_ = false;
  int page_ = 0;
};

// The process's printer object.
TPrinter* Printer();

// The standard printer set-up dialog: the chosen destination becomes the
// printer object's. False when the user cancelled.
class TPrinterSetupDialog {
 public:
  bool Execute(HWND owner = 0);
};

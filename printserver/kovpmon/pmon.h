// KOVPMON, the fax print service: the service shell, the printer-port monitor
// and spooler, and the conversion of the fax printer's print stream into fax
// page files. Internal to the program and its tests.
#pragma once

#include "kovce.h"
#include "kovul.h"
#include "kovux.h"

#include <atomic>

// Error numbers of the service.
#define PMERR_NOLANG 900          // KOVLANG.DLL cannot be loaded
#define PMERR_NODLG 901           // KOVDLG.DLL cannot be loaded
#define PMERR_BADSTREAM 1001      // the spool file is not a fax printer stream
#define PMERR_NOPRINTERS 101      // the print spooler lists no printers
#define PMERR_READ 13920          // "Error in reading file"
#define PMERR_WRITE 13921         // "Error in Writing File"
#define PMERR_NOSTART 16091       // the manager program cannot be started
#define PMERR_NOFILE 16092
#define PMERR_NONAME 16100        // FAX.ini without NAME
#define PMERR_NOPATH 16101        // FAX.ini without PATH
#define PMERR_BUSY 16200          // the manager did not take the document

// The message of the hand-over: wParam the page count, lParam a global atom
// naming the page base name.
#define ORM_SPOOLDOC 0x6FF9
#define ORM_CLASSID 0x10000
#define KOVFAXMANAGER_CLASS "KOVFAXMANAGER_CLASS"

// The printer driver whose ports the monitor watches, and the service's name.
#define PM_DRIVERNAME "KOV NT Fax Printer"
#define PM_SERVICENAME "Quorvane Comm. Fax Server"

// Shared state of the service's threads.
struct PmState {
  std::atomic<int> monitor_stop{0};
  std::atomic<int> spooler_stop{0};
  std::atomic<int> monitor_ready{0};
  std::atomic<int> spooler_ready{0};
  std::atomic<int> stopping{0};   // the service is stopping: conversions end
};
PmState& pm_state();

// Converts one spool file into page files <base>.001, <base>.002 ... (or from
// the number of base's extension). count receives the pages written; on
// failure 0, and no page of this call remains.
ULERROR DAE_Convert(HULINFO ctx, const char* spoolfile, const char* basename, SHORT* count);

// The print spooler stand-in: the printer destinations (the "PDF file" folder,
// the CUPS queues and file entries of WIN.INI), EnumPrinters,
// DeviceCapabilities, and the print job that turns 1-bit pages into a PDF and
// hands it to its destination.
#pragma once

#include "../base/base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- device mode -----------------------------------------------------------
constexpr int CCHDEVICENAME = 32, CCHFORMNAME = 32;
struct DEVMODEA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
  DWORD dmFields;
  short dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies, dmDefaultSource,
      dmPrintQuality;
  short dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel, dmPelsWidth, dmPelsHeight, dmDisplayFlags, dmDisplayFrequency;
  DWORD dmICMMethod, dmICMIntent, dmMediaType, dmDitherType, dmReserved1, dmReserved2, dmPanningWidth,
      dmPanningHeight;
};
using DEVMODE = DEVMODEA;
constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_COPIES = 0x100, DM_PRINTQUALITY = 0x400,
                DM_YRESOLUTION = 0x2000;
constexpr short DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2, DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5,
                DMPAPER_A4 = 9, DMBIN_AUTO = 7;

// ---- printers --------------------------------------------------------------
struct PRINTER_INFO_2A {
  LPSTR pServerName, pPrinterName, pShareName, pPortName, pDriverName, pComment, pLocation;
  DEVMODEA* pDevMode;
  LPSTR pSepFile, pPrintProcessor, pDatatype, pParameters;
  LPVOID pSecurityDescriptor;
  DWORD Attributes, Priority, DefaultPriority, StartTime, UntilTime, Status, cJobs, AveragePPM;
};
using PRINTER_INFO_2 = PRINTER_INFO_2A;
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x1, PRINTER_ENUM_LOCAL = 0x2, PRINTER_ENUM_CONNECTIONS = 0x4,
                PRINTER_ENUM_NAME = 0x8;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x4, PRINTER_ATTRIBUTE_LOCAL = 0x40;
constexpr DWORD ERROR_OUT_OF_PAPER = 28, ERROR_NOT_READY = 21, ERROR_NO_SPOOL_SPACE = 62,
                ERROR_PRINT_CANCELLED = 63, ERROR_REDIR_PAUSED = 72, ERROR_INVALID_LEVEL = 124,
                ERROR_INVALID_PRINTER_NAME = 1801;

KOV_EXPORT BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buf, DWORD size, LPDWORD needed,
                              LPDWORD returned);
// DeviceCapabilities: DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES, DC_ORIENTATION,
// DC_ENUMRESOLUTIONS, DC_BINS, DC_BINNAMES, DC_COPIES, DC_SIZE, DC_EXTRA,
// DC_FIELDS, DC_DRIVER, DC_DUPLEX, DC_MINEXTENT, DC_MAXEXTENT. -1 for an
// unknown printer or a capability it does not have.
KOV_EXPORT int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR out, const DEVMODEA* dm);
constexpr WORD DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4, DC_MAXEXTENT = 5,
               DC_BINS = 6, DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9, DC_VERSION = 10, DC_DRIVER = 11,
               DC_BINNAMES = 12, DC_ENUMRESOLUTIONS = 13, DC_PAPERNAMES = 16, DC_ORIENTATION = 17,
               DC_COPIES = 18;
#define EnumPrinters EnumPrintersA
#define DeviceCapabilities DeviceCapabilitiesA

// ---- ports -----------------------------------------------------------------
struct PORT_INFO_3A {
  DWORD dwStatus;
  LPSTR pszStatus;
  DWORD dwSeverity;
};
using PORT_INFO_3 = PORT_INFO_3A;
constexpr DWORD PORT_STATUS_OFFLINE = 1, PORT_STATUS_TYPE_ERROR = 1, PORT_STATUS_TYPE_WARNING = 2,
                PORT_STATUS_TYPE_INFO = 3;
// Level 3 only: keeps the port's status (status 0 and severity 0 clear it)
// where every process of the installation root can read it (port_status).
KOV_EXPORT BOOL SetPortA(LPSTR server, LPSTR port, DWORD level, LPBYTE info);
#define SetPort SetPortA

// ---- the spooler's own interface (not Win32) -------------------------------
namespace kovplat::spool {

// The driver name every destination reports, the port of the "PDF file"
// folder and of CUPS queues, and the port that asks for a file name.
inline constexpr const char* kDriver = "kovpdf";
inline constexpr const char* kPdfFolderName = "PDF file";
inline constexpr const char* kPdfPort = "PDF:";
inline constexpr const char* kCupsPort = "CUPS:";
inline constexpr const char* kFilePort = "FILE:";

struct Destination {
  enum Kind { PdfFolder, Cups, File } kind = PdfFolder;
  std::string name;  // device name, as in WIN.INI [devices]
  std::string port;
  int dpi = 300;         // resolution of the printer DC
  bool banding = false;  // the DC answers NEXTBAND with bands
  bool is_default = false;
  short paper = DMPAPER_LETTER;  // the paper a DC gets without a device mode
  std::string model;  // a CUPS queue's make and model (its driver in EnumPrinters)
  std::string uri;    // a CUPS queue's device URI
};

// The paper sizes every destination offers (DMPAPER_ id, name, size in
// tenths of a millimetre).
struct Paper {
  short id;
  const char* name;
  int width, height;
};
const std::vector<Paper>& papers();
// The paper of an id; Letter for one not offered.
const Paper& paper_of(short id);

// A page of the paper at the resolution; the printable area lies 0.25 in in
// from the sides and 1/6 in from top and bottom.
struct PageGeometry {
  int dpi = 300;
  int phys_w = 0, phys_h = 0;  // device pixels
  int off_x = 0, off_y = 0;
  int res_w() const { return phys_w - 2 * off_x; }
  int res_h() const { return phys_h - 2 * off_y; }
};
PageGeometry page_geometry(int dpi, short paper, bool landscape);
inline PageGeometry letter_geometry(int dpi, bool landscape) { return page_geometry(dpi, DMPAPER_LETTER, landscape); }

// Every destination: "PDF file" (always), then the CUPS queues, then the
// [devices] entries of WIN.INI with the port FILE:. Per-destination settings
// come from <root>/platform.ini [PRINTERS]: "<name>=<dpi>[,banding][,<paper>]"
// with a paper name of papers() (Letter when none).
std::vector<Destination> destinations();
// By device name (case ignored); FALSE when there is none.
bool find_destination(const std::string& name, Destination* out);
// The default: the CUPS default queue, else "PDF file".
Destination default_destination();
// Writes the destinations into WIN.INI [devices] (other entries are kept)
// and sets [windows] Device when it is empty or names a printer that is gone.
void publish_to_win_ini();
// The folder of the "PDF file" destination: platform.ini [PRINTERS] FOLDER,
// default C:\PRINTED (host path, created on demand).
std::string pdf_folder();

// The file name for a job on a FILE: port (the "Print to file" question).
// The hook returns the Windows or host path, or an empty string to cancel.
// Without a hook the question is cancelled.
using OutputNameHook = std::function<std::string(const std::string& device)>;
void set_output_name_hook(OutputNameHook hook);
std::string ask_output_name(const std::string& device);

// One print job: pages are added as 1-bit images (rows MSB first, 1 =
// white) and become PDF pages at device resolution. submit() finishes the
// PDF and hands it to the destination; every failure returns a Win32 error.
class Job {
 public:
  Job(Destination dest, std::string title, std::string output);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  DWORD begin();  // creates the spool file
  DWORD add_page(const PageGeometry& g, const std::uint8_t* bits, int stride);
  DWORD submit();  // ERROR_SUCCESS or the error
  void cancel();   // drops the spool file
  int pages() const { return pages_; }
  const std::string& delivered_to() const { return delivered_; }  // file or "cups:<queue>/<job>"
  const Destination& destination() const { return dest_; }

 private:
  struct Pdf;
  DWORD deliver_to_folder();
  Destination dest_;
  std::string title_, output_, spool_path_, delivered_;
  std::unique_ptr<Pdf> pdf_;
  int pages_ = 0;
  int fd_ = -1;
};

// The last print job the calling thread ended (EndDoc): its number on the
// thread (counting from 1; 0 before any) and the file it was written to, as a
// Windows path when it lies under the root, for a folder or file
// destination; empty for a printer queue and for a job that failed. A
// program that prints learns so whether its own job wrote a file and where.
struct JobOutput {
  unsigned long job = 0;
  std::string file;
};
JobOutput last_job_output();
// Watches the calling thread's print jobs from its making on: file() is the
// file that the last job ended since then was written to, empty when there
// was none or it went to a printer queue.
class JobOutputWatch {
 public:
  JobOutputWatch() : from_(last_job_output().job) {}
  std::string file() const {
    JobOutput now = last_job_output();
    return now.job != from_ ? now.file : std::string();
  }

 private:
  unsigned long from_;
};

// Test seam: called with the finished PDF just before it is handed over.
using SubmitHook = std::function<void(const std::string& pdf_path, const Destination& dest)>;
void set_submit_hook(SubmitHook hook);
// Test seam: called with each page's raster (1 = white) as it is added.
using PageHook = std::function<void(const PageGeometry& g, const std::uint8_t* bits, int stride)>;
void set_page_hook(PageHook hook);

// A port's status as SetPort level 3 left it; FALSE when none is kept.
bool port_status(const std::string& port, DWORD* status, DWORD* severity, std::string* text);

// The CUPS side (cups.cpp): queues, default queue, and a job hand-over that
// gives up after 5 s.
std::vector<std::string> cups_queues(std::string* default_queue);
// A queue's make and model and device URI as the last cups_queues saw them.
void cups_queue_device(const std::string& queue, std::string* model, std::string* uri);
DWORD cups_submit(const std::string& queue, const std::string& pdf, const std::string& title, std::string* job);

}  // namespace kovplat::spool

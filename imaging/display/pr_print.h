// KOVLIB1 printing: fax page files and text files on a printer, with the
// "Printing" dialog and its abort procedure, the print preferences kept in
// the program INI file, the current printer and the print dialogs.
#pragma once

#include "kovul.h"

// The print preferences block (handle slot 8): 16-bit fields in this order.
#pragma pack(push, 2)
typedef struct PRPREF {
  SHORT mode;         // 1 after PR_def
  SHORT spare1[2];    // 0 after PR_def
  SHORT pagewidth;    // 1728 after PR_def
  SHORT pagelength;   // 2176 after PR_def
  SHORT margins[4];   // 16 each after PR_def
  SHORT factors[2];   // 1 each after PR_def
  SHORT limit;        // 999 after PR_def
  SHORT spare2;
  SHORT fitinpage;    // 1: scale each page to the printable area; 0: actual size
  SHORT spare3;       // 0
  SHORT closed;       // set to 1 by PR_close before saving
  SHORT banding;      // 1: band printing on devices that need banding
} PRPREF;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(PRPREF) == 34, "the print preferences are 17 words");
#endif

// Raster modes of the print state.
#define PR_RASTER_BANDING 1  // the device needs banding (RC_BANDING)
#define PR_RASTER_PAGE 2     // it does not
#define PR_RASTER_LMLX6 3    // the printer named "LMLX6": capabilities not examined

// The print state block (handle slot 9), cleared while no job is open.
typedef BOOL (*PR_ABORTPROC)(HDC, int);
typedef INT_PTR (*PR_DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct PRSTATE {
  PR_ABORTPROC abortproc;  // PR_testabort
  PR_DLGPROC dialogproc;   // PR_abort
  HDC printer;             // the printer device context of the job
  HGDIOBJ oldbrush;        // selected in the printer context before the null brush
  SHORT rastermode;        // PR_RASTER_*
  LONG srcwidthunits;
  LONG srcvertunits;
  LONG dstwidthunits;
  LONG dstvertunits;
  char filename[80];       // the file being printed
} PRSTATE;

// The print request of the print dialog: copies, first page, last page.
typedef struct PRREQUEST {
  SHORT copies;
  SHORT frompage;
  SHORT topage;
} PRREQUEST;

// Error numbers of printing.
#define PRERR_NOIMAGE 25221       // "No image data in file"
#define PRERR_BANDLANDSCAPE 25311 // "Do not Support Landscape Mode"
#define PRERR_SETBITMAP 25313     // "Cannot set bitmap"
#define PRERR_NODEVICE 25512      // "No/Invalid Printer Device" (empty string)
#define PRERR_NODRIVERSEP 25513   // "No/Invalid Printer Device" (no comma after the device)
#define PRERR_NODRIVER 25514      // "Missing Printer Driver"
#define PRERR_NOTACTIVE 25515     // "Printer device is not active"
#define PRERR_NOPRINTER 25521     // "No/Invalid Printer Device"
#define PRERR_PRINTER 25542       // "Printer Error"
#define PRERR_DISKFULL 25543      // "Probably out of disk space"
#define PRERR_WINDOWS 25544       // "Error Has Been Reported by Windows"
#define PRERR_BANDTOOBIG 25551    // "Image Size too Big"
#define PRERR_BANDPRINT 25552     // "Cannot print bitmap"
#define PRERR_LANDSCAPE 25560     // "Do not Support Landscape Mode"
#define PRERR_TOOBIG 25561        // "Image Size Too Big"
#define PRERR_STRETCH 25565       // "Bitmap too large to be printed"

// The private message the print hooks post to themselves when a printer
// list opens: the suite's fax printer is then taken out of the list.
#define PR_MSG_DROPFAXPRINTER 2258

// ---- jobs (print preferences, jobs, pages, text files) ----
KOV_EXPORT ULERROR PR_open(HULINFO ctx);
KOV_EXPORT ULERROR PR_close(HULINFO ctx);
KOV_EXPORT ULERROR PR_readpref(HULINFO ctx, PRPREF* pref);
KOV_EXPORT ULERROR PR_writepref(HULINFO ctx, const PRPREF* pref);
KOV_EXPORT ULERROR PR_def(HULINFO ctx, PRPREF* pref);
KOV_EXPORT ULERROR PR_startjob(HULINFO ctx, HDC* job, const char* docname);
KOV_EXPORT ULERROR PR_endjob(HULINFO ctx, HDC job);
KOV_EXPORT ULERROR PR_imagefile(HULINFO ctx, HDC job, const char* name, SHORT copies, HWND window);
KOV_EXPORT ULERROR PR_textfile(HULINFO ctx, HDC job, const char* name, SHORT copies, HWND window);
KOV_EXPORT ULERROR PR_text(HULINFO ctx, const char* name, SHORT copies, HWND window);
KOV_EXPORT ULERROR PR_dosname(HULINFO ctx, const char* name, SHORT copies, HWND window);
KOV_EXPORT BOOL PR_testabort(HDC printer, int code);
KOV_EXPORT INT_PTR PR_abort(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// ---- printer selection and the print dialogs ----
KOV_EXPORT ULERROR PR_setprinter(HULINFO ctx, const char* printer);
// out holds 80 bytes.
KOV_EXPORT ULERROR PR_getprinter(HULINFO ctx, char* out);
KOV_EXPORT ULERROR PR_checkactiveprinter(HULINFO ctx, SHORT* active);
KOV_EXPORT ULERROR PR_question2(HULINFO ctx, PRREQUEST* request, SHORT* cancelled);
KOV_EXPORT ULERROR PR_changeprinter(HULINFO ctx);
// mode 1: print setup; any other value: print.
KOV_EXPORT ULERROR PR_cmdlg(HULINFO ctx, PRREQUEST* request, SHORT mode);
KOV_EXPORT UINT_PTR WN_PrintHook(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
KOV_EXPORT UINT_PTR WN_PrnSetupHook(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

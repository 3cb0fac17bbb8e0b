// The send-fax dialog's pieces that its neighbours use: the send-time
// fields (pd_sendtime.cpp), and what the cover-page step reads and changes
// in the open send dialog (pd_dlgsend.cpp).
#pragma once

#include "pd_desk.h"
#include "pd_dialog.h"

// Controls of the send time.
enum : int {
  PDC_DATE1 = 105, PDC_DATE2 = 106, PDC_DATE3 = 107,
  PDC_HOUR = 108, PDC_MINUTE = 109, PDC_SECOND = 110,
  PDC_TIMESPIN = 111, PDC_DATESPIN = 112,
  PDC_TIMESEP1 = 90, PDC_TIMESEP2 = 91, PDC_DATESEP1 = 92, PDC_DATESEP2 = 93,
};

// The send-time state of the open send dialog.
struct PDSENDTIME {
  SHORT PD_century = 2000;  // the current year less its last two digits
  SHORT PD_baseyear = 0;    // the current year's last two digits
  SHORT order = 0;        // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char datesep[10] = "/", timesep[10] = ":";
  TMSTRUCT dlgtime{};
  int PD_focusdate = 0, PD_focustime = 0;  // the date and time field that last had the focus
  bool dateedited = false, timeedited = false;
  bool swallowday = false;  // the next change of the day field is the dialog's own
};
PDSENDTIME& PD_sendtime();

void PD_setcentury(HULINFO ctx, HWND dlg);
// t null: the fields redrawn from what they hold.
void PD_showdatetime(HULINFO ctx, HWND dlg, const TMSTRUCT* t);
ULERROR PD_readsendtime(HULINFO ctx, HWND dlg, TMSTRUCT* out);
void PD_setdatespinrange(HULINFO ctx, HWND dlg);
void PD_settimespinrange(HULINFO ctx, HWND dlg);
void PD_checkdayofmonth(HULINFO ctx, HWND dlg);
void PD_checkdatetime(HULINFO ctx, HWND dlg, bool on);
// The notifications of the controls 105-112 (focus, change, focus lost;
// spinner value changed). True when id is one of them.
bool PD_sendtimenotify(HULINFO ctx, HWND dlg, int id, WORD code);
// The field of the date that holds the day (month, year) by the date order.
int PD_datefield(char part);
// Days of a month (February by the leap-year rule).
int PD_daysinmonth(int year, int month);

// The open send dialog (pd_dlgsend.cpp), for the cover-page step.
// 0 no number and a name, 1 a valid number or nothing usable, 9 an invalid
// number (already reported).
SHORT PD_getphoneentry(HULINFO ctx, HWND dlg, char* number, char* name);
void PD_viewselfiles(HULINFO ctx, HWND dlg, int line);
void PD_setwaitstate(HWND dlg, bool on);
PDSENDPARM* PD_sendparm();  // the send parameters of the open dialog
// The cover line at the head of the file list (the earlier one and its file
// go); the dialog then waits.
ULERROR PD_putcoverline(HULINFO ctx, HWND dlg, const char* file);
// The names of a list into the name list; the first one shown.
ULERROR PD_putlistintobox(HULINFO ctx, HWND dlg, UTLIST* list);
ULERROR PD_getphoneopen(HULINFO ctx, PDSENDPARM* parm, SHORT mode, SHORT* count, SHORT* attach);
// The cover-page step of the send dialog (pd_dlgcover.cpp): runs the cover
// dialog unless silent, makes the cover page and puts it at the head of the
// file list. 0 also when the user cancels.
ULERROR PD_apaskcover(HULINFO ctx, HWND dlg, SHORT silent);

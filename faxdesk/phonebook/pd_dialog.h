// What the phone book's dialogs share: their owner and module, message
// boxes with KOVLANG texts, the error display of a command, control helpers,
// and the openers of the small dialogs the maintenance dialog uses.
#pragma once

#include "pd_book.h"
#include "win32.h"

#include <cstddef>
#include <string>

#define PDERR_USERABORT 13000
#define PDERR_NODIALOG 13071
#define PD_CAPTION_BOOK 2037  // "Phone Book Maintenance"

// The last active popup of the main window (owner of the dialogs).
HWND PD_mainpopup(HULINFO ctx);
// A modal dialog of the language library; -1 when it cannot be created.
INT_PTR PD_dialogbox(HULINFO ctx, WORD id, HWND owner, DLGPROC proc, LPARAM param);
// A stop-icon box with a KOVLANG text and a KOVLANG caption.
void PD_stopbox(HULINFO ctx, HWND owner, WORD text, WORD caption);
// A validation message of the send windows: a KOVLANG text with a KOVLANG
// caption and the stop icon over the main window's last active popup.
ULERROR PD_showmessage(HULINFO ctx, HWND window, WORD text, WORD caption);
// A Yes/No question (No the default); true for Yes.
bool PD_askyes(HULINFO ctx, WORD text);
// A failed command: everything but a user's abort is shown after a beep.
void PD_showerror(HULINFO ctx, ULERROR rc);
// KOVLIB2 says whether another phone book file may be chosen.
ULERROR PD_bookchoiceoffered(HULINFO ctx, bool* offered);

// Controls: a template may lack one; then reads are empty and writes do nothing.
bool PD_has(HWND dlg, int id);
std::string PD_gettext(HWND dlg, int id, int max);  // stripped, at most max characters
void PD_enable(HWND dlg, int id, bool on);
void PD_focus(HWND dlg, int id);
LRESULT PD_send(HWND dlg, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0);  // LB_ERR without the control
std::string PD_listtext(HWND dlg, int id, int index, bool combo);

// The entry fields of the maintenance and the send dialog (pd_dlgform.cpp):
// name 171, company 172, voice 173, data 193, pager 194, address lines 174
// and 175, fax 176, remark 177. A template may lack some; they read empty.
struct PDFORMFIELD {
  int id;
  std::size_t at;  // offset in PDENTRY
  int max;
};
extern const PDFORMFIELD PD_formfields[9];
struct PDFORM {
  HULINFO ctx = 0;
  PDENTRY current{};
  PDENTRY* loaded = nullptr;  // the entry as shown last: the base of the changed flag
  char name[31] = "";
  bool newentry = false, changed = false;
  bool refused = false;       // the last Add or Update asked for a field to be corrected
  int busy = 0;               // the dialog itself is setting controls
};
void PD_formread(HWND dlg, PDENTRY* e);
void PD_formshow(PDFORM* f, HWND dlg, PDENTRY& e);
bool PD_formsame(const PDENTRY& a, const PDENTRY& b);
// Clearing: every field and the name selection empty, nothing loaded.
void PD_formclear(PDFORM* f, HWND dlg);
// Loading: the entry of line index of the name list shown.
ULERROR PD_formload(PDFORM* f, HWND dlg, int index);
// Add and Update of the shown entry; a field to correct is reported with a
// message and sets refused.
ULERROR PD_formadd(PDFORM* f, HWND dlg);
ULERROR PD_formupdate(PDFORM* f, HWND dlg);
int PD_formnameindex(HWND dlg, const char* name);  // exact line of the name list, -1
LRESULT PD_count(HWND dlg, int id, bool combo);    // lines of a list, 0 without it

// The small dialogs (pd_dlggroup.cpp). The shared group name passes the
// group between the maintenance dialog and them.
char* PD_sharedgroup();
bool PD_takememberschanged();
INT_PTR PD_wndaddgroup(HULINFO ctx, HWND owner);
ULERROR PD_wndgroupmembers(HULINFO ctx, HWND owner);
INT_PTR PD_wndprintorder(HULINFO ctx, HWND owner);

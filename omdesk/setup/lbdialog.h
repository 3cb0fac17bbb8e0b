// What the setup dialogs share: running a template, number fields that
// refuse letters, lists filled from KOVLANG, and the error display.
#pragma once

#include "lbsetup.h"

#include <string>
#include <vector>

#define LBERR_NOTNUMBER 13545  // "Field must be a number"
#define LBERR_NOMEM 13072      // "Out of memory"

// Runs template id modally with proc over owner; -1 (no template) is logged
// as 13071 under name and returned. *result takes the dialog's end value.
ULERROR LB_rundialog(HULINFO ctx, HWND owner, UINT id, DLGPROC proc, const char* name, INT_PTR* result);

// A field holding an unsigned number (blanks around it allowed): 0 and
// *value, or 13545 for an empty field, letters or signs.
ULERROR LB_readnumber(HWND dialog, int id, LONG* value);
// Text of a field, cut to size - 1 characters.
void LB_readtext(HWND dialog, int id, char* out, int size);
// A combo box filled with the KOVLANG strings ids[0..n) and line select
// chosen (none when out of range).
ULERROR LB_filllist(HULINFO ctx, HWND dialog, int id, const UINT* ids, int n, int select);
// The chosen line of a combo box; -1 when none is.
int LB_chosen(HWND dialog, int id);
// What every settings dialog answers alike: the suite's background, F1
// and the Help button (4) with its help context, Cancel (2) ending with 1.
// True when msg was one of them.
bool LB_common(HULINFO ctx, HWND dialog, UINT msg, WPARAM wp, DWORD help);
// A hub's row: the hub is disabled while the sub-dialog open(ctx, hub)
// runs; its error is shown; the hub is enabled again and stays open.
ULERROR LB_runrow(HULINFO ctx, HWND hub, ULERROR (*open)(HULINFO, HWND));
// Shows a refusal (KOVLANG message) and puts the focus on the field.
void LB_refuse(HULINFO ctx, HWND dialog, UINT message, int field);
// Shows an error number (13545, 13105 ...) and puts the focus on the field.
void LB_refuseerror(HULINFO ctx, HWND dialog, ULERROR code, int field);

// The current script's folder <base>Script<s>\ (UL_PATHSIZE bytes).
ULERROR LB_scriptfolder(HULINFO ctx, char* folder);
// The record dialog over a voice file (the media's entry); not built
// without the media.
ULERROR LB_recordfile(HULINFO ctx, HWND owner, const char* path);
// A prompt of the current script recorded again, by its number.
ULERROR LB_changeprompt(HULINFO ctx, HWND owner, SHORT prompt);
// The names (without folder) of the files that match pattern, at most
// most of them, in the order the search gives them.
std::vector<std::string> LB_findfiles(const char* pattern, size_t most);

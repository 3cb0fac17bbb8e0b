// What the setup dialogs share: running a template, number fields that
// refuse letters, lists filled from KOVLANG, and the error display.
#pragma once

#include "lbsetup.h"

#define LBERR_NOTNUMBER 13545  // "Field must be a number"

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
// Shows a refusal (KOVLANG message) and puts the focus on the field.
void LB_refuse(HULINFO ctx, HWND dialog, UINT message, int field);
// Shows an error number (13545, 13105 ...) and puts the focus on the field.
void LB_refuseerror(HULINFO ctx, HWND dialog, ULERROR code, int field);

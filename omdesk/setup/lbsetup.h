// OMDESK's setup dialogs: the Setup hub and the dialogs it opens, the
// mailbox password and greeting, and the modem feature check that the
// dialogs and the message viewers ask before they show a control.
#pragma once

#include "ormshell.h"

// Features of LV_checkfeature.
#define LV_FEATURESPEAKERPHONE 1
#define LV_FEATUREDATAFAX 2
#define LV_FEATURECALLERID 3
#define LV_FEATUREDRING 4

// Errors of the dialogs.
#define LBERR_NODIALOG 13071   // "Cannot create dialog box"
#define LBERR_SYSTEM 13002     // "General system error"

// Whether the modem offers a feature: 0 not offered; for 1 and 2 the device
// layer's 1 or 2; for 3 the HARDWARE CALLERID number. Numbers outside 1-4
// answer 0.
ULERROR LV_checkfeature(HULINFO ctx, SHORT feature, SHORT* answer);

// The Setup dialog (template 4841), owned by the phone panel when it is
// open, else by the main window. Done and Escape both give 0; FX_busy is
// cleared when it ends.
ULERROR LB_wndsetup(HULINFO ctx);
INT_PTR WN_lbsetup(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The owner's remote-retrieval password (template 4837): four digits or
// none. LB_ is the Setup dialog's opener, LV_ the script selection's.
ULERROR LB_wndsetmailbox(HULINFO ctx, HWND owner);
ULERROR LV_wndsetmailbox(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetupmailbox(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Checks a typed password: empty (none) or exactly four digits, not 0000.
// 0 accepted (*value the number, 0 for none), else the KOVLANG message id.
UINT LV_checkpassword(const char* text, LONG* value);

// Records the answering machine's greeting SCRIPT<s>\GREETSA of the current
// script in the record dialog.
ULERROR LV_recordgreeting(HULINFO ctx, HWND owner);

// Set Communications Parameters (template 4835). Cancel puts every value
// back; on OK a changed dial prefix or suffix is written to [GENERAL] at
// once (the first failed write is the answer), the rest at the end.
ULERROR FQ_wndsetparm(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetcommparm(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The ring fields for the toll saver on or off.
ULERROR LV_tollsaverfields(HULINFO ctx, HWND dialog, SHORT on);

// System Information (template 4818): the owner's data. Every field is
// filled even when a [GENERAL] key is missing (one error shown).
ULERROR LV_setgenparm(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetgenparm(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Set Voice Parameters (template 4806, 4873, or 4872 for a device with
// one bits-per-sample choice) and Set Fax Forward Parameters (4839). Every
// value is checked before any is stored; Cancel puts the copies back.
ULERROR LV_wndsetparm(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetparm(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndsetfaxforward(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetfaxforward(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Re-configure Modem (template 570): COM1-COM4 probed, the chosen port
// written as COMPORT; *result 0 confirmed, 1 cancelled (and with the TAPI
// setting, nothing shown and 1). Information about modem (template 571).
ULERROR OM_configure(HULINFO ctx, HWND owner, SHORT* result);
INT_PTR WN_omconfigure(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR OM_aboutmodem(HULINFO ctx, HWND owner);
INT_PTR WN_omaboutmodem(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Start Communication Program (4821): the list of up to ten programs in
// [GENERAL]; path gets the chosen one (80 bytes), *cancelled 0 after Start.
ULERROR LV_wndsetdataparm(HULINFO ctx, HWND owner, char* path, SHORT* cancelled);
INT_PTR WN_lvgetcommprogname(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Manual Fax/Data Operation (4845): answers now and receives what is chosen.
ULERROR LV_wndmanual(HULINFO ctx, HWND owner);
INT_PTR WN_lvmanual(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Diagnostics (573): debugging on or off for this run; Display Msg shows a
// copy of the trace file in Notepad.
ULERROR OM_wnddiag(HULINFO ctx, HWND owner);
INT_PTR WN_omdiag(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Start Up dialog (572), shown until DATA\SECOND.DES exists.
ULERROR OM_start(HULINFO ctx, HWND owner);
INT_PTR WN_omstart(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The tutorial help file's contents.
ULERROR LV_showtutorial(HULINFO ctx, HWND owner);

// Fills the shell's entries of the setup dialogs (omsetup.h).
void LB_registerhooks();

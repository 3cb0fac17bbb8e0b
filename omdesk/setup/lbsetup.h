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

// The upkeep of a mailbox for a mailbox form (name 110, number 111,
// password 112, full name 113, PBX extension 114, pager 116 with 117, type
// radios 118/119, Update 183, Add 201, Delete 203 and 185). The mailbox is
// the setup mailbox of OM_global; nothing in OMDESK opens such a form.
ULERROR LV_getmailboxparms(HULINFO ctx);
ULERROR LV_showmailbox(HULINFO ctx, HWND form);
ULERROR LV_savemailboxparms(HULINFO ctx, HWND form);
ULERROR LV_newmailbox(HULINFO ctx, HWND form);
ULERROR LV_mailboxbuttons(HULINFO ctx, HWND form);
// *done 1 once the record and parameters are stored; a refused field
// shows its message, keeps the focus there and gives 0 with *done 0.
ULERROR LV_updatemailbox(HULINFO ctx, HWND form, SHORT* done);
ULERROR LV_asksavemailbox(HULINFO ctx, HWND form, SHORT* done);
// MBOXnnn with DSEND and DRECV (13002 when one is missing), creating them
// (and FOD), removing them with their files.
ULERROR LV_checkdir(HULINFO ctx, SHORT mailbox);
ULERROR LV_createmailboxdirs(HULINFO ctx, SHORT mailbox);
ULERROR LV_createdir(HULINFO ctx, const char* path);
ULERROR LV_deletemailboxdirs(HULINFO ctx, SHORT mailbox);
ULERROR LV_deletefiles(HULINFO ctx, const char* directory);
// A new mailbox's greeting GREET<n> from GREETMB; the record blanked and
// the greeting removed.
ULERROR LV_addmailboxfiles(HULINFO ctx, SHORT mailbox);
ULERROR LV_deletemailboxfiles(HULINFO ctx, SHORT mailbox);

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
// The voice number of an entry picked in the phone book (13000 cancelled);
// number holds 31 bytes.
ULERROR LV_phonebooknumber(HULINFO ctx, char* number);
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

// The optional telephone features: speaker phone or dialer panel at start
// (4857/4876), caller ID (4856; the modem is switched after Done),
// distinctive ring with the answer mode per pattern (4822), and the sound
// card's use (4833 for model 3, else 4834). A feature the modem lacks only
// shows "This feature is not available for your modem".
ULERROR LV_wndsetspeakerphone(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetspeakerphone(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndsetcallerid(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetcallerid(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndsetdring(HULINFO ctx, HWND owner);
INT_PTR WN_lvsetdring(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_wndsetsound(HULINFO ctx, HWND owner);
// Setup Additional Modem Features: the hub of the four above; its rows by
// caller ID and speaker phone (4871, 4874, 4855, 4875). Nothing opens it.
ULERROR LV_wndmodem(HULINFO ctx, HWND owner);
INT_PTR WN_lvmodem(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR WN_lvsetsound(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Pager Information (4847) of the setup mailbox, with a test page
// (prefix "012" sep "34" sep "56" sep "78" suffix). Nothing opens it.
ULERROR LV_wndpagerinfo(HULINFO ctx, HWND owner);
INT_PTR WN_lvpagerinfo(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Voice Over File (4826): the current script's prompts with the first line
// of their text; Record/Play opens the record dialog on the chosen one.
ULERROR LV_wndvoiceoveer(HULINFO ctx, HWND owner);
INT_PTR WN_lvvoiceover(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// One entry "<name>\t<first text line>" (79 characters at most).
ULERROR LV_voiceoverentry(HULINFO ctx, HWND dialog, const char* name);
// The first line of a voice file's text (80 bytes); empty without one.
ULERROR LV_readdescline(HULINFO ctx, const char* voice, char* text);

// Setup Fax On Demand (4865; the procedure serves 4866 too): the documents
// of the mailbox's fax-on-demand folder (mailbox 0 in this edition). The
// digit count and the maximum are written when the dialog ends, however it
// ends. LB_fodstart reads them for a mailbox (the opener's first step).
typedef struct FODDOCREC {
  char path[80];         // folder and number, no extension
  char description[40];
  LONG number;
  SHORT pages;
} FODDOCREC;
ULERROR LB_wndsetupfod(HULINFO ctx, HWND parent);
ULERROR LB_fodstart(HULINFO ctx, SHORT mailbox);
// The catalogue of the documents listed last: a heading, a blank line and a
// line per document (number, pages, description); the print step's file.
ULERROR LB_writefodreport(HULINFO ctx, const char* name);
INT_PTR WN_lbsetupfodn(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// A new document's number and description (1005), a description (1004);
// *cancelled 0 only after OK.
ULERROR LB_askfodnum(HULINFO ctx, HWND parent, FODDOCREC* rec, SHORT* cancelled);
INT_PTR WN_lbaskfodnum(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LB_wndchangefodnum(HULINFO ctx, HWND parent, FODDOCREC* rec, SHORT* cancelled);
INT_PTR WN_lbchangefodnum(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Fax-back documents: nine places, each a fax document (VOICE FAXBACK1-9).
// The language library holds no template 4813, so the opener ends with
// 13071 and touches nothing; the procedure serves a template with the
// controls it handles. After a run the line reopens voice processing.
ULERROR LV_wndchangefaxback(HULINFO ctx, HWND parent);
INT_PTR WN_lvchangefaxback(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Select Script (4842): the answer mode SCRIPTFUNCTION, 26 answering
// machine, 25/19/30 the receiving option (4859), 21 fax on demand, 31
// custom, 32 advanced script; Select runs the chosen mode's set-up.
// Nothing in OMDESK opens these dialogs.
ULERROR LB_wndselectscript(HULINFO ctx, HWND owner);
INT_PTR WN_lbselectscript(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LB_selectsript(HULINFO ctx, HWND dialog, SHORT setup, SHORT* code);
// *code: in the answer mode to start from, out the chosen option (kept on
// Cancel). LB_receivingoption is the remembered option (25 at start).
ULERROR LB_wndrecvoption(HULINFO ctx, HWND owner, SHORT* code);
INT_PTR WN_lbrecvoption(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
SHORT LB_receivingoption();
// One call of the current script on the handset (mask "ect", no speaker
// phone), then the mask, SPEAKERPHONE and the voice device restored.
ULERROR LB_testscript(HULINFO ctx);
// The older selection by kind (MULTIBLOCK, 0-6) on template 4842.
ULERROR LV_wndselectscript(HULINFO ctx, HWND owner);
INT_PTR LV_multiblock(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_mailboxscriptsetup(HULINFO ctx, HWND owner);
// The single-block script's function (template 4820 of the program, which
// it does not hold: 13071).
ULERROR LV_wndsetscript(HULINFO ctx, HWND owner, SHORT* result);
INT_PTR WN_lvsetscript(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Setup Advanced Script (4814): FUNCTIONARRAY0-10, one function per key.
ULERROR LV_wndchangemenu(HULINFO ctx, HWND owner, SHORT* result);
INT_PTR WN_lvchangemenu(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// *repeat 0 for the functions one key only may have (11, 13).
ULERROR LV_singleusefunction(SHORT code, SHORT* repeat);

// Fills the shell's entries of the setup dialogs (omsetup.h).
void LB_registerhooks();

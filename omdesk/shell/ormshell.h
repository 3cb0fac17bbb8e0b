// OMDESK's main program shell: the program-wide state, the main window's
// private messages and command ids, and the shell routines that start the
// program, run its window, timer and commands, and end it.
#pragma once

#include "kovvq.h"
#include "ormmsg.h"
#include "omsettings.h"

// The main window's class, class values, private messages and WM_USER
// commands are the suite's (ormmsg.h).
#define ORM_HANDLEMAIN 101
#define ORM_LINETIMER 1008
#define ORM_TICKMS 2000

// Error numbers of the shell.
#define ORMERR_LINE 900          // line number out of range, no shared mapping
#define ORMERR_NODIALOG 13071
#define ORMERR_NOWINDOW 13073
#define ORMERR_NOTIMER 13074
#define ORMERR_NOREGISTER 13075
#define ORMERR_DISKFULL 13076
#define ORMERR_UNKNOWNCMD 13001
#define ORMERR_NOATOM 5510
#define ORMERR_BADATOM 5511
#define ORMERR_PREFWRITE 5620

// Status texts (KOVLANG).
#define ORM_STATUSREADY 9999
#define ORM_STATUSINIT 9998
#define ORM_STATUSEND 709
#define ORM_STATUSSIZE 708
#define ORM_STATUSDDE 704
#define ORM_NOTBUILTTEXT 9997

// The KOVTEXT style of the status area's three texts: left aligned and
// word-wrapped (0x2000), framed like a window on light grey (0x0020).
#define ORM_STATUSTEXTSTYLE 0x2020

// The line states of KOVBD item 5207.
#define ORM_LINEIDLE 1
#define ORM_LINECALL 2

// The shell's state (one instance). Handles are 32-bit; flags and counters
// 16-bit.
typedef struct ORMSTATE {
  HINSTANCE hInstance;
  HULINFO ulinfo;
  HWND hWndMain, hWndWork, hWndDebug, hWndFax;
  HWND hWndStatus, hWndCount, hWndRecv, hWndAction;
  HWND hDlgAbout, hDlgPhone, hDlgModeless, hDlgCaller;
  HACCEL hAccel;
  HMENU hMenu;
  HICON hIconClass;
  HINSTANCE hKovdlg;
  SHORT lineArg;           // the line this instance serves
  SHORT lineIcon;
  SHORT winVersion;
  SHORT timerOn;
  SHORT openState;         // 0 not opened, 1 opened, 2 closing
  SHORT running;
  SHORT inWork;
  SHORT splashMode;
  LONG firstShowStarted, firstShowDone;
  SHORT pollCount, pollPeriod;
  SHORT settingsDirty;
  char statusSuffix[80];
  SHORT refreshButtons;
  DWORD helpId;
  // A close asked from outside (a signal) that the busy line held off: it
  // is asked again when the line is free.
  SHORT closePending;
  SHORT status;            // the status text shown now (KOVLANG number)
  HFONT hFontStatus;       // the status line's font (made at the first WM_CREATE)
  SHORT borderX, borderY;  // the system's border sizes
  RECT mainClient;         // the main window's client rectangle at the last layout
  SHORT colorDisplay;      // more than one plane or bit per pixel
} ORMSTATE;

extern ORMSTATE ORM;
// The main window's own state: a document hand-over runs (ORM_procdrvmsg);
// the next activation gives the focus back to hDlgCaller.
extern LONG handoverActive, activateFocus;
// The system font's average character width (the gap between the status
// area's texts).
extern SHORT charWidth;
// The counts of the last fax-log check: faxNew the new received faxes.
extern SHORT faxNew, faxAux;
// 1 while the fax desk's send dialog is open for a hand-over or the send
// command (588). Nothing reads it: the dialog gives the idle message the
// main window would post it no meaning.
extern SHORT sendFolderActive;
extern SHORT FX_busy;      // the line tick, a fax session or modal modem work runs
extern SHORT OM_busy;      // an outside program holds the line

// The shell preferences of section [OMDESK].
typedef struct ORMPREFS {
  SHORT errTrace, showErrors, runFax, autoAddFolder, noAudioWarning;
  SHORT useFolder, useSystemFont, noIconText;
  SHORT placeX, placeY, placeWidth, placeHeight;
} ORMPREFS;
extern ORMPREFS ORM_prefs;
// Settings or shell preferences changed and are to be saved.
extern SHORT settingsChanged;

// The placement block handed between the preference routines.
typedef struct PARMBLOCK {
  LONG valid;
  LONG x, y, width, height;
} PARMBLOCK;

// Start-up, loop and end (the program's entry; argument text as a command
// line, show command as nCmdShow).
int ORM_winmain(HINSTANCE inst, const char* cmdline, int cmdshow);
ULERROR ORM_registerclasses(HINSTANCE inst);
ULERROR ORM_open(HULINFO ctx);
ULERROR ORM_close(HULINFO ctx);
void ORM_cleanup(HULINFO ctx);
ULERROR ORM_firstshow(HULINFO ctx, LPARAM lp);
ULERROR ORM_linetick(HULINFO ctx);
void ORM_endcommand(HULINFO ctx);
ULERROR ORM_beep(void);
// Asks the program to end as WM_CLOSE does, now or as soon as the line is
// free (signals use it).
void ORM_requestclose(void);
// The close a signal asks (from the signal watcher's thread): the changed
// settings are saved without the question, and when the program is already
// past its message loop, the box it shows while it ends (the save question
// among them) is ended so that the program ends.
void ORM_signalclose(void);

// The main window.
LRESULT ORM_wndprocmain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
ULERROR ORM_usercommand(HULINFO ctx, HWND hwnd, WORD id, LPARAM lp);
ULERROR ORM_procdrvmsg(HULINFO ctx, SHORT pages, ATOM atom, SHORT kind);
// The manager-busy flag 6 of KOVLIB2, mirrored in the window word at byte 4.
void ORM_setbusy(SHORT on);
SHORT ORM_isbusy(void);

// Communication start-up and the board.
ULERROR ORM_startcomm(HULINFO ctx, HWND owner);
ULERROR ORM_closecomm(HULINFO ctx);
ULERROR ORM_pollboard(HULINFO ctx);
// Logon: mode 0 asks for the mailbox, mode 1 (the start) keeps the current
// one; the main window's caption and the mailboxes' message totals follow.
ULERROR ORM_openvoice2(HULINFO ctx, SHORT mode);
// Sets every mailbox's KOVBD total of a kind to the records its log holds;
// count is the user's (0: all mailboxes).
ULERROR ORM_countvoice(HULINFO ctx, LONG user, SHORT* count);
ULERROR ORM_countdata(HULINFO ctx, LONG user, SHORT* count);
ULERROR ORM_countfax(HULINFO ctx, LONG user, SHORT* count);
extern SHORT currentMailbox;  // the mailbox logged on in the main window
ULERROR ORM_getrecvstatus(HULINFO ctx, char* text);

// Commands.
ULERROR ORM_command(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled);
// Links of the chain: the voice commands behind the view link, the fax commands behind the task link.
ULERROR ORM_voicecommand1(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled);
ULERROR ORM_voicecommand2(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled);
ULERROR ORM_faxcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled);
// The task link: 710 the fax program started for another program (which
// only a direct call reaches: through the chain 710 is "queue changed"),
// 720 ended, 750 and 751 activation; the ids it does not own go to the fax
// link.
ULERROR ORM_taskcommand(HULINFO ctx, WORD id, LPARAM lp, SHORT* handled);
// 1 while the fax program (task 0) runs as command 710 started it: command
// 720 ends it, or the close's epilogue.
extern SHORT taskStarted;
ULERROR ORM_adjust(HULINFO ctx);
ULERROR ORM_setmenustates(HULINFO ctx, HMENU menu);
LONG ORM_buttonindex(WORD id);

// Layout and status line.
// The main window's children: work area, trace window, status area and its
// three texts (the start-up's steps 22-25).
ULERROR ORM_createchildren(HULINFO ctx);
ULERROR ORM_layout(HULINFO ctx);
// The program's top-level window whose handle has this low word, 0 for none.
HWND ORM_windowofword(WORD word);
ULERROR ORM_showfaxcounts(HULINFO ctx);
ULERROR ORM_modelessstate(HULINFO ctx, SHORT mode, HWND view);
// Its steps: the main window fitted around a view (unless keepSize; the
// rectangle before remembered when savePlacement), the pressed button
// released, the remembered rectangle put back (unless keepSize).
ULERROR ORM_fitmodeless(HULINFO ctx, HWND view);
ULERROR ORM_releasebutton(HULINFO ctx);
ULERROR ORM_restoreplacement(HULINFO ctx);
// The minimum tracking size WM_GETMINMAXINFO gave last.
void ORM_setmintrack(SHORT width, SHORT height);
typedef struct ORMVIEWSTATE {
  SHORT viewButton, pressedButton, keepSize, savePlacement;
  RECT savedRect;
} ORMVIEWSTATE;
// The layout's view variables (for tests and traces).
void ORM_viewstate(ORMVIEWSTATE* out);
// The trace window at the bottom of the work area, height pixels high (> 0).
ULERROR ORM_placedebug(HULINFO ctx, SHORT height);
// A child's rectangle in parent (0: the main window's client at the last
// layout): kind 1, 3 top left, 2 bottom, 4 right, others keep x and y; a
// size is the base (client less borders) for a numerator or denominator
// below 1, the numerator for a denominator of 1, else its share of the base.
ULERROR ORM_childplacement(HULINFO ctx, HWND parent, SHORT kind, SHORT wnum, SHORT wden, SHORT hnum, SHORT hden,
                           SHORT* x, SHORT* y, SHORT* width, SHORT* height);
// The light grey background; 1.
SHORT ORM_paintbackground(HULINFO ctx, HWND window, HDC dc);
// Hooks of the main window procedure: nothing handled.
ULERROR ORM_sizehook(HULINFO ctx, HWND window, UINT msg, WPARAM wp, LPARAM lp, SHORT* handled);
ULERROR ORM_keyhook(HULINFO ctx, HWND window, UINT msg, WPARAM wp, LPARAM lp, SHORT* handled);
// The status area's and the image class's procedures (DefWindowProc).
LRESULT ORM_faxwndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ORM_imagewndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
ULERROR ORM_precommand(HULINFO ctx, WORD id, LPARAM lp);
// The button of a command becomes the pressed one while its view is open.
ULERROR ORM_setviewbutton(HULINFO ctx, WORD id);
// A view command's layout: remember the main window's rectangle before it is
// fitted (no view was open), and whether the main window keeps its size.
void ORM_viewplacement(SHORT saveplacement, SHORT keepsize);
// 1: opening a view keeps the main window's size (the phone panel shows).
void ORM_setkeepsize(SHORT keepsize);
// Opens the phone panel (hDlgPhone); the main window is hidden unless DEBUG.
ULERROR ORM_dospeakerphone(HULINFO ctx);
// An empty extension point of the command chain.
ULERROR ORM_vfhook(HULINFO ctx);
ULERROR ORM_checkmenu(HULINFO ctx);
ULERROR ORM_alwaysopen2(HULINFO ctx);
ULERROR ORM_alwaysclose2(HULINFO ctx);
ULERROR ORM_resetsys(HULINFO ctx);
// Shows KOVLANG text id (with statusSuffix) on the status line; returns the
// id shown before. Texts over 79 characters are cut; a missing text shows
// an empty line.
SHORT ORM_setstatus(HULINFO ctx, SHORT id);
SHORT ORM_getminwidth(HULINFO ctx);
SHORT ORM_getminheight(HULINFO ctx);
extern SHORT faxHeight;  // the status area's height (from the status font)

// Preferences and small routines.
ULERROR ORM_checkpref(HULINFO ctx, WORD* present);
ULERROR ORM_defparm(HULINFO ctx, PARMBLOCK* block);
ULERROR ORM_getparm(HULINFO ctx, PARMBLOCK* block);
ULERROR ORM_saveparm(HULINFO ctx, PARMBLOCK* block);
ULERROR ORM_setplacement(HULINFO ctx, const PARMBLOCK* block);
ULERROR ORM_prolog(HULINFO ctx);
ULERROR ORM_epilog(HULINFO ctx);
ULERROR ORM_settitle(HULINFO ctx);
// The caption names the mailbox logged on: the title, " - ", its name.
ULERROR ORM_setmailboxtitle(HULINFO ctx, const char* name);
ULERROR ORM_setuser(HULINFO ctx);
ULERROR ORM_sethelpname(HULINFO ctx);
ULERROR ORM_autoprint(HULINFO ctx);

// The device layer as the shell starts, ticks and stops it: voice
// processing opened on the line, one tick of the family's line timer, and
// voice processing closed.
ULERROR ORM_devicestart(HULINFO ctx);
ULERROR ORM_devicetick(HULINFO ctx);
ULERROR ORM_devicestop(HULINFO ctx);
// While the line waits for its modem to come back, the status line says so
// (after each tick: a command's end shows "Ready" again).
void ORM_modemstatus(HULINFO ctx);

// The messages between the suite's programs and libraries: the private
// messages of OMDESK's main window and of the companion programs, the class
// names and values by which the programs find those windows, and the WM_USER
// commands the libraries post to the main window. Sender and receiver both
// take them from here, with what each message's parameters carry. KOVUL's
// header: every program and library of the suite links KOVUL.
#pragma once

// ---- Finding the windows ----
// OMDESK's main window class, and the older main window a second start
// brings forward.
#define KOVFAXMANAGER_CLASS "KOVFAXMANAGER_CLASS"
#define ORM_OLDCLASS "ORMENTEL:MAIN"
// The class value (class long 0) of the suite's listening windows: OMDESK's
// main window on every line.
#define ORM_CLASSID 0x10000L
// The class value of the companion programs.
#define ORM_TASKCLASS 0x1000L

// ---- Private messages ----
// A call is ready for an application of the SDK: wParam 0, lParam 0; posted
// to every window of class value ORM_CLASSID.
#define ORM_SDKREQUEST 0x6FD0
// The application's answer: wParam the SDK block (a global memory handle),
// lParam its result.
#define ORM_SDKREPLY 0x6FD2
// To a companion program: stop, then start again, its line work; 0, 0.
#define ORM_TASKSTOP 0x6FE0
#define ORM_TASKSTART 0x6FE1
// Receive a fax by hand: KOVSF posts it to the companion programs (class
// value ORM_TASKCLASS); 0, 0. No window of the suite takes it.
#define ORM_MANUALRECV 0x6FE4
// Poll the board at once; parameters unused.
#define ORM_REFRESH 0x6FF1
// The fax queue changed; parameters unused. KOVSF and the shell post it to
// the main window, KOVVQ and the speed dialer to the companion programs.
#define ORM_QUEUECHANGED 0x6FF3
// A document handed over by another program: wParam the page count, lParam a
// global atom naming the page base name.
#define ORM_DOCHANDOVER 0x6FF6
// A printed document, from the fax print service once the main window's busy
// word (window byte 4) is 0: wParam the page count, lParam a global atom of
// the page base name (the sender deletes it when the send returns).
#define ORM_SPOOLDOC 0x6FF9
// A message was stored or a fax received, posted to class value ORM_CLASSID.
// After a stored message's notice: wParam its kind (VP_KINDFAX 2 a fax),
// lParam the request id of its e-mail notice (0 for none). After a fax
// received on a call in progress: wParam 0, lParam the receive log's record
// number. OMDESK's main window passes it to its default procedure.
#define ORM_RECVNOTIFY 0x6FFE
// A dial-out batch job ended; parameters unused; posted to class value
// ORM_CLASSID. The main window takes it as ORM_QUEUECHANGED.
#define ORM_BATCHDONE 0x6FFF

// ---- WM_USER commands of the main window (wParam the id, lParam the argument) ----
// Clear the working folder (KOVSF's queue window after a send); lParam 0.
#define ORM_CMDCLEARFOLDER 631
// The folder viewer changed what it shows (KOVFD, KOVLIB1); lParam 0.
#define ORM_CMDFOLDERVIEWER 649
// Nothing but the end of a command (KOVFD after a folder step); lParam 0.
#define ORM_CMDNOTHING 691
// Pass on to the open view: the main window posts WM_COMMAND 694 to it; to
// KOVLIB2's folder viewer, the main window's own notice (lParam the main
// window, 0 when it ends).
#define ORM_CMDPASSON 694
// The user took the line on the speaker phone (the device families): the
// phone panel opens; lParam 0.
#define ORM_CMDSPEAKERPHONE 1055

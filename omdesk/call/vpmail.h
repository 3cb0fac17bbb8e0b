// The answering machine's own operations: prompts and the small questions
// every menu is made of, the mailbox choice and message recording, logon and
// passwords, the playback menu, and remote maintenance by phone.
#pragma once

#include <initializer_list>

#include "kovul.h"
#include "vpcall.h"
#include "vpscript.h"

// ---------------------------------------------------------------------------
// Prompts (vp_prompt.cpp, vp_speak.cpp).

// Kinds of VP_getvoicename: the odd kind is the voice file, the even kind
// its text side file.
#define VP_KPROMPT 3
#define VP_KPROMPTTEXT 4
#define VP_KNUMBER 5
#define VP_KNUMBERTEXT 6
#define VP_KGREET 7
#define VP_KGREETTEXT 8
#define VP_KDIGIT 9
#define VP_KDIGITTEXT 10
#define VP_KDAY 11
#define VP_KDAYTEXT 12
#define VP_KFOD 13
#define VP_KFODTEXT 14
#define VP_KTIME 15
#define VP_KTIMETEXT 16

// Table prompt ids.
#define VP_PNOANSWER 0
#define VP_PGREETING 1
#define VP_POPERATOR 2
#define VP_PNOMORE 4
#define VP_PPRESSFAX 5
#define VP_PLVMSG 8
#define VP_PPASSWORD 9
#define VP_PNEXTMSG 10
#define VP_PA1 11
#define VP_PCGREET 12
#define VP_PSYSTEM 13
#define VP_PMAINMENU 14
#define VP_PINVALID 15
#define VP_PRECORDCG 19
#define VP_PMAILBOX 20
#define VP_PANNOUNCE 21
#define VP_PMAILMENU 22
#define VP_PNUMBER0 23
#define VP_PYFAXNVOC 24
#define VP_PNFAXYVOC 25
#define VP_PYFAXYVOC 26
#define VP_PEXIT 27
#define VP_PASKMAIL 28
#define VP_PMONTH0 29      // MONTH<m> is VP_PMONTH0 + m
#define VP_PTIMEAM 42
#define VP_PTIMEPM 43
#define VP_PTIMEOH 44
#define VP_PTIMESIL 45
#define VP_PASKSCRIP 46
#define VP_PYOURNUM 52
#define VP_PTIMEOUT 56
#define VP_PRECORDC 57
#define VP_PGREETSA 58
#define VP_PFBYOUR 100
#define VP_PFBNUMC 103

#define VP_PROMPTTEXTLEN 80   // text side file line buffers
#define VP_PROMPTPATHLEN 80   // a prompt path is at most 79 characters

// The folder of the current script's prompts (<PATH>Script<n>\).
ULERROR VP_getvoicename(HULINFO ctx, char* path, SHORT n, SHORT kind);
ULERROR VP_getvoicetext(HULINFO ctx, SHORT id, char* text);
ULERROR VP_getnumbertext(HULINFO ctx, SHORT n, char* text);
// A table prompt's text on the status line, then the prompt played with the
// given wait seconds, wait flag and most keys; keys (at least 80 bytes) gets
// what the caller typed. The common step of every question.
ULERROR VP_askprompt(HULINFO ctx, SHORT id, SHORT seconds, SHORT wait, SHORT maxkeys, char* keys);
// A question waiting TIMEOUT seconds for up to maxkeys keys: VPR_NOINPUT
// when none came, VPR_HUNGUP when the caller hung up; else 0 and the keys.
ULERROR VP_askentry(HULINFO ctx, SHORT id, SHORT maxkeys, char* keys);
ULERROR VP_playprompt(HULINFO ctx, SHORT id);
// One more failed try of a question: VPR_TOOMANY once more than MAXERRORLOOP
// tries failed, else INVALID is played (its error, or 0: ask again).
ULERROR VP_failedtry(HULINFO ctx, SHORT* failed);
// The mailbox greeting GREET<n> with the extension of recordings (".WAV"
// when the family records wave files), as the line records and plays it.
ULERROR VP_greetingfile(HULINFO ctx, SHORT mailbox, char* path);
ULERROR VP_playinvalid(HULINFO ctx);
ULERROR VP_goodbye(HULINFO ctx);
ULERROR VP_announce(HULINFO ctx, SHORT* flag);
ULERROR VP_playgreeting(HULINFO ctx, SHORT mailbox);
ULERROR VP_saynumber(HULINFO ctx, const char* digits);
ULERROR VP_speakdigits(HULINFO ctx, const char* digits, const char* prompt);
ULERROR VP_askyesno(HULINFO ctx, SHORT id, SHORT* yes);
// keys: at least 80 bytes; the key that cut the list short, if any.
ULERROR VP_speaktime(HULINFO ctx, const TMSTRUCT* time, SHORT unused, char* keys);
// Menu function 98: the current time (VP_speakfixedtime), '*' 47104, a
// hang-up 47102, errors passed up.
ULERROR VP_speakfixedtime(HULINFO ctx);
ULERROR VP_speakclock(HULINFO ctx);
ULERROR VP_savedtmf(HULINFO ctx);
ULERROR VP_getdidnumber(HULINFO ctx, SHORT seconds, SHORT wait, SHORT maxdigits, char* digits);
// SCRIPT1\DIGIT0 to DIGIT9 as one list.
ULERROR VP_speakdigitlist(HULINFO ctx);

// ---------------------------------------------------------------------------
// Mailbox choice and message recording (vp_mailbox.cpp).

#define VP_USERTEXTLEN 80   // the mailbox's user text: 79 characters and the NUL

// The mailbox number that 1-3 digits before the first '#' name; -1 when
// the keys name none.
SHORT VP_keymailbox(const char* keys);
// A new temporary recording name (<PATH>TEMP\P<7 digits>) with the
// extension of recordings.
ULERROR VP_temprecording(HULINFO ctx, char* temp);
// A new temporary name (<PATH>TEMP\P<7 digits>, into name of UL_PATHSIZE
// bytes) that no file holds with any of the extensions given ("" for the
// name itself): a name a file holds (the counter of temporary names started
// again) is passed over for the next.
ULERROR VP_freetempname(HULINFO ctx, std::initializer_list<const char*> exts, char* name);

ULERROR VP_askmailbox(HULINFO ctx, SHORT* mailbox, SHORT* state);
ULERROR VP_mailboxprocess(HULINFO ctx, SHORT mailbox);
ULERROR VP_showmailboxuser(HULINFO ctx, SHORT mailbox, char* text);
ULERROR VP_leavemessage(HULINFO ctx);
ULERROR VP_mailboxfax(HULINFO ctx);
// With allow_notone set, a recording that stopped on silence is dropped and
// the function code ANSWERNOTONE (when not 0) runs in its place.
ULERROR VP_recordmessage(HULINFO ctx, SHORT allow_notone);
// finalpath (VP_FILENAMELEN bytes) is the name the message goes in under;
// a name a file holds is passed over, and finalpath names the one taken.
ULERROR VP_recordreview(HULINFO ctx, char* finalpath, SHORT* recorded, ULERROR* code, SHORT allow_notone);
// A request name (R<7 digits>, into id of UL_PATHSIZE bytes; drawn first
// when id is empty) for a new file folder + id + ext that no file holds: a
// name a file holds already (the request counter started again) is passed
// over for the next.
ULERROR VP_freerequest(HULINFO ctx, const char* folder, const char* ext, char* id);
// Messages kept in TEMP\ because their mailbox's folder refused them or
// their log record could not be written (each with its note, P<7 digits>.MBX
// beside it: the mailbox, the request name, the caller's number and the time
// of the call) are moved into their mailbox where it takes them now, logged,
// counted and announced as when they were recorded, once (a notice that
// fails then is traced); the others wait for the next look. A message keeps
// the note's file name only when that is its request name R<7 digits> with
// its own extension; else, or when the name is taken, it gets a new one.
// Looked at when voice processing opens and after each stored message; the
// number placed goes to placed (may be null).
ULERROR VP_placekept(HULINFO ctx, SHORT* placed);
// At start, before VP_placekept: what a killed program left is logged once.
// A take in TEMP\ (its note P<7 digits>.MBT beside it, written as the take
// began) with voice in it becomes a kept message; one without goes. A
// message in a mailbox's DRECV\ that no VOICE.LOG record names is logged
// under its own name with the file's time. The number logged goes to logged
// (may be null).
ULERROR VP_placeleft(HULINFO ctx, SHORT* logged);

// ---------------------------------------------------------------------------
// Logon and passwords (vp_logon.cpp).

ULERROR VP_loadlogonparm(HULINFO ctx);
ULERROR VP_logon(HULINFO ctx);
ULERROR VP_askpassword(HULINFO ctx, SHORT mailbox, SHORT* failed);
ULERROR VP_askfaxbackpassword(HULINFO ctx);

// ---------------------------------------------------------------------------
// The message playback menu (vp_playback.cpp).

ULERROR VP_playmessages(HULINFO ctx, SHORT mailbox);
ULERROR VP_sendvoice(HULINFO ctx, SHORT mailbox);
ULERROR VP_vlogfindtotal(HULINFO ctx, SHORT mailbox, SHORT maximum, LONG* records, SHORT* count);
ULERROR VP_vlognewexist(HULINFO ctx, SHORT mailbox, SHORT* exists);

// ---------------------------------------------------------------------------
// Remote maintenance by phone (vp_maint.cpp).

// The mailbox the owner last logged on to for maintenance; the pager request
// and the fax-forward cover page read it. Call entry sets it back to 0 at the
// start of every call, so one caller's request cannot reach the last owner.
extern SHORT VP_systemmailbox;
void VP_resetsystemmailbox(void);

ULERROR VP_entersystem(HULINFO ctx);
ULERROR VP_asksystemmailbox(HULINFO ctx, SHORT* mailbox, SHORT* notfound);
ULERROR VP_announcemessages(HULINFO ctx, SHORT mailbox, SHORT* state);
ULERROR VP_system(HULINFO ctx, SHORT mailbox);
ULERROR VP_changegreeting(HULINFO ctx);
ULERROR VP_recordgreeting(HULINFO ctx, const char* target, SHORT* hungup);

// The call in progress and what runs it: the call's state (VP_call), the
// results by which questions, menus and scripts end, the script interpreter
// with its menu loop and function table, the business functions, the memo
// and the e-mail notice, the fax reception of a call and the manual receive.
#pragma once

#include "kovul.h"

// Results that end a question, a menu level or the call. Every other
// non-zero status is an error.
typedef ULERROR SCRIPTRESULT;
#define VPR_TOOMANY 47100       // more failed tries than MAXERRORLOOP allows
#define VPR_NOINPUT 47101       // the caller typed nothing at a question
#define VPR_HUNGUP 47102        // busy or dial tone during a prompt
#define VPR_LASTOP 47103        // the operation that ends the call is done
#define VPR_MAINMENU 47104      // '*': back to the main menu
#define VPR_DATA 47105          // hand the call to data
#define VPR_FAX 47106           // hand the call to fax reception
#define VPR_SPEAKERPHONE 47108  // the status window's second button
#define VPR_USERCANCEL 13000    // Cancel in the status window, or the handset lifted

// One page of a pending fax-back job: the path of the page file.
#define VP_PAGEREFLEN 84

// The state of the current call; reset when a call is taken over
// (VP_process). The current script is OM_global.curscript (1-9).
typedef struct VPCALL {
  SHORT mailbox;                        // current mailbox 0-999, 0 at each main-menu start
  SHORT faxbackkind;                    // 0 none; 1 fax on demand / fax back; 2 remote fax back
  char faxbacknumber[80];               // where the pending fax-back job sends
  SHORT faxbackcount;                   // entries in faxbackpages
  char (*faxbackpages)[VP_PAGEREFLEN];  // malloc'ed by the preparing function, freed by VP_process
} VPCALL;

extern VPCALL VP_call;

// Call entry: one answered voice call, and the hand-overs.
ULERROR VP_process(HULINFO ctx);
ULERROR VP_processspeakerphone(HULINFO ctx);
ULERROR VP_initvoicelog(HULINFO ctx);
// The manual-receive entry (whichmode 0 detect data or fax, 1 data, 2 fax).
ULERROR fx_processrecv(HULINFO ctx, SHORT whichmode);

// Script interpreter and main menu.
ULERROR VP_runscript(HULINFO ctx);
ULERROR VP_askscript(HULINFO ctx);
ULERROR VP_singlemessage(HULINFO ctx);
ULERROR VP_singleblock(HULINFO ctx);
ULERROR VP_mainmenuloop(HULINFO ctx);
ULERROR VP_mainmenu(HULINFO ctx);
// key: first character of the key text, 0 when no key came.
ULERROR VP_keytofunction(HULINFO ctx, SHORT allownokey, SHORT* function, char key);
// One menu function by its code; used by menus, scripts and the recording.
ULERROR VP_processfunction(HULINFO ctx, SHORT function);
ULERROR VP_systemoperator(HULINFO ctx, SHORT* stopped);
// The country rule: a greeting too short or too long becomes SCRIPT1\country.
ULERROR VP_countryprompt(HULINFO ctx, char* path);
ULERROR VP_scriptexists(HULINFO ctx, SHORT digit, SHORT* exists);
ULERROR VP_greetingfunction(HULINFO ctx, SHORT* function);

// Business functions, memo, e-mail notice, after-call hooks.
ULERROR VP_processbusiness(HULINFO ctx, SHORT function);
ULERROR VP_memo(HULINFO ctx, SHORT mailbox, const char* source);
// attachments: count texts of 80 characters each.
ULERROR VP_processemail(HULINFO ctx, SHORT type, const char (*attachments)[80], SHORT count);
// The request name (R + 7 digits) of the last e-mail notice, empty when none.
extern char VP_lastnotice[80];

// Fax reception in a call and the receive-log lookup.
ULERROR VP_recvfax(HULINFO ctx);
ULERROR VP_faxmsgexist(HULINFO ctx, SHORT mailbox, SHORT* exists);

// Ring handling pieces.
ULERROR VP_readcallerid(HULINFO ctx);
ULERROR VP_decodecallerid(HULINFO ctx, const char* report, char* number);
ULERROR VP_lookupcaller(HULINFO ctx, const char* number);
ULERROR VP_dringid(HULINFO ctx);
ULERROR VP_ringsound(HULINFO ctx, SHORT stop);

// Rings the local operator while the caller waits (stopped 1: the caller
// ended the wait with '*', 0: nobody answered in OPERATORTIMEOUT); a lifted
// handset or a caller who left hangs the modem up: 47103.
ULERROR VP_operator(HULINFO ctx, SHORT* stopped);

// The fax services of a voice call: fax on demand from a mailbox's document
// folder, fax back of the installation's numbered documents, remote
// retrieval of a mailbox's received faxes, and the fax number a caller types
// for a later send, which becomes a queued fax job with an optional cover.
#pragma once

#include "kovvq.h"
#include "vpscript.h"

// One page of a page list: the page file and the fax receive-log record it
// belongs to (0 for a page that is not a received fax; the first record of
// the log is number 0 too, so the pending job's kind tells them apart). The pending job of
// VP_call keeps its pages in this layout.
typedef struct FAXPAGEREF {
  char name[80];
  LONG recordnum;
} FAXPAGEREF;
#ifdef __cplusplus
static_assert(sizeof(FAXPAGEREF) == VP_PAGEREFLEN, "a page reference is 84 bytes");
#endif

#define VP_FODMAXPAGES 100   // pages of one fax-on-demand or fax-back call
#define VP_RETRIEVEPAGES 99  // pages of one remote retrieval
#define VP_FODCHOICES 10     // documents of the choice list
#define VP_FAXBACKDOCS 10    // the fax-back document table, 0-9

#define VPERR_RLOGPAGES 47112     // "Error in fax log": a waiting fax without pages
#define VPERR_RLOGTOOMANY 47113   // "Received fax has too many pages"
#define VPERR_NOFFWDNUMBER 47200  // "No phone number specified"

// Table prompts of the fax dialogues.
#define VP_PINVALID2 3
#define VP_PASKPHONE 16
#define VP_PCONTINUE 17
#define VP_PFAXBACKG 18
#define VP_PFAXBACKC 29
#define VP_PASKFAX 53
#define VP_PFAXFWDC 54
#define VP_PFAXFWDEX 55
#define VP_PINVALID3 101
#define VP_PFBNUMNOW 102

// ---------------------------------------------------------------------------
// Fax on demand (vp_fod.cpp).

ULERROR VP_fod(HULINFO ctx);
ULERROR VP_lowfod(HULINFO ctx);
// choices: VP_FODCHOICES numbers, -1 for a free slot.
ULERROR VP_fodselect(HULINFO ctx, SHORT digits, SHORT most, LONG* choices);
ULERROR VP_fodfilename(HULINFO ctx, SHORT digits, LONG number, char* path);
ULERROR VP_fodlog(HULINFO ctx, const LONG* choices);
ULERROR VP_getfoddir(HULINFO ctx, SHORT mailbox, char* path);
// read non-zero: the file's value into *value (clamped to 1-8, missing 1);
// 0: the clamped value written, *value unchanged.
ULERROR VP_foddigits(HULINFO ctx, SHORT* value, SHORT mailbox, SHORT read);
ULERROR VP_fodmaxdoc(HULINFO ctx, SHORT* value, SHORT mailbox, SHORT read);
// text holds at least 9 bytes.
ULERROR VP_fodnumtostring(HULINFO ctx, SHORT digits, LONG number, char* text);
// text holds 80 bytes; empty and 0 when the file has no side file.
ULERROR VP_readdescfile(HULINFO ctx, const char* path, char* text);
ULERROR VP_savedescfile(HULINFO ctx, const char* path, const char* text);
ULERROR VP_fodaskkey(HULINFO ctx, SHORT* flag);

// ---------------------------------------------------------------------------
// Fax back and remote retrieval (vp_faxback.cpp).

// Page counts of the fax-back documents FAXBACK1-9 (entry 0 stays 0).
extern SHORT VP_faxbackdocs[VP_FAXBACKDOCS];
ULERROR VP_loadfaxbackdocs(HULINFO ctx);
ULERROR VP_fb1call(HULINFO ctx, SHORT unused, SHORT* nothing);
ULERROR VP_asksingle(HULINFO ctx, SHORT* docs, SHORT* nothing);
ULERROR VP_askmoredocs(HULINFO ctx, SHORT* finished);
ULERROR VP_askfaxbackorfwd(HULINFO ctx, SHORT* later);
ULERROR VP_faxback(HULINFO ctx, SHORT mailbox);
ULERROR VP_askcontinue(HULINFO ctx, SHORT* declined);

// Chosen documents delivered as the caller asks (ASKFAX, or FODOPTION):
// on this call after PRESSFAX ('*' there sends nothing), or later to a
// number the caller types (fax-back password first, dialling rule applied)
// as the call's pending job of kind 1. delivered 1 once sent or pending.
ULERROR VP_deliverdocs(HULINFO ctx, const FAXPAGEREF* list, SHORT count, bool beep, SHORT* delivered,
                       SHORT* later);
// The pages sent on the call in progress: a beep (not on model 31 when
// beep is 0), the switch to fax sending and the send.
ULERROR VP_sendpagesnow(HULINFO ctx, const FAXPAGEREF* list, SHORT count, bool beep);
// The received faxes of a retrieval list marked retrieved (first flag X),
// and line item 5228 of line 1 set to 2 for the message views.
ULERROR VP_markretrieved(HULINFO ctx, const FAXPAGEREF* list, SHORT count);
// The call's pending fax job (kind 1 documents, 2 received faxes): the
// number and a copy of the list; a job already pending is replaced.
ULERROR VP_setpendingfax(HULINFO ctx, SHORT kind, const char* number, const FAXPAGEREF* list, SHORT count);

#ifdef __cplusplus
#include <vector>
// The page files first (.001) up to its page count appended to the list,
// which takes at most VP_FODMAXPAGES.
ULERROR VP_appendpages(HULINFO ctx, const char* first, SHORT pages, std::vector<FAXPAGEREF>& list);
#endif

// ---------------------------------------------------------------------------
// Fax forward (vp_faxfwd.cpp, vp_fwdcover.cpp).

// number holds at least 21 bytes.
ULERROR VP_askfaxnumber(HULINFO ctx, char* number);
ULERROR VP_confirmfaxnumber(HULINFO ctx, SHORT* again);
// The fax job file (DIAL, FINEMODE, the cover page when FAXFWDCOVERSHEET,
// one SENDIMAGE per page, DONE) written and queued as job type 0. A job
// that cannot be written or queued leaves neither job file nor cover.
ULERROR VP_submitfaxjob(HULINFO ctx, const char* number, SHORT count, const FAXPAGEREF* list);
ULERROR VP_makefwdcover(HULINFO ctx, const char* coverfile, const char* number, SHORT count);
ULERROR VP_faxfwd(HULINFO ctx, const RLOGREC* rec);
// After the call: hang up, wait 10 s, submit the pending job, mark its
// received faxes retrieved, release the list and trigger the queue.
ULERROR VP_submitpendingfax(HULINFO ctx);

// ---------------------------------------------------------------------------
// Receive-log lookups (vp_recvfax.cpp).

ULERROR VP_collectrecvfaxes(HULINFO ctx, SHORT mailbox, SHORT maximum, SHORT* documents, SHORT* pages,
                            FAXPAGEREF* list);

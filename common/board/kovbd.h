// KOVBD: small values per line or per key that every program of one
// installation reads and changes (line state, pending jobs, folder and
// message counters), and the table of registered program windows. The
// suite links these by ordinal (2-7); the names are ours.
#pragma once

#include "kovul.h"

// Items (see the users: shell, call processing, fax jobs, folder library).
#define BD_LINESTATE 5207       // 0 not running, 1 idle, 2 call, 3 device released, 12 starting
#define BD_PENDINGJOB 5223      // per line: a job for the line timer
#define BD_LINECOUNT 5241       // number of lines (key 1)
#define BD_LINEWINDOW 5242      // main window of a line (key = line)
#define BD_NEWVOICE 5217        // count per mailbox: voice messages
#define BD_NEWFAX 5216          // count per mailbox: received faxes
#define BD_NEWDATA 5224         // count per mailbox: received data files
#define BD_NEWVOICEDELTA 5221   // written +1 / -1: moves the mailbox's BD_NEWVOICE count
#define BD_NEWFAXDELTA 5222     // written +1 / -1: moves the mailbox's BD_NEWFAX count
#define BD_NEWDATADELTA 5226    // written +1 / -1: moves the mailbox's BD_NEWDATA count

// ordinal 2: the item's 16-bit value (0 when never written).
KOV_EXPORT ULERROR BD_readitem(HULINFO ctx, WORD item, LONG key, WORD* value);
// ordinal 3: store the value; every program sees it at once.
KOV_EXPORT ULERROR BD_writeitem(HULINFO ctx, WORD item, LONG key, const WORD* value);
// ordinal 4: a 32-bit count; key 0 gives the sum over all mailboxes.
KOV_EXPORT ULERROR BD_readcount(HULINFO ctx, WORD item, LONG key, DWORD* count);
// The per-key (per-mailbox) read of a counter as the voice programs use it:
// BD_readcount as a 16-bit value (a larger count reads 0xFFFF).
KOV_EXPORT ULERROR BD_getkeyparm(HULINFO ctx, WORD item, LONG key, WORD* value);
// ordinal 5: store the count of one mailbox. A count written to one of the
// change items (BD_NEWVOICEDELTA, BD_NEWFAXDELTA, BD_NEWDATADELTA) is a
// change (+1, or 0xFFFFFFFF for -1) of the mailbox's count it moves, which
// never goes below 0.
KOV_EXPORT ULERROR BD_writecount(HULINFO ctx, WORD item, LONG key, const DWORD* count);
// ordinal 6: the window registered under the program id, or 0.
KOV_EXPORT HWND BD_findwindow(HULINFO ctx, DWORD programid);
// ordinal 7: register window under the id; window 0 removes the entry.
KOV_EXPORT ULERROR BD_registerwindow(HULINFO ctx, DWORD classid, HWND window);

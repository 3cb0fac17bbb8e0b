// What the fax jobs and the queue need of call processing: the queue step
// of the call timer and the notice after a message was stored.
#pragma once

#include "kovvq.h"
#include "vpcallhooks.h"
#include "vpdevice.h"

// Call processing's steps that the line timers run: the ring handler
// (answer 1: answer now), the caller line(s) in the status window, one look
// into the dial-out queue, and the hand-over of an answered call to voice,
// fax or data.
ULERROR VP_phoneringing(HULINFO ctx, WORD* answer);
ULERROR VP_showcallerid(HULINFO ctx, SHORT detail);
ULERROR VP_processboardqueue(HULINFO ctx);
ULERROR VP_processvoice(HULINFO ctx);
ULERROR VP_processfax(HULINFO ctx);
ULERROR VP_processdata(HULINFO ctx);
// The data session of an answered data call (mode: how it connected).
ULERROR VP_sessionhook(HULINFO ctx, SHORT mode);
// "Data Communication.." on the current status line.
ULERROR VP_showdatatext(HULINFO ctx);
ULERROR VP_aftercall(HULINFO ctx);
ULERROR VP_afterrecvfax(HULINFO ctx);
// Voice processing opened (settings, device start, caller ID, distinctive
// ring) and closed.
ULERROR VP_openvoice(HULINFO ctx);
ULERROR VP_closevoice(HULINFO ctx);
// The line lent to another program and taken back.
ULERROR VP_stop(HULINFO ctx);
ULERROR VP_startagain(HULINFO ctx);

// Tests put their own step in place of the voice script (VP_process) and of
// the data hand-over of an answered call; null restores them. Each setter
// returns the previous step.
typedef ULERROR (*VPCALLSTEP)(HULINFO ctx);
VPCALLSTEP VP_setvoicestep(VPCALLSTEP step);
VPCALLSTEP VP_setdatastep(VPCALLSTEP step);

// Message kinds of VP_notifymessage.
#define VP_KINDFAX 2



// The queue step: the line's next due job into the current queue record,
ULERROR VP_processbatch(HULINFO ctx, QUEUEREC* rec);
// The line's next due job into rec (marked in progress); found 0 when none.
ULERROR VP_takenextjob(HULINFO ctx, QUEUEREC* rec, SHORT* found);
// The job processor of the record's job type.
ULERROR VP_runjob(HULINFO ctx, QUEUEREC* rec);
// Extension points of the empty job types 80 and 20: they do nothing and
// answer 0, and the job is completed with their answer.
ULERROR VP_processbatch80(HULINFO ctx, QUEUEREC* rec);
ULERROR VP_processbatch20(HULINFO ctx, QUEUEREC* rec);
// After a message was stored (kind 2: a fax).
ULERROR VP_notifymessage(HULINFO ctx, const char* filename, SHORT count, SHORT kind);

// Registers call processing's entry points with the device layer (the line
// timers' hand-overs, the shell's voice open and close, the line lent and
// taken back) after the shell's services: what the program runs at start-up.
void VP_registercall(void);

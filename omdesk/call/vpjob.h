// The job files of the voice side of the dial-out queue (pager, dial-out
// batch, voice forward): their readers and writers, the pager text, the
// dialling rule and fax-number entry of a caller, and the completion of a
// voice-side queue record.
#pragma once

#include "kovvq.h"

#define VP_ERR_NOJOBNUMBER 47212   // pager/dial-out job without number or text
#define VP_ERR_NOPAGER 47211      // no pager number for the pager request
#define VP_ERR_BADVOICEJOB 47232   // voice-forward job without number, file or password
#define VP_JOBNUMBER 50            // characters of a number a job may carry
#define VP_MAXVOICEFILES 10        // SENDVOICE lines of one voice-forward job
#define VP_MAXPASSWORD 20          // characters of a forward password
#define VP_JOBTEXT 80              // buffers of job-file arguments

// The pager text: prefix, mailbox as 3 digits (0..999), then voice, fax and
// data counters as 2 digits each (0..99), each after the separator, then
// the suffix. out holds VP_JOBTEXT bytes; a longer text is cut.
void VP_pagertext(const char* prefix, const char* separator, const char* suffix, LONG mailbox,
                  LONG voice, LONG fax, LONG data, char* out);

// Pager job: the number (DIAL) and text (SENDPAGER), each the word after
// the command word; 13001 for a foreign word, 47212 when one is missing.
ULERROR VP_readpagerjob(HULINFO ctx, const char* jobfile, char* number, char* text);
// Dial-out batch job: the number of the last DIAL line; 13001, 47212.
ULERROR VP_readdialoutjob(HULINFO ctx, const char* jobfile, char* number);

// A voice-forward job as its file holds it.
typedef struct VPVOICEJOB {
  char number[VP_JOBTEXT];      // DIAL: the rest of the line, blanks kept inside
  char greeting[VP_JOBTEXT];    // may be empty
  char promptfile[VP_JOBTEXT];  // PASSWORD: prompt file, then password
  char password[VP_JOBTEXT];
  char files[VP_MAXVOICEFILES][VP_JOBTEXT];
  SHORT count;
} VPVOICEJOB;
// 13001 for a foreign word or an eleventh SENDVOICE line; 47232 for no
// number, no voice file, a PASSWORD line without password or a password
// longer than 20 characters.
ULERROR VP_readvoicejob(HULINFO ctx, const char* jobfile, VPVOICEJOB* job);

// The writers take a new job-file name (path kind 22) into jobfile
// (UL_PATHSIZE bytes). Lines over 78 characters, numbers over 50, more
// than 10 voice files and a password over 20 characters are refused with
// 13001 before anything is written; a failed write removes the file.
// The pager DIAL line carries OM_global's DIALPREFIX and DIALSUFFIX.
ULERROR VP_writepagerjob(HULINFO ctx, const char* number, const char* text, char* jobfile);
// The voice DIAL line carries GENERAL's DIALPREFIX and DIALSUFFIX (52914
// when a key is missing).
ULERROR VP_writevoicejob(HULINFO ctx, const VPVOICEJOB* job, char* jobfile);

// Any job's lines written as a new job file (path kind 22) into jobfile
// (UL_PATHSIZE bytes): a line over 78 characters is refused with 13001
// before anything is written, and a file cut short is removed.
ULERROR VP_writejobfile(HULINFO ctx, const char* const* lines, SHORT count, char* jobfile);
// A written job file queued (status Q, now, no retries, any line) and the
// queue triggered; a job file that no record names is removed.
ULERROR VP_queuejobfile(HULINFO ctx, SHORT jobtype, const char* jobfile, const char* number, const char* from,
                        const char* to);

// The dialling rule for a number a caller typed: without SEARCHPREFIX the
// number as is, a number starting with it loses it, any other gets ADDPREFIX
// in front. 13002 for an empty number. out holds VP_JOBTEXT bytes.
ULERROR VP_applydialprefix(HULINFO ctx, char* out, const char* in);
// A fax-number entry is accepted (1) when it has a '#' and the part before
// the first '#' holds min..max digits and nothing else; the digits go to out
// (VP_JOBTEXT bytes). 0 otherwise.
SHORT VP_faxentryok(const char* entry, SHORT mindigits, SHORT maxdigits, char* out);

// Completion of a voice-side record. VP_jobbegin marks the start of the
// job, so that the record gets this job's duration and line.
void VP_jobbegin(void);
ULERROR VP_sentok(HULINFO ctx, QUEUEREC* rec);
ULERROR VP_resubmit(HULINFO ctx, ULERROR error, SHORT* resubmitted, SHORT maxretries,
                    SHORT delayminutes, QUEUEREC* rec);

// Write the job and queue it (status Q, now, no retries, any line), then
// make the next timer tick look at the queue. A job that cannot be queued
// leaves no job file behind.
ULERROR VP_submitpager(HULINFO ctx, const char* number, const char* text);
ULERROR VP_submitvoiceforward(HULINFO ctx, const VPVOICEJOB* job);
// A pager job is tried once: status D, then its job file is deleted (kept
// when the record could not be rewritten).
ULERROR VP_cleanpagerqueue(HULINFO ctx, QUEUEREC* rec);

// The pager called by one modem dial string: ATDT (tone) or ATDP, the
// number, the message and ";", so that the modem returns to command mode
// after the digits. Waits at most 60 s for the dial replies: VCON or OK is
// success; RING, NO CARRIER, ERROR, a speed, DIALTONE, BUSY, NOANSWER give
// 8113-8119; no reply 8111. Number and text must be dialling characters
// and the command must fit one AT command line (13001).
ULERROR VP_dialpager(HULINFO ctx, SHORT tone, const char* number, const char* text);
// The end of a pager job that was tried: D after success, E with the error
// as condition code after a failure; the job file is deleted either way.
ULERROR VP_endpagerjob(HULINFO ctx, QUEUEREC* rec, ULERROR error);

// The pager call: PAGERMETHOD 0 dials in voice mode and sends the text as
// touch tones, any other value dials one modem dial string. Every exit
// hangs up and resets the modem.
ULERROR VP_callpager(HULINFO ctx, const char* number, const char* text);
// The processor of queue job type 10: reads the job, calls the pager once
// and ends the record (VP_endpagerjob); returns the job's error.
ULERROR VP_processpager(HULINFO ctx, QUEUEREC* rec);

// The processor of queue job type 60: the last DIAL of the job is dialled
// by tone in voice mode and the call handed to the SDK application; every
// exit hangs up and resets the modem.
ULERROR VP_processdialoutbatch(HULINFO ctx, QUEUEREC* rec);
// The completion of job types 20, 40 and 60 after their processor: sent and
// job file deleted, or (error) failed without retry, the file kept.
ULERROR VP_completejob(HULINFO ctx, QUEUEREC* rec, ULERROR error);

// The page after a stored message: when the mailbox's PAGERENABLE is set,
// it has a PAGERNUMBER and PAGERFUNCTION ("111" when empty) has "1" as the
// kind's flag (the first for voice, kind 1; the second for fax, kind 2),
// the pager text of its counters is queued.
ULERROR VP_pagermessage(HULINFO ctx, SHORT mailbox, SHORT kind);
// Menu function 20: the caller types up to 20 digits (cut at the first '#'),
// hears them read back and confirms; the page goes to the pager of the
// maintenance mailbox, else of mailbox 0 (47211 when neither has one).
ULERROR VP_pagerrequest(HULINFO ctx);
// out: at least 21 bytes.
ULERROR VP_askpagermessage(HULINFO ctx, char* out);

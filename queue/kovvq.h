// KOVVQ: the suite's record files. The outgoing fax queue and its job files,
// queue submission and the choice of a line's next job, the fax and data
// receive logs, the voice log, the mailbox file PARM.DAT and the program INI
// front ends. This header is the library's export list.
#pragma once

#include "kovul.h"
#include "ormmsg.h"

// ---------------------------------------------------------------------------
// Error numbers (texts in KOVERR).
#define VQERR_QUEUEMISSING 52311    // "Fax queue file does not exist"
#define VQERR_QUEUECORRUPT 52312    // "Fax queue file corrupted"
#define VQERR_QUEUECORRUPT2 52313
#define VQERR_QUEUECORRUPT3 52314
#define VQERR_RLOGCORRUPT 52411     // "Fax receive log corrupted"
#define VQERR_NOQUEUEREC 52611      // "Cannot find queue record"
#define VQERR_BADQUEUEREC 52612     // "Invalid queue record"
#define VQERR_RECLOCK 52613         // "Queue record is in use" (record lock not obtained)
#define VQERR_NOPARMFILE 52900      // "Cannot locate parameter file"
#define VQERR_MISSINGPARM 52914     // "Parameter file has missing parameter -"
#define VQERR_WRITEPARM 52915       // "Cannot write the parameter to the parameter file"
#define VQERR_VPARMMISSING 50930
#define VQERR_VPARMWRITE 50931
#define VQERR_VPARMWRITE2 50932
#define VQERR_MBWRITE 50939
#define VQERR_MBNAME 50940          // "Invalid mailbox name"
#define VQERR_PARMDATSIZE 50941     // "Mailbox file PARM.DAT has a wrong size"

// The queue-changed message ORM_QUEUECHANGED and the class value it is
// posted to are the suite's messages (ormmsg.h).

// ---------------------------------------------------------------------------
// Record sizes of the record files: lines of 80 bytes.
#define VQ_LINESIZE 80
#define VQ_QUEUERECSIZE 480     // KOVFAX.QUE, FAX.LOG
#define VQ_REQUESTSIZE 400      // SEND\<name>.REQ
#define VQ_LOGRECSIZE 320       // DATA.LOG, VOICE.LOG
#define VQ_QUEUEIMAGESIZE 426   // memory image of QUEUEREC (TEMP\queue<d>)
#define VQ_MBOXRECSIZE 70       // PARM.DAT record
typedef BYTE MBOXREC[VQ_MBOXRECSIZE];  // as stored: name 20, password 32-bit, extra text 46
#define VQ_MAXMBOX 1000

// Status letters of the fax queue.
#define VQ_QUEUED 'Q'
#define VQ_TRANSMITTING 'I'
#define VQ_SENT 'S'
#define VQ_RETRY 'X'
#define VQ_FAILED 'E'
#define VQ_ABORTED 'A'
#define VQ_SUSPENDED 'U'
#define VQ_CONVERT 'W'
#define VQ_NOTFOUND 'N'
#define VQ_DELETED 'D'

// Job types (the "queue priority").
#define VQ_JOB_PAGER 10
#define VQ_JOB_VOICECONFIRM 40
#define VQ_JOB_DIALOUT 60

// A fax queue record in memory.
typedef struct QUEUEREC {
  char userreqid[12];     // user request id (10 used)
  char reqid[12];         // request id (10 used)
  SHORT status;           // status letter
  SHORT board;            // line number; 0 = any line
  LONG userid;
  SHORT maxretries;
  SHORT retries;          // retries made
  WORD condcode;          // last result number of the job
  SHORT duration;         // seconds
  char remoteid[22];      // remote station id (20 used)
  SHORT jobtype;
  LONG recordnum;         // position of the record in the queue file
  TMSTRUCT schedtime;     // scheduled time
  char jobfile[62];       // job file name (60 used)
  char subject[72];       // (70 used)
  SHORT totalpages;
  char faxnumber[52];     // (50 used)
  char from[34];          // (32 used)
  char to[34];            // (32 used)
  LONG userqueuenum;      // user-queue record number
  SHORT doccount;         // documents in the job file (not stored in the queue)
  SHORT pagessent;
} QUEUEREC;

// A queue scan (zero-filled by the caller).
typedef struct QUEUEFIND {
  HANDLE file;      // 0 when closed
  SHORT userid;     // filter: 0 = every record
} QUEUEFIND;

// Submission record.
typedef struct BATCHREC {
  char userreqid[10];     // at most 9 characters
  char jobfile[80];
  TMSTRUCT schedtime;
  LONG userid;
  SHORT maxretries;       // negative: the DIALRETRY setting
  SHORT status;           // first status letter
  SHORT jobtype;
  SHORT board;
  LONG reqvalue;          // carried in the request image only
  char subject[80];
  char faxnumber[52];
  char from[34];
  char to[34];
  SHORT reqletter;        // carried in the request image only
} BATCHREC;

// Job files.
#define VQ_MAXENTRIES 100
#define VQ_FORMAT_FAX 1      // fax page file
#define VQ_FORMAT_TEXT 2     // text file, rendered when sent

typedef struct BATCHENTRY {
  char filename[80];    // absolute
  char logname[80];     // LOGFILENAME value, else the file name (absolute)
  SHORT format;         // VQ_FORMAT_FAX or VQ_FORMAT_TEXT
  SHORT deletemode;     // 0 keep, 1 delete, 2 through the deferred-delete list
  SHORT fine;           // 1 fine, 0 normal resolution
  SHORT rotate;         // 1 for the rotated text commands
} BATCHENTRY;

typedef struct BATCHINFO {
  SHORT count;          // document entries
  SHORT totalpages;
  SHORT deletemode;     // DELETE in force at DONE
  SHORT fine;           // 1 when any entry is fine
  BATCHENTRY* entries;  // entry array
  HANDLE handle;        // memory block of the entry array
  char number[80];      // number to dial (79 used)
  DWORD totalsize;      // sum of the strip byte counts of the fax page entries
} BATCHINFO;

// A job file (JOBFILE): text lines of a command word and up to two
// parameters, "WORD p1 p2", ending with DONE; of each line the first
// VQ_JOBLINE characters count. Its command words are KOVLANG strings
// 3930-3954, in this order.
enum JOBFILE {
  VQ_CMD_DIAL = 3930, VQ_CMD_DONE, VQ_CMD_FINEMODE, VQ_CMD_DELETE, VQ_CMD_SENDIMAGE,
  VQ_CMD_SENDIMAGES, VQ_CMD_SENDTEXT, VQ_CMD_SENDTEXTS, VQ_CMD_SENDRTEXT, VQ_CMD_SENDRTEXTS,
  VQ_CMD_SENDPC, VQ_CMD_SENDPCS, VQ_CMD_LOGFILENAME, VQ_CMD_SENDHP, VQ_CMD_SENDPCX,
  VQ_CMD_FORMFILE, VQ_CMD_SENDPCXS, VQ_CMD_SENDDATA, VQ_CMD_SENDVOICE, VQ_CMD_SENDPAGER,
  VQ_CMD_SENDVOICECONFIRM, VQ_CMD_PASSWORD, VQ_CMD_GREETING, VQ_CMD_SENDDTMF,
  VQ_CMD_SENDALPHAPAGER
};
#define VQ_JOBLINE 78   // characters of a job-file line that count

// Fax receive log record.
typedef struct RLOGREC {
  char id[12];
  SHORT status;           // R, P, Y, X, N (and E from a failed receive)
  TMSTRUCT time;
  LONG duration;          // seconds
  WORD result;            // result number of the reception
  SHORT flag[4];          // flag 1 (D deleted), flag 2 (X printed), 3, 4
  SHORT line;
  char remoteid[32];
  LONG recordnum;
  SHORT pages;
  char filename[62];      // page file name (only the part after the last "\" is stored)
  char remark[72];
  char letters[101];      // status letters 1-100
  LONG mailbox;
} RLOGREC;

// Data receive log record.
typedef struct DLOGREC {
  char id[12];
  SHORT status;
  TMSTRUCT time;
  LONG duration;
  WORD result;
  SHORT flag[4];
  SHORT line;
  char remoteid[32];
  LONG recordnum;
  char filename[62];
  char remark[72];
  SHORT mailbox;
} DLOGREC;

// Voice log record.
typedef struct VLOGREC {
  char id[12];
  SHORT status;           // R, D deleted
  TMSTRUCT time;
  LONG duration;          // length of the message in seconds
  WORD result;
  SHORT flag[4];          // flag 1 becomes X when the message is deleted
  SHORT line;
  char callertext[32];
  LONG recordnum;
  char voicefile[22];     // name of the recording (20 used)
  char remark[72];
  SHORT mailbox;
  char callernumber[36];  // (20 used)
} VLOGREC;

// A log scan (zero-filled by the caller).
typedef struct LOGFIND {
  HANDLE file;
  char letters[80];   // FAX.LOG: allowed status letters; DATA/VOICE: allowed first-flag letters
  SHORT mailbox;      // mailbox filter (FAX.LOG: 0 = all; DATA/VOICE: below 1 = all)
  SHORT current;      // current record number
  SHORT direction;    // 0 forward from record 0, else backward from the last record
} LOGFIND;

// Selection of FQ_rloggetfirst/last/stat: allowed status letters, then the
// allowed letters of flags 1-4; an empty text allows every letter.
typedef struct LOGFILTER {
  char letters[5][10];
} LOGFILTER;

// Record list of one mailbox: at most 100 entries, newest first.
#define VQ_LISTMAX 100
typedef struct LOGLIST {
  char (*names)[80];
  LONG* recordnums;
  SHORT count;
  HANDLE handle;
} LOGLIST;

// Mailboxes.
typedef struct MBOXINFO {
  SHORT mailbox;
  LONG password;
  char name[20];
  char extra[46];
} MBOXINFO;

// Fax parameters of a line.
typedef struct FAXPARM {
  SHORT spare1;
  SHORT sendrecvoption;
  SHORT maxrate;
  SHORT spare2;
  SHORT spare3;
  SHORT spare4;
  SHORT spare5;
  SHORT spare6;
  SHORT touchtone;
  SHORT tracesave;
  SHORT spare7;
  SHORT tollsaver;
  SHORT dialretry;
  SHORT dialretrydelay;
  SHORT spare8;
  SHORT answerring;
  SHORT spare9[2];
  SHORT spare10;
  SHORT recvdatafax;
  SHORT comport;
  SHORT speaker;
  SHORT icon;
  SHORT spare11;
  SHORT volume;
  char username[40];
  char faxnumber[30];
  char sparetext[80];
  char initstring[80];
  SHORT foreground;
  SHORT maxfaxsendrate;
  SHORT maxfaxrecvrate;
  BYTE unused[8];
} FAXPARM;

// ---------------------------------------------------------------------------
// Record files and the fax queue.
KOV_EXPORT ULERROR FQ_open(HULINFO ctx);
KOV_EXPORT ULERROR FQ_close(HULINFO ctx);
// text holds 15 bytes.
KOV_EXPORT ULERROR FQ_converttimetos(HULINFO ctx, const TMSTRUCT* tm, char* text);
KOV_EXPORT ULERROR FQ_convertstotime(HULINFO ctx, const char* text, TMSTRUCT* tm);
// text holds 21 bytes.
KOV_EXPORT ULERROR FQ_queuegetstatusdesc(HULINFO ctx, SHORT status, char* text);

KOV_EXPORT ULERROR FQ_queuefindopen(HULINFO ctx, QUEUEFIND* find);
KOV_EXPORT ULERROR FQ_queuefindnext(HULINFO ctx, QUEUEFIND* find, QUEUEREC* rec, SHORT* found);
KOV_EXPORT ULERROR FQ_queuefindclose(HULINFO ctx, QUEUEFIND* find);
KOV_EXPORT ULERROR FQ_queuegetnumber(HULINFO ctx, SHORT unused, LONG* count);
KOV_EXPORT ULERROR FQ_queuesearchbypos(HULINFO ctx, LONG recordnum, QUEUEREC* rec);
KOV_EXPORT ULERROR FQ_queuesearchbyreqid(HULINFO ctx, const char* reqid, QUEUEREC* rec,
                                         SHORT* found);
KOV_EXPORT ULERROR FQ_queuesearchbyuserreqid(HULINFO ctx, const char* userreqid, QUEUEREC* rec,
                                             SHORT* found);

KOV_EXPORT ULERROR FQ_queuechangestatus(HULINFO ctx, QUEUEREC* rec);
// The far end confirmed the last page of the job the line holds (status I):
// its pages sent become the total and the record is rewritten in place, still
// held. A job confirmed so is recorded sent, not sent again, when its line
// dies before it writes the outcome (FQ_boardqueuegetnext, FQ_cleanqueue).
KOV_EXPORT ULERROR FQ_queuesetconfirmed(HULINFO ctx, QUEUEREC* rec);
// mode 1 by request id, 2 by user request id, 3 at the record number.
KOV_EXPORT ULERROR FQ_queueupdaterecord(HULINFO ctx, QUEUEREC* rec, SHORT mode);
KOV_EXPORT ULERROR FQ_adduserqueuerecord(HULINFO ctx, LONG userid, QUEUEREC* rec);
KOV_EXPORT ULERROR FQ_queuetobatch(HULINFO ctx, const QUEUEREC* rec, BATCHREC* batch);
KOV_EXPORT ULERROR FQ_queuecheckchange(HULINFO ctx, TMSTRUCT* last, SHORT* changed);

KOV_EXPORT ULERROR FQ_writequeue(HULINFO ctx, SHORT line, const QUEUEREC* rec);
KOV_EXPORT ULERROR FQ_test(HULINFO ctx);

KOV_EXPORT ULERROR FQ_queuerefresh(HULINFO ctx);
KOV_EXPORT ULERROR FQ_getcurrentstatus(HULINFO ctx);
KOV_EXPORT ULERROR FQ_submittask(HULINFO ctx);

// Byte images of the record layouts (for tools and tests): encode fills
// image (of the record size), decode reads it.
KOV_EXPORT void FQ_encodequeue(const QUEUEREC* rec, BYTE* image);
KOV_EXPORT void FQ_decodequeue(const BYTE* image, QUEUEREC* rec);
KOV_EXPORT void FQ_queuetoimage(const QUEUEREC* rec, BYTE* image);   // 426 bytes
KOV_EXPORT void FQ_imagetoqueue(const BYTE* image, QUEUEREC* rec);
KOV_EXPORT void FQ_encodebatch(const BATCHREC* batch, BYTE* image);   // 400 bytes
KOV_EXPORT void FQ_decodebatch(const BYTE* image, BATCHREC* batch);
KOV_EXPORT void FQ_encoderlog(const RLOGREC* rec, BYTE* image);       // 480 bytes
KOV_EXPORT void FQ_decoderlog(const BYTE* image, RLOGREC* rec);
KOV_EXPORT void DQ_encoderlog(const DLOGREC* rec, BYTE* image);       // 320 bytes
KOV_EXPORT void DQ_decoderlog(const BYTE* image, DLOGREC* rec);
KOV_EXPORT void VQ_encodevlog(const VLOGREC* rec, BYTE* image);       // 320 bytes
KOV_EXPORT void VQ_decodevlog(const BYTE* image, VLOGREC* rec);
// 1 when the image has the quoted-line frame of a record of this size.
KOV_EXPORT SHORT FQ_recordframeok(const BYTE* image, SHORT size);

// ---------------------------------------------------------------------------
// Job files.
// The number of a dial string: the text between its two bars, or the whole
// string without bars. Traces show only this, never the prefix or the
// calling-card parts around it. number holds 80 bytes.
KOV_EXPORT void FQ_dialnumber(const char* dial, char* number);
KOV_EXPORT ULERROR FQ_batchinforead(HULINFO ctx, const char* jobfile, BATCHINFO* info,
                                    SHORT convert);
KOV_EXPORT ULERROR FQ_batchinfoclose(HULINFO ctx, BATCHINFO* info);
// Told by a read of a job for its send (convert 1) of each temporary name it
// is about to write pages under, before the first byte is written: a text's
// rendered document (the name without a page extension, its pages .001 on)
// or a page's copy in the line's sense (the page's own name). A program that
// may be killed meanwhile keeps them where its next start finds them. Gives
// the watch it replaces; null for none.
typedef void (*FQNEWPAGES)(HULINFO ctx, const char* name);
KOV_EXPORT FQNEWPAGES FQ_setnewpageswatch(FQNEWPAGES watch);
// p1 and p2 hold VQ_JOBLINE + 1 bytes.
KOV_EXPORT ULERROR FQ_getbatchparm(HULINFO ctx, SHORT* word, char* p1, char* p2,
                                   const char* line);
KOV_EXPORT ULERROR FQ_getinfofrombatch(HULINFO ctx, QUEUEREC* rec);
KOV_EXPORT ULERROR FQ_cleanupbatch(HULINFO ctx, BATCHINFO* info, SHORT deleteall);
KOV_EXPORT ULERROR FQ_deletebatch(HULINFO ctx, const char* jobfile, SHORT deleteall);

// ---------------------------------------------------------------------------
// Submission and scheduling.
KOV_EXPORT ULERROR FQ_submitrecord(HULINFO ctx, BATCHREC* batch, LONG* recordnum);
KOV_EXPORT ULERROR FQ_readbatchrecord(HULINFO ctx, const char* requestfile, QUEUEREC* rec);
KOV_EXPORT ULERROR FQ_boardqueuegetnext(HULINFO ctx, QUEUEREC* rec, SHORT board, SHORT unused,
                                        SHORT* found);
KOV_EXPORT ULERROR FQ_cleanqueue(HULINFO ctx);
KOV_EXPORT ULERROR FQ_cleanqueue2(HULINFO ctx);
KOV_EXPORT ULERROR FQ_checkdiskspace(HULINFO ctx, DWORD bytes);

// ---------------------------------------------------------------------------
// Fax receive log. Folder buffers hold UL_PATHSIZE bytes.
KOV_EXPORT ULERROR FQ_getrecvlogdir(HULINFO ctx, SHORT network, LONG mailbox, char* folder);
KOV_EXPORT ULERROR FQ_getrecvdir(HULINFO ctx, SHORT network, LONG mailbox, char* folder);
KOV_EXPORT ULERROR FQ_defrlog(HULINFO ctx, RLOGREC* rec);
KOV_EXPORT ULERROR FQ_saverlog(HULINFO ctx, SHORT network, RLOGREC* rec, LONG mailbox);
KOV_EXPORT ULERROR FQ_rlogtombox(HULINFO ctx, SHORT network, const char* pagefile, LONG mailbox);
KOV_EXPORT ULERROR FQ_rlogopen(HULINFO ctx, SHORT network, LONG offset, HANDLE* file,
                               SHORT writable);
KOV_EXPORT ULERROR FQ_rlogfindopen(HULINFO ctx, SHORT network, LOGFIND* find);
KOV_EXPORT ULERROR FQ_rlogfindnext(HULINFO ctx, LOGFIND* find, RLOGREC* rec, SHORT* found);
KOV_EXPORT ULERROR FQ_rlogfindclose(HULINFO ctx, LOGFIND* find);
KOV_EXPORT ULERROR FQ_rlogreadrecord(HULINFO ctx, RLOGREC* rec, HANDLE file);
KOV_EXPORT ULERROR FQ_rlogupdate(HULINFO ctx, RLOGREC* rec, LOGFIND* find);
KOV_EXPORT ULERROR FQ_rlogchangestatus(HULINFO ctx, SHORT network, RLOGREC* rec);
KOV_EXPORT ULERROR FQ_rlogchangerecstatus(HULINFO ctx, SHORT network, LONG recordnum,
                                          SHORT letter, SHORT which);
KOV_EXPORT ULERROR FQ_rlogsearchbypos(HULINFO ctx, SHORT network, LONG recordnum, RLOGREC* rec);
KOV_EXPORT ULERROR FQ_rlogsearchbyreqid(HULINFO ctx, SHORT network, const char* id, RLOGREC* rec,
                                        SHORT* found);
KOV_EXPORT ULERROR FQ_rloggetnumber(HULINFO ctx, SHORT network, SHORT unused, LONG* count);
KOV_EXPORT ULERROR FQ_rloggetfirst(HULINFO ctx, SHORT network, LONG start,
                                   const LOGFILTER* filter, RLOGREC* rec, SHORT* found);
KOV_EXPORT ULERROR FQ_rloggetlast(HULINFO ctx, SHORT network, LONG lowest,
                                  const LOGFILTER* filter, RLOGREC* rec, SHORT* found);
KOV_EXPORT ULERROR FQ_rloggetstat(HULINFO ctx, SHORT network, LONG start,
                                  const LOGFILTER* filter, RLOGREC* rec, LONG* count);
KOV_EXPORT ULERROR FQ_rlogcheckchange(HULINFO ctx, SHORT network, TMSTRUCT* last,
                                      SHORT* changed);
// text holds 81 bytes.
KOV_EXPORT ULERROR FQ_rloggetstatusdesc(HULINFO ctx, SHORT letter, char* text);
// mode 0 keep R, P, N; 1 also drop printed records; 2 drop all.
KOV_EXPORT ULERROR FQ_cleanrlog(HULINFO ctx, SHORT network, SHORT mode);
KOV_EXPORT ULERROR FQ_cleanrlogprint(HULINFO ctx, SHORT network);
KOV_EXPORT ULERROR FQ_rlogrefresh(HULINFO ctx);

// Data receive log.
KOV_EXPORT ULERROR DQ_defrlog(HULINFO ctx, DLOGREC* rec);
KOV_EXPORT ULERROR DQ_saverlog(HULINFO ctx, SHORT network, DLOGREC* rec, SHORT mailbox);
KOV_EXPORT ULERROR DQ_rlogtombox(HULINFO ctx, SHORT network, const char* filename,
                                 SHORT mailbox);
KOV_EXPORT ULERROR DQ_rlogfindfirst(HULINFO ctx, SHORT network, LOGFIND* find, DLOGREC* rec,
                                    SHORT* found);
KOV_EXPORT ULERROR DQ_rlogfindnext(HULINFO ctx, SHORT network, LOGFIND* find, DLOGREC* rec,
                                   SHORT* found);
KOV_EXPORT ULERROR DQ_rlogchangestatus(HULINFO ctx, SHORT network, DLOGREC* rec);
KOV_EXPORT ULERROR DQ_findrecord(HULINFO ctx, SHORT network, LONG recordnum, DLOGREC* rec);
KOV_EXPORT ULERROR DQ_findnumrecvdata(HULINFO ctx, SHORT network, SHORT* count, SHORT mailbox);

// ---------------------------------------------------------------------------
// Voice log.
KOV_EXPORT ULERROR VQ_defvlog(HULINFO ctx, VLOGREC* rec);
KOV_EXPORT ULERROR VQ_vlogadd(HULINFO ctx, SHORT network, VLOGREC* rec);
KOV_EXPORT ULERROR VQ_vlogchangestatus(HULINFO ctx, SHORT network, VLOGREC* rec);
KOV_EXPORT ULERROR VQ_findrecord(HULINFO ctx, SHORT network, LONG recordnum, VLOGREC* rec);
KOV_EXPORT ULERROR VQ_vlogfindfirst(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                    SHORT* found);
KOV_EXPORT ULERROR VQ_vlogfindnext(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                   SHORT* found);
KOV_EXPORT ULERROR VQ_vlogfindlast(HULINFO ctx, SHORT network, LOGFIND* find, VLOGREC* rec,
                                   LONG* count);
KOV_EXPORT ULERROR VQ_findallopen(HULINFO ctx, SHORT network, LOGLIST* list, SHORT mailbox);
KOV_EXPORT ULERROR VQ_findallclose(HULINFO ctx, LOGLIST* list);
KOV_EXPORT ULERROR VQ_findnumrecvvoice(HULINFO ctx, SHORT network, SHORT* count, SHORT mailbox);
KOV_EXPORT ULERROR VQ_deleterecord(HULINFO ctx, SHORT network, LONG recordnum);
KOV_EXPORT ULERROR VQ_cleanlog(HULINFO ctx, SHORT network);
KOV_EXPORT ULERROR VQ_vloginit(HULINFO ctx, SHORT network, LONG* count);
// Every whole record of VOICE.LOG, deleted ones too, in the order of the
// file, read with one open of it.
KOV_EXPORT ULERROR VQ_vlogreadall(HULINFO ctx, SHORT network, void (*each)(const VLOGREC* rec, void* arg), void* arg);

// ---------------------------------------------------------------------------
// Mailboxes and passwords.
KOV_EXPORT ULERROR VQ_open(HULINFO ctx);
KOV_EXPORT ULERROR VQ_close(HULINFO ctx);
KOV_EXPORT ULERROR VQ_passmailboxcheck(HULINFO ctx, SHORT mailbox, SHORT* exists);
KOV_EXPORT ULERROR VQ_passwordneed(HULINFO ctx, SHORT mailbox, SHORT* need);
KOV_EXPORT ULERROR VQ_passwordcheck(HULINFO ctx, SHORT mailbox, const char* digits,
                                    SHORT* wrong);
// storedname holds 21 bytes.
KOV_EXPORT ULERROR VQ_getnameinfo(HULINFO ctx, const char* name, char* storedname,
                                  SHORT* mailbox, LONG* password);
// name holds 21 bytes, extra 47.
KOV_EXPORT ULERROR VQ_getpasswordinfo(HULINFO ctx, char* name, const char* digits, char* extra,
                                      SHORT* mailbox, SHORT* found);
KOV_EXPORT ULERROR VQ_getuseridinfo(HULINFO ctx, SHORT mailbox, char* name, LONG* password,
                                    char* extra);
KOV_EXPORT ULERROR VQ_passgetmboxinfo(HULINFO ctx, SHORT mailbox, MBOXINFO* info);
KOV_EXPORT ULERROR VQ_getnextavailmbox(HULINFO ctx, SHORT* mailbox);
KOV_EXPORT ULERROR VQ_getmaxmboxdigits(HULINFO ctx, SHORT* digits);
KOV_EXPORT ULERROR VQ_updatepassword(HULINFO ctx, SHORT mailbox, const char* name,
                                     const char* digits, const char* extra);
KOV_EXPORT ULERROR VQ_deletemailbox(HULINFO ctx, SHORT mailbox);
// The mailbox parameters MBPARMS: keys of the program INI's section "MB" and
// the mailbox number (MB0, MB12 ...); VQ_mbgetparmstring reads a key missing
// there from MBDEFAULT. value holds UL_INIVALUESIZE bytes.
KOV_EXPORT ULERROR VQ_mbgetparmstring(HULINFO ctx, SHORT mailbox, INIKEYID key, char* value);
KOV_EXPORT ULERROR VQ_mbgetparmstringwhich(HULINFO ctx, SHORT mailbox, INIKEYID key,
                                           SHORT index, char* value);
KOV_EXPORT ULERROR VQ_mbwriteparmstring(HULINFO ctx, SHORT mailbox, INIKEYID key,
                                        const char* value);

// ---------------------------------------------------------------------------
// Program INI and fax parameters. value buffers hold UL_INIVALUESIZE bytes.
KOV_EXPORT ULERROR FQ_lowgetparmstring(HULINFO ctx, SHORT line, const char* section, INIKEYID key,
                                       char* value);
KOV_EXPORT ULERROR FQ_lowwriteparmstring(HULINFO ctx, SHORT line, const char* section,
                                         INIKEYID key, const char* value);
KOV_EXPORT ULERROR FQ_lowgetparmstringwhich(HULINFO ctx, const char* section, INIKEYID key,
                                            SHORT index, char* value);
KOV_EXPORT ULERROR FQ_lowwriteparmstringwhich(HULINFO ctx, const char* section, INIKEYID key,
                                              SHORT index, const char* value);
KOV_EXPORT ULERROR FQ_getiniparm(HULINFO ctx, const char* section, INIKEYID key, char* value);
KOV_EXPORT ULERROR FQ_saveiniparm(HULINFO ctx, const char* section, INIKEYID key,
                                  const char* value);
KOV_EXPORT ULERROR FQ_getparmstring(HULINFO ctx, SHORT line, INIKEYID key, char* value);
KOV_EXPORT ULERROR FQ_getparmint(HULINFO ctx, SHORT line, INIKEYID key, SHORT* value);
KOV_EXPORT ULERROR FQ_getparm(HULINFO ctx, FAXPARM* parm, SHORT line);
KOV_EXPORT ULERROR FQ_saveparm(HULINFO ctx, const FAXPARM* parm, SHORT line);
KOV_EXPORT ULERROR FQ_def(HULINFO ctx, FAXPARM* parm);
KOV_EXPORT ULERROR VQ_getparmstring(HULINFO ctx, SHORT unused, INIKEYID key, char* value);
KOV_EXPORT ULERROR VQ_getparmstringwhich(HULINFO ctx, SHORT unused, INIKEYID key, SHORT index,
                                         char* value);
KOV_EXPORT ULERROR VQ_writeparmstring(HULINFO ctx, SHORT unused, INIKEYID key,
                                      const char* value);
KOV_EXPORT ULERROR VQ_writeparmstringwhich(HULINFO ctx, SHORT unused, INIKEYID key, SHORT index,
                                           const char* value);
// name holds 21 bytes.
KOV_EXPORT ULERROR VQ_getscriptname(HULINFO ctx, char* name, SHORT number);

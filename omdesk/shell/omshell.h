// What the modem layer needs of OMDESK's main program shell: the settings
// record OM_global, the abort poll of every modem wait, and the call status
// window with its status lines. This is the least of the shell that the modem
// layer stands on; the shell itself (main window, timer, commands) grows here.
#pragma once

#include "kovul.h"

// The settings record of the shell (the fields the modem and fax code use).
typedef struct OMGLOBAL {
  SHORT statline;          // next free line of the call status window
  char callernumber[20];   // the rest of CALLERINFO: the caller's number,
  char callername[40];     // name,
  char callercompany[40];  // company
  char remark[80];         // and a remark, filled by call processing
  SHORT COMPORT;           // 1-4
  SHORT DEBUG;             // debug level: the modem layer traces more at 1 and at 2 and above
  SHORT FOREGROUND;        // copied into CM_noabortcheck by the fax code
  SHORT TOUCHTONE;         // 0 dials "ATDP", else "ATDT"
  char FAXNUMBER[30];      // local fax number; its first 20 characters are the station id
  char USERNAME[40];
  SHORT MAXFAXSENDRATE;    // 0 no limit, n: at most rate step n - 1
  SHORT MAXFAXRECVRATE;
  SHORT DIALRETRY;
  SHORT DIALRETRYDELAY;    // minutes
  SHORT SPEAKER;           // one digit
  SHORT VOLUME;            // one digit
  char INITSTRING[80];     // at most 79 characters
  SHORT VENDOR;            // modem model code
  SHORT voiceflag;         // 0 for the data/fax-only model, else 1 (set from VENDOR)
  SHORT WAVESUPPORT;       // nonzero: the AT# family records and plays 8-bit sound
  SHORT BITSPERSAMPLE;     // bits per sample of the modem's voice data
  SHORT AUTODETECTDATAFAX;
  SHORT XONXOFF;
  SHORT S7;                // the modem's S7 as CM_initmodem stored it (at least 30)
  SHORT TAPI;
  SHORT PARM[40];          // country parameters PARM0-PARM39 of DATA\COUNTRY.INI
  // What the voice device layer, its line timers and call processing read.
  SHORT SENDRECVOPTION;    // 0 nothing, 1 rings, 2 queue, 3 and more both
  SHORT SCRIPTFUNCTION;    // function code an answered voice call starts with
  SHORT SCRIPT;            // the voice script in use
  SHORT ASKSCRIPT;
  SHORT ANSWERRING;        // rings before answering
  SHORT TOLLSAVER;
  SHORT TOLLANSWERRINGNO;
  SHORT TOLLANSWERRINGYES;
  SHORT CALLERIDENABLE;    // caller-ID reports on
  SHORT CALLERID;          // the value of the modem's caller-ID command
  SHORT DRINGENABLE;       // distinctive-ring reports on
  SHORT DRING1;            // function code for distinctive-ring patterns 1-3:
  SHORT DRING2;            // 0 not answered, > 0 in place of SCRIPTFUNCTION,
  SHORT DRING3;            // < 0 SCRIPTFUNCTION
  SHORT CALLSCREENING;     // the line with the speaker on after the answer
  SHORT LOCALOUTPUT;       // 2: local output through the speaker
  SHORT LOCALINPUT;        // 2: local input from the microphone
  SHORT LOCALBITSPERSAMPLE;
  SHORT TIMEOUT;           // touch-tone wait in seconds
  SHORT MAXRECORDTIME;
  SHORT LOCALRECORDTIMEOUT;
  SHORT PLAYVOLUME;
  SHORT RECORDVOLUME;
  SHORT OPERATORTIMEOUT;
  SHORT SPEAKERPHONE;
  SHORT SPKVOLUME;
  SHORT MICVOLUME;
  char DETECTMASK[4];      // off-hook events to ignore, at most 3 characters
  SHORT HANDSETSUPPORT;
  SHORT PLAYVOLUMESUPPORT;
  SHORT RECORDVOLUMESUPPORT;
  SHORT SBSPEAKERPHONEOPTION;
  SHORT SBOPERATOROPTION;
  SHORT TIMEHOOKFLASH;     // [PBX] timings
  SHORT TIMEHOOKFLASHDELAY;
  SHORT TIMENODIALTONE;
  SHORT TIMESILENCE;
  SHORT TIMERINGSTART;
  SHORT TIMERINGEND;
  SHORT TIMEFORRING;
  SHORT DOUBLERING;
  SHORT PBXVERSION;
  SHORT NUMHOOKFLASH;
  SHORT VERSION;           // [HARDWARE] VERSION
  SHORT LINEPLAYVOLUME;
  SHORT LINERECORDVOLUME;
  SHORT ANSWERNOTONE;
  LONG DCBAUDRATE;         // port speed of data calls
  SHORT faxmailbox;        // mailbox that takes a fax arriving on a voice call
  SHORT playspeaker;       // local play through the modem: 1 speaker, 0 handset
  SHORT micrec;            // local recording: 1 microphone, 0 handset
  SHORT edition;           // edition level
} OMGLOBAL;

extern OMGLOBAL OM_global;

// Status texts: KOVLANG strings 810-834, text n is 810 + n.
#define OM_STATUSTEXTS 25
#define OM_STATUSTEXTLEN 40
#define OM_STATUSFIRST 810
#define OM_STATUSLINES 5
#define OM_USERCANCEL 4704        // KOVLANG "User Cancel"
#define OMERR_SECONDBUTTON 47108  // the status window's second button

// The abort poll of every modem wait (mode: the progress mode, 0 none).
ULERROR CM_keyabortcheck(HULINFO ctx, SHORT mode);

// The call status window.
ULERROR VP_statopen(HULINFO ctx, SHORT mode);
ULERROR VP_statdone(HULINFO ctx);
ULERROR VP_statline(HULINFO ctx, SHORT line, const char* text);

// The call status window as the shell keeps it. The buttons are pressed with
// VP_statpress (the window's button handlers, and tests, call it).
typedef struct OMSTATWIN {
  SHORT loaded;                                        // status texts loaded, window open
  SHORT layout;
  char texts[OM_STATUSTEXTS][OM_STATUSTEXTLEN + 1];
  char lines[OM_STATUSLINES][80];
  char progress[80];                                   // the line the abort poll shows
  SHORT pressed;                                       // 0 none, 1 Cancel, 2 second button
} OMSTATWIN;

extern OMSTATWIN OM_statwin;

// 1: Cancel, 2: the second button.
void VP_statpress(SHORT button);

// Called at every abort poll that reaches the window's buttons (mode as
// given); a test uses it to press a button at a chosen moment.
typedef void (*OMPOLLHOOK)(SHORT mode);
OMPOLLHOOK OM_setpollhook(OMPOLLHOOK hook);

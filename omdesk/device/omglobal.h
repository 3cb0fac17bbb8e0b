// The settings record of OMDESK, OM_global. The shell loads and saves it;
// every layer from the device layer up reads it. It stands here, with the
// lowest layer that reads it whole; the modem layer below reads only its own
// few settings (CMSETTINGS, cmhooks.h), which the shell copies from it.
#pragma once

#include "kovul.h"

// The settings record of OMDESK and the state its parts share: one instance,
// filled from the program INI file and DATA\COUNTRY.INI at start-up and
// written back (changed saved keys only) at the end. Fields mirroring an INI
// key carry the key's name. Numbers are 16-bit unless marked.
#define OM_COUNTRYPARMS 40
#define OM_LVTABS 12

// Model codes of the VENDOR setting (written by the installation's modem
// detection): the ones that select a device type other than the default AT#
// family, and the ones that change a detail inside their family.
enum VPMODEL : SHORT {
  VPMODEL_ATPHONE = 3,       // AT# family with the telephone interface: handset, speaker, hold
  VPMODEL_ATNOSWITCH = 4,    // AT# family without the voice-line switch; own distinctive-ring commands
  VPMODEL_ATPHONE6 = 6,      // AT# family with the telephone interface; 4-bit voice at 57600 bit/s
  VPMODEL_PCTEL = 7,         // device type 9
  VPMODEL_ATPHONE8 = 8,      // AT# family, as model 3
  VPMODEL_ATFCLASS0 = 9,     // AT# family; dialling a number first sends "AT+FCLASS=0"
  VPMODEL_CIRRUS = 11,       // device type 4
  VPMODEL_CIRRUS8K = 12,     // device type 4 at 8000 samples per second, 4 bits
  VPMODEL_IS101 = 13,        // device type 10
  VPMODEL_SOUNDCARD = 14,    // device type 11; rings reported as DLE R
  VPMODEL_SIERRA = 21,       // device type 6
  VPMODEL_SIERRA22 = 22,     // device type 6, with its own resets and training
  VPMODEL_SIERRA23 = 23,     // device type 6
  VPMODEL_TI = 31,           // device type 8
  VPMODEL_ATT = 41,          // device type 7
  VPMODEL_ZYXEL = 51,        // device type 5
  VPMODEL_ZYXEL52 = 52,      // device type 5
  VPMODEL_DATAFAX = 98,      // device type 2: data and fax, no voice
};
// A modem model code as the device layer maps it to its device type.
typedef VPMODEL MODELCODE;

// The caller information of the call in progress, at the head of OM_global:
// the ring handler clears and fills it, call processing shows it on the call
// status window, whose next free line statline counts.
typedef struct CALLERINFO {
  SHORT statline;          // next free line of the call status window
  char callernumber[20];
  char callername[40];
  char callercompany[40];
  char remark[80];
} CALLERINFO;

typedef struct OMGLOBAL {
  CALLERINFO caller;       // the call in progress
  // The file-transfer lines of the status window.
  char xferfile[80];
  LONG xferdone;           // -1 none shown yet
  LONG xfersize;
  LONG xferstart;
  WORD xfersend;           // non-zero sending
  SHORT SPKVOLUME;
  SHORT MICVOLUME;
  SHORT COMPORT;           // 1-4
  SHORT SCRIPT;
  SHORT ASKSCRIPT;
  SHORT SCRIPTFUNCTION;
  SHORT DEBUG;             // debug level: the modem layer traces more at 1 and at 2 and above
  WORD setupmailbox;
  SHORT faxmailbox;       // mailbox that takes a fax arriving on a voice call
  SHORT SPEAKERPHONE;
  SHORT VENDOR;            // modem model code
  SHORT LOCALOUTPUT;
  SHORT LOCALINPUT;
  SHORT LOCALBITSPERSAMPLE;
  SHORT SAVEDEBUG;
  HINSTANCE langinst;      // the loaded language library
  SHORT DISPLAYERR;
  SHORT MAXERRORLOOP;
  SHORT TIMEOUT;
  WORD promptword;
  WORD curscript;
  char SEARCHPREFIX[10];
  char replaceprefix[10];
  char ADDPREFIX[10];
  SHORT MINDIGITS;
  SHORT MAXDIGITS;
  LONG FAXBACKPASSWORD;    // 32-bit; never traced
  char FAXFWDTONAME[40];
  WORD soundrec;
  SHORT CONVERTTOWAVE;
  SHORT playspeaker;      // local play through the modem: 1 speaker, 0 handset
  SHORT micrec;           // local recording: 1 microphone, 0 handset
  SHORT PLAYVOLUME;
  SHORT RECORDVOLUME;
  SHORT OPERATORTIMEOUT;
  SHORT MAXRECORDTIME;
  SHORT BITSPERSAMPLE;     // bits per sample of the modem's voice data
  SHORT LOCALRECORDTIMEOUT;
  SHORT CALLERIDENABLE;
  SHORT DRINGENABLE;
  SHORT DRING1;
  SHORT DRING2;
  SHORT DRING3;
  SHORT FOREGROUND;        // copied into CM_nokeyabort by the fax code
  SHORT SENDRECVOPTION;
  SHORT TOUCHTONE;         // 0 dials "ATDP", else "ATDT"
  char FAXNUMBER[30];      // local fax number; its first 20 characters are the station id
  SHORT MAXFAXSENDRATE;    // 1-6 once loaded (0 in a record never loaded: no limit)
  SHORT MAXFAXRECVRATE;
  SHORT DIALRETRY;
  SHORT DIALRETRYDELAY;    // minutes
  SHORT ANSWERRING;
  SHORT SPEAKER;           // one digit
  SHORT VOLUME;            // one digit
  SHORT TOLLSAVER;
  char INITSTRING[80];     // at most 79 characters
  char USERNAME[40];
  SHORT AUTODETECTDATAFAX;
  SHORT TIMEHOOKFLASH;
  SHORT TIMEHOOKFLASHDELAY;
  SHORT TRACESAVE;
  SHORT CALLSCREENING;
  SHORT TOLLANSWERRINGNO;
  SHORT TOLLANSWERRINGYES;
  char DIALPREFIX[30];
  char DIALSUFFIX[30];
  SHORT AUTOPRINT;
  SHORT DISPLAYMSG;
  SHORT LOCALREFRESH;
  WORD wavecard;
  SHORT MODEMEXTSPEAKER;
  SHORT MODEMEXTMIC;
  SHORT TREEID;
  SHORT DATETIMESTAMP;
  WORD voiceflag;          // 0 for the data/fax-only model, else 1 (set from VENDOR)
  SHORT edition;           // edition level, 1 in this program
  SHORT AMPFACTORDEN;
  SHORT AMPFACTORNUM;
  SHORT TIMENODIALTONE;
  SHORT TIMESILENCE;
  SHORT TIMERINGSTART;
  SHORT TIMERINGEND;
  SHORT TIMEFORRING;
  SHORT DOUBLERING;
  SHORT PBXVERSION;
  SHORT FODOPTION;
  SHORT STATWINDOWXOFF;
  SHORT STATWINDOWYOFF;
  LONG WAVESAMPLINGRATE;   // 32-bit
  SHORT SBSPEAKERPHONEOPTION;
  SHORT SBOPERATOROPTION;
  SHORT SBCDTRACKNUM;
  WORD writemode;
  SHORT TREENOINPUT1;
  SHORT TREENOINPUT2;
  WORD tracefunc;          // pending transaction trace record, 0 none
  char tracetext[80];
  SHORT WINDOWX;
  SHORT WINDOWY;
  SHORT windowcx;
  SHORT windowcy;
  SHORT HANDSETSUPPORT;
  SHORT PLAYVOLUMESUPPORT;
  SHORT RECORDVOLUMESUPPORT;
  SHORT COUNTRY;
  SHORT ASKPICKUPTIME;
  SHORT MAXANSWERRING;
  SHORT NUMHOOKFLASH;
  SHORT COUNTRYPARM[OM_COUNTRYPARMS];  // PARM0-PARM39 of DATA\COUNTRY.INI; 0 keeps the built-in value
  SHORT SWITCHINGDEVICE;
  SHORT PAGERMETHOD;
  char DETECTMASK[4];
  LONG DCBAUDRATE;         // 32-bit
  SHORT LVTABS[OM_LVTABS];
  SHORT CALLSCREENINGSUPPORT;
  SHORT WAVESUPPORT;       // nonzero: the AT# family records and plays 8-bit sound
  SHORT CALLERID;
  // (The modem's wait for carrier, waitcarrier, is kept where the modem
  // initialisation stores it and the Class 1 dial reads it: CM_settings.)
  SHORT VERSION;
  SHORT LINEPLAYVOLUME;
  SHORT LINERECORDVOLUME;
  SHORT COMMDRIVER;
  SHORT TAPI;
  WORD phonewav;
  SHORT ANSWERNOTONE;
  SHORT SPKAFTERDIAL;
  SHORT DRING2OFFLOW;
  SHORT DRING2OFFHIGH;
  SHORT DRING2ONLOW;
  SHORT DRING2ONHIGH;
  SHORT DRING3OFFLOW;
  SHORT DRING3OFFHIGH;
  SHORT DRING3ONLOW;
  SHORT DRING3ONHIGH;
  SHORT TAPIENABLE;
} OMGLOBAL;

extern OMGLOBAL OM_global;


// OMDESK's voice device layer: the device type chosen from the modem model,
// the device data block every family fills when it initialises the modem
// for voice, the modem checks of start-up, and the hardware reset.
#pragma once

#include "kovul.h"
#include "vpdispatch.h"

// Device types: 0 unknown, 1 data, 2 data/fax only, 3 the default AT#
// family, 4 Cirrus, 5 Zyxel, 6 Sierra, 7 AT&T, 8 TI, 9 PCTel, 10 IS-101,
// 11 IS-101 through the sound card. Any other value selects no family.
typedef SHORT DEVTYPE;

#define VP_DEVUNKNOWN 0
#define VP_DEVDATA 1
#define VP_DEVFAX 2
#define VP_DEVROCKWELL 3
#define VP_DEVLAST 11

#define VP_DTMFBUFLEN 80
#define VP_NAMELEN 20
#define VP_CIDTAGLEN 12
#define VP_HEADERLEN 16
// The header of a modem voice file: the family's magic, 2, the bits code.
typedef BYTE VOICEHDR[VP_HEADERLEN];

// Result codes of the device layer.
#define VPERR_WRONGMODEM 8142      // "Wrong modem type"
#define VP_NAMEFIRST 4031          // KOVLANG: display name of type t is 4031 + t

// DTMFEVENT: what the modem reports in voice mode, each as DLE (10h) and one
// code character in the data the port receives. Digits and '#' are
// collected in dtmfbuf ('#' completes the collection); '*', busy and dial
// tone end it as the single character "*" or "b" (dtmfend 1); fax calling
// tone, data tone and the handset lifted end the play (47106, 47105, 13000).
// These are the AT# families' codes; the other families translate their
// modem's codes into the same keys and results.
enum DTMFEVENT : char {
  DTMF_HASH = '#',
  DTMF_STAR = '*',
  DTMF_BUSY = 'b',
  DTMF_DIALTONE = 'd',   // stored as "b"
  DTMF_FAXCALL = 'c',
  DTMF_DATA = 'D',
  DTMF_DATAALT = 'e',
  DTMF_HANDSET = 't',    // the local handset was lifted
};

// The device data block, in its documented order.
typedef struct DEVDATA {
  SHORT dtmfmax;                 // most touch-tones to collect in the current play
  SHORT dtmfcount;               // touch-tones collected so far
  char dtmfbuf[VP_DTMFBUFLEN];   // the collected touch-tones, NUL-terminated
  SHORT tttimeout;               // seconds to wait for touch-tones after a prompt
  char curname[VP_NAMELEN];      // name of the current item
  SHORT dtmfend;                 // 1 when a star, busy or dial-tone event ended the collection
  char cidtag[VP_CIDTAGLEN];     // tag before the number in the caller-ID report
  DWORD samplerate;              // samples per second of the modem's voice data
  DWORD cmdspeed;                // port speed for AT commands and fax
  VOICEHDR voicehdr;             // template of new voice files' header
  DWORD localstart;              // tick count when local recording or playing began
  SHORT defbits;                 // default bits per sample
  SHORT nbits;                   // valid entries of bitschoice (1-4)
  DWORD voicespeed;              // port speed while voice data flows
  SHORT bitschoice[4];           // bits-per-sample values the modem offers
  SHORT localbusy;               // local voice state for the dialogs (0-3)
  SHORT localdevice;             // local device last selected (families 7, 10, 11)
  SHORT localbps;                // bits per sample of local voice
} DEVDATA;

extern DEVTYPE VP_devtype;
extern DEVDATA VP_devdata;

// The block as it is before any family has initialised it.
void VP_devdataloadimage(DEVDATA* data);

// Each family's device-data initialisation (the family's voice start-up
// runs it first). FAX_ is type 2, RVP_ 3, CVP_ 4, ZVP_ 5, SVP_ 6, AVP_ 7,
// UP_ 8, PP_ 9, XP_ 10, XA_ 11. Each returns 0.
ULERROR FAX_devinitdata(HULINFO ctx);
ULERROR RVP_devinitdata(HULINFO ctx);
ULERROR CVP_devinitdata(HULINFO ctx);
ULERROR ZVP_devinitdata(HULINFO ctx);
ULERROR SVP_devinitdata(HULINFO ctx);
ULERROR AVP_devinitdata(HULINFO ctx);
ULERROR UP_devinitdata(HULINFO ctx);
ULERROR PP_devinitdata(HULINFO ctx);
ULERROR XP_devinitdata(HULINFO ctx);
ULERROR XA_devinitdata(HULINFO ctx);

// The modem model (the VENDOR setting) to the device type and voice flag.
// Always 0.
ULERROR OM_whichmodem(HULINFO ctx, WORD* type, WORD* voice);

// Resets the modem through its family and checks that it answers "ATV1",
// trying the port speeds that end a voice mode left running: 0, 8120 when
// it never answers, 13000 when the user aborts, or a comm error.
ULERROR VP_checkmodem(HULINFO ctx);

// Finds the device type by probing the voice command sets; outputs the
// type, the voice flag and the type's display name (80 bytes).
ULERROR VP_detectvoice(HULINFO ctx, WORD* type, WORD* voice, char* name);

// Checks that a modem answers and accepts the voice command of the type:
// 0, 8120, 8142 "Wrong modem type", or 13001 for a type it cannot check.
ULERROR VP_checkvoice(HULINFO ctx, SHORT type);

// The device start-up of the communication start-up: the model code to the
// device type and voice flag, then the modem reset through its family and
// checked (VP_checkmodem), then the mapping once more, as the program's
// start does it. 0, or the check's error.
ULERROR VP_devstartup(HULINFO ctx);

// Voice settings that call processing reads when voice opens (the device
// families use them): the modem's
// silence level and duration (-1 when not read) and the event codes the
// play and record engines ignore after a DLE (at most 19 characters each).
typedef struct VPVOICEPARM {
  SHORT SILENCELEVEL;
  SHORT SILENCEDURATION;
  char DETECTPLAYMASK[20];
  char DETECTRECORDMASK[20];
  SHORT FAXFWDCOVERSHEET;  // the fax jobs of call processing get a cover page
} VPVOICEPARM;

extern VPVOICEPARM VP_voiceparm;

// The voice services of call processing: the operator and PBX transfer, the
// voice-forward call with its password dialogue, the speaker phone's
// operations, the speed dialer and the product menu.
#pragma once

#include "kovvq.h"
#include "vpjob.h"

// ---------------------------------------------------------------------------
// Operator and PBX transfer (vp_operator.cpp). VP_operator is in vpscript.h.

// The operator of the current mailbox; usepbx 1 transfers to the mailbox's
// PBXEXTENSION when it has one. Nobody there: the greeting and a message.
ULERROR VP_mailboxoperator(HULINFO ctx, SHORT usepbx);
// The caller types an existing mailbox as extension (1-3 digits, '#' ends);
// notfound stays 1 when the caller gave up with '*'.
ULERROR VP_askextension(HULINFO ctx, SHORT* mailbox, SHORT* notfound);
// The mailbox's extension dialled after a hook flash; status is the PBX
// status (11-17) of the device layer.
ULERROR VP_callpbx(HULINFO ctx, SHORT mailbox, WORD* status);
// Function 17: an extension asked for, then its transfer; 0 after '*'.
ULERROR VP_extensiontransfer(HULINFO ctx);

// ---------------------------------------------------------------------------
// Voice forward and confirmation (vp_voicefwd.cpp).

#define VP_ERR_FORWARDLEFT 900  // the called party left before the last message

// The processor of queue job type 40: reads the job and places the call.
ULERROR VP_processvoiceconfirmbatch(HULINFO ctx, QUEUEREC* rec);
// Type 40 as the queue step runs it: the call, then the record sent (job
// file deleted) or failed without retry (file kept).
ULERROR VP_runvoiceforward(HULINFO ctx, QUEUEREC* rec);
// The whole call; every exit hangs up and resets the modem.
ULERROR VP_voiceforwardconfirm(HULINFO ctx, const VPVOICEJOB* job);
// The password dialogue. No password: no question. A password over 20
// characters or without a prompt file fails (47232). The entry is compared
// as typed and neither it nor the password is traced.
ULERROR VP_checkforwardpassword(HULINFO ctx, const char* password, const char* promptfile);
// The called party's playback menu: 1 next, 2 again, 3 back; 900 when left
// before the last message.
ULERROR VP_playvoiceforward(HULINFO ctx, const char (*files)[VP_JOBTEXT], SHORT count);
// Forwards one stored message of its mailbox (VFWDENABLE, VFWDNUMBER,
// VFWDPASSWORD); 900 without a number.
ULERROR VP_voiceforward(HULINFO ctx, const VLOGREC* rec);
// Asks a number ("Phone #") and queues a job with the fixed prompt files
// and the sample message SCRIPT1\SBGREET.VOX.
ULERROR VP_testvoiceforward(HULINFO ctx);

// ---------------------------------------------------------------------------
// Speaker phone (vp_speakerphone.cpp): the operations a phone panel with a
// number field (506), a keypad (3900-3911), commands 502, 503, 504, 507 and
// a music-on-hold box (552) would call. No panel of this version has them.

#define LV_ERR_NONUMBER 48802  // "Phone number has not been entered"
#define LV_SPNUMBERLEN 30

typedef struct LVSPSTATE {
  SHORT speaker;                   // LV_spspeaker on
  SHORT music;                     // music on hold
  SHORT active;                    // the telephone is in use
  char number[LV_SPNUMBERLEN + 1]; // the panel's number
  SHORT waveplaying;
  LONG cddevice;                   // -1: none
} LVSPSTATE;
extern LVSPSTATE LV_spstate;
// The program-wide telephone-in-use flag of the local recorder and player.
extern SHORT LV_telinuse;

ULERROR LV_spreset(HULINFO ctx);
ULERROR LV_dialnumber(HULINFO ctx, const char* number);
ULERROR LV_spdigit(HULINFO ctx, HWND panel, SHORT button);
ULERROR LV_spdialdigit(HULINFO ctx, char digit);
ULERROR LV_spcommand(HULINFO ctx, HWND panel, SHORT command);
ULERROR LV_spclear(HULINFO ctx, HWND panel);
ULERROR LV_spspeaker(HULINFO ctx, HWND panel, SHORT mode);
ULERROR LV_spmusiconhold(HULINFO ctx, SHORT on);

// ---------------------------------------------------------------------------
// Speed dialer (vp_speeddial.cpp): nine entries in [DIALER MEMORY].

#define LV_SPEEDDIALCOUNT 9
#define LV_ERR_INIWRITE 48202

typedef struct SPEEDDIALENTRY {
  char number[31];
  char name[16];
  SHORT values[3];  // kept with the entry, never shown
} SPEEDDIALENTRY;

// One INI value read into an entry, and an entry written as its value
// (value: UL_INIVALUESIZE bytes).
void LV_parsespeeddial(const char* value, SPEEDDIALENTRY* entry);
void LV_formatspeeddial(const SPEEDDIALENTRY* entry, char* value);
ULERROR LV_loadspeeddial(HULINFO ctx, SPEEDDIALENTRY* list);
ULERROR LV_savespeeddial(HULINFO ctx, const SPEEDDIALENTRY* list);
// The speed dialer's dialog (4852): names and numbers of entries 1-5;
// Save writes the list (48202 when it cannot), Cancel gives 13000.
ULERROR LV_wndspeeddial(HULINFO ctx, HWND parent);
INT_PTR WN_lvspeeddial(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The speaker phone's training dialog (4869) over the device's training.
ULERROR LV_wndtrainspeakerphone(HULINFO ctx, HWND parent);
INT_PTR WN_lvtrainspeakerphone(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The text appended to the phone panel's number field (control 506).
ULERROR LV_spappendnumber(HULINFO ctx, HWND panel, const char* text);
// Queues a job of type 10 with a DIAL line only; the pager processor ends
// it with 47212 (the number is not dialled in this version).
ULERROR VP_dialspeednumber(HULINFO ctx, const char* number);

// ---------------------------------------------------------------------------
// Product menu (vp_product.cpp): section [PRODUCT], descriptions and fax
// pages under DATA\.

#define VP_ERR_NOPAGES 47900

typedef struct VPPRODUCTPARM {
  SHORT loaded;
  SHORT digits;      // PRODDIGITS, 1-8
  SHORT action[10];  // PRODACTION0-9
} VPPRODUCTPARM;
extern VPPRODUCTPARM VP_productparm;

ULERROR VP_product(HULINFO ctx, LONG product);
ULERROR VP_loadproduct(HULINFO ctx);
ULERROR VP_askproduct(HULINFO ctx, LONG* product);
ULERROR VP_productmenu(HULINFO ctx, LONG product, SHORT* action);
ULERROR VP_productkey(HULINFO ctx, const char* keys, SHORT* action);
ULERROR VP_productfile(HULINFO ctx, LONG product, char* path);
ULERROR VP_prodfod(HULINFO ctx, LONG product);
ULERROR VP_prodfaxback(HULINFO ctx, LONG product);
ULERROR VP_prodfaxfwd(HULINFO ctx, LONG product);
ULERROR VP_prodlvmsg(HULINFO ctx, LONG product);
ULERROR VP_prodoperator(HULINFO ctx, LONG product);
ULERROR VP_prodpager(HULINFO ctx, LONG product);
ULERROR VP_prodorder(HULINFO ctx, LONG product);

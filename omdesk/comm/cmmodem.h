// Modem initialisation with the user's settings, the fax class check and
// selection, dialling with the reply tables, hang-up, reset and answer
// checks, the modem identification, and the line-ownership hooks (empty
// here: no telephony interface is used).
#pragma once

#include "cmatcmd.h"
#include "kovvq.h"

// INI keys read at each use (section KOVFAX of line 1).
#define CM_KEYXONXOFF 4121
#define CM_KEYFAXCLASS 4122
#define CM_KEYCOMPORT 4116

#define CM_DIALREPLIES 13

ULERROR CM_initmodem(HULINFO ctx);
ULERROR CM_checkclass(HULINFO ctx, SHORT* cls);
ULERROR CM_setclass(HULINFO ctx);
ULERROR CM_setup(HULINFO ctx, SHORT flow);
// The class switches of the fax jobs: by the fax class in use, the class's
// send with dialling (then "AT" answered within 5 s), and the class's receive
// on an answered call.
ULERROR CM_sendfax(HULINFO ctx, BATCHINFO* job);
ULERROR CM_receivefax(HULINFO ctx, const char* filename, SHORT* pages);
ULERROR C2_dial(HULINFO ctx, const char* dialstring);
ULERROR C1_dial(HULINFO ctx, const char* dialstring);
ULERROR CM_hangup(HULINFO ctx);
ULERROR CM_atz(HULINFO ctx);
ULERROR CM_checkmodem(HULINFO ctx);
ULERROR CM_close(HULINFO ctx);
// Each output holds size bytes.
ULERROR CM_modeminfo(HULINFO ctx, char* classes, char* ati, char* ati1, char* ati3, char* ati6, char* ati4,
                     SHORT size);
ULERROR CM_getinfoline(HULINFO ctx, const char* command, char* out, SHORT size);

// Line-ownership hooks: no effect in this system.
ULERROR CM_tapiconfigure(HULINFO ctx, LONG unused, SHORT* out);
ULERROR CM_tapiclose(HULINFO ctx);
ULERROR CM_tapireleaseline(HULINFO ctx);
ULERROR CM_tapireclaimline(HULINFO ctx, SHORT* out);
ULERROR CM_tapilineopen(HULINFO ctx);
ULERROR CM_tapilineclose(HULINFO ctx);
ULERROR CM_tapicheckowner(HULINFO ctx);
LRESULT WN_omconfiguretapi(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// An entry of the line-ownership set that does nothing by design and that
// nothing calls: it answers 0 and sets *out (when given) to 0.
ULERROR CM_tapinone(HULINFO ctx, SHORT* out = nullptr);

// Kept though nothing calls them.
ULERROR CM_open(HULINFO ctx);
ULERROR CM_readcomport(HULINFO ctx, SHORT line);
ULERROR CM_ata(HULINFO ctx);
ULERROR CM_cancelhangup(HULINFO ctx);
ULERROR CM_hardwarereset(HULINFO ctx);
ULERROR CM_trymodemspeed(HULINFO ctx, LONG speed, SHORT* answered);

// The family routines this version does not have yet. Each answers the
// not-built error (never 0), so a caller never takes the missing work for
// done; a routine leaves this file when it is built.
#include "vpdispatch.h"

// Record engine.
ULERROR RVP_devrecfile(HULINFO, const char*, char*) { return VPERR_NOTBUILT; }
ULERROR UP_devrecfile(HULINFO, const char*, char*) { return VPERR_NOTBUILT; }
ULERROR PP_devrecfile(HULINFO, const char*, char*) { return VPERR_NOTBUILT; }

// Voice-data conversion and the file format.
ULERROR RVP_devmodemtowaveinit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devmodemtowaveinit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devmodemtowaveinit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devmodemtowave(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devmodemtowave(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devmodemtowave(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devwavetomodeminit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devwavetomodeminit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devwavetomodeminit(HULINFO, SHORT, WORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devwavetomodem(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devwavetomodem(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devwavetomodem(HULINFO, const BYTE*, SHORT, BYTE*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devgetfileformat(HULINFO, const BYTE*, WORD*, DWORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devgetfileformat(HULINFO, const BYTE*, WORD*, DWORD*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devgetfileformat(HULINFO, const BYTE*, WORD*, DWORD*, WORD*) { return VPERR_NOTBUILT; }

// Local voice through the modem.
ULERROR RVP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalspeakfile(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalrecfile(HULINFO, const char*, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devswitchhandset(HULINFO) { return VPERR_NOTBUILT; }

// PBX transfer.
ULERROR RVP_devcallpbx(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devcallpbx(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devcallpbx(HULINFO, const char*, SHORT, WORD*) { return VPERR_NOTBUILT; }

// Voice dialling and touch-tone sending.
ULERROR RVP_devsetsilencedetect(HULINFO, SHORT) { return VPERR_NOTBUILT; }
ULERROR UP_devsetsilencedetect(HULINFO, SHORT) { return VPERR_NOTBUILT; }
ULERROR PP_devsetsilencedetect(HULINFO, SHORT) { return VPERR_NOTBUILT; }
ULERROR RVP_devdial(HULINFO, SHORT, const char*) { return VPERR_NOTBUILT; }
ULERROR UP_devdial(HULINFO, SHORT, const char*) { return VPERR_NOTBUILT; }
ULERROR PP_devdial(HULINFO, SHORT, const char*) { return VPERR_NOTBUILT; }
ULERROR RVP_devbeepdtmf(HULINFO, const char*) { return VPERR_NOTBUILT; }
ULERROR UP_devbeepdtmf(HULINFO, const char*) { return VPERR_NOTBUILT; }
ULERROR PP_devbeepdtmf(HULINFO, const char*) { return VPERR_NOTBUILT; }

// Family 6's speaker-phone training: the family is not in this version.
ULERROR SLV_maketrainfile(HULINFO, const char*) { return VPERR_NOTBUILT; }

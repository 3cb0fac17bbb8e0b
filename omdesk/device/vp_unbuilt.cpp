// The family routines this version does not have yet. Each answers the
// not-built error (never 0), so a caller never takes the missing work for
// done; a routine leaves this file when it is built.
#include "vpdispatch.h"

// Family 2 (data/fax only).
ULERROR FAX_devtimer(HULINFO) { return VPERR_NOTBUILT; }

// Line timers.
ULERROR RVP_devtimer(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_devtimer(HULINFO) { return VPERR_NOTBUILT; }
ULERROR PP_devtimer(HULINFO) { return VPERR_NOTBUILT; }

// The answer steps of the line timers.
ULERROR RVP_answerdata(HULINFO) { return VPERR_NOTBUILT; }
ULERROR RVP_answerfax(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_answerdata(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_answerdatafax(HULINFO) { return VPERR_NOTBUILT; }

// Line operations: beeps, pickup scan, caller ID and distinctive ring, file
// duration and form, bit rates, local reset.
ULERROR RVP_devlocalbeep(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_devlocalbeep(HULINFO) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalbeep(HULINFO) { return VPERR_NOTBUILT; }
ULERROR RVP_devcheckpickup(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devcheckpickup(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devcheckpickup(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devcheckcallerid(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devcheckcallerid(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devcheckcallerid(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devcheckdring(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devcheckdring(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devcheckdring(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devfileduration(HULINFO, const char*, LONG*) { return VPERR_NOTBUILT; }
ULERROR UP_devfileduration(HULINFO, const char*, LONG*) { return VPERR_NOTBUILT; }
ULERROR PP_devfileduration(HULINFO, const char*, LONG*) { return VPERR_NOTBUILT; }
ULERROR RVP_devrecordaswave(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devrecordaswave(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devrecordaswave(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devfileinfo(HULINFO, const char*, WORD*, DWORD*, LONG*) { return VPERR_NOTBUILT; }
ULERROR UP_devfileinfo(HULINFO, const char*, WORD*, DWORD*, LONG*) { return VPERR_NOTBUILT; }
ULERROR PP_devfileinfo(HULINFO, const char*, WORD*, DWORD*, LONG*) { return VPERR_NOTBUILT; }
ULERROR RVP_devdatarate(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devdatarate(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devdatarate(HULINFO, SHORT, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devvoicemodeinit(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_devvoicemodeinit(HULINFO) { return VPERR_NOTBUILT; }
ULERROR PP_devvoicemodeinit(HULINFO) { return VPERR_NOTBUILT; }
ULERROR RVP_devcheck8bit(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR UP_devcheck8bit(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR PP_devcheck8bit(HULINFO, WORD*) { return VPERR_NOTBUILT; }
ULERROR RVP_devplaynotify(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_devplaynotify(HULINFO) { return VPERR_NOTBUILT; }
ULERROR RVP_devstopplay(HULINFO, SHORT) { return VPERR_NOTBUILT; }
ULERROR UP_devstopplay(HULINFO, SHORT) { return VPERR_NOTBUILT; }
ULERROR RVP_devlocalresetvoice(HULINFO) { return VPERR_NOTBUILT; }
ULERROR ULV_devresetvoice(HULINFO) { return VPERR_NOTBUILT; }
ULERROR PP_devlocalresetvoice(HULINFO) { return VPERR_NOTBUILT; }
ULERROR UP_devportreset(HULINFO) { return VPERR_NOTBUILT; }

// Family 6's speaker-phone training: the family is not in this version.
ULERROR SLV_maketrainfile(HULINFO, const char*) { return VPERR_NOTBUILT; }

// Prompts by name and kind, and the small questions every menu is made of.
#include "vpmail.h"

ULERROR VP_getvoicename(HULINFO, char*, SHORT, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_getvoicetext(HULINFO, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_getnumbertext(HULINFO, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_askprompt(HULINFO, SHORT, SHORT, SHORT, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_playprompt(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_playinvalid(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_goodbye(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_announce(HULINFO, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_playgreeting(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_saynumber(HULINFO, const char*) { return ULERR_NOTBUILT; }

ULERROR VP_speakdigits(HULINFO, const char*, const char*) { return ULERR_NOTBUILT; }

ULERROR VP_askyesno(HULINFO, SHORT, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_speaktime(HULINFO, const TMSTRUCT*, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_speakclock(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_savedtmf(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_getdidnumber(HULINFO, SHORT, SHORT, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_speakdigitlist(HULINFO) { return ULERR_NOTBUILT; }


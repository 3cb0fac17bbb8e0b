// Remote maintenance by phone: the owner's logon, the maintenance menu and greeting changes.
#include "vpmail.h"

ULERROR VP_entersystem(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_asksystemmailbox(HULINFO, SHORT*, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_announcemessages(HULINFO, SHORT, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_system(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_changegreeting(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_recordgreeting(HULINFO, const char*, SHORT*) { return ULERR_NOTBUILT; }

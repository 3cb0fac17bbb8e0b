// Mailbox choice, the mailbox menu, and a caller's message recorded, stored and logged.
#include "vpmail.h"

ULERROR VP_askmailbox(HULINFO, SHORT*, SHORT*) { return ULERR_NOTBUILT; }

ULERROR VP_mailboxprocess(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_showmailboxuser(HULINFO, SHORT, char*) { return ULERR_NOTBUILT; }

ULERROR VP_leavemessage(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_mailboxfax(HULINFO) { return ULERR_NOTBUILT; }

ULERROR VP_recordmessage(HULINFO, SHORT) { return ULERR_NOTBUILT; }

ULERROR VP_recordreview(HULINFO, const char*, SHORT*, SHORT*, SHORT) { return ULERR_NOTBUILT; }


// Entry points of the call in progress that are not finished yet: each
// answers the not-built error until its own file replaces it.
#include "vpscript.h"

// Expands one complete function signature into a body that returns ULERR_NOTBUILT and does nothing
// else, and defines two globals beside these bodies. The signature can pass as a single macro
// argument because its commas all stand inside the parameter list's parentheses.
#define VP_NOTYET(decl) \
  decl { return ULERR_NOTBUILT; }

// Zeroed before any code runs, so a pending fax job's fields start out empty.
VPCALL VP_call = {};
// Holds at most 79 characters and the terminating null.
char VP_lastnotice[80] = "";

// Output pointers are left unwritten, so a caller must test the result before reading them. Delete
// a function's line here when its real definition is linked in, or the linker finds two.
VP_NOTYET(ULERROR VP_process(HULINFO))
VP_NOTYET(ULERROR VP_processspeakerphone(HULINFO))
VP_NOTYET(ULERROR VP_initvoicelog(HULINFO))
VP_NOTYET(ULERROR fx_processrecv(HULINFO, SHORT))
VP_NOTYET(ULERROR VP_runscript(HULINFO))
VP_NOTYET(ULERROR VP_askscript(HULINFO))
VP_NOTYET(ULERROR VP_singlemessage(HULINFO))
VP_NOTYET(ULERROR VP_singleblock(HULINFO))
VP_NOTYET(ULERROR VP_mainmenuloop(HULINFO))
VP_NOTYET(ULERROR VP_mainmenu(HULINFO))
VP_NOTYET(ULERROR VP_keytofunction(HULINFO, SHORT, SHORT*, char))
VP_NOTYET(ULERROR VP_processfunction(HULINFO, SHORT))
VP_NOTYET(ULERROR VP_systemoperator(HULINFO, SHORT*))
VP_NOTYET(ULERROR VP_countryprompt(HULINFO, char*))
VP_NOTYET(ULERROR VP_scriptexists(HULINFO, SHORT, SHORT*))
VP_NOTYET(ULERROR VP_greetingfunction(HULINFO, SHORT*))
VP_NOTYET(ULERROR VP_processbusiness(HULINFO, SHORT))
VP_NOTYET(ULERROR VP_memo(HULINFO, SHORT, const char*))
VP_NOTYET(ULERROR VP_processemail(HULINFO, SHORT, const char (*)[80], SHORT))
VP_NOTYET(ULERROR VP_recvfax(HULINFO))
VP_NOTYET(ULERROR VP_faxmsgexist(HULINFO, SHORT, SHORT*))
VP_NOTYET(ULERROR VP_readcallerid(HULINFO))
VP_NOTYET(ULERROR VP_decodecallerid(HULINFO, const char*, char*))
VP_NOTYET(ULERROR VP_lookupcaller(HULINFO, const char*))
VP_NOTYET(ULERROR VP_dringid(HULINFO))
VP_NOTYET(ULERROR VP_ringsound(HULINFO, SHORT))

// KOVERR exists for its error texts; its one export does nothing.
#include "win32.h"

KOV_EXPORT LONG ERR_getdesc() { return 0; }
KOV_ORDINAL(1, ERR_getdesc);

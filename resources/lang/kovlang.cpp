// KOVLANG exists for its strings, dialogs and menus; its one export does nothing.
#include "win32.h"

KOV_EXPORT LONG LA_getdesc() { return 0; }
KOV_ORDINAL(1, LA_getdesc);

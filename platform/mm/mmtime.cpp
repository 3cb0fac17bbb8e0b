// The multimedia timer: milliseconds on the platform clock (virtual in tests).
#include "mm.h"

#include "base/clock.h"

KOV_EXPORT DWORD timeGetTime() { return static_cast<DWORD>(kovplat::clock_now_ms()); }

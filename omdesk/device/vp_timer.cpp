// The line timers of the device families: one tick of the line's state
// machine every 2 s (the families' timer routines come here).
#include "vpinternal.h"

TIMERSTATE VP_timer = VP_TIMERSTART;

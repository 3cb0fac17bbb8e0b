// The modem layer's settings record and the services the layers above
// register.
#include "cmhooks.h"

// Holds the settings record, zeroed at start, and passes the modem layer's calls on to the
// functions in the hook table. An unset hook counts as success (0), CM_sendconfirmed then does
// nothing, and CM_cmdspeed falls back to 19200.
CMSETTINGS CM_settings = {};
CMHOOKS CM_hooks = {};

ULERROR CM_abortpoll(HULINFO ctx, SHORT mode) { return CM_hooks.abortcheck ? CM_hooks.abortcheck(ctx, mode) : 0; }

ULERROR CM_statopen(HULINFO ctx, SHORT mode) { return CM_hooks.statopen ? CM_hooks.statopen(ctx, mode) : 0; }

ULERROR CM_statnext(HULINFO ctx, const char* text) { return CM_hooks.statnext ? CM_hooks.statnext(ctx, text) : 0; }

ULERROR CM_statdone(HULINFO ctx) { return CM_hooks.statdone ? CM_hooks.statdone(ctx) : 0; }

ULERROR CM_familyreset(HULINFO ctx) { return CM_hooks.hardwarereset ? CM_hooks.hardwarereset(ctx) : 0; }

DWORD CM_cmdspeed(void) { return CM_hooks.cmdspeed ? CM_hooks.cmdspeed() : 19200; }

void CM_sendconfirmed(HULINFO ctx) {
  if (CM_hooks.sendconfirmed) CM_hooks.sendconfirmed(ctx);
}

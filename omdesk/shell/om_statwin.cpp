// The call status window's create, close, poll and small changes on the
// window record; a press is reported to the waiting code once.
#include "omstatwin.h"

#include <cstdio>

SHORT VP_userabort = 0;
SHORT VP_statflag = 0;
SHORT VP_statlogo = 1;
SHORT VP_statonebutton = 0;

ULERROR VP_statcreate(HULINFO ctx, SHORT mode) {
  if (OM_statwin.loaded) return 0;
  VP_statflag = 0;
  VP_userabort = 0;
  VP_statonebutton = 0;
  return VP_statopen(ctx, mode);
}

ULERROR VP_statclose(HULINFO ctx) {
  VP_statflag = 0;
  UL_errdebugint(ctx, "VP_statclose VP_statflag=", VP_statflag);
  return VP_statdone(ctx);
}

ULERROR VP_checkabort(HULINFO ctx) {
  MSG msg;
  for (int i = 0; i < 256 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (OM_statwin.pressed) {
    VP_statflag = OM_statwin.pressed;
    OM_statwin.pressed = 0;
  }
  if (VP_statflag == 0 || VP_userabort == 1) return 0;
  VP_userabort = 1;
  SHORT button = VP_statflag;
  VP_statflag = 0;
  char text[UL_INIVALUESIZE] = "User Cancel";
  UL_loadmessage(ctx, text, "KOVLANG", OM_USERCANCEL);
  if (ULERROR rc = VP_statline(ctx, OM_global.statline, text)) return rc;
  return button == 2 ? OMERR_SECONDBUTTON : ULERR_USERABORT;
}

ULERROR VP_statshow(HULINFO ctx, SHORT id, const char* text) {
  if (id != VP_SHOWPOLLONLY) {
    if (ULERROR rc = VP_statline(ctx, OM_global.statline, text)) return rc;
  }
  return VP_checkabort(ctx);
}

ULERROR VP_statsetlogo(HULINFO ctx, SHORT n) {
  VP_statlogo = n;
  UL_errdebugint(ctx, "VP_stat bmp=", n);
  return 0;
}

ULERROR VP_statchangebutton(HULINFO ctx) {
  char text[UL_INIVALUESIZE] = "Cancel";
  UL_loadmessage(ctx, text, "KOVLANG", VP_STATCANCEL);
  UL_errdebugstring(ctx, "changebutton=", text);
  VP_statonebutton = 1;
  return 0;
}

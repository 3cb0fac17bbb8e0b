// Call processing's entry points registered with the device layer, after the
// shell's services: the program runs this once at start-up.
#include "fxmanual.h"
#include "omshell.h"
#include "vpcall.h"

void VP_registercall(void) {
  OM_registershell();
  VP_callhooks = VPCALLHOOKS{
      .phoneringing = VP_phoneringing,
      .showcallerid = VP_showcallerid,
      .processboardqueue = VP_processboardqueue,
      .processvoice = VP_processvoice,
      .processfax = VP_processfax,
      .processdata = VP_processdata,
      .sessionhook = VP_sessionhook,
      .showdatatext = VP_showdatatext,
      .aftercall = VP_aftercall,
      .afterrecvfax = VP_afterrecvfax,
      .openvoice = VP_openvoice,
      .closevoice = VP_closevoice,
      .stop = VP_stop,
      .startagain = VP_startagain,
      .manualrecv = FX_manualrecv,
      .manualsendfax = OM_ManualSendFax,
  };
}

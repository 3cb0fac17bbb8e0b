// Call processing's entry points as the device layer keeps them, and the
// device layer's services registered with the modem layer.
#include "omcomm.h"
#include "vpcallhooks.h"
#include "vpdevice.h"

namespace {

ULERROR none(HULINFO) { return 0; }
ULERROR none_ring(HULINFO, WORD*) { return 0; }
ULERROR none_mode(HULINFO, SHORT) { return 0; }
ULERROR none_recv(HULINFO, SHORT, SHORT) { return 0; }
ULERROR none_send(HULINFO, const char*, SHORT) { return 0; }

DWORD cmdspeed() { return VP_devdata.cmdspeed; }

ULERROR no_panel(HULINFO, HWND, HWND*) { return ULERR_NOTBUILT; }
HWND no_panelwindow() { return 0; }

}  // namespace

constexpr VPCALLHOOKS VP_CALLHOOKSNONE = {none_ring, none_mode, none, none, none, none, none_mode, none,
                                      none, none, none, none, none, none, none_recv, none_send};

VPCALLHOOKS VP_callhooks = VP_CALLHOOKSNONE;

constexpr VPPANELHOOKS VP_PANELHOOKSNONE = {no_panel, no_panelwindow, none};

VPPANELHOOKS VP_panelhooks = VP_PANELHOOKSNONE;

void VP_registerdevice(void) {
  CM_hooks.hardwarereset = VP_devhardwarereset;
  CM_hooks.cmdspeed = cmdspeed;
}

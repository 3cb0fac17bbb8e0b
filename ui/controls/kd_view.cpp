// KOVVIEW: registered with the other classes so templates that name it can
// be created; the page display it drives is not built yet, so the control
// keeps an empty property block and answers its own messages with 0.
#include "kd_internal.h"

namespace {
constexpr int kSlot = 20, kFields = 8;
}

KOV_EXPORT LRESULT VIEWERWndFn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (KD_propmessage(h, kSlot, msg, wp, &r)) return r;
  switch (msg) {
    case WM_CREATE: return KD_propcreate(h, kSlot, kFields) ? 0 : -1;
    case WM_DESTROY: KD_propdestroy(h, kSlot); break;
    default:
      if (msg >= WM_USER && msg < WM_USER + 0x100) return 0;  // the viewer's own messages: not built
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}
KOV_ORDINAL(13, VIEWERWndFn);

// The speaker-phone button of the ringing status window, for the e2e tests
// of the voice families: a main window that counts the speaker-phone
// commands (1055) posted to it, and the line timer ticking as the main
// window's timer would while call processing's ring handler sees the button.
#pragma once

#include "cm_fixture.h"
#include "kovtestfix.h"
#include "vpcall.h"
#include "vpdispatch.h"
#include "vpfax.h"
#include "vpvoice.h"

#include <functional>

namespace vpline {

class SpeakerPhoneWindow {
 public:
  explicit SpeakerPhoneWindow(HULINFO ctx) : ctx_(ctx) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "VoiceTestMain";
    RegisterClassA(&wc);
    window_ = CreateWindowA("VoiceTestMain", "main", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    UL_gethandle(ctx_, &old_, 101);
    UL_sethandle(ctx_, static_cast<DWORD>(window_), 101);
    Count() = 0;
  }
  ~SpeakerPhoneWindow() {
    UL_sethandle(ctx_, old_, 101);
    DestroyWindow(window_);
  }
  bool ok() const { return window_ != HWND{}; }
  // The speaker-phone commands the window has had (what waits is dispatched).
  int Commands() {
    MSG msg{};
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return Count();
  }

 private:
  static int& Count() {
    static int count = 0;
    return count;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER && wp == 1055) ++Count();
    return DefWindowProc(w, m, wp, lp);
  }
  HULINFO ctx_;
  HWND window_ = 0;
  DWORD old_ = 0;
};

// Call processing answers this line; the status window's second button is
// pressed while the line rings, and the line timer ticks until done() holds
// or a tick fails (at most 20 s). The tick's result.
inline ULERROR PressSpeakerPhoneWhileRinging(HULINFO ctx, const std::function<bool()>& done) {
  VP_registercall();
  OM_global.SPEAKERPHONE = 1;
  OM_global.SENDRECVOPTION = 1;
  OM_global.ANSWERRING = 3;
  OM_global.SCRIPTFUNCTION = 1;
  VP_timer.tickcount = 0;
  cmtest::PressAt(ctx, 2, 2);
  ULERROR rc = 0;
  const bool ended = kovtest::wait_until(
      [&] {
        rc = FX_timer(ctx);
        return rc != 0 || done();
      },
      20000, 50);
  return rc ? rc : ended ? 0 : ULERROR(VPERR_SYSTEM);
}

}  // namespace vpline

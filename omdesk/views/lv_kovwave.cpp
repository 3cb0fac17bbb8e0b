// Conversions handed to the converter program KOVWAVE: started hidden with
// its command line, it keeps a window of class KOVWAVECONVERTER_CLASS while
// it works. A converter already at work is waited for first; ours is then
// started, waited for at most 30 seconds (then asked to close), and its
// output must at least carry the header of its form.
#include "lvmedia.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kWaitMs = 30000;
constexpr DWORD kLookMs = 200;
constexpr DWORD kStopMs = 5000;
constexpr DWORD kStopStepMs = 500;

HWND converter() { return FindWindowA(LVWAVE_CLASS, nullptr); }

// Until no converter window is left, at most 30 seconds; the window that
// still exists, or 0.
HWND wait_gone(HULINFO ctx) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = converter();
    if (!w || GetTickCount() - start >= kWaitMs) return w;
    UL_keyabort(ctx);
    Sleep(kLookMs);
  }
}

// Asks the converter to close, every half second for five seconds.
void stop(HULINFO ctx, HWND w) {
  const DWORD start = GetTickCount();
  while (w && GetTickCount() - start < kStopMs) {
    UL_errdebug(ctx, "Stopping wave converter");
    PostMessage(w, WM_CLOSE, 0, 0);
    Sleep(kStopStepMs);
    w = converter();
  }
  if (w) UL_errdebug(ctx, "Cannot stop wave converter");
}

ULERROR run(HULINFO ctx, const char* line) {
  UL_errdebugstring(ctx, "KOVWAVE ", line);
  // One converter at a time: a running one finishes first.
  if (HWND busy = converter()) {
    UL_errdebuglongx(ctx, "hwnd =", static_cast<DWORD>(busy));
    if (HWND still = wait_gone(ctx)) {
      stop(ctx, still);
      return LVERR_SYSTEM;
    }
  }
  // The converter writes WAVE files at our sound-card rate.
  setenv("KOV_SOUNDRATE", std::to_string(LV_soundrate).c_str(), 1);
  const UINT started = WinExec(line, SW_HIDE);
  if (started < 32) return started == 0 ? ULERROR(LVERR_NOMEM) : ULERROR(started);
  UL_errdebug(ctx, "after starttask");
  if (HWND still = wait_gone(ctx)) {
    stop(ctx, still);
    return LVERR_SYSTEM;
  }
  return 0;
}

bool starts_with(const char* name, const char* magic, size_t n) {
  HANDLE f = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buf[16] = {};
  DWORD got = 0;
  ReadFile(f, buf, static_cast<DWORD>(n), &got, nullptr);
  CloseHandle(f);
  return got == n && std::memcmp(buf, magic, n) == 0;
}

}  // namespace

ULERROR LVWAVE_modemtowave(HULINFO ctx, const char* voice, const char* wave) {
  char line[3 * VP_FILENAMELEN];
  std::snprintf(line, sizeof line, "KOVWAVE %d %s %s", LVWAVE_TOWAVE, voice, wave);
  DeleteFile(wave);
  ULERROR rc = run(ctx, line);
  if (!rc && !starts_with(wave, "RIFF", 4)) rc = LVERR_WAVREAD;
  if (rc) {
    DeleteFile(wave);
    UL_errmsg(ctx, "LVWAVE_modemtowave", rc);
  }
  return rc;
}

ULERROR LVWAVE_wavetomodem(HULINFO ctx, const char* wave, const char* voice, SHORT bits) {
  char line[3 * VP_FILENAMELEN];
  std::snprintf(line, sizeof line, "KOVWAVE %d %s %s %d", LVWAVE_TOMODEM, wave, voice, bits);
  DeleteFile(voice);
  ULERROR rc = run(ctx, line);
  if (!rc && !starts_with(voice, reinterpret_cast<const char*>(VP_devdata.voicehdr), 5)) rc = ULERR_WAVINVALID;
  if (rc) {
    DeleteFile(voice);
    UL_errmsg(ctx, "LVWAVE_wavetomodem", rc);
  }
  return rc;
}

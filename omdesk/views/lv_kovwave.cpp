// Conversions handed to the converter program KOVWAVE: started hidden with
// its command line, it keeps a window of class KOVWAVECONVERTER_CLASS while
// it works. A converter already at work is waited for first; ours is then
// started, waited for at most 30 seconds (then asked to close), and its
// output must at least carry the header of its form.
#include "lvmedia.h"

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
HWND LVWAVE_wait(HULINFO ctx) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND w = converter();
    if (!w || GetTickCount() - start >= kWaitMs) return w;
    UL_keyabort(ctx);
    Sleep(kLookMs);
  }
}

// Asks the converter to close, every half second for five seconds.
void LVWAVE_stop(HULINFO ctx, HWND w) {
  const DWORD start = GetTickCount();
  while (w && GetTickCount() - start < kStopMs) {
    UL_errdebug(ctx, "Stopping wave converter");
    PostMessage(w, WM_CLOSE, 0, 0);
    Sleep(kStopStepMs);
    w = converter();
  }
  if (w) UL_errdebug(ctx, "Cannot stop wave converter");
}

// Starts the converter hidden with its command line, once a converter
// already at work is gone (one at a time).
ULERROR LVWAVE_start(HULINFO ctx, const char* line) {
  if (HWND busy = converter()) {
    UL_errdebuglongx(ctx, "hwnd =", static_cast<DWORD>(busy));
    if (HWND still = LVWAVE_wait(ctx)) {
      LVWAVE_stop(ctx, still);
      return LVERR_SYSTEM;
    }
  }
  // The converter writes WAVE files at our sound-card rate.
  setenv("KOV_SOUNDRATE", std::to_string(LV_soundrate).c_str(), 1);
  const UINT started = WinExec(line, SW_HIDE);
  if (started >= 32) return 0;
  // The converter could not be started: it is named, with the system's
  // reason ("Cannot load program - file not found").
  UL_errdebugint(ctx, "Return code=", static_cast<int>(started));
  const ULERROR rc = started == 0 ? ULERROR(LVERR_NOMEM) : ULERROR(LVERR_EXECBASE + started);
  UL_errsavemsg(ctx, rc, "KOVWAVE, the wave converter");
  return rc;
}

ULERROR run(HULINFO ctx, const char* line) {
  UL_errdebugstring(ctx, "KOVWAVE ", line);
  if (ULERROR rc = LVWAVE_start(ctx, line)) return rc;
  UL_errdebug(ctx, "after starttask");
  if (HWND still = LVWAVE_wait(ctx)) {
    LVWAVE_stop(ctx, still);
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

// A name of the command line: in quotes when it holds a blank, so that a
// host path such as "/home/me/My Messages/a.wav" stays one word.
std::string word(const char* name) {
  const std::string n = name ? name : "";
  return n.find(' ') == std::string::npos ? n : "\"" + n + "\"";
}

}  // namespace

ULERROR LVWAVE_modemtowave(HULINFO ctx, const char* voice, const char* wave) {
  const std::string line = "KOVWAVE " + std::to_string(LVWAVE_TOWAVE) + " " + word(voice) + " " + word(wave);
  DeleteFile(wave);
  ULERROR rc = run(ctx, line.c_str());
  if (!rc && !starts_with(wave, "RIFF", 4)) {
    // No WAVE file came of it: the voice file it was to be made from is named.
    rc = LVERR_WAVREAD;
    UL_errsavemsg(ctx, rc, voice);
  }
  if (rc) {
    DeleteFile(wave);
    UL_errmsg(ctx, "LVWAVE_modemtowave", rc);
  }
  return rc;
}

ULERROR LVWAVE_wavetomodem(HULINFO ctx, const char* wave, const char* voice, SHORT bits) {
  const std::string line = "KOVWAVE " + std::to_string(LVWAVE_TOMODEM) + " " + word(wave) + " " + word(voice) + " " +
                           std::to_string(bits);
  DeleteFile(voice);
  ULERROR rc = run(ctx, line.c_str());
  if (!rc && !starts_with(voice, reinterpret_cast<const char*>(VP_devdata.voicehdr), 5)) {
    // No voice file came of it: a WAVE file that cannot be read is named as
    // such, else the voice file that was not made.
    WAVEFILE wf{};
    const bool readable = UL_wfreadheader(ctx, wave, &wf) == 0;
    rc = readable ? ULERR_WAVINVALID : ULERR_WAVOPEN;
    UL_errsavemsg(ctx, rc, readable ? voice : wave);
  }
  if (rc) {
    DeleteFile(voice);
    UL_errmsg(ctx, "LVWAVE_wavetomodem", rc);
  }
  return rc;
}

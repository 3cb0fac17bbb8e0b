// Conversions handed to the converter program KOVWAVE: started hidden with
// its command line, it keeps a window of class KOVWAVECONVERTER_CLASS while
// it works. A converter already at work is waited for first; ours is then
// started, waited for at most 30 seconds (then asked to close), and its
// output must at least carry the header of its form. The wait keeps the
// program's messages going (the line, the phone panel's clock) and, after a
// second, shows a box whose Cancel ends it; a close of the program asked meanwhile (a
// signal) ends it too. A converter that does not close when asked is ended
// by its process id, so that no converter outlives its wait.
#include "lvmedia.h"
#include "ormshell.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 30000;
constexpr DWORD kLookMs = 200;
constexpr DWORD kStopMs = 5000;
constexpr DWORD kStopStepMs = 500;
constexpr DWORD kEndMs = 5000;  // for the converter's end once it was ended
constexpr DWORD kBoxMs = 1000;  // a conversion shows its wait box after this

HWND converter() { return FindWindowA(LVWAVE_CLASS, nullptr); }

// How a wait for the converter ended.
enum class Waited { kGone, kStill, kCancelled };

bool g_cancelled = false;  // the wait box's Cancel

INT_PTR WN_lvconvertwait(HWND, UINT msg, WPARAM wp, LPARAM) {
  if ((msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) || msg == WM_CLOSE) {
    g_cancelled = true;
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// The messages of the thread that are waiting, the wait box's first; false
// when the message loop was asked to end (WM_QUIT, posted again for it).
bool pump(HWND box) {
  MSG m;
  for (int i = 0; i < 256 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (box && IsDialogMessage(box, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return true;
}

// A pause of ms in steps, the messages kept going; false when the user or
// a close asked to stop waiting.
bool pause(HWND box, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (!pump(box) || g_cancelled || ORM.closePending) return false;
    const DWORD gone = GetTickCount() - start;
    if (gone >= ms) return true;
    Sleep(std::min(kLookMs, ms - gone));
  }
}

// The wait box, shown once a conversion takes longer than a moment (a
// short one shows nothing); it takes the mouse while it is up (the
// command's wait cursor holds it otherwise).
struct WaitBox {
  HULINFO ctx = 0;
  HWND box = 0;
  HWND captured = 0;
  bool shown = false;
  void show() {
    shown = true;
    captured = GetCapture();
    if (captured) ReleaseCapture();
    box = CreateDialogParamA(OM_global.langinst, MAKEINTRESOURCEA(IDD_CONVERTWAIT), ORM.hWndMain, WN_lvconvertwait, 0);
    if (box) LV_centerdialog(ctx, box);
  }
  ~WaitBox() {
    if (box) DestroyWindow(box);
    if (captured && IsWindow(captured)) SetCapture(captured);
  }
};

// Until no converter window is left, at most 30 seconds, less when the user
// cancels or a close is asked; *still is the window that still exists.
Waited LVWAVE_wait(HULINFO ctx, HWND* still) {
  const DWORD start = GetTickCount();
  WaitBox box{ctx};
  for (;;) {
    *still = converter();
    if (!*still) return Waited::kGone;
    const DWORD gone = GetTickCount() - start;
    if (gone >= kWaitMs) return Waited::kStill;
    if (gone >= kBoxMs && !box.shown) box.show();
    if (!pause(box.box, kLookMs)) {
      UL_errdebug(ctx, "Wave converter cancelled");
      return Waited::kCancelled;
    }
  }
}

// Asks the converter to close, every half second for five seconds; one
// that does not is ended by its process id, and its end waited for.
void LVWAVE_stop(HULINFO ctx, HWND w) {
  const DWORD start = GetTickCount();
  while (w && GetTickCount() - start < kStopMs) {
    UL_errdebug(ctx, "Stopping wave converter");
    PostMessage(w, WM_CLOSE, 0, 0);
    Sleep(kStopStepMs);
    w = converter();
  }
  if (!w) return;
  UL_errdebug(ctx, "Cannot stop wave converter");
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == 0 || pid == GetCurrentProcessId()) return;  // never this program
  HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!p) return;
  UL_errdebuglong(ctx, "Ending wave converter, pid=", static_cast<LONG>(pid));
  if (TerminateProcess(p, 1)) WaitForSingleObject(p, kEndMs);
  CloseHandle(p);
}

// The wait for a converter and its stop: 0 when it ended by itself,
// 13002 when it still ran after the wait, the user's cancel when the user
// or a close ended the wait.
ULERROR LVWAVE_waitorstop(HULINFO ctx) {
  g_cancelled = false;
  HWND still = 0;
  const Waited how = LVWAVE_wait(ctx, &still);
  if (how == Waited::kGone) return 0;
  LVWAVE_stop(ctx, still);
  return how == Waited::kCancelled ? ULERROR(LVERR_CANCELLED) : ULERROR(LVERR_SYSTEM);
}

// A name of the command line: in quotes when it holds a blank, so that a
// host path such as "/home/me/My Messages/a.wav" stays one word.
std::string word(const char* name) {
  const std::string n = name ? name : "";
  std::string w(n.size() + 3, '\0');
  UL_commandword(w.data(), static_cast<int>(w.size()), n.c_str());
  w.resize(std::strlen(w.c_str()));
  return w;
}

// The command line as it is started: the converter of the installation,
// PROGRAM\KOVWAVE.EXE in its folder, where the installed OMDESK finds it
// beside itself; an OMDESK run from elsewhere (a build) for that
// installation takes it too. Without one the name is looked for beside the
// running program.
std::string started_line(HULINFO ctx, const char* line) {
  constexpr size_t kName = 7;  // "KOVWAVE"
  char base[UL_PATHSIZE] = "";
  if (std::strncmp(line, "KOVWAVE", kName) != 0 || UL_getpathname(ctx, base, ULPATH_BASEDIR) != 0) return line;
  const std::string program = std::string(base) + "PROGRAM\\KOVWAVE.EXE";
  if (GetFileAttributes(program.c_str()) == INVALID_FILE_ATTRIBUTES) return line;
  UL_errdebugstring(ctx, "converter=", program.c_str());
  return word(program.c_str()) + (line + kName);
}

// Starts the converter hidden with its command line, once a converter
// already at work is gone (one at a time).
ULERROR LVWAVE_start(HULINFO ctx, const char* line) {
  if (HWND busy = converter()) {
    UL_errdebuglongx(ctx, "hwnd =", static_cast<DWORD>(busy));
    if (ULERROR rc = LVWAVE_waitorstop(ctx)) return rc;
  }
  // The converter writes WAVE files at our sound-card rate.
  setenv("KOV_SOUNDRATE", std::to_string(LV_soundrate).c_str(), 1);
  const UINT started = WinExec(started_line(ctx, line).c_str(), SW_HIDE);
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
  return LVWAVE_waitorstop(ctx);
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
    // No voice file came of it: a WAVE file of a kind the converter does
    // not take says what is wrong with it, one that cannot be read is named
    // as such, else the voice file that was not made is.
    const std::string wrong = LV_wavemismatch(ctx, wave);
    WAVEFILE wf{};
    const bool readable = wrong.empty() && UL_wfreadheader(ctx, wave, &wf) == 0;
    if (!wrong.empty()) {
      rc = LVERR_WAVFORMAT;
      UL_errsavemsg(ctx, rc, (wrong + ": " + wave).c_str());
    } else {
      rc = readable ? ULERR_WAVINVALID : ULERR_WAVOPEN;
      UL_errsavemsg(ctx, rc, readable ? voice : wave);
    }
  }
  if (rc) {
    DeleteFile(voice);
    UL_errmsg(ctx, "LVWAVE_wavetomodem", rc);
  }
  return rc;
}

// The converter program's side.

std::string LVWAVE_named(const std::string& name) {
  const std::string host = kovplat::to_host_path(name);
  return host.empty() || host == name ? name : name + " (" + host + ")";
}

namespace {

bool read_all(const char* name, std::vector<BYTE>* out) {
  HANDLE f = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return false;
  BYTE buf[8192];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) out->insert(out->end(), buf, buf + n);
  CloseHandle(f);
  return true;
}

}  // namespace

bool LVWAVE_voicetowave(HULINFO ctx, const char* voice, const char* wave, std::string* why) {
  auto fail = [why](const std::string& words) {
    *why = words;
    return false;
  };
  std::vector<BYTE> file;
  if (!read_all(voice, &file)) return fail("cannot read the voice file " + LVWAVE_named(voice));
  if (file.size() < VP_HEADERLEN || std::memcmp(file.data(), VP_devdata.voicehdr, 5) != 0)
    return fail(LVWAVE_named(voice) + " is not a voice file of the default modem family (its header is not there)");
  SHORT bits = 0;
  LV_headertobits(file.data(), &bits);
  WORD rate = 0, block = 0;
  if (RVP_devmodemtowaveinit(ctx, bits, &rate, &block) || rate == 0 || block == 0)
    return fail("the voice coder cannot read " + std::to_string(bits) +
                "-bit voice (the library KOVSB95, named in [Modules] of platform.ini)");
  std::vector<short> pcm;
  std::vector<BYTE> out(static_cast<size_t>(block) * 8 + 64);
  for (size_t at = VP_HEADERLEN; at < file.size(); at += block) {
    const SHORT n = static_cast<SHORT>(std::min<size_t>(block, file.size() - at));
    WORD got = 0;
    if (RVP_devmodemtowave(ctx, &file[at], n, out.data(), &got)) break;  // a partial frame at the end
    const short* s = reinterpret_cast<const short*>(out.data());
    pcm.insert(pcm.end(), s, s + got / 2);
  }
  const std::vector<short> res = LV_bandresample(pcm, rate, static_cast<int>(LV_soundrate));
  HMMIO h = mmioOpen(const_cast<LPSTR>(wave), nullptr, MMIO_CREATE | MMIO_WRITE);
  if (!h) return fail("cannot create the WAVE file " + LVWAVE_named(wave));
  MMCKINFO riff{}, fmt{}, data{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  const DWORD r = static_cast<DWORD>(LV_soundrate);
  const BYTE f[16] = {1, 0, 1, 0, BYTE(r), BYTE(r >> 8), BYTE(r >> 16), BYTE(r >> 24),
                      BYTE(2 * r), BYTE((2 * r) >> 8), BYTE((2 * r) >> 16), BYTE((2 * r) >> 24), 2, 0, 16, 0};
  const LONG bytes = static_cast<LONG>(res.size() * 2);
  const bool ok = !mmioCreateChunk(h, &riff, MMIO_CREATERIFF) && !mmioCreateChunk(h, &fmt, 0) &&
                  mmioWrite(h, reinterpret_cast<const char*>(f), 16) == 16 && !mmioAscend(h, &fmt, 0) &&
                  !mmioCreateChunk(h, &data, 0) &&
                  (bytes == 0 || mmioWrite(h, reinterpret_cast<const char*>(res.data()), bytes) == bytes) &&
                  !mmioAscend(h, &data, 0) && !mmioAscend(h, &riff, 0);
  mmioClose(h, 0);
  return ok || fail("cannot write the WAVE file " + LVWAVE_named(wave));
}

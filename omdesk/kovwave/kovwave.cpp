// KOVWAVE: converts between the default family's modem voice files and
// 16-bit mono WAVE files for OMDESK, which starts it hidden and waits while
// its window of class KOVWAVECONVERTER_CLASS exists.
//
//   KOVWAVE 28674 <voice file> <wave file>          voice to WAVE (LV_soundrate)
//   KOVWAVE 28673 <wave file> <voice file> <bits>   WAVE to voice
//
// The conversion runs inside the window's message loop; the window closes
// when it is done (and on WM_CLOSE). A failed conversion leaves no output,
// says why on standard error and exits 1. Windows names of the installation
// and host paths both do.
#include "lvmedia.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Job {
  int operation = 0;
  std::string input, output;
  SHORT bits = 4;
  HULINFO ctx = 0;
  int status = 1;
  std::string why;  // what failed, in words
};
Job g_job;

// A failure of the conversion, in words; false for the caller to return.
bool fail(const std::string& why) {
  g_job.why = why;
  return false;
}

// True when the name's extension reads WAV (in any case).
bool wave_extension(const std::string& name) {
  const size_t dot = name.rfind('.'), slash = name.find_last_of("\\/:");
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
         strcasecmp(name.c_str() + dot, ".WAV") == 0;
}

// The text of a KOVUL error, with its number.
std::string error_words(HULINFO ctx, ULERROR rc) {
  char text[256] = "";
  if (ctx) UL_xgeterrormessage(ctx, rc, text);
  return std::to_string(rc) + (text[0] ? std::string(" ") + text : std::string());
}

// 16-bit mono WAVE file (any rate) to a voice file of the given bits.
bool to_voice(HULINFO ctx, const char* wave, const char* voice, SHORT bits) {
  WAVEFILE wf{};
  if (ULERROR rc = UL_wfreadopen(ctx, wave, &wf))
    return fail("cannot read the WAVE file " + LVWAVE_named(wave) + ": " + error_words(ctx, rc) +
                (wave_extension(wave) ? "" : " (a WAVE file is read under its name with the extension .WAV)"));
  std::vector<short> pcm;
  const bool fits = wf.bitspersample == 16 && wf.formattag == WAVE_FORMAT_PCM && wf.samplespersec > 0;
  if (fits) {
    pcm.resize(wf.datasize / 2);
    DWORD got = 0;
    if (!pcm.empty() && UL_wfreaddata(ctx, &wf, pcm.data(), static_cast<DWORD>(pcm.size() * 2), &got)) pcm.clear();
    pcm.resize(got / 2);
  }
  const LONG inrate = wf.samplespersec;
  UL_wfreadclose(ctx, &wf);
  if (!fits)
    return fail(LVWAVE_named(wave) + " is not a 16-bit PCM WAVE file (it has " + std::to_string(wf.bitspersample) +
                "-bit samples of format " + std::to_string(wf.formattag) + ")");
  WORD rate = 0, block = 0;
  if (RVP_devwavetomodeminit(ctx, bits, &rate, &block) || rate == 0 || block < 2)
    return fail("the voice coder cannot write " + std::to_string(bits) +
                "-bit voice (the library KOVSB95, named in [Modules] of platform.ini)");
  std::vector<short> res = LV_bandresample(pcm, static_cast<int>(inrate), rate);
  const size_t per = block / 2;
  res.resize((res.size() + per - 1) / per * per, 0);  // the last block filled with silence
  HANDLE out = CreateFile(voice, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (out == INVALID_HANDLE_VALUE) return fail("cannot create the voice file " + LVWAVE_named(voice));
  BYTE header[VP_HEADERLEN];
  std::memcpy(header, VP_devdata.voicehdr, VP_HEADERLEN);
  LV_bitstoheader(bits, header);
  bool ok = UL_write(out, header, VP_HEADERLEN) == VP_HEADERLEN;
  std::vector<BYTE> coded(static_cast<size_t>(block) + 256);
  bool coded_ok = true;
  for (size_t at = 0; ok && at < res.size(); at += per) {
    WORD n = 0;
    coded_ok = !RVP_devwavetomodem(ctx, reinterpret_cast<const BYTE*>(&res[at]), static_cast<SHORT>(block), coded.data(), &n);
    ok = coded_ok && UL_write(out, coded.data(), n) == static_cast<int>(n);
  }
  if (!CloseHandle(out)) ok = false;
  if (!coded_ok) {
    // The coder of another chipset family (an installation for that family)
    // takes the set-up but not the samples.
    char build[64] = "";
    GetPrivateProfileString("Modules", "KOVSB95", "", build, sizeof build, (kovplat::install_root() + "/platform.ini").c_str());
    return fail("the voice coder cannot code " + std::to_string(bits) +
                "-bit voice of the default modem family (the library KOVSB95, named in [Modules] of platform.ini, is " +
                (build[0] ? build : "not named there") + ")");
  }
  return ok || fail("cannot write the voice file " + LVWAVE_named(voice));
}

LRESULT CALLBACK converter_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_USER: {
      Job& j = g_job;
      const bool ok = j.operation == LVWAVE_TOWAVE ? LVWAVE_voicetowave(j.ctx, j.input.c_str(), j.output.c_str(), &j.why)
                                                   : to_voice(j.ctx, j.input.c_str(), j.output.c_str(), j.bits);
      if (!ok) DeleteFile(j.output.c_str());
      j.status = ok ? 0 : 1;
      DestroyWindow(hwnd);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: KOVWAVE 28674 <voice> <wave> | KOVWAVE 28673 <wave> <voice> <bits>\n");
    return 2;
  }
  g_job.operation = std::atoi(argv[1]);
  // A name may come in the double quotes that keep its blanks together on a
  // command line (C:\My Fax\...): the quotes are no part of it.
  auto unquoted = [](std::string a) {
    return a.size() >= 2 && a.front() == '"' && a.back() == '"' ? a.substr(1, a.size() - 2) : a;
  };
  g_job.input = unquoted(argv[2]);
  g_job.output = unquoted(argv[3]);
  if (g_job.operation == LVWAVE_TOMODEM) g_job.bits = static_cast<SHORT>(argc > 4 ? std::atoi(argv[4]) : 4);
  if (g_job.operation != LVWAVE_TOWAVE && g_job.operation != LVWAVE_TOMODEM) {
    std::fprintf(stderr, "kovwave: unknown conversion %s: %d turns a voice file into WAVE, %d WAVE into a voice file\n",
                 argv[1], LVWAVE_TOWAVE, LVWAVE_TOMODEM);
    return 2;
  }
  ULERROR rc = UL_open(&g_job.ctx);
  if (!rc) rc = UL_setenvpath(g_job.ctx);
  if (rc) {
    std::fprintf(stderr, "kovwave: %s\nkovwave: looked for the installation under %s (KOV_ROOT) and its %s\n",
                 error_words(g_job.ctx, rc).c_str(), kovplat::install_root().c_str(),
                 LVWAVE_named("C:\\WINDOWS\\FAX.ini").c_str());
    return 1;
  }
  VP_devtype = 3;
  RVP_devinitdata(g_job.ctx);
  if (const char* rate = std::getenv("KOV_SOUNDRATE")) LV_soundrate = std::atol(rate);
  WNDCLASSA wc{};
  wc.lpfnWndProc = converter_proc;
  wc.lpszClassName = LVWAVE_CLASS;
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowA(LVWAVE_CLASS, "KOVWAVE", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  if (!hwnd) {
    std::fprintf(stderr, "kovwave: cannot create the converter's window (%s)\n", LVWAVE_CLASS);
    return 1;
  }
  PostMessage(hwnd, WM_USER, 0, 0);
  MSG m;
  while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
  UL_close(g_job.ctx);
  if (g_job.status != 0)
    std::fprintf(stderr, "kovwave: %s\n", g_job.why.empty() ? "the conversion was not done" : g_job.why.c_str());
  return g_job.status;
}

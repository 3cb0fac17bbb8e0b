// kovprompts: speaks the answering machine's prompt texts (prompts.txt) with
// espeak-ng, codes them with KOVSB95 the way each voice family plays them,
// and writes them through the device layer's voice-file writer as the
// SCRIPT1\ folder of each family, with the .TXT side files and PHONE.WAV, a
// generated ring tone.
//
//   kovprompts <prompts.txt> <output folder> <family> ...
//
// The output folder becomes the installation root of the run: family f's
// prompts land in <output>/c/FAMILY<f>/SCRIPT1/; family 4's per model, as
// family "4_11" and "4_12" in <output>/c/FAMILY4_11/SCRIPT1/ and so on.
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lvmedia.h"
#include "omshell.h"
#include "vpcirrus.h"
#include "vpdevice.h"
#include "vpis101.h"
#include "vpsierra.h"
#include "vpzyxel.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

namespace {

struct Prompt {
  std::string name;
  std::string text;
  bool bare = false;  // read without an extension, no side file
};

struct Family {
  int number;
  const char* build;
  SHORT vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*encodeinit)(HULINFO, SHORT, WORD*, WORD*);
  ULERROR (*encode)(HULINFO, const BYTE*, SHORT, BYTE*, WORD*);
  SHORT bits = 4;     // bits per sample of the prompts
  bool wave = false;  // prompts are WAVE files (.WAV)
  int model = 0;      // family 4: the model the folder is for
};

// The folder's name: family 4's carries the model.
std::string folder_name(const Family& f) {
  return "FAMILY" + std::to_string(f.number) + (f.model ? "_" + std::to_string(f.model) : "");
}

// Families 7, 10 and 11 code with their own step, not KOVSB95: family 7 its
// companded 8-bit code in .VOX files, family 10 8-bit WAVE files, family 11
// 16-bit WAVE files (played through the sound card). Family 4
// goes through its own wave-to-modem step per model: model 11's 8-bit
// samples at 4800 Hz are its own, model 12's AD4 at 8000 Hz KOVSB95's;
// family 5's are 4-bit ADPCM at 9600 Hz through KOVSB95; family 6's are its
// own 8-bit code at 8000 Hz (one folder for models 21-23).
const Family kFamilies[] = {
    {3, "kovsb95_adpcm", 3, RVP_devinitdata, RVP_devwavetomodeminit, RVP_devwavetomodem},
    {8, "kovsb95_gsm", 31, UP_devinitdata, UP_devwavetomodeminit, UP_devwavetomodem},
    {9, "kovsb95_adpcm", 7, PP_devinitdata, PP_devwavetomodeminit, PP_devwavetomodem},
    {7, "kovsb95_adpcm", 41, AVP_devinitdata, AVP_devwavetomodeminit, AVP_devwavetomodem, 8, false},
    {10, "kovsb95_adpcm", 13, XP_devinitdata, XP_devwavetomodeminit, XP_devwavetomodem, 8, true},
    {11, "kovsb95_adpcm", 14, XA_devinitdata, XA_devwavetomodeminit, XA_devwavetomodem, 16, true},
    {4, "kovsb95_adpcm", 11, CVP_devinitdata, CVP_devwavetomodeminit, CVP_devwavetomodem, 8, false, 11},
    {4, "kovsb95_adpcm", 12, CVP_devinitdata, CVP_devwavetomodeminit, CVP_devwavetomodem, 4, false, 12},
    {5, "kovsb95_adpcm", 51, ZVP_devinitdata, ZVP_devwavetomodeminit, ZVP_devwavetomodem, 4},
    {6, "kovsb95_adpcm", 21, SVP_devinitdata, SVP_devwavetomodeminit, SVP_devwavetomodem, 8},
};

std::vector<short>* g_sink = nullptr;

int collect(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0 && g_sink) g_sink->insert(g_sink->end(), wav, wav + count);
  return 0;
}

bool read_table(const char* file, std::vector<Prompt>* out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Prompt p;
    std::string flag;
    if (!std::getline(fields, p.name, '|') || !std::getline(fields, p.text, '|')) return false;
    std::getline(fields, flag, '|');
    p.bare = flag == "bare";
    out->push_back(p);
  }
  return !out->empty();
}

std::vector<short> speak(const std::string& text) {
  std::vector<short> pcm;
  g_sink = &pcm;
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr, nullptr);
  espeak_Synchronize();
  g_sink = nullptr;
  return pcm;
}

std::string win_name(const Family& f, const std::string& name) {
  return "C:\\" + folder_name(f) + "\\SCRIPT1\\" + name;
}

// The samples coded block by block and written behind the family's header;
// the last block is filled with silence.
bool write_vox(HULINFO ctx, const Family& f, const std::string& name, std::vector<short> pcm) {
  WORD rate = 0, block = 0;
  if (f.encodeinit(ctx, f.bits, &rate, &block) != 0 || block == 0) return false;
  const size_t per = block / 2;
  pcm.resize((pcm.size() + per - 1) / per * per, 0);
  VOICEFILE vf{};
  vf.bits = f.bits;
  vf.wave = f.wave;
  if (LV_writefileopen(ctx, win_name(f, name).c_str(), &vf) != 0) return false;
  BYTE out[1024];
  bool ok = true;
  for (size_t at = 0; ok && at < pcm.size(); at += per) {
    WORD n = 0;
    ok = f.encode(ctx, reinterpret_cast<const BYTE*>(pcm.data() + at), static_cast<SHORT>(block), out, &n) == 0 &&
         LV_writefile(ctx, &vf, out, n) == 0;
  }
  LV_writefileclose(ctx, &vf);
  return ok;
}

// A side file: the title (at most 79 characters) and the message text, each
// closed by CR LF; both are the spoken line.
bool write_text(const std::string& host, const std::string& text) {
  std::ofstream out(host, std::ios::binary);
  out << text.substr(0, 79) << "\r\n" << text << "\r\n";
  return static_cast<bool>(out);
}

// PHONE.WAV: two rings of the 440 + 480 Hz ringing tone, 16-bit at 8 kHz;
// RINGING.WAV, the operator wait's ringing sound: the same in 8 bits, which
// the 8-bit players take too.
bool write_ring(HULINFO ctx, const std::string& script1) {
  constexpr int kRate = 8000;
  std::vector<short> pcm;
  for (int ring = 0; ring < 2; ++ring) {
    for (int i = 0; i < kRate; ++i) {
      const double t = double(i) / kRate;
      const double fade = std::min(1.0, std::min(i, kRate - i) / 80.0);
      pcm.push_back(static_cast<short>(6000 * fade * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 480 * t))));
    }
    pcm.insert(pcm.end(), kRate / 2, 0);
  }
  VP_devdata.samplerate = kRate;
  VOICEFILE vf{};
  vf.wave = 1;
  vf.bits = 16;
  if (LV_writefileopen(ctx, (script1 + "PHONE.WAV").c_str(), &vf) != 0) return false;
  bool ok = LV_writefile(ctx, &vf, reinterpret_cast<const BYTE*>(pcm.data()), static_cast<WORD>(pcm.size() * 2)) == 0;
  LV_writefileclose(ctx, &vf);
  std::vector<BYTE> bytes;
  for (short s : pcm) bytes.push_back(static_cast<BYTE>((s >> 8) + 128));
  VOICEFILE ring{};
  ring.wave = 1;
  ring.bits = 8;
  if (!ok || LV_writefileopen(ctx, (script1 + "RINGING.WAV").c_str(), &ring) != 0) return false;
  ok = LV_writefile(ctx, &ring, bytes.data(), static_cast<WORD>(bytes.size())) == 0;
  LV_writefileclose(ctx, &ring);
  return ok;
}

bool set_build(const std::string& root, const char* build) {
  std::ofstream ini(root + "/platform.ini", std::ios::binary);
  ini << "[Modules]\r\nKOVSB95=" << build << "\r\n";
  return static_cast<bool>(ini);
}

int make_family(HULINFO ctx, const std::string& root, const Family& f, const std::vector<Prompt>& prompts,
                const std::vector<std::vector<short>>& speech, int speechrate) {
  const std::string folder = root + "/c/" + folder_name(f) + "/SCRIPT1";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !set_build(root, f.build)) return 1;
  OM_global.VENDOR = f.vendor;
  OM_global.WAVESUPPORT = 0;
  f.initdata(ctx);
  const int rate = static_cast<int>(VP_devdata.samplerate);
  for (size_t i = 0; i < prompts.size(); ++i) {
    const Prompt& p = prompts[i];
    const std::string file = p.bare ? p.name + ".VOX" : p.name;
    if (!write_vox(ctx, f, file, LV_bandresample(speech[i], speechrate, rate))) {
      std::fprintf(stderr, "kovprompts: cannot write %s for family %d\n", p.name.c_str(), f.number);
      return 1;
    }
    // A bare entry is read by the name alone.
    const std::string written = p.name + (f.wave ? ".WAV" : ".VOX");
    if (p.bare && std::rename((folder + "/" + written).c_str(), (folder + "/" + p.name).c_str()) != 0) return 1;
    if (!p.bare && !write_text(folder + "/" + p.name + ".TXT", p.text)) return 1;
  }
  return write_ring(ctx, win_name(f, "")) ? 0 : 1;
}

// The package's set: 16-bit mono WAVE prompts at 11025 Hz, not coded.
int make_waveset(HULINFO ctx, const std::string& root, const std::vector<Prompt>& prompts,
                 const std::vector<std::vector<short>>& speech, int speechrate) {
  constexpr int kRate = 11025;
  const std::string folder = root + "/c/WAVE/SCRIPT1";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return 1;
  for (size_t i = 0; i < prompts.size(); ++i) {
    const Prompt& p = prompts[i];
    const std::vector<short> pcm = LV_bandresample(speech[i], speechrate, kRate);
    VP_devdata.samplerate = kRate;
    VOICEFILE vf{};
    vf.wave = 1;
    vf.bits = 16;
    const std::string name = "C:\\WAVE\\SCRIPT1\\" + p.name + ".WAV";
    bool ok = LV_writefileopen(ctx, name.c_str(), &vf) == 0;
    // In pieces: a write takes at most 65535 bytes.
    for (size_t at = 0; ok && at < pcm.size(); at += 16384) {
      const size_t n = std::min<size_t>(16384, pcm.size() - at);
      ok = LV_writefile(ctx, &vf, reinterpret_cast<const BYTE*>(pcm.data() + at), static_cast<WORD>(n * 2)) == 0;
    }
    if (ok) ok = LV_writefileclose(ctx, &vf) == 0;
    if (!ok) {
      std::fprintf(stderr, "kovprompts: cannot write %s.WAV\n", p.name.c_str());
      return 1;
    }
    if (!p.bare && !write_text(folder + "/" + p.name + ".TXT", p.text)) return 1;
  }
  return write_ring(ctx, "C:\\WAVE\\SCRIPT1\\") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kovprompts <prompts.txt> <output folder> <family> ...\n");
    return 2;
  }
  std::vector<Prompt> prompts;
  if (!read_table(argv[1], &prompts)) {
    std::fprintf(stderr, "kovprompts: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string root = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return 1;
  setenv("KOV_ROOT", root.c_str(), 1);

  const int speechrate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  if (speechrate <= 0 || espeak_SetVoiceByName("en") != EE_OK) {
    std::fprintf(stderr, "kovprompts: espeak-ng cannot start\n");
    return 1;
  }
  espeak_SetSynthCallback(collect);
  std::vector<std::vector<short>> speech;
  for (const Prompt& p : prompts) speech.push_back(speak(p.text));
  espeak_Terminate();

  HULINFO ctx = 0;
  if (UL_open(&ctx) != 0) return 1;
  int rc = 0;
  for (int a = 3; a < argc && rc == 0; ++a) {
    if (std::strcmp(argv[a], "wave") == 0) {
      rc = make_waveset(ctx, root, prompts, speech, speechrate);
      continue;
    }
    const Family* f = nullptr;
    for (const Family& k : kFamilies)
      if (argv[a] == folder_name(k).substr(6)) f = &k;
    if (!f) {
      std::fprintf(stderr, "kovprompts: no family %s\n", argv[a]);
      rc = 2;
      break;
    }
    rc = make_family(ctx, root, *f, prompts, speech, speechrate);
  }
  UL_close(ctx);
  return rc;
}

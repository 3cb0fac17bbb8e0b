// Fuzz target: arbitrary bytes as a voice file (.VOX) through the header
// read and the conversion to WAVE. The header's magic names the family whose
// devices made it; byte 6 of the header (unused by the families) picks among
// the families of one magic, and byte 7 the KOVSB95 build (ADPCM or GSM) that
// answers for the coder. The default family converts as KOVWAVE 28674 does,
// the others through OMDESK's own conversion with their own coding; byte 10
// names the coding, so every one the header can name is reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kovfuzz.h"
#include "lvmedia.h"

namespace {

struct Family {
  const char* magic;
  SHORT type;
  ULERROR (*init)(HULINFO);
};

const Family kFamilies[] = {
    {"ROCK ", 3, RVP_devinitdata}, {"ROCK ", 8, UP_devinitdata},   {"ROCK ", 9, PP_devinitdata},
    {"ROCK ", 10, XP_devinitdata}, {"ROCK ", 11, XA_devinitdata},  {"CIRRU", 4, CVP_devinitdata},
    {"ZyXEL", 5, ZVP_devinitdata}, {"SIERR", 6, SVP_devinitdata},  {"AT&T ", 7, AVP_devinitdata},
};

// The family of the header's magic (the default family for none), the
// selector choosing among the families of one magic.
const Family& family_of(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t pick = size > 6 ? data[6] : 0;
  const Family* same[sizeof kFamilies / sizeof kFamilies[0]];
  std::size_t n = 0;
  for (const Family& f : kFamilies)
    if (size >= 5 && std::memcmp(data, f.magic, 5) == 0) same[n++] = &f;
  return n ? *same[pick % n] : kFamilies[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HULINFO ctx = 0;
  static std::string temp, root;
  if (!ctx) {
    temp = kovfuzz::install() + "/TEMP";
    root = std::getenv("KOV_ROOT");
    UL_open(&ctx);
    UL_setenvpath(ctx);
  }
  const std::string ini = std::string("[Modules]\nKOVSB95=") + (size > 7 && (data[7] & 1) ? "kovsb95_gsm" : "kovsb95_adpcm") + "\n";
  kovfuzz::put(root + "/platform.ini", ini.data(), ini.size());
  const std::string voice = temp + "/IN.VOX", wave = temp + "/OUT.WAV";
  kovfuzz::put(voice, data, size);
  const Family& f = family_of(data, size);
  VP_devtype = f.type;
  f.init(ctx);
  LV_soundrate = 11025;
  VOICEFILE vf{};
  LV_getvoicefileinfo(ctx, voice.c_str(), &vf);
  if (f.type == 3) {
    std::string why;
    LVWAVE_voicetowave(ctx, voice.c_str(), wave.c_str(), &why);
  } else {
    LV_modemtowave(ctx, voice.c_str(), wave.c_str());
  }
  return 0;
}

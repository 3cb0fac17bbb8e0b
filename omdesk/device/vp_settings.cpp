// The voice settings of the AT# routines: defaults, then the program INI's
// [VOICE], [HARDWARE], [SPEAKERPHONE] and [PBX] keys where they are present.
#include "vpvoice.h"

#include <cstdlib>
#include <cstring>

VPSETTINGS VP_settings = [] {
  VPSETTINGS s;
  VP_defaultvoicesettings(&s);
  return s;
}();

SHORT VP_phoneoffhook = 0;
SHORT LV_usercommand = 0;

void VP_defaultvoicesettings(VPSETTINGS* s) {
  std::memset(s, 0, sizeof *s);
  s->PLAYVOLUME = 50;
  s->RECORDVOLUME = 50;
  s->MAXRECORDTIME = 60;
  s->TIMEOUT = 5;
  s->LOCALBITSPERSAMPLE = 2;
  s->LOCALRECORDTIMEOUT = 60;
  s->SPKVOLUME = 50;
  s->MICVOLUME = 50;
  // A PBX that nobody described: a silence report every second or so while
  // the extension rings, a ring-back interval of 3 to 7 seconds, and no
  // ring-back within 15 seconds counts as answered.
  s->TIMENODIALTONE = 6000;
  s->TIMESILENCE = 1500;
  s->TIMERINGSTART = 3000;
  s->TIMERINGEND = 7000;
  s->TIMEHOOKFLASH = 500;
  s->TIMEHOOKFLASHDELAY = 1;
  s->TIMEFORRING = 15;
}

namespace {

void read_short(HULINFO ctx, const char* section, const char* key, SHORT* out) {
  char value[UL_INIVALUESIZE] = {};
  if (UL_globalgetiniparm(ctx, section, key, value) == 0 && value[0])
    *out = static_cast<SHORT>(std::strtol(value, nullptr, 10));
}

void read_text(HULINFO ctx, const char* section, const char* key, char* out, size_t size) {
  char value[UL_INIVALUESIZE] = {};
  if (UL_globalgetiniparm(ctx, section, key, value) == 0) {
    size_t n = std::strlen(value);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, value, n);
    out[n] = 0;
  }
}

}  // namespace

ULERROR VP_loadvoicesettings(HULINFO ctx) {
  VPSETTINGS* s = &VP_settings;
  VP_defaultvoicesettings(s);
  struct Key { const char* section; const char* key; SHORT* out; } keys[] = {
      {"VOICE", "PLAYVOLUME", &s->PLAYVOLUME},          {"VOICE", "RECORDVOLUME", &s->RECORDVOLUME},
      {"VOICE", "MAXRECORDTIME", &s->MAXRECORDTIME},    {"VOICE", "TIMEOUT", &s->TIMEOUT},
      {"VOICE", "CALLSCREENING", &s->CALLSCREENING},    {"VOICE", "SBOPERATOROPTION", &s->SBOPERATOROPTION},
      {"VOICE", "LOCALINPUT", &s->LOCALINPUT},          {"VOICE", "LOCALBITSPERSAMPLE", &s->LOCALBITSPERSAMPLE},
      {"VOICE", "LOCALRECORDTIMEOUT", &s->LOCALRECORDTIMEOUT},
      {"HARDWARE", "PLAYVOLUMESUPPORT", &s->PLAYVOLUMESUPPORT},
      {"HARDWARE", "RECORDVOLUMESUPPORT", &s->RECORDVOLUMESUPPORT},
      {"HARDWARE", "VERSION", &s->VERSION},             {"HARDWARE", "SPEAKERPHONE", &s->SPEAKERPHONE},
      {"SPEAKERPHONE", "SPKVOLUME", &s->SPKVOLUME},     {"SPEAKERPHONE", "MICVOLUME", &s->MICVOLUME},
      {"PBX", "TIMENODIALTONE", &s->TIMENODIALTONE},    {"PBX", "TIMESILENCE", &s->TIMESILENCE},
      {"PBX", "TIMERINGSTART", &s->TIMERINGSTART},      {"PBX", "TIMERINGEND", &s->TIMERINGEND},
      {"PBX", "TIMEHOOKFLASH", &s->TIMEHOOKFLASH},      {"PBX", "TIMEHOOKFLASHDELAY", &s->TIMEHOOKFLASHDELAY},
      {"PBX", "NUMHOOKFLASH", &s->NUMHOOKFLASH},        {"PBX", "TIMEFORRING", &s->TIMEFORRING},
      {"PBX", "DOUBLERING", &s->DOUBLERING},            {"PBX", "VERSION", &s->PBXVERSION}};
  for (const Key& k : keys) read_short(ctx, k.section, k.key, k.out);
  read_text(ctx, "VOICE", "DETECTPLAYMASK", s->DETECTPLAYMASK, sizeof s->DETECTPLAYMASK);
  read_text(ctx, "VOICE", "DETECTRECORDMASK", s->DETECTRECORDMASK, sizeof s->DETECTRECORDMASK);
  read_text(ctx, "SPEAKERPHONE", "DETECTMASK", s->DETECTMASK, sizeof s->DETECTMASK);
  return 0;
}

SHORT LV_getusercommand(HULINFO) {
  MSG msg;
  if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return LV_usercommand;
}

// A number or touch-tone string goes into an AT command as it is: only the
// characters of dialling may pass, and the command must fit.
ULERROR VP_checkdialstring(const char* number, SHORT room) {
  if (!number) return VPERR_BADINPUT;
  size_t n = std::strlen(number);
  if (static_cast<LONG>(n) > room) return VPERR_BADINPUT;
  for (size_t i = 0; i < n; ++i) {
    char c = number[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd')) continue;
    if (std::strchr("*#,!W@PTwpt ", c)) continue;
    return VPERR_BADINPUT;
  }
  return 0;
}

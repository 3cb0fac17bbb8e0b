// What the voice routines of the AT# families share besides the settings
// record: the PBX timings a transfer falls back on and the check of dial
// strings.
#include "vpvoice.h"
#include "omglobal.h"

#include <cstdlib>
#include <cstring>

// No edition reads the [PBX] section into the settings record, and with all
// its timings 0 the first silence report would count as a long hello: every
// transfer would end "answered". A PBX that nobody described gets a silence
// report every second or so while the extension rings, a ring-back interval
// of 3 to 7 seconds, and no ring-back within 15 seconds counts as answered.
void VP_pbxdefaults(HULINFO ctx) {
  OMGLOBAL& g = OM_global;
  if (g.TIMESILENCE || g.TIMERINGSTART || g.TIMERINGEND || g.TIMENODIALTONE || g.TIMEFORRING) return;
  struct Key { const char* key; SHORT* out; SHORT def; } keys[] = {
      {"TIMENODIALTONE", &g.TIMENODIALTONE, 6000}, {"TIMESILENCE", &g.TIMESILENCE, 1500},
      {"TIMERINGSTART", &g.TIMERINGSTART, 3000},   {"TIMERINGEND", &g.TIMERINGEND, 7000},
      {"TIMEHOOKFLASH", &g.TIMEHOOKFLASH, 500},    {"TIMEHOOKFLASHDELAY", &g.TIMEHOOKFLASHDELAY, 1},
      {"NUMHOOKFLASH", &g.NUMHOOKFLASH, 0},        {"TIMEFORRING", &g.TIMEFORRING, 15},
      {"DOUBLERING", &g.DOUBLERING, 0},            {"VERSION", &g.PBXVERSION, 0}};
  for (const Key& k : keys) {
    char value[UL_INIVALUESIZE] = {};
    *k.out = UL_globalgetiniparm(ctx, "PBX", k.key, value) == 0 && value[0]
                 ? static_cast<SHORT>(std::strtol(value, nullptr, 10))
                 : k.def;
  }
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

// What the shell reaches of the PC's voice-file media: the sound-card check
// at start and the amplification test (command 990).
#include "lvmedia.h"

#include "omviews.h"

#include <cstdio>
#include <cstdlib>
#include <string>

ULERROR LV_amplifycommand(HULINFO ctx) {
  char base[UL_PATHSIZE] = {};
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  const std::string src = std::string(base) + "SCRIPT1\\1.wav";
  const std::string dst = std::string(base) + "SCRIPT1\\2.wav";
  char num[UL_PATHSIZE] = "2", den[UL_PATHSIZE] = "1";
  SHORT cancelled = 0;
  if (ULERROR rc = UL_ask(ctx, "num amp factor", num, &cancelled)) return rc;
  if (cancelled) return 0;
  if (ULERROR rc = UL_ask(ctx, "den amp factor", den, &cancelled)) return rc;
  if (cancelled) return 0;
  return LV_resamplewave(ctx, src.c_str(), dst.c_str(), 11025, 11025, static_cast<SHORT>(std::atoi(num)),
                         static_cast<SHORT>(std::atoi(den)));
}

void LV_registerhooks() {
  OM_viewhooks.checkwavesupport = LV_checkwavesupport;
  OM_viewhooks.amplify = LV_amplifycommand;
}

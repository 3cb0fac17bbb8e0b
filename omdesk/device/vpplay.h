// The play and list engines' shared steps; what tells the AT# families apart
// is their entry of the family table (vpfamily.h).
#pragma once

#include "vpvoice.h"
#include "vpfamily.h"

#include <functional>


// Nonzero while nothing plays: a key needs no cancel of the play.
extern SHORT VP_scanquiet;

ULERROR VP_waitaftertouchtone(HULINFO ctx, const VPFAMILY* fam, SHORT wait, SHORT seconds);
ULERROR VP_listengine(HULINFO ctx, const VPFAMILY* fam, PLAYCTL* control, char* digits);
ULERROR VP_playprepare(HULINFO ctx, const VPFAMILY* fam, SHORT maxdigits, SHORT timeout, char* digits);
ULERROR VP_playconnected(HULINFO ctx);
void VP_handoverdigits(SHORT maxdigits, char* digits);

#include "vpvoicefile.h"

// The file being played: a voice file, or (family 3 with WAVESUPPORT) a wave file.
struct VPSOURCE {
  VOICEFILE voice{};
  WAVEFILE wave{};
  bool iswave = false;
  bool open = false;
  SHORT bits = 0;
};

ULERROR VP_sourceopen(HULINFO ctx, const VPFAMILY* fam, const char* file, VPSOURCE* src);
ULERROR VP_sourceread(HULINFO ctx, VPSOURCE* src, BYTE* buffer, WORD want, WORD* got);
void VP_sourceclose(HULINFO ctx, VPSOURCE* src);
ULERROR VP_starttransmit(HULINFO ctx, const VPFAMILY* fam, SHORT bits);
// The stream of the open source: blocks of at most half the free room, the
// family's scan after each (*scan); a key or a complete input ends it. At a
// file's end `next` (may be empty) may open the next one, else `end` sends
// the end of the data.
ULERROR VP_streamsource(HULINFO ctx, const VPFAMILY* fam, VPSOURCE* src, BYTE* buffer, SHORT* scan,
                        const std::function<ULERROR(bool*)>& next, const std::function<ULERROR()>& end);

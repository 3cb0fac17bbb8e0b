// The play and list engines' shared steps; what tells the AT# families apart
// is their entry of the family table (vpfamily.h).
#pragma once

#include "vpvoice.h"
#include "vpfamily.h"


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
ULERROR VP_streamblock(HULINFO ctx, const VPFAMILY* fam, VPSOURCE* src, BYTE* buffer, LONG* idle, SHORT* scan,
                       bool* ended);

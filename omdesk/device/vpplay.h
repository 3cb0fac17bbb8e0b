// What tells the AT# families apart in the play and list engines: one
// record per family, and the scan, cancel and waits that all of them share.
#pragma once

#include "vpvoice.h"

struct VPFAMILY {
  SHORT family;                                     // 3, 8 or 9
  SHORT assumedbits;                                // bits per sample until a file is open
  ULERROR (*setbpsrate)(HULINFO ctx, SHORT bits, SHORT flow);
  ULERROR (*stopaction)(HULINFO ctx);
  ULERROR (*beforeplay)(HULINFO ctx, SHORT bits);
  SHORT flow;                                       // 0: the port's flow control
  const char* connect;                              // the reply to "AT#VTX"
  DWORD connectpause;                               // ms after it
  const char* aftertrace;                           // trace after the reply
  const char* endbytes;                             // after the last block
  SHORT endcount;
  bool tapicheck;                                   // the cancel check asks the telephony layer
  bool wavefiles;                                   // WAVESUPPORT plays wave files
  bool logslist;                                    // the list engine logs its failures
};

// Nonzero while nothing plays: a key needs no cancel of the play.
extern SHORT VP_scanquiet;

ULERROR VP_checkcancel(HULINFO ctx, const VPFAMILY* fam);
ULERROR VP_sendcancel(HULINFO ctx);
ULERROR VP_waitforvcon(HULINFO ctx, const VPFAMILY* fam);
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

// The hand-over of a call to an application built on the suite's SDK: the
// request message and its 10-second wait, one request carried out and
// answered, and the dial-out batch job that places such a call.
#pragma once

#include "kovvq.h"
#include "ormmsg.h"

#include <cstddef>

#define VP_SDKBLOCKSIZE 172
#define VP_SDKKEYS 92           // keys typed at the last played prompt
#define VP_SDKREQUESTSIZE 176
#define VP_SDKNAME 16           // prompt file name in the request, under SCRIPT1\ (up to 160)
#define VP_SDKWAITMS 10000
#define VP_SDKUNKNOWN 800       // reply result of a function not listed

#pragma pack(push, 2)
// SDKBLOCK: the memory of one hand-over (movable, shareable global memory,
// not zero-filled), from its start to its end. OMDESK writes only the keys.
typedef struct SDKBLOCK {
  BYTE unused[VP_SDKKEYS];
  char keys[VP_SDKBLOCKSIZE - VP_SDKKEYS];  // typed at the last played prompt, NUL-terminated
} SDKBLOCK;

// SDKREQUEST: a request of the SDK application in a global memory block of
// its own, of which OMDESK reads the first VP_SDKREQUESTSIZE bytes.
typedef struct SDKREQUEST {
  SHORT function;         // 1 play a prompt file, 3 continue, 4 end the hand-over
  LONG sequence;          // traced only
  BYTE unused[VP_SDKNAME - 6];
  char file[VP_SDKREQUESTSIZE - VP_SDKNAME];  // the prompt under SCRIPT1\, NUL-terminated
} SDKREQUEST;
#pragma pack(pop)
static_assert(sizeof(SDKBLOCK) == VP_SDKBLOCKSIZE && offsetof(SDKBLOCK, keys) == VP_SDKKEYS &&
                  sizeof(SDKREQUEST) == VP_SDKREQUESTSIZE && offsetof(SDKREQUEST, file) == VP_SDKNAME,
              "the hand-over's records keep their layout");

// Hands the current call to the SDK application and waits (10 s after the
// last request, or until it ends the hand-over); always 0.
ULERROR VP_processsdk(HULINFO ctx);
// Carries out one request (function 1 play a prompt and collect a key,
// 3 continue, 4 end) and posts the reply. 900 when a block cannot be
// locked; 13001 for a prompt name that would leave SCRIPT1\.
ULERROR VP_sdk(HULINFO ctx, HGLOBAL request);
// The SDK block of the running hand-over (13072 when there is no memory);
// 0 between hand-overs.
ULERROR VP_sdkalloc(HULINFO ctx);
ULERROR VP_sdkfree(HULINFO ctx);
HGLOBAL VP_sdkblock(void);
// Whether the application ended the running hand-over.
bool VP_sdkended(void);

// KOVCE: cover pages. A fine-resolution template image in the DATA folder
// and a template description in the program INI (section = template name)
// place up to fourteen text fields A-N; the merge draws the texts of a
// cover data record onto the image and writes a one-page fax page file.
#pragma once

#include "kovce.h"

#define CEERR_COVERPARM 28511     // "Invalid cover sheet parameter"
#define CEERR_COVERRES 28601      // "- Cover sheet must be 200 dpi image"

#define CE_COVERFIELDS 14

#pragma pack(push, 2)
typedef struct COVERMERGEINFO {
  char templatename[80];  // INI section and image name
  SHORT pages;            // G
  char recipient1[80];    // A
  char recipient4[40];    // B
  char recipient3[40];    // C
  char recipient2[240];   // D
  char sender1[80];       // I
  char sender3[40];       // J
  char senderphone[40];   // K
  char senderaddress[240];  // L: sender line 2, ADDRESS1, ADDRESS2 joined by CR LF
  TMSTRUCT sent;          // E date, F time
  char text8[240];        // H
  char note[3200];        // M
  char text14[80];        // N
} COVERMERGEINFO;

typedef struct COVERPOS {
  SHORT x;                // left edge, pixels
  SHORT line;             // first line, 1-based
  SHORT width;            // pixels; 0 or less: to the right edge
  SHORT height;           // row height; 0 or less: the font's height + external leading
  SHORT value;            // kept, not used
} COVERPOS;

typedef struct COVERFIELDS {
  SHORT absent[CE_COVERFIELDS];  // 1: field A + i has no POSITION key
  char face[40];
  SHORT height;           // character height, pixels
  SHORT weight;
  COVERPOS pos[CE_COVERFIELDS];
} COVERFIELDS;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(COVERMERGEINFO) == 4414, "the cover data record is 4414 bytes");
#endif

KOV_EXPORT ULERROR CE_mergecover(HULINFO ctx, const char* outfile, const COVERMERGEINFO* info);
KOV_EXPORT ULERROR CE_decodetemplate(HULINFO ctx, const char* name, COVERFIELDS* fields);

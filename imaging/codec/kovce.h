// KOVCE: the fax codec. This header is its export list: T.4 one-dimensional
// coding of scan lines and pages, the coded-line reader of the fax senders,
// the received-line check, the decoded-line reader with its scaled forms,
// line buffers, single-line operations, the half turn of a page and the
// codec's shared tables.
#pragma once

#include "kovul.h"

// Error numbers of the codec.
#define CEERR_SOFTWARE 13019      // "Software error" (line buffer misuse)
#define CEERR_IMAGEDATA 28711     // "Error in the image data"
#define CEERR_NOIMAGE 28712       // "No data in image file"
#define CEERR_NOSTRIP 28910       // "No data in image file" (strip too short)
#define CEERR_NOEOL 28911         // "No data in image file" (no EOL)

// Raw scan lines: one bit per pixel, leftmost pixel in the most significant
// bit, 1 = black; a fax line is 1728 pixels (216 bytes). Coded lines are
// T.4 MH lines packed least significant bit first, each starting with EOL.
#define CE_FAXWIDTH 1728
// Bytes a coded line of 1728 pixels can take (975 for alternating pixels
// that start black), with a little room; every output buffer of
// CE_compress at that width holds at least this many.
#define CE_MAXCODEDLINE 976
// A page ends with RTC: six EOLs in 9 bytes.
#define CE_RTCSIZE 9

// ---- Line coding and page compression ----
KOV_EXPORT ULERROR CE_compress(HULINFO ctx, const BYTE* raw, SHORT width, BYTE* out,
                               SHORT* length);
KOV_EXPORT ULERROR CE_compressband(HULINFO ctx, const BYTE* raw, SHORT width, SHORT lines,
                                   BYTE* out, SHORT* total);
KOV_EXPORT ULERROR CE_compressbuffer(HULINFO ctx, const BYTE* raw, SHORT bytesperline,
                                     SHORT stride, SHORT lines, BYTE* out, SHORT* total);
KOV_EXPORT ULERROR CE_compressfile(HULINFO ctx, const char* rawfile, const char* codedfile);
// The RTC and the all-white 1728-pixel line as coded bytes.
KOV_EXPORT const BYTE* CE_rtc(void);
KOV_EXPORT const BYTE* CE_blankline(void);

// ---- Coded-line reader of the fax senders and the received-line check ----
typedef struct CLINEINFO {
  SHORT endflag;      // 1 once the strip's data (less the RTC) is used up
  SHORT spare;
  SHORT thisline;     // bytes stored since the last line was returned
  SHORT linelen;      // bytes held in the line buffer
  SHORT lines;        // lines returned
  SHORT readpos;      // next byte of the read buffer
  SHORT readcount;    // bytes held in the read buffer
  SHORT chunk;        // 4096
  LONG bytesleft;     // strip bytes not yet read
  BYTE* readbuf;      // 4096 bytes
  BYTE* linebuf;      // 2048 bytes
  TIFFINFO* page;
  TIFFFILE* file;
  HANDLE work;        // the one block holding the buffers and records
  // Reader state kept beside the fields above.
  SHORT searchfrom;   // first byte of the line buffer not yet searched
  SHORT eolbit;       // bit of linebuf[0] that holds the last EOL's 1
  SHORT tailsent;     // the page's last line has been returned
  SHORT reverse;      // page data stored most significant bit first
} CLINEINFO;

// Buffer sizes of the coded-line reader.
#define CE_CLINEBUF 2048

KOV_EXPORT ULERROR CE_clineopen(HULINFO ctx, CLINEINFO* ci, const char* name);
KOV_EXPORT ULERROR CE_clineread(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length,
                                SHORT* end);
KOV_EXPORT ULERROR CE_clineclose(HULINFO ctx, CLINEINFO* ci);
// The pages of a fax page file (its images that are not reduced copies),
// each read to its end and its coded lines decoded as the senders cut them:
// 0 with the count, or the error of the first page that cannot be sent
// with its number (1 the first). A page of another width than the line's
// 1728 pixels, or coded two-dimensionally, gives ULERR_NOTTIFF.
KOV_EXPORT ULERROR CE_checkpages(HULINFO ctx, const char* name, SHORT* pages, SHORT* failed_page);
// Writes page `page` (1 the first) of a fax page file as a page file of the
// suite's own form, coded lines in the order they go out on the line and in
// the line's sense (a page that says black is zero is turned).
KOV_EXPORT ULERROR CE_writepage(HULINFO ctx, const char* name, SHORT page, const char* out);
KOV_EXPORT ULERROR CE_recvdecodeline(HULINFO ctx, const BYTE* data, SHORT count, SHORT bitoffset,
                                     SHORT width, SHORT* bad);

// ---- Decoded-line reader (one page file at a time per process) ----
KOV_EXPORT ULERROR CE_initgetline(HULINFO ctx, const char* name, TIFFINFO* info);
// mode 0 / 1 full width, 5 skip, any other half width.
KOV_EXPORT ULERROR CE_getline(HULINFO ctx, SHORT unused, BYTE* out, SHORT outlen, SHORT mode);
KOV_EXPORT ULERROR CE_softexpandscale(HULINFO ctx, BYTE* out, SHORT denominator,
                                      SHORT numerator, SHORT skip);
KOV_EXPORT ULERROR CE_softexpandshrink(HULINFO ctx, BYTE* out, SHORT skip);
KOV_EXPORT ULERROR CE_closegetline(HULINFO ctx, SHORT any);

// ---- Line buffers ----
#pragma pack(push, 2)
typedef struct BFINFO {
  HANDLE first;       // first block of the chain
  HANDLE last;        // newest block
  HANDLE current;     // block where the last search ended
  BYTE spare[4];
  SHORT curline;      // number of the line last put, read or replaced
  SHORT count;        // lines held
  SHORT longest;      // greatest length put
} BFINFO;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(BFINFO) == 22, "the line buffer record is 22 bytes");
#endif

KOV_EXPORT ULERROR BF_openbuffer(HULINFO ctx, BFINFO* bf);
KOV_EXPORT ULERROR BF_putline(HULINFO ctx, BFINFO* bf, const BYTE* data, SHORT length);
KOV_EXPORT ULERROR BF_getline(HULINFO ctx, BFINFO* bf, SHORT line, BYTE* out, SHORT* length);
KOV_EXPORT ULERROR BF_replaceline(HULINFO ctx, BFINFO* bf, SHORT line, const BYTE* data);
KOV_EXPORT ULERROR BF_closebuffer(HULINFO ctx, BFINFO* bf);

// ---- Line operations and the half turn ----
KOV_EXPORT ULERROR CE_flipline(HULINFO ctx, BYTE* out, const BYTE* in, SHORT length);
KOV_EXPORT ULERROR CE_shrink(HULINFO ctx, const BYTE* in, BYTE* out, SHORT outlen, SHORT mode);
KOV_EXPORT ULERROR CE_operation(HULINFO ctx, const BYTE* in, SHORT length, BYTE* out,
                                SHORT* outlen, SHORT operation);
KOV_EXPORT ULERROR CE_rotate(HULINFO ctx, const char* infile, const char* outfile, SHORT code,
                             SHORT compression);

// ---- Shared tables and page expansion ----
KOV_EXPORT ULERROR CE_open(HULINFO ctx);
KOV_EXPORT ULERROR CE_close(HULINFO ctx);
KOV_EXPORT ULERROR CE_debug(HULINFO ctx, const BYTE* bytes, SHORT count);
KOV_EXPORT ULERROR CE_expandfile(HULINFO ctx, const char* codedfile, const char* rawfile);

// ---- Image files, text rendering and cover pages ----
#include "convert/ce_pcx.h"
#include "convert/ce_text.h"
#include "convert/ce_cover.h"

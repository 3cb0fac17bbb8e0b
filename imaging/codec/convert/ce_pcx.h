// KOVCE: PCX, DCX and monochrome BMP files to and from one-page fax page
// files. Imported pages are 1728 pixels wide, 200 x 200 dpi, MH coded.
#pragma once

#include "kovce.h"

// Error numbers of the PCX and BMP conversions.
#define CEERR_PCXBITS 28811       // "Must be 1 bit per pixel in PCX file"
#define CEERR_PCXXSIZE 28812      // "Incorrect X size in PCX file"
#define CEERR_PCXYSIZE 28813      // "Incorrect Y size in PCX file"
#define CEERR_PCXPLANES 28814     // "Must be 1 color plane in PCX file"
#define CEERR_NOTPCX 28815        // "Not a PCX file"
#define CEERR_PCXDATAEOF 28816    // PCX data ends at a data byte
#define CEERR_PCXEOF 28817        // "Premature EOF in PCX file"
#define CEERR_BMPFORMAT 900       // BMP not 1 plane of 1 bit, bad size or data

// PCX: the 128-byte header, then the lines run-length coded one by one,
// pixel bit 1 = white. DCX: a 4-byte identifier and a table of page offsets.
#define CE_PCXHEADER 128
#define CE_BMPHEADER 62

KOV_EXPORT ULERROR CE_pcxtotiff(HULINFO ctx, const char* pcxfile, const char* tifffile);
// page counts from 1.
KOV_EXPORT ULERROR CE_dcxtotiff(HULINFO ctx, const char* dcxfile, SHORT page,
                                const char* tifffile);
// Converts the PCX image at the file's position and closes the file.
KOV_EXPORT ULERROR CE_pcxfidtotiff(HULINFO ctx, HANDLE file, const char* tifffile,
                                   const char* source);
KOV_EXPORT ULERROR CE_tifftopcx(HULINFO ctx, const char* tifffile, const char* pcxfile);
KOV_EXPORT ULERROR CE_bmptotiff(HULINFO ctx, const char* bmpfile, const char* tifffile);
KOV_EXPORT ULERROR CE_tifftobmp(HULINFO ctx, const char* tifffile, const char* bmpfile);

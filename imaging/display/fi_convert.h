// KOVLIB1: conversion between the image file types of the suite, logo
// files, text files to fax pages and the joining of page pictures.
#pragma once

#include "ce_pcx.h"
#include "ce_text.h"
#include "cx_memfile.h"
#include "kovce.h"

#define FIERR_SAMEFILE 25410      // "Source and target files are the same"
#define FIERR_TEXTLARGE 25422     // "Text file too large"
#define FIERR_NOTLOGO 25431       // "File is not of valid Logo format"
#define FIERR_LOGORES 25432       // "TIFF file is not saved as logo"
#define FIERR_LOGOHIGH 25433      // "Logo height is too large"
#define FIERR_LOGOWIDTH 25434     // "Logo width is invalid"

// Pages of FI_texttofax.
#define FI_MAXTEXTPAGES 30

// File types: CX_TYPE_TIFF 1, CX_TYPE_FAX 2, CX_TYPE_PCX 5, CX_TYPE_LOGO 6.
KOV_EXPORT ULERROR FI_convertfile(HULINFO ctx, const char* source, const char* target,
                                  SHORT type);
// info: page width, resolutions and compression in; length and strip bytes
// of the last page out.
KOV_EXPORT ULERROR FI_texttofax(HULINFO ctx, const char* textfile, const char* firstpage,
                                TIFFINFO* info, SHORT columns, SHORT lines, SHORT* pages,
                                HFONT font);
// Progress goes to the progress dialog of the drawing library (percent), which
// is polled after each row and page: a Cancel there ends with 13000.
KOV_EXPORT ULERROR FI_texttobitmap(HULINFO ctx, const char* textfile, const char* base,
                                   TIFFINFO* info, SHORT* pages, SHORT layout);
// mode 0: the source's first picture, 256: its reduced picture.
KOV_EXPORT ULERROR FI_mergetiff(HULINFO ctx, const char* source, const char* target, SHORT mode);
KOV_EXPORT ULERROR FI_checklogo(HULINFO ctx, const char* file);


